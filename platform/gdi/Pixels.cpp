/*
 * Fills, draws lines, blends coverage masks and copies blocks in software, on DIB-style pixel
 * buffers of 1 to 32 bits. Each drawing function checks the buffer, cuts its area to the clip and
 * the buffer, then goes pixel by pixel: a PixelCodec turns stored bits into 0xRRGGBB values, a
 * BrushSampler supplies the pattern colour, Rop3 combines pattern, source and old pixel, and the
 * codec stores the result. Solid fills and common copies skip that path and move whole bytes
 * instead. The inner loops do no bounds checks, so the cutting has to come first.
 */
#include "gdi/detail/Pixels.h"

#include "win/Parallel.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace quarnet::gdi
{

// Rounds a row up to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes rather than 15. The result is 0 for an unsupported depth or a width outside 1
// to 2^24; that upper limit keeps even a 32-bit row at 2^26 bytes, well within int.
int DibStride(int64_t width, int bitCount)
{
    if (width <= 0 || width > (1 << 24))
        return 0;
    switch (bitCount)
    {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return 0;
    }
    return static_cast<int>(((width * bitCount + 31) / 32) * 4);
}

// The drawing functions rely on this check before they touch a row. A stride larger than the
// minimum is accepted, a negative one is not.
bool PixelBuffer::IsValid() const
{
    if (!bits || width <= 0 || height <= 0)
        return false;
    const int minimum = DibStride(width, bitCount);
    // A minimum of 0 means DibStride refused the width or depth; without the first test such a
    // buffer would pass with a stride of 0.
    return minimum > 0 && stride >= minimum;
}

} // namespace quarnet::gdi

namespace quarnet::gdi::detail
{
namespace
{

// Goes through memcpy because a pixel address need not be aligned for a 32-bit read. The bytes are
// taken in machine order, so on little-endian Windows the first byte in memory is the low byte,
// which is blue in the default layout.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Gives the red, green and blue bit masks in that order. If one mask is set, all three are taken
// as given, so a channel may end up with a zero mask; only when all are zero do the defaults
// apply, 5-5-5 for 16 bits and 8-8-8 for 32. Other depths get zeros, as they have no masks.
void EffectiveMasks(const PixelBuffer& b, uint32_t masks[3])
{
    if (b.bitCount == 16)
    {
        if (b.redMask || b.greenMask || b.blueMask)
        {
            masks[0] = b.redMask;
            masks[1] = b.greenMask;
            masks[2] = b.blueMask;
        }
        else
        {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        }
    }
    else if (b.bitCount == 32)
    {
        if (b.redMask || b.greenMask || b.blueMask)
        {
            masks[0] = b.redMask;
            masks[1] = b.greenMask;
            masks[2] = b.blueMask;
        }
        else
        {
            masks[0] = 0xFF0000;
            masks[1] = 0x00FF00;
            masks[2] = 0x0000FF;
        }
    }
    else
        masks[0] = masks[1] = masks[2] = 0;
}

// True when a stored pixel means the same colour in both buffers, so that BlitPixels may copy raw
// bytes without decoding. Masks are compared after defaults are filled in, so a buffer with no
// masks matches one that spells out the default ones.
bool SameLayout(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.bitCount != b.bitCount || a.gray16 != b.gray16)
        return false;
    if (a.bitCount == 16 || a.bitCount == 32)
    {
        uint32_t ma[3], mb[3];
        EffectiveMasks(a, ma);
        EffectiveMasks(b, mb);
        return std::memcmp(ma, mb, sizeof(ma)) == 0;
    }
    // Indexed pixels are only interchangeable if the tables agree entry by entry. The comparison
    // covers the reserved byte of RGBQUAD too, so tables that differ just there count as different
    // and the copy takes the slower path.
    if (a.bitCount <= 8)
    {
        if (a.colourCount != b.colourCount)
            return false;
        if (a.colourCount == 0)
            return true;
        if (!a.colours || !b.colours)
            return false;
        return std::memcmp(a.colours, b.colours, sizeof(RGBQUAD) * static_cast<size_t>(a.colourCount)) == 0;
    }
    return true;
}

uint32_t QuadToRgb(const RGBQUAD& q)
{
    return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
}

// Takes channel c from 0xRRGGBB: 0 is red, 1 green, 2 blue, the same order as the masks.
int Channel(uint32_t rgb, int c)
{
    return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF);
}

// Expects x and y already reduced to 0..7; BrushSampler::At does that with & 7. An unknown hatch
// has no lines, so it shows only as background.
bool HatchBit(int hatch, int x, int y)
{
    // Our 8×8 hatches, aligned to the brush origin.
    switch (hatch)
    {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x + y == 7;
    default:
        return false;
    }
}

// Mixes each channel by alpha in 0..255, and the added 127 rounds to the nearest value. With
// source 200, destination 100 and alpha 128: (100 * 127 + 200 * 128 + 127) / 255 = 150. The source
// must not be premultiplied, as it is scaled here.
uint32_t Blend(uint32_t src, uint32_t dst, uint32_t alpha)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
    {
        const uint32_t s = static_cast<uint32_t>(Channel(src, c));
        const uint32_t d = static_cast<uint32_t>(Channel(dst, c));
        const uint32_t v = (d * (255 - alpha) + s * alpha + 127) / 255;
        out |= v << (16 - 8 * c);
    }
    return out;
}

