// Regions and LineDDA: the documented rasterisation rule, pinned by tables.
#include "gdi/Region.h"
#include "gdi/Gdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Pins down which pixels a region holds and which points LineDDA visits, by comparing results with
// tables or with a second way to reach the same region. Most tests work on HRGN handles, which
// BandsOf turns into Band values that a table can spell out. The tests for rectangle lists and
// clipped shapes use the Region class directly and take Region::Combine as their reference.
// Coordinates are half-open throughout: left and top belong to a shape, right and bottom do not.
// Handles are deleted by the test that made them.
struct Band
{
    int top;
    int bottom;
    // Left and right edges in turn, so {1, 8, 12, 19} means pixels 1 to 7 and 12 to 18.
    std::vector<int> spans;
    bool operator==(const Band& o) const { return top == o.top && bottom == o.bottom && spans == o.spans; }
};

// The bands of a region handle, read back through GetRegionData.
std::vector<Band> BandsOf(HRGN rgn)
{
    // The first call, without a buffer, gives the size to allocate and the second fills it. The
    // handle must be live: a deleted one reports size 0, which leaves no header to read. An empty
    // region has a header with a count of 0 and gives no bands.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(size, GetRegionData(rgn, size, data));
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    std::vector<Band> bands;
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
    {
        const RECT& r = rects[i];
        // Relies on the rectangles of one band standing next to each other, so a new top starts a
        // new band.
        if (bands.empty() || bands.back().top != r.top)
            bands.push_back(Band{r.top, r.bottom, {}});
        // Rectangles that share a top must share their bottom too, or the list is not made of
        // bands.
        EXPECT_EQ(bands.back().bottom, r.bottom);
        bands.back().spans.push_back(r.left);
        bands.back().spans.push_back(r.right);
    }
    return bands;
}

// Lets a failed comparison print bands in readable form, for example [3,5: 2 7].
std::ostream& operator<<(std::ostream& os, const Band& b)
{
    os << "[" << b.top << "," << b.bottom << ":";
    for (int x : b.spans)
        os << " " << x;
    return os << "]";
}

// The edges cross each other, so the middle is wound twice: ALTERNATE leaves it open while WINDING
// fills it.
const POINT kStar[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};

struct ShapeCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The caller
    // owns the handle returned.
    HRGN (*make)();
    std::vector<Band> bands;
};

