// The main frame's own commands over the current view: saving, rotation, the report commands up
// to the template chooser, and the sound command, with their enabling; closing during a frame
// edit, the file-manager command and Help, Contents when they cannot do their work; status texts.

#include "OlvexTestSupport.h"

#include "afx/Menu.h"
#include "afx/Resource.h"
#include "ovlogic/Measurement.h"
#include "ovlogic_desk/OvShellItemSoundPlayer.h"
#include "skandor_logic/StaticReportFrameEditor.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/WaveDevice.h"

#include <cstdint>
#include <map>

using namespace olvextest;

namespace
{
// A view whose focused and selected items the test sets; it records what it is asked to save (the
// saving itself is the program's views', tested through them).
class CommandsView : public TestView
{
public:
    using TestView::TestView;
    // The all kind is rebuilt from the folder's children at each call, skipping children that are
    // not COvShellItem. The focused kind gives focused, and whatever other kind is asked for gives
    // selected. The answer is TRUE even when the list comes back empty, so callers have to look at
    // the list itself.
    BOOL GetItems(int kind, std::vector<COvShellItemRef>& out) override
    {
        if (kind == kItemsAll)
        {
            // This branch appends, so what the caller left in the list has to go first; the
            // assignment below replaces it anyway.
            out.clear();
            if (m_folder)
                for (const CShellItemPtr& child : m_folder->GetChildren())
                    if (auto item = std::dynamic_pointer_cast<COvShellItem>(child))
                        out.push_back(item);
            return TRUE;
        }
        out = kind == kItemsFocused ? focused : selected;
        return TRUE;
    }
    // The folder decides which items count as changed; with no folder the answer is no.
    BOOL IsModified(const std::vector<COvShellItemRef>& items) override
    {
        return m_folder && m_folder->IsChildrenDirty(items);
    }
    BOOL SaveChanges(const std::vector<COvShellItemRef>& items, int flag) override
    {
        // Just the count and the flag are kept and nothing is written, so an item that was dirty
        // before the call is still dirty after it. An empty list is recorded as count 0.
        saves.push_back({items.size(), flag});
        return TRUE;
    }
    std::vector<COvShellItemRef> focused, selected;
    std::vector<std::pair<size_t, int>> saves; // item count and flag of each SaveChanges
};

class CommandsFactory : public TestFactory
{
public:
    CommandsFactory() : TestFactory(kExploreViewTag, [](const COvShellItemRef& item) { return CanExploreItem(item); })
    {
    }
    // The factory keeps a plain pointer to the latest view it made and does not clear it when that
    // view goes, so tests use it while their ProgramRun is alive.
    IOvView* CreateView(IOvBrowser*) override { return view = new CommandsView(this); }
    CommandsView* view = nullptr;
};

// A mono 8-bit WAVE file of n samples.
void WriteCommandsWave(const std::string& path, uint32_t samples)
{
    // The four question marks hold the place of the RIFF size at offset 4, which is known once all
    // samples are appended.
    std::string bytes = "RIFF????WAVEfmt ";
    // Both helpers write the lowest byte first, as WAVE needs, whatever the byte order of the
    // host.
    auto put32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v)
    {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    // The format chunk: its length of 16 bytes, PCM, one channel, 8000 samples a second, 8000
    // bytes a second (8000 x 1 byte), 1 byte per sample frame, 8 bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(8000);
    put16(1);
    put16(8);
    bytes += "data";
    put32(samples);
    // Samples of 8-bit WAVE are unsigned, so 0x80 is the middle value, silence.
    bytes.append(samples, '\x80');
    // The RIFF size leaves out the first 8 bytes. For 64000 samples the file has 44 + 64000 =
    // 64044 bytes, so 64036 is stored, as the bytes 24 FA 00 00.
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(riff >> (8 * i));
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

class FrameCommands : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    CommandsFactory m_factory;
    std::string m_folder;

    void SetUp() override
    {
        // The factory is registered by address, so TearDown takes it out again before the
        // fixture's members are destroyed. TearDown runs after the test body, when the test's own
        // ProgramRun has already ended.
        SetViewFactories({&m_factory});
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant");
        for (const char* name : {"IR_0001.irsu", "IR_0002.irsu", "photo.png"})
            MakeFile(m_folder + "/" + name);
    }
    void TearDown() override { SetViewFactories({}); }

    COvShellItemRef Item(ProgramRun& run, const char* name)
    {
        return run.Frame()->GetShell()->GetItem((m_folder + "/" + name).c_str());
    }
    // Runs the same update pass a menu or toolbar would, with the frame as target. TRUE makes a
    // command without a handler count as disabled. The check state is handed out when the caller
    // passes a pointer for it.
    static bool Enabled(CMainFrame* frame, UINT id, int* checked = nullptr)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        if (checked)
            *checked = ui.m_nCheck;
        return ui.m_bEnabled;
    }
    // Showing the folder makes the frame ask the factory for a view, which is then returned. It is
    // null if no view was made, hence the ASSERT_TRUE in the tests.
    CommandsView* Show(ProgramRun& run)
    {
        ShowFolder(run, m_folder);
        return m_factory.view;
    }
};
} // namespace

