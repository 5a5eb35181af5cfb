// Tree views: items are numbered handles over the Qt items.
#include "afx/CommonControlsImpl.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <unordered_map>

using namespace quarnet::afx::detail;
using namespace quarnet::afx::controls;

namespace
{
// The state of one tree window. Programs hold numbers, not Qt pointers, and a number is not given
// out twice in the same tree, so the handle of a deleted item finds nothing instead of a newer
// item.
struct TreeData
{
    // The Qt tree owns the items. An entry has to go no later than its item, or TreeItem would
    // hand out a dangling pointer.
    std::unordered_map<uintptr_t, QTreeWidgetItem*> items;
    // Starts at 1 because 0 would be a null HTREEITEM, which means no item.
    uintptr_t next = 1;
    // The selection as the program sees it, kept apart from Qt's current item: Qt moves first, and
    // the parent may still refuse.
    HTREEITEM selected = nullptr;
    CImageList* list = nullptr;
    // Kept beside the list pointer so that GetImageList can test whether the list is alive without
    // touching an object that may be gone.
    HIMAGELIST handle = nullptr;
};
// These roles share an item's data with kDataRole, so each needs a number of its own.
constexpr int kHandleRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 4;
constexpr int kSelectedImageRole = Qt::UserRole + 5;

void ShowTreeImage(const TreeData& d, QTreeWidgetItem* item)
{
    // An invalid value means the item was never given an image, which differs from image 0.
    const QVariant image = item->data(0, kImageRole);
    item->setIcon(0, image.isValid() ? ImageIcon(d.handle, image.toInt()) : QIcon());
}

// Turns a handle into its item by looking the number up, without dereferencing it. A null or
// outdated handle, or a window without tree data, gives null. Code that has notified the parent
// calls this again, since the item may have gone meanwhile.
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

// Drops an item and everything below it from the table, children first. It has to run while the Qt
// items still exist, because their numbers are read from them. If the selected item is among them
// the selection becomes null, which DeleteItem checks afterwards.
void ForgetTree(TreeData& d, QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        ForgetTree(d, item->child(i));
    d.items.erase(reinterpret_cast<uintptr_t>(HandleOf(item)));
    if (d.selected == HandleOf(item))
        d.selected = nullptr;
}

// A click selects the item it lands on once the selection's notifications are done: the item the
// tree keeps is marked again after the click, so that the tree shows the selection it keeps (the
// parent refused the change, or rows moved while a notification ran a loop: a question asked).
void MarkKeptTreeItemAfterTheClick(HWND h, QTreeWidget* t)
{
    // A zero timer fires once control is back in the event loop, after the click is handled. With
    // t as its context, the call is dropped if the tree is destroyed first, so t is valid inside.
    QTimer::singleShot(0, t,
                       [h, t]
                       {
                           // The selection is read when the timer fires, not when it was set,
                           // because it may have changed in between.
                           TreeData* now = DataOf<TreeData>(h);
                           QTreeWidgetItem* kept = now ? TreeItem(h, now->selected) : nullptr;
                           // Without this, marking the item would come back through
                           // currentItemChanged as if the user had chosen it.
                           Quiet quiet(t);
                           t->clearSelection();
                           if (kept)
                           {
                               t->setCurrentItem(kept);
                               kept->setSelected(true);
                           }
                       });
}

// The single path for selection changes, from the user's side and from SelectItem. The parent is
// asked with TVN_SELCHANGING, then the new handle is stored, Qt's current item follows, and
// TVN_SELCHANGED reports it. A null item clears the selection.
void SelectTreeItem(HWND h, HTREEITEM item, UINT action)
{
    TreeData* d = DataOf<TreeData>(h);
    // Choosing the item already selected sends no notifications.
    if (!d || d->selected == item)
        return;
    NMTREEVIEW nm{};
    nm.action = action;
    nm.itemOld.hItem = d->selected;
    nm.itemNew.hItem = item;
    nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
    // With no old or no new item, the matching lParam stays 0 from the initialisation.
    if (QTreeWidgetItem* o = TreeItem(h, d->selected))
        nm.itemOld.lParam = static_cast<LPARAM>(o->data(0, kDataRole).value<qlonglong>());
    if (QTreeWidgetItem* n = TreeItem(h, item))
        nm.itemNew.lParam = static_cast<LPARAM>(n->data(0, kDataRole).value<qlonglong>());
    // The parent may refuse the change (a non-zero answer); the old item stays selected.
    nm.hdr.code = TVN_SELCHANGING;
    if (NotifyParent(h, nm.hdr))
    {
        if (QTreeWidget* t = TreeOf(h))
        {
            Quiet q(t);
            // Qt may already stand on the refused item, so its current item is moved back to the
            // one kept.
            t->setCurrentItem(TreeItem(h, d->selected));
            MarkKeptTreeItemAfterTheClick(h, t);
        }
        return;
    }
    // Stored before TVN_SELCHANGED, so that a handler calling GetSelectedItem gets the new item.
    d->selected = item;
    QTreeWidget* t = TreeOf(h);
    if (t)
    {
        Quiet q(t);
        t->setCurrentItem(TreeItem(h, item));
    }
    nm.hdr.code = TVN_SELCHANGED;
    NotifyParent(h, nm.hdr);
    // The handler may have destroyed the tree. Comparing t with a fresh lookup does not
    // dereference it.
    if (t && action == TVC_BYMOUSE && TreeOf(h) == t)
        MarkKeptTreeItemAfterTheClick(h, t);
}

bool BeginTreeLabelEdit(HWND h, HTREEITEM handle);

// Asks the parent how to paint each item (NM_CUSTOMDRAW); a text colour it sets is used.
class TreeCustomDraw : public QStyledItemDelegate
{
public:
    TreeCustomDraw(HWND h, QObject* parent) : QStyledItemDelegate(parent), m_h(h) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The delegate paints item by item, so the question for the whole control is repeated for
        // each one. Unless the parent asks for item notifications, the item is painted in the
        // normal way.
        NMTVCUSTOMDRAW draw{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_PREPAINT;
        if (!(NotifyParent(m_h, draw.nmcd.hdr) & CDRF_NOTIFYITEMDRAW))
        {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QTreeWidget* tree = TreeOf(m_h);
        // Starts from a clean structure, so that nothing the parent wrote in the first stage
        // reaches the second.
        draw = NMTVCUSTOMDRAW{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index.data(kHandleRole).value<qulonglong>());
        draw.nmcd.lItemlParam = static_cast<LPARAM>(index.data(kDataRole).value<qlonglong>());
        // A RECT excludes its right and bottom edges, while QRect::right() is the last pixel
        // inside. A rectangle at x 10 with width 20 has right() 29, so the RECT gets 30.
        draw.nmcd.rc = RECT{option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1};
        if (option.state & QStyle::State_Selected)
            draw.nmcd.uItemState |= CDIS_SELECTED;
        if ((option.state & QStyle::State_Selected) && tree && tree->hasFocus())
            draw.nmcd.uItemState |= CDIS_FOCUS;
        // Preset so that a value still equal to CLR_DEFAULT afterwards shows that the parent chose
        // no colour.
        draw.clrText = CLR_DEFAULT;
        draw.clrTextBk = CLR_DEFAULT;
        NotifyParent(m_h, draw.nmcd.hdr);
        QStyleOptionViewItem styled(option);
        if (draw.clrText != CLR_DEFAULT)
        {
            const QColor color(GetRValue(draw.clrText), GetGValue(draw.clrText), GetBValue(draw.clrText));
            // Selected rows are drawn with HighlightedText and the others with Text, so both are
            // set for the colour to show in either state.
            styled.palette.setColor(QPalette::Text, color);
            styled.palette.setColor(QPalette::HighlightedText, color);
        }
        QStyledItemDelegate::paint(painter, styled, index);
    }

private:
    HWND m_h;
};

// Builds the widget and turns its Qt signals into notifications to the parent. The handlers
// capture the window handle, not rec, and look the window up when they run, since they outlive
// this call.
QWidget* CreateTreeView(WindowRecord& rec, QWidget* parent)
{
    const HWND h = rec.hwnd;
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setRootIsDecorated(rec.style & TVS_LINESATROOT);
    t->setItemDelegate(new TreeCustomDraw(h, t));
    LayOutRowsBeforePaint(t);
    // Qt has already moved its current item when this signal arrives; SelectTreeItem then asks the
    // parent and moves it back on a refusal.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [h](QTreeWidgetItem* now, QTreeWidgetItem*) { SelectTreeItem(h, HandleOf(now), TVC_BYMOUSE); });
    QObject::connect(t, &QTreeWidget::itemClicked, t,
                     [h]
                     {
                         NMHDR hdr{};
                         hdr.code = NM_CLICK;
                         NotifyParent(h, hdr);
                     });
    // The user's expansion and collapse, as TVN_ITEMEXPANDED tells them.
    const auto expanded = [h](QTreeWidgetItem* item, UINT action)
    {
        NMTREEVIEW nm{};
        nm.hdr.code = TVN_ITEMEXPANDED;
        nm.action = action;
        nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        nm.itemNew.hItem = HandleOf(item);
        nm.itemNew.lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qlonglong>());
        // Qt has already changed the item by now, so the state is the new one: TVIS_EXPANDED goes
        // with TVE_EXPAND and 0 with TVE_COLLAPSE.
        nm.itemNew.state = item->isExpanded() ? TVIS_EXPANDED : 0;
        NotifyParent(h, nm.hdr);
    };
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [expanded](QTreeWidgetItem* i) { expanded(i, TVE_EXPAND); });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [expanded](QTreeWidgetItem* i) { expanded(i, TVE_COLLAPSE); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [h]
                     {
                         NMHDR hdr{};
                         hdr.code = NM_DBLCLK;
                         NotifyParent(h, hdr);
                     });
    // A right click: the parent hears NM_RCLICK and, unless it answers it, WM_CONTEXTMENU at the mouse goes to
    // the tree first (as Windows does): a tree that shows no menu of its own passes it on to its parent through
    // the default handling.
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(t, &QWidget::customContextMenuRequested, t,
                     [h](const QPoint& at)
                     {
                         NMHDR hdr{};
                         hdr.code = NM_RCLICK;
                         if (NotifyParent(h, hdr))
                             return;
                         // The parent's NM_RCLICK handler may have closed the window, so the tree
                         // and its record are looked up again before use.
                         QTreeWidget* tw = TreeOf(h);
                         if (!tw || !Lookup(h))
                             return;
                         // The position comes in viewport coordinates, but the message carries
                         // screen coordinates, 16 bits each. On a monitor left of the primary one
                         // x can be negative: -5 travels as 0xFFFB and is -5 again when read as a
                         // signed short.
                         const QPoint g = tw->viewport()->mapToGlobal(at);
                         ::SendMessage(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h),
                                       MAKELPARAM(static_cast<short>(g.x()), static_cast<short>(g.y())));
                     });
    // The style is checked at each input rather than once here, so a later change of
    // TVS_EDITLABELS takes effect.
    WatchLabelInput(
        t,
        [h]
        {
            WindowRecord* r = Lookup(h);
            return r && (r->style & TVS_EDITLABELS);
        },
        [h](QTreeWidgetItem* item) { BeginTreeLabelEdit(h, HandleOf(item)); });
    return t;
}

