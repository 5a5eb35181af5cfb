/*
 * A child view that leaves its work to the preview window: painting, double-clicks and context
 * menus are passed on to m_window, and without one they do nothing.
 */
#include "korvalis/shell/PreviewPictureView.h"

#include "afx/PaintDC.h"
#include "korvalis/shell/PreviewPictureWindow.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(PreviewPictureView, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL PreviewPictureView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

void PreviewPictureView::OnPaint()
{
    // Made even without a window to draw, because it validates the client area and so ends the
    // paint request.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_window)
        m_window->DrawDrawing(&dc, client);
}

BOOL PreviewPictureView::OnEraseBkgnd(CDC*)
{
    // The painting covers the whole client.
    return TRUE;
}

void PreviewPictureView::OnLButtonDblClk(UINT, POINT)
{
    if (m_window)
        m_window->SendMessage(WM_COMMAND, 33032, 0);
}

void PreviewPictureView::OnContextMenu(CWnd*, POINT point)
{
    // The casts to short keep negative screen coordinates intact, as on a monitor left of the main
    // one.
    if (m_window)
        m_window->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                              MAKELPARAM(static_cast<short>(point.x), static_cast<short>(point.y)));
}
} // namespace quarnet
