/*
 * Implements CDC by passing m_hDC to the global drawing functions and turning what they return
 * into framework objects: selected handles become pointers through their class's FromHandle, and
 * POINT or SIZE results become CPoint or CSize. Ownership rests on m_hDC being non-null: Attach
 * sets it, Detach clears it, and the destructor deletes whatever is still held. FromHandle caches
 * borrowed handles in a map per thread, and those wrappers must be detached before they are
 * destroyed, or a context owned elsewhere would be deleted with them.
 */
#include "gdi/DC.h"

#include <memory>
#include <unordered_map>

namespace
{

// Temporary CDCs, per thread, as for the GDI objects.
struct TempDCs
{
    std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
    ~TempDCs()
    {
        for (auto& entry : dcs)
            entry.second->Detach();
    }
};
thread_local TempDCs g_tempDCs;

} // namespace

CDC::~CDC()
{
    if (m_hDC)
        ::DeleteDC(Detach());
}

// Gives the same wrapper for repeated calls with one handle on one thread, until a sweep or
// DeleteTempMap removes it. The map owns the wrapper, so callers must not delete it.
CDC* CDC::FromHandle(HDC hdc)
{
    if (!hdc)
        return nullptr;
    auto& dcs = g_tempDCs.dcs;
    auto it = dcs.find(hdc);
    if (it != dcs.end())
        return it->second.get();
    // 64 is the size at which a new handle triggers a sweep, not a limit: with 64 live entries
    // nothing is erased and the map grows to 65.
    if (dcs.size() >= 64)
    {
        // The loop steps by hand because erase invalidates the iterator it is given and returns
        // the next one.
        for (auto i = dcs.begin(); i != dcs.end();)
        {
            if (::GetObjectType(i->first) == 0)
            {
                i->second->Detach();
                i = dcs.erase(i);
            }
            else
                ++i;
        }
    }
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = dc->m_hAttribDC = hdc;
    CDC* result = dc.get();
    dcs.emplace(hdc, std::move(dc));
    return result;
}

// Invalidates the pointers FromHandle gave out on the calling thread; the contexts themselves stay
// open. Other threads' maps are not touched.
void CDC::DeleteTempMap()
{
    for (auto& entry : g_tempDCs.dcs)
        entry.second->Detach();
    g_tempDCs.dcs.clear();
}

// Refuses a null handle and refuses to replace a held one, so a context is not dropped without
// being deleted. Call Detach or DeleteDC first to reuse the object.
BOOL CDC::Attach(HDC hdc)
{
    if (!hdc || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hdc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

// Detaches first, so the destructor cannot delete the same context again, even when the global
// call fails.
BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int savedDC)
{
    return ::RestoreDC(m_hDC, savedDC);
}

int CDC::GetDeviceCaps(int index) const
{
    return ::GetDeviceCaps(m_hDC, index);
}

CGdiObject* CDC::SelectStockObject(int index)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

// A null pen leaves the selection as it is and returns null. Otherwise the result wraps the
// previously selected pen, which callers keep to restore it later.
CPen* CDC::SelectObject(CPen* pen)
{
    return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject))) : nullptr;
}

CFont* CDC::SelectObject(CFont* font)
{
    return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject))) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject))) : nullptr;
}

// Null removes the clip region rather than being ignored, unlike the pointer overloads above.
int CDC::SelectObject(CRgn* region)
{
    return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr);
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    return object ? CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject)) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    return ::SelectObject(m_hDC, object);
}

CPen* CDC::GetCurrentPen() const
{
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}

CBrush* CDC::GetCurrentBrush() const
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

CFont* CDC::GetCurrentFont() const
{
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

CPalette* CDC::GetCurrentPalette() const
{
    return CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(m_hDC, OBJ_PAL)));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    if (!palette)
        return nullptr;
    return CPalette::FromHandle(::SelectPalette(m_hDC, *palette, forceBackground));
}

UINT CDC::RealizePalette()
{
    return ::RealizePalette(m_hDC);
}

