// The list, tree, slider, progress and tab controls with their notifications; scripted common dialogs; the
// clipboard with text and a registered format.
#include "afx/Controls.h"
#include "afx/Clipboard.h"
#include "afx/CommonControls.h"
#include "afx/CommonDialogs.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "com/HGlobal.h"
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>

#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// The ids run on from 2001 in this order. The message map below ties handlers to the list, tree,
// list box and tab ids, so a control created with another id is not heard there.
enum : UINT
{
    IDC_LIST = 2001,
    IDC_TREE,
    IDC_BOX,
    IDC_SLIDER,
    IDC_TAB,
    IDC_SCROLL,
};

// Parent window for the controls under test. Its handlers turn what the controls report into short
// texts in one log, so a test can compare both which notifications came and in what order; an
// empty log proves that a change was made silently.
class Host : public CWnd
{
public:
    std::vector<std::string> log;
    // Passed on as the answer to the tab control's question before a change; a value other than
    // zero refuses the change.
    BOOL refuseTab = FALSE;
    // The header is the first member of the larger structure, so the cast gives access to the
    // rest. It holds only because the map sends just LVN_ITEMCHANGED here. A change whose new
    // state lacks the selected bit is logged as "off".
    void OnItemChanged(NMHDR* hdr, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        log.push_back("item " + std::to_string(nm->iItem) + (nm->uNewState & LVIS_SELECTED ? " on" : " off"));
        *r = 0;
    }
    void OnTreeSel(NMHDR* hdr, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
        log.push_back("tree " + std::to_string(nm->itemNew.lParam));
        *r = 0;
    }
    void OnTabChanging(NMHDR*, LRESULT* r) { *r = refuseTab; }
    void OnTabChange(NMHDR*, LRESULT* r)
    {
        log.push_back("tab");
        *r = 0;
    }
    void OnBoxSel() { log.push_back("box"); }
    void OnBoxCheck() { log.push_back("check"); }
    void OnHScroll(UINT code, UINT pos, CScrollBar*)
    {
        log.push_back("scroll " + std::to_string(code) + " " + std::to_string(pos));
    }
    // Where the host puts a scroll bar the user moved (none: it leaves it).
    int scrollTo = -1;
    // The position in the message has only 16 bits, so the full one is asked from the bar itself.
    // Both go into the log to show the difference.
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar)
    {
        SCROLLINFO info;
        ASSERT_TRUE(bar && bar->GetScrollInfo(&info, SIF_TRACKPOS));
        log.push_back("vscroll " + std::to_string(code) + " " + std::to_string(pos) + " track " +
                      std::to_string(info.nTrackPos));
        // Moves the bar while its message is still being handled, the way a scrolling window
        // answers. A negative value means the bar is left alone.
        if (scrollTo >= 0)
            bar->SetScrollPos(scrollTo);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Host, CWnd)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIST, OnItemChanged)
ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnTreeSel)
ON_NOTIFY(TCN_SELCHANGING, IDC_TAB, OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, IDC_TAB, OnTabChange)
ON_LBN_SELCHANGE(IDC_BOX, OnBoxSel)
ON_CONTROL(CLBN_CHKCHANGE, IDC_BOX, OnBoxCheck)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

struct ControlsFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the program object exists for
    // as long as the host does.
    CWinApp app{"afxcontrols"};
    Host host;
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0));
    }
    // The window goes while the Host object is still whole, so messages sent during its
    // destruction still find their handlers.
    void TearDown() override { host.DestroyWindow(); }
};

