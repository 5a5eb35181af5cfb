#pragma once
// CShellFolderView: the list of one shell folder's items. It shows them as icons, a list, details
// (name, size, kind, date) or thumbnails; thumbnails of files come from the desktop's thumbnail
// extractor for thermograms (the class registered for them) or, for picture files, from the
// picture itself; other items keep their icon. The view
// follows the folder's changes, offers the shell's context menu of the selection through its menu
// filter, renames by label editing, takes dropped items into its folder and lets a custom message
// sink see its window messages first.

#include "afx/CommonControls.h"
#include "afx/Wnd.h"
#include "basalt_desk/ShellItem.h"
#include "basalt_desk/ShellMenu.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarnet
{
// Sees the view's window messages before the view; TRUE when it answered one (in result).
class IShellFolderViewMessageSink
{
public:
    virtual BOOL OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    ~IShellFolderViewMessageSink() = default;
};

class CShellDropTarget;

// The picture the desktop's thumbnail extractor for thermograms makes of an item, at most `size`
// pixels on a side; null for folders and files it cannot picture. The caller deletes it.
HBITMAP ExtractThermogramThumbnail(const CShellItem& item, int size);
// The desktop's own thumbnail of a picture file (PNG, JPEG, BMP, GIF, TIFF): the picture scaled to
// at most `size` pixels on a side, keeping its aspect; null for other files and damaged pictures.
HBITMAP ExtractPictureThumbnail(const CShellItem& item, int size);
// The thumbnail the desktop shows for an item: the thermogram extractor's, else the picture's.
HBITMAP ExtractItemThumbnail(const CShellItem& item, int size);
// The same for a file's path; safe on any thread (folder views make their thumbnails on one of
// their own).
HBITMAP ExtractFileThumbnail(const CString& path, int size);

class CShellFolderThumbnails;

class CShellFolderView : public CWnd, public IEventSink2<CShellItem, CShellItemEvent>, public IShellMenuFilter
{
public:
    enum
    {
        IDC_SHELL_LIST = 1
    };
    enum ViewType
    {
        vtIcons = 0,
        vtList = 1,
        vtDetails = 2,
        vtThumbnails = 3
    };

    CShellFolderView();
    ~CShellFolderView() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CListCtrl& GetListCtrl() { return m_list; }

    // Shows a folder's items (null: none).
    void SetFolder(CShellItemPtr folder);
    CShellItemPtr GetFolder() const { return m_folder; }
    // Reads the folder's items again.
    void Refresh();

    void SetViewType(int viewType);
    int GetViewType() const { return m_viewType; }
    // The side of the square thumbnails, in pixels (16 to 256).
    void SetThumbnailSize(int size);
    int GetThumbnailSize() const { return m_thumbnailSize; }

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The width a row needs to show its picture and its whole name, for the widest name; the name
    // column is laid out that wide (at least as wide as when the view was made).
    int GetNamesWidth() const { return m_namesWidth; }
    CShellItemPtr GetItemPtr(int index) const;
    int FindItem(const CShellItem& item) const;
    std::vector<CShellItemPtr> GetSelectedItems() const;
    BOOL SelectItemPtr(const CShellItemPtr& item);
    // Whether a row shows a thumbnail made by the extractor.
    bool HasThumbnail(int index) const;
    // Thumbnails are made on a thread of the view's own, only for files whose thumbnail is not
    // known yet or that changed since (see GetThumbnailStamps), and shown as they come; until then
    // their rows show icons. Whether some are still being made, and a wait until all are shown.
    bool IsMakingThumbnails() const;
    void WaitForThumbnails();
    // The thumbnail made of a listed file as it is now: its pixels (0xAARRGGBB) in a square of
    // GetThumbnailSize() pixels, the picture centred and the rest clear; false when none is made.
    bool GetMadeThumbnail(const CString& path, std::vector<uint32_t>& square) const;

    // Items a derived view leaves out.
    virtual BOOL IsItemHidden(const CShellItem& item) const;
    // How the thumbnail of an item is made: asked on the main thread, the function it answers
    // takes the thumbnail size and may run on any thread; its bitmap (null: the item keeps its
    // icon) is the caller's. The desktop's thumbnail (ExtractItemThumbnail) unless a derived view
    // pictures its items itself.
    virtual std::function<HBITMAP(int size)> ThumbnailMaker(const CShellItem& item) const;
    // The order the items are listed in; the folder's own (folders first, then by name) unless a
    // derived view sorts them.
    virtual void SortItems(std::vector<CShellItemPtr>& /*items*/) const {}

    // The context menu of the selection at a screen point (the folder's own with nothing selected);
    // the verb chosen.
    CString ShowContextMenu(int x, int y);
    // The folder's own context menu at a screen point: its shell menu here; the verb chosen.
    virtual CString OnFolderContextMenu(int x, int y);
    // Fills the context menu of items whose shell handler is given (flags: CMF_ flags): the view's
    // menu filter over the handler's entries here. A derived view may add entries of handlers of
    // its own, which it keeps alive until the next menu.
    virtual void CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags);
    BOOL EditItemLabel(const CShellItemPtr& item);
    // Drop target: copies (move: moves) items into the view's folder, without the clipboard.
    HRESULT DropItems(const std::vector<CShellItemPtr>& items, BOOL move);
    // The folder a drop at a point of the list goes into: the folder row under it, else the view's
    // folder (null: the drop is refused). Items dragged from the desktop go there.
    virtual CShellItemPtr DropHitTest(POINT point);

    void SetMessageSink(IShellFolderViewMessageSink* sink) { m_messageSink = sink; }

    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override;

protected:
    // What tells the thumbnail of each item from an older one (empty: the item has none, as a
    // folder): the file's size and modification time here; a derived view adds what else its
    // thumbnails depend on. A thumbnail is made again only when its stamp changed.
    virtual void GetThumbnailStamps(const std::vector<CShellItemPtr>& items, std::vector<CString>& stamps) const;
    // Items about to be renamed or moved away: a derived view keeps what it holds of them unsaved
    // (FALSE: they stay where they are, under their names).
    virtual BOOL PrepareToMove(const std::vector<CShellItemPtr>& /*items*/) { return TRUE; }
    // A renamed item: a derived view moves what it keeps under the item's old name.
    virtual void OnItemRenamed(const CShellItemPtr& /*before*/, const CShellItemPtr& /*after*/) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
    afx_msg void OnBeginLabelEdit(NMHDR* hdr, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* hdr, LRESULT* result);
    // A double click or Enter opens the selected item.
    afx_msg void OnDoubleClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnUpdateShellVerb(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    void Fill();
    // A folder whose items cannot be read is shown empty, with a message saying why.
    void TellUnreadable();
    int IconOf(const CShellItem& item);
    // Shows the thumbnails made since the last call.
    void ShowMadeThumbnails();

    CListCtrl m_list;
    std::unique_ptr<CShellDropTarget> m_dropTarget; // goes before the list it is registered on
    std::unique_ptr<CImageList> m_images;
    CShellItemPtr m_folder;
    std::vector<CShellItemPtr> m_items;
    std::vector<bool> m_thumbnailed;
    std::vector<CString> m_stamps; // of the rows' thumbnails
    std::unique_ptr<CShellFolderThumbnails> m_thumbnails;
    int m_viewType = vtDetails;
    int m_thumbnailSize = 96;
    int m_namesWidth = 0;
    static constexpr int kMinNameWidth = 200;
    IShellFolderViewMessageSink* m_messageSink = nullptr;
};
} // namespace quarnet