CBrush* CDC::GetHalftoneBrush()
{
    // The initialiser runs on the first call only and later calls share the brush, so callers must
    // not delete it. If CreateBitmap fails, the result is a CBrush with no pattern, not a null
    // pointer.
    static CBrush* brush = []
    {
        // Alternate pixels on and off, shifted by one on every row.
        const WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        CBitmap bitmap;
        auto* b = new CBrush;
        if (bitmap.CreateBitmap(8, 8, 1, 1, pattern))
            b->CreatePatternBrush(&bitmap);
        return b;
    }();
    return brush;
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    // The zeros are what a caller sees if the call fails and writes nothing. The origin and extent
    // methods below use the same pattern.
    POINT old{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}

CPoint CDC::GetViewportOrg() const
{
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hDC, &p);
    return CPoint(p);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT p{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return CPoint(p);
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    POINT p{0, 0};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
    return CPoint(p);
}

CSize CDC::GetViewportExt() const
{
    SIZE s{0, 0};
    ::GetViewportExtEx(m_hDC, &s);
    return CSize(s);
}

CSize CDC::SetViewportExt(int x, int y)
{
    SIZE s{0, 0};
    ::SetViewportExtEx(m_hDC, x, y, &s);
    return CSize(s);
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{0, 0};
    ::GetWindowOrgEx(m_hDC, &p);
    return CPoint(p);
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT p{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &p);
    return CPoint(p);
}

CPoint CDC::OffsetWindowOrg(int dx, int dy)
{
    POINT p{0, 0};
    ::OffsetWindowOrgEx(m_hDC, dx, dy, &p);
    return CPoint(p);
}

CSize CDC::GetWindowExt() const
{
    SIZE s{0, 0};
    ::GetWindowExtEx(m_hDC, &s);
    return CSize(s);
}

CSize CDC::SetWindowExt(int x, int y)
{
    SIZE s{0, 0};
    ::SetWindowExtEx(m_hDC, x, y, &s);
    return CSize(s);
}

// Converts a size by mapping both ends of its diagonal and subtracting, so the origins cancel out.
// With two device pixels per logical unit and a viewport origin of 10, 0 and 100 map to -5 and 45,
// which gives 50.
void CDC::DPtoLP(LPSIZE size) const
{
    POINT p[2] = {{0, 0}, {size->cx, size->cy}};
    ::DPtoLP(m_hDC, p, 2);
    // An axis that runs upwards makes the difference negative; a size is kept positive.
    size->cx = std::abs(p[1].x - p[0].x);
    size->cy = std::abs(p[1].y - p[0].y);
}

void CDC::LPtoDP(LPSIZE size) const
{
    POINT p[2] = {{0, 0}, {size->cx, size->cy}};
    ::LPtoDP(m_hDC, p, 2);
    size->cx = std::abs(p[1].x - p[0].x);
    size->cy = std::abs(p[1].y - p[0].y);
}

int CDC::SelectClipRgn(CRgn* region)
{
    return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr);
}

int CDC::SelectClipRgn(CRgn* region, int mode)
{
    return ::ExtSelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr, mode);
}

CPoint CDC::GetCurrentPosition() const
{
    POINT p{0, 0};
    ::GetCurrentPositionEx(m_hDC, &p);
    return CPoint(p);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT p{0, 0};
    ::MoveToEx(m_hDC, x, y, &p);
    return CPoint(p);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (brush)
        ::FillRect(m_hDC, rect, *brush);
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (brush)
        ::FrameRect(m_hDC, rect, *brush);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    ::SetBkColor(m_hDC, color);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    return region && brush ? ::FillRgn(m_hDC, *region, *brush) : FALSE;
}

BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height)
{
    return region && brush ? ::FrameRgn(m_hDC, *region, *brush, width, height) : FALSE;
}

BOOL CDC::InvertRgn(CRgn* region)
{
    return region ? ::InvertRgn(m_hDC, *region) : FALSE;
}

BOOL CDC::PaintRgn(CRgn* region)
{
    return region ? ::PaintRgn(m_hDC, *region) : FALSE;
}

// A null src is passed as a null handle. That works for raster operations that read no source,
// since the global BitBlt sends those to PatBlt before it looks up src.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int widthSrc, int heightSrc,
                     DWORD rop)
{
    return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, widthSrc, heightSrc, rop);
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const
{
    SIZE s{0, 0};
    ::GetTextExtentPoint32(m_hDC, text, count, &s);
    return CSize(s);
}

int CDC::GetTextFace(CString& face) const
{
    char buffer[LF_FACESIZE] = {0};
    const int n = ::GetTextFace(m_hDC, LF_FACESIZE, buffer);
    face = buffer;
    return n;
}
