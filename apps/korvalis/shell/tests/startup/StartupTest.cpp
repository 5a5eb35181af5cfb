// The start-up and exit of the analysis program, driven in-process: InitInstance, the message loop
// ended by the Exit command (403), ExitInstance. The outside services record their calls in the
// base library's call trace, which the tests read in order.

#include "afx/DocTemplate.h"
#include "afx/Document.h"
#include "afx/Messages.h"
#include "afx/Ole.h"
#include "afx/TopLevelWindows.h"
#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "basalt/Installation.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt/ProgramSettings.h"
#include "basalt_desk/SplashWindow.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/DialogDewPoint.h"
#include "kalo/core/ThreadTimer.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/AppMessageHub.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisCommandLineInfo.h"
#include "korvalis/shell/KorvalisModule.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Module.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace quarnet;

namespace
{
// Runs the whole program inside the test process and checks what it leaves behind: call trace,
// registry, log files and windows. Most tests go through RunProgram, which clears the trace,
// starts a TestApp, lets a callback look at the running program, ends it and returns a RunResult
// that outlives it. Obstacles such as read-only hives or blocked files are put in place before
// that call, because the start is what meets them. Much of the state is process-wide, so the
// Startup fixture and some tests put it back for the next one.
class TestApp : public KorvalisApp
{
public:
    // A fixed version makes the version line in the log predictable, so the tests can search for
    // "Korvalis build 1.2.772".
    DWORD GetProgramVersion() const override { return 0x01020304; }
};

// Holds copies only, no pointers into the program, so a test can read it after the TestApp has
// been destroyed.
struct RunResult
{
    BOOL started = FALSE;
    // Replaced on both paths: by the result of Run after a successful start, by that of
    // ExitInstance after a failed one.
    int exitCode = -1;
    bool mainWindow = false;
    // Read only after a successful start; a failed one leaves it false.
    bool frameVisible = false;
    // True for exactly one splash window on screen; two would give false.
    bool splashAfterStart = false;
    bool reloaderActive = false;
    CString profileName;
    std::vector<CString> trace;
};

// The splash windows on screen now: top-level windows of the splash's class, shown.
int ShownSplashWindows()
{
    int count = 0;
    for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
        if (window.className == CSplashWindow::kClassName && ::IsWindowVisible(window.hwnd))
            ++count;
    return count;
}

// Starts the program with the arguments; while it runs (before the Exit command) `during` may look
// at it. The loop ends with command 403 to the main window.
RunResult RunProgram(const std::vector<std::string>& args, const std::function<void(TestApp&)>& during = {})
{
    // The trace is shared by the whole process. Without this, a second run in the same test would
    // also find the entries of the first.
    ClearCallTrace();
    ProjectManager::ReleaseInstance();
    RunResult run;
    TestApp app;
    // The first entry takes the place of the program name. The others point into the strings of
    // args, which the caller keeps alive for the whole run.
    std::vector<const char*> argv{"Korvalis"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
    run.started = app.InitInstance();
    run.reloaderActive = app.GetReloader().IsActive();
    // Copied into a CString because the app is gone when the result is read, and a null name
    // becomes an empty one.
    run.profileName = app.m_pszProfileName ? app.m_pszProfileName : "";
    if (run.started)
    {
        run.mainWindow = app.m_pMainWnd != nullptr;
        run.frameVisible = app.m_pMainWnd && app.m_pMainWnd->IsWindowVisible();
        run.splashAfterStart = ShownSplashWindows() == 1;
        if (during)
            during(app);
        // Posted after the callback has returned, so the callback sees the program fully started
        // and Run finds the command waiting.
        app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        run.exitCode = app.Run();
    }
    else
    {
        run.mainWindow = app.m_pMainWnd != nullptr;
        // A failed start never enters the message loop; ExitInstance is called directly, as the
        // MFC start-up code does when InitInstance returns FALSE.
        run.exitCode = app.ExitInstance();
    }
    // Taken after the exit, so the entries of the shutdown are in it too.
    run.trace = GetCallTrace();
    ProjectManager::ReleaseInstance();
    return run;
}

// The index of the first entry at or after `from` that starts with the text; -1 when none.
int FindEntry(const std::vector<CString>& trace, const char* text, int from = 0)
{
    for (int i = from; i < static_cast<int>(trace.size()); ++i)
        if (trace[i].Find(text) == 0)
            return i;
    return -1;
}

// Checks that the texts occur in this order; other entries may stand between them. The search
// resumes one past each hit, so a text listed twice needs two entries. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void ExpectInOrder(const std::vector<CString>& trace, const std::vector<const char*>& expected)
{
    int at = 0;
    for (const char* e : expected)
    {
        const int found = FindEntry(trace, e, at);
        ASSERT_GE(found, 0) << "\"" << e << "\" missing or out of order";
        at = found + 1;
    }
}

bool Contains(const std::vector<CString>& trace, const char* text)
{
    return FindEntry(trace, text) >= 0;
}

// A file that cannot be opened reads as an empty string. A test that expects a text to be absent
// should therefore also look for one that must be there.
std::string ReadFile(const CString& path)
{
    std::ifstream in(path.GetString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty name reads the key's default value. A missing key and a missing value give different
// marker texts, so a failed comparison shows which of the two it was.
CString ReadString(HKEY root, const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buffer[512] = {};
    // One byte less than the zeroed buffer, so the text stays terminated even when the value was
    // stored without a final null.
    DWORD type = 0, size = sizeof(buffer) - 1;
    const LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? CString(buffer) : CString("<no value>");
}

// True for a key without values or subkeys as well.
bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The entry under HKEY_CLASSES_ROOT by which the tests tell whether the program has registered
// itself.
const CString kAppIdKey = CString("AppID\\") + kKorvalisAppId;

// Each test gets a fresh object and with it a root folder and clock of its own. Runs within one
// test share them, which the tests that start the program twice depend on.
class Startup : public ::testing::Test
{
protected:
    // Done here and not in the tests because it also runs after a failed ASSERT. The hive locks
    // would otherwise carry over into later tests, and the object map may point to an array on the
    // stack of the test that has just ended.
    void TearDown() override
    {
        win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
        win::SetHiveReadOnly(HKEY_CLASSES_ROOT, false);
        win::SetHiveReadOnly(HKEY_CURRENT_USER, false);
        CKorvalisModule::SetObjectMap(nullptr);
    }
    CString LogFile(const char* name = "events.txt") const
    {
        return CString(m_root.Path().c_str()) + "/ProgramData/Vantrel/Korvalis/Logs/" + name;
    }

    // The name must be the one the program gives its first new project; with another name the
    // start would not meet the folder.
    void BlockNewProjectFile() const
    {
        std::filesystem::create_directories(m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects/project1.pproj");
    }
    test::ScopedQuarnetRoot m_root;
    test::SettableClock m_clock;
};
} // namespace

// Each flag replaces the effect of the flags before it, even one that is not known: "/Install
// /Bogus" leaves install at 0. A file name is no flag, so "/Install a.irsu" keeps install at 1.
// The rows also mix upper and lower case and both prefixes, slash and dash.
TEST(CommandLine, OnlyTheLastFlagDecides)
{
    struct Case
    {
        std::vector<const char*> args;
        int install;
        int debug;
        BOOL embedded;
        const char* file;
    };
    const Case cases[] = {
        {{"/Install", "/Debug"}, 0, 1, FALSE, ""},
        {{"-INSTALL"}, 1, 0, FALSE, ""},
        {{"/Install", "/Embedding"}, 0, 0, TRUE, ""},
        {{"/Install", "a.irsu"}, 1, 0, FALSE, "a.irsu"},
        {{"/debug", "/install"}, 1, 0, FALSE, ""},
        {{"/Install", "/Bogus"}, 0, 0, FALSE, ""},
        {{}, 0, 0, FALSE, ""},
    };
    for (const Case& c : cases)
    {
        // A new app and a new info object for each row, so no flag is carried over from the row
        // before.
        CWinApp app("cmdline");
        std::vector<const char*> argv{"Korvalis"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
        CKorvalisCommandLineInfo info;
        app.ParseCommandLine(info);
        // The row without arguments needs its own label, since front() must not be called on an
        // empty vector.
        const std::string label = c.args.empty() ? std::string("(none)") : std::string(c.args.front());
        EXPECT_EQ(info.m_bInstall, c.install) << label;
        EXPECT_EQ(info.m_bDebug, c.debug) << label;
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << label;
        EXPECT_EQ(info.m_strFileName, c.file) << label;
    }
}

TEST(CommandLine, VersionLine)
{
    // The top byte gives 1, the next one 2, and the low 16 bits are taken as one number: 0x0304 is
    // 3 * 256 + 4 = 772. The line below has all bits set and shows that each part is read as
    // unsigned.
    EXPECT_EQ(KorvalisApp::FormatVersionLine("Korvalis", 0x01020304), "Korvalis build 1.2.772");
    EXPECT_EQ(KorvalisApp::FormatVersionLine("Korvalis", 0xFFFFFFFF), "Korvalis build 255.255.65535");
}

TEST_F(Startup, UserStartRunsInOrderAndExitsInOrder)
{
    // Both start with the value that fails, so the checks cannot pass if the callback was not run.
    bool splashDuring2999 = false, splashAfter3000 = true;
    const RunResult run = RunProgram({},
                                     [&](TestApp&)
                                     {
                                         // The splash is to go after 3000 ms. The settable clock
                                         // reaches both sides of that limit without waiting, and
                                         // the pump after each step delivers a timer that has
                                         // become due.
                                         m_clock.Advance(2999);
                                         afx::PumpPending();
                                         splashDuring2999 = ShownSplashWindows() == 1;
                                         m_clock.Advance(1);
                                         afx::PumpPending();
                                         splashAfter3000 = ShownSplashWindows() != 0;
                                     });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.mainWindow);
    EXPECT_TRUE(run.frameVisible);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.splashAfterStart);
    EXPECT_TRUE(splashDuring2999);
    EXPECT_FALSE(splashAfter3000);

    ExpectInOrder(run.trace,
                  {"CMainFrame", "CKalo::Initialize", "KaloProprietaryInit", "SetAppNames Vantrel Korvalis",
                   "DisableModules", "OmnikitInit", "LoadFrame 101", "SkandorLogicInit",
                   "CReportTemplateStorage::InstallTemplates", "AddSkandorToWord", "GPSTracker::Instance",
                   "TelnetCommandInterpreter::Start", "CSplashWindow::Destroy 3000", "RealtimeAutoStart::Run"});
    // Compared in full because the search by prefix would also accept an entry with module names
    // after the word.
    EXPECT_EQ(run.trace[FindEntry(run.trace, "DisableModules")], "DisableModules"); // an empty list
    // The exit, after the start.
    const int exitFrom = FindEntry(run.trace, "RealtimeAutoStart::Run");
    // Cut at the last step of the start, so an exit entry is accepted only if it comes after the
    // start was complete.
    const std::vector<CString> exitTrace(run.trace.begin() + exitFrom, run.trace.end());
    ExpectInOrder(exitTrace, {"ProcessControlMode::DestroyInstance", "RealtimeFactory::FreeResources",
                              "WordConnection::Quit", "TelnetCommandInterpreter::Stop", "RevokeClassObjects",
                              "CRunLaterQueue::Dispose", "CKalo::Terminate", "XTPImageManager disconnected"});

    const std::string log = ReadFile(LogFile());
    const size_t version = log.find("i: Korvalis build 1.2.772");
    const size_t exitLine = log.find("i: Application normal exit.");
    EXPECT_NE(version, std::string::npos) << log;
    EXPECT_NE(exitLine, std::string::npos) << log;
    // A missing exit line would give npos, the largest value, and pass this comparison; the two
    // checks for npos above rule that out.
    EXPECT_LT(version, exitLine);
    // The first start registered the program (the user may write the class registry).
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kAppIdKey, ""), "Korvalis");
    EXPECT_EQ(run.profileName, "Korvalis");
}

TEST_F(Startup, FirstStartOfAnUnfinishedInstallationSetsTheMarkerOnlyAtTheEnd)
{
    // The fresh root has no marker, which is what makes the next run a first start.
    ASSERT_FALSE(IsInstallationFinished("Vantrel", "Korvalis"));
    const RunResult run = RunProgram({});
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(IsInstallationFinished("Vantrel", "Korvalis"));
    // The marker is cleared before the class objects are registered and set after the automatic
    // start. A start that breaks off in between thus leaves the installation unfinished, and the
    // next one takes it up again.
    const int set = FindEntry(run.trace, "SetInstallationFinished");
    ASSERT_GE(set, 0);
    EXPECT_GT(set, FindEntry(run.trace, "RealtimeAutoStart::Run"));
    EXPECT_LT(FindEntry(run.trace, "ClearInstallationFinished"), FindEntry(run.trace, "RegisterClassObjects"));

    // A later start finds the installation finished: no marker changes.
    const RunResult second = RunProgram({});
    ASSERT_TRUE(second.started);
    EXPECT_FALSE(Contains(second.trace, "SetInstallationFinished"));
    EXPECT_FALSE(Contains(second.trace, "ClearInstallationFinished"));
}

TEST_F(Startup, ProjectStateTwoEndsTheStartWithAStopIconAndNoExitLine)
{
    // The new project's file cannot be opened: a folder stands where it would be.
    BlockNewProjectFile();
    // Holds the answer to one message box, the report that the program will quit.
    test::ModalScript script;
    script.MessageBox(IDOK);
    const RunResult run = RunProgram({});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.mainWindow);
    ASSERT_EQ(script.Requests().size(), 1u);
    // The type also carries the buttons; the mask leaves the icon bits alone.
    EXPECT_EQ(script.Requests()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_NE(script.Requests()[0].text.Find("Program will quit."), -1);
    const std::string log = ReadFile(LogFile());
    // Finding the version line proves that the log was written and read, so the missing exit line
    // in the next check means something.
    EXPECT_NE(log.find("Korvalis build 1.2.772"), std::string::npos);
    EXPECT_EQ(log.find("Application normal exit."), std::string::npos);
    EXPECT_FALSE(Contains(run.trace, "CMainFrame"));
}

TEST_F(Startup, InstallWithoutRightsActivatesTheReloaderAndEnds)
{
    // Plays a user without administrator rights. It is set before the run because the rights
    // matter during InitInstance.
    win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    const RunResult run = RunProgram({"/Install"});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.mainWindow);
    EXPECT_TRUE(run.reloaderActive);
    EXPECT_FALSE(Contains(run.trace, "RegisterClassObjects"));
    // The class hive itself is writable here, so the missing key shows that the program gave up
    // before it registered anything.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppIdKey));
}

