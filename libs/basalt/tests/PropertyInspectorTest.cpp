// The property inspector's undoable edits, row colours and copies; the drawings' clipboard copies;
// and the window side of graph diagrams (tooltips, messages taken out, drawing for the exporters).

#include "basalt/PropertyInspector.h"
#include "afx/Clipboard.h"
#include "afx/CommonControls.h"
#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "basalt/DialogPropertyInspector.h"
#include "basalt/Drawing.h"
#include "basalt/GraphDiagram.h"
#include "basalt/GraphDiagramWnd.h"
#include "basalt/PropImpl.h"
#include "basalt/UndoSuperviser.h"
#include "com/HGlobal.h"
#include "gdi/DC.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/ModalScript.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Two editable texts and a read-only one.
class Group : public CPropCompositeImpl<>
{
public:
    // The text of fixed is set before it becomes read-only, so it does not matter here how a
    // read-only property treats an edit.
    Group()
        : CPropCompositeImpl<>("group", nullptr, "Group", CString()), name("name", this, "Name", CString()),
          note("note", this, "Note", CString()), fixed("fixed", this, "Fixed", CString())
    {
        name.SetEditValue("first", nullptr);
        fixed.SetEditValue("stays", nullptr);
        fixed.SetReadOnly(1, nullptr);
    }
    int GetSubPropCount() const override { return 3; }
    // The method is const while its callers need properties they can change, hence the casts. The
    // order is also the order of the rows: name 0, note 1, fixed 2. Another index gives null.
    IProp* GetSubProp(int index) const override
    {
        IProp* all[] = {const_cast<CPropStringImpl<>*>(&name), const_cast<CPropStringImpl<>*>(&note),
                        const_cast<CPropStringImpl<>*>(&fixed)};
        return index >= 0 && index < 3 ? all[index] : nullptr;
    }
    CPropStringImpl<> name, note, fixed;
};

// Gives the tests an inspector in a real parent window. The parent matters, since the end of an
// edit is announced to it as a WM_NOTIFY and has to find its way from there to the inspector.
struct InspectorHost
{
    InspectorHost()
    {
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
        inspector.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 3);
    }
    // The child window goes before its parent, the reverse of the order in which they were made.
    ~InspectorHost()
    {
        inspector.DestroyWindow();
        parent.DestroyWindow();
    }
    // The user's edit of a row's value, as the list tells it when the editor closes.
    void EndEdit(int row, const char* text)
    {
        // The header must name the inspector by handle and id, 3 as in Create, so that the message
        // can be matched to its sender. iSubItem 1 is the value column; iItem picks the row.
        NMLVDISPINFO info{};
        info.hdr.hwndFrom = inspector.GetSafeHwnd();
        info.hdr.idFrom = 3;
        info.hdr.code = LVN_ENDLABELEDIT;
        info.item.iItem = row;
        info.item.iSubItem = 1;
        // The field is not const, hence the cast. The text is not copied here and must stay valid
        // until SendMessage returns, after the edit has been handled.
        info.item.pszText = const_cast<char*>(text);
        parent.SendMessage(WM_NOTIFY, 3, reinterpret_cast<LPARAM>(&info));
    }
    CWnd parent;
    CPropertyInspector inspector;
};

// Returns an empty text when the clipboard cannot be opened or holds no CF_TEXT. The memory
// belongs to the clipboard, so the text is copied while it is locked and the handle is not freed.
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return std::string();
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT))
    {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// A clipboard that cannot be opened reads like one without the format.
bool ClipboardHas(UINT format)
{
    if (!OpenClipboard(nullptr))
        return false;
    const bool has = IsClipboardFormatAvailable(format) != FALSE;
    CloseClipboard();
    return has;
}

// Removes what an earlier copy left, so that a format found afterwards comes from the copy under
// test.
void EmptyTheClipboard()
{
    if (OpenClipboard(nullptr))
    {
        EmptyClipboard();
        CloseClipboard();
    }
}
} // namespace