// The rectangles of area cut to the clip and to the buffer.
std::vector<RECT> VisibleRects(const PixelBuffer& dest, const Region& area, const Region& clip)
{
    Region r = Region::Combine(area, clip, Region::Op::And);
    r = Region::Combine(r, Region::FromRect(0, 0, dest.width, dest.height), Region::Op::And);
    return r.Rects();
}

// Writes one packed pixel at x0 and replicates it over [x0, x1) of a row (whole-byte pixels).
void ReplicatePixel(uint8_t* row, int x0, int x1, int bytes)
{
    uint8_t* start = row + static_cast<ptrdiff_t>(x0) * bytes;
    const size_t total = static_cast<size_t>(x1 - x0) * static_cast<size_t>(bytes);
    size_t done = static_cast<size_t>(bytes);
    while (done < total)
    {
        // Never more than what is already done, so source and target of the memcpy do not overlap.
        const size_t n = std::min(done, total - done);
        std::memcpy(start + done, start, n);
        done += n;
    }
}

// The rectangle must be non-empty and lie inside the buffer; callers cut it beforehand. There is
// no source in a fill, so Rop3 gets 0 for it.
void FillRectPixels(PixelBuffer& dest, const PixelCodec& codec, const RECT& r, const BrushSampler& brush, uint8_t rop)
{
    const bool usesP = RopUsesPattern(rop);
    const bool usesD = RopUsesDest(rop);
    // A null brush cancels the fill only if the operation reads the pattern; inverting or
    // blackening the destination still works without a brush.
    if (usesP && brush.IsNull())
        return;
    const bool constant = !usesP || brush.IsSolid();
    // When the result is the same for each pixel, one pixel is computed, spread over the first
    // row, and that row is copied to the others. Below 8 bits several pixels share a byte, so
    // whole-byte copies would overwrite neighbours at the edges.
    if (constant && !usesD && dest.bitCount >= 8 && !dest.gray16)
    {
        const uint32_t value = Rop3(rop, brush.SolidRgb(), 0, 0);
        const int bytes = dest.bitCount / 8;
        uint8_t* first = dest.Row(r.top);
        codec.Write(first, r.left, value);
        ReplicatePixel(first, r.left, r.right, bytes);
        const size_t n = static_cast<size_t>(r.right - r.left) * static_cast<size_t>(bytes);
        for (int y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(dest.Row(y) + static_cast<ptrdiff_t>(r.left) * bytes,
                        first + static_cast<ptrdiff_t>(r.left) * bytes, n);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
    {
        uint8_t* row = dest.Row(y);
        for (int x = r.left; x < r.right; ++x)
        {
            uint32_t p = 0;
            // At returns false for a transparent spot, such as the gap of a hatch with a
            // transparent background, and the old pixel stays.
            if (usesP && !brush.At(x, y, p))
                continue;
            const uint32_t d = usesD ? codec.Read(row, x) & 0xFFFFFF : 0;
            codec.Write(row, x, Rop3(rop, p, 0, d));
        }
    }
}

} // namespace

// ---- PixelCodec ----

PixelCodec::PixelCodec(const PixelBuffer& buffer) : m_buffer(buffer)
{
    uint32_t masks[3];
    EffectiveMasks(buffer, masks);
    for (int c = 0; c < 3; ++c)
    {
        m_shift[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
        m_bits[c] = std::popcount(masks[c]);
    }
    // The default 32-bit layout already is 0xRRGGBB, so Read and Write can skip the channel
    // conversion, and BlitPixels can use its direct copiers.
    m_default32 = buffer.bitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    // A 1-bit buffer without colours counts as monochrome: BlitPixels then applies the text and
    // background colour rules instead of a table.
    m_mono = buffer.bitCount == 1 && (!buffer.colours || buffer.colourCount == 0);
}

// Returns 0xRRGGBB. Only a 32-bit buffer with alpha set also fills the top byte, which is why
// callers that want just the colour mask the result with 0xFFFFFF.
uint32_t PixelCodec::Read(const uint8_t* row, int x) const
{
    const PixelBuffer& b = m_buffer;
    const auto expand = [this](uint32_t v)
    {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
        {
            if (m_bits[c] == 0)
                continue;
            // Shifting a 32-bit value by 32 is undefined in C++, so a full-width mask is handled
            // apart.
            const uint32_t max = m_bits[c] >= 32 ? 0xFFFFFFFFu : ((1u << m_bits[c]) - 1);
            const uint32_t raw = (v >> m_shift[c]) & max;
            uint32_t v8;
            // Wide channels keep their top 8 bits; narrow ones are scaled so that full intensity
            // becomes 255. A 5-bit 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
            if (m_bits[c] >= 8)
                v8 = raw >> (m_bits[c] - 8);
            else
                v8 = (raw * 255 + max / 2) / max;
            out |= v8 << (16 - 8 * c);
        }
        return out;
    };
    const auto colour = [&b](unsigned index) -> uint32_t
    {
        // A pixel may hold an index beyond the table; it reads as black instead of running past
        // the end.
        if (!b.colours || index >= static_cast<unsigned>(b.colourCount))
            return 0;
        return QuadToRgb(b.colours[index]);
    };
    switch (b.bitCount)
    {
    case 32:
    {
        const uint32_t v = Load32(row + static_cast<ptrdiff_t>(x) * 4);
        if (m_default32)
            return b.alpha ? v : (v & 0xFFFFFF);
        return expand(v) | (b.alpha ? (v & 0xFF000000u) : 0);
    }
    case 24:
    {
        const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    case 16:
    {
        const uint16_t v = Load16(row + static_cast<ptrdiff_t>(x) * 2);
        if (b.gray16)
        {
            // The high byte is enough, because Write stores the 8-bit grey in both bytes and so
            // gets the same value back.
            const uint32_t g = v >> 8;
            return (g << 16) | (g << 8) | g;
        }
        return expand(v);
    }
    case 8:
        return colour(row[x]);
    case 4:
        // The left pixel of a pair sits in the high half of the byte, so an even x shifts by 4.
        return colour((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
    case 1:
    {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
        const unsigned bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (m_mono)
            return bit ? 0xFFFFFF : 0;
        return colour(bit);
    }
    default:
        return 0;
    }
}

// Finds the table entry with the smallest squared RGB distance; on a tie the lower index wins. The
// last colour and its index are remembered, which spares the search for runs of one colour. That
// memory changes even in const calls, so a codec must not write indexed pixels from several
// threads at once, and the colour table must stay the same while the codec is in use.
uint8_t PixelCodec::NearestIndex(uint32_t rgb) const
{
    if (rgb == m_lastRgb)
        return m_lastIndex;
    uint8_t best = 0;
    if (m_mono || !m_buffer.colours || m_buffer.colourCount == 0)
    {
        // With no table to search, brightness decides: the channel sum is compared with 3 * 128.
        // Grey 128 gives 384 and so 1; a sum of 383 gives 0.
        best = (Channel(rgb, 0) + Channel(rgb, 1) + Channel(rgb, 2)) >= 384 ? 1 : 0;
    }
    else
    {
        // A table can be longer than the depth can address; an index past 1 << bitCount would not
        // fit into the pixel.
        const int count = std::min(m_buffer.colourCount, 1 << m_buffer.bitCount);
        int64_t bestDistance = INT64_MAX;
        for (int i = 0; i < count; ++i)
        {
            const uint32_t c = QuadToRgb(m_buffer.colours[i]);
            int64_t d = 0;
            for (int k = 0; k < 3; ++k)
            {
                const int64_t e = Channel(c, k) - Channel(rgb, k);
                d += e * e;
            }
            if (d < bestDistance)
            {
                bestDistance = d;
                best = static_cast<uint8_t>(i);
                if (d == 0)
                    break;
            }
        }
    }
    m_lastRgb = rgb;
    m_lastIndex = best;
    return best;
}

// Stores a colour in the buffer's own format. The top byte of rgb is ignored, and a 32-bit buffer
// with alpha gets a fully opaque pixel whatever the caller passed.
void PixelCodec::Write(uint8_t* row, int x, uint32_t rgb) const
{
    const PixelBuffer& b = m_buffer;
    rgb &= 0xFFFFFF;
    const auto pack = [this, rgb]()
    {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c)
        {
            if (m_bits[c] == 0)
                continue;
            const uint32_t v8 = static_cast<uint32_t>(Channel(rgb, c));
            // Narrow channels are cut, not rounded. This matches Read: a 5-bit 16 reads as 132,
            // and 132 >> 3 is 16 again, so reading and rewriting does not shift the colour.
            const uint32_t raw = m_bits[c] >= 8 ? (v8 << (m_bits[c] - 8)) : (v8 >> (8 - m_bits[c]));
            v |= raw << m_shift[c];
        }
        return v;
    };
    switch (b.bitCount)
    {
    case 32:
        Store32(row + static_cast<ptrdiff_t>(x) * 4, (m_default32 ? rgb : pack()) | (b.alpha ? 0xFF000000u : 0u));
        break;
    case 24:
    {
        uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
        break;
    }
    case 16:
        if (b.gray16)
        {
            // The weights add up to 1000 and 500 rounds. Pure green gives (255 * 587 + 500) / 1000
            // = 150.
            const uint32_t g =
                (static_cast<uint32_t>(Channel(rgb, 0)) * 299 + Channel(rgb, 1) * 587u + Channel(rgb, 2) * 114u + 500) /
                1000;
            // Multiplying by 257 repeats the byte in both halves, so 255 reaches the full 65535.
            Store16(row + static_cast<ptrdiff_t>(x) * 2, static_cast<uint16_t>(g * 257));
        }
        else
            Store16(row + static_cast<ptrdiff_t>(x) * 2, static_cast<uint16_t>(pack()));
        break;
    case 8:
        row[x] = NearestIndex(rgb);
        break;
    case 4:
    {
        const uint8_t i = NearestIndex(rgb) & 0x0F;
        uint8_t& byte = row[x >> 1];
        // Two pixels share the byte, so the other pixel's half is kept.
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | i) : static_cast<uint8_t>((byte & 0x0F) | (i << 4));
        break;
    }
    case 1:
    {
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        if (NearestIndex(rgb) & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= static_cast<uint8_t>(~bit);
        break;
    }
    default:
        break;
    }
}

// ---- raster operations ----

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code)
    {
    case 0xCC:
        return s & 0xFFFFFF;
    case 0xF0:
        return p & 0xFFFFFF;
    case 0xAA:
        return d & 0xFFFFFF;
    case 0x66:
        return (s ^ d) & 0xFFFFFF;
    case 0x88:
        return s & d & 0xFFFFFF;
    case 0xEE:
        return (s | d) & 0xFFFFFF;
    case 0x55:
        return ~d & 0xFFFFFF;
    case 0x5A:
        return (p ^ d) & 0xFFFFFF;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFF;
    default:
        break;
    }
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k)
    {
        if (!((code >> k) & 1))
            continue;
        // Selects the bit positions where P, S and D have just the combination k. For 0xC0, bits 6
        // and 7 are set, giving (P & S & ~D) | (P & S & D), which is P & S.
        r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return r & 0xFFFFFF;
}

// Widens a pen mode, which knows only pen and destination, to a three-operand code by repeating
// each result for both source values. R2_COPYPEN is 13, so table is 12 (binary 1100), true where P
// is 1, and the code becomes 0xF0. A mode out of range acts as R2_COPYPEN.
uint8_t Rop2ToRop3(int rop2)
{
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        rop2 = R2_COPYPEN;
    const int table = rop2 - 1; // bit (P * 2 + D) is the result
    uint8_t code = 0;
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 2; ++s)
            for (int d = 0; d < 2; ++d)
                if ((table >> (p * 2 + d)) & 1)
                    code = static_cast<uint8_t>(code | (1 << (p * 4 + s * 2 + d)));
    return code;
}

// ---- brushes ----

BrushSampler::BrushSampler(const DeviceBrush& brush, const DrawState& state) : m_brush(brush)
{
    // A pattern brush without a pattern counts as null, so that At can dereference the pattern
    // pointer without a test of its own.
    m_null = brush.style == BS_NULL || ((brush.style == BS_PATTERN) && !brush.pattern);
    m_solid = brush.style == BS_SOLID;
    m_rgb = ToRgb(brush.color & 0xFFFFFF);
    m_text = ToRgb(state.textColor & 0xFFFFFF);
    m_bk = ToRgb(state.bkColor & 0xFFFFFF);
    m_opaque = state.bkMode == OPAQUE;
    m_origin = state.brushOrigin;
}

// Gives the brush colour at a destination pixel, or returns false with rgb untouched where nothing
// is to be painted. Callers must then skip the pixel.
bool BrushSampler::At(int x, int y, uint32_t& rgb) const
{
    if (m_null)
        return false;
    if (m_solid)
    {
        rgb = m_rgb;
        return true;
    }
    if (m_brush.style == BS_HATCHED)
    {
        // & 7 yields the right phase left of or above the origin too: -1 & 7 is 7.
        if (HatchBit(m_brush.hatch, (x - m_origin.x) & 7, (y - m_origin.y) & 7))
        {
            rgb = m_rgb;
            return true;
        }
        if (!m_opaque)
            return false;
        rgb = m_bk;
        return true;
    }
    const Pattern& p = *m_brush.pattern;
    if (p.width <= 0 || p.height <= 0)
        return false;
    int px = (x - m_origin.x) % p.width;
    int py = (y - m_origin.y) % p.height;
    // In C++ the remainder takes the sign of the dividend: for a width of 10, -1 % 10 is -1, which
    // becomes column 9 here.
    if (px < 0)
        px += p.width;
    if (py < 0)
        py += p.height;
    const uint32_t v = p.pixels[static_cast<size_t>(py) * static_cast<size_t>(p.width) + static_cast<size_t>(px)];
    // In a monochrome pattern a set pixel takes the background colour and a clear one the text
    // colour, the same rule as for monochrome sources in BlitPixels.
    rgb = p.mono ? (v ? m_bk : m_text) : (v & 0xFFFFFF);
    return true;
}

// ---- fills ----

void FillArea(PixelBuffer& dest, const Region& area, const Region& clip, const BrushSampler& brush, uint8_t rop)
{
    if (!dest.IsValid())
        return;
    const PixelCodec codec(dest);
    for (const RECT& r : VisibleRects(dest, area, clip))
        FillRectPixels(dest, codec, r, brush, rop);
}

void FillRectArea(PixelBuffer& dest, const RECT& rect, const Region& clip, const BrushSampler& brush, uint8_t rop)
{
    // A rectangle under a rectangular clip (most fills of a paint) is cut by plain arithmetic:
    // the same pixels as the regions' intersection without building regions for each fill.
    if (clip.Complexity() == SIMPLEREGION && rect.left <= rect.right && rect.top <= rect.bottom)
    {
        if (!dest.IsValid())
            return;
        const RECT c = clip.Bounds();
        const RECT r{std::max({rect.left, c.left, LONG{0}}), std::max({rect.top, c.top, LONG{0}}),
                     std::min({rect.right, c.right, static_cast<LONG>(dest.width)}),
                     std::min({rect.bottom, c.bottom, static_cast<LONG>(dest.height)})};
        if (r.left < r.right && r.top < r.bottom)
            FillRectPixels(dest, PixelCodec(dest), r, brush, rop);
        return;
    }
    FillArea(dest, Region::FromRect(rect), clip, brush, rop);
}

// ---- lines ----

void DrawThinPolyline(PixelBuffer& dest, const std::vector<POINT>& points, const Region& clip, const DrawState& state)
{
    const DevicePen& pen = state.pen;
    if (pen.style == PS_NULL || points.size() < 2 || !dest.IsValid())
        return;
    // Dash and gap lengths in pixels of the cosmetic styles.
    static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3},
        kAlternate{1, 1};
    const std::vector<int>* style = nullptr;
    switch (pen.style)
    {
    case PS_DASH:
        style = &kDash;
        break;
    case PS_DOT:
        style = &kDot;
        break;
    case PS_DASHDOT:
        style = &kDashDot;
        break;
    case PS_DASHDOTDOT:
        style = &kDashDotDot;
        break;
    case PS_ALTERNATE:
        style = &kAlternate;
        break;
    default:
        break;
    }
    DeviceBrush solid;
    solid.style = BS_SOLID;
    solid.color = pen.color;
    // Only a geometric pen can carry a hatch or pattern; other pens use their plain colour through
    // the same sampler.
    const bool brushPen = pen.geometric && (pen.brush.style == BS_HATCHED || pen.brush.style == BS_PATTERN);
    const BrushSampler penColour(brushPen ? pen.brush : solid, state);
    const uint32_t bk = ToRgb(state.bkColor & 0xFFFFFF);
    const bool opaqueGaps = state.bkMode == OPAQUE;
    const uint8_t rop = Rop2ToRop3(state.rop2);
    const bool usesD = RopUsesDest(rop);
    const PixelCodec codec(dest);
    const RECT bounds = clip.Bounds();
    const bool simple = clip.Complexity() == SIMPLEREGION;

    // Stays 0 for a solid line; onDash returns before it would divide by it.
    int patternLength = 0;
    if (style)
        for (int v : *style)
            patternLength += v;
    // Whether the point at a position along the polyline falls on a dash (the style runs on
    // across the segments).
    const auto onDash = [&](int64_t position)
    {
        if (!style)
            return true;
        // Even entries are dashes, odd ones gaps. For dash-dot the length is 24: position 40 gives
        // offset 16, less 9 and 6 leaves 1, which falls in the third entry and is drawn.
        int offset = static_cast<int>(position % patternLength);
        for (size_t k = 0; k < style->size(); ++k)
        {
            if (offset < (*style)[k])
                return (k % 2) == 0;
            offset -= (*style)[k];
        }
        return true;
    };
    // The plot function writes without checking the buffer's edges, so it depends on this
    // rectangle, which is passed to WalkLine. For a clip of several rectangles it is only the
    // bounding box, hence the extra Contains test in plot.
    RECT visible = bounds;
    visible.left = std::max<LONG>(visible.left, 0);
    visible.top = std::max<LONG>(visible.top, 0);
    visible.right = std::min<LONG>(visible.right, dest.width);
    visible.bottom = std::min<LONG>(visible.bottom, dest.height);
    if (visible.left >= visible.right || visible.top >= visible.bottom)
        return;
    int64_t base = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const POINT a = points[i];
        const POINT b = points[i + 1];
        const auto plot = [&](int index, int x, int y)
        {
            if (!simple && !clip.Contains(x, y))
                return;
            uint32_t p;
            if (onDash(base + index))
            {
                if (!penColour.At(x, y, p))
                    return;
            }
            else
            {
                if (!opaqueGaps)
                    return;
                // In opaque mode gaps are painted too, in the background colour and through the
                // same raster operation as the dashes.
                p = bk;
            }
            uint8_t* row = dest.Row(y);
            const uint32_t d = usesD ? codec.Read(row, x) & 0xFFFFFF : 0;
            codec.Write(row, x, Rop3(rop, p, 0, d));
        };
        WalkLine(a.x, a.y, b.x, b.y, plot, &visible);
        // Adds the segment's longer side, the number of steps along it, so that dashes continue
        // over corners: from (0,0) to (10,4) it is 10. The 64-bit casts keep the subtraction from
        // overflowing.
        base += std::max(std::abs(static_cast<int64_t>(b.x) - a.x), std::abs(static_cast<int64_t>(b.y) - a.y));
    }
}

