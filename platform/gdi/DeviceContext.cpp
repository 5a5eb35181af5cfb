// Device contexts: state, mapping, clipping and the drawing calls, which reach the backend in
// device units.
#include "gdi/detail/FontEngine.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

namespace quarnet::gdi::detail
{
namespace
{

std::shared_ptr<BitmapObject> DefaultBitmap()
{
    static std::shared_ptr<BitmapObject> bitmap = []
    {
        auto b = MakeBitmap(1, 1, 1, false, nullptr, nullptr, 0);
        b->stock = true;
        Register(b);
        return b;
    }();
    return bitmap;
}

} // namespace

const Region& DCObject::Visible()
{
    if (visibleDirty)
    {
        const DeviceCaps caps = backend ? backend->Caps() : DeviceCaps{};
        visible = Region::FromRect(0, 0, caps.width, caps.height);
        if (state.clip)
            visible = Region::Combine(visible, *state.clip, Region::Op::And);
        visibleDirty = false;
    }
    return visible;
}

void DCObject::AttachBitmap(const std::shared_ptr<BitmapObject>& bitmap)
{
    if (state.bitmap && state.bitmap != bitmap && state.bitmap->selectedIn == this)
        state.bitmap->selectedIn = nullptr;
    state.bitmap = bitmap;
    if (!bitmap->stock)
        bitmap->selectedIn = this;
    backend = CreatePixelBackend(bitmap->pixels, dpi, DT_RASDISPLAY);
    visibleDirty = true;
}

} // namespace quarnet::gdi::detail

namespace
{

// ---- mapping ----

void ModeExtents(const DcState& s, int dpiX, int dpiY, SIZE& window, SIZE& viewport)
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

Mapping MappingOf(DCObject& dc)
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

RECT NormalisedDeviceRect(const Mapping& m, int l, int t, int r, int b)
{
    const POINT a = m.ToDevice(l, t);
    const POINT c = m.ToDevice(r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// A region given in logical units, in device units.
Region RegionToDevice(const Mapping& m, const Region& region)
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

DevicePen DevicePenOf(const PenObject& pen, const Mapping& m)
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

LOGFONTA DeviceFontOf(const FontObject& font, const Mapping& m)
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

DrawState StateOf(DCObject& dc, const Mapping& m)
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
template <class R, class F> R WithDC(HDC hdc, R fail, F&& f)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend)
        return fail;
    return f(*dc);
}

int ClipComplexity(DCObject& dc)
{
    return dc.Visible().Complexity();
}

size_t TextLength(LPCSTR text, int count)
{
    if (!text)
        return 0;
    if (count < 0)
        return std::strlen(text);
    return static_cast<size_t>(count);
}

void PaletteColouredDib(DCObject* dc, const BITMAPINFO* info, std::vector<RGBQUAD>& colours)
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
bool ClipSource(BlitSpec& spec, double sx0, double sy0, double sx1, double sy1, int width, int height)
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
BlitSpec DestinationOf(POINT d0, POINT d1)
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

Sampling SamplingFor(int stretchMode)
{
    return stretchMode == HALFTONE ? Sampling::Smooth : Sampling::NearestCentre;
}

} // namespace

// ---- creation ----

namespace quarnet::gdi
{

HDC CreateBackendDC(std::unique_ptr<Backend> backend)
{
    if (!backend)
        return nullptr;
    auto dc = std::make_shared<DCObject>();
    dc->dpi = backend->Caps().dpiX;
    dc->backend = std::move(backend);
    dc->state.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
    dc->state.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
    dc->state.font = std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT));
    dc->state.palette = std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE));
    return static_cast<HDC>(Register(dc));
}

Backend* GetBackend(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->backend.get() : nullptr;
}

} // namespace quarnet::gdi

