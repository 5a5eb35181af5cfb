// Device contexts: lines, shapes, text and icons, drawn in device units.
#include "gdi/detail/DcHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

// ---- lines and shapes ----

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous)
{
    // Only records the position; nothing is drawn. It is kept in logical units, so a change of
    // mapping before the next LineTo changes where that line starts on the device.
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
            // Updated after drawing, since the points above are built from the old position. From
            // (10, 10), LineTo(50, 10) draws that segment and the next LineTo starts at (50, 10).
            dc.state.position = POINT{x, y};
            return TRUE;
        });
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    // Also keeps a negative count away from the size_t cast below, where it would become a huge
    // size.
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
                      // The box and the two points are mapped separately. The points need not lie
                      // on the ellipse: they only give the directions from its centre at which the
                      // arc starts and ends.
                      dc.backend->Arc(NormalisedDeviceRect(m, left, top, right, bottom), m.ToDevice(xStart, yStart),
                                      m.ToDevice(xEnd, yEnd), StateOf(dc, m));
                      return TRUE;
                  });
}

// Fills with the brush passed in, not with the one selected in the context. Returns 0 if rect is
// null or the handle is not a brush.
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
                      // One logical unit in from each side: (0, 0, 10, 6) gives (1, 1, 9, 5). The
                      // inset is made before mapping, so the frame gets thicker on the device as
                      // the scale grows.
                      const RECT inner =
                          NormalisedDeviceRect(m, rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
                      Region frame = Region::FromRect(outer);
                      // At a width or height of 2 or less the inset leaves no interior: 0 to 2
                      // shrinks to 1 to 1, and 0 to 1 turns round. The whole rectangle is then
                      // filled.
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
                      // DSTINVERT depends on the destination pixels alone, so the null brush only
                      // fills the parameter. Inverting the same rectangle twice restores it.
                      dc.backend->FillRect(NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom),
                                           DeviceBrush{BS_NULL, 0, 0, nullptr}, DSTINVERT, StateOf(dc, m));
                      return TRUE;
                  });
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    // Bits 16 to 23 of rop hold the ternary raster operation code. One that reads a source is
    // refused, as there is no source here; StretchBlt, BitBlt and StretchDIBits send their
    // source-free operations to this function.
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
// Common path of FillRgn, PaintRgn and InvertRgn. The region is taken as logical units and mapped
// for this context on each call. A null brush means the brush selected in the context, or a
// BS_NULL brush if none is selected.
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
    // Passes a pointer to an empty brush, not nullptr: nullptr would pick the context's own brush.
    // DSTINVERT uses neither.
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
            // A thin frame at a small scale may come out as 0; a minimum of one device pixel keeps
            // it visible.
            const int w = std::max(1, m.ScaleX(width));
            const int h = std::max(1, m.ScaleY(height));
            // The frame is the part of the region within (w, h) of its outside: the region minus
            // the region shrunk by w on the left and right and by h at the top and bottom.
            Region shrunkX;
            {
                // Shrinks each span horizontally. spans holds left and right edges in pairs, so
                // with w = 3 a span of 10 to 30 becomes 13 to 27, and one of 6 or fewer pixels is
                // dropped and falls wholly in the frame.
                std::vector<RECT> rects;
                for (const Region::Band& band : device.Bands())
                    for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
                        if (band.spans[i + 1] - band.spans[i] > 2 * w)
                            rects.push_back(RECT{band.spans[i] + w, band.top, band.spans[i + 1] - w, band.bottom});
                shrunkX = Region::FromRects(rects.data(), rects.size());
            }
            // Shrinks vertically by intersecting copies moved by each row offset from -h to h. A
            // pixel survives only if the rows up to h above and below it are in shrunkX too: rows
            // 0 to 20 with h = 2 leave 2 to 18.
            Region inner = shrunkX;
            // Stepping row by row matters: shifts of -h and h alone would jump over a gap thinner
            // than h.
            for (int dy = -h; dy <= h; ++dy)
            {
                if (dy == 0)
                    continue;
                // A fresh copy each time, because Offset changes the region in place and the
                // shifts would add up.
                Region moved = shrunkX;
                moved.Offset(0, dy);
                inner = Region::Combine(inner, moved, Region::Op::And);
            }
            // Whatever the shrinking removed is the frame, along the edges of holes as well as the
            // outline.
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
                      // Checked on the mapped point before the backend is touched, so a clipped
                      // pixel is not drawn and is reported as CLR_INVALID.
                      if (!dc.Visible().Contains(p.x, p.y))
                          return CLR_INVALID;
                      dc.backend->SetPixel(p.x, p.y, color & 0xFFFFFF, StateOf(dc, m));
                      const COLORREF actual = dc.backend->GetPixel(p.x, p.y);
                      // If the backend cannot read the pixel back, the colour asked for is
                      // returned. It cannot be mistaken for a failure, because its high byte is
                      // masked to 0 while CLR_INVALID has all bits set; SetPixelV relies on this.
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


