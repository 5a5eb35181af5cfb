/*
 * Keeps a status list in step with the analog controller between creation and destruction of its
 * window. OnCreate subscribes to the controller and connects the list to its source; a start event
 * then fills the source and shows the pane, and a stop event hides the pane and empties the
 * source. Row changes refit the height and tell the parent. Teardown may run twice, from OnDestroy
 * and from the destructor.
 */
#include "korvalis/automation/AnalogActuatorStatusDialog.h"

#include "afx/WinApp.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ApplicationMode.h"


namespace quarnet
{
BEGIN_MESSAGE_MAP(AnalogActuatorStatusDialog, StatusListPane)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

AnalogActuatorStatusDialog::AnalogActuatorStatusDialog() : AppMessageSubscriber(1) {}

AnalogActuatorStatusDialog::~AnalogActuatorStatusDialog()
{
    // The source is a member of this class and is destroyed before the list base, so the base must
    // let go of it here.
    SetDataSource(nullptr);
    Unsubscribe();
}

void AnalogActuatorStatusDialog::Unsubscribe()
{
    // The mode (and its controller) may have gone first at program exit.
    if (m_subscribed && ProcessControlMode::HasInstance() &&
        &ProcessControlMode::Instance().GetAnalogController() == m_subscribed)
        m_subscribed->RemoveSink(*this);
    // Cleared even when the controller is gone, which makes a second call do nothing.
    m_subscribed = nullptr;
}

int AnalogActuatorStatusDialog::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    m_subscribed = &ProcessControlMode::Instance().GetAnalogController();
    m_subscribed->AddSink(*this);
    SetDataSource(&m_source);
    UpdateLayout();
    ChooseStyler();
    return 0;
}

void AnalogActuatorStatusDialog::OnDestroy()
{
    SetDataSource(nullptr);
    Unsubscribe();
    CWnd::OnDestroy();
}

void AnalogActuatorStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = 0;
    info->ptMinTrackSize.y = 100;
    info->ptMaxTrackSize.x = 20000;
    info->ptMaxTrackSize.y = 0;
}

void AnalogActuatorStatusDialog::OnAnalogActuatorControllerStarted(AnalogActuatorController& controller)
{
    // The set goes in before the layout, as the height is fitted to the rows it brings.
    m_source.SetActuatorSet(controller.GetActuatorSet());
    UpdateLayout();
    if (auto* panel = dynamic_cast<ProcessControlPanel*>(GetParent()))
        panel->ShowPane(ProcessControlPanel::paneMeasurementOutputs);
}

void AnalogActuatorStatusDialog::OnAnalogActuatorControllerStopped(AnalogActuatorController&)
{
    if (auto* container = dynamic_cast<CRolloutContainer*>(GetParent()))
        container->ShowPane(ProcessControlPanel::paneMeasurementOutputs, FALSE);
    m_source.SetActuatorSet(nullptr);
}

void AnalogActuatorStatusDialog::OnAlarmListChange(AlarmListControlDataSource& source)
{
    UpdateLayout();
    AlarmListControl::OnAlarmListChange(source);
}

void AnalogActuatorStatusDialog::OnAlarmListItemChange(AlarmListControlDataSource& source, int index)
{
    AlarmListControl::OnAlarmListItemChange(source, index);
}

void AnalogActuatorStatusDialog::OnAppMessage(const AppMessage& message)
{
    // Without a window there is nothing to style yet; OnCreate chooses the styler itself.
    if (message.code == AppMsg::ModeChanged && m_hWnd)
        ChooseStyler();
}

void AnalogActuatorStatusDialog::UpdateLayout()
{
    if (!m_hWnd)
        return;
    FitHeightToRows();
    // SendMessage returns only after the parent has handled the new height.
    if (CWnd* parent = GetParent())
        parent->SendMessage(CRolloutContainer::kMsgChildResized, 0, 0);
}

} // namespace quarnet
