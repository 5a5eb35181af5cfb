// The program launchers: the outside programs' automation objects made visible and brought to the
// front (and their errors), and the organiser found among the top-level windows of all processes
// or started.
#include "korvalis/shell/ProgramLaunchers.h"

#include "afx/TopLevelWindows.h"
#include "afx/WndCore.h"
#include "basalt/Utils.h"
#include "com/Activation.h"
#include "com/ComError.h"
#include "com/HGlobal.h"
#include "com/Remote.h"
#include "testsupport/ModalScript.h"
#include "win/Error.h"
#include "win/Process.h"
#include "win/Registry.h"

#include "MdiTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// One class id ties the fake together: RegisterProgId writes it under the program id in the
// registry, and CoRegisterClassObject binds it to FakeFactory, so creation by program id ends at
// the FakeBrunor on the test's stack. The organiser tests work the other way round: they swap the
// process-wide window list and the launcher's starter for local ones, and must put both back
// before those locals go.
DEFINE_GUID(CLSID_FakeBrunor, 0x51d3a0c2, 0x7b44, 0x4e1f, 0x8a, 0x90, 0x3c, 0x6e, 0x12, 0x7f, 0xd4, 0x05);

// The calibration program's automation object: it records the calls in order.
class FakeBrunor : public IOutsideApplication
{
public:
    explicit FakeBrunor(HWND window) : m_window(window) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override
    {
        // Three ids are answered with the same pointer, each answer counted with AddRef; a refused
        // id sets the result to null.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IBrunorApplication)
        {
            *ppv = static_cast<IOutsideApplication*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Counts but does not delete, because the object lives on the test's stack. The count starts
    // at 0, so 0 at the end means that each reference taken was given back.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // The dispatch route is refused, so the launchers can reach the object through its direct
    // interface methods but not by name or dispatch id.
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) override
    {
        *visible = m_visible;
        return S_OK;
    }
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) override
    {
        // Recorded before the refusal is decided, so a refused call still shows up in the list.
        calls.push_back(visible == VARIANT_TRUE ? "Visible=TRUE" : "Visible=FALSE");
        m_visible = visible;
        return refuseVisible ? E_ACCESSDENIED : S_OK;
    }
    STDMETHOD(get_MainWnd)(HWND* window) override
    {
        calls.push_back("MainWnd");
        *window = m_window;
        return S_OK;
    }

    std::vector<std::string> calls;
    std::atomic<ULONG> refs{0};
    bool refuseVisible = false;

private:
    HWND m_window;
    VARIANT_BOOL m_visible = VARIANT_FALSE;
};

// Class factory on the stack: its counts are constants, and each creation hands out the one
// FakeBrunor it was given, whose own QueryInterface takes the reference.
class FakeFactory : public IClassFactory
{
public:
    explicit FakeFactory(FakeBrunor* object) : m_object(object) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown*, REFIID riid, void** ppv) override
    {
        return m_object->QueryInterface(riid, ppv);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    FakeBrunor* m_object;
};

// Stores the class id text as the default value of the key progId\CLSID, where COM looks up a
// program id. A failed ASSERT here leaves this helper but not the calling test.
void RegisterProgId(const char* progId, REFCLSID clsid)
{
    LPOLESTR text = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(clsid, &text));
    std::string utf8;
    // Narrowing each character loses nothing: class id text consists of braces, hyphens and
    // hexadecimal digits.
    for (const OLECHAR* p = text; *p; ++p)
        utf8 += static_cast<char>(*p);
    // StringFromCLSID allocates the text with the COM task allocator, so it has to go back the
    // same way.
    CoTaskMemFree(text);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, (std::string(progId) + "\\CLSID").c_str(), &key));
    // The length counts the closing zero, as REG_SZ data should.
    RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(utf8.c_str()), static_cast<DWORD>(utf8.size() + 1));
    RegCloseKey(key);
}

struct LauncherTest : ::testing::Test
{
    // S_FALSE, given when COM is already initialised on this thread, passes too, and it needs its
    // CoUninitialize just as S_OK does.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
    // Built before SetUp and destroyed after TearDown, so the frame outlasts the COM
    // initialisation of the test.
    test::MdiTestFrame frame;
};
} // namespace

