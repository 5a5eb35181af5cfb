#include "korvalis/automation/AnalogActuatorSetupDialog.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"

namespace quarnet
{
AnalogActuatorSetupDialog::AnalogActuatorSetupDialog(ProcessControlSetupDialog* owner)
    : ActuatorSetupDialog(owner, IDD, e_DAQPortAnalog, new AnalogActuatorSet)
{
}

AnalogActuatorSet& AnalogActuatorSetupDialog::GetAnalogSet() const
{
    return static_cast<AnalogActuatorSet&>(GetSet());
}

CString AnalogActuatorSetupDialog::GetTitle()
{
    return TranslateText("QV001259", "Measurement Outputs");
}

BOOL AnalogActuatorSetupDialog::OnInitDialog()
{
    const BOOL result = ActuatorSetupDialog::OnInitDialog();
    SetDlgItemText(kListLabel, TranslateText("QV001979", "Add a measurement output:"));
    SetDlgItemText(kUpdateConditionLabel, TranslateText("QV001968", "Update outputs when this condition is met:"));
    return result;
}

bool AnalogActuatorSetupDialog::Validate(ProcessControlSession& session)
{
    if (GetAnalogSet().GetCount() > 0)
        GetAnalogSet().CreateMeasurements(session.GetMeasurements());
    return true;
}

void AnalogActuatorSetupDialog::Apply(ProcessControlSession& session)
{
    if (GetAnalogSet().GetCount() > 0)
        ProcessControlMode::Instance().GetAnalogController().Start(false, &session, &GetAnalogSet());
}
} // namespace quarnet
