/*
 * Shows the session's actions as a grid of description and trigger, and lets the user add, edit,
 * delete and reorder them. The commands work directly on the session's routine set, and a row
 * number is also the index in the set, so a change has to reach both the grid and the set. The
 * constructor loads the set, OnInitDialog fills the grid from it, and the commands raise
 * m_modified. Commit writes the set to the project's section, and Apply starts the routines of a
 * session.
 */
#include "korvalis/automation/ActionRoutinesSetupDialog.h"

#include "afx/CommonControls.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineDialog.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "win/Exception.h"

namespace quarnet
{
namespace
{
// The grid's extended style bit the page adds: lines between the cells.
constexpr DWORD kRoutineGridStyle = 0x2;
constexpr int kActionColumnWidth = 200;
constexpr int kTriggerColumnWidth = 80;

// Registered for every page built, since the setup dialog registers the pages it lacks empty.
void RegisterRoutinesPageTemplate()
{
    {
        using P = ActionRoutinesSetupDialog;
        // Single selection fits GetSelectedIndex, which reports one row. LVS_SHOWSELALWAYS keeps
        // that row marked while a button has the focus.
        constexpr DWORD grid =
            LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP;
        constexpr DWORD button = WS_TABSTOP;
        // Positions are in dialog units. The Down button ends at 240 + 46 = 286, level with the
        // grid's right edge at 4 + 282, and the grid ends at 22 + 208 = 230, just above the label
        // at 235.
        afx::RegisterDialog(
            nullptr, afx::DialogTemplate{P::IDD,
                                         "",
                                         0,
                                         0,
                                         290,
                                         268,
                                         WS_CHILD,
                                         "MS Shell Dlg",
                                         8,
                                         {
                                             {"Button", P::kEdit, "D0007_Edit", 4, 4, 46, 14, button},
                                             {"Button", P::kDelete, "D0005_Delete", 52, 4, 46, 14, button},
                                             {"Button", P::kUp, "QV001769_Up", 192, 4, 46, 14, button},
                                             {"Button", P::kDown, "QV001770_Down", 240, 4, 46, 14, button},
                                             {"SysListView32", P::kGrid, "", 4, 22, 282, 208, grid},
                                             {"Static", P::kAddLabel, "QV002206_Add an action:", 4, 235, 130, 8, 0},
                                             {"Button", P::kAdd, "D0018_Add", 4, 247, 57, 14, button},
                                         }});
    }
}
} // namespace

// The grid's own notifications and the standard list view ones lead to the same two handlers, so
// selecting and editing work alike whichever of them arrives.
BEGIN_MESSAGE_MAP(ActionRoutinesSetupDialog, ProcessControlSetupPage)
ON_BN_CLICKED(ActionRoutinesSetupDialog::kAdd, OnAdd)
ON_BN_CLICKED(ActionRoutinesSetupDialog::kEdit, OnEdit)
ON_BN_CLICKED(ActionRoutinesSetupDialog::kDelete, OnDelete)
ON_BN_CLICKED(ActionRoutinesSetupDialog::kUp, OnUp)
ON_BN_CLICKED(ActionRoutinesSetupDialog::kDown, OnDown)
ON_NOTIFY(ActionRoutinesSetupDialog::kGridSelected, ActionRoutinesSetupDialog::kGrid, OnGridSelected)
ON_NOTIFY(ActionRoutinesSetupDialog::kGridEdit, ActionRoutinesSetupDialog::kGrid, OnGridEdit)
ON_NOTIFY(NM_DBLCLK, ActionRoutinesSetupDialog::kGrid, OnGridEdit)
ON_NOTIFY(LVN_ITEMCHANGED, ActionRoutinesSetupDialog::kGrid, OnGridSelected)
END_MESSAGE_MAP()

ActionRoutinesSetupDialog::ActionRoutinesSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD), m_factory(new KorvalisActionRoutineFactory),
      m_session(owner ? owner->GetSession() : nullptr)
{
    // The template has to be registered before a window can be made from IDD.
    RegisterRoutinesPageTemplate();
    m_section = ProjectManager::Instance().GetProjectSection("Actions");
    // Without an owner, or with one that has no session, the page works on a session of its own,
    // so the other methods use m_session without a test for null.
    if (!m_session)
        m_session = new ProcessControlSession;
    m_modified = false;
    CWaitCursor wait;
    try
    {
        LoadActionRoutineSet(m_session->GetRoutines());
    }
    catch (CException* e)
    {
        // The page goes on with what was read.
        e->ReportError();
        // MFC exceptions are caught by pointer and have to be freed with Delete.
        e->Delete();
    }
}

