// Enhanced metafiles: a backend that keeps each primitive with the state it was drawn with, the
// byte form of a recording (README.md describes it) and playback into any device context.

#include "gdi/Metafile.h"

#include "gdi/detail/DcHelpers.h"
#include "gdi/detail/Objects.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace quarnet::gdi::detail
{
namespace
{

// Each thread keeps its own failure text. Some entry points clear it first and others leave the
// previous text in place, so a caller should read it only after a call has reported failure.
thread_local std::string t_error;

void Fail(const char* message)
{
    t_error = message;
}

constexpr char kMagic[4] = {'Q', 'E', 'M', 'F'};
// Parse accepts exactly this number, so a change to the byte layout needs a new one here and a
// decision about files that carry the old one.
constexpr uint32_t kVersion = 1;
// Limits for what a file may ask for, so a hostile file cannot exhaust memory or time.
constexpr int kMaxCoordinate = Region::kMaxCoordinate;
constexpr int kMaxPenWidth = 4096;
constexpr int kMaxPatternSide = 256;
constexpr int kMaxFontHeight = 4096;
constexpr uint32_t kMaxText = 1u << 16;
constexpr int kMaxPictureSide = 1 << 15;
// The limit on the area is far tighter than the limit on each side. A picture 32768 pixels wide
// may have 2048 rows, which is exactly 1 << 26 pixels, while 2049 rows are refused.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;
constexpr uint32_t kMaxBytes = 1u << 30;
// The least size of a recording surface in each direction.
constexpr int kMinSurface = 1 << 14;

// The values are written to files as they stand, so existing ones must keep their numbers.
// ReadRecord takes Blit as the highest valid type, so a type added after it also needs that check
// changed.
enum class RecordType : uint32_t
{
    Polyline = 1,
    Polygon,
    Rectangle,
    Ellipse,
    Arc,
    FillRect,
    FillRegion,
    Pixel,
    Text,
    Blit
};

// One primitive, in the recording device's pixels.
struct Record
{
    // The type decides which of the fields below hold anything; the rest keep their defaults and
    // are not written out.
    RecordType type = RecordType::Polyline;
    DrawState state;             // clip pointer unused; see clipRects
    std::vector<RECT> clipRects; // when state.clipped
    std::vector<POINT> points;   // polylines, polygons; an arc's start and end
    RECT rect{0, 0, 0, 0};       // shapes, fills, the pixel (left, top) and colour in brush
    std::vector<RECT> rects;     // filled region
    DeviceBrush brush;           // fills; the pixel's colour
    DWORD rop = 0;
    TextRun text;
    BlitSpec blit;
    // When this is false, playback hands the backend a null source, and the file holds no picture
    // data for the record.
    bool hasSource = false;
    PixelBuffer source; // bits and colours point into the vectors below
    std::vector<uint8_t> sourceBits;
    std::vector<RGBQUAD> sourceColours;

    // Points the source at this record's own vectors. Moving a record keeps the pointers good,
    // because a moved vector keeps its buffer, but a copy would still point into the record it
    // came from. Call this again after either vector changes.
    void BindSource()
    {
        source.bits = sourceBits.empty() ? nullptr : sourceBits.data();
        source.colours = sourceColours.empty() ? nullptr : sourceColours.data();
        source.colourCount = static_cast<int>(sourceColours.size());
    }
};

// A finished recording, held both as records and as bytes. The two must agree: playback uses the
// records, while saving and GetEnhMetaFileBits use the bytes. Several handles may share one
// picture, so it must not change after Wrap.
struct Picture
{
    // In recording pixels, with right and bottom exclusive.
    RECT bounds{0, 0, 0, 0};
    RECT frame{0, 0, 0, 0}; // 0.01 mm
    SIZE device{0, 0};
    SIZE millimetres{0, 0};
    // Converts between the frame and pixels: pixels = hundredths of a millimetre * dpi / 2540.
    int dpi = 96;
    std::string description;
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
};

struct MetafileObject : Object
{
    MetafileObject() : Object(Kind::EnhMetaFile) {}
    std::shared_ptr<Picture> picture;
};

// ---- bounds ----

void Extend(RECT& bounds, bool& any, RECT r)
{
    // An empty or inverted rectangle adds nothing, so records that draw nothing do not stretch the
    // bounds.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The first rectangle is taken whole instead of being joined to a zero rectangle, which would
    // pull the origin into every picture. With (10,10,20,20) and then (30,5,40,15) the result is
    // (10,5,40,20).
    if (!any)
    {
        bounds = r;
        any = true;
        return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
}

// Takes 64-bit values so that callers can add pen widths and text sizes without overflow before
// the result is cut to the coordinate limit.
RECT Clamped(int64_t l, int64_t t, int64_t r, int64_t b)
{
    const auto c = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate)); };
    return RECT{c(l), c(t), c(r), c(b)};
}

// Estimates the pixels a record may touch, erring on the large side for lines and text.
// CloseEnhMetaFile joins the results into the picture's bounds, which also give the frame when the
// caller supplied none.
RECT RecordBounds(const Record& r)
{
    // A pen of width 0 still counts as one pixel; only the null pen adds nothing.
    const int pen = r.state.pen.style == PS_NULL ? 0 : std::max(1, r.state.pen.width);
    RECT b{0, 0, 0, 0};
    switch (r.type)
    {
    case RecordType::Polyline:
    case RecordType::Polygon:
    {
        if (r.points.empty())
            return b;
        int64_t l = r.points[0].x, t = r.points[0].y, rr = l, bb = t;
        for (const POINT& p : r.points)
        {
            l = std::min<int64_t>(l, p.x);
            t = std::min<int64_t>(t, p.y);
            rr = std::max<int64_t>(rr, p.x);
            bb = std::max<int64_t>(bb, p.y);
        }
        // The extra pixel on each side keeps a horizontal or vertical line from having an empty
        // box, which Extend would drop. A line from (10,10) to (20,10) with a pen of width 5 gives
        // (7,7,23,13).
        b = Clamped(l - pen / 2 - 1, t - pen / 2 - 1, rr + pen / 2 + 1, bb + pen / 2 + 1);
        break;
    }
    case RecordType::Rectangle:
    case RecordType::Ellipse:
    case RecordType::Arc:
        b = Clamped(int64_t(r.rect.left) - pen / 2, int64_t(r.rect.top) - pen / 2, int64_t(r.rect.right) + pen / 2,
                    int64_t(r.rect.bottom) + pen / 2);
        break;
    case RecordType::FillRect:
    case RecordType::Pixel:
        b = r.rect;
        break;
    case RecordType::FillRegion:
        b = Region::FromRects(r.rects.data(), r.rects.size()).Bounds();
        break;
    case RecordType::Text:
    {
        // No font is measured here. Each byte is allowed a full font height of width, on both
        // sides of x, because the alignment is not looked at. Five characters of height -20 at
        // (100,50) give (0,10,200,90). A height of 0 counts as 16.
        const int64_t h = std::abs(r.text.font.lfHeight) > 0 ? std::abs(r.text.font.lfHeight) : 16;
        const int64_t w = h * static_cast<int64_t>(r.text.text.size());
        b = Clamped(int64_t(r.text.x) - w, int64_t(r.text.y) - 2 * h, int64_t(r.text.x) + w, int64_t(r.text.y) + 2 * h);
        if (r.text.hasClipRect)
            IntersectRect(&b, &b, &r.text.clipRect);
        break;
    }
    case RecordType::Blit:
        // A mirrored transfer has x0 greater than x1, hence min and max. Fractional edges go
        // outwards to whole pixels: x0 = 10.5 and x1 = 2.25 give 2 to 11.
        b = Clamped(static_cast<int64_t>(std::floor(std::min(r.blit.x0, r.blit.x1))),
                    static_cast<int64_t>(std::floor(std::min(r.blit.y0, r.blit.y1))),
                    static_cast<int64_t>(std::ceil(std::max(r.blit.x0, r.blit.x1))),
                    static_cast<int64_t>(std::ceil(std::max(r.blit.y0, r.blit.y1))));
        break;
    }
    if (r.state.clipped)
    {
        // The clip's bounding box is used, not its exact shape, so a clip with gaps may leave the
        // bounds larger than what is drawn.
        const RECT clip = Region::FromRects(r.clipRects.data(), r.clipRects.size()).Bounds();
        if (!IntersectRect(&b, &b, &clip))
            b = RECT{0, 0, 0, 0};
    }
    return b;
}

