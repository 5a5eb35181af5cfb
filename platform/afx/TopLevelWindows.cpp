/*
 * Gives one view of top-level windows whoever owns them. Find sends a handle to this process's
 * window table or to the registered source, depending on the owning process, and the text, class
 * and process queries build on it. Actions go to the source when it lists the window, and
 * otherwise through ActOnWindow. The window table is read under g_tableMutex.
 */
#include "afx/TopLevelWindows.h"

#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "afx/WndCore.h"
#include "afx/WndImpl.h"
#include "com/Remote.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace quarnet::afx
{
namespace
{
// Not owned: it is replaced and handed back, never deleted here. Null means that no other
// process's windows are known.
OtherProcessWindows* g_other = nullptr;

bool IsOwn(HWND hwnd)
{
    return quarnet::com::ProcessOfWindow(hwnd) == static_cast<DWORD>(::getpid());
}

// Asks the source for a fresh list each time; found is written only on a match and may be null.
bool FindOther(HWND hwnd, TopLevelWindow* found)
{
    if (!g_other)
        return false;
    for (const TopLevelWindow& window : g_other->List())
        if (window.hwnd == hwnd)
        {
            if (found)
                *found = window;
            return true;
        }
    return false;
}

bool FindOwn(HWND hwnd, TopLevelWindow* found)
{
    std::lock_guard lock(detail::g_tableMutex);
    const detail::WindowRecord* rec = detail::LookupAnyThread(hwnd);
    // A window being destroyed already counts as gone, and a child window is not top-level.
    if (!rec || rec->destroying || (rec->style & WS_CHILD))
        return false;
    if (found)
        *found = TopLevelWindow{rec->hwnd, rec->text, rec->className, static_cast<DWORD>(::getpid())};
    return true;
}

bool Find(HWND hwnd, TopLevelWindow* found)
{
    if (!hwnd)
        return false;
    return IsOwn(hwnd) ? FindOwn(hwnd, found) : FindOther(hwnd, found);
}
} // namespace

OtherProcessWindows* SetOtherProcessWindows(OtherProcessWindows* source)
{
    OtherProcessWindows* previous = g_other;
    g_other = source;
    return previous;
}

std::vector<TopLevelWindow> EnumTopLevelWindows()
{
    std::vector<TopLevelWindow> windows;
    {
        // The lock covers only the copying, so the sort and the source's List run without it.
        std::lock_guard lock(detail::g_tableMutex);
        for (const auto& [key, rec] : detail::g_windows)
            if (rec && !rec->destroying && !(rec->style & WS_CHILD))
                windows.push_back(TopLevelWindow{rec->hwnd, rec->text, rec->className, static_cast<DWORD>(::getpid())});
    }
    // Handles are numbered upwards as windows are made: the latest has the highest.
    std::sort(windows.begin(), windows.end(),
              [](const TopLevelWindow& a, const TopLevelWindow& b)
              { return reinterpret_cast<uintptr_t>(a.hwnd) > reinterpret_cast<uintptr_t>(b.hwnd); });
    // The source's windows keep their own order and follow ours; they are not sorted in by handle.
    if (g_other)
        for (const TopLevelWindow& window : g_other->List())
            windows.push_back(window);
    return windows;
}

bool IsTopLevelWindow(HWND hwnd)
{
    return Find(hwnd, nullptr);
}

CString GetTopLevelWindowText(HWND hwnd)
{
    TopLevelWindow window;
    return Find(hwnd, &window) ? window.text : CString();
}

CString GetTopLevelClassName(HWND hwnd)
{
    TopLevelWindow window;
    return Find(hwnd, &window) ? window.className : CString();
}

DWORD GetTopLevelProcessId(HWND hwnd)
{
    TopLevelWindow window;
    return Find(hwnd, &window) ? window.processId : 0;
}

bool IsTopLevelIconic(HWND hwnd)
{
    if (!hwnd)
        return false;
    // FindOther succeeds only with a source installed, so g_other is not null here. A foreign
    // handle the source does not list falls through to ActOnWindow, like our own.
    if (!IsOwn(hwnd) && FindOther(hwnd, nullptr))
        return g_other->IsIconic(hwnd);
    LONG answer = 0;
    // A failed call reads as not minimised.
    return SUCCEEDED(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::IsIconic, 0, &answer)) && answer == 1;
}

bool RestoreTopLevelWindow(HWND hwnd)
{
    if (!hwnd)
        return false;
    if (!IsOwn(hwnd) && FindOther(hwnd, nullptr))
        return g_other->Restore(hwnd);
    // No answer is asked for: the result tells only whether the request succeeded.
    return SUCCEEDED(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::ShowWindow, SW_RESTORE, nullptr));
}

bool SetForegroundTopLevelWindow(HWND hwnd)
{
    if (!hwnd)
        return false;
    if (!IsOwn(hwnd) && FindOther(hwnd, nullptr))
        return g_other->SetForeground(hwnd);
    return SUCCEEDED(quarnet::com::ActOnWindow(hwnd, quarnet::com::WindowAction::SetForeground, 0, nullptr));
}
} // namespace quarnet::afx
