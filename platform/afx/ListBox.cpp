// List boxes and check-list boxes: the Qt list is the model; the check-list state and item data ride
// on its items.
#include "afx/CommonControlsImpl.h"

#include "afx/Resource.h"
#include "gdi/ScreenSurface.h"

#include <QtGui/QPainter>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

using namespace quarnet::afx::detail;
using namespace quarnet::afx::controls;

namespace
{
// Stored on the item itself, so the height moves with its row when others are inserted or deleted
// and goes when the item is deleted.
constexpr int kHeightRole = Qt::UserRole + 3; // an owner-drawn item's measured height

// Owner-drawn items: each item is measured once (all alike for the fixed style) and drawn by the
// program through WM_MEASUREITEM and WM_DRAWITEM to the parent, into an image the size of the item
// that the view then shows.
class OwnerDrawDelegate : public QStyledItemDelegate
{
public:
    // Keeps the window handle rather than a record pointer: the record is looked up at each use
    // and may be missing by then.
    OwnerDrawDelegate(HWND control, UINT type, bool variable, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control), m_type(type), m_variable(variable)
    {
    }

    // Only the height is ever the program's; the width stays Qt's own. The variable style caches
    // the height per item, the fixed style once for the whole delegate.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        if (DrawnByList())
            return base;
        if (m_variable)
        {
            const QVariant known = index.data(kHeightRole);
            // An invalid variant means this item has not been measured yet; a stored height is at
            // least 1.
            if (known.isValid())
                return QSize(base.width(), known.toInt());
            const int height = Measure(index.row(), index.data(kDataRole).value<qulonglong>(), base);
            // Remembered on the item so that the program is asked once per item, as Windows does.
            const_cast<QAbstractItemModel*>(index.model())->setData(index, height, kHeightRole);
            return QSize(base.width(), height);
        }
        // Measure never returns less than 1, so -1 can only mean "not measured yet". Whichever
        // item is asked about first settles the height for all, and the program is told row 0.
        if (m_fixedHeight < 0)
            m_fixedHeight = Measure(0, index.data(kDataRole).value<qulonglong>(), base);
        return QSize(base.width(), m_fixedHeight);
    }

    // Lends the program a DC on a memory surface the size of the item, sends WM_DRAWITEM, then
    // copies the finished pixels to the Qt painter. Without a record, a surface or a DC the row is
    // left unpainted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (DrawnByList())
        {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        WindowRecord* rec = Lookup(m_control);
        const QRect r = option.rect;
        quarnet::gdi::ScreenSurface surface;
        if (!rec || r.isEmpty() || !surface.Resize(r.width(), r.height()))
            return;
        HDC dc = surface.CreateDC(RECT{0, 0, r.width(), r.height()});
        if (!dc)
            return;
        // The program draws in the control's client coordinates, as on Windows.
        ::SetViewportOrgEx(dc, -r.left(), -r.top(), nullptr);
        // A new DC starts with a stock font, so the control's own must be selected before the
        // program measures or writes text.
        if (rec->font)
            ::SelectObject(dc, rec->font);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = m_type;
        dis.CtlID = rec->id;
        dis.itemID = static_cast<UINT>(index.row());
        // Each paint starts from a blank surface, so the program must draw the whole item; asking
        // only for a focus or selection change would leave the rest empty.
        dis.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected)
            dis.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            dis.itemState |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled))
            dis.itemState |= ODS_DISABLED;
        dis.hwndItem = m_control;
        dis.hDC = dc;
        // QRect's right() and bottom() are inclusive, RECT's edges are not, hence the 1: a row at
        // top 40 with height 20 has bottom() 59 and gets bottom 60. The viewport origin of -40 set
        // above puts y 40 on row 0 of the surface.
        dis.rcItem = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        dis.itemData = static_cast<ULONG_PTR>(index.data(kDataRole).value<qulonglong>());
        // Blank first, as the erased background the program would find on Windows.
        const QColor base = option.palette.color(QPalette::Base);
        ::SetBkColor(dc, RGB(base.red(), base.green(), base.blue()));
        ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &dis.rcItem, "", 0, nullptr);
        Deliver(WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis));
        ::DeleteDC(dc);
        // This QImage only wraps the surface's bits without copying them, so the surface must live
        // until drawImage returns.
        painter->drawImage(r.topLeft(), QImage(reinterpret_cast<const uchar*>(surface.PresentBits()), surface.Width(),
                                               surface.Height(), surface.Stride(), QImage::Format_RGB32));
    }

