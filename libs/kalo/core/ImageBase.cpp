#include "kalo/core/ImageBase.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{

HBITMAP CImageBase::CreateBitmap(CSize size, CDC* dc, int keepAspect, COLORREF background)
{
    CRect bitmapRect(0, 0, size.cx, size.cy);
    if (keepAspect)
    {
        const int w = GetWidth();
        const int h = GetHeight();
        // An empty image has no aspect ratio; it keeps the requested size.
        if (w > 0 && h > 0)
        {
            const double scale = std::min(double(size.cx) / w, double(size.cy) / h);
            const int fittedWidth = int(std::lround(w * scale));
            const int fittedHeight = int(std::lround(h * scale));
            CRect fitted(0, 0, fittedWidth, fittedHeight);
            fitted.OffsetRect((size.cx - fittedWidth) / 2, (size.cy - fittedHeight) / 2);
            bitmapRect.IntersectRect(fitted, CRect(0, 0, size.cx, size.cy));
        }
    }
    const int width = bitmapRect.Width();
    const int height = bitmapRect.Height();

    CDC memoryDC;
    if (!memoryDC.CreateCompatibleDC(dc))
        return nullptr;
    CBitmap bitmap;
    if (width <= 0 || height <= 0 || !bitmap.CreateCompatibleBitmap(dc, width, height))
        return nullptr;

    CBitmap* previous = memoryDC.SelectObject(&bitmap);
    // An image that draws nothing (or only part of the rectangle) must not hand back whatever a
    // new bitmap happened to hold: the background comes first.
    memoryDC.FillSolidRect(0, 0, width, height, background);
    Draw(&memoryDC, CRect(0, 0, width, height), SRCCOPY, 1, background);
    memoryDC.SelectObject(previous);
    return static_cast<HBITMAP>(bitmap.Detach());
}

} // namespace quarnet
