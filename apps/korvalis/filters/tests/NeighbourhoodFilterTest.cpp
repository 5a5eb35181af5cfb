/*
 * Runs a filter with a known pixel rule, a mean over a window cut to the image, on whole images,
 * spots, areas and lines. The checks look at the values left in the working array, the pixels that
 * reach the final array and how often each pixel was computed. The filter counts its own calls and
 * the image keeps an untouched copy of its input, so expected values can still be worked out after
 * the working array has been overwritten. Counts and arrays carry over from call to call, so an
 * exact count needs a fresh image and filter.
 */
#include "korvalis/filters/NeighbourhoodFilter.h"

#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/FilterRun.h"
#include "win/Parallel.h"

#include "korvalis/filters/tests/support/FilterTestObjects.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quarnet
{
namespace
{
using test::TestArea;
using test::TestLine;

// The mean of the (2 r + 1)^2 window cut to the image; counts how often each pixel was computed.
class WindowMeanFilter : public NeighbourhoodFilter
{
public:
    // Width and height only size the count array. ComputePixel indexes it with the size of the
    // run, so the filter must be applied to an image of this same size.
    WindowMeanFilter(int radius, int width, int height)
        : NeighbourhoodFilter(nullptr), computed(static_cast<size_t>(width * height), 0), m_radius(radius)
    {
    }
    CString GetName() const override { return "window mean"; }
    int GetMargin() const override { return m_radius; }

    // Static so that the tests can apply the same arithmetic to the original array. The divisor is
    // the number of pixels visited: at (0, 0) with r = 1 the sum is divided by 4, not 9. The
    // window must meet the image, or n stays 0.
    static double Mean(int x, int y, int r, const double* input, int width, int height)
    {
        double sum = 0;
        int n = 0;
        for (int v = std::max(0, y - r); v <= std::min(height - 1, y + r); ++v)
            for (int u = std::max(0, x - r); u <= std::min(width - 1, x + r); ++u, ++n)
                sum += input[v * width + u];
        return sum / n;
    }

    // Each pixel is written by one task only, so the counts need no lock.
    std::vector<int> computed;

protected:
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override
    {
        // A pixel computed twice shows here as 2, even when both results are equal.
        ++computed[static_cast<size_t>(y * width + x)];
        output[y * width + x] = Mean(x, y, m_radius, input, width, height);
    }

private:
    int m_radius;
};

// The filter reads and overwrites values, and final receives the object's own pixels. The input is
// never negative, so no mean can be -1 and a -1 in final marks a pixel that was not written.
struct Image
{
    Image(int w, int h) : width(w), height(h), values(static_cast<size_t>(w * h)), final(static_cast<size_t>(w * h), -1)
    {
        // Neighbours get unlike values, so a window that is off by one pixel changes the mean.
        // Pixel 3 holds 111 mod 101 + 0.75 = 10.75.
        for (int i = 0; i < w * h; ++i)
            values[static_cast<size_t>(i)] = std::fmod(i * 37.0, 101.0) + 0.25 * (i % 7);
        original = values;
    }
    int width, height;
    std::vector<double> values, final, original;
    double At(const std::vector<double>& a, int x, int y) const { return a[static_cast<size_t>(y * width + x)]; }
};

// Only the margin is set, as the window mean's pixel rule uses nothing of the run.
FilterRun MakeRun(int margin)
{
    return FilterRun(nullptr, nullptr, nullptr, margin, nullptr, nullptr);
}

// Which pixels were computed: exactly those of the rectangle, each once.
void ExpectComputedExactly(const WindowMeanFilter& filter, const Image& image, const CRect& rect)
{
    // PtInRect leaves out the right and bottom edges: CRect(0, 0, 3, 3) holds x and y from 0 to 2,
    // nine pixels.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            EXPECT_EQ(rect.PtInRect(CPoint(x, y)) ? 1 : 0, filter.computed[static_cast<size_t>(y * image.width + x)])
                << x << "," << y;
}

TEST(NeighbourhoodFilter, ImageTakesEveryOutputFromTheUnchangedInput)
{
    for (bool sameArray : {false, true})
    {
        Image image(7, 5);
        std::vector<double> work(image.values.size(), 0);
        WindowMeanFilter filter(1, image.width, image.height);
        // The margin is 0, yet the expected values are means of radius 1: for a whole image the
        // window comes from the filter alone.
        FilterRun run = MakeRun(0);
        filter.ApplyImage(image.values.data(), sameArray ? image.values.data() : work.data(), image.width,
                          image.height, run);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const double expected = WindowMeanFilter::Mean(x, y, 1, image.original.data(), 7, 5);
                // The result is expected back in values even when the output went to a separate
                // array.
                EXPECT_DOUBLE_EQ(expected, image.At(image.values, x, y)) << x << "," << y;
                if (!sameArray)
                {
                    EXPECT_DOUBLE_EQ(expected, image.At(work, x, y));
                }
            }
        ExpectComputedExactly(filter, image, CRect(0, 0, 7, 5));
    }
}

TEST(NeighbourhoodFilter, SpotComputesItsSquareInsideTheImageAndWritesOnlyItsPixel)
{
    // The margin of the run sets which pixels are recomputed, the filter's radius of 1 sets the
    // window of each. For (9, 6) with margin 2 the square spans x 7 to 11 and y 4 to 8, and the 10
    // x 7 image cuts it to x 7 to 9 and y 4 to 6.
    const struct
    {
        POINT spot;
        int margin;
        CRect computed;
    } cases[] = {
        {{0, 0}, 2, CRect(0, 0, 3, 3)},   // the corner: the part of the 5 x 5 square inside
        {{3, 3}, 1, CRect(2, 2, 5, 5)},   // a 3 x 3 mean: nine pixels, each the mean of its own window
        {{7, 4}, 0, CRect(7, 4, 8, 5)},   // no margin: the pixel alone
        {{9, 6}, 2, CRect(7, 4, 10, 7)},  // the opposite corner
    };
    for (const auto& c : cases)
    {
        Image image(10, 7);
        WindowMeanFilter filter(1, image.width, image.height);
        AnaPointObj spot(nullptr, 0, c.spot);
        FilterRun run = MakeRun(c.margin);
        filter.ApplyPoint(spot, image.values.data(), image.final.data(), image.width, image.height, run);
        ExpectComputedExactly(filter, image, c.computed);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const double expected = c.computed.PtInRect(CPoint(x, y))
                                            ? WindowMeanFilter::Mean(x, y, 1, image.original.data(), 10, 7)
                                            : image.At(image.original, x, y);
                EXPECT_DOUBLE_EQ(expected, image.At(image.values, x, y)) << x << "," << y;
                const bool own = x == c.spot.x && y == c.spot.y;
                EXPECT_DOUBLE_EQ(own ? expected : -1.0, image.At(image.final, x, y)) << x << "," << y;
            }
    }
}

