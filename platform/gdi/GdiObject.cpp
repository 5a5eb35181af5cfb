/*
 * Implements the GDI wrappers by passing each creation result through Attach, so a wrapper ends up
 * either holding the new handle or staying empty and returning FALSE. The base class owns the
 * handle, and the destructor and DeleteObject are where it is given back to GDI. The FromHandle
 * functions go another way: they look up or add a non-owning wrapper in a thread-local map.
 * Entries of that map must be detached before they are destroyed, or the wrapper's destructor
 * would delete a handle that belongs to someone else.
 */
#include "gdi/GdiObject.h"

#include "gdi/DC.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace
{

// Temporary wrappers of handles, per thread, one per handle and wrapper class (a CGdiObject*
// handed out earlier stays valid when a CPen* of the same handle is asked for). Wrappers whose
// handle has been deleted are dropped when the map grows, so a long-running thread does not
// collect them without bound.
struct TempMap
{
    // The class is part of the key, so asking for the same pen as CPen* and as CGdiObject* makes
    // two entries, and the static_cast in Temporary always meets the type it stored.
    std::map<std::pair<HGDIOBJ, std::type_index>, std::unique_ptr<CGdiObject>> objects;
    ~TempMap()
    {
        // Runs when the thread ends. Emptying the wrappers first keeps their destructors from
        // deleting handles they only borrowed.
        for (auto& entry : objects)
            entry.second->Detach();
    }
};
thread_local TempMap g_temp;

template <class T> T* Temporary(HGDIOBJ handle)
{
    // A null handle gets no wrapper and no map entry.
    if (!handle)
        return nullptr;
    const auto key = std::make_pair(handle, std::type_index(typeid(T)));
    auto it = g_temp.objects.find(key);
    if (it != g_temp.objects.end())
        return static_cast<T*>(it->second.get());
    // The limit starts a sweep, it is not a cap. If 256 live handles are stored, nothing is
    // dropped, the map grows to 257, and each later miss sweeps again.
    if (g_temp.objects.size() >= 256)
    {
        for (auto i = g_temp.objects.begin(); i != g_temp.objects.end();)
        {
            // GetObjectType gives 0 for a handle that no longer names a GDI object. Wrappers of
            // live handles stay, because callers may still hold their pointers.
            if (::GetObjectType(i->first.first) == 0)
            {
                // Without this, erase would run the destructor and call ::DeleteObject on the
                // stale handle value.
                i->second->Detach();
                i = g_temp.objects.erase(i);
            }
            else
                ++i;
        }
    }
    auto wrapper = std::make_unique<T>();
    wrapper->m_hObject = handle;
    // Taken before the move below empties the unique_ptr; the map then owns the wrapper and
    // callers only borrow it.
    T* result = wrapper.get();
    g_temp.objects.emplace(key, std::move(wrapper));
    return result;
}

} // namespace

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // Refusing null is what turns a failed GDI creation into FALSE for the Create methods. The
    // wrapper must also be empty, so call DeleteObject or Detach before creating into it again.
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs before the GDI call, so the wrapper is empty afterwards even when the deletion
    // fails, and the destructor does not try again.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, LPVOID buffer) const
{
    return ::GetObject(m_hObject, size, buffer);
}

UINT CGdiObject::GetObjectType() const
{
    return ::GetObjectType(m_hObject);
}

BOOL CGdiObject::CreateStockObject(int index)
{
    return Attach(::GetStockObject(index));
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    return Temporary<CGdiObject>(object);
}

void CGdiObject::DeleteTempMap()
{
    // Detaches everything before clear destroys the wrappers. Pointers handed out earlier by
    // FromHandle on this thread are invalid afterwards.
    for (auto& entry : g_temp.objects)
        entry.second->Detach();
    g_temp.objects.clear();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    return Attach(::CreatePen(style, width, color));
}

BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount, const DWORD* styles)
{
    return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                 static_cast<DWORD>(styleCount), styles));
}

BOOL CPen::CreatePenIndirect(LOGPEN* pen)
{
    return Attach(::CreatePenIndirect(pen));
}

CPen* CPen::FromHandle(HPEN pen)
{
    return Temporary<CPen>(pen);
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    return Attach(::CreateSolidBrush(color));
}

BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color)
{
    return Attach(::CreateHatchBrush(hatch, color));
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap)
{
    // The null test comes first because the bitmap is dereferenced to obtain its handle.
    return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE;
}

