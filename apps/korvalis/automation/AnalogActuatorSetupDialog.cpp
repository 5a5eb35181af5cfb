/*
 * Hands the base page a new AnalogActuatorSet and works on that set in both session steps.
 * Validate adds the measurements of its outputs to the session, and Apply passes session and set
 * to the analog controller. With an empty set both do nothing.
 */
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
    // The cast is unchecked: it rests on the constructor having given the base an
    // AnalogActuatorSet.
    return static_cast<AnalogActuatorSet&>(GetSet());
}

CString AnalogActuatorSetupDialog::GetTitle()
{
    return TranslateText("QV001259", "Measurement Outputs");
}

BOOL AnalogActuatorSetupDialog::OnInitDialog()
{
    // Before the base records where the controls stand, so that resizing keeps the new places.
    SetDlgItemText(kListLabel, TranslateText("QV001979", "Add a measurement output:"));
    SetUpdateConditionLabel(TranslateText("QV001968", "Update outputs when this condition is met:"));
    return ActuatorSetupDialog::OnInitDialog();
}

bool AnalogActuatorSetupDialog::Validate(ProcessControlSession& session)
{
    if (GetAnalogSet().GetCount() > 0)
        GetAnalogSet().CreateMeasurements(session.GetMeasurements());
    // The page accepts an empty set as well, so having no measurement outputs does not fail the
    // check.
    return true;
}

void AnalogActuatorSetupDialog::Apply(ProcessControlSession& session)
{
    if (GetAnalogSet().GetCount() > 0)
        ProcessControlMode::Instance().GetAnalogController().Start(false, &session, &GetAnalogSet());
}
} // namespace quarnet
