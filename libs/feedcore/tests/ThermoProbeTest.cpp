// Measurement names, units, stored measurement ids, aggregation and cached sources of the
// realtime framework.
#include "feedcore/ThermoProbe.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
// A source that offers 2 (value 7) and 27 (no value).
class TwoMeasurements : public ThermoProbe
{
public:
    e_ThermoProbeType GetKind() const override { return e_ThermoProbeTypeLine; }
    CString GetDisplayName() const override { return "Line 1"; }
    CString GetObjectName() const override { return "1"; }
    int GetDefaultMeasurement() const override { return 2; }
    bool IsMeasurementValid(int m) const override { return m == 2 || m == 27; }
    // Measurement 27 is valid but yields no value, and v stays untouched then. That lets the test
    // tell a value cleared by the cache from one cleared by this source.
    bool GetValue(int m, double& v) const override
    {
        if (m != 2)
            return false;
        v = value;
        return true;
    }
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }
    // Public so that a test can change the source after a copy of it was made.
    double value = 7;
};

TEST(CachedThermoProbe, KeepsWhatTheSourceGaveWhenItWasMade)
{
    TwoMeasurements source;
    CachedThermoProbe cached(source);
    // The change comes after the cache was built. Reading 7 and not 99 below shows that the cache
    // does not go back to its source.
    source.value = 99;
    EXPECT_EQ(e_ThermoProbeTypeLine, cached.GetKind());
    EXPECT_EQ(CString("Line 1"), cached.GetDisplayName());
    EXPECT_EQ(CString("1"), cached.GetObjectName());
    EXPECT_EQ(2, cached.GetDefaultMeasurement());
    double value = -1;
    EXPECT_TRUE(cached.GetValue(2, value));
    EXPECT_EQ(7, value);
    EXPECT_TRUE(cached.IsMeasurementValid(27));
    // The variable still holds 7 from the read above and the source does not write on failure, so
    // the 0 checked next is set by the cached probe itself.
    EXPECT_FALSE(cached.GetValue(27, value));
    EXPECT_EQ(0, value);
    // Measurement numbers below and above the range must be refused, not used to look up a stored
    // value.
    EXPECT_FALSE(cached.IsMeasurementValid(-1));
    EXPECT_FALSE(cached.GetValue(31, value));
}

// An aggregate function is a fold: it takes the member, the accumulator so far, whether this is
// the first member, and the member count. The accumulator must hold the finished result after the
// last call, as there is no closing step. For 30, 40 and 20 the average therefore has to come out
// as 90 / 3 = 30 with the count passed each time.
TEST(ThermoProbeNames, AggregatesCombineMembersInOrder)
{
    const double values[] = {30, 40, 20};
    const struct
    {
        e_ThermoProbeAggregateMethod method;
        double result;
    } cases[] = {{e_ThermoProbeAggregateAverage, 30},
                 {e_ThermoProbeAggregateMaximum, 40},
                 {e_ThermoProbeAggregateMinimum, 20},
                 {e_ThermoProbeAggregateSum, 90}};
    for (const auto& c : cases)
    {
        const ThermoProbeAggregateFunction f = AggregateFunction(c.method);
        // The starting 0 must not count as a member. If the first-member flag were ignored, the
        // minimum would be 0 and not 20.
        double accumulator = 0;
        for (int i = 0; i < 3; ++i)
            accumulator = f(values[i], accumulator, i == 0, 3);
        EXPECT_DOUBLE_EQ(c.result, accumulator) << c.method;
    }
    // A first member below zero still starts the maximum.
    EXPECT_EQ(-5, AggregateFunction(e_ThermoProbeAggregateMaximum)(-5, 0, true, 1));
}

TEST(ThermoProbeNames, StoredMeasurementsReadBackAndBadTextIsRefused)
{
    // The source holds " :" itself, so the stored text has two such places. Splitting at the first
    // would leave "1" as part of the measurement word; reading it back needs the last one.
    const ThermoProbeMeasurementId id{"area A :1", e_ThermoProbeMax};
    ThermoProbeMeasurementId back;
    ASSERT_TRUE(ParseThermoProbeMeasurementSource(MakeThermoProbeMeasurementSource(id), back));
    EXPECT_EQ(id, back);
    // In order: nothing at all, no separator, an unknown measurement word, an empty source, and a
    // colon without the blank before it.
    for (const char* bad : {"", "area 1", "area 1 :nothing", " :max", "area 1:max"})
    {
        // Filled in beforehand to show that a refused text changes neither the source nor the
        // measurement.
        ThermoProbeMeasurementId untouched{"x", e_ThermoProbeMin};
        EXPECT_FALSE(ParseThermoProbeMeasurementSource(bad, untouched)) << bad;
        EXPECT_EQ((ThermoProbeMeasurementId{"x", e_ThermoProbeMin}), untouched);
    }
    EXPECT_EQ(CString("Area 1 (Maximum)"), ThermoProbeMeasurementDisplayName("Area 1", e_ThermoProbeMax));
}

