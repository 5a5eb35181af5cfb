/*
 * Supports drawing through GDI and GDI+: bitmap headers, a GDI+ surface laid over a device
 * context, a cached decoder list, and solid fills around a rectangle. The surface takes over the
 * context's mapping in its constructor and hands it back in its destructor, so direct GDI calls
 * made on that context in between work in plain pixels. The fill functions build on one another:
 * FillAreas clips the excluded rectangle and passes it to the band-drawing FillFrame, which the
 * fixed-width FillFrame also ends in.
 */
#include "basalt/GdiHelpers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace quarnet
{

BITMAPINFO TopDownBitmapInfo(int width, int height, int bitsPerPixel)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height marks the rows as running from the top; 480 rows are stored as -480.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

CDCGdiplusGraphics::CDCGdiplusGraphics(CDC* dc) : m_dc(dc)
{
    using namespace Gdiplus;
    const HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    // On this early return m_mapMode stays 0, which tells the destructor that there is no mapping
    // to put back.
    if (!hdc || GetObjectType(hdc) == 0)
    {
        m_status = InvalidParameter;
        return;
    }
    // Neutralise the mapping, keeping each previous value.
    SetViewportExtEx(hdc, 1, 1, &m_viewportExt);
    // Both extents have to be read before SetMapMode below, because switching to MM_TEXT resets
    // them to 1.
    SetWindowExtEx(hdc, 1, 1, &m_windowExt);
    SetViewportOrgEx(hdc, 0, 0, &m_viewportOrg);
    SetWindowOrgEx(hdc, 0, 0, &m_windowOrg);
    m_mapMode = SetMapMode(hdc, MM_TEXT);

    Check(GdipCreateFromHDC(hdc, &m_graphics));
    Check(GdipSetPageUnit(m_graphics, UnitPixel));
    // A logical point p lands at (p - window origin) * scale + viewport origin, as GDI maps it.
    const float sx =
        m_windowExt.cx != 0 ? static_cast<float>(m_viewportExt.cx) / static_cast<float>(m_windowExt.cx) : 1.0f;
    const float sy =
        m_windowExt.cy != 0 ? static_cast<float>(m_viewportExt.cy) / static_cast<float>(m_windowExt.cy) : 1.0f;
    // Prepending makes the scale added next act on a point before this translation does. With
    // window origin 100, viewport origin 10 and scale 2, the translation is 10 - 200 = -190, so
    // the point 150 lands at 300 - 190 = 110, the same as (150 - 100) * 2 + 10.
    Check(GdipTranslateWorldTransform(
        m_graphics, static_cast<float>(m_viewportOrg.x) - static_cast<float>(m_windowOrg.x) * sx,
        static_cast<float>(m_viewportOrg.y) - static_cast<float>(m_windowOrg.y) * sy, MatrixOrderPrepend));
    Check(GdipScaleWorldTransform(m_graphics, sx, sy, MatrixOrderPrepend));
}

CDCGdiplusGraphics::~CDCGdiplusGraphics()
{
    if (m_graphics)
        Gdiplus::GdipDeleteGraphics(m_graphics);
    if (m_mapMode == 0 || !m_dc)
        return;
    const HDC hdc = m_dc->GetSafeHdc();
    // The mode comes back first, since GDI ignores extent changes while the context is in MM_TEXT.
    SetMapMode(hdc, m_mapMode);
    // The window extent before the viewport extent: in the isotropic mode the viewport extent
    // is adjusted to the window extent, so the other order would not restore it.
    SetWindowExtEx(hdc, m_windowExt.cx, m_windowExt.cy, nullptr);
    SetViewportExtEx(hdc, m_viewportExt.cx, m_viewportExt.cy, nullptr);
    SetViewportOrgEx(hdc, m_viewportOrg.x, m_viewportOrg.y, nullptr);
    SetWindowOrgEx(hdc, m_windowOrg.x, m_windowOrg.y, nullptr);
}

int GetImageDecoders(Gdiplus::ImageCodecInfo*& decoders, UINT& count)
{
    static std::mutex mutex;
    static std::unique_ptr<uint8_t[]> block; // freed at exit
    static UINT kept = 0;
    std::lock_guard lock(mutex);
    if (!block)
    {
        UINT n = 0;
        UINT size = 0;
        // The size covers the entries plus the strings they point to, so it may exceed n entries
        // but must not be less.
        if (Gdiplus::GetImageDecodersSize(&n, &size) != Gdiplus::Ok || size < n * sizeof(Gdiplus::ImageCodecInfo))
            return 0;
        std::unique_ptr<uint8_t[]> list(new uint8_t[size]);
        auto* infos = reinterpret_cast<Gdiplus::ImageCodecInfo*>(list.get());
        if (Gdiplus::GetImageDecoders(n, size, infos) != Gdiplus::Ok)
            return 0;
        // Leave the GIF decoder out: later entries move up.
        UINT out = 0;
        for (UINT i = 0; i < n; ++i)
        {
            if (infos[i].MimeType && std::u16string_view(infos[i].MimeType) == u"image/gif")
                continue;
            // Moving an entry copies just its pointers; the strings stay where they are in the
            // same block and remain valid.
            if (out != i)
                infos[out] = infos[i];
            ++out;
        }
        kept = out;
        // The block is stored after both calls have succeeded, so a failed attempt leaves it empty
        // and the next call tries again.
        block = std::move(list);
    }
    // The caller gets a pointer into the shared block and must neither free nor change it.
    decoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.get());
    count = kept;
    return 1;
}

