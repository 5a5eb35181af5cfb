/*
 * Runs the modal project dialog, along with the name prompts, combo helpers and permission check
 * it relies on. Opening and creating a project first pass PrepareProjectChange, which closes the
 * document and settles unsaved changes; the work itself is done by ProjectManager. Success there
 * ends the dialog with IDOK, while a failure is reported and Refresh brings the controls back to
 * the manager's real state. Renaming and choosing a master keep the dialog open. Creating a
 * project and connecting both lead on to the camera setup.
 */
#include "korvalis/automation/ProjectDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/CtlColor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/CameraLinkSetupDialog.h"
#include "korvalis/automation/NewProjectDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "win/Exception.h"

#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
const char* const kMasterArea = "Master";

// Registers the template once, from code. The name field is read-only, so a name changes only
// through the commands. The combo box sorts its entries, which FillProjectCombo has to allow for.
void RegisterProjectDialogTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ProjectDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV001964_Acquisition Project",
                    0,
                    0,
                    260,
                    178,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::IDC_NEW, "OV0002_New", 7, 7, 60, 14, WS_TABSTOP},
                        {"Button", D::IDC_OPEN, "OS039_Open", 71, 7, 60, 14, WS_TABSTOP},
                        {"Button", D::IDC_SAVE_AS, "M0004_Save As", 135, 7, 60, 14, WS_TABSTOP},
                        {"Static", 0xffff, "**(QV001965_Current project):", 7, 30, 246, 8, 0},
                        {"Edit", D::IDC_NAME, "", 7, 41, 182, 16, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Button", D::IDC_RENAME, "D0117_Rename", 193, 42, 60, 14, WS_TABSTOP},
                        {"Button", D::IDC_MASTER_GROUP, "", 7, 62, 246, 62, BS_GROUPBOX},
                        {"Static", 0xffff, "QV002327_Master project:", 15, 74, 150, 8, 0},
                        {"ComboBox", D::IDC_MASTER, "", 15, 85, 170, 120,
                         WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
                        {"Static", D::IDC_MASTER_LINK, "OS039_Open", 191, 87, 54, 10, 0},
                        {"Static", D::IDC_MASTER_HINT,
                         "QV002328_When set, camera and DAQ connection settings are taken from the master project.", 15,
                         102, 230, 18, 0},
                        {"Static", D::IDC_FOLDER_LINK, "QV001966_Project files folder", 7, 132, 150, 10, 0},
                        {"Button", D::IDC_CONNECT, "QV001575_Connect", 7, 157, 70, 14, WS_TABSTOP},
                        {"Button", IDOK, "D0003_Close", 203, 157, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    }});
        });
}

// Shows an exception of a project operation with its own report and the error icon.
void ReportProjectFailure(CException* e)
{
    e->ReportError(MB_ICONERROR);
    // The exception was caught by pointer and is released here, so a caller must not touch it
    // after this call.
    e->Delete();
}
} // namespace

// Lists the projects below a dashed entry that stands for "no master". The item data tells them
// apart: 1 for the dashed entry, 0 for a project, so no text has to be compared. The dashed entry
// is selected at first and stays so unless the master is found in the list.
void FillProjectCombo(CSeparatorComboBox& combo, const CString& currentName, const CString& masterName)
{
    combo.ResetContent();
    // The box sorts, and the leading tab puts this entry ahead of names that begin with a letter
    // or digit; SetSeparator(0) counts on it being first.
    const int none = combo.AddString("\t------------");
    combo.SetItemData(none, 1);
    combo.SetSeparator(0);
    combo.SetCurSel(none);
    std::vector<CString> names;
    ProjectManager::Instance().ListProjects(names);
    for (const CString& name : names)
    {
        const int index = combo.AddString(name);
        combo.SetItemData(index, 0);
        // A project is not preselected as its own master, even when both names are the same.
        if (name == masterName && name != currentName)
            combo.SetCurSel(index);
    }
}

