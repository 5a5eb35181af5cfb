#pragma once
// Small thermograms for mask tests: temperatures given per pixel, of the linear test type (whose
// values are temperatures) or of no registered type (values without temperature support).

#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "win/Registry.h"

#include <cstring>
#include <functional>
#include <vector>

namespace quarnet::test
{
class MaskImage
{
public:
    MaskImage(int width, int height, const std::function<double(int, int)>& value, bool temperatures = true)
        : m_values(static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        RegisterTestTypes();
        thermo = CThermo::Create();
        thermo->m_typeId = temperatures ? kLinearTypeId : 0;
        thermo->m_width = width;
        thermo->m_height = height;
        std::strcpy(thermo->m_unit, "K");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_values[static_cast<size_t>(y) * width + x] = value(x, y);
        thermo->m_temperatures = m_values.data();
    }
    ~MaskImage() { thermo->m_temperatures = nullptr; }
    MaskImage(const MaskImage&) = delete;
    MaskImage& operator=(const MaskImage&) = delete;

    CRefcountPtr<CThermo> thermo;

private:
    std::vector<double> m_values;
};

// Selects the library's temperature unit ("K", "C", "F") for the test and restores Celsius.
using UnitScope = TemperatureSettingsScope;
} // namespace quarnet::test
