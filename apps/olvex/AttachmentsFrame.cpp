/*
 * Shows one item's connection group by filtering the folder that holds it, so no separate list of
 * members is built. Open stores the master item and creates the window, OnCreate installs the
 * frame as the list's filter, and only then does SetFolder load the folder, with IsItemHidden
 * checking items against the master. The list turns to the frame for the master item and to have
 * the window closed. Placement on opening and closing goes through the two groupframe functions,
 * which take the section name as a parameter.
 */
#include "olvex/AttachmentsFrame.h"

#include "afx/Menu.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ShellMenu.h"
#include "basalt_desk/WindowPlacement.h"
#include "ovlogic_desk/OvItemGroup.h"

namespace quarnet
{
namespace
{
constexpr int kDisconnectGroup = 4;
constexpr const char* kSection = "Attachments Frame";
} // namespace

namespace groupframe
{
void Place(CFrameWnd& frame, CClientResize& resize, const char* section)
{
    // Centring comes first so that a stored placement can override it; in the other order the
    // remembered position would be lost.
    frame.CenterWindow();
    int show = SW_SHOW;
    RestoreWindowPlacement(&frame, kPlacementEntry, section, show);
    frame.m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kAccelerators));
    CRect client;
    frame.GetClientRect(&client);
    if (CWnd* list = frame.GetDlgItem(kListId))
        list->MoveWindow(client);
    const CClientResize::ResizeData fill[] = {{kListId, CClientResize::stretchX | CClientResize::stretchY}};
    resize.SetResizeData(&frame, fill);
    frame.ShowWindow(show);
}

void Leave(CFrameWnd& frame, const char* section)
{
    RememberWindowPlacement(&frame, kPlacementEntry, section);
    // The main window is skipped when it is missing, has no window handle or is this very frame.
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd() && main != &frame)
        main->SetForegroundWindow();
}
} // namespace groupframe

// --- the list

BEGIN_MESSAGE_MAP(COvAttachFolderView, CExploreFolderView)
ON_NOTIFY(NM_DBLCLK, CShellFolderView::IDC_SHELL_LIST, OnOpenMember)
ON_NOTIFY(NM_RETURN, CShellFolderView::IDC_SHELL_LIST, OnOpenMember)
END_MESSAGE_MAP()

COvAttachFolderView::COvAttachFolderView(COvAttachmentsFrame* frame, IOvBrowser* browser)
    : CExploreFolderView(browser, "attachments"), m_frame(frame)
{
}

CShellItemPtr COvAttachFolderView::DropHitTest(POINT point)
{
    CShellItemPtr target = CExploreFolderView::DropHitTest(point);
    // The empty area of the list stands for the group: a drop there goes to its master.
    if (target && target == GetFolder())
        return m_frame->GetMasterItem();
    return target;
}

void COvAttachFolderView::CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags)
{
    // Selected members get the shell's menu with this list's entries; the group as a whole also
    // gets the analyzers'.
    if (!GetSelectedItems().empty())
        QueryMenu(handler, menu, flags);
    else
        CExploreFolderView::CreateContextMenuFor(menu, handler, flags);
}

CString COvAttachFolderView::OnFolderContextMenu(int x, int y)
{
    const COvShellItemRef& master = m_frame->GetMasterItem();
    if (!master)
        return CString();
    CShellItemMenuHandler handler;
    handler.SetItems({master});
    CShellMenu menu;
    // The branch taken depends on the list's selection, not on what the handler holds, so with
    // nothing selected the master gets the folder view's full menu.
    CreateContextMenuFor(menu, handler, 0);
    return menu.Track(this, x, y, this);
}

void COvAttachFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    CExploreFolderView::QueryMenu(handler, menu, flags);
    // Disconnecting is offered for exactly one item and only with zero flags; with two members
    // selected the menu stays as the base class built it.
    if (flags || handler.GetItems().size() != 1)
        return;
    auto item = std::dynamic_pointer_cast<COvShellItem>(handler.GetItem());
    if (item && item->GetCnnxGroup() && !item->IsCnnxGroupMaster())
        menu.InsertItem(kDisconnectGroup, "disconnect", TranslateText("OV0196_Disconnect"), &handler);
}