private:
    // A check list shows its own check boxes and texts, whatever style its template gave it.
    bool DrawnByList() const { return dynamic_cast<CCheckListBox*>(CWnd::FromHandlePermanent(m_control)) != nullptr; }

    // The struct goes out filled with Qt's own size, so a program that does not answer keeps that
    // height. For example, 17 left alone stays 17, while an answer of 0 becomes 1.
    int Measure(int row, qulonglong data, const QSize& base) const
    {
        WindowRecord* rec = Lookup(m_control);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = m_type;
        mis.CtlID = rec ? rec->id : 0;
        mis.itemID = static_cast<UINT>(row);
        mis.itemWidth = static_cast<UINT>(std::max(0, base.width()));
        mis.itemHeight = static_cast<UINT>(std::max(1, base.height()));
        mis.itemData = static_cast<ULONG_PTR>(data);
        Deliver(WM_MEASUREITEM, reinterpret_cast<LPARAM>(&mis));
        // A height of nothing or of more than a screen would make the view useless; keep it sane.
        return static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 4096));
    }

    // To the parent, which hands it back to the control when it does not answer it itself.
    void Deliver(UINT message, LPARAM lParam) const
    {
        WindowRecord* rec = Lookup(m_control);
        if (!rec)
            return;
        // The message has to be sent, not posted: lParam points to a struct on the caller's stack,
        // and the caller reads the answer or the drawn pixels as soon as this returns.
        const HWND parent = ::GetParent(m_control);
        if (parent)
            ::SendMessage(parent, message, rec->id, lParam);
        else if (CWnd* self = CWnd::FromHandlePermanent(m_control))
        {
            // With no parent to ask, the control's own object gets the notification directly. The
            // result is dropped, since the answer comes back in the struct.
            LRESULT r = 0;
            self->OnChildNotify(message, rec->id, lParam, &r);
        }
    }

    HWND m_control;
    UINT m_type;
    bool m_variable;
    // Mutable because sizeHint is const and yet fills it on first use.
    mutable int m_fixedHeight = -1;
};