// Follows one edit from the row through the provider to the undo manager and back. The step has to
// work after its group was replaced, so it cannot rely on the address of the property it changed.
TEST(PropertyInspector, EditsAreUndoneByTheirPathAlsoAfterTheRootWasMadeAnew)
{
    InspectorHost host;
    CUndoManager undo;
    auto group = std::make_unique<Group>();
    Group* current = group.get();
    int restored = 0;
    // The first function turns a root into a key and the second turns the key back into a root.
    // The second captures current by reference, so changing that variable changes what later steps
    // find. The third counts the restored properties: one undo and one redo make 2.
    host.inspector.SetUndoProvider(std::make_unique<CPropInspectorUndoProvider>(
        &undo, [](IPropComposite* root) { return root ? CString("the group") : CString(); },
        [&current](const CString& key) -> IPropComposite* { return key == "the group" ? current : nullptr; },
        [&restored](IProp*) { ++restored; }));
    host.inspector.SetRootProperty(group.get(), nullptr);
    ASSERT_EQ(3, host.inspector.GetItemCount());

    host.EndEdit(0, "second");
    EXPECT_EQ(CString("second"), group->name.GetEditValue());
    EXPECT_EQ(1, undo.GetUndoCount());
    // An unchanged text and a read-only row record nothing.
    host.EndEdit(0, " second ");
    // Row 2 is the read-only child. The edit before it gave " second ", which counts as unchanged
    // because blanks at the ends are dropped before the comparison.
    host.EndEdit(2, "other");
    EXPECT_EQ(CString("stays"), group->fixed.GetEditValue());
    EXPECT_EQ(1, undo.GetUndoCount());

    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(CString("first"), group->name.GetEditValue());
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ(CString("second"), group->name.GetEditValue());
    EXPECT_EQ(2, restored);

    // The objects behind the properties are made anew (an undone deletion): the step finds the
    // property again by its root's key and its tag.
    auto again = std::make_unique<Group>();
    // The key and the inspector are pointed at the new group before the old one is destroyed, so
    // that neither is left with a pointer to it.
    current = again.get();
    host.inspector.SetRootProperty(again.get(), nullptr);
    group.reset();
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(CString("first"), again->name.GetEditValue());
    // Gone altogether: the step does nothing.
    current = nullptr;
    // Redo still returns TRUE when the key finds no root, and the text stays as the undo left it.
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ(CString("first"), again->name.GetEditValue());
}

// Children that come, go and swap places, announcing it as a document's properties do.
class ChangingGroup : public CPropCompositeImpl<>
{
public:
    ChangingGroup() : CPropCompositeImpl<>("changing", nullptr, "Changing", CString()) {}
    int GetSubPropCount() const override { return static_cast<int>(children.size()); }
    IProp* GetSubProp(int index) const override
    {
        return index >= 0 && index < GetSubPropCount() ? children[static_cast<size_t>(index)].get() : nullptr;
    }
    // The child is stored before the signal, so a listener can already fetch it at the announced
    // index, which is the last one.
    void Add(const char* tag)
    {
        children.push_back(std::make_unique<CPropStringImpl<>>(tag, this, tag, CString()));
        Signal(new CPropEventData(CPropEventData::kindChildEvent, nullptr, 1, GetSubPropCount() - 1));
    }
    // The signal comes before the erase, while the index still leads to the child that goes.
    // Afterwards it would mean the next child, or none at all.
    void Remove(int index)
    {
        Signal(new CPropEventData(CPropEventData::kindChildRemoving, nullptr, 1, index));
        children.erase(children.begin() + index);
    }
    // The index names the first of the pair, so index + 1 must exist too. Listeners are told after
    // the swap and find the new order.
    void SwapWithNext(int index)
    {
        std::swap(children[static_cast<size_t>(index)], children[static_cast<size_t>(index + 1)]);
        Signal(new CPropEventData(CPropEventData::kindChildrenSwapped, nullptr, 1, index));
    }
    // Held by pointer, so that growing the vector or swapping two entries leaves the address of
    // each child as it was.
    std::vector<std::unique_ptr<CPropStringImpl<>>> children;
};

// Reads the rows the inspector holds, not the children of the group, so a comparison shows which
// events it has followed.
std::vector<std::string> RowNames(const CPropertyInspector& inspector)
{
    std::vector<std::string> names;
    for (const auto& row : inspector.GetRows())
        names.emplace_back(row.first.GetString());
    return names;
}

