/*
 * Converts a frame's moment from UTC to local time and formats its time of day or its
 * milliseconds, each text padded with zeros to a fixed width.
 */
#include "korvalis/diagrams/ZpTrendTime.h"

#include "basalt/OleDate.h"
#include "win/Time.h"

#include <cstdio>

namespace quarnet
{
DATE TrendUtcToLocal(DATE utc)
{
    const FILETIME file = OleDateToFileTime(&utc);
    FILETIME local{};
    double result = utc;
    // A zero file time counts as a failed conversion; then, or when Windows refuses, the UTC value
    // is returned unchanged.
    if ((file.dwLowDateTime || file.dwHighDateTime) && ::FileTimeToLocalFileTime(&file, &local))
        FileTimeToOleDate(&result, local);
    return result;
}

CString TrendTimeText(DATE local, int form)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    SplitOleDate(&local, &year, &month, &day, &hour, &minute, &second, &ms);
    char text[32];
    // Nine seconds and 7 ms past 13:05 gives "13:05:09.007" here and "13:05:09" for a form other
    // than 1.
    if (form == 1)
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", hour, minute, second, ms);
    else
        std::snprintf(text, sizeof(text), "%02d:%02d:%02d", hour, minute, second);
    return CString(text);
}

CString TrendMSecText(DATE local)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    SplitOleDate(&local, &year, &month, &day, &hour, &minute, &second, &ms);
    char text[16];
    std::snprintf(text, sizeof(text), "%03d", ms);
    return CString(text);
}
} // namespace quarnet