// Builds the Qt list for a window record and turns its signals into WM_COMMAND-style
// notifications. The lambdas capture the handle, not the record, and look it up when a signal
// fires; the list is their context object, so the connections end with it.
QWidget* CreateListBox(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* l = new QListWidget(parent);
    LayOutRowsBeforePaint(l);
    // LBS_EXTENDEDSEL is tested first, so it wins when both multiple-selection styles are set.
    l->setSelectionMode((rec.style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                        : (rec.style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                        : QAbstractItemView::SingleSelection);
    QObject::connect(l, &QListWidget::itemSelectionChanged, l,
                     [h]
                     {
                         if (WindowRecord* r = Lookup(h); r && (r->style & LBS_NOTIFY))
                             NotifyCommand(h, LBN_SELCHANGE);
                     });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                     [h]
                     {
                         if (WindowRecord* r = Lookup(h); r && (r->style & LBS_NOTIFY))
                             NotifyCommand(h, LBN_DBLCLK);
                     });
    QObject::connect(l, &QListWidget::itemChanged, l,
                     [h](QListWidgetItem*)
                     {
                         // Only check boxes are editable here, so a change is a toggle.
                         NotifyCommand(h, CLBN_CHKCHANGE);
                     });
    // setItemDelegate does not take ownership; passing the list as parent is what deletes the
    // delegate with it.
    if (rec.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
        l->setItemDelegate(new OwnerDrawDelegate(h, ODT_LISTBOX, (rec.style & LBS_OWNERDRAWVARIABLE) != 0, l));
    return l;
}

// The result can be null, so the members below test it themselves or leave that to InRange.
QListWidget* ListOf(HWND h)
{
    return WidgetAs<QListWidget>(h);
}

// Also refuses a null list, so callers need no test of their own. With 3 items, 0 to 2 pass, while
// -1 and 3 fail.
bool InRange(const QListWidget* l, int i)
{
    return l && i >= 0 && i < l->count();
}

// The list box's messages, each answered as the member function that stands for it.
bool ListBoxProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    Over<CListBox> box(rec.hwnd);
    // Going through INT_PTR keeps the sign: a wParam of -1 arrives as a huge unsigned value and
    // becomes -1 again.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    // Converted for every message but meaningful only for those whose lParam is a string; the
    // other cases must not read it.
    const auto* text = reinterpret_cast<LPCTSTR>(lParam);
    switch (msg)
    {
    case LB_ADDSTRING:
        *result = box.AddString(text);
        return true;
    case LB_INSERTSTRING:
        *result = box.InsertString(index, text);
        return true;
    case LB_DELETESTRING:
        *result = box.DeleteString(static_cast<UINT>(wParam));
        return true;
    case LB_RESETCONTENT:
        box.ResetContent();
        *result = 0;
        return true;
    case LB_SETSEL:
        // wParam selects or clears, lParam names the item (-1: every item).
        *result = box.SetSel(static_cast<int>(lParam), static_cast<BOOL>(wParam));
        return true;
    case LB_SETCURSEL:
        *result = box.SetCurSel(index);
        return true;
    case LB_GETSEL:
        *result = box.GetSel(index);
        return true;
    case LB_GETCURSEL:
        *result = box.GetCurSel();
        return true;
    case LB_GETTEXT:
    {
        // The caller's buffer holds LB_GETTEXTLEN + 1 characters, as the message's contract has it.
        CString s;
        const int n = box.GetText(index, s);
        // On LB_ERR the buffer is left untouched; with a null buffer just the length is answered.
        if (n >= 0 && lParam)
        {
            std::copy_n(s.GetString(), static_cast<size_t>(n), reinterpret_cast<LPTSTR>(lParam));
            reinterpret_cast<LPTSTR>(lParam)[n] = '\0';
        }
        *result = n;
        return true;
    }
    case LB_GETTEXTLEN:
        *result = box.GetTextLen(index);
        return true;
    case LB_GETCOUNT:
        *result = box.GetCount();
        return true;
    case LB_GETTOPINDEX:
        *result = box.GetTopIndex();
        return true;
    case LB_SETTOPINDEX:
        *result = box.SetTopIndex(index);
        return true;
    case LB_GETSELCOUNT:
        *result = box.GetSelCount();
        return true;
    // Here wParam is not an item but the number of entries the caller's array can hold.
    case LB_GETSELITEMS:
        *result = box.GetSelItems(index, reinterpret_cast<LPINT>(lParam));
        return true;
    case LB_GETITEMDATA:
        *result = static_cast<LRESULT>(box.GetItemData(index));
        return true;
    case LB_SETITEMDATA:
        *result = box.SetItemData(index, static_cast<DWORD_PTR>(lParam));
        return true;
    case LB_FINDSTRINGEXACT:
        *result = box.FindStringExact(index, text);
        return true;
    // Anything else is reported as not handled, with the result left unset.
    default:
        return false;
    }
}
} // namespace

namespace quarnet::afx::controls
{
bool RegisterListBoxClass()
{
    // The three parts are the maker of the Qt widget, the handler of the LB_ messages and the
    // factory for a matching C++ object.
    RegisterWindowClass(WC_LISTBOX,
                        WindowClass{CreateListBox, ListBoxProc, [] { return static_cast<CWnd*>(new CListBox); }});
    return true;
}
} // namespace quarnet::afx::controls

