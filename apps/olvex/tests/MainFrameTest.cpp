// The organiser's main frame: placement and panes restored from the profile (damaged entries
// too), progress in the status bar, closing while the view cannot save, shortcuts while an edit
// field has the caret, the Back list, and pictures of the window for the gallery.

#include "OlvexTestSupport.h"

#include "afx/Controls.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"

#include <QAction>
#include <QMenu>

#include <thread>

using namespace olvextest;

namespace
{
// Runs the organiser as a whole program and checks its main frame from outside. A test first puts
// profile entries in place with WriteProfile, then constructs a ProgramRun, because the entries
// are read at start-up, and then sends messages or calls to the frame and reads back its panes,
// bars, history or status text. State passes from one run to the next through the registry folder
// below m_root, so a run has to end, by leaving its scope, before the next one can see what it
// stored. The explore factory in m_factories gives access to the current view, and lets a test
// make that view refuse to save.
class Frame : public ::testing::Test
{
protected:
    // Stays the first member: members are destroyed in reverse order, so the root outlives the
    // other two.
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    TestFactories m_factories;

    // Writes profile entries of the organiser before a start.
    static void WriteProfile(const char* section, const char* entry, const char* value)
    {
        // A second application object that only lends its registry key and profile name. Both have
        // to match the organiser's, or the entries land where the program does not look.
        CWinApp writer("writer");
        writer.SetRegistryKey("Vantrel");
        // Set after SetRegistryKey, which in MFC puts the application's own name into this member.
        writer.m_pszProfileName = "Olvex 4.0";
        writer.WriteProfileString(section, entry, value);
    }
    // The show command the start-up restores.
    static int RestoredShowCommand()
    {
        ProgramRun run({"/Embedding"});
        // -1 is neither of the show commands the tests expect, so a RestoreLayout that leaves the
        // value alone fails the comparison.
        int show = -1;
        run.Frame()->RestoreLayout(show);
        return show;
    }
};

// Copies the captions in display order, so that a whole popup can be compared with one expected
// list.
std::vector<CString> Captions(CXTPControls* controls)
{
    std::vector<CString> out;
    for (int i = 0; i < controls->GetCount(); ++i)
        out.push_back(controls->GetAt(i)->GetCaption());
    return out;
}
} // namespace

TEST_F(Frame, PlacementComesBackAndAMinimisedWindowMaximised)
{
    EXPECT_EQ(RestoredShowCommand(), SW_SHOWMAXIMIZED) << "no placement stored";
    // The first number is the show command, here 2, SW_SHOWMINIMIZED. It is not restored as it
    // stands: the window would start out of sight, and the answer is 3, SW_SHOWMAXIMIZED. The 1
    // stored further down, SW_SHOWNORMAL, comes back unchanged.
    WriteProfile("MainWindow", "Placement", "2,10,10,600,400");
    EXPECT_EQ(RestoredShowCommand(), SW_SHOWMAXIMIZED) << "stored minimised";
    WriteProfile("MainWindow", "Placement", "1,10,10,600,400");
    EXPECT_EQ(RestoredShowCommand(), SW_SHOWNORMAL);
    WriteProfile("MainWindow", "Placement", "garbage,,");
    EXPECT_EQ(RestoredShowCommand(), SW_SHOWMAXIMIZED) << "a damaged placement";
}

TEST_F(Frame, TheFoldersPaneIsAlwaysThereDockedLeft)
{
    // ASSERT_TRUE returns from the function it stands in, so a missing pane ends this lambda
    // before the pointer is used, but not the test around it.
    auto expectFoldersPane = [](CMainFrame* frame, const char* what)
    {
        CXTPDockingPane* pane = frame->GetPaneManager().FindPane(CMainFrame::kFoldersPane);
        ASSERT_TRUE(pane) << what;
        EXPECT_EQ(pane->GetTitle(), "Folders") << what;
        EXPECT_EQ(pane->GetOptions(), 5u) << what;
        EXPECT_EQ(pane->GetChild(), &frame->GetFolderTree()) << what << ": the tree is in the pane";
        EXPECT_FALSE(frame->GetPaneManager().IsPaneClosed(CMainFrame::kFoldersPane)) << what;
        // Docked at the left, 250 wide (the content area loses the pane's border and caption).
        const CRect r = pane->GetPaneWindowRect();
        CRect client;
        frame->GetClientRect(&client);
        // Bounds instead of exact numbers, because the border takes a few pixels: the left edge
        // lies within 4 of the frame's, and a width of 231 to 250 passes.
        EXPECT_LE(r.left, 4) << what;
        EXPECT_GT(r.Width(), 230) << what;
        EXPECT_LE(r.Width(), 250) << what;
        EXPECT_LT(r.right, client.Width() / 2) << what;
    };
    for (const char* stored : {"", "not a layout", "\x01\x02;;;"})
    {
        // Written before each start. The run made below ends with the loop body, so the next
        // layout is written while no program is running.
        WriteProfile("Panes", "Layout", stored);
        ProgramRun run({"/KillSplash"});
        ASSERT_TRUE(run.started) << stored;
        expectFoldersPane(run.Frame(), stored);
    }
    // A stored layout without the pane (another pane only) gets it back.
    {
        // The block ends this run before the next one starts. Nothing is written to the profile by
        // hand here: the layout with pane 9 and without the folders pane is the one the program
        // itself stores.
        ProgramRun run({"/KillSplash"});
        CXTPDockingPaneManager& panes = run.Frame()->GetPaneManager();
        panes.CreatePane(9, CRect(0, 0, 100, 100), xtpPaneDockRight);
        panes.DestroyPane(panes.FindPane(CMainFrame::kFoldersPane));
    }
    ProgramRun run({"/KillSplash"});
    expectFoldersPane(run.Frame(), "layout without the pane");
    // Without this check the test would also pass if the stored layout had been thrown away and
    // the default panes built.
    EXPECT_TRUE(run.Frame()->GetPaneManager().FindPane(9)) << "the stored layout was taken";
}