TEST(NeighbourhoodFilter, SpotOutsideTheImageLeavesTheFinalArrayAlone)
{
    for (POINT p : {POINT{-1, -1}, POINT{-9, 3}, POINT{10, 2}, POINT{4, 70}})
    {
        Image image(10, 7);
        WindowMeanFilter filter(1, image.width, image.height);
        AnaPointObj spot(nullptr, 0, p);
        FilterRun run = MakeRun(2);
        filter.ApplyPoint(spot, image.values.data(), image.final.data(), image.width, image.height, run);
        // Only the final array is checked: with margin 2 the square around (-1, -1) still reaches
        // pixels 0 and 1 of the image.
        EXPECT_EQ(std::vector<double>(image.final.size(), -1.0), image.final) << p.x << "," << p.y;
    }
}

TEST(NeighbourhoodFilter, AreaOverTheBorderIsFilteredInsideTheImageOnly)
{
    Image image(8, 6);
    WindowMeanFilter filter(1, image.width, image.height);
    TestArea area(CRect(-3, 4, 3, 9)); // reaches over the left and the bottom edge
    FilterRun run = MakeRun(1);
    filter.ApplyArea(area, image.values.data(), image.final.data(), image.width, image.height, run);
    // Grown by the margin of 1 the area is (-4, 3, 4, 10), and the 8 x 6 image cuts that to this
    // rectangle.
    const CRect computed(0, 3, 4, 6);
    ExpectComputedExactly(filter, image, computed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const double expected = computed.PtInRect(CPoint(x, y))
                                        ? WindowMeanFilter::Mean(x, y, 1, image.original.data(), 8, 6)
                                        : image.At(image.original, x, y);
            EXPECT_DOUBLE_EQ(expected, image.At(image.values, x, y));
            const bool own = x < 3 && y >= 4;
            EXPECT_DOUBLE_EQ(own ? expected : -1.0, image.At(image.final, x, y)) << x << "," << y;
        }
}

