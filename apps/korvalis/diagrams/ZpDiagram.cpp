#include "korvalis/diagrams/ZpDiagram.h"

#include "korvalis/analysis/AnaObjectQueries.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quarnet
{
namespace
{
// Temperatures that are no numbers (pixels without a value) take no part.
std::vector<double> Finite(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    return values;
}

CString Number(double value)
{
    CString text;
    text.Format("%.1f", value);
    return text;
}
} // namespace

ChartData* GetChartData(AnaObject* object, bool create)
{
    auto* source = dynamic_cast<IDiagramObject*>(object);
    return source ? source->GetChartData(create) : nullptr;
}

std::vector<std::pair<CString, CString>> CZpDiagram::GetTableRows() const
{
    if (m_samples.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(m_samples.begin(), m_samples.end());
    const double mean = std::accumulate(m_samples.begin(), m_samples.end(), 0.0) / double(m_samples.size());
    return {{"Max", Number(*hi)}, {"Min", Number(*lo)}, {"Avg", Number(mean)}};
}

CZpDiagramProfile::CZpDiagramProfile(CDiagramColorer* colorer, AnaObject* object, const std::vector<int>&)
    : CZpDiagram(colorer)
{
    m_title = "Profile " + GetObjectCaption(object, false);
    if (auto* source = dynamic_cast<IDiagramObject*>(object))
    {
        std::vector<double> values = source->GetProfileTemperatures();
        m_samples = Finite(values);
        if (!m_samples.empty())
        {
            // Gaps stay at the lowest value so that the curve keeps its positions along the line.
            const double lo = *std::min_element(m_samples.begin(), m_samples.end());
            for (double& v : values)
                if (!std::isfinite(v))
                    v = lo;
            m_values = std::move(values);
            m_axisStart = 0;
            m_axisEnd = double(m_values.size() - 1);
        }
    }
}

CZpDiagramHistogram::CZpDiagramHistogram(CDiagramColorer* colorer, AnaObject* object, const std::vector<int>&)
    : CZpDiagram(colorer)
{
    m_title = "Histogram " + GetObjectCaption(object, false);
    auto* source = dynamic_cast<IDiagramObject*>(object);
    if (!source)
        return;
    m_samples = Finite(source->GetAreaTemperatures());
    if (m_samples.empty())
        return;
    const auto [lo, hi] = std::minmax_element(m_samples.begin(), m_samples.end());
    m_axisStart = *lo;
    m_axisEnd = *hi;
    const double span = *hi - *lo;
    m_values.assign(kClasses, 0.0);
    for (double v : m_samples)
    {
        int k = span > 0 ? static_cast<int>((v - *lo) / span * kClasses) : 0;
        m_values[static_cast<size_t>(std::clamp(k, 0, kClasses - 1))] += 1.0;
    }
}
} // namespace quarnet
