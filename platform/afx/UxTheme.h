#pragma once
// Visual styles. This desktop has none: a window's theme names are kept so that the window (and
// tests) can tell that its styles were switched off, and drawing is never affected.

#include "win/String.h"
#include "win/Types.h"

// Gives the window the theme named by the two lists; two empty strings switch visual styles off for
// it, two null pointers give it back the default. E_HANDLE for a window that is not there.
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList);

namespace quarnet::afx
{
// Whether SetWindowTheme switched visual styles off for the window (both names empty).
bool IsWindowThemeOff(HWND hwnd);
} // namespace quarnet::afx
