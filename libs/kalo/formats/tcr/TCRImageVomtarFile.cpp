/*
 * Reads and writes the payloads of the Vomtar TC2 segments, recognises the files by platform and
 * first pixel header, and turns the calibration sections into a temperature transformer.
 * CreateSegment gives the container the object for a segment type, and that object's Read and
 * Write must walk the same fields in the same order, because GetSize and the byte offsets depend
 * on it. Unknown fields travel through members unchanged so that a rewrite loses nothing. Variable
 * blocks are checked against the bytes available before memory is taken, and their containers are
 * replaced only once the block has been read. The photo can be read but not written.
 */
#include "kalo/formats/tcr/TCRImageVomtarFile.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <climits>

namespace quarnet::tcr
{
namespace
{
// The fixed layouts of the camera description, image description and palette, and the sections
// of the calibration, are read whatever length the directory gives them: only the file bounds
// them.
PayloadReader FileBounded(ITCRSegmentFile& file, int type)
{
    CFile& f = file.GetFile();
    const uint64_t length = f.GetLength();
    const uint64_t position = f.GetPosition();
    // A position at or past the end leaves 0 bytes; the plain subtraction would wrap to a huge
    // length.
    const uint64_t rest = position < length ? length - position : 0;
    return PayloadReader(file, static_cast<uint32_t>(std::min<uint64_t>(rest, UINT32_MAX)), type);
}

// A 64-bit value swapped as a whole.
uint64_t ReadU64(PayloadReader& in)
{
    uint8_t b[8];
    in.Bytes(b, sizeof b);
    return LoadU64(b, in.BigEndian());
}

// Each half is written by U32 in the file's byte order, so only the order of the halves is chosen
// here. 0x0102030405060708 goes out as 0x01020304 then 0x05060708 in a big-endian file, and the
// other way round in a little-endian one.
void WriteU64(PayloadWriter& out, uint64_t value, bool bigEndian)
{
    const auto hi = static_cast<uint32_t>(value >> 32);
    const auto lo = static_cast<uint32_t>(value);
    out.U32(bigEndian ? hi : lo);
    out.U32(bigEndian ? lo : hi);
}

// Checks that a block of count bytes is inside the declared payload and the file before anything
// is allocated for it.
void RequireBlock(PayloadReader& in, uint64_t count)
{
    // Both limits count: the declared length may run past the end of the file, and the file may go
    // on after the payload.
    if (count > in.Remaining() || count > in.FileRemaining())
        in.Fail();
}
} // namespace

// ---- type 3 ----

void CDataSegmentVomtarCameraInfo::Read(ITCRSegmentFile& file, uint32_t)
{
    PayloadReader in = FileBounded(file, GetType());
    m_field0 = in.U16();
    m_field2 = ReadU64(in);
    for (uint32_t& field : m_fields)
        field = in.U32();
    // The true flag keeps the texts big-endian whatever the file's order; Write passes the same
    // flag.
    for (CString& text : m_texts)
        text = in.NulText(true);
}

uint32_t CDataSegmentVomtarCameraInfo::GetSize()
{
    uint64_t units = 0;
    for (const CString& text : m_texts)
        units += ToUtf16(text).size();
    // 30 is 2 + 8 + 12 bytes of fields plus a 2-byte terminator for each of the four texts. Texts
    // of 5, 3, 0 and 0 units give 30 + 16 = 46.
    return static_cast<uint32_t>(std::min<uint64_t>(30 + 2 * units, UINT32_MAX));
}

void CDataSegmentVomtarCameraInfo::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U16(m_field0);
    WriteU64(out, m_field2, writer.IsBigEndian() != 0);
    for (uint32_t field : m_fields)
        out.U32(field);
    for (const CString& text : m_texts)
        out.NulText(text, true);
}

// ---- type 22 ----

CDataSegmentControlImage640x480::CDataSegmentControlImage640x480() = default;
CDataSegmentControlImage640x480::~CDataSegmentControlImage640x480() = default;

void CDataSegmentControlImage640x480::ReadHeaderFields(PayloadReader& in)
{
    if (in.Length() < 12)
        in.Fail();
    for (uint16_t& field : m_header)
        field = in.U16();
    // Word 3 must be 16, the bits per pixel. The fixed size matters because Read copies
    // kPixelBytes without consulting the header's dimensions again.
    if (GetPhotoWidth() != kWidth || GetPhotoHeight() != kHeight || m_header[3] != 16)
        in.Fail();
}

