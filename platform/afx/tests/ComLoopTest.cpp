// The message loop of a thread with OLE set up while one of its calls to another process waits:
// its windows repaint and its timers run, input waits until the call is back.
#include "afx/Ole.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
// The class of the program tests/servers/SlowPeer.cpp.
constexpr CLSID CLSID_SlowPeer = {0x8B7D1E42, 0x5A63, 0x4F0C, {0x9D, 0x21, 0x6C, 0x4E, 0x2A, 0x9B, 0x7F, 0x01}};

class Busy : public CWnd
{
public:
    int paints = 0;
    int timers = 0;
    int keys = 0;
    void OnPaint()
    {
        ++paints;
        CPaintDC dc(this);
    }
    void OnTimer(UINT_PTR) { ++timers; }
    void OnKeyDown(UINT, UINT, UINT) { ++keys; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Busy, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// Starts the peer program and connects to it (it may take a moment to listen).
CComPtr<IDispatch> StartPeer(pid_t& pid)
{
    std::string path = std::string(QUARNET_TEST_PROGRAMS) + "/afx_test_slow_peer";
    std::string flag = "-Embedding";
    char* argv[] = {path.data(), flag.data(), nullptr};
    pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return nullptr;
    CComPtr<IDispatch> peer;
    for (int i = 0; i < 500 && !peer; ++i)
    {
        if (FAILED(peer.CoCreateInstance(CLSID_SlowPeer, nullptr, CLSCTX_LOCAL_SERVER)))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return peer;
}

bool Ended(pid_t pid)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}
} // namespace

TEST(ComLoop, AWaitingCallKeepsPaintingAndTimersWhileInputWaits)
{
    CWinApp app("afxcomloop");
    ASSERT_TRUE(AfxOleInit());
    pid_t pid = 0;
    {
        CComPtr<IDispatch> peer = StartPeer(pid);
        ASSERT_TRUE(peer);

        Busy w;
        ASSERT_TRUE(w.CreateEx(0, "AfxWnd", "busy", WS_POPUP | WS_VISIBLE, RECT{0, 0, 80, 60}, nullptr, 0));
        w.UpdateWindow();
        w.paints = 0;
        w.Invalidate();
        w.SetTimer(1, 20, nullptr);
        w.PostMessage(WM_KEYDOWN, 'A', 0);

        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_I4;
        argument.lVal = 400;
        DISPPARAMS params{&argument, nullptr, 1, 0};
        ASSERT_EQ(peer->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
        // Counted at the moment the answer came: all of it happened while the call waited.
        EXPECT_GE(w.paints, 1);
        EXPECT_GE(w.timers, 5);
        EXPECT_EQ(w.keys, 0);

        w.KillTimer(1);
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
        EXPECT_EQ(w.keys, 1);
        w.DestroyWindow();
    }
    AfxOleTerm();
    EXPECT_TRUE(Ended(pid));
}
