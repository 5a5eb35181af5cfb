/*
 * Shows the conditions of a set as grid rows and lets the user add, edit, filter, reorder and
 * delete them. The set is the master: a row number is the position among the conditions that are
 * not constant, and rows are filled again from the set after a change. Handlers turn the selected
 * row into a condition, change it or the set, tell the surrounding about renames, additions,
 * deletions and moves, and then refresh rows and buttons. The type names are read from the factory
 * once, in the constructor, and their positions serve as button and menu numbers. Successful
 * changes set the modified flag.
 */
#include "korvalis/automation/ActionConditionsEditor.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DisplayMenu.h"
#include "basalt/EntryGrid.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
constexpr int kConditionsEditorColumns = 3;
// How many types the type buttons add directly when the factory offers more than fit.
constexpr int kEditorTypeButtonsBeforeMenu = 4;
// Four type buttons plus the last one, which is either a fifth type or opens the menu. The loops
// and the command range rely on the five control ids following one another, with kOthersButton
// last.
constexpr int kEditorTypeButtonCount = 5;

void RegisterConditionsEditorTemplate()
{
    // Each editor's constructor comes through here, but the template is registered just once per
    // process, even if editors are made on several threads.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using E = ActionConditionsEditor;
            constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{E::IDD,
                                    "",
                                    0,
                                    0,
                                    290,
                                    268,
                                    WS_CHILD,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"Button", E::kEdit, "V0011_Edit", 4, 4, 50, 14, push},
                                        {"Button", E::kSetFilter, "QV002273_Set Filter", 58, 4, 60, 14, push},
                                        {"Button", E::kDelete, "D0012_Delete", 122, 4, 50, 14, push},
                                        {"Button", E::kUp, "QV001249_Up", 180, 4, 50, 14, push},
                                        {"Button", E::kDown, "QV001250_Down", 236, 4, 50, 14, push},
                                        {"Static", E::kAddLabel, "QV001988_Add a condition:", 4, 232, 200, 10, 0},
                                        {"Button", E::kFirstTypeButton, "", 4, 246, 54, 16, push},
                                        {"Button", E::kFirstTypeButton + 1, "", 60, 246, 54, 16, push},
                                        {"Button", E::kFirstTypeButton + 2, "", 116, 246, 54, 16, push},
                                        {"Button", E::kFirstTypeButton + 3, "", 172, 246, 54, 16, push},
                                        {"Button", E::kOthersButton, "**(QV002399_Others) >", 228, 246, 58, 16, push},
                                    }});
        });
}

// In button and menu texts a single ampersand marks the access key and is not shown. "P&T" becomes
// "P&&T", which is displayed as "P&T".
CString EditorDoubledAmpersands(const CString& text)
{
    CString doubled = text;
    doubled.Replace("&", "&&");
    return doubled;
}

// The current image's measurement sources as a condition's dialog offers them.
class EditorSourceCatalog : public ThermoProbeSourceCatalog
{
public:
    // The catalog does not own the image. EditCondition holds a counted reference to it for as
    // long as the catalog is in use.
    explicit EditorSourceCatalog(ProbedThermoImage* image) : m_image(image) {}
    void GetSourceNames(std::vector<CString>& names) override
    {
        if (!m_image)
            return;
        for (int kind = 0; kind < e_ThermoProbeTypeCount; ++kind)
        {
            const int count = m_image->GetProbeCount(kind);
            for (int position = 0; position < count; ++position)
                if (ThermoProbe* probe = m_image->GetProbeAt(kind, position))
                {
                    CString name = InternalName(static_cast<e_ThermoProbeType>(kind));
                    const CString object = probe->GetObjectName();
                    // The name is the internal name of the kind, then a blank and the object name.
                    // A probe without an object name is listed by its kind alone.
                    if (!object.IsEmpty())
                        name += " " + object;
                    names.push_back(name);
                }
        }
    }
    bool GetMeasurements(const CString& name, std::vector<int>& measurements) override
    {
        return m_image && m_image->GetMeasurements(name, measurements);
    }
    const ThermoProbeNameConverter* GetNameConverter() override
    {
        return m_image ? &m_image->GetNameConverter() : nullptr;
    }

private:
    ProbedThermoImage* m_image;
};
} // namespace

