/*
 * Asks for the name, template and master project of a new project. The constructor registers the
 * dialog's layout, OnInitDialog fills the controls, and each edit of the name enables or disables
 * the OK button. OnOK runs the fuller checks and stores the three choices in the members only when
 * they pass, so a cancelled dialog still holds the initial name.
 */
#include "korvalis/automation/NewProjectDialog.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProjectDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "win/Exception.h"

#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
const char* const kTemplatesArea = "Templates";
const char* const kNewProjectMasterArea = "Master";

void RegisterNewProjectTemplate()
{
    // The layout is registered once per process, however many dialogs are constructed and from
    // whichever thread.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = NewProjectDialog;
            constexpr DWORD list = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "QV001782_New project name",
                             0,
                             0,
                             200,
                             112,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Edit", D::IDC_NAME, "", 7, 7, 186, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                 {"Static", D::IDC_TEMPLATE_LABEL, "QV002329_Project template:", 7, 28, 186, 8, 0},
                                 {"ComboBox", D::IDC_TEMPLATE, "", 7, 39, 186, 120, list},
                                 {"Static", D::IDC_MASTER_LABEL, "QV002327_Master project:", 7, 60, 186, 8, 0},
                                 {"ComboBox", D::IDC_MASTER, "", 7, 71, 186, 120, list},
                                 {"Button", IDOK, "D0000_OK", 89, 92, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 {"Button", IDCANCEL, "D0001_Cancel", 143, 92, 50, 14, WS_TABSTOP},
                             }});
        });
}
} // namespace

bool NewNameDialogEnterCheck::Validate(const CString& text, CString& error)
{
    ProjectManager& projects = ProjectManager::Instance();
    if (!projects.ProjectExists(text))
        return true;
    // The open project's own name passes when the check was set up to accept it. Case is ignored,
    // so "Line1" matches "LINE1".
    if (m_acceptCurrentName && text.CompareNoCase(projects.GetProjectName()) == 0)
        return true;
    error.Format(TranslateText("QV001780", "Project with name '%s' already exists.").GetString(), text.GetString());
    return false;
}

bool CheckTemplateMaster(const CString& templateName, const CString& masterName, CString& error)
{
    // Only a template chosen without a master project needs its file read.
    if (!masterName.IsEmpty() || templateName.IsEmpty())
        return true;
    try
    {
        SettingsProfileFile file(ProjectManager::Instance().GetTemplatePath(templateName), false);
        // A missing entry reads as the empty default, so it counts the same as an empty one: the
        // template needs no master.
        if (file.GetProfileString("Project\\MasterProject", CString()).IsEmpty())
            return true;
    }
    catch (CException* e)
    {
        // A template that cannot be read names no master as far as this check knows.
        e->Delete();
        return true;
    }
    catch (...)
    {
        // Failures of other types get the same answer, so no exception from reading the file
        // leaves this check.
        return true;
    }
    error = TranslateText("QV002425", "A master project is required by this project template.");
    return false;
}

BEGIN_MESSAGE_MAP(NewProjectDialog, CDialog)
ON_EN_CHANGE(NewProjectDialog::IDC_NAME, OnNameChanged)
END_MESSAGE_MAP()

NewProjectDialog::NewProjectDialog(const CString& initialName, CWnd* parent) : CDialog(IDD, parent), m_name(initialName)
{
    // Has to happen before the dialog window is created, as the window is built from the template
    // registered under IDD.
    RegisterNewProjectTemplate();
}

BOOL NewProjectDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The combo boxes are attached first: the collapser keeps the controls' window objects.
    m_template.SubclassDlgItem(IDC_TEMPLATE, this);
    m_master.SubclassDlgItem(IDC_MASTER, this);
    m_collapser.RegisterInitialPositions(this);
    // The labels and the OK button bound the two areas: in template units the first runs from 28
    // to 60 and the second from 60 to 92.
    m_collapser.AddArea(kTemplatesArea, IDC_TEMPLATE_LABEL, IDC_MASTER_LABEL);
    m_collapser.AddArea(kNewProjectMasterArea, IDC_MASTER_LABEL, IDOK);
    SetDlgItemText(IDC_NAME, m_name);

    m_template.ResetContent();
    const int none = m_template.AddString("--- " + TranslateText("QV002330", "No template") + " ---");
    // Item data 1 marks the entry of no template and 0 a real one, so the two differ even if a
    // template's name looked like this text.
    m_template.SetItemData(none, 1);
    std::vector<CString> templates;
    ProjectManager::Instance().ListTemplates(templates);
    // AddString's result is used at once, because in a sorted combo box a later entry can shift
    // the index of an earlier one.
    for (const CString& name : templates)
        m_template.SetItemData(m_template.AddString(name), 0);
    // The entry of no template is found by its item data, wherever sorting put it.
    SelectProjectName(m_template, CString());
    // With no templates to offer, the area is hidden and the selection stays on no template.
    if (templates.empty())
        m_collapser.CollapseArea(kTemplatesArea);
    m_collapser.Layout();

    FillProjectCombo(m_master, CString(), CString());
    // Called directly so that the OK button matches the initial name before the user types
    // anything.
    OnNameChanged();
    return TRUE;
}

void NewProjectDialog::OnNameChanged()
{
    CString text;
    GetDlgItemText(IDC_NAME, text);
    // Only the entry check runs on each edit; whether the project already exists is looked up in
    // OnOK.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_check.AcceptInput(text));
}

void NewProjectDialog::OnOK()
{
    CString name;
    GetDlgItemText(IDC_NAME, name);
    const CString templateName = GetSelectedProjectName(m_template);
    const CString masterName = GetSelectedProjectName(m_master);
    CString error;
    // Leaves the dialog open without a message, as error has no text yet.
    if (!m_check.AcceptInput(name))
        return;
    // The name is checked first, so error holds the message of the first check that failed, and
    // the template file is not read for a refused name.
    if (!m_check.Validate(name, error) || !CheckTemplateMaster(templateName, masterName, error))
    {
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        return;
    }
    // Stored before the base class closes the dialog, so the caller finds all three choices once
    // it has ended.
    m_name = name;
    m_templateName = templateName;
    m_masterName = masterName;
    CDialog::OnOK();
}
} // namespace quarnet
