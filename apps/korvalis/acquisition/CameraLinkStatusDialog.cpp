/*
 * Keeps a child page in step with the realtime supply of one document and passes button clicks on
 * to that supply. Application messages choose the document and call BindSupply or Unbind, which
 * swap the observed supply and redraw the page. Between those calls the supply's own events update
 * the measured rates and the connection mark. Button states come from the OnUpdate handlers
 * through RunUpdate, and ApplyModeRules reruns them whenever the binding or the automation mode
 * changes. The supply can be bound without a window, so the binding code checks m_hWnd before it
 * touches controls.
 */
#include "korvalis/acquisition/CameraLinkStatusDialog.h"

#include "afx/CmdTarget.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/RealtimeSource.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/acquisition/CameraLinkAdjustDialog.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/CameraLinkSetupDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/ThermoDoc.h"

#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
// The controls shown only while a camera is connected.
constexpr int kConnectedOnly[] = {CameraLinkStatusDialog::kStartStop,       CameraLinkStatusDialog::kHoldResume,
                                  CameraLinkStatusDialog::kControls,        CameraLinkStatusDialog::kRequestedRate,
                                  CameraLinkStatusDialog::kAcquisitionRate, CameraLinkStatusDialog::kDisplayRate,
                                  CameraLinkStatusDialog::kAveraging,       CameraLinkStatusDialog::kHistory,
                                  CameraLinkStatusDialog::kChange,          CameraLinkStatusDialog::kAliveIcon,
                                  CameraLinkStatusDialog::kLostIcon};

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CameraLinkStatusDialog;
                       constexpr DWORD button = WS_TABSTOP;
                       // The two connection marks stand in for the page's icons.
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "",
                                        0,
                                        0,
                                        180,
                                        122,
                                        WS_CHILD,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", D::kCameraName, "", 4, 4, 150, 10, 0},
                                            {"Static", D::kAliveIcon, "\xE2\x97\x8F", 160, 4, 12, 10, 0},
                                            {"Static", D::kLostIcon, "\xE2\x9C\x95", 160, 4, 12, 10, 0},
                                            // Three buttons side by side within the tools
                                            // panel's default width.
                                            {"Button", D::kConnect, "", 4, 18, 40, 14, button},
                                            {"Button", D::kStartStop, "", 46, 18, 40, 14, button},
                                            {"Button", D::kHoldResume, "", 88, 18, 40, 14, button},
                                            {"Static", D::kRequestedRate, "", 4, 38, 172, 8, 0},
                                            {"Static", D::kAcquisitionRate, "", 4, 50, 172, 8, 0},
                                            {"Static", D::kDisplayRate, "", 4, 62, 172, 8, 0},
                                            {"Static", D::kAveraging, "", 4, 74, 172, 8, 0},
                                            {"Static", D::kHistory, "", 4, 86, 172, 8, 0},
                                            {"Button", D::kControls, "QV001932A_Controls", 4, 102, 56, 14, button},
                                            {"Button", D::kChange, "**(D0259_Change) ...", 62, 102, 56, 14, button},
                                        }});
                   });
}

// Needs a non-null supply. A supply without a source, or a source that reports no name, still gets
// a text, so the name row never stays blank while connected.
CString CameraNameOf(RealtimeSupply* supply)
{
    ThermoImageSource* source = supply->GetImageSource();
    const CString name = source ? GetConnectedImagerName(source) : CString();
    return name.IsEmpty() ? TranslateText("QV000131", "Connected") : name;
}

// The exception is caught by pointer, so the handler owns it and has to delete it after reporting.
void ShowError(CException* e)
{
    e->ReportError(MB_ICONERROR);
    e->Delete();
}
} // namespace

BEGIN_MESSAGE_MAP(CameraLinkStatusDialog, CClientResizeDlg)
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace
{
// The pages in existence (the program has one, in its tools panel), on the main thread only.
std::vector<CameraLinkStatusDialog*>& CameraStatusPages()
{
    static std::vector<CameraLinkStatusDialog*> pages;
    return pages;
}
} // namespace