BEGIN_MESSAGE_MAP(ActionConditionsEditor, CClientResizeDlg)
ON_BN_CLICKED(ActionConditionsEditor::kEdit, OnEdit)
ON_BN_CLICKED(ActionConditionsEditor::kDelete, OnDelete)
ON_BN_CLICKED(ActionConditionsEditor::kSetFilter, OnSetFilter)
ON_BN_CLICKED(ActionConditionsEditor::kUp, OnUp)
ON_BN_CLICKED(ActionConditionsEditor::kDown, OnDown)
ON_COMMAND_RANGE(ActionConditionsEditor::kFirstTypeButton, ActionConditionsEditor::kOthersButton, OnTypeButton)
ON_COMMAND_RANGE(ActionConditionsEditor::kFirstTypeMenuCommand, ActionConditionsEditor::kLastTypeMenuCommand,
                 OnTypeMenu)
END_MESSAGE_MAP()

ActionConditionsEditor::ActionConditionsEditor(ActionFunctionFactory* factory, ActionFunctionSurrounding* surrounding,
                                               ActionConditionSet* set)
    : CClientResizeDlg(IDD, nullptr), m_factory(factory), m_surrounding(surrounding), m_set(set)
{
    // The template has to be registered before Create builds the window from IDD.
    RegisterConditionsEditorTemplate();
    // Without a factory the list stays empty, all type buttons are hidden and AddType does
    // nothing.
    if (m_factory)
        m_factory->GetTypeNames(m_typeNames);
}

// A self set plays two parts: it is the surrounding that hears about changes, and its own
// condition set is the one edited. A null self set gives an editor without rows.
ActionConditionsEditor::ActionConditionsEditor(ActionFunctionFactory* factory, ActionConditionSelfSet* selfSet)
    : ActionConditionsEditor(factory, selfSet,
                             selfSet ? static_cast<ActionConditionSet*>(selfSet->ConditionSet()) : nullptr)
{
    // Assigned in the body because a delegating constructor cannot initialize members itself.
    // EditCondition hands the flag to the condition's dialog.
    m_selfSet = true;
}

ActionConditionsEditor::~ActionConditionsEditor()
{
    // The setup devices go back to automation mode with their handles; the condition set itself
    // stays as it is.
    if (m_grid && m_grid->GetSafeHwnd())
        m_grid->DestroyWindow();
    // Destroyed here and not left to the base class, because by then the members and overrides of
    // this class, such as m_grid and OnNotify, are gone.
    if (GetSafeHwnd())
        DestroyWindow();
}

int ActionConditionsEditor::Create(CWnd* parent, bool editable)
{
    // Set before the window is created, since OnInitDialog reads it to enable the grid and the
    // type buttons.
    m_editable = editable;
    return CreateChildFromTemplate(IDD, parent) ? 1 : 0;
}

CString ActionConditionsEditor::TypeDisplayName(const CString& type)
{
    static const struct
    {
        const char* type;
        const char* key;
        const char* text;
    } kNames[] = {{"temperature", "QV001691", "Measurement"},
                  {"daq", "QV001802", "DAQ"},
                  {"ptz", "QV002382", "P&T"},
                  {"python", nullptr, "Python"},
                  {"time_pulse", "QV002195", "Timer"},
                  {"combo", "RT024", "Combination"},
                  {"image_header", "QV001393", "Img Marker"}};
    // The comparison is exact, and a type that is not in the table is shown under its own name. An
    // entry with a null key, such as "python", is not translated.
    for (const auto& name : kNames)
        if (type == name.type)
            return name.key ? TranslateText(name.key, name.text) : CString(name.text);
    return type;
}

