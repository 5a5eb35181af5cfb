// Trend collection over presented frames: buckets counted from midnight UTC, delivery at a pace
// with the newest record held back, and the order of events when the measurement set changes.
#include "korvalis/probes/ThermoProbeTrendCollector.h"
#include "korvalis/probes/ThermoProbeTrendCollectorImpl.h"

#include "FakeProbedData.h"
#include "basalt/AppConfig.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/OleDate.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeTrend.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// The local acquisition time whose UTC time is the given one, as a camera would store it.
double LocalForUtc(double utc)
{
    // The library call converts only from local to UTC, so the UTC time is passed in as if it were
    // local to learn the offset, which is then added. Two hours ahead of UTC, 12:00 comes back as
    // 10:00, and 12:00 + 2 h gives 14:00. This holds as long as the offset is the same at both
    // times.
    double back = 0;
    LocalOleDateToUtc(&utc, &back);
    return utc + (utc - back);
}

// All tests use one fixed day, so that only the time of day matters. The result counts in days,
// which is why seconds are added elsewhere as fractions of 86400.
double Utc(int hour, int minute, int second, int millisecond = 0)
{
    double date = 0;
    MakeOleDate(&date, 2026, 3, 14, hour, minute, second, millisecond);
    return date;
}

// Writes down what the collector hands over. Formats and deliveries share one list of texts so
// that a test can compare their order. Records keep only the first column, which is enough for
// sets whose first measurement is the one of interest.
class RecordingDestination : public ThermoProbeTrendCollectorDestination
{
public:
    struct Record
    {
        double time;
        double value;
    };
    std::vector<std::string> events;
    std::vector<Record> records;
    std::vector<int> sampledFlags;

    void SetFormat(const std::vector<KaloMeasurementValue>& format) override
    {
        events.push_back("format " + std::to_string(format.size()));
    }
    void AddRecords(const CString& source, const ThermoProbeTrendDataBuffer& buffer, size_t first,
                    size_t count) override
    {
        events.push_back("records " + std::to_string(count) + " " + source.GetString());
        // Only the range from first to first + count belongs to this delivery; the buffer may hold
        // records outside it.
        for (size_t r = first; r < first + count; ++r)
            records.push_back({buffer.GetTime(r), buffer.GetValue(r, 0)});
    }
    // Frame notices are kept apart from the events, so they do not disturb comparisons of the
    // order of formats and deliveries.
    void OnFrame(const PresentedFrameInfo&, int sampled) override { sampledFlags.push_back(sampled); }
};

// The order of the members matters: the collector takes the address of the destination and a
// reference to the probed data, so both must be constructed before it and outlive it.
class TrendCollectorTest : public ::testing::Test
{
protected:
    CRefcountPtr<CThermo> image = CThermo::Create();
    CRefcountPtr<ThermoDocProbedData> data{new test::FakeProbedData(image)};
    RecordingDestination destination;
    ThermoProbeTrendCollectorImpl collector{nullptr, &destination, data};
    CRefcountPtr<ActionMeasurementSet> set = CreateActionMeasurementSet({{"area A1", e_ThermoProbeMax}});

    // A frame at the UTC time whose automation measured the value; processing unless told.
    void Present(double utc, double value, bool processing = true, const char* tag = "line 1")
    {
        PresentTo(collector, utc, value, processing, tag);
    }
    // Static and given its target, so that the live trend test can feed a collector other than the
    // fixture's own.
    static void PresentTo(ThermoProbeTrendCollectorImpl& target, double utc, double value, bool processing = true,
                          const char* tag = "line 1")
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->m_dateTime = LocalForUtc(utc);
        frame->SetMessageText(tag);
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->SetProcessingFrame(processing ? 1 : 0);
        // The value comes from the automation state alone. The frame is given no temperatures, so
        // a recorded value shows that the collector took the measured one.
        state->GetMeasurementValues().push_back({"area A1", e_ThermoProbeMax, value});
        frame->m_automationState = static_cast<KaloAutomationState*>(state);
        PresentedFrameInfo info;
        info.frame = frame;
        target.OnFrame(info);
    }
};

