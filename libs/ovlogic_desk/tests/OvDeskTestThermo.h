#pragma once
// Thermograms the organiser views' tests make: a size and the temperature of each pixel.

#include "kalo/core/Thermo.h"

#include <cstddef>

namespace quarnet::test
{
// A thermogram of width x height pixels whose pixel (x, y) holds value(x, y).
template <class Value> CRefcountPtr<CThermo> MakeOvDeskTestThermo(int width, int height, Value value)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_allocator = &CThermo::DefaultAllocator();
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_temperatures[size_t(y) * size_t(width) + size_t(x)] = value(x, y);
    return thermo;
}
} // namespace quarnet::test
