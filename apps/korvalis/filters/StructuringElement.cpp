/*
 * Computes grey-level dilation and erosion with a small cell mask, and converts that mask to and
 * from its fixed byte record. MorphologyRect clips a rectangle to the image and runs MorphologyAt
 * for each pixel in it, row by row in parallel. The inputs are only read and each row writes its
 * own part of the output, so the loops need no lock.
 */
#include "korvalis/filters/StructuringElement.h"

#include "win/Parallel.h"

#include <cstring>

namespace quarnet
{
namespace
{
// Shifts make the byte order independent of the machine: 260 is stored as 4, 1, 0, 0.
void PutInt32(uint8_t* out, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
    out[2] = static_cast<uint8_t>(u >> 16);
    out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* in)
{
    const uint32_t u = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                       static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    return static_cast<int32_t>(u);
}
} // namespace

std::array<uint8_t, StructuringElement::kRecordSize> StructuringElement::ToBytes() const
{
    std::array<uint8_t, kRecordSize> bytes{};
    for (int i = 0; i < kCells; ++i)
        PutInt32(bytes.data() + 4 * i, cells[static_cast<size_t>(i)]);
    // The 25 cells fill bytes 0 to 99, so the size starts at byte 100.
    PutInt32(bytes.data() + 4 * kCells, size);
    return bytes;
}

bool StructuringElement::FromBytes(const void* data, size_t length)
{
    if (!data || length != kRecordSize)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    for (int i = 0; i < kCells; ++i)
        cells[static_cast<size_t>(i)] = GetInt32(in + 4 * i);
    // The size is taken as stored, even when it is neither 3 nor 5; CountingSize sorts that out on
    // use, and ToBytes gives the same value back.
    size = GetInt32(in + 4 * kCells);
    return true;
}

double MorphologyAt(const double* values, int width, int height, int x, int y, const StructuringElement& element,
                    bool dilation)
{
    const int s = element.CountingSize();
    // The centre cell is (1, 1) for size 3 and (2, 2) for size 5.
    const int k = s / 2;
    double result = values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    bool found = false;
    for (int r = 0; r < s; ++r)
    {
        const int py = y + r - k;
        if (py < 0 || py >= height)
            continue;
        const double* row = values + static_cast<size_t>(py) * static_cast<size_t>(width);
        for (int c = 0; c < s; ++c)
        {
            const int px = x + c - k;
            if (!element.IsSet(r, c) || px < 0 || px >= width)
                continue;
            const double v = row[px];
            // The first covered pixel replaces the starting value. Otherwise the pixel's own input
            // would count even with the centre cell off: with only the cell above set, an input of
            // 9 under a 4 dilates to 4, not 9.
            if (!found)
            {
                result = v;
                found = true;
            }
            else if (dilation ? v > result : v < result)
                result = v;
        }
    }
    return result;
}

// The two buffers must not overlap, since neighbouring rows still read inputs while results are
// being written.
void MorphologyRect(const double* values, double* out, int width, int height, const RECT& rect,
                    const StructuringElement& element, bool dilation)
{
    const LONG left = rect.left < 0 ? 0 : rect.left;
    const LONG right = rect.right > width ? width : rect.right;
    const LONG top = rect.top < 0 ? 0 : rect.top;
    const LONG bottom = rect.bottom > height ? height : rect.bottom;
    if (left >= right || top >= bottom)
        return;
    concurrency::parallel_for(static_cast<int>(top), static_cast<int>(bottom),
                              [&](int y)
                              {
                                  double* row = out + static_cast<size_t>(y) * static_cast<size_t>(width);
                                  for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x)
                                      row[x] = MorphologyAt(values, width, height, x, y, element, dilation);
                              });
}
} // namespace quarnet
