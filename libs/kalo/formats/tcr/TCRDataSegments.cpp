/*
 * Turns the payloads of TC2 segments into objects and back. A Read takes its fields in file order
 * through a PayloadReader bounded by the declared length, and the matching Write emits them in the
 * same order, so the two must change together. GetSize has to agree with what Write emits, because
 * an image info stores it in front of each nested payload. The photo and its canvas descriptor are
 * only read. Thermal pixels are held as two byte planes, and their encoded form is cached between
 * GetSize and Write.
 */
#include "kalo/formats/tcr/TCRDataSegments.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRPlaneCodec.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cmath>
#include <cstring>

namespace quarnet::tcr
{
namespace
{
// Sizes are counted in 16-bit units after conversion, so a character outside the basic plane
// counts as two.
uint32_t Units(const CString& text)
{
    return static_cast<uint32_t>(ToUtf16(text).size());
}

// Each counted text has a two-byte count in front, so its length is capped at the largest value
// that fits: a text of 70000 units adds 65535 to the size. The writer has to cut the text at the
// same point for the size to hold.
uint32_t CountedUnits(const CString& text)
{
    const uint32_t units = Units(text);
    return units > 0xFFFF ? 0xFFFF : units;
}

// A temperature of the thermogram's unit in degrees Celsius.
double ToCelsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// Checks that a block of count bytes is both inside the declared payload and in the file, before
// anything is allocated for it.
void RequireBlock(PayloadReader& in, uint64_t count)
{
    if (count > in.Remaining() || count > in.FileRemaining())
        in.Fail();
}
} // namespace

// ---- unrecognized data ----

void CDataSegmentUnrecognizedData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, m_type);
    // The buffer is sized by what the file really holds, so a huge declared length in a short file
    // allocates little. GetSize then reports the bytes kept, not the length once declared.
    const uint64_t available = std::min<uint64_t>(length, in.FileRemaining());
    m_bytes.assign(static_cast<size_t>(available), 0);
    in.Bytes(m_bytes.data(), m_bytes.size());
}

void CDataSegmentUnrecognizedData::Write(ITCRSegmentFile& writer)
{
    PayloadWriter(writer).Bytes(m_bytes.data(), m_bytes.size());
}

// ---- camera info ----

void CDataSegmentCameraInfo::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    m_field0 = in.U16();
    m_time = in.I32();
    for (uint32_t& field : m_fields)
        field = in.U32();
    for (CString& text : m_texts)
        text = in.NulText(false);
}

uint32_t CDataSegmentCameraInfo::GetSize()
{
    uint32_t units = 0;
    for (const CString& text : m_texts)
        units += Units(text);
    // The 26 bytes are 2 + 4 + 3 x 4 for the numbers and a two-byte terminator for each of the
    // four texts. Texts of 5 units each give 26 + 2 x 20 = 66.
    return 26 + 2 * units;
}

void CDataSegmentCameraInfo::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U16(m_field0);
    // The signed time goes out as its bit pattern, and I32 in Read restores a negative one.
    out.U32(static_cast<uint32_t>(m_time));
    for (uint32_t field : m_fields)
        out.U32(field);
    for (const CString& text : m_texts)
        out.NulText(text, false);
}

// ---- pixel data ----

void CDataSegmentYPixelData::ReadHeaderFields(PayloadReader& in)
{
    // The header is four 16-bit fields and one 32-bit field, 12 bytes in all. Read relies on this
    // check when it subtracts 12 from the length.
    if (in.Length() < 12)
        in.Fail();
    m_format = in.U16();
    m_rows = in.U16();
    m_columns = in.U16();
    m_bits = in.U16();
    m_reserved = in.U32();
    // Any whole number of bytes per pixel passes here, so ReadHeader can report depths that Read
    // goes on to refuse.
    if ((m_format != 1 && m_format != 2) || m_rows == 0 || m_columns == 0 || m_bits == 0 || m_bits % 8 != 0)
        in.Fail();
    // The cached encoding belongs to the previous picture; if it stayed valid, Write would put old
    // pixels under the new header.
    m_encoded = false;
}

