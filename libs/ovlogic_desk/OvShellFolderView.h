#pragma once
// The organiser's folder view: the shell folder view of the desktop library with the organiser's
// own rules of what it hides (files whose name starts with a dot) and an optional filter that a
// layout gives to a file pane. It sorts its items by name, size, type or date, and tells the size
// it needs to show its items in one row.

#include "afx/Menu.h"
#include "basalt_desk/ShellFolderView.h"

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
    afx_msg void OnSort(UINT id);
    afx_msg void OnUpdateSort(CCmdUI* cmdUI);
    afx_msg void OnNewFolder();
    afx_msg void OnUpdateNewFolder(CCmdUI* cmdUI);
    afx_msg void OnNewItem(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    IOvFolderViewFilter* m_filter = nullptr;
    int m_sortKey = kSortName;
};
} // namespace quarnet
