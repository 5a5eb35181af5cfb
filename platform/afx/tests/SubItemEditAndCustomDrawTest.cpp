// Editing a report cell of a list control in place (the label editor over a sub-item), and tree
// views asking their parent for item colours (NM_CUSTOMDRAW), driven through Qt's own input on the
// real widgets.
#include "afx/CommonControls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
// CellHost's message map tells the two controls apart by these ids, so they must stay different;
// IDC_COLOURED follows as 2202.
enum : UINT
{
    IDC_CELLS = 2201,
    IDC_COLOURED,
};

// Parent window that records what its child controls report. Its handlers also steer the controls,
// because the value stored through r is the answer the control acts on.
class CellHost : public CWnd
{
public:
    struct Edit
    {
        std::string code;
        int item;
        int subItem;
        // Empty when the control passed a null pszText, which is how a cancelled edit is told from
        // one that ended with an empty string.
        std::optional<std::string> text;
    };
    std::vector<Edit> log;
    std::vector<DWORD> stages;
    std::vector<DWORD_PTR> painted;
    HTREEITEM red = nullptr;

    // FALSE lets the edit go on; TRUE would refuse it and no editor would appear.
    void OnBegin(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        log.push_back({"begin", di->item.iItem, di->item.iSubItem, std::string(di->item.pszText)});
        *r = FALSE;
    }
    // TRUE accepts the typed text, so the control stores it in the cell; FALSE would leave the old
    // text there.
    void OnEnd(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        log.push_back({"end", di->item.iItem, di->item.iSubItem,
                       di->item.pszText ? std::optional<std::string>(di->item.pszText) : std::nullopt});
        *r = TRUE;
    }
    // Custom drawing is a dialogue: the control first asks once for the whole paint, and reports
    // single items only if that answer is CDRF_NOTIFYITEMDRAW. Without it painted would stay empty
    // and no colour could be set.
    void OnCustomDraw(NMHDR* hdr, LRESULT* r)
    {
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
        stages.push_back(draw->nmcd.dwDrawStage);
        *r = CDRF_DODEFAULT;
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            *r = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            painted.push_back(draw->nmcd.dwItemSpec);
            // For a tree, dwItemSpec carries the item handle. The colour goes back through the
            // notification structure itself, not through r.
            if (reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec) == red)
                draw->clrText = RGB(255, 0, 0);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CellHost, CWnd)
ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_CELLS, OnBegin)
ON_NOTIFY(LVN_ENDLABELEDIT, IDC_CELLS, OnEnd)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_COLOURED, OnCustomDraw)
END_MESSAGE_MAP()

struct CellsAndColours : ::testing::Test
{
    // Declared before host so that it is constructed first and destroyed last.
    CWinApp app{"afxcells"};
    CellHost host;
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
    }
    // The window goes while app still exists; the check skips a window that is already gone.
    void TearDown() override
    {
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
    }
    static QTreeWidget* View(CWnd& w)
    {
        return qobject_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(w.GetSafeHwnd()));
    }
};
} // namespace

TEST_F(CellsAndColours, ASubItemIsEditedOverItsOwnCell)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &host, IDC_CELLS));
    for (int c = 0; c < 3; ++c)
        list.InsertColumn(c, "", LVCFMT_LEFT, 80);
    list.InsertItem(0, "a");
    list.InsertItem(1, "b");
    list.SetItemText(1, 2, "old");
    quarnet::afx::PumpPending();

    ASSERT_TRUE(list.EditSubItem(1, 2));
    QTreeWidget* view = View(list);
    // The editor is a child of the viewport, so its geometry is in viewport coordinates, the same
    // ones sectionViewportPosition uses.
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "old");
    EXPECT_EQ(editor->geometry().left(), view->header()->sectionViewportPosition(2));
    EXPECT_EQ(editor->geometry().width(), view->columnWidth(2));
    // The typed letters must replace the old text: the result expected below is "new", whereas an
    // editor that opened with the cursor at the end would give "oldnew".
    QTest::keyClicks(editor, "new");
    QTest::keyClick(editor, Qt::Key_Return);
    quarnet::afx::PumpPending();

    // An ASSERT, since the lines below index the log and must not run on a shorter one.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].code, "begin");
    EXPECT_EQ(host.log[0].subItem, 2);
    EXPECT_EQ(host.log[1].code, "end");
    EXPECT_EQ(host.log[1].item, 1);
    EXPECT_EQ(host.log[1].subItem, 2);
    EXPECT_EQ(host.log[1].text, "new");
    EXPECT_EQ(list.GetItemText(1, 2), "new");
    EXPECT_EQ(list.GetItemText(1, 0), "b") << "the row's label stays";
    EXPECT_EQ(view->topLevelItem(1)->text(2), "new");

    // Valid columns are 0 to 2 and valid rows 0 to 1, so each of these calls is out of range in
    // one direction.
    EXPECT_FALSE(list.EditSubItem(1, 3)) << "no such column";
    EXPECT_FALSE(list.EditSubItem(4, 1)) << "no such row";
    EXPECT_FALSE(list.EditSubItem(0, -1));
}

TEST_F(CellsAndColours, TheTreeAsksItsParentForEveryItemsTextColour)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &host, IDC_COLOURED));
    const HTREEITEM plain = tree.InsertItem("WWWWWWWW plain");
    host.red = tree.InsertItem("WWWWWWWW red");
    quarnet::afx::PumpPending();
    // grab renders the widget, so the tree paints and sends its custom draw notifications during
    // this call.
    const QImage picture = View(tree)->grab().toImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            const QColor c = picture.pixelColor(x, y);
            // The comparison adds 0 or 1. Smoothed glyph edges blend with the background and may
            // miss these limits, so the test asks for a modest number of pixels rather than an
            // exact one.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 20);
    EXPECT_NE(std::find(host.stages.begin(), host.stages.end(), DWORD(CDDS_PREPAINT)), host.stages.end());
    // The uncoloured item must be reported too, which shows that the tree asks about items whose
    // colour the parent leaves alone.
    EXPECT_NE(std::find(host.painted.begin(), host.painted.end(), reinterpret_cast<DWORD_PTR>(plain)),
              host.painted.end());
    EXPECT_NE(std::find(host.painted.begin(), host.painted.end(), reinterpret_cast<DWORD_PTR>(host.red)),
              host.painted.end());
}