// The focus is put on b at row 1 and stays there when c is added at the end. After the swap b
// stands at 0 and the focus with it. Removing row 0 takes b away, and a moves up under the focus,
// which stays 0.
TEST(PropertyInspector, FollowsChildrenThatComeGoAndSwapKeepingTheFocusOnItsProperty)
{
    ChangingGroup group;
    group.Add("a");
    group.Add("b");
    InspectorHost host;
    host.inspector.FollowEvents(true);
    host.inspector.SetActiveProperty(&group);
    // Nothing is focused at first, which reads as -1. With two rows the valid indices are 0 and 1,
    // so 2 is refused below.
    EXPECT_EQ(-1, host.inspector.GetFocusedIndex());
    ASSERT_TRUE(host.inspector.SetFocusedIndex(1));
    EXPECT_FALSE(host.inspector.SetFocusedIndex(2));

    group.Add("c");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), RowNames(host.inspector));
    EXPECT_EQ(1, host.inspector.GetFocusedIndex()) << "a new row leaves the focus where it was";

    group.SwapWithNext(0);
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), RowNames(host.inspector));
    EXPECT_EQ(0, host.inspector.GetFocusedIndex()) << "the focus follows its property";

    group.Remove(0);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), RowNames(host.inspector));
    EXPECT_EQ(0, host.inspector.GetFocusedIndex()) << "the focus stays at the place of the removed row";

    // Not following, the rows stay as they were shown.
    host.inspector.FollowEvents(false);
    // The group now holds a, c and d, while the inspector goes on showing two rows.
    group.Add("d");
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), RowNames(host.inspector));
}

// A path starts below the root and leaves out the root's own tag, so a direct child is just its
// tag. The note of the other group has the same tag but a different root, and gets an empty path.
TEST(PropertyInspector, PathsOfTagsFindTheirPropertyAndNothingOutsideTheRoot)
{
    Group group, other;
    EXPECT_EQ(CString("note"), CPropInspectorUndoProvider::TagPath(&group, &group.note));
    EXPECT_EQ(CString(), CPropInspectorUndoProvider::TagPath(&group, &other.note));
    EXPECT_EQ(&group.note, CPropInspectorUndoProvider::FindByPath(&group, "note"));
    // Four paths that lead nowhere: an empty one, an unknown tag, a step below a text, which has
    // no children, and a separator alone.
    for (const char* path : {"", "missing", "note/deeper", "/"})
        EXPECT_EQ(nullptr, CPropInspectorUndoProvider::FindByPath(&group, path)) << path;
}

// The second argument chooses the form: 0 for text, 1 for a picture. Without rows both are
// answered with 0 and no bitmap appears on the clipboard.
TEST(PropertyInspector, CopiesItsRowsAsTextOrPictureOnlyWhenItHasRows)
{
    InspectorHost host;
    EmptyTheClipboard();
    EXPECT_EQ(0, host.inspector.Copy(1, 0));
    EXPECT_EQ(0, host.inspector.Copy(0, 1));
    EXPECT_FALSE(ClipboardHas(CF_BITMAP));

    Group group;
    host.inspector.SetRootProperty(&group, nullptr);
    EXPECT_EQ(1, host.inspector.Copy(1, 0));
    EXPECT_EQ(1, host.inspector.Copy(1, 1));
    ASSERT_EQ(1, host.inspector.Copy(0, 0));
    // Each row is a line of name, tab and value, ended by CR LF. The empty note keeps its tab, so
    // the columns stay in step.
    EXPECT_EQ("Name\tfirst\r\nNote\t\r\nFixed\tstays\r\n", ClipboardText());
    ASSERT_EQ(1, host.inspector.Copy(0, 1));
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
    EXPECT_TRUE(ClipboardHas(CF_ENHMETAFILE));
}