TEST(ThermoProbeNames, UnitsNamesAndFunctionNames)
{
    EXPECT_EQ(e_MeasurementUnitTemperature, MeasurementUnit(e_ThermoProbeMax));
    // A standard deviation is a difference of temperatures, so it must not take the offset of the
    // temperature scale when shown.
    EXPECT_EQ(e_MeasurementUnitTemperatureDelta, MeasurementUnit(e_ThermoProbeStdDeviation));
    EXPECT_EQ(e_MeasurementUnitRaw, MeasurementUnit(e_ThermoProbeRawMinOfMax));
    EXPECT_EQ(e_MeasurementUnitMilliseconds, MeasurementUnit(e_ThermoProbeTimeSpan));
    EXPECT_EQ(e_MeasurementUnitPercent, MeasurementUnit(e_ThermoProbeHistogramPercent));
    EXPECT_EQ(CString("Maximum"), DisplayName(e_ThermoProbeMax, 0));
    // The second argument chooses the form: 0 gives the long name, 1 the short one.
    EXPECT_EQ(CString("max"), DisplayName(e_ThermoProbeMax, 1));
    EXPECT_TRUE(DisplayName(static_cast<e_ThermoProbeMeasurement>(29), 0).IsEmpty());
    EXPECT_EQ(CString("Areas"), ProbeGroupDisplayName(2));
    EXPECT_TRUE(ProbeGroupDisplayName(3).IsEmpty());
    // Outer blanks do not count when action functions are compared, but case does. Two empty names
    // are not the same function.
    EXPECT_TRUE(IsSameActionFunction(" hot", "hot "));
    EXPECT_FALSE(IsSameActionFunction("hot", "Hot"));
    EXPECT_FALSE(IsSameActionFunction("", ""));
    // It is a leading underscore that hides a function; one further inside, as in "watch_dog",
    // does not.
    EXPECT_TRUE(IsHiddenActionFunction("_watchdog"));
    EXPECT_FALSE(IsHiddenActionFunction("watch_dog"));
}

TEST(MeasurementUnits, NamesReadBackAndTemperaturesConvertForDisplay)
{
    for (int i = 0; i < e_MeasurementUnitCount; ++i)
    {
        e_MeasurementUnit unit = e_MeasurementUnitCount;
        ASSERT_TRUE(FromString(ToString(static_cast<e_MeasurementUnit>(i)), unit));
        EXPECT_EQ(i, unit);
    }
    e_MeasurementUnit unit = e_MeasurementUnitRaw;
    // This word is not one of the unit names, and the raw unit set above must remain.
    EXPECT_FALSE(FromString("temperature", unit));
    EXPECT_EQ(e_MeasurementUnitRaw, unit);
    // Temperature and raw values have a unit of their own for differences. A percentage keeps its
    // unit, since a difference of percentages is a percentage too.
    EXPECT_EQ(e_MeasurementUnitTemperatureDelta, DeltaUnit(e_MeasurementUnitTemperature));
    EXPECT_EQ(e_MeasurementUnitRawDelta, DeltaUnit(e_MeasurementUnitRaw));
    EXPECT_EQ(e_MeasurementUnitPercent, DeltaUnit(e_MeasurementUnitPercent));
    // Celsius is in force in every process at start: stored Kelvin shows as Celsius, differences
    // without the offset, the undefined value as it is.
    EXPECT_NEAR(26.85, StorageToDisplay(300, e_MeasurementUnitTemperature), 1e-9);
    // The inverse of the line above: 26.85 + 273.15 = 300.
    EXPECT_NEAR(300, DisplayToStorage(26.85, e_MeasurementUnitTemperature), 1e-9);
    // With the offset applied by mistake, a difference of 2 would show as -271.15.
    EXPECT_DOUBLE_EQ(2, StorageToDisplay(2, e_MeasurementUnitTemperatureDelta));
    EXPECT_EQ(5, StorageToDisplay(5, e_MeasurementUnitPercent));
    const double undefined = ValueUndef(e_MeasurementUnitTemperature);
    EXPECT_TRUE(IsValueUndef(StorageToDisplay(undefined, e_MeasurementUnitTemperature)));
}
} // namespace
} // namespace quarnet
