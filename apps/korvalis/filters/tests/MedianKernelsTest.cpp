// The median kernels: the small-count rules, the column-median approximation and the exact median
// of spots and lines.
#include "korvalis/filters/MedianKernels.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

using namespace quarnet;

namespace
{
std::vector<double> RandomImage(int width, int height, unsigned seed, int levels = 0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(250.0, 350.0);
    std::uniform_int_distribution<int> level(0, levels);
    std::vector<double> image(static_cast<size_t>(width) * height);
    for (double& v : image)
        v = levels ? level(gen) : dist(gen); // few levels give many ties
    return image;
}

// Each pixel on its own: every column median computed afresh for it.
std::vector<double> NaiveColumnMedians(int size, const CRect& r, const std::vector<double>& in, int width, int height)
{
    const int h = MedianHalfWindow(size);
    std::vector<double> out(in.size(), 0.0);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
        {
            std::vector<double> medians;
            for (int col = std::max(x - h, 0); col <= std::min(x + h, width - 1); ++col)
            {
                std::vector<double> column;
                for (int row = std::max(y - h, 0); row <= std::min(y + h, height - 1); ++row)
                    column.push_back(in[static_cast<size_t>(row) * width + col]);
                medians.push_back(SmallMedian(column.data(), static_cast<int>(column.size())));
            }
            out[static_cast<size_t>(y) * width + x] = SmallMedian(medians.data(), static_cast<int>(medians.size()));
        }
    return out;
}
} // namespace

TEST(MedianKernels, SizesAreNormalised)
{
    const int sizes[][2] = {{9, 3}, {4, 3}, {0, 3}, {-5, 3}, {1, 3}, {3, 3}, {5, 5}, {7, 7}};
    for (const auto& s : sizes)
        EXPECT_EQ(s[1], NormalizeMedianSize(s[0])) << s[0];
    EXPECT_EQ(3, MedianHalfWindow(9)) << "a stored 9 still reads a 7 x 7 window";
    EXPECT_EQ(0, MedianHalfWindow(1));
    EXPECT_EQ(0, MedianHalfWindow(-4));
}

