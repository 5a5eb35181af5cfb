#pragma once
// A FIFO for a test whose code must never wait on it (mkfifo picture.jpg). Should that code block
// in opening or reading it, the watchdog comes after a while, opens the FIFO for writing and
// closes it again, which ends the wait (the reader then sees the end of the file): the test fails
// on Fired() instead of hanging until CTest's time-out. Header only.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::test
{
class FifoWatchdog
{
public:
    explicit FifoWatchdog(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(15))
        : m_path(std::move(path))
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        if (m_made)
            m_thread = std::thread([this, patience] { Watch(patience); });
    }
    ~FifoWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool Made() const { return m_made; }
    // A reader waited on the FIFO and had to be let go.
    bool Fired() const { return m_fired.load(); }
    const std::string& Path() const { return m_path; }

private:
    void Watch(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stop; }))
            return;
        // From now on every reader that waits is let go; a writer's open without waiting succeeds
        // only while some reader has the FIFO open.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; }))
        {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                m_fired = true;
                ::close(fd);
            }
        }
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_fired{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
} // namespace quarnet::test
