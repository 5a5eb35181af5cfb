// The message core: pump, idle, timers on the settable clock, command routing with command UI,
// mouse input with capture and the move loop of a window that draws its own caption.
#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/FrameWnd.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "com/Remote.h"

#include "testsupport/SettableClock.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kThreadPing = WM_APP + 5;
constexpr UINT ID_TEST_CMD = 32001;
constexpr UINT ID_FRAME_CMD = 32002;

void SendMouse(HWND h, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* w = quarnet::afx::detail::WidgetOf(h);
    ASSERT_NE(w, nullptr);
    QPointF local(x, y);
    QMouseEvent ev(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

class Recorder : public CWnd
{
public:
    std::vector<UINT> got;
    std::vector<POINT> points;
    LRESULT OnPing(WPARAM, LPARAM)
    {
        got.push_back(kPing);
        return 0;
    }
    void OnTimer(UINT_PTR id)
    {
        got.push_back(WM_TIMER);
        timerIds.push_back(id);
    }
    std::vector<UINT_PTR> timerIds;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_MESSAGE(kPing, OnPing)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(MessagePump, PostedMessageAndTimerArriveOnTheSettableClock)
{
    quarnet::test::SettableClock clock;
    CWinApp app("afxtest");
    Recorder w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "pump", WS_POPUP, RECT{0, 0, 100, 80}, nullptr, 0));
    EXPECT_EQ(w.SetTimer(7, 200, nullptr), 7u);
    w.PostMessage(kPing);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.got, std::vector<UINT>{kPing});

    clock.Advance(199);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.got.size(), 1u) << "the timer fired early";
    clock.Advance(1);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.got, (std::vector<UINT>{kPing, WM_TIMER}));
    EXPECT_EQ(w.timerIds, std::vector<UINT_PTR>{7});
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.got.size(), 2u) << "one WM_TIMER per period";
    clock.Advance(200);
    EXPECT_TRUE(w.KillTimer(7) == TRUE);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.got.size(), 2u) << "a killed timer fires no more";
    HWND h = w.m_hWnd;
    w.DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, kPing, 0, 0)) << "a stale handle is no window";
}

// A timer taken late keeps its cadence: the next period counts from when it fell due, not from
// when the loop came round to it; after a whole missed period it counts from then.
TEST(MessagePump, ATimerTakenLateKeepsItsCadence)
{
    quarnet::test::SettableClock clock;
    CWinApp app("afxtest");
    Recorder w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "cadence", WS_POPUP, RECT{0, 0, 100, 80}, nullptr, 0));
    w.SetTimer(3, 100, nullptr);
    clock.Advance(130); // due at 100, taken at 130
    quarnet::afx::PumpPending();
    ASSERT_EQ(w.timerIds.size(), 1u);
    clock.Advance(70); // 200: one period after it fell due
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.timerIds.size(), 2u) << "the lateness was added to the period";
    clock.Advance(350); // 550: periods at 300, 400 and 500 missed, one WM_TIMER for them
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.timerIds.size(), 3u);
    clock.Advance(99); // 649: the next period counts from 550
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.timerIds.size(), 3u);
    clock.Advance(1);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.timerIds.size(), 4u);
    w.KillTimer(3);
    w.DestroyWindow();
}

