/*
 * Runs the status pane: controller events load or empty the updater and show or hide the pane,
 * updater events repaint the parent, and list changes refit the height. The pane subscribes to the
 * controller while its window exists, and to its own updater from construction to destruction. The
 * updater is declared before the data source and the marker that use it, so it is destroyed after
 * them.
 */
#include "korvalis/automation/AlarmActuatorStatusDialog.h"

#include "afx/PaintDC.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/shell/ApplicationMode.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(AlarmActuatorStatusDialog, StatusListPane)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

AlarmActuatorStatusDialog::AlarmActuatorStatusDialog() : m_source(m_updater), m_marker(m_updater)
{
    m_updater.Observers().AddSink(*this);
}

AlarmActuatorStatusDialog::~AlarmActuatorStatusDialog()
{
    // OnDestroy has usually done the first two steps already; repeating them has no effect on the
    // subscription, because Unsubscribe checks m_subscribed.
    SetDataSource(nullptr);
    Unsubscribe();
    m_updater.Observers().RemoveSink(*this);
}

void AlarmActuatorStatusDialog::Subscribe()
{
    if (m_subscribed)
        return;
    ProcessControlMode::Instance().GetAlarmController().Observers().AddSink(*this);
    m_subscribed = true;
}

void AlarmActuatorStatusDialog::Unsubscribe()
{
    // The process control instance may be gone before the pane, so its existence is checked before
    // the controller is reached.
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetAlarmController().Observers().RemoveSink(*this);
    m_subscribed = false;
}

int AlarmActuatorStatusDialog::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    Subscribe();
    SetDataSource(&m_source);
    // A controller already running is shown at once.
    AlarmActuatorController& controller = ProcessControlMode::Instance().GetAlarmController();
    // OnStarted fires when a controller starts, so a pane created later has to fetch the set
    // itself.
    if (controller.IsRunning())
        m_updater.SetSet(controller.GetSet());
    FitHeight();
    ChooseStyler();
    return 0;
}

void AlarmActuatorStatusDialog::OnDestroy()
{
    SetDataSource(nullptr);
    Unsubscribe();
    CWnd::OnDestroy();
}

void AlarmActuatorStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.y = 100;
    info->ptMaxTrackSize.x = 20000;
}

void AlarmActuatorStatusDialog::OnStarted(AlarmActuatorController& controller)
{
    m_updater.SetSet(controller.GetSet());
    FitHeight();
    if (auto* panel = dynamic_cast<ProcessControlPanel*>(GetParent()))
        panel->ShowPane(kPaneId);
}

void AlarmActuatorStatusDialog::OnStopped(AlarmActuatorController&)
{
    if (auto* container = dynamic_cast<CRolloutContainer*>(GetParent()))
        container->ShowPane(kPaneId, FALSE);
    m_updater.SetSet(nullptr);
}

void AlarmActuatorStatusDialog::OnStatesChanged(AlarmActuatorStateUpdater& updater, const AlarmActuatorStateChange&)
{
    // The panel's captions turn red while an alarm is on.
    const bool abnormal = updater.HasAbnormalEntry();
    // Updates arrive with each frame that has alarm data, so the parent is repainted just when the
    // abnormal state flips.
    if (abnormal == m_abnormal)
        return;
    m_abnormal = abnormal;
    if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
        parent->Invalidate();
}

void AlarmActuatorStatusDialog::OnModeChanged(const AppMessage&)
{
    ChooseStyler();
}

void AlarmActuatorStatusDialog::OnAlarmListChange(AlarmListControlDataSource& source)
{
    FitHeight();
    AlarmListControl::OnAlarmListChange(source);
}

void AlarmActuatorStatusDialog::FitHeight()
{
    if (!m_hWnd)
        return;
    CRect rect;
    GetWindowRect(&rect);
    // Half a row is added below the drawing, with one row as the minimum: for rows of 20, a
    // drawing of 60 gives 70 and an empty one gives 20.
    const int height = std::max(GetRowHeight(), GetDrawingHeight() + GetRowHeight() / 2);
    if (height != rect.Height())
        SetWindowPos(nullptr, 0, 0, rect.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    // The parent is told even when the height stayed the same.
    if (CWnd* parent = GetParent())
        parent->SendMessage(CRolloutContainer::kMsgChildResized, 0, 0);
}

} // namespace quarnet