HDC CreateCompatibleDC(HDC hdc)
{
    int dpi = 96;
    if (hdc)
    {
        auto other = LookupDC(hdc);
        if (!other)
            return nullptr;
        dpi = other->dpi;
    }
    auto dc = std::make_shared<DCObject>();
    dc->memory = true;
    dc->dpi = dpi;
    dc->state.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
    dc->state.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
    dc->state.font = std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT));
    dc->state.palette = std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE));
    dc->AttachBitmap(DefaultBitmap());
    return static_cast<HDC>(Register(dc));
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->state.bitmap && dc->state.bitmap->selectedIn == dc.get())
        dc->state.bitmap->selectedIn = nullptr;
    return Unregister(hdc) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return nullptr;
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(Register(MakeBitmap(1, 1, 1, false, nullptr, nullptr, 0)));
    std::shared_ptr<BitmapObject> b;
    if (dc->memory && dc->state.bitmap)
    {
        const PixelBuffer& p = dc->state.bitmap->pixels;
        b = MakeBitmap(width, height, p.bitCount, false, dc->state.bitmap->masks,
                       dc->state.bitmap->colours.empty() ? nullptr : dc->state.bitmap->colours.data(),
                       static_cast<int>(dc->state.bitmap->colours.size()));
    }
    else
    {
        const int bits = dc->backend ? dc->backend->Caps().bitsPerPixel : 32;
        b = MakeBitmap(width, height, bits == 16 || bits == 24 ? bits : 32, false, nullptr, nullptr, 0);
    }
    return b ? static_cast<HBITMAP>(Register(b)) : nullptr;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    auto dc = LookupDC(hdc);
    auto o = Lookup(object);
    if (!dc || !o)
        return nullptr;
    DcState& s = dc->state;
    switch (o->kind)
    {
    case Kind::Pen:
    {
        HGDIOBJ old = s.pen ? s.pen->handle : nullptr;
        s.pen = std::static_pointer_cast<PenObject>(o);
        return old;
    }
    case Kind::Brush:
    {
        HGDIOBJ old = s.brush ? s.brush->handle : nullptr;
        s.brush = std::static_pointer_cast<BrushObject>(o);
        return old;
    }
    case Kind::Font:
    {
        HGDIOBJ old = s.font ? s.font->handle : nullptr;
        s.font = std::static_pointer_cast<FontObject>(o);
        return old;
    }
    case Kind::Bitmap:
    {
        auto bitmap = std::static_pointer_cast<BitmapObject>(o);
        if (!dc->memory)
            return nullptr;
        // A bitmap is selected into one memory context at a time.
        if (bitmap->selectedIn && bitmap->selectedIn != dc.get())
            return nullptr;
        HGDIOBJ old = s.bitmap ? s.bitmap->handle : nullptr;
        dc->AttachBitmap(bitmap);
        return old;
    }
    case Kind::Region:
    {
        const int kind = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return nullptr;
    switch (type)
    {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return dc->state.pen ? dc->state.pen->handle : nullptr;
    case OBJ_BRUSH:
        return dc->state.brush ? dc->state.brush->handle : nullptr;
    case OBJ_FONT:
        return dc->state.font ? dc->state.font->handle : nullptr;
    case OBJ_BITMAP:
        return dc->state.bitmap ? dc->state.bitmap->handle : nullptr;
    case OBJ_PAL:
        return dc->state.palette ? dc->state.palette->handle : nullptr;
    default:
        return nullptr;
    }
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground)
{
    (void)forceBackground;
    auto dc = LookupDC(hdc);
    auto p = LookupAs<PaletteObject>(palette, Kind::Palette);
    if (!dc || !p)
        return nullptr;
    HGDIOBJ old = dc->state.palette ? dc->state.palette->handle : nullptr;
    dc->state.palette = p;
    return static_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return GDI_ERROR;
    // True-colour devices need no mapping of palette entries.
    return 0;
}

int SaveDC(HDC hdc)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC)
{
    auto dc = LookupDC(hdc);
    if (!dc || savedDC == 0)
        return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    const int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (level < 1 || level > depth)
        return FALSE;
    DcState restored = dc->saved[static_cast<size_t>(level - 1)];
    dc->saved.resize(static_cast<size_t>(level - 1));
    std::shared_ptr<BitmapObject> bitmap = restored.bitmap;
    const bool bitmapChanged = bitmap != dc->state.bitmap;
    const auto current = dc->state.bitmap;
    dc->state = std::move(restored);
    if (bitmapChanged && bitmap)
    {
        dc->state.bitmap = current;
        dc->AttachBitmap(bitmap);
    }
    dc->visibleDirty = true;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend)
        return 0;
    const DeviceCaps c = dc->backend->Caps();
    switch (index)
    {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return c.technology;
    case HORZSIZE:
        return static_cast<int>(RoundDiv(static_cast<int64_t>(c.width) * 254, static_cast<int64_t>(c.dpiX) * 10));
    case VERTSIZE:
        return static_cast<int>(RoundDiv(static_cast<int64_t>(c.height) * 254, static_cast<int64_t>(c.dpiY) * 10));
    case HORZRES:
    case PHYSICALWIDTH:
        return c.width;
    case VERTRES:
    case PHYSICALHEIGHT:
        return c.height;
    case BITSPIXEL:
        return c.bitsPerPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return c.bitsPerPixel <= 8 ? (1 << c.bitsPerPixel) : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
        return c.dpiX;
    case LOGPIXELSY:
        return c.dpiY;
    case SIZEPALETTE:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    default:
        return 0;
    }
}

