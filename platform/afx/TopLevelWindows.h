#pragma once
// The user's top-level windows of every process: this process's own from its window table, and
// those of other processes from a registered source (the window system of this platform lists no
// other program's windows; tests stand in with a list of their own). Each entry gives what a
// program may read of another program's window: its handle, text, class name and owning process.
// What a program may do to such a window (show state, foreground) goes to the process that owns it.

#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet::afx
{
struct TopLevelWindow
{
    HWND hwnd = nullptr;
    CString text;
    CString className;
    DWORD processId = 0;
};

// Windows of other processes and what can be done to them.
class OtherProcessWindows
{
public:
    virtual ~OtherProcessWindows() = default;
    // Latest first.
    virtual std::vector<TopLevelWindow> List() = 0;
    virtual bool IsIconic(HWND hwnd) = 0;
    virtual bool Restore(HWND hwnd) = 0;
    virtual bool SetForeground(HWND hwnd) = 0;
};
// Installs the source (null removes it); the previous one is returned.
OtherProcessWindows* SetOtherProcessWindows(OtherProcessWindows* source);

// Top-level windows (no WS_CHILD), latest first: this process's own, then the other processes'.
std::vector<TopLevelWindow> EnumTopLevelWindows();
// Whether the handle names a top-level window that still exists.
bool IsTopLevelWindow(HWND hwnd);
// The window's text and class name (empty when it does not exist); its owning process (0 then).
CString GetTopLevelWindowText(HWND hwnd);
CString GetTopLevelClassName(HWND hwnd);
DWORD GetTopLevelProcessId(HWND hwnd);
// Minimised, restore and foreground, for a window of any process.
bool IsTopLevelIconic(HWND hwnd);
bool RestoreTopLevelWindow(HWND hwnd);
bool SetForegroundTopLevelWindow(HWND hwnd);
} // namespace quarnet::afx
