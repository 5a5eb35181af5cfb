/*
 * Keeps a table of cell items beside a native report-style list view and holds the two in step:
 * entry i of the stored rows belongs to list item i, so a row or column added or removed on one
 * side has to change on the other. Text goes from an item to the list when it is set, or is
 * fetched from a provider when the list asks for it. User input comes back through OnChildNotify,
 * which changes items, calls the virtual hooks and notifies the parent. A double click reaches the
 * editor by way of a posted message that OnWndMsg handles.
 */
#include "basalt/EntryGrid.h"

#include "afx/ListViewCallback.h"
#include "afx/Messages.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace quarnet
{
namespace
{
// Text of an LVM_APPROXIMATEVIEWRECT answer: width in the low word, height in the high word.
CSize SizeOfAnswer(LRESULT answer)
{
    return CSize(static_cast<int>(LOWORD(answer)), static_cast<int>(HIWORD(answer)));
}
} // namespace

// The grid's own data, indexed by the list's row and column numbers. The vectors for cells and
// colours may be shorter than the number of columns; an absent entry means no item or the default
// colour.
struct CEntryGrid::Impl
{
    struct Row
    {
        CString id;
        // Indexed by column; null where a column has no item. Column 0 is filled only by
        // InsertCellRow.
        std::vector<std::unique_ptr<IEntryItem>> cells;
    };
    std::vector<Row> rows;
    std::vector<CString> titles;
    std::vector<COLORREF> colors;
    // Only the column is stored. The current row is read from the list's focus and selection, see
    // GetCurrentRow.
    int currentColumn = -1;
    // At most one of relative and bounds is non-empty, because setting either clears the other.
    std::vector<int> relative;
    std::vector<std::pair<int, int>> bounds;
    int invalidated = 0;
};

std::unique_ptr<CEntryItemText> CEntryItemText::Create(const CString& text, int, int)
{
    return std::make_unique<CEntryItemText>(text);
}

std::unique_ptr<CEntryItemText> CEntryItemText::Create(IDataProvider* provider, int, int)
{
    auto item = std::make_unique<CEntryItemText>();
    // The item's own text stays empty, so GetText on the item does not ask the provider. Callers
    // that want the shown text go through GetCellText.
    item->m_provider = provider;
    return item;
}

CEntryGrid::CEntryGrid() : m_impl(std::make_unique<Impl>()) {}
CEntryGrid::~CEntryGrid() = default;

BOOL CEntryGrid::CreateGrid(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // LVS_REPORT is forced whatever style the caller passes, since columns show only in report
    // view.
    return CListCtrl::Create(style | LVS_REPORT, rect, parent, id);
}

int CEntryGrid::InsertGridColumn(int column, const CString& title, int width)
{
    auto& titles = m_impl->titles;
    // Retitling takes the native column out and puts it back, which loses its texts and width in
    // the list. Both are saved first and restored afterwards. The cell items are not touched, as
    // the column ends up at the same index.
    if (column >= 0 && column < GetColumnCount())
    {
        // An existing column keeps its place, width and cells; only its title changes.
        titles[static_cast<size_t>(column)] = title;
        // Every column keeps its width: while the column is out, the last one may stretch.
        std::vector<int> widths;
        for (int c = 0; c < GetColumnCount(); ++c)
            widths.push_back(GetColumnWidth(c));
        const int keep = widths[static_cast<size_t>(column)];
        std::vector<CString> texts;
        for (int row = 0; row < GetItemCount(); ++row)
        {
            // Cells of providers are asked again when shown, not now.
            const auto* cell = dynamic_cast<const CEntryItemText*>(GetEntryItem(row, column));
            // An empty placeholder is pushed for a provider's cell, so that texts stays indexed by
            // row.
            texts.push_back(cell && cell->GetProvider() ? CString() : GetItemText(row, column));
        }
        DeleteColumn(column);
        InsertColumn(column, title, LVCFMT_LEFT, keep);
        for (int row = 0; row < static_cast<int>(texts.size()); ++row)
        {
            const auto* cell = dynamic_cast<const CEntryItemText*>(GetEntryItem(row, column));
            // LPSTR_TEXTCALLBACK makes the list request the text through LVN_GETDISPINFO whenever
            // it needs it.
            SetItemText(row, column,
                        cell && cell->GetProvider() ? LPSTR_TEXTCALLBACK : texts[static_cast<size_t>(row)].GetString());
        }
        for (int c = 0; c < static_cast<int>(widths.size()) && c < GetColumnCount(); ++c)
            SetColumnWidth(c, widths[static_cast<size_t>(c)]);
        return column;
    }
    // From here on the index the list answers is used, not the requested one, which may lie beyond
    // the last column.
    const int at = InsertColumn(column, title, LVCFMT_LEFT, width);
    if (at >= 0)
    {
        titles.insert(titles.begin() + std::min<size_t>(static_cast<size_t>(at), titles.size()), title);
        auto& colors = m_impl->colors;
        // A shorter vector already means the default colour for this column, so there is nothing
        // to shift.
        if (static_cast<size_t>(at) <= colors.size())
            colors.insert(colors.begin() + at, CLR_DEFAULT);
        // Items at or right of the new column move one place right and leave a null behind. Rows
        // that end before it need no change.
        for (auto& row : m_impl->rows)
            if (static_cast<size_t>(at) < row.cells.size())
                row.cells.insert(row.cells.begin() + at, nullptr);
    }
    return at;
}

CString CEntryGrid::GetColumnTitle(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_impl->titles.size()))
        return CString();
    return m_impl->titles[static_cast<size_t>(column)];
}

