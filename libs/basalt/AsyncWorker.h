#pragma once
// One worker thread that runs jobs in the order they were posted. Each job carries a type of the
// poster's choice, so a poster can ask whether a job of a type is waiting or running (and skip
// posting another). At most `capacity` jobs wait; a post beyond that is refused. The thread starts
// with the first post; destruction drops the waiting jobs and waits for the running one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quarnet
{
class AsyncWorker
{
public:
    explicit AsyncWorker(size_t capacity);
    ~AsyncWorker();
    AsyncWorker(const AsyncWorker&) = delete;
    AsyncWorker& operator=(const AsyncWorker&) = delete;

    size_t GetCapacity() const { return m_capacity; }
    // False (the job dropped) when capacity jobs wait already.
    bool Post(int type, std::function<void()> job);
    // Whether a job of the type waits or runs.
    bool IsTypeRunning(int type) const;
    // Waits until no job waits or runs.
    void WaitIdle();

private:
    struct Job
    {
        int type;
        std::function<void()> work;
    };
    void Run();

    const size_t m_capacity;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_running = false;
    int m_runningType = 0;
    bool m_stop = false;
    std::thread m_thread;
};
} // namespace quarnet