// Gives an empty name both when nothing is selected and when the dashed entry is, so callers can
// treat empty as "no master".
CString GetSelectedProjectName(const CComboBox& combo)
{
    const int selected = combo.GetCurSel();
    CString name;
    if (selected >= 0 && combo.GetItemData(selected) == 0)
        combo.GetLBText(selected, name);
    return name;
}

// The counterpart of GetSelectedProjectName: an empty name picks the entry whose item data is not
// 0, any other name must match the text exactly. Without a match the selection stays as it was.
void SelectProjectName(CComboBox& combo, const CString& name)
{
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        CString text;
        combo.GetLBText(i, text);
        if (name.IsEmpty() ? combo.GetItemData(i) != 0 : text == name)
        {
            combo.SetCurSel(i);
            return;
        }
    }
}

// Refuses while automation runs and also when it cannot start at the moment. A DAQ device in use
// only brings up a warning; the answer is still true. The messages are shown here, so a caller has
// just to stop on false.
bool CanChangeProject()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    if (!mode.IsRunning() && mode.CanStart())
    {
        if (mode.IsDAQDeviceInUse())
            AfxMessageBox("Error: DAQ device is in use.", MB_OK | MB_ICONWARNING);
        return true;
    }
    AfxMessageBox(TranslateText("QV001781", "You cannot change project when automation mode is active."),
                  MB_OK | MB_ICONINFORMATION);
    return false;
}

// The name is written only on OK. With acceptCurrentName the check lets the current name pass,
// which renaming wants and saving under a new name does not.
bool AskNewProjectName(CWnd* parent, bool acceptCurrentName, CString& name)
{
    // Declared before the dialog because the dialog is given its address and uses it while it
    // runs.
    NewNameDialogEnterCheck check(acceptCurrentName);
    CDialogEnter dialog(TranslateText("QV001782", "New project name"), ProjectManager::Instance().GetProjectName(),
                        parent);
    dialog.SetCustomCheck(&check);
    if (dialog.DoModal() != IDOK)
        return false;
    name = dialog.GetText();
    return true;
}

// All three outputs are left alone when the user cancels.
bool RunNewProjectDialog(CWnd* parent, CString& name, CString& templateName, CString& masterName)
{
    NewProjectDialog dialog(ProjectManager::Instance().GetProjectName(), parent);
    if (dialog.DoModal() != IDOK)
        return false;
    name = dialog.GetName();
    templateName = dialog.GetTemplateName();
    masterName = dialog.GetMasterName();
    return true;
}

// The master link leads to a project instead of a web address, so the click is passed to the
// dialog that owns the link.
BOOL ProjectDialog::HyperLink::GotoURL(LPCTSTR, int)
{
    CWnd* owner = GetParent();
    if (auto* dialog = dynamic_cast<ProjectDialog*>(owner))
        dialog->OpenMasterProject();
    return FALSE;
}

BEGIN_MESSAGE_MAP(ProjectDialog, CDialog)
ON_BN_CLICKED(ProjectDialog::IDC_NEW, OnNew)
ON_BN_CLICKED(ProjectDialog::IDC_OPEN, OnOpen)
ON_BN_CLICKED(ProjectDialog::IDC_SAVE_AS, OnSaveAs)
ON_BN_CLICKED(ProjectDialog::IDC_RENAME, OnRename)
ON_BN_CLICKED(ProjectDialog::IDC_CONNECT, OnConnect)
ON_CBN_SELCHANGE(ProjectDialog::IDC_MASTER, OnMasterChanged)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ProjectDialog::ProjectDialog(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterProjectDialogTemplate();
}

