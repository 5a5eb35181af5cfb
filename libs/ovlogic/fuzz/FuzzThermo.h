#pragma once
// The small image the organiser-logic fuzz targets measure on: 16 x 12 pixels holding base plus
// their index.

#include "kalo/core/Thermo.h"

namespace quarnet
{
inline CRefcountPtr<CThermo> MakeFuzzThermo(double base)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 16;
    thermo->m_height = 12;
    thermo->m_allocator = &CThermo::DefaultAllocator();
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(16 * 12);
    for (int i = 0; i < 16 * 12; ++i)
        thermo->m_temperatures[i] = base + i;
    return thermo;
}
} // namespace quarnet