// ---- mapping ----

int SetMapMode(HDC hdc, int mode)
{
    auto dc = LookupDC(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = dc->state.mapMode;
    if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && old != MM_ISOTROPIC && old != MM_ANISOTROPIC)
    {
        // The extents of the previous mode carry over.
        const Mapping m = MappingOf(*dc);
        dc->state.windowExt = m.we;
        dc->state.viewportExt = m.ve;
    }
    dc->state.mapMode = mode;
    return old;
}

int GetMapMode(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->state.mapMode : 0;
}

namespace
{
BOOL SetPoint(HDC hdc, POINT DcState::*member, int x, int y, LPPOINT previous, bool offset)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    POINT& p = dc->state.*member;
    if (previous)
        *previous = p;
    if (offset)
        p = POINT{p.x + x, p.y + y};
    else
        p = POINT{x, y};
    return TRUE;
}

BOOL GetPoint(HDC hdc, POINT DcState::*member, LPPOINT out)
{
    auto dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*member;
    return TRUE;
}

void AdjustIsotropic(DCObject& dc)
{
    // Logical units keep the same size on both axes: the larger viewport extent shrinks.
    SIZE& we = dc.state.windowExt;
    SIZE& ve = dc.state.viewportExt;
    if (we.cx == 0 || we.cy == 0 || ve.cx == 0 || ve.cy == 0)
        return;
    const int64_t ax = std::abs(static_cast<int64_t>(ve.cx)) * std::abs(static_cast<int64_t>(we.cy));
    const int64_t ay = std::abs(static_cast<int64_t>(ve.cy)) * std::abs(static_cast<int64_t>(we.cx));
    if (ax < ay)
    {
        const int64_t v = RoundDiv(std::abs(static_cast<int64_t>(ve.cx)) * std::abs(static_cast<int64_t>(we.cy)),
                                   std::abs(static_cast<int64_t>(we.cx)));
        ve.cy = static_cast<LONG>(ve.cy < 0 ? -v : v);
    }
    else if (ay < ax)
    {
        const int64_t v = RoundDiv(std::abs(static_cast<int64_t>(ve.cy)) * std::abs(static_cast<int64_t>(we.cx)),
                                   std::abs(static_cast<int64_t>(we.cy)));
        ve.cx = static_cast<LONG>(ve.cx < 0 ? -v : v);
    }
}

BOOL SetExtent(HDC hdc, bool viewport, int x, int y, LPSIZE previous)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    if (previous)
        *previous = viewport ? m.ve : m.we;
    // Only the scalable modes take extents; the others keep their own.
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC)
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    (viewport ? dc->state.viewportExt : dc->state.windowExt) = SIZE{x, y};
    if (dc->state.mapMode == MM_ISOTROPIC)
        AdjustIsotropic(*dc);
    return TRUE;
}

