// Regions built pixel by pixel (also from several threads at once), their view form, border and
// pixel count.
#include "basalt/RegionBuilder.h"
#include "basalt/ImageTransform.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace quarnet;

using PixelSet = std::set<std::pair<int, int>>;

PixelSet PixelsOf(HRGN region)
{
    PixelSet pixels;
    for (const RECT& r : GetRegionRects(region))
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.insert({x, y});
    return pixels;
}

// A builder over `bounds` holding the pixels where (x * a + y * b) % m < k: runs of every length
// and gaps between them, finalized.
void AddStripes(CRegionBuilder& builder, const CRect& bounds, int a, int b, int m, int k)
{
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            if ((x * a + y * b) % m < k)
                builder.AddPixel(x, y);
    builder.Finalize();
}

// The drawing region a builder must give: each run's own view rectangle under the transform.
HRGN EachRunInTheView(const CRegionBuilder& builder, const ImageTransform& transform)
{
    std::vector<RECT> each;
    for (const RECT& run : builder.GetRuns())
        each.push_back(transform.ImageToView(run, ImageTransform::kMapAll));
    return CreateRegionFromRects(each);
}

TEST(RegionBuilder, PixelsAddedFromSeveralThreadsGiveExactlyTheirRegion)
{
    // Bounds 130 wide so that runs cross the 64-pixel words; a pattern of runs, single pixels and
    // pixels outside the bounds, added by four threads in interleaved order, each pixel twice.
    const CRect bounds(-5, 3, 125, 43);
    auto selected = [](int x, int y) { return ((x * 7 + y * 3) % 11 < 6) || (x >= 58 && x < 70) || x == y; };
    PixelSet expected;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            if (selected(x, y))
                expected.insert({x, y});

    CRegionBuilder builder(bounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int pass = 0; pass < 2; ++pass)
                    for (int y = bounds.top - 2; y < bounds.bottom + 2; ++y)
                        for (int x = bounds.left - 3 + t; x < bounds.right + 3; x += 4)
                            if (selected(x, y))
                                builder.AddPixel(x, y);
            });
    for (auto& t : threads)
        t.join();
    builder.Finalize();

    EXPECT_EQ(builder.GetPixelCount(), expected.size());
    HRGN region = builder.CreateRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(PixelsOf(region), expected);
    EXPECT_EQ(GetRegionPixelCount(region), static_cast<int64_t>(expected.size()));
    // Runs are single rows, left to right.
    for (const RECT& run : builder.GetRuns())
        EXPECT_EQ(run.bottom - run.top, 1);
    DeleteObject(region);
}

TEST(RegionBuilder, RunsOfMaskBytesGiveTheirSelectedPixels)
{
    // Each row answered as one run of bytes that starts left of the bounds and ends right of them,
    // so it is cut on both sides and crosses word boundaries at odd offsets; rows added by two
    // threads, some twice. Bytes other than 0 and 1 count as selected.
    const CRect bounds(-5, 0, 150, 20);
    auto selected = [](int x, int y) { return ((x * 5 + y * 7) % 13 < 5) || (x >= 60 && x < 130 && y % 3 == 0); };
    PixelSet expected;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            if (selected(x, y))
                expected.insert({x, y});

    CRegionBuilder builder(bounds);
    auto addRows = [&](int first)
    {
        for (int y = first - 1; y <= bounds.bottom; y += 2)
        {
            const int x0 = bounds.left - 9 + y % 4;
            std::vector<uint8_t> bytes;
            for (int x = x0; x < bounds.right + 11; ++x)
                bytes.push_back(selected(x, y) ? uint8_t(1 + (x & 0x7F)) : uint8_t(0));
            builder.AddRunBytes(x0, y, bytes.data(), static_cast<int>(bytes.size()));
        }
    };
    std::thread even(addRows, 0), odd(addRows, 1), again(addRows, 0);
    even.join();
    odd.join();
    again.join();
    builder.AddRunBytes(0, 5, nullptr, 10); // nothing to add
    builder.Finalize();
    EXPECT_EQ(builder.GetPixelCount(), expected.size());
    HRGN region = builder.CreateRegion();
    EXPECT_EQ(PixelsOf(region), expected);
    DeleteObject(region);
}

