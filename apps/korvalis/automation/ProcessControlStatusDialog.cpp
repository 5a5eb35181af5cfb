/*
 * Keeps a child pane in step with automation mode from three sources. Mode events drive the
 * running state and the lights, application messages attach and detach the live supply whose
 * statistics give the acquisition text, and a timer polls the device watchers while automation
 * runs. Status texts and colours go through SetStyle into m_styles, which OnPaint and OnCtlColor
 * read back when drawing. The watchers have to be updated before ShowAreas runs, because their
 * readiness decides which areas are visible. The sinks registered on the mode and the supply are
 * removed in OnDestroy, with the destructor as a second chance.
 */
#include "korvalis/automation/ProcessControlStatusDialog.h"

#include "afx/CtlColor.h"
#include "afx/Cursor.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/RolloutContainer.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MainFrame.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kRefreshMs = 500;
constexpr COLORREF kWhite = 0xFFFFFF;
// The lights' marks stand in for the icons: red while something is wrong, green otherwise.
constexpr COLORREF kFailureMark = 0x2020D0;
// A COLORREF is laid out 0x00BBGGRR, so the failure mark 0x2020D0 has red D0 over green 20 and
// blue 20, and this one is mostly green.
constexpr COLORREF kOkMark = 0x30A030;

// Builds the dialog template in code and registers it under the dialog's id. It has to be
// registered before Create asks for that id; call_once makes later constructions skip the work.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ProcessControlStatusDialog;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{D::IDD,
                                             "",
                                             0,
                                             0,
                                             180,
                                             110,
                                             WS_CHILD,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 {"Static", D::kRunningState, "", 4, 4, 172, 12, SS_CENTER},
                                                 {"Static", D::kDAQStatus, "", 4, 20, 172, 10, SS_CENTER},
                                                 {"Static", D::kPTZStatus, "", 4, 32, 172, 10, SS_CENTER},
                                                 {"Static", D::kPTZInfo, "", 4, 44, 172, 18, 0},
                                                 {"Static", D::kAcquisitionRate, "", 4, 64, 172, 10, 0},
                                                 {"Static", D::kSystemLight, "\xE2\x97\x8F", 4, 78, 10, 10, 0},
                                                 {"Static", D::kSystemLabel, "QV001942_System", 16, 78, 60, 10, 0},
                                                 {"Static", D::kProcessLight, "\xE2\x97\x8F", 90, 78, 10, 10, 0},
                                                 {"Static", D::kProcessLabel, "QV001943_Process", 102, 78, 60, 10, 0},
                                                 {"Button", D::kStopSetup, "QV001872_Setup", 4, 92, 60, 14, WS_TABSTOP},
                                             }});
        });
}

// Maps a control to its slot in m_styles. The result -1 marks a control without a status style,
// which SetStyle ignores and OnCtlColor uses to tell status texts from the rest.
int StyleIndex(int control)
{
    switch (control)
    {
    case ProcessControlStatusDialog::kRunningState:
        return 0;
    case ProcessControlStatusDialog::kDAQStatus:
        return 1;
    case ProcessControlStatusDialog::kPTZStatus:
        return 2;
    default:
        return -1;
    }
}

// The neutral look, with an empty text: its background is the colour OnPaint fills the whole pane
// with, so a status in this style does not stand out.
StatusTextStyle ButtonColours()
{
    StatusTextStyle style;
    style.textColor = GetSysColor(COLOR_BTNTEXT);
    style.background = GetSysColor(COLOR_BTNFACE);
    return style;
}
} // namespace

BEGIN_MESSAGE_MAP(ProcessControlStatusDialog, CClientResizeDlg)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(ProcessControlStatusDialog::kStopSetup, OnStopSetup)
END_MESSAGE_MAP()

ProcessControlStatusDialog::ProcessControlStatusDialog()
    : CFrontDialog<CClientResizeDlg>(IDD, nullptr), AppMessageSubscriber(1)
{
    RegisterTemplate();
}

