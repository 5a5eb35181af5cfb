/*
 * Checks integer scaling and the rectangle, point and size classes against results worked out by
 * hand. Two tests walk tables, so a new case is one more row. The last test drives a single
 * rectangle through a chain of changes in which each expected value builds on the one before, so
 * its steps cannot be reordered or dropped singly.
 */
#include "win/Geometry.h"

#include <gtest/gtest.h>

namespace
{
TEST(MulDivTest, RoundsHalvesAwayFromZeroAndFlagsFailures)
{
    struct Case
    {
        int number, numerator, denominator, want;
    };
    // A want of -1 marks failure, for a zero denominator as well as for a result outside 32 bits.
    // 0x40000000 * 4 / 2 is 2^31, one more than an int holds, while its negative twin is exactly
    // INT32_MIN and still fits.
    const Case cases[] = {
        {10, 1, 4, 3},          // 2.5 rounds up
        {-10, 1, 4, -3},        // -2.5 rounds away from zero
        {10, -1, 4, -3},        // sign from the numerator
        {10, 1, -4, -3},        // sign from the denominator
        {-10, -1, -4, -3},      // three negatives
        {9, 1, 4, 2},           // 2.25 rounds down
        {11, 1, 4, 3},          // 2.75 rounds up
        {7, 1, 3, 2},           // 2.33
        {96, 72, 96, 72},       // exact
        {0x40000000, 4, 2, -1}, // 2^31 does not fit
        {-0x40000000, 4, 2, INT32_MIN},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, // the product needs 62 bits
        {5, 3, 0, -1},                                    // no denominator
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.want)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(CRectTest, CombinesRectanglesAsTheFrameworkDoes)
{
    struct Case
    {
        CRect a, b;
        BOOL intersects;
        CRect intersection;
        CRect unionRect;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, TRUE, {5, 5, 10, 10}, {0, 0, 20, 20}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}}, // edges touch only
        {{0, 0, 10, 10}, {2, 2, 2, 8}, FALSE, {0, 0, 0, 0}, {0, 0, 10, 10}},    // empty b is ignored by union
        {{3, 3, 3, 3}, {1, 1, 1, 1}, FALSE, {0, 0, 0, 0}, {0, 0, 0, 0}},        // both empty
    };
    for (const auto& c : cases)
    {
        // Filled with junk first, so a failed intersection must overwrite the target with zeros
        // and not just leave it alone.
        CRect r(99, 99, 99, 99);
        EXPECT_EQ(r.IntersectRect(&c.a, &c.b), c.intersects);
        EXPECT_EQ(r, c.intersection);
        EXPECT_EQ(c.a & c.b, c.intersection);
        EXPECT_EQ(c.a | c.b, c.unionRect);
    }
}

TEST(CRectTest, MeasuresMovesAndTestsPoints)
{
    // Left 10 lies past right 0 and top 20 past bottom 5, so the rectangle counts as empty until
    // NormalizeRect swaps each pair.
    CRect r(10, 20, 0, 5);
    EXPECT_TRUE(r.IsRectEmpty());
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(0, 5, 10, 20));
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 15);
    EXPECT_EQ(r.Size(), CSize(10, 15));
    EXPECT_EQ(r.TopLeft(), CPoint(0, 5));
    EXPECT_EQ(r.BottomRight(), CPoint(10, 20));
    // The middle of 5 and 20 is 12.5, cut to 12.
    EXPECT_EQ(r.CenterPoint(), CPoint(5, 12));

    // The right and bottom edges are outside.
    EXPECT_TRUE(r.PtInRect(CPoint(0, 5)));
    EXPECT_TRUE(r.PtInRect(CPoint(9, 19)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 19)));
    EXPECT_FALSE(r.PtInRect(CPoint(9, 20)));

    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(-1, 3, 11, 22));
    // The four amounts belong to left, top, right and bottom in that order: -1 + 1, 3 + 2, 11 - 3,
    // 22 - 4.
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(0, 5, 8, 18));
    r.OffsetRect(CPoint(2, -5));
    EXPECT_EQ(r, CRect(2, 0, 10, 13));
    r.MoveToXY(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 8, 13));
    EXPECT_EQ(r + CSize(1, 1), CRect(1, 1, 9, 14));
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 3), CSize(3, 2));
    EXPECT_EQ(CPoint(5, 5) + CSize(1, 2), CPoint(6, 7));
    // MAKELONG packs x into the low 16 bits, so the sign of -3 must be extended on unpacking or x
    // would come out as 65533.
    EXPECT_EQ(CPoint(MAKELONG(-3, 7)), CPoint(-3, 7));
}
} // namespace
