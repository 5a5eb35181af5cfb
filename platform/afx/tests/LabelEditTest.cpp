// Label editing of list and tree controls, driven through Qt's own key and mouse events on the real widgets:
// the begin and end notifications, the new text kept when the parent accepts it, Escape ending with no text,
// a refused begin, and a control destroyed while its editor is open. Also the other notifications of the user's
// input (right click, header click, expansion) and the controls' messages sent to their handles.
#include "afx/CommonControls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Counting on from 2101, the ids are 2102 for IDC_TREE, 2103 for IDC_MENU_LIST and 2104 for
// IDC_MENU_TREE. Host's message map tells its children apart by these numbers alone, so two
// controls on one host must not share one.
enum : UINT
{
    IDC_LIST = 2101,
    IDC_TREE,
    // Host's map has no notification entries for this id or the next one, so what those two
    // controls tell their parent by WM_NOTIFY is not recorded.
    IDC_MENU_LIST,
    IDC_MENU_TREE,
};

// Controls with a context menu of their own: they answer the request and record it.
class MenuList : public CListCtrl
{
public:
    // Must be set before the first menu request, because the handler uses it unchecked. The test
    // points it at the host's own vector, so both windows write into one sequence.
    std::vector<std::string>* events = nullptr;
    // The request stops here: the base class is not called, so the host adds no entry of its own.
    // A "?" would mean that the request named some other window than this control.
    void OnContextMenu(CWnd* wnd, CPoint) { events->push_back(wnd == this ? "own list menu" : "?"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuList, CListCtrl)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

class MenuTree : public CTreeCtrl
{
public:
    std::vector<std::string>* events = nullptr;
    // Works as the list's handler does, with its own text, so that a test can tell which control
    // answered.
    void OnContextMenu(CWnd* wnd, CPoint) { events->push_back(wnd == this ? "own tree menu" : "?"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuTree, CTreeCtrl)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

struct Edit
{
    std::string code;                // "begin" or "end"
    std::optional<std::string> text; // null: no text (Escape)
    // The value given to the item with SetItemData, which shows that the notification speaks of
    // the right item.
    LPARAM data = 0;
};

// Parent of the controls under test. Its handlers write down what arrives and answer from flags
// that the test sets beforehand: label edits go to log, keys to keys, and clicks, expansion and
// menu requests to events. The handlers only append, so a test clears a vector between steps when
// it wants to count from zero again.
class Host : public CWnd
{
public:
    std::vector<Edit> log;
    // Copied into the result of a begin notification, where nonzero means that no editor may open.
    // It has the opposite sense to acceptEnd.
    BOOL refuseBegin = FALSE;
    // Copied into the result of an end notification, where nonzero keeps the new text and zero
    // restores the old label.
    BOOL acceptEnd = TRUE;
    // Only the list's end handler looks at this; the tree's handler ignores it.
    CWnd* destroyOnEnd = nullptr;

    void Record(const char* code, LPTSTR text, LPARAM data)
    {
        // The text is copied while the notification is being handled, so the log does not depend
        // on the sender's buffer. A null pointer becomes nullopt, which keeps a cancelled edit
        // apart from a label edited to the empty string.
        log.push_back({code, text ? std::optional<std::string>(text) : std::nullopt, data});
    }
    void OnListBegin(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        Record("begin", di->item.pszText, di->item.lParam);
        *r = refuseBegin;
    }
    void OnListEnd(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(hdr);
        // Recorded before the window may be destroyed below, because hdr comes from that very list
        // and must not be read afterwards.
        Record("end", di->item.pszText, di->item.lParam);
        if (destroyOnEnd)
            destroyOnEnd->DestroyWindow();
        *r = acceptEnd;
    }
    void OnTreeBegin(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
        Record("begin", di->item.pszText, di->item.lParam);
        *r = refuseBegin;
    }
    void OnTreeEnd(NMHDR* hdr, LRESULT* r)
    {
        auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
        Record("end", di->item.pszText, di->item.lParam);
        *r = acceptEnd;
    }
    std::vector<std::string> events;
    // When nonzero, the list takes the right click as dealt with and sends no context menu request
    // after it.
    BOOL answerRightClick = FALSE;
    // Keys the list told: the key and whether Ctrl was down; keys in answerKeys are answered.
    std::vector<std::pair<WORD, bool>> keys;
    // Keys listed here get a nonzero answer, which tells the list to do nothing more with them.
    std::vector<WORD> answerKeys;
    void OnListKey(NMHDR* hdr, LRESULT* r)
    {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        // GetKeyState sets the high bit while the key is down. The low bit is the toggle state, so
        // the mask 0x8000 keeps it from being taken for a pressed Ctrl.
        keys.emplace_back(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
        *r = std::find(answerKeys.begin(), answerKeys.end(), key) != answerKeys.end();
    }
    // Stays at -1, -1 until the first right click is told.
    POINT cursorAtRightClick{-1, -1};
    void OnListRightClick(NMHDR* hdr, LRESULT* r)
    {
        // Asked for inside the handler, since the test is about what the pointer position is at
        // the moment of the notification.
        GetCursorPos(&cursorAtRightClick);
        // A click below the last row has no item, and iItem is then -1, which gives "rclick -1".
        events.push_back("rclick " + std::to_string(reinterpret_cast<NMLISTVIEW*>(hdr)->iItem));
        *r = answerRightClick;
    }
    void OnColumnClick(NMHDR* hdr, LRESULT* r)
    {
        events.push_back("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem));
        *r = 0;
    }
    void OnExpanded(NMHDR* hdr, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
        // Any action other than TVE_EXPAND is written as a collapse. The number after the word is
        // the item's data, so a node with data 5 gives "expanded 5".
        events.push_back(std::string(nm->action == TVE_EXPAND ? "expanded " : "collapsed ") +
                         std::to_string(nm->itemNew.lParam));
        *r = 0;
    }
    void OnContextMenu(CWnd* wnd, CPoint)
    {
        // The window is the one the request started from, so a request passed up by a child still
        // carries the child's id. No window gives id 0, which ends as "?".
        const int id = wnd ? wnd->GetDlgCtrlID() : 0;
        events.push_back(std::string("context ") + (id == IDC_LIST ? "list" : id == IDC_TREE ? "tree" : "?"));
    }
    DECLARE_MESSAGE_MAP()
};
// Each ON_NOTIFY entry needs both the code and the control id to match, so the list and the tree
// can have separate handlers for their begin and end notifications.
BEGIN_MESSAGE_MAP(Host, CWnd)
ON_NOTIFY(NM_RCLICK, IDC_LIST, OnListRightClick)
ON_NOTIFY(LVN_KEYDOWN, IDC_LIST, OnListKey)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST, OnColumnClick)
ON_NOTIFY(TVN_ITEMEXPANDED, IDC_TREE, OnExpanded)
ON_WM_CONTEXTMENU()
ON_NOTIFY(LVN_BEGINLABELEDIT, IDC_LIST, OnListBegin)
ON_NOTIFY(LVN_ENDLABELEDIT, IDC_LIST, OnListEnd)
ON_NOTIFY(TVN_BEGINLABELEDIT, IDC_TREE, OnTreeBegin)
ON_NOTIFY(TVN_ENDLABELEDIT, IDC_TREE, OnTreeEnd)
END_MESSAGE_MAP()

struct LabelEdit : ::testing::Test
{
    // Declared first, so the application object is built before the windows and outlives them.
    // Members are destroyed in reverse order.
    CWinApp app{"afxlabeledit"};
    Host host;
    CListCtrl list;
    CTreeCtrl tree;

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can rely on
        // the host and both controls being there.
        ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
        // LVS_EDITLABELS is what allows editing at all. LVS_SHOWSELALWAYS keeps the selection
        // drawn while the list has no focus.
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS | LVS_SHOWSELALWAYS,
                                RECT{0, 0, 200, 300}, &host, IDC_LIST));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
        list.InsertItem(0, "IR_0001.jpg");
        list.InsertItem(1, "IR_0002.jpg");
        // Only row 1 gets this value, so 77 in the log can have come from no other row.
        list.SetItemData(1, 77);
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_EDITLABELS, RECT{200, 0, 400, 300}, &host, IDC_TREE));
        Pump();
    }
    void TearDown() override
    {
        // Checked first because a test may have destroyed the host already. The windows go here,
        // while the C++ objects of the controls still exist.
        if (::IsWindow(host.GetSafeHwnd()))
            host.DestroyWindow();
    }
    static void Pump() { quarnet::afx::PumpPending(); }
    // Both control types are shown by a QTreeWidget. The cast gives null when there is no widget
    // or it is of another class, so a caller must expect null.
    static QTreeWidget* View(CWnd& w)
    {
        return qobject_cast<QTreeWidget*>(quarnet::afx::detail::WidgetOf(w.GetSafeHwnd()));
    }
    // Finds the open label editor among the line edits inside the view's viewport, or answers null
    // when none is open.
    static QLineEdit* Editor(CWnd& w)
    {
        QTreeWidget* v = View(w);
        if (!v)
            return nullptr;
        for (QLineEdit* e : v->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    void SelectRow(int row)
    {
        // State and mask name the same two bits, so both are switched on and other states are left
        // alone. The row needs the focus as well as the selection, because F2 names no row.
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
    }
};
} // namespace

// Edits row 1 twice. The first edit is committed with Return and must change the label, the second
// is cancelled with Escape and must leave that changed label alone.
TEST_F(LabelEdit, EditingAListLabelSendsBeginAndEndWithTheNewTextAndEscapeSendsEndWithNone)
{
    SelectRow(1);
    QTest::keyClick(View(list), Qt::Key_F2);
    Pump();
    QLineEdit* editor = Editor(list);
    // Fatal, because the pointer is used directly below.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "IR_0002.jpg");
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].code, "begin");
    EXPECT_EQ(host.log[0].text, "IR_0002.jpg");
    EXPECT_EQ(host.log[0].data, 77);

    // The whole label is selected: typing replaces it.
    QTest::keyClicks(editor, "Roof east");
    {
        // The picture is taken while the editor is still open with the typed text in it. The
        // directory is made first, since saving into a missing one fails; an existing one is no
        // error.
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        const std::string file = std::string(QUARNET_GALLERY_DIR) + "/afx-list-label-editing.png";
        // Grabbing the host's widget draws its children too, so the picture shows the list inside
        // its window.
        QWidget* window = quarnet::afx::detail::WidgetOf(host.GetSafeHwnd());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->grab().save(QString::fromStdString(file), "PNG"));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    Pump();
    // Exactly one begin at index 0 and one end at index 1; an end sent twice would show here.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].code, "end");
    EXPECT_EQ(host.log[1].text, "Roof east");
    EXPECT_EQ(host.log[1].data, 77);
    // The control's own answer and the widget's text are checked separately, as the new label has
    // to be in both.
    EXPECT_EQ(list.GetItemText(1, 0), "Roof east");
    EXPECT_EQ(View(list)->topLevelItem(1)->text(0), "Roof east");
    EXPECT_EQ(Editor(list), nullptr);

    // Escape ends with no text and the label stays.
    host.log.clear();
    QTest::keyClick(View(list), Qt::Key_F2);
    Pump();
    editor = Editor(list);
    ASSERT_NE(editor, nullptr);
    // Something is typed before Escape, so the check below proves that the text was thrown away
    // and not merely that nothing had changed.
    QTest::keyClicks(editor, "Lost");
    QTest::keyClick(editor, Qt::Key_Escape);
    Pump();
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].code, "end");
    // A missing text, not an empty one. An empty string here would mean that the user had cleared
    // the label.
    EXPECT_EQ(host.log[1].text, std::nullopt);
    EXPECT_EQ(list.GetItemText(1, 0), "Roof east");
    EXPECT_EQ(Editor(list), nullptr);
}

