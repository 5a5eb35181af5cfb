/*
 * Shows the visible children of a property composite as a two-column list, name and value, and
 * lets the user edit the values in place or from a popup menu. SetActiveProperty fills the rows
 * and stores the child pointers as item data, which the other methods use to get from a row back
 * to its property. Clicks and keys lead to BeginEdit, then to the cell editor or the menu, and an
 * accepted change goes to the property, to the undo provider and back to the rows through
 * ShowChanges. m_editRow marks an open cell editor and holds back row updates until EndEdit. The
 * undo provider records edits as a root key and a tag path, so a step can look its property up
 * again when it runs.
 */
#include "basalt/PropertyInspector.h"

#include "afx/ListViewCallback.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "basalt/Drawing.h"
#include "basalt/GridExporter.h"
#include "basalt/Prop.h"
#include "basalt/UndoSuperviser.h"

#include <algorithm>

namespace quarnet
{
// The 40 is a percentage: LayoutColumns gives that share of the client width to the name column.
// Other indexes give 0.
int CPropertyInspector::Styler::GetSize(int index)
{
    return index == kNameColumnShare ? 40 : 0;
}

long CPropertyInspector::Styler::GetLong(int)
{
    return 0;
}

bool CPropertyInspector::Styler::GetBool(int)
{
    return false;
}

// ---- CPropInspectorUndoProvider

CPropInspectorUndoProvider::CPropInspectorUndoProvider(CUndoManager* manager, RootKeyFn rootKey, FindRootFn findRoot,
                                                       ChangedFn changed)
    : m_manager(manager), m_rootKey(std::move(rootKey)), m_findRoot(std::move(findRoot)), m_changed(std::move(changed))
{
}

// Builds the path from the tags below the root, so a property "Max" in a group "Limits" directly
// under the root gives "Limits/Max". The root's own tag is not part of it. The root itself yields
// an empty path, the same answer as a property outside it, and OnPropertyEdited records nothing
// for either. The limit of 64 steps ends the climb even if the parent links form a loop.
CString CPropInspectorUndoProvider::TagPath(IPropComposite* root, IProp* prop)
{
    CString path;
    // Climb from the property to the root; a property outside the root has no path.
    for (int depth = 0; prop && depth < 64; ++depth)
    {
        if (prop == root)
            return path;
        path = path.IsEmpty() ? prop->Tag() : prop->Tag() + "/" + path;
        prop = prop->GetPropParent();
    }
    return CString();
}

// Reverses TagPath by walking down one tag at a time. For "Limits/Max" the first pass takes
// characters 0 to 5, the second starts at 7 and runs to the end of the text. Among siblings with
// equal tags the first one wins, and a slash inside a tag would be read as a separator, so tags
// need to be unique among siblings and free of slashes.
IProp* CPropInspectorUndoProvider::FindByPath(IPropComposite* root, const CString& path)
{
    IProp* at = root;
    int start = 0;
    while (at && start <= path.GetLength() && !path.IsEmpty())
    {
        int end = path.Find('/', start);
        if (end < 0)
            end = path.GetLength();
        const CString tag = path.Mid(start, end - start);
        // A property without children gives a null composite here; the search loop is then
        // skipped, at stays null and the walk ends without a result.
        auto* composite = dynamic_cast<IPropComposite*>(at);
        at = nullptr;
        for (int i = 0; composite && i < composite->GetSubPropCount(); ++i)
            if (IProp* child = composite->GetSubProp(i); child && child->Tag() == tag)
            {
                at = child;
                break;
            }
        start = end + 1;
        if (end == path.GetLength())
            break;
    }
    // An empty path leaves at on the root, which counts as not found rather than as a match.
    return at == root ? nullptr : at;
}

// Records an edit that has already been made; nothing is written to the property here. The key and
// the path are taken now, while the property is at hand, and the edit is dropped if either is
// empty. The changed callback is optional, so its absence does not stop the recording.
void CPropInspectorUndoProvider::OnPropertyEdited(IPropComposite* root, IProp* prop, const CString& before,
                                                  const CString& after)
{
    if (!m_manager || !root || !prop || !m_rootKey || !m_findRoot)
        return;
    const CString key = m_rootKey(root);
    const CString path = TagPath(root, prop);
    if (key.IsEmpty() || path.IsEmpty())
        return;
    // The steps hold what finds the property again, never the property itself.
    auto write = [find = m_findRoot, changed = m_changed, key, path](const CString& text)
    {
        // The lookup runs anew each time the step runs, because the tree may have been rebuilt
        // since the edit. If the root or the path no longer resolves, target is null and the step
        // does nothing.
        IPropComposite* now = find(key);
        IProp* target = now ? FindByPath(now, path) : nullptr;
        int written = 0;
        // Lists come back from their stored text and strings from their edit text, matching what
        // ChooseListItem and EndEdit pass as before and after.
        if (auto* list = dynamic_cast<IPropStringList*>(target))
            written = list->SelectIndex(list->FromStoredText(text), nullptr);
        else if (auto* string = dynamic_cast<IPropString*>(target))
            written = string->SetEditValue(text, nullptr);
        // The callback runs after a write that the property accepted, so a refused value reports
        // no change.
        if (written && changed)
            changed(target);
    };
    // Both callbacks hold their own copies of the write function and the text, so they do not
    // refer to this provider. The first writes the old text, the second the new one.
    m_manager->Add({prop->GetDisplayName(), [write, before] { write(before); }, [write, after] { write(after); }});
}

// ---- CPropertyInspector

CPropertyInspector::CPropertyInspector() = default;
CPropertyInspector::~CPropertyInspector()
{
    // Takes the inspector off the composite's sinks, so that no events are sent to a destroyed
    // object.
    Unfollow();
}

// The old subscription goes first, so a repeated call does not register the sink twice. Without a
// composite just the wish is kept, and SetActiveProperty subscribes when one arrives.
void CPropertyInspector::FollowEvents(bool follow)
{
    m_follow = follow;
    Unfollow();
    if (m_follow && m_composite)
    {
        m_followed = m_composite;
        m_followed->AddSink(this);
    }
}

// m_followed is kept apart from m_composite because SetActiveProperty replaces m_composite before
// it calls this; the sink has to come off the composite it was added to.
void CPropertyInspector::Unfollow()
{
    if (m_followed)
        m_followed->RemoveSink(this);
    m_followed = nullptr;
}

// Child indexes and rows differ as soon as a child is hidden. With children A, B (hidden) and C,
// index 2 is row 1, and index 1 gives -1. The match is made on the pointer stored with the row.
int CPropertyInspector::RowOfChild(int index) const
{
    if (!m_composite || index < 0 || index >= m_composite->GetSubPropCount())
        return -1;
    IProp* child = m_composite->GetSubProp(index);
    for (int row = 0; child && GetSafeHwnd() && row < GetItemCount(); ++row)
        if (GetRowProp(row) == child)
            return row;
    return -1;
}

// Goes the other way from RowOfChild: the result is an index among the composite's children,
// hidden ones included, not a row number. With no focused row, GetNextItem gives -1, GetRowProp
// turns that into null and the result is -1.
int CPropertyInspector::GetFocusedIndex() const
{
    if (!GetSafeHwnd() || !m_composite)
        return -1;
    IProp* prop = GetRowProp(GetNextItem(-1, LVNI_FOCUSED));
    for (int i = 0; prop && i < m_composite->GetSubPropCount(); ++i)
        if (m_composite->GetSubProp(i) == prop)
            return i;
    return -1;
}

// Takes a child index, not a row. A hidden child has no row, so the focus stays where it is and
// the result is false.
bool CPropertyInspector::SetFocusedIndex(int index)
{
    const int row = RowOfChild(index);
    if (row < 0)
        return false;
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
    return true;
}

// Reacts to events that come from the shown composite itself; other sources are ignored. The
// return value is 1 on every path, so it says nothing about whether the rows changed.
int CPropertyInspector::OnEvent(const IProp* source, CPropEventData* data)
{
    if (!data || source != m_composite || !GetSafeHwnd())
        return 1;
    // Read before the rows are touched, since a rebuild in ShowChanges deletes them and the focus
    // with them.
    const int focused = GetFocusedIndex();
    switch (data->m_kind)
    {
    case CPropEventData::kindChildRemoving:
    {
        // The row goes now, while its property still lives; the focus stays at its place.
        const int row = RowOfChild(static_cast<int>(data->m_childIndex));
        // RowOfChild needs the child to be still in the composite at m_childIndex, so this event
        // has to come before the actual removal. A hidden child has no row and needs no work.
        if (row >= 0)
        {
            if (m_editRow == row)
                m_editRow = -1;
            DeleteItem(row);
            // The count is taken after the deletion, and std::min keeps the index inside it.
            // Deleting row 3 of four leaves a count of 3, so row 2 gets the focus. When the focus
            // is on another row, it is left alone.
            const int count = GetItemCount();
            if (row == GetNextItem(-1, LVNI_FOCUSED) || GetNextItem(-1, LVNI_FOCUSED) < 0)
                if (count > 0)
                    SetItemState(std::min(row, count - 1), LVIS_SELECTED | LVIS_FOCUSED,
                                 LVIS_SELECTED | LVIS_FOCUSED);
        }
        break;
    }
    case CPropEventData::kindChildEvent:
    case CPropEventData::kindChildrenSwapped:
    {
        // Rows again when children came or moved, else the values; the focus follows its property.
        IProp* focusedProp = focused >= 0 ? m_composite->GetSubProp(focused) : nullptr;
        // A rebuild during a cell edit would delete the row under the editor. The update is
        // skipped here, and EndEdit catches up with its own call to ShowChanges.
        if (m_editRow < 0)
            ShowChanges();
        for (int i = 0; focusedProp && i < m_composite->GetSubPropCount(); ++i)
            if (m_composite->GetSubProp(i) == focusedProp)
                SetFocusedIndex(i);
        break;
    }
    default:
        break;
    }
    return 1;
}

// The colourer may be null, in which case the custom draw case leaves the painting to the list
// view. It is set before the rows are filled, so they are painted with the new colours.
void CPropertyInspector::SetRootProperty(IPropComposite* root, IPropertyColorer* colorer)
{
    m_root = root;
    m_colorer = colorer;
    SetActiveProperty(root);
}

void CPropertyInspector::SetUndoProvider(std::unique_ptr<IPropInspectorUndoProvider> provider)
{
    m_undo = std::move(provider);
}

// Reads the texts from the control rather than from the properties, so hidden properties are left
// out and the result is empty while there is no window.
std::vector<std::pair<CString, CString>> CPropertyInspector::GetRows() const
{
    std::vector<std::pair<CString, CString>> rows;
    if (!GetSafeHwnd())
        return rows;
    for (int row = 0; row < GetItemCount(); ++row)
        rows.emplace_back(GetItemText(row, 0), GetItemText(row, 1));
    return rows;
}

namespace
{
// The shown rows as a grid of two columns, for the copies.
class InspectorRowsGrid : public CGridExporter
{
public:
    explicit InspectorRowsGrid(std::vector<std::pair<CString, CString>> rows) : m_rows(std::move(rows))
    {
        SetStyle(0, 1, 1, 1);
    }
    int GetColumnCount() const override { return 2; }
    int GetRowCount() const override { return static_cast<int>(m_rows.size()); }
    CString GetColumnTitle(int) const override { return CString(); }
    CString GetCellText(int row, int column) const override
    {
        const auto& cells = m_rows[static_cast<size_t>(row)];
        return column == 0 ? cells.first : cells.second;
    }
    int GetColumnWidth(int column) const override
    {
        // Wide enough for the longest text of the column at an average glyph width.
        int longest = 4;
        for (const auto& cells : m_rows)
            longest = std::max(longest, (column == 0 ? cells.first : cells.second).GetLength());
        // A longest text of 10 characters gives 10 * 7 + 12 = 82. Short columns count as 4
        // characters and give 40; long texts are cut off at 200 characters, which gives 1412.
        return std::min(longest, 200) * 7 + 12;
    }

private:
    std::vector<std::pair<CString, CString>> m_rows;
};

// Lets CDrawingExporter draw a table picture. It keeps a reference, so the picture must outlive
// it; in Copy the picture is declared first and therefore destroyed last.
class TablePictureDrawing : public IDrawing
{
public:
    explicit TablePictureDrawing(const CTableFilePicture& picture) : m_picture(picture) {}
    CSize GetDrawingSize() override
    {
        const SIZE size = m_picture.GetSize();
        return CSize(size.cx, size.cy);
    }
    void DrawDrawing(CDC* dc, const CRect& rect) override { m_picture.Draw(dc, rect); }

private:
    const CTableFilePicture& m_picture;
};
} // namespace

// With a nonzero query it just tells whether there are rows to copy and leaves the clipboard
// alone. Otherwise the result is 1 after a successful copy, as text when picture is 0 and as a
// drawing when it is not.
int CPropertyInspector::Copy(int query, int picture)
{
    std::vector<std::pair<CString, CString>> rows = GetRows();
    if (rows.empty())
        return 0;
    if (query)
        return 1;
    InspectorRowsGrid grid(std::move(rows));
    if (!picture)
    {
        CTableFileClipText text;
        grid.ExportTo(text);
        return text.Copy(this) ? 1 : 0;
    }
    const std::unique_ptr<CTableFilePicture> table = grid.CreatePicture(1);
    if (!table)
        return 0;
    TablePictureDrawing drawing(*table);
    return CDrawingExporter(&drawing, table->GetColor()).CopyBoth(GetSafeHwnd()) ? 1 : 0;
}

// The column widths given here are provisional, because LayoutColumns replaces them at once; the
// columns must exist before it runs. No rows are added here, even if a composite was set earlier.
BOOL CPropertyInspector::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CListCtrl::Create(style | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, rect, parent, id))
        return FALSE;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    InsertColumn(0, "Property", LVCFMT_LEFT, 80);
    InsertColumn(1, "Value", LVCFMT_LEFT, 120);
    LayoutColumns();
    return TRUE;
}

