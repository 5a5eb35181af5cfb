// Trend periods (names, lengths, bounds and the value budget), trends in memory, the shown part of
// a trend and its export as a text table.
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeTrend.h"
#include "feedcore/ThermoProbeTrendPeriod.h"

#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace quarnet
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The hour is fixed at 12, so tests give minutes and seconds only and the comparisons stay within
// one day.
double At(int minute, int second)
{
    double date = 0;
    MakeOleDate(&date, 2024, 5, 17, 12, minute, second, 0);
    return date;
}

TEST(TrendPeriods, NamesSpansAndBoundsAgree)
{
    // Larger than any period length, so the first period passes the comparison in the loop.
    double previous = 1e300;
    for (int i = 0; i < e_ThermoProbeTrendPeriodCount; ++i)
    {
        const auto period = static_cast<e_ThermoProbeTrendPeriod>(i);
        SCOPED_TRACE(i);
        e_ThermoProbeTrendPeriod back = e_ThermoProbeTrendPeriodNone;
        ASSERT_TRUE(FromString(ToString(period), back));
        EXPECT_EQ(period, back);
        EXPECT_FALSE(ToDisplayStringLastPeriod(period).IsEmpty());
        EXPECT_FALSE(ToDisplayStringPeriodLength(period).IsEmpty());
        // A larger value is a shorter period, and a period's own length bounds it exactly.
        const double span = GetTrendPeriodTimeSpan(period);
        EXPECT_LT(span, previous);
        previous = span;
        // A length equal to a period selects that period, and one a little longer selects the next
        // longer one. For example, 300 seconds gives 5 minutes, while 300.3 seconds no longer fits
        // and gives the period numbered one lower.
        EXPECT_EQ(period, GetUpperBoundTrendPeriod(span));
        if (i > 0)
        {
            EXPECT_EQ(static_cast<e_ThermoProbeTrendPeriod>(i - 1), GetUpperBoundTrendPeriod(span * 1.001));
        }
    }
    EXPECT_DOUBLE_EQ(3600, GetTrendPeriodTimeSpan(e_ThermoProbeTrendPeriod1Hour));
    EXPECT_DOUBLE_EQ(300, GetTrendPeriodTimeSpan(e_ThermoProbeTrendPeriod5Minutes));
    EXPECT_DOUBLE_EQ(10, GetTrendPeriodTimeSpan(e_ThermoProbeTrendPeriod10Seconds));
    EXPECT_EQ("Last Hour", ToDisplayStringLastPeriod(e_ThermoProbeTrendPeriod1Hour));
    EXPECT_EQ("5 Minutes", ToDisplayStringPeriodLength(e_ThermoProbeTrendPeriod5Minutes));

    // A length beyond the longest period gets the longest one. Zero and NaN get the shortest.
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Year, GetUpperBoundTrendPeriod(1e12));
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, GetUpperBoundTrendPeriod(0));
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, GetUpperBoundTrendPeriod(kNaN));
}

TEST(TrendPeriods, UnknownNamesAndValuesAreRefused)
{
    e_ThermoProbeTrendPeriod period = e_ThermoProbeTrendPeriod5Minutes;
    // A blank inside the name, a missing count, a bare number and trailing text are all refused.
    // Blanks around the name and its case do not matter, as " 1H " shows below.
    for (const char* name : {"", "1 h", "hour", "17", "1h;", "10s10s"})
    {
        EXPECT_FALSE(FromString(name, period)) << name;
        EXPECT_EQ(e_ThermoProbeTrendPeriod5Minutes, period);
    }
    EXPECT_TRUE(FromString(" 1H ", period));
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Hour, period);
    // Values on both sides of the range must give empty names and a length of 0, not an entry of
    // some table.
    for (int value : {-1, 17, 1000})
    {
        const auto bad = static_cast<e_ThermoProbeTrendPeriod>(value);
        EXPECT_TRUE(ToString(bad).IsEmpty());
        EXPECT_TRUE(ToDisplayStringLastPeriod(bad).IsEmpty());
        EXPECT_EQ(0, GetTrendPeriodTimeSpan(bad));
    }
}

TEST(TrendPeriods, AggregateTimeAndLongestPeriodFitTheBudget)
{
    // The shortest period without any measurement gives the lower bound that the loop compares the
    // other aggregate times with.
    const double smallest = ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0);
    EXPECT_GT(smallest, 0);
    EXPECT_LT(smallest, ThermoProbeTrendMaxAggregateTimeS());
    for (int count : {0, 1, 4, 50})
        for (int i = 0; i < e_ThermoProbeTrendPeriodCount; ++i)
        {
            const auto period = static_cast<e_ThermoProbeTrendPeriod>(i);
            const double aggregate = ThermoProbeTrendMinAggregateTimeS(period, count);
            SCOPED_TRACE(testing::Message() << count << " measurements, period " << i);
            EXPECT_GE(aggregate, smallest);
            EXPECT_LE(aggregate, ThermoProbeTrendMaxAggregateTimeS());
            // With its own smallest aggregate time a period fits: the longest period is that long.
            EXPECT_LE(ThermoProbeTrendLongestTrendPeriod(aggregate, count), period);
            // Length divided by aggregate time is the number of records, and each holds one value
            // per measurement. An hour at 1 second with 4 measurements makes 3600 * 4 = 14400
            // values. No measurements count as one, and the small factor allows for rounding.
            EXPECT_LE(GetTrendPeriodTimeSpan(period) / aggregate * std::max(1, count),
                      kThermoProbeTrendMaxValues * 1.000001);
        }
    // More measurements keep a shorter trend.
    EXPECT_LT(ThermoProbeTrendLongestTrendPeriod(1.0, 1), ThermoProbeTrendLongestTrendPeriod(1.0, 100));
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, ThermoProbeTrendLongestTrendPeriod(kNaN, 1000000));
}

