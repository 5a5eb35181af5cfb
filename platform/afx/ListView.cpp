// List views: rows with texts, data and state; the Qt tree shows them.
#include "afx/CommonControlsImpl.h"
#include "afx/ListViewCallback.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>
#include <unordered_map>

using namespace quarnet::afx::detail;
using namespace quarnet::afx::controls;

namespace
{
struct ListRow
{
    std::vector<CString> texts;
    // Cells whose text the parent gives when they are painted (LPSTR_TEXTCALLBACK).
    std::vector<char> callbacks;
    bool IsCallback(size_t column) const { return column < callbacks.size() && callbacks[column]; }
    void SetCallback(size_t column, bool on)
    {
        if (callbacks.size() <= column)
            callbacks.resize(column + 1, 0);
        callbacks[column] = on ? 1 : 0;
    }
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

bool BeginListLabelEdit(HWND h, int item, int subItem = 0);

// The parent's text of a callback cell.
CString AskCellText(HWND h, int item, int subItem)
{
    ListViewData* d = DataOf<ListViewData>(h);
    if (!d || item < 0 || static_cast<size_t>(item) >= d->rows.size())
        return CString();
    char buffer[1024] = {};
    NMLVDISPINFO info{};
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = item;
    info.item.iSubItem = subItem;
    info.item.lParam = static_cast<LPARAM>(d->rows[static_cast<size_t>(item)].data);
    info.item.pszText = buffer;
    info.item.cchTextMax = static_cast<int>(sizeof(buffer));
    NotifyParent(h, info.hdr);
    if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACK)
        return CString();
    if (info.item.pszText == buffer)
        buffer[sizeof(buffer) - 1] = '\0';
    return CString(info.item.pszText);
}

// Paints the cells: callback texts are asked for as the cell is painted, and the parent may colour
// each cell through custom draw.
class ListCellDelegate : public QStyledItemDelegate
{
public:
    ListCellDelegate(HWND h, QObject* parent) : QStyledItemDelegate(parent), m_h(h) {}

    // Every row is as high as one with a picture of the image list, whether it has one or not: the
    // rows share one height, taken from the first (asking for each row's texts would be slow).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (view && view->iconSize().isValid())
        {
            opt.features |= QStyleOptionViewItem::HasDecoration;
            opt.decorationSize = view->iconSize();
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        ListViewData* d = DataOf<ListViewData>(m_h);
        const int row = index.row();
        if (d && !index.parent().isValid() && row >= 0 && static_cast<size_t>(row) < d->rows.size() &&
            d->rows[static_cast<size_t>(row)].IsCallback(static_cast<size_t>(index.column())))
            option->text = Q(AskCellText(m_h, row, index.column()));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_PREPAINT;
        if (!(NotifyParent(m_h, draw.nmcd.hdr) & CDRF_NOTIFYITEMDRAW))
        {
            PaintCell(painter, option, index);
            return;
        }
        draw = NMLVCUSTOMDRAW{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index.row());
        draw.nmcd.rc = RECT{option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1};
        if (option.state & QStyle::State_Selected)
            draw.nmcd.uItemState |= CDIS_SELECTED;
        draw.iSubItem = index.column();
        draw.clrText = CLR_DEFAULT;
        draw.clrTextBk = CLR_DEFAULT;
        NotifyParent(m_h, draw.nmcd.hdr);
        QStyleOptionViewItem styled(option);
        if (draw.clrTextBk != CLR_DEFAULT && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect,
                              QColor(GetRValue(draw.clrTextBk), GetGValue(draw.clrTextBk), GetBValue(draw.clrTextBk)));
        if (draw.clrText != CLR_DEFAULT)
            styled.palette.setColor(QPalette::Text,
                                    QColor(GetRValue(draw.clrText), GetGValue(draw.clrText), GetBValue(draw.clrText)));
        PaintCell(painter, styled, index);
    }

private:
    // A text laid out for a cell of one width, font and alignment, and how far below the cell's
    // top the toolkit's item painting would put it.
    struct CellText
    {
        std::unique_ptr<QTextLayout> layout;
        int left = 0;
        int top = 0;
    };