// The template has to be registered before Create can build the window from it. The page is listed
// from here on, but FindFollowing passes over it until a supply is bound.
CameraLinkStatusDialog::CameraLinkStatusDialog() : CFrontDialog<CClientResizeDlg>(IDD, nullptr), AppMessageSubscriber(1)
{
    RegisterTemplate();
    CameraStatusPages().push_back(this);
}

// Leaves the page list and the supply first, so neither keeps a pointer to a destroyed page. The
// project observer is still registered here only if OnDestroy did not run, which m_projectSink
// tells.
CameraLinkStatusDialog::~CameraLinkStatusDialog()
{
    std::erase(CameraStatusPages(), this);
    LeaveSupply();
    if (m_projectSink)
        ProjectManager::RemoveObserver(*this);
}

CameraLinkStatusDialog* CameraLinkStatusDialog::FindFollowing(RealtimeSupply* supply)
{
    // Without the test of supply, a null argument would match a page that has no supply bound.
    for (CameraLinkStatusDialog* page : CameraStatusPages())
        if (supply && page->m_supply == supply)
            return page;
    return nullptr;
}

BOOL CameraLinkStatusDialog::Create(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

BOOL CameraLinkStatusDialog::OnInitDialog()
{
    CFrontDialog<CClientResizeDlg>::OnInitDialog();
    // The text rows grow with the page width, while the two marks keep their size and move along
    // with the right edge.
    static const CClientResize::ResizeData resize[] = {
        {kCameraName, CClientResize::stretchX},      {kRequestedRate, CClientResize::stretchX},
        {kAcquisitionRate, CClientResize::stretchX}, {kDisplayRate, CClientResize::stretchX},
        {kAveraging, CClientResize::stretchX},       {kHistory, CClientResize::stretchX},
        {kAliveIcon, CClientResize::moveX},          {kLostIcon, CClientResize::moveX},
    };
    SetResizeData(resize);
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetTitle();
    // Matches neither 0 nor 1, so the first call of SetConnectionIcon is not taken for a repeat.
    m_iconState = -1;
    if (CWnd* name = GetDlgItem(kCameraName))
        name->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.0, 1));

    // Measures the two page heights while the page still has its template size; ShowDisconnected
    // below shrinks it, so this has to come first. The short page ends under the Connect button,
    // with a margin equal to the gap between name and button. In the template's dialog units the
    // name ends at 14 and the button spans 18 to 32, which gives 32 + (18 - 14) = 36 against the
    // full 122.
    CRect page;
    GetWindowRect(&page);
    m_fullHeight = page.Height();
    CRect nameRect;
    CRect connectRect;
    GetDlgItem(kCameraName)->GetWindowRect(&nameRect);
    GetDlgItem(kConnect)->GetWindowRect(&connectRect);
    // GetWindowRect gives screen coordinates; the short height needs them relative to the top of
    // the page.
    ScreenToClient(&nameRect);
    ScreenToClient(&connectRect);
    m_shortHeight = connectRect.bottom + (connectRect.top - nameRect.bottom);

    ShowCameraName();
    ShowDisconnected();
    ProjectManager::AddObserver(*this);
    m_projectSink = true;
    return TRUE;
}

// Ends the project observation while the window goes away and clears the flag, so the destructor
// does not remove the observer a second time. The supply stays bound until the destructor or an
// application message releases it.
void CameraLinkStatusDialog::OnDestroy()
{
    if (m_projectSink)
        ProjectManager::RemoveObserver(*this);
    m_projectSink = false;
    CClientResizeDlg::OnDestroy();
}

// Sets the window text first and then sends the parent this page's pointer, so the parent can
// already read the new title while it handles the message.
void CameraLinkStatusDialog::SetTitle()
{
    SetWindowText(ProjectManager::Instance()
                      .AppendProjectToTitle(TranslateText("QV001892", "Image Acquisition"), false)
                      .GetString());
    if (CWnd* parent = GetParent())
        parent->SendMessage(kMsgTitleChanged, 0, reinterpret_cast<LPARAM>(this));
}

void CameraLinkStatusDialog::OnProjectChanged(ProjectManager&)
{
    if (m_hWnd)
        SetTitle();
}

