// Stored values with their unit, and the on-image profile drawer's geometry.
#include "kalo/core/OnImageProfileDrawer.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueWithUnit.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "TemperatureSettingsScope.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarnet
{
namespace
{
ValueWithUnit RoundTrip(const ValueWithUnit& value)
{
    COStreamText out;
    out.BeginRecordOut("v");
    value.Save(&out);
    CIStreamText in;
    in.OpenFromString(out.GetString(), "t");
    CString name;
    EXPECT_TRUE(in.BeginRecordIn(name));
    return ValueWithUnit::Load(&in);
}
} // namespace

TEST(ValueWithUnit, TemperaturesAreStoredInKelvinUnderEveryUnit)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    for (const char* unit : {"K", "C", "F"})
    {
        test::TemperatureSettingsScope scope(unit);
        const double shown = KelvinToCurrentUnit(300.25);
        const ValueWithUnit stored = T2Stored(thermo, shown);
        EXPECT_DOUBLE_EQ(300.25, stored.GetValue()) << unit;
        EXPECT_EQ(CString("K"), stored.GetUnit());
        const ValueWithUnit back = RoundTrip(stored);
        EXPECT_EQ(stored, back);
        EXPECT_DOUBLE_EQ(shown, Stored2T(thermo, back)) << unit;
    }

    // Values that are no temperatures stay as they are, with the thermogram's unit; a Kelvin
    // value read into such a thermogram is not converted.
    test::TemperatureSettingsScope celsius("C");
    thermo->m_presence |= CThermo::pfValueKind;
    thermo->m_valueKind = CThermo::vkEmissivity;
    const ValueWithUnit emissivity = T2Stored(thermo, 0.95);
    EXPECT_EQ(0.95, emissivity.GetValue());
    EXPECT_EQ(CString("~E"), emissivity.GetUnit());
    EXPECT_EQ(0.95, Stored2T(thermo, RoundTrip(emissivity)));
    EXPECT_EQ(300.0, Stored2T(thermo, ValueWithUnit(300.0, "K")));
    EXPECT_EQ(0.0, ValueMin(thermo));
    EXPECT_EQ(1.0, ValueMax(thermo));
}

TEST(ValueWithUnit, RecordWithoutANumberIsAFormatError)
{
    for (const char* text : {"v\n{\n\tunit string {K}\n}\n", "v\n{\n\tvalue string {x}\n}\n", "v int {3}\n"})
    {
        CIStreamText in;
        in.OpenFromString(text, "t");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        bool failed = false;
        try
        {
            ValueWithUnit::Load(&in);
        }
        catch (CException* e)
        {
            e->Delete();
            failed = true;
        }
        EXPECT_TRUE(failed) << text;
    }
}

TEST(OnImageProfileDrawer, CurveLiesInTheBandItsEstimateCovers)
{
    COnImageProfileDrawer drawer;
    drawer.SetValuesScale(10, 20);
    drawer.SetZoom(2);
    drawer.SetProfileSegment(POINT{100, 200}, POINT{300, 200});
    const int band = drawer.GetBandHeight();
    EXPECT_EQ(2 * COnImageProfileDrawer::kBandHeight, band);
    // Left of a segment walking right is up on the screen; values beyond the scale are clamped.
    EXPECT_EQ(200, drawer.CurvePoint(0, 10).y);
    EXPECT_EQ(200 - band / 2, drawer.CurvePoint(0.5, 15).y);
    EXPECT_EQ(200, drawer.CurvePoint(0.5, 15).x);
    EXPECT_EQ(200 - band, drawer.CurvePoint(1, 99).y);
    EXPECT_EQ(200, drawer.CurvePoint(1, -99).y);
    CRect estimate;
    drawer.EstimatePaintRect(estimate);
    EXPECT_LE(estimate.top, 200 - band);
    EXPECT_GE(estimate.bottom, 201);
    EXPECT_LE(estimate.left, 100);
    EXPECT_GE(estimate.right, 301);

    // A segment walking up has its band to the left; an empty scale draws on the segment.
    drawer.SetProfileSegment(POINT{50, 300}, POINT{50, 100});
    EXPECT_EQ(CPoint(50 - band, 200), CPoint(drawer.CurvePoint(0.5, 20)));
    drawer.SetValuesScale(5, 5);
    EXPECT_EQ(CPoint(50, 200), CPoint(drawer.CurvePoint(0.5, 20)));
    drawer.SetZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(COnImageProfileDrawer::kBandHeight, drawer.GetBandHeight());
}
} // namespace quarnet
