#include "afx/CommonControls.h"

#include "afx/Resource.h"
#include "afx/WndImpl.h"
#include "gdi/ScreenSurface.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

using namespace quarnet::afx::detail;

namespace
{
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

QString Q(LPCTSTR s)
{
    return QString::fromUtf8(s ? s : "");
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

template <class W> W* WidgetAs(HWND h)
{
    WindowRecord* rec = Lookup(h);
    return rec ? qobject_cast<W*>(rec->widget) : nullptr;
}

template <class D> D* DataOf(HWND h)
{
    WindowRecord* rec = Lookup(h);
    if (!rec)
        return nullptr;
    if (!rec->controlData)
        rec->controlData = std::make_shared<D>();
    return static_cast<D*>(rec->controlData.get());
}

// A change the program makes must not come back as the user's notification.
struct Quiet
{
    explicit Quiet(QObject* o) : obj(o), was(o ? o->blockSignals(true) : false) {}
    ~Quiet()
    {
        if (obj)
            obj->blockSignals(was);
    }
    QObject* obj;
    bool was;
};

// ---- list box: the Qt list is the model; the check-list state and item data ride on its items.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kHeightRole = Qt::UserRole + 3; // an owner-drawn item's measured height

// An image of an image list as Qt shows it; a null icon when the list or the image is gone.
QIcon ImageIcon(HIMAGELIST list, int image);
bool ImageListAlive(HIMAGELIST list);

// Owner-drawn items: each item is measured once (all alike for the fixed style) and drawn by the
// program through WM_MEASUREITEM and WM_DRAWITEM to the parent, into an image the size of the item
// that the view then shows.
class OwnerDrawDelegate : public QStyledItemDelegate
{
public:
    OwnerDrawDelegate(HWND control, UINT type, bool variable, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control), m_type(type), m_variable(variable)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        if (DrawnByList())
            return base;
        if (m_variable)
        {
            const QVariant known = index.data(kHeightRole);
            if (known.isValid())
                return QSize(base.width(), known.toInt());
            const int height = Measure(index.row(), index.data(kDataRole).value<qulonglong>(), base);
            // Remembered on the item so that the program is asked once per item, as Windows does.
            const_cast<QAbstractItemModel*>(index.model())->setData(index, height, kHeightRole);
            return QSize(base.width(), height);
        }
        if (m_fixedHeight < 0)
            m_fixedHeight = Measure(0, index.data(kDataRole).value<qulonglong>(), base);
        return QSize(base.width(), m_fixedHeight);
    }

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
        if (rec->font)
            ::SelectObject(dc, rec->font);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = m_type;
        dis.CtlID = rec->id;
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected)
            dis.itemState |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            dis.itemState |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled))
            dis.itemState |= ODS_DISABLED;
        dis.hwndItem = m_control;
        dis.hDC = dc;
        dis.rcItem = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        dis.itemData = static_cast<ULONG_PTR>(index.data(kDataRole).value<qulonglong>());
        // Blank first, as the erased background the program would find on Windows.
        const QColor base = option.palette.color(QPalette::Base);
        ::SetBkColor(dc, RGB(base.red(), base.green(), base.blue()));
        ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &dis.rcItem, "", 0, nullptr);
        Deliver(WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis));
        ::DeleteDC(dc);
        painter->drawImage(r.topLeft(), QImage(reinterpret_cast<const uchar*>(surface.PresentBits()), surface.Width(),
                                               surface.Height(), surface.Stride(), QImage::Format_RGB32));
    }

private:
    // A check list shows its own check boxes and texts, whatever style its template gave it.
    bool DrawnByList() const { return dynamic_cast<CCheckListBox*>(CWnd::FromHandlePermanent(m_control)) != nullptr; }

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
        const HWND parent = ::GetParent(m_control);
        if (parent)
            ::SendMessage(parent, message, rec->id, lParam);
        else if (CWnd* self = CWnd::FromHandlePermanent(m_control))
        {
            LRESULT r = 0;
            self->OnChildNotify(message, rec->id, lParam, &r);
        }
    }

    HWND m_control;
    UINT m_type;
    bool m_variable;
    mutable int m_fixedHeight = -1;
};

