#pragma once
// An emissivity and background temperature that depend on the measured temperature: a table of
// points {temperature, emissivity, background} (temperatures in Kelvin), interpolated between its
// points and held at its ends. A correction filter holding one works pixel by pixel.

#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class CDynamicEAByTemperature : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    struct Point
    {
        double temperature = 0; // K
        double emissivity = 1;
        double ambient = 0;     // K
    };
    CDynamicEAByTemperature() = default;
    explicit CDynamicEAByTemperature(std::vector<Point> points);

    const std::vector<Point>& GetPoints() const { return m_points; }
    bool IsEmpty() const { return m_points.empty(); }
    // The emissivity and background at a temperature; false for an empty table.
    bool Lookup(double temperature, double& emissivity, double& ambient) const;
    // The means of the emissivity and background ranges (the middle of each one's smallest and
    // largest table value); false for an empty table.
    bool GetMeanValues(double& emissivity, double& ambient) const;

private:
    std::vector<Point> m_points; // ascending temperature
};
} // namespace quarnet
