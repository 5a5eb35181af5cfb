#pragma once
// The analysis program's start-up call for the window layer (see basalt/WindowLayer.h): the
// program makes it once in its application's start, before anything is shown.

namespace quarnet
{
// Installs the imaging library's services (and through them the base library's), then the
// shell's: wave-device notifications are posted to their windows through the window layer's
// message queue. Idempotent; call it on the user-interface thread.
void InstallKorvalisIntoWindowLayer();
} // namespace quarnet
