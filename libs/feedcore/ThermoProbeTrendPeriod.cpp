/*
 * Answers everything about trend lengths from one constant table and balances them against a
 * memory budget. The enum value is the table index, so rows and enum values have to change
 * together. Functions that take a period check its range first and answer an empty text or 0
 * outside it, except that the minimum aggregate time falls back to the shortest period. The two
 * budget functions run in opposite directions through RecordBudget: from aggregate time to longest
 * period, and from period to shortest aggregate time.
 */
#include "feedcore/ThermoProbeTrendPeriod.h"

#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <strings.h>

namespace quarnet
{
namespace
{
struct PeriodInfo
{
    const char* name;
    double seconds;
    const char* lastKey;
    const char* lastText;
    const char* lengthKey;
    const char* lengthText;
};

constexpr double kMinute = 60, kHour = 3600, kDay = 86400;

// Longest first: the value of a period is its index.
constexpr std::array<PeriodInfo, e_ThermoProbeTrendPeriodCount> kPeriods = {{
    {"1y", 365 * kDay, "FCP000", "Last Year", "FCQ000", "1 Year"},
    {"6mo", 182 * kDay, "FCP001", "Last 6 Months", "FCQ001", "6 Months"},
    {"3mo", 91 * kDay, "FCP002", "Last 3 Months", "FCQ002", "3 Months"},
    {"1mo", 30 * kDay, "FCP003", "Last Month", "FCQ003", "1 Month"},
    {"2w", 14 * kDay, "FCP004", "Last 2 Weeks", "FCQ004", "2 Weeks"},
    {"1w", 7 * kDay, "FCP005", "Last Week", "FCQ005", "1 Week"},
    {"3d", 3 * kDay, "FCP006", "Last 3 Days", "FCQ006", "3 Days"},
    {"1d", kDay, "FCP007", "Last Day", "FCQ007", "1 Day"},
    {"12h", 12 * kHour, "FCP008", "Last 12 Hours", "FCQ008", "12 Hours"},
    {"6h", 6 * kHour, "FCP009", "Last 6 Hours", "FCQ009", "6 Hours"},
    {"1h", kHour, "FCP010", "Last Hour", "FCQ010", "1 Hour"},
    {"30min", 30 * kMinute, "FCP011", "Last 30 Minutes", "FCQ011", "30 Minutes"},
    {"15min", 15 * kMinute, "FCP012", "Last 15 Minutes", "FCQ012", "15 Minutes"},
    {"5min", 5 * kMinute, "FCP013", "Last 5 Minutes", "FCQ013", "5 Minutes"},
    {"1min", kMinute, "FCP014", "Last Minute", "FCQ014", "1 Minute"},
    {"30s", 30, "FCP015", "Last 30 Seconds", "FCQ015", "30 Seconds"},
    {"10s", 10, "FCP016", "Last 10 Seconds", "FCQ016", "10 Seconds"},
}};

constexpr double kMinAggregateS = 0.01;
constexpr double kMaxAggregateS = 3600;

bool Valid(e_ThermoProbeTrendPeriod period)
{
    // The "none" value equals the count, so it is rejected here along with other values outside
    // the table.
    return period >= 0 && period < e_ThermoProbeTrendPeriodCount;
}

// Records of one aggregate time each that a trend of n measurements may hold.
double RecordBudget(int measurementCount)
{
    // A count of zero or less is treated as one, which avoids dividing by zero. Four measurements
    // leave room for 500000 records.
    return kThermoProbeTrendMaxValues / std::max(1, measurementCount);
}
} // namespace

CString ToString(e_ThermoProbeTrendPeriod period)
{
    return Valid(period) ? CString(kPeriods[period].name) : CString();
}

bool FromString(const CString& name, e_ThermoProbeTrendPeriod& period)
{
    CString word = name;
    word.Trim();
    for (int i = 0; i < e_ThermoProbeTrendPeriodCount; ++i)
        if (strcasecmp(word.GetString(), kPeriods[i].name) == 0)
        {
            period = static_cast<e_ThermoProbeTrendPeriod>(i);
            return true;
        }
    return false;
}

CString ToDisplayStringLastPeriod(e_ThermoProbeTrendPeriod period)
{
    return Valid(period) ? TranslateText(kPeriods[period].lastKey, kPeriods[period].lastText) : CString();
}

CString ToDisplayStringPeriodLength(e_ThermoProbeTrendPeriod period)
{
    return Valid(period) ? TranslateText(kPeriods[period].lengthKey, kPeriods[period].lengthText) : CString();
}

double GetTrendPeriodTimeSpan(e_ThermoProbeTrendPeriod period)
{
    return Valid(period) ? kPeriods[period].seconds : 0;
}

e_ThermoProbeTrendPeriod GetUpperBoundTrendPeriod(double seconds)
{
    // Goes from the shortest period up. For 61 s, the one-minute row is still too short and five
    // minutes is returned. The negated comparison makes NaN stop at the first row tried.
    for (int i = e_ThermoProbeTrendPeriodCount - 1; i >= 0; --i)
        if (!(kPeriods[i].seconds < seconds))
            return static_cast<e_ThermoProbeTrendPeriod>(i);
    return e_ThermoProbeTrendPeriod1Year;
}

e_ThermoProbeTrendPeriod ThermoProbeTrendLongestTrendPeriod(double aggregateS, int measurementCount)
{
    // NaN and both infinities take the lower limit, so the product below stays finite.
    const double aggregate = std::isfinite(aggregateS) ? std::max(aggregateS, kMinAggregateS) : kMinAggregateS;
    const double longest = aggregate * RecordBudget(measurementCount);
    // The first hit is the longest because the table runs downwards: 1 s and four measurements
    // allow 500000 s, so one week (604800 s) is passed over and three days (259200 s) is returned.
    for (int i = 0; i < e_ThermoProbeTrendPeriodCount; ++i)
        if (kPeriods[i].seconds <= longest)
            return static_cast<e_ThermoProbeTrendPeriod>(i);
    return e_ThermoProbeTrendPeriod10Seconds;
}

double ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod period, int measurementCount)
{
    const double seconds = GetTrendPeriodTimeSpan(Valid(period) ? period : e_ThermoProbeTrendPeriod10Seconds);
    // A year of one measurement needs 31536000 / 2000000 = 15.768 s; an hour would need 0.0018 s
    // and is raised to 0.01.
    return std::clamp(seconds / RecordBudget(measurementCount), kMinAggregateS, kMaxAggregateS);
}

double ThermoProbeTrendMaxAggregateTimeS()
{
    return kMaxAggregateS;
}
} // namespace quarnet