BOOL ActionConditionsEditor::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    // The grid fills the space between the command buttons and the type buttons.
    CRect gridRect(4, 22, 286, 228);
    // The rectangle is in dialog units like the template, between the buttons ending at 18 and the
    // label starting at 232. Converting it to pixels depends on the dialog's font, so it needs the
    // existing window.
    MapDialogRect(&gridRect);
    m_grid = std::make_unique<CEntryGrid>();
    m_grid->CreateGrid(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, gridRect, this, kGrid);

    const CClientResize::ResizeData resize[] = {
        {kGrid, CClientResize::stretchX | CClientResize::stretchY},
        {kUp, CClientResize::moveX},
        {kDown, CClientResize::moveX},
        {kEdit, CClientResize::resizeNone},
        {kSetFilter, CClientResize::resizeNone},
        {kDelete, CClientResize::resizeNone},
        {kAddLabel, CClientResize::moveY},
        {kFirstTypeButton, CClientResize::moveY},
        {kFirstTypeButton + 1, CClientResize::moveY},
        {kFirstTypeButton + 2, CClientResize::moveY},
        {kFirstTypeButton + 3, CClientResize::moveY},
        {kOthersButton, CClientResize::moveY},
    };
    SetResizeData(resize);

    // Type buttons: four types and the menu button when more are offered than five buttons hold.
    const int types = static_cast<int>(m_typeNames.size());
    for (int i = 0; i < kEditorTypeButtonCount; ++i)
    {
        CWnd* button = GetDlgItem(kFirstTypeButton + i);
        if (!button)
            continue;
        // With 7 types the first four buttons carry types 0 to 3 and the last keeps its own text
        // for the menu. With exactly 5 the last button carries type 4, and with 3 the last two
        // buttons are hidden.
        const bool menuButton = i == kEditorTypeButtonCount - 1 && types > kEditorTypeButtonCount;
        if (menuButton)
            button->ShowWindow(SW_SHOW);
        else if (i < types)
        {
            button->SetWindowText(EditorDoubledAmpersands(TypeDisplayName(m_typeNames[i])));
            button->ShowWindow(SW_SHOW);
        }
        else
            button->ShowWindow(SW_HIDE);
        button->EnableWindow(m_editable ? TRUE : FALSE);
    }

    m_grid->SetExtendedStyle(m_grid->GetExtendedStyle() | CEntryGrid::kGridStyleLines);
    m_grid->InsertGridColumn(0, TranslateText("V0005", "Name"), 80);
    m_grid->InsertGridColumn(1, TranslateText("S0231", "Description"), 200);
    m_grid->InsertGridColumn(2, TranslateText("V0018", "Filter"), 80);
    m_grid->StretchColumns(std::vector<int>{80, 200, 80});

    for (int i = 0; i < ConditionCount(); ++i)
    {
        InsertRow(i);
        m_grid->SelectCell(i, 0);
    }
    m_grid->SetCurrentCell(0, 0);
    m_grid->EnableWindow(m_editable ? TRUE : FALSE);
    UpdateButtons();
    // A freshly filled page counts as unmodified; from here on the editing methods set the flag.
    m_modified = false;
    return TRUE;
}

// Rows --------------------------------------------------------------------------------------------

int ActionConditionsEditor::ConditionCount() const
{
    if (!m_set)
        return 0;
    int count = 0;
    // Constant conditions get no row. This number matches the rows of ConditionAt as long as the
    // set holds nothing but conditions.
    for (const CRefcountPtr<ActionFunction>& function : m_set->GetFunctions())
        if (!IsConstCondition(function->GetName()))
            ++count;
    return count;
}

ActionCondition* ActionConditionsEditor::ConditionAt(int index) const
{
    if (!m_set || index < 0)
        return nullptr;
    int row = 0;
    for (const CRefcountPtr<ActionFunction>& function : m_set->GetFunctions())
    {
        auto* condition = dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(function));
        if (!condition || IsConstCondition(condition->GetName()))
            continue;
        // The row counter advances only for conditions that have a row. With a constant, A and B
        // in the set, index 0 is A and index 1 is B.
        if (row++ == index)
            return condition;
    }
    return nullptr;
}

int ActionConditionsEditor::GetSelectedIndex() const
{
    if (!m_grid || !m_grid->GetSafeHwnd())
        return -1;
    const int row = m_grid->GetCurrentRow();
    // A current row outside the conditions becomes -1, which ConditionAt answers with null, so the
    // handlers need a single check for "nothing selected".
    return row >= 0 && row < ConditionCount() ? row : -1;
}

void ActionConditionsEditor::InsertRow(int index)
{
    std::vector<std::unique_ptr<IEntryItem>> cells;
    for (int column = 0; column < kConditionsEditorColumns; ++column)
        cells.push_back(CEntryItemText::Create(CString(), 16, 0));
    // The row is inserted blank and then filled by UpdateRow from the set, so the condition has to
    // be in the set before its row is made.
    m_grid->InsertCellRow(index, std::move(cells));
    UpdateRow(index);
}