void CDataSegmentYPixelData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentYPixelData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    if (m_bits != 16)
        in.Fail();
    // Widened before multiplying, since two 16-bit operands are multiplied as int and 65535 x
    // 65535 does not fit one.
    const uint64_t n = static_cast<uint64_t>(m_rows) * m_columns;
    // Format 1 holds a high and a low byte per pixel, interleaved and uncompressed. They are split
    // into the same two planes that format 2 decodes to, so the rest of the class need not know
    // the source format.
    if (m_format == 1)
    {
        RequireBlock(in, 2 * n);
        std::vector<uint8_t> pairs(static_cast<size_t>(2 * n));
        in.Bytes(pairs.data(), pairs.size());
        m_high.resize(static_cast<size_t>(n));
        m_low.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < n; ++i)
        {
            // The high plane carries a bias of 64, and the sum wraps within a byte: 0x01 is held
            // as 65 and 0xFF as 63. Write takes the 64 off again.
            m_high[i] = static_cast<uint8_t>(pairs[2 * i] + 64);
            m_low[i] = pairs[2 * i + 1];
        }
        return;
    }
    // The plane coder predicts the first sample of a row from the second sample of the row
    // above: a single column has none.
    if (m_columns < 2)
        in.Fail();
    const uint64_t body = length - 12u;
    if (body < 8)
        in.Fail();
    // Both sizes are kept in 64 bits, so their sum in the checks below cannot wrap.
    const uint64_t highSize = in.U32();
    uint64_t lowSize = in.U32();
    if (highSize == 0 && lowSize == 0)
        in.Fail();
    // A low size of 0 means that the low plane fills the rest of the body: with a body of 108 and
    // a high size of 60 it gets 108 - 8 - 60 = 40 bytes.
    if (lowSize == 0 && highSize + 8 < body)
        lowSize = body - 8 - highSize;
    // Only too little data is refused. Surplus bytes are allowed, which the four zeros that Write
    // appends depend on.
    if (body < highSize + lowSize + 8)
        in.Fail();
    // Every sample takes at least one bit, so planes larger than their codes could hold are
    // refused before they are allocated.
    if (MinimumEncodedSize(n) > highSize + lowSize)
        in.Fail();
    RequireBlock(in, highSize + lowSize);
    std::vector<uint8_t> encodedHigh(static_cast<size_t>(highSize));
    std::vector<uint8_t> encodedLow(static_cast<size_t>(lowSize));
    in.Bytes(encodedHigh.data(), encodedHigh.size());
    in.Bytes(encodedLow.data(), encodedLow.size());
    m_high.assign(static_cast<size_t>(n), 0);
    m_low.assign(static_cast<size_t>(n), 0);
    DecodePlane(encodedHigh.data(), encodedHigh.size(), m_columns, m_rows, m_high.data());
    DecodePlane(encodedLow.data(), encodedLow.size(), m_columns, m_rows, m_low.data());
}

uint16_t CDataSegmentYPixelData::GetRaw(int row, int column) const
{
    const size_t i = static_cast<size_t>(row) * m_columns + static_cast<size_t>(column);
    // Also covers a segment of which only the header was read: its planes are empty and pixels
    // read as 0. Callers keep the column below GetColumns, because the index is linear and a
    // larger column names a pixel of a later row.
    if (i >= m_high.size() || i >= m_low.size())
        return 0;
    // The bias of 64 in the high plane weighs 16384, and with the 16384 added here the result is
    // the file's signed value plus 32768. The pair 0x01 0x2C (300) is held as 65 and 44 and gives
    // 16640 + 44 + 16384 = 33068. The cast drops the carry for negative values: -32768 is held as
    // 192 and 0 and becomes 0.
    return static_cast<uint16_t>(m_high[i] * 256 + m_low[i] + 16384);
}

// The inverse of GetRaw. It leaves m_format alone, because Write picks the format from the picture
// size.
void CDataSegmentYPixelData::SetRaw(int rows, int columns, const uint16_t* raw)
{
    m_rows = static_cast<uint16_t>(rows);
    m_columns = static_cast<uint16_t>(columns);
    m_bits = 16;
    const size_t n = static_cast<size_t>(m_rows) * m_columns;
    m_high.assign(n, 0);
    m_low.assign(n, 0);
    // Without raw values both planes stay zero, which GetRaw reports as 16384 and not as 0.
    for (size_t i = 0; raw && i < n; ++i)
    {
        // Back to the signed value modulo 65536: 33068 becomes 300, or 0x012C, so the low byte is
        // 44 and the high one 1 + 64 = 65.
        const uint16_t a = static_cast<uint16_t>(raw[i] - 32768);
        m_low[i] = static_cast<uint8_t>(a);
        m_high[i] = static_cast<uint8_t>((a >> 8) + 64);
    }
    m_encoded = false;
}

