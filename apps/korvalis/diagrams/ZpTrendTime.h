#pragma once
// Texts of frame times in trends: a UTC moment as local time, its time of day and its milliseconds.

#include "com/Variant.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
// A UTC date as local time with the time-zone offset that was in force then.
DATE TrendUtcToLocal(DATE utc);
// The time of day: form 1 with milliseconds ("HH:MM:SS.mmm", as the axis shows it), 0 without
// (the table, which has a column of its own for them).
CString TrendTimeText(DATE local, int form);
// The milliseconds of the moment, three digits.
CString TrendMSecText(DATE local);
} // namespace quarnet
