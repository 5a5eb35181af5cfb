// The handle table and the drawing objects: pens, brushes, fonts, bitmaps, regions, palettes
// and icons.
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace quarnet::gdi::detail
{
namespace
{

// Maps opaque handles to shared drawing objects and implements the GDI calls that create, query,
// change and delete them. A creating call checks its input, fills an object and passes it to
// Register, which issues the handle; later calls turn that handle back into a shared_ptr through
// Lookup and get null when it is unknown. Bitmap data from packed DIBs, pattern brushes and icons
// goes through DescribePackedDib, MakeBitmap and PatternFromBitmap. Stock objects sit in the same
// table but are flagged so that they cannot be deleted. The mutex covers the table alone, so
// changes to one object from several threads need the callers' own ordering.
struct HandleTable
{
    // Held just for the table operation itself. It is not recursive, so nothing that runs under it
    // may call Register, Lookup or Unregister.
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Next handle value to give out. It only grows, so the value of a deleted object is not handed
    // out again and a stale handle finds nothing instead of another object.
    uintptr_t next = 0x10000;
};

HandleTable& Table()
{
    // Never destroyed: objects may be released by other static destructors at exit.
    static HandleTable* table = new HandleTable;
    return *table;
}

// Bitmaps larger than this are refused rather than allocated.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 31;

// Number of colour table entries a DIB header implies. Zero or too large a count means a full
// table: 8 bits with used 0 gives 256, 4 bits with used 20 gives 16, 4 bits with used 5 gives 5.
// Above 8 bits the answer is 0 whatever the header says, because pixels hold colours directly.
int ColourTableSize(int bitCount, DWORD used)
{
    if (bitCount > 8)
        return 0;
    const int full = 1 << bitCount;
    if (used == 0 || used > static_cast<DWORD>(full))
        return full;
    return static_cast<int>(used);
}

// Entries of DEFAULT_PALETTE, in red, green, blue, flags order. CreateDIBSection also resolves
// palette indexes against them when the context has no palette of its own.
const PALETTEENTRY kDefaultPalette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Builds one stock object without registering it; StockObject does that and sets the stock flag.
// An index that names no stock object gives null, which leaves a gap in the stock array.
std::shared_ptr<Object> MakeStock(int index)
{
    const auto brush = [](COLORREF c, UINT style)
    {
        auto b = std::make_shared<BrushObject>();
        b->brush.style = style;
        b->brush.color = c;
        b->log = LOGBRUSH{style, c, 0};
        return b;
    };
    const auto pen = [](COLORREF c, DWORD style)
    {
        auto p = std::make_shared<PenObject>();
        p->style = style;
        p->width = 1;
        p->color = c;
        return p;
    };
    // A negative height asks for a character height and a positive one for a cell height, as usual
    // in a LOGFONT, so the -11 and 16 used below are not on the same scale.
    const auto font = [](const char* face, LONG height, LONG weight)
    {
        auto f = std::make_shared<FontObject>();
        f->lf.lfHeight = height;
        f->lf.lfWeight = weight;
        f->lf.lfCharSet = DEFAULT_CHARSET;
        std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
        return f;
    };
    switch (index)
    {
    case WHITE_BRUSH:
        return brush(RGB(255, 255, 255), BS_SOLID);
    case LTGRAY_BRUSH:
        return brush(RGB(192, 192, 192), BS_SOLID);
    case GRAY_BRUSH:
        return brush(RGB(128, 128, 128), BS_SOLID);
    case DKGRAY_BRUSH:
        return brush(RGB(64, 64, 64), BS_SOLID);
    case BLACK_BRUSH:
        return brush(RGB(0, 0, 0), BS_SOLID);
    case NULL_BRUSH:
        return brush(0, BS_NULL);
    case WHITE_PEN:
        return pen(RGB(255, 255, 255), PS_SOLID);
    case BLACK_PEN:
        return pen(RGB(0, 0, 0), PS_SOLID);
    case NULL_PEN:
        return pen(0, PS_NULL);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        return font("Courier New", -13, FW_NORMAL);
    case ANSI_VAR_FONT:
        return font("MS Sans Serif", -11, FW_NORMAL);
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        return font("MS Shell Dlg", 16, FW_BOLD);
    case DEFAULT_GUI_FONT:
        return font("MS Shell Dlg", -11, FW_NORMAL);
    case DEFAULT_PALETTE:
    {
        auto p = std::make_shared<PaletteObject>();
        p->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
        return p;
    }
    default:
        return nullptr;
    }
}

// Relies on DEFAULT_GUI_FONT being the highest index that MakeStock handles; a stock object with a
// higher index needs this bound raised, or StockObject will refuse it.
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;

} // namespace

// Takes shared ownership of the object and returns its new handle, or null for a null object.
// Handles run 0x10000, 0x10010, 0x10020 and so on. An object should be registered once, since a
// second call would overwrite the handle stored in it.
HGDIOBJ Register(std::shared_ptr<Object> object)
{
    if (!object)
        return nullptr;
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    const uintptr_t h = t.next;
    t.next += 0x10;
    // Must come before the emplace: that call moves the pointer away and leaves object empty.
    object->handle = reinterpret_cast<HGDIOBJ>(h);
    t.objects.emplace(h, std::move(object));
    return reinterpret_cast<HGDIOBJ>(h);
}

// Returns a shared_ptr rather than a plain pointer, so the object stays alive for the caller even
// if another thread deletes the handle right after the lock is released.
std::shared_ptr<Object> Lookup(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Unregister(HGDIOBJ handle)
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the object's destructor runs afterwards. With the two swapped, a
    // destructor that used the table would deadlock.
    std::shared_ptr<Object> released; // destroyed outside the lock
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    released = std::move(it->second);
    t.objects.erase(it);
    return true;
}

std::shared_ptr<DCObject> LookupDC(HDC hdc)
{
    return LookupAs<DCObject>(hdc, Kind::DC);
}

// Returns the shared stock object for an index, or null when the index is out of range or names
// nothing. The whole set is built on the first call, which the language makes safe against
// concurrent first calls, and the array is never freed, so it remains usable during exit.
std::shared_ptr<Object> StockObject(int index)
{
    static std::shared_ptr<Object>* stock = []
    {
        auto* objects = new std::shared_ptr<Object>[kStockCount];
        for (int i = 0; i < kStockCount; ++i)
        {
            objects[i] = MakeStock(i);
            if (objects[i])
            {
                // The flag is set before Register publishes the object, so no one can reach a
                // stock object by its handle while it still looks deletable.
                objects[i]->stock = true;
                Register(objects[i]);
            }
        }
        return objects;
    }();
    if (index < 0 || index >= kStockCount)
        return nullptr;
    return stock[index];
}

// Allocates a zero-filled bitmap and its pixel description, without registering it. Null means a
// size or depth that was refused, or memory that ran out. Masks are taken for 16 and 32 bits only
// and colours for 8 bits or fewer, so callers may pass either without checking the depth.
std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bitCount, bool bottomUp, const DWORD* masks,
                                         const RGBQUAD* colours, int colourCount)
{
    const int stride = DibStride(width, bitCount);
    if (stride == 0 || height <= 0 || height > (1 << 24))
        return nullptr;
    // Multiplied in 64 bits, because stride times height can exceed the range of int before the
    // limit is checked.
    const uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    if (size > kMaxBitmapBytes)
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    // The trailing parentheses zero the pixels, which GetIconInfo depends on for its mask. The
    // nothrow form turns a failed allocation into a null return instead of an exception.
    bitmap->storage.reset(new (std::nothrow) uint8_t[size]());
    if (!bitmap->storage)
        return nullptr;
    bitmap->size = static_cast<size_t>(size);
    if (masks && (bitCount == 16 || bitCount == 32))
        std::memcpy(bitmap->masks, masks, sizeof(bitmap->masks));
    // Surplus colours are dropped: 20 colours offered to a 4-bit bitmap leave 16.
    if (bitCount <= 8 && colours && colourCount > 0)
        bitmap->colours.assign(colours, colours + std::min(colourCount, 1 << bitCount));
    PixelBuffer& p = bitmap->pixels;
    // The pixel description points into storage and colours of the same object. Neither may be
    // reallocated later without setting these pointers again.
    p.bits = bitmap->storage.get();
    p.width = width;
    p.height = height;
    p.stride = stride;
    p.bitCount = bitCount;
    p.bottomUp = bottomUp;
    p.redMask = bitmap->masks[0];
    p.greenMask = bitmap->masks[1];
    p.blueMask = bitmap->masks[2];
    p.colours = bitmap->colours.empty() ? nullptr : bitmap->colours.data();
    p.colourCount = static_cast<int>(bitmap->colours.size());
    return bitmap;
}