// Depends on the current size alone, so GetSize and Write agree. A picture of 120 rows by 160
// columns is written plain, one of 160 rows by 120 columns encoded, and a single column plain
// whatever its height.
bool CDataSegmentYPixelData::WritesEncoded() const
{
    return !(m_rows <= 120 && m_columns <= 160) && m_columns >= 2;
}

// Fills the cache at most once per picture, so that GetSize followed by Write does not code the
// planes twice. Code that changes the planes or their dimensions has to clear m_encoded.
void CDataSegmentYPixelData::Encode()
{
    const size_t n = static_cast<size_t>(m_rows) * m_columns;
    // Brings the planes to rows x columns, with zeros for what is missing, as when only the header
    // was read. The coder and the plain branch of Write both count on this size.
    m_high.resize(n, 0);
    m_low.resize(n, 0);
    if (m_encoded)
        return;
    if (WritesEncoded())
    {
        m_encodedHigh = EncodePlane(m_high.data(), m_columns, m_rows);
        m_encodedLow = EncodePlane(m_low.data(), m_columns, m_rows);
    }
    else
    {
        m_encodedHigh.clear();
        m_encodedLow.clear();
    }
    m_encoded = true;
}

uint32_t CDataSegmentYPixelData::GetSize()
{
    Encode();
    // The 16 bytes are the 12-byte header and the four closing zeros; the encoded form adds two
    // 4-byte plane sizes, hence 24 below. A 160 x 120 picture takes 2 x 19200 + 16 = 38416 bytes.
    if (!WritesEncoded())
        return static_cast<uint32_t>(2 * m_high.size() + 16);
    return static_cast<uint32_t>(m_encodedHigh.size() + m_encodedLow.size() + 24);
}

void CDataSegmentYPixelData::Write(ITCRSegmentFile& writer)
{
    Encode();
    PayloadWriter out(writer);
    // The format number follows the form written now, so a small picture read as format 2 is saved
    // as format 1.
    const bool encoded = WritesEncoded();
    out.U16(encoded ? 2 : 1);
    out.U16(m_rows);
    out.U16(m_columns);
    out.U16(16);
    out.U32(m_reserved);
    if (encoded)
    {
        out.U32(static_cast<uint32_t>(m_encodedHigh.size()));
        out.U32(static_cast<uint32_t>(m_encodedLow.size()));
        out.Bytes(m_encodedHigh.data(), m_encodedHigh.size());
        out.Bytes(m_encodedLow.data(), m_encodedLow.size());
    }
    else
    {
        std::vector<uint8_t> pairs(2 * m_high.size());
        for (size_t i = 0; i < m_high.size(); ++i)
        {
            pairs[2 * i] = static_cast<uint8_t>(m_high[i] - 64);
            pairs[2 * i + 1] = m_low[i];
        }
        out.Bytes(pairs.data(), pairs.size());
    }
    // Both forms end with four zero bytes, which GetSize includes.
    const uint8_t zeros[4] = {};
    out.Bytes(zeros, sizeof zeros);
}

// ---- canvas modes ----

CRefcountPtr<CTCRCanvasMode> CTCRCanvasMode::BuiltIn(int imageWidth, int imageHeight, int canvasType)
{
    CRefcountPtr<CTCRCanvasMode> mode(new CTCRCanvasMode());
    mode->m_canvasType = static_cast<uint32_t>(canvasType);
    mode->m_canvasWidth = 1024;
    mode->m_canvasHeight = 768;
    mode->m_areaWidth = static_cast<uint16_t>(imageWidth);
    mode->m_areaHeight = static_cast<uint16_t>(imageHeight);
    struct Row
    {
        int width, type;
        uint16_t canvasWidth, canvasHeight, areaWidth, areaHeight;
        uint8_t builtIn;
    };
    static constexpr Row kTable[] = {{160, 0, 1024, 768, 1020, 765, 0}, {160, 1, 1054, 791, 528, 396, 1},
                                     {160, 2, 378, 283, 320, 240, 1},   {320, 0, 1024, 768, 1020, 765, 0},
                                     {320, 1, 1020, 765, 510, 382, 1},  {320, 2, 378, 283, 320, 240, 1}};
    // A pair that is not in the table, such as width 640 with type 0, keeps the defaults set
    // above: a 1024 x 768 canvas and an area as large as the image. The image height matters only
    // in that case.
    for (const Row& row : kTable)
        if (row.width == imageWidth && row.type == canvasType)
        {
            mode->m_canvasWidth = row.canvasWidth;
            mode->m_canvasHeight = row.canvasHeight;
            mode->m_areaWidth = row.areaWidth;
            mode->m_areaHeight = row.areaHeight;
            mode->m_builtIn = row.builtIn;
        }
    return mode;
}