BOOL ProjectDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (!CanChangeProject())
    {
        // CanChangeProject has already told the user why. The dialog ends before its controls are
        // attached, so nothing below may be relied on in this case.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The controls are attached first: the collapser keeps their window objects.
    m_folderLink.SubclassDlgItem(IDC_FOLDER_LINK, this);
    m_masterLink.SubclassDlgItem(IDC_MASTER_LINK, this);
    m_master.SubclassDlgItem(IDC_MASTER, this);
    m_collapser.RegisterInitialPositions(this);
    m_collapser.AddArea(kMasterArea, IDC_MASTER_GROUP);
    ProjectManager& projects = ProjectManager::Instance();
    CSystemFontManager& fonts = CSystemFontManager::Instance();
    if (CWnd* name = GetDlgItem(IDC_NAME))
    {
        if (CFont* font = fonts.GetGUIFontTT(1.3, 0))
            name->SetFont(font);
    }
    ShowProjectName();
    const CString folder = projects.GetProjectsFolder();
    m_folderLink.SetURL(folder);
    m_folderLink.SetTipText(folder);
    m_masterLink.SetTipText("");
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    m_masterLink.SetColors(text, text, text);
    if (CWnd* hint = GetDlgItem(IDC_MASTER_HINT))
    {
        // The hint font: the scalable GUI font a little smaller.
        if (CFont* font = fonts.GetGUIFontTT(0.9, 0))
            hint->SetFont(font);
    }
    FillProjectCombo(m_master, projects.GetProjectName(), projects.GetMasterName(false));
    // Must follow the filling of the combo box, because the master link is enabled by the
    // selection.
    UpdateControls();
    return TRUE;
}

// Only the hint is changed, to grey text on a transparent background; other controls keep their
// colours.
HBRUSH ProjectDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (control && control->GetDlgCtrlID() == static_cast<int>(IDC_MASTER_HINT))
    {
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->SetBkMode(TRANSPARENT);
    }
    return nullptr;
}

void ProjectDialog::ShowProjectName()
{
    SetDlgItemText(IDC_NAME, ProjectManager::Instance().GetProjectName());
}

// Connecting is offered only without a live supply, that is with no document or with one that has
// no supply. The master link needs a real project selected, so the dashed entry disables it.
void ProjectDialog::UpdateControls()
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (CWnd* connect = GetDlgItem(IDC_CONNECT))
        connect->EnableWindow(!document || !document->GetRealtimeSupply());
    if (CWnd* link = GetDlgItem(IDC_MASTER_LINK))
        link->EnableWindow(!GetSelectedProjectName(m_master).IsEmpty());
}

// Reads everything back from ProjectManager instead of trusting the controls, since an operation
// that failed may have changed part of the state or nothing at all.
void ProjectDialog::Refresh()
{
    ShowProjectName();
    SelectProjectName(m_master, ProjectManager::Instance().GetMasterName(false));
    UpdateControls();
}

// Clears the way for another project and returns false as soon as one step is refused. The
// document goes first, then the question about unsaved project changes. If the user cancels at
// that question, the project stays but the document is already closed.
bool ProjectDialog::PrepareProjectChange()
{
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
    {
        // Close may succeed while another document still exists, so the last created one is asked
        // for again; any that is left stops the change.
        if (!ThermoDocFileCommands(document).Close() || ThermoDoc::GetLastCreated())
            return false;
    }
    if (!ProjectManager::Instance().QuerySaveChanges())
        return false;
    // The auto-start settings follow the project about to open; the next DAQ configuration is read
    // afresh.
    RealtimeAutoStart::Instance();
    FreeDAQDeviceCache();
    // With the document closed its live supply is gone too, so the Connect button may become
    // available if the dialog stays open.
    UpdateControls();
    return true;
}

// Handles two kinds of failure. An exception means that opening or reconnecting failed; a filled
// error text means the project did open. Both keep the dialog on show with refreshed controls, and
// only a run without either ends it with IDOK.
void ProjectDialog::OpenProjectPath(const CString& path)
{
    if (!PrepareProjectChange())
        return;
    CString error;
    try
    {
        ProjectManager::Instance().OpenProjectFile(path, &error);
        ShowProjectName();
        // Comes after the open, so the camera is connected with the new project in force. An
        // exception from here is reported like a failed open.
        ReconnectCamera();
    }
    catch (CException* e)
    {
        ReportProjectFailure(e);
        Refresh();
        return;
    }
    if (!error.IsEmpty())
    {
        // The project is open; only its master could not be loaded.
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        Refresh();
        return;
    }
    EndDialog(IDOK);
}

