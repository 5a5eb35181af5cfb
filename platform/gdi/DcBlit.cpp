// Device contexts: block transfers between contexts and from DIBs.
#include "gdi/detail/DcHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

// ---- block transfers ----

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int widthSrc, int heightSrc,
                DWORD rop)
{
    const bool usesSource = RopUsesSource(static_cast<uint8_t>(rop >> 16));
    if (!usesSource)
        return PatBlt(dest, x, y, width, height, rop);
    auto d = LookupDC(dest);
    auto s = LookupDC(src);
    if (!d || !s || !d->backend || !s->backend)
        return FALSE;
    const Mapping md = MappingOf(*d);
    const Mapping ms = MappingOf(*s);
    const POINT d0 = md.ToDevice(x, y);
    const POINT d1 = md.ToDevice(x + width, y + height);
    const POINT s0 = ms.ToDevice(xSrc, ySrc);
    const POINT s1 = ms.ToDevice(xSrc + widthSrc, ySrc + heightSrc);
    BlitSpec spec = DestinationOf(d0, d1);
    spec.rop = rop & 0x00FFFFFF;
    spec.sampling = SamplingFor(d->state.stretchMode);
    const PixelBuffer* pixels = s->backend->Pixels();
    const DeviceCaps sc = s->backend->Caps();
    if (!ClipSource(spec, s0.x, s0.y, s1.x, s1.y, sc.width, sc.height))
        return TRUE; // nothing of the source lies in the picture
    DrawState state = StateOf(*d, md);
    if (!pixels)
    {
        // A source without pixels (a recording) can only be described.
        d->backend->Blit(spec, nullptr, state);
        return TRUE;
    }
    // Copying within one bitmap reads a copy of the source, so overlapping areas move whole.
    std::vector<uint8_t> copy;
    PixelBuffer source = *pixels;
    const PixelBuffer* destPixels = d->backend->Pixels();
    if (destPixels && destPixels->bits == pixels->bits)
    {
        copy.assign(pixels->bits, pixels->bits + static_cast<size_t>(pixels->stride) * pixels->height);
        source.bits = copy.data();
    }
    spec.sourceBkColor = s->state.bkColor;
    d->backend->Blit(spec, &source, state);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    if (!RopUsesSource(static_cast<uint8_t>(rop >> 16)))
        return PatBlt(dest, x, y, width, height, rop);
    // The source keeps the destination's size in device units.
    auto d = LookupDC(dest);
    auto s = LookupDC(src);
    if (!d || !s)
        return FALSE;
    const Mapping md = MappingOf(*d);
    const Mapping ms = MappingOf(*s);
    const POINT d0 = md.ToDevice(x, y);
    const POINT d1 = md.ToDevice(x + width, y + height);
    const POINT s0 = ms.ToDevice(xSrc, ySrc);
    const POINT sLogical = ms.ToLogical(s0.x + (d1.x - d0.x), s0.y + (d1.y - d0.y));
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, sLogical.x - xSrc, sLogical.y - ySrc, rop);
}

