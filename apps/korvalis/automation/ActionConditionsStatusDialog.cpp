#include "korvalis/automation/ActionConditionsStatusDialog.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisApp.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The automation panel's pane that holds the list.
constexpr int kConditionsPaneId = 5;
} // namespace

BEGIN_MESSAGE_MAP(ActionConditionsStatusDialog, AlarmListControl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

ActionConditionsStatusDialog::ActionConditionsStatusDialog()
    : AppMessageSubscriber(1), m_defaultStyler(new AlarmListControlDefaultStyler),
      m_fadeStyler(new AlarmListControlFadeStyler(m_defaultStyler))
{
}

ActionConditionsStatusDialog::~ActionConditionsStatusDialog()
{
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
    if (message.code == AppMsg::ModeChanged && m_hWnd)
        ChooseStyler();
}

void ActionConditionsStatusDialog::UpdateLayout()
{
    if (!m_hWnd)
        return;
    // h: four vertical dialog units in the window's font (a dialog unit is an eighth of its height).
    int fontHeight = 0;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(GetFont());
        fontHeight = dc.GetTextExtent(CString("Ag")).cy;
        dc.SelectObject(old);
    }
    const int h = std::max(1, fontHeight * 4 / 8);
    CRect rect;
    GetWindowRect(&rect);
    const int height = std::max(8 * h, GetDrawingHeight() + h);
    SetWindowPos(nullptr, 0, 0, rect.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);

    const int hasRows = m_source.GetCount() > 0 ? 1 : 0;
    if (hasRows != m_hasRows)
    {
        m_hasRows = hasRows;
        if (auto* container = dynamic_cast<CRolloutContainer*>(GetParent()))
            container->ShowPane(kConditionsPaneId, hasRows ? TRUE : FALSE);
    }
    if (CWnd* parent = GetParent())
        parent->SendMessage(CRolloutContainer::kMsgChildResized, 0, 0);
}

void ActionConditionsStatusDialog::ChooseStyler()
{
    bool live = false;
    if (auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp()))
        live = app->GetApplicationMode().GetMode() == 1 && app->GetApplicationMode().IsLive();
    AlarmListControlStyler* wanted = live ? static_cast<AlarmListControlStyler*>(m_defaultStyler)
                                          : static_cast<AlarmListControlStyler*>(m_fadeStyler);
    if (GetStyler() != wanted)
        SetStyler(wanted);
}
} // namespace quarnet