// Rows are inserted out of order on purpose: b, then a before it, then c at 99, which becomes row
// 2. The rows are then a, b, c, and the later checks count on that.
TEST_F(ControlsFixture, ListControlKeepsRowsAndTellsSelectionChanges)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT | LVS_SINGLESEL, RECT{0, 0, 200, 100}, &host, IDC_LIST));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(list.InsertColumn(1, "Value", LVCFMT_RIGHT, 60), 1);
    EXPECT_EQ(list.InsertItem(0, "b"), 0);
    EXPECT_EQ(list.InsertItem(0, "a"), 0);
    EXPECT_EQ(list.InsertItem(99, "c"), 2) << "past the end appends";
    EXPECT_TRUE(list.SetItemText(1, 1, "2.5"));
    EXPECT_FALSE(list.SetItemText(1, 2, "x")) << "no such column";
    EXPECT_FALSE(list.SetItemText(7, 0, "x")) << "no such row";
    EXPECT_STREQ(list.GetItemText(1, 0).GetString(), "b");
    EXPECT_STREQ(list.GetItemText(1, 1).GetString(), "2.5");
    EXPECT_STREQ(list.GetItemText(9, 0).GetString(), "");
    list.SetItemData(2, 42);
    // The value stays attached to row c and is looked up again after a row above it is deleted.
    EXPECT_EQ(list.GetItemData(2), 42u);

    // Programmatic selection is told too; a single-selection list drops the old one first.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // The newly selected row is reported before the old one is reported as dropped. A handler that
    // reacts to "off" therefore already finds the new selection announced.
    EXPECT_EQ(host.log, (std::vector<std::string>{"item 0 on", "item 2 on", "item 0 off"}));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    // Starting at -1 searches from the first row, since the search begins after the given index.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetSelectionMark(), 2);
    // Row a goes and c moves from 2 to 1. Its selection and its value 42 must be found at the new
    // index.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "states move with their rows";
    EXPECT_EQ(list.GetItemData(1), 42u);
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ControlsFixture, ColumnsStretchedOverABorderlessListFitItsRows)
{
    // A list without a border has no frame inside its client area: columns that share the client
    // width between them fill the rows exactly, and the size the report asks for is the window's.
    for (const DWORD border : {DWORD{0}, DWORD{WS_BORDER}})
    {
        CListCtrl list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | border, RECT{0, 0, 238, 200}, &host, IDC_LIST));
        CRect client;
        list.GetClientRect(&client);
        // The second column takes what the first leaves, not 55 percent, so rounding cannot lose a
        // pixel. For a client width of 238 the first gets 10710 / 100 = 107 and the second 131.
        list.InsertColumn(0, "Property", LVCFMT_LEFT, client.Width() * 45 / 100);
        list.InsertColumn(1, "Value", LVCFMT_LEFT, client.Width() - client.Width() * 45 / 100);
        for (int row = 0; row < 3; ++row)
            list.InsertItem(row, "row");
        host.ShowWindow(SW_SHOWNA);
        // The widget is laid out only when pending events run; before that the scroll bar's
        // visibility would say nothing.
        quarnet::afx::PumpPending();
        auto* tree = static_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.m_hWnd));
        ASSERT_NE(tree, nullptr);
        // A client width reported even slightly larger than the room for the rows would make the
        // columns overflow and bring up this bar.
        EXPECT_FALSE(tree->horizontalScrollBar()->isVisible()) << border;
        CRect window;
        list.GetWindowRect(&window);
        // Asks for the size needed by 3 rows, with -1 and -1 in place of a proposed width and
        // height. The low word of the answer is the width, compared with the whole window, border
        // included.
        const LRESULT asked = list.SendMessage(LVM_APPROXIMATEVIEWRECT, 3, MAKELPARAM(-1, -1));
        EXPECT_EQ(static_cast<int>(LOWORD(asked)), window.Width()) << border;
        // The next round creates another list with the same id, so this one has to go first.
        list.DestroyWindow();
    }
}

// A text is measured in the font the list draws it in, also after the list was given another one.
TEST_F(ControlsFixture, AListMeasuresTextsInTheFontItDrawsThemIn)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 200, 100}, &host, IDC_LIST));
    const auto* tree = static_cast<const QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.m_hWnd));
    ASSERT_NE(tree, nullptr);
    const char* text = "Substation B transformer bay 3 north side.irsu";
    // The expected width is taken from the widget's own font, which the rows are drawn with, not
    // from a fixed number that would depend on the installed fonts.
    const int drawn = QFontMetrics(tree->font()).horizontalAdvance(QString::fromUtf8(text));
    // Guards the comparison below: without usable font metrics both sides could agree on a
    // meaningless small value.
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(list.GetStringWidth(text), drawn);
    CFont large;
    // The size is given in tenths of a point, so this is a 20 point font.
    ASSERT_TRUE(large.CreatePointFont(200, "Arial"));
    list.SetFont(&large);
    // The widget's font is read again, because SetFont must have changed it. The next check, wider
    // than before, rules out that both sides still use the old font.
    EXPECT_EQ(list.GetStringWidth(text), QFontMetrics(tree->font()).horizontalAdvance(QString::fromUtf8(text)));
    EXPECT_GT(list.GetStringWidth(text), drawn);
    EXPECT_EQ(list.GetStringWidth(""), 0);
    list.DestroyWindow();
}

TEST_F(ControlsFixture, AnAutoSizedColumnFitsItsWidestCellAsDrawn)
{
    // The widest text by its letters' advances is not always the widest cell: every row's cell,
    // picture and margins included, fits the column.
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 160}, &host, IDC_LIST));
    CImageList pictures;
    // No picture is added. Only the size matters here: a cell that names a picture must leave room
    // for 48 pixels.
    ASSERT_TRUE(pictures.Create(48, 48, ILC_COLOR32, 0, 1));
    list.SetImageList(&pictures, LVSIL_SMALL);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 40);
    // The texts differ in length and in letter width, so the longest by count need not be the
    // widest. Each names picture 0.
    for (const char* name : {"IR_0001.irsu", "Transformer bay 3 north IR_0001.irsu", "WWWWWWWWWWWWWWWWWWWWWWW", "iiii"})
        list.InsertItem(list.GetItemCount(), name, 0);
    // The column starts at 40 pixels, too narrow for the picture alone, so the checks below cannot
    // pass unless this call widens it.
    ASSERT_TRUE(list.SetColumnWidth(0, LVSCW_AUTOSIZE));
    auto* tree = static_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.m_hWnd));
    ASSERT_NE(tree, nullptr);
    int widest = 0;
    // Asks the widget for the size of each cell as its item painting counts it, and keeps the
    // largest. The column must match this number exactly.
    for (int row = 0; row < list.GetItemCount(); ++row)
        widest = std::max(widest, tree->sizeHintForIndex(tree->model()->index(row, 0)).width());
    // Picture and text alone are not enough; the strict comparison demands that margins come on
    // top.
    EXPECT_GT(widest, 48 + QFontMetrics(tree->font()).horizontalAdvance("WWWWWWWWWWWWWWWWWWWWWWW"));
    EXPECT_EQ(list.GetColumnWidth(0), widest);
}