// Buckets of 10 s are numbered from midnight, not from the first frame. 12:00:09 is second 43209
// and falls in bucket 4320, while :11 and :19 fall in 4321 and :21 in 4322. A bucket is handed
// over only when a frame of a later one arrives or on a flush.
TEST_F(TrendCollectorTest, BucketsAreCountedFromMidnightUtc)
{
    collector.SetMeasurementSet(set, 10, 0);
    Present(Utc(12, 0, 9), 1);
    EXPECT_DOUBLE_EQ(Utc(0, 0, 0), collector.GetOrigin());
    EXPECT_TRUE(destination.records.empty());
    Present(Utc(12, 0, 11), 3);
    ASSERT_EQ(1u, destination.records.size()) << "12:00:09 and 12:00:11 lie on both sides of 12:00:10";
    EXPECT_DOUBLE_EQ(1, destination.records[0].value);
    Present(Utc(12, 0, 19), 5);
    EXPECT_EQ(1u, destination.records.size()) << "12:00:11 and 12:00:19 share a bucket";
    Present(Utc(12, 0, 21), 7);
    ASSERT_EQ(2u, destination.records.size());
    // The bucket holds 3 and 5 and is delivered as their mean, 4, at the mean of their times,
    // 12:00:15.
    EXPECT_DOUBLE_EQ(4, destination.records[1].value);
    // Times are in days, so the tolerance of 1e-9 is a little under a tenth of a millisecond.
    EXPECT_NEAR(Utc(12, 0, 15), destination.records[1].time, 1e-9);

    // A bucket of one record is handed over as it is.
    collector.FlushAll();
    ASSERT_EQ(3u, destination.records.size());
    EXPECT_DOUBLE_EQ(7, destination.records[2].value);
    EXPECT_NEAR(Utc(12, 0, 21), destination.records[2].time, 1e-9);
    EXPECT_EQ("records 1 line 1", destination.events.back());
}

// An aggregate time of 0 makes each frame a record of its own, and the pace of 1 s delays their
// delivery. Reaching the pace hands over everything except the newest record, which waits for the
// next delivery or a flush.
TEST_F(TrendCollectorTest, DeliveryKeepsTheNewestRecordBackWithinAMillisecond)
{
    collector.SetMeasurementSet(set, 0, 1);
    Present(Utc(8, 0, 0), 1);
    Present(Utc(8, 0, 0, 500), 2);
    EXPECT_TRUE(destination.records.empty());
    Present(Utc(8, 0, 0, 998), 3);
    EXPECT_TRUE(destination.records.empty()) << "0.998 s is short of the pace";
    // Utc takes whole milliseconds, so the last half millisecond is added as a fraction of a day.
    // The gap to a full second is then 0.5 ms, inside the tolerance of 1 ms, whereas 0.998 s left
    // a gap of 2 ms.
    Present(Utc(8, 0, 0, 999) + 0.0005 / 86400.0, 4);
    ASSERT_EQ(3u, destination.records.size()) << "0.9995 s is within the tolerance";
    EXPECT_DOUBLE_EQ(3, destination.records[2].value);
    destination.records.clear();
    collector.FlushAll();
    ASSERT_EQ(1u, destination.records.size()) << "the newest record stayed behind";
    EXPECT_DOUBLE_EQ(4, destination.records[0].value);
}

// The destination hears of each presented frame, also before a set exists, and the flag tells
// whether the frame was sampled.
TEST_F(TrendCollectorTest, EveryFrameReachesTheDestinationSampledOrNot)
{
    Present(Utc(9, 0, 0), 1);
    collector.SetMeasurementSet(set, 0, 0);
    Present(Utc(9, 0, 1), 2, false);
    Present(Utc(9, 0, 2), 3);
    EXPECT_EQ((std::vector<int>{0, 0, 1}), destination.sampledFlags) << "no set, no processing frame, sampled";
    // With a pace of 0 nothing is held back, so even a single record is delivered at once.
    ASSERT_EQ(1u, destination.records.size());
    EXPECT_DOUBLE_EQ(3, destination.records[0].value);
    EXPECT_TRUE(set->IsActive());
}