// ---- the recording backend ----

class MetafileBackend final : public Backend
{
public:
    MetafileBackend(const DeviceCaps& caps) : m_caps(caps) {}

    // Leaves the backend without records. CloseEnhMetaFile calls this before it deletes the
    // context that owns the backend.
    std::vector<Record> TakeRecords() { return std::move(m_records); }

    DeviceCaps Caps() const override { return m_caps; }
    void Polyline(const std::vector<POINT>& points, const DrawState& state) override
    {
        // The reference from Add holds only until the next Add, which may move the whole list, so
        // each method fills its record straight away.
        Add(RecordType::Polyline, state).points = points;
    }
    void Polygon(const std::vector<POINT>& points, const DrawState& state) override
    {
        Add(RecordType::Polygon, state).points = points;
    }
    void Rectangle(const RECT& rect, const DrawState& state) override { Add(RecordType::Rectangle, state).rect = rect; }
    void Ellipse(const RECT& rect, const DrawState& state) override { Add(RecordType::Ellipse, state).rect = rect; }
    void Arc(const RECT& box, POINT start, POINT end, const DrawState& state) override
    {
        Record& r = Add(RecordType::Arc, state);
        r.rect = box;
        // The order matters: playback passes points[0] as the start and points[1] as the end.
        r.points = {start, end};
    }
    void FillRect(const RECT& rect, const DeviceBrush& brush, DWORD rop, const DrawState& state) override
    {
        Record& r = Add(RecordType::FillRect, state);
        r.rect = rect;
        r.brush = brush;
        r.rop = rop;
    }
    void FillRegion(const Region& region, const DeviceBrush& brush, DWORD rop, const DrawState& state) override
    {
        Record& r = Add(RecordType::FillRegion, state);
        r.rects = region.Rects();
        r.brush = brush;
        r.rop = rop;
    }
    void SetPixel(int x, int y, COLORREF color, const DrawState& state) override
    {
        Record& r = Add(RecordType::Pixel, state);
        // One pixel as a rectangle with exclusive right and bottom, so the bounds and scaled
        // playback can treat it as a fill.
        r.rect = RECT{x, y, x + 1, y + 1};
        r.brush.color = color;
    }
    void Text(const TextRun& run, const DrawState& state) override { Add(RecordType::Text, state).text = run; }
    void Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& state) override
    {
        Record& r = Add(RecordType::Blit, state);
        r.blit = spec;
        // The record has been added already, so a transfer without a usable source is still kept
        // and is played with a null source.
        if (!source || !source->IsValid())
            return;
        // Only the rows the transfer reads are kept, top-down.
        const int y0 = std::clamp(spec.srcY, 0, source->height);
        // For a source 100 rows high, with srcY 20 and srcHeight 30, rows 20 to 49 are kept. The
        // lower limit y0 stops a negative height from giving an end before the start.
        const int y1 = std::clamp(spec.srcY + spec.srcHeight, y0, source->height);
        if (y1 <= y0)
            return;
        r.hasSource = true;
        // Copies the format fields, but bits and colours still point at the caller's memory until
        // BindSource replaces them below.
        r.source = *source;
        r.source.height = y1 - y0;
        // Rows are packed with the stride that ReadRecord works out again from width and depth,
        // since the file stores no stride. The source's own stride may differ, so rows are copied
        // one at a time.
        r.source.stride = DibStride(source->width, source->bitCount);
        r.source.bottomUp = false;
        r.sourceBits.resize(static_cast<size_t>(r.source.stride) * r.source.height);
        for (int y = y0; y < y1; ++y)
            std::memcpy(r.sourceBits.data() + static_cast<size_t>(y - y0) * r.source.stride, source->Row(y),
                        static_cast<size_t>(r.source.stride));
        // More than 256 colours would make ReadRecord refuse the record.
        if (source->colours && source->colourCount > 0)
            r.sourceColours.assign(source->colours, source->colours + std::min(source->colourCount, 256));
        // The first kept row is now row 0, so an srcY of 20 becomes 0 and the same pixels are
        // read. BindSource has to come last, once both vectors have their final size.
        r.blit.srcY = 0;
        r.BindSource();
    }

private:
    // Every recorded primitive starts here, with its type and a copy of the drawing state at that
    // moment; the caller fills in the rest.
    Record& Add(RecordType type, const DrawState& state)
    {
        Record& r = m_records.emplace_back();
        r.type = type;
        r.state = state;
        // The clip region belongs to the caller and may be gone or changed by playback, so its
        // rectangles are copied and the pointer is dropped.
        r.state.clip = nullptr;
        if (state.clipped && state.clip)
            r.clipRects = state.clip->Rects();
        return r;
    }

    DeviceCaps m_caps;
    std::vector<Record> m_records;
};

// Recordings in progress: the metafile context's file name, frame and description.
struct Recording
{
    HDC hdc = nullptr;
    std::string fileName;
    bool hasFrame = false;
    RECT frame{0, 0, 0, 0};
    int dpi = 96;
    SIZE device{0, 0};
    std::string description;
    // Not owned: the device context holds the backend. The pointer may be stale if that context
    // has been deleted, so CloseEnhMetaFile compares it before using it.
    MetafileBackend* backend = nullptr;
};
std::mutex& RecordingsLock()
{
    static std::mutex lock;
    return lock;
}
// Shared by all threads, so RecordingsLock must be held while the list is used. CreateEnhMetaFile
// adds an entry and CloseEnhMetaFile takes it out.
std::vector<Recording>& Recordings()
{
    static std::vector<Recording> list;
    return list;
}

// ---- bytes ----

