/*
 * Runs a message loop on a thread of its own and hands what arrives to the routine. StartThread
 * and StopThread follow the thread through the ready and ended flags, which change only under the
 * lock and are announced through the condition variable. The routine is called without the lock,
 * so it may ask for the thread id.
 */
#include "basalt/MessageThread.h"

#include "afx/Wnd.h"
#include "win/Sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarnet
{
struct MessageThread::Impl
{
    MessageThreadRoutine* routine = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    DWORD id = 0;
    bool ready = false;
    // True also before the first start, so stopping a thread that was never started returns at
    // once.
    bool ended = true;
};

MessageThread::MessageThread(MessageThreadRoutine* routine) : m(std::make_unique<Impl>())
{
    m->routine = routine;
}

MessageThread::~MessageThread()
{
    StopThread(1, INFINITE);
    if (m->thread.joinable())
        m->thread.join();
}

bool MessageThread::StartThread(int wait)
{
    std::unique_lock<std::mutex> guard(m->lock);
    if (!m->ended)
        return false;
    // An earlier thread may have ended without being joined, and assigning to a joinable
    // std::thread would terminate the program. It set ended as its last step under the lock, so
    // this join cannot block on the lock held here.
    if (m->thread.joinable())
        m->thread.join();
    m->ready = false;
    m->ended = false;
    m->id = 0;
    try
    {
        m->thread = std::thread(
            [impl = m.get()]
            {
                MSG msg;
                PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes this thread's queue
                {
                    std::lock_guard<std::mutex> started(impl->lock);
                    impl->id = GetCurrentThreadId();
                    impl->ready = true;
                    impl->changed.notify_all();
                }
                // A result of 0 (WM_QUIT) or -1 (an error) ends the loop.
                while (GetMessage(&msg, nullptr, 0, 0) > 0)
                    if (impl->routine)
                        impl->routine->OnMessage(msg.message, msg.wParam, msg.lParam);
                std::lock_guard<std::mutex> done(impl->lock);
                impl->ended = true;
                impl->id = 0;
                impl->changed.notify_all();
            });
    }
    catch (const std::system_error&)
    {
        m->ended = true;
        return false;
    }
    // Testing ended as well keeps the caller from waiting on a thread that has already finished.
    if (wait == 1)
        m->changed.wait(guard, [this] { return m->ready || m->ended; });
    return true;
}

bool MessageThread::StopThread(int wait, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> guard(m->lock);
    if (m->ended)
    {
        if (m->thread.joinable())
        {
            std::thread finished = std::move(m->thread);
            guard.unlock();
            finished.join();
        }
        return true;
    }
    // A WM_QUIT posted before the queue exists would be lost, so even a call with wait 0 waits for
    // ready.
    m->changed.wait(guard, [this] { return m->ready || m->ended; });
    if (!m->ended && m->id)
        PostThreadMessage(m->id, WM_QUIT, 0, 0);
    if (wait != 1)
        return false;
    const auto done = [this] { return m->ended; };
    if (timeoutMs == INFINITE)
        m->changed.wait(guard, done);
    else if (!m->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), done))
        return false;
    if (m->thread.joinable())
    {
        // Moving the thread out under the lock leaves it to one caller to join, and the join
        // itself runs unlocked.
        std::thread finished = std::move(m->thread);
        guard.unlock();
        finished.join();
    }
    return true;
}

DWORD MessageThread::GetThreadId() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->id;
}
} // namespace quarnet