TEST_F(ControlsFixture, ListCellsPaintAsTheToolkitPaintsThem)
{
    // The list keeps its cells' text layouts between paints; what it paints must stay what the
    // toolkit's own item painting gives, for every alignment, selected rows, texts too wide for
    // their cell, empty cells, and after texts and widths change under the kept layouts.
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 360, 160}, &host, IDC_LIST));
    list.InsertColumn(0, "Property", LVCFMT_LEFT, 110);
    list.InsertColumn(1, "Value", LVCFMT_RIGHT, 120);
    list.InsertColumn(2, "Unit", LVCFMT_CENTER, 90);
    // The degree sign is written as two bytes, and the literal is closed before the C. Otherwise
    // the compiler would read C as a further hexadecimal digit of the escape. The rows cover plain
    // texts, non-ASCII texts, empty cells and texts wider than their columns.
    const char* const rows[][3] = {{"System", "FLIR T640", "-"},
                                   {"Calib. range",
                                    "-40.0 \xc2\xb0"
                                    "C - 2000.0 \xc2\xb0"
                                    "C",
                                    "\xc2\xb0"
                                    "C"},
                                   {"", "0.95", ""},
                                   {"A property name much wider than its column", "1", "a unit wider than its column"},
                                   {"Image size", "640x480", "px"}};
    for (int row = 0; row < 5; ++row)
    {
        list.InsertItem(row, rows[row][0]);
        list.SetItemText(row, 1, rows[row][1]);
        list.SetItemText(row, 2, rows[row][2]);
    }
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    host.ShowWindow(SW_SHOWNA);
    quarnet::afx::PumpPending();
    auto* tree = static_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.m_hWnd));
    ASSERT_NE(tree, nullptr);
    // Kept so that it can be put back. The widget does not take ownership of a delegate, so the
    // local one must not stay installed when the test ends.
    QAbstractItemDelegate* own = tree->itemDelegate();
    QStyledItemDelegate toolkit;
    // Paints the same state twice, once with the list's own delegate and once with the toolkit's,
    // and compares the pictures pixel by pixel. Restoring the own delegate at once lets the next
    // call start from the list's normal state.
    const auto compare = [&](const char* when)
    {
        const QImage ours = tree->viewport()->grab().toImage();
        tree->setItemDelegate(&toolkit);
        const QImage theirs = tree->viewport()->grab().toImage();
        tree->setItemDelegate(own);
        // Two null pictures would compare equal and hide a failed grab.
        ASSERT_FALSE(ours.isNull());
        EXPECT_TRUE(ours == theirs) << when;
    };
    compare("first paint");
    // Nothing changed since the first comparison, so this round covers painting from layouts that
    // already exist.
    compare("painted again from the kept layouts");
    // One text changes in each of two columns, and the selection moves from row 1 to row 4. A
    // layout kept for the old text, or for the old selection colours, would show up in the
    // comparison.
    list.SetItemText(0, 1, "FLIR T650sc");
    list.SetItemText(4, 0, "Size");
    list.SetItemState(1, 0, LVIS_SELECTED);
    list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    compare("texts and the selection changed");
    // One column shrinks from 120 to 60 and one grows from 110 to 200, so texts that fitted must
    // be cut and cut ones get more room.
    list.SetColumnWidth(1, 60);
    list.SetColumnWidth(0, 200);
    compare("columns resized");
    list.DestroyWindow();
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Only counts. The result of the base class is passed on, so the paint still reaches the
    // widget.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, e);
    }
};