TEST_F(Startup, FirstStartWithoutRightsRunsUnregisteredInsteadOfAskingForRightsForever)
{
    // The same lock as in the test before, but without "/Install": the program then runs on
    // instead of activating the reloader. The marker stays unset.
    win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, true);
    const RunResult run = RunProgram({});
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.reloaderActive);
    EXPECT_FALSE(IsInstallationFinished("Vantrel", "Korvalis"));
}

TEST_F(Startup, InstallWithRightsRegistersAndUnregserverRemovesTheAppIdEntry)
{
    // An install run does not stop after registering: it starts and runs like any other until the
    // Exit command.
    const RunResult install = RunProgram({"/Install"});
    ASSERT_TRUE(install.started);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kAppIdKey, ""), "Korvalis");
    // The automation server's class, reached by its ProgID, started as this program.
    const CString classKey = "CLSID\\{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}";
    // With a null module this is the path of the running process, here the test program, because
    // the application runs inside it.
    char program[4096] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Korvalis.Application\\CurVer", ""), "Korvalis.Application.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Korvalis.Application.1\\CLSID", ""),
              "{3F1C8E60-6B2D-4E4B-9C07-5A8D2E1F0A01}");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, classKey, ""), "Korvalis Application Class");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32", ""), CString(program));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, classKey, "AppID"), kKorvalisAppId);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, classKey + "\\TypeLib", ""), "{08EF4775-B4AC-4C30-B308-9A97C6AAA678}");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey + "\\Programmable"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{08EF4775-B4AC-4C30-B308-9A97C6AAA678}"));
    // The report data provider, in the same program and type library, listed for report clients.
    const CString providerKey = "CLSID\\{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}";
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider\\CurVer", ""),
              "Korvalis.ReportDataProvider.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider\\CLSID", ""),
              "{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider.1\\CLSID", ""),
              "{CBDB87BD-5E2C-4F64-99FE-60B1225B28C2}");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey, ""), "Korvalis ReportDataProvider Class");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey + "\\ProgID", ""), "Korvalis.ReportDataProvider.1");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey + "\\VersionIndependentProgID", ""),
              "Korvalis.ReportDataProvider");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey + "\\LocalServer32", ""), CString(program));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey, "AppID"), kKorvalisAppId);
    // Compared with the entry of the application class, whose value was checked above, so both
    // classes must name the same type library.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, providerKey + "\\TypeLib", ""),
              ReadString(HKEY_CLASSES_ROOT, classKey + "\\TypeLib", ""));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, providerKey + "\\Programmable"));
    const CString providers = "Software\\quarnet-one\\Skandor\\DataProviders";
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, providers + "\\Korvalis.ReportDataProvider"));

    // Works on the registry the install run has left in the same root, so it has real entries to
    // remove.
    const RunResult remove = RunProgram({"/Unregserver"});
    EXPECT_FALSE(remove.started);
    EXPECT_FALSE(remove.mainWindow);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppIdKey));
    // The shared parent keys must stay, as other programs keep their entries under them; the same
    // holds for CLSID and DataProviders below.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Korvalis.Application"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Korvalis.Application.1"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, providerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Korvalis.ReportDataProvider.1"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, providers + "\\Korvalis.ReportDataProvider"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, providers));
    // RunProgram has cleared the trace in between, so this entry comes from the second run.
    EXPECT_TRUE(Contains(remove.trace, "RemoveSkandorFromWord"));
    EXPECT_FALSE(Contains(remove.trace, "CMainFrame"));
}