BOOL CBrush::CreateDIBPatternBrush(const void* packedDib, UINT usage)
{
    return Attach(::CreateDIBPatternBrushPt(packedDib, usage));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush)
{
    return Attach(::CreateBrushIndirect(brush));
}

CBrush* CBrush::FromHandle(HBRUSH brush)
{
    return Temporary<CBrush>(brush);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font)
{
    return Attach(::CreateFontIndirect(font));
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR faceName)
{
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc)
{
    // Zeroing the structure also terminates the face name, since at most LF_FACESIZE - 1
    // characters are copied into it.
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = pointSize;
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc)
{
    if (!font)
        return FALSE;
    // Works on a copy, so the caller's structure keeps its height in tenths of a point.
    LOGFONTA lf = *font;
    // lfHeight holds tenths of a point: device pixels at the context's resolution, then
    // logical units of its mapping.
    const HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    const int dpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    // 720 is 72 points per inch times ten. A height of 120 (12 points) at 96 dpi gives 120 * 96 /
    // 720 = 16 pixels.
    POINT p[2] = {{0, 0}, {0, MulDiv(lf.lfHeight, dpi > 0 ? dpi : 96, 720)}};
    if (hdc)
        ::DPtoLP(hdc, p, 2);
    // Subtracting the converted origin cancels any offset of the mapping, and abs removes the axis
    // direction. The negative sign asks GDI for character height instead of cell height.
    lf.lfHeight = -std::abs(p[1].y - p[0].y);
    return CreateFontIndirect(&lf);
}

CFont* CFont::FromHandle(HFONT font)
{
    return Temporary<CFont>(font);
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    return Attach(::CreateBitmap(width, height, planes, bitCount, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return dc ? Attach(::CreateCompatibleBitmap(dc->GetSafeHdc(), width, height)) : FALSE;
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap)
{
    return Temporary<CBitmap>(bitmap);
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect)
{
    return Attach(::CreateRectRgnIndirect(rect));
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom)
{
    return Attach(::CreateEllipticRgn(left, top, right, bottom));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT rect)
{
    return Attach(::CreateEllipticRgnIndirect(rect));
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    return Attach(::CreatePolygonRgn(points, count, fillMode));
}

BOOL CRgn::CreateFromData(const void* xform, int size, const RGNDATA* data)
{
    // A negative size would become a huge DWORD in the cast, so it is refused first.
    return size < 0 ? FALSE : Attach(::ExtCreateRegion(xform, static_cast<DWORD>(size), data));
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom)
{
    ::SetRectRgn(*this, left, top, right, bottom);
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    // This region must already hold a handle, because GDI stores the result in an existing region.
    // A null operand is passed on as a null handle.
    return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
}

int CRgn::CopyRgn(const CRgn* source)
{
    return ::CombineRgn(*this, source ? static_cast<HRGN>(*source) : nullptr, nullptr, RGN_COPY);
}

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    return other ? ::EqualRgn(*this, *other) : FALSE;
}

int CRgn::OffsetRgn(int dx, int dy)
{
    return ::OffsetRgn(*this, dx, dy);
}

int CRgn::GetRgnBox(LPRECT rect) const
{
    return ::GetRgnBox(*this, rect);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return ::PtInRegion(*this, x, y);
}

BOOL CRgn::RectInRegion(LPCRECT rect) const
{
    return ::RectInRegion(*this, rect);
}

int CRgn::GetRegionData(LPRGNDATA data, int size) const
{
    // A negative size counts as 0 so that the cast cannot turn it into a large buffer length.
    return static_cast<int>(::GetRegionData(*this, size < 0 ? 0 : static_cast<DWORD>(size), data));
}

CRgn* CRgn::FromHandle(HRGN region)
{
    return Temporary<CRgn>(region);
}

BOOL CPalette::CreatePalette(LOGPALETTE* palette)
{
    return Attach(::CreatePalette(palette));
}

int CPalette::GetEntryCount()
{
    // For a palette, GetObject writes a single WORD, the number of entries. A failed call yields
    // 0.
    WORD n = 0;
    return GetObject(sizeof(n), &n) ? n : 0;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const
{
    return ::GetPaletteEntries(*this, start, count, entries);
}

UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries)
{
    return ::SetPaletteEntries(*this, start, count, entries);
}

UINT CPalette::GetNearestPaletteIndex(COLORREF color) const
{
    return ::GetNearestPaletteIndex(*this, color);
}

CPalette* CPalette::FromHandle(HPALETTE palette)
{
    return Temporary<CPalette>(palette);
}