// Changes the height only: SWP_NOMOVE makes the zero position ignored, and the current width is
// passed back in. The parent is told after the resize, so it sees the new size when it handles the
// message.
void CameraLinkStatusDialog::SetPageHeight(int height)
{
    CRect page;
    GetWindowRect(&page);
    SetWindowPos(nullptr, 0, 0, page.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* parent = GetParent())
        parent->SendMessage(kMsgChildResized, 0, reinterpret_cast<LPARAM>(this));
}

void CameraLinkStatusDialog::ShowConnected()
{
    for (int id : kConnectedOnly)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_SHOW);
    SetDlgItemText(kConnect, TranslateText("QV001575A", "Disconnect").GetString());
    SetPageHeight(m_fullHeight);
}

// Hides the camera controls and cuts the page to the short height, so no empty rows remain below
// the button. The Connect button is not in kConnectedOnly: it stays visible in both states and
// only changes its caption.
void CameraLinkStatusDialog::ShowDisconnected()
{
    for (int id : kConnectedOnly)
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_HIDE);
    SetDlgItemText(kConnect, TranslateText("QV001575", "Connect").GetString());
    SetPageHeight(m_shortHeight);
}

// A nonzero state shows the alive mark, zero the lost mark. Both occupy the same place in the
// template, so showing one goes with hiding the other.
void CameraLinkStatusDialog::SetConnectionIcon(int state)
{
    if (state == m_iconState)
        return;
    m_iconState = state;
    if (CWnd* alive = GetDlgItem(kAliveIcon))
        alive->ShowWindow(state ? SW_SHOW : SW_HIDE);
    if (CWnd* lost = GetDlgItem(kLostIcon))
        lost->ShowWindow(state ? SW_HIDE : SW_SHOW);
}

void CameraLinkStatusDialog::ShowCameraName()
{
    const CString name = m_supply ? CameraNameOf(m_supply) : TranslateText("QV000856", "Not connected");
    SetDlgItemText(kCameraName, name.GetString());
}

void CameraLinkStatusDialog::ShowRequestedRate()
{
    if (!m_supply)
        return;
    const RealtimeSupplySettings& s = m_supply->GetSettings();
    CString text;
    FormatRequestedRate(s.FrameRate, s.FrameRateUnit, text);
    // The processing rate is added in parentheses only when it differs from the requested one. A
    // rate of 30 with processing at 10 in the same unit shows both, 30 with 30 shows one. Value
    // and unit are compared separately, so the same speed given in two units still counts as
    // different.
    if (s.ProcessingFrameRate != s.FrameRate || s.ProcessingFrameRateUnit != s.FrameRateUnit)
    {
        CString processing;
        FrameRateWithUnitToString(s.ProcessingFrameRate, s.ProcessingFrameRateUnit, processing, 1);
        text += " (" + processing + ")";
    }
    SetDlgItemText(kRequestedRate, text.GetString());
}

// With noValues set, or with no supply, the formatter is told to leave the numbers out. The unit
// then still needs a value, which is why it starts as frames per second and is replaced only when
// there are settings to read.
void CameraLinkStatusDialog::ShowMeasuredRates(bool noValues)
{
    AcquisitionStatisticsData data;
    int unit = e_FrameRateUnit_FPS;
    if (m_supply)
    {
        m_supply->GetStatistics().GetData(data);
        unit = m_supply->GetSettings().FrameRateUnit;
    }
    CString acquisition;
    CString display;
    FormatAcquisitionRates(data, unit, noValues || !m_supply, acquisition, display);
    SetDlgItemText(kAcquisitionRate, acquisition.GetString());
    SetDlgItemText(kDisplayRate, display.GetString());
}