void CEntryGrid::StretchColumns(const std::vector<int>& relativeWidths)
{
    m_impl->relative = relativeWidths;
    m_impl->bounds.clear();
    StretchColumns();
}

void CEntryGrid::StretchColumns(const std::vector<std::pair<int, int>>& bounds)
{
    m_impl->bounds = bounds;
    m_impl->relative.clear();
    StretchColumns();
}

// Applies the stored rule to the present client width. Without a window it does nothing, but the
// rule stays stored for the next call or WM_SIZE.
void CEntryGrid::StretchColumns()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int width = std::max(0, client.Width());
    const int columns = GetColumnCount();
    if (!m_impl->relative.empty())
    {
        // Only columns that both exist and have an entry in the rule take part.
        const int n = std::min<int>(columns, static_cast<int>(m_impl->relative.size()));
        const int total = std::accumulate(m_impl->relative.begin(), m_impl->relative.begin() + n, 0);
        // Also prevents a division by zero below; the widths stay as they are.
        if (total <= 0)
            return;
        int used = 0;
        for (int c = 0; c < n; ++c)
        {
            // The last column takes what rounding left over.
            const int w = (c == n - 1) ? width - used : width * m_impl->relative[static_cast<size_t>(c)] / total;
            SetColumnWidth(c, std::max(0, w));
            used += std::max(0, w);
        }
        return;
    }
    if (!m_impl->bounds.empty())
    {
        const int n = std::min<int>(columns, static_cast<int>(m_impl->bounds.size()));
        int minimum = 0;
        for (int c = 0; c < n; ++c)
            minimum += m_impl->bounds[static_cast<size_t>(c)].first;
        // When the client area is narrower than the minimums together, the slack is 0 and the
        // columns keep their minimums.
        const int slack = std::max(0, width - minimum);
        for (int c = 0; c < n; ++c)
        {
            const auto [lo, hi] = m_impl->bounds[static_cast<size_t>(c)];
            // For width 300 and bounds (50, 100) and (150, 400) the minimum is 200 and the slack
            // 100. The extras are 25 and 75, giving 75 and 225. What a column cannot take because
            // of its maximum is not passed on to the others.
            const int extra = minimum > 0 ? static_cast<int>(static_cast<int64_t>(slack) * lo / minimum) : 0;
            // std::clamp requires its upper limit not to be below the lower one, hence the max for
            // a pair whose hi is less than lo.
            SetColumnWidth(c, std::clamp(lo + extra, lo, std::max(lo, hi)));
        }
    }
}

int CEntryGrid::InsertRow(int row, const CString& propertyId, const CString& caption)
{
    return InsertRow(row, propertyId, caption, -1);
}