// Makes the selected master the current project, with the same checks as opening a file. Nothing
// happens when the dashed entry is selected.
void ProjectDialog::OpenMasterProject()
{
    const CString master = GetSelectedProjectName(m_master);
    if (!master.IsEmpty())
        OpenProjectPath(ProjectManager::Instance().GetProjectPath(master));
}

void ProjectDialog::OnOpen()
{
    ProjectManager& projects = ProjectManager::Instance();
    // The pattern is joined on after the translation, so a translated text cannot change which
    // files are listed.
    const CString filter = TranslateText("QV001783", "Project files") + " (*.pproj)|*.pproj||";
    const CString start = projects.GetProjectsFolder() + "\\";
    CFileDialog dialog(TRUE, nullptr, start, OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING, filter, this);
    if (dialog.DoModal() == IDOK)
        OpenProjectPath(dialog.GetPathName());
}

void ProjectDialog::OnNew()
{
    CString name, templateName, masterName;
    // The names are asked for first: cancelling there skips PrepareProjectChange, and the open
    // document stays as it is.
    if (!RunNewProjectDialog(this, name, templateName, masterName) || !PrepareProjectChange())
        return;
    ProjectManager& projects = ProjectManager::Instance();
    try
    {
        projects.CreateProject(name, templateName);
        ShowProjectName();
        DisconnectCamera();
        // A master that cannot be set has its own handler, because the project already exists by
        // then: the failure is reported and the project is still saved. Other exceptions reach the
        // outer handler, which keeps the dialog open.
        try
        {
            projects.SetMasterProject(masterName);
        }
        catch (CException* e)
        {
            e->ReportError();
            e->Delete();
        }
        projects.Save();
    }
    catch (CException* e)
    {
        ReportProjectFailure(e);
        Refresh();
        return;
    }
    EndDialog(IDOK);
    // The main window is the parent because this dialog is already ending.
    ShowCameraLinkSetupDialog(AfxGetMainWnd());
}

// The document stays open here, unlike for New and Open, since the work goes on under the new
// name. Its files are saved once the project has that name, and the project is saved again after
// them.
void ProjectDialog::OnSaveAs()
{
    CString name;
    if (!AskNewProjectName(this, false, name))
        return;
    ProjectManager& projects = ProjectManager::Instance();
    try
    {
        projects.SaveProjectAs(name);
        ShowProjectName();
        if (ThermoDoc* document = ThermoDoc::GetLastCreated())
            ThermoDocFileCommands(document).SaveAllWithoutPrompt();
        projects.Save();
    }
    catch (CException* e)
    {
        ReportProjectFailure(e);
        Refresh();
        return;
    }
    EndDialog(IDOK);
}

void ProjectDialog::OnRename()
{
    CString name;
    if (!AskNewProjectName(this, true, name))
        return;
    try
    {
        // The same name again changes nothing.
        if (name != ProjectManager::Instance().GetProjectName())
            ProjectManager::Instance().RenameProject(name);
    }
    catch (CException* e)
    {
        ReportProjectFailure(e);
    }
    // Runs after success and failure alike and shows the name that is really in force.
    ShowProjectName();
}

void ProjectDialog::OnMasterChanged()
{
    ProjectManager& projects = ProjectManager::Instance();
    const CString selected = GetSelectedProjectName(m_master);
    // Choosing the same master again must not disconnect the camera, so only a real difference
    // goes on. The dashed entry gives an empty name, which is passed on as the new master.
    if (selected != projects.GetMasterName(false))
    {
        try
        {
            projects.SetMasterProject(selected);
        }
        catch (CException* e)
        {
            ReportProjectFailure(e);
        }
        // These steps also run when setting the master failed. Refresh then puts the combo box
        // back to the master the manager really has.
        RealtimeAutoStart::Instance();
        DisconnectCamera();
    }
    Refresh();
}

void ProjectDialog::OnConnect()
{
    // The dialog is ended first, and the setup gets the main window as its parent instead of this
    // one.
    EndDialog(IDOK);
    ShowCameraLinkSetupDialog(AfxGetMainWnd());
}
} // namespace quarnet
