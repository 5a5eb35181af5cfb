#pragma once
// Helpers shared by the device context's implementation files: the mapping between logical and
// device units, the state handed to backends, and the geometry of block transfers.
// Private to platform/gdi.

#include "gdi/detail/FontEngine.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet::gdi::detail
{

// ---- mapping ----

inline void ModeExtents(const DcState& s, int dpiX, int dpiY, SIZE& window, SIZE& viewport)
{
    int units = 0;
    switch (s.mapMode)
    {
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        window = s.windowExt;
        viewport = s.viewportExt;
        return;
    case MM_LOMETRIC:
        units = 254;
        break;
    case MM_HIMETRIC:
        units = 2540;
        break;
    case MM_LOENGLISH:
        units = 100;
        break;
    case MM_HIENGLISH:
        units = 1000;
        break;
    case MM_TWIPS:
        units = 1440;
        break;
    default:
        window = SIZE{1, 1};
        viewport = SIZE{1, 1};
        return;
    }
    // Logical units per inch against device pixels per inch; y grows upwards.
    window = SIZE{units, units};
    viewport = SIZE{dpiX, -dpiY};
}

struct Mapping
{
    POINT wo, vo;
    SIZE we, ve;

    POINT ToDevice(int x, int y) const
    {
        return POINT{static_cast<LONG>(std::clamp<int64_t>(
                         RoundDiv((static_cast<int64_t>(x) - wo.x) * ve.cx, we.cx) + vo.x, INT32_MIN, INT32_MAX)),
                     static_cast<LONG>(std::clamp<int64_t>(
                         RoundDiv((static_cast<int64_t>(y) - wo.y) * ve.cy, we.cy) + vo.y, INT32_MIN, INT32_MAX))};
    }
    POINT ToLogical(int x, int y) const
    {
        return POINT{static_cast<LONG>(std::clamp<int64_t>(
                         RoundDiv((static_cast<int64_t>(x) - vo.x) * we.cx, ve.cx) + wo.x, INT32_MIN, INT32_MAX)),
                     static_cast<LONG>(std::clamp<int64_t>(
                         RoundDiv((static_cast<int64_t>(y) - vo.y) * we.cy, ve.cy) + wo.y, INT32_MIN, INT32_MAX))};
    }
    // Lengths (pen widths, font heights) in device units.
    int ScaleX(int v) const
    {
        return static_cast<int>(RoundDiv(static_cast<int64_t>(v) * std::abs(ve.cx), std::abs(we.cx)));
    }
    int ScaleY(int v) const
    {
        return static_cast<int>(RoundDiv(static_cast<int64_t>(v) * std::abs(ve.cy), std::abs(we.cy)));
    }
    int UnscaleX(int v) const
    {
        return static_cast<int>(RoundDiv(static_cast<int64_t>(v) * std::abs(we.cx), std::abs(ve.cx)));
    }
    int UnscaleY(int v) const
    {
        return static_cast<int>(RoundDiv(static_cast<int64_t>(v) * std::abs(we.cy), std::abs(ve.cy)));
    }
    bool IsIdentity() const { return we.cx == ve.cx && we.cy == ve.cy && wo.x == vo.x && wo.y == vo.y; }
};

inline Mapping MappingOf(DCObject& dc)
{
    Mapping m;
    const DeviceCaps caps = dc.backend ? dc.backend->Caps() : DeviceCaps{};
    ModeExtents(dc.state, caps.dpiX, caps.dpiY, m.we, m.ve);
    if (m.we.cx == 0)
        m.we.cx = 1;
    if (m.we.cy == 0)
        m.we.cy = 1;
    if (m.ve.cx == 0)
        m.ve.cx = 1;
    if (m.ve.cy == 0)
        m.ve.cy = 1;
    m.wo = dc.state.windowOrg;
    m.vo = dc.state.viewportOrg;
    return m;
}

inline RECT NormalisedDeviceRect(const Mapping& m, int l, int t, int r, int b)
{
    const POINT a = m.ToDevice(l, t);
    const POINT c = m.ToDevice(r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// A region given in logical units, in device units.
inline Region RegionToDevice(const Mapping& m, const Region& region)
{
    if (m.we.cx == m.ve.cx && m.we.cy == m.ve.cy)
    {
        Region r = region;
        r.Offset(m.vo.x - m.wo.x, m.vo.y - m.wo.y);
        return r;
    }
    std::vector<RECT> rects = region.Rects();
    for (RECT& rc : rects)
        rc = NormalisedDeviceRect(m, rc.left, rc.top, rc.right, rc.bottom);
    return Region::FromRects(rects.data(), rects.size());
}

// ---- state handed to backends ----

inline DevicePen DevicePenOf(const PenObject& pen, const Mapping& m)
{
    DevicePen d;
    d.style = static_cast<int>(pen.style & PS_STYLE_MASK);
    d.color = pen.color;
    d.endCap = static_cast<int>(pen.style & PS_ENDCAP_MASK);
    d.join = static_cast<int>(pen.style & PS_JOIN_MASK);
    d.geometric = pen.extended && (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC;
    d.brush = pen.brush;
    if (pen.extended && !d.geometric)
        d.width = 1;
    else
        d.width = pen.width == 0 ? 0 : std::max(1, m.ScaleX(pen.width));
    // Pens made by CreatePen wider than one pixel are drawn solid, whatever their style.
    if (!pen.extended && d.width > 1 && d.style >= PS_DASH && d.style <= PS_DASHDOTDOT)
        d.style = PS_SOLID;
    return d;
}

inline LOGFONTA DeviceFontOf(const FontObject& font, const Mapping& m)
{
    LOGFONTA lf = font.lf;
    if (lf.lfHeight != 0)
    {
        const int h = m.ScaleY(lf.lfHeight);
        lf.lfHeight = h == 0 ? (lf.lfHeight < 0 ? -1 : 1) : h;
    }
    if (lf.lfWidth != 0)
        lf.lfWidth = std::max(1, std::abs(m.ScaleX(lf.lfWidth)));
    return lf;
}

inline DrawState StateOf(DCObject& dc, const Mapping& m)
{
    DrawState s;
    if (dc.state.pen)
        s.pen = DevicePenOf(*dc.state.pen, m);
    if (dc.state.brush)
        s.brush = dc.state.brush->brush;
    s.textColor = dc.state.textColor;
    s.bkColor = dc.state.bkColor;
    s.bkMode = dc.state.bkMode;
    s.rop2 = dc.state.rop2;
    s.polyFillMode = dc.state.polyFillMode;
    s.stretchMode = dc.state.stretchMode;
    s.brushOrigin = dc.state.brushOrg;
    s.clip = &dc.Visible();
    s.clipped = dc.state.clip.has_value();
    return s;
}

// Runs f(dc) for a known device context with a backend; otherwise answers fail.
template <class R, class F> inline R WithDC(HDC hdc, R fail, F&& f)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend)
        return fail;
    return f(*dc);
}

inline int ClipComplexity(DCObject& dc)
{
    return dc.Visible().Complexity();
}

inline size_t TextLength(LPCSTR text, int count)
{
    if (!text)
        return 0;
    if (count < 0)
        return std::strlen(text);
    return static_cast<size_t>(count);
}

inline void PaletteColouredDib(DCObject* dc, const BITMAPINFO* info, std::vector<RGBQUAD>& colours)
{
    // DIB_PAL_COLORS: the colour table holds indexes into the context's palette.
    std::shared_ptr<Object> fallback = StockObject(DEFAULT_PALETTE);
    const auto& palette =
        dc && dc->state.palette ? dc->state.palette->entries : static_cast<PaletteObject&>(*fallback).entries;
    const auto* indexes = reinterpret_cast<const WORD*>(info->bmiColors);
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const WORD k = indexes[i];
        const PALETTEENTRY e = k < palette.size() ? palette[k] : PALETTEENTRY{0, 0, 0, 0};
        colours[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
}

// Cuts a source rectangle to the picture and moves the destination edges in proportion.
inline bool ClipSource(BlitSpec& spec, double sx0, double sy0, double sx1, double sy1, int width, int height)
{
    // Source corners may come in any order; the destination follows the same corners.
    if (sx1 < sx0)
    {
        std::swap(sx0, sx1);
        std::swap(spec.x0, spec.x1);
    }
    if (sy1 < sy0)
    {
        std::swap(sy0, sy1);
        std::swap(spec.y0, spec.y1);
    }
    if (sx1 <= sx0 || sy1 <= sy0)
        return false;
    const double kx = (spec.x1 - spec.x0) / (sx1 - sx0);
    const double ky = (spec.y1 - spec.y0) / (sy1 - sy0);
    if (sx0 < 0)
    {
        spec.x0 += -sx0 * kx;
        sx0 = 0;
    }
    if (sy0 < 0)
    {
        spec.y0 += -sy0 * ky;
        sy0 = 0;
    }
    if (sx1 > width)
    {
        spec.x1 -= (sx1 - width) * kx;
        sx1 = width;
    }
    if (sy1 > height)
    {
        spec.y1 -= (sy1 - height) * ky;
        sy1 = height;
    }
    if (sx1 <= sx0 || sy1 <= sy0)
        return false;
    spec.srcX = static_cast<int>(sx0);
    spec.srcY = static_cast<int>(sy0);
    spec.srcWidth = static_cast<int>(sx1 - sx0);
    spec.srcHeight = static_cast<int>(sy1 - sy0);
    return true;
}

// The destination of a stretch between two device corners. A negative extent mirrors the
// picture and, as on Windows, covers the pixels from the first corner down to one past the
// second: (5, -6) covers 0 .. 5, so "x + w - 1, -w" mirrors a picture in place.
inline BlitSpec DestinationOf(POINT d0, POINT d1)
{
    BlitSpec spec;
    spec.x0 = d0.x;
    spec.y0 = d0.y;
    spec.x1 = d1.x;
    spec.y1 = d1.y;
    if (d1.x < d0.x)
    {
        spec.x0 += 1;
        spec.x1 += 1;
    }
    if (d1.y < d0.y)
    {
        spec.y0 += 1;
        spec.y1 += 1;
    }
    return spec;
}

inline Sampling SamplingFor(int stretchMode)
{
    return stretchMode == HALFTONE ? Sampling::Smooth : Sampling::NearestCentre;
}

// Sets one of the context's points (origins, brush origin, current position), or moves it by the
// given amount; the previous value goes to *previous.
BOOL SetPoint(HDC hdc, POINT DcState::*member, int x, int y, LPPOINT previous, bool offset);
} // namespace quarnet::gdi::detail