// Rebuilds the rows from scratch. Without a window just the composite and the subscription change.
// ShowChanges calls this with the composite already shown, and then the sink stays as it is.
void CPropertyInspector::SetActiveProperty(IPropComposite* composite)
{
    m_composite = composite;
    if (m_follow && m_followed != composite)
    {
        Unfollow();
        if (composite)
        {
            m_followed = composite;
            composite->AddSink(this);
        }
    }
    if (!GetSafeHwnd())
        return;
    DeleteAllItems();
    if (!composite)
        return;
    // Counted apart from i, since null and hidden children take no row.
    int row = 0;
    for (int i = 0; i < composite->GetSubPropCount(); ++i)
    {
        IProp* child = composite->GetSubProp(i);
        if (!child || !child->IsVisible())
            continue;
        InsertItem(row, child->GetDisplayName());
        SetItemText(row, 1, child->GetDisplayValue());
        // The row holds a plain pointer to the child. It must not outlive the property, which is
        // why OnEvent deletes the row on kindChildRemoving.
        SetItemData(row, reinterpret_cast<DWORD_PTR>(child));
        ++row;
    }
}

// Updates texts in place and keeps rows, focus and scroll position. It pairs the visible children
// with the rows by order alone, so the rows must already match them, which ShowChanges checks
// first. The result counts changed rows: one whose name and value both differ counts once.
int CPropertyInspector::RefreshValues()
{
    if (!GetSafeHwnd() || !m_composite)
        return 0;
    int row = 0;
    int changed = 0;
    for (int i = 0; i < m_composite->GetSubPropCount() && row < GetItemCount(); ++i)
    {
        IProp* child = m_composite->GetSubProp(i);
        if (!child || !child->IsVisible())
            continue;
        const CString name = child->GetDisplayName();
        const CString value = child->GetDisplayValue();
        bool differs = false;
        if (GetItemText(row, 0) != name)
        {
            SetItemText(row, 0, name);
            differs = true;
        }
        if (GetItemText(row, 1) != value)
        {
            SetItemText(row, 1, value);
            differs = true;
        }
        changed += differs ? 1 : 0;
        ++row;
    }
    return changed;
}