class Writer
{
public:
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v)
    {
        // The lowest byte goes first whatever the machine's own order: 0x01020304 is stored as 04
        // 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v)
    {
        // Stores the bit pattern of the double, low half first, so the value comes back exactly.
        uint64_t u;
        std::memcpy(&u, &v, 8);
        U32(static_cast<uint32_t>(u));
        U32(static_cast<uint32_t>(u >> 32));
    }
    void Raw(const void* p, size_t n)
    {
        // An empty vector may give a null pointer, which must not enter pointer arithmetic or the
        // insert.
        if (n == 0)
            return;
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Rect(const RECT& r)
    {
        I32(r.left);
        I32(r.top);
        I32(r.right);
        I32(r.bottom);
    }
    // Overwrites four bytes that have already been written, for sizes that are known only once
    // what follows has been produced. It does not extend the buffer, so a placeholder must have
    // been written at that place.
    void Put(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Every read is checked against what remains; the first failure sticks.
class Reader
{
public:
    // Reads from the caller's memory without copying it, so that memory must outlive the reader.
    Reader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool ok = true;
    size_t Remaining() const { return m_n - m_pos; }
    size_t Position() const { return m_pos; }
    // Tests for n more bytes without moving on. Comparing with the remainder, instead of adding n
    // to the position, cannot overflow for a huge n. After a failure the read methods return zero
    // or their lowest allowed value, so a caller may read several fields and test ok once.
    bool Need(size_t n)
    {
        if (!ok || n > Remaining())
            ok = false;
        return ok;
    }
    uint8_t U8() { return Need(1) ? m_p[m_pos++] : 0; }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_p[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A coordinate; out of range fails.
    int32_t Coord()
    {
        const int32_t v = I32();
        if (v < -kMaxCoordinate || v > kMaxCoordinate)
            ok = false;
        return ok ? v : 0;
    }
    // On failure the lowest allowed value is returned, so what the caller gets stays inside the
    // range, such as a pattern side of at least 1.
    int32_t Ranged(int32_t lo, int32_t hi)
    {
        const int32_t v = I32();
        if (v < lo || v > hi)
            ok = false;
        return ok ? v : lo;
    }
    double F64()
    {
        const uint64_t lo = U32();
        const uint64_t hi = U32();
        const uint64_t u = lo | (hi << 32);
        double v;
        std::memcpy(&v, &u, 8);
        // Infinities and NaN must be refused by name, as a comparison with NaN is false and would
        // let it through the limit test.
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
            ok = false;
        return ok ? v : 0;
    }
    RECT Rect()
    {
        RECT r;
        r.left = Coord();
        r.top = Coord();
        r.right = Coord();
        r.bottom = Coord();
        return r;
    }
    bool Raw(void* out, size_t n)
    {
        if (!Need(n))
            return false;
        // Nothing to copy counts as success, and out may then be null, as it can be for an empty
        // vector.
        if (n == 0)
            return true;
        std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Need(n))
            return false;
        m_pos += n;
        return true;
    }
    // A count of items of at least itemSize bytes each, bounded by what remains.
    uint32_t Count(size_t itemSize)
    {
        // Dividing avoids the overflow that n * itemSize could have. With 100 bytes left and 16
        // bytes an item, 6 passes and 7 fails, so a caller can reserve space for the count without
        // trusting the file.
        const uint32_t n = U32();
        if (ok && itemSize > 0 && n > Remaining() / itemSize)
            ok = false;
        return ok ? n : 0;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

// The order of fields here is the file format, and ReadBrush must follow it step by step.
void WriteBrush(Writer& w, const DeviceBrush& b)
{
    w.U32(b.style);
    w.U32(b.color);
    w.I32(b.hatch);
    w.U8(b.pattern ? 1 : 0);
    if (b.pattern)
    {
        w.I32(b.pattern->width);
        w.I32(b.pattern->height);
        w.U8(b.pattern->mono ? 1 : 0);
        // No pixel count is written. The reader takes width * height, so the pattern must hold
        // exactly that many pixels.
        for (uint32_t p : b.pattern->pixels)
            w.U32(p);
    }
}

DeviceBrush ReadBrush(Reader& r)
{
    DeviceBrush b;
    b.style = r.U32();
    if (b.style != BS_SOLID && b.style != BS_NULL && b.style != BS_HATCHED && b.style != BS_PATTERN)
        r.ok = false;
    // The top byte is cleared, which leaves a plain RGB colour in COLORREF form.
    b.color = r.U32() & 0x00FFFFFF;
    // Checked whatever the style, so even a solid brush needs a hatch value inside the range to be
    // read back.
    b.hatch = r.Ranged(HS_HORIZONTAL, HS_DIAGCROSS);
    // The flag decides whether pattern data follows, not the style. A pattern brush without a
    // pattern is refused, while another style may carry one.
    if (r.U8())
    {
        auto pattern = std::make_shared<Pattern>();
        pattern->width = r.Ranged(1, kMaxPatternSide);
        pattern->height = r.Ranged(1, kMaxPatternSide);
        pattern->mono = r.U8() != 0;
        const size_t n = static_cast<size_t>(pattern->width) * static_cast<size_t>(pattern->height);
        // The bytes are known to be there before the memory is taken. At most 256 * 256 pixels of
        // 4 bytes are asked for, which is 262144 bytes.
        if (r.ok && r.Need(n * 4))
        {
            pattern->pixels.resize(n);
            for (uint32_t& p : pattern->pixels)
                p = r.U32() & 0x00FFFFFF;
        }
        b.pattern = pattern;
    }
    else if (b.style == BS_PATTERN)
        r.ok = false;
    return b;
}

// Writes the state that starts every record's body, in the order ReadState expects. The clip goes
// out as the record's rectangles, because the pointer in the state means nothing outside the
// recording call.
void WriteState(Writer& w, const Record& rec)
{
    const DrawState& s = rec.state;
    w.I32(s.pen.style);
    w.I32(s.pen.width);
    w.U32(s.pen.color);
    w.I32(s.pen.endCap);
    w.I32(s.pen.join);
    w.U8(s.pen.geometric ? 1 : 0);
    WriteBrush(w, s.pen.brush);
    WriteBrush(w, s.brush);
    w.U32(s.textColor);
    w.U32(s.bkColor);
    w.I32(s.bkMode);
    w.I32(s.rop2);
    w.I32(s.polyFillMode);
    w.I32(s.stretchMode);
    w.I32(s.brushOrigin.x);
    w.I32(s.brushOrigin.y);
    w.U8(s.clipped ? 1 : 0);
    // The rectangles and their count are present only when the flag before them is set; the reader
    // branches on the same flag.
    if (s.clipped)
    {
        w.U32(static_cast<uint32_t>(rec.clipRects.size()));
        for (const RECT& c : rec.clipRects)
            w.Rect(c);
    }
}

// Fills the state and clip rectangles, and reports trouble only through r.ok, which ReadRecord
// tests at its end.
void ReadState(Reader& r, Record& rec)
{
    DrawState& s = rec.state;
    s.pen.style = r.Ranged(PS_SOLID, PS_ALTERNATE);
    s.pen.width = r.Ranged(0, kMaxPenWidth);
    s.pen.color = r.U32() & 0x00FFFFFF;
    s.pen.endCap = r.I32();
    // The cap and join values are separate bit patterns with gaps between them, so a range check
    // would let values through that name no style.
    if (s.pen.endCap != PS_ENDCAP_ROUND && s.pen.endCap != PS_ENDCAP_SQUARE && s.pen.endCap != PS_ENDCAP_FLAT)
        r.ok = false;
    s.pen.join = r.I32();
    if (s.pen.join != PS_JOIN_ROUND && s.pen.join != PS_JOIN_BEVEL && s.pen.join != PS_JOIN_MITER)
        r.ok = false;
    s.pen.geometric = r.U8() != 0;
    s.pen.brush = ReadBrush(r);
    s.brush = ReadBrush(r);
    s.textColor = r.U32() & 0x00FFFFFF;
    s.bkColor = r.U32() & 0x00FFFFFF;
    s.bkMode = r.Ranged(TRANSPARENT, OPAQUE);
    s.rop2 = r.Ranged(R2_BLACK, R2_WHITE);
    s.polyFillMode = r.Ranged(ALTERNATE, WINDING);
    s.stretchMode = r.Ranged(BLACKONWHITE, HALFTONE);
    s.brushOrigin.x = r.Coord();
    s.brushOrigin.y = r.Coord();
    s.clipped = r.U8() != 0;
    if (s.clipped)
    {
        // A rectangle takes four values of 4 bytes, so the count is bounded by 16 bytes each.
        const uint32_t n = r.Count(16);
        rec.clipRects.reserve(n);
        for (uint32_t i = 0; i < n && r.ok; ++i)
            rec.clipRects.push_back(r.Rect());
    }
}

void WritePoints(Writer& w, const std::vector<POINT>& points)
{
    w.U32(static_cast<uint32_t>(points.size()));
    for (const POINT& p : points)
    {
        w.I32(p.x);
        w.I32(p.y);
    }
}

std::vector<POINT> ReadPoints(Reader& r)
{
    // Each point is two values of 4 bytes. The loop stops at the first bad coordinate, so a
    // damaged list is not read to its end.
    const uint32_t n = r.Count(8);
    std::vector<POINT> points;
    points.reserve(n);
    for (uint32_t i = 0; i < n && r.ok; ++i)
    {
        POINT p;
        p.x = r.Coord();
        p.y = r.Coord();
        points.push_back(p);
    }
    return points;
}

// A record is its type, the size of its body, and the body: the state followed by fields that
// depend on the type. ReadRecord mirrors each case, so the two switches must change together.
void WriteRecord(Writer& w, const Record& rec)
{
    w.U32(static_cast<uint32_t>(rec.type));
    // An offset is remembered, not a pointer, since the buffer may move as it grows.
    const uint32_t sizeAt = static_cast<uint32_t>(w.bytes.size());
    w.U32(0);
    WriteState(w, rec);
    switch (rec.type)
    {
    case RecordType::Polyline:
    case RecordType::Polygon:
        WritePoints(w, rec.points);
        break;
    case RecordType::Rectangle:
    case RecordType::Ellipse:
        w.Rect(rec.rect);
        break;
    case RecordType::Arc:
        w.Rect(rec.rect);
        WritePoints(w, rec.points);
        break;
    case RecordType::FillRect:
        w.Rect(rec.rect);
        WriteBrush(w, rec.brush);
        w.U32(rec.rop);
        break;
    case RecordType::FillRegion:
        w.U32(static_cast<uint32_t>(rec.rects.size()));
        for (const RECT& r : rec.rects)
            w.Rect(r);
        WriteBrush(w, rec.brush);
        w.U32(rec.rop);
        break;
    case RecordType::Pixel:
        // Only the corner and colour are stored; the reader builds the one-pixel rectangle again.
        w.I32(rec.rect.left);
        w.I32(rec.rect.top);
        w.U32(rec.brush.color);
        break;
    case RecordType::Text:
    {
        const TextRun& t = rec.text;
        w.I32(t.x);
        w.I32(t.y);
        w.U32(t.align);
        w.U32(static_cast<uint32_t>(t.text.size()));
        w.Raw(t.text.data(), t.text.size());
        // The font goes out as its bytes in memory, not field by field like the rest, so the size
        // and layout of LOGFONTA are part of the file format.
        w.Raw(&t.font, sizeof(LOGFONTA));
        w.U8(t.hasClipRect ? 1 : 0);
        // Written even when there is no clip rectangle, so the reader takes it unconditionally.
        // Its coordinates must be in range either way.
        w.Rect(t.clipRect);
        break;
    }
    case RecordType::Blit:
    {
        const BlitSpec& b = rec.blit;
        w.F64(b.x0);
        w.F64(b.y0);
        w.F64(b.x1);
        w.F64(b.y1);
        w.I32(b.srcX);
        w.I32(b.srcY);
        w.I32(b.srcWidth);
        w.I32(b.srcHeight);
        w.U32(b.rop);
        w.U8(static_cast<uint8_t>(b.sampling));
        w.U8(b.alphaBlend ? 1 : 0);
        w.U32(b.sourceBkColor);
        w.U8(rec.hasSource ? 1 : 0);
        if (rec.hasSource)
        {
            const PixelBuffer& s = rec.source;
            w.I32(s.width);
            w.I32(s.height);
            w.I32(s.bitCount);
            w.U32(s.redMask);
            w.U32(s.greenMask);
            w.U32(s.blueMask);
            w.U8(s.alpha ? 1 : 0);
            w.U8(s.gray16 ? 1 : 0);
            w.U32(static_cast<uint32_t>(rec.sourceColours.size()));
            w.Raw(rec.sourceColours.data(), rec.sourceColours.size() * sizeof(RGBQUAD));
            // No byte count precedes the bits: the reader derives it as stride * height, which is
            // how Blit sized the vector.
            w.Raw(rec.sourceBits.data(), rec.sourceBits.size());
        }
        break;
    }
    }
    // The size leaves out the type and the size field itself. If the size field is at 104 and the
    // record ends at 200, the body starts at 108 and the size is 200 - 104 - 4 = 92.
    w.Put(sizeAt, static_cast<uint32_t>(w.bytes.size() - sizeAt - 4));
}

// Reads one record and returns false if it is damaged in some way; rec may then be half filled and
// must be thrown away. The outer reader moves past the whole body before the fields are looked at.
bool ReadRecord(Reader& outer, Record& rec)
{
    const uint32_t type = outer.U32();
    const uint32_t size = outer.U32();
    // The size is checked against what remains before a buffer of that size is made.
    if (!outer.ok || type < 1 || type > static_cast<uint32_t>(RecordType::Blit) || !outer.Need(size))
        return false;
    std::vector<uint8_t> body; // the record alone, so it cannot read past its own size
    body.resize(size);
    outer.Raw(body.data(), size);
    Reader r(body.data(), body.size());
    rec.type = static_cast<RecordType>(type);
    ReadState(r, rec);
    switch (rec.type)
    {
    case RecordType::Polyline:
    case RecordType::Polygon:
        rec.points = ReadPoints(r);
        break;
    case RecordType::Rectangle:
    case RecordType::Ellipse:
        rec.rect = r.Rect();
        break;
    case RecordType::Arc:
        rec.rect = r.Rect();
        rec.points = ReadPoints(r);
        // Playback indexes both points without looking at the size, so any other count must be
        // refused here.
        if (rec.points.size() != 2)
            r.ok = false;
        break;
    case RecordType::FillRect:
        rec.rect = r.Rect();
        rec.brush = ReadBrush(r);
        rec.rop = r.U32();
        break;
    case RecordType::FillRegion:
    {
        const uint32_t n = r.Count(16);
        rec.rects.reserve(n);
        for (uint32_t i = 0; i < n && r.ok; ++i)
            rec.rects.push_back(r.Rect());
        rec.brush = ReadBrush(r);
        rec.rop = r.U32();
        break;
    }
    case RecordType::Pixel:
    {
        const int x = r.Coord();
        const int y = r.Coord();
        rec.rect = RECT{x, y, x + 1, y + 1};
        rec.brush.color = r.U32() & 0x00FFFFFF;
        break;
    }
    case RecordType::Text:
    {
        TextRun& t = rec.text;
        t.x = r.Coord();
        t.y = r.Coord();
        // The mask is 31, which also keeps TA_RIGHT and TA_BOTTOM, as their bits are part of
        // TA_CENTER and TA_BASELINE. Other flags are dropped.
        t.align = r.U32() & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
        const uint32_t n = r.U32();
        // An early return, because the resize below would otherwise act on an unchecked length.
        if (n > kMaxText || !r.Need(n))
            return false;
        t.text.resize(n);
        r.Raw(t.text.data(), n);
        r.Raw(&t.font, sizeof(LOGFONTA));
        // The name comes from raw bytes that need not hold a terminator, and code that treats it
        // as a C string would run past the array.
        t.font.lfFaceName[LF_FACESIZE - 1] = 0;
        // Widened first, because the absolute value of the lowest 32-bit number does not fit in 32
        // bits.
        if (std::abs(static_cast<int64_t>(t.font.lfHeight)) > kMaxFontHeight ||
            std::abs(static_cast<int64_t>(t.font.lfWidth)) > kMaxFontHeight)
            r.ok = false;
        t.hasClipRect = r.U8() != 0;
        t.clipRect = r.Rect();
        break;
    }
    case RecordType::Blit:
    {
        BlitSpec& b = rec.blit;
        b.x0 = r.F64();
        b.y0 = r.F64();
        b.x1 = r.F64();
        b.y1 = r.F64();
        b.srcX = r.Ranged(0, kMaxPictureSide);
        b.srcY = r.Ranged(0, kMaxPictureSide);
        b.srcWidth = r.Ranged(1, kMaxPictureSide);
        b.srcHeight = r.Ranged(1, kMaxPictureSide);
        b.rop = r.U32() & 0x00FFFFFFu;
        const uint8_t sampling = r.U8();
        if (sampling > static_cast<uint8_t>(Sampling::Smooth))
            r.ok = false;
        b.sampling = static_cast<Sampling>(sampling);
        b.alphaBlend = r.U8() != 0;
        b.sourceBkColor = r.U32() & 0x00FFFFFF;
        rec.hasSource = r.U8() != 0;
        if (rec.hasSource && r.ok)
        {
            PixelBuffer& s = rec.source;
            s.width = r.Ranged(1, kMaxPictureSide);
            s.height = r.Ranged(1, kMaxPictureSide);
            s.bitCount = r.I32();
            if (s.bitCount != 1 && s.bitCount != 4 && s.bitCount != 8 && s.bitCount != 16 && s.bitCount != 24 &&
                s.bitCount != 32)
                r.ok = false;
            s.redMask = r.U32();
            s.greenMask = r.U32();
            s.blueMask = r.U32();
            s.alpha = r.U8() != 0;
            s.gray16 = r.U8() != 0;
            // The colour count is stored ahead of the colours; it may be 0, and more than 256
            // fails.
            const uint32_t colours = r.Count(sizeof(RGBQUAD));
            if (colours > 256)
                r.ok = false;
            // Everything below takes memory or does arithmetic with these fields, so a failure so
            // far must end the read here and cannot wait for the final test.
            if (!r.ok || static_cast<int64_t>(s.width) * s.height > kMaxPicturePixels)
                return false;
            rec.sourceColours.resize(colours);
            r.Raw(rec.sourceColours.data(), colours * sizeof(RGBQUAD));
            s.stride = DibStride(s.width, s.bitCount);
            const size_t n = static_cast<size_t>(s.stride) * static_cast<size_t>(s.height);
            // The bits must be present in full before room is made for them. A width and depth
            // that pass the limits but claim more data than the record holds stop here.
            if (s.stride <= 0 || !r.Need(n))
                return false;
            rec.sourceBits.resize(n);
            r.Raw(rec.sourceBits.data(), n);
            s.bottomUp = false;
            // Must follow both resizes, as it stores the addresses of the vectors' buffers.
            rec.BindSource();
            // The area read must lie inside the stored picture: srcX 10 with srcWidth 20 needs a
            // width of at least 30. Each term is at most 1 << 15, so the sums cannot overflow.
            if (b.srcX + b.srcWidth > s.width || b.srcY + b.srcHeight > s.height)
                r.ok = false;
        }
        break;
    }
    }
    // Leftover bytes fail as well, so a record's size must match its contents exactly.
    return r.ok && r.Remaining() == 0;
}

// Lays out the header and then the records in drawing order. Parse reads the same fields in the
// same order, so a change on one side needs the other.
std::vector<uint8_t> Serialise(const Picture& p)
{
    Writer w;
    w.Raw(kMagic, 4);
    w.U32(kVersion);
    w.U32(0); // total size, set below
    w.U32(static_cast<uint32_t>(p.records.size()));
    w.Rect(p.bounds);
    w.Rect(p.frame);
    w.I32(p.device.cx);
    w.I32(p.device.cy);
    w.I32(p.millimetres.cx);
    w.I32(p.millimetres.cy);
    w.I32(p.dpi);
    w.U32(static_cast<uint32_t>(p.description.size()));
    w.Raw(p.description.data(), p.description.size());
    for (const Record& r : p.records)
        WriteRecord(w, r);
    // The total sits at offset 8, after the magic and the version, and counts the whole file
    // including the header.
    w.Put(8, static_cast<uint32_t>(w.bytes.size()));
    return std::move(w.bytes);
}

// Turns bytes into a picture, or returns null with the reason in the error text. Nothing is kept
// of a file that fails part way.
std::shared_ptr<Picture> Parse(const uint8_t* data, size_t size)
{
    // Sixteen bytes cover the magic, version, total size and record count.
    if (!data || size < 16 || std::memcmp(data, kMagic, 4) != 0)
    {
        Fail("The file is not a metafile of this program.");
        return nullptr;
    }
    if (size > kMaxBytes)
    {
        Fail("The metafile is too large.");
        return nullptr;
    }
    Reader r(data, size);
    r.Skip(4);
    if (r.U32() != kVersion)
    {
        Fail("The metafile was written by a newer version of the program.");
        return nullptr;
    }
    const uint32_t total = r.U32();
    // The stored total must equal the size given, so both a shortened file and one with bytes
    // added are refused before the records are read.
    if (total != size)
    {
        Fail("The metafile is truncated or damaged.");
        return nullptr;
    }
    auto p = std::make_shared<Picture>();
    // Each record needs at least its type and size fields, 8 bytes together, which bounds the
    // count by the length of the data.
    const uint32_t count = r.Count(8);
    p->bounds = r.Rect();
    p->frame = r.Rect();
    p->device.cx = r.Ranged(0, kMaxCoordinate);
    p->device.cy = r.Ranged(0, kMaxCoordinate);
    p->millimetres.cx = r.Ranged(0, kMaxCoordinate);
    p->millimetres.cy = r.Ranged(0, kMaxCoordinate);
    p->dpi = r.Ranged(1, 100000);
    const uint32_t descLength = r.Count(1);
    p->description.resize(descLength);
    r.Raw(p->description.data(), descLength);
    // One test serves the whole header, because a failed read keeps ok false through the reads
    // after it.
    if (!r.ok)
    {
        Fail("The metafile header is damaged.");
        return nullptr;
    }
    p->records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Record rec;
        if (!ReadRecord(r, rec))
        {
            Fail("The metafile holds a damaged record.");
            return nullptr;
        }
        // Moved, not copied, so that a transfer's source pointers go on matching the vectors they
        // point into.
        p->records.push_back(std::move(rec));
    }
    if (r.Remaining() != 0)
    {
        Fail("The metafile holds bytes after its last record.");
        return nullptr;
    }
    // The input is kept as it came, so saving or copying the picture gives back identical bytes
    // without serialising again.
    p->bytes.assign(data, data + size);
    return p;
}

// Each call makes a new object with its own handle, even when the picture is shared, so handles
// are deleted one by one.
HENHMETAFILE Wrap(std::shared_ptr<Picture> picture)
{
    auto o = std::make_shared<MetafileObject>();
    o->picture = std::move(picture);
    return static_cast<HENHMETAFILE>(Register(o));
}

// The returned pointer shares ownership, so the picture stays alive while a caller works with it
// even if the handle is deleted meanwhile.
std::shared_ptr<Picture> PictureOf(HENHMETAFILE handle)
{
    auto o = LookupAs<MetafileObject>(handle, Kind::EnhMetaFile);
    if (!o)
    {
        Fail("The metafile handle is not valid.");
        return nullptr;
    }
    return o->picture;
}

// File names take either separator, as every path of this layer does.
std::string NativeName(const char* name)
{
    return quarnet::win::ToNativePath(CString(name)).str();
}

// A file that cannot be written whole is removed, so no truncated picture is left as if whole.
bool WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string native = NativeName(name.c_str());
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Buffered data may reach the disk only at the close, so the stream is tested after it and not
    // just after the write.
    out.close();
    if (!out)
    {
        // Only a file of our own making is taken back, never a device or another special file.
        std::error_code error;
        if (std::filesystem::is_regular_file(native, error))
            std::filesystem::remove(native, error);
        return false;
    }
    return true;
}

// ---- playback ----

struct Placement
{
    RECT from; // the picture in recording pixels
    RECT to;   // the target in device pixels
    // True when both sizes match. The picture may still be moved, so coordinates go through the
    // mapping in either case.
    bool identity = false;

    int64_t X(int64_t x) const { return Map(x, from.left, from.right, to.left, to.right); }
    int64_t Y(int64_t y) const { return Map(y, from.top, from.bottom, to.top, to.bottom); }
    // Kept as a fraction for transfer edges, where rounding to whole pixels would shift the
    // picture's scale.
    double Xd(double x) const { return to.left + (x - from.left) * (to.right - to.left) / (from.right - from.left); }
    double Yd(double y) const { return to.top + (y - from.top) * (to.bottom - to.top) / (from.bottom - from.top); }
    POINT P(POINT p) const { return POINT{Clamp(X(p.x)), Clamp(Y(p.y))}; }
    RECT R(const RECT& r) const
    {
        return RECT{Clamp(X(r.left)), Clamp(Y(r.top)), Clamp(X(r.right)), Clamp(Y(r.bottom))};
    }
    // Scales a length, so the offsets of the two rectangles play no part. The sign is kept, which
    // the font height relies on. A width of 3 taken from 100 to 200 pixels gives 6.
    int W(int v) const
    {
        return static_cast<int>(
            std::clamp<int64_t>(RoundDiv(static_cast<int64_t>(v) * (to.right - to.left), from.right - from.left),
                                -kMaxCoordinate, kMaxCoordinate));
    }
    int H(int v) const
    {
        return static_cast<int>(
            std::clamp<int64_t>(RoundDiv(static_cast<int64_t>(v) * (to.bottom - to.top), from.bottom - from.top),
                                -kMaxCoordinate, kMaxCoordinate));
    }

    static LONG Clamp(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate)); }
    static int64_t Map(int64_t v, int64_t a0, int64_t a1, int64_t b0, int64_t b1)
    {
        // With equal sizes this is a plain shift. Otherwise the distance from the start is scaled
        // and rounded: 30 in 0 to 100, mapped to 50 to 250, gives 50 + 30 * 200 / 100 = 110. The
        // source range must not be empty, which PlayEnhMetaFile makes sure of.
        if (a1 - a0 == b1 - b0)
            return v - a0 + b0;
        return b0 + RoundDiv((v - a0) * (b1 - b0), a1 - a0);
    }
};

// Draws the records in their recorded order, as later ones may cover earlier ones. Each is mapped
// on copies, because the picture may be shared with other handles and played again.
void Play(const Picture& picture, DCObject& dc, const Placement& at)
{
    Backend& target = *dc.backend;
    const Region& visible = dc.Visible();
    const bool targetClipped = dc.state.clip.has_value();
    for (const Record& rec : picture.records)
    {
        DrawState s = rec.state;
        Region clip;
        if (rec.state.clipped)
        {
            std::vector<RECT> rects = rec.clipRects;
            for (RECT& r : rects)
                r = at.R(r);
            // The recorded clip is cut down by what the target shows, so a picture cannot draw
            // outside the target's own visible area.
            clip = Region::Combine(Region::FromRects(rects.data(), rects.size()), visible, Region::Op::And);
            // Points at a local of this pass of the loop, so the pointer is good only for the
            // drawing call below.
            s.clip = &clip;
        }
        else
            s.clip = &visible;
        // Either the recording or the target may ask for clipping. The clip pointer is set in both
        // cases, even when this ends up false.
        s.clipped = rec.state.clipped || targetClipped;
        // Widths 0 and 1 stay as they are, so thin lines remain thin in an enlarged picture. Wider
        // pens scale with the horizontal factor and do not fall below 1: width 4 at a tenth of the
        // size becomes 1.
        if (s.pen.width > 1)
            s.pen.width = std::clamp(at.W(s.pen.width), 1, kMaxPenWidth);
        // Moves with the drawing so that hatches and patterns keep their place relative to the
        // shapes; the pattern itself is not scaled.
        s.brushOrigin = at.P(s.brushOrigin);
        switch (rec.type)
        {
        case RecordType::Polyline:
        case RecordType::Polygon:
        {
            std::vector<POINT> points = rec.points;
            for (POINT& p : points)
                p = at.P(p);
            if (rec.type == RecordType::Polyline)
                target.Polyline(points, s);
            else
                target.Polygon(points, s);
            break;
        }
        case RecordType::Rectangle:
            target.Rectangle(at.R(rec.rect), s);
            break;
        case RecordType::Ellipse:
            target.Ellipse(at.R(rec.rect), s);
            break;
        case RecordType::Arc:
            target.Arc(at.R(rec.rect), at.P(rec.points[0]), at.P(rec.points[1]), s);
            break;
        case RecordType::FillRect:
            target.FillRect(at.R(rec.rect), rec.brush, rec.rop, s);
            break;
        case RecordType::FillRegion:
        {
            std::vector<RECT> rects = rec.rects;
            for (RECT& r : rects)
                r = at.R(r);
            target.FillRegion(Region::FromRects(rects.data(), rects.size()), rec.brush, rec.rop, s);
            break;
        }
        case RecordType::Pixel:
            // At another size one pixel becomes a filled rectangle, so that neighbouring pixels
            // leave no gaps. At three times the size, with both origins at 0, the pixel at 10
            // covers 30 to 33.
            if (at.identity)
                target.SetPixel(at.P(POINT{rec.rect.left, rec.rect.top}).x, at.P(POINT{rec.rect.left, rec.rect.top}).y,
                                rec.brush.color, s);
            else
            {
                DeviceBrush b;
                b.color = rec.brush.color;
                target.FillRect(at.R(rec.rect), b, PATCOPY, s);
            }
            break;
        case RecordType::Text:
        {
            TextRun t = rec.text;
            const POINT p = at.P(POINT{t.x, t.y});
            t.x = p.x;
            t.y = p.y;
            if (t.font.lfHeight != 0)
            {
                // The sign is kept because a negative height means character height and a positive
                // one cell height. A result of 0 would ask for the default size, so it becomes 1
                // or -1: -12 at a hundredth of the size gives -1.
                const int h = at.H(t.font.lfHeight);
                t.font.lfHeight = h == 0 ? (t.font.lfHeight < 0 ? -1 : 1) : h;
            }
            // A width of 0 lets the font choose its own and has to stay 0; a scaled width is kept
            // from reaching it.
            if (t.font.lfWidth != 0)
                t.font.lfWidth = std::max(1, std::abs(at.W(t.font.lfWidth)));
            if (t.hasClipRect)
                t.clipRect = at.R(t.clipRect);
            target.Text(t, s);
            break;
        }
        case RecordType::Blit:
        {
            BlitSpec b = rec.blit;
            // Only the target corners are mapped. The source rectangle stays in source pixels, and
            // the backend stretches between the two.
            b.x0 = at.Xd(b.x0);
            b.x1 = at.Xd(b.x1);
            b.y0 = at.Yd(b.y0);
            b.y1 = at.Yd(b.y1);
            target.Blit(b, rec.hasSource ? &rec.source : nullptr, s);
            break;
        }
        }
    }
}

} // namespace
} // namespace quarnet::gdi::detail