BOOL GetExtent(HDC hdc, bool viewport, LPSIZE out)
{
    auto dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    *out = viewport ? m.ve : m.we;
    return TRUE;
}
} // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin)
{
    return GetPoint(hdc, &DcState::viewportOrg, origin);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::windowOrg, x, y, previous, false);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin)
{
    return GetPoint(hdc, &DcState::windowOrg, origin);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::windowOrg, dx, dy, previous, true);
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE previous)
{
    return SetExtent(hdc, true, x, y, previous);
}
BOOL GetViewportExtEx(HDC hdc, LPSIZE extent)
{
    return GetExtent(hdc, true, extent);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE previous)
{
    return SetExtent(hdc, false, x, y, previous);
}
BOOL GetWindowExtEx(HDC hdc, LPSIZE extent)
{
    return GetExtent(hdc, false, extent);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count)
{
    auto dc = LookupDC(hdc);
    if (!dc || (count > 0 && !points) || count < 0)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    for (int i = 0; i < count; ++i)
        points[i] = m.ToDevice(points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count)
{
    auto dc = LookupDC(hdc);
    if (!dc || (count > 0 && !points) || count < 0)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    for (int i = 0; i < count; ++i)
        points[i] = m.ToLogical(points[i].x, points[i].y);
    return TRUE;
}

// ---- simple attributes ----

namespace
{
template <class T> T Exchange(HDC hdc, T DcState::*member, T value, T fail)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return fail;
    T old = dc->state.*member;
    dc->state.*member = value;
    return old;
}
template <class T> T Read(HDC hdc, T DcState::*member, T fail)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->state.*member : fail;
}
} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    return Exchange<COLORREF>(hdc, &DcState::textColor, color, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc)
{
    return Read<COLORREF>(hdc, &DcState::textColor, CLR_INVALID);
}
COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return Exchange<COLORREF>(hdc, &DcState::bkColor, color, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc)
{
    return Read<COLORREF>(hdc, &DcState::bkColor, CLR_INVALID);
}
int SetBkMode(HDC hdc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange<int>(hdc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc)
{
    return Read<int>(hdc, &DcState::bkMode, 0);
}
int SetROP2(HDC hdc, int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return Exchange<int>(hdc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC hdc)
{
    return Read<int>(hdc, &DcState::rop2, 0);
}
int SetStretchBltMode(HDC hdc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return Exchange<int>(hdc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC hdc)
{
    return Read<int>(hdc, &DcState::stretchMode, 0);
}
int SetPolyFillMode(HDC hdc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return Exchange<int>(hdc, &DcState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC hdc)
{
    return Read<int>(hdc, &DcState::polyFillMode, 0);
}
UINT SetTextAlign(HDC hdc, UINT align)
{
    return Exchange<UINT>(hdc, &DcState::textAlign, align, GDI_ERROR);
}
UINT GetTextAlign(HDC hdc)
{
    return Read<UINT>(hdc, &DcState::textAlign, GDI_ERROR);
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::brushOrg, x, y, previous, false);
}
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position)
{
    return GetPoint(hdc, &DcState::position, position);
}

// ---- clipping ----

int SelectClipRgn(HDC hdc, HRGN region)
{
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (!region)
    {
        if (mode != RGN_COPY)
            return ERROR;
        dc->state.clip.reset();
        dc->visibleDirty = true;
        return ClipComplexity(*dc);
    }
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    if (mode == RGN_COPY)
        dc->state.clip = r->region;
    else
    {
        const DeviceCaps caps = dc->backend ? dc->backend->Caps() : DeviceCaps{};
        const Region current = dc->state.clip ? *dc->state.clip : Region::FromRect(0, 0, caps.width, caps.height);
        dc->state.clip = Region::Combine(current, r->region, static_cast<Region::Op>(mode));
    }
    dc->visibleDirty = true;
    return ClipComplexity(*dc);
}

namespace
{
int ClipWithRect(HDC hdc, int left, int top, int right, int bottom, Region::Op op)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    const Mapping m = MappingOf(*dc);
    const RECT r = NormalisedDeviceRect(m, left, top, right, bottom);
    const DeviceCaps caps = dc->backend ? dc->backend->Caps() : DeviceCaps{};
    const Region current = dc->state.clip ? *dc->state.clip : Region::FromRect(0, 0, caps.width, caps.height);
    dc->state.clip = Region::Combine(current, Region::FromRect(r), op);
    dc->visibleDirty = true;
    return ClipComplexity(*dc);
}
} // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, Region::Op::And);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, Region::Op::Diff);
}

int GetClipBox(HDC hdc, LPRECT rect)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rect)
        return ERROR;
    const Mapping m = MappingOf(*dc);
    const RECT b = dc->Visible().Bounds();
    const POINT a = m.ToLogical(b.left, b.top);
    const POINT c = m.ToLogical(b.right, b.bottom);
    *rect = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return ClipComplexity(*dc);
}

int GetClipRgn(HDC hdc, HRGN region)
{
    auto dc = LookupDC(hdc);
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!dc || !r)
        return -1;
    if (!dc->state.clip)
        return 0;
    r->region = *dc->state.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    const POINT p = MappingOf(*dc).ToDevice(x, y);
    return dc->Visible().Contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const RECT r = NormalisedDeviceRect(MappingOf(*dc), rect->left, rect->top, rect->right, rect->bottom);
    return dc->Visible().Intersects(r) ? TRUE : FALSE;
}