// ---- masks ----

void ApplyMask(PixelBuffer& dest, const CoverageMask& mask, const Region& clip, const BrushSampler& brush, uint8_t rop)
{
    if (!dest.IsValid() || mask.coverage.empty())
        return;
    const PixelCodec codec(dest);
    const bool usesD = RopUsesDest(rop);
    for (const RECT& r : VisibleRects(dest, Region::FromRect(mask.bounds), clip))
        for (int y = r.top; y < r.bottom; ++y)
        {
            uint8_t* row = dest.Row(y);
            // Coverage is addressed from the mask's own corner. As the visible rectangles were cut
            // to mask.bounds, neither index can be negative.
            const uint8_t* cov = mask.coverage.data() + static_cast<size_t>(y - mask.bounds.top) * mask.stride;
            for (int x = r.left; x < r.right; ++x)
            {
                if (cov[x - mask.bounds.left] < 128)
                    continue;
                uint32_t p;
                if (!brush.At(x, y, p))
                    continue;
                const uint32_t d = usesD ? codec.Read(row, x) & 0xFFFFFF : 0;
                codec.Write(row, x, Rop3(rop, p, 0, d));
            }
        }
}

// Paints one colour with soft edges, using coverage as alpha. There is no brush or raster
// operation here.
void BlendMask(PixelBuffer& dest, const CoverageMask& mask, const Region& clip, uint32_t rgb)
{
    if (!dest.IsValid() || mask.coverage.empty())
        return;
    const PixelCodec codec(dest);
    for (const RECT& r : VisibleRects(dest, Region::FromRect(mask.bounds), clip))
        for (int y = r.top; y < r.bottom; ++y)
        {
            uint8_t* row = dest.Row(y);
            const uint8_t* cov = mask.coverage.data() + static_cast<size_t>(y - mask.bounds.top) * mask.stride;
            for (int x = r.left; x < r.right; ++x)
            {
                const uint32_t a = cov[x - mask.bounds.left];
                // Uncovered pixels must be skipped, not rewritten: Write would make them opaque on
                // a surface with alpha.
                if (a == 0)
                    continue;
                // Blend would return rgb unchanged at 255, so reading the old pixel is spared.
                if (a == 255)
                    codec.Write(row, x, rgb);
                else
                    codec.Write(row, x, Blend(rgb, codec.Read(row, x) & 0xFFFFFF, a));
            }
        }
}

