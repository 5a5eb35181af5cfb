#pragma once
// Control colours: a static control asks its parent for its text colour before it paints.

#include "afx/Wnd.h"

// Sent by a static control to its parent before it paints: wParam a DC holding the default text
// colour (the system's button text), lParam the control; the text colour the parent leaves in the
// DC is the one drawn. The answer (a background brush on other systems) is not used.
#define WM_CTLCOLORSTATIC 0x0138
#define CTLCOLOR_STATIC 6

// HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) of the parent.
#define ON_WM_CTLCOLOR()                                                                                               \
    AFX_WM_ENTRY(WM_CTLCOLORSTATIC, c.result = reinterpret_cast<LRESULT>(AFX_THIS(t)->OnCtlColor(                      \
                                        CDC::FromHandle(reinterpret_cast<HDC>(c.wParam)),                              \
                                        CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)), CTLCOLOR_STATIC)))
