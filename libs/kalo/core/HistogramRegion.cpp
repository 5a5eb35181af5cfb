// The region histogram for measuring (CalculateHistogramT with modifiers): areas read their
// minimum, maximum, average, deviation and pixel counts from it.
#include "basalt/RegionBuilder.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
struct Span
{
    int y;
    int left;
    int right;
};

struct Summary
{
    int64_t count = 0; // inside the full range: binned
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    int64_t allCount = 0;
    double allSum = 0;
    double allMin = std::numeric_limits<double>::infinity();
    double allMax = -std::numeric_limits<double>::infinity();
};

struct Spread
{
    std::vector<int64_t> bins;
    double squares = 0;
};

// Runs body(first, last) over ranges of the spans in parallel, each range about 4096 pixels, so
// that small regions stay on the calling thread and long rows are not split.
template <typename Body> void ForEachSpanRange(const std::vector<Span>& spans, int step, const Body& body)
{
    std::vector<size_t> starts{0};
    int64_t pixels = 0;
    for (size_t i = 0; i < spans.size(); ++i)
    {
        pixels += (spans[i].right - spans[i].left + step - 1) / step;
        if (pixels >= 4096 && i + 1 < spans.size())
        {
            starts.push_back(i + 1);
            pixels = 0;
        }
    }
    starts.push_back(spans.size());
    concurrency::parallel_for(size_t(0), starts.size() - 1, size_t(1),
                              [&](size_t chunk) { body(starts[chunk], starts[chunk + 1]); });
}
} // namespace

