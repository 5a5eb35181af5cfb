#pragma once
// The "Alarms and Signals" page of the automation setup: the project's alarm outputs in a grid,
// edited in their property dialog; applying the page starts the alarm controller with its set.

#include "korvalis/automation/ActuatorSetupDialog.h"

namespace quarnet
{
class AlarmActuatorSetupDialog : public ActuatorSetupDialog
{
public:
    explicit AlarmActuatorSetupDialog(ProcessControlSetupDialog* owner);

    CString GetTitle() override;
    // Starts the controller with the page's set (no DAQ retries); an empty set starts nothing.
    void Apply(ProcessControlSession& session) override;

protected:
    BOOL OnInitDialog() override;
};
} // namespace quarnet
