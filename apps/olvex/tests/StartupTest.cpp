// The organiser's start-up and exit, driven in this process: the command line, registration and
// its rights, the class registry that cannot be written, DDE open requests, the shell verbs, the
// first folder shown and a start by COM. Outside services record their calls in the call trace.

#include "OlvexTestSupport.h"

#include "afx/TopLevelWindows.h"
#include "afx/WndImpl.h"
#include "basalt_desk/ProfilePidl.h"
#include "basalt_desk/SplashWindow.h"
#include "olvex/OlvexModule.h"
#include "olvex/OvShellMenuIdMapper.h"
#include "shell/ItemIdList.h"
#include "testsupport/SettableClock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

using namespace olvextest;

namespace
{
class Startup : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    TestFactories m_factories;
    std::string Documents() const { return m_root.Path() + "/Documents"; }
};

CString AppIdKey()
{
    return CString("AppID\\") + kOlvexAppId;
}
} // namespace

TEST(CommandLine, FlagsInAnyCaseAndTheFrameworkForms)
{
    struct Case
    {
        std::vector<const char*> args;
        BOOL killSplash, install, extra, showSplash;
        int shellCommand;
    };
    const Case cases[] = {
        {{"-killsplash"}, TRUE, FALSE, FALSE, FALSE, CCommandLineInfo::FileNew},
        {{"/KILLSPLASH", "/Extra"}, TRUE, FALSE, TRUE, FALSE, CCommandLineInfo::FileNew},
        {{"/Install"}, FALSE, TRUE, FALSE, TRUE, CCommandLineInfo::FileNew},
        {{"/Register"}, FALSE, FALSE, FALSE, TRUE, CCommandLineInfo::AppRegister},
        {{"/Unregister"}, FALSE, FALSE, FALSE, TRUE, CCommandLineInfo::AppUnregister},
        {{"/Bogus", "a.irsu"}, FALSE, FALSE, FALSE, TRUE, CCommandLineInfo::FileOpen},
        {{"/Embedding"}, FALSE, FALSE, FALSE, FALSE, CCommandLineInfo::FileNew},
        {{}, FALSE, FALSE, FALSE, TRUE, CCommandLineInfo::FileNew},
    };
    for (const Case& c : cases)
    {
        CWinApp app("cmdline");
        std::vector<const char*> argv{"Olvex"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
        COlvexCommandLineInfo info;
        app.ParseCommandLine(info);
        const std::string name = c.args.empty() ? "<none>" : c.args[0];
        EXPECT_EQ(info.m_bKillSplash, c.killSplash) << name;
        EXPECT_EQ(info.m_bInstall, c.install) << name;
        EXPECT_EQ(info.m_bExtra, c.extra) << name;
        EXPECT_EQ(info.m_bShowSplash, c.showSplash) << name;
        EXPECT_EQ(static_cast<int>(info.m_nShellCommand), c.shellCommand) << name;
    }
}

TEST(ShellVerbs, MapToTheOrganisersCommandsExactly)
{
    const std::pair<const char*, int> cases[] = {{"copy", 57634},
                                                 {"cut", 57635},
                                                 {"paste", 57637},
                                                 {"paste_group", 57637},
                                                 {"delete", 53355},
                                                 {"properties", 53357},
                                                 {"disconnect_visual", 53363},
                                                 {"Copy", 0},
                                                 {"open", 0},
                                                 {"", 0},
                                                 {"paste_group ", 0}};
    COvShellMenuIdMapper& mapper = GetOvShellMenuIdMapper();
    for (const auto& [verb, id] : cases)
    {
        int got = -1;
        EXPECT_EQ(mapper.MapVerb(verb, &got), id != 0) << verb;
        if (id)
        {
            EXPECT_EQ(got, id) << verb;
        }
        EXPECT_EQ(mapper.GetCommandId(verb), static_cast<UINT>(id)) << verb;
    }
}

TEST_F(Startup, RegistrationSwitchesFollowTheRights)
{
    struct Case
    {
        const char* arg;
        bool admin;
        BOOL started;
        bool reloader;
        bool removedFromWord;
    };
    const Case cases[] = {
        {"/Install", false, FALSE, true, false},    {"/Register", false, FALSE, true, false},
        {"/Unregister", false, FALSE, true, false}, {"/Register", true, TRUE, false, false},
        {"/Install", true, TRUE, false, false},     {"/Unregister", true, FALSE, false, true},
    };
    for (const Case& c : cases)
    {
        win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, !c.admin);
        ProgramRun run({c.arg, "/KillSplash"});
        const std::string name = std::string(c.arg) + (c.admin ? " with rights" : " without rights");
        EXPECT_EQ(run.started, c.started) << name;
        EXPECT_EQ(run.app->GetReloader().IsActive(), c.reloader) << name;
        EXPECT_EQ(Traced("RemoveSkandorFromWord"), c.removedFromWord) << name;
        if (c.started)
        {
            EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, AppIdKey())) << name << ": registered and went on";
            EXPECT_TRUE(run.Frame() && run.Frame()->IsWindowVisible()) << name;
        }
        else
            EXPECT_EQ(run.app->m_pMainWnd, nullptr) << name;
    }
}

