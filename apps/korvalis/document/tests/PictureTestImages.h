#pragma once
// Thermograms held in memory for the picture and drawing tests: temperatures only (no image type),
// so the display bitmap is rendered from the temperatures.

#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"

#include <functional>

namespace quarnet::testing
{
// A width x height thermogram whose temperature at (x, y) is value(x, y).
inline CRefcountPtr<CThermo> TemperatureThermo(int width, int height, const std::function<double(int, int)>& value)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_temperatures[size_t(y) * size_t(width) + size_t(x)] = value(x, y);
    return thermo;
}

// Temperatures rising along each row from 20 to 40 degrees.
inline CRefcountPtr<CThermo> RampThermo(int width, int height)
{
    return TemperatureThermo(width, height, [width](int x, int) { return 20.0 + 20.0 * x / std::max(width - 1, 1); });
}

// The colour-table entry i of an 8-bit bitmap.
inline RGBQUAD& TableEntry(CDIBWrapper& dib, int i)
{
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.GetInfo()) + sizeof(BITMAPINFOHEADER))[i];
}
} // namespace quarnet::testing
