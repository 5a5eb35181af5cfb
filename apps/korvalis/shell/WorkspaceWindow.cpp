/*
 * Paints and measures the main frame's MDI client after SubclassWorkspace has routed its messages
 * here. The constructor loads the picture, if there is one, before a window exists; from then on
 * m_picture decides how painting and resizing go. Sizing, non-client painting and client painting
 * share the theme's frame width and workspace colour. The highlight rectangle is state kept
 * between paints: OnSetHighlightRect changes it and OnPaint draws it last.
 */
#include "korvalis/shell/WorkspaceWindow.h"

#include "afx/MDIFrameWnd.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/ColorUtils.h"
#include "basalt/GdiHelpers.h"
#include "basalt/Utils.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/DIB.h"
#include "korvalis/shell/VisualTheme.h"

#include <vector>

namespace quarnet
{
// Shared by all workspace windows; while it is null, a click gets just the base class handling.
void (*WorkspaceWindow::s_focusDocumentView)() = nullptr;

BEGIN_MESSAGE_MAP(WorkspaceWindow, CWnd)
ON_WM_ERASEBKGND()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WorkspaceWindow::WM_SETHIGHLIGHTRECT, OnSetHighlightRect)
END_MESSAGE_MAP()

WorkspaceWindow::WorkspaceWindow() : AppMessageSubscriber(1)
{
    const CString folder = GetPathToExe();
    if (!folder.IsEmpty())
        LoadPicture(folder + "\\cmrcl.bmp");
}

WorkspaceWindow::WorkspaceWindow(const CString& picturePath) : AppMessageSubscriber(1)
{
    if (!picturePath.IsEmpty())
        LoadPicture(picturePath);
}

WorkspaceWindow::~WorkspaceWindow() = default;

// The picture is loaded into a local object and moved to m_picture only once it has a positive
// size, so the other methods need to test the pointer alone.
void WorkspaceWindow::LoadPicture(const CString& path)
{
    // A missing file or one that is no bitmap leaves the plain workspace.
    auto picture = std::make_unique<CDIB>();
    if (picture->Load(path) && picture->GetWidth() > 0 && picture->GetHeight() > 0)
        m_picture = std::move(picture);
}

BOOL WorkspaceWindow::SubclassWorkspace(HWND hWndMDIClient)
{
    if (!SubclassWindow(hWndMDIClient))
        return FALSE;
    // The frame is drawn in the theme's colour instead of the sunken client edge.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    // ModifyStyleEx may have nothing to change when the client edge is already absent. This call
    // forces the frame calculation anyway, so that OnNcCalcSize reserves the themed border.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

// Centres the picture horizontally and measures up from the bottom margin. A 300 x 200 picture in
// a 1000 x 600 client area gives left 350 and bottom 592, hence (350, 392, 650, 592). A picture
// wider than the client area gets a negative offset and overhangs both sides.
CRect WorkspaceWindow::GetPictureRect(const RECT& client) const
{
    if (!m_picture)
        return CRect();
    const int w = m_picture->GetWidth(), h = m_picture->GetHeight();
    const int left = client.left + (client.right - client.left - w) / 2;
    const int bottom = client.bottom - PictureBottomMargin;
    return CRect(left, bottom - h, left + w, bottom);
}

bool WorkspaceWindow::IsActiveChildMaximized() const
{
    if (!GetSafeHwnd())
        return false;
    // WM_MDIGETACTIVE returns the active child and writes its maximised state through lParam.
    BOOL maximized = FALSE;
    const HWND active =
        reinterpret_cast<HWND>(::SendMessage(m_hWnd, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
    return active != nullptr && maximized;
}

void WorkspaceWindow::GetFreeWorkspaceRect(SIZE& size) const
{
    RECT work{};
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
    RECT client{}, top{};
    GetClientRect(&client);
    if (CWnd* frame = GetTopLevelParent())
        frame->GetWindowRect(&top);
    // Adds to the client size what the main window would gain by filling the work area. With a
    // client width of 1000, a main window of 1200 and a work area of 1920, the result is 1720.
    size.cx = (client.right - client.left) + (work.right - work.left) - (top.right - top.left);
    size.cy = (client.bottom - client.top) + (work.bottom - work.top) - (top.bottom - top.top);
}

void WorkspaceWindow::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::ImageSetCleared && message.code != AppMsg::ModeChanged &&
        message.code != AppMsg::FirstFramePresented)
        return;
    // Messages can arrive before the MDI client is subclassed, when there is nothing to repaint.
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

BOOL WorkspaceWindow::OnEraseBkgnd(CDC*)
{
    return TRUE; // the paint covers everything
}

void WorkspaceWindow::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    if (lpncsp)
    {
        // The border is taken off the proposed window rectangle first, so the base class places
        // the scroll bars inside it.
        const int fw = GetVisualTheme()->GetFrameWidth();
        ::InflateRect(&lpncsp->rgrc[0], -fw, -fw);
    }
    CWnd::OnNcCalcSize(bCalcValidRects, lpncsp);
}

void WorkspaceWindow::OnNcPaint()
{
    CWnd::OnNcPaint();
    IVisualTheme* theme = GetVisualTheme();
    const int fw = theme->GetFrameWidth();
    RECT wr{};
    GetWindowRect(&wr);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is
    // shifted to start at 0, 0.
    const RECT outer{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    const RECT inner{outer.left + fw, outer.top + fw, outer.right - fw, outer.bottom - fw};
    CWindowDC dc(this);
    FillFrame(&dc, outer, inner, theme->GetWorkspaceColor());
    const DWORD style = GetStyle();
    // The square where both scroll bars meet belongs to neither bar, so it is filled here.
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL))
    {
        const RECT corner{inner.right - GetSystemMetrics(SM_CXVSCROLL), inner.bottom - GetSystemMetrics(SM_CYHSCROLL),
                          inner.right, inner.bottom};
        dc.FillSolidRect(&corner, GetSysColor(COLOR_BTNFACE));
    }
}

