/*
 * Runs one setup page on which a set of actuators is listed, added, edited, deleted and reordered.
 * OnInitDialog loads the set from the project section, fills the grid and then subscribes to the
 * session's condition events. The commands change the set and the grid together, because a grid
 * row number doubles as the index into the set. Edits go through a modal property dialog that is
 * given the ports already in use, gathered from the other pages through the owner dialog. Changes
 * stay in memory and mark the page modified until Commit saves them to the section.
 */
#include "korvalis/automation/ActuatorSetupDialog.h"

#include "afx/CommonControls.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ConditionList.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/ActuatorProps.h"
#include "korvalis/automation/ActuatorPropsDialog.h"
#include "korvalis/automation/KorvalisActionSurrounding.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"

#include <algorithm>
#include <utility>

namespace quarnet
{
namespace
{
// The grid's extended styles: lines between the cells and whole-row selection.
constexpr DWORD kActuatorGridStyles = 0x2 | 0x8;

// Builds the page's template in memory under the given id, which has to happen before the window
// is created, so the constructor calls it. The control ids are the class constants that the
// message map also uses.
void RegisterActuatorPageTemplate(UINT templateId)
{
    using P = ActuatorSetupDialog;
    // Headers do not react to clicks, since sorting the rows would break the match between row
    // number and set index. The selection stays visible while the focus is on one of the buttons.
    constexpr DWORD grid = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP;
    constexpr DWORD button = WS_TABSTOP;
    constexpr DWORD combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    // Registered for every page built, since the setup dialog registers the pages it lacks empty.
    afx::RegisterDialog(
        nullptr, afx::DialogTemplate{
                     templateId,
                     "",
                     0,
                     0,
                     300,
                     196,
                     WS_CHILD,
                     "MS Shell Dlg",
                     8,
                     {
                         {"Button", P::kEdit, "Edit...", 4, 4, 52, 14, button},
                         {"Button", P::kDelete, "Delete", 60, 4, 52, 14, button},
                         {"SysListView32", P::kGrid, "", 4, 22, 236, 132, grid},
                         {"Button", P::kUp, "Up", 244, 22, 52, 14, button},
                         {"Button", P::kDown, "Down", 244, 40, 52, 14, button},
                         // The label says what the button next to it adds: it reads first.
                         {"Static", P::kListLabel, "", 4, 161, 106, 10, 0},
                         {"Button", P::kAdd, "Add...", 112, 158, 64, 14, button},
                         {"Static", P::kUpdateConditionLabel, "QV001813_Update outputs condition", 4, 180, 110, 10, 0},
                         {"ComboBox", P::kUpdateCondition, "", 116, 178, 124, 100, combo},
                     }});
}

} // namespace

// The grid's own notifications and the list view's standard ones lead to the same handlers, so a
// double-click edits just as kGridEdit does, and both kinds of selection change refresh the
// buttons.
BEGIN_MESSAGE_MAP(ActuatorSetupDialog, ProcessControlSetupPage)
ON_BN_CLICKED(ActuatorSetupDialog::kAdd, OnAdd)
ON_BN_CLICKED(ActuatorSetupDialog::kEdit, OnEdit)
ON_BN_CLICKED(ActuatorSetupDialog::kDelete, OnDelete)
ON_BN_CLICKED(ActuatorSetupDialog::kUp, OnUp)
ON_BN_CLICKED(ActuatorSetupDialog::kDown, OnDown)
ON_CBN_SELCHANGE(ActuatorSetupDialog::kUpdateCondition, OnUpdateConditionChanged)
ON_NOTIFY(ActuatorSetupDialog::kGridSelected, ActuatorSetupDialog::kGrid, OnGridSelected)
ON_NOTIFY(ActuatorSetupDialog::kGridEdit, ActuatorSetupDialog::kGrid, OnGridEdit)
ON_NOTIFY(NM_DBLCLK, ActuatorSetupDialog::kGrid, OnGridEdit)
ON_NOTIFY(LVN_ITEMCHANGED, ActuatorSetupDialog::kGrid, OnGridSelected)
ON_WM_DESTROY()
END_MESSAGE_MAP()

ActuatorSetupDialog::ActuatorSetupDialog(ProcessControlSetupDialog* owner, UINT templateId, int outputKind,
                                         ActuatorSet* set)
    : ProcessControlSetupPage(owner, templateId), m_outputKind(outputKind), m_set(set)
{
    RegisterActuatorPageTemplate(templateId);
    m_section = ProjectManager::Instance().GetProjectSection(m_set->GetSectionName());
}

ActuatorSetupDialog::~ActuatorSetupDialog()
{
    Unsubscribe();
}

ProcessControlSession* ActuatorSetupDialog::GetEditedSession() const
{
    return GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr;
}

KorvalisActionSurrounding* ActuatorSetupDialog::GetSurrounding() const
{
    ProcessControlSession* session = GetEditedSession();
    return session ? &session->GetSurrounding() : nullptr;
}

BOOL ActuatorSetupDialog::OnInitDialog()
{
    {
        // The set is loaded before the grid is filled from it further down. A missing section
        // leaves the set as the caller passed it in.
        CWaitCursor wait;
        try
        {
            if (m_section)
                LoadActuatorSet(*m_section, *m_set);
        }
        catch (CException* e)
        {
            // The page goes on with what was read.
            e->ReportError();
            e->Delete();
        }
    }
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    static const CClientResize::ResizeData resize[] = {
        {kGrid, CClientResize::stretchX | CClientResize::stretchY},
        {kUp, CClientResize::moveX},
        {kDown, CClientResize::moveX},
        {kListLabel, CClientResize::moveY},
        {kAdd, CClientResize::moveY},
        {kUpdateConditionLabel, CClientResize::moveY},
        {kUpdateCondition, CClientResize::moveY},
    };
    SetResizeData(resize);

    // The template's plain controls are bound to the member objects here; before this the members
    // have no window, which is why several methods test GetSafeHwnd first.
    m_grid.SubclassDlgItem(kGrid, this);
    m_updateConditions.SubclassDlgItem(kUpdateCondition, this);
    std::vector<int> widths;
    for (int column = 0; column < m_set->GetColumnCount(); ++column)
    {
        m_grid.InsertGridColumn(column, m_set->GetColumnTitle(column), m_set->GetColumnWidth(column));
        widths.push_back(m_set->GetColumnWidth(column));
    }
    m_grid.StretchColumns(widths);
    m_grid.SetExtendedStyle(m_grid.GetExtendedStyle() | kActuatorGridStyles);

    FillRows(0);
    // FillRows leaves the last row selected, so the selection is brought back to the top.
    SelectRow(0);
    UpdateButtons();
    FillUpdateConditions();
    // Subscribing comes after the grid and the list are filled, so a condition event finds
    // controls it can update.
    Subscribe();
    // Loading and filling are not edits, so the page starts out unmodified.
    m_modified = false;
    return TRUE;
}

void ActuatorSetupDialog::OnDestroy()
{
    Unsubscribe();
    ProcessControlSetupPage::OnDestroy();
}

void ActuatorSetupDialog::Subscribe()
{
    if (m_subscribed)
        return;
    // The surrounding is remembered rather than looked up again later, so that Unsubscribe removes
    // the sink from the very object it was added to. Without a session it stays null and a later
    // call may try again.
    m_subscribed = GetSurrounding();
    if (m_subscribed)
        m_subscribed->Observers().AddSink(*this);
}

void ActuatorSetupDialog::Unsubscribe()
{
    if (m_subscribed)
        m_subscribed->Observers().RemoveSink(*this);
    // Clearing the pointer makes a second call harmless: OnDestroy and the destructor both
    // unsubscribe, and the destructor also covers a page whose window was never created.
    m_subscribed = nullptr;
}

// ---- grid

int ActuatorSetupDialog::GetSelectedIndex() const
{
    if (!m_grid.GetSafeHwnd())
        return -1;
    const int row = m_grid.GetNextItem(-1, LVNI_SELECTED);
    // A row outside the set counts as no selection, so callers can use any result of 0 or more as
    // a set index.
    return row >= 0 && static_cast<size_t>(row) < m_set->GetCount() ? row : -1;
}

void ActuatorSetupDialog::SelectRow(int row)
{
    if (!m_grid.GetSafeHwnd() || row < 0 || row >= m_grid.GetItemCount())
        return;
    // One row at a time is selected.
    for (int other = 0; other < m_grid.GetItemCount(); ++other)
        if (other != row)
            m_grid.SetItemState(other, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_grid.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_grid.EnsureVisible(row, FALSE);
}

// Counts how many actuators use each port. The page's output kind serves as the notification code,
// and pages of the same kind add their counts to the map in OnPageNotification. With own set, this
// page's actuators are added as well, except the one at index except. With ports P1, P2 and P2
// here and except = 1, this page adds one for P1 and one for P2. An except of -1 leaves nobody
// out.
void ActuatorSetupDialog::CollectPorts(ActuatorPortUseMap& ports, bool own, int except)
{
    if (ProcessControlSetupDialog* owner = GetOwnerDialog())
        owner->BroadcastToPages(this, m_outputKind, &ports);
    if (!own)
        return;
    // Actuators without a port are passed over, so the map gets no entry for an empty name.
    for (size_t i = 0; i < m_set->GetCount(); ++i)
        if (static_cast<int>(i) != except && !m_set->Get(i)->GetOutputPort().IsEmpty())
            ++ports[m_set->Get(i)->GetOutputPort()];
}

// Appends rows for the actuators from index from to the end of the set. It does not clear the
// grid, so from must equal the number of rows already there: 0 on a fresh page, or the old count
// after one actuator was added. Each new row is selected in turn, which leaves the last one
// selected.
void ActuatorSetupDialog::FillRows(size_t from)
{
    if (!m_grid.GetSafeHwnd())
        return;
    ActuatorPortUseMap ports;
    CollectPorts(ports, false, -1);
    for (size_t i = from; i < m_set->GetCount(); ++i)
    {
        Actuator* actuator = m_set->Get(i);
        // Column 0 is the text of the row itself; the further columns hold entry items that have
        // to be created.
        const int row = m_grid.InsertRow(static_cast<int>(i), CString(), actuator->GetColumnText(0, ports));
        for (int column = 1; column < actuator->GetColumnCount(); ++column)
            m_grid.SetEntryItem(row, column, CEntryItemText::Create(actuator->GetColumnText(column, ports), 0, 0));
        SelectRow(row);
    }
}

// Rewrites one row from the actuator now at that index, so the set must be changed before this is
// called. The port map is passed in, which lets a caller refresh several rows after collecting it
// once.
void ActuatorSetupDialog::RefreshRow(size_t index, const ActuatorPortUseMap& ports)
{
    Actuator* actuator = m_set->Get(index);
    if (!actuator || !m_grid.GetSafeHwnd())
        return;
    const int row = static_cast<int>(index);
    m_grid.SetItemText(row, 0, actuator->GetColumnText(0, ports));
    for (int column = 1; column < actuator->GetColumnCount(); ++column)
    {
        const CString text = actuator->GetColumnText(column, ports);
        // A cell that has no entry item yet gets one; an existing item is kept and only its text
        // changes.
        if (!m_grid.GetEntryItem(row, column))
            m_grid.SetEntryItem(row, column, CEntryItemText::Create(text, 0, 0));
        else
            m_grid.SetEntryText(row, column, text);
    }
}

// Rewrites just the last column of each row, with freshly collected ports. An actuator with a
// single column has no entry items, so its text is set through column 0 instead.
void ActuatorSetupDialog::RefreshDevice()
{
    if (!m_grid.GetSafeHwnd())
        return;
    ActuatorPortUseMap ports;
    CollectPorts(ports, false, -1);
    for (size_t i = 0; i < m_set->GetCount(); ++i)
    {
        Actuator* actuator = m_set->Get(i);
        const int last = actuator->GetColumnCount() - 1;
        if (last <= 0)
            m_grid.SetItemText(static_cast<int>(i), 0, actuator->GetColumnText(0, ports));
        else if (!m_grid.GetEntryItem(static_cast<int>(i), last))
            m_grid.SetEntryItem(static_cast<int>(i), last,
                                CEntryItemText::Create(actuator->GetColumnText(last, ports), 0, 0));
        else
            m_grid.SetEntryText(static_cast<int>(i), last, actuator->GetColumnText(last, ports));
    }
}

void ActuatorSetupDialog::UpdateButtons()
{
    if (!GetSafeHwnd())
        return;
    const int selected = GetSelectedIndex();
    const int count = static_cast<int>(m_set->GetCount());
    const auto enable = [this](UINT id, bool on)
    {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    // With three rows, row 0 allows everything but Up, row 2 everything but Down, and no selection
    // (-1) disables all four buttons.
    enable(kEdit, selected >= 0);
    enable(kDelete, selected >= 0);
    enable(kUp, selected > 0);
    enable(kDown, selected >= 0 && selected < count - 1);
}

void ActuatorSetupDialog::FillUpdateConditions()
{
    if (!m_updateConditions.GetSafeHwnd())
        return;
    ProcessControlSession* session = GetEditedSession();
    PopulateConditions(m_updateConditions, session ? &session->GetConditions() : nullptr, m_set->GetUpdateCondition());
}

// ---- commands

CRefcountPtr<Actuator> ActuatorSetupDialog::EditActuator(Actuator& actuator, int editedIndex)
{
    // Gives null, without opening the dialog, when there is no owner, no device or no property
    // object. The passed actuator creates the properties and later builds the result, which the
    // caller has to put into the set.
    CRefcountPtr<DAQDevicePool> device;
    if (!GetOwnerDialog() || !GetOwnerDialog()->GetSetupDAQDevice(device))
        return nullptr;
    ActuatorPortUseMap ports;
    // The edited actuator is left out, so that its own port does not show up as taken. For a new
    // actuator editedIndex is -1, and the whole page counts.
    CollectPorts(ports, true, editedIndex);
    ProcessControlSession* session = GetEditedSession();
    std::shared_ptr<ActuatorProps> props =
        actuator.CreateProps(ThermoDoc::GetLastCreated(), session ? &session->GetConditions() : nullptr, device, ports);
    if (!props)
        return nullptr;
    ActuatorPropsDialog dialog(&actuator, props, GetSurrounding(), this);
    if (dialog.DoModal() != IDOK)
        return nullptr;
    return dialog.GetResult();
}

void ActuatorSetupDialog::OnAdd()
{
    CRefcountPtr<Actuator> created = m_set->CreateActuator();
    if (!created)
        return;
    // The new actuator joins the set only after its dialog was accepted, so cancelling leaves
    // nothing to undo.
    CRefcountPtr<Actuator> result = EditActuator(*created, -1);
    if (!result)
        return;
    // Taken before Add, the old count is the index of the new actuator, and FillRows starts there
    // to append exactly one row.
    const size_t index = m_set->GetCount();
    m_set->Add(result);
    FillRows(index);
    UpdateButtons();
    m_modified = true;
}

void ActuatorSetupDialog::OnEdit()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    // Holding a reference keeps the actuator alive while the modal dialog works with it.
    CRefcountPtr<Actuator> current = m_set->Get(static_cast<size_t>(index));
    CRefcountPtr<Actuator> result = EditActuator(*current, index);
    if (!result)
        return;
    // The set comes first, because RefreshRow reads the actuator back from it.
    m_set->Replace(static_cast<size_t>(index), result);
    ActuatorPortUseMap ports;
    CollectPorts(ports, false, -1);
    RefreshRow(static_cast<size_t>(index), ports);
    m_modified = true;
}

void ActuatorSetupDialog::OnDelete()
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return;
    Actuator* actuator = m_set->Get(static_cast<size_t>(index));
    CString question;
    question.Format(TranslateText("QV001814", "Delete %s '%s'?").GetString(), actuator->GetKindName().GetString(),
                    actuator->GetName().GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The row and the set element go together, which keeps the later rows in step with their
    // indices. The buttons are updated last because they depend on both.
    m_grid.DeleteRow(index);
    m_set->Erase(static_cast<size_t>(index));
    m_modified = true;
    UpdateButtons();
}

void ActuatorSetupDialog::MoveSelected(int step)
{
    const int index = GetSelectedIndex();
    const int other = index + step;
    // The selection needs its own test: with nothing selected index is -1, and a step of 1 would
    // give other = 0, which looks like a valid place.
    if (index < 0 || other < 0 || other >= static_cast<int>(m_set->GetCount()))
        return;
    m_set->Swap(static_cast<size_t>(index), static_cast<size_t>(other));
    // Both rows changed their actuator, so both are rewritten from one port map.
    ActuatorPortUseMap ports;
    CollectPorts(ports, false, -1);
    RefreshRow(static_cast<size_t>(index), ports);
    RefreshRow(static_cast<size_t>(other), ports);
    // The selection follows the moved actuator, so pressing the same button again moves it
    // further.
    SelectRow(other);
    m_modified = true;
    UpdateButtons();
}

void ActuatorSetupDialog::OnUp()
{
    MoveSelected(-1);
}

void ActuatorSetupDialog::OnDown()
{
    MoveSelected(1);
}

void ActuatorSetupDialog::OnUpdateConditionChanged()
{
    const CString name = GetSelectedCondition(m_updateConditions);
    // With no usable choice in the list, the set keeps its present condition.
    if (name.IsEmpty())
        return;
    m_set->SetUpdateCondition(name);
    m_modified = true;
}

void ActuatorSetupDialog::OnGridSelected(NMHDR*, LRESULT* result)
{
    UpdateButtons();
    if (result)
        *result = 0;
}

void ActuatorSetupDialog::OnGridEdit(NMHDR*, LRESULT* result)
{
    // OnEdit checks the selection itself, so a double-click with no row selected does nothing.
    OnEdit();
    if (result)
        *result = 0;
}

// ---- the page in the setup

bool ActuatorSetupDialog::Commit()
{
    // On failure the page remains marked as modified, so the edits still count as unsaved.
    if (!m_section || !SaveActuatorSet(this, *m_set, *m_section))
        return false;
    m_modified = false;
    return true;
}

void ActuatorSetupDialog::OnPageNotification(int code, void* data)
{
    // This is the answering side of CollectPorts. The code must match the page's own output kind,
    // which is also what tells that data points to a port map.
    if (code != m_outputKind || !data)
        return;
    auto& ports = *static_cast<ActuatorPortUseMap*>(data);
    for (const CRefcountPtr<Actuator>& actuator : m_set->GetActuators())
        if (!actuator->GetOutputPort().IsEmpty())
            ++ports[actuator->GetOutputPort()];
}

// ---- the session's conditions

void ActuatorSetupDialog::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    if (IsSameActionFunction(m_set->GetUpdateCondition(), query.name))
        query.users.push_back(TranslateText("QV001813", "Update outputs condition"));
    for (const CRefcountPtr<Actuator>& actuator : m_set->GetActuators())
        if (actuator->UsesCondition(query.name))
        {
            // One mention is enough for the whole page, so the search stops at the first actuator
            // that uses the condition.
            query.users.push_back(actuator->GetKindName());
            break;
        }
}

void ActuatorSetupDialog::OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&)
{
    FillUpdateConditions();
}