TEST_F(Startup, UnregistrationRemovesTheEntriesAndEnds)
{
    {
        ProgramRun run({"/KillSplash"});
        ASSERT_TRUE(run.started);
    }
    ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, AppIdKey()));
    ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Olvex.ReportDataProvider"));
    ProgramRun run({"/Unregister"});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, AppIdKey()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Olvex.ReportDataProvider"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID")) << "the AppID key itself is never removed";
    EXPECT_TRUE(Traced("RemoveSkandorFromWord"));
}

TEST_F(Startup, AReadOnlyClassRegistrySkipsTheScriptsButServesTheClass)
{
    win::SetHiveReadOnly(HKEY_CLASSES_ROOT, true);
    EXPECT_FALSE(COlvexApp::IsClassesRootWritable());
    ProgramRun run({"-KillSplash"});
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, AppIdKey()));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{A33427D3-4CC6-46B2-9BBC-6C93026E18B8}"));
    EXPECT_NE(COlvexModule::GetObjectMap()[0].dwRegister, 0u) << "the class object is registered";
    run.Finish();
    EXPECT_EQ(COlvexModule::GetObjectMap()[0].dwRegister, 0u) << "and revoked at the exit";
}

TEST_F(Startup, AUserStartRunsInOrder)
{
    ProgramRun run({"-Extra"});
    ASSERT_TRUE(run.started);
    const std::vector<const char*> expected{
        "COvGdiStyler::Initialize", "CSplashWindow::Create",        "OvLogicDeskInit extra",      "AddSkandorToWord",
        "COvReportParser::Install", "CNotationsBriefcase::Install", "CSplashWindow::Destroy 1000"};
    const std::vector<CString> trace = GetCallTrace();
    size_t at = 0;
    for (const char* e : expected)
    {
        while (at < trace.size() && trace[at].Find(e) != 0)
            ++at;
        ASSERT_LT(at, trace.size()) << "\"" << e << "\" missing or out of order";
        ++at;
    }
    EXPECT_STREQ(run.app->m_pszProfileName, "Olvex 4.0");
    EXPECT_STREQ(run.app->m_pszAppName, "Olvex");
}

namespace
{
// The splash windows on screen now.
int SplashWindows()
{
    int count = 0;
    for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
        if (window.className == CSplashWindow::kClassName && ::IsWindowVisible(window.hwnd))
            ++count;
    return count;
}
} // namespace

// The splash is a window of its own on screen from step 18 (the first folder is shown under it)
// until 1000 ms after the start ended; "KillSplash" shows none.
TEST_F(Startup, TheSplashWindowShowsUntilASecondAfterTheStart)
{
    test::SettableClock clock;
    for (const bool kill : {false, true})
    {
        int duringStart = -1;
        m_factories.explore.canShow = [&duringStart](const COvShellItemRef& item)
        {
            duringStart = std::max(duringStart, SplashWindows());
            return CanExploreItem(item);
        };
        ProgramRun run(kill ? std::vector<std::string>{"/KillSplash"} : std::vector<std::string>{});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(duringStart, kill ? 0 : 1) << (kill ? "killed" : "shown");
        EXPECT_EQ(SplashWindows(), kill ? 0 : 1) << "at the end of the start";
        clock.Advance(999);
        afx::PumpPending();
        EXPECT_EQ(SplashWindows(), kill ? 0 : 1) << "999 ms later";
        clock.Advance(1);
        afx::PumpPending();
        EXPECT_EQ(SplashWindows(), 0) << "1000 ms later";
    }
}

