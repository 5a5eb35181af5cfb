#pragma once
// The start-up call of this library for programs with windows (see basalt/WindowLayer.h): every
// program with a CWinApp, the thumbnail extension and the tools make it once, at start, before
// anything is shown or loaded.

namespace quarnet
{
// Installs basalt's services, then this library's: the wake-up of the thread timers through the
// thread's message loop (so deferred notifications such as a correction set's event 257 fire
// while the program waits for messages), and the dew-point dialog window. Idempotent; call it on
// the user-interface thread.
void InstallKaloIntoWindowLayer();
} // namespace quarnet