TEST_F(Frame, ProgressShowsCaptionAndPercentAndReadyAtTheEnd)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    frame->SetProgressCaption("Converting");
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "Converting");
    // The fraction is cut off, not rounded: 42.7 gives 42 in the bar and in the text.
    EXPECT_TRUE(frame->Progress(42.7));
    EXPECT_EQ(frame->GetStatusBar().GetProgress(), 42);
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "Converting, completed - 42%");
    // Reaching 100 ends the progress: the bar goes back to 0 and the caption gives way to Ready. A
    // value beyond the range, such as 250, ends the same way.
    EXPECT_TRUE(frame->Progress(100));
    EXPECT_EQ(frame->GetStatusBar().GetProgress(), 0);
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "Ready");
    EXPECT_TRUE(frame->Progress(250.0));
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "Ready");

    // Other threads are ignored.
    BOOL answer = FALSE;
    std::thread other(
        [&]
        {
            frame->SetStatusText("from elsewhere");
            answer = frame->Progress(10);
        });
    // The join comes before the checks, so that answer is written before it is read and both calls
    // have finished. Progress still returns TRUE on the other thread, so a worker that takes FALSE
    // as a stop is not stopped.
    other.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(frame->GetStatusBar().GetStatusText(), "Ready");
    EXPECT_EQ(frame->GetStatusBar().GetProgress(), 0);
}

TEST_F(Frame, ClosingIsRefusedWhileTheViewCannotSave)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(m_factories.explore.current);
    m_factories.explore.saves = false;
    frame->SendMessage(WM_CLOSE);
    // Lets posted messages run first, so that a close that was merely postponed would show in the
    // next check.
    afx::PumpPending();
    EXPECT_TRUE(frame->GetSafeHwnd()) << "the window stays";
    // Given back before run is destroyed at the end of the test, so that the program shuts down
    // with a view that can save.
    m_factories.explore.saves = true;
}

TEST_F(Frame, ShortcutsAreSilentWhileAnEditHasTheCaret)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    TestView* view = m_factories.explore.current;
    ASSERT_TRUE(view);
    MSG key{};
    key.hwnd = frame->GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_F5;
    EXPECT_TRUE(frame->PreTranslateMessage(&key));
    EXPECT_EQ(view->window.refreshes, 1) << "F5 reaches the view";

    CEdit edit;
    // The edit field is a child of the view's window, so the key still belongs to the frame's
    // window tree and only the focus differs from the first try.
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &view->window, 7));
    edit.SetFocus();
    key.hwnd = edit.GetSafeHwnd();
    // The return value is left open; what counts is that the view's refresh count stays at 1.
    frame->PreTranslateMessage(&key);
    EXPECT_EQ(view->window.refreshes, 1) << "not while typing";
    // Destroyed while its parent window still exists.
    edit.DestroyWindow();
}