TEST(MedianKernels, SmallMedianKeepsItsRulesForEachCount)
{
    struct Case
    {
        std::vector<double> values;
        double expected;
    };
    const Case cases[] = {
        {{4}, 4},
        {{7, 1}, 7},                   // two values: the first
        {{5, 9, 1}, 5},
        {{1, 2, 1, 3}, 2},             // first minimum and maximum out: the first left
        {{3, 1, 4, 1}, 3},             // the second 1 is not the first minimum
        {{9, 8, 7, 1, 2, 3}, 2},       // middle of m(9,8,7), m(7,1,2), m(1,2,3), not 3 or 7
        {{9, 8, 7, 1, 2, 3, 0}, 2},    // middle of m(9,8,7), m(7,1,2), m(2,3,0), not the exact 3
        {{1, 2, 3, 4, 5, 6, 7}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SmallMedian(c.values.data(), static_cast<int>(c.values.size())))
            << c.values.size() << " values starting " << c.values[0];

    // Four equal values give the second: told apart by the sign of zero.
    const double zeros[] = {0.0, -0.0, 0.0, 0.0};
    EXPECT_TRUE(std::signbit(SmallMedian(zeros, 4)));

    // Five values: the exact median in every order, ties included.
    for (const std::vector<double>& set : {std::vector<double>{1, 2, 3, 4, 5}, std::vector<double>{2, 2, 3, 3, 1},
                                           std::vector<double>{7, 7, 7, 1, 9}})
    {
        std::vector<double> v = set;
        std::sort(v.begin(), v.end());
        const double median = v[2];
        do
            ASSERT_EQ(median, SmallMedian(v.data(), 5));
        while (std::next_permutation(v.begin(), v.end()));
    }
}

TEST(MedianKernels, ImageTakesColumnMediansWhereSpotsTakeTheExactMedian)
{
    // Columns 0, 0, 9 | 0, 0, 9 | 9, 9, 9 (top to bottom).
    const double image[] = {0, 0, 9, 0, 0, 9, 9, 9, 9};
    double out[9] = {};
    ColumnMedianKernel(3, CRect(0, 0, 3, 3), image, out, 3, 3);
    EXPECT_EQ(0.0, out[4]);
    EXPECT_EQ(9.0, ExactWindowMedian(3, 1, 1, image, 3, 3));

    // A spot in the top-left corner: a 2 x 2 window under the four-value rule.
    const double corner[] = {1, 2, 7, 1, 3, 7, 7, 7, 7};
    EXPECT_EQ(2.0, ExactWindowMedian(3, 0, 0, corner, 3, 3));

    // 5 x 5 beside the left edge: 3 x 5 = 15 values, the eighth smallest.
    std::vector<double> big(7 * 7, 100.0);
    std::vector<double> fifteen(15);
    std::iota(fifteen.begin(), fifteen.end(), 1.0);
    std::shuffle(fifteen.begin(), fifteen.end(), std::mt19937(2));
    for (int i = 0; i < 15; ++i)
        big[static_cast<size_t>(1 + i / 3) * 7 + i % 3] = fifteen[i];
    EXPECT_EQ(8.0, ExactWindowMedian(5, 0, 3, big.data(), 7, 7));
    // Six or more values: the upper middle.
    const double six[] = {4, 1, 3, 2, 6, 5};
    EXPECT_EQ(4.0, ExactWindowMedian(5, 0, 0, six, 3, 2));
    EXPECT_EQ(0.0, ExactWindowMedian(3, -9, 0, six, 3, 2)) << "a pixel outside reads nothing";
}

TEST(MedianKernels, ReusedColumnMediansGiveWhatEachPixelComputesAlone)
{
    struct Case
    {
        int width, height, size;
        CRect rect;
        int levels;
    };
    const Case cases[] = {
        {40, 30, 3, CRect(0, 0, 40, 30), 0},  {40, 30, 5, CRect(0, 0, 40, 30), 3},
        {40, 30, 7, CRect(0, 0, 40, 30), 0},  {40, 30, 7, CRect(0, 0, 40, 30), 2},
        {40, 30, 9, CRect(5, 4, 20, 25), 0},  {40, 30, 5, CRect(30, 20, 40, 30), 0},
        {5, 4, 7, CRect(0, 0, 5, 4), 0},      {2, 9, 5, CRect(0, 0, 2, 9), 1},
        {40, 30, 1, CRect(3, 3, 10, 10), 0},  {40, 30, 0, CRect(3, 3, 10, 10), 0},
        {40, 30, 5, CRect(-4, -4, 90, 90), 0}, // cut to the image
    };
    for (const Case& c : cases)
    {
        const auto in = RandomImage(c.width, c.height, 13, c.levels);
        std::vector<double> out(in.size(), 0.0);
        ColumnMedianKernel(c.size, c.rect, in.data(), out.data(), c.width, c.height);
        CRect r = c.rect;
        r.IntersectRect(&r, CRect(0, 0, c.width, c.height));
        const auto expected = NaiveColumnMedians(c.size, r, in, c.width, c.height);
        EXPECT_EQ(expected, out) << c.width << "x" << c.height << " size " << c.size;
        if (c.size <= 1)
        {
            EXPECT_EQ(in[5 * c.width + 5], out[5 * c.width + 5]) << "no window leaves the value";
        }
    }
}

TEST(MedianKernels, ResultsDoNotDependOnTheNumberOfThreads)
{
    const int w = 640, h = 480;
    const auto in = RandomImage(w, h, 17);
    std::vector<double> one(in.size()), eight(in.size());
    win::SetMaxParallelism(1);
    ColumnMedianKernel(5, CRect(0, 0, w, h), in.data(), one.data(), w, h);
    win::SetMaxParallelism(8);
    ColumnMedianKernel(5, CRect(0, 0, w, h), in.data(), eight.data(), w, h);
    win::SetMaxParallelism(0);
    EXPECT_EQ(one, eight);
}