// A negative count becomes 0, because the message reads -1 as the number of items now in the list.
// The -1 pair leaves the proposed width and height to the control, and the answer packs the width
// into the low word and the height into the high word.
CSize CPropertyInspector::ApproximateViewRect(int count) const
{
    if (!GetSafeHwnd())
        return CSize(0, 0);
    const LRESULT answer =
        SendMessage(LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(std::max(0, count)), MAKELPARAM(-1, -1));
    return CSize(static_cast<int>(LOWORD(answer)), static_cast<int>(HIWORD(answer)));
}

// Rows outside the list give null, so callers can pass the -1 of GetNextItem straight in.
IProp* CPropertyInspector::GetRowProp(int row) const
{
    if (!GetSafeHwnd() || row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<IProp*>(GetItemData(row));
}

// Asked when an edit begins and again in EndEdit, because the property may have become read-only,
// or the window disabled, while the editor was open.
bool CPropertyInspector::CanEdit(const IProp* prop) const
{
    return prop && !prop->IsReadOnly() && IsWindowEnabled();
}

namespace
{
// Which editor a property takes.
class EditorChoice : public IPropCallback
{
public:
    void OnPropString(IPropString* prop, IVarParam*) override { text = prop; }
    void OnPropStringList(IPropStringList* prop, IVarParam*) override { list = prop; }
    // Custom and composite properties leave both pointers null, and BeginEdit then refuses the
    // row.
    void OnPropCustom(IPropCustom*, IVarParam*) override {}
    void OnPropComposite(IPropComposite*, IVarParam*) override {}
    IPropString* text = nullptr;
    IPropStringList* list = nullptr;
};

EditorChoice ChooseEditor(IProp* prop)
{
    EditorChoice choice;
    if (prop)
        prop->TypeReaction(&choice, nullptr);
    return choice;
}

// The unit that the value text puts after the number the editor takes ("20.0 °C" and "20.0" give
// "°C"); empty when the texts do not share the number.
CString UnitAfterNumber(const CString& display, const CString& edit)
{
    // The number must be a true prefix of the shown text. "20 °C" against "20.0" gives an empty
    // unit, because the fourth character differs, and so do equal texts, because nothing follows
    // the number.
    if (edit.IsEmpty() || display.GetLength() <= edit.GetLength() || display.Left(edit.GetLength()) != edit)
        return CString();
    CString unit = display.Mid(edit.GetLength());
    unit.Trim();
    return unit;
}
} // namespace

// A list property opens the popup menu and a text property the cell editor. For the latter,
// m_editRow and the cell's editing text are set in the LVN_BEGINLABELEDIT case, not here.
bool CPropertyInspector::BeginEdit(int row)
{
    IProp* prop = GetRowProp(row);
    if (!CanEdit(prop))
        return false;
    const EditorChoice choice = ChooseEditor(prop);
    if (choice.list)
        return ChooseListItem(row, choice.list);
    if (!choice.text)
        return false;
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
    return EditSubItem(row, 1) != FALSE;
}

// The result tells whether the menu could be shown, not whether the value changed: a dismissed
// menu and a repeated choice also return true.
bool CPropertyInspector::ChooseListItem(int row, IPropStringList* list)
{
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return false;
    const int64_t selected = list->GetSelectedIndex();
    // The cap of 0x100 items matches the command range that OnCmdMsg answers for; the two have to
    // change together.
    const int count = std::min(list->GetItemCount(), 0x100);
    for (int i = 0; i < count; ++i)
        menu.AppendMenu(MF_STRING | (i == selected ? MF_CHECKED : 0), kFirstItemCommand + static_cast<UINT_PTR>(i),
                        list->GetItemText(i));
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // At the mouse when it is over the inspector (a click), else at the value column's left edge.
    CRect window;
    GetWindowRect(&window);
    POINT at{window.left + GetColumnWidth(0), window.top};
    if (POINT mouse{}; ::GetCursorPos(&mouse) && window.PtInRect(mouse))
        at = mouse;
    // Set just while the menu is open, so that OnCmdMsg can tell the menu's commands from other
    // commands with the same numbers.
    m_menuList = list;
    const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, this));
    m_menuList = nullptr;
    // A dismissed menu returns 0, which lies below kFirstItemCommand. Choosing the item that is
    // already selected ends here too, without an undo step.
    if (chosen < kFirstItemCommand || chosen >= kFirstItemCommand + static_cast<UINT>(count) ||
        chosen - kFirstItemCommand == selected)
        return true;
    if (m_undo)
        m_undo->OnPropertyEditing(m_composite, list);
    list->SelectIndex(chosen - kFirstItemCommand, this);
    // With no earlier selection there is no old text to go back to, so no undo step is recorded.
    if (m_undo && selected >= 0)
        m_undo->OnPropertyEdited(m_composite, list, list->ToStoredText(selected),
                                 list->ToStoredText(chosen - kFirstItemCommand));
    ShowChanges();
    return true;
}

