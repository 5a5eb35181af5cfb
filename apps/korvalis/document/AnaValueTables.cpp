/*
 * Keeps three list tables of a thermogram's analysis objects up to date: spots, lines and areas. A
 * row stands for one object, or for a connection of two, whose cells show the first object's
 * values minus the second's. Application messages add, refresh and delete rows, and a clock with a
 * timer limits how often new frames rewrite them. Focusing a row makes its object active in the
 * document, while m_updating keeps the table's own selection changes from doing so. Each row owns
 * a heap-allocated key in its item data, which has to be freed before the row goes.
 */
#include "korvalis/document/AnaValueTables.h"

#include "afx/CommonControls.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/GridTableCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/KorvalisResources.h"
#include "win/Exception.h"

#include <iterator>
#include <list>
#include <utility>

namespace quarnet
{
namespace
{
// Indexed by column, and the array length is also the table's column count. A width added here
// therefore needs a title and a cell text for the new column. The area table repeats the six line
// columns and adds column 6.
constexpr int kSpotWidths[] = {47, 48, 37, 44};
constexpr int kLineWidths[] = {47, 50, 50, 50, 40, 49};
constexpr int kAreaWidths[] = {47, 50, 50, 50, 40, 49, 80};

// Spots that hot and cold seeking placed are listed after the others.
bool SpotIndexLess(int left, int right)
{
    const bool soughtLeft = left >= CAnaSpotsView::kFirstSoughtIndex;
    const bool soughtRight = right >= CAnaSpotsView::kFirstSoughtIndex;
    // Only when exactly one of the two is sought does the group decide; within a group the lower
    // index comes first.
    if (soughtLeft != soughtRight)
        return !soughtLeft;
    return left < right;
}

// Objects of one family may share an index across types (cross profiles and lines): the type
// keeps their order strict.
bool ObjectLess(const AnaObject* left, const AnaObject* right, bool spots)
{
    const int li = left->GetIndex(), ri = right->GetIndex();
    if (li != ri)
        return spots ? SpotIndexLess(li, ri) : li < ri;
    return left->GetType() < right->GetType();
}

// Sorts all object rows before all connection rows, and connections by their first object, then
// their second. With objects 1, 2 and 3 and a connection from 1 to 2, the rows read 1, 2, 3, 1 -
// 2. Equal keys compare as not less in both directions, which the binary search in LowerBound
// relies on.
bool KeyLess(const AnaRowKey& left, const AnaRowKey& right, bool spots)
{
    const bool objectLeft = left.b == nullptr, objectRight = right.b == nullptr;
    if (objectLeft != objectRight)
        return objectLeft;
    if (left.a != right.a)
        return ObjectLess(left.a, right.a, spots);
    if (objectLeft)
        return false;
    if (left.b == right.b)
        return false;
    return ObjectLess(left.b, right.b, spots);
}

CString RowName(const AnaRowKey& key)
{
    CString name = key.a->GetName(true);
    if (key.b)
        name += " - " + key.b->GetName(true);
    return name;
}

double SpotValue(const AnaObject* object)
{
    const auto* spot = dynamic_cast<const AnaPointObj*>(object);
    return spot ? spot->GetValue() : InvalidTemperature();
}

CString WithUnit(const CString& title, const CString& unit)
{
    // Without a unit the title gets no trailing space.
    return unit.IsEmpty() ? title : title + " " + unit;
}

void RedrawSelection(ThermoView* view, AnalysisObjects* objects)
{
    if (!view || !view->GetSafeHwnd())
        return;
    const std::vector<AnaObject*>& selection = objects->GetSelection();
    ThermoView::RedrawObjects(view, std::list<AnaObject*>(selection.begin(), selection.end()), false);
}

// Tells for which codes OnAppMessage may cast the message's data to an AnaObject pointer. The cast
// is unchecked, so a code belongs here only if its data really is an object.
bool CarriesObject(int code)
{
    switch (code)
    {
    case AppMsg::ObjectAdded:
    case AppMsg::ObjectChanged:
    case AppMsg::ObjectTracking:
    case AppMsg::CurrentObjectChanged:
    case AppMsg::ObjectRemoving:
    case AppMsg::ObjectsConnected:
    case AppMsg::ObjectsDisconnected:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- CAnaSpotsView

CAnaSpotsView::CAnaSpotsView() : AppMessageSubscriber(1) {}

CAnaSpotsView::~CAnaSpotsView()
{
    // Does nothing once the window is gone; WM_DESTROY has then freed the row keys already.
    DeleteAllRows();
}

BOOL CAnaSpotsView::CreateTable(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The extra style keeps the selected row visible while another window has the focus.
    return CreateGrid(style | LVS_SHOWSELALWAYS, rect, parent, id);
}

void CAnaSpotsView::OnCreate()
{
    m_images = std::make_unique<CImageList>();
    // Magenta is the mask colour: pixels of that colour in the bitmap are drawn transparent.
    if (m_images->Create(kAnalysisRowBitmapId, kAnalysisRowImageWidth, 0, RGB(255, 0, 255)))
        SetImageList(m_images.get(), LVSIL_SMALL);
    SetExtendedStyle(GetExtendedStyle() | kGridStyleLines);
    // The document first: the titles carry its value unit and length unit.
    m_document = ThermoDoc::GetLastCreated();
    // Columns come before rows, because InsertRowOf fills a cell in each of them.
    CreateColumns();
    Fill();
}

CThermo* CAnaSpotsView::GetThermo() const
{
    return m_document ? m_document->GetThermo() : nullptr;
}

// Null for a row out of range, without a window, or while the row's item data is still 0. The row
// owns the key, so the pointer is good only until that row is deleted.
const AnaRowKey* CAnaSpotsView::GetRowKey(int row) const
{
    if (!GetSafeHwnd() || row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<const AnaRowKey*>(GetItemData(row));
}

// Binary search for the first row that does not sort before the key, which is also where a new row
// belongs. For rows with indexes 1, 3, 5, 7 and a key of index 4, middle 2 (5) sets high to 2,
// middle 0 + 1 (3) sets low to 2, and the result is 2. A key beyond the last row gives the row
// count.
int CAnaSpotsView::LowerBound(const AnaRowKey& key) const
{
    int low = 0, high = GetSafeHwnd() ? GetItemCount() : 0;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        const AnaRowKey* at = GetRowKey(middle);
        if (at && RowLess(*at, key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int CAnaSpotsView::FindKeyRow(const AnaRowKey& key) const
{
    if (!key.a || !GetSafeHwnd())
        return -1;
    const int count = GetItemCount();
    // Different keys can tie in the order, when index and type are equal, so the walk goes on past
    // rows that tie and stops at the first one that sorts after the key.
    for (int row = LowerBound(key); row < count; ++row)
    {
        const AnaRowKey* at = GetRowKey(row);
        if (at && *at == key)
            return row;
        if (at && RowLess(key, *at))
            break;
    }
    // Objects renumbered behind the table's back may have left their rows out of order: a row
    // that exists must still be found.
    for (int row = 0; row < count; ++row)
        if (const AnaRowKey* at = GetRowKey(row); at && *at == key)
            return row;
    return -1;
}

// Adds a row for each accepted object and one for each of its links. Rows already present are left
// alone, since InsertRowOf skips known keys, and nothing is cleared first.
void CAnaSpotsView::Fill()
{
    if (!m_document || !GetSafeHwnd())
        return;
    // Painting is held back until the last row is in.
    SetRedraw(FALSE);
    for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
    {
        if (!AcceptsObject(object))
            continue;
        InsertRowOf(AnaRowKey{object, nullptr});
        for (AnaObject* linked : object->GetLinkedObjects())
            InsertRowOf(AnaRowKey{object, linked});
    }
    SetRedraw(TRUE);
}

void CAnaSpotsView::InsertRowOf(const AnaRowKey& key)
{
    // A key that already has a row is not inserted twice; its row keeps its place and texts.
    if (!key.a || !GetSafeHwnd() || FindKeyRow(key) >= 0)
        return;
    const int row = InsertRow(LowerBound(key), CString(), GetCellText(key, 0), GetRowImage(key));
    if (row < 0)
        return;
    // From here the row owns this copy of the key; DeleteRowAt or DeleteAllRows frees it. Until
    // this line the item has no key and GetRowKey returns null for it.
    SetItemData(row, reinterpret_cast<DWORD_PTR>(new AnaRowKey(key)));
    for (int column = 1; column < GetDefinedColumnCount(); ++column)
        SetEntryItem(row, column, std::make_unique<CEntryItemText>(GetCellText(key, column)));
    // The new row is shown selected; the document's selection stays as it is.
    SelectRowAlone(row);
}

void CAnaSpotsView::SelectRowAlone(int row)
{
    // While the flag is set, the item changes raised below do not reach OnRowFocused, so the
    // document's active object is untouched. The earlier value is put back rather than false, so
    // that nested calls keep the outer guard.
    const bool updating = std::exchange(m_updating, true);
    // Item -1 addresses all rows at once, which clears the whole selection.
    SetItemState(-1, 0, LVIS_SELECTED);
    SelectCell(row, 0);
    m_updating = updating;
}

void CAnaSpotsView::DeleteRowAt(int row)
{
    // The key is freed and the item data zeroed before the row is removed, so a notification sent
    // during the removal finds null instead of a freed key.
    delete GetRowKey(row);
    SetItemData(row, 0);
    DeleteRow(row);
}

void CAnaSpotsView::DeleteRowsOf(AnaObject* object)
{
    if (!object || !GetSafeHwnd())
        return;
    // The object's row with the connection rows from and to it; a row never outlives its objects.
    const bool updating = std::exchange(m_updating, true);
    // Runs from the bottom up, because deleting a row shifts the ones below it.
    for (int row = GetItemCount() - 1; row >= 0; --row)
        if (const AnaRowKey* key = GetRowKey(row); key && (key->a == object || key->b == object))
            DeleteRowAt(row);
    m_updating = updating;
}

void CAnaSpotsView::DeleteAllRows()
{
    if (!GetSafeHwnd())
        return;
    // Until DeleteAllEntries has run, the item data still holds the freed pointers. The flag keeps
    // item changes in between from reading them through OnRowFocused.
    const bool updating = std::exchange(m_updating, true);
    for (int row = GetItemCount() - 1; row >= 0; --row)
        delete GetRowKey(row);
    DeleteAllEntries();
    m_updating = updating;
}

void CAnaSpotsView::UpdateRow(int row)
{
    const AnaRowKey* key = GetRowKey(row);
    if (!key)
        return;
    const CString caption = GetCellText(*key, 0);
    // The caption is written only when it differs, so an unchanged name causes no write to the
    // list on each refresh.
    if (GetItemText(row, 0) != caption)
        SetItemText(row, 0, caption);
    for (int column = 1; column < GetDefinedColumnCount(); ++column)
        SetEntryText(row, column, GetCellText(*key, column));
}

void CAnaSpotsView::UpdateRowsOf(AnaObject* object)
{
    if (!object || !GetSafeHwnd())
        return;
    // Connection rows count for both of their ends, as a change in either object alters the
    // difference.
    for (int row = 0; row < GetItemCount(); ++row)
        if (const AnaRowKey* key = GetRowKey(row); key && (key->a == object || key->b == object))
            UpdateRow(row);
}

// Rewrites the texts of all rows at once and starts a new refresh interval. It does not move rows,
// even if their names or indexes have changed.
void CAnaSpotsView::FullRefresh()
{
    m_refreshClock.Reset();
    ++m_fullRefreshes;
    if (!GetSafeHwnd())
        return;
    // This refresh covers the frame the timer was waiting to show, so the timer is no longer
    // needed.
    if (std::exchange(m_refreshPending, false))
        KillTimer(kRefreshTimer);
    for (int row = 0; row < GetItemCount(); ++row)
        UpdateRow(row);
}

void CAnaSpotsView::FlushPendingRefresh()
{
    // Brings the table up to date without waiting for the timer; with nothing pending the texts
    // already match the last refresh.
    if (m_refreshPending)
        FullRefresh();
}

void CAnaSpotsView::SelectObjectRow(AnaObject* object)
{
    // A null object, or one this table does not list, gives -1 and leaves the selection as it is.
    const int row = FindKeyRow(AnaRowKey{object, nullptr});
    if (row >= 0)
        SelectRowAlone(row);
}

void CAnaSpotsView::OnRowFocused(int row)
{
    const AnaRowKey* key = GetRowKey(row);
    if (!key || !m_document)
        return;
    AnalysisObjects* objects = m_document->GetAnalysisObjects();
    // A connection row activates its first object.
    AnaObject* object = key->a;
    if (!objects->Contains(object))
        return;
    auto* view = dynamic_cast<ThermoView*>(m_document->GetView());
    // Redrawn once before and once after the change, so that the objects losing the selection and
    // those gaining it are both repainted.
    RedrawSelection(view, objects);
    objects->SetActiveObject(object, true, true);
    RedrawSelection(view, objects);
    if (view && view->GetSafeHwnd())
        view->ScrollObjectIntoView(object);
}

// ---- what the tables show

bool CAnaSpotsView::AcceptsObject(const AnaObject* object) const
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_Point;
}

int CAnaSpotsView::GetDefinedColumnCount() const
{
    return static_cast<int>(std::size(kSpotWidths));
}

int CAnaSpotsView::GetColumnWidthAt(int column) const
{
    return kSpotWidths[column];
}

void CAnaSpotsView::CreateColumns()
{
    const CThermo* thermo = GetThermo();
    std::vector<std::pair<int, int>> bounds;
    for (int column = 0; column < GetDefinedColumnCount(); ++column)
    {
        CString title;
        GetColumnTitle(thermo, column, title);
        const int width = GetColumnWidthAt(column);
        InsertGridColumn(column, title, width);
        // Each column passes its width and twice that width, for example 47 and 94 for the first
        // spot column.
        bounds.emplace_back(width, 2 * width);
    }
    StretchColumns(bounds);
}

void CAnaSpotsView::UpdateColumnTitles()
{
    if (!GetSafeHwnd())
        return;
    const CThermo* thermo = GetThermo();
    for (int column = 0; column < GetDefinedColumnCount(); ++column)
    {
        CString title;
        GetColumnTitle(thermo, column, title);
        // The qualified call reads the title the grid holds now, as opposed to the one just built
        // by this class's function of the same name. Columns whose title is unchanged are not
        // touched.
        if (title != CEntryGrid::GetColumnTitle(column))
            InsertGridColumn(column, title, GetColumnWidthAt(column));
    }
}

void CAnaSpotsView::GetColumnTitle(const CThermo* thermo, int column, CString& text) const
{
    switch (column)
    {
    case 0:
        text = TranslateText("OV0299", "Spot");
        break;
    case 1:
        text = WithUnit(ValueName(thermo, 1), ValueUnit(thermo));
        break;
    case 2:
        text = TranslateText("S0119", "Emis.");
        break;
    case 3:
        // Passes null where column 1 passes the thermo, so this unit does not depend on the image
        // shown.
        text = WithUnit(TranslateText("S0120", "Ta"), ValueUnit(nullptr));
        break;
    default:
        text.Empty();
        break;
    }
}

int CAnaSpotsView::GetRowImage(const AnaRowKey& key) const
{
    if (key.b)
        return kImageConnection;
    return key.a->GetIndex() >= kFirstSoughtIndex ? kImageSoughtSpot : kImageSpot;
}

bool CAnaSpotsView::RowLess(const AnaRowKey& left, const AnaRowKey& right) const
{
    return KeyLess(left, right, true);
}

CString CAnaSpotsView::ValueWithUnit(const CThermo* thermo, double value)
{
    if (IsInvalidTemperature(value))
        return FormatThermoValue(thermo, value);
    return T2SU(thermo, value, -1, 1);
}

CString CAnaSpotsView::Difference(const CThermo* thermo, double a, double b)
{
    // The difference is tested as well, since two valid values can still give a result that counts
    // as invalid. Valid input such as 35.5 and 30.0 yields 5.5; otherwise the cell shows the same
    // text as a single invalid value.
    if (!IsInvalidTemperature(a) && !IsInvalidTemperature(b) && !IsInvalidTemperature(a - b))
        return T2S(thermo, a - b);
    return ValueWithUnit(thermo, InvalidTemperature());
}

// Starts from the image's own values, or 1.0 and 0.0 without a thermo, and then passes them by
// reference to the object, which can replace them with its own.
void CAnaSpotsView::GetEmissivityAndAmbient(const AnaObject* object, double& emissivity, double& ambient)
{
    const CThermo* thermo = object->GetThermo();
    emissivity = thermo ? thermo->m_emissivity : 1.0;
    ambient = thermo ? thermo->m_ambient : 0.0;
    object->GetEmissivityAndAmbient(emissivity, ambient);
}

CString CAnaSpotsView::EmissivityText(const AnaRowKey& key) const
{
    const CThermo* thermo = GetThermo();
    // The cell stays empty when the image has no emissivity.
    if (!thermo || !(thermo->m_presence & CThermo::pfEmissivity))
        return CString();
    double ea = 0, aa = 0, eb = 0, ab = 0;
    GetEmissivityAndAmbient(key.a, ea, aa);
    if (key.b)
        GetEmissivityAndAmbient(key.b, eb, ab);
    CString text;
    // For a single object eb is still 0, so the result is its own emissivity. For a connection,
    // 0.95 and 0.90 give 0.05.
    text.Format("%.2f", ea - eb);
    return text;
}

CString CAnaSpotsView::AmbientText(const AnaRowKey& key) const
{
    const CThermo* thermo = GetThermo();
    if (!thermo || !(thermo->m_presence & CThermo::pfAmbient))
        return CString();
    double ea = 0, aa = 0, eb = 0, ab = 0;
    GetEmissivityAndAmbient(key.a, ea, aa);
    if (key.b)
        GetEmissivityAndAmbient(key.b, eb, ab);
    // A temperature difference in the display unit, as the column title says.
    return T2S(thermo, aa - ab);
}

CString CAnaSpotsView::GetCellText(const AnaRowKey& key, int column)
{
    switch (column)
    {
    case 0:
        return RowName(key);
    case 1:
        // Value cells use the thermo of the row's first object, whereas the emissivity and ambient
        // cells check the document's thermo.
        if (!key.b)
            return ValueWithUnit(key.a->GetThermo(), SpotValue(key.a));
        return Difference(key.a->GetThermo(), SpotValue(key.a), SpotValue(key.b));
    case 2:
        return EmissivityText(key);
    case 3:
        return AmbientText(key);
    default:
        return CString();
    }
}

// ---- messages

void CAnaSpotsView::OnAppMessage(const AppMessage& message)
{
    // Batches of added or removed objects redraw once, after their last object.
    if (message.code == AppMsg::ObjectAdded || message.code == AppMsg::ObjectRemoving)
        if (GetSafeHwnd())
            SetRedraw(message.param == 0);
    // Stays null for codes whose data is something else, and the filter below lets those messages
    // through.
    auto* object = CarriesObject(message.code) ? static_cast<AnaObject*>(message.data) : nullptr;
    if (message.code == AppMsg::ObjectRemoving)
    {
        // Whatever the object, no row may keep pointing at it.
        DeleteRowsOf(object);
        // The first end of a half-announced connection must not be kept once it is removed.
        if (m_pending == object)
            m_pending = nullptr;
        return;
    }
    // Objects of another family belong in a different table, so their messages end here.
    if (object && !AcceptsObject(object))
        return;
    switch (message.code)
    {
    case AppMsg::FramePresented:
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            m_document = document;
        // Frames can arrive faster than the table should be rewritten. If the interval has passed,
        // the refresh happens now; otherwise one timer is set for what is left of it, so 200 ms
        // elapsed means a wait of kRefreshIntervalMs - 200. Further frames during that wait set no
        // second timer. If SetTimer fails, m_refreshPending stays false and the next frame tries
        // again.
        if (const int64_t elapsed = m_refreshClock.GetElapsed(); elapsed >= kRefreshIntervalMs)
            FullRefresh();
        else if (!m_refreshPending && GetSafeHwnd())
            m_refreshPending = SetTimer(kRefreshTimer, static_cast<UINT>(kRefreshIntervalMs - elapsed)) != 0;
        break;
    case AppMsg::FirstFramePresenting:
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            m_document = document;
        break;
    case AppMsg::ImageSetRestarted:
        // The table is without a document until a later frame message supplies one.
        m_document = nullptr;
        DeleteAllRows();
        break;
    case AppMsg::ObjectAdded:
        if (object)
            InsertRowOf(AnaRowKey{object, nullptr});
        break;
    case AppMsg::ObjectChanged:
    case AppMsg::ObjectTracking:
        // Only the active object is updated at once; the rows of others wait for the next full
        // refresh.
        if (object && m_document && object == m_document->GetAnalysisObjects()->GetActiveObject())
            UpdateRowsOf(object);
        break;
    case AppMsg::CurrentObjectChanged:
        // Ignored while the table itself is changing its rows or selection.
        if (object && !m_updating)
            SelectObjectRow(object);
        break;
    case AppMsg::ObjectsRenumbered:
        FullRefresh();
        break;
    case AppMsg::ObjectsConnected:
    case AppMsg::ObjectsDisconnected:
        // A connection arrives as two messages: param 0 names the first object, which is
        // remembered, and the next one names the second and completes the pair. The order matters,
        // as the key runs from the first object to the second.
        if (message.param == 0)
            m_pending = object;
        else
        {
            if (m_pending && object)
            {
                if (message.code == AppMsg::ObjectsConnected)
                    InsertRowOf(AnaRowKey{m_pending, object});
                else if (const int row = FindKeyRow(AnaRowKey{m_pending, object}); row >= 0)
                {
                    // Deleting a row can move the focus to a neighbour, which must not make that
                    // neighbour's object active.
                    const bool updating = std::exchange(m_updating, true);
                    DeleteRowAt(row);
                    m_updating = updating;
                }
            }
            m_pending = nullptr;
        }
        break;
    case AppMsg::CompositeOrMaskChanged:
        // Both the values and the units in the titles may be different now, so the rows are
        // rewritten without regard to the interval.
        FullRefresh();
        UpdateColumnTitles();
        break;
    default:
        break;
    }
}

// ---- commands

BOOL CAnaSpotsView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (GridTableCommands(*this).Run(LOWORD(wParam)))
        return TRUE;
    return CEntryGrid::OnCommand(wParam, lParam);
}

BOOL CAnaSpotsView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (GridTableCommands::UpdateCommandUI(id, code, extra))
        return TRUE;
    return CEntryGrid::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CAnaSpotsView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The message test comes first, because lParam points to a notification header only for
    // WM_NOTIFY.
    if (message == WM_NOTIFY && hdr && hdr->code == LVN_ITEMCHANGED && !m_updating)
    {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Acts only on the row that has the focus after the change; the row losing it is skipped.
        // The base class still receives the notification below.
        if (nm->uNewState != nm->uOldState && (nm->uNewState & LVIS_FOCUSED))
            OnRowFocused(nm->iItem);
    }
    return CEntryGrid::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CAnaSpotsView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message)
    {
    case WM_CREATE:
    {
        const BOOL handled = CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
        // A result of -1 means the creation failed, so no columns or rows are set up.
        if (pResult && *pResult == -1)
            return handled;
        OnCreate();
        return handled;
    }
    case WM_DESTROY:
        // Done before the base class handles the message, while the items and the keys stored in
        // them can still be reached.
        DeleteAllRows();
        if (std::exchange(m_refreshPending, false))
            KillTimer(kRefreshTimer);
        return CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
    case WM_CONTEXTMENU:
        // The halves of lParam are signed screen coordinates: on a monitor left of the primary
        // one, 65526 stands for -10. Without the cast to short the menu would open far off to the
        // right.
        GridTableCommands(*this).ShowContextMenu(
            CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        if (pResult)
            *pResult = 0;
        return TRUE;
    case WM_TIMER:
        // Other timers belong to the base class.
        if (wParam != kRefreshTimer)
            return CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
        // The frame that came within the interval is shown now.
        if (m_refreshPending)
            FullRefresh();
        else
            KillTimer(kRefreshTimer);
        if (pResult)
            *pResult = 0;
        return TRUE;
    default:
        return CEntryGrid::OnWndMsg(message, wParam, lParam, pResult);
    }
}

// ---- CAnaLinesView

bool CAnaLinesView::AcceptsObject(const AnaObject* object) const
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_ProfLine;
}

int CAnaLinesView::GetDefinedColumnCount() const
{
    return static_cast<int>(std::size(kLineWidths));
}

int CAnaLinesView::GetColumnWidthAt(int column) const
{
    return kLineWidths[column];
}

void CAnaLinesView::GetColumnTitle(const CThermo* thermo, int column, CString& text) const
{
    switch (column)
    {
    case 0:
        text = TranslateText("S0121", "Line");
        break;
    case 1:
        text = WithUnit(TranslateText("S0053", "Min"), ValueUnit(thermo));
        break;
    case 2:
        text = WithUnit(TranslateText("S0055", "Max"), ValueUnit(thermo));
        break;
    case 3:
        text = WithUnit(TranslateText("S0054", "Avg"), ValueUnit(thermo));
        break;
    case 4:
        text = TranslateText("S0119", "Emis.");
        break;
    case 5:
        text = WithUnit(TranslateText("S0120", "Ta"), ValueUnit(nullptr));
        break;
    default:
        text.Empty();
        break;
    }
}

int CAnaLinesView::GetRowImage(const AnaRowKey& key) const
{
    return key.b ? kImageConnection : kImageLine;
}

bool CAnaLinesView::RowLess(const AnaRowKey& left, const AnaRowKey& right) const
{
    return KeyLess(left, right, false);
}

void CAnaLinesView::GetMinMaxAvg(AnaObject* object, double& minimum, double& maximum, double& average)
{
    // Preset to invalid, so a value the object does not supply is shown as invalid rather than as
    // a stray number.
    minimum = maximum = average = InvalidTemperature();
    object->GetMinMaxAvg(minimum, maximum, average);
}

CString CAnaLinesView::GetCellText(const AnaRowKey& key, int column)
{
    switch (column)
    {
    case 0:
        return RowName(key);
    case 1:
    case 2:
    case 3:
    {
        // Minimum, maximum and average sit in the order of columns 1 to 3, so column - 1 is the
        // index: column 2 reads a[1], the maximum.
        double a[3], b[3];
        GetMinMaxAvg(key.a, a[0], a[1], a[2]);
        const CThermo* thermo = key.a->GetThermo();
        // A single object returns here, which leaves b unfilled and unread.
        if (!key.b)
            return ValueWithUnit(thermo, a[column - 1]);
        GetMinMaxAvg(key.b, b[0], b[1], b[2]);
        return Difference(thermo, a[column - 1], b[column - 1]);
    }
    case 4:
        return EmissivityText(key);
    case 5:
        return AmbientText(key);
    default:
        return CString();
    }
}

// ---- CAnaAreasView

bool CAnaAreasView::AcceptsObject(const AnaObject* object) const
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_HistRect;
}

int CAnaAreasView::GetDefinedColumnCount() const
{
    return static_cast<int>(std::size(kAreaWidths));
}

int CAnaAreasView::GetColumnWidthAt(int column) const
{
    return kAreaWidths[column];
}

void CAnaAreasView::GetColumnTitle(const CThermo* thermo, int column, CString& text) const
{
    // Only the name column and the extra column 6 differ from the line table; the rest take their
    // titles from there.
    if (column == 0)
        text = TranslateText("S0058", "Area");
    else if (column == 6)
    {
        // The unit comes from the document's coordinate system; without a document or a system the
        // title stands alone.
        const CCoordinateSystem* system = GetDocument() ? GetDocument()->GetCoordinateSystem() : nullptr;
        text = WithUnit(TranslateText("S0122", "Area"), system ? system->GetUnit(-1).GetText(1) : CString());
    }
    else
        CAnaLinesView::GetColumnTitle(thermo, column, text);
}

void CAnaAreasView::UpdateColumnTitles()
{
    CAnaLinesView::UpdateColumnTitles();
    UpdateAreaTitle();
}

void CAnaAreasView::UpdateAreaTitle()
{
    if (!GetSafeHwnd())
        return;
    CString title;
    GetColumnTitle(GetThermo(), 6, title);
    // Replaces the column only when its title has changed.
    if (title != CEntryGrid::GetColumnTitle(6))
        InsertGridColumn(6, title, GetColumnWidthAt(6));
}

int CAnaAreasView::GetRowImage(const AnaRowKey& key) const
{
    return key.b ? kImageConnection : kImageArea;
}

// Multiplies the object's pixel count by the area of one pixel: 250 pixels of 0.04 each give 10.
// Without a coordinate system the factor is 1.0 and the result is the pixel count itself. An
// object that has no such property, or whose value cannot be converted, counts as 0.
double CAnaAreasView::AreaOf(AnaObject* object)
{
    AnaObjectPropertyInfo info;
    if (!object || !object->GetPropertyInfo("area_px", info))
        return 0;
    CComVariant pixels;
    // The property may be stored as another numeric type; converting it to VT_R8 is what makes
    // dblVal valid to read.
    if (FAILED(pixels.ChangeType(VT_R8, &info.value)))
        return 0;
    AnaObjectOwner* owner = object->GetOwner();
    const CCoordinateSystem* system = owner ? owner->GetCoordinateSystem() : nullptr;
    return pixels.dblVal * (system ? system->OnePixelArea() : 1.0);
}

CString CAnaAreasView::GetCellText(const AnaRowKey& key, int column)
{
    if (column != 6)
        return CAnaLinesView::GetCellText(key, column);
    const double area = AreaOf(key.a) - (key.b ? AreaOf(key.b) : 0.0);
    CString text;
    // The format keeps six significant digits and drops trailing zeros, so 10.0 appears as 10 and
    // 1234567 as 1.23457e+06.
    text.Format("%g", area);
    return text;
}

void CAnaAreasView::OnAppMessage(const AppMessage& message)
{
    // The shared handling runs first, so rows and document are current before the area title is
    // built from them.
    CAnaLinesView::OnAppMessage(message);
    if (message.code == AppMsg::FirstFramePresented)
        UpdateAreaTitle();
    else if (message.code == AppMsg::CoordinateSystemChanged)
    {
        // A new coordinate system changes both the unit in the title and the area of a pixel, so
        // all rows are recalculated too.
        UpdateAreaTitle();
        FullRefresh();
    }
}
} // namespace quarnet