// Root, undo provider, focus and script are all set up before DoModal, because that call does not
// return until the dialog has ended. The edit itself is made by the script's function while the
// dialog is open.
TEST(DialogPropertyInspector, OpensOnTheFocusedRowAndItsEditsAreUndoable)
{
    Group group;
    CUndoManager undo;
    CDialogPropertyInspector dialog;
    dialog.SetRootProperty(&group, nullptr);
    // With a single root the key can be a constant, and the lookup can answer with the group
    // whatever key it gets.
    dialog.SetUndoProvider(std::make_unique<CPropInspectorUndoProvider>(
        &undo, [](IPropComposite*) { return CString("g"); }, [&group](const CString&) { return &group; }));
    // note is child 1 of the group, so the script expects the focus on row 1.
    dialog.SetFocusedSubProperty(&group.note, 0);
    dialog.SetSizeMultipliers(1.1, 1.3, 1.4);
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      // The cast holds because the dialog above is the one this script answers.
                      auto& open = static_cast<CDialogPropertyInspector&>(window);
                      CPropertyInspector& inspector = open.GetInspector();
                      ASSERT_EQ(3, inspector.GetItemCount());
                      EXPECT_EQ(1, inspector.GetNextItem(-1, LVNI_FOCUSED));
                      NMLVDISPINFO info{};
                      info.hdr.hwndFrom = inspector.GetSafeHwnd();
                      info.hdr.idFrom = CDialogPropertyInspector::kInspector;
                      info.hdr.code = LVN_ENDLABELEDIT;
                      info.item.iItem = 1;
                      info.item.iSubItem = 1;
                      info.item.pszText = const_cast<char*>("west wall");
                      window.SendMessage(WM_NOTIFY, CDialogPropertyInspector::kInspector,
                                         reinterpret_cast<LPARAM>(&info));
                  });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(CString("west wall"), group.note.GetEditValue());
    ASSERT_EQ(1, undo.GetUndoCount());
    // Undone after the dialog has closed: the step works on the property and needs no open
    // inspector. note was empty before the edit, so an empty text comes back.
    undo.Undo();
    EXPECT_EQ(CString(), group.note.GetEditValue());
}

namespace
{
class Rectangles : public IDrawing
{
public:
    explicit Rectangles(CSize size) : m_size(size) {}
    CSize GetDrawingSize() override { return m_size; }
    // Fills the rectangle it is handed and not one of m_size, so the caller decides on place and
    // scale.
    void DrawDrawing(CDC* dc, const CRect& rect) override
    {
        ++draws;
        dc->FillSolidRect(&rect, RGB(10, 20, 30));
    }
    int draws = 0;

private:
    CSize m_size;
};
} // namespace

// CopyBoth puts a bitmap and an enhanced metafile on the clipboard, CopyDrawing the bitmap alone.
// The clipboard is emptied between the two, since a metafile left from the first copy could spoil
// the check for its absence.
TEST(DrawingClipboard, BothFormatsTogetherAndTheBitmapAloneNothingForAnEmptyDrawing)
{
    Rectangles drawing(CSize(40, 30));
    EmptyTheClipboard();
    ASSERT_TRUE(CDrawingExporter(&drawing).CopyBoth(nullptr));
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
    EXPECT_TRUE(ClipboardHas(CF_ENHMETAFILE));

    EmptyTheClipboard();
    ASSERT_TRUE(CopyDrawing(&drawing));
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
    EXPECT_FALSE(ClipboardHas(CF_ENHMETAFILE));

    // Nothing to draw: nothing is put, what was there stays.
    Rectangles empty(CSize(0, 0));
    EXPECT_FALSE(CDrawingExporter(&empty).CopyBoth(nullptr));
    EXPECT_FALSE(CopyDrawing(nullptr));
    // This is still the bitmap of the CopyDrawing call above: a copy that fails must not have
    // emptied the clipboard first.
    EXPECT_TRUE(ClipboardHas(CF_BITMAP));
}

namespace
{
// A cursor over a list of points: SelectNode sets the current node, GetX and GetY read it. Nothing
// is checked, so the node must lie between 0 and GetNodeCount() - 1; reading an empty list is not
// allowed.
class Nodes : public IGraphDiagramDataIterator
{
public:
    explicit Nodes(std::vector<std::pair<double, double>> nodes) : m_nodes(std::move(nodes)) {}
    int64_t GetNodeCount() const override { return static_cast<int64_t>(m_nodes.size()); }
    void SelectNode(int64_t node) override { m_node = static_cast<size_t>(node); }
    double GetX() const override { return m_nodes[m_node].first; }
    double GetY() const override { return m_nodes[m_node].second; }

private:
    std::vector<std::pair<double, double>> m_nodes;
    size_t m_node = 0;
};

class Line : public IGraphDiagramData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    Line(CString name, std::vector<std::pair<double, double>> nodes) : m_name(name), m_nodes(std::move(nodes)) {}
    void SetDiagram(GraphDiagram*) override {}
    bool HasValues() const override { return true; }
    bool IsHidden() const override { return false; }
    // Each call makes a new iterator with its own copy of the points, so several can stand at
    // different nodes and none depends on the line living on.
    CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() override { return new Nodes(m_nodes); }
    // Null is an allowed answer here: the diagram in the test below is painted with it.
    IGraphDiagramPlotter* GetPlotter() override { return nullptr; }
    CString GetName() const override { return m_name; }
    void Update() override {}

private:
    CString m_name;
    std::vector<std::pair<double, double>> m_nodes;
};

