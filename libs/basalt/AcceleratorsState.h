#pragma once
// Whether the main window's keyboard shortcuts are switched off for the moment (a modeless tool
// that wants every key for itself). Nested: each disable needs its enable.

namespace quarnet
{
void DisableAccelerators();
void EnableAccelerators();
bool IsAcceleratorsDisabled();
} // namespace quarnet