TEST(RegionBuilder, SpansAndEdgeCases)
{
    CRegionBuilder builder(CRect(10, 10, 0, 0)); // inverted: normalised
    EXPECT_EQ(builder.GetBounds(), CRect(0, 0, 10, 10));
    builder.Finalize();
    EXPECT_TRUE(builder.IsEmpty());
    EXPECT_EQ(builder.CreateRegion(), nullptr);
    EXPECT_EQ(builder.CreateDrawingRegion(ImageTransform()), nullptr);

    builder.AddSpan(7, -4, 2); // reversed and cut to the bounds: 0..7
    builder.AddSpan(8, 20, 2); // joins it: 0..9
    builder.AddSpan(3, 3, 10); // below the bounds
    builder.Finalize();
    ASSERT_EQ(builder.GetRuns().size(), 1u);
    EXPECT_EQ(CRect(builder.GetRuns()[0]), CRect(0, 2, 10, 3));

    CRegionBuilder none(CRect(4, 4, 4, 9));
    none.AddPixel(4, 5);
    none.Finalize();
    EXPECT_TRUE(none.IsEmpty());
    // A rectangle too large for memory is cut to its top rows rather than allocated.
    CRegionBuilder huge(CRect(0, 0, 1 << 20, 1 << 20));
    EXPECT_LE(int64_t(huge.GetBounds().Width()) * huge.GetBounds().Height(), CRegionBuilder::kMaxPixels);
}

TEST(RegionBuilder, DrawingRegionCoversEachPixelsViewRectangle)
{
    CRegionBuilder builder(CRect(0, 0, 8, 8));
    builder.AddPixel(1, 2);
    builder.AddSpan(3, 4, 5);
    builder.Finalize();

    ImageTransform zoom(8, 8);
    zoom.m_transform = TRUE;
    zoom.SetScale(3, 1);
    zoom.m_offset = CPoint(1, 0);
    HRGN view = builder.CreateDrawingRegion(zoom);
    ASSERT_NE(view, nullptr);
    HRGN expected = CreateRectRgn(0, 6, 3, 9);
    HRGN second = CreateRectRgn(6, 15, 12, 18);
    CombineRgn(expected, expected, second, RGN_OR);
    EXPECT_TRUE(EqualRgn(view, expected));

    // A quarter turn keeps one view rectangle per pixel, so the count is that of the image.
    ImageTransform turn(8, 8);
    turn.m_transform = TRUE;
    turn.m_m11 = 0;
    turn.m_m12 = 1;
    turn.m_m21 = -1;
    turn.m_m22 = 0;
    HRGN turned = builder.CreateDrawingRegion(turn);
    EXPECT_EQ(GetRegionPixelCount(turned), 3);
    for (HRGN r : {view, expected, second, turned})
        DeleteObject(r);
}

