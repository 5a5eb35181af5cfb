/*
 * Checks the text form of probe kinds and measurements in both directions, and the mapping between
 * counterpart measurements. InternalName turns a number into its word and FromInternalName turns
 * the word back, writing its output on success and leaving it alone on refusal. For that reason
 * the tests preset each output to a value that the expected answer cannot be. The numbers and
 * words are spelled out here, so renumbering an enumerator or changing a word shows up as a
 * failure.
 */
#include "feedcore/ThermoProbeNames.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
TEST(ThermoProbeNames, EveryNamedKindAndMeasurementReadsBack)
{
    for (int i = 0; i < e_ThermoProbeTypeCount; ++i)
    {
        const CString name = InternalName(static_cast<e_ThermoProbeType>(i));
        ASSERT_FALSE(name.IsEmpty()) << i;
        // Starting from the count value means that a lookup which returns true without writing its
        // output still fails the comparison below.
        e_ThermoProbeType type = e_ThermoProbeTypeCount;
        ASSERT_TRUE(FromInternalName(name, type)) << name.GetString();
        EXPECT_EQ(i, type);
    }
    int named = 0;
    for (int i = 0; i < e_ThermoProbeMeasurementCount; ++i)
    {
        const CString name = InternalName(static_cast<e_ThermoProbeMeasurement>(i));
        // Some measurement numbers have no word. They are passed over here, so the total checked
        // after the loop is what notices a word that got lost.
        if (name.IsEmpty())
            continue;
        ++named;
        e_ThermoProbeMeasurement measurement = e_ThermoProbeMeasurementCount;
        ASSERT_TRUE(FromInternalName(name, measurement)) << name.GetString();
        EXPECT_EQ(i, measurement);
    }
    EXPECT_EQ(29, named);
    // Numbers outside the named range give an empty name.
    EXPECT_TRUE(InternalName(static_cast<e_ThermoProbeType>(7)).IsEmpty());
    EXPECT_TRUE(InternalName(static_cast<e_ThermoProbeMeasurement>(31)).IsEmpty());
}

// The words the offset scripts admit, in any case; other words leave the output alone.
TEST(ThermoProbeNames, ScriptWordsAreAcceptedWithoutRegardToCase)
{
    const struct
    {
        const char* word;
        int type;
    } types[] = {{"area", e_ThermoProbeTypeArea}, {"POINT", e_ThermoProbeTypeSpot}, {"Line", e_ThermoProbeTypeLine}};
    for (const auto& c : types)
    {
        e_ThermoProbeType type = e_ThermoProbeTypeCount;
        EXPECT_TRUE(FromInternalName(CString(c.word), type)) << c.word;
        EXPECT_EQ(c.type, type) << c.word;
    }
    const struct
    {
        const char* word;
        int measurement;
    } kinds[] = {{"min", e_ThermoProbeMin}, {"MAX", e_ThermoProbeMax}, {"avr", e_ThermoProbeAverage},
                 {"Avg", e_ThermoProbeAverage}, {"val", e_ThermoProbeValue}};
    for (const auto& c : kinds)
    {
        e_ThermoProbeMeasurement measurement = e_ThermoProbeMeasurementCount;
        EXPECT_TRUE(FromInternalName(CString(c.word), measurement)) << c.word;
        EXPECT_EQ(c.measurement, measurement) << c.word;
    }
    // The word for e_ThermoProbeTypeSpot is "point", so "spot" is refused. The preset delta kind
    // must survive both refusals.
    e_ThermoProbeType type = e_ThermoProbeTypeDelta;
    EXPECT_FALSE(FromInternalName(CString("spot"), type));
    EXPECT_FALSE(FromInternalName(CString(""), type));
    EXPECT_EQ(e_ThermoProbeTypeDelta, type);
    e_ThermoProbeMeasurement measurement = e_ThermoProbePeaks;
    EXPECT_FALSE(FromInternalName(CString("mean"), measurement));
    EXPECT_EQ(e_ThermoProbePeaks, measurement);
}

// Each measurement has exactly one counterpart, and crossing twice comes back.
TEST(ThermoProbeNames, CounterpartCrossesScalesBothWays)
{
    // The pairs are 0 to 10, 1 to 11 and 5 to 15 one way, 12 to 2 the other. 17 and 18 pair with
    // 19 and 20, while 6, 23 and 28 are their own counterparts.
    const struct
    {
        int from, to;
    } cases[] = {{0, 10}, {1, 11}, {5, 15}, {12, 2}, {17, 19}, {18, 20}, {20, 18}, {6, 6}, {23, 23}, {28, 28}};
    for (const auto& c : cases)
        EXPECT_EQ(c.to, ScalarCouterpart(static_cast<e_ThermoProbeMeasurement>(c.from))) << c.from;
    for (int i = 0; i < e_ThermoProbeMeasurementCount; ++i)
    {
        const auto m = static_cast<e_ThermoProbeMeasurement>(i);
        EXPECT_EQ(m, ScalarCouterpart(ScalarCouterpart(m))) << i;
    }
}
} // namespace
} // namespace quarnet