void CDataSegmentCanvasDescriptor::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    m_modes.clear();
    if (in.U32() != 0 || in.U16() != 0)
        in.Fail();
    m_fields[0] = in.U32();
    m_fields[1] = in.U32();
    for (uint16_t& value : m_values)
        value = in.U16();
    const uint16_t count = in.U16();
    for (uint16_t i = 0; i < count; ++i)
    {
        const int32_t size = in.I32();
        if (size < 0)
            in.Fail();
        // An empty entry keeps its place as a null mode, so users of the list have to test each
        // pointer.
        if (size == 0)
        {
            m_modes.emplace_back();
            continue;
        }
        // The fields read below take 2 + 4 + 2 + 1 + 4 x 2 + 4 x 2 = 25 bytes, which is the
        // minimum size.
        if (static_cast<uint32_t>(size) < CTCRCanvasMode::kMinimumSize)
            in.Fail();
        const uint64_t start = in.Consumed();
        CRefcountPtr<CTCRCanvasMode> mode(new CTCRCanvasMode());
        mode->m_field0 = in.U16();
        if (mode->m_field0 != 0)
            in.Fail();
        mode->m_canvasType = in.U32();
        mode->m_selector = in.U16();
        mode->m_builtIn = in.U8();
        mode->m_canvasWidth = in.U16();
        mode->m_canvasHeight = in.U16();
        mode->m_areaWidth = in.U16();
        mode->m_areaHeight = in.U16();
        for (uint16_t& value : mode->m_tail)
            value = in.U16();
        m_modes.push_back(mode);
        // The entry has to end inside the descriptor. The sum is made in 64 bits, so a large size
        // cannot wrap past the check.
        if (start + static_cast<uint32_t>(size) > length)
            in.Fail();
        // An entry may be longer than the 25 bytes known here; the next one starts after its
        // declared size, not after the last field read.
        in.SeekTo(static_cast<uint32_t>(start + static_cast<uint32_t>(size)));
    }
}

// ---- control image ----

CDataSegmentControlImage::CDataSegmentControlImage() = default;
// Defined here because the header only forward-declares CDIBWrapper, and unique_ptr needs the
// complete type to delete the bitmap.
CDataSegmentControlImage::~CDataSegmentControlImage() = default;

void CDataSegmentControlImage::ReadHeaderFields(PayloadReader& in, ITCRSegmentFile& file)
{
    m_format = in.U16();
    m_blendSteps = in.U16();
    m_field4 = in.U16();
    // The shifts are signed: 0xFFFE is a shift of -2.
    m_dx = static_cast<int16_t>(in.U16());
    m_dy = static_cast<int16_t>(in.U16());
    m_canvasType = in.U16();
    m_height = in.U16();
    m_width = in.U16();
    m_bits = in.U16();
    m_compression = in.U16();
    // A depth of 0 is accepted next to 16, and Read takes two bytes per pixel for both.
    if (m_height < 1 || m_height > 4000 || m_width < 1 || m_width > 5000 || (m_bits != 0 && m_bits != 16))
        in.Fail();
    // Compression 1 gets its own exception, so callers can tell a photo that is not supported from
    // a damaged one.
    if (m_compression == 1)
        AfxThrowNotSupportedException();
    if (m_compression != 0)
        in.Fail();
    m_descriptor = nullptr;
    // Only format 2 has a canvas descriptor in front of the pixels; for other formats
    // GetCanvasMode falls back to the built-in mode.
    if (m_format != 2)
        return;
    const uint32_t size = in.U32();
    if (size > in.Remaining())
        in.Fail();
    const uint64_t start = in.Consumed();
    CRefcountPtr<CDataSegmentCanvasDescriptor> descriptor(new CDataSegmentCanvasDescriptor());
    try
    {
        descriptor->Read(file, size);
        m_descriptor = descriptor;
    }
    catch (CException* e)
    {
        // A descriptor that cannot be read is dropped; the photo is still usable.
        e->Delete();
    }
    // The descriptor was read through a reader of its own and may have stopped early. Going to its
    // declared end puts the file and this reader at the first pixel in either case.
    in.SeekTo(static_cast<uint32_t>(start + size));
}

