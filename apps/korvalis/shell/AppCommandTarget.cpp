/*
 * Answers the application-wide commands through the message map at the end, which ties each
 * command id to a handler that acts and to an update handler that enables or checks its menu and
 * toolbar items. The small predicates at the top feed both sides. Apart from the two pointers to
 * the app and the frame, the object keeps no state: document, camera supply, panes and automation
 * are looked up again on every call, so an answer follows the program's current state. The process
 * control object is asked for with HasInstance before Instance, and its absence counts as nothing
 * running and no device in use.
 */
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/ApplicationInfo.h"

#include "afx/Cursor.h"
#include "afx/MDIChildWnd.h"
#include "afx/MessageBox.h"
#include "basalt/LanguageManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/AboutWindow.h"
#include "basalt_desk/DialogLanguage.h"
#include "basalt_desk/ModuleReloader.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "com/ErrorInfo.h"
#include "feedcore/DAQSetupDialog.h"
#include "feedcore/PTZSetupDialog.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PreloadImage.h"
#include "kalo_desk/DynamicEmissivityUI.h"
#include "korvalis/acquisition/CameraLinkSetupDialog.h"
#include "korvalis/acquisition/CameraLinkStatisticsDialog.h"
#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/ImageRecomposerSetupDialog.h"
#include "korvalis/acquisition/ImageRecorderDialog.h"
#include "korvalis/automation/AutoStartDialog.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/KorvPTZSetupProvisioning.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectDialog.h"
#include "korvalis/automation/ProjectLoadingDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/SuperFrameCreateDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeTrendUI.h"
#include "korvalis/reports/ExportDrawing.h"
#include "korvalis/reports/HtmlReport.h"
#include "korvalis/reports/ReportJob.h"
#include "korvalis/reports/WordConnection.h"
#include "korvalis/shell/ChangePasswordDialog.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/PasswordLockDialog.h"
#include "korvalis/shell/ProgramLaunchers.h"
#include "korvalis/shell/ProgramPassword.h"
#include "korvalis/shell/ToolsPanel.h"
#include "omnikit/DialogBatchOpen.h"
#include "shell/ShellExecute.h"
#include "xtp/DockingPane.h"

#include <cstdint>

namespace quarnet
{
// Either pointer may be null. A null app reads as no document and no analysis mode, and a null
// frame reads as having no panes.
AppCommandTarget::AppCommandTarget(KorvalisApp* app, CMainFrame* frame) : m_app(app), m_frame(frame) {}

AppCommandTarget::~AppCommandTarget() = default;

// Asks the app each time and caches nothing, so a document that is opened or closed is noticed at
// the next call. Being virtual, it also lets a subclass supply another document, and HasDocument
// and the camera commands follow that answer.
ThermoDoc* AppCommandTarget::GetDocument() const
{
    return m_app ? m_app->GetThermoDoc() : nullptr;
}

bool AppCommandTarget::HasDocument() const
{
    return GetDocument() != nullptr;
}

// Without an app the answer is false, which also makes CanOpenImages false.
bool AppCommandTarget::IsAnalysisMode() const
{
    return m_app && m_app->GetApplicationMode().GetMode() == CApplicationMode::Analysis;
}

bool AppCommandTarget::IsAutomationRunning() const
{
    // HasInstance must come first: it answers the question without reaching Instance() when there
    // is no process control object. IsAutomationModeActive, which the language and settings rules
    // use, is a separate test and not interchangeable with this one.
    return ProcessControlMode::HasInstance() && ProcessControlMode::Instance().IsRunning();
}

bool AppCommandTarget::CanOpenImages() const
{
    return IsAnalysisMode() && !IsAutomationRunning();
}

DialogTemperatureScale* AppCommandTarget::GetScalePane() const
{
    // The dynamic_cast gives null both when the pane holds no window and when it holds one of
    // another class, so callers have one null check to make.
    return m_frame
               ? dynamic_cast<DialogTemperatureScale*>(m_frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale))
               : nullptr;
}

void AppCommandTarget::OnPalette()
{
    // OnUpdateDocument already disables the item without a document; this check covers a command
    // that arrives without passing that rule.
    if (!HasDocument())
        return;
    if (DialogTemperatureScale* pane = GetScalePane())
        pane->ShowPaletteDialog();
}