bool CalculateHistogramT(CHistogram& h, HRGN region, CThermo* thermo, const HistogramMods& mods)
{
    h.Reset();
    const double invalid = InvalidTemperature();
    h.m_uncheckedMin = h.m_uncheckedMax = h.m_uncheckedMean = invalid;
    if (!thermo || !thermo->m_temperatures || thermo->m_width <= 0 || thermo->m_height <= 0)
        return false;
    const int width = thermo->m_width, height = thermo->m_height;
    const int step = std::max(mods.step, 1);
    std::vector<Span> spans;
    for (RECT r : GetRegionRects(region))
    {
        r.left = std::clamp<LONG>(r.left, 0, width);
        r.right = std::clamp<LONG>(r.right, 0, width);
        r.top = std::clamp<LONG>(r.top, 0, height);
        r.bottom = std::clamp<LONG>(r.bottom, 0, height);
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        h.m_regionPixels += (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
        for (int y = r.top; y < r.bottom; y += step)
            spans.push_back({y, static_cast<int>(r.left), static_cast<int>(r.right)});
    }

    const double* temperatures = thermo->m_temperatures;
    const size_t stride = static_cast<size_t>(width);
    const double lower = mods.lowerLimit;
    const bool limits = CThermo::HasFullRangeLimits(thermo);
    const double fullMin = thermo->m_fullMin, fullMax = thermo->m_fullMax;
    // NaN fails the comparison with the lower limit; infinities are no measured values either.
    // The tests capture their bounds by value, so the pixel loops keep them in registers.
    auto taken = [lower, invalid](double v) { return v >= lower && std::isfinite(v) && v != invalid; };
    auto inRange = [limits, fullMin, fullMax](double v) { return !limits || (v >= fullMin && v <= fullMax); };

    concurrency::combinable<Summary> summaries;
    ForEachSpanRange(spans, step,
                     [&, taken, inRange, step](size_t first, size_t last)
                     {
                         // Accumulated in locals: the row pointer could alias the summary's fields,
                         // which would keep the compiler from holding them in registers.
                         Summary part;
                         for (size_t i = first; i < last; ++i)
                         {
                             const Span& s = spans[i];
                             const double* row = temperatures + static_cast<size_t>(s.y) * stride;
                             int64_t count = 0, allCount = 0;
                             double sum = 0, allSum = 0;
                             double lo = part.min, hi = part.max, allLo = part.allMin, allHi = part.allMax;
                             for (int x = s.left; x < s.right; x += step)
                             {
                                 const double v = row[x];
                                 if (!taken(v))
                                     continue;
                                 ++allCount;
                                 allSum += v;
                                 allLo = std::min(allLo, v);
                                 allHi = std::max(allHi, v);
                                 if (inRange(v))
                                 {
                                     ++count;
                                     sum += v;
                                     lo = std::min(lo, v);
                                     hi = std::max(hi, v);
                                 }
                             }
                             part.count += count;
                             part.sum += sum;
                             part.min = lo;
                             part.max = hi;
                             part.allCount += allCount;
                             part.allSum += allSum;
                             part.allMin = allLo;
                             part.allMax = allHi;
                         }
                         Summary& total = summaries.local();
                         total.count += part.count;
                         total.sum += part.sum;
                         total.min = std::min(total.min, part.min);
                         total.max = std::max(total.max, part.max);
                         total.allCount += part.allCount;
                         total.allSum += part.allSum;
                         total.allMin = std::min(total.allMin, part.allMin);
                         total.allMax = std::max(total.allMax, part.allMax);
                     });
    Summary total;
    summaries.combine_each(
        [&](const Summary& s)
        {
            total.count += s.count;
            total.sum += s.sum;
            total.min = std::min(total.min, s.min);
            total.max = std::max(total.max, s.max);
            total.allCount += s.allCount;
            total.allSum += s.allSum;
            total.allMin = std::min(total.allMin, s.allMin);
            total.allMax = std::max(total.allMax, s.allMax);
        });
    if (total.allCount == 0)
        return false;
    const double mean = total.allSum / static_cast<double>(total.allCount);
    h.m_uncheckedMin = total.allMin;
    h.m_uncheckedMax = total.allMax;
    // Rounding can put a sum's mean a hair outside the values it came from.
    h.m_uncheckedMean = std::clamp(mean, total.allMin, total.allMax);
    h.m_uncheckedCount = total.allCount;
    if (total.count > 0)
    {
        h.m_min = total.min;
        h.m_max = total.max;
        h.m_mean = std::clamp(total.sum / static_cast<double>(total.count), total.min, total.max);
    }

    // Second pass: the bins and the squared deviations from the mean (two passes keep the
    // deviation exact where a single sum of squares would cancel).
    const int n = h.m_bins;
    const double binWidth = h.m_max > h.m_min ? (h.m_max - h.m_min) / n : 1.0;
    const double minimum = h.m_min;
    const double scale = 1.0 / binWidth;
    concurrency::combinable<Spread> spreads;
    ForEachSpanRange(spans, step,
                     [&, taken, inRange, step, mean, minimum, scale, n](size_t first, size_t last)
                     {
                         // The bounds are copies: the bin counts written in the loop could alias
                         // anything reached through a reference.
                         Spread& local = spreads.local();
                         if (local.bins.empty())
                             local.bins.assign(static_cast<size_t>(n), 0);
                         int64_t* bins = local.bins.data();
                         double squares = 0;
                         for (size_t i = first; i < last; ++i)
                         {
                             const Span& s = spans[i];
                             const double* row = temperatures + static_cast<size_t>(s.y) * stride;
                             for (int x = s.left; x < s.right; x += step)
                             {
                                 const double v = row[x];
                                 if (!taken(v))
                                     continue;
                                 const double d = v - mean;
                                 squares += d * d;
                                 if (inRange(v))
                                     ++bins[std::clamp(static_cast<int>((v - minimum) * scale), 0, n - 1)];
                             }
                         }
                         local.squares += squares;
                     });
    std::vector<int64_t> counts(static_cast<size_t>(n), 0);
    double squares = 0;
    spreads.combine_each(
        [&](const Spread& s)
        {
            squares += s.squares;
            for (size_t i = 0; i < s.bins.size(); ++i)
                counts[i] += s.bins[i];
        });
    h.m_stdDev = std::sqrt(squares / static_cast<double>(total.allCount));
    h.m_count = static_cast<int32_t>(std::min<int64_t>(total.count, std::numeric_limits<int32_t>::max()));
    if (total.count > 0)
        for (size_t i = 0; i < counts.size(); ++i)
            h.m_densities[i] = static_cast<double>(counts[i]) / static_cast<double>(total.count);
    for (int i = 0; i <= n; ++i)
        h.m_edges[i] = h.m_min + i * (h.m_max - h.m_min) / n;
    h.UpdateBinExtremes();
    return true;
}

} // namespace quarnet
