#pragma once

// The lookup step shared by the readers whose raw counts go through a cached conversion table:
// raw counts of a rectangle to temperatures in the current unit, and the invalid fill used when no
// table can be formed.

#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "win/Types.h"

#include <cstddef>

namespace quarnet
{

// Every value of a width x height block (its corner at out[0]) set to the invalid marker.
inline void FillInvalidBlock(double* out, int outStride, LONG width, LONG height)
{
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            out[static_cast<ptrdiff_t>(y) * outStride + x] = InvalidTemperature();
}

// The table step over the rectangle of raw, its corner written at out[0], then kelvin to the
// current unit; the cache lock is held until the table is no longer read.
template <class Cache>
void ApplyCachedTable(Cache& cache, const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                      const RECT& rect)
{
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect.top) * rawStride + rect.left;
    const RECT local{0, 0, width, height};
    typename Cache::Lock lock(cache);
    const double* table = cache.GetCachedConversionTable(thermo);
    ApplyConversionTable(rawStride, outStride, local, corner, out, table);
    ConvertTemperatureArray(out, outStride, local);
}

} // namespace quarnet