// ---- text ----

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    // ExtTextOut takes an unsigned count, so a negative one is resolved to a length here.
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
            // Done before the test for empty text, so a call with no text still paints the
            // rectangle; CDC::FillSolidRect depends on that. The background mode is not consulted.
            if (rect && (options & ETO_OPAQUE))
                dc.backend->FillRect(deviceRect, DeviceBrush{BS_SOLID, dc.state.bkColor, 0, nullptr}, PATCOPY, state);
            const size_t length = TextLength(text, static_cast<int>(count));
            if (length == 0)
                return TRUE;
            TextRun run;
            const bool updateCp = (dc.state.textAlign & TA_UPDATECP) != 0;
            // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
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
            // Advances the position by the text width, measured in device pixels and converted
            // back: at two pixels per logical unit, 80 pixels move it by 40. If measuring fails,
            // it stays put.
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
    // Measured with the font as scaled for the device, so the lengths below must go back to
    // logical units to match the caller's coordinates.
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

// For a font named Arial, a null buffer returns 6, the size needed with the terminator; a count of
// 32 copies the name and returns 5; a count of 4 copies "Ari" with its terminator and returns 3.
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
                      // A size of 0 or less means the icon's own size, taken as logical units, so
                      // the mapping can still scale it.
                      const int w = width > 0 ? width : i->width;
                      const int h = height > 0 ? height : i->height;
                      const POINT d0 = m.ToDevice(x, y);
                      const POINT d1 = m.ToDevice(x + w, y + h);
                      const DrawState state = StateOf(dc, m);
                      // A valid brush paints the destination before the icon. The corners are
                      // sorted because a mapping with a flipped axis can put d1 left of or above
                      // d0.
                      if (auto b = LookupAs<BrushObject>(flickerFree, Kind::Brush))
                          dc.backend->FillRect(RECT{std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::max(d0.x, d1.x),
                                                    std::max(d0.y, d1.y)},
                                               b->brush, PATCOPY, state);
                      // Without DI_IMAGE only the background above, if any, is painted, and the
                      // call still succeeds.
                      if (!(flags & DI_IMAGE))
                          return TRUE;
                      BlitSpec spec;
                      spec.x0 = d0.x;
                      spec.y0 = d0.y;
                      spec.x1 = d1.x;
                      spec.y1 = d1.y;
                      spec.srcWidth = i->width;
                      spec.srcHeight = i->height;
                      // Compares sizes in device pixels: a 32 by 32 icon covering 32 by 32 pixels
                      // is drawn with NearestCentre, and one covering 64 by 64 is scaled with
                      // Smooth.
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
    // DT_CALCRECT passes no backend, so the text can only be measured, not drawn; device then
    // carries the measured rectangle to the block below.
    const int height = DrawTextDevice((format & DT_CALCRECT) ? nullptr : dc->backend.get(),
                                      DeviceFontOf(*dc->state.font, m), s, device, format, state);
    if (format & DT_CALCRECT)
    {
        // Back to logical units, keeping the rectangle's own orientation.
        const POINT a = m.ToLogical(device.left, device.top);
        const POINT b = m.ToLogical(device.right, device.bottom);
        const bool leftToRight = rect->left <= rect->right;
        const bool topDown = rect->top <= rect->bottom;
        // The anchor is the edge the caller gave as left, whichever way the rectangle runs, and
        // top is kept in the same way. With top 0, bottom -100 and a text height of 20, bottom
        // becomes -20.
        const LONG anchorX = leftToRight ? std::min(rect->left, rect->right) : std::max(rect->left, rect->right);
        const LONG anchorY = topDown ? std::min(rect->top, rect->bottom) : std::max(rect->top, rect->bottom);
        const LONG w = std::abs(b.x - a.x);
        const LONG h = std::abs(b.y - a.y);
        rect->left = anchorX;
        rect->right = leftToRight ? anchorX + w : anchorX - w;
        rect->top = anchorY;
        rect->bottom = topDown ? anchorY + h : anchorY - h;
    }
    // height is in device pixels, so it is converted to the units of the caller's rectangle.
    return m.UnscaleY(height);
}