QWidget* CreateListBox(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* l = new QListWidget(parent);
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
    if (rec.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
        l->setItemDelegate(new OwnerDrawDelegate(h, ODT_LISTBOX, (rec.style & LBS_OWNERDRAWVARIABLE) != 0, l));
    return l;
}

QListWidget* ListOf(HWND h)
{
    return WidgetAs<QListWidget>(h);
}

bool InRange(const QListWidget* l, int i)
{
    return l && i >= 0 && i < l->count();
}

// ---- list view: rows with texts, data and state; the Qt tree shows them.
struct ListRow
{
    std::vector<CString> texts;
    DWORD_PTR data = 0;
    UINT state = 0;
    bool checked = false;
    int image = -1;
};
struct ListViewData
{
    std::vector<ListRow> rows;
    int columns = 0;
    DWORD exStyle = 0;
    int selectionMark = -1;
    bool syncing = false;
    CImageList* lists[3] = {nullptr, nullptr, nullptr}; // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE
    HIMAGELIST handles[3] = {nullptr, nullptr, nullptr};
};

QTreeWidget* TreeOf(HWND h)
{
    return WidgetAs<QTreeWidget>(h);
}

void NotifyItemChanged(HWND h, int item, UINT oldState, UINT newState, UINT changed)
{
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = item;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = changed;
    NotifyParent(h, nm.hdr);
}

// Puts the model's selection into the Qt view.
void ShowSelection(HWND h)
{
    QTreeWidget* t = TreeOf(h);
    ListViewData* d = DataOf<ListViewData>(h);
    if (!t || !d)
        return;
    Quiet q(t);
    for (int i = 0; i < t->topLevelItemCount() && i < static_cast<int>(d->rows.size()); ++i)
        t->topLevelItem(i)->setSelected((d->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0);
}

// Takes the user's selection from the Qt view into the model, notifying each row that changed.
void TakeSelection(HWND h)
{
    QTreeWidget* t = TreeOf(h);
    ListViewData* d = DataOf<ListViewData>(h);
    if (!t || !d)
        return;
    std::vector<std::pair<int, UINT>> changes;
    for (int i = 0; i < t->topLevelItemCount() && i < static_cast<int>(d->rows.size()); ++i)
    {
        ListRow& r = d->rows[static_cast<size_t>(i)];
        const UINT old = r.state;
        const bool sel = t->topLevelItem(i)->isSelected();
        r.state = sel ? (r.state | LVIS_SELECTED) : (r.state & ~LVIS_SELECTED);
        if (t->currentItem() == t->topLevelItem(i))
            r.state |= LVIS_FOCUSED;
        else
            r.state &= ~LVIS_FOCUSED;
        if (r.state != old)
            changes.emplace_back(i, old);
        if (sel && !(old & LVIS_SELECTED))
            d->selectionMark = i;
    }
    // Deselections first, as Windows reports them.
    std::stable_sort(changes.begin(), changes.end(),
                     [&](const auto& a, const auto& b)
                     {
                         const bool sa = d->rows[static_cast<size_t>(a.first)].state & LVIS_SELECTED;
                         const bool sb = d->rows[static_cast<size_t>(b.first)].state & LVIS_SELECTED;
                         return !sa && sb;
                     });
    for (const auto& [i, old] : changes)
    {
        ListViewData* live = DataOf<ListViewData>(h);
        if (!live || static_cast<size_t>(i) >= live->rows.size())
            return; // the parent changed the list while being told
        NotifyItemChanged(h, i, old, live->rows[static_cast<size_t>(i)].state, LVIF_STATE);
    }
}

QWidget* CreateListView(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTreeWidget(parent);
    t->setRootIsDecorated(false);
    t->setHeaderHidden((rec.style & 0x3) != LVS_REPORT);
    t->setColumnCount(1);
    t->setSelectionMode((rec.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [h] { TakeSelection(h); });
    QObject::connect(t, &QTreeWidget::itemClicked, t,
                     [h](QTreeWidgetItem* item, int column)
                     {
                         QTreeWidget* tw = TreeOf(h);
                         ListViewData* d = DataOf<ListViewData>(h);
                         if (!tw || !d)
                             return;
                         const int row = tw->indexOfTopLevelItem(item);
                         if (row >= 0 && static_cast<size_t>(row) < d->rows.size() && (d->exStyle & LVS_EX_CHECKBOXES))
                         {
                             ListRow& r = d->rows[static_cast<size_t>(row)];
                             const bool now = item->checkState(0) == Qt::Checked;
                             if (now != r.checked)
                             {
                                 const UINT old = r.state;
                                 r.checked = now;
                                 r.state = (r.state & ~LVIS_STATEIMAGEMASK) | ((now ? 2u : 1u) << 12);
                                 NotifyItemChanged(h, row, old, r.state, LVIF_STATE);
                             }
                         }
                         NMLISTVIEW nm{};
                         nm.hdr.code = NM_CLICK;
                         nm.iItem = row;
                         nm.iSubItem = column;
                         NotifyParent(h, nm.hdr);
                     });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [h](QTreeWidgetItem* item, int column)
                     {
                         QTreeWidget* tw = TreeOf(h);
                         NMLISTVIEW nm{};
                         nm.hdr.code = NM_DBLCLK;
                         nm.iItem = tw ? tw->indexOfTopLevelItem(item) : -1;
                         nm.iSubItem = column;
                         NotifyParent(h, nm.hdr);
                     });
    return t;
}

void ShowRow(QTreeWidgetItem* item, const ListRow& r, const ListViewData& d)
{
    for (size_t c = 0; c < r.texts.size(); ++c)
        item->setText(static_cast<int>(c), Q(r.texts[c]));
    if (d.exStyle & LVS_EX_CHECKBOXES)
        item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    // Rows show the small images (the report and list views); the normal ones when only those are set.
    const HIMAGELIST images = d.handles[LVSIL_SMALL] ? d.handles[LVSIL_SMALL] : d.handles[LVSIL_NORMAL];
    item->setIcon(0, r.image >= 0 ? ImageIcon(images, r.image) : QIcon());
}

// ---- tree view: items are numbered handles over the Qt items.
struct TreeData
{
    std::unordered_map<uintptr_t, QTreeWidgetItem*> items;
    uintptr_t next = 1;
    HTREEITEM selected = nullptr;
    CImageList* list = nullptr;
    HIMAGELIST handle = nullptr;
};
constexpr int kHandleRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 4;
constexpr int kSelectedImageRole = Qt::UserRole + 5;

void ShowTreeImage(const TreeData& d, QTreeWidgetItem* item)
{
    const QVariant image = item->data(0, kImageRole);
    item->setIcon(0, image.isValid() ? ImageIcon(d.handle, image.toInt()) : QIcon());
}

QTreeWidgetItem* TreeItem(HWND h, HTREEITEM item)
{
    TreeData* d = DataOf<TreeData>(h);
    if (!d)
        return nullptr;
    auto it = d->items.find(reinterpret_cast<uintptr_t>(item));
    return it == d->items.end() ? nullptr : it->second;
}

HTREEITEM HandleOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<HTREEITEM>(item->data(0, kHandleRole).value<qulonglong>()) : nullptr;
}

void ForgetTree(TreeData& d, QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetTree(d, item->child(i));
    d.items.erase(reinterpret_cast<uintptr_t>(HandleOf(item)));
    if (d.selected == HandleOf(item))
        d.selected = nullptr;
}

void SelectTreeItem(HWND h, HTREEITEM item, UINT action)
{
    TreeData* d = DataOf<TreeData>(h);
    if (!d || d->selected == item)
        return;
    NMTREEVIEW nm{};
    nm.action = action;
    nm.itemOld.hItem = d->selected;
    nm.itemNew.hItem = item;
    nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    if (QTreeWidgetItem* o = TreeItem(h, d->selected))
        nm.itemOld.lParam = static_cast<LPARAM>(o->data(0, kDataRole).value<qlonglong>());
    if (QTreeWidgetItem* n = TreeItem(h, item))
        nm.itemNew.lParam = static_cast<LPARAM>(n->data(0, kDataRole).value<qlonglong>());
    d->selected = item;
    if (QTreeWidget* t = TreeOf(h))
    {
        Quiet q(t);
        t->setCurrentItem(TreeItem(h, item));
    }
    nm.hdr.code = TVN_SELCHANGED;
    NotifyParent(h, nm.hdr);
}

QWidget* CreateTreeView(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setRootIsDecorated(rec.style & TVS_LINESATROOT);
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [h](QTreeWidgetItem* now, QTreeWidgetItem*) { SelectTreeItem(h, HandleOf(now), TVC_BYMOUSE); });
    QObject::connect(t, &QTreeWidget::itemClicked, t,
                     [h]
                     {
                         NMHDR hdr{};
                         hdr.code = NM_CLICK;
                         NotifyParent(h, hdr);
                     });
    return t;
}

