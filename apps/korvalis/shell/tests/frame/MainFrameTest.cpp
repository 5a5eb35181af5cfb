// The main window: its bars and panes after a start, the stored layout across a restart, the mode
// bar that follows the document, closing while automation runs or the print preview shows, and the
// keyboard shortcuts of its accelerator table, typed as Qt key events.

#include "korvalis/shell/MainFrame.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/OutputWindow.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/MainFrameDocument.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/DockingPane.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quarnet;

namespace
{
// The thermogram document as the frame sees it.
class FakeDocument : public IMainFrameDocument
{
public:
    // The defaults describe a document without images. Tests change these fields and then send the
    // frame a message, since the frame does not notice a change by itself.
    bool empty = true;
    bool inMemory = false;
    bool skipClose = false;
    bool IsImageSetEmpty() const override { return empty; }
    bool HasImagesInMemory() const override { return inMemory; }
    CString GetWorkflowKindText() const override { return "Individual Frames"; }
    CFrameWnd* GetFrame() const override { return nullptr; }
    CView* GetView() const override { return nullptr; }
    void SetSkipClose(bool skip) override { skipClose = skip; }
};
// A global, because the lookup is a plain function pointer and cannot carry the fixture. Null
// stands for no open document.
FakeDocument* g_document = nullptr;
IMainFrameDocument* LookUpDocument()
{
    return g_document;
}

// The application-wide command target: takes every command and keeps its id.
class RecordingCommands : public CCmdTarget
{
public:
    std::vector<UINT> commands;
    BOOL OnCmdMsg(UINT nID, int nCode, void*, void*) override
    {
        // Frames also route other notifications this way, such as the queries that enable menu
        // items. Refusing them keeps the list to commands that were really carried out.
        if (nCode != CN_COMMAND)
            return FALSE;
        commands.push_back(nID);
        return TRUE;
    }
};

// An observer that may refuse and keeps what it was told.
class Observer : public MainFrameEventSink
{
public:
    // Answers handed back through the callbacks: 1 allows the close, 0 refuses it. A test may
    // change them between two attempts.
    int allowClose = 1;
    int allowPaneClose = 1;
    std::vector<int> panesClosing;
    std::vector<UINT> reportCommands;
    // Three separate stages: asked for permission, told that the close goes ahead, and told that
    // the window is destroyed. A refused close raises only the first.
    int closing = 0, closed = 0, destroyed = 0;
    void OnReportBarCommand(CMainFrame*, UINT id) override { reportCommands.push_back(id); }
    void OnPaneClosing(CMainFrame*, PaneCloseQuery* query) override
    {
        panesClosing.push_back(query->pane->GetID());
        query->allow = allowPaneClose;
    }
    void OnMainFrameClosing(CMainFrame*, int* allow) override
    {
        ++closing;
        *allow = allowClose;
    }
    void OnMainFrameClose(CMainFrame*) override { ++closed; }
    void OnMainFrameDestroy(CMainFrame*) override { ++destroyed; }
};

// One application object lives for the whole test while main windows may come and go. What one
// window stores on closing is therefore read by the next one, which is how a restart is played
// through inside a single test.
class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The key and the document lookup must be in place before a frame is made, because the
        // frame reads its stored layout and placement as it starts.
        app.SetRegistryKey("Vantrel");
        SetThermoDocumentLookup(&LookUpDocument);
        ProjectManager::ReleaseInstance();
    }
    void TearDown() override
    {
        // It may point to a member of this fixture, so it is cleared before the window is torn
        // down and before that member dies.
        g_document = nullptr;
        // The saved handle is asked, not the frame object: the frame deletes itself with its
        // window, so the pointer may no longer be valid.
        if (frame && ::IsWindow(frameHwnd))
            frame->DestroyWindow();
        Pump();
        SetThermoDocumentLookup(nullptr);
        ProcessControlMode::DestroyInstance();
        ProjectManager::ReleaseInstance();
    }
    // A new main window, made and shown as the program does at start-up.
    void Start()
    {
        // No matching delete exists, since a frame window frees itself when its window is
        // destroyed.
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(101, 0x00FF0000));
        // Kept apart from the frame so that Close, Pump and TearDown can still ask about the
        // window after the object is gone.
        frameHwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        frame->ActivateFrame(SW_SHOWNORMAL);
        Pump();
    }
    // Closes it as the user does; false when it stayed.
    bool Close(UINT how = WM_CLOSE)
    {
        // The close box and the Exit command arrive as different messages, and tests need both to
        // meet the same refusals. Any value other than WM_CLOSE selects Exit.
        if (how == WM_CLOSE)
            frame->SendMessage(WM_CLOSE);
        else
            frame->SendMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        Pump();
        // Judged after the queue has run empty, so a close that finishes through posted messages
        // counts as well.
        if (::IsWindow(frameHwnd))
            return false;
        // Both pointers refer to a freed object now. Clearing them lets the test call Start again
        // and makes TearDown skip the window.
        frame = nullptr;
        app.m_pMainWnd = nullptr;
        return true;
    }
    // The program's loop: every waiting message, offered to PreTranslateMessage first.
    void Pump()
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // Closing the main window can post a quit. Dropping it lets the messages behind it run
            // and a second window start in the same test.
            if (msg.message == WM_QUIT)
                continue;
            // Accelerators are translated in this step, so without it typed shortcuts would arrive
            // as plain keys. The window check comes first because a message handled earlier in the
            // loop may have destroyed the frame.
            if (frame && ::IsWindow(frameHwnd) && frame->PreTranslateMessage(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    CXTPDockingPaneManager& Panes() { return frame->GetPanes().GetManager(); }
    bool Closed(int id) { return Panes().IsPaneClosed(id) != FALSE; }
    std::vector<UINT> VisibleBars()
    {
        // Returns all visible bars and not just the first, so one comparison with a single id also
        // proves that the other three are hidden.
        std::vector<UINT> ids;
        for (UINT id :
             {CMainFrame::kMainBar, CMainFrame::kOfflineBar, CMainFrame::kRealtimeBar, CMainFrame::kReportBar})
            if (CXTPToolBar* bar = frame->GetCommandBars()->GetToolBar(id); bar && bar->IsVisible())
                ids.push_back(id);
        return ids;
    }
    CString StatusPane(UINT id) { return frame->GetStatusBar().GetPaneText(frame->GetStatusBar().CommandToIndex(id)); }

    // Members are built in this order and destroyed in reverse, so the root is set before the
    // application exists and stays until after it.
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    FakeDocument doc;
    Observer observer;
    CMainFrame* frame = nullptr;
    HWND frameHwnd = nullptr;
};
} // namespace

