#pragma once
// The commands that the ribbon and the command bar hand to the command processor: which button
// tag leads to which of its operations. Both tables are case-sensitive; a tag that is in neither
// (a button added by hand, an empty tag) leads to no command.

#include "win/String.h"

#include <optional>

namespace quarnet
{
class CUserInterfaceProccessor;

enum class EUserInterfaceCommand
{
    SectionBrowse,
    SectionInsertBreak,
    SectionDelete,
    SectionDuplicate,
    SectionPrevious,
    SectionNext,
    DocumentProperties,
    PlaceholderInsert, // with the clipart id
    PlaceholderAll,
    InsertField,
    InsertDocPropertyField,
    InsertReportTable, // with the table kind: 0 image info, 1 analysis info
    InsertNotationsTable,
    InsertSummaryTable,
    UpdateSummaryTable,
    EditElement,
    DeleteElement,
    SelectNotations,
    EditFormulas,
    Settings,
    About,
    HomePage
};

struct UserInterfaceCommand
{
    EUserInterfaceCommand command;
    CString clipartId; // PlaceholderInsert
    int tableKind = 0; // InsertReportTable
};

// The ribbon's callbacks, by the name their onAction attribute gives.
enum class ERibbonCallback
{
    Section,
    Placeholder,
    FieldTable,
    Settings
};

// The command of a ribbon button: its callback and its tag.
std::optional<UserInterfaceCommand> FindRibbonCommand(ERibbonCallback callback, const CString& tag);
// The command of a command-bar button: the two parts of its tag "group:command".
std::optional<UserInterfaceCommand> FindCommandBarCommand(const CString& group, const CString& command);

// Runs the command's operation of the processor.
void RunUserInterfaceCommand(CUserInterfaceProccessor& processor, const UserInterfaceCommand& command);
} // namespace quarnet
