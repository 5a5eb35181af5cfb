/*
 * Answers the Win32 monitor calls from Qt's list of screens. The list is read afresh for each
 * lookup, and a handle is just a position in it plus one, so a handle keeps its meaning only while
 * the screens and their order stay the same. Lookups by window, point and rectangle meet in
 * FromRect, which takes the largest overlap and then the fallback named by the flags.
 * GetMonitorInfo turns the handle back into a list entry.
 */
#include "afx/Monitor.h"

#include "afx/Wnd.h"
#include "afx/WndImpl.h"

#include <QtCore/QRect>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
struct Screen
{
    RECT monitor;
    RECT work;
    bool primary;
};

RECT ToRect(const QRect& r)
{
    // QRect::right() is the last column inside, while a RECT ends one past it. A screen 1920 wide
    // at 0 must give 1920, not 1919.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The screens as they are now, the primary one first. Without a window system, the one screen of
// the layer's system metrics.
std::vector<Screen> Screens()
{
    quarnet::afx::detail::EnsureApplication();
    std::vector<Screen> out;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            out.push_back(Screen{ToRect(primary->geometry()), ToRect(primary->availableGeometry()), true});
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary)
                out.push_back(Screen{ToRect(s->geometry()), ToRect(s->availableGeometry()), false});
    }
    // Keeps the list from ever being empty, which HandleOf(0) and the nearest-screen search rely
    // on.
    if (out.empty())
    {
        const RECT all{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        out.push_back(Screen{all, all, true});
    }
    return out;
}

HMONITOR HandleOf(size_t index)
{
    // The added one keeps the first screen's handle from being null, the value for "no monitor".
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

long long Overlap(const RECT& a, const RECT& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both extents are tested because two negative ones would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

long long DistanceSquared(const RECT& r, const RECT& to)
{
    // The added one makes touching edges count as distance 1, since right and bottom lie outside
    // the rectangle: to.right 100 against r.left 100 gives 1. Zero is left for an axis on which
    // the two overlap.
    const long long dx = to.right <= r.left ? r.left - to.right + 1 : (to.left >= r.right ? to.left - r.right + 1 : 0);
    const long long dy = to.bottom <= r.top ? r.top - to.bottom + 1 : (to.top >= r.bottom ? to.top - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

HMONITOR FromRect(const RECT& r, DWORD flags)
{
    const std::vector<Screen> screens = Screens();
    long long best = 0;
    size_t bestIndex = screens.size();
    // The strict comparison ignores screens without overlap and gives a tie to the earlier one, so
    // the primary wins.
    for (size_t i = 0; i < screens.size(); ++i)
        if (const long long o = Overlap(screens[i].monitor, r); o > best)
            best = o, bestIndex = i;
    if (bestIndex < screens.size())
        return HandleOf(bestIndex);
    if (flags & MONITOR_DEFAULTTONEAREST)
    {
        long long nearest = std::numeric_limits<long long>::max();
        for (size_t i = 0; i < screens.size(); ++i)
            if (const long long d = DistanceSquared(screens[i].monitor, r); d < nearest)
                nearest = d, bestIndex = i;
        return HandleOf(bestIndex);
    }
    if (flags & MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(0);
    return nullptr;
}
} // namespace

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    RECT r{};
    if (hwnd && ::IsWindow(hwnd) && ::GetWindowRect(hwnd, &r))
    {
        // An empty window counts by its corner.
        if (r.right <= r.left)
            r.right = r.left + 1;
        if (r.bottom <= r.top)
            r.bottom = r.top + 1;
        return FromRect(r, dwFlags);
    }
    // Without a rectangle there is nothing to measure from, so "nearest" also yields the primary.
    if (dwFlags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST))
        return HandleOf(0);
    return nullptr;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags)
{
    const RECT r{pt.x, pt.y, pt.x + 1, pt.y + 1};
    return FromRect(r, dwFlags);
}

HMONITOR MonitorFromRect(const RECT* lprc, DWORD dwFlags)
{
    if (!lprc)
        return nullptr;
    // Widens a copy, leaving the caller's rectangle alone; an empty one would overlap no screen.
    RECT r = *lprc;
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    return FromRect(r, dwFlags);
}

BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    if (!lpmi || lpmi->cbSize < sizeof(MONITORINFO))
        return FALSE;
    const uintptr_t index = reinterpret_cast<uintptr_t>(hMonitor);
    const std::vector<Screen> screens = Screens();
    if (index == 0 || index > screens.size())
        return FALSE;
    const Screen& s = screens[index - 1];
    lpmi->rcMonitor = s.monitor;
    lpmi->rcWork = s.work;
    lpmi->dwFlags = s.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
