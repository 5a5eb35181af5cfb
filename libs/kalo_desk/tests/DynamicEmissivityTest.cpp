// The adaptive-emissivity component: its temperature rule under the display units, and its record.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace quarnet;

namespace
{
// Writes the record's name first and then the component's content, the same order in which Load
// below reads them back.
CString Record(const CDynamicEmissivity& component)
{
    COStreamText out;
    out.BeginRecordOut(component.GetPersistenceId());
    component.Save(&out);
    return out.GetString();
}

// Loads the record; false when the stream refused it.
bool Load(CDynamicEmissivity& component, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    if (!in.BeginRecordIn(name))
        return false;
    // A refusal arrives as an exception thrown by pointer, in the MFC manner, so the handler has
    // to release it with Delete. A record that cannot even be opened gives false before this
    // point.
    try
    {
        component.Load(&in);
        return true;
    }
    catch (CArchiveException* e)
    {
        e->Delete();
        return false;
    }
}

// A record whose "points" item holds the given bytes.
CString PointsRecord(const std::vector<double>& values, int extraBytes = 0)
{
    COStreamText out;
    out.BeginRecordOut("adaptive_emissivity");
    out.BeginCompositeOut();
    out.BeginRecordOut("points");
    // extraBytes changes only the byte count, not the values: {300.0, 0.9} with -4 writes 12 of
    // its 16 bytes. It must not be positive, or the write would read past the end of the vector.
    out.WriteBin(values.data(), int(values.size() * sizeof(double)) + extraBytes, IOStream::e_PackNone);
    out.EndCompositeOut();
    return out.GetString();
}
} // namespace

TEST(DynamicEmissivity, InterpolatesInKelvinWhateverTheDisplayUnit)
{
    // The argument 0 makes a component without points; 1, used further down, makes one that starts
    // with a single point of 0.95.
    CDynamicEmissivity component(0);
    EXPECT_DOUBLE_EQ(1.0, component.T2E(300)) << "an empty table";
    // Given out of order: the table sorts itself.
    component.SetPoints({{320.0, 0.6}, {280.0, 0.8}});

    struct Case
    {
        const char* unit;
        double temperature, emissivity;
    };
    // Between points the value is linear in kelvin: 310 K is 30/40 of the way from 280 to 320, so
    // 0.8 - 0.2 * 0.75 = 0.65. Outside the table the nearest end holds, 0.8 at 270 K and 0.6 at
    // 400 K. 26.85 °C and 80.33 °F are both 300 K and must give the same 0.7.
    const Case cases[] = {
        {"K", 270.0, 0.8}, {"K", 280.0, 0.8}, {"K", 300.0, 0.7}, {"K", 310.0, 0.65}, {"K", 400.0, 0.6},
        {"C", 26.85, 0.7}, {"C", -10.0, 0.8}, {"F", 80.33, 0.7},
    };
    for (const Case& c : cases)
    {
        // Made anew in each pass, so that every case's temperature is read in that case's own
        // unit.
        test::TemperatureSettingsScope unit(c.unit);
        EXPECT_NEAR(c.emissivity, component.T2E(c.temperature), 1e-9) << c.unit << " " << c.temperature;
    }
    EXPECT_DOUBLE_EQ(1.0, component.T2E(NAN));

    // The programs' kind starts with a usable table.
    CDynamicEmissivity standard(1);
    ASSERT_FALSE(standard.GetPoints().empty());
    // With a single point its emissivity holds on both sides, so the result does not depend on the
    // unit in which 20.0 is read.
    EXPECT_DOUBLE_EQ(0.95, standard.T2E(20.0));
}

TEST(DynamicEmissivity, TablesThatCannotBeUsedAreRefused)
{
    using Points = std::vector<CDynamicEmissivity::Point>;
    const Points bad[] = {
        {{300, 0.005}}, {{300, 1.5}}, {{0, 0.9}}, {{NAN, 0.9}}, {{300, NAN}}, {{300, 0.9}, {300, 0.8}},
        Points(CDynamicEmissivity::kMaxPoints + 1, {300, 0.9}),
    };
    for (const Points& points : bad)
    {
        CDynamicEmissivity component(1);
        EXPECT_THROW(component.SetPoints(points), std::invalid_argument) << points.size();
        // A refused table must leave the former one in place: the single point the component
        // started with is still there.
        EXPECT_EQ(1u, component.GetPoints().size());
    }
}

TEST(DynamicEmissivity, RecordRoundTripsAndBadRecordsLeaveTheComponent)
{
    CDynamicEmissivity saved(1);
    saved.SetPoints({{250.0, 0.9}, {350.0, 0.5}, {450.0, 0.3}});
    CDynamicEmissivity loaded(1);
    ASSERT_TRUE(Load(loaded, Record(saved)));
    ASSERT_EQ(3u, loaded.GetPoints().size());
    // The middle point shows that the order and the pairing of temperature with emissivity both
    // survive the trip.
    EXPECT_DOUBLE_EQ(350.0, loaded.GetPoints()[1].temperature);
    EXPECT_DOUBLE_EQ(0.5, loaded.GetPoints()[1].emissivity);

    const CString bad[] = {
        PointsRecord({}),                         // empty
        PointsRecord({300.0, 0.9}, -4),           // not whole points
        PointsRecord({300.0, 0.9, 310.0}),        // half a point
        PointsRecord({300.0, 2.0}),               // emissivity out of range
        PointsRecord({300.0, 0.9, 300.0, 0.8}),   // one temperature twice
        PointsRecord(std::vector<double>(2 * (CDynamicEmissivity::kMaxPoints + 1), 0.5)),
    };
    for (const CString& text : bad)
    {
        CDynamicEmissivity component(1);
        EXPECT_FALSE(Load(component, text)) << text.GetString();
        ASSERT_EQ(1u, component.GetPoints().size());
        // The count alone would not do: the record {300.0, 2.0} also holds one point, and only the
        // value shows that it was not taken over.
        EXPECT_DOUBLE_EQ(0.95, component.GetPoints()[0].emissivity);
    }
}
