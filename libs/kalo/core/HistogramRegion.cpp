// The region histogram for measuring (CalculateHistogramT with modifiers): areas read their
// minimum, maximum, average, deviation and pixel counts from it.
#include "basalt/RegionBuilder.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnet
{
namespace
{
// A row of a region inside the image: pixels left to right - 1 of row top (bottom is top + 1), as
// an area's runs come, so that those are walked as they stand.
using Span = RECT;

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
};

// Ranges of the spans for the threads: below kSerialPixels sampled pixels one range on the calling
// thread; above, ranges of about equal pixel counts, a few for each thread so that a thread held
// up elsewhere does not keep the others waiting, none smaller than half of kSerialPixels (enough
// for a task to outweigh handing it to another thread). Long rows are not split: range k is spans
// starts[k] to starts[k + 1], with pixels[k] sampled pixels.
constexpr int64_t kSerialPixels = 16384;

struct SpanRanges
{
    std::vector<size_t> starts{0};
    std::vector<int64_t> pixels;
    int64_t total = 0;

    SpanRanges(const Span* spans, size_t spanCount, int step)
    {
        auto sampled = [step](const Span& s)
        { return step == 1 ? int64_t(s.right) - s.left : (int64_t(s.right) - s.left + step - 1) / step; };
        for (size_t i = 0; i < spanCount; ++i)
            total += sampled(spans[i]);
        int64_t parts = 1;
        if (total >= kSerialPixels)
            parts = std::clamp<int64_t>(total / (kSerialPixels / 2), 1, int64_t(4) * win::ParallelSlotCount());
        int64_t before = 0, count = 0;
        int64_t k = 1;
        for (size_t i = 0; i < spanCount; ++i)
        {
            // Range k begins at the first span whose pixels before it reach k / parts of the total.
            if (k < parts && count > 0 && before * parts >= total * k)
            {
                starts.push_back(i);
                pixels.push_back(count);
                count = 0;
                ++k;
            }
            const int64_t n = sampled(spans[i]);
            before += n;
            count += n;
        }
        starts.push_back(spanCount);
        pixels.push_back(count);
    }
    size_t size() const { return pixels.size(); }

    // Runs body(range, first span, end span) for every range, in parallel.
    template <typename Body> void ForEach(const Body& body) const
    {
        if (size() == 1)
            body(0, starts[0], starts[1]);
        else
            concurrency::parallel_for(size_t(0), size(), size_t(1),
                                      [&](size_t k) { body(k, starts[k], starts[k + 1]); });
    }
};

// Up to this many sampled pixels the first pass keeps the values it takes, so that the second
// pass reads them in a row instead of walking the spans again (8 bytes a pixel).
constexpr int64_t kMaxKeptPixels = int64_t(1) << 22;
} // namespace

bool CalculateHistogramT(CHistogram& h, HRGN region, CThermo* thermo, const HistogramMods& mods)
{
    return CalculateHistogramT(h, GetRegionRects(region), thermo, mods);
}

