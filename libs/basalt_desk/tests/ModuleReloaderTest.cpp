// The module reloader against a main window of the test's own: Yes to the restart closes the
// window as Exit does, but only once the handler that asked (inside its dialog's loop) has
// returned; a close the window refuses drops the restart; the new copy starts only when the
// program asks for it at its end, once, never from a destructor and never while the session ends;
// the copy gets the arguments the program chose.

#include "basalt_desk/ModuleReloader.h"

#include "afx/OutermostLoop.h"
#include "afx/WinApp.h"
#include "basalt/WindowLayer.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

using namespace quarnet;

namespace
{
int g_launches = 0;

// The program's main window: counts its closes, may refuse them, and runs a handler on WM_USER
// (a message the loop hands it, as a button's command is).
class MainWindow : public CWnd
{
public:
    bool refuse = false;
    int closes = 0;
    std::function<void()> onUser;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE)
        {
            ++closes;
            if (!refuse)
                DestroyWindow();
            return 0;
        }
        if (message == WM_USER)
        {
            if (onUser)
                onUser();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Reloader : ::testing::Test
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"reloader"};
    MainWindow window;
    HWND handle = nullptr;

    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        g_launches = 0;
        CModuleReloader::SetRestartLauncher([] { ++g_launches; });
        ASSERT_TRUE(window.CreateEx(0, "Static", "main", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
        handle = window.m_hWnd;
        app.m_pMainWnd = &window;
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(handle))
            window.DestroyWindow();
        afx::PumpPending();
        CModuleReloader::SetRestartLauncher(nullptr);
    }

    // The handler runs inside a modal loop, as a settings dialog's OK does, and asks; the
    // dialog's loop delivers what is pending before it returns.
    void AskInsideADialog(CModuleReloader& reloader, int answer, bool& openAfterwards, MainWindow& main)
    {
        const HWND mainHandle = main.m_hWnd;
        main.onUser = [&reloader, &openAfterwards, answer, mainHandle]
        {
            afx::ModalLoopScope dialog;
            test::ModalScript script;
            script.MessageBox(answer);
            reloader.RestartWithQuestion(0, CString());
            afx::PumpPending();
            openAfterwards = ::IsWindow(mainHandle) != FALSE;
        };
        main.PostMessage(WM_USER);
    }
};
} // namespace

