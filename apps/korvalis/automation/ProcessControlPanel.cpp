/*
 * Builds the stack of status panes inside the main window and keeps it in step with automation
 * mode. OnCreate makes the child windows, adds them as panes and sets their first visibility from
 * the state of the controllers behind them. Later calls to ShowPane, and the message for a first
 * presented frame, arm a short one-shot timer whose tick brings the docking pane forward. Clicks
 * feed a map of expanded states that ShowPane consults, and painting takes its colours from the
 * styler, which asks the panel in turn whether an alarm entry is abnormal.
 */
#include "korvalis/automation/ProcessControlPanel.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/UnattendedRecorderStatusDialog.h"
#include "korvalis/automation/ActionConditionsStatusDialog.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AlarmActuatorStatusDialog.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorStatusDialog.h"
#include "korvalis/automation/FrameTagStatusDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanelStyler.h"
#include "korvalis/automation/ProcessControlStatusDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/UnattendedTrendRecorderStatusDialog.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "korvalis/shell/VisualTheme.h"
#include "xtp/DockingPane.h"

namespace quarnet
{
namespace
{
constexpr DWORD kCaptioned = CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded;
constexpr UINT kShowDelayMs = 10;

} // namespace

BEGIN_MESSAGE_MAP(ProcessControlPanel, CRolloutContainer)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ProcessControlPanel::ProcessControlPanel()
    : CRolloutContainer(16), AppMessageSubscriber(1), m_status(std::make_unique<ProcessControlStatusDialog>()),
      m_frameTag(std::make_unique<FrameTagStatusDialog>()),
      m_conditions(std::make_unique<ActionConditionsStatusDialog>()),
      m_outputs(std::make_unique<AnalogActuatorStatusDialog>())
{
}

// Releases the dialogs by hand, so they are gone before the styler, a later member that implicit
// destruction would drop first. Frame tag and status go last.
ProcessControlPanel::~ProcessControlPanel()
{
    m_conditions.reset();
    m_alarms.reset();
    m_outputs.reset();
    m_trendRecorder.reset();
    m_imageRecorder.reset();
    m_frameTag.reset();
    m_status.reset();
}

int ProcessControlPanel::OnCreate(LPCREATESTRUCT create)
{
    // Returning -1 makes window creation fail, so no pane is added to a panel without a window.
    if (CWnd::OnCreate(create) == -1)
        return -1;
    IVisualTheme* theme = GetVisualTheme();
    // The theme may be null; the styler then gets no inner styler and falls back to system
    // colours. It keeps a plain pointer back to this panel.
    m_styler = new ProcessControlPanelStyler(theme ? theme->GetRolloutStyler() : nullptr, this);
    SetStyler(m_styler);

    m_status->Create(this);
    AddPane(m_status.get(), paneStatus, TranslateText("ES070", "Status"), kCaptioned);

    // The alarm list shows its pane while the alarm controller runs.
    m_alarms = std::make_unique<AlarmActuatorStatusDialog>();
    // The child id is the base plus the pane id: 0x7100 + 3 = 0x7103.
    if (m_alarms->Create(this, 0x7100 + paneAlarms, WS_VISIBLE, CRect(0, 0, 100, 100)))
    {
        AddPane(m_alarms.get(), paneAlarms, TranslateText("QV001870", "Alarms and Signals"), kCaptioned);
        CRolloutContainer::ShowPane(paneAlarms,
                                    ProcessControlMode::Instance().GetAlarmController().IsRunning() ? TRUE : FALSE);
    }
    else
        m_alarms.reset();
    // The measurement outputs' list shows its pane while their controller runs. A pane whose window
    // cannot be made is left out: showing or hiding it later does nothing.
    if (m_outputs->Create(this, 4, WS_VISIBLE, CRect(0, 0, 100, 100)))
    {
        AddPane(m_outputs.get(), paneMeasurementOutputs, TranslateText("QV001259", "Measurement Outputs"), kCaptioned);
        AnalogActuatorController& outputs = ProcessControlMode::Instance().GetAnalogController();
        // The panel can be created while the outputs already run, so the list is given the current
        // actuator set here.
        if (outputs.IsRunning())
            m_outputs->GetSource().SetActuatorSet(outputs.GetActuatorSet());
        CRolloutContainer::ShowPane(paneMeasurementOutputs, outputs.IsRunning() ? TRUE : FALSE);
    }

    // The controller passed on may still be null, because the mode can exist before its frame tag
    // controller does.
    if (m_frameTag->Create(GetFrameTagController(), this))
    {
        AddPane(m_frameTag.get(), paneFrameTag, TranslateText("QV001786", "Frame Tag"), kCaptioned);
        // Shown while automation runs.
        CRolloutContainer::ShowPane(paneFrameTag, ProcessControlMode::Instance().IsRunning() ? TRUE : FALSE);
    }
    // The image recorder's status shows its pane while automation mode has a recorder.
    m_imageRecorder = std::make_unique<UnattendedRecorderStatusDialog>();
    if (m_imageRecorder->Create(this))
    {
        AddPane(m_imageRecorder.get(), paneImageRecorder, TranslateText("QV001869", "Image Recorder"), kCaptioned);
        ImageRecorder* recorder = ProcessControlMode::Instance().GetImageRecorder().GetRecorder();
        // A recorder that exists before the panel has its present state copied in, so the pane
        // does not open with a blank one.
        if (recorder)
            m_imageRecorder->SetState(recorder->GetState());
        CRolloutContainer::ShowPane(paneImageRecorder, recorder ? TRUE : FALSE);
    }
    else
        m_imageRecorder.reset();
    // The trend recorder's status shows its pane while a trend recorder is attached.
    m_trendRecorder = std::make_unique<UnattendedTrendRecorderStatusDialog>();
    if (m_trendRecorder->Create(this))
    {
        AddPane(m_trendRecorder.get(), paneTrendRecorder, TranslateText("QV002278", "Trend Recorder"), kCaptioned);
        CRolloutContainer::ShowPane(paneTrendRecorder,
                                    ProcessControlMode::Instance().GetTrendRecorder().GetRecorder() ? TRUE : FALSE);
    }
    else
        m_trendRecorder.reset();
    // The condition status shows its pane while it has rows.
    if (m_conditions->Create(this, 1, WS_VISIBLE, CRect(0, 0, 100, 100)))
    {
        AddPane(m_conditions.get(), paneConditions, TranslateText("RT017", "Conditions"), kCaptioned);
        CRolloutContainer::ShowPane(paneConditions, m_conditions->HasRows() ? TRUE : FALSE);
    }
    return 0;
}

FrameTagController* ProcessControlPanel::GetFrameTagController() const
{
    // Asking HasInstance first keeps a mere query from creating the singleton, for instance after
    // DestroyInstance. The result is null without an instance.
    return ProcessControlMode::HasInstance() ? ProcessControlMode::Instance().GetFrameTagController() : nullptr;
}

void ProcessControlPanel::OnDestroy()
{
    // The timer belongs to the window handle, so it is stopped while that handle is still valid.
    KillTimer(kShowTimer);
    CRolloutContainer::OnDestroy();
}

void ProcessControlPanel::ShowPane(int id)
{
    CRolloutContainer::ShowPane(id, TRUE);
    const auto it = m_expanded.find(id);
    // A pane with no entry in the map counts as expanded. If pane 3 was collapsed by a click, its
    // entry is false and it reappears collapsed.
    if (it == m_expanded.end() || it->second)
        ExpandPane(id, TRUE);
    OnPaneShown();
}

// Also true for a container without panes, since the loop then finds nothing visible.
bool ProcessControlPanel::AreAllPanesHidden() const
{
    for (int position = 0; position < GetPaneCount(); ++position)
        if (IsPaneShown(GetPaneId(position)))
            return false;
    return true;
}

bool ProcessControlPanel::HasAbnormalEntry() const
{
    // The alarm list is null until OnCreate and after its window failed to be made; both count as
    // not abnormal.
    return m_alarms && m_alarms->GetUpdater().HasAbnormalEntry();
}

void ProcessControlPanel::OnPaneExpanded(int id, bool expanded)
{
    m_expanded[id] = expanded;
}

void ProcessControlPanel::OnPaneShown()
{
    // Setting a timer id again restarts it, so several panes shown within 10 ms end in a single
    // tick.
    if (m_hWnd)
        SetTimer(kShowTimer, kShowDelayMs, nullptr);
}

void ProcessControlPanel::OnTimer(UINT_PTR id)
{
    if (id != kShowTimer)
    {
        Default();
        return;
    }
    // Windows timers repeat, so this one is killed first to make it fire once per arming.
    KillTimer(kShowTimer);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // Checked at the tick, not at arming, because the panes may have been hidden in between.
    if (!frame || AreAllPanesHidden())
        return;
    CXTPDockingPaneManager& manager = frame->GetPanes().GetManager();
    const CXTPDockingPane* active = manager.GetActivePane();
    if (!active || active->GetID() != MainFramePanes::paneAutomation)
        manager.ShowPane(MainFramePanes::paneAutomation, FALSE);
}

void ProcessControlPanel::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::FirstFramePresented || !m_hWnd)
        return;
    ThermoDoc* document = dynamic_cast<ThermoDoc*>(message.source);
    if (!document)
        document = ThermoDoc::GetLastCreated();
    // Arms the same timer as a shown pane, but only when the document's thermo data passes the
    // processing-frame test. A message whose source is no document falls back to the last created
    // one.
    if (document && IsThermoProcessingFrame(document->GetThermo()))
        SetTimer(kShowTimer, kShowDelayMs, nullptr);
}

