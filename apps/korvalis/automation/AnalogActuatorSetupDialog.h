#pragma once
// The "Measurement Outputs" page of the automation setup: the actuator page over the project's
// measurement outputs (analog ports). Its outputs' measurements join the session when the setup is
// checked, and its outputs start driving their ports when automation starts from the dialog.

#include "korvalis/automation/ActuatorSetupDialog.h"

namespace quarnet
{
class AnalogActuatorSet;

class AnalogActuatorSetupDialog : public ActuatorSetupDialog
{
public:
    static constexpr UINT IDD = 406;

    explicit AnalogActuatorSetupDialog(ProcessControlSetupDialog* owner);

    CString GetTitle() override;
    bool Validate(ProcessControlSession& session) override;
    void Apply(ProcessControlSession& session) override;

protected:
    BOOL OnInitDialog() override;

private:
    AnalogActuatorSet& GetAnalogSet() const;
};
} // namespace quarnet