// Finishes a cell edit, whether it was accepted or cancelled. A null text means cancelled: the
// property keeps its value and the cell returns to its display text.
void CPropertyInspector::EndEdit(int row, const char* text)
{
    // Cleared before the value is written, so that events raised by the write update the rows
    // again.
    m_editRow = -1;
    auto* prop = dynamic_cast<IPropString*>(GetRowProp(row));
    if (prop && text && CanEdit(prop))
    {
        CString value(text);
        value.Trim();
        // The unit may stay in the text or be left out.
        if (!m_editUnit.IsEmpty() && value.GetLength() > m_editUnit.GetLength() &&
            value.Right(m_editUnit.GetLength()) == m_editUnit)
        {
            // With the unit "°C", "21.5 °C" becomes "21.5". A text that is nothing but the unit is
            // not longer than it, so it goes to the property unchanged and the property decides.
            value = value.Left(value.GetLength() - m_editUnit.GetLength());
            value.Trim();
        }
        const CString before = prop->GetEditValue();
        // An unchanged text is not written, so opening and closing the editor leaves no undo step.
        if (before != value)
        {
            if (m_undo)
                m_undo->OnPropertyEditing(m_composite, prop);
            // A zero result means that the property refused the text. The user hears a beep, no
            // step is recorded and the cell goes back to the property's value below.
            if (!prop->SetEditValue(value, this))
                ::MessageBeep(MB_ICONEXCLAMATION);
            else if (m_undo)
                m_undo->OnPropertyEdited(m_composite, prop, before, prop->GetEditValue());
        }
    }
    m_editUnit.Empty();
    // The cell shows the property's value, whatever the editor held.
    if (row >= 0 && row < GetItemCount())
        SetItemText(row, 1, prop ? prop->GetDisplayValue() : CString());
    // One edit can alter other properties or their visibility, and updates held back during the
    // edit are still due.
    ShowChanges();
}