std::vector<KaloMeasurementValue> Format()
{
    return {{"area A1", e_ThermoProbeMax, 0}, {"point S1", e_ThermoProbeValue, 0}};
}

// Builds a trend of records 10 seconds apart from 12:00:00. The first column runs 20, 21, 22 and
// so on; the second is -r / 2 with a gap at record 1. With seven records the last time is given as
// second 60, which has to carry over to 12:01:00.
CRefcountPtr<ThermoProbeTrend> Trend(int records)
{
    CRefcountPtr<ThermoProbeTrend> trend = new ThermoProbeTrend(nullptr, Format());
    ThermoProbeTrendDataBuffer buffer(Format());
    for (int r = 0; r < records; ++r)
    {
        const double values[] = {20.0 + r, r == 1 ? kNaN : -r * 0.5};
        buffer.AddRecord(At(0, 10 * r), values, 2);
    }
    trend->AddRecords(buffer, 0, buffer.RecordCount());
    return trend;
}

TEST(Trends, ANewFormatTakesOverTheValuesOfTheSameMeasurements)
{
    CRefcountPtr<ThermoProbeTrend> old = Trend(3);
    const std::vector<KaloMeasurementValue> format = {
        {"point S1", e_ThermoProbeValue, 0}, {"point S2", e_ThermoProbeValue, 0}, {"area A1", e_ThermoProbeMin, 0}};
    // Values are matched by source and measurement together, not by column. The point moves from
    // the second column to the first. "point S2" is new, and "area A1" now asks for the minimum
    // where the old trend has the maximum, so both stay undefined.
    ThermoProbeTrend trend(old, format);
    ASSERT_EQ(3u, trend.RecordCount());
    EXPECT_EQ(At(0, 0), trend.FirstRecord());
    EXPECT_EQ(At(0, 20), trend.LastRecord());
    EXPECT_EQ(-1.0, trend.GetRecords().GetValue(2, 0));
    EXPECT_TRUE(std::isnan(trend.GetRecords().GetValue(2, 1)));
    EXPECT_TRUE(std::isnan(trend.GetRecords().GetValue(2, 2)));

    // Without an older trend there are no records, and the first and last times are 0.
    ThermoProbeTrend empty(nullptr, format);
    EXPECT_EQ(0, empty.FirstRecord());
    EXPECT_EQ(0, empty.LastRecord());
}

TEST(Trends, PeriodsSlideWithTheNewestRecordOrStayFixed)
{
    CRefcountPtr<ThermoProbeTrend> trend = Trend(7); // 12:00:00 .. 12:01:00
    CRefcountPtr<ThermoProbeTrendPeriod> period = new ThermoProbeTrendPeriod(trend, e_ThermoProbeTrendPeriod10Seconds);
    EXPECT_TRUE(period->IsSliding());
    // While sliding, the end is the newest record at 12:01:00 and the start lies ten seconds
    // earlier.
    EXPECT_DOUBLE_EQ(At(1, 0), period->GetEnd());
    EXPECT_NEAR(At(0, 50), period->GetStart(), 1e-9);

    // Fixing keeps the place, moved on by a frame interval; new records no longer move it.
    period->SwitchToFixedTrendPeriod(2.0);
    EXPECT_FALSE(period->IsSliding());
    // 12:01:00 plus the frame interval of 2 seconds.
    EXPECT_NEAR(At(1, 2), period->GetEnd(), 1e-9);
    const uint64_t changes = period->GetChangeCount();
    ThermoProbeTrendDataBuffer more(Format());
    const double values[] = {1, 2};
    more.AddRecord(At(5, 0), values, 2);
    trend->AddRecords(more, 0, 1);
    EXPECT_NEAR(At(1, 2), period->GetEnd(), 1e-9);
    // The count rises although the fixed bounds stay put, so whoever watches it still learns that
    // the trend has new records.
    EXPECT_GT(period->GetChangeCount(), changes);
    period->SwitchToSlidingTrendPeriod();
    // Sliding again jumps to the newest record, the one added while the period was fixed.
    EXPECT_DOUBLE_EQ(At(5, 0), period->GetEnd());

    // Fixed between two times in either order; with the length adjusted, the sliding length covers them.
    period->SetFixedTrendPeriod(At(3, 0), At(0, 0), true);
    EXPECT_DOUBLE_EQ(At(0, 0), period->GetStart());
    EXPECT_DOUBLE_EQ(At(3, 0), period->GetEnd());
    // The fixed part lasts 3 minutes, and the shortest period that covers it is 5 minutes.
    EXPECT_EQ(5 * 60, GetTrendPeriodTimeSpan(period->GetSlidingTrendPeriod()));
    // An undefined bound is ignored as a whole: the end set before is still 12:03:00.
    period->SetFixedTrendPeriod(kNaN, At(0, 0), true);
    EXPECT_DOUBLE_EQ(At(3, 0), period->GetEnd());

    // A copy over another trend keeps the state.
    ThermoProbeTrendPeriod copy(Trend(1), *period);
    EXPECT_FALSE(copy.IsSliding());
    EXPECT_DOUBLE_EQ(At(0, 0), copy.GetStart());

    // "None" is not a usable length, so the shortest period takes its place.
    ThermoProbeTrendPeriod none(trend, e_ThermoProbeTrendPeriodNone);
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, none.GetSlidingTrendPeriod());
}