TEST_F(TrendCollectorTest, ANewSetDeliversThePendingRecordsThenAnnouncesItsFormat)
{
    collector.SetMeasurementSet(set, 10, 0);
    Present(Utc(23, 59, 55), 1);
    Present(Utc(23, 59, 56), 3);
    // Drops the format event of the first set, leaving only what the change of set causes.
    destination.events.clear();

    CRefcountPtr<ActionMeasurementSet> next =
        CreateActionMeasurementSet({{"area A1", e_ThermoProbeMax}, {"area A1", e_ThermoProbeMin}});
    collector.SetMeasurementSet(next, 10, 0);
    // The order matters: the pending records have one column and would not fit the new format of
    // two, so they must go out first. The unfinished bucket with 1 and 3 is delivered as 2.
    EXPECT_EQ((std::vector<std::string>{"records 1 line 1", "format 2"}), destination.events);
    EXPECT_DOUBLE_EQ(2, destination.records.back().value);
    EXPECT_FALSE(set->IsActive());
    EXPECT_TRUE(next->IsActive());
    // The origin belongs to the set and is cleared with the change; the next sampled frame sets it
    // again.
    EXPECT_EQ(0, collector.GetOrigin());

    // The origin is the first sampled day's midnight; it stays over the change of day.
    Present(Utc(23, 59, 58), 5);
    // Two seconds after 23:59:59 is 00:00:01 of the following day. Moving the origin there would
    // renumber the buckets in the middle of a recording.
    Present(Utc(23, 59, 59) + 2.0 / 86400.0, 5);
    EXPECT_DOUBLE_EQ(Utc(0, 0, 0), collector.GetOrigin());

    collector.ClearMeasurementSet();
    EXPECT_FALSE(next->IsActive());
    EXPECT_EQ(nullptr, collector.GetMeasurementSet());
}
// The live trend's destination keeps the records as a trend; a new set carries them over.
TEST_F(TrendCollectorTest, TheInMemoryTrendTakesTheRecordsAndKeepsThemOverANewSet)
{
    // The setting is in milliseconds and the interval in seconds, so 2000 reads as 2.
    AppConfig::SetDouble("RealtimeSupply", "TrendUpdateRateMs", 2000);
    EXPECT_DOUBLE_EQ(2, GetTrendUpdateInterval());
    // A rate of 0 makes each record arrive at once. It has to be set before the live trend is
    // constructed, as the settings are cleared right after that.
    AppConfig::SetDouble("RealtimeSupply", "TrendUpdateRateMs", 0);
    ThermoProbeTrendCollectorParameters parameters;
    parameters.aggregateTimeS = 0;
    ThermoProbeTrendCollector live(nullptr, set, parameters, data);
    AppConfig::Clear();
    ASSERT_NE(nullptr, live.GetTrend());
    PresentTo(live.GetCollector(), Utc(10, 0, 0), 1);
    PresentTo(live.GetCollector(), Utc(10, 0, 1), 2);
    EXPECT_EQ(2u, live.GetTrend()->RecordCount());

    // Kept only to compare addresses. The trend is replaced by SetParameters, so this pointer must
    // not be used to read records afterwards.
    ThermoProbeTrend* before = live.GetTrend();
    parameters.fullPeriod = e_ThermoProbeTrendPeriod5Minutes;
    live.SetParameters(CreateActionMeasurementSet({{"area A1", e_ThermoProbeMin}, {"area A1", e_ThermoProbeMax}}),
                       parameters);
    EXPECT_NE(before, live.GetTrend());
    EXPECT_EQ(e_ThermoProbeTrendPeriod5Minutes, live.GetParameters().fullPeriod);
    ASSERT_EQ(2u, live.GetTrend()->RecordCount());
    // The maximum was column 0 and is column 1 in the new set, so the carried records must be
    // matched by measurement and not by position. Record 1 is the second frame, with the value 2.
    EXPECT_DOUBLE_EQ(2, live.GetTrend()->GetRecords().GetValue(1, 1)) << "the maximum moved to its new column";
}

// Parameters are written and read inside a record that the caller opens. An unknown period name
// raises an exception on loading and is not replaced by a default.
TEST(TrendCollectorParameters, ReadBackAndAnUnknownPeriodFailsTheRead)
{
    ThermoProbeTrendCollectorParameters parameters;
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Hour, parameters.fullPeriod);
    EXPECT_DOUBLE_EQ(0.001, parameters.aggregateTimeS);
    parameters.fullPeriod = e_ThermoProbeTrendPeriod10Seconds;
    parameters.aggregateTimeS = 0.5;
    COStreamText out;
    // SaveNoTag writes the fields without a record around them, so the record has to be opened
    // here and entered again with BeginRecordIn on reading.
    out.BeginRecordOut("trend");
    parameters.SaveNoTag(&out);
    const CString text = out.GetString();

    auto load = [](const CString& stored, ThermoProbeTrendCollectorParameters& target)
    {
        CIStreamText in;
        in.OpenFromString(stored, "record");
        CString name;
        in.BeginRecordIn(name);
        target.Load(&in);
    };
    ThermoProbeTrendCollectorParameters back;
    load(text, back);
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, back.fullPeriod);
    EXPECT_DOUBLE_EQ(0.5, back.aggregateTimeS);

    CString damaged = text;
    // The period is stored by its name, which lets the test put in a word that names none.
    damaged.Replace(ToString(e_ThermoProbeTrendPeriod10Seconds), "fortnight");
    // Guards the test itself: had the name not been found in the text, nothing would be damaged
    // and the load would rightly succeed.
    ASSERT_NE(text, damaged);
    bool failed = false;
    try
    {
        load(damaged, back);
    }
    catch (CException* e)
    {
        failed = true;
        // Exceptions of this family are thrown by pointer, and the handler that ends them has to
        // delete them.
        e->Delete();
    }
    EXPECT_TRUE(failed);
}
} // namespace
} // namespace quarnet