TEST_F(MainFrameTest, FirstStartIsMaximisedWithTheDefaultPanesMainBarAndModeName)
{
    Start();
    EXPECT_TRUE(frame->IsZoomed());
    EXPECT_EQ(VisibleBars(), std::vector<UINT>{CMainFrame::kMainBar});
    for (int id : {1, 2, 3, 4, 6})
        EXPECT_FALSE(Closed(id)) << "pane " << id;
    // Covers the remaining ids up to 24; pane 6 lies inside the range but was checked as open
    // above.
    for (int id = 5; id <= 24; ++id)
    {
        if (id != 6)
        {
            EXPECT_TRUE(Closed(id)) << "pane " << id;
        }
    }
    EXPECT_EQ(Panes().FindPane(1)->GetTitle(), "Tools Panel");
    EXPECT_EQ(Panes().FindPane(4)->GetOptions(), 1u);
    EXPECT_EQ(Panes().FindPane(17)->GetOptions(), 22u);
    EXPECT_EQ(StatusPane(CMainFrame::kModePane), "Analysis Mode");
    EXPECT_EQ(StatusPane(CMainFrame::kWorkflowPane), "");

    // The bars' contents: captions where both icon and caption show, the bar label, the Graphs menu.
    CXTPCommandBars* bars = frame->GetCommandBars();
    EXPECT_EQ(bars->GetMenuBar()->GetControls()->GetCount(), 11);
    CXTPControls* main = bars->GetToolBar(CMainFrame::kMainBar)->GetControls();
    EXPECT_EQ(main->FindControl(32905)->GetCaption(), "Explore");
    EXPECT_EQ(main->FindControl(32905)->GetStyle(), xtpButtonIconAndCaption);
    EXPECT_EQ(main->FindControl(33549)->GetStyle(), xtpButtonIcon);
    CXTPControls* offline = bars->GetToolBar(CMainFrame::kOfflineBar)->GetControls();
    EXPECT_EQ(offline->GetAt(0)->GetType(), xtpControlLabel);
    EXPECT_EQ(offline->GetAt(0)->GetCaption(), "Offline");
    EXPECT_EQ(offline->FindControl(32905)->GetStyle(), xtpButtonIcon) << "Explore has a caption on Main only";
    EXPECT_FALSE(offline->FindControl(33521)->GetEnabled());
    CXTPControl* graphs = offline->FindControl(33520);
    // Checked with ASSERT because the lines below reach through this pointer.
    ASSERT_NE(graphs->GetCommandBar(), nullptr);
    EXPECT_EQ(graphs->GetCaption(), "Graphs");
    EXPECT_EQ(graphs->GetCommandBar()->GetControls()->GetAt(0)->GetID(), 33526);
}