// Takes each of the parent's two decisions in turn on row 0. The log is not cleared between them,
// so the counts add up: one entry after the refused begin, three after the second attempt.
TEST_F(LabelEdit, TheParentDecidesWhetherEditingStartsAndWhetherTheNewTextIsKept)
{
    SelectRow(0);
    host.refuseBegin = TRUE;
    QTest::keyClick(View(list), Qt::Key_F2);
    Pump();
    EXPECT_EQ(Editor(list), nullptr) << "a refused begin opens no editor";
    // The parent was asked once, and no end follows an edit that never started.
    ASSERT_EQ(host.log.size(), 1u);

    host.refuseBegin = FALSE;
    host.acceptEnd = FALSE;
    // The editor is there as soon as EditLabel returns; the next line uses it without pumping.
    ASSERT_TRUE(list.EditLabel(0));
    QTest::keyClicks(Editor(list), "Rejected");
    // Key_Enter is the key of the number pad, a different Qt key from Key_Return, and it must
    // commit as well.
    QTest::keyClick(Editor(list), Qt::Key_Enter);
    Pump();
    // The refused begin is at index 0, the second begin at 1 and its end at 2.
    ASSERT_EQ(host.log.size(), 3u);
    EXPECT_EQ(host.log[2].text, "Rejected");
    EXPECT_EQ(list.GetItemText(0, 0), "IR_0001.jpg") << "an end answered FALSE keeps the old label";
    // Only rows 0 and 1 exist, so there is nothing to edit at 5.
    EXPECT_FALSE(list.EditLabel(5));
}

