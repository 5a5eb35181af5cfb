/*
 * Turns the share of pixels in each histogram bin into a lookup table and evaluates that table for
 * single values. GetContrastTransform resamples one of the thermogram's histograms over the
 * requested range and hands it to MakeTransform, which fills the table by the chosen method.
 * HistogramTransform::Apply then reads the table, and PaletteContrastEnhancerImpl wraps Apply for
 * palette positions. MakeTransform sets bin count, limits and table length together, and Apply
 * relies on them agreeing.
 */
#include "kalo/core/ContrastEnhancement.h"

#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quarnet
{

namespace
{
constexpr int32_t kTransformBins = 256;

// A table with nothing to normalise by (no pixel inside the range) maps every value onto itself:
// each entry is the share below its bin centre of an even spread.
void FillIdentity(std::vector<double>& table)
{
    const double n = static_cast<double>(table.size());
    // Four entries give 0.125, 0.375, 0.625 and 0.875, the positions of the bin centres.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (static_cast<double>(i) + 0.5) / n;
}

// table[i] = (v[0] + ... + v[i]) / total, or the identity when total is not positive.
void CumulativeShares(const std::vector<double>& v, std::vector<double>& table)
{
    const double total = std::accumulate(v.begin(), v.end(), 0.0);
    // Written as a negation so that a total that is not a number also takes the identity.
    if (!(total > 0))
    {
        FillIdentity(table);
        return;
    }
    double sum = 0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        sum += v[i];
        table[i] = sum / total;
    }
}
} // namespace

double HistogramTransform::Apply(double x) const
{
    const size_t size = m_table.size();
    const double span = m_maximum - m_minimum;
    // Interpolation needs two entries and a span to divide by; a default-constructed transform
    // fails this test and returns x.
    if (size < 2 || !(span != 0) || m_bins <= 0)
        return x;
    const double p = (x - m_minimum) / span * m_bins;
    // The upper limit of the range gives p equal to the table size and so returns as it is. The
    // test also keeps NaN and values too large for an index away from the cast below.
    if (!std::isfinite(p) || p <= -1 || p >= static_cast<double>(size))
        return x;
    // Entry k belongs to position k + 0.5, so the fraction decides which neighbour to use. With
    // the four identity entries, p = 1.25 gives k = 1 and f = 0.25, hence 0.125 + 0.25 * 0.75 =
    // 0.3125, which is 1.25 / 4. The first and last half bin have no outer neighbour and extend
    // the line of the nearest two entries.
    const size_t k = static_cast<size_t>(std::trunc(p));
    const double f = p - static_cast<double>(k);
    double v;
    if (k > 0 && (f <= 0.5 || k == size - 1))
        v = m_table[k - 1] + (m_table[k] - m_table[k - 1]) * (f + 0.5);
    else
        v = m_table[k] + (m_table[k + 1] - m_table[k]) * (f - 0.5);
    return m_weight * (m_minimum + span * v) + (1 - m_weight) * x;
}

CString ContrastEnhancement::ToString(e_ContrastEnhancementMethod method)
{
    switch (method)
    {
    case e_HistogramProjection:
        return "histogram_projection";
    case e_HistogramEqualization:
        return "histogram_equalization";
    case e_RecursivePlateauEqualization:
        return "recursive_plateau_equalization";
    case e_PlateauEqualization:
        return "plateau_equalization";
    default:
        return "none";
    }
}