TEST_F(Frame, TheBackListNamesTenOfTwelvePlacesWithTheirViews)
{
    for (int i = 0; i < 12; ++i)
        MakeFolder(m_root.Path() + "/places/p" + std::to_string(i));
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    for (int i = 0; i < 12; ++i)
        frame->ShowItem(frame->GetShell()->BindToSystemPath((m_root.Path() + "/places/p" + std::to_string(i)).c_str()),
                        CString());
    // Thirteen places were shown, the start folder and p0 to p11. The last one is current and not
    // in the list, which leaves twelve.
    ASSERT_EQ(frame->GetHistory().GetBackList().size(), 12u) << "the start folder and p0 to p10";

    CXTPToolBar* address = frame->GetCommandBars()->GetToolBar(CMainFrame::kAddressBar);
    auto* back = dynamic_cast<CXTPControlPopup*>(address->GetControls()->FindControl(CMainFrame::kBackCommand));
    ASSERT_TRUE(back);
    // Fills the popup without opening a menu, so the entries can be read directly. They run from
    // the nearest place to the farthest, p10 to p1; p0 and the start folder fall off the end.
    EXPECT_TRUE(back->OnSetPopup(TRUE));
    CXTPControls* entries = back->GetCommandBar()->GetControls();
    ASSERT_EQ(entries->GetCount(), 10);
    EXPECT_EQ(entries->GetAt(0)->GetCaption(), "p10 - Organizer");
    EXPECT_EQ(entries->GetAt(9)->GetCaption(), "p1 - Organizer");
    // The command of an entry is kBackCommand plus its index, and the frame gets the number of
    // steps back from it. The ids therefore have to be consecutive.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(entries->GetAt(i)->GetID(), static_cast<int>(CMainFrame::kBackCommand) + i);

    // The third entry goes three places back.
    frame->SendMessage(WM_COMMAND, CMainFrame::kBackCommand + 2);
    EXPECT_EQ(frame->GetHistory().GetCurrent()->GetSystemName(), "p8");
    auto* forward = dynamic_cast<CXTPControlPopup*>(address->GetControls()->FindControl(CMainFrame::kForwardCommand));
    ASSERT_TRUE(forward && forward->OnSetPopup(TRUE));
    EXPECT_EQ(Captions(forward->GetCommandBar()->GetControls()),
              (std::vector<CString>{"p9 - Organizer", "p10 - Organizer", "p11 - Organizer"}));
}

TEST_F(Frame, GalleryMainWindowOverTheSampleFolder)
{
    const std::string samples = MakeFolder(m_root.Path() + "/Documents/Infrared Samples");
    MakeFolder(samples + "/Plant A");
    MakeFolder(samples + "/Plant B");
    MakeFile(samples + "/IR_0001.irsu");
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    // With no stored placement the frame restores maximised, so it is made normal before it gets
    // the fixed size for the picture.
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 900, 600);
    frame->SetProgressCaption("Reading folder");
    frame->Progress(60);
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "olvex_main_window.png"));

    // Shows Plant B, Plant A, Plant B. On the second visit the earlier Plant B entry leaves the
    // Back list, so two entries remain instead of three.
    for (int i = 0; i < 3; ++i)
        frame->ShowItem(frame->GetShell()->BindToSystemPath((samples + (i % 2 ? "/Plant A" : "/Plant B")).c_str()),
                        CString());
    CXTPToolBar* address = frame->GetCommandBars()->GetToolBar(CMainFrame::kAddressBar);
    auto* back = dynamic_cast<CXTPControlPopup*>(address->GetControls()->FindControl(CMainFrame::kBackCommand));
    ASSERT_TRUE(back && back->OnSetPopup(TRUE));
    CXTPCommandBar* list = back->GetCommandBar();
    EXPECT_EQ(list->GetControls()->GetCount(), 2) << "Plant A and the samples folder (Plant B shown again)";
}

TEST_F(Frame, UndoAndRedoGoThroughTheCurrentView)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    TestView* view = m_factories.explore.current;
    ASSERT_TRUE(view);
    // Asks the frame for a command's state the way a menu does. The TRUE disables a command that
    // finds no handler.
    auto state = [frame](UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(state(57643));
    int value = 1;
    // The first function undoes the step and the second redoes it. The test sets value to 2
    // itself, as the step counts as already done when it is added.
    view->undo.Add({"set", [&] { value = 1; }, [&] { value = 2; }});
    value = 2;
    EXPECT_TRUE(state(57643));
    EXPECT_FALSE(state(57644));
    frame->SendMessage(WM_COMMAND, 57643);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(state(57644));
    frame->SendMessage(WM_COMMAND, 57644);
    EXPECT_EQ(value, 2);
}