// ---- block transfers ----

namespace
{
// Calls row(band, y) for every row of every band of the area; a band of many pixels has its rows
// done in parallel, a small one on the calling thread, where handing rows out would cost more.
template <class RowFn> void ForEachAreaRow(const Region& area, const RowFn& row)
{
    constexpr int64_t kParallelPixels = 64 * 1024;
    for (const Region::Band& band : area.Bands())
    {
        int64_t width = 0;
        for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
            width += band.spans[s + 1] - band.spans[s];
        if (width * (band.bottom - band.top) >= kParallelPixels)
            concurrency::parallel_for(band.top, band.bottom, [&](int y) { row(band, y); });
        else
            for (int y = band.top; y < band.bottom; ++y)
                row(band, y);
    }
}

// Copies an 8-bit palette-indexed source into a 24-bit or default-layout 32-bit surface: one table of
// the destination's own pixel values, one lookup per pixel, rows in parallel for large areas. Every
// thermogram view repaint comes this way.
void BlitIndexed(PixelBuffer& dest, const Region& area, const PixelBuffer& source, const std::vector<int>& colMap,
                 const std::vector<int>& rowMap, int64_t ix0, int64_t iy0)
{
    std::array<uint32_t, 256> table{};
    const uint32_t alphaBits = dest.bitCount == 32 && dest.alpha ? 0xFF000000u : 0u;
    // The table keeps 256 entries even for a short palette, so each possible source byte has one;
    // undefined indices become black.
    const int defined = source.colours ? std::min(source.colourCount, 256) : 0;
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = (i < defined ? QuadToRgb(source.colours[i]) & 0xFFFFFF : 0u) | alphaBits;

    const bool wide = dest.bitCount == 32;
    const auto row = [&](const Region::Band& band, int y)
    {
        // Both maps start at the first visible pixel, hence the subtraction of iy0 here and ix0
        // below. Their entries are absolute source positions that already include the source
        // offset.
        const uint8_t* srcRow = source.Row(rowMap[static_cast<size_t>(y - iy0)]);
        uint8_t* dstRow = dest.Row(y);
        for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
        {
            const int l = band.spans[s];
            const int n = band.spans[s + 1] - l;
            const int* cols = colMap.data() + (l - ix0);
            if (wide)
            {
                uint8_t* out = dstRow + static_cast<ptrdiff_t>(l) * 4;
                for (int i = 0; i < n; ++i, out += 4)
                    std::memcpy(out, &table[srcRow[cols[i]]], 4);
            }
            else
            {
                uint8_t* out = dstRow + static_cast<ptrdiff_t>(l) * 3;
                for (int i = 0; i < n; ++i, out += 3)
                {
                    const uint32_t v = table[srcRow[cols[i]]];
                    out[0] = static_cast<uint8_t>(v);
                    out[1] = static_cast<uint8_t>(v >> 8);
                    out[2] = static_cast<uint8_t>(v >> 16);
                }
            }
        }
    };
    ForEachAreaRow(area, row);
}

// Copies a 24-bit source into a default-layout 32-bit surface: the three colour bytes of each pixel
// and the surface's alpha, rows in parallel for large areas. The photo windows repaint this way.
void BlitBgr24To32(PixelBuffer& dest, const Region& area, const PixelBuffer& source, const std::vector<int>& colMap,
                   const std::vector<int>& rowMap, int64_t ix0, int64_t iy0)
{
    const uint8_t alpha = dest.alpha ? 0xFF : 0;
    // Uses no codec, so nothing is shared between threads but data that is only read.
    const auto row = [&](const Region::Band& band, int y)
    {
        const uint8_t* srcRow = source.Row(rowMap[static_cast<size_t>(y - iy0)]);
        uint8_t* dstRow = dest.Row(y);
        for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
        {
            const int l = band.spans[s];
            const int n = band.spans[s + 1] - l;
            const int* cols = colMap.data() + (l - ix0);
            uint8_t* out = dstRow + static_cast<ptrdiff_t>(l) * 4;
            for (int i = 0; i < n; ++i, out += 4)
            {
                const uint8_t* in = srcRow + static_cast<ptrdiff_t>(cols[i]) * 3;
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = alpha;
            }
        }
    };
    ForEachAreaRow(area, row);
}
} // namespace