BOOL COvAttachFolderView::InvokeVerb(IShellMenuHandler& handler, const CString& verb)
{
    // Other verbs go to the base class. "disconnect" counts as handled even when the item has no
    // group, and then nothing changes.
    if (verb != "disconnect")
        return CExploreFolderView::InvokeVerb(handler, verb);
    auto item = std::dynamic_pointer_cast<COvShellItem>(handler.GetItem());
    if (const COvItemGroupRef group = item ? item->GetCnnxGroup() : nullptr)
    {
        group->Disconnect({item});
        // The member leaves the list.
        Refresh();
    }
    return TRUE;
}

void COvAttachFolderView::OnOpenMember(NMHDR* hdr, LRESULT* result)
{
    OnOpenItem(hdr, result);
    // The close is posted, not sent, because this still runs inside a notification from the list,
    // which is a member of the frame and would be destroyed under its own handler.
    m_frame->PostMessage(WM_CLOSE, 0, 0);
}

// --- the frame

BEGIN_MESSAGE_MAP(COvAttachmentsFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

COvAttachmentsFrame::COvAttachmentsFrame(IOvBrowser* browser) : m_list(this, browser) {}

BOOL COvAttachmentsFrame::Open(CWnd* parent, const COvShellItemRef& item)
{
    CShellItemPtr folder = item ? item->GetParent() : nullptr;
    if (!folder || !item->GetCnnxGroup(1))
    {
        // No window exists yet whose destruction would free the frame, so it deletes itself here.
        // It must therefore be allocated with new, and the caller must not touch it after FALSE.
        delete this;
        return FALSE;
    }
    // The master has to be set before the folder is loaded, since the filter hides every item
    // while it is null.
    m_master = item;
    CString title;
    title.Format(TranslateText("OV0197", "Group: %s"), item->GetDisplayName().GetString());
    if (!Create(nullptr, title, groupframe::kFrameStyle, CRect(0, 0, 400, 500), parent))
        return FALSE; // a frame whose window failed has deleted itself
    m_list.SetViewType(m_list.GetDefaultViewType());
    m_list.SetFolder(folder);
    groupframe::Place(*this, *this, kSection);
    return TRUE;
}

CString COvAttachmentsFrame::GetDisplayName() const
{
    return IOvFolderViewFilter::GetDisplayName();
}

BOOL COvAttachmentsFrame::IsItemHidden(const CShellItem& item) const
{
    return !m_master || !COvItemGroup::IsGrouped(item, *m_master);
}

BOOL COvAttachmentsFrame::IsHidden(e_hidden_item kind) const
{
    return IOvFolderViewFilter::IsHidden(kind);
}

BOOL COvAttachmentsFrame::IsHiddenChangeEvent(int eventCode) const
{
    return IOvFolderViewFilter::IsHiddenChangeEvent(eventCode);
}

BOOL COvAttachmentsFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Keeps the frame from painting over the area its list covers, which reduces flicker while
    // resizing.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

int COvAttachmentsFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The filter is in place before the list has a window or a folder, so no unfiltered content
    // appears. A return of -1 makes window creation fail, and with it Open.
    m_list.SetFilter(this);
    if (!m_list.Create(groupframe::kListStyle, CRect(0, 0, 100, 100), this, groupframe::kListId))
        return -1;
    return 0;
}

void COvAttachmentsFrame::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    Resize(cx, cy);
}

void COvAttachmentsFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    // Activation may arrive while the list has no window yet, hence the handle check.
    if (nState != WA_INACTIVE && m_list.GetSafeHwnd())
        m_list.SetFocus();
}

void COvAttachmentsFrame::OnClose()
{
    // The placement must be read while the window still exists, because the base handler destroys
    // it.
    groupframe::Leave(*this, kSection);
    CFrameWnd::OnClose();
}

BOOL COvAttachmentsFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The list gets each command first, and the frame's own routing sees only what the list
    // declines.
    if (m_list.GetSafeHwnd() && m_list.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
} // namespace quarnet
