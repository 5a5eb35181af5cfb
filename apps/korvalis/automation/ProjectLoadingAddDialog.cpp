/*
 * Lets the user pair a project with a condition and hands the pair back through m_project and
 * m_condition. The constructor registers the dialog template, OnInitDialog fills both lists and
 * preselects the pair it was given, and a selection change re-evaluates the OK button. The
 * condition list shows display names, so its item data carries what OnOK needs to find the real
 * name again. OnOK writes the two members only when both choices are resolved.
 */
#include "korvalis/automation/ProjectLoadingAddDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterProjectLoadingAddTemplate()
{
    // Later dialogs reuse the template that the first one registered.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = ProjectLoadingAddDialog;
                       constexpr DWORD list = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
                       constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "QV002332_Add Project",
                                        0,
                                        0,
                                        200,
                                        86,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", D::kProjectLabel, "**(QV002006A_Project):", 7, 9, 50, 10, 0},
                                            {"ComboBox", D::kProjects, "", 60, 7, 133, 100, list},
                                            {"Static", D::kConditionLabel, "**(RU036_Condition):", 7, 29, 50, 10, 0},
                                            {"ComboBox", D::kConditions, "", 60, 27, 133, 100, list},
                                            {"Button", IDOK, "D0000_OK", 89, 65, 50, 14, push | BS_DEFPUSHBUTTON},
                                            {"Button", IDCANCEL, "D0001_Cancel", 143, 65, 50, 14, push},
                                        }});
                   });
}

CComboBox* AddDialogCombo(CWnd* dialog, UINT id)
{
    // Gives null for a missing control as well as for one of another type, so callers test the
    // result.
    return dynamic_cast<CComboBox*>(dialog->GetDlgItem(static_cast<int>(id)));
}
} // namespace

BEGIN_MESSAGE_MAP(ProjectLoadingAddDialog, CDialog)
ON_CBN_SELCHANGE(ProjectLoadingAddDialog::kProjects, OnSelectionChange)
ON_CBN_SELCHANGE(ProjectLoadingAddDialog::kConditions, OnSelectionChange)
END_MESSAGE_MAP()

ProjectLoadingAddDialog::ProjectLoadingAddDialog(CWnd* parent, const std::vector<CString>& projects,
                                                 ActionFunctionSet* conditions)
    : CDialog(IDD, parent), m_projects(projects), m_conditions(conditions)
{
    RegisterProjectLoadingAddTemplate();
}

ProjectLoadingAddDialog::~ProjectLoadingAddDialog() = default;

BOOL ProjectLoadingAddDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    if (CComboBox* projects = AddDialogCombo(this, kProjects))
    {
        // Stays -1 when nothing matches and no name was given; SetCurSel(-1) then shows an empty
        // choice and OK stays disabled.
        int selected = -1;
        for (const CString& name : m_projects)
        {
            const int item = projects->AddString(name);
            // The first match wins and case is ignored: with the projects A, B, C and m_project
            // "b", item 1 is selected.
            if (selected < 0 && name.CompareNoCase(m_project) == 0)
                selected = item;
        }
        // A project that is gone keeps its name as an extra item.
        if (selected < 0 && !m_project.IsEmpty())
            selected = projects->AddString(m_project);
        projects->SetCurSel(selected);
    }

    if (CComboBox* conditions = AddDialogCombo(this, kConditions))
    {
        int selected = -1;
        if (m_conditions)
        {
            const auto& functions = m_conditions->GetFunctions();
            for (size_t i = 0; i < functions.size(); ++i)
            {
                const CString& name = functions[i]->GetName();
                // The constant conditions are hidden: no entry names them.
                if (IsHiddenActionFunction(name))
                    continue;
                const int item = conditions->AddString(ActionFunctionDisplayName(name));
                // The data is the index in the full set, not the list position, because hidden
                // functions are skipped. If function 0 is hidden, function 1 becomes item 0 with
                // data 1.
                conditions->SetItemData(item, static_cast<DWORD_PTR>(i));
                if (selected < 0 && name.CompareNoCase(m_condition) == 0)
                    selected = item;
            }
        }
        // A condition that is gone keeps its name as an extra item that stands for itself (not for
        // any condition of the set).
        if (selected < 0 && !m_condition.IsEmpty())
        {
            selected = conditions->AddString(m_condition);
            // This value has all bits set, so it cannot be mistaken for an index into the set.
            conditions->SetItemData(selected, kGivenCondition);
        }
        conditions->SetCurSel(selected);
    }
    // SetCurSel sends no CBN_SELCHANGE, so the button's first state has to be set here.
    UpdateOkButton();
    return TRUE;
}

void ProjectLoadingAddDialog::UpdateOkButton()
{
    CComboBox* projects = AddDialogCombo(this, kProjects);
    CComboBox* conditions = AddDialogCombo(this, kConditions);
    // GetCurSel returns -1 without a selection, so both lists need a chosen item before OK is
    // enabled.
    const bool ready = projects && conditions && projects->GetCurSel() >= 0 && conditions->GetCurSel() >= 0;
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(ready ? TRUE : FALSE);
}

void ProjectLoadingAddDialog::OnSelectionChange()
{
    UpdateOkButton();
}

void ProjectLoadingAddDialog::OnOK()
{
    CComboBox* projects = AddDialogCombo(this, kProjects);
    CComboBox* conditions = AddDialogCombo(this, kConditions);
    // Returning without EndDialog keeps the dialog open, with the members unchanged.
    if (!projects || !conditions || projects->GetCurSel() < 0 || conditions->GetCurSel() < 0)
        return;
    CString project;
    projects->GetLBText(projects->GetCurSel(), project);

    const DWORD_PTR data = conditions->GetItemData(conditions->GetCurSel());
    CString condition;
    // The extra item returns the given name untouched. Other items are looked up by index, so the
    // result is the function's own name and not its display text: data 3 in a set of 5 gives the
    // name of function 3. An index outside the set leaves the dialog open.
    if (data == kGivenCondition)
        condition = m_condition;
    else if (m_conditions && data < m_conditions->GetFunctions().size())
        condition = m_conditions->GetFunctions()[data]->GetName();
    else
        return;
    // Both members are assigned together, after the last early return, so the input pair is never
    // half replaced.
    m_project = project;
    m_condition = condition;
    EndDialog(IDOK);
}
} // namespace quarnet
