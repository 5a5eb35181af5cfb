/*
 * Runs posted jobs one at a time on a single thread. m_lock guards the queue, the stop flag and
 * the running state; m_wake tells the worker of a new job or a stop, and m_idle tells WaitIdle
 * that nothing is left. Run releases the lock while a job works, so a job may itself post.
 */
#include "basalt/AsyncWorker.h"

#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
AsyncWorker::AsyncWorker(size_t capacity) : m_capacity(capacity) {}

AsyncWorker::~AsyncWorker()
{
    {
        std::lock_guard guard(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool AsyncWorker::Post(int type, std::function<void()> job)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stop || m_jobs.size() >= m_capacity)
            return false;
        m_jobs.push_back(Job{type, std::move(job)});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
    return true;
}

bool AsyncWorker::IsTypeRunning(int type) const
{
    std::lock_guard guard(m_lock);
    if (m_running && m_runningType == type)
        return true;
    return std::any_of(m_jobs.begin(), m_jobs.end(), [type](const Job& job) { return job.type == type; });
}

void AsyncWorker::WaitIdle()
{
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [this] { return m_stop || (m_jobs.empty() && !m_running); });
}

void AsyncWorker::Run()
{
    std::unique_lock guard(m_lock);
    for (;;)
    {
        m_wake.wait(guard, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Recorded before the lock is released, so IsTypeRunning finds the job either in the queue
        // or running, with no gap between.
        m_running = true;
        m_runningType = job.type;
        guard.unlock();
        try
        {
            job.work();
        }
        catch (CException* e)
        {
            e->Delete();
        }
        catch (...)
        {
            // A job reports its own failures; one that throws must not end the worker.
        }
        guard.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_running = false;
    m_idle.notify_all();
}
} // namespace quarnet