TEST_F(MainFrameTest, RestartKeepsPanesOneToFourAsStoredAndClosesMessagesAutomationNotationsAndTrends)
{
    Start();
    // Puts the panes into a state that differs from a first start: 5, 7, 8 and 24 are shown, 4 and
    // 6 closed. After the restart only the change to pane 4 may survive, so stored state and
    // forced state can be told apart.
    for (int id : {5, 7, 24, 8})
        Panes().ShowPane(id, FALSE);
    ASSERT_TRUE(Panes().ClosePane(4));
    ASSERT_TRUE(Panes().ClosePane(6));
    // A first start is maximised. The window is restored before it is moved, so that the new
    // rectangle is its normal placement.
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(10, 20, 700, 500);
    ASSERT_TRUE(Close());

    Start();
    for (int id : {5, 7, 24})
        EXPECT_TRUE(Closed(id)) << "pane " << id;
    for (int id = 8; id <= 23; ++id)
        EXPECT_TRUE(Closed(id)) << "trend pane " << id;
    EXPECT_FALSE(Closed(6)) << "Comments show after every start";
    EXPECT_FALSE(Closed(1));
    EXPECT_FALSE(Closed(2));
    EXPECT_FALSE(Closed(3));
    EXPECT_TRUE(Closed(4)) << "as stored";
    EXPECT_FALSE(frame->IsZoomed());
    CRect placed;
    frame->GetWindowRect(&placed);
    // Position plus size: 10 + 700 = 710 and 20 + 500 = 520.
    EXPECT_EQ(placed, CRect(10, 20, 710, 520));
}

TEST_F(MainFrameTest, OneModeBarFollowsTheDocumentAndTheReportBarStaysHidden)
{
    Start();
    // Set after the start, so the window comes up without a document and learns of this one
    // through the messages.
    g_document = &doc;
    struct Case
    {
        bool empty, inMemory;
        int code;
        UINT bar;
    };
    // An empty set gives the main bar; otherwise images in memory give the realtime bar and the
    // rest the offline bar. The cases run on one window, so each also checks that the bar of the
    // case before is hidden again.
    const Case cases[] = {
        {true, false, AppMsg::FirstFramePresented, CMainFrame::kMainBar},
        {false, false, AppMsg::FirstFramePresented, CMainFrame::kOfflineBar},
        {false, true, AppMsg::ModeChanged, CMainFrame::kRealtimeBar},
        {false, false, AppMsg::FirstFramePresented, CMainFrame::kOfflineBar},
        {true, false, AppMsg::ImageSetCleared, CMainFrame::kMainBar},
    };
    for (const Case& c : cases)
    {
        doc.empty = c.empty;
        doc.inMemory = c.inMemory;
        AppMessage message;
        message.code = c.code;
        frame->OnAppMessage(message);
        EXPECT_EQ(VisibleBars(), std::vector<UINT>{c.bar}) << "message " << c.code;
    }
    EXPECT_EQ(StatusPane(CMainFrame::kWorkflowPane), "Individual Frames");
    // Messages that change nothing about the images leave the bar.
    doc.empty = false;
    // The document now has images, so choosing the bar again would show the offline bar. The main
    // bar staying shows that this message does not start a new choice.
    AppMessage other;
    other.code = AppMsg::FrameIndexChanged;
    frame->OnAppMessage(other);
    EXPECT_EQ(VisibleBars(), std::vector<UINT>{CMainFrame::kMainBar});
}