class IdleApp : public CWinApp
{
public:
    IdleApp() : CWinApp("afxidle") {}
    std::vector<LONG> counts;
    int phase = 0;
    BOOL OnIdle(LONG lCount) override
    {
        counts.push_back(lCount);
        if (lCount == 2)
            PostThreadMessage(kThreadPing, 0, 0);
        return lCount < 2;
    }
    void OnThreadPing(WPARAM, LPARAM)
    {
        if (++phase == 2)
            PostQuitMessage(3);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(IdleApp, CWinApp)
ON_THREAD_MESSAGE(kThreadPing, OnThreadPing)
END_MESSAGE_MAP()

TEST(MessagePump, IdleCountRestartsAfterEachMessageAndRunEndsOnQuit)
{
    quarnet::test::SettableClock clock;
    IdleApp app;
    EXPECT_EQ(app.Run(), 0); // ExitInstance answers the thread's exit code, 0 by default
    EXPECT_EQ(app.counts, (std::vector<LONG>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(app.phase, 2);
}

// ---- command routing: child -> parent -> application, with command UI
class RoutingApp : public CWinApp
{
public:
    RoutingApp() : CWinApp("afxroute") {}
    bool enabled = true;
    int runs = 0;
    void OnTestCmd() { ++runs; }
    void OnUpdateTestCmd(CCmdUI* ui) { ui->Enable(enabled); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RoutingApp, CWinApp)
ON_COMMAND(ID_TEST_CMD, OnTestCmd)
ON_UPDATE_COMMAND_UI(ID_TEST_CMD, OnUpdateTestCmd)
END_MESSAGE_MAP()

class ParentWnd : public CWnd
{
public:
    int frameRuns = 0;
    void OnFrameCmd() { ++frameRuns; }
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override
    {
        if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
        return AfxGetApp()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentWnd, CWnd)
ON_COMMAND(ID_FRAME_CMD, OnFrameCmd)
END_MESSAGE_MAP()

class ChildWnd : public CWnd
{
public:
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override
    {
        if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
        return GetParent()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
};

TEST(CommandRouting, ChildToParentToApplicationWithCommandUi)
{
    RoutingApp app;
    ParentWnd parent;
    ChildWnd child;
    ASSERT_TRUE(parent.CreateEx(0, "AfxWnd", "parent", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0));
    ASSERT_TRUE(child.Create("AfxWnd", "child", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60}, &parent, 100));

    child.SendMessage(WM_COMMAND, ID_TEST_CMD, 0);
    EXPECT_EQ(app.runs, 1);
    child.SendMessage(WM_COMMAND, ID_FRAME_CMD, 0);
    EXPECT_EQ(parent.frameRuns, 1);
    EXPECT_EQ(app.runs, 1);

    CCmdUI ui;
    ui.m_nID = ID_TEST_CMD;
    app.enabled = false;
    ui.DoUpdate(&child, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
    child.SendMessage(WM_COMMAND, ID_TEST_CMD, 0);
    EXPECT_EQ(app.runs, 1) << "a command disabled by its update handler is not carried out";

    // Without an update handler a command is enabled exactly when someone handles it.
    CCmdUI frameUi;
    frameUi.m_nID = ID_FRAME_CMD;
    frameUi.DoUpdate(&child, TRUE);
    EXPECT_TRUE(frameUi.m_bEnabled);
    CCmdUI nobody;
    nobody.m_nID = 32099;
    nobody.DoUpdate(&child, TRUE);
    EXPECT_FALSE(nobody.m_bEnabled);
}

// ---- mouse input
class DragWnd : public CWnd
{
public:
    struct Event
    {
        UINT msg;
        int x, y;
    };
    std::vector<Event> events;
    void OnLButtonDown(UINT, CPoint p)
    {
        events.push_back({WM_LBUTTONDOWN, p.x, p.y});
        SetCapture();
    }
    void OnMouseMove(UINT flags, CPoint p)
    {
        if (flags & MK_LBUTTON)
            events.push_back({WM_MOUSEMOVE, p.x, p.y});
    }
    void OnLButtonUp(UINT, CPoint p)
    {
        events.push_back({WM_LBUTTONUP, p.x, p.y});
        ReleaseCapture();
    }
    void OnCaptureChanged(CWnd*) { events.push_back({WM_CAPTURECHANGED, 0, 0}); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DragWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

TEST(MouseInput, DragWithCaptureDeliversItsMessagesInOrder)
{
    CWinApp app("afxdrag");
    CWnd top;
    DragWnd child;
    ASSERT_TRUE(top.CreateEx(0, "AfxWnd", "top", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr, 0));
    ASSERT_TRUE(child.Create("AfxWnd", "drag", WS_CHILD | WS_VISIBLE, RECT{20, 30, 120, 110}, &top, 1));
    // All input is queued before the pump runs: capture set by the first handler still applies to what follows.
    SendMouse(child.m_hWnd, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(child.m_hWnd, QEvent::MouseMove, 50, 60, Qt::NoButton, Qt::LeftButton);
    SendMouse(child.m_hWnd, QEvent::MouseMove, 250, -40, Qt::NoButton, Qt::LeftButton); // outside the child
    SendMouse(child.m_hWnd, QEvent::MouseButtonRelease, 250, -40, Qt::LeftButton, Qt::NoButton);
    quarnet::afx::PumpPending();
    ASSERT_EQ(child.events.size(), 5u);
    const DragWnd::Event expected[] = {{WM_LBUTTONDOWN, 10, 10},
                                       {WM_MOUSEMOVE, 50, 60},
                                       {WM_MOUSEMOVE, 250, -40},
                                       {WM_LBUTTONUP, 250, -40},
                                       {WM_CAPTURECHANGED, 0, 0}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(child.events[i].msg, expected[i].msg) << i;
        EXPECT_EQ(child.events[i].x, expected[i].x) << i;
        EXPECT_EQ(child.events[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(GetCapture(), nullptr);
}

// Clicks made while a long wait kept the window thread busy were aimed at what the screen showed
// then: after it each reaches the window it was made on while that window still stands there,
// whether the layer had already taken it from Qt or not; one that would land on a window that came
// there or moved after the click is dropped (its release passes, so that nothing thinks a button is
// held). A window that came and was painted before the click takes it, as a box with a Cancel
// button that comes during the wait does. Those of a short wait always arrive.
TEST(MouseInput, AfterALongWaitAClickLandsOnlyOnTheWindowTheUserSawThere)
{
    quarnet::test::SettableClock clock;
    CWinApp app("afxwait");
    CWnd top;
    DragWnd child;
    ASSERT_TRUE(top.CreateEx(0, "AfxWnd", "top", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr, 0));
    ASSERT_TRUE(child.Create("AfxWnd", "click", WS_CHILD | WS_VISIBLE, RECT{20, 30, 120, 110}, &top, 1));
    QWidget* widget = quarnet::afx::detail::WidgetOf(child.m_hWnd);
    ASSERT_TRUE(widget);
    const auto presses = [](const DragWnd& wnd)
    {
        return std::count_if(wnd.events.begin(), wnd.events.end(),
                             [](const DragWnd::Event& e) { return e.msg == WM_LBUTTONDOWN; });
    };
    enum class Meanwhile
    {
        nothing,
        windowCameInItsPlace,
        windowCameElsewhere,
        itMoved
    };
    constexpr ULONGLONG kLong = quarnet::afx::kLongWaitMs + 50;
    const struct
    {
        ULONGLONG wait;
        Meanwhile meanwhile;
        bool paintedBeforeTheClicks;
        int toChild, toCame;
    } cases[] = {
        {kLong, Meanwhile::nothing, false, 2, 0},
        {kLong, Meanwhile::windowCameInItsPlace, false, 0, 0},
        {kLong, Meanwhile::windowCameElsewhere, false, 2, 0},
        {kLong, Meanwhile::itMoved, false, 0, 0},
        {kLong, Meanwhile::windowCameInItsPlace, true, 0, 2},
        {50, Meanwhile::nothing, false, 2, 0},
    };
    for (const auto& c : cases)
    {
        child.events.clear();
        child.MoveWindow(20, 30, 100, 80);
        DragWnd came;
        {
            CWaitCursor cursor;
            clock.Advance(c.wait);
            const auto meanwhile = [&]
            {
                if (c.meanwhile == Meanwhile::windowCameInItsPlace)
                {
                    child.ShowWindow(SW_HIDE);
                    came.Create("AfxWnd", "came", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 150}, &top, 2);
                }
                else if (c.meanwhile == Meanwhile::windowCameElsewhere)
                    came.Create("AfxWnd", "came", WS_CHILD | WS_VISIBLE, RECT{150, 10, 250, 60}, &top, 2);
                else if (c.meanwhile == Meanwhile::itMoved)
                    child.MoveWindow(60, 30, 100, 80);
            };
            if (c.paintedBeforeTheClicks)
            {
                meanwhile();
                quarnet::afx::PaintWhileBusy();
            }
            // One click already in the layer's queue, one still in Qt's; both at the child's place.
            SendMouse(child.m_hWnd, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton, Qt::LeftButton);
            SendMouse(child.m_hWnd, QEvent::MouseButtonRelease, 10, 10, Qt::LeftButton, Qt::NoButton);
            const QPointF at(20, 20);
            QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, widget->mapToGlobal(at),
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at),
                                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            if (!c.paintedBeforeTheClicks)
                meanwhile();
        }
        quarnet::afx::PumpPending();
        const int meant = static_cast<int>(c.meanwhile);
        EXPECT_EQ(presses(child), c.toChild) << meant << " after " << c.wait << " ms";
        EXPECT_EQ(presses(came), c.toCame) << meant << (c.paintedBeforeTheClicks ? ", painted before the clicks" : "");
        EXPECT_EQ(GetCapture(), nullptr);
        if (came.GetSafeHwnd())
            came.DestroyWindow();
        child.ShowWindow(SW_SHOW);
    }
}

namespace
{
// A window that takes keys as the window layer hands them over.
class TypedKeysWnd : public CWnd
{
public:
    CString typed;
    void OnChar(UINT ch, UINT, UINT) { typed += static_cast<char>(ch); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TypedKeysWnd, CWnd)
ON_WM_CHAR()
END_MESSAGE_MAP()

void PostTypedKeys(QWidget* widget, const char* text)
{
    for (const char* c = text; *c; ++c)
    {
        const int key = Qt::Key_A + (*c - 'a');
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(*c))));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(*c))));
    }
}
} // namespace

// Keys typed ahead while a long wait kept the thread busy reach the control that had the focus, a
// control of Qt's own (an edit field) as well as a window of ours, and at once to a loop that runs
// inside the wait; when the focus went elsewhere during the wait they are dropped.
TEST(KeyInput, KeysTypedDuringALongWaitReachTheControlThatHadTheFocus)
{
    quarnet::test::SettableClock clock;
    CWinApp app("afxkeys");
    CWnd top;
    CEdit edit;
    TypedKeysWnd own;
    ASSERT_TRUE(top.CreateEx(0, "AfxWnd", "top", WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 300}, nullptr, 0));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 200, 40}, &top, 1));
    ASSERT_TRUE(own.Create("AfxWnd", "own", WS_CHILD | WS_VISIBLE, RECT{10, 60, 200, 160}, &top, 2));
    top.SetForegroundWindow();
    QWidget* editWidget = quarnet::afx::detail::WidgetOf(edit.m_hWnd);
    QWidget* ownWidget = quarnet::afx::detail::WidgetOf(own.m_hWnd);
    ASSERT_TRUE(editWidget && ownWidget);
    const auto editText = [&edit]
    {
        CString text;
        edit.GetWindowText(text);
        return std::string(text.GetString());
    };

    // Typed into the edit field, and to our own window.
    for (CWnd* focused : {static_cast<CWnd*>(&edit), static_cast<CWnd*>(&own)})
    {
        focused->SetFocus();
        quarnet::afx::PumpPending();
        {
            CWaitCursor cursor;
            clock.Advance(quarnet::afx::kLongWaitMs + 50);
            PostTypedKeys(focused == &edit ? editWidget : ownWidget, "ab");
        }
        quarnet::afx::PumpPending();
    }
    EXPECT_EQ(editText(), "ab");
    EXPECT_EQ(std::string(own.typed.GetString()), "ab");

    // A loop that runs inside a wait before it is long hands them over at once.
    {
        CWaitCursor cursor;
        edit.SetFocus();
        PostTypedKeys(editWidget, "x");
        quarnet::afx::PumpPending();
        EXPECT_EQ(editText(), "abx");
    }

    // The focus moved during the wait: the keys aimed at the edit field go nowhere.
    edit.SetFocus();
    quarnet::afx::PumpPending();
    {
        CWaitCursor cursor;
        clock.Advance(quarnet::afx::kLongWaitMs + 50);
        PostTypedKeys(editWidget, "cd");
        own.SetFocus();
    }
    quarnet::afx::PumpPending();
    EXPECT_EQ(editText(), "abx");
    EXPECT_EQ(std::string(own.typed.GetString()), "ab");
}

// A pop-up that draws its own 24-pixel caption and snaps its left edge to multiples of 50 while moved.
class CaptionWnd : public CWnd
{
public:
    std::vector<UINT> seq;
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* p) { p->rgrc[0].top += 24; }
    LRESULT OnNcHitTest(CPoint p)
    {
        RECT r;
        GetWindowRect(&r);
        if (p.y >= r.top && p.y < r.top + 24 && p.x >= r.left && p.x < r.right)
            return HTCAPTION;
        return CWnd::OnNcHitTest(p);
    }
    void OnEnterSizeMove() { seq.push_back(WM_ENTERSIZEMOVE); }
    void OnMoving(UINT, LPRECT r)
    {
        seq.push_back(WM_MOVING);
        const int w = r->right - r->left;
        r->left = (r->left + 25) / 50 * 50;
        r->right = r->left + w;
    }
    void OnExitSizeMove() { seq.push_back(WM_EXITSIZEMOVE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CaptionWnd, CWnd)
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_ENTERSIZEMOVE()
ON_WM_MOVING()
ON_WM_EXITSIZEMOVE()
END_MESSAGE_MAP()

TEST(MoveLoop, SelfDrawnCaptionIsMovedByTheLayer)
{
    CWinApp app("afxmove");
    CaptionWnd w;
    ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "caption", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 250}, nullptr, 0));
    RECT client;
    w.GetClientRect(&client);
    EXPECT_EQ(client.bottom, 150 - 24);
    // The widget covers the whole window: (30, 10) lies in the caption. A press and release there
    // without a move in between is a click, not a move: the window hears of none.
    SendMouse(w.m_hWnd, QEvent::MouseButtonPress, 30, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w.m_hWnd, QEvent::MouseMove, 30, 10, Qt::NoButton, Qt::LeftButton);
    SendMouse(w.m_hWnd, QEvent::MouseButtonRelease, 30, 10, Qt::LeftButton, Qt::NoButton);
    quarnet::afx::PumpPending();
    EXPECT_TRUE(w.seq.empty()) << w.seq.size() << " messages of a move";
    EXPECT_EQ(GetCapture(), nullptr);
    SendMouse(w.m_hWnd, QEvent::MouseButtonPress, 30, 10, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w.m_hWnd, QEvent::MouseMove, 52, 25, Qt::NoButton, Qt::LeftButton);
    SendMouse(w.m_hWnd, QEvent::MouseMove, 60, 40, Qt::NoButton, Qt::LeftButton);
    SendMouse(w.m_hWnd, QEvent::MouseButtonRelease, 60, 40, Qt::LeftButton, Qt::NoButton);
    quarnet::afx::PumpPending();
    EXPECT_EQ(w.seq, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_MOVING, WM_EXITSIZEMOVE}));
    RECT r;
    w.GetWindowRect(&r);
    EXPECT_EQ(r.left, 150) << "the rectangle changed by WM_MOVING is the one used";
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Windows, DestroyingAParentDestroysItsChildrenAndLeavesNoRecords)
{
    CWinApp app("afxdestroy");
    const size_t before = quarnet::afx::LiveWindowCount();
    auto* top = new CWnd;
    ASSERT_TRUE(top->CreateEx(0, "AfxWnd", "top", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.Create("AfxWnd", "c", WS_CHILD, RECT{0, 0, 10, 10}, top, 5));
    EXPECT_EQ(top->GetDlgItem(5)->m_hWnd, child.m_hWnd);
    EXPECT_EQ(quarnet::afx::LiveWindowCount(), before + 2);
    delete top;
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(quarnet::afx::LiveWindowCount(), before);
}

namespace
{
// A frame whose creation fails in WM_CREATE: the failed creation destroys it, and its PostNcDestroy deletes it.
class RefusingFrame : public CFrameWnd
{
public:
    explicit RefusingFrame(bool* deleted) : m_deleted(deleted) {}
    ~RefusingFrame() override { *m_deleted = true; }
    afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()

private:
    bool* m_deleted;
};
BEGIN_MESSAGE_MAP(RefusingFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()
} // namespace

// The object is gone once the creation reports its failure: nothing may be written to it afterwards (the
// sanitizer build catches a write into the freed frame).
TEST(Windows, AFrameWhoseCreationFailsIsDeletedAndLeavesNoRecord)
{
    CWinApp app("afxrefused");
    const size_t before = quarnet::afx::LiveWindowCount();
    bool deleted = false;
    auto* frame = new RefusingFrame(&deleted);
    EXPECT_FALSE(frame->CreateEx(0, nullptr, "refused", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(quarnet::afx::LiveWindowCount(), before);
}

TEST(Windows, OtherProcessesCanAskToShowAndRaiseOurWindowsByHandle)
{
    using quarnet::com::WindowAction;
    CWinApp app("afxactions");
    CWnd main, other;
    ASSERT_TRUE(main.CreateEx(0, "AfxWnd", "main", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(other.CreateEx(0, "AfxWnd", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
    const HWND h = main.m_hWnd;
    // The handle names this process, as the COM layer routes requests by it.
    EXPECT_EQ(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)) >> 32, static_cast<uint64_t>(::getpid()));
    EXPECT_EQ(quarnet::com::ProcessOfWindow(h), static_cast<DWORD>(::getpid()));

    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::ShowWindow, SW_SHOW, nullptr), S_OK);
    EXPECT_FALSE(main.IsWindowVisible()) << "done on the window's thread, by its message";
    quarnet::afx::PumpPending();
    EXPECT_TRUE(main.IsWindowVisible());

    LONG iconic = -1;
    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::ShowWindow, SW_MINIMIZE, nullptr), S_OK);
    quarnet::afx::PumpPending();
    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::IsIconic, 0, &iconic), S_OK);
    EXPECT_EQ(iconic, 1);
    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::ShowWindow, SW_RESTORE, nullptr), S_OK);
    other.SetActiveWindow();
    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::SetForeground, 0, nullptr), S_OK);
    quarnet::afx::PumpPending();
    ASSERT_EQ(quarnet::com::ActOnWindow(h, WindowAction::IsIconic, 0, &iconic), S_OK);
    EXPECT_EQ(iconic, 0);
    EXPECT_EQ(::GetForegroundWindow(), h);

    // Requests from outside are checked: no such show command, no such action, no such window.
    struct Bad
    {
        WindowAction action;
        int argument;
        HRESULT expected;
    };
    const HWND stale = other.m_hWnd;
    other.DestroyWindow();
    for (const Bad& bad :
         {Bad{WindowAction::ShowWindow, 99, E_INVALIDARG}, Bad{WindowAction::ShowWindow, -1, E_INVALIDARG},
          Bad{static_cast<WindowAction>(77), 0, E_INVALIDARG}})
        EXPECT_EQ(quarnet::com::ActOnWindow(h, bad.action, bad.argument, nullptr), bad.expected);
    EXPECT_EQ(quarnet::com::ActOnWindow(stale, WindowAction::ShowWindow, SW_SHOW, nullptr), E_HANDLE);
    EXPECT_EQ(quarnet::com::ActOnWindow(stale, WindowAction::IsIconic, 0, &iconic), E_HANDLE);
    quarnet::afx::PumpPending();
    EXPECT_FALSE(main.IsIconic());
}
} // namespace
