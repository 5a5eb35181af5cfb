/*
 * Shows an ordered list of project and condition pairs with an enable check box, and lets the user
 * add, edit, delete and reorder the pairs. The constructor copies the monitor's entries, and
 * Create builds the window, which runs OnInitDialog to fill the grid. The add, edit, delete and
 * move commands change m_entries first, then the grid, then the buttons, so that grid row n stands
 * for m_entries[n]. The monitor sees none of this until StoreToMonitor is called. From
 * OnInitDialog to OnDestroy the page also listens to the condition set, to follow renames and to
 * report which entries use a condition.
 */
#include "korvalis/automation/ProjectLoadingListPage.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/EntryGrid.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/ProjectLoadingAddDialog.h"
#include "korvalis/automation/ProjectLoadingDialog.h"
#include "korvalis/automation/ProjectManager.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
constexpr int kProjectLoadingListColumns = 2;

void RegisterProjectLoadingListTemplate()
{
    // The constructor calls this for every page, so the once flag keeps the template from being
    // registered again when a second page is made. The grid is not part of the template;
    // OnInitDialog creates it.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using P = ProjectLoadingListPage;
                       constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               P::IDD,
                               "",
                               0,
                               0,
                               260,
                               180,
                               WS_CHILD,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Button", P::kEnable, "D0015_Enable", 6, 6, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                                   {"Button", P::kUp, "QV001769_Up", 204, 20, 50, 14, push},
                                   {"Button", P::kDown, "QV001770_Down", 204, 38, 50, 14, push},
                                   {"Button", P::kAdd, "D0018_Add", 6, 160, 50, 14, push},
                                   {"Button", P::kEdit, "D0007_Edit", 60, 160, 50, 14, push},
                                   {"Button", P::kDelete, "D0005_Delete", 114, 160, 50, 14, push},
                               }});
                   });
}

void EnableListPageControl(CWnd* page, UINT id, bool on)
{
    // A control that does not exist is skipped, so UpdateControls may run before the grid has been
    // created.
    if (CWnd* control = page->GetDlgItem(static_cast<int>(id)))
        control->EnableWindow(on ? TRUE : FALSE);
}
} // namespace

BEGIN_MESSAGE_MAP(ProjectLoadingListPage, CClientResizeDlg)
ON_BN_CLICKED(ProjectLoadingListPage::kEnable, OnEnable)
ON_BN_CLICKED(ProjectLoadingListPage::kAdd, OnAdd)
ON_BN_CLICKED(ProjectLoadingListPage::kEdit, OnEdit)
ON_BN_CLICKED(ProjectLoadingListPage::kDelete, OnDelete)
ON_BN_CLICKED(ProjectLoadingListPage::kUp, OnUp)
ON_BN_CLICKED(ProjectLoadingListPage::kDown, OnDown)
ON_WM_DESTROY()
END_MESSAGE_MAP()

ProjectLoadingListPage::ProjectLoadingListPage(ProjectLoadingDialog* dialog, ProjectLoadingMonitor* monitor)
    : CClientResizeDlg(IDD, nullptr), m_dialog(dialog), m_monitor(monitor)
{
    // The template must be registered before Create asks for it by IDD.
    RegisterProjectLoadingListTemplate();
    if (m_monitor)
    {
        // RunAddDialog hands these functions to the add dialog; without a monitor the pointer
        // stays empty and the list starts with no entries.
        m_functions = m_monitor->GetConditionSet()->FunctionSet();
        m_monitor->GetEntries(m_entries);
    }
}

ProjectLoadingListPage::~ProjectLoadingListPage()
{
    // The sink is removed and the flag cleared before the windows go, so the OnDestroy that
    // DestroyWindow sets off does not remove it a second time.
    if (m_observing && m_monitor)
        m_monitor->GetConditionSet()->Events().RemoveSink(*this);
    m_observing = false;
    if (m_list && m_list->GetSafeHwnd())
        m_list->DestroyWindow();
    // Destroying the window here, while this class's part of the object is still alive, lets
    // OnDestroy and the members it uses work normally.
    if (GetSafeHwnd())
        DestroyWindow();
}

int ProjectLoadingListPage::Create(CWnd* parent, bool editable)
{
    // Set before the window is created, because OnInitDialog runs during creation and its
    // UpdateControls call reads the flag.
    m_editable = editable;
    return CreateChildFromTemplate(IDD, parent) ? 1 : 0;
}