// ---- lines and shapes ----

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return SetPoint(hdc, &DcState::position, x, y, previous, false);
}

BOOL LineTo(HDC hdc, int x, int y)
{
    return WithDC(
        hdc, FALSE,
        [&](DCObject& dc)
        {
            const Mapping m = MappingOf(dc);
            const std::vector<POINT> points{m.ToDevice(dc.state.position.x, dc.state.position.y), m.ToDevice(x, y)};
            dc.backend->Polyline(points, StateOf(dc, m));
            dc.state.position = POINT{x, y};
            return TRUE;
        });
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      std::vector<POINT> device(static_cast<size_t>(count));
                      for (int i = 0; i < count; ++i)
                          device[static_cast<size_t>(i)] = m.ToDevice(points[i].x, points[i].y);
                      dc.backend->Polyline(device, StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      std::vector<POINT> device(static_cast<size_t>(count));
                      for (int i = 0; i < count; ++i)
                          device[static_cast<size_t>(i)] = m.ToDevice(points[i].x, points[i].y);
                      dc.backend->Polygon(device, StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      dc.backend->Rectangle(NormalisedDeviceRect(m, left, top, right, bottom), StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      dc.backend->Ellipse(NormalisedDeviceRect(m, left, top, right, bottom), StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      dc.backend->Arc(NormalisedDeviceRect(m, left, top, right, bottom), m.ToDevice(xStart, yStart),
                                      m.ToDevice(xEnd, yEnd), StateOf(dc, m));
                      return TRUE;
                  });
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    if (!rect || !b)
        return 0;
    return WithDC(hdc, 0,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      dc.backend->FillRect(NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom),
                                           b->brush, PATCOPY, StateOf(dc, m));
                      return 1;
                  });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    if (!rect || !b)
        return 0;
    return WithDC(hdc, 0,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      // A frame one logical unit wide.
                      const RECT outer = NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom);
                      const RECT inner =
                          NormalisedDeviceRect(m, rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
                      Region frame = Region::FromRect(outer);
                      if (rect->right - rect->left > 2 && rect->bottom - rect->top > 2)
                          frame = Region::Combine(frame, Region::FromRect(inner), Region::Op::Diff);
                      dc.backend->FillRegion(frame, b->brush, PATCOPY, StateOf(dc, m));
                      return 1;
                  });
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    if (!rect)
        return FALSE;
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      dc.backend->FillRect(NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom),
                                           DeviceBrush{BS_NULL, 0, 0, nullptr}, DSTINVERT, StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    if (RopUsesSource(static_cast<uint8_t>(rop >> 16)))
        return FALSE;
    return WithDC(
        hdc, FALSE,
        [&](DCObject& dc)
        {
            const Mapping m = MappingOf(dc);
            const DeviceBrush brush = dc.state.brush ? dc.state.brush->brush : DeviceBrush{BS_NULL, 0, 0, nullptr};
            dc.backend->FillRect(NormalisedDeviceRect(m, x, y, x + width, y + height), brush, rop, StateOf(dc, m));
            return TRUE;
        });
}

namespace
{
BOOL PaintRegion(HDC hdc, HRGN region, const DeviceBrush* brush, DWORD rop)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r)
        return FALSE;
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      const DeviceBrush current =
                          brush ? *brush
                                : (dc.state.brush ? dc.state.brush->brush : DeviceBrush{BS_NULL, 0, 0, nullptr});
                      dc.backend->FillRegion(RegionToDevice(m, r->region), current, rop, StateOf(dc, m));
                      return TRUE;
                  });
}
} // namespace

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush)
{
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    if (!b)
        return FALSE;
    return PaintRegion(hdc, region, &b->brush, PATCOPY);
}

BOOL PaintRgn(HDC hdc, HRGN region)
{
    return PaintRegion(hdc, region, nullptr, PATCOPY);
}