// Asks the parent, then opens the editor; the end notification carries the new text or, after Escape, none,
// and the parent's TRUE keeps the new text as the label.
bool BeginTreeLabelEdit(HWND h, HTREEITEM handle)
{
    QTreeWidget* t = TreeOf(h);
    if (!t || !TreeItem(h, handle))
        return false;
    // Passing true keeps the text typed in an editor still open, which sends its end notification
    // to the parent before the new edit starts.
    CloseLabelEditor(t, true);
    QTreeWidgetItem* item = TreeItem(h, handle); // ending an earlier edit may have changed the tree
    if (!item)
        return false;
    // A local copy that pszText points into, so the pointer holds only while the notification
    // runs.
    std::string label = item->text(0).toUtf8().toStdString();
    NMTVDISPINFO begin{};
    begin.hdr.code = TVN_BEGINLABELEDIT;
    begin.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
    begin.item.hItem = handle;
    begin.item.lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qlonglong>());
    begin.item.pszText = label.data();
    // One more for the terminating zero: the label "Disk" gives 5.
    begin.item.cchTextMax = static_cast<int>(label.size()) + 1;
    // A non-zero answer refuses the edit.
    if (NotifyParent(h, begin.hdr))
        return false;
    // The handler may have deleted the item or the whole tree, so both are fetched again.
    t = TreeOf(h);
    item = TreeItem(h, handle);
    if (!t || !item)
        return false;
    // Taken now and captured, so the end notification reports the value from the start of the edit
    // even if SetItemData changes it meanwhile.
    const LPARAM data = static_cast<LPARAM>(item->data(0, kDataRole).value<qlonglong>());
    return OpenLabelEditor(t, item, item->text(0),
                           [h, handle, data](std::optional<QString> text)
                           {
                               if (!TreeItem(h, handle))
                                   return; // the tree or the item went while the editor was open
                               // No text means the edit was cancelled, and pszText is then null. A
                               // label emptied by the user is still a text: pszText points to an
                               // empty string and cchTextMax is 1.
                               std::string bytes = text ? text->toUtf8().toStdString() : std::string();
                               NMTVDISPINFO end{};
                               end.hdr.code = TVN_ENDLABELEDIT;
                               end.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
                               end.item.hItem = handle;
                               end.item.lParam = data;
                               end.item.pszText = text ? bytes.data() : nullptr;
                               end.item.cchTextMax = text ? static_cast<int>(bytes.size()) + 1 : 0;
                               const LRESULT keep = NotifyParent(h, end.hdr);
                               // Looked up once more, because the handler that returned TRUE may
                               // also have deleted the item.
                               if (keep && text)
                                   if (QTreeWidgetItem* it = TreeItem(h, handle))
                                   {
                                       Quiet q(TreeOf(h));
                                       it->setText(0, *text);
                                   }
                           });
}