TEST_F(MainFrameTest, RunningAutomationKeepsTheWindowOpenForCloseBoxAndExit)
{
    Start();
    frame->AddSink(observer);
    // Puts the mode into its running state without a real project; the frame asks this shared
    // instance when it is told to close.
    ProcessControlMode::Instance().OnStarted(new ProcessControlSession);
    {
        test::ModalScript script;
        // One answer for each of the two attempts below. The inner scope ends the script before
        // the later closes, which must not bring up a box.
        script.MessageBox(IDOK).MessageBox(IDOK);
        EXPECT_FALSE(Close(WM_CLOSE));
        EXPECT_FALSE(Close(WM_COMMAND));
        // The exact count shows that each attempt asked once.
        ASSERT_EQ(script.Requests().size(), 2u);
        for (const afx::ModalRequest& r : script.Requests())
        {
            EXPECT_EQ(r.text, "Please stop automation mode before closing program.");
            EXPECT_EQ(r.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        }
    }
    EXPECT_EQ(observer.closing, 0) << "automation refuses before the observers are asked";
    EXPECT_TRUE(frame->IsWindowVisible());

    // Without automation an observer may still refuse; when it allows, the window goes.
    ProcessControlMode::Instance().Stop();
    observer.allowClose = 0;
    // The observer is asked but told nothing further, so closing is 1 while closed stays 0.
    EXPECT_FALSE(Close());
    EXPECT_EQ(observer.closing, 1);
    EXPECT_EQ(observer.closed, 0);
    observer.allowClose = 1;
    EXPECT_TRUE(Close(WM_COMMAND));
    EXPECT_EQ(observer.closed, 1);
    EXPECT_EQ(observer.destroyed, 1);
}

TEST_F(MainFrameTest, PrintPreviewCloseEndsOnlyThePreviewAndItsPaneChangesAreNotOffered)
{
    Start();
    frame->AddSink(observer);
    CPrintPreviewState state;
    // The frame hides these panes itself, so observers get no say. Otherwise one that refuses
    // could leave a pane standing over the preview.
    frame->OnSetPreviewMode(TRUE, &state);
    EXPECT_TRUE(frame->IsPreviewMode());
    EXPECT_FALSE(Closed(3)) << "the scale stays for the preview";
    for (int id : {1, 2, 4, 6})
        EXPECT_TRUE(Closed(id)) << "pane " << id;
    EXPECT_TRUE(observer.panesClosing.empty());

    // Refused before the observers are asked, as their count of 0 shows: during a preview, a close
    // is not yet a request to end the program.
    EXPECT_FALSE(Close());
    EXPECT_EQ(observer.closing, 0);
    EXPECT_EQ(VisibleBars(), std::vector<UINT>{CMainFrame::kMainBar});

    // Leaving the preview brings back the panes it hid, so the layout is the same as before it.
    frame->OnSetPreviewMode(FALSE, &state);
    for (int id : {1, 2, 3, 4, 6})
        EXPECT_FALSE(Closed(id)) << "pane " << id;

    // A pane the user closes is offered, and an observer may keep it.
    observer.allowPaneClose = 0;
    // This close goes through the docking manager as a user's would, so the refusal makes
    // ClosePane return false and the pane stays open.
    EXPECT_FALSE(Panes().ClosePane(6));
    EXPECT_FALSE(Closed(6));
    EXPECT_EQ(observer.panesClosing, std::vector<int>{6});
}

TEST_F(MainFrameTest, ReportBarButtonsGoToTheObservers)
{
    Start();
    frame->AddSink(observer);
    // Sent as plain commands, because the report bar is hidden. Its commands must reach the
    // observers all the same, in the order they were sent.
    frame->SendMessage(WM_COMMAND, CMainFrame::kReportApplyCommand, 0);
    frame->SendMessage(WM_COMMAND, CMainFrame::kReportCloseCommand, 0);
    EXPECT_EQ(observer.reportCommands, (std::vector<UINT>{1035, 1036}));
    EXPECT_FALSE(frame->GetReportToolBar()->IsVisible());
}

TEST_F(MainFrameTest, LogLinesAndTheShowRequestBringUpTheMessagesPane)
{
    Start();
    ASSERT_TRUE(Closed(5));
    // The log writes into a folder of the test's own, so that no failure line follows the entry.
    test::TempDir logs;
    SystemLog::Instance().SetLogFilePath(logs.File("events.txt").c_str());
    SystemLog::Instance().AddWarning("Camera lost", FILETIME{});
    // The log is a shared instance that outlives the test, so it is taken off this file before the
    // temporary folder goes.
    SystemLog::Instance().SetLogFilePath("");
    OutputWindow* output = frame->GetPanes().GetOutputWindow();
    // Stops the test on an empty window, where the unsigned count minus 1 would wrap round to a
    // huge index.
    ASSERT_GE(output->GetLineCount(), 1u);
    EXPECT_NE(output->GetLine(output->GetLineCount() - 1).Find("w: Camera lost"), -1);
    EXPECT_EQ(output->GetLineKind(output->GetLineCount() - 1), OutputWindow::lineWarning);
    EXPECT_EQ(output->ShowUp(), 0);
    EXPECT_FALSE(Closed(5));
    EXPECT_EQ(Panes().FindPane(5)->GetChild(), output);
}

TEST_F(MainFrameTest, AcceleratorsTypedAsKeysReachTheirCommands)
{
    Start();
    RecordingCommands commands;
    // Every command is routed to this local object, so it has to be detached before the test
    // returns; TearDown destroys the frame only afterwards.
    frame->SetAppCommandTarget(&commands);
    QWidget* widget = afx::detail::WidgetOf(frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    frame->SetFocus();
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        UINT command; // 0: nothing is bound
    };
    // The modifiers must match exactly: E with Ctrl and Shift gives 32905, with Ctrl alone 33006.
    const Key keys[] = {
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, 32905},
        {Qt::Key_E, Qt::ControlModifier, 33006},
        {Qt::Key_Plus, Qt::KeypadModifier, 33276},
        {Qt::Key_Minus, Qt::KeypadModifier, 33277},
        {Qt::Key_L, Qt::ControlModifier | Qt::AltModifier, 33556},
        {Qt::Key_Insert, Qt::ShiftModifier, 57637},
        {Qt::Key_Z, Qt::ControlModifier, 32788},
        {Qt::Key_Y, Qt::ControlModifier, 33026},
        {Qt::Key_P, Qt::ControlModifier, 0},
    };
    for (const Key& k : keys)
    {
        commands.commands.clear();
        QTest::keyClick(widget, k.key, k.modifiers);
        Pump();
        // Comparing whole lists also catches a key that fires twice, and for 0 it demands that no
        // command arrives at all.
        const std::vector<UINT> expected = k.command ? std::vector<UINT>{k.command} : std::vector<UINT>{};
        EXPECT_EQ(commands.commands, expected) << "key " << k.key;
    }
    // While the preview shows, no shortcut works.
    CPrintPreviewState state;
    frame->OnSetPreviewMode(TRUE, &state);
    commands.commands.clear();
    // The same key gave 33006 in the table above, so silence here comes from the preview and not
    // from a missing binding.
    QTest::keyClick(widget, Qt::Key_E, Qt::ControlModifier);
    Pump();
    EXPECT_TRUE(commands.commands.empty());
    frame->OnSetPreviewMode(FALSE, &state);
    frame->SetAppCommandTarget(nullptr);

    // The Print entry shows Ctrl+P, which the table does not bind; Explore shows Ctrl+E.
    CXTPControls* menu = frame->GetCommandBars()->GetMenuBar()->GetControls();
    // The search goes down into the submenus, as these entries are not on the menu bar itself.
    CXTPControl* print = menu->FindControl(xtpControlError, 57609, FALSE, TRUE);
    CXTPControl* explore = menu->FindControl(xtpControlError, 32905, FALSE, TRUE);
    ASSERT_NE(print, nullptr);
    ASSERT_NE(explore, nullptr);
    EXPECT_NE(print->GetCaption().Find("Ctrl+P"), -1) << print->GetCaption().GetString();
    EXPECT_NE(explore->GetCaption().Find("Ctrl+E"), -1) << explore->GetCaption().GetString();
    HACCEL table = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(101));
    // Room for more than the 30 entries expected, so a table that has grown shows up in the count
    // and is not cut off at it.
    ACCEL entries[64];
    const int count = ::CopyAcceleratorTable(table, entries, 64);
    EXPECT_EQ(count, 30);
    EXPECT_TRUE(std::none_of(entries, entries + count, [](const ACCEL& a) { return a.cmd == 57609; }));
    ::DestroyAcceleratorTable(table);
}

