/*
 * Checks how measurement ids turn into text and back, and how a measurement set gathers its values
 * for a frame. Ids are a source name with a measurement kind; the first tests cover their stored
 * text, refused texts and their extraction from measured values. The last test runs
 * UpdateTwoPasses against a fake image that knows one probe, with a frame list that holds some
 * values already. The set's values and the frame list are both results of that call, so both are
 * checked after it.
 */
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeMeasurementId.h"
#include "kalo/core/MeasurementUnit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarnet
{
namespace
{
using Id = ThermoProbeMeasurementId;

TEST(ThermoProbeMeasurementIds, ListsReadBackTheirTextWithSeparatorsInNames)
{
    // The second and third names hold the separator and the escape character themselves. They are
    // stored as "\;" and "\\", so that splitting at ";" cannot cut "point S;1" in two.
    const std::vector<Id> ids{{"area A1", e_ThermoProbeMax},
                              {"point S;1", e_ThermoProbeValue},
                              {"area a\\b", e_ThermoProbeRawAverage},
                              {"cond C1", e_ThermoProbeConditionState}};
    const CString text = ToString(ids);
    EXPECT_STREQ("area A1 :max;point S\\;1 :val;area a\\\\b :rawavr;cond C1 :state", text.GetString())
        << "the stored words may differ, the escapes may not";
    std::vector<Id> back;
    ASSERT_TRUE(FromString(text, back));
    EXPECT_EQ(ids, back);

    // An empty text is a valid empty list, not an error: it succeeds and clears the four ids left
    // from the read above.
    ASSERT_TRUE(FromString("", back));
    EXPECT_TRUE(back.empty());
    EXPECT_TRUE(ToString(std::vector<Id>{}).IsEmpty());
}

TEST(ThermoProbeMeasurementIds, AMalformedItemLeavesTheListAlone)
{
    const std::vector<Id> kept{{"area A1", e_ThermoProbeMax}};
    // The cases are an empty item at the end or the start, an unknown word, an item without a
    // source, an escape with nothing behind it, and an item without a measurement.
    for (const char* bad : {"area A1 :max;", ";area A1 :max", "area A1 :nonsense", "area A1 :max; :val",
                            "area A1 :max\\", " :max", "area A1"})
    {
        std::vector<Id> ids = kept;
        EXPECT_FALSE(FromString(bad, ids)) << bad;
        EXPECT_EQ(kept, ids) << bad;
    }
}

TEST(ThermoProbeMeasurementIds, ValuesGiveTheirIdsAndSetsTheirs)
{
    // Four values give two ids. Of the three "point S1" entries only one id remains, so
    // measurement numbers such as 31 and -1 must be dropped and not stored.
    const std::vector<KaloMeasurementValue> values{
        {"area A1", 2, 300.0}, {"point S1", 31, 1.0}, {"point S1", -1, 1.0}, {"point S1", 0, 290.0}};
    const std::vector<Id> ids = FromMeasurementValues(values);
    EXPECT_EQ((std::vector<Id>{{"area A1", e_ThermoProbeMax}, {"point S1", e_ThermoProbeValue}}), ids);

    // A repeated id is measured once; the format has one undefined value per measurement.
    CRefcountPtr<ActionMeasurementSet> set = CreateActionMeasurementSet(
        {{"area A1", e_ThermoProbeMax}, {"point S1", e_ThermoProbeValue}, {"area A1", e_ThermoProbeMax}});
    EXPECT_EQ(ids, GetMeasureIds(*set));
    const std::vector<KaloMeasurementValue> format = set->GetFormat();
    ASSERT_EQ(2u, format.size());
    EXPECT_EQ("area A1", format[0].source);
    EXPECT_EQ(e_ThermoProbeMax, format[0].measurement);
    EXPECT_TRUE(IsValueUndef(format[0].value));
    EXPECT_TRUE(IsValueUndef(format[1].value));

    // A clone takes the ids but not the active state, so whoever clones an active set has to
    // activate the copy separately.
    set->Activate(ActionIO());
    CRefcountPtr<ActionMeasurementSet> clone = set->Clone();
    EXPECT_TRUE(set->IsActive());
    EXPECT_FALSE(clone->IsActive());
    EXPECT_NE(static_cast<ActionMeasurementSet*>(set), static_cast<ActionMeasurementSet*>(clone));
    EXPECT_EQ(ids, GetMeasureIds(*clone));
}

// A probe whose answers come from a map keyed by measurement number. A number missing from the map
// makes GetValue return false and leaves the caller's value untouched, while a stored NaN is
// returned as a success; the set has to cope with both.
class FixedProbe : public ThermoProbe
{
public:
    std::map<int, double> values;
    e_ThermoProbeType GetKind() const override { return e_ThermoProbeTypeArea; }
    CString GetDisplayName() const override { return "A1"; }
    CString GetObjectName() const override { return "A1"; }
    int GetDefaultMeasurement() const override { return 2; }
    bool IsMeasurementValid(int m) const override { return m == 1 || m == 2 || m == 3; }
    bool GetValue(int m, double& value) const override
    {
        const auto it = values.find(m);
        if (it == values.end())
            return false;
        value = it->second;
        return true;
    }
    bool MatchInternalName(const CString&, CString*) const override { return false; }
    bool MatchDisplayName(const CString&, CString*) const override { return false; }
    bool ObjectNameToDisplay(const CString&, CString&) const override { return false; }
    bool ObjectNameToInternal(const CString&, CString&) const override { return false; }
};

class OneSourceImage : public ThermoProbeSourceFinder
{
public:
    FixedProbe probe;
    // The pointer refers to a member, so it stays owned by the image and is valid only as long as
    // the image lives.
    ThermoProbe* FindProbe(const CString& name) override { return name == "area A1" ? &probe : nullptr; }
};

// The sources come first, the frame's own values fill the gaps, the interval gives the time span,
// and whatever no pass finds stays undefined; the frame's list gains or updates each id.
TEST(ActionMeasurementSet, TwoPassSamplingFillsTheSetsValuesAndTheFramesList)
{
    OneSourceImage image;
    // Maximum is 2 and average is 3 in this map; the minimum has no entry at all.
    image.probe.values = {{2, 310.0}, {3, std::numeric_limits<double>::quiet_NaN()}};
    CRefcountPtr<ActionMeasurementSet> set = CreateActionMeasurementSet({{"area A1", e_ThermoProbeMax},
                                                                         {"area A1", e_ThermoProbeAverage},
                                                                         {"area A1", e_ThermoProbeMin},
                                                                         {"cond C1", e_ThermoProbeConditionValue1},
                                                                         {"clock", e_ThermoProbeTimeSpan},
                                                                         {"point S9", e_ThermoProbeValue}});
    std::vector<KaloMeasurementValue> frame{{"area A1", e_ThermoProbeMax, 1.0},
                                            {"area A1", e_ThermoProbeAverage, 305.0},
                                            {"cond C1", e_ThermoProbeConditionValue1, 7.0},
                                            {"other", e_ThermoProbeValue, 5.0}};
    set->UpdateTwoPasses(image, 0.04, frame);

    const std::vector<KaloMeasurementValue>& got = set->GetValues();
    ASSERT_EQ(6u, got.size());
    EXPECT_DOUBLE_EQ(310.0, got[0].value) << "the source wins over the frame's stale value";
    EXPECT_DOUBLE_EQ(305.0, got[1].value) << "a NaN from the source falls back to the frame's value";
    EXPECT_TRUE(IsValueUndef(got[2].value)) << "the source gives no minimum, the frame has none";
    EXPECT_DOUBLE_EQ(7.0, got[3].value);
    EXPECT_DOUBLE_EQ(0.04, got[4].value);
    EXPECT_TRUE(IsValueUndef(got[5].value));

    // The maximum, the average and "cond C1" were in the list and are updated in place. The
    // minimum, the clock and "point S9" are appended, undefined or not, which makes 4 + 3 = 7.
    ASSERT_EQ(7u, frame.size()) << "three ids appended, none repeated";
    EXPECT_DOUBLE_EQ(310.0, frame[0].value);
    EXPECT_DOUBLE_EQ(5.0, frame[3].value) << "values outside the set stay";
    EXPECT_EQ("area A1", frame[4].source);
    EXPECT_EQ(e_ThermoProbeMin, frame[4].measurement);

    // A later frame without the interval leaves the time span undefined.
    std::vector<KaloMeasurementValue> next;
    // A negative interval means that none is known. The list starts empty, so all six ids are
    // appended.
    set->UpdateTwoPasses(image, -1, next);
    EXPECT_TRUE(IsValueUndef(set->GetValues()[4].value));
    EXPECT_EQ(6u, next.size());
}
} // namespace
} // namespace quarnet