void CDataSegmentControlImage640x480::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentControlImage640x480::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    auto bitmap = std::make_unique<CDIBWrapper>(kWidth, kHeight);
    const uint32_t gap = m_header[5];
    // Word 5 is the number of bytes between header and pixels. The sum is made in 64 bits so that
    // it cannot wrap; with no gap the payload needs at least 12 + 614400 = 614412 bytes.
    if (uint64_t{length} < 12 + uint64_t{gap} + kPixelBytes)
        in.Fail();
    // 1280 is a multiple of 4, so the bitmap's rows carry no padding and the same stride serves
    // source and target.
    constexpr uint32_t stride = kWidth * 2;
    if (bitmap->IsEmpty() || bitmap->GetBits() == nullptr)
        in.Fail();
    in.Skip(gap);
    RequireBlock(in, kPixelBytes);
    std::vector<uint8_t> pixels(kPixelBytes);
    in.Bytes(pixels.data(), pixels.size());
    const bool big = in.BigEndian();
    BYTE* bits = bitmap->GetBits();
    for (int row = 0; row < kHeight; ++row)
    {
        const uint8_t* source = pixels.data() + static_cast<size_t>(row) * stride;
        // The file's row 0 lands at byte 479 * 1280 = 613120, the last row in memory.
        BYTE* target = bits + static_cast<size_t>(kHeight - 1 - row) * stride; // bottom-up
        // Bitmap pixels are little-endian, so each value is loaded in the file's order and stored
        // with the flag false.
        for (int x = 0; x < kWidth; ++x)
            StoreU16(target + 2 * x, LoadU16(source + 2 * x, big), false);
    }
    m_bitmap = std::move(bitmap);
}

void CDataSegmentControlImage640x480::Write(ITCRSegmentFile&)
{
    AfxThrowNotSupportedException();
}

// Ownership moves to the caller; a second call, or GetBitmap afterwards, gives null until Read
// runs again.
std::unique_ptr<CDIBWrapper> CDataSegmentControlImage640x480::TakeBitmap()
{
    return std::move(m_bitmap);
}

// ---- type 23 ----

void CDataSegmentVomtarPPixelData::ReadHeaderFields(PayloadReader& in)
{
    if (in.Length() < 12)
        in.Fail();
    m_version = in.U16();
    // Height comes before width here, and Write keeps that order.
    m_height = in.U16();
    m_width = in.U16();
    m_field6 = in.U16();
    m_field8 = in.U32();
    if (m_version != 1 || m_width == 0 || m_height == 0)
        in.Fail();
}

void CDataSegmentVomtarPPixelData::ReadHeader(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
}

void CDataSegmentVomtarPPixelData::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    ReadHeaderFields(in);
    // Two 16-bit sizes can ask for 65535 * 65535 * 2 bytes, more than 32 bits hold, so the count
    // is 64-bit and is checked before either vector is allocated.
    const uint64_t count = uint64_t{m_width} * m_height;
    RequireBlock(in, 2 * count);
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * count));
    in.Bytes(bytes.data(), bytes.size());
    std::vector<uint16_t> values(static_cast<size_t>(count));
    const bool big = in.BigEndian();
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = LoadU16(bytes.data() + 2 * i, big);
    m_values = std::move(values);
}

void CDataSegmentVomtarPPixelData::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U16(m_version);
    out.U16(m_height);
    out.U16(m_width);
    out.U16(m_field6);
    out.U32(m_field8);
    const bool big = writer.IsBigEndian() != 0;
    std::vector<uint8_t> bytes(2 * m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        StoreU16(bytes.data() + 2 * i, m_values[i], big);
    out.Bytes(bytes.data(), bytes.size());
}

// The caller must pass height * width values, row by row, with both sizes fitting 16 bits:
// GetStored indexes by row * width, and Write takes the header from these fields but the pixel
// count from the vector.
void CDataSegmentVomtarPPixelData::SetStored(int height, int width, std::vector<uint16_t> values)
{
    m_version = 1;
    m_height = static_cast<uint16_t>(height);
    m_width = static_cast<uint16_t>(width);
    m_field6 = 0;
    m_field8 = 0;
    m_values = std::move(values);
}

// ---- type 66 ----