void AppCommandTarget::OnIsotherms()
{
    if (!HasDocument())
        return;
    if (DialogTemperatureScale* pane = GetScalePane())
        pane->ShowIsothermsDialog();
}

// Catches nothing itself: a _com_error from any of these steps travels up to Launch, which reports
// it. The local reference is dropped when the method returns.
void AppCommandTarget::LaunchCalibrationProgram()
{
    CRefcountPtr<OutsideApplication> program;
    ApplicationBrunor::Create(program);
    program->SetVisible();
    program->Activate();
}

// Takes the same steps as LaunchCalibrationProgram and likewise leaves errors to Launch.
void AppCommandTarget::LaunchDaqTestPanel()
{
    CRefcountPtr<OutsideApplication> program;
    PellicorApplication::Create(program);
    program->SetVisible();
    program->Activate();
}

void AppCommandTarget::OnExplore()
{
    OlvexLauncher::Instance().StartOrActivate();
}

// Turns the integer flag into a bool. It gates the picture export command alone; the multi-page
// report and the report page are enabled without asking it.
bool AppCommandTarget::IsWordUsable() const
{
    return IsWordProcessorUsable() != 0;
}

void AppCommandTarget::OnPictureExport()
{
    PopupToolsPanelPage(ToolsPanel::pagePictureExport);
}

void AppCommandTarget::OnMultiPageReport()
{
    RunMultiPageReport();
}