TEST_F(ControlsFixture, ARefilledListOrTreeIsPaintedOnceWithItsNewRows)
{
    // A list or tree emptied and filled again (every new file refills the information panes) is
    // painted once when the queue is next looked at, with its new rows laid out: not first with
    // the rows it had and again once they are laid out, nor left as it was until a later timer.
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 238, 280}, &host, IDC_LIST));
    list.InsertColumn(0, "Property", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Value", LVCFMT_LEFT, 138);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{240, 0, 400, 280}, &host, IDC_TREE));
    host.ShowWindow(SW_SHOWNA);
    quarnet::afx::PumpPending();

    // The first round fills empty controls with 12 rows; the second replaces those 12 with 17.
    // Only the second can show a stray paint of old rows.
    for (int round = 0; round < 2; ++round)
    {
        auto* listWidget = static_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(list.m_hWnd));
        auto* treeWidget = static_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(tree.m_hWnd));
        ASSERT_TRUE(listWidget && treeWidget);
        // New counters for each round, so every count starts at 0. They watch the viewports,
        // because the rows and the header are painted there and not on the outer widgets.
        PaintCounter listPaints, headerPaints, treePaints;
        listWidget->viewport()->installEventFilter(&listPaints);
        listWidget->header()->viewport()->installEventFilter(&headerPaints);
        treeWidget->viewport()->installEventFilter(&treePaints);

        list.DeleteAllItems();
        tree.DeleteAllItems();
        const int rows = 12 + round * 5;
        for (int row = 0; row < rows; ++row)
        {
            const CString text = CString("row ") + std::to_string(row).c_str();
            list.InsertItem(row, text);
            list.SetItemText(row, 1, "value");
            tree.InsertItem(text);
        }
        // The window around them is laid out and shown anew too, as when a new file's window is made.
        list.MoveWindow(0, 0, 230 + round * 8, 280);
        // The width differs in each round, 90 and then 96, so the header has a real change to
        // paint. Together with the move and the two Invalidate calls this gives several reasons to
        // paint, which must end in one paint.
        list.SetColumnWidth(0, 90 + round * 6);
        list.Invalidate();
        tree.Invalidate();
        // All the changes above are followed by this single look at the queue. A second call would
        // hide a paint that came too late.
        quarnet::afx::PumpPending();
        EXPECT_EQ(listPaints.paints, 1) << round;
        EXPECT_EQ(headerPaints.paints, 1) << round;
        EXPECT_EQ(treePaints.paints, 1) << round;
        // What was painted is the new rows, laid out.
        EXPECT_EQ(listWidget->topLevelItemCount(), rows);
        // The last row is the one to ask: an item that has not been laid out has an empty
        // rectangle.
        EXPECT_FALSE(listWidget->visualItemRect(listWidget->topLevelItem(rows - 1)).isEmpty());
        EXPECT_FALSE(treeWidget->visualItemRect(treeWidget->topLevelItem(rows - 1)).isEmpty());
        // The filters come off before the counters leave their scope at the end of the round.
        listWidget->viewport()->removeEventFilter(&listPaints);
        listWidget->header()->viewport()->removeEventFilter(&headerPaints);
        treeWidget->viewport()->removeEventFilter(&treePaints);
    }
}

// One control after another is changed by calls from the program, and the host's log shows which
// of these changes are told. Selecting a tree item is; checks and selections in the list box, the
// slider's position and the tab are not.
TEST_F(ControlsFixture, ListBoxesTreeSliderProgressAndTabs)
{
    CCheckListBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | LBS_NOTIFY | LBS_SORT, RECT{0, 0, 100, 100}, &host, IDC_BOX));
    box.AddString("zeta");
    box.AddString("alpha");
    // The order becomes alpha, Mu, zeta. Sorting by character codes would put the capital M first
    // and give 0.
    EXPECT_EQ(box.AddString("Mu"), 1) << "sorted without regard to case";
    CString text;
    box.GetText(2, text);
    EXPECT_STREQ(text.GetString(), "zeta");
    EXPECT_EQ(box.SetCurSel(5), LB_ERR);
    EXPECT_EQ(box.SetCurSel(1), 1);
    EXPECT_EQ(box.GetCurSel(), 1);
    box.SetCheck(0, BST_CHECKED);
    EXPECT_EQ(box.GetCheck(0), BST_CHECKED);
    EXPECT_EQ(box.GetCheck(9), LB_ERR);
    // The search starts at the first entry and ignores case, so "ZETA" finds "zeta" at 2.
    EXPECT_EQ(box.FindStringExact(-1, "ZETA"), 2);
    EXPECT_TRUE(host.log.empty()) << "the program's own changes are not the user's";

    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | TVS_HASBUTTONS, RECT{0, 0, 100, 100}, &host, IDC_TREE));
    HTREEITEM root = tree.InsertItem("root");
    HTREEITEM second = tree.InsertItem("second", root);
    // Inserted last but placed before "second", which the sibling check below depends on.
    HTREEITEM first = tree.InsertItem("first", root, TVI_FIRST);
    tree.SetItemData(first, 1);
    tree.SetItemData(second, 2);
    EXPECT_EQ(tree.GetChildItem(root), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), second);
    EXPECT_EQ(tree.GetParentItem(second), root);
    // The parent handle 999 names no item, so nothing is inserted. The count of 0 after the root
    // is deleted confirms that no stray item was left.
    EXPECT_EQ(tree.InsertItem("lost", reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(999))), nullptr);
    EXPECT_TRUE(tree.SelectItem(second));
    EXPECT_TRUE(tree.SelectItem(second)) << "selecting the selected item again tells nothing";
    // Deleting the root takes both children with it, the selected one included. The selection
    // becomes empty without a further notification: the log holds only "tree 2" from the first
    // SelectItem.
    EXPECT_TRUE(tree.DeleteItem(root));
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_FALSE(tree.SetItemText(first, "gone")) << "a deleted item's handle is no longer an item";
    EXPECT_EQ(host.log, std::vector<std::string>{"tree 2"});
    host.log.clear();

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD, RECT{0, 0, 100, 20}, &host, IDC_SLIDER));
    slider.SetRange(10, 20);
    slider.SetPos(50);
    EXPECT_EQ(slider.GetPos(), 20) << "clamped to the range";
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD, RECT{0, 0, 100, 20}, &host, 0));
    progress.SetRange32(0, 10);
    progress.SetStep(4);
    // StepIt returns the position before the step, hence 0, 4 and 8. The third step reaches 12,
    // which is 2 past the end at 10, so the bar goes on from 2.
    EXPECT_EQ(progress.StepIt(), 0);
    EXPECT_EQ(progress.StepIt(), 4);
    EXPECT_EQ(progress.StepIt(), 8);
    EXPECT_EQ(progress.GetPos(), 2) << "stepping past the end wraps";

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD, RECT{0, 0, 200, 150}, &host, IDC_TAB));
    tabs.InsertItem(0, "General");
    tabs.InsertItem(1, "Display");
    // The answer is the tab selected before, here 0, and -1 for an index without a tab.
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    EXPECT_EQ(tabs.SetCurSel(4), -1);
    CRect inner(0, 0, 200, 150);
    // FALSE turns the control's rectangle into the area left for the page below the tabs; TRUE
    // goes the other way. Feeding the first result into the second must give back the starting
    // rectangle.
    tabs.AdjustRect(FALSE, &inner);
    CRect outer = inner;
    tabs.AdjustRect(TRUE, &outer);
    EXPECT_TRUE(inner.top > 0 && inner.Height() < 150);
    EXPECT_EQ(outer, CRect(0, 0, 200, 150)) << "the two directions undo each other";
    EXPECT_TRUE(host.log.empty());
}

