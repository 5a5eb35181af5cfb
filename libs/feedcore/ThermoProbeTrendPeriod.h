#pragma once
// The lengths a trend can be kept and shown over. A larger value is a shorter period: 0 is a year,
// 10 an hour (the default length of a kept trend), 13 five minutes, 16 ten seconds, the shortest.
// 17 stands for no period. The names are stored in settings and collections and never translated.

#include "win/String.h"

namespace quarnet
{
enum e_ThermoProbeTrendPeriod : int
{
    e_ThermoProbeTrendPeriod1Year = 0,
    e_ThermoProbeTrendPeriod1Hour = 10,
    e_ThermoProbeTrendPeriod5Minutes = 13,
    e_ThermoProbeTrendPeriod10Seconds = 16,
    e_ThermoProbeTrendPeriodNone = 17,
    // The number of real periods (0..16).
    e_ThermoProbeTrendPeriodCount = 17
};

// The stored name of a period ("1h", "5min" ...); empty outside 0..16.
CString ToString(e_ThermoProbeTrendPeriod period);
// The period of a stored name (compared without regard to case and surrounding blanks); false, the
// output untouched, for a name that names none.
bool FromString(const CString& name, e_ThermoProbeTrendPeriod& period);

// Translated texts: "Last 5 Minutes" for the shown part of a trend, "5 Minutes" for its length.
// Empty outside 0..16.
CString ToDisplayStringLastPeriod(e_ThermoProbeTrendPeriod period);
CString ToDisplayStringPeriodLength(e_ThermoProbeTrendPeriod period);

// The length of a period in seconds; 0 outside 0..16.
double GetTrendPeriodTimeSpan(e_ThermoProbeTrendPeriod period);
// The shortest period that is at least the given number of seconds long; the longest period for a
// span above it, the shortest one for a span of zero or less (or NaN).
e_ThermoProbeTrendPeriod GetUpperBoundTrendPeriod(double seconds);

// A trend keeps at most this many values (records times measurements, a record counting as one
// measurement at least) in memory.
constexpr double kThermoProbeTrendMaxValues = 2000000;
// The longest period whose records, one per aggregate time, fit into the value budget with the given
// number of measurements; the shortest period when not even that fits.
e_ThermoProbeTrendPeriod ThermoProbeTrendLongestTrendPeriod(double aggregateS, int measurementCount);
// The shortest aggregate time (seconds) with which a period of the given number of measurements fits
// into the value budget; never below 0.01 s.
double ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod period, int measurementCount);
// The longest aggregate time offered: one hour.
double ThermoProbeTrendMaxAggregateTimeS();
} // namespace quarnet