using namespace quarnet::gdi;
using namespace quarnet::gdi::detail;

// Opens a context whose drawing calls are stored as records. The result goes to CloseEnhMetaFile,
// which builds the picture; null means failure, with the reason in the error text.
HDC CreateEnhMetaFile(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description)
{
    t_error.clear();
    DeviceCaps caps;
    if (reference)
    {
        auto ref = LookupDC(reference);
        if (!ref)
        {
            Fail("The reference device context is not valid.");
            return nullptr;
        }
        // A reference without a backend can give only its resolution; the other capabilities keep
        // their defaults.
        if (ref->backend)
            caps = ref->backend->Caps();
        else
            caps.dpiX = caps.dpiY = ref->dpi;
    }
    Recording rec;
    rec.dpi = caps.dpiX > 0 ? caps.dpiX : 96;
    // Taken before the surface is enlarged below, so the header reports the reference device's
    // size and not the recording surface.
    rec.device = SIZE{caps.width, caps.height};
    if (frame)
    {
        RECT f = *frame;
        if (f.right < f.left)
            std::swap(f.left, f.right);
        if (f.bottom < f.top)
            std::swap(f.top, f.bottom);
        rec.frame = f;
        // A frame without area is treated as none, and CloseEnhMetaFile then derives one from the
        // drawing.
        rec.hasFrame = f.right > f.left && f.bottom > f.top;
        // The drawing surface covers at least the frame.
        caps.width = std::max(caps.width, MulDiv(f.right, caps.dpiX, 2540));
        // The frame is in hundredths of a millimetre, 2540 to the inch: a bottom of 25400 at 96
        // dpi needs 960 pixels.
        caps.height = std::max(caps.height, MulDiv(f.bottom, caps.dpiY, 2540));
    }
    // Drawing is recorded wherever it falls, so the surface reaches well beyond any screen.
    caps.width = std::max(caps.width, kMinSurface);
    caps.height = std::max(caps.height, kMinSurface);
    if (fileName)
    {
        // The file is made now, so an unwritable place is told before anything is drawn.
        rec.fileName = NativeName(fileName);
        // Opening truncates, so an existing file of that name is emptied here, long before the new
        // picture is written at the close.
        if (!std::ofstream(rec.fileName, std::ios::binary | std::ios::trunc))
        {
            t_error = "The metafile could not be written to \"" + rec.fileName + "\".";
            return nullptr;
        }
    }
    if (description)
        rec.description = description;
    auto backend = std::make_unique<MetafileBackend>(caps);
    // Taken before the move, after which the unique pointer is empty and the context owns the
    // backend.
    rec.backend = backend.get();
    rec.hdc = CreateBackendDC(std::move(backend));
    if (!rec.hdc)
    {
        Fail("The metafile could not be created.");
        return nullptr;
    }
    if (auto dc = LookupDC(rec.hdc))
        dc->metafile = true;
    {
        std::lock_guard<std::mutex> lock(RecordingsLock());
        Recordings().push_back(rec);
    }
    return rec.hdc;
}

