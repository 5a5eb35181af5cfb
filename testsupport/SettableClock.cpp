/*
 * Puts a clock in place whose time stands still until a test or a Sleep moves it. One lock guards
 * the tick count and the system time, so Advance moves both in one step.
 */
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace quarnet::test
{
SettableClock::SettableClock()
{
    const SYSTEMTIME start{2024, 1, 1, 1, 0, 0, 0, 0};
    SetNow(start);
    m_previous = quarnet::win::SetClock(this);
}

SettableClock::~SettableClock()
{
    // Clocks whose lifetimes overlap must end in reverse order, or a destroyed one is installed
    // again.
    quarnet::win::SetClock(m_previous);
}

void SettableClock::SetTickCount(ULONGLONG milliseconds)
{
    std::lock_guard guard(m_lock);
    m_tick = milliseconds;
}

void SettableClock::SetNow(const FILETIME& utc)
{
    std::lock_guard guard(m_lock);
    m_now = quarnet::win::FileTimeToU64(utc);
}

void SettableClock::SetNow(const SYSTEMTIME& utc)
{
    FILETIME ft{};
    // A failed ASSERT_TRUE returns from this function, so the time stays as it was.
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft)) << "not a valid time";
    SetNow(ft);
}

void SettableClock::Advance(ULONGLONG milliseconds)
{
    std::lock_guard guard(m_lock);
    m_tick += milliseconds;
    // FILETIME counts units of 100 ns: 1500 ms adds 15000000.
    m_now += milliseconds * 10000;
}

void SettableClock::Sleep(DWORD milliseconds)
{
    Advance(milliseconds);
    std::this_thread::yield();
}

ULONGLONG SettableClock::TickCount64()
{
    std::lock_guard guard(m_lock);
    return m_tick;
}

FILETIME SettableClock::Now()
{
    std::lock_guard guard(m_lock);
    return quarnet::win::U64ToFileTime(m_now);
}
} // namespace quarnet::test
