/*
 * Runs ThreadLoop on a std::thread, one run at a time, and lets others wait for its end with a
 * timeout. The flag running tells whether the loop is active; the thread object stays joinable
 * after the loop ends and must be joined before a new run or destruction.
 */
#include "basalt/Thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarnet
{
struct CThread::Impl
{
    std::mutex lock;
    std::condition_variable ended;
    std::thread thread;
    bool running = false;
};

CThread::CThread() : m(std::make_unique<Impl>()) {}

CThread::~CThread()
{
    // A derived class should have stopped its loop; waiting here keeps the thread from running on
    // into a freed object at worst.
    if (m->thread.joinable())
        m->thread.join();
}

bool CThread::CreateThread()
{
    // Held until m->thread is assigned: the new thread needs the same lock to clear running, so it
    // cannot report its end before then.
    std::unique_lock<std::mutex> guard(m->lock);
    if (m->running)
        return false;
    // Assigning to a std::thread that is still joinable would end the process.
    if (m->thread.joinable())
        m->thread.join();
    m->running = true;
    try
    {
        m->thread = std::thread(
            [this]
            {
                ThreadLoop();
                std::lock_guard<std::mutex> done(m->lock);
                m->running = false;
                m->ended.notify_all();
            });
    }
    catch (const std::system_error&)
    {
        m->running = false;
        return false;
    }
    return true;
}

bool CThread::WaitForThreadStop(DWORD milliseconds)
{
    std::unique_lock<std::mutex> guard(m->lock);
    if (m->thread.joinable() && m->thread.get_id() == std::this_thread::get_id())
        return false; // the loop cannot wait for itself
    if (!m->ended.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !m->running; }))
        return false;
    if (m->thread.joinable())
    {
        // Moving the thread out leaves m->thread not joinable, so another waiter does not join it
        // again, and the join itself runs without the lock.
        std::thread finished = std::move(m->thread);
        guard.unlock();
        finished.join();
    }
    return true;
}

bool CThread::IsThreadRunning() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->running;
}
} // namespace quarnet