    // The toolkit's item painting, with the text's layout kept between paints. The style lays a
    // cell's text out about five times per paint (sizes for the check, picture and text places,
    // the eliding and the drawing); a list refilled with new values, and a table whose rows keep
    // their names, paint each text once from its kept layout. Cells the style paints otherwise (a
    // check box, a picture, wrapped, elided or several lines, the focus frame, editing) go the
    // toolkit's own way.
    void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const CellText* text = PlainCellText(opt, style);
        if (!text)
        {
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        painter->save();
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (text->layout)
        {
            QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                          : QPalette::Text));
            text->layout->draw(painter, QPointF(opt.rect.left() + text->left, opt.rect.top() + text->top));
        }
        painter->restore();
    }

    static int TextMargin(const QStyle* style, const QWidget* widget)
    {
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }

    // The kept layout of a cell whose text is one line that fits (a cell without text has one
    // without a layout); null for every other cell.
    const CellText* PlainCellText(const QStyleOptionViewItem& opt, const QStyle* style) const
    {
        // A row without a picture still has an empty one, which the style places but never paints.
        if ((opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator)) ||
            (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) || !opt.icon.isNull())
            return nullptr;
        static const CellText kEmpty;
        if (opt.text.isEmpty())
            return &kEmpty;
        if (opt.text.contains(QChar::LineSeparator) || opt.text.contains(QLatin1Char('\n')))
            return nullptr;
        const Qt::Alignment alignment = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        if (opt.font != m_font)
        {
            m_font = opt.font;
            m_texts.clear();
        }
        // Kept texts are only dropped when the font changes or there are many of them.
        if (m_texts.size() > 512)
            m_texts.clear();
        // Everything the style's placing of the text depends on, the cell's place aside.
        QString key = opt.text;
        for (const int part :
             {opt.rect.width(), opt.rect.height(), static_cast<int>(opt.displayAlignment),
              static_cast<int>(opt.direction), static_cast<int>(opt.features), opt.decorationSize.width(),
              opt.decorationSize.height(), static_cast<int>(opt.decorationPosition),
              static_cast<int>(opt.decorationAlignment), opt.showDecorationSelected ? 1 : 0})
        {
            key += QChar(0);
            key += QString::number(part);
        }
        auto found = m_texts.find(key);
        if (found == m_texts.end())
        {
            CellText made;
            const int margin = TextMargin(style, opt.widget);
            const QRect textRect =
                style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(margin, 0, -margin, 0);
            made.layout = std::make_unique<QTextLayout>(opt.text, opt.font);
            QTextOption textOption;
            textOption.setWrapMode(QTextOption::ManualWrap);
            textOption.setTextDirection(opt.direction);
            textOption.setAlignment(alignment);
            made.layout->setTextOption(textOption);
            made.layout->setCacheEnabled(true);
            made.layout->beginLayout();
            QTextLine line = made.layout->createLine();
            bool plain = line.isValid() && textRect.width() > 0;
            if (plain)
            {
                line.setLineWidth(textRect.width());
                line.setPosition(QPointF(0, 0));
                plain = !made.layout->createLine().isValid();
            }
            made.layout->endLayout();
            // A text wider than the cell is elided, and one taller than the row placed line by
            // line: both as the style does it.
            if (!plain || line.naturalTextWidth() > textRect.width() || line.height() > textRect.height())
                made.layout.reset();
            else
            {
                const QSize size = made.layout->boundingRect().size().toSize();
                made.left = textRect.left() - opt.rect.left();
                made.top = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, size, textRect).top() -
                           opt.rect.top();
            }
            found = m_texts.emplace(std::move(key), std::move(made)).first;
        }
        return found->second.layout ? &found->second : nullptr;
    }

    struct KeyHash
    {
        size_t operator()(const QString& key) const { return qHash(key); }
    };

    HWND m_h;
    mutable QFont m_font;
    mutable std::unordered_map<QString, CellText, KeyHash> m_texts;
};

