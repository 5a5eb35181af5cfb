// Device contexts: state, mapping, attributes and clipping; the drawing calls are in DcDrawing.cpp
// and DcBlit.cpp and reach the backend in device units.
#include "gdi/detail/DcHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

namespace quarnet::gdi::detail
{
namespace
{

// Function-local static, so every memory context shares one 1x1, 1-bit bitmap built on first use.
// The stock flag is what makes the sharing work: AttachBitmap never records an owner for it, so it
// can be selected in several contexts at once.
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

// Returns the area that drawing can reach, in device units, from a cache. Code that changes the
// clip or the backend must set visibleDirty, or callers keep getting the old area.
const Region& DCObject::Visible()
{
    if (visibleDirty)
    {
        const DeviceCaps caps = backend ? backend->Caps() : DeviceCaps{};
        visible = Region::FromRect(0, 0, caps.width, caps.height);
        // Intersecting with the device rectangle keeps a clip larger than the surface from
        // reporting pixels outside it.
        if (state.clip)
            visible = Region::Combine(visible, *state.clip, Region::Op::And);
        visibleDirty = false;
    }
    return visible;
}

// Needs a non-null bitmap, which is dereferenced without a test. The caller also has to check that
// no other context holds it, because selectedIn is overwritten here.
void DCObject::AttachBitmap(const std::shared_ptr<BitmapObject>& bitmap)
{
    // Releases the outgoing bitmap so another context may select it, but only if this context is
    // the recorded owner.
    if (state.bitmap && state.bitmap != bitmap && state.bitmap->selectedIn == this)
        state.bitmap->selectedIn = nullptr;
    state.bitmap = bitmap;
    if (!bitmap->stock)
        bitmap->selectedIn = this;
    // The backend draws on the bitmap's own pixels, so a new bitmap needs a new backend. Its size
    // may differ too, which is why the visible area is recomputed.
    backend = CreatePixelBackend(bitmap->pixels, dpi, DT_RASDISPLAY);
    visibleDirty = true;
}

} // namespace quarnet::gdi::detail

// ---- creation ----

namespace quarnet::gdi
{

// Takes ownership of the backend; a null one yields a null handle. No bitmap is attached, so the
// backend alone defines the surface.
HDC CreateBackendDC(std::unique_ptr<Backend> backend)
{
    if (!backend)
        return nullptr;
    auto dc = std::make_shared<DCObject>();
    // Has to be read before the move on the next line leaves the parameter empty.
    dc->dpi = backend->Caps().dpiX;
    dc->backend = std::move(backend);
    dc->state.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
    dc->state.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
    dc->state.font = std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT));
    dc->state.palette = std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE));
    return static_cast<HDC>(Register(dc));
}

// The pointer is borrowed. The context still owns the backend, and AttachBitmap replaces it when a
// bitmap is selected or restored, so do not keep the pointer across such calls.
Backend* GetBackend(HDC hdc)
{
    auto dc = LookupDC(hdc);
    return dc ? dc->backend.get() : nullptr;
}

} // namespace quarnet::gdi

// Only the resolution is taken from the given context; pen, brush, font and palette start from
// stock objects. A null handle means 96 dpi, while a non-null handle that cannot be found is an
// error.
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
    // Must come after dpi is set, because AttachBitmap passes it to the new pixel backend.
    dc->AttachBitmap(DefaultBitmap());
    return static_cast<HDC>(Register(dc));
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    // Without this the bitmap would keep pointing at a deleted context, and SelectObject would
    // refuse it everywhere else.
    if (dc->state.bitmap && dc->state.bitmap->selectedIn == dc.get())
        dc->state.bitmap->selectedIn = nullptr;
    return Unregister(hdc) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return nullptr;
    // A zero dimension is not an error: it gives a 1x1 monochrome bitmap, whatever the format of
    // the context.
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(Register(MakeBitmap(1, 1, 1, false, nullptr, nullptr, 0)));
    std::shared_ptr<BitmapObject> b;
    // A memory context passes on the format of its selected bitmap, including masks and colour
    // table. One that still holds the default bitmap therefore produces 1-bit bitmaps, not colour
    // ones.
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
        // Depths of 16 and 24 are kept and anything else becomes 32, so an 8-bit device gets a
        // 32-bit bitmap without a colour table.
        b = MakeBitmap(width, height, bits == 16 || bits == 24 ? bits : 32, false, nullptr, nullptr, 0);
    }
    return b ? static_cast<HBITMAP>(Register(b)) : nullptr;
}

