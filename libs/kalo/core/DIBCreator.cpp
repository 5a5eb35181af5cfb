#include "kalo/core/DIBCreator.h"

#include "basalt/DIBWrapper.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/Thermo.h"
#include "win/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quarnet
{

namespace
{

// Rounded half away from zero and kept to +-2^40, so that a conversion gone wild cannot overflow
// the index arithmetic: (n - 1) x (value - R0) stays below 2^50 in 64 bits. A fine encoding (a
// universal thermogram over a fraction of a kelvin) puts the ends of an ordinary display range
// tens of millions of digits away, far beyond what 32 bits can multiply by the palette size.
int64_t RoundRaw(double value)
{
    if (!(value == value))
        return 0;
    const double limit = double(int64_t{1} << 40);
    return static_cast<int64_t>(std::round(std::clamp(value, -limit, limit)));
}

template <class Row> void ForEachRow(int height, const Row& row)
{
    if (height == 1)
        row(0);
    else
        concurrency::parallel_for(0, height, row);
}

} // namespace

void CDIBCreator::CreateDIB(CDIBWrapper& dib, CThermo& thermo, const PalScale& scale)
{
    double lo = 0;
    double hi = 0;
    scale.GetRangeMinMax(lo, hi);
    thermo.m_currentMin = lo;
    thermo.m_currentMax = hi;
    thermo.m_presence |= CThermo::pfCurrentRange;

    const int width = thermo.m_width;
    const int height = thermo.m_height;
    if (dib.IsEmpty() || dib.GetBitCount() != 8 || width <= 0 || height <= 0 || dib.GetWidth() != width ||
        dib.GetHeight() != height)
        return;
    // An empty palette has no index to give; a table holds 256 entries at most.
    const int n = std::min(scale.GetPaletteSize(), 256);
    if (n <= 0)
        return;

    PalScaleHost& host = scale.GetHost();
    const bool rawPath = thermo.m_raw != nullptr && (host.IsRawMode() || thermo.m_temperatures == nullptr);
    if (!rawPath && thermo.m_temperatures == nullptr)
        return;

    KaloPaletteDefinition& definition = scale.GetDefinition();
    const bool mayEnhance = definition.IsWithVisibleIsotherms() == 0;
    const ContrastEnhancement contrast = definition.GetContrastEnhancement();

    BYTE* const bits = dib.GetBits();
    const size_t dibStride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    const int top = n - 1;

    if (rawPath)
    {
        int64_t r0 = thermo.m_rawMin;
        int64_t r1 = thermo.m_rawMin;
        if (thermo.m_typeId != 0)
        {
            r0 = RoundRaw(thermo.T2I(lo));
            r1 = RoundRaw(thermo.T2I(hi));
        }
        int64_t span = r1 > r0 ? r1 - r0 : r0 - r1;
        if (span == 0)
            span = 1;
        HistogramTransform transform;
        const bool enhanced = mayEnhance && host.GetContrastTransform(contrast, double(r0), double(r1), transform) != 0;

        // The index depends on the raw value alone: one entry per possible value, then a lookup
        // per pixel.
        std::array<BYTE, 65536> lut;
        for (int32_t v = 0; v < 65536; ++v)
        {
            int64_t value = v;
            if (enhanced)
                value = RoundRaw(std::trunc(transform.Apply(v)));
            const int64_t index = int64_t{top} * (value - r0) / span;
            lut[static_cast<size_t>(v)] = static_cast<BYTE>(std::clamp<int64_t>(index, 0, top));
        }

        const size_t rawStride = static_cast<size_t>(thermo.RawDataWidth());
        const WORD* const raw = thermo.m_raw;
        ForEachRow(height,
                   [&](int y)
                   {
                       const WORD* src = raw + static_cast<size_t>(y) * rawStride;
                       BYTE* dst = bits + static_cast<size_t>(height - 1 - y) * dibStride;
                       // Held in locals: the bytes written could alias the captured ones, which
                       // would then be read again for every pixel.
                       const BYTE* const table = lut.data();
                       const int n = width;
                       for (int x = 0; x < n; ++x)
                           dst[x] = table[src[x]];
                   });
        return;
    }

    HistogramTransform transform;
    const bool enhanced = mayEnhance && host.GetContrastTransform(contrast, lo, hi, transform) != 0;
    const double k = top / std::max(std::fabs(hi - lo), 0.0001);
    const double* const temperatures = thermo.m_temperatures;
    // A value below the range, or one that is not a number, takes the lowest index; one above
    // it the index of the upper end.
    const auto index = [lo, hi, k, top](double u)
    {
        const double clamped = u >= lo ? (u > hi ? hi : u) : lo;
        return static_cast<BYTE>(std::min(static_cast<int>((clamped - lo) * k), top));
    };
    ForEachRow(height,
               [&](int y)
               {
                   const double* src = temperatures + static_cast<size_t>(y) * static_cast<size_t>(width);
                   BYTE* dst = bits + static_cast<size_t>(height - 1 - y) * dibStride;
                   // Two loops rather than a test per pixel: the plain one has no call and no
                   // branch, so the compiler can do several pixels at once.
                   // A copy of its own: the bytes written cannot alias it, so nothing is reloaded.
                   const auto map = index;
                   const int n = width;
                   if (enhanced)
                       for (int x = 0; x < n; ++x)
                           dst[x] = map(transform.Apply(src[x]));
                   else
                       for (int x = 0; x < n; ++x)
                           dst[x] = map(src[x]);
               });
}

} // namespace quarnet
