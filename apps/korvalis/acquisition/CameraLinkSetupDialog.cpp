/*
 * Runs the modal dialog that picks a camera driver, connects a source and starts a live supply
 * with the chosen rates. Selecting a driver creates a source from its factory and tries the stored
 * settings at once. Connect and Configure then act on that same m_source, and
 * RefreshConnectionStatus redraws the state after each of these steps. Start saves the settings,
 * closes a file-based document and hands the source to the new supply. Until that hand-over the
 * dialog owns the source, and its destructor destroys it. While a master project exists, the
 * driver controls are disabled.
 */
#include "korvalis/acquisition/CameraLinkSetupDialog.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/TranslatorCSV.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/RealtimeSource.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"

#include <mutex>

namespace quarnet
{
namespace
{
const char kMasterArea[] = "Master";
// The camera state that the auto-recovery mirrors in the system log.
constexpr unsigned kCameraStateBit = 2;

// Registers the dialog layout in code, once per process however many dialogs are created. It has
// to happen before DoModal looks the template up by its IDD, so the constructor calls it.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CameraLinkSetupDialog;
            // The rate edits lack ES_NUMBER because rates may have decimals. Only the history
            // length, a whole number of frames, adds it, together with UDS_SETBUDDYINT so that the
            // spin button writes the edit itself.
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            constexpr DWORD list = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV001933_Acquisition Setup",
                    0,
                    0,
                    236,
                    210,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::kCameraGroup, "QV001617_Camera", 7, 4, 222, 68, BS_GROUPBOX},
                        {"Static", D::kMasterNote,
                         "QV002978_Camera connection settings are configured in the master project.", 14, 16, 208, 16,
                         0},
                        {"ComboBox", D::kDrivers, "", 14, 34, 140, 100, list | CBS_SORT},
                        {"Button", D::kConnect, "**(QV001575_Connect) ...", 160, 33, 62, 14, WS_TABSTOP},
                        {"Static", D::kStatus, "", 14, 54, 140, 12, 0},
                        {"Button", D::kConfigure, "**(QV001608_Configure) ...", 160, 51, 62, 14, WS_TABSTOP},
                        {"Static", 0xffff, "QV001934_Acquisition parameters", 7, 78, 222, 8, 0},
                        {"Static", 0xffff, "**(QV001405_Frame rate):", 14, 93, 64, 8, 0},
                        {"Edit", D::IDC_FRAME_RATE, "", 80, 91, 50, 14, edit},
                        {"msctls_updown32", D::IDC_FRAME_RATE_SPIN, "", 130, 91, 10, 14, spin},
                        {"ComboBox", D::IDC_FRAME_RATE_UNIT, "", 144, 91, 62, 80, list},
                        {"Button", D::IDC_MORE, "+", 210, 91, 14, 14, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", 0xffff, "**(QV002398_Processing rate):", 14, 111, 64, 8, 0},
                        {"Edit", D::IDC_PROCESSING_RATE, "", 80, 109, 50, 14, edit},
                        {"msctls_updown32", D::IDC_PROCESSING_RATE_SPIN, "", 130, 109, 10, 14, spin},
                        {"ComboBox", D::IDC_PROCESSING_RATE_UNIT, "", 144, 109, 62, 80, list},
                        {"Static", D::IDC_AVERAGING_LABEL, "QV001273_Averaging:", 14, 129, 64, 8, 0},
                        {"ComboBox", D::IDC_AVERAGING, "", 80, 127, 50, 80, list},
                        {"Static", D::IDC_AVERAGING_FRAMES, "QV001610_frames", 134, 129, 40, 8, 0},
                        {"Static", 0xffff, "QV000885_History", 7, 147, 60, 8, 0},
                        {"Edit", D::IDC_BUFFER_LENGTH, "", 80, 145, 50, 14, edit | ES_NUMBER},
                        {"msctls_updown32", D::IDC_BUFFER_LENGTH_SPIN, "", 130, 145, 10, 14,
                         spin | UDS_SETBUDDYINT | UDS_NOTHOUSANDS},
                        {"Static", D::IDC_BUFFER_DURATION, "", 144, 147, 80, 8, 0},
                        {"Static", 0xffff, "QV001935_The frames of the history are kept in memory.", 14, 163, 210, 8,
                         0},
                        {"Button", IDOK, "V0002_Start", 124, 189, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 179, 189, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Gives an empty text both when the source does not answer and when the answer is not a string.
// The text is taken before VariantClear, which frees the BSTR.
CString SourceText(ThermoImageSource* source, e_ThermoImageSourceProperty id)
{
    VARIANT answer;
    VariantInit(&answer);
    CString text;
    if (source->GetInfo(id, &answer) && answer.vt == VT_BSTR)
        text = com::StringFromBstr(answer.bstrVal);
    VariantClear(&answer);
    return text;
}

// Tells whether the property exists at all: unlike SourceText, it counts an empty string as an
// answer and refuses only a failed call or VT_EMPTY.
bool SourceAnswers(ThermoImageSource* source, e_ThermoImageSourceProperty id)
{
    VARIANT answer;
    VariantInit(&answer);
    const bool answered = source->GetInfo(id, &answer) != 0 && answer.vt != VT_EMPTY;
    VariantClear(&answer);
    return answered;
}
} // namespace

void ShowCameraLinkSetupDialog(CWnd* parent)
{
    CameraLinkSetupDialog dialog(parent);
    dialog.DoModal();
}

CameraLinkSetupDialog::CameraLinkSetupDialog(CWnd* parent) : CameraLinkDialogCommonBase(IDD, parent)
{
    RegisterTemplate();
}

// Covers Cancel and failed starts, where the source was not handed over. After a successful start
// m_source is null and nothing is destroyed.
CameraLinkSetupDialog::~CameraLinkSetupDialog()
{
    DestroySource();
}

void CameraLinkSetupDialog::DestroySource()
{
    if (m_source)
        Destroy(m_source);
}

BOOL CameraLinkSetupDialog::OnInitDialog()
{
    m_drivers.SubclassDlgItem(kDrivers, this);
    CameraLinkDialogCommonBase::OnInitDialog();
    SetDlgItemText(
        kMasterNote,
        TranslateText("QV002978", "Camera connection settings are configured in the master project.").GetString());
    WindowCollapser& collapser = GetCollapser();
    // The note's band only: the driver list's row (with Connect) and the status row (with
    // Configure) stay whatever is collapsed, and Configure is shown or hidden by itself.
    collapser.AddArea(kMasterArea, kMasterNote);
    ProjectManager& projects = ProjectManager::Instance();
    // The note explains why the driver controls are disabled, so it shows under the same condition
    // that RefreshConnectionStatus uses to disable them.
    collapser.ShowArea(kMasterArea, !projects.LacksMasterProject());

    CameraLinkSettings settings;
    {
        CWaitCursor wait;
        projects.AppendProjectToWindowTitle(this, true);
        CenterWindow();
        settings.Load();
    }
    // Filling the list also selects a driver, creates its source and tries to connect it, so
    // opening the dialog may already open the camera. With no driver at all the dialog ends before
    // the other controls are filled.
    if (!FillDriverList(settings.DriverId))
    {
        AfxMessageBox("No frame sources!", MB_ICONERROR);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The acquisition row is filled first because the limit of the processing rate comes from the
    // acquisition rate the dialog shows.
    SetupRateRow(kAcquisitionRow, settings.FrameRate, settings.FrameRateUnit);
    SetupRateRow(kProcessingRow, settings.ProcessingFrameRate, settings.ProcessingFrameRateUnit);
    FillAveragingList(settings.FramesToAverage);
    SetupBufferSpin(settings.BufferLengthInFrames);
    // Needs both rate rows and the averaging list filled, since it decides from the processing
    // values whether the "More" area opens.
    SyncMoreArea();
    ShowBufferDuration(settings.BufferLengthInFrames, settings.ProcessingFrameRate, settings.ProcessingFrameRateUnit);
    collapser.Layout();
    return TRUE;
}

// Fills the sorted list and restores the stored driver, or takes the first entry when that driver
// is no longer offered. Returns false only when the list stays empty.
bool CameraLinkSetupDialog::FillDriverList(const CString& driverId)
{
    m_drivers.ResetContent();
    int selected = -1;
    for (ThermoImageSourceFactory* factory : RealtimeFactory::Instance().GetSourceFactories())
    {
        CString text = factory->GetDisplayName();
        const bool multi = factory->GetName() == "Multi";
        // A leading tab sorts the camera group first.
        if (multi)
            text = "\t" + text;
        const int index = m_drivers.AddString(text.GetString());
        if (index < 0)
            continue;
        if (multi)
            m_drivers.SetSeparator(0);
        // The entry carries the bare factory pointer, which SelectedFactory casts back. The list
        // does not own the factory.
        m_drivers.SetItemData(index, reinterpret_cast<DWORD_PTR>(factory));
        // The list sorts on insertion, so remembered indexes can shift. With the stored driver at
        // 1, a new entry landing at 0 or 1 pushes it to 2, while one landing at 2 leaves it alone.
        // While nothing is selected yet, -1 is below every index and stays.
        if (factory->GetName() == driverId)
            selected = index;
        else if (selected >= index)
            ++selected; // the sorted list put this entry before the selected one
    }
    if (m_drivers.GetCount() == 0)
        return false;
    m_drivers.SetCurSel(selected >= 0 ? selected : 0);
    // SetCurSel sends no CBN_SELCHANGE, so the handler is called directly to create the source for
    // the initial selection.
    OnDriverSelected();
    return true;
}

ThermoImageSourceFactory* CameraLinkSetupDialog::SelectedFactory() const
{
    const int index = m_drivers.GetCurSel();
    return index >= 0 ? reinterpret_cast<ThermoImageSourceFactory*>(m_drivers.GetItemData(index)) : nullptr;
}

void CameraLinkSetupDialog::OnDriverSelected()
{
    ThermoImageSourceFactory* factory = SelectedFactory();
    // Choosing the driver that is already active keeps its source, and with it a running
    // connection. Otherwise the old source is destroyed before the new one is created.
    if (!(m_source && factory && m_source->GetFactory() == factory))
    {
        DestroySource();
        m_source = CreateSourceFromFactory(factory);
        if (m_source)
        {
            // The result is not needed here: RefreshConnectionStatus asks the source itself and
            // shows either the connection or the failed attempt.
            ConnectWithStoredSettings(m_source);
            if (CWnd* button = GetDlgItem(kConnect))
                button->EnableWindow(TRUE);
        }
    }
    RefreshConnectionStatus();
}

void CameraLinkSetupDialog::OnConnect()
{
    if (!m_source)
        return;
    bool connected = false;
    // A source that is disconnected but remembers an earlier attempt is first retried silently
    // with the stored settings. A connected source skips this, so "Reconnect" goes straight to the
    // interactive choice.
    if (!m_source->IsConnected() && SourceAnswers(m_source, e_TISP_LastAttemptName))
        connected = ConnectWithStoredSettings(m_source);
    if (!connected)
    {
        // Settings are stored only once the source is really connected, so a cancelled or failed
        // choice does not replace the last working ones.
        if (m_source->ConnectInteractive(GetSafeHwnd()) && m_source->IsConnected())
            SaveSourceSettings(m_source);
    }
    RefreshConnectionStatus();
}

void CameraLinkSetupDialog::OnConfigure()
{
    if (!m_source)
        return;
    m_source->ShowSetupDialog(GetSafeHwnd());
    RefreshConnectionStatus();
}

// Derives button text, status line and the visibility of Configure from the current source on each
// call, starting from the "not connected" values. Anything that may change the connection must
// therefore be followed by a call to it.
void CameraLinkSetupDialog::RefreshConnectionStatus()
{
    if (!m_hWnd)
        return;
    CString button = TranslateText("**(QV001575_Connect) ...");
    CString status = TranslateText("QV001884", "Not connected to a camera.");
    bool configurable = false;
    if (m_source && m_source->IsConnected())
    {
        button = TranslateText("**(QV001600_Reconnect) ...");
        status = TranslateText("QV000131", "Connected.");
        const CString name = SourceText(m_source, e_TISP_ConnectedName);
        if (!name.IsEmpty())
            status = TranslateText("QV001885", "Connected to:") + " " + name;
        configurable = GetSourceBoolProperty(m_source, e_TISP_HasSetupDialog);
    }
    else if (m_source)
    {
        // Without a recorded attempt the plain "Not connected" text stays, so a source that was
        // never tried is not reported as failed.
        const CString attempt = SourceText(m_source, e_TISP_LastAttemptName);
        if (!attempt.IsEmpty())
            status = TranslateText("QV001886", "FAILED:") + " " + attempt;
    }
    SetDlgItemText(kConnect, button.GetString());
    SetDlgItemText(kStatus, status.GetString());
    if (CWnd* configure = GetDlgItem(kConfigure))
        configure->ShowWindow(configurable ? SW_SHOW : SW_HIDE);
    // Showing or hiding Configure comes first, so that the layout works with its new state.
    GetCollapser().Layout();

    const bool own = ProjectManager::Instance().LacksMasterProject();
    for (int id : {static_cast<int>(kDrivers), static_cast<int>(kConnect), static_cast<int>(kConfigure)})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(own ? TRUE : FALSE);
}

// Adds the driver to what the base reads from its controls. With no driver selected, the DriverId
// passed in is kept.
bool CameraLinkSetupDialog::ReadSettings(CameraLinkSettings& settings)
{
    if (!CameraLinkDialogCommonBase::ReadSettings(settings))
        return false;
    if (ThermoImageSourceFactory* factory = SelectedFactory())
        settings.DriverId = factory->GetName();
    return true;
}

bool CameraLinkSetupDialog::ApplyAndConnect()
{
    CameraLinkSettings settings;
    // Loading first gives every value a stored starting point before the controls overwrite what
    // they show.
    settings.Load();
    if (!ReadSettings(settings))
        return false;
    // Saved before anything that can fail, so the chosen values are kept even when closing the
    // document is refused or the supply cannot be created.
    settings.Save();
    if (m_source && m_source->IsConnected())
        SaveSourceSettings(m_source);

    // Only a file-based document has to be closed first. If Close returns false, the start is
    // abandoned and the dialog stays open.
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        if (document->GetImageSequence()->IsFileBased())
        {
            ThermoDocFileCommands commands(document);
            if (!commands.Close())
                return false;
        }

    // The dialog takes no input while the supply is being created, so Start cannot be pressed a
    // second time. Both ways out enable it again, the failing one before the error is reported.
    EnableWindow(FALSE);
    try
    {
        RealtimeSupplySettings supply;
        FillSupplySettings(settings, m_source, supply);
        {
            CWaitCursor wait;
            CreateRealtimeSupply(supply);
        }
        // Must follow the successful creation directly: with the pointer still set, the destructor
        // would destroy a source that the supply is using.
        m_source = nullptr; // the supply's now
        EnableWindow(TRUE);
        return true;
    }
    catch (CException* e)
    {
        EnableWindow(TRUE);
        e->ReportError(MB_ICONEXCLAMATION);
        // Exceptions of this kind are caught by pointer and have to release themselves through
        // Delete.
        e->Delete();
        return false;
    }
}

// Clears the camera state in the system log before each attempt, so that an earlier failure does
// not linger. The dialog closes only when the start succeeded; otherwise the user can correct the
// values and try again.
void CameraLinkSetupDialog::OnOK()
{
    SystemLog::Instance().ClearStateBits(kCameraStateBit);
    if (ApplyAndConnect())
        CameraLinkDialogCommonBase::OnOK();
}

// Handles the three driver controls here and passes everything else on, including Start, Cancel
// and the rate controls, whose handlers sit in the base's message map. The notification code is
// checked too, because a combo box also sends WM_COMMAND for focus changes and for opening its
// list.
BOOL CameraLinkSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kDrivers && code == CBN_SELCHANGE)
    {
        OnDriverSelected();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kConnect)
    {
        OnConnect();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kConfigure)
    {
        OnConfigure();
        return TRUE;
    }
    return CameraLinkDialogCommonBase::OnCommand(wParam, lParam);
}
} // namespace quarnet
