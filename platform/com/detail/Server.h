#pragma once
// The serving side of this process: listeners for classes and for window requests.

#include "com/Remote.h"

namespace quarnet::com::detail
{
// A connection a peer made to this process has ended.
void ServerConnectionEnded();
// Runs this process's window handler.
HRESULT HandleWindowActionHere(HWND hwnd, WindowAction action, int argument, LONG* answer);
} // namespace quarnet::com::detail