HistogramTransform ContrastEnhancement::MakeTransform(const CHistogram& histogram) const
{
    HistogramTransform out;
    // The comparison relies on the numeric order of the enum, so a new method has to lie inside
    // this range to get a table.
    if (m_method < e_HistogramProjection || m_method > e_PlateauEqualization || histogram.m_bins <= 0)
        return out;
    out.m_bins = histogram.m_bins;
    out.m_minimum = histogram.m_min;
    out.m_maximum = histogram.m_max;
    const size_t n = static_cast<size_t>(histogram.m_bins);
    std::vector<double> b(histogram.m_densities);
    // Forces one density per bin, padding with zeros, because the loops below index up to n.
    b.resize(n, 0.0);
    out.m_table.assign(n, 0.0);
    std::vector<double>& table = out.m_table;

    switch (m_method)
    {
    case e_HistogramProjection:
    {
        const size_t occupied = static_cast<size_t>(std::count_if(b.begin(), b.end(), [](double v) { return v > 0; }));
        if (occupied == 0)
        {
            FillIdentity(table);
            break;
        }
        size_t seen = 0;
        for (size_t i = 0; i < n; ++i)
        {
            if (b[i] > 0)
                ++seen;
            // Counts occupied bins and ignores how full they are: densities 0.5, 0, 0.3, 0.2 give
            // 1/3, 1/3, 2/3, 1.
            table[i] = static_cast<double>(seen) / static_cast<double>(occupied);
        }
        break;
    }
    case e_HistogramEqualization:
    {
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            sum += b[i];
            table[i] = sum;
        }
        // Apply then returns the average of the equalized value and the original one, which halves
        // the effect.
        out.m_weight = 0.5;
        break;
    }
    case e_RecursivePlateauEqualization:
    {
        std::vector<double> v(b);
        double a = 1.0 / static_cast<double>(n);
        const double tolerance = a / 100;
        // c is the previous plateau. Bins already cut to it are not below it, so later passes
        // leave them alone and work on the rest.
        double c = 1;
        // The plateau settles within a few passes; the bound only guards against a histogram of
        // values that are not numbers.
        for (int pass = 0; pass < 1000; ++pass)
        {
            size_t count = 0;
            double sum = 0;
            for (double& value : v)
            {
                if (!(value < c))
                    continue;
                if (value > a)
                    value = a;
                else
                {
                    ++count;
                    sum += value;
                }
            }
            // Stops when at most a twentieth of the bins (12 of 256) still lie at or under the
            // plateau. It also ends the loop at a count of zero, before the division below.
            if (count <= n / 20)
                break;
            const double mean = sum / static_cast<double>(count);
            if (std::fabs(a - mean) <= tolerance)
                break;
            // Densities 0.7, 0.2, 0.1, 0 start with a = 0.25: the first is cut to 0.25 and the
            // others average 0.1, the next plateau. That cuts 0.2 to 0.1, and the passes end with
            // 0.25, 0.1, 0.1, 0.
            c = a;
            a = mean;
        }
        CumulativeShares(v, table);
        break;
    }
    case e_PlateauEqualization:
    {
        const int32_t peak = histogram.m_densestBin;
        const double peakShare = peak >= 0 && static_cast<size_t>(peak) < n ? b[peak] : 0.0;
        // A parameter of 0.5 and a peak share of 0.08 cut the bins at 0.25 * 0.08 = 0.02. The
        // floor below keeps the limit positive when the peak or the parameter is zero.
        double limit = m_parameter * m_parameter * peakShare;
        if (!(limit > 1e-5))
            limit = 1e-5;
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = std::min(b[i], limit);
        CumulativeShares(v, table);
        break;
    }
    default:
        break;
    }
    return out;
}

int GetContrastTransform(const CThermo& thermo, const ContrastEnhancement& contrast, double low, double high,
                         int rawValues, HistogramTransform& out)
{
    // Tested before the histogram is requested, so that no cache is filled for nothing; out stays
    // untouched whenever 0 is returned.
    if (contrast.m_method < e_HistogramProjection || contrast.m_method > e_PlateauEqualization)
        return 0;
    // The cached histograms are filled on first request; that is a cache, not a change of the
    // thermogram.
    CThermo& cache = const_cast<CThermo&>(thermo);
    const CHistogram& source = rawValues ? cache.GetRawHistogram() : cache.GetTemperatureHistogram();
    if (source.IsEmpty() || source.m_bins <= 0)
        return 0;
    CHistogram histogram(kTransformBins);
    source.Resample(low, high, histogram);
    out = contrast.MakeTransform(histogram);
    return 1;
}

PaletteContrastEnhancerImpl::PaletteContrastEnhancerImpl(HistogramTransform transform, double low, double high)
    : m_transform(std::move(transform)), m_low(low), m_high(high)
{
}

double PaletteContrastEnhancerImpl::Map(double t) const
{
    const double span = m_high - m_low;
    if (!(span != 0))
        return t;
    // Goes from position to value, through the transform and back: over 20 to 40, position 0.25 is
    // value 25, and if Apply makes that 30 the result is 0.5.
    return (m_transform.Apply(m_low + span * t) - m_low) / span;
}

} // namespace quarnet