// MoveScrollBar stands in for the user. Each move is logged by the host, which may then place the
// bar itself through scrollTo, and the test compares the bar's final position with the messages
// sent on the way.
TEST_F(ControlsFixture, AScrollBarTellsItsParentTheUsersMovesAndStandsWhereTheParentPutsIt)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, RECT{380, 0, 397, 300}, &host, IDC_SCROLL));
    auto* widget = qobject_cast<QScrollBar*>(quarnet::afx::detail::WidgetOf(bar.m_hWnd));
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << "the keys stay with the window it scrolls";
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The highest position is 99999 - 1000 + 1 = 99000, so the 99500 asked for is cut to that. The
    // range and page are read back unchanged.
    info.nMax = 99999;
    info.nPage = 1000;
    info.nPos = 99500;
    bar.SetScrollInfo(&info);
    EXPECT_EQ(bar.GetScrollLimit(), 99000);
    EXPECT_EQ(bar.GetScrollPos(), 99000) << "the thumb ends where the last page begins";
    SCROLLINFO read;
    ASSERT_TRUE(bar.GetScrollInfo(&read, SIF_RANGE | SIF_PAGE));
    EXPECT_EQ(read.nMax, 99999);
    EXPECT_EQ(read.nPage, 1000u);

    // The parent hears each move; where it puts the bar, the bar stands.
    host.scrollTo = 500;
    // The page up starts at 99000 and proposes 98000, which the log shows as the track position.
    // The host then sets 500, and that is what stays.
    quarnet::afx::MoveScrollBar(bar.m_hWnd, SB_PAGEUP);
    EXPECT_EQ(bar.GetScrollPos(), 500);
    host.scrollTo = -1;
    quarnet::afx::MoveScrollBar(bar.m_hWnd, SB_BOTTOM);
    // A drag beyond 16 bits: the message carries the low bits, the bar the whole position.
    quarnet::afx::MoveScrollBar(bar.m_hWnd, SB_THUMBTRACK, 70000);
    EXPECT_EQ(bar.GetScrollPos(), 70000);
    // The first number is the scroll code: 2 page up, 7 bottom, 5 dragging, 4 released, 8 end. The
    // drag to 70000 produces the last three. Its 16-bit position is 70000 - 65536 = 4464, while
    // the track position keeps the full value; a window with a long range must read the latter.
    EXPECT_EQ(host.log, (std::vector<std::string>{"vscroll 2 0 track 98000", "vscroll 7 0 track 99000",
                                                  "vscroll 5 4464 track 70000", "vscroll 4 4464 track 70000",
                                                  "vscroll 8 0 track 70000"}));

    // A page larger than the range leaves nothing to scroll.
    info.fMask = SIF_RANGE | SIF_PAGE;
    // The mask leaves out the position, so the 99500 still in the structure is ignored. The range
    // of 100 units fits into one page of 200, which leaves 0 as the only position and disables the
    // bar.
    info.nMax = 99;
    info.nPage = 200;
    bar.SetScrollInfo(&info);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    EXPECT_FALSE(widget->isEnabled());
}