// Dispatches on the kind stored in the object, so the handle's static type does not matter. The
// previous object's handle is returned so that the caller can select it back. Palettes end in the
// default case and go through SelectPalette instead.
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
        // Read the old handle before AttachBitmap, which overwrites state.bitmap.
        HGDIOBJ old = s.bitmap ? s.bitmap->handle : nullptr;
        dc->AttachBitmap(bitmap);
        return old;
    }
    case Kind::Region:
    {
        // Regions have no previous handle to return: the clip takes a copy of the region, and the
        // result is the complexity code cast to a handle.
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

// Replaces the palette in the state and returns the former handle. The background flag has no
// effect.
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

// Pushes a copy of the whole state and returns the new depth, which is also the 1-based level to
// give RestoreDC. The copy shares ownership of the selected objects, so they stay alive while
// saved.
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
    // Negative values count back from the top. With three saved states, -1 gives 3 + 1 - 1 = 3,
    // the newest, and -3 gives 1, the oldest; -4 gives 0 and is rejected below.
    const int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (level < 1 || level > depth)
        return FALSE;
    // Copied out first, because the resize destroys this entry along with those above it.
    // Restoring level 2 of 3 leaves only level 1 on the stack.
    DcState restored = dc->saved[static_cast<size_t>(level - 1)];
    dc->saved.resize(static_cast<size_t>(level - 1));
    std::shared_ptr<BitmapObject> bitmap = restored.bitmap;
    const bool bitmapChanged = bitmap != dc->state.bitmap;
    const auto current = dc->state.bitmap;
    dc->state = std::move(restored);
    if (bitmapChanged && bitmap)
    {
        // Puts the outgoing bitmap back for a moment so that AttachBitmap can see it and clear its
        // owner. It then installs the restored bitmap and builds a backend for its pixels.
        dc->state.bitmap = current;
        dc->AttachBitmap(bitmap);
    }
    // Needed even when the bitmap stayed the same, since the restored state may carry a different
    // clip.
    dc->visibleDirty = true;
    return TRUE;
}

