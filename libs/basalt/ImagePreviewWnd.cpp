#include "basalt/ImagePreviewWnd.h"

#include "afx/PaintDC.h"
// Only the interface of the imaging library's pictures: drawn and deleted through their virtual
// functions, so the base library does not link the imaging library.
#include "kalo/core/ImageBase.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(CImagePreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CImagePreviewWnd::ImageDeleter::operator()(CImageBase* image) const
{
    delete image;
}

CImagePreviewWnd::CImagePreviewWnd() = default;
CImagePreviewWnd::~CImagePreviewWnd() = default;

BOOL CImagePreviewWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(WS_EX_STATICEDGE, "BasaltImagePreview", "", style | WS_CHILD, rect, parent, id);
}

void CImagePreviewWnd::SetImage(CImageBase* image)
{
    m_image.reset(image);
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
    if (m_image && !m_image->IsEmpty() && client.Width() > 0 && client.Height() > 0)
    {
        CRect inner = client;
        inner.DeflateRect(4, 4);
        if (inner.Width() > 0 && inner.Height() > 0)
            m_image->Draw(&dc, inner, SRCCOPY, 1, m_background);
    }
}
} // namespace quarnet
