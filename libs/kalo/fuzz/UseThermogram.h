#pragma once
// What every fuzz target of a thermogram reader does after a successful load: it uses the
// thermogram as the programs do (histograms, display ranges, the rendered bitmap, every pixel's
// temperature), so a reader that claims a size its buffers do not hold is caught at once.

#include "basalt/DIBWrapper.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet::fuzz
{
// Reads every byte of a bitmap's pixels, as drawing it would; a bitmap whose header claims more
// than its block holds is caught here.
inline void UseBitmap(const CDIBWrapper* dib)
{
    if (dib == nullptr || dib->GetBits() == nullptr || dib->GetWidth() <= 0)
        return;
    const size_t rowBytes = (static_cast<size_t>(dib->GetWidth()) * static_cast<size_t>(dib->GetBitCount()) + 31) / 32 * 4;
    const BYTE* bits = dib->GetBits();
    unsigned sum = 0;
    for (size_t i = 0; i < rowBytes * static_cast<size_t>(dib->GetHeight()); ++i)
        sum += bits[i];
    volatile unsigned sink = sum;
    (void)sink;
}

namespace detail
{
// Reads a value so that the compiler cannot drop the read.
inline void Touch(double value)
{
    volatile double sink = value;
    (void)sink;
}

// The display ranges a palette scale offers, and the histograms they come from.
inline void UseRanges(CThermo& thermo)
{
    double lo = 0, hi = 0;
    for (int type : {predefined_range_preset, predefined_range_auto, predefined_range_full})
    {
        thermo.GetRange(type, lo, hi);
        Touch(lo + hi);
    }
    thermo.CalculateMinMax(lo, hi, 1);
    Touch(lo + hi);
    CHistogram whole;
    CalculateHistogram(whole, &thermo);
    Touch(static_cast<double>(whole.m_count));
}

// Draws the thermogram into its 8-bit bitmap and reads every byte of it.
inline void Render(const CRefcountPtr<CThermo>& thermo)
{
    CKaloImage image;
    image.SetThermo(thermo);
    UseBitmap(image.UpdateDisplayBitmap());
}

// The temperature of every pixel, a band of rows at a time so that a huge claimed size costs no
// huge buffer here.
inline void UseTemperatures(CThermo& thermo)
{
    if (!thermo.m_raw && !thermo.m_signal)
        return;
    CKaloType* type = CKalo::GetType(thermo.m_typeId);
    if (type == nullptr)
        return;
    const int width = thermo.m_width;
    const int height = thermo.m_height;
    const int band = std::max(1, std::min(height, static_cast<int>((size_t(1) << 20) / static_cast<size_t>(width))));
    std::vector<double> out(static_cast<size_t>(width) * static_cast<size_t>(band));
    for (int top = 0; top < height; top += band)
    {
        const RECT rows{0, top, width, std::min(height, top + band)};
        type->RawToTemperature(&thermo, out.data(), width, &rows);
        double sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(rows.bottom - rows.top) * static_cast<size_t>(width); ++i)
            sum += out[i];
        Touch(sum);
    }
    // A rectangle away from the left and top edges into a buffer of its own size: both slots put
    // its corner at the buffer's start.
    if (width > 1 && height > 1)
    {
        const RECT inner{width / 2, height / 2, std::min(width, width / 2 + 64), std::min(height, height / 2 + 64)};
        const int columns = inner.right - inner.left;
        std::vector<double> part(static_cast<size_t>(columns) * static_cast<size_t>(inner.bottom - inner.top));
        type->RawToTemperature(&thermo, part.data(), columns, &inner);
        if (thermo.m_raw)
            type->RawBufferToTemperature(&thermo, thermo.m_raw, thermo.RawDataWidth(), part.data(), columns, &inner);
        double sum = 0;
        for (const double v : part)
            sum += v;
        Touch(sum);
    }
    Touch(type->GetPixelTemperature(&thermo, width - 1, height - 1));
}
} // namespace detail

// Uses a thermogram that a reader has just loaded. Errors the library reports as exceptions are
// what a program would show; they end the use quietly.
inline void UseThermogram(const CRefcountPtr<CThermo>& thermo)
{
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    try
    {
        detail::UseRanges(*thermo);
        detail::Render(thermo);
        detail::UseTemperatures(*thermo);
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
} // namespace quarnet::fuzz