TEST_F(FrameCommands, SaveAsksTheViewForTheFocusedItemSaveAllForAll)
{
    ProgramRun run({"/KillSplash"});
    CommandsView* view = Show(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    view->focused = {Item(run, "IR_0002.irsu")};
    Item(run, "IR_0002.irsu")->GetMeasurement()->Rotate(FALSE);
    frame->SendMessage(WM_COMMAND, 57603);
    frame->SendMessage(WM_COMMAND, 32969);
    // An ASSERT rather than an EXPECT, because the next lines index the list and must not run if
    // it is shorter.
    ASSERT_EQ(view->saves.size(), 2u);
    EXPECT_EQ(view->saves[0], std::make_pair(size_t{1}, 1)) << "the focused item, explicitly";
    // Save All passes an empty list, which stands for all items; the count of 0 tells it apart
    // from the single focused item above.
    EXPECT_EQ(view->saves[1], std::make_pair(size_t{0}, 1)) << "all items, explicitly";
}

TEST_F(FrameCommands, RotationTurnsTheFocusedImageForOneSelection)
{
    ProgramRun run({"/KillSplash"});
    CommandsView* view = Show(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    const COvShellItemRef first = Item(run, "IR_0001.irsu"), second = Item(run, "IR_0002.irsu");
    // Rotation is counted in quarter turns from 0 to 3. Command 53371 takes one off, so 0 becomes
    // 3; 53372 adds one, so 3 becomes 0.
    auto turns = [&](const COvShellItemRef& item) { return item->GetMeasurement()->GetRotation(); };

    // Nothing selected: nothing to turn.
    view->focused = {first};
    EXPECT_FALSE(Enabled(frame, 53371));
    // The command is sent although it is disabled, to check that sending it directly leaves the
    // image unturned as well.
    frame->SendMessage(WM_COMMAND, 53371);
    EXPECT_EQ(turns(first), 0);

    // One selected: the focused one turns.
    view->selected = {second};
    EXPECT_TRUE(Enabled(frame, 53371));
    frame->SendMessage(WM_COMMAND, 53371);
    EXPECT_EQ(turns(first), 3) << "a quarter turn counter-clockwise";
    EXPECT_EQ(turns(second), 0);

    // Two selected: both turn.
    view->selected = {first, second};
    // The first image goes from 3 back to 0 and the second from 0 to 1, so both got one clockwise
    // turn on top of the state they had.
    frame->SendMessage(WM_COMMAND, 53372);
    EXPECT_EQ(turns(first), 0);
    EXPECT_EQ(turns(second), 1);

    // A visual image alone cannot turn.
    view->selected = {Item(run, "photo.png")};
    view->focused = {Item(run, "photo.png")};
    EXPECT_FALSE(Enabled(frame, 53372));
}

TEST_F(FrameCommands, ReportCommandsNeedAnImageWithAMeasurementAndCancelDoesNothing)
{
    MakeFile(m_folder + "/One clipart.dotx", "not read before OK");
    ProgramRun run({"/KillSplash"});
    CommandsView* view = Show(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();

    view->selected = {Item(run, "photo.png")};
    EXPECT_FALSE(Enabled(frame, 33026)) << "a visual image only";
    // This command looks at the folder rather than the selection, so it stays enabled with just
    // the photo selected.
    EXPECT_TRUE(Enabled(frame, 32901)) << "the folder holds infrared images";
    frame->SendMessage(WM_COMMAND, 33026);
    EXPECT_TRUE(view->saves.empty()) << "nothing happens without a measurement";

    view->selected = {Item(run, "photo.png"), Item(run, "IR_0001.irsu")};
    EXPECT_TRUE(Enabled(frame, 33026));
    // Declared outside the block because the dialog callback fills it and it is checked after the
    // script has ended.
    std::vector<CString> listed;
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& chooser)
                      {
                          auto* list = static_cast<CListBox*>(chooser.GetDlgItem(11211));
                          // An ASSERT inside the lambda leaves the lambda alone, not the test. The
                          // list then stays empty and the size check after the block stops the
                          // test.
                          ASSERT_NE(list, nullptr);
                          for (int i = 0; i < list->GetCount(); ++i)
                          {
                              CString text;
                              list->GetText(i, text);
                              listed.push_back(text);
                          }
                      });
        frame->SendMessage(WM_COMMAND, 33026);
        EXPECT_EQ(script.Requests().size(), 1u) << "the chooser alone: no error, no report";
    }
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], "One clipart");
    ASSERT_EQ(view->saves.size(), 1u);
    // The count of 2 includes the photo, so the whole selection is passed on and not just the
    // infrared image. The flag is 0 here, where the explicit save commands pass 1.
    EXPECT_EQ(view->saves[0], std::make_pair(size_t{2}, 0)) << "saved before the chooser, all items";

    // A template that is no document: the error is shown and no report is started.
    {
        test::ModalScript script;
        // The answers are used in order: OK for the chooser, then OK for the error box. A third
        // request would show a report being started.
        script.Dialog(IDOK).MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, 33026);
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_EQ(script.Requests()[1].kind, afx::ModalKind::MessageBox);
    }
}