// The tree view's messages, each answered as the member function that stands for it.
bool TreeViewProc(WindowRecord& rec, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    Over<CTreeCtrl> tree(rec.hwnd);
    // Read this way for all messages, though only some carry an item here; the value is not looked
    // up until a member function needs it.
    const auto item = reinterpret_cast<HTREEITEM>(lParam);
    // Returning true means the message was answered and *result is set; false leaves it to the
    // caller.
    switch (msg)
    {
    case TVM_DELETEITEM:
        *result = item == TVI_ROOT ? tree.DeleteAllItems() : tree.DeleteItem(item);
        return true;
    case TVM_EXPAND:
        *result = tree.Expand(item, static_cast<UINT>(wParam));
        return true;
    case TVM_GETCOUNT:
        *result = static_cast<LRESULT>(tree.GetCount());
        return true;
    case TVM_GETNEXTITEM:
    {
        // Stays null for a relation not handled below, and the message still counts as answered.
        HTREEITEM next = nullptr;
        switch (wParam)
        {
        case TVGN_ROOT:
            next = tree.GetRootItem();
            break;
        case TVGN_NEXT:
            next = tree.GetNextSiblingItem(item);
            break;
        case TVGN_PREVIOUS:
            next = tree.GetPrevSiblingItem(item);
            break;
        case TVGN_PARENT:
            next = tree.GetParentItem(item);
            break;
        case TVGN_CHILD:
            next = tree.GetChildItem(item);
            break;
        case TVGN_CARET:
            next = tree.GetSelectedItem();
            break;
        default:
            break;
        }
        *result = reinterpret_cast<LRESULT>(next);
        return true;
    }
    case TVM_SELECTITEM:
        *result = wParam == TVGN_CARET ? tree.SelectItem(item) : FALSE;
        return true;
    case TVM_EDITLABEL:
        *result = tree.EditLabel(item);
        return true;
    case TVM_ENDEDITLABELNOW:
        // wParam TRUE cancels the edit (as Escape); FALSE keeps the text typed so far.
        CloseLabelEditor(TreeOf(rec.hwnd), wParam == 0);
        *result = TRUE;
        return true;
    default:
        return false;
    }
}
} // namespace