namespace
{
// The stacking of the program's top-level windows as an X server without a window manager keeps
// it: a window mapped or raised goes on top of the others, whatever its stay-on-top wish.
class StackingRecord : public QObject
{
public:
    StackingRecord()
    {
        afx::detail::EnsureApplication();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StackingRecord() override { QCoreApplication::instance()->removeEventFilter(this); }
    StackingRecord(const StackingRecord&) = delete;
    StackingRecord& operator=(const StackingRecord&) = delete;

    // Whether the splash lies above the main window now (false while either is not shown).
    bool SplashAboveFrame() const
    {
        QWidget* splash = nullptr;
        for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
            if (window.className == CSplashWindow::kClassName)
                splash = afx::detail::WidgetOf(window.hwnd);
        CWnd* main = AfxGetMainWnd();
        QWidget* frame = main ? afx::detail::WidgetOf(main->GetSafeHwnd()) : nullptr;
        const auto s = std::find(m_stack.begin(), m_stack.end(), splash);
        const auto f = std::find(m_stack.begin(), m_stack.end(), frame);
        return splash && frame && s != m_stack.end() && f != m_stack.end() && s > f;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        const QEvent::Type type = event->type();
        if (widget && widget->isWindow() &&
            (type == QEvent::Show || type == QEvent::ZOrderChange || type == QEvent::Hide))
        {
            m_stack.erase(std::remove(m_stack.begin(), m_stack.end(), widget), m_stack.end());
            if (type != QEvent::Hide)
                m_stack.push_back(widget);
        }
        return false;
    }

private:
    std::vector<QWidget*> m_stack; // bottom first
};
} // namespace

// Without a window manager the main window shown over the splash would hide it while the first
// folder opens: the splash is above the main window from then until it closes.
TEST_F(Startup, TheSplashStaysAboveTheMainWindowUntilItCloses)
{
    test::SettableClock clock;
    StackingRecord stacking;
    int whileOpening = 0, above = 0;
    m_factories.explore.canShow = [&](const COvShellItemRef& item)
    {
        ++whileOpening;
        above += stacking.SplashAboveFrame() ? 1 : 0;
        return CanExploreItem(item);
    };
    ProgramRun run({});
    ASSERT_TRUE(run.started);
    ASSERT_GT(whileOpening, 0);
    EXPECT_EQ(above, whileOpening) << "while the first folder opens";
    EXPECT_TRUE(stacking.SplashAboveFrame()) << "at the end of the start";
    afx::PumpPending();
    clock.Advance(999);
    afx::PumpPending();
    EXPECT_TRUE(stacking.SplashAboveFrame()) << "999 ms later";
    clock.Advance(1);
    afx::PumpPending();
}

TEST_F(Startup, TheFirstStartShowsTheSamplesElseTheDocumentsWithoutHistory)
{
    for (bool samples : {true, false})
    {
        std::filesystem::remove_all(Documents());
        if (samples)
            MakeFolder(Documents() + "/Infrared Samples");
        else
            MakeFolder(Documents());
        ProgramRun run({"/KillSplash"});
        ASSERT_TRUE(run.started);
        CMainFrame* frame = run.Frame();
        ASSERT_TRUE(frame->GetHistory().GetCurrent());
        EXPECT_EQ(frame->GetHistory().GetCurrent()->GetSystemName(), samples ? "Infrared Samples" : "Documents");
        CCmdUI back;
        back.m_nID = CMainFrame::kBackCommand;
        back.DoUpdate(frame, TRUE);
        EXPECT_FALSE(back.m_bEnabled) << "no place to go back to";
        EXPECT_EQ(m_factories.explore.current != nullptr, true) << "the organiser view shows the folder";
    }
}

TEST_F(Startup, TheLastPlaceComesBackAndAPlaceThatIsGoneGivesTheDefault)
{
    const std::string folder = MakeFolder(m_root.Path() + "/data/site");
    MakeFolder(Documents() + "/Infrared Samples");
    {
        ProgramRun run({"/KillSplash"});
        CMainFrame* frame = run.Frame();
        frame->ShowItem(frame->GetShell()->BindToSystemPath(folder.c_str(), TRUE), CString());
    }
    {
        ProgramRun run({"/KillSplash"});
        EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetPath(), CString(folder.c_str()));
        EXPECT_EQ(run.Frame()->GetHistory().GetCurrentTag(), CString(kExploreViewTag));
    }
    std::filesystem::remove_all(folder);
    {
        ProgramRun run({"/KillSplash"});
        EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetSystemName(), "Infrared Samples");
    }
    // Damaged bytes in the profile read as no place.
    {
        CWinApp writer("writer");
        writer.SetRegistryKey("Vantrel");
        writer.m_pszProfileName = "Olvex 4.0";
        BYTE junk[] = {0xFF, 0x7F, 'x'};
        writer.WriteProfileBinary("Settings", "CurDir", junk, sizeof(junk));
    }
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetSystemName(), "Infrared Samples");
}