void ActionConditionsEditor::UpdateRow(int index)
{
    ActionCondition* condition = ConditionAt(index);
    if (!condition || !m_grid)
        return;
    CString name = condition->GetName();
    // The cell text can carry this second line, so it is not usable as the condition's name. The
    // handlers take the name from the condition itself.
    if (!condition->HasLastingState())
        name += "\n(" + TranslateText("QV002271", "trigger only") + ")";
    const ProbedByThermoDocNameConverter converter;
    // A condition has filter text only when it is wrapped in a decoration; otherwise the cast
    // gives null and the cell is cleared.
    const auto* decorated = dynamic_cast<const DecoratedActionCondition*>(condition);
    m_grid->SetEntryText(index, 0, name);
    m_grid->SetEntryText(index, 1, condition->GetDescription(&converter));
    m_grid->SetEntryText(index, 2, decorated ? decorated->DecorationDescription() : CString());
}

void ActionConditionsEditor::UpdateAllDescriptions()
{
    for (int i = 0; i < ConditionCount(); ++i)
        UpdateRow(i);
}

void ActionConditionsEditor::SelectRow(int index)
{
    // Negative numbers are ignored, which OnDelete relies on when it has removed the last
    // remaining condition.
    if (m_grid && index >= 0)
        m_grid->SetCurrentCell(index, 0);
}

void ActionConditionsEditor::UpdateButtons()
{
    // All states are worked out anew from selection and count, so this has to follow each change
    // to either. With 3 rows, row 0 can move down only, row 2 up only and row 1 both ways; without
    // a selection Edit, Delete, Up and Down are off.
    const int selected = GetSelectedIndex();
    const int count = ConditionCount();
    const auto enable = [this](UINT id, bool on)
    {
        if (CWnd* button = GetDlgItem(static_cast<int>(id)))
            button->EnableWindow(on ? TRUE : FALSE);
    };
    enable(kEdit, m_editable && selected >= 0);
    enable(kDelete, m_editable && selected >= 0);
    enable(kUp, m_editable && selected > 0);
    enable(kDown, m_editable && selected >= 0 && selected < count - 1);
    enable(kSetFilter, m_editable && DecoratedActionCondition::IsDecorationAvailable(ConditionAt(selected)));
}

BOOL ActionConditionsEditor::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kGrid)
    {
        if (header->code == CEntryGrid::kNotifyCellActivated)
        {
            // The larger cell structure may be read only after the notification code has been
            // checked; other notifications of the grid come with other data.
            const auto* cell = reinterpret_cast<const NMENTRYGRIDCELL*>(lParam);
            // Column 2 is the filter column, so activating a cell there opens the filter, and any
            // other cell opens the condition's own dialog.
            if (cell->column == 2)
                OnSetFilter();
            else
                OnEdit();
            return TRUE;
        }
        // Selection changes refresh the buttons but still go on to the base class, unlike an
        // activated cell, which ends here.
        if (header->code == LVN_ITEMCHANGED)
            UpdateButtons();
    }
    return CClientResizeDlg::OnNotify(wParam, lParam, result);
}

// Editing -----------------------------------------------------------------------------------------

bool ActionConditionsEditor::EditCondition(ActionCondition* condition)
{
    if (!m_editable || !condition)
        return false;
    const int traits = condition->GetTraits();
    ProcessControlMode& mode = ProcessControlMode::Instance();
    // The setup devices are fetched when the first condition that needs them is edited, then kept
    // for later edits until the editor is destroyed. The traits are a bit mask, so one condition
    // can ask for both.
    if ((traits & e_ActionTraitDAQInputs) && !m_daqSetup)
    {
        m_daqSetup = std::make_unique<SetupDAQDevice>(mode);
        m_daqSetup->Get(m_setupDAQ);
    }
    if ((traits & e_ActionTraitPTZDevice) && !m_ptzSetup)
    {
        m_ptzSetup = std::make_unique<SetupPTZDevice>(mode);
        m_ptzSetup->GetOrConnect(true, m_setupPTZ);
    }
    // The dialog offers the measurement sources of the current image.
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    // Both counted pointers have to live until EditUI returns, because the catalog refers to the
    // image by a plain pointer. Without a document the image is made with null temperatures.
    CRefcountPtr<ThermoDocProbedData> data(new ThermoDocProbedDataCopy(document));
    CRefcountPtr<ProbedThermoDoc> image =
        ProbedThermoDoc::Create(data, document ? document->GetThermo() : nullptr, nullptr, 0);
    EditorSourceCatalog catalog(image);
    const ActionConstIO io{m_setupDAQ, m_setupPTZ, nullptr};
    // When the dialog reports no change, the modified flag keeps its earlier value.
    if (!condition->EditUI(this, &catalog, io, m_selfSet))
        return false;
    m_modified = true;
    return true;
}