TEST_F(MainFrameTest, DamagedStoredLayoutAndPlacementGiveTheDefaults)
{
    struct Case
    {
        const char* layout;
        const char* placement;
    };
    // The placements have too few numbers, negative ones and one far too large; the layouts are
    // free text, raw bytes and nothing. Each round has to fall back to the maximised window and
    // the default panes.
    const Case cases[] = {
        {"panes 1 2 3 garbage", "3,0,0"},
        {"\x01\x02\xff", "1,0,0,-5,-5"},
        {"", "1,0,0,999999999,20"},
    };
    for (const Case& c : cases)
    {
        // Written before Start, which reads both. Writing them again each round also replaces
        // whatever the window of the round before stored when it was destroyed.
        app.WriteProfileString("PanesA", "Layout", c.layout);
        app.WriteProfileString("Placement", "MainWindow", c.placement);
        Start();
        EXPECT_TRUE(frame->IsZoomed()) << c.placement;
        for (int id : {1, 2, 3, 4, 6})
            EXPECT_FALSE(Closed(id)) << "pane " << id;
        EXPECT_TRUE(Closed(5));
        frame->DestroyWindow();
        Pump();
        // Cleared only after the pump, which checks the window handle before it touches the frame.
        // TearDown then has nothing left to destroy.
        frame = nullptr;
    }
}