// ---- trackbar: user moves arrive as WM_HSCROLL / WM_VSCROLL, as Windows sends them.
QWidget* CreateTrackbar(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* s = new QSlider((rec.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    s->setRange(0, 100);
    s->setTickPosition((rec.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    auto scroll = [h](int code, int pos)
    {
        WindowRecord* r = Lookup(h);
        if (!r || !r->parent)
            return;
        const UINT msg = (r->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessage(r->parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
    };
    QObject::connect(s, &QSlider::sliderMoved, s, [scroll](int pos) { scroll(TB_THUMBTRACK, pos); });
    QObject::connect(s, &QSlider::actionTriggered, s,
                     [scroll, s](int action)
                     {
                         switch (action)
                         {
                         case QAbstractSlider::SliderSingleStepAdd:
                             scroll(TB_LINEDOWN, 0);
                             break;
                         case QAbstractSlider::SliderSingleStepSub:
                             scroll(TB_LINEUP, 0);
                             break;
                         case QAbstractSlider::SliderPageStepAdd:
                             scroll(TB_PAGEDOWN, 0);
                             break;
                         case QAbstractSlider::SliderPageStepSub:
                             scroll(TB_PAGEUP, 0);
                             break;
                         default:
                             return;
                         }
                         (void)s;
                     });
    QObject::connect(s, &QSlider::sliderReleased, s,
                     [scroll, s]
                     {
                         scroll(TB_THUMBPOSITION, s->value());
                         scroll(TB_ENDTRACK, 0);
                     });
    return s;
}

// ---- progress, tab, rich edit, date-time
QWidget* CreateProgress(WindowRecord& rec, QWidget* parent)
{
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    if (rec.style & PBS_VERTICAL)
        p->setOrientation(Qt::Vertical);
    return p;
}

struct ProgressData
{
    int step = 10;
};

QWidget* CreateTab(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTabBar(parent);
    t->setShape((rec.style & TCS_BOTTOM) ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    t->setExpanding(false);
    // The parent may refuse a change on TCN_SELCHANGING; then the old tab comes back.
    auto previous = std::make_shared<int>(-1);
    QObject::connect(t, &QTabBar::currentChanged, t,
                     [h, t, previous](int now)
                     {
                         NMHDR hdr{};
                         hdr.code = TCN_SELCHANGING;
                         if (*previous >= 0 && NotifyParent(h, hdr) != 0)
                         {
                             Quiet q(t);
                             t->setCurrentIndex(*previous);
                             return;
                         }
                         *previous = now;
                         if (!IsWindow(h))
                             return;
                         hdr.code = TCN_SELCHANGE;
                         NotifyParent(h, hdr);
                     });
    QObject::connect(t, &QTabBar::tabBarClicked, t, [previous, t](int) { *previous = t->currentIndex(); });
    return t;
}

struct RichEditData
{
    DWORD eventMask = 0;
};

QWidget* CreateRichEdit(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* e = new QTextEdit(parent);
    e->setAcceptRichText(false);
    e->setPlainText(Q(rec.text));
    e->setReadOnly(rec.style & ES_READONLY);
    QObject::connect(e, &QTextEdit::textChanged, e,
                     [h]
                     {
                         WindowRecord* r = Lookup(h);
                         auto* te = r ? qobject_cast<QTextEdit*>(r->widget) : nullptr;
                         if (!te)
                             return;
                         r->text = C(te->toPlainText());
                         // A rich edit tells of changes only when asked to (ENM_CHANGE).
                         if (const RichEditData* d = DataOf<RichEditData>(h); d && (d->eventMask & ENM_CHANGE))
                             NotifyCommand(h, EN_CHANGE);
                     });
    return e;
}

bool RichEditProc(WindowRecord& rec, UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* e = qobject_cast<QTextEdit*>(rec.widget);
    if (!e || msg != WM_SETTEXT)
        return false;
    rec.text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
    e->setPlainText(Q(rec.text));
    *result = TRUE;
    return true;
}

bool ValidSystemTime(const SYSTEMTIME& st)
{
    return QDate::isValid(st.wYear, st.wMonth, st.wDay) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

QDateTime ToQt(const SYSTEMTIME& st)
{
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay), QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME FromQt(const QDateTime& dt)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(dt.date().year());
    st.wMonth = static_cast<WORD>(dt.date().month());
    st.wDay = static_cast<WORD>(dt.date().day());
    st.wDayOfWeek = static_cast<WORD>(dt.date().dayOfWeek() % 7);
    st.wHour = static_cast<WORD>(dt.time().hour());
    st.wMinute = static_cast<WORD>(dt.time().minute());
    st.wSecond = static_cast<WORD>(dt.time().second());
    st.wMilliseconds = static_cast<WORD>(dt.time().msec());
    return st;
}

struct DateTimeData
{
    bool none = false;
};

QWidget* CreateDateTime(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* e = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
    if ((rec.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        e->setDisplayFormat("HH:mm:ss");
    else
    {
        e->setDisplayFormat((rec.style & DTS_LONGDATEFORMAT) ? "dddd, d MMMM yyyy" : "dd.MM.yyyy");
        e->setCalendarPopup(!(rec.style & DTS_UPDOWN));
    }
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e,
                     [h](const QDateTime& dt)
                     {
                         if (DateTimeData* d = DataOf<DateTimeData>(h))
                             d->none = false;
                         NMDATETIMECHANGE nm{};
                         nm.hdr.code = DTN_DATETIMECHANGE;
                         nm.dwFlags = GDT_VALID;
                         nm.st = FromQt(dt);
                         NotifyParent(h, nm.hdr);
                     });
    return e;
}

// ---- tooltips: the tools are the layer's; Qt's own tips show them for whole windows.
struct Tool
{
    HWND window;
    UINT_PTR id;
    CString text;
    RECT rect;
    bool wholeWindow;
};
struct ToolTipData
{
    std::vector<Tool> tools;
    bool active = true;
    HWND tracking = nullptr;
    UINT_PTR trackingId = 0;
    POINT trackAt{};
};

void ApplyTip(const ToolTipData& d, const Tool& t)
{
    if (!t.wholeWindow)
        return;
    if (QWidget* w = WidgetOf(t.window))
        w->setToolTip(d.active ? Q(t.text) : QString());
}

QWidget* CreateToolTip(WindowRecord&, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->hide(); // a tip window has nothing to show by itself
    return w;
}

bool RegisterAll()
{
    RegisterWindowClass(WC_LISTBOX,
                        WindowClass{CreateListBox, nullptr, [] { return static_cast<CWnd*>(new CListBox); }});
    RegisterWindowClass(WC_LISTVIEW,
                        WindowClass{CreateListView, nullptr, [] { return static_cast<CWnd*>(new CListCtrl); }});
    RegisterWindowClass(WC_TREEVIEW,
                        WindowClass{CreateTreeView, nullptr, [] { return static_cast<CWnd*>(new CTreeCtrl); }});
    RegisterWindowClass(TRACKBAR_CLASS,
                        WindowClass{CreateTrackbar, nullptr, [] { return static_cast<CWnd*>(new CSliderCtrl); }});
    RegisterWindowClass(PROGRESS_CLASS,
                        WindowClass{CreateProgress, nullptr, [] { return static_cast<CWnd*>(new CProgressCtrl); }});
    RegisterWindowClass(WC_TABCONTROL,
                        WindowClass{CreateTab, nullptr, [] { return static_cast<CWnd*>(new CTabCtrl); }});
    for (const char* name : {RICHEDIT_CLASS, "RichEdit20W", "RICHEDIT50W"})
        RegisterWindowClass(
            name, WindowClass{CreateRichEdit, RichEditProc, [] { return static_cast<CWnd*>(new CRichEditCtrl); }});
    RegisterWindowClass(DATETIMEPICK_CLASS,
                        WindowClass{CreateDateTime, nullptr, [] { return static_cast<CWnd*>(new CDateTimeCtrl); }});
    RegisterWindowClass(TOOLTIPS_CLASS,
                        WindowClass{CreateToolTip, nullptr, [] { return static_cast<CWnd*>(new CToolTipCtrl); }});
    return true;
}
const bool g_registered = RegisterAll();
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// CListBox and CCheckListBox

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    (void)g_registered;
    return CWnd::Create(WC_LISTBOX, nullptr, dwStyle, rect, pParentWnd, nID);
}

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
    if (!InRange(l, static_cast<int>(nIndex)))
        return LB_ERR;
    Quiet q(l);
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
    l->clearSelection();
    if (!InRange(l, nSelect))
        return nSelect == -1 ? 0 : LB_ERR;
    l->setCurrentRow(nSelect);
    l->item(nSelect)->setSelected(true);
    return nSelect;
}

int CListBox::GetSel(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    return InRange(l, nIndex) ? (l->item(nIndex)->isSelected() ? 1 : 0) : LB_ERR;
}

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
        rString.Empty();
        return LB_ERR;
    }
    rString = C(l->item(nIndex)->text());
    return rString.GetLength();
}

int CListBox::GetTextLen(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    return InRange(l, nIndex) ? static_cast<int>(l->item(nIndex)->text().toUtf8().size()) : LB_ERR;
}

int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l || l->count() == 0)
        return LB_ERR;
    for (int k = 0; k < l->count(); ++k)
    {
        const int i = (std::max(nIndexStart, -1) + 1 + k) % l->count();
        if (QString::compare(l->item(i)->text(), Q(lpszFind), Qt::CaseInsensitive) == 0)
            return i;
    }
    return LB_ERR;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    return InRange(l, nIndex) ? static_cast<DWORD_PTR>(l->item(nIndex)->data(kDataRole).value<qulonglong>())
                              : static_cast<DWORD_PTR>(LB_ERR);
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return LB_ERR;
    Quiet q(l);
    l->item(nIndex)->setData(kDataRole, QVariant::fromValue<qulonglong>(dwItemData));
    return 0;
}

int CListBox::GetTopIndex() const
{
    QListWidget* l = ListOf(m_hWnd);
    if (!l)
        return LB_ERR;
    const QModelIndex top = l->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int CListBox::SetTopIndex(int nIndex)
{
    QListWidget* l = ListOf(m_hWnd);
    if (!InRange(l, nIndex))
        return LB_ERR;
    l->scrollToItem(l->item(nIndex), QAbstractItemView::PositionAtTop);
    return 0;
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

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

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CListBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CCheckListBox::SetCheckStyle(UINT nStyle)
{
    m_nStyle = nStyle;
}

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
    it->setFlags(bEnabled ? (it->flags() | Qt::ItemIsEnabled) : (it->flags() & ~Qt::ItemIsEnabled));
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    QListWidget* l = ListOf(m_hWnd);
    return InRange(l, nIndex) && (l->item(nIndex)->flags() & Qt::ItemIsEnabled) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// CListCtrl

namespace
{
ListRow* RowOf(HWND h, int item)
{
    ListViewData* d = DataOf<ListViewData>(h);
    if (!d || item < 0 || static_cast<size_t>(item) >= d->rows.size())
        return nullptr;
    return &d->rows[static_cast<size_t>(item)];
}
} // namespace

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CListCtrl::GetExtendedStyle() const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    return d ? d->exStyle : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t)
        return 0;
    const DWORD old = d->exStyle;
    d->exStyle = dwNewStyle;
    Quiet q(t);
    for (int i = 0; i < t->topLevelItemCount() && static_cast<size_t>(i) < d->rows.size(); ++i)
        ShowRow(t->topLevelItem(i), d->rows[static_cast<size_t>(i)], *d);
    return old;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || nCol < 0)
        return -1;
    const int at = std::min(nCol, d->columns);
    ++d->columns;
    t->setColumnCount(d->columns);
    QTreeWidgetItem* header = t->headerItem();
    for (int c = d->columns - 1; c > at; --c)
        header->setText(c, header->text(c - 1));
    header->setText(at, Q(lpszColumnHeading));
    header->setTextAlignment(at, (nFormat & 0x3) == LVCFMT_RIGHT    ? Qt::AlignRight
                                 : (nFormat & 0x3) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft);
    for (ListRow& r : d->rows)
        if (static_cast<size_t>(at) < r.texts.size())
            r.texts.insert(r.texts.begin() + at, CString());
    Quiet q(t);
    for (int i = 0; i < t->topLevelItemCount() && static_cast<size_t>(i) < d->rows.size(); ++i)
        ShowRow(t->topLevelItem(i), d->rows[static_cast<size_t>(i)], *d);
    if (nWidth >= 0)
        t->setColumnWidth(at, nWidth);
    return at;
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || nCol < 0 || nCol >= d->columns)
        return FALSE;
    for (ListRow& r : d->rows)
        if (static_cast<size_t>(nCol) < r.texts.size())
            r.texts.erase(r.texts.begin() + nCol);
    QTreeWidgetItem* header = t->headerItem();
    for (int c = nCol; c + 1 < d->columns; ++c)
        header->setText(c, header->text(c + 1));
    --d->columns;
    t->setColumnCount(std::max(d->columns, 1));
    Quiet q(t);
    for (int i = 0; i < t->topLevelItemCount() && static_cast<size_t>(i) < d->rows.size(); ++i)
    {
        QTreeWidgetItem* it = t->topLevelItem(i);
        for (int c = 0; c < t->columnCount(); ++c)
            it->setText(c, QString());
        ShowRow(it, d->rows[static_cast<size_t>(i)], *d);
    }
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    return t && nCol >= 0 && nCol < GetColumnCount() ? t->columnWidth(nCol) : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!t || nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    t->setColumnWidth(nCol, std::max(cx, 0));
    return TRUE;
}

