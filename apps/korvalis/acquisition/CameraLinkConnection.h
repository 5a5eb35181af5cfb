#pragma once
// Opening the configured camera without asking the user (program auto-start, automation, project
// loading): the stored driver and its settings connect a source, and a realtime supply for the
// live document takes it over. Failures are only written to the system log. On the
// user-interface thread.

namespace quarnet
{
class CameraLinkSettings;
class RealtimeSupply;
class WaitBox;

// True when a realtime supply was created. With retry, failed attempts are repeated every
// "Health"/"CameraReconnectPeriodMs" milliseconds until one succeeds or the user cancels the
// wait box.
bool ConnectCamera(bool retry);
// Waits the reconnect period, or until the box is cancelled, keeping the program alive.
void WaitBeforeReconnect(WaitBox& box);

// A running supply takes the stored rates, averaging and history length afresh (its acquisition
// restarts when it ran and a rate or the averaging changed).
void ReloadCameraLinkSettings(RealtimeSupply& supply);
// A running supply takes the rates, averaging and history length of the settings; what changed is
// also stored in the project. True when anything changed. Framework exceptions of the supply
// (a restart that fails) are passed on.
bool ApplyAndStoreSettings(RealtimeSupply& supply, const CameraLinkSettings& settings);
} // namespace quarnet
