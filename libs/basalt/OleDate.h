#pragma once
// Moments as OLE automation dates: a double counting days since 30 December 1899, the fraction
// being the time of day. Every image format turns its own time stamps into this form with these
// functions, and dates are shown in the user's chosen date format.
//
// Failures are reported by a result of 0 (and a result value of 0); nothing throws.

#include "win/String.h"
#include "win/Types.h"

#include <cstdint>

typedef int64_t __time64_t;

namespace quarnet
{

// Date orders: 0 day-month-year, 1 month-day-year, 2 year-month-day.
enum
{
    e_DateDayMonthYear = 0,
    e_DateMonthDayYear = 1,
    e_DateYearMonthDay = 2
};

// The day number of a date; 1 on success. Years below 100 are two-digit years: above 30 they
// are 19xx, otherwise 20xx.
int OleDayNumber(int year, int month, int day, double* date);
// Day number plus the time of day (time fields are not range-checked); 0 for an invalid date.
int MakeOleDate(double* date, int year, int month, int day, int hour, int minute, int second, int millisecond);
// The calendar fields of a date, the time rounded to the millisecond; all 0 for a date outside
// the years 1 to 9999.
void SplitOleDate(const double* date, int* year, int* month, int* day, int* hour, int* minute, int* second,
                  int* millisecond);
// Adds (or with negative amounts subtracts) time, carrying into days, months and years; the
// date becomes 0 when the result leaves the calendar.
double* AddToOleDate(double* date, int minutes, int seconds, int milliseconds);

int FileTimeToOleDate(double* date, FILETIME fileTime);
// A zero FILETIME when the date cannot be converted.
FILETIME OleDateToFileTime(const double* date);
// The time broken down as UTC (utc non-zero) or as local time, whole seconds; 0 for a time
// before 1970 or after the year 3000.
int Time64ToOleDate(double* date, __time64_t time, int utc);
// The date's fields read as a UTC moment, in seconds since 1970; -1 outside 1970 to 3000.
__time64_t OleDateToTime64(const double* date);
// A local-time date to UTC with the time-zone offset in force, to the millisecond.
void LocalOleDateToUtc(const double* local, double* utc);
// 100 ns ticks since 1 January 0001; 0 outside the years 100 to 9999.
int64_t OleDateToTicks(const double* date);
// The inverse; a count below one day is a time of day on 30 December 1899.
void TicksToOleDate(double* date, int64_t ticks);

// The date order of the user's locale.
int GetLocaleDateOrder();
// The user's date-format setting ("DateFormat" under HKCU\SOFTWARE\Vantrel\Common\Languages),
// read once per process; without one, the locale's order.
int GetDateFormatSetting();
// Makes the next GetDateFormatSetting read the setting again (for tests).
void ForgetDateFormatSetting();

// 31.12.1999, 12/31/1999 or 1999-12-31 by the date-format setting.
CString FormatOleDate(const double* date);
// 08:05:09, 24-hour clock.
CString FormatOleTime(const double* date);
CString FormatOleDateTime(const double* date, const CString& separator);

} // namespace quarnet