// With many runs a transform that keeps the axes apart maps the bounds' columns and rows once;
// each run must still get the view rectangle the transform gives it, under zoom in and out,
// offsets and flips, at 100 % moved or not, and a quarter turn goes the way of every run.
TEST(RegionBuilder, DrawingRegionOfManyRunsMatchesEachRunsViewRectangle)
{
    const CRect bounds(-3, 2, 57, 42);
    CRegionBuilder builder(bounds);
    AddStripes(builder, bounds, 5, 7, 9, 4);
    ASSERT_GT(builder.GetRuns().size(), 200u);

    const struct
    {
        int numerator, denominator, offsetX, offsetY, m11, m12, m21, m22;
    } transforms[] = {{3, 2, 4, -2, 1, 0, 0, 1}, {1, 3, 0, 5, 1, 0, 0, 1},   {2, 1, -7, 3, -1, 0, 0, 1},
                      {5, 4, 1, 1, 1, 0, 0, -1}, {1, 1, 0, 0, -1, 0, 0, -1}, {2, 1, 3, 0, 0, 1, -1, 0},
                      {1, 1, 0, 0, 1, 0, 0, 1},  {1, 1, 6, -4, 1, 0, 0, 1},  {1, 1, -9, 2, 1, 0, 0, -1}};
    // Tables kept across the whole table of transforms and image sizes, as a view keeps them
    // from frame to frame: each change of zoom, offset, flips or image size must give the new
    // region, never the one of the tables' last transform.
    CViewAxisTables kept;
    for (const CSize image : {CSize(60, 45), CSize(61, 45)})
        for (const auto& t : transforms)
        {
            ImageTransform transform(image.cx, image.cy);
            transform.m_transform = TRUE;
            transform.SetScale(t.numerator, t.denominator);
            transform.m_offset = CPoint(t.offsetX, t.offsetY);
            transform.m_m11 = t.m11;
            transform.m_m12 = t.m12;
            transform.m_m21 = t.m21;
            transform.m_m22 = t.m22;
            HRGN expected = EachRunInTheView(builder, transform);
            HRGN view = builder.CreateDrawingRegion(transform);
            HRGN again = builder.CreateDrawingRegion(transform, &kept);
            EXPECT_TRUE(EqualRgn(view, expected))
                << t.numerator << "/" << t.denominator << " " << t.m11 << t.m12 << t.m21 << t.m22;
            EXPECT_TRUE(EqualRgn(again, expected)) << "kept tables, " << image.cx << " wide, " << t.numerator << "/"
                                                   << t.denominator << " " << t.m11 << t.m12 << t.m21 << t.m22;
            DeleteObject(view);
            DeleteObject(again);
            DeleteObject(expected);
        }

    // A region reaching past the kept columns and rows, and one within them, under the tables'
    // own transform.
    ImageTransform zoom(80, 60);
    zoom.m_transform = TRUE;
    zoom.SetScale(2, 1);
    zoom.m_offset = CPoint(-5, 3);
    for (const CRect wider : {CRect(-10, 0, 70, 50), CRect(0, 5, 20, 30)})
    {
        CRegionBuilder other(wider);
        AddStripes(other, wider, 3, 11, 7, 3);
        HRGN expected = EachRunInTheView(other, zoom);
        HRGN view = other.CreateDrawingRegion(zoom, &kept);
        EXPECT_TRUE(EqualRgn(view, expected)) << wider.left << " " << wider.top;
        DeleteObject(view);
        DeleteObject(expected);
    }
}

TEST(RegionBuilder, BorderKeepsPixelsWithANeighbourOutside)
{
    struct Case
    {
        const char* name;
        std::function<HRGN()> make;
        int64_t pixels;
        int64_t border;
    };
    const Case cases[] = {
        {"5 x 5 square", [] { return CreateRectRgn(0, 0, 5, 5); }, 25, 16},
        {"single pixel", [] { return CreateRectRgn(2, 2, 3, 3); }, 1, 1},
        {"2-wide bar", [] { return CreateRectRgn(0, 0, 10, 2); }, 20, 20},
        {"ring",
         []
         {
             HRGN outer = CreateRectRgn(0, 0, 7, 7);
             HRGN hole = CreateRectRgn(2, 2, 5, 5);
             CombineRgn(outer, outer, hole, RGN_DIFF);
             DeleteObject(hole);
             return outer;
         },
         40, 36}, // the inner corners touch the hole only diagonally
        {"7 x 7 square with a one-pixel hole",
         []
         {
             HRGN outer = CreateRectRgn(0, 0, 7, 7);
             HRGN hole = CreateRectRgn(3, 3, 4, 4);
             CombineRgn(outer, outer, hole, RGN_DIFF);
             DeleteObject(hole);
             return outer;
         },
         48, 24 + 4},
    };
    for (const Case& c : cases)
    {
        HRGN region = c.make();
        EXPECT_EQ(GetRegionPixelCount(region), c.pixels) << c.name;
        HRGN border = CreateRegionBorder(region);
        ASSERT_NE(border, nullptr) << c.name;
        EXPECT_EQ(GetRegionPixelCount(border), c.border) << c.name;
        // The border lies inside the region.
        HRGN outside = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(outside, border, region, RGN_DIFF), NULLREGION) << c.name;
        for (HRGN r : {region, border, outside})
            DeleteObject(r);
    }
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CreateRegionBorder(empty), nullptr);
    EXPECT_EQ(CreateRegionBorder(nullptr), nullptr);
    EXPECT_EQ(GetRegionPixelCount(nullptr), 0);
    DeleteObject(empty);
}
} // namespace
