// The coordinate system: the unit list, calibration by one or two segments, by pixel size and
// back to pixels, refusal of degenerate input, and change listeners.
#include "basalt/CoordinateSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarnet;

namespace
{
using CS = CCoordinateSystem;

// Checks one point and the pixel area. With scales 0.5 and 1, the point (10, 10) has to become (5,
// 10) and one pixel has to cover 0.5.
void ExpectScale(const CCoordinateSystem& system, double sx, double sy)
{
    const CGeoPoint p = system.TPO2World(CGeoPoint(10, 10));
    EXPECT_NEAR(p.x, 10 * sx, 1e-9);
    EXPECT_NEAR(p.y, 10 * sy, 1e-9);
    EXPECT_NEAR(system.OnePixelArea(), sx * sy, 1e-9);
}

// The two segments are 100 and 40 pixels long, so real lengths of 50 and 40 mean 0.5 per pixel in
// x and 1 in y.
const CGeoSegment kHorizontal(CGeoPoint(0, 0), CGeoPoint(100, 0));
const CGeoSegment kVertical(CGeoPoint(10, 0), CGeoPoint(10, 40));
} // namespace

TEST(CoordinateSystem, TheUnitListHasTextsMetresAndUsability)
{
    struct Case
    {
        int index;
        const char* shortText;
        const char* name;
        double metres;
    };
    // A pixel has no length in metres, which is why its entry is 0 and it is the one unit that
    // isn't usable. The micrometre text is UTF-8.
    const Case cases[] = {
        {CS::unitPixel, "px", "Pixels", 0},          {CS::unitMicrometer, "\xC2\xB5m", "Micrometers", 1e-6},
        {CS::unitMillimeter, "mm", "Millimeters", 1e-3}, {CS::unitCentimeter, "cm", "Centimeters", 0.01},
        {CS::unitMeter, "m", "Meters", 1},           {CS::unitKilometer, "km", "Kilometers", 1000},
        {CS::unitInch, "in", "Inches", 0.0254},      {CS::unitFoot, "ft", "Feet", 0.3048},
        {CS::unitYard, "yd", "Yards", 0.9144},       {CS::unitMile, "mi", "Miles", 1609.344},
    };
    CCoordinateSystem system;
    ASSERT_EQ(system.GetUnitCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases)
    {
        const CUnit unit = system.GetUnit(c.index);
        EXPECT_EQ(unit.GetText(0), c.shortText) << c.index;
        EXPECT_EQ(unit.GetText(1), c.name) << c.index;
        EXPECT_DOUBLE_EQ(unit.GetLengthInMeters(), c.metres) << c.index;
        EXPECT_EQ(unit.IsUsable(), c.index != CS::unitPixel) << c.index;
        EXPECT_EQ(system.GetUnitIndex(unit), c.index);
    }
    // An index outside the list gives -1. As an argument of GetUnit, though, -1 asks for the unit
    // now in force.
    EXPECT_EQ(system.GetUnitIndex(99), -1);
    EXPECT_EQ(system.GetUnitIndex(-2), -1);

    // At start: pixels, one unit per pixel, the metre selected for calibrations.
    EXPECT_EQ(system.GetUnit(-1), system.GetUnit(CS::unitPixel));
    EXPECT_EQ(CUnit(), system.GetUnit(CS::unitPixel));
    EXPECT_EQ(system.GetSelectedUnit(), system.GetUnit(CS::unitMeter));
    EXPECT_FALSE(system.IsCalibrated());
    ExpectScale(system, 1, 1);
}