void CDataSegmentControlImage::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in, file);
}

void CDataSegmentControlImage::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in, file);
    const uint64_t rowBytes = 2ull * m_width;
    const uint64_t bytes = rowBytes * m_height;
    RequireBlock(in, bytes);
    auto bitmap = std::make_unique<CDIBWrapper>(static_cast<int>(m_width), static_cast<int>(m_height));
    // Bitmap rows are padded to four bytes. A width of 640 gives 1280 for both sizes and passes; a
    // width of 641 gives rows of 1282 bytes but a stride of 1284, so odd widths are refused.
    const uint64_t stride = (static_cast<uint64_t>(m_width) * 16 + 31) / 32 * 4;
    // The pixel rows are copied whole: a bitmap row padded beyond the photo's row cannot take them.
    if (bitmap->IsEmpty() || bitmap->GetBits() == nullptr || stride != rowBytes)
        in.Fail();
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    in.Bytes(pixels.data(), pixels.size());
    const bool big = in.BigEndian();
    BYTE* bits = bitmap->GetBits();
    // The file stores the top row first, so in a photo of 480 rows row 0 goes to bitmap row 479.
    // Each pixel is stored little-endian, whatever the byte order of the file.
    for (uint32_t row = 0; row < m_height; ++row)
    {
        const uint8_t* source = pixels.data() + row * rowBytes;
        BYTE* target = bits + (m_height - 1 - row) * stride; // bottom-up
        for (uint32_t x = 0; x < m_width; ++x)
            StoreU16(target + 2 * x, LoadU16(source + 2 * x, big), false);
    }
    // Set only after all pixels are in place, so a failed read does not leave a half-filled bitmap
    // here.
    m_bitmap = std::move(bitmap);
}

void CDataSegmentControlImage::Write(ITCRSegmentFile&)
{
    AfxThrowNotSupportedException();
}

// Passes ownership to the caller; GetBitmap returns null from then on.
std::unique_ptr<CDIBWrapper> CDataSegmentControlImage::TakeBitmap()
{
    return std::move(m_bitmap);
}

// The result is never null: null entries are skipped, and without a match a new built-in mode is
// made.
CRefcountPtr<CTCRCanvasMode> CDataSegmentControlImage::GetCanvasMode(int imageWidth, int imageHeight) const
{
    if (m_descriptor)
        for (const auto& mode : m_descriptor->GetModes())
            if (mode && mode->m_canvasType == m_canvasType && mode->m_selector == 0)
                return mode;
    return CTCRCanvasMode::BuiltIn(imageWidth, imageHeight, m_canvasType);
}

// ---- palette ----

void CDataSegmentPalette::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    if (length < 13)
        in.Fail();
    m_byte0 = in.U8();
    m_min = in.F32();
    m_max = in.F32();
    m_field9 = in.U16();
    m_field11 = in.U16();
    // The short form ends after 13 bytes, and a payload of 13 to 21 bytes gets the defaults below.
    // Write emits the full 22 bytes, so a short palette grows when it is saved.
    if (length >= 22)
    {
        m_byte13 = in.U8();
        m_field14 = in.U32();
        m_field18 = in.U32();
    }
    else
    {
        m_byte13 = 1;
        m_field14 = 0;
        m_field18 = 0;
    }
}

void CDataSegmentPalette::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U8(m_byte0);
    out.F32(m_min);
    out.F32(m_max);
    out.U16(m_field9);
    out.U16(m_field11);
    out.U8(m_byte13);
    out.U32(m_field14);
    out.U32(m_field18);
}

// ---- image info ----

