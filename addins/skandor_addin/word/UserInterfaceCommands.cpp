/*
 * Turns a button press into a call on the command processor, in two steps. A lookup matches the
 * button's tag against a static table, or takes it as a clipart id, and returns a small command
 * value with its parameters. The second step switches on that value and calls the matching
 * operation. The ribbon and the command bar share the tables, but the command bar sees just the
 * leading rows of two of them. A tag without a match gives an empty optional, so the caller has to
 * test the result before running it.
 */
#include "UserInterfaceCommands.h"

#include "UserInterfaceProccessor.h"

#include <iterator>

namespace quarnet
{
namespace
{
using C = EUserInterfaceCommand;

// One table row. The tableKind is copied into the command, where InsertReportTable is the one
// command that reads it.
struct Entry
{
    const char* tag;
    C command;
    int tableKind;
};

// The section buttons; the ribbon has document properties beside them, the command bar has not.
const Entry kSection[] = {{"Edit", C::SectionBrowse, 0},
                          {"InsertSectionBreak", C::SectionInsertBreak, 0},
                          {"Delete", C::SectionDelete, 0},
                          {"Duplicate", C::SectionDuplicate, 0},
                          {"Previous", C::SectionPrevious, 0},
                          {"Next", C::SectionNext, 0},
                          {"DocumentProperties", C::DocumentProperties, 0}};
// Counts leading rows, so the row order matters: a button shared with the command bar goes before
// DocumentProperties and raises this number, a ribbon-only one goes behind.
constexpr size_t kSectionOnCommandBar = 6;

// The field and table buttons; the ribbon's last two have no command-bar button.
const Entry kField[] = {{"InsertField", C::InsertField, 0},
                        {"InsertImageInfoTable", C::InsertReportTable, 0},
                        {"InsertAnalysisInfoTable", C::InsertReportTable, 1},
                        {"InsertNotationsTable", C::InsertNotationsTable, 0},
                        {"InsertSummaryTable", C::InsertSummaryTable, 0},
                        {"UpdateSummaryTable", C::UpdateSummaryTable, 0},
                        {"Edit", C::EditElement, 0},
                        {"Delete", C::DeleteElement, 0},
                        {"SelectNotations", C::SelectNotations, 0},
                        {"InsertDocPropertyField", C::InsertDocPropertyField, 0},
                        {"EditFormulas", C::EditFormulas, 0}};
// Covers the rows up to SelectNotations, nine of eleven; a command-bar tag "EditFormulas"
// therefore finds nothing.
constexpr size_t kFieldOnCommandBar = 9;

const Entry kSettings[] = {{"Settings", C::Settings, 0}, {"About", C::About, 0}, {"HomePage", C::HomePage, 0}};

// Searches the first count rows and takes the first match. "Edit" and "Delete" stand in both
// kSection and kField with different commands, so the caller's choice of table decides what they
// mean.
std::optional<UserInterfaceCommand> Find(const Entry* entries, size_t count, const CString& tag)
{
    for (size_t i = 0; i < count; ++i)
        if (tag == entries[i].tag)
            return UserInterfaceCommand{entries[i].command, CString(), entries[i].tableKind};
    return std::nullopt;
}

// "All" is the dialog of all pictures; any other tag names the clipart to insert.
std::optional<UserInterfaceCommand> Placeholder(const CString& tag)
{
    // An empty tag has to stop here, because below any text other than "All" is accepted as a
    // clipart id and is checked against the provider's scheme only when the command runs.
    if (tag.IsEmpty())
        return std::nullopt;
    if (tag == "All")
        return UserInterfaceCommand{C::PlaceholderAll, CString(), 0};
    return UserInterfaceCommand{C::PlaceholderInsert, tag, 0};
}
} // namespace

std::optional<UserInterfaceCommand> FindRibbonCommand(ERibbonCallback callback, const CString& tag)
{
    switch (callback)
    {
    case ERibbonCallback::Section:
        return Find(kSection, std::size(kSection), tag);
    case ERibbonCallback::Placeholder:
        return Placeholder(tag);
    case ERibbonCallback::FieldTable:
        return Find(kField, std::size(kField), tag);
    case ERibbonCallback::Settings:
        return Find(kSettings, std::size(kSettings), tag);
    }
    // Reached just for a value outside the enumeration, since the four callbacks return above.
    return std::nullopt;
}

std::optional<UserInterfaceCommand> FindCommandBarCommand(const CString& group, const CString& command)
{
    // The group names differ from the ribbon's callbacks: "Clipart" leads to the same lookup as
    // Placeholder, and "Field" to the same table as FieldTable.
    if (group == "Section")
        return Find(kSection, kSectionOnCommandBar, command);
    if (group == "Clipart")
        return Placeholder(command);
    if (group == "Field")
        return Find(kField, kFieldOnCommandBar, command);
    if (group == "Settings")
        return Find(kSettings, std::size(kSettings), command);
    return std::nullopt;
}

// There is no default branch, so a command without a case would silently do nothing; a new command
// needs a case here as well as its table row.
void RunUserInterfaceCommand(CUserInterfaceProccessor& processor, const UserInterfaceCommand& command)
{
    switch (command.command)
    {
    case C::SectionBrowse:
        return processor.OnSectionBrowse();
    case C::SectionInsertBreak:
        return processor.OnSectionInsertBreak();
    case C::SectionDelete:
        return processor.OnSectionDelete();
    case C::SectionDuplicate:
        return processor.OnSectionDuplicate();
    case C::SectionPrevious:
        return processor.OnSectionPrevious();
    case C::SectionNext:
        return processor.OnSectionNext();
    case C::DocumentProperties:
        return processor.OnDocumentProperties();
    case C::PlaceholderInsert:
        return processor.OnPlaceholderInsert(command.clipartId);
    case C::PlaceholderAll:
        return processor.OnPlaceholderAll();
    case C::InsertField:
        return processor.OnInsertField();
    case C::InsertDocPropertyField:
        return processor.OnInsertDocPropertyField();
    case C::InsertReportTable:
        return processor.OnInsertReportTable(command.tableKind);
    case C::InsertNotationsTable:
        return processor.OnInsertNotationsTable();
    case C::InsertSummaryTable:
        return processor.OnInsertSummaryTable();
    case C::UpdateSummaryTable:
        return processor.OnUpdateSummaryTable();
    case C::EditElement:
        return processor.OnEditElement();
    case C::DeleteElement:
        return processor.OnDeleteElement();
    case C::SelectNotations:
        return processor.OnSelectNotations();
    case C::EditFormulas:
        return processor.OnEditFormulas();
    case C::Settings:
        return processor.OnSettings();
    case C::About:
        return processor.OnAbout();
    case C::HomePage:
        return processor.OnHomePage();
    }
}
} // namespace quarnet