TEST(Region, ShapesFollowTheDocumentedRule)
{
    // The tables agree with testing pixel centres. At row 2 of the star, y is 2.5 and the edges
    // lie at about 9.2 and 10.8, which takes in centres 9.5 and 10.5: span 9 to 11. At row 1 they
    // lie at about 9.53 and 10.47 with no centre between them, so the star starts at row 2. Row 11
    // is absent under ALTERNATE for the same reason: its left arm runs from 6.0 to about 6.4.
    const ShapeCase cases[] = {
        {"rectangle", [] { return CreateRectRgn(2, 3, 7, 5); }, {{3, 5, {2, 7}}}},
        {"rectangle given backwards", [] { return CreateRectRgn(7, 5, 2, 3); }, {{3, 5, {2, 7}}}},
        {"empty rectangle", [] { return CreateRectRgn(2, 3, 2, 9); }, {}},
        {"ellipse 10x6",
         [] { return CreateEllipticRgn(0, 0, 10, 6); },
         {{0, 1, {2, 8}}, {1, 2, {1, 9}}, {2, 4, {0, 10}}, {4, 5, {1, 9}}, {5, 6, {2, 8}}}},
        {"circle 5x5", [] { return CreateEllipticRgn(0, 0, 5, 5); }, {{0, 1, {1, 4}}, {1, 4, {0, 5}}, {4, 5, {1, 4}}}},
        {"ellipse 1x1", [] { return CreateEllipticRgn(0, 0, 1, 1); }, {{0, 1, {0, 1}}}},
        {"star, alternate",
         [] { return CreatePolygonRgn(kStar, 5, ALTERNATE); },
         {{2, 5, {9, 11}},
          {5, 7, {8, 12}},
          {7, 8, {1, 8, 12, 19}},
          {8, 9, {2, 7, 13, 18}},
          {9, 10, {3, 7, 13, 17}},
          {10, 11, {5, 7, 13, 15}},
          {12, 13, {6, 7, 13, 14}},
          {13, 14, {6, 9, 11, 14}},
          {14, 15, {5, 15}},
          {15, 16, {5, 9, 11, 15}},
          {16, 17, {5, 7, 13, 15}},
          {17, 18, {4, 6, 14, 16}},
          {18, 19, {4, 5, 15, 16}}}},
        {"star, winding",
         [] { return CreatePolygonRgn(kStar, 5, WINDING); },
         {{2, 5, {9, 11}},
          {5, 7, {8, 12}},
          {7, 8, {1, 19}},
          {8, 9, {2, 18}},
          {9, 10, {3, 17}},
          {10, 11, {5, 15}},
          {11, 14, {6, 14}},
          {14, 15, {5, 15}},
          {15, 16, {5, 9, 11, 15}},
          {16, 17, {5, 7, 13, 15}},
          {17, 18, {4, 6, 14, 16}},
          {18, 19, {4, 5, 15, 16}}}},
        {"rectangular polygon equals the rectangle",
         []
         {
             // Points name pixel corners, not pixels, so the corner (7, 5) gives the same excluded
             // right and bottom edges as in CreateRectRgn.
             const POINT p[] = {{2, 3}, {7, 3}, {7, 5}, {2, 5}};
             return CreatePolygonRgn(p, 4, ALTERNATE);
         },
         {{3, 5, {2, 7}}}},
        {"two points make no polygon",
         []
         {
             const POINT p[] = {{0, 0}, {5, 5}};
             return CreatePolygonRgn(p, 2, ALTERNATE);
         },
         {}},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HRGN rgn = c.make();
        // An empty shape still yields a handle, as with two points or a rectangle of no width.
        // Null is kept for refused input.
        ASSERT_NE(rgn, nullptr);
        EXPECT_EQ(BandsOf(rgn), c.bands);
        DeleteObject(rgn);
    }
}

TEST(Region, PolygonsSharingAnEdgeShareNoPixel)
{
    // Two triangles splitting a square along its diagonal: together they cover it exactly once.
    const POINT a[] = {{0, 0}, {9, 0}, {0, 7}};
    // The centre of pixel (4, 3) is (4.5, 3.5), exactly on the diagonal since 4.5/9 + 3.5/7 = 1.
    // The rule for ties must give it to one triangle and not to both.
    const POINT b[] = {{9, 0}, {9, 7}, {0, 7}};
    HRGN ra = CreatePolygonRgn(a, 3, ALTERNATE);
    HRGN rb = CreatePolygonRgn(b, 3, ALTERNATE);
    // CombineRgn writes into an existing region, so an empty one is made first.
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    // An empty intersection shows that no pixel is held twice; the union equal to the square shows
    // that none is missed.
    EXPECT_EQ(CombineRgn(both, ra, rb, RGN_AND), NULLREGION);
    CombineRgn(both, ra, rb, RGN_OR);
    HRGN square = CreateRectRgn(0, 0, 9, 7);
    EXPECT_TRUE(EqualRgn(both, square));
    for (HRGN r : {ra, rb, both, square})
        DeleteObject(r);
}