TEST_F(MainFrameTest, ProgressForTheLibrariesAndTextInTheMessagePane)
{
    Start();
    // Used through the interface the libraries are given, so the test depends on nothing else of
    // the frame for its calls.
    IUserInfo& info = *frame;
    info.ShowText("Loading roof.irsu");
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(0), "Loading roof.irsu");
    info.BeginProgress("Exporting", 0, 100);
    EXPECT_TRUE(frame->GetWaitBox().IsRunning());
    // The dots are added by the frame; callers pass the bare text.
    EXPECT_EQ(frame->GetWaitBox().GetText(), "Exporting...");
    info.SetProgress(40);
    EXPECT_EQ(frame->GetWaitBox().GetProgress(), 40);
    // Reaching the upper limit given to BeginProgress ends the display; there is no separate call
    // to finish it.
    info.SetProgress(100);
    EXPECT_FALSE(frame->GetWaitBox().IsRunning());

    // A cancelled operation is answered with 0 until the next one begins.
    info.BeginProgress("Plotting", 0, 100);
    // A result other than 0 tells the caller to carry on.
    EXPECT_NE(info.Progress(10), 0);
    frame->GetWaitBox().Cancel();
    EXPECT_EQ(info.Progress(20), 0);
    // Asked a second time because the answer must last: a caller that overlooks the first 0 still
    // gets another.
    EXPECT_EQ(info.Progress(30), 0);
    // A new operation starts with the cancellation forgotten, otherwise it would stop at its first
    // step.
    info.BeginProgress("Plotting", 0, 100);
    EXPECT_NE(info.Progress(10), 0);
    EXPECT_EQ(frame->GetWaitBox().GetProgress(), 10);
    // Ends the last operation, so no wait box is still running when the window is torn down.
    info.SetProgress(100);
}

