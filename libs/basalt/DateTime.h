#pragma once
// The user's date format, shared by every program of the suite: 0 day-month-year, 1
// month-day-year, 2 year-month-day (see OleDate.h for the texts dates are shown with); and a
// moment as an OLE automation date with its date and time texts, read back from texts typed by
// the user, and moved between local time and UTC.

#include "win/String.h"

namespace quarnet
{
class CDateTime
{
public:
    CDateTime() = default;
    explicit CDateTime(double oleDate) : m_date(oleDate) {}
    double GetOleDate() const { return m_date; }
    void SetOleDate(double oleDate) { m_date = oleDate; }

    // "14:05:09", or with seconds 0 "14:05" (24-hour clock).
    CString GetTimeString(int seconds = 1) const;
    // The date in a date format (-1: the user's), the year with four digits.
    CString GetDateString(int format = -1) const;
    // The moment of a date text and a time text; an empty date is the day of time-only values
    // (30 December 1899), an empty time midnight. Dates are read in the date format (-1: the
    // user's) with any of ". / -" or blanks between the numbers, a two-digit year as OleDate.h
    // reads it; times as hours and minutes with optional seconds. False (unchanged) when a text
    // does not read as a real date or time, or both are empty.
    bool SetFromStrings(const CString& date, const CString& time, int format = -1);
    // A UTC moment as the local time of the process's time zone, and back; a moment outside the
    // years the system converts (a time of day alone) takes the offset in force today.
    CDateTime GetUTCAsLocal() const;
    CDateTime GetLocalAsUTC() const;

    // The format in force.
    static int GetDateFormat();
    // Stores the format as the user's ("DateFormat" under HKCU\SOFTWARE\Vantrel\Common\Languages)
    // and puts it in force; a format outside 0..2 is refused (false).
    static bool SetDateFormat(int format);
    // The pattern a format shows dates in ("DD.MM.YYYY", "MM/DD/YYYY", "YYYY-MM-DD"), the year with
    // two or four digits; empty for an unknown format.
    static CString GetDateWildcard(int format, int yearDigits);

private:
    double m_date = 0.0;
};
} // namespace quarnet
