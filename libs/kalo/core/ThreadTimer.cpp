#include "kalo/core/ThreadTimer.h"

#include "win/Sync.h"
#include "win/Time.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace quarnet
{

namespace
{
struct PendingTimer
{
    UINT_PTR id;
    DWORD thread;
    ULONGLONG due;
    std::function<void()> callback;
};

// One list for every thread, so that a timer can be cancelled from any thread (an owner
// destroyed elsewhere must not leave a callback behind); each runs on its own thread only.
std::mutex g_lock;
std::vector<PendingTimer> g_pending; // in the order started
UINT_PTR g_nextId = 0;
std::atomic<PFN_THREAD_TIMER_WAKE> g_wake{nullptr};
} // namespace

UINT_PTR StartThreadTimer(UINT elapse, std::function<void()> callback)
{
    UINT_PTR id = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        id = ++g_nextId;
        if (id == 0)
            id = ++g_nextId;
        g_pending.push_back(PendingTimer{id, ::GetCurrentThreadId(), ::GetTickCount64() + elapse, std::move(callback)});
    }
    if (PFN_THREAD_TIMER_WAKE wake = g_wake.load())
        wake(elapse);
    return id;
}

BOOL CancelThreadTimer(UINT_PTR id)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = std::find_if(g_pending.begin(), g_pending.end(), [&](const PendingTimer& t) { return t.id == id; });
    if (it == g_pending.end())
        return FALSE;
    g_pending.erase(it);
    return TRUE;
}

int RunDueThreadTimers()
{
    const DWORD thread = ::GetCurrentThreadId();
    int ran = 0;
    for (;;)
    {
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            const ULONGLONG now = ::GetTickCount64();
            auto next = g_pending.end();
            // The earliest due; among equal ones the first started.
            for (auto it = g_pending.begin(); it != g_pending.end(); ++it)
                if (it->thread == thread && it->due <= now && (next == g_pending.end() || it->due < next->due))
                    next = it;
            if (next == g_pending.end())
                return ran;
            callback = std::move(next->callback);
            g_pending.erase(next);
        }
        ++ran;
        if (callback)
            callback();
    }
}

PFN_THREAD_TIMER_WAKE SetThreadTimerWakeHook(PFN_THREAD_TIMER_WAKE hook)
{
    return g_wake.exchange(hook);
}

} // namespace quarnet