class Taker : public ITakeOutMessageHandler
{
public:
    // Notes each message offered and claims WM_USER + 5 by returning true. The sender then gets
    // the 7 stored in the result.
    bool TakeOutMessage(CWnd*, UINT message, WPARAM, LPARAM, LRESULT* result) override
    {
        seen.push_back(message);
        *result = 7;
        return message == WM_USER + 5;
    }
    std::vector<UINT> seen;
};

// Counts just the two messages of the test, since a window also gets others, such as those of its
// creation.
class CountingWnd : public CWnd
{
public:
    BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* r) override
    {
        if (message == WM_USER + 5 || message == WM_USER + 6)
            ++own;
        // Everything is passed on to the base, counted or not, because the window's ordinary
        // handling runs through this method too.
        return CWnd::OnWndMsg(message, w, l, r);
    }
    int own = 0;
};
} // namespace

// The tooltip is worked out from the plot rectangle and the axes, which exist after a paint. So
// the diagram is painted into a memory bitmap first, and no window has to be shown.
TEST(GraphDiagramWnd, TooltipsNameTheValuesUnderTheMouseAndMessagesCanBeTakenOut)
{
    GraphDiagram diagram;
    diagram.AddGraph(new Line("Sp1", {{0, 20}, {1, 22}, {2, 24}}));
    diagram.SetXRange(0, 2);
    CGraphDiagramWndImpl impl(&diagram);
    impl.SetClientRect(CRect(0, 0, 400, 200));

    // Before a paint there is no plot: no tooltip.
    EXPECT_EQ(CString(), impl.GetToolTipText(CPoint(200, 100)));
    HDC screen = ::GetDC(nullptr);
    CDC dc;
    dc.Attach(::CreateCompatibleDC(screen));
    // A new memory DC holds a bitmap of a single pixel, so one with the size of the client
    // rectangle, 400 by 200, is selected before painting.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 400, 200);
    // The former bitmap is kept to be selected again at the end, because a bitmap should not be
    // deleted while a DC has it selected.
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    impl.Paint(&dc);
    const CRect plot = diagram.GetPlotRect();
    ASSERT_FALSE(plot.IsRectEmpty());
    // The column is asked of the x axis itself, so the point meets the node {1, 22} whatever
    // margins the plot has. The tooltip gives the value with two decimals.
    const CString tip = impl.GetToolTipText(CPoint(diagram.GetXAxis().ValueToPixel(1), plot.CenterPoint().y));
    EXPECT_NE(-1, tip.Find("Sp1: 22.00")) << tip.GetString();
    // Two pixels to the left of the plot and above it: outside, so there is no text.
    EXPECT_EQ(CString(), impl.GetToolTipText(CPoint(plot.left - 2, plot.top - 2)));
    ::SelectObject(dc.GetSafeHdc(), old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc.Detach());
    ::ReleaseDC(nullptr, screen);

    // A size of its own or the default one for the exporters.
    EXPECT_EQ(CSize(600, 400), GraphDiagramDrawing(&diagram, -1, -1).GetDrawingSize());
    EXPECT_EQ(CSize(320, 240), GraphDiagramDrawing(&diagram, 320, 240).GetDrawingSize());
    // Without a diagram the size is 0 by 0, which the exporter test above treats as nothing to
    // draw.
    EXPECT_EQ(CSize(0, 0), GraphDiagramDrawing(nullptr, -1, -1).GetDrawingSize());

    // The template asks its handlers before the window's own OnWndMsg. While the taker is
    // attached, WM_USER + 5 does not reach CountingWnd and WM_USER + 6 does, which makes own 1.
    CTakeOutMessageSource<CountingWnd> window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    Taker taker;
    window.AddTakeOutHandler(&taker);
    EXPECT_EQ(7, window.SendMessage(WM_USER + 5, 0, 0));
    window.SendMessage(WM_USER + 6, 0, 0);
    EXPECT_EQ(1, window.own);
    // From here WM_USER + 5 reaches the window as well, so own rises to 2. The taker is also
    // declared after the window and destroyed before it, so it has to be off the list by then.
    window.RemoveTakeOutHandler(&taker);
    window.SendMessage(WM_USER + 5, 0, 0);
    EXPECT_EQ(2, window.own);
    // While attached, the taker was offered each of the two messages once; the last WM_USER + 5
    // came after its removal. Counting these two kinds leaves out whatever else the window
    // received.
    EXPECT_EQ(2u, std::count(taker.seen.begin(), taker.seen.end(), WM_USER + 5) +
                      std::count(taker.seen.begin(), taker.seen.end(), WM_USER + 6));
    window.DestroyWindow();
}

