#pragma once
// Pixel work of the pixel backend, done here rather than by Qt so that results are exact:
// reading and writing every DIB layout, the raster operations, brushes, fills, one-pixel
// lines and the nearest-neighbour stretch. Private to platform/gdi.

#include "gdi/Backend.h"
#include "win/Geometry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quarnet::gdi::detail
{

// Reads and writes pixels of one buffer as 0x00RRGGBB (0xAARRGGBB for buffers with alpha).
class PixelCodec
{
public:
    explicit PixelCodec(const PixelBuffer& buffer);

    uint32_t Read(const uint8_t* row, int x) const;
    void Write(uint8_t* row, int x, uint32_t rgb) const;
    // A monochrome bitmap without a colour table (a device bitmap): black 0, white 1.
    bool IsMonoDevice() const { return m_mono; }
    // 32-bit pixels laid out as 0x00RRGGBB (the default masks).
    bool IsDefault32() const { return m_default32; }

private:
    uint8_t NearestIndex(uint32_t rgb) const;

    const PixelBuffer& m_buffer;
    int m_shift[3] = {0, 0, 0};
    int m_bits[3] = {0, 0, 0};
    bool m_default32 = false;
    bool m_mono = false;
    mutable uint32_t m_lastRgb = 0xFFFFFFFFu;
    mutable uint8_t m_lastIndex = 0;
};

// The mixes of raster operations on 0x00RRGGBB values.
uint32_t Rop3(uint8_t code, uint32_t pattern, uint32_t source, uint32_t dest);
// The ternary code that mixes a pen or brush as SetROP2 says.
uint8_t Rop2ToRop3(int rop2);
inline bool RopUsesSource(uint8_t code)
{
    return ((code ^ (code >> 2)) & 0x33) != 0;
}
inline bool RopUsesPattern(uint8_t code)
{
    return ((code ^ (code >> 4)) & 0x0F) != 0;
}
inline bool RopUsesDest(uint8_t code)
{
    return ((code ^ (code >> 1)) & 0x55) != 0;
}

// The colour of a brush at a device pixel.
class BrushSampler
{
public:
    BrushSampler(const DeviceBrush& brush, const DrawState& state);
    // False where the pixel keeps its colour (the background of a hatch in transparent mode,
    // and everywhere for a hollow brush).
    bool At(int x, int y, uint32_t& rgb) const;
    bool IsSolid() const { return m_solid; }
    bool IsNull() const { return m_null; }
    uint32_t SolidRgb() const { return m_rgb; }

private:
    const DeviceBrush& m_brush;
    uint32_t m_rgb = 0;
    uint32_t m_text = 0;
    uint32_t m_bk = 0;
    bool m_opaque = true;
    bool m_solid = false;
    bool m_null = false;
    POINT m_origin{0, 0};
};

// Paints the pixels of area (device units), cut to clip, with a brush mixed by rop.
void FillArea(PixelBuffer& dest, const Region& area, const Region& clip, const BrushSampler& brush, uint8_t rop);
void FillRectArea(PixelBuffer& dest, const RECT& rect, const Region& clip, const BrushSampler& brush, uint8_t rop);

// Pixels of a one-pixel line without its last point (the LineDDA rule).
// visit(index, x, y); with bounds, only the points inside them are visited (index still counts
// from the start, so dash patterns stay in step).
template <class F> void WalkLine(int x1, int y1, int x2, int y2, F&& visit, const RECT* bounds = nullptr);

// Draws a polyline one pixel wide with a cosmetic style (solid, dashed, dotted, alternate).
void DrawThinPolyline(PixelBuffer& dest, const std::vector<POINT>& points, const Region& clip, const DrawState& state);

// Applies a coverage mask: pixels with coverage >= 128 take the brush through rop (aliased
// shapes); with blend set, the colour is blended by coverage instead (antialiased text).
struct CoverageMask
{
    RECT bounds{0, 0, 0, 0}; // device units
    int stride = 0;
    std::vector<uint8_t> coverage;
};
void ApplyMask(PixelBuffer& dest, const CoverageMask& mask, const Region& clip, const BrushSampler& brush, uint8_t rop);
void BlendMask(PixelBuffer& dest, const CoverageMask& mask, const Region& clip, uint32_t rgb);

// Stretches (or copies) source pixels into dest under the clip with a raster operation.
struct BlitColours
{
    uint32_t textRgb = 0;            // a monochrome device source draws 0 bits in this colour
    uint32_t bkRgb = 0xFFFFFF;       // and 1 bits in this one
    uint32_t sourceBkRgb = 0xFFFFFF; // colour source into a monochrome destination: this colour gives 1
};
void BlitPixels(PixelBuffer& dest, const Region& clip, const BlitSpec& spec, const PixelBuffer* source,
                const BrushSampler* brush, const BlitColours& colours);

// ---- inline ----

// num / den rounded half away from zero (den != 0).
inline int64_t RoundDiv(int64_t num, int64_t den)
{
    if (den < 0)
    {
        num = -num;
        den = -den;
    }
    const int64_t q = ((num < 0 ? -num : num) * 2 + den) / (2 * den);
    return num < 0 ? -q : q;
}

template <class F> void WalkLine(int x1, int y1, int x2, int y2, F&& visit, const RECT* bounds)
{
    const auto clampC = [](int v) { return std::clamp(v, -Region::kMaxCoordinate, Region::kMaxCoordinate); };
    x1 = clampC(x1);
    y1 = clampC(y1);
    x2 = clampC(x2);
    y2 = clampC(y2);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0)
        return;
    const auto px = [&](int i) { return x1 + MulDiv(i, dx, n); };
    const auto py = [&](int i) { return y1 + MulDiv(i, dy, n); };
    int first = 0;
    int last = n; // exclusive
    if (bounds)
    {
        // Both coordinates move monotonically with i, so the visible points form one run of
        // indexes; find it by bisection instead of walking a long line point by point.
        const auto narrow = [&](auto coordinate, int lo, int hi, bool rising)
        {
            // The first index in [first, last) whose coordinate reaches lo (rising) or hi - 1
            // (falling), and the first one past hi - 1 (rising) or below lo (falling).
            const auto firstWhere = [&](auto pred)
            {
                int a = first, b = last;
                while (a < b)
                {
                    const int m = a + (b - a) / 2;
                    if (pred(m))
                        b = m;
                    else
                        a = m + 1;
                }
                return a;
            };
            if (rising)
            {
                first = firstWhere([&](int i) { return coordinate(i) >= lo; });
                last = firstWhere([&](int i) { return coordinate(i) >= hi; });
            }
            else
            {
                first = firstWhere([&](int i) { return coordinate(i) < hi; });
                last = firstWhere([&](int i) { return coordinate(i) < lo; });
            }
        };
        narrow(px, bounds->left, bounds->right, dx >= 0);
        if (first < last)
            narrow(py, bounds->top, bounds->bottom, dy >= 0);
    }
    for (int i = first; i < last; ++i)
        visit(i, px(i), py(i));
}

} // namespace quarnet::gdi::detail
