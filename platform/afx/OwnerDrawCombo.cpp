// Owner-drawn combo boxes (CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE): the parent measures the items
// (WM_MEASUREITEM) and draws them (WM_DRAWITEM, ODT_COMBOBOX) into an image of the item's size that
// Qt then shows, both in the open list and, with ODS_COMBOBOXEDIT, in the closed box.
#include "afx/Controls.h"
#include "afx/WndImpl.h"
#include "gdi/ScreenSurface.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

using namespace quarnet::afx::detail;

namespace
{
ULONG_PTR ItemData(const QComboBox* combo, int item)
{
    return item >= 0 && item < combo->count() ? static_cast<ULONG_PTR>(combo->itemData(item).toLongLong()) : 0;
}

// To the parent, which hands it back to the control when it does not answer it itself.
void Deliver(HWND control, UINT message, LPARAM lParam)
{
    WindowRecord* rec = Lookup(control);
    if (!rec)
        return;
    if (const HWND parent = ::GetParent(control))
        ::SendMessage(parent, message, rec->id, lParam);
    else if (CWnd* self = CWnd::FromHandlePermanent(control))
    {
        LRESULT r = 0;
        self->OnChildNotify(message, rec->id, lParam, &r);
    }
}

// The parent draws item `item` (-1: none) into rectangle r of the painter's device.
void DrawItem(HWND control, QPainter* painter, const QRect& r, int item, UINT state, const QColor& base)
{
    WindowRecord* rec = Lookup(control);
    auto* combo = rec ? qobject_cast<QComboBox*>(rec->widget) : nullptr;
    quarnet::gdi::ScreenSurface surface;
    if (!combo || r.isEmpty() || !surface.Resize(r.width(), r.height()))
        return;
    HDC dc = surface.CreateDC(RECT{0, 0, r.width(), r.height()});
    if (!dc)
        return;
    ::SetViewportOrgEx(dc, -r.left(), -r.top(), nullptr);
    if (rec->font)
        ::SelectObject(dc, rec->font);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = rec->id;
    dis.itemID = static_cast<UINT>(item);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = control;
    dis.hDC = dc;
    dis.rcItem = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    dis.itemData = ItemData(combo, item);
    // Blank first, as the erased background the program would find on Windows.
    ::SetBkColor(dc, RGB(base.red(), base.green(), base.blue()));
    ::ExtTextOut(dc, 0, 0, ETO_OPAQUE, &dis.rcItem, "", 0, nullptr);
    Deliver(control, WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis));
    ::DeleteDC(dc);
    painter->drawImage(r.topLeft(), QImage(reinterpret_cast<const uchar*>(surface.PresentBits()), surface.Width(),
                                           surface.Height(), surface.Stride(), QImage::Format_RGB32));
}

int Measure(HWND control, int item, int width, int height)
{
    WindowRecord* rec = Lookup(control);
    auto* combo = rec ? qobject_cast<QComboBox*>(rec->widget) : nullptr;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = rec ? rec->id : 0;
    mis.itemID = static_cast<UINT>(item);
    mis.itemWidth = static_cast<UINT>(std::max(0, width));
    mis.itemHeight = static_cast<UINT>(std::max(1, height));
    mis.itemData = combo ? ItemData(combo, item) : 0;
    Deliver(control, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&mis));
    // A height of nothing or of more than a screen would make the list useless; keep it sane.
    return static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 4096));
}

class OwnerDrawComboDelegate : public QStyledItemDelegate
{
public:
    OwnerDrawComboDelegate(HWND control, bool variable, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control), m_variable(variable)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        if (!m_variable)
        {
            if (m_fixedHeight < 0)
                m_fixedHeight = Measure(m_control, -1, base.width(), base.height());
            return QSize(base.width(), m_fixedHeight);
        }
        return QSize(base.width(), Measure(m_control, index.row(), base.width(), base.height()));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        UINT state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus)
            state |= ODS_FOCUS;
        if (!(option.state & QStyle::State_Enabled))
            state |= ODS_DISABLED;
        DrawItem(m_control, painter, option.rect, index.row(), state, option.palette.color(QPalette::Base));
    }

private:
    HWND m_control;
    bool m_variable;
    mutable int m_fixedHeight = -1;
};

// The closed box: the frame and arrow of the style, the current item drawn by the parent.
class OwnerDrawComboBox : public QComboBox
{
public:
    OwnerDrawComboBox(HWND control, QWidget* parent) : QComboBox(parent), m_control(control) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        UINT state = ODS_COMBOBOXEDIT;
        if (hasFocus())
            state |= ODS_SELECTED | ODS_FOCUS;
        if (!isEnabled())
            state |= ODS_DISABLED;
        DrawItem(m_control, &painter, field, currentIndex(), state, palette().color(QPalette::Base));
    }

private:
    HWND m_control;
};
} // namespace

namespace quarnet::afx::detail
{
QComboBox* NewOwnerDrawnCombo(WindowRecord& rec, QWidget* parent)
{
    auto* combo = new OwnerDrawComboBox(rec.hwnd, parent);
    combo->setItemDelegate(new OwnerDrawComboDelegate(rec.hwnd, (rec.style & CBS_OWNERDRAWVARIABLE) != 0, combo));
    return combo;
}
} // namespace quarnet::afx::detail