int CEntryGrid::InsertRow(int row, const CString& propertyId, const CString& caption, int image)
{
    // A negative row inserts at the front and one past the end appends.
    row = std::clamp(row, 0, static_cast<int>(m_impl->rows.size()));
    const int at = image >= 0 ? InsertItem(row, caption, image) : InsertItem(row, caption);
    if (at < 0)
        return -1;
    // The stored row is added only after the list has accepted the item, so a failed insertion
    // leaves both sides unchanged. It starts without cells; SetEntryItem adds them.
    Impl::Row r;
    r.id = propertyId;
    m_impl->rows.insert(m_impl->rows.begin() + at, std::move(r));
    return at;
}

BOOL CEntryGrid::DeleteRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_impl->rows.size()))
        return FALSE;
    // Both sides must lose the row, or the items below it would belong to the wrong lines.
    m_impl->rows.erase(m_impl->rows.begin() + row);
    DeleteItem(row);
    return TRUE;
}

CString CEntryGrid::GetPropertyId(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_impl->rows.size()))
        return CString();
    return m_impl->rows[static_cast<size_t>(row)].id;
}

// A linear search that returns the first match when ids repeat. Rows made by InsertCellRow have an
// empty id, so an empty propertyId finds the first of those.
int CEntryGrid::FindRow(const CString& propertyId) const
{
    for (size_t i = 0; i < m_impl->rows.size(); ++i)
        if (m_impl->rows[i].id == propertyId)
            return static_cast<int>(i);
    return -1;
}

// Returns a pointer that stays owned by the grid and is valid until the cell is replaced or its
// row or column is removed. When the arguments are refused, the item passed in is destroyed on
// return.
IEntryItem* CEntryGrid::SetEntryItem(int row, int column, std::unique_ptr<IEntryItem> item)
{
    if (row < 0 || row >= static_cast<int>(m_impl->rows.size()) || column < 1 || !item)
        return nullptr;
    auto& cells = m_impl->rows[static_cast<size_t>(row)].cells;
    if (cells.size() <= static_cast<size_t>(column))
        cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)] = std::move(item);
    IEntryItem* cell = cells[static_cast<size_t>(column)].get();
    SetItemText(row, column, cell->GetText());
    return cell;
}

IEntryItem* CEntryGrid::GetEntryItem(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(m_impl->rows.size()) || column < 0)
        return nullptr;
    const auto& cells = m_impl->rows[static_cast<size_t>(row)].cells;
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)].get() : nullptr;
}

bool CEntryGrid::SetEntryText(int row, int column, const CString& text)
{
    IEntryItem* cell = GetEntryItem(row, column);
    // An unchanged text returns early, so repeated updates with the same value cause no repaint
    // and do not count as invalidated.
    if (!cell || cell->GetText() == text)
        return false;
    cell->SetText(text);
    InvalidateCell(row, column);
    return true;
}

void CEntryGrid::InvalidateCell(int row, int column)
{
    IEntryItem* cell = GetEntryItem(row, column);
    if (!cell)
        return;
    SetItemText(row, column, cell->GetText());
    // The range begins and ends at the same row, so the redraw request covers that one row.
    SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
    ++m_impl->invalidated;
}

int CEntryGrid::TakeInvalidatedCellCount()
{
    return std::exchange(m_impl->invalidated, 0);
}

// The column is ignored. Unlike SetCurrentCell, this neither clears the previous row's state nor
// changes the current column.
void CEntryGrid::SelectCell(int row, int)
{
    if (row < 0 || row >= GetItemCount())
        return;
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
}

// Columns, titles, colours and the width rule survive. The stored rows are cleared even when there
// is no window.
void CEntryGrid::DeleteAllEntries()
{
    m_impl->rows.clear();
    if (GetSafeHwnd())
        DeleteAllItems();
}

namespace
{
// False for null too, because dynamic_cast of a null pointer yields null.
bool HasProvider(const IEntryItem* item)
{
    const auto* text = dynamic_cast<const CEntryItemText*>(item);
    return text && text->GetProvider();
}

// The result may point into text, so the caller has to keep that string alive until the list has
// been given the pointer.
LPCTSTR ShownText(const IEntryItem* item, const CString& text)
{
    return HasProvider(item) ? LPSTR_TEXTCALLBACK : text.GetString();
}
} // namespace