// Compares by pointer and order. If B of A, B, C becomes hidden, C is expected at row 1, where B
// still stands, and the answer is false. A surplus child meets a null row, and surplus rows at the
// end are caught by the final count.
bool CPropertyInspector::RowsMatchChildren() const
{
    int row = 0;
    for (int i = 0; m_composite && i < m_composite->GetSubPropCount(); ++i)
        if (IProp* child = m_composite->GetSubProp(i); child && child->IsVisible())
            if (GetRowProp(row++) != child)
                return false;
    return row == GetItemCount();
}

// Rebuilds just when the set or order of visible children has changed, since a rebuild loses the
// focus; otherwise the texts are updated in place.
void CPropertyInspector::ShowChanges()
{
    if (!GetSafeHwnd() || !m_composite)
        return;
    if (!RowsMatchChildren())
        SetActiveProperty(m_composite);
    else
        RefreshValues();
}

BOOL CPropertyInspector::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // Answers for the items of the open popup menu, so that they are enabled and the current
    // choice is ticked.
    if (m_menuList && id >= kFirstItemCommand && id < kFirstItemCommand + 0x100 &&
        code == static_cast<int>(CN_UPDATE_COMMAND_UI))
    {
        if (auto* ui = static_cast<CCmdUI*>(extra))
        {
            ui->Enable(static_cast<int>(id - kFirstItemCommand) < m_menuList->GetItemCount());
            ui->SetCheck(id - kFirstItemCommand == m_menuList->GetSelectedIndex() ? 1 : 0);
        }
        return TRUE;
    }
    return CListCtrl::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CPropertyInspector::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The message is tested first, because lParam points to an NMHDR just for WM_NOTIFY.
    // Notifications sent by another window go to the base class.
    if (message != WM_NOTIFY || !hdr || hdr->hwndFrom != m_hWnd)
        return CListCtrl::OnChildNotify(message, wParam, lParam, pResult);
    switch (hdr->code)
    {
    case NM_CUSTOMDRAW:
    {
        // The colourer's colours for each row.
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (!m_colorer)
            return FALSE;
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        {
            // Asks the list view to report each item as well; without this answer the branch below
            // that sets the colours would not be reached.
            if (pResult)
                *pResult = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (IProp* prop = GetRowProp(static_cast<int>(draw->nmcd.dwItemSpec)))
        {
            draw->clrText = m_colorer->GetTextColor(prop);
            draw->clrTextBk = m_colorer->GetBackColor(prop);
        }
        if (pResult)
            *pResult = CDRF_DODEFAULT;
        return TRUE;
    }
    case NM_CLICK:
    case NM_DBLCLK:
    {
        // A click on a value or a double click anywhere on a row.
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (nm->iItem >= 0 && (hdr->code == NM_DBLCLK || nm->iSubItem == 1))
            BeginEdit(nm->iItem);
        return FALSE;
    }
    case LVN_BEGINLABELEDIT:
    {
        // Only the value cell of a text or number is edited; it holds the number, with its unit.
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        auto* prop = dynamic_cast<IPropString*>(GetRowProp(info->item.iItem));
        // A property that is not a string gives a null pointer, which CanEdit turns down.
        const bool allowed = info->item.iSubItem == 1 && CanEdit(prop);
        if (allowed)
        {
            const CString edit = prop->GetEditValue();
            // Kept until EndEdit, which strips the same unit from the typed text.
            m_editUnit = UnitAfterNumber(prop->GetDisplayValue(), edit);
            m_editRow = info->item.iItem;
            SetItemText(info->item.iItem, 1, m_editUnit.IsEmpty() ? edit : edit + " " + m_editUnit);
        }
        if (pResult)
            *pResult = allowed ? FALSE : TRUE;
        // In this notification a result of TRUE cancels the edit, hence the reversed value above.
        return TRUE;
    }
    case LVN_ENDLABELEDIT:
    {
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        EndEdit(info->item.iItem, info->item.pszText);
        // The cell already shows the property's own text.
        if (pResult)
            *pResult = FALSE;
        return TRUE;
    }
    default:
        return CListCtrl::OnChildNotify(message, wParam, lParam, pResult);
    }
}

