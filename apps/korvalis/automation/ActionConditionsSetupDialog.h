#pragma once
// The "Conditions" page of the automation setup dialog, and the routines that keep the session's
// condition set in the current project (section "Conditions", value "ConditionsList") and start
// condition monitoring when automation mode starts without the dialog.

namespace quarnet
{
class ProcessControlSession;

// Starts the automation mode's condition monitor for the session (interactive: the device
// connection may wait). 1 on success; a failure is written to the system log and gives 0.
int StartConditionMonitoring(ProcessControlSession& session);
} // namespace quarnet