// Uses the same point on the selected row for both kinds of click, so only the timing makes the
// difference.
TEST_F(LabelEdit, ASlowSecondClickOnTheSelectedItemStartsEditingADoubleClickDoesNot)
{
    SelectRow(0);
    QTreeWidget* v = View(list);
    // On the label's text.
    const QRect row = v->visualItemRect(v->topLevelItem(0));
    const QPoint at(row.left() + 12, row.center().y());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Waits past the double-click interval with 100 ms to spare. An edit wrongly scheduled by the
    // double click would have started by then, and the single click below is not joined to it as
    // another quick click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    Pump();
    EXPECT_EQ(Editor(list), nullptr);
    EXPECT_TRUE(host.log.empty());

    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    Pump();
    ASSERT_NE(Editor(list), nullptr);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, "IR_0001.jpg");
    // Closes the editor so that the test does not end in the middle of an edit.
    QTest::keyClick(Editor(list), Qt::Key_Escape);
    Pump();
}

// A slow click starts editing only on the label's text: not on the row's picture, not beside the
// text, not on a node's expander (which opens or closes the node).
TEST_F(LabelEdit, OnlyASlowClickOnTheLabelTextStartsEditing)
{
    // Clicks once and waits long enough for a delayed edit to begin. The viewport is a parameter
    // because the list and the tree are both clicked this way.
    const auto slowClick = [](QWidget* viewport, QPoint at)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        Pump();
    };
    CImageList images;
    // The image list starts with no pictures and grows by one, so the picture added below gets
    // index 0, the index the item is given.
    ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32, 0, 1));
    // One value for each pixel, 32 times 32, which is 1024 in all.
    const std::vector<uint32_t> picture(32 * 32, 0xFF808080u);
    ASSERT_GE(images.Add(picture.data(), picture.size()), 0);
    list.SetImageList(&images, LVSIL_SMALL);
    // Only LVIF_IMAGE is in the mask, so the null text is not taken as a new label.
    ASSERT_TRUE(list.SetItem(0, 0, LVIF_IMAGE, nullptr, 0, 0, 0, 0));
    SelectRow(0);
    QTreeWidget* v = View(list);
    const QRect row = v->visualItemRect(v->topLevelItem(0));
    // Ten pixels from the left is inside the picture, which is 32 pixels wide.
    slowClick(v->viewport(), QPoint(row.left() + 10, row.center().y()));
    EXPECT_EQ(Editor(list), nullptr) << "a click on the picture";
    // The column is 150 pixels wide, so 145 is still in the row's cell but well past the end of
    // the short label.
    slowClick(v->viewport(), QPoint(row.left() + 145, row.center().y()));
    EXPECT_EQ(Editor(list), nullptr) << "a click beside the text";
    EXPECT_TRUE(host.log.empty());
    // The text begins after the picture, so the point moves with the icon width: with icons 32
    // pixels wide it is 46 pixels from the left.
    slowClick(v->viewport(), QPoint(row.left() + v->iconSize().width() + 14, row.center().y()));
    ASSERT_NE(Editor(list), nullptr) << "a click on the text";
    QTest::keyClick(Editor(list), Qt::Key_Escape);
    Pump();

    const HTREEITEM survey = tree.InsertItem("Survey 2026");
    const HTREEITEM roof = tree.InsertItem("Roof", survey);
    // Gives "Roof" a child, without which it would have no expander to click.
    tree.InsertItem("East", roof);
    // "Roof" must be visible, because the rectangle of an item inside a closed node is empty.
    tree.Expand(survey, TVE_EXPAND);
    tree.SelectItem(roof);
    Pump();
    QTreeWidget* t = View(tree);
    QTreeWidgetItem* node = t->currentItem();
    ASSERT_TRUE(node);
    ASSERT_EQ(node->text(0), "Roof");
    const QRect label = t->visualItemRect(node);
    // The edit of the list above left its own entries in the same log.
    host.log.clear();
    // An item's rectangle starts to the right of its expander. Half an indentation back from its
    // left edge falls in the middle of the expander: with an indentation of 20, ten pixels to the
    // left.
    slowClick(t->viewport(), QPoint(label.left() - t->indentation() / 2, label.center().y()));
    EXPECT_EQ(Editor(tree), nullptr) << "a click on the selected node's expander";
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(node->isExpanded()) << "the expander opens the node";
    slowClick(t->viewport(), QPoint(label.left() + 8, label.center().y()));
    ASSERT_NE(Editor(tree), nullptr) << "a click on the text";
    QTest::keyClick(Editor(tree), Qt::Key_Escape);
    Pump();
}