// Copies the bitmap's pixels into a pattern of one 32-bit value each, so a brush or pen made from
// it no longer depends on the bitmap, which may be changed or deleted afterwards. Null when the
// bitmap has no valid pixels.
std::shared_ptr<const Pattern> PatternFromBitmap(const BitmapObject& bitmap)
{
    const PixelBuffer& src = bitmap.pixels;
    if (!src.IsValid())
        return nullptr;
    auto pattern = std::make_shared<Pattern>();
    pattern->width = src.width;
    pattern->height = src.height;
    const PixelCodec codec(src);
    pattern->mono = codec.IsMonoDevice();
    pattern->pixels.resize(static_cast<size_t>(src.width) * static_cast<size_t>(src.height));
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
        {
            // The top byte is cleared so that alpha or padding bits do not end up in the pattern.
            // For a monochrome device bitmap only 1 or 0 is kept, not a colour.
            const uint32_t v = codec.Read(src.Row(y), x) & 0xFFFFFF;
            pattern->pixels[static_cast<size_t>(y) * src.width + x] = pattern->mono ? (v ? 1u : 0u) : v;
        }
    return pattern;
}

// Gives a view of the icon's own bytes, not a copy: it is valid only while the icon lives and bgra
// is not resized. The const_cast is there because PixelBuffer has a single, writable pointer type.
PixelBuffer IconObject::Pixels() const
{
    PixelBuffer p;
    p.bits = const_cast<uint8_t*>(bgra.data());
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.bitCount = 32;
    p.alpha = true;
    return p;
}

