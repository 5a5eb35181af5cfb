/*
 * Checks the clock functions and the conversions between SYSTEMTIME, FILETIME and local time. A
 * settable clock replaces the real one for as long as it is in scope, which makes exact
 * expectations possible; one test checks that the real clock returns afterwards. Expected and
 * actual times are mostly compared as text, so a mismatch prints readable dates. The local time
 * test also changes TZ for the whole process and restores it at the end.
 */
#include "win/Time.h"

#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace
{
using quarnet::win::FileTimeToU64;
using quarnet::win::U64ToFileTime;

// Includes the day of the week, so comparing two texts checks that field as well.
std::string Text(const SYSTEMTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u (day %u)", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return buf;
}

TEST(TimeTest, SettableClockDrivesTickCountsAndSystemTime)
{
    quarnet::test::SettableClock clock;
    clock.SetTickCount(1000);
    // The fields run year, month, day of the week, day, so this is the 18th with day of the week
    // 0.
    clock.SetNow(SYSTEMTIME{2023, 6, 0, 18, 23, 59, 59, 900});
    EXPECT_EQ(GetTickCount(), 1000u);

    clock.Advance(250);
    Sleep(1000); // a test clock moves on instead of waiting
    EXPECT_EQ(GetTickCount64(), 2250u);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    // 250 ms and 1000 ms on top of 23:59:59.900 give 00:00:01.150 on the next day, and the day of
    // the week moves from 0 to 1.
    EXPECT_EQ(Text(st), Text(SYSTEMTIME{2023, 6, 1, 19, 0, 0, 1, 150}));
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Text(back), Text(st));

    // Other threads see the same clock; GetTickCount is the low 32 bits.
    clock.SetTickCount(0x100000005ull);
    DWORD seen = 0;
    std::thread([&] { seen = GetTickCount(); }).join();
    EXPECT_EQ(seen, 5u);
    EXPECT_EQ(GetTickCount64(), 0x100000005ull);
}

TEST(TimeTest, RealClockIsBackOnceTheTestClockGoes)
{
    {
        // Created and destroyed at once: what follows depends on the destructor putting the real
        // clock back.
        quarnet::test::SettableClock clock;
    }
    SYSTEMTIME st{};
    GetSystemTime(&st);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // A FILETIME counts steps of 100 ns, so ten million make a second. The limit of 5 allows for
    // time passing between the two readings.
    const long long unixSeconds =
        static_cast<long long>((FileTimeToU64(ft) - quarnet::win::kFileTimeUnixEpoch) / 10000000u);
    EXPECT_LT(std::llabs(unixSeconds - static_cast<long long>(std::time(nullptr))), 5);
    const ULONGLONG t1 = GetTickCount64();
    EXPECT_GE(GetTickCount64(), t1);
}

TEST(TimeTest, ConvertsBetweenSystemTimeAndFileTime)
{
    struct Case
    {
        SYSTEMTIME st; // with the day of the week Windows gives
        ULONGLONG ft;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
        {{2024, 1, 1, 1, 0, 0, 0, 0}, 133485408000000000ull},
        {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Text(c.st));
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(FileTimeToU64(ft), c.ft);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(Text(back), Text(c.st));
    }

    // Each row breaks one rule: a year before 1601, month 13, 29 February in the common years 2023
    // and 1900, 31 April, day 0, hour 24, minute 60, second 60, millisecond 1000, and a year too
    // large.
    const SYSTEMTIME invalid[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0},  {2023, 13, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0},
        {1900, 2, 0, 29, 0, 0, 0, 0},   {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0, 0},
        {2023, 1, 0, 1, 24, 0, 0, 0},   {2023, 1, 0, 1, 0, 60, 0, 0}, {2023, 1, 0, 1, 0, 0, 60, 0},
        {2023, 1, 0, 1, 0, 0, 0, 1000}, {30828, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const auto& st : invalid)
    {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
    }
    // The top bit is set, which would be negative as a signed 64-bit number.
    const FILETIME tooLarge = U64ToFileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
    // The two directions have different limits: the largest FILETIME reads as a date in 30828,
    // while a SYSTEMTIME in that year is refused above.
    const FILETIME largest = U64ToFileTime(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &st));
    EXPECT_EQ(Text(st), Text(SYSTEMTIME{30828, 9, 4, 14, 2, 48, 5, 477}));
}

// Sets TZ for the test's scope and restores the previous value.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* prev = std::getenv("TZ"))
            m_previous = prev;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, so that the destructor removes the variable instead of
    // setting it to an empty text.
    std::optional<std::string> m_previous;
};

TEST(TimeTest, LocalTimeUsesTheOffsetInForceAtThatInstant)
{
    // POSIX notation has the sign reversed: -1 means one hour ahead of UTC. Summer time runs from
    // the last Sunday in March to the last Sunday in October.
    ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    const Case cases[] = {
        {{2023, 1, 0, 15, 11, 0, 0, 0}, {2023, 1, 0, 15, 12, 0, 0, 0}}, // winter: +1 h
        {{2023, 7, 6, 15, 11, 0, 0, 0}, {2023, 7, 6, 15, 13, 0, 0, 0}}, // summer: +2 h
        {{2023, 12, 0, 31, 23, 30, 0, 5}, {2024, 1, 1, 1, 0, 30, 0, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Text(c.utc));
        FILETIME utc{}, local{}, back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
        // The expected text takes over the computed day of the week, so only date and time are
        // compared here.
        EXPECT_EQ(Text(st), Text(SYSTEMTIME{c.local.wYear, c.local.wMonth, st.wDayOfWeek, c.local.wDay, c.local.wHour,
                                            c.local.wMinute, c.local.wSecond, c.local.wMilliseconds}));
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(FileTimeToU64(back), FileTimeToU64(utc));
    }

    quarnet::test::SettableClock clock;
    clock.SetNow(SYSTEMTIME{2023, 7, 0, 15, 11, 0, 0, 0});
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, 13);

    // Times at the ends of the range are refused, not wrapped.
    const FILETIME first = U64ToFileTime(0), last = U64ToFileTime(0x7FFFFFFFFFFFFFFFull);
    FILETIME out{};
    EXPECT_FALSE(LocalFileTimeToFileTime(&first, &out));
    EXPECT_FALSE(FileTimeToLocalFileTime(&last, &out));
}
} // namespace
