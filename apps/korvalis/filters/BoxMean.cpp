#include "korvalis/filters/BoxMean.h"

#include "win/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarnet
{
namespace
{
// Rectangles whose half perimeter is below this, and images whose half perimeter is at most this,
// take the direct mean: the running mean's set-up and tasks cost more than they save there.
constexpr int kRunningMeanThreshold = 64;

// The running mean keeps at most this many values per line (rate 5).
constexpr int kMaxRing = 5;

// Lanes handed to one task of the column pass: neighbouring columns share cache lines, so a task
// walks down a block of them together.
constexpr int kColumnBlock = 32;

CRect ClipToImage(const CRect& rect, int width, int height)
{
    return CRect(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                 std::min(rect.bottom, height));
}

// The running mean over `lanes` parallel lines of `length` samples each: sample k of lane j sits at
// data[j * laneStep + k * posStep]. Outputs for the positions first <= p < last go to the same
// place as their sample (in place), or, when out differs from data, to out with the same steps.
// Every lane's arithmetic is that of a single line, so a lane's result does not depend on its
// neighbours. h is 1 or 2; c = 2h + 1.
template <int MaxLanes>
void RunningLines(const double* data, double* out, int lanes, std::ptrdiff_t laneStep, std::ptrdiff_t posStep,
                  int length, int first, int last, int h, double scale)
{
    const int c = 2 * h + 1;
    double ring[kMaxRing][MaxLanes];
    double sum[MaxLanes];
    double before[MaxLanes] = {};
    // Ring slots hold window positions modulo c; count is the number of values in the window.
    int count = 0;
    int head = 0; // the slot of the oldest value

    // Positions before the line's start count with the mean of the samples 0 .. first + h - 1
    // (from first = h on, no window reaches before the start).
    if (first < h)
    {
        const int n = std::min(first + h, length);
        for (int j = 0; j < lanes; ++j)
        {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += data[j * laneStep + k * posStep];
            before[j] = n > 0 ? s / n : 0.0;
        }
    }
    for (int j = 0; j < lanes; ++j)
        sum[j] = 0.0;
    // The window of the first output without its last position: first - h .. first + h - 1.
    for (int q = first - h; q < first + h; ++q)
    {
        if (q >= length)
            break;
        const int slot = (head + count) % c;
        if (q < 0)
        {
            for (int j = 0; j < lanes; ++j)
            {
                ring[slot][j] = before[j];
                sum[j] += before[j];
            }
        }
        else
        {
            for (int j = 0; j < lanes; ++j)
            {
                const double v = data[j * laneStep + q * posStep];
                ring[slot][j] = v;
                sum[j] += v;
            }
        }
        ++count;
    }

    for (int p = first; p < last; ++p)
    {
        const int entering = p + h;
        if (entering < length)
        {
            const int slot = (head + count) % c;
            for (int j = 0; j < lanes; ++j)
            {
                // Read before any write: in place, position `entering` is not written yet.
                const double v = data[j * laneStep + entering * posStep];
                ring[slot][j] = v;
                sum[j] += v;
                out[j * laneStep + p * posStep] = sum[j] * scale;
            }
            ++count;
        }
        else
        {
            // Past the line's end: the samples left in the window stand for the whole window.
            const double factor = static_cast<double>(c) / count;
            for (int j = 0; j < lanes; ++j)
                out[j * laneStep + p * posStep] = sum[j] * factor * scale;
        }
        // The oldest position leaves once the window of the next output no longer holds it.
        if (count == c || entering >= length)
        {
            for (int j = 0; j < lanes; ++j)
                sum[j] -= ring[head][j];
            head = (head + 1) % c;
            --count;
        }
    }
}
} // namespace

int NormalizeAverageRate(int rate)
{
    if (rate <= 0)
        return 1;
    if (rate >= 6)
        return 5;
    return rate | 1;
}

double ClippedBoxMean(int rate, int x, int y, const double* input, int width, int height)
{
    const int h = NormalizeAverageRate(rate) / 2;
    const int x0 = std::max(x - h, 0), x1 = std::min(x + h, width - 1);
    const int y0 = std::max(y - h, 0), y1 = std::min(y + h, height - 1);
    if (x0 > x1 || y0 > y1)
    {
        const bool inside = x >= 0 && y >= 0 && x < width && y < height;
        return inside ? input[static_cast<std::ptrdiff_t>(y) * width + x] : 0.0;
    }
    double sum = 0.0;
    for (int row = y0; row <= y1; ++row)
    {
        const double* line = input + static_cast<std::ptrdiff_t>(row) * width;
        for (int col = x0; col <= x1; ++col)
            sum += line[col];
    }
    return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

void DirectBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height)
{
    const CRect r = ClipToImage(rect, width, height);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            output[static_cast<std::ptrdiff_t>(y) * width + x] = ClippedBoxMean(rate, x, y, input, width, height);
}

void RunningBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height)
{
    const int h = NormalizeAverageRate(rate) / 2;
    const CRect r = ClipToImage(rect, width, height);
    if (r.IsRectEmpty())
        return;
    if (h == 0)
    {
        DirectBoxMean(1, r, input, output, width, height);
        return;
    }
    const int c = 2 * h + 1;
    // Pass 1: the horizontal sums of every row the vertical windows of rect reach, kept aside so
    // that output receives nothing outside rect. The buffer is the call's own: a thread waiting
    // for the row tasks may run another filter meanwhile.
    const int rowFirst = std::max<int>(r.top - h, 0);
    const int rowLast = std::min<int>(r.bottom + h, height);
    std::vector<double> sums(static_cast<size_t>(rowLast - rowFirst) * static_cast<size_t>(width));
    double* rows = sums.data();
    concurrency::parallel_for(rowFirst, rowLast,
                              [&](int y)
                              {
                                  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width;
                                  const std::ptrdiff_t kept = static_cast<std::ptrdiff_t>(y - rowFirst) * width;
                                  RunningLines<1>(input + at, rows + kept, 1, 0, 1, width, r.left, r.right, h, 1.0);
                              });
    // Pass 2: each column of rect over those sums, scaled to the mean. The columns start at
    // rowFirst: above it (rowFirst > 0) no window of rect reaches, and below rowLast none either, so
    // the border rules apply exactly where the image ends.
    const double scale = 1.0 / (c * c);
    const int blocks = (r.Width() + kColumnBlock - 1) / kColumnBlock;
    double* target = output + static_cast<std::ptrdiff_t>(rowFirst) * width;
    concurrency::parallel_for(0, blocks,
                              [&](int block)
                              {
                                  const int x = r.left + block * kColumnBlock;
                                  const int lanes = std::min<int>(kColumnBlock, r.right - x);
                                  RunningLines<kColumnBlock>(rows + x, target + x, lanes, 1, width, rowLast - rowFirst,
                                                             r.top - rowFirst, r.bottom - rowFirst, h, scale);
                              });
}

void ApplyBoxMean(int rate, const CRect& rect, const double* input, double* output, int width, int height)
{
    rate = NormalizeAverageRate(rate);
    const CRect r = ClipToImage(rect, width, height);
    if (r.IsRectEmpty())
        return;
    if (rate == 1)
    {
        for (int y = r.top; y < r.bottom; ++y)
        {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * width;
            std::copy(input + offset + r.left, input + offset + r.right, output + offset + r.left);
        }
        return;
    }
    if (r.Width() + r.Height() < kRunningMeanThreshold || width + height <= kRunningMeanThreshold)
        DirectBoxMean(rate, r, input, output, width, height);
    else
        RunningBoxMean(rate, r, input, output, width, height);
}
} // namespace quarnet