// Covers a pane whose OnDestroy did not run; after OnDestroy, m_observing is false and m_supply is
// null, so nothing is removed twice. HasInstance is asked first so that Instance is not called
// once the mode is gone.
ProcessControlStatusDialog::~ProcessControlStatusDialog()
{
    LeaveSupply();
    if (m_observing && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().Observers().RemoveSink(*this);
}

BOOL ProcessControlStatusDialog::Create(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

StatusTextStyle ProcessControlStatusDialog::RunningStyle(bool running)
{
    if (!running)
    {
        StatusTextStyle style = ButtonColours();
        style.text = TranslateText("L0121", "Stopped");
        return style;
    }
    return StatusTextStyle{TranslateText("L0120", "Running"), kWhite, kOkBack};
}

// Turns a watcher status into text and colour. The status is ignored when the device is not in
// use, which is why callers may pass -1 then. A status outside 0 to 5 gets no text but still the
// not-ready background.
StatusTextStyle ProcessControlStatusDialog::DAQStyle(bool inUse, int status)
{
    if (!inUse)
        return ButtonColours();
    StatusTextStyle style{CString(), kWhite, kNotReadyBack};
    switch (status)
    {
    case 0:
        style.text = TranslateText("QV002298", "DAQ OK");
        break;
    case 1:
    case 2:
        style.text = TranslateText("QV002299", "DAQ not ready");
        break;
    case 3:
    case 4:
        style.text = TranslateText("QV002300", "DAQ recovering");
        break;
    case 5:
        style.text = TranslateText("QV002301", "DAQ failed");
        break;
    default:
        break;
    }
    // The background is chosen apart from the text: 3 and 4 read "DAQ recovering" yet share the
    // failed background with 5, while 1 and 2 keep the not-ready colour set at the start.
    if (status == 0)
        style.background = kOkBack;
    else if (status >= 3 && status <= 5)
        style.background = kFailedBack;
    return style;
}

// Unlike the DAQ text there are no states in between: 0 is OK and any other status counts as
// failed.
StatusTextStyle ProcessControlStatusDialog::PTZStyle(bool inUse, int status)
{
    if (!inUse)
        return ButtonColours();
    if (status == 0)
        return StatusTextStyle{TranslateText("QV002422", "P&T OK"), kWhite, kOkBack};
    return StatusTextStyle{TranslateText("QV002423", "P&T failed"), kWhite, kFailedBack};
}

// A control without a slot gets the running state's style, so callers that need to tell them apart
// check StyleIndex first. The reference points into m_styles and shows later SetStyle calls.
const StatusTextStyle& ProcessControlStatusDialog::GetStyle(int control) const
{
    const int index = StyleIndex(control);
    return m_styles[index < 0 ? 0 : index];
}

BOOL ProcessControlStatusDialog::OnInitDialog()
{
    CFrontDialog<CClientResizeDlg>::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The collapser takes the laid-out positions before any area is added or hidden.
    m_collapser.RegisterInitialPositions(this);
    m_collapser.AddArea("running_controls", kRunningState, kSystemLight);
    m_collapser.AddArea("daq_status", kDAQStatus);
    m_collapser.AddArea("ptz_status", kPTZStatus);
    m_collapser.AddArea("ptz_info", kPTZInfo);
    m_collapser.AddArea("leds", kSystemLight);
    // Only the running state stretches: the texts below it move with their areas, which a resize
    // rule would put back where they were laid out.
    static const CClientResize::ResizeData resize[] = {{kRunningState, CClientResize::stretchX}};
    SetResizeData(resize);
    m_running = 0;
    ShowAreas(false);
    SetStyle(kRunningState, RunningStyle(false));
    ShowAcquisition();
    m_daqWatcher.Reset();
    UpdateWatchers();
    UpdateDAQText();
    UpdatePTZText();
    SetTimer(kRefreshTimer, kRefreshMs, nullptr);
    UpdateLights();
    UpdateButton();
    // Registered last, so that mode events find the areas, texts and lights set up. m_observing
    // records that the sink has to be removed again.
    ProcessControlMode::Instance().Observers().AddSink(*this);
    m_observing = true;
    return TRUE;
}

// Only the first area and the button text follow the argument. The device areas follow the
// watchers' readiness, so callers that want fresh areas update the watchers first. The parent is
// told after the layout, when the new arrangement is in place.
void ProcessControlStatusDialog::ShowAreas(bool running)
{
    m_collapser.ShowArea("running_controls", running);
    m_collapser.ShowArea("daq_status", m_daqWatcher.IsReady());
    const bool ptz = m_ptzWatcher.IsReady();
    m_collapser.ShowArea("ptz_status", ptz);
    m_collapser.ShowArea("ptz_info", ptz);
    m_collapser.Layout();
    if (CWnd* parent = GetParent())
        parent->SendMessage(CRolloutContainer::kMsgChildResized, 0, 0);
    SetDlgItemText(kStopSetup, running ? TranslateText("V0009", "Stop") : TranslateText("QV001872", "Setup"));
}

// The style is stored even without a window, so GetStyle is right at any time. The whole pane is
// invalidated because the coloured background is painted by the dialog in OnPaint, not by the text
// control.
void ProcessControlStatusDialog::SetStyle(int control, const StatusTextStyle& style)
{
    const int index = StyleIndex(control);
    if (index < 0)
        return;
    m_styles[index] = style;
    if (!m_hWnd)
        return;
    SetDlgItemText(control, style.text);
    Invalidate(TRUE);
}

// The device counts as in use only when the mode uses it and the watcher is ready; otherwise the
// neutral style is shown. This reads the watcher's last status and does not poll the device.
void ProcessControlStatusDialog::UpdateDAQText()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    const bool inUse = mode.IsDAQDeviceInUse() && m_daqWatcher.IsReady();
    SetStyle(kDAQStatus, DAQStyle(inUse, inUse ? m_daqWatcher.GetLastStatus() : -1));
}

void ProcessControlStatusDialog::UpdatePTZText()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    const bool inUse = mode.IsPTZDeviceInUse() && m_ptzWatcher.IsReady();
    SetStyle(kPTZStatus, PTZStyle(inUse, inUse ? m_ptzWatcher.GetLastStatus() : -1));
}