// The value column takes what the name column leaves, so rounding loses no pixel: at a width of
// 301 and a share of 40 the columns get 120 and 181. The share is held between 10 and 90, so
// neither column vanishes whatever a styler returns.
void CPropertyInspector::LayoutColumns()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    Styler* styler = m_styler ? m_styler : &m_defaultStyler;
    const int share = std::clamp(styler->GetSize(Styler::kNameColumnShare), 10, 90);
    const int width = std::max(0, client.Width());
    const int name = width * share / 100;
    SetColumnWidth(0, name);
    SetColumnWidth(1, width - name);
}

BOOL CPropertyInspector::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Claims the key for Enter alone, so Tab and the other dialog keys keep their usual meaning.
    // While a cell is being edited, Enter is left to the editor.
    if (message == WM_GETDLGCODE && wParam == VK_RETURN && m_editRow < 0)
    {
        // Enter opens the focused row's editor, also inside a dialog.
        if (pResult)
            *pResult = DLGC_WANTALLKEYS;
        return TRUE;
    }
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_F2) && m_editRow < 0)
    {
        // The keyboard's way into the editor: the focused row, else the first.
        int row = GetNextItem(-1, LVNI_FOCUSED);
        if (row < 0)
            row = GetNextItem(-1, LVNI_SELECTED);
        if (row < 0 && GetItemCount() > 0)
            row = 0;
        // If the row cannot be edited, the key goes on to the base class like an ordinary one.
        if (row >= 0 && BeginEdit(row))
        {
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
    }
    // The base class handles the message first; the column layout and the focus adjustment then
    // build on the finished state.
    const BOOL handled = CListCtrl::OnWndMsg(message, wParam, lParam, pResult);
    if (message == WM_SIZE)
        LayoutColumns();
    else if (message == WM_SETFOCUS && GetItemCount() > 0 && GetNextItem(-1, LVNI_FOCUSED) < 0)
        // Focus arriving by Tab lands on a row, so that Enter edits something.
        SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return handled;
}
} // namespace quarnet