int CListCtrl::GetColumnCount() const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    return d ? d->columns : 0;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    const int at = InsertItem(nItem, lpszItem);
    ListRow* row = RowOf(m_hWnd, at);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (row && t)
    {
        row->image = nImage;
        Quiet q(t);
        ShowRow(t->topLevelItem(at), *row, *DataOf<ListViewData>(m_hWnd));
    }
    return at;
}

int CListCtrl::GetItemImage(int nItem) const
{
    const ListRow* row = RowOf(m_hWnd, nItem);
    return row ? row->image : -1;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || nItem < 0)
        return -1;
    const int at = std::min(nItem, static_cast<int>(d->rows.size()));
    ListRow row;
    row.texts.push_back(lpszItem ? lpszItem : "");
    d->rows.insert(d->rows.begin() + at, row);
    if (d->selectionMark >= at)
        ++d->selectionMark;
    Quiet q(t);
    auto* item = new QTreeWidgetItem();
    t->insertTopLevelItem(at, item);
    ShowRow(item, d->rows[static_cast<size_t>(at)], *d);
    return at;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || !RowOf(m_hWnd, nItem))
        return FALSE;
    d->rows.erase(d->rows.begin() + nItem);
    if (d->selectionMark == nItem)
        d->selectionMark = -1;
    else if (d->selectionMark > nItem)
        --d->selectionMark;
    Quiet q(t);
    delete t->takeTopLevelItem(nItem);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t)
        return FALSE;
    d->rows.clear();
    d->selectionMark = -1;
    Quiet q(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    return d ? static_cast<int>(d->rows.size()) : 0;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    ListRow* r = RowOf(m_hWnd, nItem);
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    if (!r || nSubItem < 0 || nSubItem >= std::max(d->columns, 1))
        return FALSE;
    if (r->texts.size() <= static_cast<size_t>(nSubItem))
        r->texts.resize(static_cast<size_t>(nSubItem) + 1);
    r->texts[static_cast<size_t>(nSubItem)] = lpszText ? lpszText : "";
    if (QTreeWidget* t = TreeOf(m_hWnd))
    {
        Quiet q(t);
        t->topLevelItem(nItem)->setText(nSubItem, Q(lpszText));
    }
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    const ListRow* r = RowOf(m_hWnd, nItem);
    if (!r || nSubItem < 0 || static_cast<size_t>(nSubItem) >= r->texts.size())
        return CString();
    return r->texts[static_cast<size_t>(nSubItem)];
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    ListRow* r = RowOf(m_hWnd, nItem);
    if (!r)
        return FALSE;
    r->data = dwData;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    const ListRow* r = RowOf(m_hWnd, nItem);
    return r ? r->data : 0;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    if (!d)
        return FALSE;
    // Item -1 means every item, as LVM_SETITEMSTATE has it.
    const int first = nItem < 0 ? 0 : nItem;
    const int last = nItem < 0 ? static_cast<int>(d->rows.size()) - 1 : nItem;
    if (nItem >= 0 && !RowOf(m_hWnd, nItem))
        return FALSE;
    const bool single = GetStyle() & LVS_SINGLESEL;
    std::vector<std::pair<int, UINT>> changed;
    for (int i = first; i <= last; ++i)
    {
        ListRow& r = d->rows[static_cast<size_t>(i)];
        const UINT old = r.state;
        r.state = (r.state & ~nMask) | (nState & nMask);
        if (r.state != old)
            changed.emplace_back(i, old);
    }
    // One selected item at most in a single-selection list; one focused item in any list.
    for (UINT bit : {static_cast<UINT>(LVIS_SELECTED), static_cast<UINT>(LVIS_FOCUSED)})
        if ((nMask & bit) && (nState & bit) && nItem >= 0 && (bit == LVIS_FOCUSED || single))
            for (size_t i = 0; i < d->rows.size(); ++i)
                if (static_cast<int>(i) != nItem && (d->rows[i].state & bit))
                {
                    changed.emplace_back(static_cast<int>(i), d->rows[i].state);
                    d->rows[i].state &= ~bit;
                }
    if ((nMask & LVIS_SELECTED) && (nState & LVIS_SELECTED) && nItem >= 0)
        d->selectionMark = nItem;
    ShowSelection(m_hWnd);
    if (QTreeWidget* t = TreeOf(m_hWnd); t && nItem >= 0 && (nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
    {
        Quiet q(t);
        t->setCurrentItem(t->topLevelItem(nItem), 0, QItemSelectionModel::NoUpdate);
    }
    for (const auto& [i, old] : changed)
    {
        const ListRow* r = RowOf(m_hWnd, i);
        if (!r)
            break;
        NotifyItemChanged(m_hWnd, i, old, r->state, LVIF_STATE);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    const ListRow* r = RowOf(m_hWnd, nItem);
    return r ? (r->state & nMask) : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    if (!d)
        return -1;
    for (size_t i = static_cast<size_t>(std::max(nItem + 1, 0)); i < d->rows.size(); ++i)
        if ((d->rows[i].state & static_cast<UINT>(nFlags)) ==
            static_cast<UINT>(nFlags & (LVNI_SELECTED | LVNI_FOCUSED)))
            return static_cast<int>(i);
    return -1;
}

UINT CListCtrl::GetSelectedCount() const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    return d ? static_cast<UINT>(std::count_if(d->rows.begin(), d->rows.end(),
                                               [](const ListRow& r) { return (r.state & LVIS_SELECTED) != 0; }))
             : 0;
}

int CListCtrl::GetSelectionMark() const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    return d ? d->selectionMark : -1;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck)
{
    ListRow* r = RowOf(m_hWnd, nItem);
    if (!r)
        return FALSE;
    const UINT old = r->state;
    r->checked = fCheck != FALSE;
    r->state = (r->state & ~LVIS_STATEIMAGEMASK) | ((fCheck ? 2u : 1u) << 12);
    if (QTreeWidget* t = TreeOf(m_hWnd))
    {
        Quiet q(t);
        ShowRow(t->topLevelItem(nItem), *r, *DataOf<ListViewData>(m_hWnd));
    }
    if (r->state != old)
        NotifyItemChanged(m_hWnd, nItem, old, r->state, LVIF_STATE);
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    const ListRow* r = RowOf(m_hWnd, nItem);
    return r && r->checked ? TRUE : FALSE;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!t || !RowOf(m_hWnd, nItem))
        return FALSE;
    t->scrollToItem(t->topLevelItem(nItem));
    return TRUE;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || nImageListType < LVSIL_NORMAL || nImageListType > LVSIL_STATE)
        return nullptr;
    CImageList* old = GetImageList(nImageListType);
    d->lists[nImageListType] = pImageList;
    d->handles[nImageListType] = pImageList ? pImageList->GetSafeHandle() : nullptr;
    int cx = 0, cy = 0;
    if (pImageList && nImageListType != LVSIL_STATE && pImageList->GetIconSize(cx, cy))
        t->setIconSize(QSize(cx, cy));
    Quiet q(t);
    for (int i = 0; i < t->topLevelItemCount() && i < static_cast<int>(d->rows.size()); ++i)
        ShowRow(t->topLevelItem(i), d->rows[static_cast<size_t>(i)], *d);
    return old;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const
{
    ListViewData* d = DataOf<ListViewData>(m_hWnd);
    if (!d || nImageListType < LVSIL_NORMAL || nImageListType > LVSIL_STATE)
        return nullptr;
    // Only while it still holds the list it was given: a deleted list is no longer this list's.
    CImageList* list = d->lists[nImageListType];
    return list && ImageListAlive(d->handles[nImageListType]) ? list : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// CTreeCtrl

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    HTREEITEM item = InsertItem(lpszItem, hParent, hInsertAfter);
    if (item)
        SetItemImage(item, nImage, nSelectedImage);
    return item;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    TreeData* d = DataOf<TreeData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!item || !d || !t)
        return FALSE;
    Quiet q(t);
    item->setData(0, kImageRole, nImage);
    item->setData(0, kSelectedImageRole, nSelectedImage);
    ShowTreeImage(*d, item);
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    const QVariant image = item->data(0, kImageRole), selected = item->data(0, kSelectedImageRole);
    nImage = image.isValid() ? image.toInt() : 0;
    nSelectedImage = selected.isValid() ? selected.toInt() : 0;
    return TRUE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!d || !t || nImageListType != TVSIL_NORMAL)
        return nullptr;
    CImageList* old = GetImageList(nImageListType);
    d->list = pImageList;
    d->handle = pImageList ? pImageList->GetSafeHandle() : nullptr;
    int cx = 0, cy = 0;
    if (pImageList && pImageList->GetIconSize(cx, cy))
        t->setIconSize(QSize(cx, cy));
    Quiet q(t);
    for (auto& [handle, item] : d->items)
        ShowTreeImage(*d, item);
    return old;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    return d && nImageListType == TVSIL_NORMAL && d->list && ImageListAlive(d->handle) ? d->list : nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    QTreeWidget* t = TreeOf(m_hWnd);
    TreeData* d = DataOf<TreeData>(m_hWnd);
    if (!t || !d)
        return nullptr;
    QTreeWidgetItem* parent = (hParent == TVI_ROOT || !hParent) ? t->invisibleRootItem() : TreeItem(m_hWnd, hParent);
    if (!parent)
        return nullptr;
    int at = parent->childCount();
    if (hInsertAfter == TVI_FIRST)
        at = 0;
    else if (hInsertAfter != TVI_LAST && hInsertAfter != TVI_ROOT && hInsertAfter)
    {
        QTreeWidgetItem* after = TreeItem(m_hWnd, hInsertAfter);
        if (!after || parent->indexOfChild(after) < 0)
            return nullptr;
        at = parent->indexOfChild(after) + 1;
    }
    const uintptr_t handle = d->next++;
    auto* item = new QTreeWidgetItem(QStringList(Q(lpszItem)));
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
    if (GetStyle() & TVS_CHECKBOXES)
        item->setCheckState(0, Qt::Unchecked);
    Quiet q(t);
    parent->insertChild(at, item);
    d->items[handle] = item;
    return reinterpret_cast<HTREEITEM>(handle);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    if (hItem == TVI_ROOT)
        return DeleteAllItems();
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    TreeData* d = DataOf<TreeData>(m_hWnd);
    if (!item || !d)
        return FALSE;
    const bool hadSelection = d->selected != nullptr;
    ForgetTree(*d, item);
    {
        Quiet q(TreeOf(m_hWnd));
        delete item;
    }
    // Deleting the selected item moves the selection, and the parent hears of it.
    if (hadSelection && !d->selected)
        if (QTreeWidget* t = TreeOf(m_hWnd))
        {
            HTREEITEM now = HandleOf(t->currentItem());
            if (now)
                SelectTreeItem(m_hWnd, now, TVC_UNKNOWN);
        }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    QTreeWidget* t = TreeOf(m_hWnd);
    TreeData* d = DataOf<TreeData>(m_hWnd);
    if (!t || !d)
        return FALSE;
    d->items.clear();
    d->selected = nullptr;
    Quiet q(t);
    t->clear();
    return TRUE;
}

