/*
 * Checks the plane geometry in doubles: distances and nearest points, sides and intersections,
 * rounding to pixels, and angles. The expected values come from simple figures such as 3-4-5
 * triangles and axis-parallel lines, so they can be worked out by hand.
 */
#include "basalt/Geo.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(Geo, DistancesAndNearestPoints)
{
    const CGeoSegment s({0, 0}, {10, 0});
    struct Case
    {
        CGeoPoint p;
        double distance;
        CGeoPoint nearest;
    };
    // Beyond an end the distance runs to that end point: from (-3, 4) to (0, 0) it is 5, not the 4
    // to the extended line.
    const Case cases[] = {
        {{5, 5}, 5, {5, 0}},    // over the middle
        {{-3, 4}, 5, {0, 0}},   // beyond the start: the end point
        {{13, -4}, 5, {10, 0}}, // beyond the end
        {{7, 0}, 0, {7, 0}},    // on the segment
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.distance, Distance(c.p, s)) << c.p.x;
        EXPECT_EQ(c.nearest, TheNearestPoint(s, c.p)) << c.p.x;
    }
    // A segment of one point is that point.
    EXPECT_DOUBLE_EQ(5, Distance(CGeoPoint(3, 4), CGeoSegment({0, 0}, {0, 0})));
    // Sigma is the position along the segment as a fraction, 2.5 / 10; the height of 7 has no
    // effect.
    EXPECT_DOUBLE_EQ(0.25, s.Sigma({2.5, 7}));
}

TEST(Geo, SidesIntersectionsAndRounding)
{
    const CGeoRightLine line({0, 0}, {10, 0});
    EXPECT_EQ(0, line.Side({4, 0}));
    EXPECT_EQ(-line.Side({4, 1}), line.Side({4, -1}));
    // Without this, a Side that always gave 0 would pass the check above.
    EXPECT_NE(0, line.Side({4, 1}));

    const CGeoRect rect(0, 0, 10, 10);
    EXPECT_TRUE(Intersect(CGeoSegment({-5, 5}, {15, 5}), rect)) << "crossing";
    EXPECT_TRUE(Intersect(CGeoSegment({2, 2}, {3, 3}), rect)) << "inside";
    EXPECT_TRUE(Intersect(CGeoSegment({-5, 10}, {15, 10}), rect)) << "along an edge";
    EXPECT_FALSE(Intersect(CGeoSegment({11, 0}, {20, 10}), rect));
    EXPECT_TRUE(Intersect(CGeoSegment({0, 0}, {4, 4}), CGeoSegment({0, 4}, {4, 0})));
    // The extended lines meet at (2, 2), but the first segment ends at (1, 1).
    EXPECT_FALSE(Intersect(CGeoSegment({0, 0}, {1, 1}), CGeoSegment({2, 2}, {3, 1})));

    EXPECT_EQ(CPoint(3, -3), CGeoPoint(2.5, -2.5).Round()) << "halves away from zero";
    EXPECT_EQ(CPoint(2, -3), CGeoPoint(2.5, -2.5).Floor());
    EXPECT_EQ(CRect(3, 1, 7, 4), CenterRectH(5, 1, CSize(4, 3)));
    EXPECT_EQ(CRect(1, 4, 5, 7), CenterRectV(1, 5, CSize(4, 3)));
}

TEST(Geo, AnglesTurnAndFoldIntoTheFirstQuadrant)
{
    EXPECT_NEAR(90, CGeoAngle(CGeoPoint(0, 0), CGeoPoint(0, 5)).GetValueD(), 1e-12);
    CGeoAngle a = CGeoAngle::FromDegrees(30);
    a += CGeoAngle::FromDegrees(45);
    EXPECT_NEAR(75, a.GetValueD(), 1e-9);
    CGeoAngle b = CGeoAngle::FromDegrees(-120);
    b.MapToFirstQuadrant();
    EXPECT_NEAR(60, b.GetValueD(), 1e-9);
    EXPECT_NEAR(-90, CGeoAngle::FromDegrees(10) - CGeoAngle::FromDegrees(100), 1e-9);
    // The offset point lies on the perpendicular through the middle.
    const CGeoSegment s({0, 0}, {10, 0});
    // The side of the segment is left open, hence the absolute value below.
    const CGeoPoint p = s.CenterPerpendicular(4);
    EXPECT_DOUBLE_EQ(5, p.x);
    EXPECT_DOUBLE_EQ(4, std::fabs(p.y));
}
