/*
 * Answers the tick count, UTC and local time, and Sleep through one replaceable clock, and
 * converts between FILETIME, calendar fields and local time. Clock() picks the installed clock or,
 * when none is set, the built-in one. A FILETIME counts 100 ns units from 1601 while the calendar
 * helpers count days from 1970, so the conversions shift by kDaysTo1970 in between. The conversion
 * functions return FALSE for null pointers and values out of range and then leave the output
 * untouched.
 */
#include "win/Time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <sched.h>

namespace quarnet::win
{
namespace
{
constexpr LONGLONG kUnitsPerSecond = 10000000;
constexpr LONGLONG kUnitsPerDay = 86400 * kUnitsPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kDaysTo1970 = 134774;

class RealClock final : public IClock
{
public:
    ULONGLONG TickCount64() override
    {
        // CLOCK_MONOTONIC does not jump when the system time is set. The nanoseconds are cut to
        // whole milliseconds: 12 s and 345678901 ns give 12345.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
    }
    FILETIME Now() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return U64ToFileTime(kFileTimeUnixEpoch + static_cast<ULONGLONG>(ts.tv_sec) * kUnitsPerSecond +
                             static_cast<ULONGLONG>(ts.tv_nsec) / 100u);
    }
};

RealClock g_realClock;
std::atomic<IClock*> g_clock{nullptr};

IClock& Clock()
{
    // Loaded on each call, so a clock installed by SetClock counts from the next call on; the
    // acquire pairs with the release in its exchange.
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

// Proleptic Gregorian calendar, days relative to 1970-01-01 (after H. Hinnant's algorithms).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d)
{
    // The year is counted from March, so a leap day is the last day of its year. For 1970-01-01
    // that makes y 1969, era 4, yoe 369 and doy 306, hence doe 135080, and 4 * 146097 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days gathered so far makes the division by 365 come out right at year
    // ends. Day 0 has doe 135080: (135080 - 92 + 3 - 0) / 365 gives 369, then doy 306 and mp 10,
    // and so 1970-01-01.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Seconds east of UTC in the process's time zone at the given UTC instant (FILETIME units).
bool UtcOffsetAt(LONGLONG fileTime, LONGLONG& offsetUnits)
{
    LONGLONG units = fileTime - static_cast<LONGLONG>(kFileTimeUnixEpoch);
    // Rounds down, also before 1970: units of -1 gives second -1, where plain division would give
    // 0.
    time_t seconds = static_cast<time_t>(units / kUnitsPerSecond - (units % kUnitsPerSecond < 0 ? 1 : 0));
    tzset(); // follows a TZ changed while the process runs
    tm parts{};
    if (!localtime_r(&seconds, &parts))
        return false;
    offsetUnits = static_cast<LONGLONG>(parts.tm_gmtoff) * kUnitsPerSecond;
    return true;
}

constexpr LONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFll;
} // namespace

IClock::~IClock() = default;

void IClock::Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still to go into left, so a sleep cut short by a signal goes on
    // with the rest and does not start over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

IClock* SetClock(IClock* clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}
} // namespace quarnet::win

using namespace quarnet::win;

ULONGLONG GetTickCount64()
{
    return Clock().TickCount64();
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void GetSystemTimeAsFileTime(LPFILETIME fileTime)
{
    *fileTime = Clock().Now();
}

void GetSystemTime(LPSYSTEMTIME systemTime)
{
    const FILETIME now = Clock().Now();
    FileTimeToSystemTime(&now, systemTime);
}

void GetLocalTime(LPSYSTEMTIME systemTime)
{
    const FILETIME now = Clock().Now();
    FILETIME local{};
    // Where the local time cannot be worked out, the fields are filled with UTC.
    if (!FileTimeToLocalFileTime(&now, &local))
        local = now;
    FileTimeToSystemTime(&local, systemTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime)
{
    if (!st || !fileTime)
        return FALSE;
    // The month is checked before DaysInMonth, which uses it as an index. Year 30827 is the last
    // that fits entirely into a signed 64-bit count of 100 ns units.
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999)
        return FALSE;
    const LONGLONG days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysTo1970;
    const LONGLONG units =
        days * kUnitsPerDay +
        (static_cast<LONGLONG>(st->wHour) * 3600 + st->wMinute * 60 + st->wSecond) * kUnitsPerSecond +
        static_cast<LONGLONG>(st->wMilliseconds) * 10000;
    *fileTime = U64ToFileTime(static_cast<ULONGLONG>(units));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME st)
{
    if (!fileTime || !st)
        return FALSE;
    const ULONGLONG v = FileTimeToU64(*fileTime);
    if (v > static_cast<ULONGLONG>(kMaxFileTime))
        return FALSE;
    const LONGLONG days = static_cast<LONGLONG>(v / kUnitsPerDay);
    const LONGLONG rest = static_cast<LONGLONG>(v % kUnitsPerDay);
    LONGLONG y;
    unsigned m, d;
    CivilFromDays(days - kDaysTo1970, y, m, d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // 0 stands for Sunday: 1970-01-01 has days 134774 and gives 4, a Thursday.
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    const LONGLONG seconds = rest / kUnitsPerSecond;
    st->wHour = static_cast<WORD>(seconds / 3600);
    st->wMinute = static_cast<WORD>(seconds / 60 % 60);
    st->wSecond = static_cast<WORD>(seconds % 60);
    st->wMilliseconds = static_cast<WORD>(rest % kUnitsPerSecond / 10000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    if (!fileTime || !localFileTime)
        return FALSE;
    const ULONGLONG v = FileTimeToU64(*fileTime);
    LONGLONG offset = 0;
    if (v > static_cast<ULONGLONG>(kMaxFileTime) || !UtcOffsetAt(static_cast<LONGLONG>(v), offset))
        return FALSE;
    LONGLONG local = 0;
    if (__builtin_add_overflow(static_cast<LONGLONG>(v), offset, &local) || local < 0)
        return FALSE;
    *localFileTime = U64ToFileTime(static_cast<ULONGLONG>(local));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
    if (!localFileTime || !fileTime)
        return FALSE;
    const ULONGLONG v = FileTimeToU64(*localFileTime);
    if (v > static_cast<ULONGLONG>(kMaxFileTime))
        return FALSE;
    const LONGLONG local = static_cast<LONGLONG>(v);
    // The offset is that of the UTC instant the local time belongs to: a first guess from the
    // local time taken as UTC, then the offset at the instant that guess gives.
    LONGLONG guess = 0, offset = 0, first = 0, utc = 0;
    // Example with a zone going from +1 h to +2 h at 01:00 UTC: local 01:30 on that day guesses +2
    // h, which leads to 23:30 UTC the day before, where +1 h holds, so the result is 00:30 UTC.
    if (!UtcOffsetAt(local, guess) || __builtin_sub_overflow(local, guess, &first) || !UtcOffsetAt(first, offset) ||
        __builtin_sub_overflow(local, offset, &utc) || utc < 0)
        return FALSE;
    *fileTime = U64ToFileTime(static_cast<ULONGLONG>(utc));
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    Clock().Sleep(milliseconds);
}
