#pragma once
// Backends of device contexts. A device context keeps the state (selected objects, mapping,
// clipping, colours and modes), turns logical coordinates into device coordinates and hands
// each primitive, in device units and already described by plain values, to its backend. The
// backends of this layer are the pixel backend (bitmaps selected into memory contexts, and any
// pixels a caller owns, such as the window layer's screen buffer) and the recording backend for
// tests (gdi/RecordingBackend.h); a printer, a metafile or an SVG document is one more backend.

#include "gdi/Gdi.h"
#include "gdi/Region.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnet::gdi
{

// Pixels of a bitmap or a picture, described without owning them.
struct PixelBuffer
{
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;        // always positive
    int stride = 0;        // bytes per stored row
    int bitCount = 0;      // 1, 4, 8, 16, 24 or 32
    bool bottomUp = false; // the first stored row is the bottom row of the picture
    // Bit masks of 16- and 32-bit pixels (5-5-5 and 8-8-8 when 0).
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    bool alpha = false;               // 32 bits: the fourth byte is a straight (not premultiplied) alpha
    bool gray16 = false;              // 16 bits of grey, as decoded pictures may hold
    const RGBQUAD* colours = nullptr; // colour table of 1, 4 and 8 bits
    int colourCount = 0;

    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride; }
    bool IsValid() const;
};

// The row stride of a DIB: whole 32-bit words. 0 when the width, bit count or result is out of range.
int DibStride(int64_t width, int bitCount);

// A pattern of a brush (or of a pen drawn with a brush), copied when the brush is made.
struct Pattern
{
    int width = 0;
    int height = 0;
    bool mono = false;            // pixels are 0 (drawn in the text colour) and 1 (in the background colour)
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top-down
};

struct DeviceBrush
{
    UINT style = BS_SOLID; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN
    COLORREF color = 0;
    int hatch = 0;
    std::shared_ptr<const Pattern> pattern;
};

struct DevicePen
{
    int style = PS_SOLID; // PS_SOLID ... PS_INSIDEFRAME, PS_ALTERNATE (the style bits only)
    int width = 0;        // device pixels; 0 and 1 draw one pixel wide
    COLORREF color = 0;
    int endCap = PS_ENDCAP_ROUND;
    int join = PS_JOIN_ROUND;
    bool geometric = false;
    DeviceBrush brush; // geometric pens drawn with a hatched or pattern brush
};

// Everything a primitive needs from the device context, in device units.
struct DrawState
{
    DevicePen pen;
    DeviceBrush brush;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    // Where drawing may change pixels: the device bounds, cut to the clip region.
    const Region* clip = nullptr;
    bool clipped = false; // a clip region is selected (the recording lists it)
};

struct TextRun
{
    int x = 0;
    int y = 0;
    UINT align = TA_LEFT | TA_TOP;
    std::string text; // UTF-8
    LOGFONTA font{};  // heights and widths in device pixels
    bool hasClipRect = false;
    RECT clipRect{0, 0, 0, 0};
};

// How a stretched picture picks its source pixels.
enum class Sampling
{
    // The source pixel under the centre of each destination pixel (GDI's stretching, GDI+'s
    // nearest neighbour with the "half" pixel offset).
    NearestCentre,
    // GDI+'s nearest neighbour without pixel offset: pixel centres at whole coordinates.
    NearestNoOffset,
    // Smoothing (HALFTONE, GDI+'s bilinear and bicubic modes).
    Smooth
};

struct BlitSpec
{
    // Destination in device units; x1 < x0 or y1 < y0 mirror the picture.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Source rectangle in the picture, rows counted from the top; never empty.
    int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    DWORD rop = SRCCOPY;
    Sampling sampling = Sampling::NearestCentre;
    bool alphaBlend = false; // blend a source with alpha over the destination (GDI+ and icons)
    // A colour source drawn into a monochrome bitmap gives white where it has this colour (the
    // source context's background colour) and black elsewhere.
    COLORREF sourceBkColor = 0xFFFFFF;
};

struct DeviceCaps
{
    int width = 0;
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;
    int bitsPerPixel = 32;
    int technology = DT_RASDISPLAY;
};

class Backend
{
public:
    virtual ~Backend() = default;

    virtual DeviceCaps Caps() const = 0;
    // The device's pixels when it has any (the source of BitBlt, GetPixel, GetDIBits).
    virtual const PixelBuffer* Pixels() const { return nullptr; }

    // Segments between consecutive points; the last point itself is not drawn.
    virtual void Polyline(const std::vector<POINT>& points, const DrawState& state) = 0;
    // Filled with the brush under the fill mode, outlined with the pen.
    virtual void Polygon(const std::vector<POINT>& points, const DrawState& state) = 0;
    // Normalised rectangles; right and bottom excluded.
    virtual void Rectangle(const RECT& rect, const DrawState& state) = 0;
    virtual void Ellipse(const RECT& rect, const DrawState& state) = 0;
    virtual void Arc(const RECT& box, POINT start, POINT end, const DrawState& state) = 0;
    // A rectangle or a region painted with a brush and a ternary raster operation.
    virtual void FillRect(const RECT& rect, const DeviceBrush& brush, DWORD rop, const DrawState& state) = 0;
    virtual void FillRegion(const Region& region, const DeviceBrush& brush, DWORD rop, const DrawState& state) = 0;
    virtual void SetPixel(int x, int y, COLORREF color, const DrawState& state) = 0;
    virtual COLORREF GetPixel(int /*x*/, int /*y*/) const { return CLR_INVALID; }
    virtual void Text(const TextRun& run, const DrawState& state) = 0;
    // source may be null when the operation does not read it.
    virtual void Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& state) = 0;
};

// A device context over a backend; DeleteDC destroys both.
HDC CreateBackendDC(std::unique_ptr<Backend> backend);
// The backend of a device context (null for an unknown handle or a memory context without
// a bitmap of its own).
Backend* GetBackend(HDC hdc);
// A pixel backend over pixels the caller owns and keeps alive while the backend draws.
std::unique_ptr<Backend> CreatePixelBackend(const PixelBuffer& pixels, int dpi = 96, int technology = DT_RASDISPLAY);

// Colours: COLORREF (red in the low byte) to 0x00RRGGBB and back.
inline uint32_t ToRgb(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace quarnet::gdi
