#pragma once
// The buttons of the active maximised MDI child in the frame's menu bar. A maximised child paints no
// caption of its own, so its minimise, restore and close buttons stand at the right end of the menu
// bar, and they act on the active child. Used by the command bars only.

#include "afx/Wnd.h"

class CXTPCommandBar;

namespace quarnet::xtp::detail
{
enum MdiButton
{
    kMdiMinimize,
    kMdiRestore,
    kMdiClose,
    kMdiButtonCount
};

// The active child of the bar's site when that child is maximised, no visible child (a minimised one's icon
// included) stands in front of it and the bar is the menu bar; else null.
HWND MaximizedMdiChild(const CXTPCommandBar& bar);
// A button's place in the bar's client area.
RECT MdiButtonRect(const CXTPCommandBar& bar, int button);
// The button under a client point while a maximised child has them; -1 for none.
int MdiButtonAt(const CXTPCommandBar& bar, POINT point);
void DrawMdiButtons(const CXTPCommandBar& bar, CDC& dc);
// A press on a button is held (true); the release over the same button sends the child its system
// command (true when the bar had a button held).
bool PressMdiButton(CXTPCommandBar& bar, POINT point);
bool ReleaseMdiButton(CXTPCommandBar& bar, POINT point);
// The press is dropped (capture taken away).
void DropMdiButtonPress(const CXTPCommandBar& bar);
// Repaints the bar when the child whose buttons it shows changed (the bar's idle update).
void CheckMdiButtons(CXTPCommandBar& bar);
void ForgetMdiButtons(const CXTPCommandBar& bar);
} // namespace quarnet::xtp::detail
