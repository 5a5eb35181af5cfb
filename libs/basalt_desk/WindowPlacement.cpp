#include "basalt_desk/WindowPlacement.h"

#include "afx/Monitor.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"

#include <algorithm>
#include <charconv>

namespace quarnet
{
namespace
{
// Coordinates beyond this are taken for a damaged entry rather than a screen position.
constexpr int kMaxCoordinate = 100000;

bool ParseFields(const CString& text, int (&fields)[5])
{
    const char* p = text.GetString();
    const char* end = p + text.GetLength();
    for (int i = 0; i < 5; ++i)
    {
        const auto [next, ec] = std::from_chars(p, end, fields[i]);
        if (ec != std::errc())
            return false;
        p = next;
        if (i < 4)
        {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
    }
    return p == end;
}

// The work area of the screen a rectangle lies on (the nearest screen when it lies on none).
bool WorkAreaOf(const RECT& r, RECT& work)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (!monitor || !::GetMonitorInfo(monitor, &info))
        return false;
    work = info.rcWork;
    // The primary screen's work area as the system tells it (it knows the panels of the desktop).
    if ((info.dwFlags & MONITORINFOF_PRIMARY) && !::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        work = info.rcWork;
    return work.right > work.left && work.bottom > work.top;
}

// A rectangle no larger than the work area and moved inside it, so that a place stored on a larger
// screen (or a damaged one) comes back whole on this one.
RECT FitToWorkArea(RECT r)
{
    RECT work{};
    if (!WorkAreaOf(r, work))
        return r;
    const LONG width = std::min(r.right - r.left, work.right - work.left);
    const LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
    const LONG left = std::clamp(r.left, work.left, work.right - width);
    const LONG top = std::clamp(r.top, work.top, work.bottom - height);
    return RECT{left, top, left + width, top + height};
}
} // namespace

void RememberWindowPlacement(CWnd* wnd, const CString& entry, const CString& section)
{
    CWinApp* app = AfxGetApp();
    if (!wnd || !wnd->m_hWnd || !app)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    if (!wnd->GetWindowPlacement(&wp))
        return;
    const RECT& r = wp.rcNormalPosition;
    CString text;
    text.Format("%u,%d,%d,%d,%d", wp.showCmd, static_cast<int>(r.left), static_cast<int>(r.top),
                static_cast<int>(r.right), static_cast<int>(r.bottom));
    app->WriteProfileString(section, entry, text);
}

BOOL RestoreWindowPlacement(CWnd* wnd, const CString& entry, const CString& section, int& showCmd)
{
    CWinApp* app = AfxGetApp();
    if (!wnd || !wnd->m_hWnd || !app)
        return FALSE;
    int f[5] = {};
    if (!ParseFields(app->GetProfileString(section, entry, ""), f))
        return FALSE;
    for (int i = 1; i < 5; ++i)
        if (f[i] < -kMaxCoordinate || f[i] > kMaxCoordinate)
            return FALSE;
    if (f[3] <= f[1] || f[4] <= f[2])
        return FALSE;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    wnd->GetWindowPlacement(&wp);
    wp.showCmd = SW_HIDE;
    wp.rcNormalPosition = FitToWorkArea(RECT{f[1], f[2], f[3], f[4]});
    if (!wnd->SetWindowPlacement(&wp))
        return FALSE;
    showCmd = f[0] == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    return TRUE;
}
} // namespace quarnet