// Ends a recording: takes it off the list, moves the records out, deletes the context, then
// computes the bounds and header fields, serialises, and writes the file if one was named.
HENHMETAFILE CloseEnhMetaFile(HDC hdc)
{
    t_error.clear();
    Recording rec;
    {
        // Finding and erasing happen under one lock, so two threads closing the same handle cannot
        // both get the recording.
        std::lock_guard<std::mutex> lock(RecordingsLock());
        auto& list = Recordings();
        auto it = std::find_if(list.begin(), list.end(), [&](const Recording& r) { return r.hdc == hdc; });
        if (!hdc || it == list.end())
        {
            Fail("The device context is not recording a metafile.");
            return nullptr;
        }
        rec = *it;
        list.erase(it);
    }
    // A recording context deleted before it was closed has left nothing to close.
    if (GetBackend(hdc) != rec.backend)
    {
        Fail("The device context is not recording a metafile.");
        return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    // Must come before DeleteDC, because the context owns the backend and rec.backend is not to be
    // used after it.
    picture->records = rec.backend->TakeRecords();
    // From here on the context is gone, so a later failure loses the recording and the caller
    // cannot close it again.
    DeleteDC(hdc);

    bool any = false;
    for (const Record& r : picture->records)
        Extend(picture->bounds, any, RecordBounds(r));
    picture->dpi = rec.dpi;
    picture->device = rec.device;
    // The factor 254 / (dpi * 10) is 25.4 / dpi in whole numbers: 1920 pixels at 96 dpi give 508
    // mm.
    picture->millimetres = SIZE{MulDiv(rec.device.cx, 254, rec.dpi * 10), MulDiv(rec.device.cy, 254, rec.dpi * 10)};
    // Without a frame from the caller, the bounds are turned into hundredths of a millimetre. A
    // left edge of 10 at 96 dpi becomes 265, and PlayEnhMetaFile turns that back into 10.
    if (rec.hasFrame)
        picture->frame = rec.frame;
    else
        picture->frame =
            RECT{MulDiv(picture->bounds.left, 2540, rec.dpi), MulDiv(picture->bounds.top, 2540, rec.dpi),
                 MulDiv(picture->bounds.right, 2540, rec.dpi), MulDiv(picture->bounds.bottom, 2540, rec.dpi)};
    picture->description = rec.description;
    // Comes after the other fields are set, since it writes them into the bytes.
    picture->bytes = Serialise(*picture);
    if (picture->bytes.size() > kMaxBytes)
    {
        Fail("The metafile is too large.");
        return nullptr;
    }
    if (!rec.fileName.empty() && !WriteFile(rec.fileName, picture->bytes))
    {
        t_error = "The metafile could not be written to \"" + rec.fileName + "\".";
        return nullptr;
    }
    return Wrap(std::move(picture));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    // The kind is checked first, so a handle to some other object is left registered and gives
    // FALSE.
    if (!LookupAs<MetafileObject>(metafile, Kind::EnhMetaFile))
        return FALSE;
    // Gives up this handle's share of the picture; copies made from it keep theirs.
    return Unregister(metafile) ? TRUE : FALSE;
}

HENHMETAFILE GetEnhMetaFile(LPCSTR fileName)
{
    t_error.clear();
    if (!fileName)
    {
        Fail("No metafile name was given.");
        return nullptr;
    }
    // Only a regular file is read, and the open never waits on a FIFO of that name.
    std::string bytesRead;
    int error = 0;
    if (!quarnet::win::ReadRegularFile(CString(NativeName(fileName).c_str()), kMaxBytes, bytesRead, error))
    {
        if (error == EFBIG)
            Fail("The metafile is too large.");
        else
            t_error = std::string("The metafile \"") + fileName +
                      "\" cannot be opened: " + quarnet::win::RegularFileErrorText(error).GetString() + ".";
        return nullptr;
    }
    const std::vector<uint8_t> bytes(bytesRead.begin(), bytesRead.end());
    // Parse sets its own error text, so a null result needs no further message here.
    auto picture = Parse(bytes.data(), bytes.size());
    return picture ? Wrap(std::move(picture)) : nullptr;
}

// Makes a second handle to the same picture and, when a name is given, writes the bytes to that
// file first. A failed write gives no handle.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, LPCSTR fileName)
{
    t_error.clear();
    auto picture = PictureOf(metafile);
    if (!picture)
        return nullptr;
    if (fileName && !WriteFile(fileName, picture->bytes))
    {
        t_error = std::string("The metafile could not be written to \"") + fileName + "\".";
        return nullptr;
    }
    return Wrap(picture); // pictures never change once made, so copies share them
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, LPBYTE buffer)
{
    auto picture = PictureOf(metafile);
    if (!picture)
        return 0;
    const UINT n = static_cast<UINT>(picture->bytes.size());
    // A null buffer asks for the size needed, so callers usually call twice: once for the size and
    // once for the data.
    if (!buffer)
        return n;
    // Nothing is copied in part: a short buffer is left untouched and the result is 0.
    if (size < n)
    {
        Fail("The buffer is too small for the metafile.");
        return 0;
    }
    std::memcpy(buffer, picture->bytes.data(), n);
    return n;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    t_error.clear();
    // Parse keeps its own copy of the bytes, so the caller may free the data as soon as this
    // returns.
    auto picture = Parse(data, size);
    return picture ? Wrap(std::move(picture)) : nullptr;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header)
{
    auto picture = PictureOf(metafile);
    if (!picture)
        return 0;
    if (!header)
        return sizeof(ENHMETAHEADER);
    // A larger buffer is accepted, but only this structure is filled. A smaller one gives 0 and
    // sets no error text.
    if (size < sizeof(ENHMETAHEADER))
        return 0;
    ENHMETAHEADER h{};
    h.iType = 1;
    h.nSize = sizeof(ENHMETAHEADER);
    h.rclBounds = picture->bounds;
    h.rclFrame = picture->frame;
    h.nBytes = static_cast<DWORD>(picture->bytes.size());
    h.nRecords = static_cast<DWORD>(picture->records.size());
    h.szlDevice = picture->device;
    h.szlMillimeters = picture->millimetres;
    h.nDpi = picture->dpi;
    *header = h;
    return sizeof(ENHMETAHEADER);
}

// Maps the picture's frame onto rect and plays the records through the target's backend. A picture
// or a target without area counts as success with nothing drawn.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect)
{
    t_error.clear();
    auto picture = PictureOf(metafile);
    auto dc = LookupDC(hdc);
    if (!picture || !dc || !dc->backend || !rect)
    {
        // When the metafile handle was at fault PictureOf has already said so, and its message is
        // kept.
        if (picture)
            Fail("The metafile cannot be played into that device context.");
        return FALSE;
    }
    Placement at;
    // The frame in the recording's pixels, else what the drawing covers.
    const RECT& f = picture->frame;
    at.from = RECT{MulDiv(f.left, picture->dpi, 2540), MulDiv(f.top, picture->dpi, 2540),
                   MulDiv(f.right, picture->dpi, 2540), MulDiv(f.bottom, picture->dpi, 2540)};
    // A tiny frame can round to no pixels at all, so the bounds stand in for it. The next test
    // stops a picture that is empty by both measures, which also keeps the mapping from dividing
    // by zero.
    if (at.from.right <= at.from.left || at.from.bottom <= at.from.top)
        at.from = picture->bounds;
    if (at.from.right <= at.from.left || at.from.bottom <= at.from.top)
        return TRUE; // nothing drawn
    const Mapping m = MappingOf(*dc);
    // The rectangle is in the target's logical units, so it goes through that context's mapping to
    // device pixels.
    at.to = NormalisedDeviceRect(m, rect->left, rect->top, rect->right, rect->bottom);
    if (at.to.right <= at.to.left || at.to.bottom <= at.to.top)
        return TRUE;
    // Only the sizes are compared, so a picture that is moved but not scaled still counts.
    at.identity = at.to.right - at.to.left == at.from.right - at.from.left &&
                  at.to.bottom - at.to.top == at.from.bottom - at.from.top;
    Play(*picture, *dc, at);
    return TRUE;
}

HDC CreateMetaFile(LPCSTR fileName)
{
    HDC hdc = CreateEnhMetaFile(nullptr, fileName, nullptr, nullptr);
    // The mark lets CloseMetaFile tell these contexts from those of CreateEnhMetaFile. If the
    // creation failed, nothing is marked and null is returned.
    if (auto dc = LookupDC(hdc))
        dc->plainMetafile = true;
    return hdc;
}

HMETAFILE CloseMetaFile(HDC hdc)
{
    auto dc = LookupDC(hdc);
    if (!dc || !dc->plainMetafile)
    {
        t_error = "The device context is not recording a metafile.";
        return nullptr;
    }
    // Lets go of this reference first, so that it does not keep the context alive while
    // CloseEnhMetaFile deletes it.
    dc.reset();
    // Both handle types stand for the same kind of object here; DeleteMetaFile and PlayMetaFile
    // cast back the same way.
    return reinterpret_cast<HMETAFILE>(CloseEnhMetaFile(hdc));
}

BOOL DeleteMetaFile(HMETAFILE metafile)
{
    return DeleteEnhMetaFile(reinterpret_cast<HENHMETAFILE>(metafile));
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile)
{
    auto picture = PictureOf(reinterpret_cast<HENHMETAFILE>(metafile));
    if (!picture)
        return FALSE;
    // This call takes no rectangle, so the picture's own bounds serve as the target in logical
    // units. With one unit to a pixel, the drawing lands where it was recorded.
    const RECT at = picture->bounds;
    if (at.right <= at.left || at.bottom <= at.top)
        return TRUE; // nothing drawn
    return PlayEnhMetaFile(hdc, reinterpret_cast<HENHMETAFILE>(metafile), &at);
}

// The text belongs to the calling thread and the pointer holds only until that thread's next
// metafile call, so a caller that needs it longer must copy it.
const char* quarnet::gdi::GetMetafileError()
{
    return t_error.c_str();
}