namespace
{
// Registration happens as a side effect of initialising this constant; its value decides nothing.
const bool g_registered = RegisterListBoxClass();
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// CListBox and CCheckListBox

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    (void)g_registered;
    return CWnd::Create(WC_LISTBOX, nullptr, dwStyle, rect, pParentWnd, nID);
}

// For LBS_SORT, scans for the first item greater than the new text, ignoring case. Equal texts are
// passed over, so a new "pear" goes after an existing "Pear". This relies on the rows being in
// order already, which InsertString does not enforce.
int CListBox::AddString(LPCTSTR lpszItem)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l)
        return LB_ERR;
    int at = l->count();
    if (GetStyle() & LBS_SORT)
        for (at = 0; at < l->count() && QString::compare(l->item(at)->text(), Q(lpszItem), Qt::CaseInsensitive) <= 0;
             ++at)
        {
        }
    return InsertString(at, lpszItem);
}

// A negative index appends, and so does one equal to the count: with 3 items, -1 and 3 both insert
// at 3, while 4 is refused.
int CListBox::InsertString(int nIndex, LPCTSTR lpszItem)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || nIndex > l->count())
        return LB_ERR;
    const int at = nIndex < 0 ? l->count() : nIndex;
    Quiet q(l);
    l->insertItem(at, Q(lpszItem));
    return at;
}

int CListBox::DeleteString(UINT nIndex)
{
    QListWidget* l = ListOf(m_hWnd);
    // An index too large for int turns negative in the cast, and InRange refuses it.
    if (!InRange(l, static_cast<int>(nIndex)))
        return LB_ERR;
    Quiet q(l);
    // takeItem hands ownership to the caller, so the item must be deleted here. The value returned
    // is the count that remains.
    delete l->takeItem(static_cast<int>(nIndex));
    return l->count();
}

void CListBox::ResetContent()
{
    if (QListWidget* l = ListOf(m_hWnd))
    {
        Quiet q(l);
        l->clear();
    }
}

int CListBox::GetCount() const
{
    QListWidget* l = ListOf(m_hWnd);
    return l ? l->count() : LB_ERR;
}

// Reads the selection rather than Qt's current row, because a row can stay current after its
// selection is cleared. Lists with multiple selection answer LB_ERR.
int CListBox::GetCurSel() const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || l->selectionMode() != QAbstractItemView::SingleSelection)
        return LB_ERR;
    const auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.front());
}

int CListBox::SetCurSel(int nSelect)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l)
        return LB_ERR;
    Quiet q(l);
    // Cleared before the index is checked, so an index out of range also loses the old selection.
    // -1 is the way to clear on purpose and returns 0.
    l->clearSelection();
    if (!InRange(l, nSelect))
        return nSelect == -1 ? 0 : LB_ERR;
    l->setCurrentRow(nSelect);
    // Selected explicitly, so the outcome does not depend on what the selection mode does when the
    // current row moves.
    l->item(nSelect)->setSelected(true);
    return nSelect;
}

int CListBox::GetSel(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    return InRange(l, nIndex) ? (l->item(nIndex)->isSelected() ? 1 : 0) : LB_ERR;
}

// For multiple-selection lists only; -1 applies the change to all items.
int CListBox::SetSel(int nIndex, BOOL bSelect)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || l->selectionMode() == QAbstractItemView::SingleSelection)
        return LB_ERR;
    Quiet q(l);
    if (nIndex == -1)
    {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(bSelect);
        return 0;
    }
    if (!InRange(l, nIndex))
        return LB_ERR;
    l->item(nIndex)->setSelected(bSelect);
    return 0;
}

int CListBox::GetSelCount() const
{
    QListWidget* l = ListOf(m_hWnd);
    return l ? static_cast<int>(l->selectedItems().size()) : LB_ERR;
}

// Writes the selected rows in ascending order and stops at nMaxItems: with rows 1, 3 and 4
// selected and room for 2, it stores 1 and 3 and returns 2.
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || !rgIndex)
        return LB_ERR;
    int n = 0;
    for (int i = 0; i < l->count() && n < nMaxItems; ++i)
        if (l->item(i)->isSelected())
            rgIndex[n++] = i;
    return n;
}

