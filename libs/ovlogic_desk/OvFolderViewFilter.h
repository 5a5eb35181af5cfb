#pragma once
// What a file pane of the organiser hides: a filter given to a folder view. An operation a filter
// does not override keeps the folder view's own answer, which is what the base class returns.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CShellItem;

// Kinds of item a folder view may hide on its own account.
enum e_hidden_item
{
    e_hidden_folders,      // sub-folders
    e_hidden_other_files,  // files that are no thermogram
    e_hidden_system_files, // files whose name starts with a dot
};

// Event code a folder view sends to its filters when what it hides has to be worked out again
// (the user switched the display of other files).
constexpr int kHiddenItemsChangedEvent = 10109;

class IOvFolderViewFilter
{
public:
    virtual ~IOvFolderViewFilter() = default;

    // Shown in the pane's caption; empty for no caption.
    virtual CString GetDisplayName() const { return CString(); }
    // TRUE when IsItemHidden decides alone, without the view's own rules.
    virtual BOOL IsReplaceBaseHidden() const { return FALSE; }
    virtual BOOL IsItemHidden(const CShellItem& /*item*/) const { return FALSE; }
    virtual BOOL IsHidden(e_hidden_item /*kind*/) const { return FALSE; }
    // TRUE when the given event code makes the pane filter its items again.
    virtual BOOL IsHiddenChangeEvent(int /*eventCode*/) const { return FALSE; }
};
} // namespace quarnet
