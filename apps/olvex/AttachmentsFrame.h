#pragma once
// The window that lists the members of one item's connection group on their own (an infrared
// image with the visual images and files attached to it), where single members can be
// disconnected. It opens from a file pane's "Grouped Items" entry, remembers its place and hands
// the focus back to the main window when it closes.

#include "afx/FrameWnd.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "olvex/ExploreFolderView.h"
#include "ovlogic_desk/OvFolderViewFilter.h"

namespace quarnet
{
class COvAttachmentsFrame;

// The list inside the frame: the master's folder with only the group's members.
class COvAttachFolderView : public CExploreFolderView
{
public:
    COvAttachFolderView(COvAttachmentsFrame* frame, IOvBrowser* browser);

    BOOL IsHandleLinked() const override { return FALSE; }
    CShellItemPtr DropHitTest(POINT point) override;
    // With nothing selected the menu is the master item's, with the analyzers' entries.
    CString OnFolderContextMenu(int x, int y) override;
    void CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags) override;
    // Adds "disconnect" for a single member that is not the group's master.
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;

protected:
    // The member opens as in a file pane, then the frame closes.
    afx_msg void OnOpenMember(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    COvAttachmentsFrame* m_frame;
};

class COvAttachmentsFrame : public CFrameWnd, public CClientResize, public IOvFolderViewFilter
{
public:
    explicit COvAttachmentsFrame(IOvBrowser* browser);

    // Shows the group of the item; FALSE, and the frame is deleted, when the item has no folder or
    // belongs to no group, or the window cannot be made.
    BOOL Open(CWnd* parent, const COvShellItemRef& item);

    const COvShellItemRef& GetMasterItem() const { return m_master; }
    COvAttachFolderView& GetList() { return m_list; }

    CString GetDisplayName() const override;
    BOOL IsReplaceBaseHidden() const override { return TRUE; }
    BOOL IsItemHidden(const CShellItem& item) const override;
    BOOL IsHidden(e_hidden_item kind) const override;
    BOOL IsHiddenChangeEvent(int eventCode) const override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    COvAttachFolderView m_list;
    COvShellItemRef m_master;
};

// What the group windows share: their window class, the list's place and style, the placement
// they keep and how they close.
namespace groupframe
{
constexpr UINT kListId = 2;
constexpr DWORD kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | 0x0800 /* aligned left */ | 0x0200 | 0x0008;
constexpr UINT kAccelerators = 128;
constexpr const char* kPlacementEntry = "Placement";
// Centres the frame, puts its stored placement back, loads its accelerators, lays the list out
// over the client area and shows the frame.
void Place(CFrameWnd& frame, CClientResize& resize, const char* section);
// Stores the placement and brings the main window to the front.
void Leave(CFrameWnd& frame, const char* section);
} // namespace groupframe
} // namespace quarnet
