// The box-mean kernels of the averaging filters: both paths, their border rules and the choice
// between them.
#include "korvalis/filters/BoxMean.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

using namespace quarnet;

namespace
{
// A fixed seed makes the same image on each run of a build. The values lie between 250 and 350, so
// a mean of them can never be mistaken for the -1 that the tests use to mark untouched pixels.
std::vector<double> RandomImage(int width, int height, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(250.0, 350.0);
    std::vector<double> image(static_cast<size_t>(width) * height);
    for (double& v : image)
        v = dist(gen);
    return image;
}

// The running mean of one line at position p, written from its definition rather than as a
// running sum: positions before the start count with the mean of the samples 0 .. first + h - 1,
// positions after the end are left out and the rest is scaled up to the whole window.
double LineReference(const std::vector<double>& s, int first, int p, int h)
{
    const int length = static_cast<int>(s.size());
    const int c = 2 * h + 1;
    double before = 0.0;
    // Only a window that reaches below position 0 needs this mean. The callers start p at first,
    // so with first above h no window gets that far.
    if (first <= h)
    {
        // The cut to length matters for lines shorter than the window: at length 1 with h = 1 the
        // mean is sample 0 alone.
        const int n = std::min(first + h, length);
        for (int k = 0; k < n; ++k)
            before += s[k];
        before /= n;
    }
    double sum = 0.0;
    int present = 0;
    for (int q = p - h; q <= p + h; ++q)
    {
        if (q >= length)
            continue;
        sum += q < 0 ? before : s[q];
        ++present;
    }
    // The result is a sum over the whole window, not yet a mean; RunningReference divides once for
    // both passes. With length 70, h = 2 and p = 69 the window covers 67 to 71, three samples are
    // present, and their sum is scaled by 5/3.
    return p + h < length ? sum : sum / present * c;
}

std::vector<double> RunningReference(int rate, const CRect& r, const std::vector<double>& in, int width, int height)
{
    // Rate 3 gives h = 1 and rate 5 gives h = 2, so 2 * h + 1 gives back the odd rate.
    const int h = rate / 2;
    std::vector<double> rows(in.size(), 0.0), out(in.size(), 0.0);
    // Every row is summed, also those above and below the rectangle, because the column pass reads
    // them. The columns can be limited to the rectangle, since that pass stays within one column.
    for (int y = 0; y < height; ++y)
    {
        // The line is the whole image row, so windows at the rectangle's sides see the real pixels
        // next to it rather than a border.
        std::vector<double> line(in.begin() + static_cast<std::ptrdiff_t>(y) * width,
                                 in.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
        for (int x = r.left; x < r.right; ++x)
            rows[static_cast<size_t>(y) * width + x] = LineReference(line, r.left, x, h);
    }
    for (int x = r.left; x < r.right; ++x)
    {
        std::vector<double> column(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            column[y] = rows[static_cast<size_t>(y) * width + x];
        // Dividing by 9 or 25 here turns the two nested sums into a mean. Pixels outside the
        // rectangle keep 0, so a caller must compare only those inside.
        for (int y = r.top; y < r.bottom; ++y)
            out[static_cast<size_t>(y) * width + x] = LineReference(column, r.top, y, h) / ((2 * h + 1) * (2 * h + 1));
    }
    return out;
}

double At(const std::vector<double>& image, int width, int x, int y)
{
    return image[static_cast<size_t>(y) * width + x];
}
} // namespace

TEST(BoxMean, TopLeftCornerFollowsEachPathsBorderRule)
{
    const int w = 80, h = 60;
    const auto in = RandomImage(w, h, 1);
    const double p = At(in, w, 0, 0), q = At(in, w, 1, 0), r = At(in, w, 0, 1), s = At(in, w, 1, 1);
    std::vector<double> direct(in.size()), running(in.size());
    DirectBoxMean(3, CRect(0, 0, w, h), in.data(), direct.data(), w, h);
    RunningBoxMean(3, CRect(0, 0, w, h), in.data(), running.data(), w, h);
    // The direct path drops the five positions outside the image and divides by the four pixels
    // that remain.
    EXPECT_NEAR((p + q + r + s) / 4, direct[0], 1e-9);
    // With h = 1 the position before the start counts as sample 0. The top row sums to 2p + q and
    // the next to 2r + s; the column pass then counts the top row twice, which gives 4p + 2q + 2r
    // + s over 9.
    EXPECT_NEAR((4 * p + 2 * q + 2 * r + s) / 9, running[0], 1e-9);

    // Inside the image both paths give the plain mean of the window.
    for (int rate : {3, 5})
    {
        DirectBoxMean(rate, CRect(0, 0, w, h), in.data(), direct.data(), w, h);
        RunningBoxMean(rate, CRect(0, 0, w, h), in.data(), running.data(), w, h);
        const int m = rate / 2;
        double nine = 0;
        for (int j = -m; j <= m; ++j)
            for (int i = -m; i <= m; ++i)
                nine += At(in, w, 10 + i, 20 + j);
        EXPECT_NEAR(nine / (rate * rate), At(direct, w, 10, 20), 1e-9);
        // The loop leaves out a border of m pixels, because there the windows leave the image and
        // the two paths differ by design.
        for (int y = m; y < h - m; ++y)
            for (int x = m; x < w - m; ++x)
                ASSERT_NEAR(At(direct, w, x, y), At(running, w, x, y), 1e-9) << rate << " at " << x << "," << y;
    }
}

TEST(BoxMean, RunningMeanMatchesItsDefinitionOnEveryRectangle)
{
    struct Case
    {
        int width, height, rate;
        CRect rect;
    };
    // The rectangles start at 0, at 1 and at 2 for rate 5, which covers starts below and equal to
    // h = 2, and also well inside the image. The images 2 high, 3 wide and 1 wide are narrower
    // than their windows, so both border rules meet in one window.
    const Case cases[] = {
        {70, 50, 3, CRect(0, 0, 70, 50)},   {70, 50, 5, CRect(0, 0, 70, 50)},   {70, 50, 5, CRect(1, 1, 69, 49)},
        {70, 50, 5, CRect(10, 7, 50, 40)},  {70, 50, 3, CRect(60, 40, 70, 50)}, {70, 50, 5, CRect(2, 2, 68, 48)},
        {200, 2, 5, CRect(0, 0, 200, 2)},   {3, 100, 5, CRect(0, 0, 3, 100)},   {1, 90, 3, CRect(0, 0, 1, 90)},
        {100, 40, 5, CRect(-5, -5, 300, 300)}, // cut to the image
    };
    for (const Case& c : cases)
    {
        const auto in = RandomImage(c.width, c.height, 7);
        std::vector<double> out(in.size(), -1.0);
        RunningBoxMean(c.rate, c.rect, in.data(), out.data(), c.width, c.height);
        CRect r = c.rect;
        // RunningReference indexes the image by the rectangle's own coordinates, so it must get
        // the cut one: (-5, -5, 300, 300) becomes (0, 0, 100, 40).
        r.IntersectRect(&r, CRect(0, 0, c.width, c.height));
        const auto expected = RunningReference(c.rate, r, in, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // PtInRect leaves out the right and bottom edges, just as the half-open loops of
                // the reference do. Outside, the -1 must have survived.
                const bool inside = r.PtInRect(CPoint(x, y));
                ASSERT_NEAR(inside ? At(expected, c.width, x, y) : -1.0, At(out, c.width, x, y), 1e-9)
                    << c.width << "x" << c.height << " rate " << c.rate << " at " << x << "," << y;
            }
    }
}

TEST(BoxMean, SmallRectanglesAndSmallImagesTakeTheDirectMean)
{
    struct Case
    {
        int width, height;
        CRect rect;
        bool running;
    };
    // The corner pixel tells the paths apart; a 20 x 20 area with margin 1 is 22 x 22.
    const Case cases[] = {
        {100, 100, CRect(0, 0, 22, 22), false},
        {100, 100, CRect(0, 0, 42, 32), true},
        {32, 32, CRect(0, 0, 32, 32), false},
        {100, 100, CRect(0, 0, 32, 32), true}, // 64 is not below the threshold
    };
    // The third and fourth cases have the same 32 x 32 rectangle and differ only in the image, so
    // the choice depends on the image size as well as on the rectangle.
    for (const Case& c : cases)
    {
        const auto in = RandomImage(c.width, c.height, 3);
        std::vector<double> out(in.size(), -1.0), direct(in.size()), running(in.size());
        ApplyBoxMean(3, c.rect, in.data(), out.data(), c.width, c.height);
        DirectBoxMean(3, c.rect, in.data(), direct.data(), c.width, c.height);
        RunningBoxMean(3, c.rect, in.data(), running.data(), c.width, c.height);
        EXPECT_DOUBLE_EQ(c.running ? running[0] : direct[0], out[0]) << c.rect.right << "x" << c.rect.bottom;
        // If the two corners were equal, the check above would pass whichever path ran.
        EXPECT_NE(direct[0], running[0]);
    }
}

TEST(BoxMean, RateOneCopiesOnlyTheRectangleAndClippedMeanHandlesEveryPixel)
{
    const int w = 10, h = 8;
    const auto in = RandomImage(w, h, 5);
    std::vector<double> out(in.size(), -1.0);
    ApplyBoxMean(1, CRect(2, 3, 5, 6), in.data(), out.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(x >= 2 && x < 5 && y >= 3 && y < 6 ? At(in, w, x, y) : -1.0, At(out, w, x, y));

    // Rates that no dialog sets are normalised before they reach the window (an even rate has no
    // centred window; above 5 the running path has no room).
    EXPECT_DOUBLE_EQ(ClippedBoxMean(5, 4, 4, in.data(), w, h), ClippedBoxMean(100, 4, 4, in.data(), w, h));
    EXPECT_DOUBLE_EQ(ClippedBoxMean(5, 4, 4, in.data(), w, h), ClippedBoxMean(4, 4, 4, in.data(), w, h));
    // Rate 0 becomes 1, whose window is the pixel itself.
    EXPECT_DOUBLE_EQ(At(in, w, 4, 4), ClippedBoxMean(0, 4, 4, in.data(), w, h));
    // The window of a pixel in the bottom-right corner is cut to the image.
    const double corner =
        (At(in, w, 8, 6) + At(in, w, 9, 6) + At(in, w, 8, 7) + At(in, w, 9, 7)) / 4;
    EXPECT_NEAR(corner, ClippedBoxMean(3, 9, 7, in.data(), w, h), 1e-12);
    // The window covers 19 to 21 both ways and shares no pixel with the 10 x 8 image, so the mean
    // must be 0 and not the result of dividing by an empty count.
    EXPECT_DOUBLE_EQ(0.0, ClippedBoxMean(3, 20, 20, in.data(), w, h)) << "a pixel far outside reads nothing";
}

TEST(BoxMean, ResultsDoNotDependOnTheNumberOfThreads)
{
    const int w = 640, h = 480;
    const auto in = RandomImage(w, h, 11);
    std::vector<double> one(in.size()), eight(in.size());
    win::SetMaxParallelism(1);
    ApplyBoxMean(5, CRect(0, 0, w, h), in.data(), one.data(), w, h);
    win::SetMaxParallelism(8);
    ApplyBoxMean(5, CRect(0, 0, w, h), in.data(), eight.data(), w, h);
    win::SetMaxParallelism(0);
    // The comparison is exact, without a tolerance. Floating-point sums depend on the order of
    // addition, so splitting the work among threads must not change the order in which a pixel's
    // value is summed.
    EXPECT_EQ(one, eight);
}