ActionRoutinesSetupDialog::~ActionRoutinesSetupDialog() = default;

CString ActionRoutinesSetupDialog::GetTitle()
{
    return TranslateText("QV002207", "Actions");
}

// Points into the session's live set: an edit is in force there at once, and Commit only stores
// it.
ActionRoutineSet* ActionRoutinesSetupDialog::GetRoutines() const
{
    return &m_session->GetRoutines();
}

BOOL ActionRoutinesSetupDialog::OnInitDialog()
{
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    static const CClientResize::ResizeData resize[] = {
        {kUp, CClientResize::moveX},
        {kDown, CClientResize::moveX},
        {kGrid, CClientResize::stretchX | CClientResize::stretchY},
        {kAddLabel, CClientResize::moveY},
        {kAdd, CClientResize::moveY},
    };
    SetResizeData(resize);

    // The grid has to be attached to its control before columns and rows can be added.
    m_grid.SubclassDlgItem(kGrid, this);
    m_grid.InsertGridColumn(0, TranslateText("QV002208", "Action"), kActionColumnWidth);
    m_grid.InsertGridColumn(1, TranslateText("QV002209", "Trigger"), kTriggerColumnWidth);
    m_grid.StretchColumns(std::vector<int>{kActionColumnWidth, kTriggerColumnWidth});
    // The bit is added to the styles already set, which would otherwise be lost.
    m_grid.SetExtendedStyle(m_grid.GetExtendedStyle() | kRoutineGridStyle);

    for (size_t i = 0; i < GetRoutines()->GetCount(); ++i)
        AppendRow(i);
    // AppendRow selects the row it adds, so after the loop the current cell is put back to the
    // first row.
    m_grid.SetCurrentCell(0, 0);
    UpdateButtons();
    m_modified = false;
    return TRUE;
}

// ---- grid

int ActionRoutinesSetupDialog::GetSelectedIndex() const
{
    const int row = m_grid.GetCurrentRow();
    // A row beyond the set counts as no selection, so a result of 0 or more can be used as an
    // index. Grid and set may differ for a moment, as in OnDelete, where the row goes before the
    // routine.
    return row >= 0 && static_cast<size_t>(row) < GetRoutines()->GetCount() ? row : -1;
}