// Describes a packed DIB (header, colour table or masks, bits) after checking its header.
bool DescribePackedDib(const BITMAPINFO* info, const void* bits, PixelBuffer& out, std::vector<RGBQUAD>& colours,
                       UINT usage)
{
    if (!info)
        return false;
    // From here the header's fields decide how much is read and allocated, so each is checked
    // first. INT32_MIN is refused as a height because negating it below would overflow.
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == INT32_MIN)
        return false;
    const int bitCount = h.biBitCount;
    const bool bitfields = h.biCompression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
    if (h.biCompression != BI_RGB && !bitfields)
        return false;
    const int stride = DibStride(h.biWidth, bitCount);
    // A negative height marks rows stored from the top down. The size is kept positive and the
    // direction goes into bottomUp: -480 becomes height 480 with bottomUp false.
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (stride == 0 || height > (1 << 24))
        return false;
    if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > kMaxBitmapBytes)
        return false;
    const auto* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    // Clears whatever the caller had in out, so the masks keep their default values unless the
    // bitfields branch sets them.
    out = PixelBuffer{};
    if (bitfields)
    {
        DWORD masks[3];
        // The masks follow a 40-byte header and sit inside the larger headers.
        std::memcpy(masks, h.biSize == sizeof(BITMAPINFOHEADER) ? after : reinterpret_cast<const uint8_t*>(info) + 40,
                    sizeof(masks));
        out.redMask = masks[0];
        out.greenMask = masks[1];
        out.blueMask = masks[2];
    }
    // Comes after the stride check, so a depth that DibStride refuses never reaches the shift in
    // ColourTableSize.
    const int count = ColourTableSize(bitCount, h.biClrUsed);
    colours.clear();
    if (count > 0)
    {
        // A table of palette indexes (16 bits each) is the caller's to translate.
        colours.resize(static_cast<size_t>(count));
        if (usage == DIB_RGB_COLORS)
            std::memcpy(colours.data(), after, sizeof(RGBQUAD) * static_cast<size_t>(count));
    }
    // The pointer is stored, not read, so callers that need the layout alone may pass null bits.
    out.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    out.width = h.biWidth;
    out.height = height;
    out.stride = stride;
    out.bitCount = bitCount;
    out.bottomUp = h.biHeight > 0;
    // Points into the caller's vector, which has to outlive out and must not be resized while out
    // is in use.
    out.colours = colours.empty() ? nullptr : colours.data();
    out.colourCount = count;
    return true;
}

// Makes a pattern from a DIB held in one block. The layout is described first without bits, since
// the place where the bits start is known only once the size of the colour table is.
std::shared_ptr<const Pattern> PatternFromPackedDib(const void* packedDib)
{
    const auto* info = static_cast<const BITMAPINFO*>(packedDib);
    PixelBuffer buffer;
    std::vector<RGBQUAD> colours;
    if (!info || !DescribePackedDib(info, nullptr, buffer, colours))
        return nullptr;
    // The bits follow the header and the colour table (or the masks).
    size_t offset = info->bmiHeader.biSize + colours.size() * sizeof(RGBQUAD);
    // Masks add 12 bytes only after a 40-byte header; in larger headers they are already counted
    // in biSize. An 8-bit DIB with 16 colours has its bits at 40 + 16 * 4 = 104, a 16-bit one with
    // masks at 40 + 12 = 52.
    if (info->bmiHeader.biCompression == BI_BITFIELDS && info->bmiHeader.biSize == sizeof(BITMAPINFOHEADER))
        offset += 3 * sizeof(DWORD);
    buffer.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(packedDib) + offset);
    // A temporary object in the form PatternFromBitmap expects. It borrows the caller's bits
    // without owning them, and its colour pointer is moved to its own copy of the table.
    BitmapObject temp;
    temp.pixels = buffer;
    temp.colours = colours;
    temp.pixels.colours = temp.colours.empty() ? nullptr : temp.colours.data();
    auto pattern = PatternFromBitmap(temp);
    if (pattern && pattern->mono)
    {
        // A DIB always has its colour table; never treat it as a device bitmap.
        auto copy = std::make_shared<Pattern>(*pattern);
        copy->mono = false;
        return copy;
    }
    return pattern;
}

// selectedIn is a plain back pointer, so it is cleared before this context disappears. The
// comparison leaves the mark alone if the bitmap now records another context.
DCObject::~DCObject()
{
    if (state.bitmap && state.bitmap->selectedIn == this)
        state.bitmap->selectedIn = nullptr;
}

} // namespace quarnet::gdi::detail

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

// ---- Win32 functions over objects ----

