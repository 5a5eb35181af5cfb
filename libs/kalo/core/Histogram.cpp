/*
 * Builds histograms of a thermogram's temperatures or raw values and answers questions about them.
 * A build makes two parallel passes over the sampled pixels, because the bins can only be laid out
 * once the least and greatest counted values are known. In each pass a thread gathers into its own
 * accumulator, and these are added up after the loops. Densities are shares of the counted values,
 * and bin k runs from edge k to edge k + 1. A build has to start with Reset, since later steps
 * leave fields untouched when there is nothing to put in them.
 */
#include "kalo/core/Histogram.h"

#include "basalt/RegionBuilder.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet
{

CHistogram::CHistogram(int32_t bins)
{
    SetBinCount(bins);
}

void CHistogram::SetBinCount(int32_t bins)
{
    // At least one bin, so that divisions by the bin count and reads of bin 0 hold for every
    // histogram. Changing the count discards the contents.
    m_bins = std::max<int32_t>(bins, 1);
    Reset();
}

void CHistogram::Reset()
{
    m_min = m_max = m_mean = 0;
    m_uncheckedMin = m_uncheckedMax = m_uncheckedMean = 0;
    m_densities.assign(static_cast<size_t>(m_bins), 0.0);
    // One edge more than bins: the last one closes the last bin.
    m_edges.assign(static_cast<size_t>(m_bins) + 1, 0.0);
    m_count = 0;
    m_leastBin = m_densestBin = 0;
    m_stdDev = 0;
    m_uncheckedCount = m_regionPixels = 0;
}

// The index names an edge, not a bin, so m_bins itself is valid and gives the upper end of the
// last bin.
double CHistogram::GetValue(int i) const
{
    if (i < 0 || i > m_bins)
        return 0;
    return m_edges[static_cast<size_t>(i)];
}

// Adds up the part of the first bin above a, the whole bins between, and the part of the last bin
// below b, taking each bin's density as spread evenly over its width. With edges 0, 1, 2, 3 and
// densities 0.2, 0.5, 0.3, the range 0.5 to 2.5 gives 0.1 + 0.5 + 0.15 = 0.75.
double CHistogram::GetDensityForValueRange(double a, double b) const
{
    const int n = m_bins;
    const auto& e = m_edges;
    const auto& d = m_densities;
    // A bin of no width holds its density at one value: no part of it lies strictly inside a
    // range, and dividing by its width would give infinities.
    auto share = [&](int k, double width) { return e[k + 1] > e[k] ? d[k] / (e[k + 1] - e[k]) * width : 0.0; };

    // The first edge above a, so the bin before it holds a. A value equal to an edge belongs to
    // the bin that starts there. Below the first edge ia is -1 and no part is taken; from the last
    // edge on nothing is left to count.
    const int i = static_cast<int>(std::upper_bound(e.begin(), e.end(), a) - e.begin());
    const int ia = i - 1;
    if (ia >= n)
        return 0;
    const double partA = ia < 0 ? 0.0 : share(ia, e[ia + 1] - a);
    const int jb = static_cast<int>(std::upper_bound(e.begin(), e.end(), b) - e.begin()) - 1;
    // Both ends in one bin: the part of that bin between them. Adding the part above a to the part
    // below b would count the bin up to twice, more than it holds.
    if (ia == jb && ia >= 0)
        return b > a ? share(ia, b - a) : 0.0;
    double whole = 0;
    // When b is at or beyond the last edge, jb is n: the whole bins run to the end and the last
    // part is 0.
    for (int k = std::max(i, 0); k < jb && k < n; ++k)
        whole += d[k];
    const double partB = (jb >= 0 && jb < n) ? share(jb, b - e[jb]) : 0.0;
    return partA + whole + partB;
}

// Walks from start in the given direction to the first place where a run of window bins, reaching
// onward in that direction, holds at least threshold. Gives -1 or the bin count when it runs off
// the low or high end.
int CHistogram::GetLargeBinIndex(double threshold, int window, int start, int direction) const
{
    const int n = m_bins;
    direction = direction < 0 ? -1 : 1;
    auto search = [&](int from, int w, double t)
    {
        int index = from;
        for (; index >= 0 && index < n; index += direction)
        {
            double sum = 0;
            // Near the end of the bins the run is cut short, and the sum covers only the bins that
            // remain.
            for (int k = 0, j = index; k < w && j >= 0 && j < n; ++k, j += direction)
                sum += m_densities[j];
            if (t <= sum)
                return index;
        }
        return index < 0 ? -1 : n;
    };
    int index = search(start, std::max(window, 1), threshold);
    if (window < 2)
        return index;
    // Narrows the run to one bin by asking for the run's average. With threshold 0.3 and window 3,
    // the first search finds three bins holding 0.3 together, and this one the first of them
    // holding 0.1; one must, as three smaller ones could not reach the sum. A failed first search
    // passes through unchanged, because its index is already outside the bins.
    return search(index, 1, threshold / window);
}

void CHistogram::UpdateBinExtremes()
{
    // The comparisons are strict, so among equal densities the lowest bin index wins.
    m_leastBin = m_densestBin = 0;
    for (int i = 1; i < m_bins; ++i)
    {
        if (m_densities[i] < m_densities[m_leastBin])
            m_leastBin = i;
        if (m_densities[i] > m_densities[m_densestBin])
            m_densestBin = i;
    }
}

// Spreads this distribution over the target's own number of equal bins between a and b, then
// scales the densities to a sum of 1. What lies outside a to b is lost, so the result describes
// shares within the range, not of the whole.
void CHistogram::Resample(double a, double b, CHistogram& target) const
{
    const int m = target.m_bins;
    // The target may be this histogram: read everything from a copy of the source.
    const CHistogram source = *this;
    target.m_edges.assign(static_cast<size_t>(m) + 1, 0.0);
    target.m_densities.assign(static_cast<size_t>(m), 0.0);
    for (int i = 0; i <= m; ++i)
        target.m_edges[i] = a + i * (b - a) / m;
    double sum = 0;
    for (int i = 0; i < m; ++i)
    {
        target.m_densities[i] = source.GetDensityForValueRange(target.m_edges[i], target.m_edges[i + 1]);
        sum += target.m_densities[i];
    }
    // Nothing of the distribution between a and b: the densities stay 0 rather than 0 / 0.
    if (sum > 0)
        for (double& density : target.m_densities)
            density /= sum;
    target.m_min = target.m_uncheckedMin = a;
    target.m_max = target.m_uncheckedMax = b;
    target.m_mean = target.m_uncheckedMean = 0;
    target.m_count = 100;
    target.UpdateBinExtremes();
}

namespace
{

// Figures of the counted values beside those of all values seen except the invalid marker. The
// infinities are neutral starts: the first value replaces both, and adding a thread's empty
// summary changes nothing.
struct Summary
{
    int64_t count = 0;
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    int64_t allCount = 0;
    double allSum = 0;
    double allMin = std::numeric_limits<double>::infinity();
    double allMax = -std::numeric_limits<double>::infinity();

    void Add(const Summary& o)
    {
        count += o.count;
        sum += o.sum;
        min = std::min(min, o.min);
        max = std::max(max, o.max);
        allCount += o.allCount;
        allSum += o.allSum;
        allMin = std::min(allMin, o.allMin);
        allMax = std::max(allMax, o.allMax);
    }
};

struct Bins
{
    std::vector<int64_t> counts;
    int64_t total = 0;
};

// The rectangles clamped to the buffer; empty ones dropped.
std::vector<RECT> ClampRects(const std::vector<RECT>& rects, int width, int height)
{
    std::vector<RECT> out;
    for (RECT r : rects)
    {
        // Clamping keeps the pixel loops inside the buffer without a test per pixel. A rectangle
        // wholly outside collapses to no width or height and is dropped, as is one with its sides
        // swapped.
        r.left = std::clamp<LONG>(r.left, 0, width);
        r.right = std::clamp<LONG>(r.right, 0, width);
        r.top = std::clamp<LONG>(r.top, 0, height);
        r.bottom = std::clamp<LONG>(r.bottom, 0, height);
        if (r.left < r.right && r.top < r.bottom)
            out.push_back(r);
    }
    return out;
}

// Runs row(y, left, right) over every step-th row of every rectangle, rows in parallel.
template <typename Row> void ForEachRow(const std::vector<RECT>& rects, int step, const Row& row)
{
    // The rectangles run one after another, and each starts its own sampling grid at its top left
    // corner. Pixels shared by two rectangles are visited twice. The row function runs on several
    // threads at once, so it may write only to its thread's own data.
    for (const RECT& r : rects)
        concurrency::parallel_for(static_cast<int>(r.top), static_cast<int>(r.bottom), step,
                                  [&](int y) { row(y, static_cast<int>(r.left), static_cast<int>(r.right)); });
}

// Summary values into the histogram; false when the counted values have no spread.
bool ApplySummary(CHistogram& h, const Summary& s)
{
    if (s.count > 0)
    {
        h.m_min = s.min;
        h.m_max = s.max;
        h.m_mean = s.sum / static_cast<double>(s.count);
    }
    if (s.allCount > 0)
    {
        h.m_uncheckedMin = s.allMin;
        h.m_uncheckedMax = s.allMax;
        h.m_uncheckedMean = s.allSum / static_cast<double>(s.allCount);
    }
    // With nothing counted both are still 0 from Reset, so this is false then too, not only when
    // all the counted values are equal.
    return h.m_min < h.m_max;
}

double BinWidth(const CHistogram& h)
{
    const double w = (h.m_max - h.m_min) / h.m_bins;
    // A spread too small to divide up gives width 1 instead. The quotients of such values then
    // stay near 0 rather than growing from a division by almost nothing.
    return std::fabs(w) <= 1e-5 ? 1.0 : w;
}

// Merges the threads' counts into shares of the total and lays out the edges. Needs m_min and
// m_max from ApplySummary.
void ApplyBins(CHistogram& h, concurrency::combinable<Bins>& perThread)
{
    std::vector<int64_t> counts(static_cast<size_t>(h.m_bins), 0);
    int64_t total = 0;
    perThread.combine_each(
        [&](const Bins& b)
        {
            if (b.counts.empty())
                return;
            for (size_t i = 0; i < counts.size(); ++i)
                counts[i] += b.counts[i];
            total += b.total;
        });
    // Only the stored count is capped at the 32-bit maximum; the densities divide by the full
    // 64-bit total.
    h.m_count = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    if (total > 0)
        for (size_t i = 0; i < counts.size(); ++i)
            h.m_densities[i] = static_cast<double>(counts[i]) / static_cast<double>(total);
    // Each edge is worked out from the minimum, not from the edge before, so rounding does not
    // build up. From 20 to 30 in 4 bins the edges are 20, 22.5, 25, 27.5 and 30.
    for (int i = 0; i <= h.m_bins; ++i)
        h.m_edges[i] = h.m_min + i * (h.m_max - h.m_min) / h.m_bins;
}

// The invalid marker (InvalidTemperature) compared in line: the pixel loops call no function
// per value.
constexpr double kHistogramInvalidMarker = std::numeric_limits<double>::denorm_min();

// The bin of a value, clamp((v - minimum) / width) to [0, n): the quotient through a multiplication
// by the reciprocal, which differs from the division's by a few units in the last place at most;
// where that could move the value across a bin edge (and for values outside the bins), the
// division itself decides, so that every value lands in the bin the division gives.
class BinOfValue
{
public:
    BinOfValue(double minimum, double width, int n) : m_minimum(minimum), m_width(width), m_inverse(1.0 / width), m_n(n)
    {
    }
    int operator()(double v) const
    {
        const double offset = v - m_minimum;
        const double q = offset * m_inverse;
        if (q >= 0.0 && q < m_n)
        {
            const int bin = static_cast<int>(q);
            const double fraction = q - bin;
            // With minimum 20 and width 0.1, 23.45 gives about 34.5, far from an edge, and bin 34
            // is taken at once. 23.0 gives about 30, where the last digits could decide between
            // bins 29 and 30, so the division is used.
            if (fraction > kEdge && fraction < 1.0 - kEdge)
                return bin;
        }
        // The greatest value gives a quotient of about n, and the clamp puts it into the last bin,
        // which therefore includes its upper edge.
        return std::clamp(static_cast<int>(offset / m_width), 0, m_n - 1);
    }

private:
    static constexpr double kEdge = 1e-9;
    double m_minimum, m_width, m_inverse;
    int m_n;
};

Bins& LocalBins(concurrency::combinable<Bins>& perThread, int n)
{
    Bins& b = perThread.local();
    // Sized on the thread's first row and kept for its later rows, so the counts go on adding up.
    if (b.counts.empty())
        b.counts.assign(static_cast<size_t>(n), 0);
    return b;
}
} // namespace

// The lowest temperature that counts, in the current unit: 273.15 K, or the thermogram's
// full-range minimum where that is lower. In Celsius, a minimum of -40 gives -40, while one of 10
// leaves the limit at 0. The thermogram must not be null.
double HistogramLowerLimit(const CThermo* thermo)
{
    const double kelvin = 273.15;
    double limit = CurrentTemperatureUnit().FromKelvin(&kelvin);
    if ((thermo->m_presence & CThermo::pfFullRange) && thermo->m_fullMin < limit)
        limit = thermo->m_fullMin;
    return limit;
}

// Changes the thermogram's emissivity while it runs, so no other thread may use the thermogram
// meanwhile. The raw build calls it before its parallel loops start.
double HistogramRawLowerLimit(CThermo* thermo)
{
    // The limit is a radiance threshold of a black body; the emissivity goes back even when a
    // conversion throws.
    struct Restore
    {
        CThermo* thermo;
        double emissivity;
        ~Restore() { thermo->m_emissivity = emissivity; }
    } restore{thermo, thermo->m_emissivity};
    thermo->m_emissivity = 1.0;
    return thermo->T2I(HistogramLowerLimit(thermo));
}

// Expects width * height temperatures, row by row. The step applies to rows and columns alike, so
// a step of 2 reads about a quarter of the pixels. False for missing input, or when the counted
// values are none or all equal; the densities are then all 0, though the minimum, maximum and mean
// may already be set.
bool CalculateHistogramRects(CHistogram& h, const std::vector<RECT>& regionRects, CThermo* thermo,
                             const double* temperatures, int width, int height, int step)
{
    h.Reset();
    if (!thermo || !temperatures || width <= 0 || height <= 0)
        return false;
    step = std::max(step, 1);
    const std::vector<RECT> rects = ClampRects(regionRects, width, height);
    const double lower = HistogramLowerLimit(thermo);
    const bool limits = CThermo::HasFullRangeLimits(thermo);
    // Without limits the full range admits every value; the lower limit and the marker still apply.
    const double fullMin = limits ? thermo->m_fullMin : -std::numeric_limits<double>::infinity();
    const double fullMax = limits ? thermo->m_fullMax : std::numeric_limits<double>::infinity();
    auto counted = [lower, fullMin, fullMax](double v)
    { return v >= fullMin && v <= fullMax && v != kHistogramInvalidMarker && v >= lower; };
    const size_t stride = static_cast<size_t>(width);

    concurrency::combinable<Summary> summaries;
    ForEachRow(rects, step,
               [&](int y, int left, int right)
               {
                   // The row adds into a copy held in registers, in the same order as into the
                   // thread's own summary, so the sums come out the same.
                   Summary& own = summaries.local();
                   Summary s = own;
                   const double* row = temperatures + static_cast<size_t>(y) * stride;
                   for (int x = left; x < right; x += step)
                   {
                       const double v = row[x];
                       if (v == kHistogramInvalidMarker)
                           continue;
                       // Values outside the limits still enter the unchecked figures; only the
                       // marker is left out of both.
                       ++s.allCount;
                       s.allSum += v;
                       s.allMin = std::min(s.allMin, v);
                       s.allMax = std::max(s.allMax, v);
                       if (counted(v))
                       {
                           ++s.count;
                           s.sum += v;
                           s.min = std::min(s.min, v);
                           s.max = std::max(s.max, v);
                       }
                   }
                   own = s;
               });
    Summary total;
    summaries.combine_each([&](const Summary& s) { total.Add(s); });
    if (!ApplySummary(h, total))
    {
        h.m_count = 0;
        return false;
    }

    const int n = h.m_bins;
    const double w = BinWidth(h);
    const double minimum = h.m_min;
    const BinOfValue binOf(minimum, w, n);
    concurrency::combinable<Bins> bins;
    ForEachRow(rects, step,
               [&](int y, int left, int right)
               {
                   Bins& b = LocalBins(bins, n);
                   int64_t* counts = b.counts.data();
                   const double* row = temperatures + static_cast<size_t>(y) * stride;
                   int64_t seen = 0;
                   for (int x = left; x < right; x += step)
                   {
                       const double v = row[x];
                       // The same test as in the first pass: the bins are laid out from the values
                       // it let through, so a different one here would push values into the end
                       // bins.
                       if (!counted(v))
                           continue;
                       ++counts[binOf(v)];
                       ++seen;
                   }
                   b.total += seen;
               });
    ApplyBins(h, bins);
    h.UpdateBinExtremes();
    return true;
}

// Does for raw values what CalculateHistogramRects does for temperatures, with the lower limit
// turned into a raw value and no upper limit applied. With convert, the finished edges and figures
// are turned into temperatures.
bool CalculateRawHistogramRects(CHistogram& h, const std::vector<RECT>& regionRects, CThermo* thermo, const WORD* raw,
                                int width, int height, int step, bool convert)
{
    h.Reset();
    if (!thermo || !raw || width <= 0 || height <= 0)
        return false;
    step = std::max(step, 1);
    const std::vector<RECT> rects = ClampRects(regionRects, width, height);
    const double limit = HistogramRawLowerLimit(thermo);
    // Raw values are integers: the first value strictly above the limit.
    const double firstCounted = std::floor(limit) + 1;
    // A limit of 12000.4 and one of exactly 12000 both give 12001. Past the 16-bit range it
    // becomes 65536, which no pixel reaches, so nothing is counted.
    const int first = firstCounted <= 0 ? 0 : firstCounted > 65535 ? 65536 : static_cast<int>(firstCounted);
    const size_t stride = static_cast<size_t>(width);

    struct RawSummary
    {
        // Whole-number sums are exact whichever thread takes which row. The starting extremes lie
        // just outside the 16-bit range, so the first value replaces both.
        int64_t count = 0;
        int64_t sum = 0;
        int min = 65536;
        int max = -1;
    };
    concurrency::combinable<RawSummary> summaries;
    ForEachRow(rects, step,
               [&](int y, int left, int right)
               {
                   RawSummary& s = summaries.local();
                   const WORD* row = raw + static_cast<size_t>(y) * stride;
                   int64_t count = 0, sum = 0;
                   // The row goes on from the thread's extremes so far, which is why they are
                   // stored back below while count and sum are added.
                   int lo = s.min, hi = s.max;
                   for (int x = left; x < right; x += step)
                   {
                       const int v = row[x];
                       if (v < first)
                           continue;
                       ++count;
                       sum += v;
                       lo = std::min(lo, v);
                       hi = std::max(hi, v);
                   }
                   s.count += count;
                   s.sum += sum;
                   s.min = lo;
                   s.max = hi;
               });
    Summary total;
    summaries.combine_each(
        [&](const RawSummary& s)
        {
            if (s.count == 0)
                return;
            Summary part;
            // Values below the limit were not gathered at all, so here the unchecked figures equal
            // the counted ones.
            part.count = part.allCount = s.count;
            part.sum = part.allSum = static_cast<double>(s.sum);
            part.min = part.allMin = s.min;
            part.max = part.allMax = s.max;
            total.Add(part);
        });
    if (!ApplySummary(h, total))
    {
        h.m_count = 0;
        return false;
    }

    // The bin of every raw value between the extremes, computed once with the same division as
    // the temperature build, so the pixel loop is a lookup.
    const int n = h.m_bins;
    const double w = BinWidth(h);
    const int lo = static_cast<int>(h.m_min), hi = static_cast<int>(h.m_max);
    std::vector<int32_t> binOf(static_cast<size_t>(hi - lo) + 1);
    // From 12000 to 12100 in 10 bins the width is 10: 12055 goes to bin 5, and 12100 would give 10
    // and is clamped to 9.
    for (int v = lo; v <= hi; ++v)
        binOf[v - lo] = std::clamp(static_cast<int>((v - h.m_min) / w), 0, n - 1);
    // Every value that passes lies between lo and hi, as the first pass saw the same pixels, so
    // the lookup stays within the table.
    const int countedFrom = std::max(first, lo);
    concurrency::combinable<Bins> bins;
    ForEachRow(rects, step,
               [&](int y, int left, int right)
               {
                   Bins& b = LocalBins(bins, n);
                   int64_t* counts = b.counts.data();
                   const int32_t* lookup = binOf.data() - lo;
                   const WORD* row = raw + static_cast<size_t>(y) * stride;
                   int64_t seen = 0;
                   for (int x = left; x < right; x += step)
                   {
                       const int v = row[x];
                       if (v < countedFrom)
                           continue;
                       ++counts[lookup[v]];
                       ++seen;
                   }
                   b.total += seen;
               });
    ApplyBins(h, bins);
    h.UpdateBinExtremes();

    // Converted only now, because the bins are equal steps of raw values; as temperatures they
    // need not be equally wide. The mean becomes the temperature of the mean raw value, which can
    // differ from the mean of the temperatures.
    if (convert)
    {
        for (double& edge : h.m_edges)
            edge = thermo->I2T(edge);
        for (double* value : {&h.m_min, &h.m_max, &h.m_mean, &h.m_uncheckedMin, &h.m_uncheckedMax, &h.m_uncheckedMean})
            *value = thermo->I2T(*value);
    }
    return true;
}

// Limits the temperature build to a region by handing over the rectangles it consists of.
bool CalculateHistogramT(CHistogram& histogram, HRGN region, CThermo* thermogram, const double* temperatures, int width,
                         int height, int step)
{
    return CalculateHistogramRects(histogram, GetRegionRects(region), thermogram, temperatures, width, height, step);
}

// Covers the whole image at full resolution, from the temperatures when there are any, else from
// the raw values converted to temperatures. Without a thermogram the histogram keeps its contents;
// with one that has no data it is emptied.
bool CalculateHistogram(CHistogram& histogram, CThermo* thermogram)
{
    if (!thermogram)
        return false;
    const std::vector<RECT> whole{RECT{0, 0, thermogram->m_width, thermogram->m_height}};
    if (thermogram->m_temperatures)
        return CalculateHistogramRects(histogram, whole, thermogram, thermogram->m_temperatures, thermogram->m_width,
                                       thermogram->m_height, 1);
    // The rows are RawDataWidth() values apart, while the rectangle spans m_width columns, so
    // values beyond the image's width are not counted.
    if (thermogram->m_raw)
        return CalculateRawHistogramRects(histogram, whole, thermogram, thermogram->m_raw, thermogram->RawDataWidth(),
                                          thermogram->m_height, 1, true);
    histogram.Reset();
    return false;
}

} // namespace quarnet
