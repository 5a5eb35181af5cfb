#pragma once
// The value distribution of a thermogram or of a region of it, with the summary of the counted
// values. A thermogram keeps two as caches (raw values and temperatures); a value count of 0
// means "not computed yet".

#include <cstdint>
#include <vector>

namespace quarnet
{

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
};

} // namespace quarnet