TEST_F(MainFrameTest, RunningAutomationShowsItsPaneWithoutACloseButtonUntilTheStop)
{
    Start();
    CXTPDockingPaneManager& manager = frame->GetPanes().GetManager();
    auto* panel = dynamic_cast<ProcessControlPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneAutomation));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(manager.IsPaneClosed(MainFramePanes::paneAutomation));
    // Looks the pane up and reads its options at each call, so the checks before, during and after
    // the run see the current value.
    const auto options = [&] { return manager.FindPane(MainFramePanes::paneAutomation)->GetOptions(); };
    EXPECT_EQ(options() & MainFramePanes::kOptionNoClose, 0u);

    ProcessControlMode::Instance().OnStarted(CRefcountPtr<ProcessControlSession>(new ProcessControlSession));
    // The close button goes as soon as automation starts, before the pane is even shown.
    EXPECT_NE(options() & MainFramePanes::kOptionNoClose, 0u);
    // The pane comes forward once its panel showed Status (timer 24).
    panel->SendMessage(WM_TIMER, ProcessControlPanel::kShowTimer, 0);
    EXPECT_FALSE(manager.IsPaneClosed(MainFramePanes::paneAutomation));

    ProcessControlMode::Instance().Stop();
    // The stop has to clear the option again, or the user could not close the pane afterwards.
    EXPECT_EQ(options() & MainFramePanes::kOptionNoClose, 0u);
}

TEST_F(MainFrameTest, CommandPromptsShowTheirTextsInTheStatusBar)
{
    Start();
    // Pairs of command id and expected prompt. No text occurs twice, so a prompt left over from
    // the entry before cannot pass for the next one.
    const struct
    {
        UINT id;
        const char* prompt;
    } prompts[] = {
        {33526, "Displays a profile diagram."},
        {33067, "Displays a histogram diagram."},
        {33305, "Displays a box envelope profile for lines of the active rectangle."},
        {33434, "Displays a point trend."},
        {33431, "Displays an area trend for the active area."},
        {33523, "Displays a trend with data from different objects."},
        {33525, "Displays a profile trend envelope for the active profile."},
        {33433, "Displays a box-line trend for the active rectangle."},
        {33520, "Creates a diagram."},
        {33432, "Displays analysis data for every frame in a table."},
        {33246, "Acquires images from an infrared camera."},
        {33636, "Changes acquisition parameters."},
        {371, "Deletes the selected objects."},
        {33006, "Changes emissivity of the image or the active object."},
        {33007, "Adds or subtracts some value from the image or the active object temperatures."},
        {33005, "Displays the filters dialog."},
        {33004, "Subtracts an image from the current image."},
        {33638, "Configures project loading automation."},
        {33640, "Configures Pan and Tilt device."},
    };
    for (const auto& p : prompts)
    {
        // What a command bar or a menu sends while the pointer rests on the command's item.
        frame->SendMessage(WM_SETMESSAGESTRING, p.id, 0);
        // Pane 0 is the message pane, the same one that ShowText writes to.
        EXPECT_EQ(frame->GetStatusBar().GetPaneText(0), p.prompt) << p.id;
    }
}