TEST(Region, CombineModes)
{
    // The two rectangles overlap in (3, 2) to (6, 4), which is why the results change at rows 2
    // and 4.
    HRGN a = CreateRectRgn(0, 0, 6, 4);
    HRGN b = CreateRectRgn(3, 2, 9, 6);
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    const struct
    {
        int mode;
        // The complexity CombineRgn returns: SIMPLEREGION for a single rectangle, COMPLEXREGION
        // for more.
        int kind;
        std::vector<Band> bands;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {{2, 4, {3, 6}}}},
        {RGN_OR, COMPLEXREGION, {{0, 2, {0, 6}}, {2, 4, {0, 9}}, {4, 6, {3, 9}}}},
        {RGN_XOR, COMPLEXREGION, {{0, 2, {0, 6}}, {2, 4, {0, 3, 6, 9}}, {4, 6, {3, 9}}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 2, {0, 6}}, {2, 4, {0, 3}}}},
        {RGN_COPY, SIMPLEREGION, {{0, 4, {0, 6}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The same destination serves all modes, so each call must replace what the previous one
        // left.
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind);
        EXPECT_EQ(BandsOf(d), c.bands);
    }
    // RGN_OR needs both sources, and 99 is not a combine mode. Both mistakes are reported as
    // ERROR.
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(d, a, b, 99), ERROR);
    for (HRGN r : {a, b, d})
        DeleteObject(r);
}

TEST(Region, EdgesAndQueries)
{
    HRGN r = CreateRectRgn(2, 3, 7, 5);
    EXPECT_TRUE(PtInRegion(r, 2, 3));
    EXPECT_TRUE(PtInRegion(r, 6, 4));
    EXPECT_FALSE(PtInRegion(r, 7, 4)); // right edge excluded
    EXPECT_FALSE(PtInRegion(r, 6, 5)); // bottom edge excluded
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 7);
    const RECT touching{7, 0, 9, 9};
    const RECT overlapping{6, 4, 9, 9};
    // The first rectangle starts at x = 7, the excluded edge, and shares no pixel with the region.
    // The second shares just pixel (6, 4).
    EXPECT_FALSE(RectInRegion(r, &touching));
    EXPECT_TRUE(RectInRegion(r, &overlapping));
    // The region moves to (12, 0) to (17, 2), so (12, 0) becomes its top left pixel.
    EXPECT_EQ(OffsetRgn(r, 10, -3), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(r, 12, 0));
    DeleteObject(r);
}

TEST(Region, RegionDataRoundTripsAndRefusesShortBuffers)
{
    HRGN star = CreatePolygonRgn(kStar, 5, ALTERNATE);
    const DWORD size = GetRegionData(star, 0, nullptr);
    ASSERT_GT(size, sizeof(RGNDATAHEADER));
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    // One byte too few gives 0 rather than a shortened list.
    EXPECT_EQ(GetRegionData(star, size - 1, data), 0u);
    ASSERT_EQ(GetRegionData(star, size, data), size);
    EXPECT_EQ(data->rdh.dwSize, sizeof(RGNDATAHEADER));
    EXPECT_EQ(data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
    EXPECT_EQ(data->rdh.nRgnSize, data->rdh.nCount * sizeof(RECT));
    // The bounds are those of the pixels held, not of the points: the star's points span 0 to 20
    // across and start at row 0, yet its first pixels are in column 1 and row 2.
    EXPECT_EQ(data->rdh.rcBound.left, 1);
    EXPECT_EQ(data->rdh.rcBound.top, 2);
    EXPECT_EQ(data->rdh.rcBound.right, 19);
    EXPECT_EQ(data->rdh.rcBound.bottom, 19);

    HRGN copy = ExtCreateRegion(nullptr, size, data);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(EqualRgn(star, copy));

    // A header claiming more rectangles than the block holds is refused.
    data->rdh.nCount = 0x10000000;
    // With 16 bytes to a RECT, 0x10000000 rectangles need 2^32 bytes, which wraps to 0 in 32 bits.
    // A size check must not be fooled by that product.
    EXPECT_EQ(ExtCreateRegion(nullptr, size, data), nullptr);
    DeleteObject(star);
    DeleteObject(copy);
}

// Rectangles given in band order are taken as they are; any other list goes through the union
// sweep. Both must give the union of the rectangles, merged as a region keeps it.
TEST(Region, RectangleListsGiveTheirUnionInAnyOrder)
{
    using quarnet::gdi::Region;
    const std::vector<std::vector<RECT>> lists = {
        {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 2, 2}, {4, 1, 6, 2}}, // bands one row high, equal rows merge
        {{0, 0, 2, 1}, {2, 0, 6, 1}},                             // touching spans become one
        {{0, 0, 3, 1}, {1, 0, 5, 1}},                             // overlapping spans
        {{0, 3, 2, 4}, {0, 0, 2, 1}},                             // rows out of order
        {{0, 0, 4, 2}, {1, 1, 2, 3}},                             // a rectangle across two bands
        {{4, 0, 6, 1}, {0, 0, 2, 1}},                             // spans out of order
        {{0, 0, 2, 1}, {5, 5, 5, 9}, {0, 2, 2, 3}},               // an empty rectangle is ignored
        {{6, 0, 2, 1}, {0, 2, 2, 3}},                             // an unnormalised one is normalised
        {{0, 0, 2, 2}, {0, 2, 2, 4}, {3, 4, 5, 5}},               // equal bands meeting merge
        {{0, 0, 2, 2}, {4, 1, 6, 3}},                             // bands overlapping in rows
        {{0, 0, 2, 1}, {4, 0, 1 << 28, 1}, {0, 1, 2, 1 << 28}},   // edges beyond the limit are clamped
    };
    for (size_t i = 0; i < lists.size(); ++i)
    {
        const std::vector<RECT>& list = lists[i];
        // The reference starts empty and takes in one rectangle at a time, so it does not depend
        // on the order or shape of the list.
        Region expected;
        for (const RECT& r : list)
            expected = Region::Combine(expected, Region::FromRect(r), Region::Op::Or);
        EXPECT_TRUE(Region::FromRects(list.data(), list.size()) == expected) << "list " << i;
    }
}