int CListBox::GetText(int nIndex, CString& rString) const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
    {
        // Emptied so that a caller that ignores the error does not go on with old text.
        rString.Empty();
        return LB_ERR;
    }
    rString = C(l->item(nIndex)->text());
    return rString.GetLength();
}

int CListBox::GetTextLen(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    // Counts UTF-8 bytes, not characters: "é" counts as 2. Callers size their LB_GETTEXT buffer by
    // this.
    return InRange(l, nIndex) ? static_cast<int>(l->item(nIndex)->text().toUtf8().size()) : LB_ERR;
}

int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || l->count() == 0)
        return LB_ERR;
    for (int k = 0; k < l->count(); ++k)
    {
        // Starts after nIndexStart and wraps round, so the start item is tried last: with 4 items
        // and a start of 2 the order is 3, 0, 1, 2. A start of -1 or less begins at 0.
        const int i = (std::max(nIndexStart, -1) + 1 + k) % l->count();
        if (QString::compare(l->item(i)->text(), Q(lpszFind), Qt::CaseInsensitive) == 0)
            return i;
    }
    return LB_ERR;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    // An item never given data reads 0. An item whose data is -1 cannot be told from a bad index
    // by this value alone.
    return InRange(l, nIndex) ? static_cast<DWORD_PTR>(l->item(nIndex)->data(kDataRole).value<qulonglong>())
                              : static_cast<DWORD_PTR>(LB_ERR);
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return LB_ERR;
    Quiet q(l);
    // Stored as qulonglong because GetItemData and the owner-draw delegate read that type back.
    l->item(nIndex)->setData(kDataRole, QVariant::fromValue<qulonglong>(dwItemData));
    return 0;
}

int CListBox::GetTopIndex() const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l)
        return LB_ERR;
    // Probes just inside the viewport's corner; if no item lies there, as in an empty list, the
    // answer is 0.
    const QModelIndex top = l->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int CListBox::SetTopIndex(int nIndex)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return LB_ERR;
    // Near the end of the list the scroll range may stop short, so GetTopIndex can then report an
    // earlier row.
    l->scrollToItem(l->item(nIndex), QAbstractItemView::PositionAtTop);
    return 0;
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}

// Leaving the struct alone keeps the height the delegate filled in; a derived class overrides this
// to set its own.
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Turns the two owner-draw messages into the virtual DrawItem and MeasureItem. The delegate calls
// it directly when the control has no parent.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM && lParam)
    {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    if (message == WM_MEASUREITEM && lParam)
    {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// Uses the same window class as a plain list box; the owner-draw delegate recognises a check list
// by the type of its C++ object instead.
BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CListBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CCheckListBox::SetCheckStyle(UINT nStyle)
{
    m_nStyle = nStyle;
}

// Qt draws a check box only for an item that holds a check state, which this stores. Values other
// than BST_CHECKED and BST_INDETERMINATE clear the box.
void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return;
    Quiet q(l);
    QListWidgetItem* it = l->item(nIndex);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(nCheck == BST_CHECKED         ? Qt::Checked
                      : nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
}

// An item whose state was never set reads as BST_UNCHECKED; LB_ERR means a bad index.
int CCheckListBox::GetCheck(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return LB_ERR;
    const Qt::CheckState s = l->item(nIndex)->checkState();
    return s == Qt::Checked ? BST_CHECKED : s == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return;
    Quiet q(l);
    QListWidgetItem* it = l->item(nIndex);
    // Only the enabled bit changes, so the check state survives disabling and SetCheck still works
    // on the row.
    it->setFlags(bEnabled ? (it->flags() | Qt::ItemIsEnabled) : (it->flags() & ~Qt::ItemIsEnabled));
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    // The && binds tighter than the ?:, so a bad index gives FALSE, the same as a disabled item.
    return InRange(l, nIndex) && (l->item(nIndex)->flags() & Qt::ItemIsEnabled) ? TRUE : FALSE;
}
