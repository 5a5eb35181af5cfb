// Owner-drawn combo boxes: the parent measures and draws every item, the closed box's too, and an
// added value is the item's data when the box keeps no strings.
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Gives a combo box numbers instead of strings and follows them to its parent window, which keeps
// a copy of each measure and draw request and paints a colour chosen by the item's data. The
// closed box is checked through a grab of its widget, the list by having the item delegate paint
// one row into an image. In both, the recorded structure and a pixel must agree.
constexpr UINT kCombo = 301;

class Painter : public CWnd
{
public:
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<MEASUREITEMSTRUCT> measured;

    // The opaque, empty text output fills rcItem with the background colour, so a single pixel
    // tells which data was drawn.
    void OnDrawItem(int, LPDRAWITEMSTRUCT dis)
    {
        drawn.push_back(*dis);
        // Each item in a colour of its data: 1 red, else blue.
        ::SetBkColor(dis->hDC, dis->itemData == 1 ? RGB(255, 0, 0) : RGB(0, 0, 255));
        ::ExtTextOut(dis->hDC, 0, 0, ETO_OPAQUE, &dis->rcItem, "", 0, nullptr);
    }
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis)
    {
        // Copied before the height is set, so the record holds the request as it came in.
        measured.push_back(*mis);
        mis->itemHeight = 21;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Painter, CWnd)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()
} // namespace

TEST(OwnerDrawCombo, TheParentMeasuresAndDrawsItemsThatHoldTheirValues)
{
    CWinApp app{"afxownerdraw"};
    Painter host;
    ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    CComboBox combo;
    // Without CBS_HASSTRINGS the pointer given to AddString is kept as a value; 1 and 2048 are not
    // readable addresses.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, RECT{10, 10, 160, 120},
                             &host, kCombo));
    EXPECT_EQ(0, combo.AddString(reinterpret_cast<LPCTSTR>(static_cast<UINT_PTR>(1))));
    EXPECT_EQ(1, combo.AddString(reinterpret_cast<LPCTSTR>(static_cast<UINT_PTR>(2048))));
    EXPECT_EQ(1u, combo.GetItemData(0));
    EXPECT_EQ(2048u, combo.GetItemData(1));
    CString text;
    combo.GetLBText(1, text);
    EXPECT_EQ(CString(), text) << "no strings are kept";
    combo.SetCurSel(0);

    // The closed box shows item 0 as its parent drew it.
    auto* widget = qobject_cast<QComboBox*>(quarnet::afx::detail::WidgetOf(combo.m_hWnd));
    ASSERT_NE(nullptr, widget);
    const QImage closed = widget->grab().toImage();
    ASSERT_FALSE(host.drawn.empty());
    // Refers into the vector, so it must not be used once drawn is cleared below.
    const DRAWITEMSTRUCT& box = host.drawn.back();
    EXPECT_EQ(static_cast<UINT>(ODT_COMBOBOX), box.CtlType);
    EXPECT_EQ(kCombo, box.CtlID);
    EXPECT_EQ(0u, box.itemID);
    EXPECT_EQ(1u, box.itemData);
    // Tested as a bit, since other state flags may be set with it.
    EXPECT_TRUE(box.itemState & ODS_COMBOBOXEDIT);
    const QPoint inside((box.rcItem.left + box.rcItem.right) / 2, (box.rcItem.top + box.rcItem.bottom) / 2);
    // Forcing the alpha byte to 0xFF leaves only the colour to compare with qRgb, which is opaque.
    EXPECT_EQ(qRgb(255, 0, 0), closed.pixel(inside) | 0xFF000000u);

    // The open list's items are measured by the parent and drawn with their data.
    host.drawn.clear();
    QAbstractItemView* view = widget->view();
    view->resize(150, 60);
    // 21 is the height OnMeasureItem gave.
    EXPECT_EQ(21, view->sizeHintForRow(1));
    ASSERT_FALSE(host.measured.empty());
    EXPECT_EQ(static_cast<UINT>(ODT_COMBOBOX), host.measured.front().CtlType);
    QImage row(150, 21, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = QRect(0, 0, 150, 21);
        option.state = QStyle::State_Enabled | QStyle::State_Selected;
        widget->itemDelegate()->paint(&painter, option, widget->model()->index(1, 0));
    }
    ASSERT_EQ(1u, host.drawn.size());
    EXPECT_EQ(1u, host.drawn[0].itemID);
    EXPECT_EQ(2048u, host.drawn[0].itemData);
    EXPECT_EQ(static_cast<UINT>(ODS_SELECTED), host.drawn[0].itemState);
    EXPECT_EQ(qRgb(0, 0, 255), row.pixel(75, 10) | 0xFF000000u);
    combo.DestroyWindow();
    host.DestroyWindow();
}