void FillFrame(CDC* dc, const RECT& outer, const RECT& inner, COLORREF colour)
{
    if (!dc)
        return;
    const auto fill = [dc, colour](LONG l, LONG t, LONG r, LONG b)
    {
        const RECT band{l, t, r, b};
        dc->FillSolidRect(&band, colour);
    };
    // A band is drawn only where inner stops short of outer, so an edge that coincides or lies
    // beyond outer is skipped.
    if (outer.bottom - inner.bottom > 0)
        fill(outer.left, inner.bottom, outer.right, outer.bottom);
    if (inner.top - outer.top > 0)
        fill(outer.left, outer.top, outer.right, inner.top);
    if (inner.left - outer.left > 0)
        fill(outer.left, outer.top, inner.left, outer.bottom);
    if (outer.right - inner.right > 0)
        fill(inner.right, outer.top, outer.right, outer.bottom);
}

void FillFrame(CDC* dc, const RECT& rect, int width, COLORREF colour)
{
    if (!dc || width <= 0 || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // A width beyond half the rectangle leaves no inside: the inner rectangle collapses to a line.
    const LONG dx = std::min<LONG>(width, (rect.right - rect.left + 1) / 2);
    const LONG dy = std::min<LONG>(width, (rect.bottom - rect.top + 1) / 2);
    RECT inner{rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy};
    // Halves are rounded up above, so an odd size can make the edges cross: a height of 5 with a
    // large width gives dy 3, top 3 and bottom 2. Bottom is then raised to 3, and the bands cover
    // the whole height.
    if (inner.right < inner.left)
        inner.right = inner.left;
    if (inner.bottom < inner.top)
        inner.bottom = inner.top;
    FillFrame(dc, rect, inner, colour);
}

void FillAreas(CDC* dc, const RECT& area, const RECT& excluded, COLORREF colour)
{
    if (!dc || area.right <= area.left || area.bottom <= area.top)
        return;
    // The intersection keeps the bands inside area when excluded sticks out of it.
    const RECT cut{std::max(area.left, excluded.left), std::max(area.top, excluded.top),
                   std::min(area.right, excluded.right), std::min(area.bottom, excluded.bottom)};
    if (cut.right <= cut.left || cut.bottom <= cut.top)
    {
        dc->FillSolidRect(&area, colour);
        return;
    }
    FillFrame(dc, area, cut, colour);
}

CRect MakeSquareRect(const RECT& rect)
{
    const int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    CRect square(0, 0, side, side);
    // The two half sides differ for an odd side only; (0, 0, 10, 4) gives (3, 0, 7, 4).
    square.OffsetRect((rect.left + rect.right) / 2 - side / 2, (rect.top + rect.bottom) / 2 - (side + 1) / 2);
    return square;
}

} // namespace quarnet
