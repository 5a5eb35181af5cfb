// Measurement ids of analysis objects and the ordinary-spot test.
#include "korvalis/probes/ObjectMeasurement.h"

#include "korvalis/analysis/AnalysisObjects.h"

#include <gtest/gtest.h>

using namespace quarnet;

// Each row pairs an object type with the kind expected in its id. Measurement 31 and the object's
// index 4 are the same for every row, so the kind alone separates the families. Type 0 belongs to
// no family and gets the fallback kind 7, as rulers and labels do.
TEST(ObjectMeasurement, KindsFollowTheObjectFamily)
{
    struct Row
    {
        int type;
        BYTE kind;
    };
    const Row rows[] = {{e_Point, 0},       {e_ProfLine, 2}, {e_ProfVertical, 2}, {e_HistRect, 1},
                        {e_HistPolygon, 1}, {e_Ruler, 7},    {e_Label, 7},        {0, 7}};
    for (const Row& row : rows)
    {
        const ObjectMeasurementKey id = MakeObjectMeasurementId(AnaObjectId{row.type, 4});
        EXPECT_EQ(31, id.measurement) << row.type;
        EXPECT_EQ(4, id.index) << row.type;
        EXPECT_EQ(row.kind, id.kind) << row.type;
    }
}

TEST(ObjectMeasurement, OrdinarySpotsAndLookups)
{
    AnaObjectClassInfoImpl<AnaObject> spot("spot_m", e_Point, nullptr), line("line_m", e_ProfLine, nullptr);
    // The two spots sit on either side of the limit: the index just below it is still ordinary,
    // the limit itself is not.
    AnaObject last(&spot, nullptr, kFirstAutomaticSpotIndex - 1), hot(&spot, nullptr, kFirstAutomaticSpotIndex),
        aLine(&line, nullptr, 0), firstSpot(&spot, nullptr, 0);
    EXPECT_TRUE(IsOrdinaryPointObject(&last));
    EXPECT_FALSE(IsOrdinaryPointObject(&hot)) << "hot and cold spots are placed by the program";
    EXPECT_FALSE(IsOrdinaryPointObject(&aLine));
    EXPECT_FALSE(IsOrdinaryPointObject(nullptr));

    // Spot 0 and line 0 share an index; the kind tells them apart.
    const std::vector<AnaObject*> objects = {&aLine, &firstSpot};
    // The line is listed first on purpose: a lookup by index alone would return it for the spot as
    // well.
    EXPECT_EQ(&firstSpot, FindObjectByMeasurementId(MakeObjectMeasurementId(firstSpot), objects));
    EXPECT_EQ(&aLine, FindObjectByMeasurementId(MakeObjectMeasurementId(aLine), objects));
    // A rectangle with index 0 has kind 1, which neither the spot (0) nor the line (2) shares, so
    // the matching index is not enough and the result is null.
    EXPECT_EQ(nullptr, FindObjectByMeasurementId(MakeObjectMeasurementId(AnaObjectId{e_HistRect, 0}), objects));
}