TEST_F(FrameCommands, PlaySoundStartsTheFocusedImagesSoundAndStopsWhilePlaying)
{
    test::TempDir device;
    win::FileWaveBackend backend(std::string(), device.File("played.raw"));
    // The backend is set by address for the whole program. The run therefore sits in an inner
    // block, so that it ends before the backend is taken away and destroyed.
    win::SetWaveBackend(&backend);
    // The sound belongs to IR_0001.irsu through the shared base name. 64000 samples at 8000 a
    // second make 8 seconds, so playing should not have ended by itself before the stop command.
    WriteCommandsWave(m_folder + "/IR_0001.wav", 64000);
    {
        ProgramRun run({"/KillSplash"});
        CommandsView* view = Show(run);
        ASSERT_TRUE(view);
        CMainFrame* frame = run.Frame();
        view->focused = {Item(run, "IR_0002.irsu")};
        EXPECT_FALSE(Enabled(frame, 33118)) << "no sound";
        view->focused = {Item(run, "IR_0001.irsu")};
        // Starting from -1 shows whether the update really wrote the check state, since 0 is the
        // expected value.
        int checked = -1;
        EXPECT_TRUE(Enabled(frame, 33118, &checked));
        EXPECT_EQ(checked, 0);
        frame->SendMessage(WM_COMMAND, 33118);
        ASSERT_TRUE(OvShellItemSoundPlayer::IsPlaying());

        view->focused = {Item(run, "IR_0002.irsu")};
        EXPECT_TRUE(Enabled(frame, 33118, &checked)) << "stopping needs no sound of the focused item";
        EXPECT_EQ(checked, 1);
        frame->SendMessage(WM_COMMAND, 33118);
        EXPECT_FALSE(OvShellItemSoundPlayer::IsPlaying());
    }
    win::SetWaveBackend(nullptr);
}

namespace
{
// Counts the calls it gets. It has to be reference counted because the bridge and the test hold it
// through CRefcountPtr.
class BarFeedback : public IReportFrameEditorFeedback, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Apply(const CReportFrameEditorResultInfo&) override { ++applied; }
    void Cancel() override { ++cancelled; }
    void ActivateWindow() override {}
    int applied = 0, cancelled = 0;
};

class BarEditor : public CStaticReportFrameEditor
{
public:
    HWND GetWindow() override { return nullptr; }
    void Start(const CReportFrameEditorStartupInfo&) override { ++started; }
    // Reports success but leaves the result and the frame data untouched. Even a stop with apply
    // set thus has no frame to hand over, and the feedback hears Cancel instead of Apply.
    bool Stop(bool apply, CReportFrameEditorResultInfo&, CRefcountPtr<IReportFrameData>&) override
    {
        stops.push_back(apply);
        return true;
    }
    int started = 0;
    std::vector<bool> stops; // the apply flag of each stop
};
} // namespace