TEST_F(Frame, DamagedBarStateAndARegistryThatCannotBeWrittenStillStart)
{
    // The count announces three bars and each entry is damaged in its own way. Both toolbars still
    // have to exist and be visible.
    WriteProfile("Settings\\CommandBars", "BarCount", "3");
    WriteProfile("Settings\\CommandBars", "Bar0", "2 0 0");
    WriteProfile("Settings\\CommandBars", "Bar1", "3 0 9 -5");
    WriteProfile("Settings\\CommandBars", "Bar2", "\xFF\xFE junk");
    {
        ProgramRun run({"/KillSplash"});
        ASSERT_TRUE(run.started);
        for (UINT id : {CMainFrame::kAddressBar, CMainFrame::kMainBar})
        {
            CXTPToolBar* bar = run.Frame()->GetCommandBars()->GetToolBar(id);
            ASSERT_TRUE(bar) << id;
            EXPECT_TRUE(bar->IsVisible()) << id << " always shows";
        }
    }
    // Every registry file read-only: the program starts and ends without its settings.
    const std::filesystem::path folder = m_root.Path() + "/registry";
    // The paths are kept, so that the same files get their write permission back afterwards.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    for (const auto& f : files)
        std::filesystem::permissions(f, std::filesystem::perms::owner_read);
    // Without write permission on the folder no file can be added or replaced in it either. The
    // execute bit stays, since files in a folder without it cannot be opened even for reading.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // The run ends inside the block, so whatever it saves on closing also meets the read-only
        // files.
        ProgramRun run({"/KillSplash"});
        EXPECT_TRUE(run.started);
    }
    // Write permission on the folder is needed again before its entries can be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    for (const auto& f : files)
        std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Frame, TheBackArrowOpensTheListAndAnEntryGoesThere)
{
    for (int i = 0; i < 12; ++i)
        MakeFolder(m_root.Path() + "/Documents/Infrared Samples/Plant " + std::to_string(i));
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 900, 600);
    // Every third place asks for the explore view by its tag, the others leave the tag empty.
    for (int i = 0; i < 12; ++i)
        frame->ShowItem(frame->GetShell()->BindToSystemPath(
                            (m_root.Path() + "/Documents/Infrared Samples/Plant " + std::to_string(i)).c_str()),
                        i % 3 ? CString() : CString(kExploreViewTag));
    CXTPToolBar* address = frame->GetCommandBars()->GetToolBar(CMainFrame::kAddressBar);
    // Brings the button's enabled state up to date with the history just built, before it is
    // checked and clicked.
    address->UpdateCommandUI();
    CXTPControl* back = address->GetControls()->FindControl(CMainFrame::kBackCommand);
    ASSERT_TRUE(back && back->GetEnabled());
    const CRect r = back->GetRect();
    // Two pixels inside the right edge and at half height, which hits the drop-down arrow and not
    // the button itself.
    const LPARAM arrow = MAKELPARAM(r.right - 2, (r.top + r.bottom) / 2);

    test::ModalScript script;
    // The choice is set before the click, because the menu is modal and has to be answered while
    // the click is still being handled. Index 1 is Plant 9, as Plant 10 comes first.
    script.PopupMenu(CMainFrame::kBackCommand + 1);
    address->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    address->SendMessage(WM_LBUTTONUP, 0, arrow);
    afx::PumpPending();
    ASSERT_EQ(script.Requests().size(), 1u);
    const std::vector<afx::ModalMenuItem>& items = script.Requests()[0].menuItems;
    ASSERT_EQ(items.size(), 10u) << "ten of twelve places";
    EXPECT_EQ(items[0].text, "Plant 10 - Organizer");
    EXPECT_EQ(items[9].text, "Plant 1 - Organizer");
    EXPECT_EQ(frame->GetHistory().GetCurrent()->GetSystemName(), "Plant 9") << "two places back";

    // The picture is drawn from a menu built anew out of the recorded texts, since the script
    // answered the real one.
    QMenu picture;
    for (const afx::ModalMenuItem& item : items)
        picture.addAction(QString::fromUtf8(item.text.GetString()));
    picture.adjustSize();
    EXPECT_TRUE(test::SaveGalleryImage(picture.grab().toImage(), "olvex_back_popup.png"));
}

namespace
{
// A top-level tool window of the program that counts its idle updates.
class ToolWindow : public CWnd
{
public:
    int updates = 0;
    afx_msg LRESULT OnIdleUpdate(WPARAM, LPARAM)
    {
        ++updates;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
// Without this entry the message would go to the default handling and updates would stay 0.
BEGIN_MESSAGE_MAP(ToolWindow, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()
} // namespace

TEST_F(Frame, IdleUpdatesReachTheProgramsOtherVisibleWindows)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ToolWindow shown, hidden;
    // Neither window has a parent, so the frame cannot reach them as its children. They differ in
    // WS_VISIBLE, which decides who gets the update.
    ASSERT_TRUE(shown.CreateEx(0, nullptr, "tool", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, "hidden", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(shown.updates, 1);
    EXPECT_EQ(hidden.updates, 0);
    // The frame's own bars are updated too: Back is disabled without history.
    CXTPToolBar* address = frame->GetCommandBars()->GetToolBar(CMainFrame::kAddressBar);
    EXPECT_FALSE(address->GetControls()->FindControl(CMainFrame::kBackCommand)->GetEnabled());
    // Both windows are destroyed before their C++ objects and the program go out of scope.
    shown.DestroyWindow();
    hidden.DestroyWindow();
}