// Copies or stretches a source rectangle onto the destination under a ternary raster operation. It
// works out the covered pixels, builds tables that map each destination column and row to a source
// one, then takes the first path that fits: a plain fill, one of the two direct copiers, a raw
// copy between equal layouts, or the general loop.
void BlitPixels(PixelBuffer& dest, const Region& clip, const BlitSpec& spec, const PixelBuffer* source,
                const BrushSampler* brush, const BlitColours& colours)
{
    if (!dest.IsValid())
        return;
    // The truth table is the third byte of the Win32 code: SRCCOPY, 0x00CC0020, gives 0xCC.
    const auto rop = static_cast<uint8_t>((spec.rop >> 16) & 0xFF);
    const bool usesS = RopUsesSource(rop);
    const bool usesP = RopUsesPattern(rop);
    const bool usesD = RopUsesDest(rop);
    if (usesS && (!source || !source->IsValid() || spec.srcWidth <= 0 || spec.srcHeight <= 0))
        return;
    // The source rectangle must lie wholly inside the source, since later reads are not checked.
    // Comparing with width - srcX avoids the overflow that srcX + srcWidth could cause.
    if (usesS && (spec.srcX < 0 || spec.srcY < 0 || spec.srcWidth > source->width - spec.srcX ||
                  spec.srcHeight > source->height - spec.srcY))
        return;
    if (!std::isfinite(spec.x0) || !std::isfinite(spec.x1) || !std::isfinite(spec.y0) || !std::isfinite(spec.y1))
        return;

    const bool noOffset = spec.sampling == Sampling::NearestNoOffset;
    const double half = noOffset ? 0.0 : 0.5;
    // A pixel belongs to the target if its centre lies in it, left edge included and right edge
    // excluded, so adjoining blits neither overlap nor leave a gap. From 2.3 to 5.6 this gives
    // ceil(1.8) = 2 up to ceil(5.1) = 6, so pixels 2 to 5. Without the offset, the pixel's whole
    // coordinate is tested instead.
    const auto first = [half](double v) { return static_cast<int64_t>(std::ceil(v - half)); };
    int64_t ix0 = first(std::min(spec.x0, spec.x1));
    int64_t ix1 = first(std::max(spec.x0, spec.x1));
    int64_t iy0 = first(std::min(spec.y0, spec.y1));
    int64_t iy1 = first(std::max(spec.y0, spec.y1));
    ix0 = std::max<int64_t>(ix0, 0);
    iy0 = std::max<int64_t>(iy0, 0);
    ix1 = std::min<int64_t>(ix1, dest.width);
    iy1 = std::min<int64_t>(iy1, dest.height);
    // Equal edges end here as well, so the division by d1 - d0 in map is never by zero.
    if (ix0 >= ix1 || iy0 >= iy1)
        return;

    // Finds the source position for destination pixel i. Stretching two source columns from 10
    // over 0 to 4, pixel 1 gives 1.5 * 2 / 4 = 0.75 and column 10, pixel 2 gives 1.25 and column
    // 11. Swapped edges, d0 = 4 and d1 = 0, mirror the image: pixel 0 gives 1.75 and column 11.
    const auto map = [noOffset](int64_t i, double d0, double d1, int s0, int sw)
    {
        const double c = noOffset ? static_cast<double>(i) : static_cast<double>(i) + 0.5;
        const double t = ((c - d0) * sw) / (d1 - d0);
        int64_t k = static_cast<int64_t>(std::floor(noOffset ? t + 0.5 : t));
        // Rounding can step past the last column: without the offset, pixel 3 of that example
        // gives floor(1.5 + 0.5) = 2, brought back to 1.
        k = std::clamp<int64_t>(k, 0, sw - 1);
        return static_cast<int>(k + s0);
    };
    std::vector<int> colMap(static_cast<size_t>(ix1 - ix0));
    std::vector<int> rowMap(static_cast<size_t>(iy1 - iy0));
    if (usesS)
    {
        for (int64_t i = ix0; i < ix1; ++i)
            colMap[static_cast<size_t>(i - ix0)] = map(i, spec.x0, spec.x1, spec.srcX, spec.srcWidth);
        for (int64_t i = iy0; i < iy1; ++i)
            rowMap[static_cast<size_t>(i - iy0)] = map(i, spec.y0, spec.y1, spec.srcY, spec.srcHeight);
    }

    const Region area = Region::Combine(
        Region::FromRect(static_cast<int>(ix0), static_cast<int>(iy0), static_cast<int>(ix1), static_cast<int>(iy1)),
        clip, Region::Op::And);
    const PixelCodec dc(dest);

    if (!usesS)
    {
        static const DeviceBrush kNone{BS_NULL, 0, 0, nullptr};
        static const DrawState kState{};
        const BrushSampler none(kNone, kState);
        // With no brush passed, a null one takes its place: operations that need no pattern still
        // run, those that do leave the destination alone.
        for (const RECT& r : area.Rects())
            FillRectPixels(dest, dc, r, brush ? *brush : none, rop);
        return;
    }

    const PixelCodec sc(*source);
    if (rop == 0xCC && !spec.alphaBlend && source->bitCount == 8 &&
        (dest.bitCount == 24 || (dest.bitCount == 32 && dc.IsDefault32())))
    {
        BlitIndexed(dest, area, *source, colMap, rowMap, ix0, iy0);
        return;
    }
    if (rop == 0xCC && !spec.alphaBlend && source->bitCount == 24 && dest.bitCount == 32 && dc.IsDefault32())
    {
        BlitBgr24To32(dest, area, *source, colMap, rowMap, ix0, iy0);
        return;
    }
    // Raw bytes may be copied only if nothing about a pixel changes: a plain copy, the same
    // layout, and pixels of at least one whole byte.
    const bool fast = rop == 0xCC && !spec.alphaBlend && dest.bitCount >= 8 && SameLayout(dest, *source) &&
                      !(dc.IsMonoDevice() || sc.IsMonoDevice());
    const bool monoToColour = sc.IsMonoDevice() && !dc.IsMonoDevice();
    const bool colourToMono = !sc.IsMonoDevice() && dc.IsMonoDevice();
    // Blending needs both the request and a source with alpha; otherwise the raster operation
    // applies. When blending, the raster operation and the brush are not used.
    const bool blend = spec.alphaBlend && source->alpha;

    for (const Region::Band& band : area.Bands())
    {
        for (int y = band.top; y < band.bottom; ++y)
        {
            const size_t ry = static_cast<size_t>(y - iy0);
            const uint8_t* srcRow = source->Row(rowMap[ry]);
            uint8_t* dstRow = dest.Row(y);
            if (fast)
            {
                const int bytes = dest.bitCount / 8;
                // Only within one band, because the row above a band's top may have been drawn
                // with other spans. The copy needs the row above finished first, so these rows
                // must run in order.
                if (y > band.top && rowMap[ry] == rowMap[ry - 1])
                {
                    // Same source row as the row above: copy the finished row.
                    const uint8_t* above = dest.Row(y - 1);
                    for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
                    {
                        const ptrdiff_t off = static_cast<ptrdiff_t>(band.spans[s]) * bytes;
                        std::memcpy(dstRow + off, above + off,
                                    static_cast<size_t>(band.spans[s + 1] - band.spans[s]) * bytes);
                    }
                    continue;
                }
                for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
                {
                    const int l = band.spans[s];
                    const int r = band.spans[s + 1];
                    const int* cols = colMap.data() + (l - ix0);
                    uint8_t* out = dstRow + static_cast<ptrdiff_t>(l) * bytes;
                    const int n = r - l;
                    switch (bytes)
                    {
                    case 3:
                        for (int i = 0; i < n; ++i, out += 3)
                        {
                            const uint8_t* in = srcRow + static_cast<ptrdiff_t>(cols[i]) * 3;
                            out[0] = in[0];
                            out[1] = in[1];
                            out[2] = in[2];
                        }
                        break;
                    case 4:
                        for (int i = 0; i < n; ++i, out += 4)
                            std::memcpy(out, srcRow + static_cast<ptrdiff_t>(cols[i]) * 4, 4);
                        break;
                    case 2:
                        for (int i = 0; i < n; ++i, out += 2)
                            std::memcpy(out, srcRow + static_cast<ptrdiff_t>(cols[i]) * 2, 2);
                        break;
                    default:
                        for (int i = 0; i < n; ++i)
                            out[i] = srcRow[cols[i]];
                        break;
                    }
                }
                continue;
            }
            for (size_t s = 0; s + 1 < band.spans.size(); s += 2)
            {
                for (int x = band.spans[s]; x < band.spans[s + 1]; ++x)
                {
                    uint32_t sv = sc.Read(srcRow, colMap[static_cast<size_t>(x - ix0)]);
                    if (blend)
                    {
                        const uint32_t a = sv >> 24;
                        // A fully transparent source pixel leaves the destination unwritten, so
                        // its stored alpha is kept too.
                        if (a == 0)
                            continue;
                        const uint32_t out =
                            a == 255 ? (sv & 0xFFFFFF) : Blend(sv & 0xFFFFFF, dc.Read(dstRow, x) & 0xFFFFFF, a);
                        dc.Write(dstRow, x, out);
                        continue;
                    }
                    sv &= 0xFFFFFF;
                    // Monochrome sources take the caller's colours: set pixels become bkRgb and
                    // clear ones textRgb.
                    if (monoToColour)
                        sv = sv ? colours.bkRgb : colours.textRgb;
                    else if (colourToMono)
                        sv = sv == colours.sourceBkRgb ? 0xFFFFFF : 0;
                    uint32_t p = 0;
                    if (usesP && (!brush || !brush->At(x, y, p)))
                        continue;
                    const uint32_t d = usesD ? dc.Read(dstRow, x) & 0xFFFFFF : 0;
                    dc.Write(dstRow, x, Rop3(rop, p, sv, d));
                }
            }
        }
    }
}

} // namespace quarnet::gdi::detail