HGDIOBJ GetStockObject(int object)
{
    auto o = StockObject(object);
    return o ? o->handle : nullptr;
}

// Removes the handle; the object itself lives on while anyone still holds a shared_ptr to it.
// Contexts and enhanced metafiles are refused. A stock object reports success but stays, so code
// that deletes everything it selected does no harm.
BOOL DeleteObject(HGDIOBJ object)
{
    auto o = Lookup(object);
    if (!o || o->kind == Kind::DC || o->kind == Kind::EnhMetaFile)
        return FALSE;
    if (o->stock)
        return TRUE;
    return Unregister(object) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    auto o = Lookup(object);
    if (!o)
        return 0;
    switch (o->kind)
    {
    case Kind::Pen:
        return static_cast<PenObject&>(*o).extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::Palette:
        return OBJ_PAL;
    case Kind::DC:
    {
        const auto& dc = static_cast<DCObject&>(*o);
        // The order of the tests matters: a plain metafile is recorded with the enhanced
        // machinery, so plainMetafile has to be asked first for the context to answer OBJ_METADC.
        return dc.plainMetafile ? OBJ_METADC : dc.metafile ? OBJ_ENHMETADC : dc.memory ? OBJ_MEMDC : OBJ_DC;
    }
    case Kind::Icon:
        return 0;
    case Kind::EnhMetaFile:
        return OBJ_ENHMETAFILE;
    }
    return 0;
}

// Copies the description that matches the object's kind and returns the number of bytes copied, or
// 0 for an unknown handle or a kind without one. With a null buffer it returns the size needed.
int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    auto o = Lookup(object);
    if (!o || size < 0)
        return 0;
    // A short buffer gets the leading part: 8 bytes offered for a 16-byte structure receive 8
    // bytes and the result is 8. Bitmaps are stricter and check the size before they come here.
    const auto copy = [size, buffer](const void* data, int needed)
    {
        if (!buffer)
            return needed;
        const int n = std::min(size, needed);
        std::memcpy(buffer, data, static_cast<size_t>(n));
        return n;
    };
    switch (o->kind)
    {
    case Kind::Pen:
    {
        const auto& p = static_cast<PenObject&>(*o);
        if (p.extended)
        {
            EXTLOGPEN e{};
            e.elpPenStyle = p.style;
            e.elpWidth = static_cast<DWORD>(p.width);
            e.elpBrushStyle = p.logBrush.lbStyle;
            e.elpColor = p.logBrush.lbColor;
            e.elpHatch = p.logBrush.lbHatch;
            return copy(&e, sizeof(e));
        }
        LOGPEN lp{p.style, POINT{p.width, 0}, p.color};
        return copy(&lp, sizeof(lp));
    }
    case Kind::Brush:
        return copy(&static_cast<BrushObject&>(*o).log, sizeof(LOGBRUSH));
    case Kind::Font:
        return copy(&static_cast<FontObject&>(*o).lf, sizeof(LOGFONTA));
    case Kind::Palette:
    {
        // For a palette the answer is only the number of entries, as a WORD; the entries
        // themselves come from GetPaletteEntries.
        const WORD n = static_cast<WORD>(static_cast<PaletteObject&>(*o).entries.size());
        return copy(&n, sizeof(n));
    }
    case Kind::Bitmap:
    {
        const auto& b = static_cast<BitmapObject&>(*o);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b.pixels.width;
        ds.dsBm.bmHeight = b.pixels.height;
        ds.dsBm.bmWidthBytes = b.pixels.stride;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(b.pixels.bitCount);
        // Only a DIB section exposes its pixel memory; for other bitmaps the pointer is null.
        ds.dsBm.bmBits = b.dibSection ? b.pixels.bits : nullptr;
        // A DIB section gives the full DIBSECTION when the buffer can hold it or when only the
        // size is asked for. With a smaller buffer it falls through and answers with the BITMAP
        // part, like any other bitmap.
        if (b.dibSection && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION))))
        {
            ds.dsBmih = b.header;
            std::memcpy(ds.dsBitfields, b.masks, sizeof(ds.dsBitfields));
            return copy(&ds, sizeof(DIBSECTION));
        }
        if (buffer && size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        return copy(&ds.dsBm, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}

// ---- pens ----

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    auto p = std::make_shared<PenObject>();
    p->style = static_cast<DWORD>(style);
    p->width = std::max(width, 0);
    p->color = color;
    p->brush.style = BS_SOLID;
    p->brush.color = color;
    return static_cast<HPEN>(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen)
        return nullptr;
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// Creates an extended pen whose paint comes from a LOGBRUSH. Cosmetic pens must have width 1 and a
// solid brush, geometric ones may be up to 1048576 wide. The LOGBRUSH is kept unchanged so that
// GetObject can report it.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
    (void)styleCount;
    (void)styles; // user-defined dash lengths are drawn solid
    if (!brush)
        return nullptr;
    const DWORD type = style & PS_TYPE_MASK;
    const DWORD kind = style & PS_STYLE_MASK;
    if (kind > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC) || width > (1u << 20))
        return nullptr;
    if (type == PS_COSMETIC && (width != 1 || brush->lbStyle != BS_SOLID))
        return nullptr;
    auto p = std::make_shared<PenObject>();
    p->extended = true;
    p->style = style;
    p->width = static_cast<int>(width);
    p->color = brush->lbColor;
    p->logBrush = *brush;
    // Solid is the starting point, and the branches below replace it for a pattern. A BS_NULL
    // brush instead changes the pen's line style to PS_NULL while keeping the other style bits, so
    // such a pen counts as a null pen.
    p->brush.style = brush->lbStyle == BS_HATCHED ? BS_HATCHED : BS_SOLID;
    p->brush.color = brush->lbColor;
    p->brush.hatch = static_cast<int>(brush->lbHatch);
    // Checked for hatched brushes only, because with BS_PATTERN the same field carries a bitmap
    // handle, which is far above the hatch range.
    if (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS)
        return nullptr;
    if (brush->lbStyle == BS_PATTERN)
    {
        auto bitmap = LookupAs<BitmapObject>(reinterpret_cast<HGDIOBJ>(brush->lbHatch), Kind::Bitmap);
        if (!bitmap)
            return nullptr;
        p->brush.style = BS_PATTERN;
        p->brush.pattern = PatternFromBitmap(*bitmap);
    }
    else if (brush->lbStyle == BS_NULL)
        p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    return static_cast<HPEN>(Register(p));
}