UINT CTreeCtrl::GetCount() const
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    return d ? static_cast<UINT>(d->items.size()) : 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    return t && t->topLevelItemCount() ? HandleOf(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const
{
    if (hItem == TVI_ROOT || !hItem)
        return GetRootItem();
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item && item->childCount() ? HandleOf(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!item || !t)
        return nullptr;
    QTreeWidgetItem* parent = item->parent() ? item->parent() : t->invisibleRootItem();
    const int i = parent->indexOfChild(item) + 1;
    return i < parent->childCount() ? HandleOf(parent->child(i)) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    QTreeWidget* t = TreeOf(m_hWnd);
    if (!item || !t)
        return nullptr;
    QTreeWidgetItem* parent = item->parent() ? item->parent() : t->invisibleRootItem();
    const int i = parent->indexOfChild(item) - 1;
    return i >= 0 ? HandleOf(parent->child(i)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item ? HandleOf(item->parent()) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item && item->childCount() > 0 ? TRUE : FALSE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item ? C(item->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    Quiet q(TreeOf(m_hWnd));
    item->setText(0, Q(lpszItem));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).value<qlonglong>()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    Quiet q(TreeOf(m_hWnd));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(dwData)));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    return d ? d->selected : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem)
{
    if (hItem && !TreeItem(m_hWnd, hItem))
        return FALSE;
    SelectTreeItem(m_hWnd, hItem, TVC_UNKNOWN);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    const bool expand = nCode == TVE_EXPAND || (nCode == TVE_TOGGLE && !item->isExpanded());
    item->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    return item && item->checkState(0) == Qt::Checked ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    Quiet q(TreeOf(m_hWnd));
    item->setCheckState(0, fCheck ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// CSliderCtrl, CProgressCtrl

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL)
{
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
    {
        Quiet q(s);
        s->setRange(std::min(nMin, nMax), std::max(nMin, nMax));
    }
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}

int CSliderCtrl::GetRangeMin() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    return s ? s->maximum() : 0;
}