BOOL ProjectLoadingListPage::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The project names are read once per window; the add dialog gets this list each time, so
    // projects created later do not show up in it.
    m_projects.clear();
    ProjectManager::Instance().ListProjects(m_projects);

    // In dialog units, converted to pixels by MapDialogRect. The area ends at x 198, left of the
    // Up and Down buttons at 204, and spans y 20 to 154, between the check box that ends at 16 and
    // the bottom buttons at 160.
    CRect listRect(6, 20, 198, 154);
    MapDialogRect(&listRect);
    m_list = std::make_unique<CEntryGrid>();
    m_list->CreateGrid(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, listRect, this, kList);

    const CClientResize::ResizeData resize[] = {
        {kList, CClientResize::stretchX | CClientResize::stretchY},
        {kAdd, CClientResize::moveY},
        {kEdit, CClientResize::moveY},
        {kDelete, CClientResize::moveY},
        {kUp, CClientResize::moveX},
        {kDown, CClientResize::moveX},
    };
    SetResizeData(resize);

    m_list->SetExtendedStyle(m_list->GetExtendedStyle() | CEntryGrid::kGridStyleLines);
    m_list->InsertGridColumn(0, TranslateText("QV002006A", "Project"), 100);
    m_list->InsertGridColumn(1, TranslateText("RU036", "Condition"), 100);
    m_list->StretchColumns(std::vector<int>{100, 100});
    FillRows(0);
    m_list->SetCurrentCell(0, 0);

    // Must come before UpdateControls, which reads the check box to decide about the other
    // controls. Setting the box from code sends no click, so OnEnable does not run.
    CheckDlgButton(kEnable, m_monitor && m_monitor->IsEnabled() ? BST_CHECKED : BST_UNCHECKED);
    UpdateControls();
    m_modified = 0;

    if (m_monitor)
    {
        // Attached last, when the grid and its rows exist, since a rename event refreshes rows.
        // m_observing records that a matching RemoveSink is due.
        m_monitor->GetConditionSet()->Events().AddSink(*this);
        m_observing = true;
    }
    return TRUE;
}

void ProjectLoadingListPage::OnDestroy()
{
    // The window can go before the object does; clearing the flag here leaves nothing for the
    // destructor to detach.
    if (m_observing && m_monitor)
        m_monitor->GetConditionSet()->Events().RemoveSink(*this);
    m_observing = false;
    CClientResizeDlg::OnDestroy();
}

// Rows --------------------------------------------------------------------------------------------

void ProjectLoadingListPage::FillRows(int from)
{
    // Appends a row for each entry from the given index on, so the rows before it must be in the
    // grid already. After a fourth entry is added, FillRows(3) inserts row 3 alone.
    for (int row = std::max(0, from); row < static_cast<int>(m_entries.size()); ++row)
    {
        std::vector<std::unique_ptr<IEntryItem>> cells;
        for (int column = 0; column < kProjectLoadingListColumns; ++column)
            cells.push_back(CEntryItemText::Create(CString(), 16, 0));
        m_list->InsertCellRow(row, std::move(cells));
        RefreshRow(row);
        m_list->SelectCell(row, 0);
    }
}