bool ActionConditionsEditor::EditDecoration(ActionCondition* condition, CRefcountPtr<ActionCondition>& result)
{
    result = nullptr;
    if (!m_editable || !condition)
        return false;
    CRefcountPtr<DecoratedActionCondition> decorated = dynamic_cast<DecoratedActionCondition*>(condition);
    const bool wrapping = !decorated;
    // A condition without a decoration is wrapped on trial. If the dialog is cancelled, the
    // counted pointer drops the wrapper and the set still holds the plain condition.
    if (wrapping)
        decorated = new DecoratedActionCondition(condition, 1);
    if (!decorated->EditDecoratedUI(this))
        return false;
    // The caller gets the same pointer back when the decoration already existed, and the new
    // wrapper otherwise. OnSetFilter tells the cases apart by comparing pointers.
    result = wrapping ? static_cast<ActionCondition*>(decorated) : condition;
    return true;
}

void ActionConditionsEditor::OnEdit()
{
    const int selected = GetSelectedIndex();
    ActionCondition* condition = ConditionAt(selected);
    if (!condition)
        return;
    // Kept as a copy, since the dialog changes the condition in place and the old name could not
    // be asked for afterwards.
    const CString before = condition->GetName();
    if (EditCondition(condition))
    {
        const CString after = condition->GetName();
        if (after != before)
        {
            // The surrounding hears of the new name before the descriptions are rebuilt, so that
            // whatever it adjusts is already in place when the rows are written.
            if (m_surrounding)
                m_surrounding->NotifyFunctionRenamed(before, after);
            UpdateAllDescriptions();
        }
        UpdateRow(selected);
    }
    UpdateButtons();
}

void ActionConditionsEditor::OnSetFilter()
{
    const int selected = GetSelectedIndex();
    ActionCondition* condition = ConditionAt(selected);
    if (!condition || !m_editable)
        return;
    CRefcountPtr<ActionCondition> kept;
    if (EditDecoration(condition, kept))
    {
        // Only a new wrapper has to take the condition's place in the set; an existing decoration
        // was edited in place. UpdateRow then looks the condition up again by its row.
        if (kept != condition)
            m_set->Replace(condition->GetName(), kept);
        m_modified = true;
        UpdateRow(selected);
    }
    UpdateButtons();
}

