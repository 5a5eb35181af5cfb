// The in-place label editor shared by list views and tree views.
#include "afx/CommonControlsImpl.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <algorithm>

namespace quarnet::afx::controls
{
namespace
{
constexpr const char* kEditorName = "quarnet_label_editor";
constexpr const char* kSessionName = "quarnet_label_session";

// Owns the editing session: reports its end exactly once, whichever way it comes.
class LabelEditor : public QObject
{
public:
    LabelEditor(QTreeWidget* tree, QLineEdit* edit, LabelDone done)
        : QObject(edit), m_tree(tree), m_edit(edit), m_done(std::move(done))
    {
        // Found again by its name: the class has no meta-object of its own to be found by.
        setObjectName(kSessionName);
        edit->installEventFilter(this);
    }

    void Finish(bool keep)
    {
        if (m_finished)
            return;
        m_finished = true;
        std::optional<QString> text;
        if (keep)
            text = m_edit->text();
        // The editor leaves before the parent hears of it, so that what the parent does (a message box,
        // destroying the control, opening another editor) finds no editor in the way.
        m_edit->removeEventFilter(this);
        m_edit->hide();
        m_edit->setObjectName(QString());
        m_edit->deleteLater();
        QPointer<QTreeWidget> tree = m_tree;
        LabelDone done = std::move(m_done);
        if (tree)
            tree->setFocus(Qt::OtherFocusReason);
        if (done)
            done(std::move(text));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_edit)
            return false;
        if (e->type() == QEvent::KeyPress)
        {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape)
            {
                Finish(false);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
            {
                Finish(true);
                return true;
            }
        }
        else if (e->type() == QEvent::FocusOut)
        {
            // A popup (the edit's own context menu) takes the focus without ending the edit. The end waits
            // for the event loop: the focus also leaves while the editor is being destroyed with its control,
            // and then the editor (this object's parent) is gone before the call would run.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
                QTimer::singleShot(0, this, [this] { Finish(true); });
        }
        return false;
    }

private:
    QPointer<QTreeWidget> m_tree;
    QLineEdit* m_edit;
    LabelDone m_done;
    bool m_finished = false;
};

LabelEditor* EditorOf(QTreeWidget* tree)
{
    if (!tree)
        return nullptr;
    auto* edit = tree->viewport()->findChild<QLineEdit*>(kEditorName, Qt::FindDirectChildrenOnly);
    QObject* session = edit ? edit->findChild<QObject*>(kSessionName, Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<LabelEditor*>(session);
}

// Where the item's label text stands in the viewport: right of its picture, as wide as the text;
// the expander, the indentation, the picture and the rest of the row are no part of it.
QRect LabelTextRect(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QRect cell = tree->visualItemRect(item);
    if (tree->columnCount() > 1)
        cell.setRight(std::min(cell.right(), tree->header()->sectionViewportPosition(0) + tree->columnWidth(0) - 1));
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = cell;
    option.font = item->font(0);
    option.fontMetrics = QFontMetrics(option.font);
    option.text = item->text(0);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QIcon icon = item->icon(0);
    if (!icon.isNull())
    {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = icon;
        option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
    }
    QStyle* style = tree->style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
    if (!text.isValid())
        text = cell;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const int width = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
    text.setWidth(std::min(text.width(), std::max(width, 4)));
    return text;
}

// Watches the tree's keys and clicks for the user's ways of starting an edit.
class LabelInputWatch : public QObject
{
public:
    LabelInputWatch(QTreeWidget* tree, std::function<bool()> enabled, std::function<void(QTreeWidgetItem*)> begin)
        : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_enabled(std::move(enabled)),
          m_begin(std::move(begin))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this]
                         {
                             if (m_pending && m_pending == m_tree->currentItem() && m_enabled())
                                 m_begin(m_pending);
                             m_pending = nullptr;
                         });
        tree->installEventFilter(this);
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_tree && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F2)
        {
            if (m_enabled() && m_tree->currentItem())
            {
                m_begin(m_tree->currentItem());
                return true;
            }
            return false;
        }
        // The viewport kept at the start, not asked for: events also come while the tree is being destroyed,
        // when it is no longer a tree to ask.
        if (watched != m_viewport)
            return false;
        if (e->type() == QEvent::MouseButtonPress)
        {
            auto* me = static_cast<QMouseEvent*>(e);
            QTreeWidgetItem* hit = m_tree->itemAt(me->position().toPoint());
            // Only a click on the label text of the item that was already current and selected, and
            // alone (not on its expander or its picture).
            m_timer.stop();
            m_pending = nullptr;
            if (me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier && hit &&
                hit == m_tree->currentItem() && hit->isSelected() &&
                LabelTextRect(m_tree, hit).contains(me->position().toPoint()) && m_enabled())
                m_pending = hit;
        }
        else if (e->type() == QEvent::MouseButtonRelease)
        {
            if (m_pending)
                m_timer.start(QApplication::doubleClickInterval());
        }
        else if (e->type() == QEvent::MouseButtonDblClick)
        {
            m_timer.stop();
            m_pending = nullptr;
        }
        return false;
    }

private:
    QTreeWidget* m_tree;
    QWidget* m_viewport;
    std::function<bool()> m_enabled;
    std::function<void(QTreeWidgetItem*)> m_begin;
    QTimer m_timer;
    QTreeWidgetItem* m_pending = nullptr;
};
} // namespace

bool OpenLabelEditor(QTreeWidget* tree, QTreeWidgetItem* item, const QString& text, LabelDone done, int column)
{
    if (!tree || !item || column < 0 || column >= std::max(1, tree->columnCount()))
        return false;
    CloseLabelEditor(tree, true);
    tree->scrollToItem(item);
    QRect r = tree->visualItemRect(item);
    if (column > 0)
    {
        // A sub-item's editor covers its own cell.
        r.setLeft(tree->header()->sectionViewportPosition(column));
        r.setWidth(tree->columnWidth(column));
    }
    else if (tree->columnCount() > 1)
        r.setWidth(tree->columnWidth(0) - (r.left() - tree->header()->sectionViewportPosition(0)));
    if (r.width() < 40)
        r.setWidth(std::max(40, tree->viewport()->width() - r.left()));
    auto* edit = new QLineEdit(tree->viewport());
    edit->setObjectName(kEditorName);
    edit->setFont(tree->font());
    edit->setText(text);
    edit->selectAll();
    edit->setGeometry(r);
    new LabelEditor(tree, edit, std::move(done));
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void CloseLabelEditor(QTreeWidget* tree, bool keep)
{
    if (LabelEditor* e = EditorOf(tree))
        e->Finish(keep);
}

bool LabelEditorOpen(QTreeWidget* tree)
{
    return EditorOf(tree) != nullptr;
}

void WatchLabelInput(QTreeWidget* tree, std::function<bool()> enabled, std::function<void(QTreeWidgetItem*)> begin)
{
    if (tree)
        new LabelInputWatch(tree, std::move(enabled), std::move(begin));
}
} // namespace quarnet::afx::controls