namespace quarnet::afx::controls
{
// Ties WC_TREEVIEW to its widget factory, its message procedure and a factory for the wrapper
// object. It returns true so that a constant's initialiser can call it.
bool RegisterTreeViewClass()
{
    RegisterWindowClass(WC_TREEVIEW,
                        WindowClass{CreateTreeView, TreeViewProc, [] { return static_cast<CWnd*>(new CTreeCtrl); }});
    return true;
}
} // namespace quarnet::afx::controls

namespace
{
// Initialising this constant registers the class as the program loads, with no explicit call.
const bool g_registered = RegisterTreeViewClass();
} // namespace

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
    // A failed insertion gives null, and no images are set.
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
    // The numbers are stored on the item even when no image list is set yet, so that SetImageList
    // can build the icons from them later.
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
    // An item without an image reports 0, the same as one with image 0.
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
    // Fetched before the fields are overwritten; null if the earlier list no longer exists.
    CImageList* old = GetImageList(nImageListType);
    d->list = pImageList;
    d->handle = pImageList ? pImageList->GetSafeHandle() : nullptr;
    int cx = 0, cy = 0;
    // Removing the list leaves the icon size as it was.
    if (pImageList && pImageList->GetIconSize(cx, cy))
        t->setIconSize(QSize(cx, cy));
    Quiet q(t);
    // The icons were made from the old handle, so each item's icon is built again from its stored
    // number.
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
    // A null parent means the top level, as TVI_ROOT does; Qt keeps top-level items under its
    // invisible root. An unknown parent handle fails.
    QTreeWidgetItem* parent = (hParent == TVI_ROOT || !hParent) ? t->invisibleRootItem() : TreeItem(m_hWnd, hParent);
    if (!parent)
        return nullptr;
    // The default is after the last child.
    int at = parent->childCount();
    if (hInsertAfter == TVI_FIRST)
        at = 0;
    else if (hInsertAfter != TVI_LAST && hInsertAfter != TVI_ROOT && hInsertAfter)
    {
        QTreeWidgetItem* after = TreeItem(m_hWnd, hInsertAfter);
        // The item to insert after must be a direct child of this parent; one from another branch
        // fails, and nothing is inserted.
        if (!after || parent->indexOfChild(after) < 0)
            return nullptr;
        // After the child at index 2, the new item goes to index 3.
        at = parent->indexOfChild(after) + 1;
    }
    const uintptr_t handle = d->next++;
    auto* item = new QTreeWidgetItem(QStringList(Q(lpszItem)));
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
    // Qt draws a check box only for an item that has a check state, so setting one, even
    // unchecked, makes the box appear.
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
    // Together with the test after the deletion, this tells whether the selection was inside the
    // deleted branch.
    const bool hadSelection = d->selected != nullptr;
    // Comes before the delete because it reads the numbers from the items. Deleting a
    // QTreeWidgetItem also deletes its children, so their entries must go too.
    ForgetTree(*d, item);
    {
        Quiet q(TreeOf(m_hWnd));
        delete item;
    }
    // Deleting the selected item moves the selection, and the parent hears of it.
    if (hadSelection && !d->selected)
        if (QTreeWidget* t = TreeOf(m_hWnd))
        {
            // Qt picked a new current item during the deletion, while signals were held back. It
            // is reported here as an ordinary change whose old item is null, since ForgetTree has
            // cleared the selection.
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
    // The table is emptied before Qt deletes the items it points to. The numbering is not
    // restarted, so handles from before stay unknown. No selection notification is sent.
    d->items.clear();
    d->selected = nullptr;
    Quiet q(t);
    t->clear();
    return TRUE;
}