int CSliderCtrl::GetPos() const
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    return s ? s->value() : 0;
}

void CSliderCtrl::SetPos(int nPos)
{
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
    {
        Quiet q(s);
        s->setValue(nPos); // clamped to the range, as Windows does
    }
}

int CSliderCtrl::SetPageSize(int nSize)
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    if (!s)
        return 0;
    const int old = s->pageStep();
    s->setPageStep(nSize);
    return old;
}

int CSliderCtrl::SetLineSize(int nSize)
{
    QSlider* s = WidgetAs<QSlider>(m_hWnd);
    if (!s)
        return 0;
    const int old = s->singleStep();
    s->setSingleStep(nSize);
    return old;
}

void CSliderCtrl::SetTicFreq(int nFreq)
{
    if (QSlider* s = WidgetAs<QSlider>(m_hWnd))
        s->setTickInterval(std::max(nFreq, 0));
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    if (QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd))
    {
        const int keep = p->value();
        p->setRange(std::min(nLower, nUpper), std::max(nLower, nUpper));
        p->setValue(std::clamp(keep, p->minimum(), p->maximum()));
    }
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    nLower = p ? p->minimum() : 0;
    nUpper = p ? p->maximum() : 0;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    return p ? std::max(p->value(), p->minimum()) : 0;
}

int CProgressCtrl::SetPos(int nPos)
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    if (!p)
        return 0;
    const int old = GetPos();
    p->setValue(std::clamp(nPos, p->minimum(), p->maximum()));
    return old;
}

int CProgressCtrl::OffsetPos(int nPos)
{
    return SetPos(GetPos() + nPos);
}

int CProgressCtrl::SetStep(int nStep)
{
    ProgressData* d = DataOf<ProgressData>(m_hWnd);
    if (!d)
        return 0;
    const int old = d->step;
    d->step = nStep;
    return old;
}

int CProgressCtrl::StepIt()
{
    QProgressBar* p = WidgetAs<QProgressBar>(m_hWnd);
    ProgressData* d = DataOf<ProgressData>(m_hWnd);
    if (!p || !d)
        return 0;
    // Stepping past the end starts again from the beginning, as the Windows control does.
    const int old = GetPos();
    int next = old + d->step;
    if (next > p->maximum())
        next = p->minimum() + (next - p->maximum());
    if (next < p->minimum())
        next = p->maximum() - (p->minimum() - next);
    p->setValue(std::clamp(next, p->minimum(), p->maximum()));
    return old;
}

// ---------------------------------------------------------------------------------------------------------------
// CTabCtrl

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0)
        return -1;
    Quiet q(t);
    return t->insertTab(std::min(nItem, t->count()), Q(lpszItem));
}

BOOL CTabCtrl::DeleteItem(int nItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0 || nItem >= t->count())
        return FALSE;
    Quiet q(t);
    t->removeTab(nItem);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t)
        return FALSE;
    Quiet q(t);
    while (t->count())
        t->removeTab(0);
    return TRUE;
}

int CTabCtrl::GetItemCount() const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int nItem)
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || nItem < 0 || nItem >= t->count())
        return -1;
    const int old = t->currentIndex();
    Quiet q(t); // the program's own change sends no notification, as on Windows
    t->setCurrentIndex(nItem);
    return old;
}

CString CTabCtrl::GetItemText(int nItem) const
{
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    return t && nItem >= 0 && nItem < t->count() ? C(t->tabText(nItem)) : CString();
}

