/*
 * Converts moments between OLE dates, calendar fields, FILETIME, seconds since 1970 and 100 ns
 * ticks, and formats them for display. Calendar work meets in two helpers: DayNumber turns a date
 * into a day count, and Split turns an OLE date back into fields. The tick functions skip the
 * calendar and work on milliseconds alone. Date display chooses its layout by a setting that is
 * cached in g_dateFormat after the first read.
 */
#include "basalt/OleDate.h"

#include "win/Error.h"
#include "win/Locale.h"
#include "win/Registry.h"
#include "win/Time.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace quarnet
{
namespace
{
constexpr int64_t kMsPerDay = 86400000;
// Day numbers of 1 January 0001 and 31 December 9999.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
// Ticks from 1 January 0001 to day 0: 693593 days of 864000000000 ticks.
constexpr int64_t kTicksAtZero = 599264352000000000LL;

const int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(int64_t year, int month)
{
    return month == 2 && IsLeap(year) ? 29 : kMonthDays[month];
}

// Rounds toward minus infinity where / rounds toward zero: FloorDiv(-10, 60) is -1, which leaves a
// remainder of 50. AddToOleDate needs this to borrow from the next larger unit.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The day number of a full (four-digit) date; false when it is not a date of the years 1 to 9999.
bool DayNumber(int64_t year, int64_t month, int64_t day, int64_t* number)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > MonthLength(year, static_cast<int>(month)))
        return false;
    int64_t dayOfYear = day;
    for (int m = 1; m < month; ++m)
        dayOfYear += MonthLength(year, m);
    // y is the number of complete years before this one, whose leap days are added; the constant
    // moves day 0 to 30 December 1899. For 1 January 1900 the sum is 1 + 693500 + 474 - 18 + 4 -
    // 693959 = 2.
    const int64_t y = year - 1;
    *number = dayOfYear + year * 365 + y / 4 - y / 100 + y / 400 - 693959;
    return true;
}

struct Fields
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    int64_t dayNumber = 0;
};

bool Split(double date, Fields* f)
{
    *f = Fields();
    if (!std::isfinite(date) || date < double(kFirstDay) || date >= double(kLastDay + 1))
        return false;
    int64_t dayNumber = static_cast<int64_t>(std::floor(date));
    int64_t ms = static_cast<int64_t>(std::floor((date - std::floor(date)) * double(kMsPerDay) + 0.5));
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms and becomes day 2 at 00:00,
    // which for the last day would leave the calendar.
    if (ms >= kMsPerDay)
    {
        ms = 0;
        ++dayNumber;
        if (dayNumber > kLastDay)
            return false;
    }
    f->dayNumber = dayNumber;
    f->hour = static_cast<int>(ms / 3600000);
    f->minute = static_cast<int>(ms / 60000 % 60);
    f->second = static_cast<int>(ms / 1000 % 60);
    f->millisecond = static_cast<int>(ms % 1000);

    // Days since 1 January 0001, through the 400-, 100-, 4- and 1-year cycles.
    int64_t n = dayNumber + 693594 - 1;
    const int64_t q400 = n / 146097;
    n %= 146097;
    int64_t q100 = n / 36524;
    // The fourth century of a 400-year cycle is a day longer, so its last day divides to 4. For 31
    // December 2000 the remainder is 146096, and 146096 / 36524 is 4, so it is held at 3.
    if (q100 == 4)
        q100 = 3;
    n -= q100 * 36524;
    const int64_t q4 = n / 1461;
    n %= 1461;
    int64_t q1 = n / 365;
    // The same happens on the 366th day of a leap year: 1460 / 365 is 4, though the day belongs to
    // the fourth year.
    if (q1 == 4)
        q1 = 3;
    n -= q1 * 365;
    const int64_t year = q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1;
    int month = 1;
    while (n >= MonthLength(year, month))
        n -= MonthLength(year, month++);
    f->year = static_cast<int>(year);
    f->month = month;
    f->day = static_cast<int>(n + 1);
    return true;
}

double Combine(int64_t dayNumber, int64_t msOfDay)
{
    return double(dayNumber) + double(msOfDay) / double(kMsPerDay);
}

// The classic CRT range of the 64-bit time functions: 1970 to the end of 3000.
constexpr __time64_t kMaxTime64 = 32535215999LL;
} // namespace

int OleDayNumber(int year, int month, int day, double* date)
{
    int64_t y = year;
    // 30 becomes 2030 and 31 becomes 1931, so the years 1 to 99 themselves cannot be given here.
    if (y >= 0 && y < 100)
        y += y > 30 ? 1900 : 2000;
    int64_t number = 0;
    if (!DayNumber(y, month, day, &number))
    {
        if (date)
            *date = 0;
        return 0;
    }
    if (date)
        *date = double(number);
    return 1;
}

