/*
 * Computes rectangles and sizes for showing a picture, and draws or prepares what outlines and
 * link lines need. The functions do not call one another and share no state. DrawFocusLine puts
 * back the pen and modes it changes.
 */
#include "basalt/DrawingHelpers.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{

CRect KeepRectAspectRatio(const RECT& rect, int width, int height)
{
    const CRect r(rect);
    if (width <= 0 || height <= 0 || r.Width() <= 0 || r.Height() <= 0)
        return r;
    const int64_t rw = r.Width();
    const int64_t rh = r.Height();
    int64_t w = rw;
    int64_t h = rh;
    // Comparing cross products avoids fractions, and 64 bits keep them from overflowing. For 4:3
    // inside 200 by 100, 600 > 400, so w becomes 133 and the left margin 33.
    if (rw * height > rh * width)
        w = rh * width / height; // limited by the height
    else
        h = rw * height / width;
    const int left = r.left + static_cast<int>((rw - w) / 2);
    const int top = r.top + static_cast<int>((rh - h) / 2);
    return CRect(left, top, left + static_cast<int>(w), top + static_cast<int>(h));
}

CRect Bound(const RECT& rect, const RECT& bounds)
{
    CRect r;
    // IntersectRect zeroes r when the two do not meet, which would lose rect's position.
    if (!r.IntersectRect(&rect, &bounds))
        return CRect(rect.left, rect.top, rect.left, rect.top);
    return r;
}

CRect ConvertTo001mm(HDC hdc, const RECT& rect)
{
    int dpiX = hdc ? GetDeviceCaps(hdc, LOGPIXELSX) : 0;
    int dpiY = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 0;
    if (dpiX <= 0)
        dpiX = 96;
    if (dpiY <= 0)
        dpiY = 96;
    return CRect(MulDiv(rect.left, 2540, dpiX), MulDiv(rect.top, 2540, dpiY), MulDiv(rect.right, 2540, dpiX),
                 MulDiv(rect.bottom, 2540, dpiY));
}

CSize RotateFlipSize(int code, const SIZE& size)
{
    if (code & 1)
        return CSize(size.cy, size.cx);
    return CSize(size.cx, size.cy);
}

BOOL CreateHollowBrush(CBrush& brush)
{
    brush.DeleteObject();
    const LOGBRUSH lb{BS_NULL, 0, 0};
    return brush.CreateBrushIndirect(&lb);
}

void DrawFocusLine(CDC* dc, const POINT& from, const POINT& to)
{
    if (!dc || !dc->GetSafeHdc())
        return;
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    // R2_NOT inverts what is already there, so drawing the same line again erases it.
    const int oldRop = dc->SetROP2(R2_NOT);
    const int oldBk = dc->SetBkMode(TRANSPARENT);
    dc->MoveTo(from.x, from.y);
    dc->LineTo(to.x, to.y);
    dc->SetBkMode(oldBk);
    dc->SetROP2(oldRop);
    // The pen must leave the context before its destructor deletes it.
    dc->SelectObject(oldPen);
}

} // namespace quarnet