UINT CTreeCtrl::GetCount() const
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    // Counts the items of all levels, including those under collapsed parents.
    return d ? static_cast<UINT>(d->items.size()) : 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    return t && t->topLevelItemCount() ? HandleOf(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::HitTest(POINT pt) const
{
    QTreeWidget* t = TreeOf(m_hWnd);
    // The point is relative to the whole widget, while itemAt expects viewport coordinates, so it
    // is converted first. Empty space gives null.
    return t ? HandleOf(t->itemAt(t->viewport()->mapFrom(t, QPoint(pt.x, pt.y)))) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const
{
    // The children of the root are the top-level items, so the first of them is the answer.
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
    // Qt reports no parent for a top-level item; its siblings are found under the invisible root.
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
    // For the first child this is -1, and the result is null.
    const int i = parent->indexOfChild(item) - 1;
    return i >= 0 ? HandleOf(parent->child(i)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    // A top-level item gives null, and so does an unknown handle.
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
    // An item that never had data set gives 0, as an unknown handle does.
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).value<qlonglong>()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    if (!item)
        return FALSE;
    Quiet q(TreeOf(m_hWnd));
    // Stored as a signed 64-bit number and cast back on reading: a value with all bits set is kept
    // as -1 and comes back unchanged.
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(dwData)));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    TreeData* d = DataOf<TreeData>(m_hWnd);
    // This is the kept selection, not Qt's current item. While TVN_SELCHANGING runs it still gives
    // the old item.
    return d ? d->selected : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem)
{
    // Null is accepted and clears the selection. TRUE says that the handle was valid; the parent
    // may still have refused the change.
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
    // A toggle on an expanded item gives false and so collapses it, as does any code other than
    // TVE_EXPAND.
    const bool expand = nCode == TVE_EXPAND || (nCode == TVE_TOGGLE && !item->isExpanded());
    // The program's own expansion sends no notification, as TVM_EXPAND does not.
    Quiet q(TreeOf(m_hWnd));
    item->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const
{
    QTreeWidgetItem* item = TreeItem(m_hWnd, hItem);
    // An item without a check box counts as unchecked.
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

BOOL CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    // TRUE means that the editor was opened; the outcome comes later with TVN_ENDLABELEDIT.
    return BeginTreeLabelEdit(m_hWnd, hItem) ? TRUE : FALSE;
}
