/*
 * Turns the rectangles of a window's move and size messages into rectangles whose moving edges lie
 * on grid lines. Both handlers fetch the grid's origin in screen coordinates, pass coordinates
 * through Snap, which rounds the distance from that origin, and write the result back into the
 * caller's rectangle. The enter and exit handlers only keep a flag; the snapping does not depend
 * on it.
 */
#include "basalt/SnapToGridWindow.h"

#include "afx/Wnd.h"
#include "basalt/ScreenDPIInfo.h"

#include <algorithm>

namespace quarnet
{
SnapToGridWindowImpl::SnapToGridWindowImpl(CWnd* window) : m_window(window) {}

int SnapToGridWindowImpl::GetGridStep()
{
    const int step = CScreenDPIInfo::Instance().ToScreenDPI(8);
    // Kept at 1 or more, because RoundToGrid divides by it.
    return step > 0 ? step : 1;
}

int SnapToGridWindowImpl::RoundToGrid(int value)
{
    const long long step = GetGridStep();
    const long long v = value;
    // Integer division truncates toward zero, so negative values are rounded by magnitude and
    // negated. With step 8, 11 gives 8, 12 gives 16 and -12 gives -16.
    const long long lines = v >= 0 ? (v + step / 2) / step : -((-v + step / 2) / step);
    return static_cast<int>(lines * step);
}

POINT SnapToGridWindowImpl::RoundToGrid(POINT point)
{
    return POINT{RoundToGrid(static_cast<int>(point.x)), RoundToGrid(static_cast<int>(point.y))};
}

void SnapToGridWindowImpl::OnEnterSizeMove()
{
    m_inSizeMove = true;
}

void SnapToGridWindowImpl::OnExitSizeMove()
{
    m_inSizeMove = false;
}

POINT SnapToGridWindowImpl::GridOrigin() const
{
    POINT origin{0, 0};
    if (!m_window || !m_window->GetSafeHwnd())
        return origin;
    if ((m_window->GetStyle() & WS_CHILD) != 0)
        if (CWnd* parent = m_window->GetParent())
            parent->ClientToScreen(&origin);
    return origin;
}

int SnapToGridWindowImpl::Snap(int screenValue, int origin) const
{
    return origin + RoundToGrid(screenValue - origin);
}

void SnapToGridWindowImpl::OnSizing(UINT side, RECT* rect)
{
    if (!rect)
        return;
    const POINT o = GridOrigin();
    const bool left = side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT;
    const bool right = side == WMSZ_RIGHT || side == WMSZ_TOPRIGHT || side == WMSZ_BOTTOMRIGHT;
    const bool top = side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT;
    const bool bottom = side == WMSZ_BOTTOM || side == WMSZ_BOTTOMLEFT || side == WMSZ_BOTTOMRIGHT;
    // A snapped edge never passes the opposite one.
    if (left)
        rect->left = std::min<LONG>(Snap(rect->left, o.x), rect->right);
    if (right)
        rect->right = std::max<LONG>(Snap(rect->right, o.x), rect->left);
    if (top)
        rect->top = std::min<LONG>(Snap(rect->top, o.y), rect->bottom);
    if (bottom)
        rect->bottom = std::max<LONG>(Snap(rect->bottom, o.y), rect->top);
}

void SnapToGridWindowImpl::OnMoving(UINT, RECT* rect)
{
    if (!rect)
        return;
    const POINT o = GridOrigin();
    // Both offsets are taken before the rectangle changes; adding the same one to opposite edges
    // keeps the size.
    const LONG dx = Snap(rect->left, o.x) - rect->left, dy = Snap(rect->top, o.y) - rect->top;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}
} // namespace quarnet