namespace
{
// Nested segments are made by the file's own factory, so an image info may claim to hold another
// one; real files nest one level (the palette). A depth limit keeps a crafted chain of image
// infos from exhausting the stack.
constexpr int kMaxNesting = 8;
// Counted per thread, so files loaded at the same time do not use up each other's depth.
thread_local int t_nesting = 0;

// Ties the count to the scope of Read, so an exception from a nested segment lowers it too. The
// constructor fails before it counts, and as no destructor runs then, the count stays balanced.
class NestingGuard
{
public:
    explicit NestingGuard(PayloadReader& in)
    {
        if (t_nesting >= kMaxNesting)
            in.Fail();
        ++t_nesting;
    }
    ~NestingGuard() { --t_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};
} // namespace

void CDataSegmentImageInfo::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    // The fixed part is 4 x 4 + 4 + 11 + 3 x 2 + 4 = 41 bytes, up to the first nested entry.
    if (length < 41)
        in.Fail();
    NestingGuard nesting(in);
    m_ambient = in.F32();
    m_emissivity = in.F32();
    m_rangeMin = in.F32();
    m_rangeMax = in.F32();
    m_field16 = in.U32();
    in.Bytes(m_bytes20, sizeof m_bytes20);
    m_field31 = in.U16();
    m_field33 = in.U16();
    const uint16_t count = in.U16();
    m_field37 = in.U32();
    if (count < 1 || count > 999)
        ThrowInvalidImage(file.GetFile());
    m_nested.clear();
    m_palette = nullptr;
    for (uint16_t i = 0; i < count; ++i)
    {
        uint8_t entry[4];
        if (in.Remaining() < 4 || file.GetFile().Read(entry, 4) != 4)
            ThrowInvalidImage(file.GetFile());
        // The entry header was read straight from the file, so the reader has to be told about
        // those four bytes; otherwise Remaining would be too large from here on.
        in.Advance(4);
        const bool big = in.BigEndian();
        const uint16_t type = LoadU16(entry, big);
        const uint16_t size = LoadU16(entry + 2, big);
        if (type == 0 || size == 0)
        {
            in.Advance(size);
            continue;
        }
        SegmentPtr nested = file.CreateSegment(type);
        if (!nested)
            ThrowInvalidSegment(file.GetFile(), type);
        nested->Read(file, size);
        // The nested segment used a reader of its own, so its bytes are booked here by the
        // declared size.
        in.Advance(size);
        m_nested.push_back(nested);
        // The first palette wins; later ones stay in the list and are written back. m_palette and
        // the list share one object, so a range set through GetPalette reaches the file when the
        // list is written.
        if (!m_palette)
            m_palette = dynamic_cast<CDataSegmentPalette*>(static_cast<IDataSegment*>(nested));
    }
    if (!m_palette)
        ThrowInvalidImage(file.GetFile());
    // The three closing bytes are optional on reading, but Write emits them, with these defaults
    // if the file had none.
    if (in.Remaining() >= 3)
    {
        m_trailing16 = in.U16();
        m_trailing8 = in.U8();
    }
    else
    {
        m_trailing16 = 0xFFFF;
        m_trailing8 = 0;
    }
}

uint32_t CDataSegmentImageInfo::GetSize()
{
    // The fixed 41 bytes and the three closing ones, then four bytes of type and size for each
    // nested segment. With one palette of 22 bytes the total is 44 + 26 = 70.
    uint64_t size = 44;
    for (const SegmentPtr& nested : m_nested)
        size += nested->GetSize() + 4ull;
    return static_cast<uint32_t>(size);
}

void CDataSegmentImageInfo::Write(ITCRSegmentFile& writer)
{
    // Type and size are stored in 16 bits each. Checking all segments before the first byte goes
    // out means that a refusal leaves no partial payload behind.
    for (const SegmentPtr& nested : m_nested)
        if (nested->GetType() < 0 || nested->GetType() > 0xFFFF || nested->GetSize() > 0xFFFF)
            ThrowInvalidSegment(writer.GetFile(), GetType());
    PayloadWriter out(writer);
    out.F32(m_ambient);
    out.F32(m_emissivity);
    out.F32(m_rangeMin);
    out.F32(m_rangeMax);
    out.U32(m_field16);
    out.Bytes(m_bytes20, sizeof m_bytes20);
    out.U16(m_field31);
    out.U16(m_field33);
    out.U16(static_cast<uint16_t>(m_nested.size()));
    out.U32(m_field37);
    for (const SegmentPtr& nested : m_nested)
    {
        out.U16(static_cast<uint16_t>(nested->GetType()));
        out.U16(static_cast<uint16_t>(nested->GetSize()));
        nested->Write(writer);
    }
    out.U16(m_trailing16);
    out.U8(m_trailing8);
}

// ---- coefficients ----