bool CalculateHistogramT(CHistogram& h, const std::vector<RECT>& rects, CThermo* thermo, const HistogramMods& mods)
{
    h.Reset();
    const double invalid = InvalidTemperature();
    h.m_uncheckedMin = h.m_uncheckedMax = h.m_uncheckedMean = invalid;
    if (!thermo || !thermo->m_temperatures || thermo->m_width <= 0 || thermo->m_height <= 0)
        return false;
    const int width = thermo->m_width, height = thermo->m_height;
    const int step = std::max(mods.step, 1);
    // Counted in a local: the histogram's field could alias the spans being written.
    int64_t regionPixels = 0;
    // Rows inside the image (an area's runs) are walked where they are; anything else is cut to
    // the image and split into rows first.
    bool rows = true;
    for (const RECT& r : rects)
    {
        rows &= r.left >= 0 && r.left < r.right && r.right <= width && r.top >= 0 && r.top < height &&
                r.bottom == r.top + 1;
        regionPixels += int64_t(r.right) - r.left;
    }
    std::vector<Span> split;
    if (!rows)
    {
        regionPixels = 0;
        split.reserve(rects.size());
        for (RECT r : rects)
        {
            r.left = std::clamp<LONG>(r.left, 0, width);
            r.right = std::clamp<LONG>(r.right, 0, width);
            r.top = std::clamp<LONG>(r.top, 0, height);
            r.bottom = std::clamp<LONG>(r.bottom, 0, height);
            if (r.left >= r.right || r.top >= r.bottom)
                continue;
            regionPixels += (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
            for (LONG y = r.top; y < r.bottom; y += step)
                split.push_back(RECT{r.left, y, r.right, y + 1});
        }
    }
    const Span* spans = rows ? rects.data() : split.data();
    const size_t spanCount = rows ? rects.size() : split.size();
    h.m_regionPixels = regionPixels;

    const double* temperatures = thermo->m_temperatures;
    const size_t stride = static_cast<size_t>(width);
    const double lower = mods.lowerLimit;
    const bool limits = CThermo::HasFullRangeLimits(thermo);
    const double fullMin = thermo->m_fullMin, fullMax = thermo->m_fullMax;
    // NaN fails the comparison with the lower limit; infinities are no measured values either.
    // The tests capture their bounds by value, so the pixel loops keep them in registers.
    auto taken = [lower, invalid](double v) { return v >= lower && std::isfinite(v) && v != invalid; };
    auto inRange = [limits, fullMin, fullMax](double v) { return !limits || (v >= fullMin && v <= fullMax); };

    const SpanRanges ranges(spans, spanCount, step);
    // The taken values of each range, in order, for the second pass (when kept): one buffer, range
    // k from the sum of the pixels of the ranges before it, left uninitialised as every value
    // read is written first.
    const bool keep = ranges.total <= kMaxKeptPixels;
    std::unique_ptr<double[]> keptValues(keep ? new double[static_cast<size_t>(std::max<int64_t>(ranges.total, 1))]
                                              : nullptr);
    std::vector<int64_t> keptFrom(ranges.size(), 0), keptCount(ranges.size(), 0);
    for (size_t k = 1; k < ranges.size(); ++k)
        keptFrom[k] = keptFrom[k - 1] + ranges.pixels[k - 1];
    // Each range's sums are combined in the order of the ranges, so that the figures do not
    // depend on which thread took which range.
    std::vector<Summary> summaries(ranges.size());
    ranges.ForEach(
        [&, taken, step, limits, keep, fullMin, fullMax](size_t range, size_t first, size_t last)
        {
            double* out = keep ? keptValues.get() + keptFrom[range] : nullptr;
            double* const outStart = out;
            // Accumulated in locals across the spans of the range: the row pointer could alias
            // the summary's fields, and a noisy mask cuts the region into spans of a few pixels,
            // so per-span bookkeeping would dominate.
            int64_t count = 0, allCount = 0;
            double sum = 0, allSum = 0;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo, allLo = lo, allHi = hi;
            // Without full-range limits every taken value is also binned: one set of sums serves
            // both, and the loop is made without the range test. Rows sampled at every column go
            // through four lanes of sums without a branch per pixel: a single running sum would
            // make every pixel wait for the addition before it.
            auto walk = [&](auto limited, auto kept)
            {
                constexpr bool kLimited = decltype(limited)::value;
                constexpr bool kKept = decltype(kept)::value;
                constexpr int kLanes = 4;
                int64_t laneCount[kLanes] = {}, laneAllCount[kLanes] = {};
                double laneSum[kLanes] = {}, laneAllSum[kLanes] = {};
                double laneLo[kLanes], laneHi[kLanes], laneAllLo[kLanes], laneAllHi[kLanes];
                for (int j = 0; j < kLanes; ++j)
                {
                    laneLo[j] = laneAllLo[j] = lo;
                    laneHi[j] = laneAllHi[j] = hi;
                }
                auto addInLane = [&](int j, double v)
                {
                    const bool t = taken(v);
                    if constexpr (kKept)
                    {
                        *out = v;
                        out += t ? 1 : 0;
                    }
                    laneAllCount[j] += t ? 1 : 0;
                    laneAllSum[j] += t ? v : 0.0;
                    laneAllLo[j] = t && v < laneAllLo[j] ? v : laneAllLo[j];
                    laneAllHi[j] = t && v > laneAllHi[j] ? v : laneAllHi[j];
                    if constexpr (kLimited)
                    {
                        const bool in = t && v >= fullMin && v <= fullMax;
                        laneCount[j] += in ? 1 : 0;
                        laneSum[j] += in ? v : 0.0;
                        laneLo[j] = in && v < laneLo[j] ? v : laneLo[j];
                        laneHi[j] = in && v > laneHi[j] ? v : laneHi[j];
                    }
                };
#if defined(__SSE2__)
                if (step == 1)
                {
                    // The same lanes two at a time: lanes 0 and 1 in one register, 2 and 3 in
                    // the other, a row's last pixels in lane 0 alone. Each lane adds the same
                    // values in the same order as one at a time (a value not taken adds +0.0),
                    // so the sums come out exactly as the scalar walk's.
                    // A limit below the lowest finite double is raised to it: the comparison
                    // with it then leaves out minus infinity (and NaN), the one with the largest
                    // double plus infinity, which is what being finite asks.
                    const __m128d lowerV = _mm_set1_pd(
                        lower < -std::numeric_limits<double>::max() ? -std::numeric_limits<double>::max() : lower);
                    const __m128d invalidV = _mm_set1_pd(invalid);
                    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
                    const __m128d fullMinV = _mm_set1_pd(fullMin), fullMaxV = _mm_set1_pd(fullMax);
                    const __m128d plusInf = _mm_set1_pd(std::numeric_limits<double>::infinity());
                    const __m128d minusInf = _mm_set1_pd(-std::numeric_limits<double>::infinity());
                    const __m128d lowLaneOnly = _mm_castsi128_pd(_mm_set_epi64x(0, -1));
                    struct Lanes
                    {
                        __m128d sum, lo, hi;
                        __m128i count;
                    };
                    auto start = [&] { return Lanes{_mm_setzero_pd(), plusInf, minusInf, _mm_setzero_si128()}; };
                    Lanes all[2] = {start(), start()}, binned[2] = {start(), start()};
                    auto add = [&](Lanes& l, __m128d t, __m128d v)
                    {
                        l.sum = _mm_add_pd(l.sum, _mm_and_pd(t, v));
                        l.lo = _mm_min_pd(_mm_or_pd(_mm_and_pd(t, v), _mm_andnot_pd(t, plusInf)), l.lo);
                        l.hi = _mm_max_pd(_mm_or_pd(_mm_and_pd(t, v), _mm_andnot_pd(t, minusInf)), l.hi);
                        l.count = _mm_sub_epi64(l.count, _mm_castpd_si128(t));
                    };
                    // Taken: at or above the lower limit (NaN is not), finite and not the
                    // invalid marker.
                    auto takenMask = [&](__m128d v) {
                        return _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(v, lowerV), _mm_cmpneq_pd(v, invalidV)),
                                          _mm_cmple_pd(v, largest));
                    };
                    auto pair = [&](int j, __m128d t, __m128d v)
                    {
                        add(all[j], t, v);
                        if constexpr (kLimited)
                            add(binned[j],
                                _mm_and_pd(t, _mm_and_pd(_mm_cmpge_pd(v, fullMinV), _mm_cmple_pd(v, fullMaxV))), v);
                    };
                    for (size_t i = first; i < last; ++i)
                    {
                        const Span& s = spans[i];
                        const double* row = temperatures + static_cast<size_t>(s.top) * stride;
                        int x = s.left;
                        for (; x + kLanes <= s.right; x += kLanes)
                        {
                            const __m128d a = _mm_loadu_pd(row + x), b = _mm_loadu_pd(row + x + 2);
                            const __m128d ta = takenMask(a), tb = takenMask(b);
                            pair(0, ta, a);
                            pair(1, tb, b);
                            if constexpr (kKept)
                            {
                                if ((_mm_movemask_pd(ta) & _mm_movemask_pd(tb)) == 3)
                                {
                                    _mm_storeu_pd(out, a);
                                    _mm_storeu_pd(out + 2, b);
                                    out += 4;
                                }
                                else
                                    for (int j = 0; j < kLanes; ++j)
                                    {
                                        *out = row[x + j];
                                        out += taken(row[x + j]) ? 1 : 0;
                                    }
                            }
                        }
                        for (; x < s.right; ++x)
                        {
                            const __m128d v = _mm_load_sd(row + x);
                            pair(0, _mm_and_pd(takenMask(v), lowLaneOnly), v);
                            if constexpr (kKept)
                            {
                                *out = row[x];
                                out += taken(row[x]) ? 1 : 0;
                            }
                        }
                    }
                    auto unpack = [&](const Lanes(&l)[2], double* sums, double* los, double* his, int64_t* counts)
                    {
                        for (int h = 0; h < 2; ++h)
                        {
                            _mm_storeu_pd(sums + 2 * h, l[h].sum);
                            _mm_storeu_pd(los + 2 * h, l[h].lo);
                            _mm_storeu_pd(his + 2 * h, l[h].hi);
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 2 * h), l[h].count);
                        }
                    };
                    unpack(all, laneAllSum, laneAllLo, laneAllHi, laneAllCount);
                    if constexpr (kLimited)
                        unpack(binned, laneSum, laneLo, laneHi, laneCount);
                }
                else
#endif
                    for (size_t i = first; i < last; ++i)
                    {
                        const Span& s = spans[i];
                        const double* row = temperatures + static_cast<size_t>(s.top) * stride;
                        int x = s.left;
                        if (step == 1)
                            for (; x + kLanes <= s.right; x += kLanes)
                                for (int j = 0; j < kLanes; ++j)
                                    addInLane(j, row[x + j]);
                        for (; x < s.right; x += step)
                            addInLane(0, row[x]);
                    }
                for (int j = 0; j < kLanes; ++j)
                {
                    allCount += laneAllCount[j];
                    allSum += laneAllSum[j];
                    allLo = std::min(allLo, laneAllLo[j]);
                    allHi = std::max(allHi, laneAllHi[j]);
                    count += laneCount[j];
                    sum += laneSum[j];
                    lo = std::min(lo, laneLo[j]);
                    hi = std::max(hi, laneHi[j]);
                }
            };
            // Without limits and with the values kept is the common case; the others are made
            // as their own loops too, so no pixel asks again what the range decided once.
            if (limits && out)
                walk(std::true_type{}, std::true_type{});
            else if (limits)
                walk(std::true_type{}, std::false_type{});
            else
            {
                if (out)
                    walk(std::false_type{}, std::true_type{});
                else
                    walk(std::false_type{}, std::false_type{});
                count = allCount;
                sum = allSum;
                lo = allLo;
                hi = allHi;
            }
            if (keep)
                keptCount[range] = out - outStart;
            Summary& total = summaries[range];
            total.count += count;
            total.sum += sum;
            total.min = std::min(total.min, lo);
            total.max = std::max(total.max, hi);
            total.allCount += allCount;
            total.allSum += allSum;
            total.allMin = std::min(total.allMin, allLo);
            total.allMax = std::max(total.allMax, allHi);
        });
    Summary total;
    for (const Summary& s : summaries)
    {
        total.count += s.count;
        total.sum += s.sum;
        total.min = std::min(total.min, s.min);
        total.max = std::max(total.max, s.max);
        total.allCount += s.allCount;
        total.allSum += s.allSum;
        total.allMin = std::min(total.allMin, s.allMin);
        total.allMax = std::max(total.allMax, s.allMax);
    }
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
    std::vector<double> rangeSquares(ranges.size(), 0.0);
    ranges.ForEach(
        [&, taken, inRange, step, limits, keep, mean, minimum, scale, n](size_t range, size_t first, size_t last)
        {
            // The bounds are copies: the bin counts written in the loop could alias anything
            // reached through a reference. Two banks of counts taken in turn: neighbouring pixels
            // of a smooth image fall into the same bin, and counting them in one bank would make
            // each increment wait for the one before.
            Spread& local = spreads.local();
            if (local.bins.empty())
                local.bins.assign(2 * static_cast<size_t>(n), 0);
            int64_t* const even = local.bins.data();
            int64_t* const odd = even + n;
            auto bin = [minimum, scale, n](double v)
            { return std::clamp(static_cast<int>((v - minimum) * scale), 0, n - 1); };
            double squares = 0;
            unsigned turn = 0;
            auto add = [&](double v)
            {
                const double d = v - mean;
                squares += d * d;
                if (!limits || inRange(v))
                    ++((turn++ & 1u) ? odd : even)[bin(v)];
            };
            if (!keep)
                for (size_t i = first; i < last; ++i)
                {
                    const Span& s = spans[i];
                    const double* row = temperatures + static_cast<size_t>(s.top) * stride;
                    for (int x = s.left; x < s.right; x += step)
                        if (taken(row[x]))
                            add(row[x]);
                }
            else
            {
                // Every kept value was taken. Without limits, neighbours go to the two banks in
                // turn.
                const double* values = keptValues.get() + keptFrom[range];
                const int64_t count = keptCount[range];
                int64_t i = 0;
                if (!limits)
                {
                    // Four running sums of squares, so that each pixel's addition does not wait
                    // for the one before.
                    double lane[4] = {0, 0, 0, 0};
#if defined(__SSE2__)
                    // The same four sums two at a time; the bin of each value as bin() gives it
                    // (truncated, then held to 0..n - 1).
                    {
                        const __m128d meanV = _mm_set1_pd(mean), minimumV = _mm_set1_pd(minimum);
                        const __m128d scaleV = _mm_set1_pd(scale);
                        const __m128i zero = _mm_setzero_si128(), last = _mm_set1_epi32(n - 1);
                        __m128d laneAB = _mm_setzero_pd(), laneCD = _mm_setzero_pd();
                        alignas(16) int32_t bins[4];
                        for (; i + 3 < count; i += 4)
                        {
                            const __m128d ab = _mm_loadu_pd(values + i), cd = _mm_loadu_pd(values + i + 2);
                            const __m128d dab = _mm_sub_pd(ab, meanV), dcd = _mm_sub_pd(cd, meanV);
                            laneAB = _mm_add_pd(laneAB, _mm_mul_pd(dab, dab));
                            laneCD = _mm_add_pd(laneCD, _mm_mul_pd(dcd, dcd));
                            __m128i index =
                                _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(ab, minimumV), scaleV)),
                                                   _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(cd, minimumV), scaleV)));
                            index = _mm_and_si128(index, _mm_cmpgt_epi32(index, zero));
                            const __m128i above = _mm_cmpgt_epi32(index, last);
                            index = _mm_or_si128(_mm_and_si128(above, last), _mm_andnot_si128(above, index));
                            _mm_store_si128(reinterpret_cast<__m128i*>(bins), index);
                            ++even[bins[0]];
                            ++odd[bins[1]];
                            ++even[bins[2]];
                            ++odd[bins[3]];
                        }
                        _mm_storeu_pd(lane, laneAB);
                        _mm_storeu_pd(lane + 2, laneCD);
                    }
#endif
                    for (; i + 3 < count; i += 4)
                    {
                        const double a = values[i], b = values[i + 1], c = values[i + 2], d = values[i + 3];
                        lane[0] += (a - mean) * (a - mean);
                        lane[1] += (b - mean) * (b - mean);
                        lane[2] += (c - mean) * (c - mean);
                        lane[3] += (d - mean) * (d - mean);
                        ++even[bin(a)];
                        ++odd[bin(b)];
                        ++even[bin(c)];
                        ++odd[bin(d)];
                    }
                    squares += (lane[0] + lane[1]) + (lane[2] + lane[3]);
                }
                for (; i < count; ++i)
                    add(values[i]);
            }
            rangeSquares[range] = squares;
        });
    std::vector<int64_t> counts(static_cast<size_t>(n), 0);
    double squares = 0;
    for (double s : rangeSquares)
        squares += s;
    spreads.combine_each(
        [&](const Spread& s)
        {
            for (size_t i = 0; i < s.bins.size(); ++i)
                counts[i % counts.size()] += s.bins[i];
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