int CEntryGrid::InsertCellRow(int row, std::vector<std::unique_ptr<IEntryItem>> cells)
{
    row = std::clamp(row, 0, static_cast<int>(m_impl->rows.size()));
    const IEntryItem* first = cells.empty() ? nullptr : cells[0].get();
    // A named string, not a temporary, so that its buffer outlives the InsertItem call. A provider
    // is not asked here.
    const CString firstText = first && !HasProvider(first) ? first->GetText() : CString();
    const int at = InsertItem(row, first ? ShownText(first, firstText) : "");
    if (at < 0)
        return -1;
    Impl::Row r;
    r.cells = std::move(cells);
    m_impl->rows.insert(m_impl->rows.begin() + at, std::move(r));
    const auto& stored = m_impl->rows[static_cast<size_t>(at)].cells;
    // Starts at 1 because InsertItem has already set the text of column 0.
    for (size_t c = 1; c < stored.size(); ++c)
        if (const IEntryItem* cell = stored[c].get())
        {
            const CString text = HasProvider(cell) ? CString() : cell->GetText();
            SetItemText(at, static_cast<int>(c), ShownText(cell, text));
        }
    return at;
}

// Looks for a provider first, then an item, then the list. The last case covers captions from
// InsertRow, which have no item. LVN_GETDISPINFO is answered from here as well.
CString CEntryGrid::GetCellText(int row, int column) const
{
    const IEntryItem* cell = GetEntryItem(row, column);
    if (const auto* text = dynamic_cast<const CEntryItemText*>(cell); text && text->GetProvider())
        return text->GetProvider()->GetText(row);
    if (cell)
        return cell->GetText();
    return GetSafeHwnd() ? GetItemText(row, column) : CString();
}

BOOL CEntryGrid::DeleteGridColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return FALSE;
    // Items, titles and colours right of the column move one place left, so that they stay under
    // their own headings.
    for (auto& row : m_impl->rows)
        if (static_cast<size_t>(column) < row.cells.size())
            row.cells.erase(row.cells.begin() + column);
    auto& titles = m_impl->titles;
    if (static_cast<size_t>(column) < titles.size())
        titles.erase(titles.begin() + column);
    auto& colors = m_impl->colors;
    if (static_cast<size_t>(column) < colors.size())
        colors.erase(colors.begin() + column);
    // With column 3 current, deleting column 1 makes it 2, and deleting column 3 leaves no current
    // column.
    if (m_impl->currentColumn == column)
        m_impl->currentColumn = -1;
    else if (m_impl->currentColumn > column)
        --m_impl->currentColumn;
    return DeleteColumn(column);
}

void CEntryGrid::DeleteAllColumns()
{
    DeleteAllEntries();
    // Going from the last column to the first keeps the remaining indices valid. The width rule is
    // kept and applies to columns inserted later.
    for (int c = GetColumnCount() - 1; c >= 0; --c)
        DeleteColumn(c);
    m_impl->titles.clear();
    m_impl->colors.clear();
    m_impl->currentColumn = -1;
}

void CEntryGrid::SetColumnColor(int column, COLORREF color)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    auto& colors = m_impl->colors;
    if (colors.size() <= static_cast<size_t>(column))
        colors.resize(static_cast<size_t>(column) + 1, CLR_DEFAULT);
    colors[static_cast<size_t>(column)] = color;
}

COLORREF CEntryGrid::GetColumnColor(int column) const
{
    const auto& colors = m_impl->colors;
    return column >= 0 && static_cast<size_t>(column) < colors.size() ? colors[static_cast<size_t>(column)]
                                                                      : CLR_DEFAULT;
}