TEST_F(FrameCommands, TheReportBarAppliesForAnImageAndCancelsTheEditing)
{
    ProgramRun run({"/KillSplash"});
    CommandsView* view = Show(run);
    ASSERT_TRUE(view);
    CMainFrame* frame = run.Frame();
    frame->ShowReportBar(TRUE);
    // Lets the pending messages of showing the bar be handled before its state is checked and its
    // picture is saved.
    afx::PumpPending();
    EXPECT_FALSE(Enabled(frame, 32920)) << "no frame is being edited";
    EXPECT_TRUE(test::SaveGalleryWindow(*frame, "olvex_report_bar.png"));

    BarEditor editor;
    CRefcountPtr<BarFeedback> feedback(new BarFeedback);
    CRefcountPtr<IReportFrameEditor> bridge;
    // Each round starts a new edit, as either command ends the running one. The first round sends
    // the apply command 32920, the second the cancel command 32921.
    for (bool apply : {true, false})
    {
        CStaticReportFrameEditorBridge::Start([&] { return &editor; }, CReportFrameEditorStartupInfo("key"), feedback,
                                              bridge);
        // Applying needs two things, a running edit and a focused image. The edit already runs
        // here, so the focus alone decides the enabling.
        view->focused = {run.Frame()->GetShell()->GetItem(m_folder.c_str())};
        EXPECT_FALSE(Enabled(frame, 32920)) << "a folder focused gives no frame";
        view->focused = {Item(run, "IR_0001.irsu")};
        EXPECT_TRUE(Enabled(frame, 32920));
        frame->SendMessage(WM_COMMAND, apply ? 32920 : 32921);
        EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), nullptr);
    }
    EXPECT_EQ(editor.started, 2);
    EXPECT_EQ(editor.stops, (std::vector<bool>{true, false}));
    EXPECT_EQ(feedback->cancelled, 2) << "the editor gave no frame data, so the report keeps its frame";
}

TEST_F(FrameCommands, ClosingTheWindowDuringAFrameEditStopsItUnappliedAndTheReportHearsCancel)
{
    ProgramRun run({"/KillSplash"});
    CommandsView* view = Show(run);
    ASSERT_TRUE(view);
    BarEditor editor;
    CRefcountPtr<BarFeedback> feedback(new BarFeedback);
    CRefcountPtr<IReportFrameEditor> bridge;
    CStaticReportFrameEditorBridge::Start([&] { return &editor; }, CReportFrameEditorStartupInfo("key"), feedback,
                                          bridge);
    // With an image focused the edit could be applied, so the test shows that closing still
    // chooses not to.
    view->focused = {Item(run, "IR_0001.irsu")};
    ASSERT_TRUE(CStaticReportFrameEditorBridge::GetRunning());
    run.Frame()->SendMessage(WM_CLOSE);
    // Finishes what closing has posted. From here on the test reads just its own editor and
    // feedback, not the frame or the view.
    afx::PumpPending();
    EXPECT_EQ(CStaticReportFrameEditorBridge::GetRunning(), nullptr);
    EXPECT_EQ(editor.stops, (std::vector<bool>{false})) << "stopped once, without applying";
    EXPECT_EQ(feedback->applied, 0);
    EXPECT_EQ(feedback->cancelled, 1);
}

