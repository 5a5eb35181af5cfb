/*
 * Shows one stack in a frame window of its own, filled by a folder view list. Open creates the
 * window, during which OnCreate makes the list, and then points the list at the stack and requests
 * the selection of its first image. OnClose gives the selection back to the stack before the
 * window goes. The frame must be allocated with new, as a failed Open ends in its deletion.
 */
#include "olvex/StackFrame.h"

#include "basalt_desk/ShellMenu.h"
#include "olvex/AttachmentsFrame.h"
#include "ovlogic_desk/OvItemGroup.h"

namespace quarnet
{
namespace
{
constexpr const char* kSection = "Stack Frame";
constexpr int kReportGroup = 1;
} // namespace

CString OvStackFolderView::OnFolderContextMenu(int x, int y)
{
    const CShellItemPtr stack = GetFolder();
    if (!stack)
        return CString();
    CShellItemMenuHandler handler;
    handler.SetItems({stack});
    CShellMenu menu;
    // The menu is built for the stack itself, not for the items selected in it.
    CreateContextMenuFor(menu, handler, 0);
    return menu.Track(this, x, y, this);
}

void OvStackFolderView::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    OvShellFolderView::QueryMenu(handler, menu, flags);
    // The base class has to fill the menu first, otherwise there is no report group to remove.
    menu.DeleteItems(kReportGroup);
}

BEGIN_MESSAGE_MAP(OvStackFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ACTIVATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

OvStackFrame::OvStackFrame(IOvBrowser*) {}

// After FALSE the frame no longer exists, so the caller must not touch the pointer again.
BOOL OvStackFrame::Open(CWnd* parent, const COvShellItemRef& item)
{
    m_stack = std::dynamic_pointer_cast<COvFolderItem>(item);
    if (!m_stack)
    {
        delete this;
        return FALSE;
    }
    if (!Create(nullptr, m_stack->GetDisplayName(), groupframe::kFrameStyle, CRect(0, 0, 400, 500), parent))
        return FALSE; // a frame whose window failed has deleted itself
    // Needs the list's window, which exists only once Create has run OnCreate.
    m_list.SetViewType(m_list.GetDefaultViewType());
    m_list.SetFolder(m_stack);
    // The stack's first infrared image is selected in the list once the list shows the stack.
    const std::vector<COvShellItemRef> images = GetStackImages(*m_stack);
    if (!images.empty())
        images.front()->RequestSelection(TRUE, this);
    groupframe::Place(*this, *this, kSection);
    return TRUE;
}

BOOL OvStackFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Keeps the frame from painting over the list, which would flicker.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

int OvStackFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Returning -1 makes window creation fail, so Create in Open returns FALSE.
    if (!m_list.Create(groupframe::kListStyle, CRect(0, 0, 100, 100), this, groupframe::kListId))
        return -1;
    return 0;
}

void OvStackFrame::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    Resize(cx, cy);
}

void OvStackFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState != WA_INACTIVE && m_list.GetSafeHwnd())
        m_list.SetFocus();
}

void OvStackFrame::OnClose()
{
    // The organiser's panes take the stack back as their selection.
    const std::vector<CShellItemPtr> selected =
        m_list.GetSafeHwnd() ? m_list.GetSelectedItems() : std::vector<CShellItemPtr>();
    // The image is deselected before the stack is selected, so that the stack's request comes
    // last.
    if (!selected.empty())
        selected.front()->RequestSelection(FALSE, this);
    if (m_stack)
        m_stack->RequestSelection(TRUE, this);
    // Has to come before the base OnClose, which destroys the window.
    groupframe::Leave(*this, kSection);
    CFrameWnd::OnClose();
}

BOOL OvStackFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The list gets each command first; the frame sees only what the list leaves unhandled.
    if (m_list.GetSafeHwnd() && m_list.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
} // namespace quarnet
