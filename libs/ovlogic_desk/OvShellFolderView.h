#pragma once
// The organiser's folder view: the shell folder view of the desktop library with the organiser's
// own rules of what it hides (files whose name starts with a dot, the organiser's files of an image
// beside it) and an optional filter that a
// layout gives to a file pane. It sorts its items by name, size, type or date, and tells the size
// it needs to show its items in one row. It carries out the edit commands of the organiser's menus
// and of an item's context menu on its selection: copy, cut, paste (and paste connecting what was
// pasted to the selected image), delete, rename, properties, disconnecting grouped items, selecting
// all or the others, and reading the folder again. Files go through the shell's verbs, which carry
// an image's organiser files along; an image with unsaved changes is saved before it is moved.

#include "afx/Menu.h"
#include "basalt_desk/ShellFolderView.h"

#include <functional>

namespace quarnet
{
class IOvFolderViewFilter;

class OvShellFolderView : public CShellFolderView
{
public:
    OvShellFolderView();
    ~OvShellFolderView() override;

    // The filter is not owned; null shows what the view's own rules leave. The items are read
    // again.
    void SetFilter(IOvFolderViewFilter* filter);
    IOvFolderViewFilter* GetFilter() const { return m_filter; }

    int GetDefaultViewType() const { return vtThumbnails; }

    // The client size that shows one row (or one column) of thumbnails with their names.
    CSize GetBestSize() const;

    BOOL IsItemHidden(const CShellItem& item) const override;
    // The shell's entries, then the organiser's: rename, disconnecting grouped items, export and
    // conversion of infrared images.
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    // The verbs that have an edit command run as that command does.
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;

    // Sorting ("Arrange Icons By"): one command per key, folders always first, equal keys by name.
    enum SortKey
    {
        kSortName,
        kSortSize,
        kSortType,
        kSortDate,
        kSortKeyCount
    };
    static constexpr UINT kFirstSortCommand = 53253, kLastSortCommand = 53303;
    // Makes a new folder in the view's folder ("New Folder", numbered when taken), selects it and
    // starts renaming it.
    static constexpr UINT kNewFolderCommand = 53358;
    CShellItemPtr MakeNewFolder();
    // The edit commands (the ids of the organiser's menus).
    static constexpr UINT kDeleteCommand = 53355, kRenameCommand = 53356, kPropertiesCommand = 53357,
                          kPasteConnectCommand = 53362, kDisconnectCommand = 53363, kInvertSelectionCommand = 53364,
                          kRefreshCommand = 53366, kCopyCommand = 57634, kCutCommand = 57635, kPasteCommand = 57637,
                          kSelectAllCommand = 57642;
    // Whether an edit command applies to the selection (and the clipboard) now.
    BOOL IsEditCommandEnabled(UINT id) const;
    // Carries an edit command out on the selection; FALSE when it did not apply.
    BOOL RunEditCommand(UINT id);

    // Appends the sort commands to a menu.
    void FillSortMenu(CMenu& menu) const;
    void SetSortKey(int key);
    int GetSortKey() const { return m_sortKey; }
    void SortItems(std::vector<CShellItemPtr>& items) const override;
    // The other "New" entries: the folder's report templates, a notation set for the folder, and
    // a set copied from the notations briefcase (which asks which); the item made is selected.
    static constexpr UINT kNewTemplatesCommand = 53359, kNewNotationsCommand = 53360,
                          kNewBriefcaseNotationsCommand = 53361;
    // Images are pictured as the organiser shows them: turned, in their own palette.
    std::function<HBITMAP(int size)> ThumbnailMaker(const CShellItem& item) const override;

protected:
    // Saves the images' unsaved changes before they move; FALSE (with a message) when one cannot be.
    BOOL PrepareToMove(const std::vector<CShellItemPtr>& items) override;
    // The groups of the folder follow a renamed image.
    void OnItemRenamed(const CShellItemPtr& before, const CShellItemPtr& after) override;
    // An image's thumbnail shows what its organiser files say too (its turn).
    void GetThumbnailStamps(const std::vector<CShellItemPtr>& items, std::vector<CString>& stamps) const override;

    afx_msg void OnEditCommand(UINT id);
    afx_msg void OnUpdateEditCommand(CCmdUI* cmdUI);
    // Delete and the Ctrl keys of the edit commands while the list has the focus.
    afx_msg void OnListKeyDown(NMHDR* hdr, LRESULT* result);
    afx_msg void OnSort(UINT id);
    afx_msg void OnUpdateSort(CCmdUI* cmdUI);
    afx_msg void OnNewFolder();
    afx_msg void OnUpdateNewFolder(CCmdUI* cmdUI);
    afx_msg void OnNewItem(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // Runs a shell verb on items (the folder for "paste") and lets the views see the change at once;
    // done runs after the verb, before the views hear of it.
    HRESULT RunVerb(const std::vector<CShellItemPtr>& items, const CString& verb,
                    const std::function<void()>& done = nullptr);
    // What the delete question adds for the items: that their unsaved changes are dropped with them
    // (empty when none has any).
    CString UnsavedChangesNote(const std::vector<CShellItemPtr>& items) const;
    BOOL PasteAndConnect();
    BOOL Disconnect(const std::vector<CShellItemPtr>& items);

    IOvFolderViewFilter* m_filter = nullptr;
    int m_sortKey = kSortName;
};
} // namespace quarnet