void ActionRoutinesSetupDialog::SelectRow(int row)
{
    if (!m_grid.GetSafeHwnd() || row < 0 || row >= m_grid.GetItemCount())
        return;
    // The marks of the other rows are cleared one by one, so that selection and focus stay with
    // the given row alone.
    for (int other = 0; other < m_grid.GetItemCount(); ++other)
        if (other != row)
            m_grid.SetItemState(other, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_grid.SetCurrentCell(row, 0);
}

void ActionRoutinesSetupDialog::AppendRow(size_t index)
{
    ActionRoutine* routine = GetRoutines()->GetAt(index);
    if (!routine || !m_grid.GetSafeHwnd())
        return;
    // The description is the row's own text, while the trigger becomes an entry item in column 1
    // of the row that InsertRow returned.
    const int row = m_grid.InsertRow(static_cast<int>(index), CString(), routine->GetDescription());
    m_grid.SetEntryItem(row, 1, CEntryItemText::Create(ConditionTriggerName(routine->GetTriggerCondition()), 0, 0));
    SelectRow(row);
}

void ActionRoutinesSetupDialog::RefreshRow(size_t index)
{
    ActionRoutine* routine = GetRoutines()->GetAt(index);
    if (!routine || !m_grid.GetSafeHwnd())
        return;
    const int row = static_cast<int>(index);
    m_grid.SetItemText(row, 0, routine->GetDescription());
    const CString trigger = ConditionTriggerName(routine->GetTriggerCondition());
    // A row without an entry item in column 1 gets a new one; otherwise only the text of the item
    // changes.
    if (!m_grid.GetEntryItem(row, 1))
        m_grid.SetEntryItem(row, 1, CEntryItemText::Create(trigger, 0, 0));
    else
        m_grid.SetEntryText(row, 1, trigger);
    m_grid.InvalidateCell(row, 0);
    m_grid.InvalidateCell(row, 1);
}

void ActionRoutinesSetupDialog::UpdateButtons()
{
    if (!GetSafeHwnd())
        return;
    const int selected = GetSelectedIndex();
    const int count = static_cast<int>(GetRoutines()->GetCount());
    const auto enable = [this](UINT id, bool on)
    {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    // With 3 routines and row 0 selected, Up is off and Down is on (0 + 1 < 3); with row 2 Down is
    // off (3 < 3 fails). Down also tests for a selection, because -1 + 1 = 0 would pass the count
    // test.
    enable(kEdit, selected >= 0);
    enable(kDelete, selected >= 0);
    enable(kUp, selected >= 1);
    enable(kDown, selected >= 0 && selected + 1 < count);
}

// ---- commands

void ActionRoutinesSetupDialog::OnEdit()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    // Stays null when the page has no owner dialog. The reference is held until the modal dialog
    // has closed.
    CRefcountPtr<ThreadSafePTZDevice> ptz;
    if (ProcessControlSetupDialog* owner = GetOwnerDialog())
        owner->GetSetupPTZDevice(ptz, false);
    ActionConstIO io;
    io.panTilt = ptz;
    ActionRoutineDialog dialog(GetRoutines()->GetAt(static_cast<size_t>(index)), m_factory, &m_session->GetConditions(),
                               io, this);
    // Cancel, or OK without a routine, neither replaces the entry nor raises m_modified.
    if (dialog.DoModal() != IDOK || !dialog.GetRoutine())
        return;
    GetRoutines()->Replace(static_cast<size_t>(index), dialog.GetRoutine());
    RefreshRow(static_cast<size_t>(index));
    m_modified = true;
}

void ActionRoutinesSetupDialog::OnAdd()
{
    CRefcountPtr<ThreadSafePTZDevice> ptz;
    if (ProcessControlSetupDialog* owner = GetOwnerDialog())
        owner->GetSetupPTZDevice(ptz, false);
    ActionConstIO io;
    io.panTilt = ptz;
    ActionRoutineDialog dialog(m_factory, &m_session->GetConditions(), io, this);
    if (dialog.DoModal() != IDOK)
        return;
    // The grid gets a row only when the set took the routine, which is then looked up as the last
    // one, at count - 1.
    if (GetRoutines()->Add(dialog.GetRoutine()))
    {
        AppendRow(GetRoutines()->GetCount() - 1);
        UpdateButtons();
    }
    m_modified = true;
}

void ActionRoutinesSetupDialog::OnDelete()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    if (AfxMessageBox(TranslateText("QV002210", "Delete the selected action?"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Both removals use the index read at the start. The buttons are updated last, because
    // removing the row can send a selection change while the set still has its old count.
    m_grid.DeleteRow(index);
    GetRoutines()->Remove(static_cast<size_t>(index));
    UpdateButtons();
    m_modified = true;
}

void ActionRoutinesSetupDialog::MoveSelected(int step)
{
    const int index = GetSelectedIndex();
    const int other = index + step;
    // The index needs its own test: with no selection, -1 + 1 = 0 would pass as a valid target.
    if (index < 0 || other < 0 || other >= static_cast<int>(GetRoutines()->GetCount()))
        return;
    // The rows stay in place: the routines swap in the set and both rows are written anew. Moving
    // row 2 up refreshes rows 2 and 1 and selects row 1, so repeated clicks carry the same routine
    // further.
    GetRoutines()->Swap(static_cast<size_t>(index), static_cast<size_t>(other));
    RefreshRow(static_cast<size_t>(index));
    RefreshRow(static_cast<size_t>(other));
    SelectRow(other);
    UpdateButtons();
    m_modified = true;
}

void ActionRoutinesSetupDialog::OnUp()
{
    MoveSelected(-1);
}

void ActionRoutinesSetupDialog::OnDown()
{
    MoveSelected(1);
}

void ActionRoutinesSetupDialog::OnGridSelected(NMHDR*, LRESULT* result)
{
    UpdateButtons();
    if (result)
        *result = 0;
}

void ActionRoutinesSetupDialog::OnGridEdit(NMHDR*, LRESULT* result)
{
    // Acts on the grid's current row and not on the item in the notification, so a double click
    // without a current row does nothing.
    OnEdit();
    if (result)
        *result = 0;
}

// ---- the page in the setup

void ActionRoutinesSetupDialog::Apply(ProcessControlSession& session)
{
    // Works on the session handed in, not on m_session. With an empty set the controller is not
    // started.
    if (!session.GetRoutines().IsEmpty())
        ProcessControlMode::Instance().GetRoutineController().Start(false, session);
}

bool ActionRoutinesSetupDialog::Commit()
{
    try
    {
        // The flag is cleared only after the save went through. A failure is reported to the user
        // and returned as false, and m_modified keeps its value, so unsaved changes still count as
        // such.
        SaveActionRoutineSet(*GetRoutines(), *m_section);
    }
    catch (CException* e)
    {
        e->ReportError();
        e->Delete();
        return false;
    }
    m_modified = false;
    return true;
}
} // namespace quarnet