void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect)
{
    if (!lpRect)
        return;
    QTabBar* t = WidgetAs<QTabBar>(m_hWnd);
    // The display area lies below the tabs (above them with TCS_BOTTOM), inset by the frame.
    const int tabs = t ? std::max(t->sizeHint().height(), 20) : 20;
    const int frame = 2;
    const bool bottom = GetStyle() & TCS_BOTTOM;
    const int sign = bLarger ? -1 : 1;
    lpRect->left += sign * frame;
    lpRect->right -= sign * frame;
    lpRect->top += sign * (bottom ? frame : tabs + frame);
    lpRect->bottom -= sign * (bottom ? tabs + frame : frame);
}

// ---------------------------------------------------------------------------------------------------------------
// CRichEditCtrl

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(RICHEDIT_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return;
    QTextCursor c = e->textCursor();
    const int length = static_cast<int>(e->toPlainText().size());
    // (0, -1) selects everything; a start of -1 removes the selection.
    const int start = nStartChar < 0 ? length : std::min<int>(static_cast<int>(nStartChar), length);
    const int end = nEndChar < 0 ? length : std::min<int>(static_cast<int>(nEndChar), length);
    c.setPosition(nStartChar < 0 ? end : start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    nStartChar = e ? e->textCursor().selectionStart() : 0;
    nEndChar = e ? e->textCursor().selectionEnd() : 0;
}

void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL)
{
    if (QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd))
        e->textCursor().insertText(Q(lpszNewText));
}

CString CRichEditCtrl::GetSelText() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    return e ? C(e->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')) : CString();
}

long CRichEditCtrl::GetTextLength() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    return e ? static_cast<long>(e->toPlainText().size()) : 0;
}

int CRichEditCtrl::GetLineCount() const
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    return e ? e->document()->blockCount() : 0;
}

BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return FALSE;
    e->setReadOnly(bReadOnly);
    ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
    return TRUE;
}

void CRichEditCtrl::LimitText(long nChars)
{
    (void)nChars; // plain text of any length is kept; the limit only matters to typing on Windows
}

DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask)
{
    RichEditData* d = DataOf<RichEditData>(m_hWnd);
    if (!d)
        return 0;
    const DWORD old = d->eventMask;
    d->eventMask = dwEventMask;
    return old;
}

DWORD CRichEditCtrl::GetEventMask() const
{
    RichEditData* d = DataOf<RichEditData>(m_hWnd);
    return d ? d->eventMask : 0;
}

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    QTextEdit* e = WidgetAs<QTextEdit>(m_hWnd);
    if (!e)
        return 0;
    const QColor was = e->palette().color(QPalette::Base);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, bSysColor ? e->style()->standardPalette().color(QPalette::Base)
                                         : QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr)));
    e->setPalette(p);
    return RGB(was.red(), was.green(), was.blue());
}

// ---------------------------------------------------------------------------------------------------------------
// CDateTimeCtrl

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(DATETIMEPICK_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* pTimeDest) const
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    DateTimeData* d = DataOf<DateTimeData>(m_hWnd);
    if (!e || !d || !pTimeDest)
        return static_cast<DWORD>(GDT_ERROR);
    if (d->none)
        return GDT_NONE;
    *pTimeDest = FromQt(e->dateTime());
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    DateTimeData* d = DataOf<DateTimeData>(m_hWnd);
    if (!e || !d)
        return FALSE;
    if (!pTimeNew)
    {
        if (!(GetStyle() & DTS_SHOWNONE))
            return FALSE;
        d->none = true;
        return TRUE;
    }
    if (!ValidSystemTime(*pTimeNew))
        return FALSE;
    Quiet q(e);
    e->setDateTime(ToQt(*pTimeNew));
    d->none = false;
    return TRUE;
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR pstrFormat)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    if (!e || !pstrFormat)
        return FALSE;
    // The Windows picture letters are Qt's, except the AM/PM marker "tt".
    e->setDisplayFormat(Q(pstrFormat).replace("tt", "AP"));
    return TRUE;
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange)
{
    QDateTimeEdit* e = WidgetAs<QDateTimeEdit>(m_hWnd);
    if (!e || (pMinRange && !ValidSystemTime(*pMinRange)) || (pMaxRange && !ValidSystemTime(*pMaxRange)))
        return FALSE;
    if (pMinRange)
        e->setMinimumDateTime(ToQt(*pMinRange));
    if (pMaxRange)
        e->setMaximumDateTime(ToQt(*pMaxRange));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// CToolTipCtrl

namespace
{
Tool* FindTool(ToolTipData& d, HWND window, UINT_PTR id)
{
    for (Tool& t : d.tools)
        if (t.window == window && t.id == id)
            return &t;
    return nullptr;
}
} // namespace

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return CWnd::CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, RECT{0, 0, 0, 0}, pParentWnd, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd || !pWnd->m_hWnd)
        return FALSE;
    Tool t{pWnd->m_hWnd, nIDTool, lpszText ? lpszText : "", lpRectTool ? *lpRectTool : RECT{},
           lpRectTool == nullptr && nIDTool == 0};
    if (Tool* old = FindTool(*d, t.window, t.id))
        *old = t;
    else
        d->tools.push_back(t);
    ApplyTip(*d, t);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    CString text;
    AfxLoadString(nIDText, text);
    return AddTool(pWnd, text.GetString(), lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd)
        return;
    if (Tool* t = FindTool(*d, pWnd->m_hWnd, nIDTool))
    {
        if (t->wholeWindow)
            if (QWidget* w = WidgetOf(t->window))
                w->setToolTip(QString());
        d->tools.erase(d->tools.begin() + (t - d->tools.data()));
    }
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d || !pWnd)
        return;
    if (Tool* t = FindTool(*d, pWnd->m_hWnd, nIDTool))
    {
        t->text = lpszText ? lpszText : "";
        ApplyTip(*d, *t);
    }
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    const Tool* t = d && pWnd ? FindTool(*d, pWnd->m_hWnd, nIDTool) : nullptr;
    str = t ? t->text : CString();
}

int CToolTipCtrl::GetToolCount() const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    return d ? static_cast<int>(d->tools.size()) : 0;
}

void CToolTipCtrl::Activate(BOOL bActivate)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return;
    d->active = bActivate != FALSE;
    for (const Tool& t : d->tools)
        ApplyTip(*d, t);
}

void CToolTipCtrl::SetDelayTime(UINT) {}

void CToolTipCtrl::SetDelayTime(DWORD, int) {}

void CToolTipCtrl::RelayEvent(LPMSG) {}

void CToolTipCtrl::TrackActivate(CWnd* pWnd, UINT_PTR nIDTool, BOOL bActivate)
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    if (!d)
        return;
    const Tool* t = pWnd ? FindTool(*d, pWnd->m_hWnd, nIDTool) : nullptr;
    d->tracking = bActivate && t ? t->window : nullptr;
    d->trackingId = bActivate && t ? nIDTool : 0;
}

void CToolTipCtrl::TrackPosition(int x, int y)
{
    if (ToolTipData* d = DataOf<ToolTipData>(m_hWnd))
        d->trackAt = POINT{x, y};
}