// Starts one edit through the member function and one through F2. The first is committed and the
// second cancelled, on different nodes.
TEST_F(LabelEdit, TreeLabelsEditByMessageAndByKey)
{
    const HTREEITEM folder = tree.InsertItem("Survey 2026");
    // Given to the folder alone, so 12 in the log identifies it.
    tree.SetItemData(folder, 12);
    const HTREEITEM child = tree.InsertItem("Roof", folder);
    tree.Expand(folder, TVE_EXPAND);
    Pump();

    // The organiser's rename: TVM_EDITLABEL on the node.
    ASSERT_TRUE(tree.EditLabel(folder));
    QLineEdit* editor = Editor(tree);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Survey 2027");
    QTest::keyClick(editor, Qt::Key_Return);
    Pump();
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].code, "begin");
    EXPECT_EQ(host.log[0].text, "Survey 2026");
    EXPECT_EQ(host.log[0].data, 12);
    EXPECT_EQ(host.log[1].text, "Survey 2027");
    EXPECT_EQ(tree.GetItemText(folder), "Survey 2027");

    host.log.clear();
    // F2 acts on the selected node, so the child is selected first; the folder was expanded above
    // to make it visible.
    tree.SelectItem(child);
    Pump();
    QTest::keyClick(View(tree), Qt::Key_F2);
    Pump();
    ASSERT_NE(Editor(tree), nullptr);
    QTest::keyClick(Editor(tree), Qt::Key_Escape);
    Pump();
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].text, std::nullopt);
    EXPECT_EQ(tree.GetItemText(child), "Roof");
}

