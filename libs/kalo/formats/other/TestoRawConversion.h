#pragma once
// Raw words of a rectangle to temperatures through a per-thermogram lookup table, shared by the
// Testo image types. A missing buffer yields invalid temperatures; the table is only asked for
// (under the caller's cache lock) when there is something to convert.

#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cstddef>

namespace quarnet
{

// withTable receives the step that converts with a table; it fetches the table under its cache
// lock and calls that step while the lock is held.
template <class WithTable>
void TestoRawWindowToTemperature(const WORD* raw, int rawStride, double* out, int outStride, const RECT* rect,
                                 WithTable withTable)
{
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw)
    {
        for (LONG y = 0; y < height; ++y)
            std::fill_n(out + static_cast<size_t>(y) * outStride, width, InvalidTemperature());
        return;
    }
    withTable(
        [&](const double* table)
        {
            ApplyConversionTable(rawStride, outStride, RECT{0, 0, width, height},
                                 raw + static_cast<size_t>(rect->top) * rawStride + rect->left, out, table);
        });
}

} // namespace quarnet