// The rectangle given to a drop-down combo includes the opened list. The window itself must stay
// one line high, both after creation and after a move that asks for 300 pixels.
TEST_F(ControlsFixture, DropDownComboIsOneLineHighWhateverHeightItIsGiven)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 110, 210}, &host, 77));
    RECT r;
    combo.GetWindowRect(&r);
    const int closed = r.bottom - r.top;
    EXPECT_GT(closed, 0);
    EXPECT_LT(closed, 60) << "the 200 pixels were the open list's";
    combo.MoveWindow(10, 10, 100, 300);
    EXPECT_LE(quarnet::afx::detail::WidgetOf(combo.m_hWnd)->height(), closed);
}

// A read-only edit (a path shown beside its browse button) stands on the window's face colour and
// takes no typing; an editable one looks like an input field. Turning either into the other turns its look.
TEST_F(ControlsFixture, AReadOnlyEditLooksReadOnlyAndAnEditableOneLikeAField)
{
    host.ShowWindow(SW_SHOW);
    CEdit path, width;
    ASSERT_TRUE(path.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, RECT{10, 10, 210, 34},
                            &host, 81));
    ASSERT_TRUE(width.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 40, 210, 64}, &host, 82));
    const QColor face = QApplication::palette().color(QPalette::Window);
    const QColor field = QApplication::palette().color(QPalette::Base);
    // With a palette that uses one colour for both, the checks below could not tell the two looks
    // apart.
    ASSERT_NE(face, field);
    // Takes one pixel 8 from the right edge at half height. That spot is clear of the border, and
    // the edits hold no text, so the pixel shows the background alone.
    const auto background = [](CEdit& edit)
    {
        const QImage picture = quarnet::afx::detail::WidgetOf(edit.m_hWnd)->grab().toImage();
        return picture.pixelColor(picture.width() - 8, picture.height() / 2);
    };
    EXPECT_EQ(face, background(path));
    EXPECT_EQ(field, background(width));

    // Swaps the two states by message after creation. The look has to follow the current state and
    // not the style the window was created with.
    path.SendMessage(EM_SETREADONLY, FALSE, 0);
    width.SendMessage(EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(field, background(path));
    EXPECT_EQ(face, background(width));
}

// A tracking tip shows only if it is active and has a text. The test goes through both conditions:
// active with empty text stays hidden, the text brings it up, and ending the tracking hides it
// again.
TEST_F(ControlsFixture, TrackingTipShowsItsTextAtTheTrackedPointOnlyWhileActive)
{
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&host));
    TOOLINFO info{};
    info.cbSize = sizeof(info);
    // The first flag says that uId holds a window handle. The others let the program show and
    // place the tip itself, with the point taken as given; without the last the check for 40 and
    // 50 would not hold.
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = host.m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(host.m_hWnd);
    info.lpszText = const_cast<LPSTR>("");
    ASSERT_TRUE(tip.AddTool(&info));
    EXPECT_EQ(tip.GetToolCount(), 1);
    // The answer is the former limit, and -1 stands for none.
    EXPECT_EQ(tip.SetMaxTipWidth(120), -1);
    EXPECT_EQ(tip.GetMaxTipWidth(), 120);
    QWidget* shown = quarnet::afx::detail::WidgetOf(tip.m_hWnd);
    ASSERT_NE(shown, nullptr);
    // A tracking tool leaves the window's own tooltip alone.
    EXPECT_TRUE(quarnet::afx::detail::WidgetOf(host.m_hWnd)->toolTip().isEmpty());

    // Empty text shows nothing even while tracked.
    tip.TrackActivate(&host, 0, TRUE);
    EXPECT_FALSE(shown->isVisible());
    tip.TrackPosition(40, 50);
    // The tip is already active, so setting the text is enough to show it. The line break is kept
    // as it is, and GetText returns it unchanged.
    tip.UpdateTipText("Spot 1\r\nT: 20.0", &host);
    EXPECT_TRUE(shown->isVisible());
    RECT r;
    tip.GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_LE(r.right - r.left, 120);
    CString text;
    tip.GetText(text, &host);
    EXPECT_EQ(text, "Spot 1\r\nT: 20.0");

    // A line longer than the maximum width is broken: the tip keeps the width and grows in height.
    const int twoLines = r.bottom - r.top;
    tip.UpdateTipText("a rather long line of words that cannot fit into one hundred and twenty pixels", &host);
    tip.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_GT(r.bottom - r.top, twoLines);

    tip.TrackActivate(&host, 0, FALSE);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(tip.IsTracking());
}

