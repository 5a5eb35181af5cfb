/*
 * Paints a frame as four filled strips that lie inside the rectangle and overlap at the corners.
 */
#include "basalt/DrawWindowBorder.h"

#include "gdi/DC.h"

namespace quarnet
{
void DrawWindowBorder(CDC* windowDC, const RECT& r, COLORREF color, int width)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!windowDC || width < 1 || w <= 0 || h <= 0)
        return;
    // A width too large is cut to half the side, rounded up: 4 on a side of 5 gives 3, filling it
    // without reaching outside.
    const int bw = width * 2 > w ? (w + 1) / 2 : width;
    const int bh = width * 2 > h ? (h + 1) / 2 : width;
    windowDC->FillSolidRect(r.left, r.top, w, bh, color);
    windowDC->FillSolidRect(r.left, r.bottom - bh, w, bh, color);
    windowDC->FillSolidRect(r.left, r.top, bw, h, color);
    windowDC->FillSolidRect(r.right - bw, r.top, bw, h, color);
}
} // namespace quarnet