void CDataSegmentVomtarSimpleImageInfo::Read(ITCRSegmentFile& file, uint32_t)
{
    PayloadReader in = FileBounded(file, GetType());
    for (uint16_t& field : m_fields0)
        field = in.U16();
    m_field14 = in.U32();
    m_reflected = in.F32();
    m_emissivity = in.F32();
    for (uint32_t& field : m_fields26)
        field = in.U32();
    m_time = ReadU64(in);
    m_field66 = in.U16();
    m_blendSteps = in.U16();
    m_field70 = in.U16();
    // The shifts are signed: a stored 0xFFF6 means -10.
    m_dx = static_cast<int16_t>(in.U16());
    m_dy = static_cast<int16_t>(in.U16());
    for (uint16_t& field : m_fields76)
        field = in.U16();
    // The count sits at byte 82, ahead of two carried bytes, and the trailing values start at byte
    // 86. A count of 3 brings 12 bytes, for a GetSize of 98.
    const uint16_t count = in.U16();
    in.Bytes(m_bytes84, sizeof m_bytes84);
    RequireBlock(in, 4ull * count);
    std::vector<uint8_t> trailing(4u * count);
    in.Bytes(trailing.data(), trailing.size());
    m_trailing = std::move(trailing);
}

void CDataSegmentVomtarSimpleImageInfo::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    for (uint16_t field : m_fields0)
        out.U16(field);
    out.U32(m_field14);
    out.F32(m_reflected);
    out.F32(m_emissivity);
    for (uint32_t field : m_fields26)
        out.U32(field);
    WriteU64(out, m_time, writer.IsBigEndian() != 0);
    out.U16(m_field66);
    out.U16(m_blendSteps);
    out.U16(m_field70);
    out.U16(static_cast<uint16_t>(m_dx));
    out.U16(static_cast<uint16_t>(m_dy));
    for (uint16_t field : m_fields76)
        out.U16(field);
    // The count is derived from the bytes held. Read stores whole groups of four from a 16-bit
    // count, so the division is exact and the result fits.
    out.U16(static_cast<uint16_t>(m_trailing.size() / 4));
    out.Bytes(m_bytes84, sizeof m_bytes84);
    out.Bytes(m_trailing.data(), m_trailing.size());
}

// ---- type 68 ----

void CDataSegmentImageCoefficientsVomtar::Read(ITCRSegmentFile& file, uint32_t length)
{
    // The fields before the section count take 4 + 12 + 16 + 8 = 40 bytes. The directory's length
    // is tested only here; the reader below is bounded by the file.
    if (length < 40)
        ThrowInvalidSegment(file.GetFile(), GetType());
    PayloadReader in = FileBounded(file, GetType());
    m_version = in.U32();
    for (uint32_t& field : m_fields4)
        field = in.U32();
    for (uint16_t& field : m_fields16)
        field = in.U16();
    for (uint32_t& field : m_fields32)
        field = in.U32();
    if (m_version != kVersion)
        in.Fail();
    const uint16_t count = in.U16();
    if (count > kMaxSections)
        in.Fail();
    // A section takes 2 + 2 + 3 * 4 = 16 bytes. A count of 0 passes and leaves no sections.
    RequireBlock(in, 16ull * count);
    std::vector<Section> sections(count);
    for (Section& s : sections)
    {
        s.low = static_cast<int16_t>(in.U16());
        s.high = static_cast<int16_t>(in.U16());
        s.A = in.F32();
        s.B = in.F32();
        s.C = in.F32();
    }
    m_sections = std::move(sections);
}

void CDataSegmentImageCoefficientsVomtar::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    out.U32(m_version);
    for (uint32_t field : m_fields4)
        out.U32(field);
    for (uint16_t field : m_fields16)
        out.U16(field);
    for (uint32_t field : m_fields32)
        out.U32(field);
    out.U16(static_cast<uint16_t>(m_sections.size()));
    for (const Section& s : m_sections)
    {
        out.U16(static_cast<uint16_t>(s.low));
        out.U16(static_cast<uint16_t>(s.high));
        out.F32(s.A);
        out.F32(s.B);
        out.F32(s.C);
    }
}

// ---- type 264 ----

void CDataSegmentVomtarPalette::Read(ITCRSegmentFile& file, uint32_t)
{
    PayloadReader in = FileBounded(file, GetType());
    for (uint16_t& field : m_fields0)
        field = in.U16();
    m_min = in.F32();
    m_max = in.F32();
    for (uint16_t& field : m_fields12)
        field = in.U16();
    for (uint32_t& field : m_fields18)
        field = in.U32();
}

