#include "kalo/core/Histogram.h"

#include <algorithm>

namespace quarnet
{

CHistogram::CHistogram(int32_t bins)
{
    SetBinCount(bins);
}

void CHistogram::SetBinCount(int32_t bins)
{
    m_bins = std::max<int32_t>(bins, 1);
    Reset();
}

void CHistogram::Reset()
{
    m_min = m_max = m_mean = 0;
    m_uncheckedMin = m_uncheckedMax = m_uncheckedMean = 0;
    m_densities.assign(static_cast<size_t>(m_bins), 0.0);
    m_edges.assign(static_cast<size_t>(m_bins) + 1, 0.0);
    m_count = 0;
    m_leastBin = m_densestBin = 0;
}

} // namespace quarnet