void ActuatorSetupDialog::OnActionFunctionOrderChanged(ActionFunctionSurrounding&)
{
    FillUpdateConditions();
}

void ActuatorSetupDialog::OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name)
{
    if (IsSameActionFunction(m_set->GetUpdateCondition(), name))
    {
        // The set falls back to the condition that is constantly true. This happens before the
        // list is refilled, so the list is filled with the new choice and not with the deleted
        // name.
        m_set->SetUpdateCondition(ActionCondition::ConstTrueConditionName());
        m_modified = true;
    }
    FillUpdateConditions();
    // Going backwards means an erased element shifts only those already checked. Three actuators
    // are visited as 2, 1, 0; an empty set ends the loop at once, before the unsigned index could
    // be used.
    for (size_t i = m_set->GetCount(); i-- > 0;)
        if (m_set->Get(i)->UsesCondition(name))
        {
            if (m_grid.GetSafeHwnd())
                m_grid.DeleteRow(static_cast<int>(i));
            m_set->Erase(i);
            m_modified = true;
        }
    UpdateButtons();
}

void ActuatorSetupDialog::OnActionFunctionRenamed(ActionFunctionSurrounding&, const std::vector<CString>& names)
{
    // The first name is the old one and the second the new one; an incomplete or empty pair
    // changes nothing.
    if (names.size() < 2 || names[0].IsEmpty() || names[1].IsEmpty())
        return;
    const CString& oldName = names[0];
    const CString& newName = names[1];
    if (IsSameActionFunction(m_set->GetUpdateCondition(), oldName))
    {
        m_set->SetUpdateCondition(newName);
        FillUpdateConditions();
        m_modified = true;
    }
    ActuatorPortUseMap ports;
    // The ports are collected at most once, and only when an actuator really uses the renamed
    // condition, which spares the other pages a needless broadcast.
    bool portsKnown = false;
    for (size_t i = 0; i < m_set->GetCount(); ++i)
        if (m_set->Get(i)->UsesCondition(oldName))
        {
            m_set->Get(i)->RenameCondition(oldName, newName);
            if (!portsKnown)
                CollectPorts(ports, false, -1);
            portsKnown = true;
            RefreshRow(i, ports);
            m_modified = true;
        }
}
void ActuatorSetupDialog::SetUpdateConditionLabel(const CString& label)
{
    SetDlgItemText(kUpdateConditionLabel, label);
    // A label longer than the template's room moves the condition list right; the list keeps its
    // right edge under the grid's.
    CWnd* text = GetDlgItem(kUpdateConditionLabel);
    CWnd* list = GetDlgItem(kUpdateCondition);
    CWnd* grid = GetDlgItem(kGrid);
    if (!text || !list || !grid)
        return;
    int needed = 0;
    {
        CClientDC dc(this);
        // A new device context does not carry the control's font, so that font is selected for
        // measuring, with the dialog's own as a fallback.
        CFont* font = text->GetFont() ? text->GetFont() : GetFont();
        CFont* old = dc.SelectObject(font);
        // Generous room: the control draws its text wider than the device context measures it.
        const CSize extent = dc.GetTextExtent(label);
        // A measured width of 150 gives 150 * 4 / 3 + 8 = 208.
        needed = extent.cx * 4 / 3 + 8;
        // The old font goes back in before the device context is released at the end of the block.
        dc.SelectObject(old);
    }
    CRect textRect;
    CRect listRect;
    CRect gridRect;
    text->GetWindowRect(&textRect);
    list->GetWindowRect(&listRect);
    grid->GetWindowRect(&gridRect);
    // Window rectangles come in screen coordinates, while MoveWindow expects those of the parent's
    // client area.
    ScreenToClient(&textRect);
    ScreenToClient(&listRect);
    ScreenToClient(&gridRect);
    // The label is only ever widened; a short text leaves the template's layout alone.
    if (needed <= textRect.Width())
        return;
    const int gap = listRect.left - textRect.right;
    const int left = textRect.left + needed + gap;
    // With a text left of 6, needed 208 and a gap of 3, the list starts at 217. A grid ending at
    // 360 gives it a width of 143; one ending at 250 would leave too little, so the list keeps its
    // minimum of 60 and reaches to 277.
    const int right = std::max(left + 60, static_cast<int>(gridRect.right));
    text->MoveWindow(textRect.left, textRect.top, needed, textRect.Height());
    list->MoveWindow(left, listRect.top, right - left, listRect.Height());
}

} // namespace quarnet