namespace
{
// A name to type and a mode to choose from a list.
class NameAndMode : public CPropCompositeImpl<>
{
public:
    NameAndMode()
        : CPropCompositeImpl<>("alarm", nullptr, "Alarm", CString()), name("name", this, "Name", CString()),
          mode("mode", this, "Mode", CString())
    {
        // Distance is at index 2, the selection expected at the end of the dialog test.
        mode.SetItems("Off;Transmission;Distance");
    }
    int GetSubPropCount() const override { return 2; }
    // Both pointers are cast to IProp* because the conditional operator needs a common type, which
    // the two classes do not offer by themselves.
    IProp* GetSubProp(int index) const override
    {
        return index == 0   ? static_cast<IProp*>(const_cast<CPropStringImpl<>*>(&name))
               : index == 1 ? static_cast<IProp*>(const_cast<CPropStringListImpl<>*>(&mode))
                            : nullptr;
    }
    CPropStringImpl<> name;
    CPropStringListImpl<> mode;
};

// A press and a release at a point of a widget, from the event loop: what the click opens (a list's own
// loop) runs after the step that asked for it has returned, so that later steps can look at it.
void ClickLater(QWidget* widget, QPoint at)
{
    // The widget is also the context of the timer: if it is destroyed before the timer fires, the
    // call is dropped and the captured pointer is not used.
    QTimer::singleShot(0, widget,
                       [widget, at]
                       {
                           QTest::mousePress(widget, Qt::LeftButton, {}, at);
                           QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
                       });
}

// Column 1 holds the values. The point lies 6 pixels inside its left edge, at half the height of
// the row, in coordinates of the viewport: with the column starting at 120, x is 126.
QPoint ValueCellOf(QTreeWidget* tree, int row)
{
    const QRect r = tree->visualItemRect(tree->topLevelItem(row));
    return QPoint(tree->header()->sectionViewportPosition(1) + 6, r.center().y());
}
} // namespace