namespace
{
// A class object that counts its references; the second entry of the test map cannot be made.
class CountingFactory : public IUnknown
{
public:
    // Answers for IUnknown alone. A successful call adds the reference that the caller has to
    // release, and any other interface gives a null pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // Never deletes the object: the factories are static, and the count only has to balance.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    // Starts at 1 for the static array that owns the object.
    long m_refs = 1;
};
CountingFactory g_factories[3];
const CLSID kClass[3] = {{0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 1}},
                         {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 2}},
                         {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 3}}};
// The object map takes plain function pointers, which cannot carry an index, so the index is a
// template argument and each entry gets a function of its own.
template <int N> HRESULT WINAPI GetFactory(REFIID riid, void** ppv)
{
    if (N == 1)
        return E_OUTOFMEMORY;
    return g_factories[N].QueryInterface(riid, ppv);
}
// Fills the registry slot of a map entry without writing anything, so the test classes leave no
// keys behind.
HRESULT WINAPI NoRegistry(BOOL) noexcept
{
    return S_OK;
}
} // namespace

TEST_F(Startup, ReadOnlyClassHiveSkipsTheScriptButClassObjectsAreRegisteredInModuleOrder)
{
    // The last entry, with its null class id, marks the end; the clean-up loop below stops at it.
    _ATL_OBJMAP_ENTRY map[] = {
        {&kClass[0], &NoRegistry, &GetFactory<0>, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {&kClass[1], &NoRegistry, &GetFactory<1>, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {&kClass[2], &NoRegistry, &GetFactory<2>, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
    CKorvalisModule::SetObjectMap(map);
    win::SetHiveReadOnly(HKEY_CLASSES_ROOT, true);
    EXPECT_FALSE(KorvalisApp::IsClassRegistryWritable());
    // The cookies are copied while the program runs, since the exit revokes the objects and sets
    // them back to 0.
    DWORD firstCookie = 0, thirdCookie = 0;
    const RunResult run = RunProgram({},
                                     [&](TestApp&)
                                     {
                                         firstCookie = map[0].dwRegister;
                                         thirdCookie = map[2].dwRegister;
                                     });
    // The class object that cannot be made does not fail the start.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(Contains(run.trace, "class registry not writable"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kAppIdKey));
    // The first class object is registered, the second fails and the third is never tried.
    EXPECT_NE(firstCookie, 0u);
    EXPECT_EQ(thirdCookie, 0u);
    EXPECT_EQ(map[0].dwRegister, 0u); // revoked at exit
    // The map still holds a reference to each factory that was made. It is released and cleared
    // here, before the local map goes out of scope.
    for (_ATL_OBJMAP_ENTRY* e = map; e->pclsid; ++e)
        if (e->pCF)
        {
            e->pCF->Release();
            e->pCF = nullptr;
        }
}

TEST_F(Startup, EmbeddingStartKeepsTheFrameHiddenAndShowsNoProjectReport)
{
    // A project report would need the modal script: none is given, so none may come.
    BlockNewProjectFile();
    test::ModalScript script;
    const RunResult run = RunProgram({"-Embedding"});
    // The blocked project file that ends a user's start does not end this one.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.mainWindow);
    EXPECT_FALSE(run.frameVisible);
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_FALSE(Contains(run.trace, "CSplashWindow::Create"));
    EXPECT_EQ(0, ShownSplashWindows());
    // The user-control flag belongs to the process, so it is switched on again for the tests that
    // follow.
    AfxOleSetUserCtrl(TRUE);
}

TEST_F(Startup, SecondInstanceUsesItsOwnProfileAndLogFile)
{
    // Takes slot 0 and must stay alive during the run, so that the program gets slot 1. Names
    // count from one: index 1 gives the suffix "_i2".
    ProgramMultiInstance first(KorvalisApp::kMaxInstances); // another copy of the program runs
    ASSERT_EQ(first.GetInstanceIndex(), 0);
    const RunResult run = RunProgram({});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.profileName, "Korvalis_i2");
    EXPECT_EQ(GetConfigurationInstanceIndex(), 1);
    const std::string log = ReadFile(LogFile("events_i2.txt"));
    EXPECT_NE(log.find("Korvalis build 1.2.772"), std::string::npos);
    // Both indexes are process-wide; left at 1, they would send later tests to the files of the
    // second instance.
    SetConfigurationInstanceIndex(0);
    SystemLog::SetInstanceIndex(0);
}

TEST_F(Startup, BadArgumentsAndADamagedRegistryDoNotStopTheStart)
{
    // A damaged user hive: its unreadable lines are skipped.
    const std::string registry = m_root.Path() + "/registry";
    ASSERT_EQ(system(("mkdir -p '" + registry + "'").c_str()), 0);
    {
        // The inner block closes the stream, so the file is complete on disk before the registry
        // reads it.
        std::ofstream out(registry + "/HKCU.reg");
        out << "quarnet registry 1\n[Software\\Vantrel\\Korvalis\n\"x\"=dword:zz\n\x01\x02 garbage\n";
    }
    // Drops what has been read of the registry so far; otherwise the damaged file might not be
    // looked at.
    win::ForgetRegistryCache();
    // An unknown flag, a very long file name and a long unknown flag: none of them may stop the
    // start or change the exit code.
    const RunResult run = RunProgram({"/Bogus", std::string(5000, 'x'), "-" + std::string(300, 'y')});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(Startup, ReadOnlyUserHiveStillStarts)
{
    // Locks the user's own settings, unlike the tests above that lock the machine or class hive;
    // the run must still end with exit code 0.
    win::SetHiveReadOnly(HKEY_CURRENT_USER, true);
    const RunResult run = RunProgram({});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(Startup, UnwritableLogFolderKeepsTheOutputAndSaysSo)
{
    // A file where the log folder belongs.
    const std::string parent = m_root.Path() + "/ProgramData/Vantrel/Korvalis";
    ASSERT_EQ(system(("mkdir -p '" + parent + "'").c_str()), 0);
    // The temporary stream creates the file and closes it at the end of the statement. With a file
    // of that name in place, the folder cannot be made.
    std::ofstream(parent + "/Logs") << "not a folder";
    // Capturing begins before the start and is collected after the exit, so a message from either
    // is caught.
    testing::internal::CaptureStderr();
    const RunResult run = RunProgram({});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.started);
    EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
}

TEST_F(Startup, TheStartInstallsTheLibrariesWindowServices)
{
    // Installed by the program's own start, not by the test: the thread-timer wake-up (so deferred
    // notifications fire while the loop waits) and the dew-point dialog. The library installs them
    // once per process, at the first start, and no test code installs them: they are there after
    // any start, and in a process of their own before it they are not.
    PFN_THREAD_TIMER_WAKE wake = nullptr;
    PFN_RUN_DEW_POINT_DIALOG dewPoint = nullptr;
    const RunResult run = RunProgram({},
                                     [&](TestApp&)
                                     {
                                         // The setter returns the hook that was installed, so
                                         // swapping in null reads it. It is put back at once,
                                         // before any message is pumped, and the running program
                                         // keeps its wake-up; the dialog runner is read the same
                                         // way.
                                         wake = SetThreadTimerWakeHook(nullptr);
                                         SetThreadTimerWakeHook(wake);
                                         dewPoint = SetDewPointDialogRunner(nullptr);
                                         SetDewPointDialogRunner(dewPoint);
                                     });
    ASSERT_TRUE(run.started);
    EXPECT_NE(wake, nullptr);
    EXPECT_NE(dewPoint, nullptr);
}

TEST(StartupCommands, MakeTheSubtractionAndCompositionDocuments)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.m_pMainWnd, nullptr);
    // The composition mode starts with its file dialog; a file without a picture keeps it open.
    test::ModalScript script;
    script.FileDialog({CString(root.Path().c_str()) + "/none.lin"});
    // Each row holds a command, the title its document must have and the template that makes it.
    // The templates belong to this app, so the list can only be built after InitInstance.
    for (auto [command, title, docTemplate] : {std::tuple{180u, "Picture Subtraction", app.GetSubtractionTemplate()},
                                               std::tuple{33111u, "Compose Picture", app.GetCompositionTemplate()}})
    {
        // Sent, not posted, so the document already exists when the next line looks for it.
        app.m_pMainWnd->SendMessage(WM_COMMAND, command, 0);
        POSITION pos = docTemplate->GetFirstDocPosition();
        EXPECT_NE(pos, nullptr) << command;
        // GetNextDoc needs a valid position. Without a document the failure is noted and the round
        // still goes on to the Close command.
        if (pos)
        {
            EXPECT_EQ(docTemplate->GetNextDoc(pos)->GetTitle(), title);
        }
        // Close ends the mode (one mode at a time) and its document goes with it.
        app.m_pMainWnd->SendMessage(WM_COMMAND, 33223, 0);
        EXPECT_EQ(docTemplate->GetFirstDocPosition(), nullptr) << command;
    }
    // The program's exit follows.
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    ProjectManager::ReleaseInstance();
}
