#include "kalo/core/ThreadTimer.h"

#include "win/Time.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace quarnet
{

namespace
{
struct PendingTimer
{
    UINT_PTR id;
    ULONGLONG due;
    ULONGLONG order; // equal due times fire in the order they were started
    std::function<void()> callback;
};

struct ThreadTimers
{
    std::vector<PendingTimer> pending;
    ULONGLONG started = 0;
};

ThreadTimers& MyTimers()
{
    thread_local ThreadTimers timers;
    return timers;
}

// Ids are unique across threads, so a thread cannot cancel another's timer by accident.
std::atomic<UINT_PTR> g_nextId{0};
std::atomic<PFN_THREAD_TIMER_WAKE> g_wake{nullptr};
} // namespace

UINT_PTR StartThreadTimer(UINT elapse, std::function<void()> callback)
{
    ThreadTimers& timers = MyTimers();
    UINT_PTR id = ++g_nextId;
    if (id == 0)
        id = ++g_nextId;
    timers.pending.push_back(PendingTimer{id, ::GetTickCount64() + elapse, ++timers.started, std::move(callback)});
    if (PFN_THREAD_TIMER_WAKE wake = g_wake.load())
        wake(elapse);
    return id;
}

BOOL CancelThreadTimer(UINT_PTR id)
{
    auto& pending = MyTimers().pending;
    auto it = std::find_if(pending.begin(), pending.end(), [&](const PendingTimer& t) { return t.id == id; });
    if (it == pending.end())
        return FALSE;
    pending.erase(it);
    return TRUE;
}

int RunDueThreadTimers()
{
    int ran = 0;
    for (;;)
    {
        auto& pending = MyTimers().pending;
        const ULONGLONG now = ::GetTickCount64();
        auto next = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->due <= now &&
                (next == pending.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
                next = it;
        if (next == pending.end())
            return ran;
        std::function<void()> callback = std::move(next->callback);
        pending.erase(next);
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
