#pragma once
// Tick counts, the system time and its conversions. Everything that asks for the time goes
// through one clock, which tests replace with a clock they set and advance.
//
// Local time is the time zone of the process (TZ), with the offset that was in force at the
// instant converted, so a summer time stamp reads the same all year.

#include "win/Types.h"

namespace quarnet::win
{
class IClock
{
public:
    virtual ~IClock();
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG TickCount64() = 0;
    // The current UTC time (100 ns units since 1601-01-01).
    virtual FILETIME Now() = 0;
    // Sleep(ms) of a thread. The real clock sleeps; a clock of a test may advance its time
    // instead.
    virtual void Sleep(DWORD milliseconds);
};

// Installs the clock that every time function uses (nullptr: the real clock: CLOCK_MONOTONIC
// and CLOCK_REALTIME); returns the previous one (nullptr for the real clock). The caller keeps
// the clock alive while it is installed.
IClock* SetClock(IClock* clock);

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kFileTimeUnixEpoch = 116444736000000000ull;

inline ULONGLONG FileTimeToU64(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(ULONGLONG v)
{
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
} // namespace quarnet::win

DWORD GetTickCount(); // the low 32 bits of GetTickCount64: wraps after 49.7 days
ULONGLONG GetTickCount64();
void GetSystemTime(LPSYSTEMTIME systemTime);
void GetLocalTime(LPSYSTEMTIME systemTime);
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
// FALSE for fields out of range (year 1601 to 30827, a real calendar date, hour < 24, ...).
// The day of the week is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// FALSE for a time at or above 0x8000000000000000; sets the day of the week.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
void Sleep(DWORD milliseconds);