TEST(CoordinateSystem, CalibrationsSetScalesUnitAndSelectedUnit)
{
    CCoordinateSystem system;

    // One segment of 50 pixels standing for 100 mm: 2 mm per pixel along both axes.
    ASSERT_TRUE(system.SetCoordinateSystem(CGeoSegment(CGeoPoint(0, 0), CGeoPoint(30, 40)), 100, CS::unitMillimeter));
    ExpectScale(system, 2, 2);
    EXPECT_EQ(system.GetUnit(-1).GetText(0), "mm");
    EXPECT_EQ(system.GetSelectedUnit(), system.GetUnit(CS::unitMillimeter));
    EXPECT_TRUE(system.IsCalibrated());

    // Two axis rulers, in either order: x from the horizontal one, y from the vertical one.
    ASSERT_TRUE(system.SetCoordinateSystem(kHorizontal, 50, kVertical, 40, CS::unitCentimeter));
    ExpectScale(system, 0.5, 1);
    ASSERT_TRUE(system.SetCoordinateSystem(kVertical, 40, kHorizontal, 50, CS::unitCentimeter));
    ExpectScale(system, 0.5, 1);
    EXPECT_EQ(system.GetUnit(-1).GetText(0), "cm");

    // Two slanted segments whose true lengths agree with pixels 0.5 wide and 1 high.
    const CGeoSegment a(CGeoPoint(0, 0), CGeoPoint(30, 40)), b(CGeoPoint(5, 5), CGeoPoint(85, 15));
    // Each segment gives one equation, length² = (sx·dx)² + (sy·dy)². For a that is hypot(30 ·
    // 0.5, 40 · 1) and for b hypot(80 · 0.5, 10 · 1), and the two together have the single
    // positive solution sx = 0.5, sy = 1.
    ASSERT_TRUE(system.SetCoordinateSystem(a, std::hypot(15.0, 40.0), b, std::hypot(40.0, 10.0), CS::unitInch));
    ExpectScale(system, 0.5, 1);

    // A pixel size of 0.25 x 0.5 cm.
    ASSERT_TRUE(system.SetCoordinateSystem(0.25, 0.5, CS::unitCentimeter));
    ExpectScale(system, 0.25, 0.5);

    // Back to pixels; the unit chosen last stays selected.
    system.SetAutoCoordinateSystem(0);
    EXPECT_EQ(system.GetUnit(-1), system.GetUnit(CS::unitPixel));
    EXPECT_EQ(system.GetSelectedUnit(), system.GetUnit(CS::unitCentimeter));
    ExpectScale(system, 1, 1);
}

TEST(CoordinateSystem, DegenerateCalibrationsAreRefusedAndChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With no length in pixels there is nothing to divide the real length by.
    const CGeoSegment point(CGeoPoint(5, 5), CGeoPoint(5, 5));
    const CGeoSegment notANumber(CGeoPoint(0, 0), CGeoPoint(nan, 3));
    const CGeoSegment farAway(CGeoPoint(0, 0), CGeoPoint(inf, 0));
    // Parallel to kHorizontal: with no height in either segment, the y scale drops out of both
    // equations.
    const CGeoSegment otherHorizontal(CGeoPoint(0, 20), CGeoPoint(60, 20));

    CCoordinateSystem system;
    // Starts from scales that differ from each other and from the default, so that a refused call
    // that had stored part of its input would show at the end.
    ASSERT_TRUE(system.SetCoordinateSystem(2, 3, CS::unitMillimeter));
    int calls = 0;
    // Subscribed after the valid calibration, so the count must stay at 0.
    system.Subscribe([&] { ++calls; });

    const auto one = [](CCoordinateSystem& s, const CGeoSegment& seg, double length, int unit)
    { return s.SetCoordinateSystem(seg, length, unit); };
    EXPECT_FALSE(one(system, point, 10, CS::unitMeter)) << "a segment of no length";
    EXPECT_FALSE(one(system, notANumber, 10, CS::unitMeter)) << "a segment of NaN";
    EXPECT_FALSE(one(system, farAway, 10, CS::unitMeter)) << "an infinite segment";
    for (double length : {0.0, -5.0, nan, inf})
        EXPECT_FALSE(one(system, kHorizontal, length, CS::unitMeter)) << length;
    // Pixels have no real length to calibrate with, and -1 and 99 aren't places in the unit list.
    for (int unit : {static_cast<int>(CS::unitPixel), -1, 99})
        EXPECT_FALSE(one(system, kHorizontal, 10, unit)) << "unit " << unit;
    EXPECT_FALSE(system.SetCoordinateSystem(kHorizontal, 10, point, 10, CS::unitMeter));
    EXPECT_FALSE(system.SetCoordinateSystem(kHorizontal, 10, kVertical, 0, CS::unitMeter));
    EXPECT_FALSE(system.SetCoordinateSystem(kHorizontal, 10, otherHorizontal, 10, CS::unitMeter))
        << "two parallel segments say nothing about y";
    EXPECT_FALSE(system.SetCoordinateSystem(kHorizontal, 10, kVertical, 10, CS::unitPixel));
    // Each bad size is tried on either axis with a valid 1 on the other, so both arguments need
    // their own check.
    for (double size : {0.0, -1.0, nan, inf})
    {
        EXPECT_FALSE(system.SetCoordinateSystem(size, 1, CS::unitMeter)) << size;
        EXPECT_FALSE(system.SetCoordinateSystem(1, size, CS::unitMeter)) << size;
    }

    EXPECT_EQ(calls, 0);
    EXPECT_EQ(system.GetUnit(-1), system.GetUnit(CS::unitMillimeter));
    ExpectScale(system, 2, 3);
}

