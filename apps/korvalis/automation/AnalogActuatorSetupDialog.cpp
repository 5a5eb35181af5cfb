#include "korvalis/automation/AnalogActuatorSetupDialog.h"

#include "afx/PaintDC.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"

#include <algorithm>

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
    // Before the base records where the controls stand, so that resizing keeps the new places.
    SetDlgItemText(kListLabel, TranslateText("QV001979", "Add a measurement output:"));
    const CString label = TranslateText("QV001968", "Update outputs when this condition is met:");
    SetDlgItemText(kUpdateConditionLabel, label);
    FitConditionLabel(label);
    return ActuatorSetupDialog::OnInitDialog();
}

void AnalogActuatorSetupDialog::FitConditionLabel(const CString& label)
{
    // The page's label is longer than the alarm page's: the condition list moves right to make room
    // and keeps its right edge under the grid's.
    CWnd* text = GetDlgItem(kUpdateConditionLabel);
    CWnd* list = GetDlgItem(kUpdateCondition);
    CWnd* grid = GetDlgItem(kGrid);
    if (!text || !list || !grid)
        return;
    int needed = 0;
    {
        CClientDC dc(this);
        CFont* font = text->GetFont() ? text->GetFont() : GetFont();
        CFont* old = dc.SelectObject(font);
        // Generous room: the control draws its text wider than the device context measures it.
        const CSize extent = dc.GetTextExtent(label);
        needed = extent.cx * 4 / 3 + 8;
        dc.SelectObject(old);
    }
    CRect textRect;
    CRect listRect;
    CRect gridRect;
    text->GetWindowRect(&textRect);
    list->GetWindowRect(&listRect);
    grid->GetWindowRect(&gridRect);
    ScreenToClient(&textRect);
    ScreenToClient(&listRect);
    ScreenToClient(&gridRect);
    if (needed <= textRect.Width())
        return;
    const int gap = listRect.left - textRect.right;
    const int left = textRect.left + needed + gap;
    const int right = std::max(left + 60, static_cast<int>(gridRect.right));
    text->MoveWindow(textRect.left, textRect.top, needed, textRect.Height());
    list->MoveWindow(left, listRect.top, right - left, listRect.Height());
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