void WorkspaceWindow::OnPaint()
{
    CPaintDC dc(this);
    IVisualTheme* theme = GetVisualTheme();
    const COLORREF b = theme->GetWorkspaceColor();
    const COLORREF d = ChangeBrightness(b, -50);
    CRect client;
    GetClientRect(&client);
    if (m_picture)
    {
        const CRect picture = GetPictureRect(client);
        m_picture->Draw(&dc, picture.left, picture.top);
        CRect frame = picture;
        frame.InflateRect(1, 1);
        FillFrame(&dc, frame, picture, d);
        // Only the area outside the picture's one-pixel frame is filled, which spares the picture
        // from being painted over.
        FillAreas(&dc, client, frame, b);
    }
    else
        dc.FillSolidRect(&client, b);
    // Drawn after the background and picture, which would otherwise cover it.
    if (!m_highlight.IsRectEmpty())
        FillFrame(&dc, m_highlight, theme->GetFrameWidth(), d);
}

void WorkspaceWindow::OnLButtonDown(UINT nFlags, POINT point)
{
    CWnd::OnLButtonDown(nFlags, point);
    if (s_focusDocumentView)
        s_focusDocumentView();
}

void WorkspaceWindow::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // With a picture the whole workspace is painted again, so the picture follows the bottom centre.
    if (m_picture)
        Invalidate(FALSE);
    // Every child learns its place again (the MDI children keep their places in client coordinates).
    std::vector<HWND> children;
    // The handles are gathered before the messages are posted, so the walk through the siblings is
    // finished first.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        children.push_back(child->GetSafeHwnd());
    for (HWND child : children)
    {
        RECT r{};
        ::GetWindowRect(child, &r);
        POINT topLeft{r.left, r.top};
        // GetWindowRect gives screen coordinates, while WM_MOVE carries a child's position
        // relative to its parent's client area.
        ScreenToClient(&topLeft);
        ::PostMessage(child, WM_MOVE, 0, MAKELPARAM(topLeft.x, topLeft.y));
    }
}

void WorkspaceWindow::OnDestroy()
{
    CWnd::OnDestroy();
    UnsubclassWindow();
}

// The rectangle is copied, so the sender's RECT has to stay valid only during the call; the
// message must therefore be sent, not posted.
LRESULT WorkspaceWindow::OnSetHighlightRect(WPARAM, LPARAM lParam)
{
    // The old area is invalidated while m_highlight still holds it; UpdateWindow then repaints old
    // and new areas together.
    if (!m_highlight.IsRectEmpty())
        InvalidateRect(&m_highlight, TRUE);
    if (lParam)
    {
        m_highlight = *reinterpret_cast<const RECT*>(lParam);
        InvalidateRect(&m_highlight, TRUE);
        UpdateWindow();
    }
    else
    {
        // Emptied before the repaint, so the old highlight does not come back with it.
        m_highlight.SetRectEmpty();
        UpdateWindow();
    }
    return 0;
}
} // namespace quarnet