// All the answers are queued first and used up in order, so the sequence of DoModal calls below
// must match the queue: four file dialogs, the folder, the colour. Requests are numbered the same
// way, which makes the colour dialog number 5.
TEST(CommonDialogs, ScriptedFileFolderAndColourDialogs)
{
    CWinApp app("afxcommondlg");
    quarnet::test::ModalScript script;
    // The 2 is the filter the user is said to have chosen and comes back in nFilterIndex. The last
    // file dialog has no paths, which counts as cancelled.
    script.FileDialog({"/data/a.irsu", "/data/b.irsu"}, 2)
        .FileDialog({"/data/single.irsu", "/data/ignored.irsu"})
        .FileDialog({"/out/report"})
        .FileDialog({});
    quarnet::afx::ModalAnswer folder;
    folder.result = IDOK;
    folder.paths = {"/data/images"};
    script.Add(quarnet::afx::ModalKind::FolderDialog, folder);
    quarnet::afx::ModalAnswer colour;
    colour.result = IDOK;
    colour.color = RGB(10, 20, 30);
    script.Add(quarnet::afx::ModalKind::ColorDialog, colour);

    const char* filter = "Images (*.irsu)|*.irsu|All files (*.*)|*.*||";
    CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, filter);
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_STREQ(script.Requests()[0].filter.GetString(), filter);
    EXPECT_TRUE(script.Requests()[0].openFile);
    EXPECT_EQ(open.m_ofn.nFilterIndex, 2u);
    std::vector<CString> files;
    // GetNextPathName moves the position on and sets it to null after the last path, which ends
    // the loop.
    for (POSITION pos = open.GetStartPosition(); pos;)
        files.push_back(open.GetNextPathName(pos));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_STREQ(files[1].GetString(), "/data/b.irsu");
    EXPECT_STREQ(open.GetFileTitle().GetString(), "a");
    EXPECT_STREQ(open.GetFolderPath().GetString(), "/data");

    CFileDialog one(TRUE, nullptr, nullptr, 0, filter);
    ASSERT_EQ(one.DoModal(), IDOK);
    EXPECT_EQ(one.GetStartPosition() ? 1 : 0, 1);
    // The script offers two paths, but this dialog was made without OFN_ALLOWMULTISELECT. The
    // position must therefore be null after the first.
    POSITION pos = one.GetStartPosition();
    one.GetNextPathName(pos);
    EXPECT_EQ(pos, nullptr) << "one file unless several are allowed";

    CFileDialog save(FALSE, "pdf", "report", OFN_OVERWRITEPROMPT, "PDF (*.pdf)|*.pdf||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_FALSE(script.Requests()[2].openFile);
    EXPECT_STREQ(save.GetPathName().GetString(), "/out/report.pdf") << "the default extension is added";
    EXPECT_STREQ(save.GetFileExt().GetString(), "pdf");
    // The same dialog object is run again and takes the fourth answer. Cancelling clears the path
    // left from the first run, so a caller cannot pick up an old name by mistake.
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_STREQ(save.GetPathName().GetString(), "");

    CFolderPickerDialog picker("/data");
    ASSERT_EQ(picker.DoModal(), IDOK);
    EXPECT_STREQ(picker.GetPathName().GetString(), "/data/images");
    CColorDialog colours(RGB(255, 0, 0));
    ASSERT_EQ(colours.DoModal(), IDOK);
    EXPECT_EQ(colours.GetColor(), RGB(10, 20, 30));
    // The request holds the colour the dialog was opened with, while GetColor gives the chosen
    // one.
    EXPECT_EQ(script.Requests()[5].color, RGB(255, 0, 0));

    // Texts between bars are taken in pairs of name and patterns. "B" has nothing after its bar
    // and still counts as a filter; a text without bars gives none.
    const auto parsed = CFileDialog::ParseFilter("A|*.a;*.b|B|");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_STREQ(parsed[0].second.GetString(), "*.a;*.b");
    EXPECT_TRUE(CFileDialog::ParseFilter("no bars").empty());
}

TEST(CommonDialogs, AFiltersPatternsAreListedOnce)
{
    // Patterns already named in the text are not added a second time, only written with spaces
    // instead of semicolons. A name without them, as in the third case, gets them appended in
    // parentheses.
    const struct
    {
        const char* filter;
        const char* label;
    } cases[] = {
        {"PNG Files (*.png)|*.png||", "PNG Files (*.png)"},
        {"Pictures (*.png;*.jpg)|*.png;*.jpg||", "Pictures (*.png *.jpg)"},
        {"Pictures|*.png;*.jpg||", "Pictures (*.png *.jpg)"},
        {"All files (*.*)|*.*||", "All files (*.*)"},
    };
    for (const auto& c : cases)
    {
        const auto parsed = CFileDialog::ParseFilter(c.filter);
        ASSERT_EQ(parsed.size(), 1u) << c.filter;
        EXPECT_STREQ(CFileDialog::FilterLabel(parsed[0].first, parsed[0].second).GetString(), c.label);
    }
}