// Puts angle brackets around source names, so the expected export text shows that names went
// through the converter and were not written in their internal form.
class ExportConverter : public ThermoProbeNameConverter
{
public:
    bool GetKind(const CString&, e_ThermoProbeType&) const override { return false; }
    void ToDisplayName(CString& display, const CString& internal) const override { display = "<" + internal + ">"; }
    void ToInternalName(CString& internal, const CString& display) const override { internal = display; }
    void MeasurementDisplayName(CString& display, int measurement) const override
    {
        display = DisplayName(static_cast<e_ThermoProbeMeasurement>(measurement), 0);
    }
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns a thrown exception into its message, copying the text before Delete gives the exception
// up. An empty result means that nothing was thrown.
template <typename Call> CString Failure(Call call)
{
    try
    {
        call();
    }
    catch (CCustomException* e)
    {
        const CString message = e->m_message;
        e->Delete();
        return message;
    }
    return CString();
}

TEST(TrendExport, WritesTheShownRecordsAsCsvOrText)
{
    test::TempDir dir;
    CRefcountPtr<ThermoProbeTrend> trend = Trend(4); // 12:00:00, :10, :20, :30
    ThermoProbeTrendPeriod period(trend, e_ThermoProbeTrendPeriod10Seconds);
    // The bounds take in the records at :10 and :20, the last one lying exactly on the end. Those
    // at :00 and :30 fall outside.
    period.SetFixedTrendPeriod(At(0, 5), At(0, 20), false);
    const ExportConverter converter;

    const std::string csv = dir.File("t.csv");
    ExportAsText(period, nullptr, e_ThermoProbeTrendExportCsv, csv.c_str(), converter);
    // The null format exports the columns of the trend itself. The record at :10 has no second
    // value, so its line ends with an empty field.
    EXPECT_EQ("Time (UTC),<area A1> (Maximum),<point S1> (Value)\r\n"
              "2024-05-17 12:00:10.000,21,\r\n"
              "2024-05-17 12:00:20.000,22,-1\r\n",
              ReadText(csv));

    // A format chooses and orders the columns; a measurement the trend lacks is left out.
    const std::vector<KaloMeasurementValue> format = {{"point S1", e_ThermoProbeValue, 0},
                                                      {"point S9", e_ThermoProbeValue, 0}};
    const std::string text = dir.File("t.txt");
    // Tabs separate the columns here. "point S9" gets no column at all, not an empty one, and the
    // gap at :10 leaves just the tab before the line end.
    ExportAsText(period, &format, e_ThermoProbeTrendExportText, text.c_str(), converter);
    EXPECT_EQ("Time (UTC)\t<point S1> (Value)\r\n"
              "2024-05-17 12:00:10.000\t\r\n"
              "2024-05-17 12:00:20.000\t-1\r\n",
              ReadText(text));
}

TEST(TrendExport, FailuresAreReportedAndLeaveTheFileAlone)
{
    test::TempDir dir;
    ThermoProbeTrendPeriod period(Trend(2), e_ThermoProbeTrendPeriod1Hour);
    const ExportConverter converter;
    const std::string path = dir.File("keep.csv");
    std::ofstream(path) << "old";
    // 7 is not an export kind. The old contents checked next show that it is refused before the
    // file is emptied.
    EXPECT_FALSE(Failure([&] { ExportAsText(period, nullptr, 7, path.c_str(), converter); }).IsEmpty());
    EXPECT_EQ("old", ReadText(path));

    const std::string locked = dir.File("locked");
    // Mode 0500 lets the owner list and enter the directory but not create files in it, so opening
    // the export file must fail.
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    // Root is not held back by permission bits, so the export would succeed and the check has to
    // be skipped.
    if (geteuid() != 0)
    {
        EXPECT_FALSE(
            Failure([&] { ExportAsText(period, nullptr, 5, (locked + "/t.csv").c_str(), converter); }).IsEmpty());
    }
    // Gives the owner write access back before the temporary directory goes out of scope.
    chmod(locked.c_str(), 0700);
}
} // namespace
} // namespace quarnet