int MakeOleDate(double* date, int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    double dayNumber = 0;
    if (!OleDayNumber(year, month, day, &dayNumber))
    {
        if (date)
            *date = 0;
        return 0;
    }
    // Computed in double, so large or negative fields do not overflow an int; hour 25 lands at
    // 01:00 on the next day.
    const double ms =
        double(millisecond) + double(minute) * 60000.0 + double(hour) * 3600000.0 + double(second) * 1000.0;
    if (date)
        *date = dayNumber + ms / double(kMsPerDay);
    return 1;
}

void SplitOleDate(const double* date, int* year, int* month, int* day, int* hour, int* minute, int* second,
                  int* millisecond)
{
    Fields f;
    if (date)
        Split(*date, &f);
    if (year)
        *year = f.year;
    if (month)
        *month = f.month;
    if (day)
        *day = f.day;
    if (hour)
        *hour = f.hour;
    if (minute)
        *minute = f.minute;
    if (second)
        *second = f.second;
    if (millisecond)
        *millisecond = f.millisecond;
}

double* AddToOleDate(double* date, int minutes, int seconds, int milliseconds)
{
    if (date == nullptr)
        return date;
    Fields f;
    if (!Split(*date, &f))
    {
        *date = 0;
        return date;
    }
    // The carry runs from milliseconds up to days, in 64 bits so that extreme arguments cannot
    // overflow. Take 00:10 minus 20 minutes: min is -10, which carries -1 and leaves 50; h is then
    // -1, which carries a day and leaves 23, so the result is 23:50 on the previous day.
    int64_t ms = int64_t(milliseconds) + f.millisecond;
    int64_t s = int64_t(seconds) + f.second + FloorDiv(ms, 1000);
    ms -= FloorDiv(ms, 1000) * 1000;
    int64_t min = int64_t(minutes) + f.minute + FloorDiv(s, 60);
    s -= FloorDiv(s, 60) * 60;
    int64_t h = int64_t(f.hour) + FloorDiv(min, 60);
    min -= FloorDiv(min, 60) * 60;
    // Going on from the day number avoids MakeOleDate, which would read a year below 100 as 19xx
    // or 20xx.
    const int64_t days = FloorDiv(h, 24);
    h -= days * 24;
    // Moving the calendar date day by day through the month lengths is the same as moving the
    // day number.
    const int64_t dayNumber = f.dayNumber + days;
    if (dayNumber < kFirstDay || dayNumber > kLastDay)
    {
        *date = 0;
        return date;
    }
    *date = Combine(dayNumber, ((h * 60 + min) * 60 + s) * 1000 + ms);
    return date;
}

int FileTimeToOleDate(double* date, FILETIME fileTime)
{
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&fileTime, &st))
    {
        if (date)
            *date = 0;
        return 0;
    }
    return MakeOleDate(date, st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

FILETIME OleDateToFileTime(const double* date)
{
    FILETIME ft = {0, 0};
    Fields f;
    if (date == nullptr || !Split(*date, &f))
        return ft;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(f.year);
    st.wMonth = static_cast<WORD>(f.month);
    st.wDay = static_cast<WORD>(f.day);
    st.wHour = static_cast<WORD>(f.hour);
    st.wMinute = static_cast<WORD>(f.minute);
    st.wSecond = static_cast<WORD>(f.second);
    st.wMilliseconds = static_cast<WORD>(f.millisecond);
    // FILETIME begins in 1601, so earlier dates fail here and return the zero value that
    // LocalOleDateToUtc tests for.
    if (!SystemTimeToFileTime(&st, &ft))
        ft = FILETIME{0, 0};
    return ft;
}

int Time64ToOleDate(double* date, __time64_t time, int utc)
{
    if (date)
        *date = 0;
    if (time < 0 || time > kMaxTime64)
        return 0;
    const time_t t = static_cast<time_t>(time);
    struct tm parts = {};
    if ((utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)) == nullptr)
        return 0;
    return MakeOleDate(date, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                       parts.tm_sec, 0);
}

