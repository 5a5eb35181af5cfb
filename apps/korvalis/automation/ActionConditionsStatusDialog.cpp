/*
 * Shows the conditions of the monitored session in a list pane and keeps the pane's size and
 * visibility in step with the rows. OnCreate subscribes to the automation mode and connects the
 * data source; OnStarted then gives the source its session. Each list change leads to
 * UpdateLayout, which fits the height and tells the surrounding container. OnDestroy undoes what
 * OnCreate set up.
 */
#include "korvalis/automation/ActionConditionsStatusDialog.h"

#include "afx/WinApp.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ApplicationMode.h"


namespace quarnet
{
namespace
{
// The automation panel's pane that holds the list.
constexpr int kConditionsPaneId = 5;
} // namespace

BEGIN_MESSAGE_MAP(ActionConditionsStatusDialog, StatusListPane)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

ActionConditionsStatusDialog::ActionConditionsStatusDialog() : AppMessageSubscriber(1) {}

ActionConditionsStatusDialog::~ActionConditionsStatusDialog()
{
    // Repeats the cleanup of OnDestroy for a pane destroyed without that message; m_subscribed
    // keeps the sink from being removed twice, and HasInstance avoids creating the mode just for
    // this.
    SetDataSource(nullptr);
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().Observers().RemoveSink(*this);
}

int ActionConditionsStatusDialog::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    m_hasRows = 0;
    ProcessControlMode::Instance().Observers().AddSink(*this);
    m_subscribed = true;
    SetDataSource(&m_source);
    UpdateLayout();
    ChooseStyler();
    return 0;
}

void ActionConditionsStatusDialog::OnDestroy()
{
    SetDataSource(nullptr);
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().Observers().RemoveSink(*this);
    m_subscribed = false;
    CWnd::OnDestroy();
}

void ActionConditionsStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = 0;
    info->ptMinTrackSize.y = 100;
    info->ptMaxTrackSize.x = 20000;
    info->ptMaxTrackSize.y = 0;
}

void ActionConditionsStatusDialog::OnStarted(ProcessControlMode& mode)
{
    CRefcountPtr<ProcessControlSession> session;
    mode.GetConditionMonitor().GetSession(session);
    // The session comes from the monitor, so it is null when the monitor is not running.
    m_source.SetSession(session);
    UpdateLayout();
}

void ActionConditionsStatusDialog::OnAlarmListChange(AlarmListControlDataSource& source)
{
    UpdateLayout();
    AlarmListControl::OnAlarmListChange(source);
}

void ActionConditionsStatusDialog::OnAlarmListItemChange(AlarmListControlDataSource& source, int index)
{
    AlarmListControl::OnAlarmListItemChange(source, index);
}

void ActionConditionsStatusDialog::OnAppMessage(const AppMessage& message)
{
    // The message can arrive before the window exists or after it is gone, hence the check of the
    // handle.
    if (message.code == AppMsg::ModeChanged && m_hWnd)
        ChooseStyler();
}

void ActionConditionsStatusDialog::UpdateLayout()
{
    if (!m_hWnd)
        return;
    FitHeightToRows();

    const int hasRows = m_source.GetCount() > 0 ? 1 : 0;
    // The container is told only when the list turns empty or stops being so: going from 0 to 3
    // rows shows the pane, going from 3 to 5 only resizes it.
    if (hasRows != m_hasRows)
    {
        m_hasRows = hasRows;
        if (auto* container = dynamic_cast<CRolloutContainer*>(GetParent()))
            container->ShowPane(kConditionsPaneId, hasRows ? TRUE : FALSE);
    }
    if (CWnd* parent = GetParent())
        parent->SendMessage(CRolloutContainer::kMsgChildResized, 0, 0);
}

} // namespace quarnet