// A key in a list is told to its parent as LVN_KEYDOWN first (a parent that answers it has handled
// the key), and Enter then as NM_RETURN, as the list control tells them. The list control copies
// nothing by itself (the toolkit's list would put a row's text on the clipboard).
class ListReturnKey : public QObject
{
public:
    ListReturnKey(HWND h, QObject* parent) : QObject(parent), m_h(h) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
        {
            auto* press = static_cast<QKeyEvent*>(e);
            NMLVKEYDOWN down{};
            down.hdr.code = LVN_KEYDOWN;
            down.wVKey = static_cast<WORD>(VirtualKeyOf(press));
            if (down.wVKey && NotifyParent(m_h, down.hdr))
                return true;
            const int key = press->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
            {
                NMHDR hdr{};
                hdr.code = NM_RETURN;
                NotifyParent(m_h, hdr);
                return true;
            }
            if (press->matches(QKeySequence::Copy))
                return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    HWND m_h;
};

// The width of a column's widest cell as the delegate draws it. The texts are measured in the
// list's font first; the style lays out only the cells that may be the widest (its margins are the
// same for every cell), and every cell whose text the parent gives as it is painted.
int FittedColumnWidth(HWND h, QTreeWidget* t, int column)
{
    const ListViewData* d = DataOf<ListViewData>(h);
    const int count = t->topLevelItemCount();
    const QFontMetrics metrics(t->font());
    std::vector<int> advances(static_cast<size_t>(count), 0);
    int widest = 0;
    for (int row = 0; row < count; ++row)
    {
        const QTreeWidgetItem* item = t->topLevelItem(row);
        advances[static_cast<size_t>(row)] = item ? metrics.horizontalAdvance(item->text(column)) : 0;
        widest = std::max(widest, advances[static_cast<size_t>(row)]);
    }
    // Glyph positions rounded otherwise than the advance.
    constexpr int kSlack = 4;
    int width = 0;
    for (int row = 0; row < count; ++row)
    {
        const bool callback = d && static_cast<size_t>(row) < d->rows.size() &&
                              d->rows[static_cast<size_t>(row)].IsCallback(static_cast<size_t>(column));
        if (callback || advances[static_cast<size_t>(row)] >= widest - kSlack)
            width = std::max(width, t->sizeHintForIndex(t->model()->index(row, column)).width());
    }
    return width;
}

QWidget* CreateListView(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTreeWidget(parent);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setHeaderHidden((rec.style & 0x3) != LVS_REPORT);
    t->setColumnCount(1);
    t->setSelectionMode((rec.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list has a frame only when its window asks for a border, as the list control has: a
    // frame inside a borderless window's client area would leave the columns stretched over that
    // area wider than the rows, under a scroll bar.
    if (!(rec.style & WS_BORDER) && !(rec.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
        t->setFrameShape(QFrame::NoFrame);
    t->setItemDelegate(new ListCellDelegate(h, t));
    LayOutRowsBeforePaint(t);
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [h] { TakeSelection(h); });
    t->installEventFilter(new ListReturnKey(h, t));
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
    // A click on a column header, which programs take as the request to sort by that column.
    t->header()->setSectionsClickable(!(rec.style & LVS_NOSORTHEADER));
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t,
                     [h](int column)
                     {
                         WindowRecord* r = Lookup(h);
                         if (!r || (r->style & LVS_NOSORTHEADER))
                             return;
                         NMLISTVIEW nm{};
                         nm.hdr.code = LVN_COLUMNCLICK;
                         nm.iItem = -1;
                         nm.iSubItem = column;
                         NotifyParent(h, nm.hdr);
                     });
    // A right click: NM_RCLICK with the row under the mouse (-1 for none) and, unless the parent answers it,
    // WM_CONTEXTMENU at the mouse, to the list first (as Windows does): a list that shows no menu of its own
    // passes it on to its parent through the default handling.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(t, &QWidget::customContextMenuRequested, t,
                     [h](const QPoint& at)
                     {
                         QTreeWidget* tw = TreeOf(h);
                         if (!tw)
                             return;
                         NMLISTVIEW nm{};
                         nm.hdr.code = NM_RCLICK;
                         nm.iItem = tw->indexOfTopLevelItem(tw->itemAt(at));
                         nm.ptAction = POINT{at.x(), at.y()};
                         const QPoint g = tw->viewport()->mapToGlobal(at);
                         if (NotifyParent(h, nm.hdr))
                             return;
                         if (Lookup(h))
                             ::SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h),
                                           MAKELPARAM(static_cast<short>(g.x()), static_cast<short>(g.y())));
                     });
    WatchLabelInput(
        t,
        [h]
        {
            WindowRecord* r = Lookup(h);
            return r && (r->style & LVS_EDITLABELS);
        },
        [h](QTreeWidgetItem* item)
        {
            if (QTreeWidget* tw = TreeOf(h))
                BeginListLabelEdit(h, tw->indexOfTopLevelItem(item));
        });
    return t;
}