void CEntryGrid::SetCurrentCell(int row, int column)
{
    if (!GetSafeHwnd() || row < 0 || row >= GetItemCount())
        return;
    // Stored even if the row is already current, as the move may be along the same row.
    m_impl->currentColumn = column;
    const int previous = GetCurrentRow();
    if (previous != row)
    {
        if (previous >= 0)
            SetItemState(previous, 0, LVIS_SELECTED | LVIS_FOCUSED);
        // Only the row that was current loses its state; moving within one row leaves the list's
        // selection alone.
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    EnsureVisible(row, FALSE);
}

int CEntryGrid::GetCurrentRow() const
{
    if (!GetSafeHwnd())
        return -1;
    // Focus comes before selection, so with several rows selected the focused one is the current
    // one.
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    return focused >= 0 ? focused : GetNextItem(-1, LVNI_SELECTED);
}

int CEntryGrid::GetCurrentColumn() const
{
    // The stored column counts only while some row is current, so it may be left over after the
    // rows have gone.
    return GetCurrentRow() >= 0 ? m_impl->currentColumn : -1;
}

int CEntryGrid::GetTopIndex() const
{
    return GetSafeHwnd() ? static_cast<int>(SendMessage(LVM_GETTOPINDEX, 0, 0)) : 0;
}

int CEntryGrid::GetCountPerPage() const
{
    return GetSafeHwnd() ? static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE, 0, 0)) : 0;
}

void CEntryGrid::RedrawGrid()
{
    // The last index is held at 0 or above, since an empty list would otherwise give -1.
    if (GetSafeHwnd())
        SendMessage(LVM_REDRAWITEMS, 0, static_cast<LPARAM>(std::max(0, GetItemCount() - 1)));
}

CSize CEntryGrid::ApproximateViewRect(int rows) const
{
    if (!GetSafeHwnd())
        return CSize(0, 0);
    // A proposed width and height of -1 make the list view use its current size for them.
    return SizeOfAnswer(SendMessage(LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(rows), MAKELPARAM(-1, -1)));
}

// The default accepts every edit; an override that returns nonzero leaves the item's old text in
// place.
LRESULT CEntryGrid::OnPropertyChanging(int, IEntryItem*)
{
    return 0;
}

void CEntryGrid::OnPropertyAction(int, IEntryItem*) {}

void CEntryGrid::ActivateCell(int row, int column)
{
    IEntryItem* cell = GetEntryItem(row, column);
    if (cell && cell->GetKind() == IEntryItem::kCustom && cell->IsEnabled())
        OnPropertyAction(row, cell);
}

namespace
{
// The one test for editing, shared by EditCell, the double click, and the start and end of a label
// edit. It accepts null and answers false.
bool IsEditable(const IEntryItem* cell)
{
    return cell && cell->GetKind() == IEntryItem::kEdit && cell->IsEnabled() && !cell->IsReadOnly();
}
} // namespace

bool CEntryGrid::EditCell(int row, int column)
{
    // Column 0 is refused even if InsertCellRow put an edit item there.
    if (column < 1 || !IsEditable(GetEntryItem(row, column)))
        return false;
    return EditSubItem(row, column) != FALSE;
}