TEST(Region, HostileShapesFailCleanly)
{
    // Taller than any picture: refused instead of allocating millions of bands.
    const POINT tall[] = {{0, 0}, {100, 100000000}, {0, 100000000}};
    EXPECT_EQ(CreatePolygonRgn(tall, 3, ALTERNATE), nullptr);
    EXPECT_EQ(CreateEllipticRgn(0, 0, 10, 100000000), nullptr);
    // The fill mode 7 is neither ALTERNATE nor WINDING.
    EXPECT_EQ(CreatePolygonRgn(kStar, 5, 7), nullptr);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 5, ALTERNATE), nullptr);
    // Coordinates beyond the limit are clamped, not overflowed.
    HRGN huge = CreateRectRgn(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    RECT box;
    GetRgnBox(huge, &box);
    EXPECT_EQ(box.right, quarnet::gdi::Region::kMaxCoordinate);
    DeleteObject(huge);
    // Stale and foreign handles.
    HRGN gone = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(gone);
    // A deleted handle must fail through the return value of each call, even where it is also the
    // destination.
    EXPECT_FALSE(PtInRegion(gone, 0, 0));
    EXPECT_EQ(GetRegionData(gone, 0, nullptr), 0u);
    EXPECT_EQ(CombineRgn(gone, gone, gone, RGN_OR), ERROR);
    // A live handle of another kind, here a brush, must not be read as a region.
    EXPECT_FALSE(PtInRegion(reinterpret_cast<HRGN>(GetStockObject(WHITE_BRUSH)), 0, 0));
}

