#pragma once
// A clock the test sets and advances, installed for the object's lifetime: tick counts, the
// system time and Sleep of every thread follow it. Sleep advances the clock instead of
// waiting, so code that sleeps runs at once. It starts at tick 0 and 2024-01-01 00:00 UTC.

#include "win/Time.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnet::test
{
class SettableClock : public quarnet::win::IClock
{
public:
    SettableClock();
    ~SettableClock() override;
    SettableClock(const SettableClock&) = delete;
    SettableClock& operator=(const SettableClock&) = delete;

    void SetTickCount(ULONGLONG milliseconds);
    void SetNow(const FILETIME& utc);
    // FALSE fields of the SYSTEMTIME make the test fail.
    void SetNow(const SYSTEMTIME& utc);
    // Moves both the tick count and the system time forward.
    void Advance(ULONGLONG milliseconds);

    ULONGLONG TickCount64() override;
    FILETIME Now() override;
    // Advances the clock and lets other threads run, as a sleep would.
    void Sleep(DWORD milliseconds) override;

private:
    std::mutex m_lock;
    ULONGLONG m_tick = 0;
    ULONGLONG m_now = 0;
    quarnet::win::IClock* m_previous = nullptr;
};

// A settable clock whose sleeps also run the test's actions at the ticks they name, once each (a
// user who cancels a wait box after some time, a device that becomes ready).
class ScriptedClock : public SettableClock
{
public:
    void At(ULONGLONG tick, std::function<void()> action) { m_actions.push_back({tick, std::move(action)}); }
    void Sleep(DWORD milliseconds) override
    {
        SettableClock::Sleep(milliseconds);
        const ULONGLONG now = TickCount64();
        for (auto& [tick, action] : m_actions)
            if (action && now >= tick)
                std::exchange(action, nullptr)();
    }

private:
    std::vector<std::pair<ULONGLONG, std::function<void()>>> m_actions;
};
} // namespace quarnet::test
