/*
 * Turns a temperature into an emissivity and a background by linear interpolation in a table that
 * the constructor sorts once. Both queries only read that table; when it is empty they return
 * false and leave their outputs untouched.
 */
#include "kalo/core/DynamicEmissivity.h"

#include <algorithm>

namespace quarnet
{
CDynamicEAByTemperature::CDynamicEAByTemperature(std::vector<Point> points) : m_points(std::move(points))
{
    // Lookup relies on ascending order. The stable sort keeps points of equal temperature as
    // given, so such a pair acts as a jump: the first one's values hold at that temperature, the
    // last one's start just above it.
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const Point& a, const Point& b) { return a.temperature < b.temperature; });
}

bool CDynamicEAByTemperature::Lookup(double t, double& emissivity, double& ambient) const
{
    if (m_points.empty())
        return false;
    if (t <= m_points.front().temperature)
    {
        emissivity = m_points.front().emissivity;
        ambient = m_points.front().ambient;
        return true;
    }
    for (size_t i = 1; i < m_points.size(); ++i)
    {
        const Point& a = m_points[i - 1];
        const Point& b = m_points[i];
        if (t <= b.temperature)
        {
            const double span = b.temperature - a.temperature;
            const double f = span > 0 ? (t - a.temperature) / span : 1.0;
            // Between 300 K with 0.9 and 400 K with 0.5, a t of 325 gives f = 0.25 and an
            // emissivity of 0.8.
            emissivity = a.emissivity + f * (b.emissivity - a.emissivity);
            ambient = a.ambient + f * (b.ambient - a.ambient);
            return true;
        }
    }
    emissivity = m_points.back().emissivity;
    ambient = m_points.back().ambient;
    return true;
}

bool CDynamicEAByTemperature::GetMeanValues(double& emissivity, double& ambient) const
{
    if (m_points.empty())
        return false;
    // The two ranges are searched apart, so their extremes may come from different points.
    // Emissivities 0.2, 0.9 and 1.0 give 0.6, not their average 0.7.
    auto [eMin, eMax] = std::minmax_element(m_points.begin(), m_points.end(),
                                            [](const Point& a, const Point& b) { return a.emissivity < b.emissivity; });
    auto [aMin, aMax] = std::minmax_element(m_points.begin(), m_points.end(),
                                            [](const Point& a, const Point& b) { return a.ambient < b.ambient; });
    emissivity = (eMin->emissivity + eMax->emissivity) / 2;
    ambient = (aMin->ambient + aMax->ambient) / 2;
    return true;
}
} // namespace quarnet
