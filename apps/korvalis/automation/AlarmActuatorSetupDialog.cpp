/*
 * Sets up the automation page for alarms and signals on top of the general actuator page: the
 * constructor supplies the page template and an empty alarm set, OnInitDialog puts in the wording,
 * and Apply hands the set to the alarm controller.
 */
#include "korvalis/automation/AlarmActuatorSetupDialog.h"

#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"

namespace quarnet
{
AlarmActuatorSetupDialog::AlarmActuatorSetupDialog(ProcessControlSetupDialog* owner)
    : ActuatorSetupDialog(owner,
                          ProcessControlSetupDialog::GetPageTemplate(ProcessControlSetupDialog::pageAlarmActuators), 0,
                          new AlarmActuatorSet)
{
}

CString AlarmActuatorSetupDialog::GetTitle()
{
    return TranslateText("QV001870", "Alarms and Signals");
}

BOOL AlarmActuatorSetupDialog::OnInitDialog()
{
    SetUpdateConditionLabel(TranslateText("QV001968A", "Update alarms when this condition is met:"));
    // The captions below are set after the base class has run, so they are the last ones written.
    const BOOL result = ActuatorSetupDialog::OnInitDialog();
    SetDlgItemText(kEdit, TranslateText("D0007", "Edit"));
    SetDlgItemText(kDelete, TranslateText("D0005", "Delete"));
    SetDlgItemText(kUp, TranslateText("QV001769", "Up"));
    SetDlgItemText(kDown, TranslateText("QV001770", "Down"));
    SetDlgItemText(kListLabel, TranslateText("QV001969", "Add an alarm or signal:"));
    SetDlgItemText(kAdd, TranslateText("QV001970", "Alarm / Signal"));
    return result;
}

void AlarmActuatorSetupDialog::Apply(ProcessControlSession&)
{
    // The cast relies on the constructor, which gives the base class an AlarmActuatorSet. An empty
    // set returns before the controller is touched.
    auto* set = static_cast<AlarmActuatorSet*>(&GetSet());
    if (set->GetCount() == 0)
        return;
    ProcessControlMode::Instance().GetAlarmController().Start(false, set);
}
} // namespace quarnet
