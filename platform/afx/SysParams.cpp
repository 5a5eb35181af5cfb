/*
 * Answers colour queries from a fixed table and work-area queries from a replacement rectangle or,
 * without one, from the primary monitor. The set and reset functions share that rectangle with
 * SystemParametersInfo under one mutex.
 */
#include "afx/SysParams.h"

#include "afx/Monitor.h"

#include <mutex>
#include <optional>

namespace
{
std::mutex g_workAreaMutex;
// No value means the monitor is asked, a rectangle with an area is returned as it is, and an empty
// rectangle makes the query fail.
std::optional<RECT> g_workArea;
} // namespace

COLORREF GetSysColor(int nIndex)
{
    // Aliases such as COLOR_3DFACE have the number of the name they stand for, so a case of their
    // own would be a duplicate label and not compile.
    switch (nIndex)
    {
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION:
        return RGB(191, 205, 219);
    case COLOR_MENU:
    case COLOR_BTNFACE:
    case COLOR_MENUBAR:
        return RGB(240, 240, 240);
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
        return RGB(100, 100, 100);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER:
        return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER:
        return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE:
        return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
        return RGB(51, 153, 255);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_INACTIVECAPTIONTEXT:
        return RGB(67, 78, 84);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    case COLOR_HOTLIGHT:
        return RGB(0, 102, 204);
    case COLOR_GRADIENTACTIVECAPTION:
        return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION:
        return RGB(215, 228, 242);
    default:
        return 0;
    }
}

BOOL SystemParametersInfo(UINT uiAction, UINT, LPVOID pvParam, UINT)
{
    if (uiAction != SPI_GETWORKAREA || !pvParam)
        return FALSE;
    RECT area{};
    {
        std::lock_guard lock(g_workAreaMutex);
        if (g_workArea)
        {
            // For example {0, 0, 0, 0} fails because right 0 <= left 0, and pvParam is left
            // unwritten; {0, 0, 800, 600} is copied out.
            if (g_workArea->right <= g_workArea->left || g_workArea->bottom <= g_workArea->top)
                return FALSE;
            *static_cast<RECT*>(pvParam) = *g_workArea;
            return TRUE;
        }
    }
    // The lock has ended with the block above, so the monitor is queried without it.
    // GetMonitorInfo needs cbSize filled in beforehand.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return FALSE;
    area = info.rcWork;
    *static_cast<RECT*>(pvParam) = area;
    return TRUE;
}

namespace quarnet::afx
{
void SetWorkAreaForTesting(const RECT& area)
{
    std::lock_guard lock(g_workAreaMutex);
    g_workArea = area;
}

void ResetWorkArea()
{
    std::lock_guard lock(g_workAreaMutex);
    g_workArea.reset();
}
} // namespace quarnet::afx