// The control is written only when the watcher hands over a text, so the half-second polling does
// not reset it each time.
void ProcessControlStatusDialog::UpdatePTZInfo()
{
    CString info;
    if (!m_ptzWatcher.UpdateText(info))
        return;
    m_ptzInfo = info;
    SetDlgItemText(kPTZInfo, info);
}

// The outputs are dropped on purpose: the watchers keep the state, and IsReady and GetLastStatus
// read it later. The callers refresh both device texts afterwards, so the change results are not
// needed here.
void ProcessControlStatusDialog::UpdateWatchers()
{
    bool ready = false;
    int status = 0;
    m_daqWatcher.Update(ready, status);
    m_ptzWatcher.Update(ready, status);
}

// Slot 0 is the System light, fed by the health state, and slot 1 the Process light, fed by the
// alarm state. Only the icon id is kept; OnCtlColor turns it into the mark's colour on the
// repaint.
void ProcessControlStatusDialog::UpdateLights()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    m_lights[0] = mode.HasHealthFailure() ? kIconFailure : kIconOk;
    m_lights[1] = mode.IsAlarmActive() ? kIconFailure : kIconOk;
    if (m_hWnd)
        Invalidate(TRUE);
}

// While automation runs the button must stay usable to stop it; otherwise it depends on whether
// the setup may be opened. After the start this runs on idle messages only, so the button can lag
// behind the real state for a moment.
void ProcessControlStatusDialog::UpdateButton()
{
    if (CWnd* button = m_hWnd ? GetDlgItem(kStopSetup) : nullptr)
        button->EnableWindow(ProcessControlMode::Instance().IsRunning() || CanOpenAutomationSetup());
}

void ProcessControlStatusDialog::ShowAcquisition()
{
    if (!m_hWnd)
        return;
    if (!m_supply)
    {
        SetDlgItemText(kAcquisitionRate, TranslateText("QV001873", "Image acquisition is not running."));
        return;
    }
    AcquisitionStatisticsData data;
    m_supply->GetStatistics().GetData(data);
    CString acquisition;
    CString display;
    FormatAcquisitionRates(data, m_supply->GetSettings().FrameRateUnit, false, acquisition, display);
    SetDlgItemText(kAcquisitionRate, acquisition);
}

// The old supply is left first, so the pane is a sink of at most one supply. A null supply is
// allowed and just detaches. The pointer is not owned.
void ProcessControlStatusDialog::AttachSupply(RealtimeSupply* supply)
{
    LeaveSupply();
    m_supply = supply;
    if (m_supply)
        m_supply->AddSink(*this);
}

// Can be called repeatedly: the pointer is cleared, so a second call does nothing. It must run
// before the supply goes away, since m_supply would otherwise dangle.
void ProcessControlStatusDialog::LeaveSupply()
{
    if (m_supply)
        m_supply->RemoveSink(*this);
    m_supply = nullptr;
}

void ProcessControlStatusDialog::OnStopSetup()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    if (mode.IsRunning())
    {
        CWaitCursor wait;
        mode.Stop();
        return;
    }
    // Asked again because the button is only refreshed on idle and may still be enabled when the
    // setup can no longer be opened.
    if (!CanOpenAutomationSetup())
        return;
    ProcessControlSetupDialog dialog(AfxGetMainWnd());
    dialog.DoModal();
}