// Handles the list's own notifications. The order of the branches matters: the first NM_CLICK
// branch does not return in the normal case, so a click on a custom cell goes on to the last
// branch and runs its action there.
BOOL CEntryGrid::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (message == WM_NOTIFY && hdr && hdr->code == LVN_GETDISPINFO)
    {
        // A cell of a provider: its text for the row, cut to the buffer.
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
        // Text is written only into a real buffer; LPSTR_TEXTCALLBACK is a marker value, not an
        // address.
        if (info->item.pszText && info->item.pszText != LPSTR_TEXTCALLBACK && info->item.cchTextMax > 0)
        {
            const CString text = GetCellText(info->item.iItem, info->item.iSubItem);
            // cchTextMax includes the terminator, so a buffer of 260 takes at most 259 characters
            // and the closing zero.
            const size_t n =
                std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(info->item.cchTextMax - 1));
            std::copy_n(text.GetString(), n, info->item.pszText);
            info->item.pszText[n] = '\0';
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY && hdr && hdr->code == NM_CUSTOMDRAW)
    {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        const auto& colors = m_impl->colors;
        const bool coloured = std::any_of(colors.begin(), colors.end(), [](COLORREF c) { return c != CLR_DEFAULT; });
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        {
            // Without a coloured column the base class answers the paint stage, and no
            // notification per item is requested here.
            if (!coloured)
                return CListCtrl::OnChildNotify(message, wParam, lParam, pResult);
            if (pResult)
                *pResult = CDRF_NOTIFYITEMDRAW;
            return TRUE;
        }
        if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        {
            draw->clrTextBk = GetColumnColor(draw->iSubItem);
            if (pResult)
                *pResult = CDRF_DODEFAULT;
            return TRUE;
        }
    }
    if (message == WM_NOTIFY && hdr && hdr->code == NM_CLICK)
    {
        // The clicked cell becomes current and the parent hears of its activation.
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // A click beside the items reports row -1, which neither changes the current column nor
        // reaches the parent.
        if (nm->iItem >= 0 && nm->iItem < GetItemCount())
        {
            m_impl->currentColumn = nm->iSubItem;
            if (CWnd* parent = GetParent())
            {
                NMENTRYGRIDCELL cell{};
                cell.hdr.hwndFrom = GetSafeHwnd();
                cell.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
                cell.hdr.code = kNotifyCellActivated;
                cell.row = nm->iItem;
                cell.column = nm->iSubItem;
                cell.item = GetEntryItem(nm->iItem, nm->iSubItem);
                // SendMessage returns only after the parent has handled it, so cell may live on
                // the stack. The parent may also change rows or destroy the grid meanwhile; hence
                // the window check below, and the custom branch looks its item up afresh.
                parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&cell));
            }
            if (!GetSafeHwnd())
                return TRUE;
        }
    }
    if (message == WM_NOTIFY && hdr && hdr->code == NM_DBLCLK)
    {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The editor opens once the double click is over, so that the click's own release does not
        // take the focus from it again.
        if (nm->iSubItem >= 1 && IsEditable(GetEntryItem(nm->iItem, nm->iSubItem)) &&
            PostMessage(kEditCellMessage, static_cast<WPARAM>(nm->iItem), static_cast<LPARAM>(nm->iSubItem)))
        {
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
    }
    if (message == WM_NOTIFY && hdr && hdr->code == LVN_BEGINLABELEDIT)
    {
        // Only edit cells are edited; the captions of column 0 stay as they are.
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        if (pResult)
            *pResult = IsEditable(GetEntryItem(info->item.iItem, info->item.iSubItem)) ? FALSE : TRUE;
        return TRUE;
    }
    if (message == WM_NOTIFY && hdr && hdr->code == LVN_ENDLABELEDIT)
    {
        const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
        const int row = info->item.iItem;
        const int column = info->item.iSubItem;
        IEntryItem* cell = GetEntryItem(row, column);
        // The grid shows the cell's own text, so the list never keeps the typed text itself.
        if (pResult)
            *pResult = FALSE;
        // pszText is null when the user cancelled. The text is tested again for permission here,
        // and OnPropertyChanging has the last word before the item changes.
        if (info->item.pszText && IsEditable(cell) && OnPropertyChanging(row, cell) == 0)
        {
            cell->SetText(CString(info->item.pszText));
            InvalidateCell(row, column);
            CWnd* parent = GetParent();
            for (UINT code : {kNotifyCellCommitted, kNotifyValueChanged})
            {
                // Checked before each of the two notifications, because the parent may destroy the
                // grid while it handles the first.
                if (!parent || !GetSafeHwnd())
                    break;
                NMENTRYGRID nm{};
                nm.hdr.hwndFrom = GetSafeHwnd();
                nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
                nm.hdr.code = code;
                nm.row = row;
                nm.column = column;
                parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
            }
        }
        return TRUE;
    }
    if (message == WM_NOTIFY && hdr && (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK))
    {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        IEntryItem* cell = GetEntryItem(nm->iItem, nm->iSubItem);
        // The same condition as in ActivateCell. GetEntryItem returns null for a negative row, so
        // a click on empty space ends up in the base class.
        if (cell && cell->GetKind() == IEntryItem::kCustom && cell->IsEnabled())
        {
            OnPropertyAction(nm->iItem, cell);
            if (pResult)
                *pResult = 0;
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CEntryGrid::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == kEditCellMessage)
    {
        // Rows may have changed since the message was posted; EditCell checks the cell again and
        // does nothing if it is no longer editable.
        EditCell(static_cast<int>(wParam), static_cast<int>(lParam));
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    // The base class handles the message first, and the columns are then fitted to the new client
    // width.
    const BOOL handled = CListCtrl::OnWndMsg(message, wParam, lParam, pResult);
    if (message == WM_SIZE)
        StretchColumns();
    return handled;
}
} // namespace quarnet