// Takes away first the whole control and then only the edited item while an editor is open. The
// log is never cleared: each edit adds its begin, giving 1 and then 2, and an end sent for
// something already gone would raise the count.
TEST_F(LabelEdit, AControlDestroyedWhileEditingOrByItsEndHandlerDoesNotCrash)
{
    ASSERT_TRUE(list.EditLabel(0));
    ASSERT_NE(Editor(list), nullptr);
    list.DestroyWindow();
    Pump();
    EXPECT_EQ(host.log.size(), 1u) << "no end for a list that is gone";

    const HTREEITEM item = tree.InsertItem("Gone");
    ASSERT_TRUE(tree.EditLabel(item));
    tree.DeleteItem(item);
    QTest::keyClick(Editor(tree), Qt::Key_Return);
    Pump();
    EXPECT_EQ(host.log.size(), 2u) << "no end for an item that is gone";
}

// The list is destroyed from inside its own end notification, while its code is still running
// further up the stack. The handler also answers TRUE, so the list is told to keep a text for a
// window that no longer exists.
TEST_F(LabelEdit, AnEndHandlerThatDestroysTheListIsSafe)
{
    host.destroyOnEnd = &list;
    ASSERT_TRUE(list.EditLabel(1));
    QTest::keyClicks(Editor(list), "Last");
    QTest::keyClick(Editor(list), Qt::Key_Return);
    Pump();
    ASSERT_EQ(host.log.size(), 2u);
    // Shows that the handler really destroyed the list, without which the test would prove
    // nothing.
    EXPECT_FALSE(::IsWindow(list.GetSafeHwnd()));
}