// Texts and areas are redone only for a device whose watcher reports a change, which avoids a new
// layout on every timer tick. The P&T info is polled each time because it has its own change
// check.
void ProcessControlStatusDialog::RefreshDevices()
{
    bool ready = false;
    int status = 0;
    if (m_daqWatcher.Update(ready, status))
    {
        UpdateDAQText();
        ShowAreas(m_running != 0);
    }
    if (m_ptzWatcher.Update(ready, status))
    {
        UpdatePTZText();
        ShowAreas(m_running != 0);
    }
    UpdatePTZInfo();
}

// The order matters: the watchers are read first, then the texts that use their status, then the
// areas that use their readiness. The status pane is brought to the front, and the automation pane
// cannot be closed until OnStopped allows it again.
void ProcessControlStatusDialog::OnStarted(ProcessControlMode&)
{
    m_running = 1;
    UpdateWatchers();
    UpdateDAQText();
    UpdatePTZText();
    ShowAreas(true);
    SetStyle(kRunningState, RunningStyle(true));
    if (auto* panel = dynamic_cast<ProcessControlPanel*>(GetParent()))
        panel->ShowPane(ProcessControlPanel::paneStatus);
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->SetAutomationPaneNoClose(true);
}

void ProcessControlStatusDialog::OnStopped(ProcessControlMode&)
{
    m_running = 0;
    UpdateWatchers();
    UpdateDAQText();
    UpdatePTZText();
    ShowAreas(false);
    SetStyle(kRunningState, RunningStyle(false));
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->SetAutomationPaneNoClose(false);
}

// The event's flag is not used; the lights read the mode again. The device texts are rebuilt from
// the last known status without polling.
void ProcessControlStatusDialog::OnHealthChanged(ProcessControlMode&, bool)
{
    UpdateLights();
    UpdateDAQText();
    UpdatePTZText();
}

void ProcessControlStatusDialog::OnAlarmStateChanged(ProcessControlMode&, bool)
{
    UpdateLights();
}

void ProcessControlStatusDialog::OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&)
{
    ShowAcquisition();
}

void ProcessControlStatusDialog::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::Idle:
        UpdateButton();
        break;
    case AppMsg::LiveSupplyAttached:
        // A message from another kind of source leaves the current supply attached.
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            AttachSupply(document->GetRealtimeSupply());
        ShowAcquisition();
        break;
    // Lets go of the supply while it still exists; the text then says that acquisition is not
    // running.
    case AppMsg::LiveSupplyDetaching:
        LeaveSupply();
        ShowAcquisition();
        break;
    default:
        break;
    }
}

void ProcessControlStatusDialog::OnTimer(UINT_PTR id)
{
    // Timers of other owners get the default handling.
    if (id != kRefreshTimer)
    {
        Default();
        return;
    }
    if (ProcessControlMode::Instance().IsRunning())
        RefreshDevices();
}

// The sinks are removed while the window still exists, so no event reaches a pane without
// controls. Clearing m_observing keeps the destructor from removing the sink again.
void ProcessControlStatusDialog::OnDestroy()
{
    KillTimer(kRefreshTimer);
    if (m_observing)
        ProcessControlMode::Instance().Observers().RemoveSink(*this);
    m_observing = false;
    LeaveSupply();
    CFrontDialog<CClientResizeDlg>::OnDestroy();
}

void ProcessControlStatusDialog::OnPaint()
{
    // The status texts are drawn on their own backgrounds.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    for (int control : {kRunningState, kDAQStatus, kPTZStatus})
    {
        CWnd* item = GetDlgItem(control);
        // A status text in a collapsed area is skipped, or its colour would show as an empty
        // strip.
        if (!item || !item->IsWindowVisible())
            continue;
        CRect rect;
        item->GetWindowRect(&rect);
        ScreenToClient(&rect);
        dc.FillSolidRect(&rect, GetStyle(control).background);
    }
}

// Sets text colours only; the backgrounds come from OnPaint. The light ids are checked before
// GetLightIcon is asked, because it treats any id but the System light's as the Process light.
HBRUSH ProcessControlStatusDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (!control)
        return nullptr;
    const int id = control->GetDlgCtrlID();
    if (StyleIndex(id) >= 0)
        dc->SetTextColor(GetStyle(id).textColor);
    else if (id == kSystemLight || id == kProcessLight)
        dc->SetTextColor(GetLightIcon(id) == kIconFailure ? kFailureMark : kOkMark);
    return nullptr;
}
} // namespace quarnet
