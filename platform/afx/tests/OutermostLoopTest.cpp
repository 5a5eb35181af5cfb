// Work for the outermost loop waits for the handler and the modal loop it was posted from, and
// for any loop that pumps meanwhile; the end of the session (SIGTERM, SIGHUP or SIGINT unless the
// program was started to ignore them, the logout request) cancels
// a dialog that waits for a person, runs the program's handler once from the outermost loop, and
// from then on asks nobody: a message box takes its cancel answer and its text goes to standard
// error.

#include "afx/OutermostLoop.h"
#include "afx/Dialog.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"

#include "testsupport/EnvironmentScope.h"
#include "testsupport/ModalScript.h"

#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace quarnet;

// A window whose WM_USER runs a function, as a button's command runs a handler.
class HandlerWindow : public CWnd
{
public:
    std::function<void()> onUser;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER && onUser)
        {
            onUser();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

constexpr UINT IDD_ASK = 311;

void RegisterAskTemplate()
{
    afx::RegisterDialog(nullptr, afx::DialogTemplate{IDD_ASK,
                                                     "Ask",
                                                     0,
                                                     0,
                                                     120,
                                                     60,
                                                     WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                     "MS Shell Dlg",
                                                     8,
                                                     {
                                                         {"Button", IDOK, "OK", 10, 40, 50, 14, WS_TABSTOP},
                                                         {"Button", IDCANCEL, "Cancel", 65, 40, 50, 14, WS_TABSTOP},
                                                     }});
}

// A dialog whose Cancel is refused once, as one that asks "discard your changes?" would.
class StubbornDialog : public CDialog
{
public:
    StubbornDialog() : CDialog(IDD_ASK) {}
    int cancels = 0;
    void OnCancel() override
    {
        if (++cancels > 1)
            CDialog::OnCancel();
    }
};

// Installs a session handler for the test and leaves nothing ending behind it.
struct SessionScope
{
    explicit SessionScope(std::function<void()> handler) { afx::SetSessionEndHandler(std::move(handler)); }
    ~SessionScope()
    {
        afx::SetSessionEndHandler(nullptr);
        afx::PumpPending();
    }
};

void (*SignalHandling(int signal))(int)
{
    struct sigaction now
    {
    };
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

bool TerminationHandled()
{
    struct sigaction current
    {
    };
    return ::sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
           current.sa_handler != SIG_IGN;
}
} // namespace

TEST(OutermostLoop, WorkWaitsForTheHandlerAndTheModalLoopItCameFromAndForLoopsThatPumpMeanwhile)
{
    CWinApp app("outermost");
    HandlerWindow window;
    ASSERT_TRUE(window.CreateEx(0, "Static", "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    std::vector<std::string> order;
    window.onUser = [&]
    {
        {
            afx::ModalLoopScope dialog;
            afx::PostToOutermostLoop([&] { order.push_back("work"); });
            afx::PumpPending(); // the dialog's loop
            order.push_back("dialog returned");
        }
        afx::PumpPending(); // a wait box of the caller
        order.push_back("handler returned");
    };
    window.PostMessage(WM_USER);
    afx::PumpPending();
    EXPECT_EQ(order, (std::vector<std::string>{"dialog returned", "handler returned", "work"}));

    // Posted where nothing is handled: at the next turn of the loop, not at once.
    order.clear();
    afx::PostToOutermostLoop([&] { order.push_back("later"); });
    EXPECT_TRUE(order.empty());
    afx::PumpPending();
    EXPECT_EQ(order, std::vector<std::string>{"later"});
    window.DestroyWindow();
}

TEST(OutermostLoop, SigtermCancelsTheDialogThatWaitsForAPersonAndRunsTheHandlerOnceAfterIt)
{
    CWinApp app("outermost");
    RegisterAskTemplate();
    HandlerWindow window;
    ASSERT_TRUE(window.CreateEx(0, "Static", "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    int handled = 0;
    bool dialogGoneWhenHandled = false;
    StubbornDialog dialog;
    SessionScope session(
        [&]
        {
            ++handled;
            dialogGoneWhenHandled = dialog.m_hWnd == nullptr;
        });
    ASSERT_TRUE(TerminationHandled());

    // The loop a person meets; the signal comes once it waits. A loop that missed it would wait
    // for input: the watchdog gives that input after a while, so the test fails instead of hanging.
    test::EnvironmentScope person("QT_QPA_PLATFORM", "xcb");
    bool sent = false, watchdogFired = false;
    QObject context;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &context,
                     [&]
                     {
                         if (!sent && dialog.m_hWnd && dialog.IsWindowVisible())
                         {
                             sent = true;
                             ::raise(SIGTERM);
                             ::raise(SIGTERM); // a second request changes nothing
                         }
                     });
    poll.start();
    QTimer::singleShot(20000, &context,
                       [&]
                       {
                           watchdogFired = true;
                           if (dialog.m_hWnd)
                               dialog.EndDialog(IDABORT);
                       });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    poll.stop();
    EXPECT_TRUE(sent);
    EXPECT_FALSE(watchdogFired);
    EXPECT_EQ(dialog.cancels, 1) << "Cancel was pressed; refused, the dialog went all the same";
    EXPECT_TRUE(afx::IsSessionEnding());
    EXPECT_EQ(handled, 0) << "not inside the dialog's loop";
    afx::PumpPending();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(dialogGoneWhenHandled);
    afx::PumpPending();
    EXPECT_EQ(handled, 1) << "once";
    window.DestroyWindow();
}

TEST(OutermostLoop, NobodyIsAskedWhileTheSessionEndsAndMessageBoxesGoToStandardError)
{
    CWinApp app("outermost");
    RegisterAskTemplate();
    SessionScope session([] {});
    test::ModalScript script; // a request that reached it would fail the test
    afx::RequestSessionEnd();
    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("The file \"a.ovshapes\" could not be written.", MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(AfxMessageBox("Told.", MB_OK), IDOK);
    StubbornDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_NE(told.find("The file \"a.ovshapes\" could not be written."), std::string::npos) << told;
    EXPECT_NE(told.find("Told."), std::string::npos) << told;
}

// A hang-up (the terminal closed) and an interrupt (Ctrl+C) end the session as SIGTERM does, unless
// the program was started to ignore them (nohup ignores the hang-up); their earlier handling comes
// back with the handler's removal. While the session ends, a write to a pipe nobody reads any more
// (the terminal's, after a hang-up) fails instead of ending the program.
TEST(OutermostLoop, AHangUpAndAnInterruptEndTheSessionUnlessTheProgramWasStartedToIgnoreThem)
{
    CWinApp app("outermost");
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction byDefault = ignore;
    byDefault.sa_handler = SIG_DFL;
    // As nohup starts a program from a terminal (a test run in the background ignores interrupts).
    struct sigaction hangUpBefore
    {
    }, interruptBefore{};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &hangUpBefore), 0);
    ASSERT_EQ(::sigaction(SIGINT, &byDefault, &interruptBefore), 0);
    const auto pipeBefore = SignalHandling(SIGPIPE);
    {
        int handled = 0;
        SessionScope session([&] { ++handled; });
        EXPECT_EQ(SignalHandling(SIGHUP), SIG_IGN) << "a hang-up stays ignored";
        ASSERT_NE(SignalHandling(SIGINT), SIG_DFL) << "an interrupt is handled";
        ::raise(SIGHUP);
        afx::PumpPending();
        EXPECT_FALSE(afx::IsSessionEnding());
        ::raise(SIGINT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (handled == 0 && std::chrono::steady_clock::now() < deadline)
            afx::PumpPending();
        EXPECT_EQ(handled, 1);
        EXPECT_TRUE(afx::IsSessionEnding());
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        errno = 0;
        EXPECT_EQ(::write(ends[1], "x", 1), -1);
        EXPECT_EQ(errno, EPIPE);
        ::close(ends[1]);
    }
    EXPECT_EQ(SignalHandling(SIGINT), SIG_DFL);
    EXPECT_EQ(SignalHandling(SIGPIPE), pipeBefore);
    EXPECT_EQ(SignalHandling(SIGHUP), SIG_IGN);
    ::sigaction(SIGHUP, &hangUpBefore, nullptr);
    ::sigaction(SIGINT, &interruptBefore, nullptr);
}