// ---- brushes ----

namespace
{
// Stores a brush in its two forms: brush holds the resolved paint, with any pattern already
// copied, and log is what GetObject reports back.
HBRUSH RegisterBrush(const DeviceBrush& brush, const LOGBRUSH& log)
{
    auto b = std::make_shared<BrushObject>();
    b->brush = brush;
    b->log = log;
    return static_cast<HBRUSH>(Register(b));
}
} // namespace

HBRUSH CreateSolidBrush(COLORREF color)
{
    return RegisterBrush(DeviceBrush{BS_SOLID, color, 0, nullptr}, LOGBRUSH{BS_SOLID, color, 0});
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    return RegisterBrush(DeviceBrush{BS_HATCHED, color, hatch, nullptr},
                         LOGBRUSH{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)});
}

// The pixels are copied, so the bitmap may be deleted once the brush exists. The LOGBRUSH still
// names the old handle, so passing it to CreateBrushIndirect works only while that bitmap exists.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto b = LookupAs<BitmapObject>(bitmap, Kind::Bitmap);
    if (!b)
        return nullptr;
    auto pattern = PatternFromBitmap(*b);
    if (!pattern)
        return nullptr;
    return RegisterBrush(DeviceBrush{BS_PATTERN, 0, 0, pattern},
                         LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)});
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage)
{
    if (usage != DIB_RGB_COLORS)
        return nullptr;
    auto pattern = PatternFromPackedDib(packedDib);
    if (!pattern)
        return nullptr;
    // Usage goes into lbColor and the address into lbHatch, which is where CreateBrushIndirect
    // reads them. The address is kept as given, not the data behind it, so reusing this LOGBRUSH
    // needs the DIB to be still in memory.
    return RegisterBrush(DeviceBrush{BS_PATTERN, 0, 0, pattern},
                         LOGBRUSH{BS_DIBPATTERNPT, usage, reinterpret_cast<ULONG_PTR>(packedDib)});
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush)
        return nullptr;
    switch (brush->lbStyle)
    {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
        return RegisterBrush(DeviceBrush{BS_NULL, 0, 0, nullptr}, LOGBRUSH{BS_NULL, 0, 0});
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(brush->lbHatch), brush->lbColor);
    default:
        return nullptr;
    }
}

// ---- fonts ----