TEST(CoordinateSystem, ListenersHearEachChangeOnce)
{
    CCoordinateSystem system;
    int first = 0, second = 0;
    const int firstId = system.Subscribe([&] { ++first; });
    const int secondId = system.Subscribe([&] { ++second; });
    EXPECT_NE(firstId, secondId);

    ASSERT_TRUE(system.SetCoordinateSystem(kHorizontal, 50, CS::unitMeter));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The same calibration again changes nothing and is not told.
    ASSERT_TRUE(system.SetCoordinateSystem(kHorizontal, 50, CS::unitMeter));
    // Success and notification are separate: the repeated call returns true although nothing
    // changed.
    EXPECT_EQ(first, 1);
    system.SetAutoCoordinateSystem(0);
    EXPECT_EQ(first, 2);
    system.SetAutoCoordinateSystem(0);
    EXPECT_EQ(first, 2);

    system.Unsubscribe(secondId);
    ASSERT_TRUE(system.SetCoordinateSystem(1, 1, CS::unitFoot));
    EXPECT_EQ(first, 3);
    // Still 2: the second listener heard the first calibration and the return to pixels, but not
    // this one.
    EXPECT_EQ(second, 2);

    // A listener that unsubscribes itself and the other while it is called.
    int selfId = 0, afterwards = 0;
    // The lambda captures selfId by reference, since the id is known only after Subscribe returns.
    // The earlier listener is called for this change before the lambda takes it off, which brings
    // it to 4; the change after that reaches neither.
    selfId = system.Subscribe(
        [&]
        {
            system.Unsubscribe(selfId);
            system.Unsubscribe(firstId);
            ++afterwards;
        });
    ASSERT_TRUE(system.SetCoordinateSystem(2, 2, CS::unitFoot));
    ASSERT_TRUE(system.SetCoordinateSystem(3, 3, CS::unitFoot));
    EXPECT_EQ(afterwards, 1);
    EXPECT_EQ(first, 4) << "called before it was taken off";

    // A copy takes the calibration, not the listeners; assigning to a system tells its own.
    int copied = 0;
    CCoordinateSystem target;
    target.Subscribe([&] { ++copied; });
    CCoordinateSystem copy(system);
    ExpectScale(copy, 3, 3);
    ASSERT_TRUE(copy.SetCoordinateSystem(4, 4, CS::unitFoot));
    EXPECT_EQ(copied, 0);
    // The target goes from pixels to 3 feet per pixel, which is a change, so its own listener is
    // called once. The 4 x 4 calibration of the copy hasn't touched the source.
    target = system;
    EXPECT_EQ(copied, 1);
    ExpectScale(target, 3, 3);
}