void CDataSegmentVomtarPalette::Write(ITCRSegmentFile& writer)
{
    PayloadWriter out(writer);
    for (uint16_t field : m_fields0)
        out.U16(field);
    out.F32(m_min);
    out.F32(m_max);
    for (uint16_t field : m_fields12)
        out.U16(field);
    for (uint32_t field : m_fields18)
        out.U32(field);
}

// ---- the file ----

SegmentPtr CTCRImageVomtarFile::CreateSegment(int type)
{
    switch (type)
    {
    case kSegVomtarCameraInfo:
        return SegmentPtr(new CDataSegmentVomtarCameraInfo());
    case kSegVomtarPhoto:
        return SegmentPtr(new CDataSegmentControlImage640x480());
    case kSegVomtarPixelData:
        return SegmentPtr(new CDataSegmentVomtarPPixelData());
    case kSegVomtarImageInfo:
        return SegmentPtr(new CDataSegmentVomtarSimpleImageInfo());
    case kSegVomtarCoefficients:
        return SegmentPtr(new CDataSegmentImageCoefficientsVomtar());
    case kSegVomtarPalette:
        return SegmentPtr(new CDataSegmentVomtarPalette());
    default:
        // Other types are left to the base reader.
        return CTCRSegmentFile::CreateSegment(type);
    }
}

void CTCRImageVomtarFile::CheckFamily()
{
    // The reader gives 0 for a number below 2 in a big-endian file (and for the JPEG form).
    const int platform = CTCRSegmentFile::GetPlatform() < 2 ? 1 : CTCRSegmentFile::GetPlatform();
    // The base's platform number is used because the override answers 1 once a check has passed,
    // whatever the container holds.
    if (platform != 1)
        Fail();
    m_width = m_height = 0;
    try
    {
        const SegmentPtr segment = FindSegment(kSegVomtarPixelData);
        // A null segment or one of another class makes the cast null, so the sizes stay 0 and the
        // test below fails the file.
        if (const auto* pixels = dynamic_cast<const CDataSegmentVomtarPPixelData*>(static_cast<IDataSegment*>(segment)))
        {
            m_width = pixels->GetWidth();
            m_height = pixels->GetHeight();
        }
    }
    catch (CException* e)
    {
        // The framework's exception must be deleted by whoever catches it. Zeroing the sizes turns
        // a bad pixel header into the same family error as an absent one.
        e->Delete();
        m_width = m_height = 0;
    }
    if (m_width == 0 || m_height == 0)
        Fail();
    m_checked = true;
}

// ---- the transformer ----

CTCRTempTransformerVomtar::CTCRTempTransformerVomtar(const CDataSegmentImageCoefficientsVomtar& coefficients)
{
    // Another version adds no section and leaves the curve empty.
    if (coefficients.GetVersion() == CDataSegmentImageCoefficientsVomtar::kVersion)
        for (const auto& s : coefficients.GetSections())
        {
            // The bounds are in 1/32 degree: 640 becomes 20 and 3200 becomes 100. Empty or
            // reversed sections are skipped.
            const double low = s.low * 0.03125;
            const double high = s.high * 0.03125;
            if (low < high)
                AddSection(low, high, s.A, s.B, s.C);
        }
    // The range starts inverted, outside the roughly -1024 to 1024 degrees that 16-bit bounds can
    // reach, so the first section replaces both ends. Sections of -20 to 100 and 100 to 350 give
    // -20 to 350; with none the range stays inverted.
    m_rangeLow = 10000;
    m_rangeHigh = -10000;
    for (const Section& s : m_curve)
    {
        m_rangeLow = std::min(m_rangeLow, s.tLow);
        m_rangeHigh = std::max(m_rangeHigh, s.tHigh);
    }
    SetCalibratedRange(m_rangeLow, m_rangeHigh);
}

bool CTCRTempTransformerVomtar::Equals(const CTCRTempTransformerImpl& other) const
{
    // The class is tested first because the base comparison alone does not ask for a Vomtar
    // transformer.
    return dynamic_cast<const CTCRTempTransformerVomtar*>(&other) && CTCRTempTransformerImpl::Equals(other);
}

int64_t CreateVomtarTransformerIndex(const CDataSegmentImageCoefficientsVomtar& coefficients)
{
    // The wrapper owns the Vomtar object, and the counted pointer holds the wrapper during
    // interning.
    CRefcountPtr<CTCRTempTransformer> transformer(
        new CTCRTempTransformer(std::make_unique<CTCRTempTransformerVomtar>(coefficients)));
    return InternTransformer(transformer);
}

} // namespace quarnet::tcr
