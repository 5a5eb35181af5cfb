#pragma once
// The value distribution of a thermogram or of a region of it, with the summary of the counted
// values. A thermogram keeps two as caches (raw values and temperatures); a value count of 0
// means "not computed yet".

#include "gdi/Gdi.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CThermo;

class CHistogram
{
public:
    // n bins (at least one), empty.
    explicit CHistogram(int32_t bins = 128);

    // Back to the empty state with the same number of bins, so the next fill starts afresh.
    void Reset();
    // Empties the histogram and changes its number of bins (at least one).
    void SetBinCount(int32_t bins);

    bool IsEmpty() const { return m_count == 0; }

    // Edge i (the lower edge of bin i, the upper edge of bin i - 1), 0 outside 0..n.
    double GetValue(int i) const;
    // The share of the counted values between a and b, each bin taken as uniformly filled.
    double GetDensityForValueRange(double a, double b) const;
    // From start, moving by direction (+1 or -1), the first index from which `window` bins hold
    // at least the threshold; with a window of 2 or more the search then narrows to the first
    // single bin from there reaching threshold / window. -1 or n when there is none.
    int GetLargeBinIndex(double threshold, int window, int start, int direction) const;
    // Fills target (keeping its own bin count) with this distribution between a and b.
    void Resample(double a, double b, CHistogram& target) const;

    // Sets the least and densest bin from the densities.
    void UpdateBinExtremes();

    int32_t m_bins = 0;
    double m_min = 0; // lower edge of bin 0
    double m_max = 0; // upper edge of the last bin
    double m_mean = 0;
    // The same over every sampled value that was not skipped, whatever the filter said.
    double m_uncheckedMin = 0;
    double m_uncheckedMax = 0;
    double m_uncheckedMean = 0;
    std::vector<double> m_densities; // fraction of the counted values per bin; sum 1 when filled
    std::vector<double> m_edges;     // m_bins + 1 edges
    int32_t m_count = 0;             // values counted into bins
    int32_t m_leastBin = 0;          // first bin of the smallest density
    int32_t m_densestBin = 0;        // first bin of the largest density
    // Filled by the region build with modifiers (CalculateHistogramT with HistogramMods): the
    // population standard deviation and the number of the values of the unchecked summary, and
    // the number of pixels of the region that lie in the buffer.
    double m_stdDev = 0;
    int64_t m_uncheckedCount = 0;
    int64_t m_regionPixels = 0;

    // The summary over every sampled value that was not skipped.
    void GetMinMaxValueUnchecked(double& minimum, double& maximum, double& mean) const
    {
        minimum = m_uncheckedMin;
        maximum = m_uncheckedMax;
        mean = m_uncheckedMean;
    }
};

// What a region build samples and skips: every step-th row and column of the region is sampled;
// values below the lower limit are skipped.
struct HistogramMods
{
    int32_t step = 1;
    double lowerLimit = -1.7976931348623157e308; // the lowest finite double: nothing skipped
};

// Temperature histogram over the pixels of a region (clamped to the buffer) of a temperature
// buffer with rows `width` apart, sampling every step-th row and column of each rectangle of the
// region. Values below the thermogram's lower limit, beyond its full range (when it has limits)
// and invalid pixels are not counted. False (histogram empty) when there is no spread.
bool CalculateHistogramT(CHistogram& histogram, HRGN region, CThermo* thermogram, const double* temperatures, int width,
                         int height, int step);
// The temperature histogram of the pixels of a region of the thermogram (its temperature buffer,
// rows m_width apart; the region clamped to the image) for measuring: the unchecked summary, the
// standard deviation and the pixel counts are over every sampled finite value at or above the
// lower limit that is not the invalid marker; the bins hold those of them inside the thermogram's
// full range (when it has limits). Unlike the other builds it keeps a summary without spread (all
// values in bin 0). Without any such value the unchecked minimum, maximum and mean are the
// invalid marker and it returns false.
bool CalculateHistogramT(CHistogram& histogram, HRGN region, CThermo* thermogram, const HistogramMods& mods);
// The same over the pixels of a list of disjoint rectangles (a region's rectangles, or the runs a
// region was built from).
bool CalculateHistogramT(CHistogram& histogram, const std::vector<RECT>& rects, CThermo* thermogram,
                         const HistogramMods& mods);
// The whole image with step 1: the temperature pixels when there are, else the raw pixels
// counted raw and converted to temperatures, else false.
bool CalculateHistogram(CHistogram& histogram, CThermo* thermogram);

// The builds over a list of rectangles (each clamped to the buffer), which the region functions
// and the thermogram's caches share.
bool CalculateHistogramRects(CHistogram& histogram, const std::vector<RECT>& rects, CThermo* thermogram,
                             const double* temperatures, int width, int height, int step);
// Raw values above the thermogram's raw lower limit; convert: edges and summary values are then
// turned into temperatures with I2T.
bool CalculateRawHistogramRects(CHistogram& histogram, const std::vector<RECT>& rects, CThermo* thermogram,
                                const WORD* raw, int width, int height, int step, bool convert);

// The lower limit of counted temperatures: 273.15 K in the current unit, or the full range minimum
// when the thermogram has a full range whose minimum is lower.
double HistogramLowerLimit(const CThermo* thermogram);
// The raw value a counted raw value must exceed: T2I of the lower limit at emissivity 1.
double HistogramRawLowerLimit(CThermo* thermogram);

} // namespace quarnet
