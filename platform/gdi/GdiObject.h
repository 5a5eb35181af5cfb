/*
 * Declares one owning base class around a GDI handle and typed subclasses that add creation
 * functions, queries and conversions but no data of their own. All state is the single m_hObject,
 * which is null while a wrapper is empty. A wrapper is normally filled once, by a constructor, a
 * Create function or Attach, used through its implicit handle conversion, and emptied by Detach,
 * DeleteObject or destruction.
 */
#pragma once
// The framework's wrappers of GDI objects: CGdiObject and CPen, CBrush, CFont, CBitmap, CRgn,
// CPalette. An object deletes its handle when destroyed. FromHandle gives a temporary wrapper of
// a handle the caller does not own (kept per thread, released when its handle is gone).

#include "gdi/Gdi.h"
#include "win/Geometry.h"

class CDC;

class CGdiObject
{
public:
    CGdiObject() = default;
    // Virtual because the temporary map destroys the subclasses through pointers to this base.
    virtual ~CGdiObject();
    // A copy would hold the same handle, and both destructors would then delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null means no object. Assigning it directly skips the checks of Attach and does not free a
    // handle already held.
    HGDIOBJ m_hObject = nullptr;

    // Lends the handle for a GDI call; ownership stays with the wrapper, so the result must not
    // outlive it.
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Takes over ownership on success. Returns FALSE for a null handle or when this wrapper
    // already holds one, and then changes nothing.
    BOOL Attach(HGDIOBJ object);
    // Hands ownership to the caller, who must now delete the handle; returns null if the wrapper
    // was empty.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, LPVOID buffer) const;
    UINT GetObjectType() const;
    BOOL CreateStockObject(int index);

    // The result belongs to the calling thread's map: do not delete it, and do not keep it past
    // DeleteTempMap or the end of the thread. A null handle gives null.
    static CGdiObject* FromHandle(HGDIOBJ object);
    // Releases the temporary wrappers of this thread.
    static void DeleteTempMap();
};

class CPen : public CGdiObject
{
public:
    CPen() = default;
    // The result of the creation is dropped here, so test GetSafeHandle to learn whether the pen
    // exists. The other creating constructors below behave the same.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    CPen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr)
    {
        CreatePen(style, width, brush, styleCount, styles);
    }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr);
    BOOL CreatePenIndirect(LOGPEN* pen);
    int GetLogPen(LOGPEN* pen) { return GetObject(sizeof(LOGPEN), pen); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject
{
public:
    // Declared because the other constructors suppress the implicit one, and the temporary map
    // builds its wrappers empty.
    CBrush() = default;
    // Explicit, so that a bare COLORREF is not silently turned into a brush.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int hatch, COLORREF color);
    BOOL CreatePatternBrush(class CBitmap* bitmap);
    BOOL CreateDIBPatternBrush(const void* packedDib, UINT usage);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush);
    int GetLogBrush(LOGBRUSH* brush) { return GetObject(sizeof(LOGBRUSH), brush); }
    // The cast does not check the object's kind; a handle attached through the base class must
    // really be a brush.
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject
{
public:
    BOOL CreateFontIndirect(const LOGFONTA* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCSTR faceName);
    // pointSize in tenths of a point; the height follows dc's resolution and mapping (96 dpi
    // pixels without one).
    BOOL CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc = nullptr);
    // Reads lfHeight as tenths of a point, unlike CreateFontIndirect, which passes it to GDI
    // unchanged.
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* font) { return GetObject(sizeof(LOGFONTA), font); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject
{
public:
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap resource of the program (see ::LoadBitmap); FALSE when there is none.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    int GetBitmap(BITMAP* bitmap) { return GetObject(sizeof(BITMAP), bitmap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject
{
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(LPCRECT rect);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    BOOL CreateEllipticRgnIndirect(LPCRECT rect);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    BOOL CreateFromData(const void* xform, int size, const RGNDATA* data);
    void SetRectRgn(int left, int top, int right, int bottom);
    // Dereferences rect, so it must not be null.
    void SetRectRgn(LPCRECT rect) { SetRectRgn(rect->left, rect->top, rect->right, rect->bottom); }
    // Overwrites this region, which must have been created beforehand, for instance as an empty
    // rectangle. The int result is GDI's region kind, with ERROR on failure.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source);
    BOOL EqualRgn(const CRgn* other) const;
    int OffsetRgn(int dx, int dy);
    int OffsetRgn(POINT delta) { return OffsetRgn(delta.x, delta.y); }
    int GetRgnBox(LPRECT rect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    BOOL RectInRegion(LPCRECT rect) const;
    int GetRegionData(LPRGNDATA data, int size) const;
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN region);
};

class CPalette : public CGdiObject
{
public:
    BOOL CreatePalette(LOGPALETTE* palette);
    int GetEntryCount();
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
    UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries);
    UINT GetNearestPaletteIndex(COLORREF color) const;
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE palette);
};