namespace
{
// The part of a DIB that StretchDIBits and SetDIBitsToDevice read, as a top-down rectangle.
bool DibSource(HDC hdc, const void* bits, const BITMAPINFO* info, UINT usage, PixelBuffer& out,
               std::vector<RGBQUAD>& colours)
{
    if (!DescribePackedDib(info, bits, out, colours, usage) || !bits)
        return false;
    if (usage == DIB_PAL_COLORS)
    {
        auto dc = LookupDC(hdc);
        PaletteColouredDib(dc.get(), info, colours);
    }
    else if (usage != DIB_RGB_COLORS)
        return false;
    out.colours = colours.empty() ? nullptr : colours.data();
    return true;
}
} // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend)
        return 0;
    const bool usesSource = RopUsesSource(static_cast<uint8_t>(rop >> 16));
    PixelBuffer source;
    std::vector<RGBQUAD> colours;
    if (!DibSource(hdc, bits, info, usage, source, colours))
        return 0;
    if (!usesSource)
        return PatBlt(hdc, xDest, yDest, destWidth, destHeight, rop) ? std::abs(srcHeight) : 0;
    if (srcWidth == 0 || srcHeight == 0 || destWidth == 0 || destHeight == 0)
        return 0;
    const Mapping m = MappingOf(*dc);
    const POINT d0 = m.ToDevice(xDest, yDest);
    const POINT d1 = m.ToDevice(xDest + destWidth, yDest + destHeight);
    BlitSpec spec = DestinationOf(d0, d1);
    spec.rop = rop & 0x00FFFFFF;
    spec.sampling = SamplingFor(dc->state.stretchMode);
    // Rows of a bottom-up DIB count from its lower-left corner.
    double sy0 = ySrc;
    double sy1 = static_cast<double>(ySrc) + srcHeight;
    if (source.bottomUp)
    {
        sy0 = static_cast<double>(source.height) - ySrc;
        sy1 = static_cast<double>(source.height) - (static_cast<double>(ySrc) + srcHeight);
        // The first source row drawn at the top is the highest one: the corners swap.
        std::swap(sy0, sy1);
    }
    if (!ClipSource(spec, xSrc, sy0, static_cast<double>(xSrc) + srcWidth, sy1, source.width, source.height))
        return 0;
    dc->backend->Blit(spec, &source, StateOf(*dc, m));
    return std::abs(srcHeight);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend || width > (1u << 24) || height > (1u << 24))
        return 0;
    PixelBuffer dib;
    std::vector<RGBQUAD> colours;
    if (!DibSource(hdc, bits, info, usage, dib, colours))
        return 0;
    const int64_t full = dib.height;
    if (startScan >= full || lines == 0)
        return 0;
    lines = static_cast<UINT>(std::min<int64_t>(lines, full - startScan));
    // bits holds the scan lines startScan .. startScan + lines - 1; scan 0 is the bottom row of a
    // bottom-up DIB and the top row of a top-down one.
    PixelBuffer part = dib;
    part.height = static_cast<int>(lines);
    const int64_t firstRow = dib.bottomUp ? full - startScan - lines : startScan; // top-down row of part's top
    // Source rectangle in top-down rows of the whole picture.
    int64_t top = dib.bottomUp ? full - ySrc - static_cast<int64_t>(height) : ySrc;
    int64_t bottom = top + height;
    int64_t left = xSrc;
    int64_t right = static_cast<int64_t>(xSrc) + width;
    const Mapping m = MappingOf(*dc);
    const POINT origin = m.ToDevice(xDest, yDest);
    // Device rectangle for the whole source rectangle, one device pixel per DIB pixel.
    int64_t dx0 = origin.x, dy0 = origin.y;
    // Cut to the rows present and to the picture's width.
    const int64_t cutTop = std::max(top, firstRow);
    const int64_t cutBottom = std::min(bottom, firstRow + static_cast<int64_t>(lines));
    const int64_t cutLeft = std::max<int64_t>(left, 0);
    const int64_t cutRight = std::min<int64_t>(right, dib.width);
    if (cutTop >= cutBottom || cutLeft >= cutRight)
        return static_cast<int>(lines);
    BlitSpec spec;
    spec.x0 = static_cast<double>(dx0 + (cutLeft - left));
    spec.y0 = static_cast<double>(dy0 + (cutTop - top));
    spec.x1 = spec.x0 + static_cast<double>(cutRight - cutLeft);
    spec.y1 = spec.y0 + static_cast<double>(cutBottom - cutTop);
    spec.srcX = static_cast<int>(cutLeft);
    spec.srcY = static_cast<int>(cutTop - firstRow);
    spec.srcWidth = static_cast<int>(cutRight - cutLeft);
    spec.srcHeight = static_cast<int>(cutBottom - cutTop);
    spec.rop = SRCCOPY;
    dc->backend->Blit(spec, &part, StateOf(*dc, m));
    return static_cast<int>(lines);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    (void)hdc;
    auto b = LookupAs<BitmapObject>(bitmap, Kind::Bitmap);
    if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const PixelBuffer& src = b->pixels;
    if (!bits && h.biBitCount == 0)
    {
        // Describe the bitmap; no colour table.
        h.biWidth = src.width;
        h.biHeight = src.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(src.bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(static_cast<size_t>(src.stride) * src.height);
        h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        if (src.bitCount == 16 && b->masks[1] == 0x07E0)
            h.biCompression = BI_BITFIELDS;
        return src.height;
    }
    const int bitCount = h.biBitCount;
    const int outStride = DibStride(h.biWidth, bitCount);
    const int64_t outHeight = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    if (outStride == 0 || outHeight == 0 || outHeight > (1 << 24))
        return 0;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(bitfields && (bitCount == 16 || bitCount == 32)))
        return 0;
    // The output's colour table: the bitmap's own for the same indexed depth, black and white
    // for one bit; other indexed conversions are not offered.
    std::vector<RGBQUAD> table;
    if (bitCount <= 8)
    {
        const PixelCodec codec(src);
        if (src.bitCount == bitCount && !b->colours.empty())
            table = b->colours;
        else if (bitCount == 1)
            table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        else
            return 0;
        table.resize(static_cast<size_t>(1) << bitCount, RGBQUAD{0, 0, 0, 0});
        std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        h.biClrUsed = 0;
    }
    h.biSizeImage = static_cast<DWORD>(static_cast<uint64_t>(outStride) * static_cast<uint64_t>(outHeight));
    if (!bits)
        return static_cast<int>(outHeight);
    PixelBuffer out;
    out.bits = static_cast<uint8_t*>(bits);
    out.width = h.biWidth;
    out.height = static_cast<int>(outHeight);
    out.stride = outStride;
    out.bitCount = bitCount;
    out.bottomUp = h.biHeight > 0;
    if (bitfields)
    {
        const auto* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
        out.redMask = masks[0];
        out.greenMask = masks[1];
        out.blueMask = masks[2];
    }
    out.colours = table.empty() ? nullptr : table.data();
    out.colourCount = static_cast<int>(table.size());
    if (start >= outHeight)
        return 0;
    const int64_t count = std::min<int64_t>(lines, outHeight - start);
    const PixelCodec in(src);
    const PixelCodec writer(out);
    const int columns = std::min(out.width, src.width);
    int copied = 0;
    for (int64_t scan = start; scan < start + count; ++scan)
    {
        // Scan numbers count from the bottom of a bottom-up output.
        const int64_t row = out.bottomUp ? outHeight - 1 - scan : scan;
        if (row >= src.height)
            continue;
        uint8_t* o = out.Row(static_cast<int>(row));
        const uint8_t* i = src.Row(static_cast<int>(row));
        if (src.bitCount == bitCount && bitCount >= 8 && !bitfields && !src.redMask && !src.gray16)
            std::memcpy(o, i, static_cast<size_t>(columns) * (bitCount / 8));
        else if (bitCount <= 8 && src.bitCount == bitCount)
            std::memcpy(o, i, static_cast<size_t>((columns * bitCount + 7) / 8));
        else
            for (int x = 0; x < columns; ++x)
                writer.Write(o, x, in.Read(i, x) & 0xFFFFFF);
        ++copied;
    }
    return copied;
}


namespace quarnet::gdi::detail
{
// Draws a picture into a device context in device units (the GDI+ surfaces use this).
bool BlitToDC(HDC hdc, const BlitSpec& spec, const PixelBuffer& pixels)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend)
        return false;
    const Mapping m = MappingOf(*dc);
    dc->backend->Blit(spec, &pixels, StateOf(*dc, m));
    return true;
}
} // namespace quarnet::gdi::detail