void ProjectLoadingListPage::RefreshRow(int row)
{
    // Out-of-range rows are ignored, and the texts are taken from m_entries, so the entry has to
    // be changed before its row is refreshed.
    if (!m_list || row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    m_list->SetEntryText(row, 0, m_entries[row].project);
    m_list->SetEntryText(row, 1, ActionFunctionDisplayName(m_entries[row].condition));
    m_list->InvalidateCell(row, 0);
    m_list->InvalidateCell(row, 1);
}

void ProjectLoadingListPage::SelectRow(int row)
{
    if (m_list && row >= 0)
        m_list->SetCurrentCell(row, 0);
}

int ProjectLoadingListPage::SelectedRow() const
{
    if (!m_list || !m_list->GetSafeHwnd())
        return -1;
    const int row = m_list->GetCurrentRow();
    // The grid's current row counts only if an entry stands behind it; otherwise the answer is -1,
    // which the commands and UpdateControls take as no selection.
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? row : -1;
}

void ProjectLoadingListPage::UpdateControls()
{
    const int selected = SelectedRow();
    const int count = static_cast<int>(m_entries.size());
    // The check box depends on m_editable alone; if it followed its own state, clearing it would
    // leave no way to set it again.
    EnableListPageControl(this, kEnable, m_editable);
    const bool on = m_editable && IsDlgButtonChecked(kEnable) == BST_CHECKED;
    EnableListPageControl(this, kList, on);
    EnableListPageControl(this, kAdd, on);
    EnableListPageControl(this, kEdit, on && selected >= 0);
    EnableListPageControl(this, kDelete, on && selected >= 0);
    // Up needs a row above and Down a row below. With three entries, row 0 allows only Down, row 1
    // both, and row 2 only Up, since 2 + 1 < 3 is false.
    EnableListPageControl(this, kUp, on && selected > 0);
    EnableListPageControl(this, kDown, on && selected >= 0 && selected + 1 < count);
}

void ProjectLoadingListPage::StoreToMonitor()
{
    if (!m_monitor)
        return;
    // Changes the monitor in memory only; writing the settings is a separate step,
    // ProjectLoadingMonitor::Save.
    m_monitor->SetEntries(m_entries);
    m_monitor->SetEnabled(IsDlgButtonChecked(kEnable) == BST_CHECKED ? 1 : 0);
}

// Commands --------------------------------------------------------------------------------------

void ProjectLoadingListPage::OnEnable()
{
    if (!m_editable)
        return;
    m_modified = 1;
    UpdateControls();
}

bool ProjectLoadingListPage::RunAddDialog(ProjectLoadingEntry& entry)
{
    ProjectLoadingAddDialog dialog(this, m_projects, m_functions);
    // The dialog starts from the entry's present values and the entry is written only after OK, so
    // a cancelled dialog leaves the caller's entry as it was.
    dialog.m_project = entry.project;
    dialog.m_condition = entry.condition;
    if (dialog.DoModal() != IDOK)
        return false;
    entry.project = dialog.m_project;
    entry.condition = dialog.m_condition;
    return true;
}

void ProjectLoadingListPage::OnAdd()
{
    if (!m_editable || !m_monitor)
        return;
    // An entry needs a condition to refer to, so with an empty set the user gets a message and is
    // taken to page 1 instead of the add dialog.
    if (m_monitor->GetConditionSet()->ConditionSet()->IsEmpty())
    {
        AfxMessageBox(TranslateText("QV002336", "Please create conditions first."), MB_OK | MB_ICONINFORMATION);
        if (m_dialog)
            m_dialog->ShowPage(1);
        return;
    }
    ProjectLoadingEntry entry;
    if (!RunAddDialog(entry))
        return;
    m_entries.push_back(entry);
    FillRows(static_cast<int>(m_entries.size()) - 1);
    SelectRow(static_cast<int>(m_entries.size()) - 1);
    UpdateControls();
    m_modified = 1;
}

void ProjectLoadingListPage::OnEdit()
{
    const int row = SelectedRow();
    if (!m_editable || row < 0)
        return;
    // Edited as a copy, which replaces the entry only when the dialog was confirmed.
    ProjectLoadingEntry entry = m_entries[row];
    if (!RunAddDialog(entry))
        return;
    m_entries[row] = entry;
    RefreshRow(row);
    UpdateControls();
    m_modified = 1;
}

void ProjectLoadingListPage::OnDelete()
{
    const int row = SelectedRow();
    if (!m_editable || row < 0)
        return;
    // The entry goes before the grid row, so a notification raised by DeleteRow is checked against
    // the shortened list.
    m_entries.erase(m_entries.begin() + row);
    m_list->DeleteRow(row);
    if (!m_entries.empty())
    {
        const int last = static_cast<int>(m_entries.size()) - 1;
        // Selects the entry that moved into the gap, or the new last one. With three entries,
        // deleting row 0 selects row 0 again, while deleting row 2 gives last = 1 and selects row
        // 1.
        SelectRow(row < last ? row : last);
    }
    UpdateControls();
    m_modified = 1;
}

void ProjectLoadingListPage::SwapRows(int first, int second)
{
    // The order matters beyond display: the monitor takes the first entry whose condition is true.
    // Both indexes must be valid, which OnUp and OnDown check, and the selection follows the moved
    // entry to its new row.
    std::swap(m_entries[first], m_entries[second]);
    RefreshRow(first);
    RefreshRow(second);
    SelectRow(second);
    UpdateControls();
    m_modified = 1;
}

void ProjectLoadingListPage::OnUp()
{
    const int row = SelectedRow();
    if (!m_editable || row <= 0)
        return;
    SwapRows(row, row - 1);
}

void ProjectLoadingListPage::OnDown()
{
    const int row = SelectedRow();
    if (!m_editable || row < 0 || row + 1 >= static_cast<int>(m_entries.size()))
        return;
    SwapRows(row, row + 1);
}

BOOL ProjectLoadingListPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Only notifications from the grid are handled here. An activated cell is consumed after
    // OnEdit, which works on the current row, while a selection change still goes on to the base
    // class.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kList)
    {
        // A click on a row opens it; a selection change brings the buttons up to date.
        if (header->code == CEntryGrid::kNotifyCellActivated)
        {
            OnEdit();
            return TRUE;
        }
        if (header->code == LVN_ITEMCHANGED)
            UpdateControls();
    }
    return CClientResizeDlg::OnNotify(wParam, lParam, result);
}

// Naming context ----------------------------------------------------------------------------------

void ProjectLoadingListPage::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    // Searches the page's working entries rather than the monitor's, and adds one line per entry,
    // so a condition used by two entries is reported twice.
    for (const ProjectLoadingEntry& entry : m_entries)
        if (IsSameActionFunction(entry.condition, query.name))
        {
            CString text;
            text.Format(TranslateText("**(QV002333_Project Loading): %s").GetString(), entry.project.GetString());
            query.users.push_back(text);
        }
}

void ProjectLoadingListPage::OnActionFunctionRenamed(ActionFunctionSurrounding&, const std::vector<CString>& names)
{
    // names[0] is the old name and names[1] the new one; a shorter list is ignored because both
    // are read below.
    if (names.size() < 2)
        return;
    for (size_t row = 0; row < m_entries.size(); ++row)
        if (IsSameActionFunction(m_entries[row].condition, names[0]))
        {
            m_entries[row].condition = names[1];
            RefreshRow(static_cast<int>(row));
        }
}
} // namespace quarnet