void CameraLinkStatusDialog::ShowAveragingAndHistory()
{
    if (!m_supply)
        return;
    const RealtimeSupplySettings& s = m_supply->GetSettings();
    AcquisitionStatisticsData data;
    m_supply->GetStatistics().GetData(data);
    // The time the history spans depends on the real processing rate, so the measured one is
    // preferred. Until one has been measured it is zero, and the rate from the settings is used
    // instead. For example, 300 frames at a measured 30 frames per second span 10 seconds.
    const double fps = data.processingFrameRate != 0
                           ? data.processingFrameRate
                           : FrameRateWithUnitToFPS(s.ProcessingFrameRate, s.ProcessingFrameRateUnit);
    CString history;
    history.Format(TranslateText("QV001890", "History: %d frms (%s)").GetString(), s.BufferLengthInFrames,
                   TimeLengthString(s.BufferLengthInFrames, fps).GetString());
    // Averaging over a single frame is no averaging and gets no row. The history then moves up
    // into the averaging row and its own row is cleared, so no gap is left between the rates and
    // the history.
    if (s.FramesToAverage > 1)
    {
        CString averaging;
        averaging.Format("%s: %d", TranslateText("S0157", "Averaging").GetString(), s.FramesToAverage);
        SetDlgItemText(kAveraging, averaging.GetString());
        SetDlgItemText(kHistory, history.GetString());
    }
    else
    {
        SetDlgItemText(kAveraging, history.GetString());
        SetDlgItemText(kHistory, "");
    }
}

// Called after the settings or the supply changed. The measured rates are shown without values
// until the next OnStatistics brings new ones.
void CameraLinkStatusDialog::RefreshAfterSettings()
{
    ShowRequestedRate();
    ShowMeasuredRates(true);
    ShowAveragingAndHistory();
}

// Runs a command's update handler against a temporary CCmdUI and copies the result to the page's
// button, so the button follows the same rules as the menu command. The caption changes only if
// the handler set a text, so the Controls button keeps the one from the template.
void CameraLinkStatusDialog::RunUpdate(UINT id, int command)
{
    CWnd* button = GetDlgItem(id);
    if (!button)
        return;
    CCmdUI cmdUI;
    cmdUI.m_nID = static_cast<UINT>(command);
    switch (command)
    {
    case 33580:
        OnUpdateStartStop(&cmdUI);
        break;
    case 33581:
        OnUpdateHoldResume(&cmdUI);
        break;
    default:
        OnUpdateCameraSettings(&cmdUI);
        break;
    }
    button->EnableWindow(cmdUI.m_bEnabled);
    if (cmdUI.m_bTextSet)
        button->SetWindowText(cmdUI.m_strText.GetString());
}

void CameraLinkStatusDialog::ApplyModeRules()
{
    if (!m_hWnd)
        return;
    const bool automation = IsAutomationModeActive();
    // Automation locks the button only while a camera is connected: it cannot be disconnected
    // then, but one can still be connected.
    if (CWnd* connect = GetDlgItem(kConnect))
        connect->EnableWindow(!(automation && m_supply));
    if (CWnd* change = GetDlgItem(kChange))
        change->EnableWindow(!automation);
    // A control window left open from manual work is closed when automation takes over.
    // OnUpdateCameraSettings decides whether it may be opened again.
    if (automation && m_supply && m_supply->GetImageSource())
        m_supply->GetImageSource()->CloseControlWindow();
    RunUpdate(kStartStop, 33580);
    RunUpdate(kHoldResume, 33581);
    RunUpdate(kControls, 33579);
}

// Can be called repeatedly, since the pointer is cleared after the sink is removed. It has to run
// before m_supply is given another value, or the old supply would keep calling this page.
void CameraLinkStatusDialog::LeaveSupply()
{
    if (m_supply)
        m_supply->RemoveSink(*this);
    m_supply = nullptr;
}

// Leaves the old supply first, even if it is the same one, so the page is not added twice as a
// sink. That happens when LiveSupplyAttached and FirstFramePresented both come for one document. A
// null document, or one without a supply, leaves the page unbound. Setting m_document is up to the
// caller.
void CameraLinkStatusDialog::BindSupply(ThermoDoc* document)
{
    LeaveSupply();
    m_supply = document ? document->GetRealtimeSupply() : nullptr;
    if (m_supply)
        m_supply->AddSink(*this);
    if (!m_hWnd)
        return;
    ShowCameraName();
    RefreshAfterSettings();
    if (m_supply)
        ShowConnected();
    else
        ShowDisconnected();
    SetConnectionIcon(m_supply ? 1 : 0);
    ApplyModeRules();
}