TEST_F(Reloader, YesClosesTheMainWindowOnceTheHandlerThatAskedHasReturnedAndStartsOnceAtTheEnd)
{
    {
        CModuleReloader reloader;
        bool openAfterwards = false;
        AskInsideADialog(reloader, IDYES, openAfterwards, window);
        afx::PumpPending();
        EXPECT_TRUE(openAfterwards) << "nothing closes under the dialog that asked";
        EXPECT_FALSE(::IsWindow(handle)) << "the loop closed it after the handler returned";
        EXPECT_EQ(window.closes, 1);
        EXPECT_TRUE(reloader.IsRestartPending());
        EXPECT_EQ(g_launches, 0) << "not before the program ends";

        CString error;
        EXPECT_TRUE(reloader.StartPendingRestart(error));
        EXPECT_EQ(g_launches, 1);
        EXPECT_TRUE(reloader.StartPendingRestart(error));
        EXPECT_EQ(g_launches, 1) << "once";
    }
    // No: the window stays and nothing is pending.
    MainWindow other;
    ASSERT_TRUE(other.CreateEx(0, "Static", "main", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    app.m_pMainWnd = &other;
    CModuleReloader reloader;
    bool openAfterwards = false;
    AskInsideADialog(reloader, IDNO, openAfterwards, other);
    afx::PumpPending();
    EXPECT_TRUE(::IsWindow(other.m_hWnd));
    EXPECT_EQ(other.closes, 0);
    EXPECT_FALSE(reloader.IsRestartPending());
    app.m_pMainWnd = nullptr;
    other.DestroyWindow();
}

TEST_F(Reloader, ACloseRefusedDropsTheRestartAndTheReloaderStartsNothingWhenItEnds)
{
    {
        CModuleReloader reloader;
        window.refuse = true;
        bool openAfterwards = false;
        AskInsideADialog(reloader, IDYES, openAfterwards, window);
        afx::PumpPending();
        EXPECT_EQ(window.closes, 1) << "asked to close";
        EXPECT_TRUE(::IsWindow(handle)) << "and it stayed";
        EXPECT_FALSE(reloader.IsRestartPending()) << "so the restart went";
        CString error;
        EXPECT_TRUE(reloader.StartPendingRestart(error));
    }
    {
        // Agreed to, then the reloader ends without the program's end asking for the restart.
        CModuleReloader reloader;
        window.refuse = false;
        test::ModalScript script;
        reloader.Restart();
        EXPECT_TRUE(script.Requests().empty()) << "Restart asks nothing";
        EXPECT_TRUE(reloader.IsRestartPending());
    }
    afx::PumpPending();
    EXPECT_EQ(g_launches, 0) << "never from a destructor";
    EXPECT_TRUE(::IsWindow(handle)) << "a reloader gone meanwhile closes nothing";
}

TEST_F(Reloader, NothingStartsAgainWhileTheSessionEnds)
{
    CModuleReloader reloader;
    reloader.Restart();
    ASSERT_TRUE(reloader.IsRestartPending());
    afx::SetSessionEndHandler([] {});
    afx::RequestSessionEnd();
    CString error;
    EXPECT_TRUE(reloader.StartPendingRestart(error));
    EXPECT_EQ(g_launches, 0);
    EXPECT_FALSE(reloader.IsRestartPending());
    // The program's exit removes the handler: nothing is ending then, the next tests ask as usual.
    afx::SetSessionEndHandler(nullptr);
    EXPECT_FALSE(afx::IsSessionEnding());
    afx::PumpPending();
}

TEST_F(Reloader, TheNewCopyGetsTheArgumentsTheProgramChose)
{
    CModuleReloader::SetRestartLauncher(nullptr);
    const std::string out = root.Path() + "/started.txt";
    CModuleReloader::SetProgramFile("/bin/sh");
    CModuleReloader reloader;
    reloader.SetRestartArguments({"-c",
                                  ("printf '%s|' \"$@\" > " + out + ".part && mv " + out + ".part " + out).c_str(),
                                  "sh", "/KillSplash", "/Extra"});
    window.refuse = true;
    reloader.Restart();
    CString error;
    EXPECT_TRUE(reloader.StartPendingRestart(error)) << error.GetString();
    CModuleReloader::SetProgramFile(CString());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "/KillSplash|/Extra|");
}

// The program file replaced while this copy ran (an update, a new build): /proc/self/exe then reads
// "<path> (deleted)", and the restart starts the program now at <path>, named so in its argv[0];
// with no program there any more, nothing starts and the reason says so.
TEST_F(Reloader, AProgramFileReplacedMeanwhileStartsFromItsPathAndAGoneOneIsNamed)
{
    CModuleReloader::SetRestartLauncher(nullptr);
    const std::string program = root.Path() + "/bin/prog";
    const std::string out = root.Path() + "/started.txt";
    std::filesystem::create_directories(root.Path() + "/bin");
    const struct
    {
        const char* what;
        bool present;
    } rows[] = {{"a new program at the path", true}, {"no program there any more", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(program);
        std::filesystem::remove(out);
        if (row.present)
        {
            std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > " << out << ".part && mv " << out << ".part "
                                   << out << "\n";
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        CModuleReloader::SetSelfLink((program + " (deleted)").c_str());
        CModuleReloader reloader;
        window.refuse = true;
        reloader.Restart();
        CString error;
        EXPECT_EQ(row.present, reloader.StartPendingRestart(error)) << error.GetString();
        CModuleReloader::SetSelfLink(CString());
        if (!row.present)
        {
            EXPECT_EQ("the program cannot be restarted: its file " + program + " is no longer there.",
                      std::string(error.GetString()));
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        EXPECT_EQ(program, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()))
            << "argv[0] names the program's path";
    }
}