void ProcessControlPanel::OnLButtonDown(UINT flags, POINT point)
{
    // The hit test runs before the base class handles the click, because expanding or collapsing
    // can move the captions. The new state is read afterwards; -1 means no caption was hit.
    int clicked = -1;
    for (int position = 0; position < GetPaneCount(); ++position)
    {
        const int id = GetPaneId(position);
        if (GetCaptionRect(id).PtInRect(point))
            clicked = id;
    }
    CRolloutContainer::OnLButtonDown(flags, point);
    if (clicked >= 0)
        OnPaneExpanded(clicked, IsPaneExpanded(clicked) != FALSE);
}

void ProcessControlPanel::OnPaint()
{
    // The captions carry the panel's state colour, with white text on it.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_styler ? m_styler->GetColor(1) : GetSysColor(COLOR_BTNFACE));
    const COLORREF caption = m_styler ? m_styler->GetColor(0) : ProcessControlPanelStyler::kNormalCaption;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    for (int position = 0; position < GetPaneCount(); ++position)
    {
        const int id = GetPaneId(position);
        CRect rect = GetCaptionRect(id);
        // Panes with an empty caption rectangle have nothing to draw.
        if (rect.IsRectEmpty())
            continue;
        dc.FillSolidRect(&rect, caption);
        // The minus sign needs a pane that is both expanded and enabled; a disabled one shows a
        // plus.
        const bool open = IsPaneExpanded(id) && IsPaneEnabled(id);
        // For a caption from x = 0 to 200 the mark takes 4 to 16 and the text 20 to 196, cut with
        // an ellipsis if too long.
        CRect mark(rect.left + 4, rect.top, rect.left + 16, rect.bottom);
        dc.DrawText(CString(open ? "-" : "+"), &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        CRect text(rect.left + 20, rect.top, rect.right - 4, rect.bottom);
        dc.DrawText(GetPaneCaption(id), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
}
} // namespace quarnet