// Sends the raw messages to the handles and checks many of the results through the member
// functions, so both ways must work on the same state.
TEST_F(LabelEdit, MessagesToTheHandlesAnswerAsTheMemberFunctions)
{
    // List view.
    const HWND lh = list.GetSafeHwnd();
    EXPECT_EQ(::SendMessage(lh, LVM_GETITEMCOUNT, 0, 0), 2);
    LVITEM lv{};
    // The mask names the bits to change and the state gives their new values, so this selects a
    // row and leaves its focus alone.
    lv.state = lv.stateMask = LVIS_SELECTED;
    EXPECT_TRUE(::SendMessage(lh, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&lv)));
    EXPECT_EQ(::SendMessage(lh, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // A start of -1 makes the search begin at row 0; otherwise it would begin after the given row.
    EXPECT_EQ(::SendMessage(lh, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    // Room for four characters and the terminator. "IR_0001.jpg" has eleven, so the text has to be
    // cut, and the message answers 4, the number copied.
    char buffer[5] = {};
    lv.iSubItem = 0;
    lv.pszText = buffer;
    lv.cchTextMax = sizeof buffer;
    EXPECT_EQ(::SendMessage(lh, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&lv)), 4);
    EXPECT_STREQ(buffer, "IR_0") << "cut to the caller's buffer";
    // The first parameter is the mask and the second holds the values. Grid lines are asked for
    // but not in the mask, so that bit is dropped. The answer is the style before the change, here
    // 0.
    EXPECT_EQ(::SendMessage(lh, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES),
              0);
    EXPECT_EQ(list.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_CHECKBOXES)) << "only the masked styles change";
    EXPECT_TRUE(::SendMessage(lh, LVM_EDITLABEL, 0, 0));
    ASSERT_NE(Editor(list), nullptr);
    ::SendMessage(lh, LVM_EDITLABEL, static_cast<WPARAM>(-1), 0);
    Pump();
    // The begin from LVM_EDITLABEL and the end from the cancel.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].text, std::nullopt) << "-1 cancels the edit";
    EXPECT_TRUE(::SendMessage(lh, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(list.GetItemCount(), 1);

    // Tree view: the organiser's rename goes through TVM_EDITLABEL.
    const HWND th = tree.GetSafeHwnd();
    const HTREEITEM root = tree.InsertItem("Survey");
    const HTREEITEM child = tree.InsertItem("Roof", root);
    // Nested items count too: the root and its child.
    EXPECT_EQ(::SendMessage(th, TVM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessage(th, TVM_GETNEXTITEM, TVGN_ROOT, 0)), root);
    EXPECT_EQ(
        reinterpret_cast<HTREEITEM>(::SendMessage(th, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root))),
        child);
    EXPECT_TRUE(::SendMessage(th, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child)));
    EXPECT_EQ(tree.GetSelectedItem(), child);
    host.log.clear();
    EXPECT_TRUE(::SendMessage(th, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(child)));
    ASSERT_NE(Editor(tree), nullptr);
    QTest::keyClicks(Editor(tree), "Wall");
    ::SendMessage(th, TVM_ENDEDITLABELNOW, FALSE, 0);
    Pump();
    // The FALSE sent with TVM_ENDEDITLABELNOW means "do not cancel", so the typed text is
    // committed as if Return had been pressed.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].text, "Wall");
    EXPECT_EQ(tree.GetItemText(child), "Wall");
    // TVI_ROOT stands for the whole tree, so one message removes every item.
    EXPECT_TRUE(::SendMessage(th, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(tree.GetCount(), 0u);
}

// Needs no notifications, so it uses a plain CWnd as parent and not the fixture. The steps build
// on each other: the indexes checked later follow from the insertions made first.
TEST(ListBoxMessages, AnswerAsTheMemberFunctions)
{
    CWinApp app{"afxlistboxmessages"};
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "AfxWnd", "host", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0));
    CListBox box;
    // The LB_SETSEL, LB_GETSELCOUNT and LB_GETSELITEMS messages used below are meant for list
    // boxes with multiple selection, which this style gives.
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL, RECT{0, 0, 200, 200}, &host, 3001));
    const HWND h = box.GetSafeHwnd();
    EXPECT_EQ(::SendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Iron")), 0);
    EXPECT_EQ(::SendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Rainbow")), 1);
    // Inserting at 0 moves the others down, so from here on the order is "Grey" 0, "Iron" 1,
    // "Rainbow" 2.
    EXPECT_EQ(::SendMessage(h, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Grey")), 0);
    EXPECT_EQ(::SendMessage(h, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessage(h, LB_GETTEXTLEN, 2, 0), 7);
    // LB_GETTEXT is given no buffer size, so the buffer must be large enough: seven characters of
    // "Rainbow" and the terminator make eight. The lengths answered leave the terminator out.
    char text[8] = {};
    EXPECT_EQ(::SendMessage(h, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 7);
    EXPECT_STREQ(text, "Rainbow");
    // Case is ignored, so "iron" finds "Iron" at 1. A start of -1 searches the whole list.
    EXPECT_EQ(::SendMessage(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("iron")), 1);
    ::SendMessage(h, LB_SETITEMDATA, 1, 42);
    EXPECT_EQ(::SendMessage(h, LB_GETITEMDATA, 1, 0), 42);
    ::SendMessage(h, LB_SETSEL, TRUE, 0);
    ::SendMessage(h, LB_SETSEL, TRUE, 2);
    EXPECT_EQ(::SendMessage(h, LB_GETSELCOUNT, 0, 0), 2);
    int selected[4] = {};
    // There is room for four indexes but two are selected, so two are written: 0 and 2.
    EXPECT_EQ(::SendMessage(h, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 2);
    EXPECT_EQ(selected[1], 2);
    // The answer is the number of strings left, three less one.
    EXPECT_EQ(::SendMessage(h, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(::SendMessage(h, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
    ::SendMessage(h, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(box.GetCount(), 0);
    host.DestroyWindow();
}

// Uses one host for three kinds of input and clears events between them, so each comparison covers
// a complete sequence.
TEST_F(LabelEdit, RightClicksHeaderClicksAndExpansionReachTheParent)
{
    QTreeWidget* v = View(list);
    const QPoint row1 = v->visualItemRect(v->topLevelItem(1)).center();
    // Four pixels above the bottom of the viewport, far below the two rows, so the click hits no
    // item.
    const QPoint below(row1.x(), v->viewport()->height() - 4);
    for (QPoint at : {row1, below})
    {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &e);
        Pump();
    }
    host.answerRightClick = TRUE;
    QContextMenuEvent answered(QContextMenuEvent::Mouse, row1, v->viewport()->mapToGlobal(row1));
    QApplication::sendEvent(v->viewport(), &answered);
    Pump();
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"rclick 1", "context list", "rclick -1", "context list", "rclick 1"}))
        << "an answered right click brings no context menu";

    host.events.clear();
    list.InsertColumn(1, "Date", LVCFMT_LEFT, 40);
    Pump();
    QHeaderView* header = v->header();
    // Ten pixels into the second section, which keeps the click off the border used for resizing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    Pump();
    EXPECT_EQ(host.events, std::vector<std::string>{"column 1"});

    // The user's expansion is told; the program's is not.
    host.events.clear();
    const HTREEITEM folder = tree.InsertItem("Survey");
    // The value that appears in the expected "expanded 5" and "collapsed 5".
    tree.SetItemData(folder, 5);
    tree.InsertItem("Roof", folder);
    tree.Expand(folder, TVE_EXPAND);
    // Leaves the node closed, so that the Right key below has something to open.
    tree.Expand(folder, TVE_COLLAPSE);
    // The arrow keys act on the current item, which must therefore be the folder.
    tree.SelectItem(folder);
    Pump();
    EXPECT_TRUE(host.events.empty());
    QTest::keyClick(View(tree), Qt::Key_Right);
    QTest::keyClick(View(tree), Qt::Key_Left);
    Pump();
    EXPECT_EQ(host.events, (std::vector<std::string>{"expanded 5", "collapsed 5"}));
}

TEST_F(LabelEdit, ARightClickOnAListSeesThePointerWhereItClickedNotWhereOurWindowsLastSawIt)
{
    // A click on the host window goes through the queue and moves the pointer there.
    QWidget* window = quarnet::afx::detail::WidgetOf(host.GetSafeHwnd());
    ASSERT_NE(window, nullptr);
    // Near the bottom right corner of the 400 by 300 host, far from the first row. A position left
    // over from this click could not be mistaken for the right one.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(390, 290));
    Pump();
    // The list takes its own mouse input; its right click still knows where the pointer is.
    QTreeWidget* v = View(list);
    const QPoint row0 = v->visualItemRect(v->topLevelItem(0)).center();
    const QPoint global = v->viewport()->mapToGlobal(row0);
    // Press, menu request and release are sent in this order, so the notification arrives while
    // the button is still down.
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, row0);
    QContextMenuEvent e(QContextMenuEvent::Mouse, row0, global);
    QApplication::sendEvent(v->viewport(), &e);
    QTest::mouseRelease(v->viewport(), Qt::RightButton, Qt::NoModifier, row0);
    Pump();
    ASSERT_EQ(host.events.front(), "rclick 0");
    // Both sides are screen coordinates: GetCursorPos answers in them, and the clicked point was
    // mapped to them above.
    EXPECT_EQ(host.cursorAtRightClick.x, global.x());
    EXPECT_EQ(host.cursorAtRightClick.y, global.y());
}

// Keys in a list reach its parent first, with the state of Ctrl; a key the parent answers does
// nothing more in the list, and the list copies no text of its own.
TEST_F(LabelEdit, AListTellsItsParentOfItsKeysBeforeItActsOnThem)
{
    SelectRow(0);
    // Emptied first, so that text left on the clipboard earlier cannot decide the check below.
    QGuiApplication::clipboard()->clear();
    QTreeWidget* v = View(list);
    // Only Down is answered. Delete and C are told to the parent as well but left to the list.
    host.answerKeys = {VK_DOWN};
    QTest::keyClick(v, Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Delete);
    QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
    Pump();
    // The click with a Ctrl modifier also presses Ctrl itself, which gives an entry of its own
    // before 'C'. Both are seen with Ctrl down.
    EXPECT_EQ(host.keys, (std::vector<std::pair<WORD, bool>>{
                             {VK_DOWN, false}, {VK_DELETE, false}, {VK_CONTROL, true}, {'C', true}}));
    // An unanswered Down would have moved the selection to row 1.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0) << "the answered key moved nothing";
    EXPECT_NE(QGuiApplication::clipboard()->text(), "IR_0001.jpg") << "no row's text on the clipboard";

    // An item's picture changes in place.
    EXPECT_TRUE(list.SetItem(1, 0, LVIF_IMAGE, nullptr, 3, 0, 0, 0));
    // The list has no image list in this test; the index is kept as given.
    EXPECT_EQ(list.GetItemImage(1), 3);
    EXPECT_FALSE(list.SetItem(7, 0, LVIF_IMAGE, nullptr, 3, 0, 0, 0));
}

// Sends the same request to four controls, two with a handler of their own and two without, and
// expects exactly one record from each.
TEST_F(LabelEdit, AControlWithAMenuOfItsOwnHearsItsContextMenuRequestAndOneWithoutPassesItToItsParent)
{
    MenuList menuList;
    MenuTree menuTree;
    menuList.events = menuTree.events = &host.events;
    // Covers part of the fixture's list, which does no harm because the events below are sent
    // straight to each viewport and not found by position.
    ASSERT_TRUE(menuList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 150}, &host, IDC_MENU_LIST));
    ASSERT_TRUE(menuTree.Create(WS_CHILD | WS_VISIBLE, RECT{200, 0, 400, 150}, &host, IDC_MENU_TREE));
    menuList.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
    menuList.InsertItem(0, "IR_0001.jpg");
    menuTree.InsertItem("Survey");
    tree.InsertItem("Survey");
    Pump();
    const struct
    {
        CWnd* control;
        const char* heard;
    } cases[] = {
        {&menuList, "own list menu"}, {&menuTree, "own tree menu"}, {&list, "context list"}, {&tree, "context tree"}};
    for (const auto& c : cases)
    {
        host.events.clear();
        QTreeWidget* v = View(*c.control);
        ASSERT_NE(v, nullptr);
        const QPoint at(20, 8);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &e);
        Pump();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. Of the four controls only IDC_LIST has a right-click entry in Host's map; for
        // the others nothing is found.
        const auto rclick = std::find_if(host.events.begin(), host.events.end(),
                                         [](const std::string& event) { return event.rfind("rclick", 0) == 0; });
        if (rclick != host.events.end())
            host.events.erase(rclick); // the list's right-click notice, told to the parent first
        // Compares the whole vector, so a control that answered its request and still passed it to
        // the host would fail.
        EXPECT_EQ(host.events, std::vector<std::string>{c.heard}) << c.heard;
    }
}