TEST_F(LauncherTest, TheCalibrationProgramIsMadeVisibleThenItsWindowComesToTheFront)
{
    // Its main window is minimised.
    auto* window = new CFrameWnd;
    ASSERT_TRUE(window->Create(nullptr, "Brunor", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    window->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(window->IsIconic());

    FakeBrunor brunor(window->GetSafeHwnd());
    FakeFactory factory(&brunor);
    DWORD cookie = 0;
    // REGCLS_MULTIPLEUSE keeps the registration usable after the first creation; the test creates
    // the object twice.
    ASSERT_EQ(S_OK,
              CoRegisterClassObject(CLSID_FakeBrunor, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    RegisterProgId(ApplicationBrunor::kProgId, CLSID_FakeBrunor);
    {
        // The inner block ends the holder's life before the reference count is compared with 0.
        CRefcountPtr<OutsideApplication> holder;
        ApplicationBrunor::Create(holder);
        ASSERT_TRUE(holder);
        EXPECT_GT(brunor.refs.load(), 0u) << "the holder keeps the object";
        holder->SetVisible();
        holder->Activate();
        afx::PumpPending(); // the window's process does what was asked through its queue
    }
    EXPECT_EQ(0u, brunor.refs.load()) << "the holder lets the object go";
    EXPECT_EQ((std::vector<std::string>{"Visible=TRUE", "MainWnd"}), brunor.calls);
    EXPECT_FALSE(window->IsIconic()) << "a minimised main window is restored";
    EXPECT_EQ(window->GetSafeHwnd(), ::GetForegroundWindow());

    // A refusal of Visible ends the sequence with its error; MainWnd is not asked.
    brunor.calls.clear();
    // The same object is used again, so its list was emptied first; from here put_Visible records
    // the call and then fails.
    brunor.refuseVisible = true;
    CRefcountPtr<OutsideApplication> holder;
    ApplicationBrunor::Create(holder);
    try
    {
        holder->SetVisible();
        ADD_FAILURE() << "no error";
    }
    catch (const _com_error& error)
    {
        EXPECT_EQ(E_ACCESSDENIED, error.Error());
    }
    EXPECT_EQ((std::vector<std::string>{"Visible=TRUE"}), brunor.calls);
    holder = nullptr;
    // The class table refers to the factory on the stack, so the registration ends while factory
    // and object still exist.
    CoRevokeClassObject(cookie);
    window->DestroyWindow();
}

// The test registers no program id for this program, so Create has to fail; the holder must then
// stay empty instead of keeping a half-made object.
TEST_F(LauncherTest, AProgramThatIsNotRegisteredGivesItsErrorAndNoHolder)
{
    CRefcountPtr<OutsideApplication> holder;
    try
    {
        PellicorApplication::Create(holder);
        ADD_FAILURE() << "no error";
    }
    catch (const _com_error& error)
    {
        EXPECT_TRUE(FAILED(error.Error()));
        EXPECT_NE(nullptr, error.ErrorMessage());
    }
    EXPECT_FALSE(holder);
}

namespace
{
// Top-level windows of other processes as a test lists them.
class StandInWindows : public afx::OtherProcessWindows
{
public:
    // List, IsIconic, Restore and SetForeground work on plain members, so a test decides what
    // other programs seem to show and can read back the order of the requests.
    std::vector<afx::TopLevelWindow> List() override { return windows; }
    bool IsIconic(HWND hwnd) override { return iconic.count(hwnd) != 0; }
    bool Restore(HWND hwnd) override
    {
        actions.push_back("restore");
        // Restoring also clears the minimised state, so a later IsIconic answers as it would for a
        // real window.
        iconic.erase(hwnd);
        return true;
    }
    bool SetForeground(HWND hwnd) override
    {
        actions.push_back("foreground");
        foreground = hwnd;
        return true;
    }
    std::vector<afx::TopLevelWindow> windows;
    std::set<HWND> iconic;
    std::vector<std::string> actions;
    HWND foreground = nullptr;
};

// A process running a program file of the given name (a copy of sleep).
struct NamedProcess
{
    // The organiser is recognised by the program file behind a window's process, which takes a
    // real process running a file of that name. The sleep of 30 seconds also limits how long a
    // child can outlive a test that was broken off.
    explicit NamedProcess(const std::string& name)
    {
        // Named after the test process, so two NamedProcess objects in one test share the folder
        // and differ in the file name.
        folder = fs::temp_directory_path() / ("launch_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        program = folder / name;
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        // The child leaves through _exit if exec fails, so it runs none of the test program's exit
        // handlers. The parent then polls up to 200 times at 10 ms, about 2 seconds, and goes on
        // without an error, which is why the test checks the program file itself.
        pid = ::fork();
        if (pid == 0)
        {
            ::execl(program.c_str(), program.c_str(), "30", nullptr);
            ::_exit(127);
        }
        // Until the child has replaced itself, its program file is still ours.
        for (int i = 0; i < 200 && win::GetProcessProgramFile(static_cast<DWORD>(pid)) != CString(program.c_str()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~NamedProcess()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // The first object destroyed removes the shared folder with both files; a running process
        // keeps its deleted program file on Linux, and the second remove_all finds nothing and
        // reports no error.
        fs::remove_all(folder);
    }
    fs::path folder, program;
    pid_t pid = 0;
};

// Builds a handle with the process id in the upper 32 bits and the local part in the lower:
// process 5 with 0x10000 gives 0x500010000. This needs 64-bit pointers.
HWND ForeignHandle(DWORD pid, uint32_t local)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>((uint64_t(pid) << 32) | local));
}
} // namespace

TEST_F(LauncherTest, ExploreBringsTheRunningOrganiserToTheFrontOrStartsIt)
{
    NamedProcess organiser("Olvex");
    NamedProcess other("Elsewhere");
    ASSERT_EQ(CString(organiser.program.c_str()), win::GetProcessProgramFile(static_cast<DWORD>(organiser.pid)));

    StandInWindows windows;
    const HWND olvex = ForeignHandle(static_cast<DWORD>(organiser.pid), 0x10000);
    const HWND untitled = ForeignHandle(static_cast<DWORD>(organiser.pid), 0x10004);
    // Same local part as the organiser's main window, and below also the same title and class; the
    // process is what sets them apart.
    const HWND lookalike = ForeignHandle(static_cast<DWORD>(other.pid), 0x10000);
    // Latest first: a framework window of another program, an untitled one of the organiser, then
    // the organiser's main window (minimised).
    windows.windows = {{lookalike, "Olvex - Images", "AfxFrameOrView", static_cast<DWORD>(other.pid)},
                       {untitled, "", "AfxFrameOrView", static_cast<DWORD>(organiser.pid)},
                       {olvex, "Olvex - Images", "AfxFrameOrView", static_cast<DWORD>(organiser.pid)}};
    windows.iconic.insert(olvex);
    afx::OtherProcessWindows* previous = afx::SetOtherProcessWindows(&windows);

    std::vector<std::pair<CString, std::vector<CString>>> started;
    OlvexLauncher& launcher = OlvexLauncher::Instance();
    // The starter records the request instead of running a program, and returns true as for a
    // successful start.
    launcher.SetStarter(
        [&](const CString& path, const std::vector<CString>& arguments)
        {
            started.emplace_back(path, arguments);
            return true;
        });

    EXPECT_FALSE(OlvexLauncher::IsOlvexMainWindow(lookalike)) << "another program's framework window";
    EXPECT_FALSE(OlvexLauncher::IsOlvexMainWindow(untitled)) << "an untitled window";
    EXPECT_FALSE(OlvexLauncher::IsOlvexMainWindow(frame.main->GetSafeHwnd())) << "this program's own window";
    EXPECT_TRUE(OlvexLauncher::IsOlvexMainWindow(olvex));

    launcher.StartOrActivate();
    EXPECT_EQ(olvex, windows.foreground);
    // The window is asked to the front first and restored second; the recorded order is part of
    // what is checked.
    EXPECT_EQ((std::vector<std::string>{"foreground", "restore"}), windows.actions);
    EXPECT_TRUE(started.empty()) << "no second organiser";

    // Closed after it was found once: the next Explore starts it, with its splash switched off.
    windows.windows.pop_back();
    launcher.StartOrActivate();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(GetPathToExe() + "/Olvex", started[0].first);
    EXPECT_EQ((std::vector<CString>{"-KillSplash"}), started[0].second);

    // The launcher is a shared instance that outlives this test, and its starter refers to the
    // local list of starts.
    launcher.SetStarter(nullptr);
    afx::SetOtherProcessWindows(previous);
}

TEST(ProcessProgramFile, IsOursForUsAndEmptyForNoProcess)
{
    const CString ours = win::GetProcessProgramFile(static_cast<DWORD>(::getpid()));
    EXPECT_FALSE(ours.IsEmpty());
    EXPECT_EQ(GetPathToExe(), CString(fs::path(ours.GetString()).parent_path().string().c_str()));
    EXPECT_TRUE(win::GetProcessProgramFile(0).IsEmpty());
    // Far above the largest process id Linux hands out, so no process can have it.
    EXPECT_TRUE(win::GetProcessProgramFile(0x7FFFFFF0).IsEmpty());
    // A program file that does not exist must be reported as a failed start.
    EXPECT_FALSE(win::StartProgram("/nowhere/Olvex", {"-KillSplash"}));
}

TEST(TopLevelWindows, OwnWindowsComeLatestFirstWithTheirTextAndClass)
{
    test::MdiTestFrame frame;
    auto* later = new CFrameWnd;
    ASSERT_TRUE(later->Create(nullptr, "Later", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
    const std::vector<afx::TopLevelWindow> windows = afx::EnumTopLevelWindows();
    // At least the fixture's main frame and the later window; the entries are indexed next, so a
    // shorter list has to stop the test.
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(later->GetSafeHwnd(), windows[0].hwnd);
    EXPECT_EQ(CString("Later"), windows[0].text);
    EXPECT_EQ(CString("AfxFrameOrView"), windows[0].className);
    EXPECT_EQ(static_cast<DWORD>(::getpid()), windows[0].processId);
    for (const afx::TopLevelWindow& window : windows)
        EXPECT_NE(frame.Client(), window.hwnd) << "child windows are not listed";
    later->DestroyWindow();
    // The list is a snapshot: its entry still holds the old handle value, which no longer names a
    // window once that is destroyed.
    EXPECT_FALSE(afx::IsTopLevelWindow(windows[0].hwnd));
}