// With forgetDocument false the page keeps m_document, so a new supply attached later to the same
// document is followed again. With true the next document to present a frame or attach a supply is
// adopted.
void CameraLinkStatusDialog::Unbind(bool forgetDocument)
{
    // Has to be read before LeaveSupply, which clears the pointer.
    const bool hadSupply = m_supply != nullptr;
    LeaveSupply();
    if (forgetDocument)
        m_document = nullptr;
    if (!m_hWnd)
        return;
    ShowCameraName();
    ShowDisconnected();
    // The lost mark tells of a camera that went away: a document of files, replaced by the next
    // file, never had one.
    if (hadSupply)
        SetConnectionIcon(0);
    ApplyModeRules();
}

void CameraLinkStatusDialog::OnAppMessage(const AppMessage& message)
{
    // Null when the message comes from something other than a ThermoDoc; the document cases below
    // then do nothing.
    auto* document = dynamic_cast<ThermoDoc*>(message.source);
    switch (message.code)
    {
    case AppMsg::ModeChanged:
        // Entering automation starts a stopped supply, since the Start button is disabled in that
        // mode. OnStartStop toggles, so without the IsAcquiring test it would stop a supply that
        // is already running.
        if (m_supply && !m_supply->IsAcquiring() && IsAutomationModeActive())
            OnStartStop();
        ApplyModeRules();
        break;
    case AppMsg::FirstFramePresented:
        if (!document)
            break;
        // A first frame from another document makes that one current, so the old document's supply
        // is released before the new one is looked at.
        if (m_document && m_document != document)
            Unbind(true);
        m_document = document;
        if (document->GetRealtimeSupply())
            BindSupply(document);
        break;
    case AppMsg::LiveSupplyAttached:
        if (!document)
            break;
        // An attached supply makes its document current only if the page has none. While another
        // document is followed, the message is ignored, and the page switches over with the new
        // document's first frame.
        if (!m_document)
            m_document = document;
        if (document == m_document)
            BindSupply(document);
        break;
    case AppMsg::LiveSupplyDetaching:
    case AppMsg::ImageSetRestarted:
        // A detached supply keeps the document remembered, a restarted image set forgets it.
        // Messages about other documents leave the page as it is.
        if (document && document == m_document)
            Unbind(message.code == AppMsg::ImageSetRestarted);
        break;
    default:
        break;
    }
}

// Only the mark changes: the page stays bound, so OnConnectionRestored can simply switch it back.
void CameraLinkStatusDialog::OnConnectionLost(RealtimeSupply*)
{
    SetConnectionIcon(0);
}

void CameraLinkStatusDialog::OnConnectionRestored(RealtimeSupply*)
{
    SetConnectionIcon(1);
}

void CameraLinkStatusDialog::OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&)
{
    if (!m_hWnd)
        return;
    ShowMeasuredRates(false);
    // The history row is refreshed too, because its time span is worked out from the measured
    // processing rate.
    ShowAveragingAndHistory();
}

void CameraLinkStatusDialog::OnImagerEvent(RealtimeSupply* supply, const ImagerEvent& event)
{
    if (event.code == 0 && supply && supply->GetImageSource())
        SaveSourceSettings(supply->GetImageSource());
}

// Disconnecting takes the supply away from the document and does not touch m_supply here; that is
// left to Unbind, which OnAppMessage calls on LiveSupplyDetaching. In all other cases the setup
// dialog opens.
void CameraLinkStatusDialog::OnConnectDisconnect()
{
    if (m_supply && m_document)
    {
        CWaitCursor wait;
        m_document->SetRealtimeSupply(nullptr);
        return;
    }
    ShowCameraLinkSetupDialog(AfxGetMainWnd());
}

// A failed start or stop is reported to the user and goes no further, so the updates below still
// run and show the state the supply is really in. Hold is updated as well, because it is enabled
// only during acquisition.
void CameraLinkStatusDialog::OnStartStop()
{
    if (!m_supply)
        return;
    try
    {
        CWaitCursor wait;
        if (m_supply->IsAcquiring())
            m_supply->StopAcquisition();
        else
            m_supply->StartAcquisition();
    }
    catch (CException* e)
    {
        ShowError(e);
    }
    RunUpdate(kStartStop, 33580);
    RunUpdate(kHoldResume, 33581);
}