namespace
{
// A desktop opener of the test's own first on the search path: it writes what it was given beside
// itself and ends with the given status. The path is put back afterwards.
class FakeOpener
{
public:
    FakeOpener(const std::string& folder, int status) : m_folder(MakeFolder(folder))
    {
        const std::string script = m_folder + "/xdg-open";
        // printf writes the argument without a newline, so the file can be compared with the path
        // as it is. The exit status comes last and is what the program sees as the opener's
        // result.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_folder << "/opened'\nexit " << status << "\n";
        // A script needs the execute permission to be found and started through the search path.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The value is copied before setenv, which may make the pointer from getenv invalid.
        m_path = path ? path : "";
        setenv("PATH", (m_folder + ":" + m_path).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", m_path.c_str(), 1); }
    // A missing file reads as an empty string, which means that the opener was not run.
    std::string Opened() const
    {
        std::ifstream in(m_folder + "/opened");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_folder, m_path;
};
} // namespace

TEST_F(FrameCommands, TheFileManagerCommandSaysWhenTheFolderCannotBeOpened)
{
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Show(run));
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(Enabled(frame, 32923));
    {
        // The opener runs and reports success: nothing to say.
        FakeOpener opener(m_root.Path() + "/bin-ok", 0);
        test::ModalScript script;
        frame->SendMessage(WM_COMMAND, 32923);
        // The file is read straight after the command, so the command has to wait until the opener
        // has ended.
        EXPECT_EQ(opener.Opened(), m_folder);
    }
    {
        // The opener reports a failure (no file manager for folders).
        FakeOpener opener(m_root.Path() + "/bin-fail", 3);
        test::ModalScript script;
        script.MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, 32923);
        ASSERT_EQ(script.Requests().size(), 1u);
        // The message gives the folder's display name, Plant, and not its full path.
        EXPECT_EQ(script.Requests().front().text, CString("\"Plant\" cannot be opened."));
    }
}

TEST_F(FrameCommands, HelpContentsOpensTheHelpFileOrSaysItIsMissing)
{
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Show(run));
    // A copy, because the path is replaced further down and put back at the end.
    const CString helpFile = run.app->m_pszHelpFilePath;
    ASSERT_TRUE(helpFile.Find("/Help/Olvex/Olvex.chm") > 0) << helpFile.GetString();
    FakeOpener opener(m_root.Path() + "/bin-help", 0);
    // Where a help file is installed the missing case cannot be tested, so it is skipped and the
    // second half still runs.
    if (!std::filesystem::exists(helpFile.GetString()))
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        run.Frame()->SendMessage(WM_COMMAND, 57667);
        ASSERT_EQ(script.Requests().size(), 1u);
        // Position 0 means the text begins with this sentence; the file's path must then follow
        // somewhere after it.
        EXPECT_EQ(script.Requests().front().text.Find("Failed to launch help."), 0);
        EXPECT_GT(script.Requests().front().text.Find(helpFile), 0) << "the file is named";
        EXPECT_TRUE(opener.Opened().empty());
    }
    // A help file there opens in the desktop's viewer, without a word.
    const std::string shipped = m_root.Path() + "/Olvex.chm";
    // The content does not matter, since the fake opener just records the path it is given.
    MakeFile(shipped, "help");
    run.app->m_pszHelpFilePath = shipped.c_str();
    {
        test::ModalScript script;
        run.Frame()->SendMessage(WM_COMMAND, 57667);
    }
    EXPECT_EQ(opener.Opened(), shipped);
    run.app->m_pszHelpFilePath = helpFile.GetString();
}

TEST_F(FrameCommands, TheStatusTextsOfCleanFolderAndPrintAllAreInTheStringTableAndTheirMenus)
{
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(Show(run));
    const struct
    {
        UINT id;
        const char* status;
        const char* menuKey;
    } cases[] = {{33076,
                  "OV0450_Deletes all analysis data, notations and settings created by application in this folder, "
                  "disconnects images.",
                  "OV0441_Clean Folder"},
                 {57609, "OV0323_Prints all images in the folder.", "OV0012_Print All"}};
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(128));
    for (const auto& c : cases)
    {
        CString text;
        ASSERT_TRUE(AfxLoadString(c.id, text)) << c.id;
        EXPECT_EQ(text, CString(c.status));
        CString caption;
        bool found = false;
        // The command may sit in any of the top-level popups, so they are searched until one knows
        // the id. GetMenuString returns the length of the caption, 0 if the id is not there, and
        // GetSubMenu gives null for an entry without a popup.
        for (UINT top = 0; top < menu.GetMenuItemCount() && !found; ++top)
            if (CMenu* popup = menu.GetSubMenu(static_cast<int>(top)))
                found = popup->GetMenuString(c.id, caption, MF_BYCOMMAND) > 0;
        EXPECT_TRUE(found) << c.id;
        // The caption has to contain the key rather than equal it, which leaves room for other
        // text such as a shortcut.
        EXPECT_GE(caption.Find(c.menuKey), 0) << caption.GetString();
    }
}