// Zero stands for a bad handle, a missing backend or an unknown index, but is also a real answer
// for some indexes, such as the physical offsets.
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
        // Pixels to millimetres at 25.4 mm per inch, scaled by ten to stay in integers: 1920
        // pixels at 96 dpi give 487680 / 960 = 508 mm. The 64-bit operands keep the product from
        // overflowing.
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
        // An 8-bit device reports 1 << 8 = 256 colours; deeper ones report -1.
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
    // Applies only when entering the scalable modes from a fixed one. Moving between the two
    // scalable modes keeps the stored extents.
    if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && old != MM_ISOTROPIC && old != MM_ANISOTROPIC)
    {
        // The extents of the previous mode carry over.
        const Mapping m = MappingOf(*dc);
        // The mapping has to be computed before mapMode changes below, while the context still
        // describes the old mode.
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

namespace quarnet::gdi::detail
{
// Shared by the origin setters, with the member pointer choosing the field. With offset set, x and
// y are added: (10, 20) moved by (5, -5) becomes (15, 15). The previous value is optional and is
// written before the change.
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
} // namespace quarnet::gdi::detail

namespace
{

// Unlike the optional previous argument of SetPoint, a null output pointer is a failure here.
BOOL GetPoint(HDC hdc, POINT DcState::*member, LPPOINT out)
{
    auto dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*member;
    return TRUE;
}

// Only the viewport extent is changed, and its sign is kept so that a flipped axis stays flipped.
// For window (1000, 500) and viewport (300, -300), ax is 150000 and ay is 300000, so the y extent
// becomes -(150000 / 1000) = -150. Both axes then have a scale of 0.3.
void AdjustIsotropic(DCObject& dc)
{
    // Logical units keep the same size on both axes: the larger viewport extent shrinks.
    SIZE& we = dc.state.windowExt;
    SIZE& ve = dc.state.viewportExt;
    // Zero extents have no scale and would end up as divisors below.
    if (we.cx == 0 || we.cy == 0 || ve.cx == 0 || ve.cy == 0)
        return;
    // Compares the scales ve.cx / we.cx and ve.cy / we.cy by cross-multiplying, which avoids
    // rounding; 64-bit values hold the products.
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

// Reports the previous extent as the mapping sees it, so a fixed mode returns its own extent and
// not the stored field. It is written even if the call then fails on a zero extent.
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
    // Runs after a window change as well as a viewport change, and starts from the stored
    // viewport, which may already have been shrunk. It never grows back by itself, so set the
    // window extent before the viewport extent.
    if (dc->state.mapMode == MM_ISOTROPIC)
        AdjustIsotropic(*dc);
    return TRUE;
}

// Reads through the mapping, so the result is the extent in effect, also in the fixed modes.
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

// Converts the points in place. A zero count succeeds even with a null array; a negative count
// fails before anything is written.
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
// Stores the value unchecked, so setters with a limited range must test it first. Callers name T
// explicitly so that the failure constants convert to the field's type instead of clashing in
// deduction.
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

// Failure is CLR_INVALID because 0 is a valid colour, black.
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
    // Rejected values leave the state alone. Zero can signal failure because it is not a valid
    // mode.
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
// Takes any combination of flags. Zero is a valid alignment, so failure is GDI_ERROR.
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

// The region is taken in device units and the mapping is not applied. Its contents are copied, so
// the caller may change or delete the region object afterwards.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (!region)
    {
        // Only a copy has a meaning without a region: it resets the clip. The combining modes need
        // a second operand.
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
        // With no clip set, the whole device rectangle serves as the first operand, so combining
        // works as if everything had been allowed.
        const Region current = dc->state.clip ? *dc->state.clip : Region::FromRect(0, 0, caps.width, caps.height);
        // The cast relies on Region::Op having the same numeric values as the RGN_ constants; keep
        // the two in step.
        dc->state.clip = Region::Combine(current, r->region, static_cast<Region::Op>(mode));
    }
    dc->visibleDirty = true;
    return ClipComplexity(*dc);
}

namespace
{
// The rectangle is given in logical units but stored in device units, so later mapping changes do
// not move the clip. With no clip on an 800x600 surface and a one-to-one mapping, excluding (0, 0,
// 400, 600) leaves (400, 0, 800, 600).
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

// Gives the bounds of the visible area, not of the clip alone, so a clip reaching past the surface
// is cut to it.
int GetClipBox(HDC hdc, LPRECT rect)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rect)
        return ERROR;
    const Mapping m = MappingOf(*dc);
    const RECT b = dc->Visible().Bounds();
    // The corners are converted separately and sorted afterwards, because a mapping with a flipped
    // axis can turn the device top into the larger logical value.
    const POINT a = m.ToLogical(b.left, b.top);
    const POINT c = m.ToLogical(b.right, b.bottom);
    *rect = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return ClipComplexity(*dc);
}

// Returns -1 on failure, 0 when no clip is set, leaving the region untouched, and 1 after copying
// the clip into it. The copy is in device units and is not cut to the surface.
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

// Takes a logical point, while the visible area is kept in device units, so it is converted before
// the test. FALSE can also mean a bad handle.
BOOL PtVisible(HDC hdc, int x, int y)
{
    auto dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    const POINT p = MappingOf(*dc).ToDevice(x, y);
    return dc->Visible().Contains(p.x, p.y) ? TRUE : FALSE;
}

// A partial overlap is enough for TRUE. The rectangle is normalised after mapping, so flipped axes
// do not spoil the test.
BOOL RectVisible(HDC hdc, const RECT* rect)
{
    auto dc = LookupDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const RECT r = NormalisedDeviceRect(MappingOf(*dc), rect->left, rect->top, rect->right, rect->bottom);
    return dc->Visible().Intersects(r) ? TRUE : FALSE;
}

