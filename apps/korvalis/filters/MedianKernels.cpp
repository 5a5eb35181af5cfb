#include "korvalis/filters/MedianKernels.h"

#include "win/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarnet
{
namespace
{
constexpr int kMaxHalf = 3;
constexpr int kMaxSide = 2 * kMaxHalf + 1;

// Written with min and max only, so the column and row loops below vectorise.
inline double Mid3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

inline double Mid5(double a, double b, double c, double d, double e)
{
    // The larger of the two pair minima and the smaller of the two pair maxima are the second and
    // third smallest of a..d; the median of five is e held between them.
    const double low = std::max(std::min(a, b), std::min(c, d));
    const double high = std::min(std::max(a, b), std::max(c, d));
    return Mid3(e, low, high);
}

inline double FourRule(const double* v)
{
    int lowest = 0, highest = 0;
    for (int i = 1; i < 4; ++i)
    {
        if (v[i] < v[lowest])
            lowest = i;
        if (v[i] > v[highest])
            highest = i;
    }
    for (int i = 0; i < 4; ++i)
        if (i != lowest && i != highest)
            return v[i];
    return v[1];
}

// SmallMedian with the count fixed at compile time; v[i] yields the i-th value.
template <int N, class Values> inline double FixedMedian(const Values& v)
{
    if constexpr (N <= 2)
        return v(0);
    else if constexpr (N == 3)
        return Mid3(v(0), v(1), v(2));
    else if constexpr (N == 4)
    {
        const double four[4] = {v(0), v(1), v(2), v(3)};
        return FourRule(four);
    }
    else if constexpr (N == 5)
        return Mid5(v(0), v(1), v(2), v(3), v(4));
    else if constexpr (N == 6)
        return Mid3(Mid3(v(0), v(1), v(2)), Mid3(v(2), v(3), v(4)), Mid3(v(3), v(4), v(5)));
    else
        return Mid3(Mid3(v(0), v(1), v(2)), Mid3(v(2), v(3), v(4)), Mid3(v(4), v(5), v(6)));
}

// Column medians of the columns [from, to) over the n rows starting at rows[0].
template <int N> void ColumnMedians(const double* const* rows, int from, int to, double* out)
{
    for (int x = from; x < to; ++x)
        out[x] = FixedMedian<N>([&](int i) { return rows[i][x]; });
}

void ColumnMediansOf(int n, const double* const* rows, int from, int to, double* out)
{
    switch (n)
    {
    case 1:
    case 2: std::copy(rows[0] + from, rows[0] + to, out + from); break;
    case 3: ColumnMedians<3>(rows, from, to, out); break;
    case 4: ColumnMedians<4>(rows, from, to, out); break;
    case 5: ColumnMedians<5>(rows, from, to, out); break;
    case 6: ColumnMedians<6>(rows, from, to, out); break;
    default: ColumnMedians<7>(rows, from, to, out); break;
    }
}

// Outputs of the whole windows [from, to) of a row: SmallMedian of the K medians x - h .. x + h.
template <int K> void RowMedians(const double* medians, int from, int to, double* out)
{
    constexpr int h = K / 2;
    for (int x = from; x < to; ++x)
        out[x] = FixedMedian<K>([&](int i) { return medians[x - h + i]; });
}

void RowMediansOf(int k, const double* medians, int from, int to, double* out)
{
    switch (k)
    {
    case 1: std::copy(medians + from, medians + to, out + from); break;
    case 3: RowMedians<3>(medians, from, to, out); break;
    case 5: RowMedians<5>(medians, from, to, out); break;
    default: RowMedians<7>(medians, from, to, out); break;
    }
}
} // namespace

int NormalizeMedianSize(int size)
{
    return size == 3 || size == 5 || size == 7 ? size : 3;
}

int MedianHalfWindow(int size)
{
    return std::clamp(size / 2, 0, kMaxHalf);
}

double SmallMedian(const double* v, int n)
{
    switch (n)
    {
    case 1:
    case 2: return v[0];
    case 3: return FixedMedian<3>([&](int i) { return v[i]; });
    case 4: return FourRule(v);
    case 5: return FixedMedian<5>([&](int i) { return v[i]; });
    case 6: return FixedMedian<6>([&](int i) { return v[i]; });
    case 7: return FixedMedian<7>([&](int i) { return v[i]; });
    default: return n > 7 ? FixedMedian<7>([&](int i) { return v[i]; }) : 0.0;
    }
}

void ColumnMedianKernel(int size, const CRect& rect, const double* input, double* output, int width, int height)
{
    const int h = MedianHalfWindow(size);
    const CRect r(std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), std::min<int>(rect.right, width),
                  std::min<int>(rect.bottom, height));
    if (r.IsRectEmpty())
        return;
    // The columns any window of the rectangle reaches.
    const int columnFirst = std::max<int>(r.left - h, 0);
    const int columnLast = std::min<int>(r.right + h, width);
    // Whole windows: columns x - h .. x + h all inside the image.
    const int wholeFirst = std::clamp<int>(h, r.left, r.right);
    const int wholeLast = std::clamp<int>(width - h, wholeFirst, r.right);
    concurrency::parallel_for(
        static_cast<int>(r.top), static_cast<int>(r.bottom),
        [&](int y)
        {
            // Each row keeps its own column medians, each computed once for all its windows.
            thread_local std::vector<double> medians;
            if (medians.size() < static_cast<size_t>(width))
                medians.resize(static_cast<size_t>(width));
            const int y0 = std::max(y - h, 0), y1 = std::min(y + h, height - 1);
            const double* rows[kMaxSide];
            for (int i = 0; i <= y1 - y0; ++i)
                rows[i] = input + static_cast<std::ptrdiff_t>(y0 + i) * width;
            ColumnMediansOf(y1 - y0 + 1, rows, columnFirst, columnLast, medians.data());

            double* out = output + static_cast<std::ptrdiff_t>(y) * width;
            auto cut = [&](int x)
            {
                const int c0 = std::max(x - h, 0), c1 = std::min(x + h, width - 1);
                out[x] = SmallMedian(medians.data() + c0, c1 - c0 + 1);
            };
            for (int x = r.left; x < wholeFirst; ++x)
                cut(x);
            RowMediansOf(2 * h + 1, medians.data(), wholeFirst, wholeLast, out);
            for (int x = wholeLast; x < r.right; ++x)
                cut(x);
        });
}

double ExactWindowMedian(int size, int x, int y, const double* input, int width, int height)
{
    const int h = MedianHalfWindow(size);
    const int x0 = std::max(x - h, 0), x1 = std::min(x + h, width - 1);
    const int y0 = std::max(y - h, 0), y1 = std::min(y + h, height - 1);
    if (x0 > x1 || y0 > y1)
    {
        const bool inside = x >= 0 && y >= 0 && x < width && y < height;
        return inside ? input[static_cast<std::ptrdiff_t>(y) * width + x] : 0.0;
    }
    double values[kMaxSide * kMaxSide];
    int n = 0;
    for (int row = y0; row <= y1; ++row)
        for (int col = x0; col <= x1; ++col)
            values[n++] = input[static_cast<std::ptrdiff_t>(row) * width + col];
    if (n <= 5)
        return SmallMedian(values, n);
    std::nth_element(values, values + n / 2, values + n);
    return values[n / 2];
}
} // namespace quarnet
