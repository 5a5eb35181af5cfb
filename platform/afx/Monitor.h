#pragma once
// Monitors: which screen a window or point is on, and its work area (the part not taken by the
// desktop's panels). Backed by the screens of the window system.

#include "win/Types.h"

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002

#define MONITORINFOF_PRIMARY 0x00000001

struct MONITORINFO
{
    DWORD cbSize;
    RECT rcMonitor; // screen coordinates
    RECT rcWork;    // screen coordinates
    DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;

// The monitor that holds the largest part of the window (or the point, or the rectangle); when none
// does, the primary or the nearest one, or null, as the flags say. A null or unknown window counts as
// lying on no monitor.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags);
HMONITOR MonitorFromRect(const RECT* lprc, DWORD dwFlags);
// FALSE for an unknown monitor or a structure whose size is not filled in.
BOOL GetMonitorInfo(HMONITOR hMonitor, LPMONITORINFO lpmi);