BOOL InvertRgn(HDC hdc, HRGN region)
{
    const DeviceBrush none{BS_NULL, 0, 0, nullptr};
    return PaintRegion(hdc, region, &none, DSTINVERT);
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    auto b = LookupAs<BrushObject>(brush, Kind::Brush);
    if (!r || !b || width < 1 || height < 1 || width > 256 || height > 256)
        return FALSE;
    return WithDC(
        hdc, FALSE,
        [&](DCObject& dc)
        {
            const Mapping m = MappingOf(dc);
            const Region device = RegionToDevice(m, r->region);
            const int w = std::max(1, m.ScaleX(width));
            const int h = std::max(1, m.ScaleY(height));
            // The frame is the part of the region within (w, h) of its outside: the region minus
            // the region shrunk by w on the left and right and by h at the top and bottom.
            Region shrunkX;
            {
                std::vector<RECT> rects;
                for (const Region::Band& band : device.Bands())
                    for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
                        if (band.spans[i + 1] - band.spans[i] > 2 * w)
                            rects.push_back(RECT{band.spans[i] + w, band.top, band.spans[i + 1] - w, band.bottom});
                shrunkX = Region::FromRects(rects.data(), rects.size());
            }
            Region inner = shrunkX;
            for (int dy = -h; dy <= h; ++dy)
            {
                if (dy == 0)
                    continue;
                Region moved = shrunkX;
                moved.Offset(0, dy);
                inner = Region::Combine(inner, moved, Region::Op::And);
            }
            const Region frame = Region::Combine(device, inner, Region::Op::Diff);
            dc.backend->FillRegion(frame, b->brush, PATCOPY, StateOf(dc, m));
            return TRUE;
        });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    return WithDC(hdc, CLR_INVALID,
                  [&](DCObject& dc) -> COLORREF
                  {
                      const Mapping m = MappingOf(dc);
                      const POINT p = m.ToDevice(x, y);
                      if (!dc.Visible().Contains(p.x, p.y))
                          return CLR_INVALID;
                      dc.backend->SetPixel(p.x, p.y, color & 0xFFFFFF, StateOf(dc, m));
                      const COLORREF actual = dc.backend->GetPixel(p.x, p.y);
                      return actual == CLR_INVALID ? (color & 0xFFFFFF) : actual;
                  });
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
    return SetPixel(hdc, x, y, color) == CLR_INVALID ? FALSE : TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    return WithDC(hdc, CLR_INVALID,
                  [&](DCObject& dc) -> COLORREF
                  {
                      const POINT p = MappingOf(dc).ToDevice(x, y);
                      if (!dc.Visible().Contains(p.x, p.y))
                          return CLR_INVALID;
                      return dc.backend->GetPixel(p.x, p.y);
                  });
}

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

// ---- text ----

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    return ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count < 0 ? TextLength(text, -1) : count),
                      nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    (void)dx; // character spacing from the caller is not applied
    return WithDC(
        hdc, FALSE,
        [&](DCObject& dc)
        {
            const Mapping m = MappingOf(dc);
            const DrawState state = StateOf(dc, m);
            RECT deviceRect{0, 0, 0, 0};
            if (rect)
                deviceRect = NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom);
            if (rect && (options & ETO_OPAQUE))
                dc.backend->FillRect(deviceRect, DeviceBrush{BS_SOLID, dc.state.bkColor, 0, nullptr}, PATCOPY, state);
            const size_t length = TextLength(text, static_cast<int>(count));
            if (length == 0)
                return TRUE;
            TextRun run;
            const bool updateCp = (dc.state.textAlign & TA_UPDATECP) != 0;
            const POINT at = updateCp ? m.ToDevice(dc.state.position.x, dc.state.position.y) : m.ToDevice(x, y);
            run.x = at.x;
            run.y = at.y;
            run.align = dc.state.textAlign & ~static_cast<UINT>(TA_UPDATECP);
            run.text.assign(text, length);
            run.font = DeviceFontOf(*dc.state.font, m);
            if (rect && (options & ETO_CLIPPED))
            {
                run.hasClipRect = true;
                run.clipRect = deviceRect;
            }
            dc.backend->Text(run, state);
            if (updateCp)
            {
                SIZE size{0, 0};
                if (MeasureText(run.font, run.text, size))
                    dc.state.position.x += m.UnscaleX(size.cx);
            }
            return TRUE;
        });
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC metrics)
{
    if (!metrics)
        return FALSE;
    auto dc = LookupDC(hdc);
    if (!dc || !dc->state.font)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    TEXTMETRICA tm{};
    if (!MeasureFont(DeviceFontOf(*dc->state.font, m), tm))
        return FALSE;
    tm.tmHeight = m.UnscaleY(tm.tmHeight);
    tm.tmAscent = m.UnscaleY(tm.tmAscent);
    tm.tmDescent = m.UnscaleY(tm.tmDescent);
    tm.tmInternalLeading = m.UnscaleY(tm.tmInternalLeading);
    tm.tmExternalLeading = m.UnscaleY(tm.tmExternalLeading);
    tm.tmAveCharWidth = m.UnscaleX(tm.tmAveCharWidth);
    tm.tmMaxCharWidth = m.UnscaleX(tm.tmMaxCharWidth);
    *metrics = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    if (!size || (count > 0 && !text) || count < 0)
        return FALSE;
    auto dc = LookupDC(hdc);
    if (!dc || !dc->state.font)
        return FALSE;
    const Mapping m = MappingOf(*dc);
    SIZE s{0, 0};
    if (!MeasureText(DeviceFontOf(*dc->state.font, m), std::string_view(text ? text : "", static_cast<size_t>(count)),
                     s))
        return FALSE;
    *size = SIZE{m.UnscaleX(s.cx), m.UnscaleY(s.cy)};
    return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR faceName)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->state.font)
        return 0;
    const char* face = dc->state.font->lf.lfFaceName;
    const int length = static_cast<int>(std::strlen(face));
    if (!faceName)
        return length + 1;
    if (count <= 0)
        return 0;
    const int n = std::min(length, count - 1);
    std::memcpy(faceName, face, static_cast<size_t>(n));
    faceName[n] = '\0';
    return n;
}