// What a file dialog proposes depends on the given name, the initial folder and a first folder set
// for the whole program. The first table covers the name and initial folder; the second repeats
// such cases with a first folder set.
TEST(CommonDialogs, FileNameIsProposedInTheInitialFolder)
{
    CWinApp app("afxcommondlgdir");
    struct Case
    {
        const char* name;
        const char* initialDir;
        const char* proposed;
    } cases[] = {
        {"report", "/out", "/out/report"},
        {"report", "/out/", "/out/report"},
        {"/keep/report", "/out", "/keep/report"},
        {"", "/out", "/out"},
        {"report", nullptr, "report"},
        // A name that ends in a separator is the folder to start in, whatever the initial folder says.
        {"/data/Projects\\", "/out", "/data/Projects"},
        {"/data/Projects/", nullptr, "/data/Projects"},
        {"\\data\\Projects\\", nullptr, "/data/Projects"},
    };
    // Opens a save dialog that the empty script cancels, and returns the path it was opened with.
    // If no dialog was asked for, a marker text makes the comparison fail instead of an index past
    // the end.
    const auto proposed = [](const Case& c)
    {
        quarnet::test::ModalScript script;
        script.FileDialog({});
        CFileDialog dialog(FALSE, nullptr, c.name, 0, "All (*.*)|*.*||");
        dialog.m_ofn.lpstrInitialDir = c.initialDir;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        return script.Requests().empty() ? std::string("<no dialog>") : script.Requests()[0].initialPath.str();
    };
    for (const Case& c : cases)
        EXPECT_EQ(proposed(c), c.proposed) << c.name;

    // The program's first folder takes the place of the current one in a dialog that names no
    // folder; before the folder is made, the nearest one above it that exists.
    quarnet::test::TempDir dir;
    // The path names a folder two levels down, of which only "Documents" is created for now. The
    // dialogs below must therefore open in "Documents".
    const std::string first = dir.File("Documents\\Program");
    quarnet::afx::SetFileDialogFirstFolder(first.c_str());
    const std::string documents = dir.File("Documents");
    std::filesystem::create_directories(documents);
    // The expected paths contain the temporary folder's name and are only known at run time, so
    // they are kept in a string beside the case, whose own third field stays empty.
    const struct
    {
        Case c;
        std::string opened;
    } firstCases[] = {
        {{"report", nullptr, ""}, documents + "/report"},
        {{"", nullptr, ""}, documents},
        {{"report", "/out", ""}, "/out/report"},
        {{"/keep/report", nullptr, ""}, "/keep/report"},
        {{"/data/Projects/", nullptr, ""}, "/data/Projects"},
    };
    for (const auto& f : firstCases)
        EXPECT_EQ(proposed(f.c), f.opened) << "first folder: " << f.c.name;
    // Now the folder itself exists, and the same call must go there without the first folder being
    // set again.
    std::filesystem::create_directories(documents + "/Program");
    EXPECT_EQ(proposed({"report", nullptr, ""}), documents + "/Program/report");
    // The setting outlives the dialogs, so it is taken back before the temporary folder
    // disappears. The last check shows that the plain name is proposed again.
    quarnet::afx::SetFileDialogFirstFolder(CString());
    EXPECT_EQ(proposed({"report", nullptr, ""}), "report");
}

TEST(Clipboard, TextAndARegisteredFormatRoundTrip)
{
    CWinApp app("afxclip");
    const UINT format = RegisterClipboardFormat("Quarnet Thermo Objects");
    // Registered formats have numbers from 0xC000 up, apart from the predefined ones such as
    // CF_TEXT. An empty name gets 0, which is no format.
    EXPECT_GE(format, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("quarnet thermo objects"), format) << "names are case-insensitive";
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);

    // Puts a copy of the bytes into a movable memory block, the form the clipboard takes. After a
    // successful SetClipboardData the block belongs to the clipboard and must not be freed here.
    auto global = [](const void* data, size_t n)
    {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
        std::memcpy(GlobalLock(h), data, n);
        GlobalUnlock(h);
        return h;
    };
    // sizeof counts the closing zero, which the reader of CF_TEXT relies on to find the end.
    const char text[] = "21.5 °C";
    const unsigned char blob[] = {0, 1, 2, 0, 255};
    EXPECT_EQ(SetClipboardData(CF_TEXT, global(text, sizeof text)), nullptr) << "the clipboard is not open";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one opener at a time";
    // Emptying comes after opening and before the new data is set, so the two formats below are
    // the only contents.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, global(text, sizeof text)), nullptr);
    EXPECT_NE(SetClipboardData(format, global(blob, sizeof blob)), nullptr);
    EXPECT_EQ(SetClipboardData(0xC999, global(blob, 1)), nullptr) << "an unregistered format";
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: it is locked to read and unlocked again, but not
    // freed.
    HANDLE t = GetClipboardData(CF_TEXT);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(t)), text);
    GlobalUnlock(t);
    HANDLE b = GetClipboardData(format);
    ASSERT_NE(b, nullptr);
    // The size has to match before the bytes are compared, or memcmp could read beyond the block.
    ASSERT_EQ(GlobalSize(b), sizeof blob);
    EXPECT_EQ(std::memcmp(GlobalLock(b), blob, sizeof blob), 0) << "bytes with zeros survive";
    GlobalUnlock(b);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "only while open";
    char name[64];
    EXPECT_GT(GetClipboardFormatName(format, name, sizeof name), 0);
    // The name comes back as it was first registered; the later lower-case call did not replace
    // the spelling.
    EXPECT_STREQ(name, "Quarnet Thermo Objects");
}
} // namespace
