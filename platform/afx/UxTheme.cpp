#include "afx/UxTheme.h"

#include "afx/Wnd.h"

#include <mutex>
#include <set>

namespace
{
std::mutex g_themeMutex;
std::set<HWND> g_themeOff; // windows whose visual styles were switched off

bool Empty(LPCWSTR s)
{
    return s && *s == 0;
}
} // namespace

HRESULT SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList)
{
    if (!IsWindow(hwnd))
        return E_HANDLE;
    std::lock_guard lock(g_themeMutex);
    if (Empty(pszSubAppName) && Empty(pszSubIdList))
        g_themeOff.insert(hwnd);
    else
        g_themeOff.erase(hwnd);
    return S_OK;
}

namespace quarnet::afx
{
bool IsWindowThemeOff(HWND hwnd)
{
    // A handle is a small number that a later window may get again: only a live window counts.
    if (!IsWindow(hwnd))
        return false;
    std::lock_guard lock(g_themeMutex);
    return g_themeOff.count(hwnd) != 0;
}
} // namespace quarnet::afx
