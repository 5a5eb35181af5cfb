#pragma once
// Thermograms of the linear test type (Kelvin = raw / 10) built in memory for the palette scale
// and rendering tests.

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarnet::test
{

// How often the linear type has converted pixels to temperatures so far in this process.
int LinearTypeConversions();

// Display temperature (current unit) of a Kelvin value.
inline double FromKelvin(double kelvin)
{
    return CurrentTemperatureUnit().FromKelvin(&kelvin);
}

// A linear thermogram; raw holds RawDataWidth() x height values (row after row).
inline CRefcountPtr<CThermo> LinearThermo(int width, int height, const std::vector<WORD>& raw, uint32_t valueFlags = 0)
{
    auto thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_valueFlags = valueFlags;
    if (thermo->AllocRawData())
    {
        std::copy(raw.begin(), raw.end(), thermo->m_raw);
        const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
        thermo->m_rawMin = *lo;
        thermo->m_rawMax = *hi;
    }
    return thermo;
}

// A width x height linear thermogram whose raw values rise from `low` by `step` per pixel.
inline CRefcountPtr<CThermo> RampThermo(int width, int height, WORD low, int step)
{
    std::vector<WORD> raw(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<WORD>(low + static_cast<int>(i) * step);
    return LinearThermo(width, height, raw);
}

} // namespace quarnet::test