BOOL CToolTipCtrl::IsTracking() const
{
    ToolTipData* d = DataOf<ToolTipData>(m_hWnd);
    return d && IsWindow(d->tracking) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// CImageList

namespace
{
struct ImageListData
{
    int cx = 0;
    int cy = 0;
    std::vector<std::vector<uint32_t>> images;
};
std::mutex g_imageListMutex;
std::unordered_map<uintptr_t, std::unique_ptr<ImageListData>> g_imageLists;
uintptr_t g_nextImageList = 0x7000;

ImageListData* ListData(HIMAGELIST h)
{
    std::lock_guard lock(g_imageListMutex);
    auto it = g_imageLists.find(reinterpret_cast<uintptr_t>(h));
    return it == g_imageLists.end() ? nullptr : it->second.get();
}

// Nearest-neighbour scaling of an icon to the list's size.
std::vector<uint32_t> Scaled(const uint32_t* src, int w, int h, int cx, int cy)
{
    std::vector<uint32_t> out(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            out[static_cast<size_t>(y) * static_cast<size_t>(cx) + static_cast<size_t>(x)] =
                src[static_cast<size_t>(y * h / cy) * static_cast<size_t>(w) + static_cast<size_t>(x * w / cx)];
    return out;
}

QIcon ImageIcon(HIMAGELIST list, int image)
{
    ImageListData* d = ListData(list);
    if (!d || image < 0 || static_cast<size_t>(image) >= d->images.size())
        return QIcon();
    const QImage picture(reinterpret_cast<const uchar*>(d->images[static_cast<size_t>(image)].data()), d->cx, d->cy,
                         d->cx * 4, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(picture.copy()));
}

bool ImageListAlive(HIMAGELIST list)
{
    return list && ListData(list) != nullptr;
}
} // namespace

CImageList::~CImageList()
{
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    if (m_hImageList || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024)
        return FALSE;
    std::lock_guard lock(g_imageListMutex);
    const uintptr_t h = g_nextImageList++;
    auto d = std::make_unique<ImageListData>();
    d->cx = cx;
    d->cy = cy;
    g_imageLists[h] = std::move(d);
    m_hImageList = reinterpret_cast<HIMAGELIST>(h);
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    std::lock_guard lock(g_imageListMutex);
    g_imageLists.erase(reinterpret_cast<uintptr_t>(m_hImageList));
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(HICON hIcon)
{
    ImageListData* d = ListData(m_hImageList);
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    if (!d || !quarnet::afx::IconPixels(hIcon, w, h, px))
        return -1;
    d->images.push_back(Scaled(px, w, h, d->cx, d->cy));
    return static_cast<int>(d->images.size()) - 1;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int, COLORREF crMask)
{
    CBitmap bitmap;
    BITMAP info{};
    if (m_hImageList || !bitmap.LoadBitmap(nBitmapID) || !bitmap.GetBitmap(&info))
        return FALSE;
    if (!Create(cx, info.bmHeight, ILC_COLOR32 | ILC_MASK, 0, 0))
        return FALSE;
    if (Add(&bitmap, crMask) < 0)
    {
        DeleteImageList();
        return FALSE;
    }
    return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    ImageListData* d = ListData(m_hImageList);
    BITMAP info{};
    if (!d || !pbmImage || !pbmImage->GetSafeHandle() || !pbmImage->GetBitmap(&info) || info.bmWidth < d->cx ||
        info.bmHeight <= 0)
        return -1;
    const int width = info.bmWidth, height = info.bmHeight;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    if (::GetDIBits(nullptr, *pbmImage, 0, static_cast<UINT>(height), pixels.data(), &bi, DIB_RGB_COLORS) != height)
        return -1;
    // The mask colour as the pixels hold colours (0x00RRGGBB).
    const uint32_t mask =
        crMask == CLR_NONE ? 0xFFFFFFFFu
                           : (uint32_t(GetRValue(crMask)) << 16 | uint32_t(GetGValue(crMask)) << 8 | GetBValue(crMask));
    const int first = static_cast<int>(d->images.size());
    for (int n = 0; n < width / d->cx; ++n)
    {
        std::vector<uint32_t> image(static_cast<size_t>(d->cx) * static_cast<size_t>(d->cy), 0u);
        for (int y = 0; y < std::min(d->cy, height); ++y)
            for (int x = 0; x < d->cx; ++x)
            {
                const uint32_t p =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(n * d->cx + x)] &
                    0x00FFFFFFu;
                image[static_cast<size_t>(y) * static_cast<size_t>(d->cx) + static_cast<size_t>(x)] =
                    p == mask ? 0u : (p | 0xFF000000u);
            }
        d->images.push_back(std::move(image));
    }
    return first;
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT)
{
    const uint32_t* pixels = GetPixels(nImage);
    ImageListData* d = ListData(m_hImageList);
    if (!pixels || !d || !pDC || !pDC->GetSafeHdc())
        return FALSE;
    // Each run of opaque pixels of a row goes out as it is; the transparent ones leave the target alone.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biHeight = -1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    for (int y = 0; y < d->cy; ++y)
    {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(d->cx);
        for (int x = 0; x < d->cx;)
        {
            if ((row[x] >> 24) < 0x80)
            {
                ++x;
                continue;
            }
            int end = x;
            while (end < d->cx && (row[end] >> 24) >= 0x80)
                ++end;
            bi.bmiHeader.biWidth = end - x;
            ::StretchDIBits(pDC->GetSafeHdc(), pt.x + x, pt.y + y, end - x, 1, 0, 0, end - x, 1, row + x, &bi,
                            DIB_RGB_COLORS, SRCCOPY);
            x = end;
        }
    }
    return TRUE;
}

int CImageList::Add(const uint32_t* argb, size_t count)
{
    ImageListData* d = ListData(m_hImageList);
    if (!d || !argb || count != static_cast<size_t>(d->cx) * static_cast<size_t>(d->cy))
        return -1;
    d->images.emplace_back(argb, argb + count);
    return static_cast<int>(d->images.size()) - 1;
}

BOOL CImageList::Remove(int nImage)
{
    ImageListData* d = ListData(m_hImageList);
    if (!d)
        return FALSE;
    if (nImage == -1)
    {
        d->images.clear();
        return TRUE;
    }
    if (nImage < 0 || static_cast<size_t>(nImage) >= d->images.size())
        return FALSE;
    d->images.erase(d->images.begin() + nImage);
    return TRUE;
}

BOOL CImageList::Replace(int nImage, HICON hIcon)
{
    ImageListData* d = ListData(m_hImageList);
    int w = 0, h = 0;
    const uint32_t* px = nullptr;
    if (!d || nImage < 0 || static_cast<size_t>(nImage) >= d->images.size() ||
        !quarnet::afx::IconPixels(hIcon, w, h, px))
        return FALSE;
    d->images[static_cast<size_t>(nImage)] = Scaled(px, w, h, d->cx, d->cy);
    return TRUE;
}

int CImageList::GetImageCount() const
{
    ImageListData* d = ListData(m_hImageList);
    return d ? static_cast<int>(d->images.size()) : 0;
}

BOOL CImageList::GetIconSize(int& cx, int& cy) const
{
    ImageListData* d = ListData(m_hImageList);
    if (!d)
        return FALSE;
    cx = d->cx;
    cy = d->cy;
    return TRUE;
}

const uint32_t* CImageList::GetPixels(int nImage) const
{
    ImageListData* d = ListData(m_hImageList);
    if (!d || nImage < 0 || static_cast<size_t>(nImage) >= d->images.size())
        return nullptr;
    return d->images[static_cast<size_t>(nImage)].data();
}