HFONT CreateFontIndirect(const LOGFONTA* font)
{
    if (!font)
        return nullptr;
    auto f = std::make_shared<FontObject>();
    f->lf = *font;
    // The caller's name may fill the whole array without a terminator, so the last character is
    // forced to zero before anything reads it as a string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR faceName)
{
    // Starting from zeros means a null face name gives an empty one, and the copy of at most
    // LF_FACESIZE - 1 characters below always leaves a terminator.
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// ---- bitmaps ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    if (planes != 1)
        return nullptr;
    std::vector<RGBQUAD> grey;
    if (bitCount == 4 || bitCount == 8)
    {
        const int n = 1 << bitCount;
        for (int i = 0; i < n; ++i)
        {
            // Spreads the levels evenly from 0 to 255: with 4 bits the step is 17, so index 5
            // becomes 85 and index 15 becomes 255.
            const auto v = static_cast<BYTE>(i * 255 / (n - 1));
            grey.push_back(RGBQUAD{v, v, v, 0});
        }
    }
    auto b = MakeBitmap(width, height, static_cast<int>(bitCount), false, nullptr, grey.empty() ? nullptr : grey.data(),
                        static_cast<int>(grey.size()));
    if (!b)
        return nullptr;
    if (bits)
    {
        // Rows of device bitmaps given to CreateBitmap are aligned to 16 bits.
        const size_t rowBytes = ((static_cast<size_t>(width) * bitCount + 15) / 16) * 2;
        // Only bytes that carry pixels are copied, since source and destination rows may be padded
        // differently. Five pixels of 24 bits are 120 bits: source rows lie 16 bytes apart and 15
        // bytes of each are copied.
        const size_t used = (static_cast<size_t>(width) * bitCount + 7) / 8;
        for (int y = 0; y < height; ++y)
            std::memcpy(b->pixels.Row(y), static_cast<const uint8_t*>(bits) + rowBytes * static_cast<size_t>(y), used);
    }
    return static_cast<HBITMAP>(Register(b));
}

// Creates a bitmap whose pixel memory the caller can write to directly. File-mapping sections are
// not accepted. The context matters only for DIB_PAL_COLORS, where its palette translates the
// colour table.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    (void)offset;
    // Cleared before any check, so each failing return leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    PixelBuffer described;
    std::vector<RGBQUAD> colours;
    if (section || !DescribePackedDib(info, nullptr, described, colours, usage))
        return nullptr;
    if (usage == DIB_PAL_COLORS && !colours.empty())
    {
        // The colour table holds indexes into the context's palette.
        auto dc = LookupDC(hdc);
        std::shared_ptr<Object> fallback = StockObject(DEFAULT_PALETTE);
        const auto& palette =
            dc && dc->state.palette ? dc->state.palette->entries : static_cast<PaletteObject&>(*fallback).entries;
        const auto* indexes = reinterpret_cast<const WORD*>(info->bmiColors);
        for (size_t i = 0; i < colours.size(); ++i)
        {
            const WORD k = indexes[i];
            // An index past the end of the palette becomes black instead of reading outside it.
            const PALETTEENTRY e = k < palette.size() ? palette[k] : PALETTEENTRY{0, 0, 0, 0};
            colours[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
    }
    else if (usage != DIB_RGB_COLORS)
        return nullptr;
    const DWORD masks[3] = {described.redMask, described.greenMask, described.blueMask};
    // Without BI_BITFIELDS no masks are passed on, so the new bitmap keeps its default ones.
    const bool bitfields = info->bmiHeader.biCompression == BI_BITFIELDS;
    auto b = MakeBitmap(described.width, described.height, described.bitCount, described.bottomUp,
                        bitfields ? masks : nullptr, colours.empty() ? nullptr : colours.data(),
                        static_cast<int>(colours.size()));
    if (!b)
        return nullptr;
    b->dibSection = true;
    b->header = info->bmiHeader;
    // Only the 40-byte part of the caller's header is stored, so its size is set to match. Image
    // size and colour count are filled in as well: an 8-bit header with biClrUsed 0 is reported
    // with 256.
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    if (b->header.biSizeImage == 0)
        b->header.biSizeImage = static_cast<DWORD>(b->size);
    b->header.biClrUsed = static_cast<DWORD>(colours.size());
    // This memory belongs to the bitmap object; the caller must not free it or use it after the
    // bitmap is gone.
    if (bits)
        *bits = b->pixels.bits;
    return static_cast<HBITMAP>(Register(b));
}

// ---- palettes ----

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    // The table must really hold palNumEntries entries, as they are copied without another size to
    // check against. Between 1 and 1024 are accepted.
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 1024)
        return nullptr;
    auto p = std::make_shared<PaletteObject>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(Register(p));
}

// Copies the part of the range that exists and returns its length. With a null buffer it returns
// the total count, whatever start is.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    auto p = LookupAs<PaletteObject>(palette, Kind::Palette);
    if (!p)
        return 0;
    const auto size = static_cast<UINT>(p->entries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // Cannot wrap, since start is below size here. With 20 entries, start 15 and count 10, 5 are
    // copied.
    const UINT n = std::min(count, size - start);
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto p = LookupAs<PaletteObject>(palette, Kind::Palette);
    // Stock palettes are shared by the whole process, so they are read-only here.
    if (!p || !entries || p->stock)
        return 0;
    const auto size = static_cast<UINT>(p->entries.size());
    if (start >= size)
        return 0;
    const UINT n = std::min(count, size - start);
    std::copy_n(entries, n, p->entries.begin() + start);
    return n;
}

