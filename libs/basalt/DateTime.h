#pragma once
// The user's date format, shared by every program of the suite: 0 day-month-year, 1
// month-day-year, 2 year-month-day (see OleDate.h for the texts dates are shown with).

#include "win/String.h"

namespace quarnet
{
class CDateTime
{
public:
    // The format in force.
    static int GetDateFormat();
    // Stores the format as the user's ("DateFormat" under HKCU\SOFTWARE\Vantrel\Common\Languages)
    // and puts it in force; a format outside 0..2 is refused (false).
    static bool SetDateFormat(int format);
    // The pattern a format shows dates in ("DD.MM.YYYY", "MM/DD/YYYY", "YYYY-MM-DD"), the year with
    // two or four digits; empty for an unknown format.
    static CString GetDateWildcard(int format, int yearDigits);
};
} // namespace quarnet
