/*
 * Paints one owned picture on a solid background and keeps it together with the two functions that
 * can draw and delete it. Replace swaps the picture and its functions as a set, because only they
 * know the concrete type behind the base pointer; OnPaint and the destructor then call through
 * them.
 */
#include "basalt/ImagePreviewWnd.h"

#include "afx/PaintDC.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(CImagePreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CImagePreviewWnd::CImagePreviewWnd() = default;

CImagePreviewWnd::~CImagePreviewWnd()
{
    if (m_image && m_handlers.destroy)
        m_handlers.destroy(m_image);
}

BOOL CImagePreviewWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(WS_EX_STATICEDGE, "BasaltImagePreview", "", style | WS_CHILD, rect, parent, id);
}

void CImagePreviewWnd::Replace(CImageBase* image, Handlers handlers)
{
    CImageBase* old = m_image;
    const Handlers oldHandlers = m_handlers;
    m_image = image;
    m_handlers = handlers;
    // The old picture needs its own destroy function, saved before the overwrite. Setting the same
    // pointer again skips the delete, which would leave the window with a dangling picture.
    if (old && old != image && oldHandlers.destroy)
        oldHandlers.destroy(old);
    if (GetSafeHwnd())
        Invalidate();
}

void CImagePreviewWnd::SetBackgroundColor(COLORREF color)
{
    m_background = color;
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CImagePreviewWnd::OnEraseBkgnd(CDC*)
{
    return TRUE; // painting fills every pixel
}

void CImagePreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_background);
    if (m_image && m_handlers.draw && client.Width() > 0 && client.Height() > 0)
    {
        CRect inner = client;
        // Leaves a margin of 4 pixels on each side, so a client area 8 pixels wide has no room for
        // the picture.
        inner.DeflateRect(4, 4);
        if (inner.Width() > 0 && inner.Height() > 0)
            m_handlers.draw(m_image, &dc, inner, m_background);
    }
}
} // namespace quarnet