void ShowRow(QTreeWidgetItem* item, const ListRow& r, const ListViewData& d)
{
    for (size_t c = 0; c < r.texts.size(); ++c)
        item->setText(static_cast<int>(c), r.IsCallback(c) ? QString() : Q(r.texts[c]));
    if (d.exStyle & LVS_EX_CHECKBOXES)
        item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    // Rows show the small images (the report and list views); the normal ones when only those are set.
    const HIMAGELIST images = d.handles[LVSIL_SMALL] ? d.handles[LVSIL_SMALL] : d.handles[LVSIL_NORMAL];
    item->setIcon(0, r.image >= 0 ? ImageIcon(images, r.image) : QIcon());
}

ListRow* RowOf(HWND h, int item)
{
    ListViewData* d = DataOf<ListViewData>(h);
    if (!d || item < 0 || static_cast<size_t>(item) >= d->rows.size())
        return nullptr;
    return &d->rows[static_cast<size_t>(item)];
}
// Asks the parent, then opens the editor; the end notification carries the new text or, after Escape, none,
// and the parent's TRUE keeps the new text as the label.
bool BeginListLabelEdit(HWND h, int item, int subItem)
{
    QTreeWidget* t = TreeOf(h);
    ListRow* row = RowOf(h, item);
    if (!t || !row)
        return false;
    CloseLabelEditor(t, true);
    row = RowOf(h, item); // ending an earlier edit may have changed the list
    if (!row)
        return false;
    const auto textOf = [subItem](const ListRow& r)
    { return static_cast<size_t>(subItem) < r.texts.size() ? r.texts[static_cast<size_t>(subItem)] : CString(); };
    CString label = textOf(*row);
    NMLVDISPINFO begin{};
    begin.hdr.code = LVN_BEGINLABELEDIT;
    begin.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    begin.item.iItem = item;
    begin.item.iSubItem = subItem;
    begin.item.state = row->state;
    begin.item.lParam = static_cast<LPARAM>(row->data);
    begin.item.pszText = const_cast<LPTSTR>(label.GetString());
    begin.item.cchTextMax = static_cast<int>(label.GetLength()) + 1;
    if (NotifyParent(h, begin.hdr))
        return false;
    // The parent may have changed or destroyed the list while deciding.
    t = TreeOf(h);
    row = RowOf(h, item);
    if (!t || !row)
        return false;
    const DWORD_PTR data = row->data;
    return OpenLabelEditor(
        t, t->topLevelItem(item), Q(textOf(*row)),
        [h, item, subItem, data](std::optional<QString> text)
        {
            if (!RowOf(h, item))
                return; // the list or the item went while the editor was open
            std::string bytes = text ? text->toUtf8().toStdString() : std::string();
            NMLVDISPINFO end{};
            end.hdr.code = LVN_ENDLABELEDIT;
            end.item.mask = LVIF_TEXT | LVIF_PARAM;
            end.item.iItem = item;
            end.item.iSubItem = subItem;
            end.item.lParam = static_cast<LPARAM>(data);
            end.item.pszText = text ? bytes.data() : nullptr;
            end.item.cchTextMax = text ? static_cast<int>(bytes.size()) + 1 : 0;
            const LRESULT keep = NotifyParent(h, end.hdr);
            ListRow* r = RowOf(h, item);
            QTreeWidget* tw = TreeOf(h);
            if (keep && text && r && tw)
            {
                if (r->texts.size() <= static_cast<size_t>(subItem))
                    r->texts.resize(static_cast<size_t>(subItem) + 1);
                r->texts[static_cast<size_t>(subItem)] = CString(bytes);
                Quiet q(tw);
                tw->topLevelItem(item)->setText(subItem, *text);
            }
        },
        subItem);
}
// The list view's messages, each answered as the member function that stands for it.
bool ListViewProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    Over<CListCtrl> list(rec.hwnd);
    const int item = static_cast<int>(static_cast<INT_PTR>(wParam));
    auto* lv = reinterpret_cast<LVITEM*>(lParam);
    switch (msg)
    {
    case LVM_GETITEMCOUNT:
        *result = list.GetItemCount();
        return true;
    case LVM_DELETEITEM:
        *result = list.DeleteItem(item);
        return true;
    case LVM_DELETEALLITEMS:
        *result = list.DeleteAllItems();
        return true;
    case LVM_GETNEXTITEM:
        *result = list.GetNextItem(item, static_cast<int>(LOWORD(lParam)));
        return true;
    case LVM_ENSUREVISIBLE:
        *result = list.EnsureVisible(item, static_cast<BOOL>(lParam));
        return true;
    case LVM_EDITLABEL:
        *result = list.EditLabel(item);
        return true;
    case LVM_GETCOLUMNWIDTH:
        *result = list.GetColumnWidth(item);
        return true;
    case LVM_SETCOLUMNWIDTH:
        *result = list.SetColumnWidth(item, static_cast<short>(LOWORD(lParam)));
        return true;
    case LVM_SETITEMSTATE:
        *result = lv ? list.SetItemState(item, lv->state, lv->stateMask) : FALSE;
        return true;
    case LVM_GETITEMSTATE:
        *result = static_cast<LRESULT>(list.GetItemState(item, static_cast<UINT>(lParam)));
        return true;
    case LVM_SETITEMTEXT:
        *result = lv ? list.SetItemText(item, lv->iSubItem, lv->pszText) : FALSE;
        return true;
    case LVM_GETITEMTEXT:
    {
        // The text goes into the caller's buffer of cchTextMax characters, cut to fit; the answer is its length.
        *result = 0;
        if (!lv || !lv->pszText || lv->cchTextMax <= 0)
            return true;
        const CString text = list.GetItemText(item, lv->iSubItem);
        const size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(lv->cchTextMax - 1));
        std::copy_n(text.GetString(), n, lv->pszText);
        lv->pszText[n] = '\0';
        *result = static_cast<LRESULT>(n);
        return true;
    }
    case LVM_GETSELECTEDCOUNT:
        *result = static_cast<LRESULT>(list.GetSelectedCount());
        return true;
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        // wParam masks the styles that change; 0 changes all of them.
        const DWORD old = list.GetExtendedStyle();
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        list.SetExtendedStyle((old & ~mask) | (static_cast<DWORD>(lParam) & mask));
        *result = static_cast<LRESULT>(old);
        return true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        *result = static_cast<LRESULT>(list.GetExtendedStyle());
        return true;
    case LVM_GETSELECTIONMARK:
        *result = list.GetSelectionMark();
        return true;
    case LVM_APPROXIMATEVIEWRECT:
    {
        // wParam rows (-1: the rows held); the answer is the width and height the report needs: its
        // columns side by side, the header and that many rows, inside the frame.
        QTreeWidget* t = TreeOf(rec.hwnd);
        *result = 0;
        if (!t)
            return true;
        const int rows =
            static_cast<int>(static_cast<INT_PTR>(wParam)) < 0 ? list.GetItemCount() : static_cast<int>(wParam);
        int width = 0;
        for (int c = 0; c < list.GetColumnCount(); ++c)
            width += list.GetColumnWidth(c);
        // The height the style gives a row of text, so that the answer does not depend on the rows held.
        const int textRow = t->fontMetrics().height() + 8;
        const int rowHeight = t->topLevelItemCount() > 0 ? std::max(textRow, t->sizeHintForRow(0)) : textRow;
        const int header = t->isHeaderHidden() ? 0 : t->header()->sizeHint().height();
        const int frame = 2 * t->frameWidth();
        const int height = header + std::max(0, rows) * rowHeight + frame;
        *result = static_cast<LRESULT>(MAKELONG(std::min(width + frame, 0xFFFF), std::min(height, 0xFFFF)));
        return true;
    }
    case LVM_GETTOPINDEX:
    {
        QTreeWidget* t = TreeOf(rec.hwnd);
        const QModelIndex top = t ? t->indexAt(QPoint(1, 1)) : QModelIndex();
        *result = top.isValid() ? top.row() : 0;
        return true;
    }
    case LVM_GETCOUNTPERPAGE:
    {
        // The rows that fit the view wholly.
        QTreeWidget* t = TreeOf(rec.hwnd);
        *result = 0;
        if (!t)
            return true;
        const int rowHeight = t->topLevelItemCount() > 0 ? t->sizeHintForRow(0) : t->fontMetrics().height() + 8;
        *result = rowHeight > 0 ? std::max(0, t->viewport()->height() / rowHeight) : 0;
        return true;
    }
    case LVM_REDRAWITEMS:
    {
        // Rows wParam to lParam are painted again.
        if (QTreeWidget* t = TreeOf(rec.hwnd))
            t->viewport()->update();
        *result = TRUE;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

namespace quarnet::afx::controls
{
bool RegisterListViewClass()
{
    RegisterWindowClass(WC_LISTVIEW,
                        WindowClass{CreateListView, ListViewProc, [] { return static_cast<CWnd*>(new CListCtrl); }});
    return true;
}
} // namespace quarnet::afx::controls

namespace
{
const bool g_registered = RegisterListViewClass();
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// CListCtrl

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
    // The columns after the new one move right with their widths.
    std::vector<int> widths;
    for (int c = 0; c < d->columns; ++c)
        widths.push_back(t->columnWidth(c));
    ++d->columns;
    t->setColumnCount(d->columns);
    for (int c = d->columns - 1; c > at; --c)
        t->setColumnWidth(c, widths[static_cast<size_t>(c - 1)]);
    QTreeWidgetItem* header = t->headerItem();
    for (int c = d->columns - 1; c > at; --c)
        header->setText(c, header->text(c - 1));
    header->setText(at, Q(lpszColumnHeading));
    header->setTextAlignment(at, (nFormat & 0x3) == LVCFMT_RIGHT    ? Qt::AlignRight
                                 : (nFormat & 0x3) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft);
    for (ListRow& r : d->rows)
    {
        if (static_cast<size_t>(at) < r.texts.size())
            r.texts.insert(r.texts.begin() + at, CString());
        if (static_cast<size_t>(at) < r.callbacks.size())
            r.callbacks.insert(r.callbacks.begin() + at, 0);
    }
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
    {
        if (static_cast<size_t>(nCol) < r.texts.size())
            r.texts.erase(r.texts.begin() + nCol);
        if (static_cast<size_t>(nCol) < r.callbacks.size())
            r.callbacks.erase(r.callbacks.begin() + nCol);
    }
    QTreeWidgetItem* header = t->headerItem();
    // The columns after the removed one move left with their widths.
    for (int c = nCol; c + 1 < d->columns; ++c)
    {
        header->setText(c, header->text(c + 1));
        t->setColumnWidth(c, t->columnWidth(c + 1));
    }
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
    if (cx == LVSCW_AUTOSIZE)
        cx = FittedColumnWidth(m_hWnd, t, nCol);
    t->setColumnWidth(nCol, std::max(cx, 0));
    return TRUE;
}

int CListCtrl::GetStringWidth(LPCTSTR lpsz) const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    return t && lpsz ? QFontMetrics(t->font()).horizontalAdvance(QString::fromUtf8(lpsz)) : 0;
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

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam)
{
    ListRow* row = RowOf(m_hWnd, nItem);
    if (!row)
        return FALSE;
    if ((nMask & LVIF_TEXT) && !SetItemText(nItem, nSubItem, lpszItem))
        return FALSE;
    if ((nMask & LVIF_PARAM) && nSubItem == 0)
        row->data = static_cast<DWORD_PTR>(lParam);
    if ((nMask & LVIF_IMAGE) && nSubItem == 0 && row->image != nImage)
    {
        row->image = nImage;
        if (QTreeWidget* t = TreeOf(m_hWnd))
        {
            Quiet q(t);
            ShowRow(t->topLevelItem(nItem), *row, *DataOf<ListViewData>(m_hWnd));
        }
    }
    if ((nMask & LVIF_STATE) && nSubItem == 0)
        return SetItemState(nItem, nState, nStateMask);
    return TRUE;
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
    const bool callback = lpszItem == LPSTR_TEXTCALLBACK;
    row.texts.push_back(lpszItem && !callback ? lpszItem : "");
    row.SetCallback(0, callback);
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
    // The rows go as rows, not as a reset of the whole model: a reset lays the header out and
    // repaints it anew, although its columns stay as they were.
    t->selectionModel()->clear();
    if (const int count = t->topLevelItemCount(); count > 0)
        t->model()->removeRows(0, count);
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
    const bool callback = lpszText == LPSTR_TEXTCALLBACK;
    r->texts[static_cast<size_t>(nSubItem)] = lpszText && !callback ? lpszText : "";
    if (callback || r->IsCallback(static_cast<size_t>(nSubItem)))
        r->SetCallback(static_cast<size_t>(nSubItem), callback);
    if (QTreeWidget* t = TreeOf(m_hWnd))
    {
        Quiet q(t);
        t->topLevelItem(nItem)->setText(nSubItem, callback ? QString() : Q(lpszText));
    }
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    const ListRow* r = RowOf(m_hWnd, nItem);
    if (!r || nSubItem < 0)
        return CString();
    if (r->IsCallback(static_cast<size_t>(nSubItem)))
        return AskCellText(m_hWnd, nItem, nSubItem);
    if (static_cast<size_t>(nSubItem) >= r->texts.size())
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

int CListCtrl::HitTest(POINT pt) const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    QTreeWidgetItem* item = t ? t->itemAt(t->viewport()->mapFrom(t, QPoint(pt.x, pt.y))) : nullptr;
    return item ? t->indexOfTopLevelItem(item) : -1;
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

BOOL CListCtrl::EditLabel(int nItem)
{
    if (nItem < 0)
    {
        CloseLabelEditor(TreeOf(m_hWnd), false);
        return TRUE;
    }
    return BeginListLabelEdit(m_hWnd, nItem) ? TRUE : FALSE;
}

BOOL CListCtrl::EditSubItem(int nItem, int nSubItem)
{
    if (nItem < 0 || nSubItem < 0 || nSubItem >= GetColumnCount())
        return FALSE;
    return BeginListLabelEdit(m_hWnd, nItem, nSubItem) ? TRUE : FALSE;
}