// Linear search for the smallest squared distance over red, green and blue. In the default palette
// RGB(200, 200, 200) gives index 7, at 3 * 64 = 192. CLR_INVALID means a bad handle or an empty
// palette.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    auto p = LookupAs<PaletteObject>(palette, Kind::Palette);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < p->entries.size(); ++i)
    {
        const PALETTEENTRY& e = p->entries[i];
        const int64_t dr = e.peRed - static_cast<int>(GetRValue(color));
        const int64_t dg = e.peGreen - static_cast<int>(GetGValue(color));
        const int64_t db = e.peBlue - static_cast<int>(GetBValue(color));
        const int64_t d = dr * dr + dg * dg + db * db;
        // Strictly less, so the lowest index wins a tie: RGB(64, 0, 0) is 4096 away from both
        // entry 0 and entry 1 of the default palette and gives 0.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

// ---- regions ----

namespace
{
HRGN RegisterRegion(Region region)
{
    auto r = std::make_shared<RegionObject>();
    r->region = std::move(region);
    return static_cast<HRGN>(Register(r));
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return RegisterRegion(Region::FromRect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    // The flag separates a shape that could not be built from one that is merely empty: the first
    // gives a null handle, the second a valid region.
    bool ok = true;
    Region r = Region::FromEllipse(left, top, right, bottom, &ok);
    return ok ? RegisterRegion(std::move(r)) : nullptr;
}

HRGN CreateEllipticRgnIndirect(const RECT* rect)
{
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (fillMode != ALTERNATE && fillMode != WINDING)
        return nullptr;
    if (count > 0 && !points)
        return nullptr;
    bool ok = true;
    Region r = Region::FromPolygon(points, count, fillMode, &ok);
    return ok ? RegisterRegion(std::move(r)) : nullptr;
}

// Rebuilds a region from the block that GetRegionData writes. Transforms are not accepted, and
// every size the header claims is checked against size before a rectangle is read.
HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data)
{
    if (xform || !data || size < sizeof(RGNDATAHEADER))
        return nullptr;
    const RGNDATAHEADER& h = data->rdh;
    if (h.dwSize < sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES || h.dwSize > size)
        return nullptr;
    // Computed in 64 bits so that a huge nCount cannot wrap to a small number and pass the check.
    // A 32-byte header with 3 rectangles needs 32 + 3 * 16 = 80 bytes.
    const uint64_t needed = static_cast<uint64_t>(h.dwSize) + static_cast<uint64_t>(h.nCount) * sizeof(RECT);
    if (needed > size)
        return nullptr;
    // Starts at the header's own size, not sizeof, because a larger header is allowed.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(data) + h.dwSize;
    // Rectangles at their natural alignment (as every buffer of a region's data is) are read in
    // place; others are copied first.
    if (reinterpret_cast<uintptr_t>(first) % alignof(RECT) == 0)
        return RegisterRegion(Region::FromRects(reinterpret_cast<const RECT*>(first), h.nCount));
    std::vector<RECT> rects(h.nCount);
    if (h.nCount)
        std::memcpy(rects.data(), first, h.nCount * sizeof(RECT));
    return RegisterRegion(Region::FromRects(rects.data(), rects.size()));
}

// Stores the result in dest, which must already be a valid region, and returns its complexity.
// ERROR means a bad handle or mode, and dest is then unchanged.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    auto d = LookupAs<RegionObject>(dest, Kind::Region);
    auto a = LookupAs<RegionObject>(src1, Kind::Region);
    if (!d || !a)
        return ERROR;
    // Handled before src2 is looked up, because a copy has no second source and callers may pass
    // null there.
    if (mode == RGN_COPY)
    {
        d->region = a->region;
        return d->region.Complexity();
    }
    auto b = LookupAs<RegionObject>(src2, Kind::Region);
    if (!b || mode < RGN_AND || mode > RGN_DIFF)
        return ERROR;
    // The cast needs Region::Op to keep the same values as RGN_AND to RGN_DIFF; renumbering either
    // one would silently choose the wrong operation.
    d->region = Region::Combine(a->region, b->region, static_cast<Region::Op>(mode));
    return d->region.Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r)
        return FALSE;
    r->region = Region::FromRect(left, top, right, bottom);
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r)
        return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Complexity();
}

int GetRgnBox(HRGN region, LPRECT rect)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r || !rect)
        return ERROR;
    *rect = r->region.Bounds();
    return r->region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    return r && rect && r->region.Intersects(*rect) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto ra = LookupAs<RegionObject>(a, Kind::Region);
    auto rb = LookupAs<RegionObject>(b, Kind::Region);
    if (!ra || !rb)
        return ERROR;
    return ra->region == rb->region ? TRUE : FALSE;
}

// Writes the region as a header followed by its rectangles. A null data asks for the size needed;
// a buffer that is too small gives 0 and is left untouched.
DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data)
{
    auto r = LookupAs<RegionObject>(region, Kind::Region);
    if (!r)
        return 0;
    // Callers ask for the size first and then for the data: the size comes from the count alone,
    // and the rectangles are written straight into the caller's buffer.
    const size_t count = r->region.RectCount();
    const uint64_t needed = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
    if (needed > UINT32_MAX)
        return 0;
    if (!data)
        return static_cast<DWORD>(needed);
    if (size < needed)
        return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(count);
    data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    data->rdh.rcBound = r->region.Bounds();
    r->region.CopyRects(data->Buffer);
    return size;
}

// ---- icons ----

