#pragma once
// Putting a window on the screen before the message loop runs.

#include "win/Types.h"

namespace quarnet::afx
{
// Puts a top-level window that was just shown on the screen at once, for a caller that goes on
// with a long task before any message loop runs (a splash screen): waits at most timeoutMs for the
// window system to show it, handling no input meanwhile, then paints it there. False when it did
// not come up in time (it is then painted when the loop runs).
bool PaintOnScreenNow(HWND hWnd, int timeoutMs = 500);
} // namespace quarnet::afx