void ActionConditionsEditor::OnDelete()
{
    const int selected = GetSelectedIndex();
    ActionCondition* condition = ConditionAt(selected);
    if (!condition || !m_editable)
        return;
    // Copied before the removal, because the condition may be gone after Remove while its name is
    // still needed for the notification.
    const CString name = condition->GetName();
    std::vector<CString> users;
    if (m_surrounding)
        m_surrounding->FindUsers(name, &users);
    CString question;
    if (users.empty())
        question.Format(TranslateText("QV001805", "Delete condition '%s'?").GetString(), name.GetString());
    else
    {
        CString list = "\n";
        // Each user gets its own line after a blank one: for A and B the list is "\n\n   - A\n   -
        // B".
        for (const CString& user : users)
            list += "\n   - " + user;
        question.Format(TranslateText("QV001803", "Condition '%s' is used by/as: %s").GetString(), name.GetString(),
                        list.GetString());
        question +=
            "\n\n" +
            TranslateText("QV001804", "Do you really want to delete this condition and all items that depend on it?");
    }
    if (AfxMessageBox(question, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // Grid row and set entry go together, so that the row numbers used below fit both again.
    m_grid->DeleteRow(selected);
    m_set->Remove(name);
    // The count is already the new one. Deleting row 0 of 3 selects the next condition, again row
    // 0; deleting row 2 leaves 2 and selects row 1; deleting the only one gives -1, which
    // SelectRow ignores.
    if (selected < ConditionCount())
        SelectRow(selected);
    else
        SelectRow(ConditionCount() - 1);
    UpdateButtons();
    if (m_surrounding)
        m_surrounding->NotifyFunctionDeleted(name);
    // The conditions that referred to the deleted one describe themselves anew.
    UpdateAllDescriptions();
    m_modified = true;
}

// Swaps the selected condition with its neighbour, -1 for the one above and 1 for the one below.
// At either end the neighbour falls outside the range and nothing happens.
void ActionConditionsEditor::MoveSelected(int step)
{
    const int selected = GetSelectedIndex();
    const int other = selected + step;
    // A read-only page changes nothing, whatever command reaches it.
    if (!m_editable || selected < 0 || other < 0 || other >= ConditionCount())
        return;
    ActionCondition* first = ConditionAt(selected);
    ActionCondition* second = ConditionAt(other);
    if (!first || !second || !m_set->SwapOrder(first->GetName(), second->GetName()))
        return;
    if (m_surrounding)
        m_surrounding->NotifyOrderChanged();
    // The grid rows stay where they are and their texts are written anew from the swapped set. The
    // selection then moves along with the condition, so repeated clicks carry it further.
    UpdateRow(selected);
    UpdateRow(other);
    SelectRow(other);
    UpdateButtons();
    m_modified = true;
}

void ActionConditionsEditor::OnUp()
{
    MoveSelected(-1);
}

void ActionConditionsEditor::OnDown()
{
    MoveSelected(1);
}

void ActionConditionsEditor::AddType(const CString& type)
{
    if (!m_editable || !m_factory || !m_set)
        return;
    CRefcountPtr<ActionFunction> made;
    if (!m_factory->Create(type, m_surrounding, made))
        return;
    // The factory makes general functions; one that is not a condition gives null here and is
    // dropped.
    CRefcountPtr<ActionCondition> condition = dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(made));
    // The new condition is edited before it joins the set. Cancelling therefore leaves set and
    // grid untouched, and the counted pointers release the object.
    if (!condition || !EditCondition(condition))
        return;
    m_set->Add(condition);
    // Relies on Add putting the condition at the end of the set, so that its row is the last one.
    const int index = ConditionCount() - 1;
    InsertRow(index);
    SelectRow(index);
    UpdateButtons();
    if (m_surrounding)
        m_surrounding->NotifyFunctionAdded(condition->GetName());
    m_modified = true;
}

void ActionConditionsEditor::OnTypeButton(UINT id)
{
    const int position = static_cast<int>(id - kFirstTypeButton);
    const int types = static_cast<int>(m_typeNames.size());
    // With five types or fewer the last button is an ordinary type button and falls through to
    // position 4 below.
    if (types > kEditorTypeButtonCount && id == kOthersButton)
    {
        // The types beyond the first four, in a menu under the button's right edge.
        CMenu menu;
        menu.CreatePopupMenu();
        // The command id carries the position in the type list, not the position in the menu, so
        // the first entry has kTypeMenuBase + 4. The upper limit keeps the ids within the range
        // the message map sends to OnTypeMenu.
        for (int i = kEditorTypeButtonsBeforeMenu; i < types && kTypeMenuBase + i <= kLastTypeMenuCommand; ++i)
            menu.AppendMenu(MF_STRING, kTypeMenuBase + i, EditorDoubledAmpersands(TypeDisplayName(m_typeNames[i])));
        CRect button;
        if (CWnd* others = GetDlgItem(kOthersButton))
            others->GetWindowRect(&button);
        CDisplayMenuRegister::Instance().TrackPopupMenu(menu, 2, button.right, button.top, this);
        return;
    }
    if (position >= 0 && position < types)
        AddType(m_typeNames[position]);
}

void ActionConditionsEditor::OnTypeMenu(UINT id)
{
    // Subtracted as signed numbers, so an id below the base gives a negative position, which the
    // check below rejects.
    const int position = static_cast<int>(id) - static_cast<int>(kTypeMenuBase);
    if (position >= 0 && position < static_cast<int>(m_typeNames.size()))
        AddType(m_typeNames[position]);
}
} // namespace quarnet