HICON CreateIconIndirect(PICONINFO info)
{
    if (!info)
        return nullptr;
    auto colour = LookupAs<BitmapObject>(info->hbmColor, Kind::Bitmap);
    auto mask = LookupAs<BitmapObject>(info->hbmMask, Kind::Bitmap);
    if (!colour && !mask)
        return nullptr;
    const int width = colour ? colour->pixels.width : mask->pixels.width;
    const int height = colour ? colour->pixels.height : mask->pixels.height / 2;
    if (width <= 0 || height <= 0)
        return nullptr;
    auto icon = std::make_shared<IconObject>();
    icon->width = width;
    icon->height = height;
    icon->isIcon = info->fIcon;
    icon->hotspotX = info->xHotspot;
    icon->hotspotY = info->yHotspot;
    icon->bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    // A 32-bit bitmap may leave its fourth byte unused. If it is zero everywhere it is not taken
    // as alpha, which would make the whole icon invisible, and the mask decides instead. One
    // non-zero byte is enough to use alpha and ignore the mask.
    bool hasAlpha = false;
    if (colour && colour->pixels.bitCount == 32)
        for (int y = 0; y < height && !hasAlpha; ++y)
            for (int x = 0; x < width; ++x)
                if (colour->pixels.Row(y)[x * 4 + 3] != 0)
                {
                    hasAlpha = true;
                    break;
                }
    const PixelBuffer noMask;
    const PixelCodec maskCodec(mask ? mask->pixels : noMask);
    std::unique_ptr<PixelCodec> colourCodec;
    if (colour)
        colourCodec = std::make_unique<PixelCodec>(colour->pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* out = icon->bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
            uint32_t rgb = 0;
            // Opaque unless something says otherwise, which also covers pixels that lie outside a
            // mask smaller than the colour bitmap.
            uint32_t alpha = 255;
            if (colour)
            {
                rgb = colourCodec->Read(colour->pixels.Row(y), x) & 0xFFFFFF;
                if (hasAlpha)
                    alpha = colour->pixels.Row(y)[x * 4 + 3];
                else if (mask && x < mask->pixels.width && y < mask->pixels.height)
                    alpha = maskCodec.Read(mask->pixels.Row(y), x) ? 0 : 255;
            }
            else
            {
                // A monochrome icon: the AND mask above the XOR mask.
                alpha = maskCodec.Read(mask->pixels.Row(y), x) ? 0 : 255;
                // The second half starts height rows down: in a 32 x 64 mask, row 3 takes its
                // transparency from row 3 and its black or white from row 35.
                rgb = maskCodec.Read(mask->pixels.Row(y + height), x) ? 0xFFFFFF : 0;
            }
            out[0] = static_cast<uint8_t>(rgb);
            out[1] = static_cast<uint8_t>(rgb >> 8);
            out[2] = static_cast<uint8_t>(rgb >> 16);
            out[3] = static_cast<uint8_t>(alpha);
        }
    return static_cast<HICON>(Register(icon));
}

// Splits the icon back into a 32-bit colour bitmap, alpha included, and a 1-bit mask. Both are new
// objects that the caller must release with DeleteObject. They are created before info is touched,
// so a failure leaves it as it was.
BOOL GetIconInfo(HICON icon, PICONINFO info)
{
    auto i = LookupAs<IconObject>(icon, Kind::Icon);
    if (!i || !info)
        return FALSE;
    auto colour = MakeBitmap(i->width, i->height, 32, false, nullptr, nullptr, 0);
    auto mask = MakeBitmap(i->width, i->height, 1, false, nullptr, nullptr, 0);
    if (!colour || !mask)
        return FALSE;
    for (int y = 0; y < i->height; ++y)
    {
        std::memcpy(colour->pixels.Row(y), i->bgra.data() + static_cast<size_t>(y) * i->width * 4,
                    static_cast<size_t>(i->width) * 4);
        // Alpha below 128 counts as transparent and sets the mask bit, leftmost pixel in the
        // highest bit: x = 10 is byte 1, bit 0x20. Opaque pixels need no write because the new
        // mask is all zeros.
        for (int x = 0; x < i->width; ++x)
            if (i->bgra[(static_cast<size_t>(y) * i->width + x) * 4 + 3] < 128)
                mask->pixels.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    info->fIcon = i->isIcon;
    info->xHotspot = i->hotspotX;
    info->yHotspot = i->hotspotY;
    info->hbmColor = static_cast<HBITMAP>(Register(colour));
    info->hbmMask = static_cast<HBITMAP>(Register(mask));
    return TRUE;
}

// Looks the handle up as an icon first, so that a handle of another kind is refused and its object
// stays registered.
BOOL DestroyIcon(HICON icon)
{
    auto i = LookupAs<IconObject>(icon, Kind::Icon);
    return i && Unregister(icon) ? TRUE : FALSE;
}

BOOL GdiFlush()
{
    return TRUE;
}

BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    // The callback runs for each point before this function returns. The walker's first argument
    // is dropped because LINEDDAPROC takes only the position and the caller's data.
    WalkLine(x1, y1, x2, y2, [proc, data](int, int x, int y) { proc(x, y, data); });
    return TRUE;
}
