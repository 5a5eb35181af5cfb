#pragma once
// Helpers shared by the common controls' implementation files. Private to platform/afx.

#include "afx/CommonControls.h"
#include "afx/WndImpl.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <QtWidgets/QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quarnet::afx::controls
{
using quarnet::afx::detail::Lookup;
using quarnet::afx::detail::WindowRecord;

inline QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString());
}

inline QString Q(LPCTSTR s)
{
    return QString::fromUtf8(s ? s : "");
}

inline CString C(const QString& s)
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

// The item data role of list box items and tree items.
constexpr int kDataRole = Qt::UserRole + 1;

// An image of an image list as Qt shows it; a null icon when the list or the image is gone.
QIcon ImageIcon(HIMAGELIST list, int image);
bool ImageListAlive(HIMAGELIST list);

// The Qt tree that shows a list view or a tree view.
inline QTreeWidget* TreeOf(HWND h)
{
    return WidgetAs<QTreeWidget>(h);
}

// A control's member functions used for a message sent to its handle, whatever C++ object (if any) is
// attached to the window: the functions only use the handle.
template <class C> struct Over : C
{
    explicit Over(HWND h) { this->m_hWnd = h; }
    ~Over() { this->m_hWnd = nullptr; }
    Over(const Over&) = delete;
    Over& operator=(const Over&) = delete;
};

// Label editing of list and tree views. The editor is a line edit over the item's first column; Enter or the
// focus leaving ends it with the text, Escape with none. `done` runs once, after the editor is gone from the
// keyboard, and may change or destroy the control.
using LabelDone = std::function<void(std::optional<QString> text)>;
bool OpenLabelEditor(QTreeWidget* tree, QTreeWidgetItem* item, const QString& text, LabelDone done, int column = 0);
// Ends an edit in progress on the tree: with its text (keep) or as Escape would.
void CloseLabelEditor(QTreeWidget* tree, bool keep);
bool LabelEditorOpen(QTreeWidget* tree);
// Starts editing from the user's input on the tree: F2 on the current item, or a second slow click on the
// item that was already current and selected. `begin` gets the item and opens the editor.
void WatchLabelInput(QTreeWidget* tree, std::function<bool()> enabled, std::function<void(QTreeWidgetItem*)> begin);

// Registration of the classes of each control family (each file registers its own at load).
bool RegisterListBoxClass();
bool RegisterListViewClass();
bool RegisterTreeViewClass();
} // namespace quarnet::afx::controls