void CDataSegmentImageCoefficients::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    if (length < 8)
        in.Fail();
    m_kind = in.U32();
    const int32_t count = in.I32();
    // The product is made in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass. Bytes after the last value are tolerated but not kept.
    if (count < 0 || 8 + 4ull * static_cast<uint32_t>(count) > length)
        in.Fail();
    RequireBlock(in, 4ull * static_cast<uint32_t>(count));
    m_values.assign(static_cast<size_t>(count), 0.0f);
    for (float& value : m_values)
    {
        value = in.F32();
        // NaN is replaced at once, so calculations never meet it and a save writes 0 in its place.
        // Infinities pass unchanged.
        if (std::isnan(value))
            value = 0.0f;
    }
}

void CDataSegmentImageCoefficients::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U32(m_kind);
    out.U32(static_cast<uint32_t>(m_values.size()));
    for (float value : m_values)
        out.F32(value);
}

// ---- colour alarm ----

void CDataSegmentColorAlarm::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    // Nine single bytes and four 4-byte values, the same 25 that GetSize returns.
    if (length < 25)
        in.Fail();
    m_byte0 = in.U8();
    m_on = in.U8();
    m_flag1 = in.U8();
    in.Bytes(m_bytes3, sizeof m_bytes3);
    m_flag3 = in.U8();
    m_byte6 = in.U8();
    m_flag2 = in.U8();
    m_byte8 = in.U8();
    m_lower = in.F32();
    m_field13 = in.U32();
    m_upper = in.F32();
    m_field21 = in.U32();
}

void CDataSegmentColorAlarm::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U8(m_byte0);
    out.U8(m_on);
    out.U8(m_flag1);
    out.Bytes(m_bytes3, sizeof m_bytes3);
    out.U8(m_flag3);
    out.U8(m_byte6);
    out.U8(m_flag2);
    out.U8(m_byte8);
    out.F32(m_lower);
    out.U32(m_field13);
    out.F32(m_upper);
    out.U32(m_field21);
}

// ---- text ----

void CDataSegmentText::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    m_name = in.CountedText();
    m_value = in.CountedText();
}

uint32_t CDataSegmentText::GetSize()
{
    // The 4 is the two-byte count of each text: a name and a value of 2 units each take 2 x 4 + 4
    // = 12 bytes.
    return 2 * (CountedUnits(m_name) + CountedUnits(m_value)) + 4;
}

void CDataSegmentText::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.CountedText(m_name);
    out.CountedText(m_value);
}

// ---- text annotations ----

void CDataSegmentTextAnnotations::Read(ITCRSegmentFile& file, uint32_t length)
{
    // The payload is read twice: first as raw bytes, which the inherited Write puts back, then
    // from the same start into entries. The entries serve readers only, and changing them would
    // not change a saved file.
    const ULONGLONG start = file.GetFile().GetPosition();
    CDataSegmentUnrecognizedData::Read(file, length);
    file.GetFile().Seek(static_cast<LONGLONG>(start), CFile::begin);
    PayloadReader in(file, length, GetType());
    m_entries.clear();
    const uint16_t count = in.U16();
    for (uint16_t i = 0; i < count; ++i)
    {
        Entry entry;
        entry.name = in.CountedText();
        // Two further texts follow the name, and two follow each value below. They are read only
        // to reach the next field and survive in the raw bytes.
        in.CountedText();
        in.CountedText();
        const uint16_t values = in.U16();
        const uint16_t kind = in.U16();
        entry.kind = kind == 1 ? 2 : kind == 10000 ? 1 : 0;
        for (uint16_t j = 0; j < values; ++j)
        {
            entry.values.push_back(in.CountedText());
            in.CountedText();
            in.CountedText();
        }
        m_entries.push_back(std::move(entry));
    }
}

// Text given through SetText counts as content even when there are no entries.
BOOL CDataSegmentTextAnnotations::IsEmpty()
{
    return m_entries.empty() && m_source.IsEmpty() ? TRUE : FALSE;
}

BOOL CDataSegmentTextAnnotations::GetItem(size_t index, CString* name, int* kind)
{
    if (index >= m_entries.size())
        return FALSE;
    if (name)
        *name = m_entries[index].name;
    if (kind)
        *kind = m_entries[index].kind;
    return TRUE;
}

BOOL CDataSegmentTextAnnotations::GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind)
{
    if (index >= m_entries.size() || valueIndex >= m_entries[index].values.size())
        return FALSE;
    if (value)
        *value = m_entries[index].values[valueIndex];
    // Values report kind 1 whatever the kind of their entry, which GetItem returns.
    if (kind)
        *kind = 1;
    return TRUE;
}