TEST(Region, ClippedShapesHoldThePixelsOfTheCutWholeShape)
{
    using quarnet::gdi::Region;
    // An arch with a notch from (2, 2) to (4, 4), all of its edges upright or level. The slanted
    // shape adds negative coordinates and sloping edges.
    const POINT zigzag[] = {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
    const POINT slanted[] = {{-7, -3}, {31, 5}, {12, 40}, {3, 11}, {-2, 29}};
    const RECT clips[] = {{0, 0, 20, 20}, {3, 2, 9, 7},     {-50, -50, 50, 50},
                          {5, 1, 6, 2},   {40, 40, 60, 60}, {9, 3, 2, 12} /* not normalised */,
                          {0, 0, 0, 0}};
    for (const RECT& clip : clips)
    {
        SCOPED_TRACE(testing::Message() << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom);
        // FromRect puts swapped edges in order, so {9, 3, 2, 12} cuts as (2, 3) to (9, 12). The
        // clipped builders must read the clip the same way.
        const Region cut = Region::FromRect(clip);
        for (int fill : {ALTERNATE, WINDING})
        {
            // Building the whole shape and then cutting it is the reference; clipping early may
            // save work but must not move a pixel.
            EXPECT_EQ(Region::FromPolygonClipped(kStar, 5, fill, clip),
                      Region::Combine(Region::FromPolygon(kStar, 5, fill), cut, Region::Op::And));
            EXPECT_EQ(Region::FromPolygonClipped(slanted, 5, fill, clip),
                      Region::Combine(Region::FromPolygon(slanted, 5, fill), cut, Region::Op::And));
        }
        EXPECT_EQ(Region::FromPolygonClipped(zigzag, 8, ALTERNATE, clip),
                  Region::Combine(Region::FromPolygon(zigzag, 8, ALTERNATE), cut, Region::Op::And));
        for (const RECT& e : {RECT{1, 0, 9, 5}, RECT{3, -1, 8, 4}, RECT{-10, -6, 30, 17}, RECT{4, 4, 5, 5}})
            EXPECT_EQ(Region::FromEllipseClipped(e.left, e.top, e.right, e.bottom, clip),
                      Region::Combine(Region::FromEllipse(e.left, e.top, e.right, e.bottom), cut, Region::Op::And));
    }
    // Only the rows of the clip are walked: a shape far taller than the row limit gives the
    // pixels it has inside the clip.
    const POINT tall[] = {{-5, -100000000}, {2, -100000000}, {2, 100000000}, {-5, 100000000}};
    // Starts as false, so the true checked below must have been set by the call.
    bool ok = false;
    const Region inside = Region::FromPolygonClipped(tall, 4, ALTERNATE, RECT{0, 0, 4, 3}, &ok);
    EXPECT_TRUE(ok);
    // Columns -5 to 2 cut by the clip's 0 to 4 leave 0 to 2, over the clip's three rows.
    EXPECT_EQ(inside, Region::FromRect(0, 0, 2, 3));
    Region::FromPolygon(tall, 4, ALTERNATE, &ok);
    EXPECT_FALSE(ok); // whole, it stays refused
    // The circle is centred on (0, 0) with a radius of 100 million, so it covers the whole clip.
    EXPECT_EQ(Region::FromEllipseClipped(-100000000, -100000000, 100000000, 100000000, RECT{0, 0, 5, 5}, &ok),
              Region::FromRect(0, 0, 5, 5));
    EXPECT_TRUE(ok);
}

void CALLBACK Collect(int x, int y, LPARAM data)
{
    // The LPARAM carries the address of the caller's vector, which must outlive the LineDDA call.
    reinterpret_cast<std::vector<POINT>*>(data)->push_back(POINT{x, y});
}

TEST(LineDDA, SegmentsIncludeTheStartAndExcludeTheEnd)
{
    // From (0, 0) to (4, 1), y at x = 2 is exactly 0.5 and rounds to 1, away from the start.
    // Walked from (4, 1), the same half rounds to 0, so the two directions visit different points.
    const struct
    {
        POINT a, b;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {{2, 0}, {2, 2}, {{2, 0}, {2, 1}}},
        {{0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}}, // halves round away from the start
        {{4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}}}, // the same segment backwards
        {{0, 0}, {-3, -2}, {{0, 0}, {-1, -1}, {-2, -1}}},
        {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        {{5, 5}, {5, 5}, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<POINT> got;
        // A segment whose ends coincide still succeeds; it just never calls back.
        ASSERT_TRUE(LineDDA(c.a.x, c.a.y, c.b.x, c.b.y, Collect, reinterpret_cast<LPARAM>(&got)));
        // Pairs can be compared and printed by the test library without helpers for POINT.
        std::vector<std::pair<int, int>> pairs;
        for (const POINT& p : got)
            pairs.emplace_back(p.x, p.y);
        EXPECT_EQ(pairs, c.points) << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ")";
    }
    EXPECT_FALSE(LineDDA(0, 0, 1, 1, nullptr, 0));
}

} // namespace