void AppCommandTarget::OnAcquisitionProject()
{
    ProjectDialog dialog(m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnAutostart()
{
    AutoStartDialog dialog(m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnCameraOptics()
{
    PopupToolsPanelPage(ToolsPanel::pageOptics);
}

void AppCommandTarget::OnAbout()
{
    if (!m_app)
        return;
    CAboutWindow::Create(m_app->GetProductInformation(), 0, nullptr);
}

// The argument of ActivateNextPane is the direction: false steps forward here, true steps back in
// OnPreviousPane.
void AppCommandTarget::OnNextPane()
{
    if (m_frame)
        m_frame->ActivateNextPane(false);
}

void AppCommandTarget::OnPreviousPane()
{
    if (m_frame)
        m_frame->ActivateNextPane(true);
}

void AppCommandTarget::OnUpdatePaneCycle(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_frame != nullptr);
}

void AppCommandTarget::OnFileOpen()
{
    if (m_app)
        m_app->OnFileOpen();
}

void AppCommandTarget::OnUpdateFileOpen(CCmdUI* pCmdUI)
{
    // While images cannot be opened, a saved image on show can still be looked at through Open.
    ThermoDoc* doc = GetDocument();
    // With automation running, a saved image gives false || true and Open stays enabled, while an
    // unsaved one gives false || false. The doc test comes first so that IsUnsavedImage is not
    // called on null.
    pCmdUI->Enable(CanOpenImages() || (doc && !doc->IsUnsavedImage()));
}

void AppCommandTarget::OnFileSearch()
{
    // Repeats the rule of OnUpdateCanOpen and makes sure there is an app, which OpenSearchedFiles
    // relies on.
    if (!CanOpenImages() || !m_app)
        return;
    CString filter;
    int allSupported = 0;
    // Fills both the filter and allSupported; the dialog takes them as a pair, so they must come
    // from the same call.
    BuildOpenFileFilter(OpenInfraredImages, filter, allSupported);
    CDialogBatchOpen dialog(filter, allSupported, m_frame);
    if (dialog.DoModal() != IDOK)
        return;
    OpenSearchedFiles(dialog.GetFiles());
}

// Needs a non-null m_app, which OnFileSearch checks before calling. All files are loaded first and
// handed over in a single call, so the app receives one list and not a series of separate opens.
void AppCommandTarget::OpenSearchedFiles(const std::vector<CString>& paths)
{
    // The frame serves as the progress display through its IUserInfo base. A null frame stays null
    // in the conversion, and loading then goes on without progress.
    IUserInfo* progress = m_frame;
    if (progress)
        progress->BeginProgress(TranslateText("S0072", "Buffering"), 0, 100);
    KorvalisApp::ImageList images;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        // A file that yields no image is skipped without a message, so the list can be shorter
        // than paths.
        if (CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(paths[i]))
            images.push_back(image);
        // Counts the files before the current one: four files report 0, 25, 50 and 75. The
        // division cannot meet a zero size, because the loop body does not run for an empty list.
        if (progress)
            progress->SetProgress(static_cast<int>(static_cast<double>(i) * 100.0 / static_cast<double>(paths.size())));
    }
    // The loop stops short of the end, at 75 for four files, so the full value is set here. It is
    // also reached with an empty list, where the loop reports nothing.
    if (progress)
        progress->SetProgress(100);
    // If no file could be loaded, the app is not called and whatever is open stays as it is.
    if (!images.empty())
        m_app->OpenImageList(images);
}

void AppCommandTarget::OnUpdateCanOpen(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanOpenImages());
}

// Passes the same restart reloader as OnReapplyLanguage, which goes straight to the update without
// this dialog.
void AppCommandTarget::OnLanguage()
{
    CDialogLanguage dialog(&CModuleReloader::ForRestart(), m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnReapplyLanguage()
{
    UpdateCurrentLanguageUI(&CModuleReloader::ForRestart(), m_frame);
}

void AppCommandTarget::OnUpdateLanguage(CCmdUI* pCmdUI)
{
    // A single language leaves nothing to choose, so the count must be at least two.
    pCmdUI->Enable(CLanguageManager::Instance().GetLanguages().size() > 1 && !IsAutomationModeActive());
}

void AppCommandTarget::OnUpdateReapplyLanguage(CCmdUI* pCmdUI)
{
    const CLanguageManager& languages = CLanguageManager::Instance();
    // Offered only when the active language differs from the default one.
    pCmdUI->Enable(languages.GetActiveLanguage() != languages.GetDefaultLanguage() && !IsAutomationModeActive());
}

// Uses GetExportInfo purely as a test of whether the active child can be exported; the info it
// fills is thrown away.
void AppCommandTarget::OnUpdateExport(CCmdUI* pCmdUI)
{
    ExportInfo info;
    // A frame object can exist before its window does or after it is gone, so the handle is tested
    // as well before the active child is requested. OnExport applies the same guard.
    pCmdUI->Enable(m_frame && m_frame->m_hWnd && GetExportInfo(m_frame->MDIGetActive(), info));
}

void AppCommandTarget::OnExport()
{
    if (m_frame && m_frame->m_hWnd)
        ExportDrawing(m_frame->MDIGetActive());
}

void AppCommandTarget::OnUpdatePictureExport(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasDocument() && IsAnalysisMode() && IsWordUsable());
}

// Works from the manager's current state and not from a remembered flag, so it stays right when
// the user closes the pane by other means.
void AppCommandTarget::TogglePane(int id)
{
    if (!m_frame)
        return;
    CXTPDockingPaneManager& manager = m_frame->GetPanes().GetManager();
    if (manager.IsPaneClosed(id))
        manager.ShowPane(id, FALSE);
    else
        manager.ClosePane(id);
}

void AppCommandTarget::OnAutomationPanel()
{
    TogglePane(MainFramePanes::paneAutomation);
}

void AppCommandTarget::OnUpdateAutomationPanel(CCmdUI* pCmdUI)
{
    if (!m_frame)
    {
        pCmdUI->Enable(FALSE);
        return;
    }
    CXTPDockingPaneManager& manager = m_frame->GetPanes().GetManager();
    const CXTPDockingPane* pane = manager.FindPane(MainFramePanes::paneAutomation);
    // A pane marked as not closable disables the command altogether, since toggling it would close
    // it. A pane that is not found counts as closable.
    const bool noClose = pane && (pane->GetOptions() & MainFramePanes::kOptionNoClose);
    const bool closed = manager.IsPaneClosed(MainFramePanes::paneAutomation) != FALSE;
    // A closed pane with nothing to show is not opened.
    const auto* panel =
        dynamic_cast<const ProcessControlPanel*>(m_frame->GetPanes().GetFixedWindow(MainFramePanes::paneAutomation));
    // The second condition blocks opening, not closing: closed with all panes hidden gives a
    // disabled item, but open with all panes hidden stays enabled so that it can still be closed.
    // A window that is no ProcessControlPanel blocks nothing.
    pCmdUI->Enable(!noClose && !(closed && panel && panel->AreAllPanesHidden()));
    pCmdUI->SetCheck(closed ? 0 : 1);
}

void AppCommandTarget::OnMessagesWindow()
{
    TogglePane(MainFramePanes::paneMessages);
}

// Sets just the check mark and leaves enabling alone. Without a frame the pane reads as closed,
// and TogglePane then does nothing.
void AppCommandTarget::OnUpdateMessagesWindow(CCmdUI* pCmdUI)
{
    const bool closed = !m_frame || m_frame->GetPanes().GetManager().IsPaneClosed(MainFramePanes::paneMessages);
    pCmdUI->SetCheck(closed ? 0 : 1);
}

void AppCommandTarget::OnLogFiles()
{
    CWaitCursor wait;
    const CString folder = SystemLog::GetLogsFolder();
    // ShellExecute reports success with a value above 32 that is not a real handle, so it is
    // compared as a number: 2, file not found, leads to the message, while 33 counts as opened.
    if (reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", folder, nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
    {
        CString text;
        // Format takes variable arguments, so the folder is passed as a plain character pointer
        // through GetString and not as a CString object.
        text.Format("The folder of the log files cannot be opened:\n%s", folder.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

void AppCommandTarget::OnReportPage()
{
    if (!HasDocument())
        return;
    HtmlReport().Run();
}

void AppCommandTarget::OnAdaptiveEmissivity()
{
    CDynamicEmissivityUI::Manage(m_frame);
}

void AppCommandTarget::OnUpdateCameraConnect(CCmdUI* pCmdUI)
{
    ThermoDoc* doc = GetDocument();
    // A missing document does not prevent connecting; only a camera supply that is already present
    // does.
    pCmdUI->Enable(!doc || !doc->GetRealtimeSupply());
}

void AppCommandTarget::OnCameraDisconnect()
{
    ThermoDoc* doc = GetDocument();
    if (!doc || !doc->GetRealtimeSupply())
        return;
    CWaitCursor wait;
    // A null supply is what the camera update rules read as no camera, so Connect becomes
    // available and Disconnect and Statistics are disabled.
    doc->SetRealtimeSupply(nullptr);
}

// Adds a condition that OnCameraDisconnect does not test: the camera is not offered for
// disconnection while an automation runs.
void AppCommandTarget::OnUpdateCameraDisconnect(CCmdUI* pCmdUI)
{
    ThermoDoc* doc = GetDocument();
    pCmdUI->Enable(doc && doc->GetRealtimeSupply() && !IsAutomationRunning());
}

void AppCommandTarget::OnCameraStatistics()
{
    ThermoDoc* doc = GetDocument();
    if (!doc || !doc->GetRealtimeSupply())
        return;
    CameraLinkStatisticsDialog dialog(doc->GetRealtimeSupply(), AfxGetMainWnd());
    dialog.DoModal();
}

// The command is enabled at all times, so the recorder function can be called with a null
// document.
void AppCommandTarget::OnRecordImages()
{
    OnImageRecorderCommand(GetDocument());
}

void AppCommandTarget::OnCameraConnect()
{
    ShowCameraLinkSetupDialog(AfxGetMainWnd());
}

namespace
{
// Finds the page afresh for each command and update, in two steps that can each fail: the tools
// pane may hold no ToolsPanel, and the panel may have no status page. Both end in null, which the
// two callers check.
CameraLinkStatusDialog* CameraStatusPage(CMainFrame* frame)
{
    auto* panel =
        frame ? dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools)) : nullptr;
    return panel ? panel->GetCameraLinkStatusDialog() : nullptr;
}
} // namespace

// One handler serves four ids, told apart by the id that ON_COMMAND_EX passes in. Returning TRUE
// ends the routing, so a command is treated as handled even when there is no page to act on it.
BOOL AppCommandTarget::OnCameraStatusCommand(UINT id)
{
    CameraLinkStatusDialog* page = CameraStatusPage(m_frame);
    if (!page)
        return TRUE;
    switch (id)
    {
    case cmdStartStop:
        page->OnStartStop();
        break;
    case cmdHoldResume:
        page->OnHoldResume();
        break;
    case cmdCameraControls:
        page->OnCameraSettings();
        break;
    case cmdCameraChange:
        page->OnAdjust();
        break;
    default:
        break;
    }
    return TRUE;
}

// Mirrors the switch in OnCameraStatusCommand and lets the page decide the state of each item. A
// new camera command needs a case in both switches as well as its two map entries.
void AppCommandTarget::OnUpdateCameraStatusCommand(CCmdUI* pCmdUI)
{
    CameraLinkStatusDialog* page = CameraStatusPage(m_frame);
    if (!page)
    {
        // Without this the item could look usable although OnCameraStatusCommand would do nothing.
        pCmdUI->Enable(FALSE);
        return;
    }
    switch (pCmdUI->m_nID)
    {
    case cmdStartStop:
        page->OnUpdateStartStop(pCmdUI);
        break;
    case cmdHoldResume:
        page->OnUpdateHoldResume(pCmdUI);
        break;
    case cmdCameraControls:
        page->OnUpdateCameraSettings(pCmdUI);
        break;
    case cmdCameraChange:
        page->OnUpdateAdjust(pCmdUI);
        break;
    default:
        break;
    }
}

// Matches the check in OnCameraStatistics, whose dialog is built on the supply.
void AppCommandTarget::OnUpdateSupply(CCmdUI* pCmdUI)
{
    ThermoDoc* doc = GetDocument();
    pCmdUI->Enable(doc && doc->GetRealtimeSupply());
}

void AppCommandTarget::OnSaveProject()
{
    ProjectManager::Instance().Save();
}

void AppCommandTarget::OnUpdateSaveProject(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(ProjectManager::Instance().IsModified());
}

void AppCommandTarget::OnAutomationMode()
{
    ProcessControlSetupDialog dialog(m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnUpdateAutomationMode(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanOpenAutomationSetup());
}

void AppCommandTarget::OnDaqConfiguration()
{
    // The device's configuration is not changed under a part that holds it.
    if (ProcessControlMode::HasInstance() && ProcessControlMode::Instance().IsDAQDeviceInUse())
        return;
    ProjectManager& projects = ProjectManager::Instance();
    // A single blank goes in as the title, and Mid(1) drops the first character of the result, so
    // the dialog's title does not begin with it. If nothing follows the blank, Mid(1) yields an
    // empty string.
    const CString title = projects.AppendProjectToTitle(" ", true).Mid(1);
    DAQSetupDialog dialog(projects.GetMasterSection("DAQ"), title, projects.LacksMasterProject(), m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnUpdateDaqConfiguration(CCmdUI* pCmdUI)
{
    // The same test as in OnDaqConfiguration, inverted: without a process control object nothing
    // holds the device and the setup may be opened.
    pCmdUI->Enable(!ProcessControlMode::HasInstance() || !ProcessControlMode::Instance().IsDAQDeviceInUse());
}

void AppCommandTarget::OnPtzConfiguration()
{
    if (ProcessControlMode::HasInstance() && ProcessControlMode::Instance().IsPTZDeviceInUse())
        return;
    ProjectManager& projects = ProjectManager::Instance();
    const CString title = projects.AppendProjectToTitle(" ", true).Mid(1);
    // Read once because it serves twice, as an argument of the dialog and as the condition for the
    // message below.
    const bool lacksMaster = projects.LacksMasterProject();
    // The dialog receives the address of this object, so it is declared first and thereby
    // destroyed after the dialog.
    KorvPTZSetupProvisioning provisioning;
    PTZSetupDialog dialog(projects.GetMasterSection("PTZ"), title, lacksMaster, &provisioning, m_frame);
    // Has to come before DoModal, which does not return until the dialog is closed.
    if (!lacksMaster)
        dialog.ShowMessage(TranslateText("QV002977", "Configured in the master project."));
    dialog.DoModal();
}

void AppCommandTarget::OnUpdatePtzConfiguration(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!ProcessControlMode::HasInstance() || !ProcessControlMode::Instance().IsPTZDeviceInUse());
}

void AppCommandTarget::OnProjectLoading()
{
    ProjectLoadingDialog dialog(m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnUpdateProjectLoading(CCmdUI* pCmdUI)
{
    // Without a process control object both tests pass: nothing runs and canStart is true, so the
    // command is enabled. With one, an idle automation that cannot start still disables it.
    const bool canStart = !ProcessControlMode::HasInstance() || ProcessControlMode::Instance().CanStart();
    pCmdUI->Enable(!IsAutomationRunning() && canStart);
}

// Calling through the member pointer still dispatches virtually, so a subclass that overrides a
// launcher has its own version run. Only _com_error is handled; any other exception passes through
// to the caller.
void AppCommandTarget::Launch(void (AppCommandTarget::*launcher)(), const char* firstLine)
{
    try
    {
        // Declared inside the try block so that unwinding restores the normal cursor before the
        // handler shows its message box.
        CWaitCursor wait;
        (this->*launcher)();
    }
    catch (const _com_error& error)
    {
        const _bstr_t description = error.Description();
        CString text(firstLine);
        text += "\n";
        // The description can be empty when the failing object supplied no error information; the
        // text for the error code is used then. The user sees firstLine, a line break and one of
        // the two.
        text += description.length() ? CString(static_cast<const char*>(description)) : CString(error.ErrorMessage());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    }
}

void AppCommandTarget::OnCalibrateCamera()
{
    Launch(&AppCommandTarget::LaunchCalibrationProgram, "Calibrate program cannot start.");
}

void AppCommandTarget::OnDaqTestPanel()
{
    // The question is asked only while an automation runs, since && skips the message box
    // otherwise. Any answer but Yes leaves the program unstarted.
    if (IsAutomationRunning() &&
        AfxMessageBox(
            TranslateText("QV001774",
                          "Pellicor may influence performance of the DAQ device used in Automation Mode. Run it?"),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Launch(&AppCommandTarget::LaunchDaqTestPanel, "Pellicor program cannot start.");
}

void AppCommandTarget::OnSubtraction()
{
    if (m_app)
        m_app->NewSubtraction();
}

void AppCommandTarget::OnComposition()
{
    if (m_app)
        m_app->NewComposition();
}

void AppCommandTarget::OnShowAll()
{
    if (m_frame)
        m_frame->ShowAllWindows();
}

void AppCommandTarget::OnIconizeAll()
{
    if (m_frame)
        m_frame->IconizeAllWindows();
}

void AppCommandTarget::OnCloseAll()
{
    if (m_frame)
        m_frame->CloseDocumentWindow();
}

// Virtual so that a subclass can answer in place of the program-wide password test; OnUpdateLock
// goes through it.
bool AppCommandTarget::IsLockPasswordSet() const
{
    return IsProgramPasswordSet();
}

void AppCommandTarget::OnLock()
{
    RunPasswordLockDialog();
}

// Enabled at all times, unlike Lock, so it can be reached while no password is set yet.
void AppCommandTarget::OnChangePassword()
{
    ChangePasswordDialog dialog;
    dialog.DoModal();
}

void AppCommandTarget::OnSuperFrame()
{
    CSuperFrameDialog dialog(m_frame);
    dialog.DoModal();
}

void AppCommandTarget::OnUpdateLock(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsLockPasswordSet());
}

// Tests the automation mode and not a running session, so it is not the opposite of
// IsAutomationRunning. The settings command uses it.
void AppCommandTarget::OnUpdateNoAutomation(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsAutomationModeActive());
}

void AppCommandTarget::OnUpdateDocument(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasDocument());
}

void AppCommandTarget::OnUpdateAnalysis(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsAnalysisMode());
}

void AppCommandTarget::OnUpdateDocumentAnalysis(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasDocument() && IsAnalysisMode());
}

void AppCommandTarget::OnUpdateAlways(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

void AppCommandTarget::OnUpdateNever(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}

// Does nothing without a frame or a trend UI; OnUpdateLiveTrend disables the item in the same
// cases and also asks whether a new trend is possible.
void AppCommandTarget::OnLiveTrend()
{
    if (ThermoProbeTrendUI* trends = m_frame ? m_frame->GetTrendUI() : nullptr)
        trends->NewLiveTrend();
}

void AppCommandTarget::OnUpdateLiveTrend(CCmdUI* pCmdUI)
{
    ThermoProbeTrendUI* trends = m_frame ? m_frame->GetTrendUI() : nullptr;
    pCmdUI->Enable(trends && trends->CanNewLiveTrend());
}

void AppCommandTarget::OnImageComposition()
{
    ShowImageRecomposerSetupDialog(AfxGetMainWnd());
}

void AppCommandTarget::OnUpdateImageComposition(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetActiveImageRecomposer() != nullptr);
}

// Each command id appears twice, once with its action and once with its update rule, and general
// rules such as OnUpdateDocument serve several ids. A new command needs its id in the header's
// enum, a declared handler and both entries here. ON_COMMAND handlers receive no id; the camera
// commands use ON_COMMAND_EX because their shared handler must know which one was chosen.
BEGIN_MESSAGE_MAP(AppCommandTarget, CCmdTarget)
ON_COMMAND(cmdFileOpen, OnFileOpen)
ON_UPDATE_COMMAND_UI(cmdFileOpen, OnUpdateFileOpen)
ON_COMMAND(cmdFileSearch, OnFileSearch)
ON_UPDATE_COMMAND_UI(cmdFileSearch, OnUpdateCanOpen)
ON_COMMAND(cmdExplore, OnExplore)
ON_UPDATE_COMMAND_UI(cmdExplore, OnUpdateAlways)
ON_COMMAND(cmdLanguage, OnLanguage)
ON_UPDATE_COMMAND_UI(cmdLanguage, OnUpdateLanguage)
ON_COMMAND(cmdReapplyLanguage, OnReapplyLanguage)
ON_UPDATE_COMMAND_UI(cmdReapplyLanguage, OnUpdateReapplyLanguage)
ON_COMMAND(cmdExport, OnExport)
ON_UPDATE_COMMAND_UI(cmdExport, OnUpdateExport)
ON_COMMAND(cmdPictureExport, OnPictureExport)
ON_UPDATE_COMMAND_UI(cmdPictureExport, OnUpdatePictureExport)
ON_COMMAND(cmdAutomationPanel, OnAutomationPanel)
ON_UPDATE_COMMAND_UI(cmdAutomationPanel, OnUpdateAutomationPanel)
ON_COMMAND(cmdMessagesWindow, OnMessagesWindow)
ON_UPDATE_COMMAND_UI(cmdMessagesWindow, OnUpdateMessagesWindow)
ON_COMMAND(cmdLogFiles, OnLogFiles)
ON_UPDATE_COMMAND_UI(cmdLogFiles, OnUpdateAlways)
ON_COMMAND(cmdAdaptiveEmissivity, OnAdaptiveEmissivity)
ON_UPDATE_COMMAND_UI(cmdAdaptiveEmissivity, OnUpdateAlways)
ON_COMMAND(cmdCameraOptics, OnCameraOptics)
ON_UPDATE_COMMAND_UI(cmdCameraOptics, OnUpdateAlways)
ON_COMMAND(cmdPalette, OnPalette)
ON_UPDATE_COMMAND_UI(cmdPalette, OnUpdateDocument)
ON_COMMAND(cmdIsotherms, OnIsotherms)
ON_UPDATE_COMMAND_UI(cmdIsotherms, OnUpdateDocument)
ON_COMMAND(cmdCameraConnect, OnCameraConnect)
ON_UPDATE_COMMAND_UI(cmdCameraConnect, OnUpdateCameraConnect)
ON_COMMAND(cmdCameraDisconnect, OnCameraDisconnect)
ON_UPDATE_COMMAND_UI(cmdCameraDisconnect, OnUpdateCameraDisconnect)
// The camera status page's commands act on the page of the camera pane.
ON_COMMAND_EX(cmdHoldResume, OnCameraStatusCommand)
ON_UPDATE_COMMAND_UI(cmdHoldResume, OnUpdateCameraStatusCommand)
ON_COMMAND_EX(cmdStartStop, OnCameraStatusCommand)
ON_UPDATE_COMMAND_UI(cmdStartStop, OnUpdateCameraStatusCommand)
ON_COMMAND_EX(cmdCameraControls, OnCameraStatusCommand)
ON_UPDATE_COMMAND_UI(cmdCameraControls, OnUpdateCameraStatusCommand)
ON_COMMAND_EX(cmdCameraChange, OnCameraStatusCommand)
ON_UPDATE_COMMAND_UI(cmdCameraChange, OnUpdateCameraStatusCommand)
ON_COMMAND(cmdCameraStatistics, OnCameraStatistics)
ON_UPDATE_COMMAND_UI(cmdCameraStatistics, OnUpdateSupply)
ON_COMMAND(cmdRecordImages, OnRecordImages)
ON_UPDATE_COMMAND_UI(cmdRecordImages, OnUpdateAlways)
ON_COMMAND(cmdLiveTrend, OnLiveTrend)
ON_UPDATE_COMMAND_UI(cmdLiveTrend, OnUpdateLiveTrend)
ON_COMMAND(cmdAcquisitionProject, OnAcquisitionProject)
ON_UPDATE_COMMAND_UI(cmdAcquisitionProject, OnUpdateAlways)
ON_COMMAND(cmdSaveProject, OnSaveProject)
ON_UPDATE_COMMAND_UI(cmdSaveProject, OnUpdateSaveProject)
ON_COMMAND(cmdAutostart, OnAutostart)
ON_UPDATE_COMMAND_UI(cmdAutostart, OnUpdateAlways)
ON_COMMAND(cmdDaqConfiguration, OnDaqConfiguration)
ON_UPDATE_COMMAND_UI(cmdDaqConfiguration, OnUpdateDaqConfiguration)
ON_COMMAND(cmdPtzConfiguration, OnPtzConfiguration)
ON_UPDATE_COMMAND_UI(cmdPtzConfiguration, OnUpdatePtzConfiguration)
ON_COMMAND(cmdAutomationMode, OnAutomationMode)
ON_UPDATE_COMMAND_UI(cmdAutomationMode, OnUpdateAutomationMode)
ON_COMMAND(cmdImageComposition, OnImageComposition)
ON_UPDATE_COMMAND_UI(cmdImageComposition, OnUpdateImageComposition)
ON_COMMAND(cmdProjectLoading, OnProjectLoading)
ON_UPDATE_COMMAND_UI(cmdProjectLoading, OnUpdateProjectLoading)
ON_COMMAND(cmdCalibrateCamera, OnCalibrateCamera)
ON_UPDATE_COMMAND_UI(cmdCalibrateCamera, OnUpdateAlways)
ON_COMMAND(cmdDaqTestPanel, OnDaqTestPanel)
ON_UPDATE_COMMAND_UI(cmdDaqTestPanel, OnUpdateAlways)
ON_COMMAND(cmdSubtraction, OnSubtraction)
ON_UPDATE_COMMAND_UI(cmdSubtraction, OnUpdateAnalysis)
ON_COMMAND(cmdComposition, OnComposition)
ON_UPDATE_COMMAND_UI(cmdComposition, OnUpdateAnalysis)
ON_COMMAND(cmdMultiPageReport, OnMultiPageReport)
ON_UPDATE_COMMAND_UI(cmdMultiPageReport, OnUpdateAnalysis)
ON_COMMAND(cmdReportPage, OnReportPage)
ON_UPDATE_COMMAND_UI(cmdReportPage, OnUpdateDocumentAnalysis)
ON_COMMAND(cmdSettings, OnSettings)
ON_UPDATE_COMMAND_UI(cmdSettings, OnUpdateNoAutomation)
ON_COMMAND(cmdSuperFrame, OnSuperFrame)
ON_UPDATE_COMMAND_UI(cmdSuperFrame, OnUpdateAlways)
ON_COMMAND(cmdShowAll, OnShowAll)
ON_UPDATE_COMMAND_UI(cmdShowAll, OnUpdateDocument)
ON_COMMAND(cmdIconizeAll, OnIconizeAll)
ON_UPDATE_COMMAND_UI(cmdIconizeAll, OnUpdateDocument)
ON_COMMAND(cmdCloseAll, OnCloseAll)
ON_UPDATE_COMMAND_UI(cmdCloseAll, OnUpdateDocument)
ON_COMMAND(cmdLock, OnLock)
ON_UPDATE_COMMAND_UI(cmdLock, OnUpdateLock)
ON_COMMAND(cmdChangePassword, OnChangePassword)
ON_UPDATE_COMMAND_UI(cmdChangePassword, OnUpdateAlways)
ON_COMMAND(cmdAbout, OnAbout)
ON_UPDATE_COMMAND_UI(cmdAbout, OnUpdateAlways)
ON_COMMAND(cmdNextPane, OnNextPane)
ON_UPDATE_COMMAND_UI(cmdNextPane, OnUpdatePaneCycle)
ON_COMMAND(cmdPreviousPane, OnPreviousPane)
ON_UPDATE_COMMAND_UI(cmdPreviousPane, OnUpdatePaneCycle)
END_MESSAGE_MAP()

} // namespace quarnet