__time64_t OleDateToTime64(const double* date)
{
    Fields f;
    if (date == nullptr || !Split(*date, &f) || f.year < 1970 || f.year > 3000)
        return -1;
    // Local time without summer time less the zone's offset is the fields read as UTC.
    int64_t number = 0, epoch = 0;
    DayNumber(f.year, f.month, f.day, &number);
    DayNumber(1970, 1, 1, &epoch);
    return (number - epoch) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// local and utc must be different variables, because the result is cleared before local is read.
void LocalOleDateToUtc(const double* local, double* utc)
{
    if (utc == nullptr)
        return;
    *utc = 0;
    if (local == nullptr)
        return;
    const FILETIME localTime = OleDateToFileTime(local);
    FILETIME universal;
    if ((localTime.dwLowDateTime == 0 && localTime.dwHighDateTime == 0) ||
        !LocalFileTimeToFileTime(&localTime, &universal))
        return;
    FileTimeToOleDate(utc, universal);
}

int64_t OleDateToTicks(const double* date)
{
    if (date == nullptr || !std::isfinite(*date) || *date >= 2958466.0 || *date <= -657435.0)
        return 0;
    // For -1.25 this is -108000000 ms. The whole-day part is -86400000, and twice that plus
    // 108000000 gives -64800000, which is 06:00 on 29 December 1899.
    int64_t ms = std::llround(*date * double(kMsPerDay));
    // The fraction of a negative date counts forward from its day.
    if (ms < 0)
        ms = 2 * (ms / kMsPerDay) * kMsPerDay - ms;
    const int64_t sinceYear1 = ms + 59926435200000LL;
    if (sinceYear1 < 0 || sinceYear1 > 315537897599999LL)
        return 0;
    return ms * 10000 + kTicksAtZero;
}

void TicksToOleDate(double* date, int64_t ticks)
{
    if (date == nullptr)
        return;
    *date = 0;
    if (ticks == 0)
        return;
    if (ticks < 864000000000LL)
        ticks += kTicksAtZero;
    // The limit is the last tick before 1 January 0100; earlier moments stay 0.
    if (ticks <= 31241375999999999LL)
        return;
    int64_t ms = (ticks - kTicksAtZero) / 10000;
    if (ms < 0)
    {
        // Undoes the step in OleDateToTicks: -64800000 is its own remainder, so 2 * (86400000 -
        // 64800000) is taken off, giving -108000000 ms or -1.25.
        const int64_t remainder = ms % kMsPerDay;
        if (remainder != 0)
            ms -= (kMsPerDay + remainder) * 2;
    }
    *date = double(ms) / double(kMsPerDay);
}

// ---- Formatting ----

namespace
{
// -1 until read.
std::atomic<int> g_dateFormat{-1};
} // namespace

int GetLocaleDateOrder()
{
    char text[8] = {};
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IDATE, text, sizeof text) <= 0)
        return e_DateDayMonthYear;
    // LOCALE_IDATE is the text "0" for month first, "1" for day first and "2" for year first; a
    // failed query or another answer counts as day first.
    const CString order(text);
    if (order == "0")
        return e_DateMonthDayYear;
    if (order == "2")
        return e_DateYearMonthDay;
    return e_DateDayMonthYear;
}

int GetDateFormatSetting()
{
    int setting = g_dateFormat.load();
    if (setting >= 0)
        return setting;
    setting = -1;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Languages", 0, KEY_READ, &key) == ERROR_SUCCESS)
    {
        char value[64] = {};
        // One byte is kept free because registry text may come without a terminating zero.
        DWORD type = 0, size = sizeof value - 1;
        if (RegQueryValueEx(key, "DateFormat", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
        {
            value[std::min<DWORD>(size, sizeof value - 1)] = '\0';
            const CString text(value);
            if (text == "DayMonthYear")
                setting = e_DateDayMonthYear;
            else if (text == "MonthDayYear")
                setting = e_DateMonthDayYear;
            else if (text == "YearMonthDay")
                setting = e_DateYearMonthDay;
        }
        RegCloseKey(key);
    }
    // Reached when the key is missing, the value has another type or an unknown word, or it is
    // longer than 63 bytes, for which the query fails.
    if (setting < 0)
        setting = GetLocaleDateOrder();
    g_dateFormat.store(setting);
    return setting;
}

void ForgetDateFormatSetting()
{
    g_dateFormat.store(-1);
}

CString FormatOleDate(const double* date)
{
    int year, month, day;
    // A null or out-of-range date gives zero fields and so shows as 00.00.0000, or the like in the
    // other orders.
    SplitOleDate(date, &year, &month, &day, nullptr, nullptr, nullptr, nullptr);
    CString text;
    switch (GetDateFormatSetting())
    {
    case e_DateMonthDayYear:
        text.Format("%02d/%02d/%04d", month, day, year);
        break;
    case e_DateYearMonthDay:
        text.Format("%04d-%02d-%02d", year, month, day);
        break;
    default:
        text.Format("%02d.%02d.%04d", day, month, year);
        break;
    }
    return text;
}

CString FormatOleTime(const double* date)
{
    int hour, minute, second;
    SplitOleDate(date, nullptr, nullptr, nullptr, &hour, &minute, &second, nullptr);
    CString text;
    text.Format("%02d:%02d:%02d", hour, minute, second);
    return text;
}

CString FormatOleDateTime(const double* date, const CString& separator)
{
    // Both halves use the same rounding, so a time within half a millisecond of midnight shows
    // 00:00:00 with the next day's date.
    return FormatOleDate(date) + separator + FormatOleTime(date);
}

} // namespace quarnet