// ---- icons ----

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree, UINT flags)
{
    (void)step;
    auto i = LookupAs<IconObject>(icon, Kind::Icon);
    if (!i)
        return FALSE;
    return WithDC(hdc, FALSE,
                  [&](DCObject& dc)
                  {
                      const Mapping m = MappingOf(dc);
                      const int w = width > 0 ? width : i->width;
                      const int h = height > 0 ? height : i->height;
                      const POINT d0 = m.ToDevice(x, y);
                      const POINT d1 = m.ToDevice(x + w, y + h);
                      const DrawState state = StateOf(dc, m);
                      if (auto b = LookupAs<BrushObject>(flickerFree, Kind::Brush))
                          dc.backend->FillRect(RECT{std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::max(d0.x, d1.x),
                                                    std::max(d0.y, d1.y)},
                                               b->brush, PATCOPY, state);
                      if (!(flags & DI_IMAGE))
                          return TRUE;
                      BlitSpec spec;
                      spec.x0 = d0.x;
                      spec.y0 = d0.y;
                      spec.x1 = d1.x;
                      spec.y1 = d1.y;
                      spec.srcWidth = i->width;
                      spec.srcHeight = i->height;
                      spec.sampling = (std::abs(d1.x - d0.x) == i->width && std::abs(d1.y - d0.y) == i->height)
                                          ? Sampling::NearestCentre
                                          : Sampling::Smooth;
                      spec.alphaBlend = (flags & DI_MASK) != 0;
                      const PixelBuffer pixels = i->Pixels();
                      dc.backend->Blit(spec, &pixels, state);
                      return TRUE;
                  });
}

int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format)
{
    if (!rect || (!text && count != 0))
        return 0;
    auto dc = LookupDC(hdc);
    if (!dc || !dc->backend || !dc->state.font)
        return 0;
    const Mapping m = MappingOf(*dc);
    RECT device = NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom);
    const DrawState state = StateOf(*dc, m);
    const std::string_view s(text ? text : "", TextLength(text, count));
    const int height = DrawTextDevice((format & DT_CALCRECT) ? nullptr : dc->backend.get(),
                                      DeviceFontOf(*dc->state.font, m), s, device, format, state);
    if (format & DT_CALCRECT)
    {
        // Back to logical units, keeping the rectangle's own orientation.
        const POINT a = m.ToLogical(device.left, device.top);
        const POINT b = m.ToLogical(device.right, device.bottom);
        const bool leftToRight = rect->left <= rect->right;
        const bool topDown = rect->top <= rect->bottom;
        const LONG anchorX = leftToRight ? std::min(rect->left, rect->right) : std::max(rect->left, rect->right);
        const LONG anchorY = topDown ? std::min(rect->top, rect->bottom) : std::max(rect->top, rect->bottom);
        const LONG w = std::abs(b.x - a.x);
        const LONG h = std::abs(b.y - a.y);
        rect->left = anchorX;
        rect->right = leftToRight ? anchorX + w : anchorX - w;
        rect->top = anchorY;
        rect->bottom = topDown ? anchorY + h : anchorY - h;
    }
    return m.UnscaleY(height);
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
