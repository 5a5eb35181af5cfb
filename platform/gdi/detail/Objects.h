#pragma once
// The objects behind GDI handles and the table that hands out the handles. Private to
// platform/gdi.

#include "gdi/Backend.h"

#include <memory>
#include <optional>
#include <vector>

namespace quarnet::gdi::detail
{

enum class Kind
{
    Pen,
    Brush,
    Font,
    Bitmap,
    Region,
    Palette,
    Icon,
    DC,
    EnhMetaFile
};

struct Object
{
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    HGDIOBJ handle = nullptr;
    bool stock = false;
};

struct PenObject : Object
{
    PenObject() : Object(Kind::Pen) {}
    DWORD style = PS_SOLID; // all style bits as given
    int width = 0;          // logical units
    COLORREF color = 0;
    bool extended = false; // made by ExtCreatePen
    LOGBRUSH logBrush{BS_SOLID, 0, 0};
    DeviceBrush brush;
};

struct BrushObject : Object
{
    BrushObject() : Object(Kind::Brush) {}
    DeviceBrush brush;
    LOGBRUSH log{BS_SOLID, 0, 0};
};

struct FontObject : Object
{
    FontObject() : Object(Kind::Font) {}
    LOGFONTA lf{};
};

struct BitmapObject : Object
{
    BitmapObject() : Object(Kind::Bitmap) {}
    std::unique_ptr<uint8_t[]> storage;
    size_t size = 0;
    PixelBuffer pixels;
    std::vector<RGBQUAD> colours;
    bool dibSection = false;
    BITMAPINFOHEADER header{}; // of a DIB section
    DWORD masks[3] = {0, 0, 0};
    const void* selectedIn = nullptr; // the device context it is selected into (one at most)
};

struct RegionObject : Object
{
    RegionObject() : Object(Kind::Region) {}
    Region region;
};

struct PaletteObject : Object
{
    PaletteObject() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct IconObject : Object
{
    IconObject() : Object(Kind::Icon) {}
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra; // straight alpha, top-down
    DWORD hotspotX = 0;
    DWORD hotspotY = 0;
    BOOL isIcon = TRUE;
    PixelBuffer Pixels() const;
};

struct DcState
{
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<BitmapObject> bitmap;
    std::shared_ptr<PaletteObject> palette;
    int mapMode = MM_TEXT;
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    SIZE viewportExt{1, 1};
    SIZE windowExt{1, 1};
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT position{0, 0};
    POINT brushOrg{0, 0};
    std::optional<Region> clip; // device units
};

struct DCObject : Object
{
    DCObject() : Object(Kind::DC) {}
    ~DCObject() override;
    DcState state;
    std::vector<DcState> saved;
    bool memory = false;
    bool metafile = false;      // records an enhanced metafile
    bool plainMetafile = false; // records a plain metafile (answers OBJ_METADC)
    int dpi = 96;
    std::unique_ptr<Backend> backend; // over the selected bitmap for memory contexts
    Region visible;                   // device bounds cut by the clip region
    bool visibleDirty = true;

    const Region& Visible();
    void AttachBitmap(const std::shared_ptr<BitmapObject>& bitmap);
};

// The handle table. Handles are never reused, so a stale handle simply fails.
HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
bool Unregister(HGDIOBJ handle);
template <class T> std::shared_ptr<T> LookupAs(HGDIOBJ handle, Kind kind)
{
    std::shared_ptr<Object> o = Lookup(handle);
    if (!o || o->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(o);
}
std::shared_ptr<DCObject> LookupDC(HDC hdc);

// Stock objects (made on first use, never deleted).
std::shared_ptr<Object> StockObject(int index);

// Bitmaps.
std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bitCount, bool bottomUp, const DWORD* masks,
                                         const RGBQUAD* colours, int colourCount);
// Describes a packed DIB's header (checked) and colour table; bits is stored as given. With
// DIB_PAL_COLORS the table is left for the caller to fill from a palette.
bool DescribePackedDib(const BITMAPINFO* info, const void* bits, PixelBuffer& out, std::vector<RGBQUAD>& colours,
                       UINT usage = DIB_RGB_COLORS);
// Brush pattern from a bitmap (copied).
std::shared_ptr<const Pattern> PatternFromBitmap(const BitmapObject& bitmap);
std::shared_ptr<const Pattern> PatternFromPackedDib(const void* packedDib);

// Draws a picture into a device context in device units, under its clipping.
bool BlitToDC(HDC hdc, const BlitSpec& spec, const PixelBuffer& pixels);

} // namespace quarnet::gdi::detail