void CameraLinkStatusDialog::OnUpdateStartStop(CCmdUI* cmdUI)
{
    // In automation the user can neither start nor stop. OnAppMessage is not held back by this,
    // since it calls OnStartStop directly.
    cmdUI->Enable(m_supply && !IsAutomationModeActive());
    const bool acquiring = m_supply && m_supply->IsAcquiring();
    cmdUI->SetText((acquiring ? TranslateText("V0009", "Stop") : TranslateText("V0002", "Start")).GetString());
}

void CameraLinkStatusDialog::OnHoldResume()
{
    if (!m_supply)
        return;
    m_supply->SetLive(m_supply->IsLive() ? 0 : 1);
    RunUpdate(kHoldResume, 33581);
}

// The caption reads Resume only while acquiring with the live display held. A stopped supply shows
// a disabled Hold, even if it was held before. Testing acquiring first also covers a null
// m_supply.
void CameraLinkStatusDialog::OnUpdateHoldResume(CCmdUI* cmdUI)
{
    const bool acquiring = m_supply && m_supply->IsAcquiring();
    cmdUI->Enable(acquiring);
    cmdUI->SetText(
        (acquiring && !m_supply->IsLive() ? TranslateText("QV001888", "Resume") : TranslateText("QV001887", "Hold"))
            .GetString());
}

void CameraLinkStatusDialog::OnCameraSettings()
{
    if (!m_supply || !m_supply->GetImageSource())
        return;
    // The double negative means that a master project exists. The message only informs: the
    // control window opens afterwards in any case.
    if (!ProjectManager::Instance().LacksMasterProject())
        AfxMessageBox(TranslateText("QV002979", "This project has a master project: changes in the camera settings "
                                                "will not be remembered."),
                      MB_ICONINFORMATION);
    CWnd* main = AfxGetMainWnd();
    m_supply->GetImageSource()->OpenControlWindow(main ? main->GetSafeHwnd() : nullptr, 1);
}

// The source must have a control window at all. In automation it must also report that the control
// command is enabled, so a source can allow its window there or refuse it.
void CameraLinkStatusDialog::OnUpdateCameraSettings(CCmdUI* cmdUI)
{
    ThermoImageSource* source = m_supply ? m_supply->GetImageSource() : nullptr;
    bool enabled = source && GetSourceBoolProperty(source, e_TISP_HasControlWindow);
    if (enabled && IsAutomationModeActive())
        enabled = GetSourceBoolProperty(source, e_TISP_ControlCommandEnabled);
    cmdUI->Enable(enabled);
}

void CameraLinkStatusDialog::OnAdjust()
{
    if (!m_supply)
        return;
    // The dialog works directly on the bound supply, and the rows are redrawn only after OK.
    CameraLinkAdjustDialog dialog(m_supply, this);
    if (dialog.DoModal() == IDOK)
        RefreshAfterSettings();
}

// Serves the menu command only. The page's Change button does not go through RunUpdate:
// ApplyModeRules sets it from the mode alone, because the button is hidden while there is no
// supply.
void CameraLinkStatusDialog::OnUpdateAdjust(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_supply && !IsAutomationModeActive());
}

// The supply takes the settings even when the page has no window; only the redraw depends on one.
void CameraLinkStatusDialog::ReloadSettings()
{
    if (!m_supply)
        return;
    ReloadCameraLinkSettings(*m_supply);
    if (m_hWnd)
        RefreshAfterSettings();
}

BOOL CameraLinkStatusDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Handles button clicks only. Other notifications and unknown ids go to the base class.
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case kConnect:
            OnConnectDisconnect();
            return TRUE;
        case kStartStop:
            OnStartStop();
            return TRUE;
        case kHoldResume:
            OnHoldResume();
            return TRUE;
        case kControls:
            OnCameraSettings();
            return TRUE;
        case kChange:
            OnAdjust();
            return TRUE;
        default:
            break;
        }
    return CFrontDialog<CClientResizeDlg>::OnCommand(wParam, lParam);
}
} // namespace quarnet
