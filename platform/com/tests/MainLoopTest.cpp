// A thread that installs its message loop serves the calls of other processes: they run on it,
// also while it waits for a call of its own, and its loop keeps running meanwhile.
#include "ProcessHelpers.h"
#include "servers/TestInterfaces.h"

#include "com/Activation.h"
#include "com/AtlCom.h"
#include "com/AtlDispatch.h"
#include "com/ComPtr.h"
#include "com/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using quarnet::test::RunTestProgram;
using quarnet::test::WaitForProcessEnd;

namespace
{
// Records the thread each call back ran on.
class CThreadProbe : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<CThreadProbe, ITestChild>
{
public:
    BEGIN_COM_MAP(CThreadProbe)
    COM_INTERFACE_ENTRY(ITestChild)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CThreadProbe)
    DISP_TABLE_PROPGET(1, "Name", &CThreadProbe::get_Name)
    END_DISP_TABLE()
    STDMETHODIMP get_Name(BSTR* name) override
    {
        threads.push_back(std::this_thread::get_id());
        *name = SysAllocString(u"7");
        return S_OK;
    }
    std::vector<std::thread::id> threads;
};

struct FakeLoop
{
    std::atomic<int> wakes{0};
    std::atomic<int> pumps{0};
};

class MainLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RunTestProgram("com_test_server", {"/RegServer"}), 0);
        static const quarnet::com::MainLoopHooks hooks{[](void* c) { ++static_cast<FakeLoop*>(c)->wakes; },
                                                       [](void* c) { ++static_cast<FakeLoop*>(c)->pumps; }, &m_loop};
        quarnet::com::SetMainLoop(&hooks);
        ASSERT_TRUE(quarnet::com::IsMainLoopThread());
    }
    void TearDown() override
    {
        quarnet::com::SetMainLoop(nullptr);
        m_server.Release();
        if (m_pid)
        {
            EXPECT_TRUE(WaitForProcessEnd(m_pid));
        }
        CoUninitialize();
    }
    ITestServer* Server()
    {
        if (!m_server)
        {
            EXPECT_EQ(m_server.CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_LOCAL_SERVER), S_OK);
            int pid = 0;
            if (m_server && SUCCEEDED(m_server->get_ProcessId(&pid)))
                m_pid = pid;
        }
        return m_server;
    }

    static inline FakeLoop m_loop;
    CComPtr<ITestServer> m_server;
    pid_t m_pid = 0;
};
} // namespace

TEST_F(MainLoop, CallsBackOnTheSameOrAnotherPeerThreadRunOnTheWaitingLoopThread)
{
    ITestServer* server = Server();
    ASSERT_TRUE(server);
    CComObject<CThreadProbe>* probe = nullptr;
    ASSERT_EQ(CComObject<CThreadProbe>::CreateInstance(&probe), S_OK);
    CComPtr<IDispatch> target(probe);

    int answer = 0;
    ASSERT_EQ(server->CallBack(target, &answer), S_OK);
    EXPECT_EQ(answer, 7);
    // A peer thread of its own calls in while this thread waits: without the loop thread serving
    // it meanwhile, neither call would ever return.
    answer = 0;
    ASSERT_EQ(server->CallBackFromThread(target, &answer), S_OK);
    EXPECT_EQ(answer, 7);
    ASSERT_EQ(probe->threads.size(), 2u);
    for (const std::thread::id& id : probe->threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MainLoop, TheLoopRunsWhileACallWaits)
{
    ITestServer* server = Server();
    ASSERT_TRUE(server);
    const int before = m_loop.pumps;
    ASSERT_EQ(server->Wait(300), S_OK);
    // Pumped every few milliseconds for as long as the answer took.
    EXPECT_GE(m_loop.pumps - before, 5);
}

TEST_F(MainLoop, IncomingCallsWaitForTheLoopAndRunWhenItLooks)
{
    ITestServer* server = Server();
    ASSERT_TRUE(server);
    CComObject<CThreadProbe>* probe = nullptr;
    ASSERT_EQ(CComObject<CThreadProbe>::CreateInstance(&probe), S_OK);
    CComPtr<IDispatch> target(probe);

    // Another thread of this process calls the server, which calls back: the call back is the
    // loop thread's work, done when it serves its queue.
    std::atomic<bool> returned{false};
    int answer = 0;
    std::thread caller(
        [&]
        {
            CoInitialize(nullptr);
            server->CallBackFromThread(target, &answer);
            returned = true;
            CoUninitialize();
        });
    const int wakes = m_loop.wakes;
    for (int i = 0; i < 500 && m_loop.wakes == wakes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(m_loop.wakes, wakes);
    EXPECT_FALSE(returned);
    while (!returned)
    {
        quarnet::com::ServeIncomingCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    caller.join();
    EXPECT_EQ(answer, 7);
    ASSERT_EQ(probe->threads.size(), 1u);
    EXPECT_EQ(probe->threads[0], std::this_thread::get_id());
}