TEST(NeighbourhoodFilter, LineComputesEachPixelOfItsSquaresOnceFromTheUnchangedValues)
{
    Image image(9, 7);
    WindowMeanFilter filter(1, image.width, image.height);
    TestLine line({{1, 1}, {5, 1}}); // pixels (1,1) .. (5,1): squares overlap
    FilterRun run = MakeRun(1);
    filter.ApplyLine(line, image.values.data(), image.final.data(), image.width, image.height, run);
    // Five 3 x 3 squares make 45 visits to only 21 pixels. Pixel (2, 1) lies in three of the
    // squares and must still be computed once.
    const CRect computed(0, 0, 7, 3);
    ExpectComputedExactly(filter, image, computed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const double expected = computed.PtInRect(CPoint(x, y))
                                        ? WindowMeanFilter::Mean(x, y, 1, image.original.data(), 9, 7)
                                        : image.At(image.original, x, y);
            EXPECT_DOUBLE_EQ(expected, image.At(image.values, x, y));
            const bool own = y == 1 && x >= 1 && x <= 5;
            EXPECT_DOUBLE_EQ(own ? expected : -1.0, image.At(image.final, x, y)) << x << "," << y;
        }
}

TEST(NeighbourhoodFilter, EmptyOrForeignObjectsChangeNothing)
{
    Image image(6, 6);
    WindowMeanFilter filter(1, image.width, image.height);
    FilterRun run = MakeRun(1);
    TestLine empty({});
    filter.ApplyLine(empty, image.values.data(), image.final.data(), image.width, image.height, run);
    // An area handed to ApplyLine is an object of the wrong kind and has to be ignored.
    TestArea notALine(CRect(1, 1, 3, 3));
    filter.ApplyLine(notALine, image.values.data(), image.final.data(), image.width, image.height, run);
    TestArea outside(CRect(20, 20, 30, 30));
    filter.ApplyArea(outside, image.values.data(), image.final.data(), image.width, image.height, run);
    EXPECT_EQ(image.original, image.values);
    EXPECT_EQ(std::vector<double>(image.final.size(), -1.0), image.final);
    EXPECT_EQ(std::vector<int>(36, 0), filter.computed);
    // No array or no pixels: nothing is touched.
    filter.ApplyImage(nullptr, image.final.data(), 6, 6, run);
    filter.ApplyImage(image.values.data(), image.final.data(), 0, 6, run);
    EXPECT_EQ(image.original, image.values);
}

// The rows spread over worker threads: one thread and eight give the same numbers.
TEST(NeighbourhoodFilter, OneThreadAndEightGiveTheSameResults)
{
    std::vector<std::vector<double>> results;
    for (int threads : {1, 8})
    {
        win::SetMaxParallelism(threads);
        Image image(61, 47);
        std::vector<double> work(image.values.size());
        WindowMeanFilter filter(2, image.width, image.height);
        FilterRun run = MakeRun(2);
        filter.ApplyImage(image.values.data(), work.data(), image.width, image.height, run);
        TestArea area(CRect(5, 3, 50, 40));
        // The area pass starts from the values ApplyImage has already filtered, so a difference in
        // the first pass would carry into the second.
        filter.ApplyArea(area, image.values.data(), image.final.data(), image.width, image.height, run);
        results.push_back(image.values);
        results.push_back(image.final);
    }
    win::SetMaxParallelism(0);
    // Exact equality holds because each pixel's sum is added up in the same order whichever thread
    // computes it. Entries 0 and 1 come from one thread, 2 and 3 from eight.
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[1], results[3]);
}
} // namespace
} // namespace quarnet