// ---- extension ----

namespace
{
// The 46-byte record of an extension; the range doubles are little-endian in every file.
void StoreExtension(const CDataSegmentZVKExtension& e, uint8_t* b, bool big)
{
    // Splits the double into two 32-bit words and puts the high word first for big-endian: 1.0
    // then begins with the bytes 3F F0. The flag is a parameter because the range fields pass
    // false whatever the order of the file.
    auto storeF64 = [](uint8_t* p, double v, bool bigEndian)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        StoreU32(p + (bigEndian ? 4 : 0), static_cast<uint32_t>(bits), bigEndian);
        StoreU32(p + (bigEndian ? 0 : 4), static_cast<uint32_t>(bits >> 32), bigEndian);
    };
    StoreU16(b, e.m_version, big);
    StoreU32(b + 2, e.m_noEnlargement, big);
    StoreF32(b + 6, e.m_ambient, big);
    StoreF32(b + 10, e.m_emissivity, big);
    storeF64(b + 14, e.m_date, big);
    storeF64(b + 22, e.m_rangeMin, false);
    storeF64(b + 30, e.m_rangeMax, false);
    storeF64(b + 38, e.m_transmission, big);
}
} // namespace

void CDataSegmentZVKExtension::Parse(const uint8_t* bytes, size_t count, bool big)
{
    uint8_t record[kSize];
    // The record starts out with the current values and the payload is laid over it, so fields
    // beyond a short payload keep what they had. With 14 bytes the date, range and transmission
    // stay as they were. Storing and loading have to use the same byte order for this to work.
    StoreExtension(*this, record, big);
    std::memcpy(record, bytes, std::min<size_t>(count, kSize));
    m_version = LoadU16(record, big);
    m_noEnlargement = LoadU32(record + 2, big);
    m_ambient = LoadF32(record + 6, big);
    m_emissivity = LoadF32(record + 10, big);
    m_date = LoadF64(record + 14, big);
    m_rangeMin = LoadF64(record + 22, false);
    m_rangeMax = LoadF64(record + 30, false);
    m_transmission = LoadF64(record + 38, big);
}

void CDataSegmentZVKExtension::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    uint8_t bytes[kSize];
    // A longer payload is cut to the known record, and Write emits exactly 46 bytes whatever
    // length was read.
    const size_t count = std::min<size_t>(length, kSize);
    in.Bytes(bytes, count);
    Parse(bytes, count, in.BigEndian());
}

void CDataSegmentZVKExtension::Write(ITCRSegmentFile& writer)
{
    uint8_t record[kSize];
    StoreExtension(*this, record, writer.IsBigEndian() != 0);
    PayloadWriter(writer).Bytes(record, sizeof record);
}

// Temperatures are stored in degrees Celsius, whatever unit the thermogram uses. m_noEnlargement
// is left alone, so that each FromThermo can decide on it.
void CDataSegmentZVKExtension::SetFromThermo(const CThermo& thermo)
{
    m_version = 2;
    m_ambient = static_cast<float>(ToCelsius(thermo.m_ambient));
    m_emissivity = static_cast<float>(thermo.m_emissivity);
    m_date = thermo.m_dateTime;
    m_rangeMin = ToCelsius(thermo.m_currentMin);
    m_rangeMax = ToCelsius(thermo.m_currentMax);
    m_transmission = thermo.m_transmission;
}

CRefcountPtr<CDataSegmentZVKExtension> CDataSegmentZVKExtension::FromThermo(const CThermo& thermo)
{
    CRefcountPtr<CDataSegmentZVKExtension> segment(new CDataSegmentZVKExtension());
    segment->SetFromThermo(thermo);
    segment->m_noEnlargement = 1;
    return segment;
}

CRefcountPtr<CDataSegmentZVKExtension> CDataSegmentZVKExtension::FromThermo(const CThermo& thermo,
                                                                            const CDataSegmentUnrecognizedData* old)
{
    CRefcountPtr<CDataSegmentZVKExtension> segment(new CDataSegmentZVKExtension());
    // Raw bytes carry no mark of their byte order and are taken as big-endian here.
    if (old)
        segment->Parse(old->GetBytes().data(), old->GetBytes().size(), true);
    // Has to come after Parse: it overwrites every parsed field except the no-enlargement flag.
    segment->SetFromThermo(thermo);
    return segment;
}

} // namespace quarnet::tcr