TEST_F(Startup, AComStartStaysHiddenAndLeavesTheSettingsAlone)
{
    const std::string folder = MakeFolder(m_root.Path() + "/data/kept");
    {
        ProgramRun run({"/KillSplash"});
        run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath(folder.c_str(), TRUE), CString());
    }
    {
        ProgramRun run({"/Embedding"});
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.Frame());
        EXPECT_FALSE(run.Frame()->IsWindowVisible());
        EXPECT_FALSE(Traced("COvReportParser::Install"));
        EXPECT_EQ(m_factories.explore.current, nullptr) << "no start folder";
        run.Frame()->ShowItem(run.Frame()->GetShell()->BindToSystemPath(m_root.Path().c_str(), TRUE), CString());
    }
    ProgramRun run({"/KillSplash"});
    EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetPath(), CString(folder.c_str()));
}

TEST_F(Startup, DdeOpenShowsTheFolderInTheAnalyserAndSelectsTheFile)
{
    const std::string folder = MakeFolder(m_root.Path() + "/site");
    const std::string file = MakeFile(folder + "/a.irsu");
    MakeFolder(Documents());
    ProgramRun run({"/KillSplash"});
    ASSERT_TRUE(run.started);
    CMainFrame* frame = run.Frame();
    const COvShellItemRef before = frame->GetHistory().GetCurrent();

    std::string command = "[OPEN(\"" + file + "\")]";
    run.app->OnDDECommand(command.data());
    EXPECT_EQ(frame->GetHistory().GetCurrent(), before) << "the capital form goes to the standard handler";

    for (const char* bad : {"[open(\"/nowhere/b.irsu\")]", "[open(\")]", "[open(\"", "", "open", "[open(\"x\")] "})
    {
        std::string text = bad;
        run.app->OnDDECommand(text.data());
        EXPECT_EQ(frame->GetHistory().GetCurrent(), before) << bad;
    }

    frame->ShowWindow(SW_MINIMIZE);
    command = "[open(\"" + file + "\")]";
    EXPECT_TRUE(run.app->OnDDECommand(command.data()));
    EXPECT_EQ(frame->GetHistory().GetCurrent()->GetPath(), CString(folder.c_str()));
    EXPECT_EQ(frame->GetHistory().GetCurrentTag(), CString(kAnalysisViewTag));
    ASSERT_TRUE(m_factories.analysis.current);
    EXPECT_EQ(m_factories.analysis.selected, std::vector<std::string>{"a.irsu"});
    EXPECT_FALSE(frame->IsIconic()) << "a minimised window is restored";
}

TEST_F(Startup, AFileOnTheCommandLineOpensInItsFolder)
{
    const std::string folder = MakeFolder(m_root.Path() + "/cmd");
    const std::string file = MakeFile(folder + "/b.irsu");
    {
        ProgramRun run({"/KillSplash", file});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.Frame()->GetHistory().GetCurrent()->GetPath(), CString(folder.c_str()));
        EXPECT_EQ(m_factories.analysis.selected, std::vector<std::string>{"b.irsu"});
    }
    ProgramRun missing({"/KillSplash", m_root.Path() + "/cmd/none.irsu"});
    EXPECT_TRUE(missing.started) << "a path that does not bind is ignored";
}