// The inspector's dialog as a person uses it, in the loop that waits for input: a click on a value opens
// its editor or its list of choices; the list stays open until a choice, and what is typed or chosen is
// applied. Each step runs from a timer once the previous one shows; a watchdog ends a stuck dialog.
TEST(DialogPropertyInspector, AClickOnAValueOpensItsEditorOrItsListAndTheChoiceIsApplied)
{
    NameAndMode alarm;
    // Opened from a page of another dialog, as the setup dialogs open it: the page (a child window) is its parent.
    CWnd owner, page;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "Setup", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
    ASSERT_TRUE(
        page.CreateEx(WS_EX_CONTROLPARENT, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 380), &owner, 7));
    // The parent is the page, a child window, yet it is the top window above it that must be
    // usable again after the dialog; the last check looks at that one.
    CDialogPropertyInspector dialog(&page);
    dialog.SetRootProperty(&alarm, nullptr);
    dialog.SetFocusedSubProperty(&alarm.name, 0);
    afx::detail::EnsureApplication(); // on the test's own platform, before a person is said to answer
    test::EnvironmentScope person("QT_QPA_PLATFORM", "xcb"); // no script: the real modal loop and menus run

    // The steps are taken in this order, at most one on each tick of the timer, and a step that
    // waits for something stays until it shows. WatchList may go straight to ClickOk when the list
    // closes too soon, so the dialog still ends and the checks can tell what was missing.
    enum Step
    {
        ClickName,
        TypeName,
        ClickMode,
        WatchList,
        ChooseDistance,
        ClickOk,
        Done
    } step = ClickName;
    bool editorOpened = false, listOpened = false, listStayed = false, watchdog = false;
    int listPolls = 0;
    // Both timer callbacks are bound to this object. When it is destroyed at the end of the test
    // they are dropped, so none can run later on local variables that are gone.
    QObject context;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &context,
                     [&]
                     {
                         // A tick may come before the dialog has its window or after it has lost
                         // it; both are left to the next tick.
                         if (!dialog.GetSafeHwnd() || !dialog.IsWindowVisible())
                             return;
                         auto* tree =
                             qobject_cast<QTreeWidget*>(afx::detail::WidgetOf(dialog.GetInspector().GetSafeHwnd()));
                         if (!tree)
                             return;
                         QWidget* viewport = tree->viewport();
                         // The editor and the list come and go, so both are looked up anew on each
                         // tick and no pointer is kept between ticks.
                         auto* editor = viewport->findChild<QLineEdit*>();
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         switch (step)
                         {
                         case ClickName:
                             ClickLater(viewport, ValueCellOf(tree, 0));
                             step = TypeName;
                             break;
                         case TypeName:
                             // Leaving without a new step makes the next tick look again.
                             if (!editor || !editor->isVisible())
                                 return;
                             editorOpened = true;
                             // Selecting everything lets the typed text replace the old one;
                             // Return then ends the editor, which applies the text.
                             editor->selectAll();
                             QTest::keyClicks(editor, "north");
                             QTest::keyClick(editor, Qt::Key_Return);
                             step = ClickMode;
                             break;
                         case ClickMode:
                             ClickLater(viewport, ValueCellOf(tree, 1));
                             step = WatchList;
                             break;
                         case WatchList:
                             // Open, and still open a few ticks later: the click that opened it did not close it.
                             if (!menu || !menu->isVisible())
                             {
                                 if (listOpened)
                                     step = ClickOk; // closed without a choice
                                 return;
                             }
                             listOpened = true;
                             // The first sighting counts as 1, so at 20 ms a tick the list must
                             // stay open for about 80 ms more before a choice is made.
                             if (++listPolls >= 5)
                             {
                                 listStayed = true;
                                 step = ChooseDistance;
                             }
                             break;
                         case ChooseDistance:
                             if (!menu)
                                 return;
                             for (QAction* action : menu->actions())
                                 if (action->text() == "Distance")
                                 {
                                     ClickLater(menu, menu->actionGeometry(action).center());
                                     // Leaves the loop over the actions, not the switch, so the
                                     // step moves on even if no action has this text.
                                     break;
                                 }
                             step = ClickOk;
                             break;
                         case ClickOk:
                             // Waits until the list has closed, so that the click on OK comes
                             // after the choice.
                             if (menu)
                                 return;
                             if (QWidget* ok = afx::detail::WidgetOf(dialog.GetDlgItem(IDOK)->GetSafeHwnd()))
                                 ClickLater(ok, ok->rect().center());
                             // Later ticks then do nothing, so OK is not clicked a second time
                             // while the dialog closes.
                             step = Done;
                             break;
                         case Done:
                             break;
                         }
                     });
    poll.start();
    // Ends a dialog that is still waiting after 10 seconds. An open popup is closed first, because
    // its loop runs inside the dialog's. The cancel is posted and not sent, so it is handled after
    // this callback has returned.
    QTimer::singleShot(10000, &context,
                       [&]
                       {
                           watchdog = true;
                           if (QWidget* popup = QApplication::activePopupWidget())
                               popup->close();
                           if (dialog.GetSafeHwnd())
                               dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                       });
    // Both timers are started before this call, because their callbacks run inside its loop and it
    // does not return until the dialog has ended.
    const INT_PTR result = dialog.DoModal();
    EXPECT_FALSE(watchdog) << "the dialog waited at step " << step;
    EXPECT_TRUE(editorOpened) << "a click on the name's value opens its editor";
    EXPECT_TRUE(listOpened) << "a click on the mode's value opens its list";
    EXPECT_TRUE(listStayed) << "the list stays open until a choice";
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(CString("north"), alarm.name.GetEditValue());
    EXPECT_EQ(2, alarm.mode.GetSelectedIndex()) << "the choice made in the list is applied";
    EXPECT_TRUE(owner.IsWindowEnabled()) << "the dialog's owner is enabled again";
    // The page is a child of the owner and is destroyed along with it.
    owner.DestroyWindow();
}
