/*
 * Reads and writes the SBF image header, the camera's metadata block and the sensor correction
 * tables, and moves their values to and from CThermo. Headers and blocks are kept as raw bytes and
 * read at fixed offsets, after tables of field runs have put them into one byte order.
 * ReadSbfFrame ties the parts together: header, metadata, pixels, correction, then removal of the
 * metadata row. That order matters, since the header step resets flags that the metadata step adds
 * to, and the correction needs the full image height.
 */
#include "kalo/formats/other/SbfFormat.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace quarnet
{

namespace
{

// A run of count adjacent fields of width bytes each, starting at a byte offset: {46, 5, 2} covers
// five 2-byte fields in bytes 46 to 55.
struct FieldRun
{
    uint16_t offset;
    uint16_t count;
    uint8_t width;
};

// Every converted field of the header: runs of equal width. Byte ranges not listed (134-141,
// 268-291, 410-511) are never converted.
constexpr FieldRun kHeaderFields[] = {
    {0, 13, 2},  {26, 1, 4},  {30, 1, 2},  {32, 2, 4},  {40, 1, 2},  {42, 1, 4},  {46, 5, 2},
    {56, 2, 4},  {64, 31, 2}, {126, 2, 4}, {142, 23, 2}, {188, 20, 4}, {292, 4, 2}, {300, 1, 4},
    {304, 1, 2}, {306, 3, 4}, {318, 1, 8}, {326, 1, 4}, {330, 1, 2}, {332, 2, 8}, {348, 1, 4},
    {352, 1, 8}, {360, 8, 4}, {392, 2, 4}, {400, 4, 2}, {408, 1, 2},
};

// Bytes of the metadata block outside these runs keep their place in the field swap; only the word
// swap moves them.
constexpr FieldRun kMetadataFields[] = {
    {68, 14, 4}, {124, 1, 2}, {130, 5, 2}, {352, 30, 4}, {472, 1, 2}, {476, 1, 2},
};

// Reverses each field in place. Doing it twice restores the bytes, so one function serves both
// directions, provided that no two runs overlap.
void SwapRuns(uint8_t* bytes, const FieldRun* runs, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < runs[i].count; ++k)
        {
            uint8_t* p = bytes + runs[i].offset + k * runs[i].width;
            std::reverse(p, p + runs[i].width);
        }
}

// Exchanges the two bytes of each 16-bit word; like SwapRuns, it is its own inverse.
void SwapWords(uint8_t* block)
{
    for (size_t i = 0; i + 1 < kSbfMetadataSize; i += 2)
        std::swap(block[i], block[i + 1]);
}

float F32(const uint8_t* block, size_t offset)
{
    return LoadF32(block + offset, false);
}

uint16_t U16(const uint8_t* block, size_t offset)
{
    return LoadU16(block + offset, false);
}

CString Translated(const char* english)
{
    return TranslateText(CString("00000"), CString(english));
}

// Rounds half up and saturates: 3 * 0.5 becomes 2, and 40000 * 2 becomes 65535. The negated
// comparison sends NaN to 0 along with negative products, so neither reaches the integer cast.
WORD RoundGain(WORD v, float gain)
{
    const double product = static_cast<double>(static_cast<float>(v) * gain);
    if (!(product >= 0))
        return 0;
    const double rounded = std::floor(product + 0.5);
    return rounded >= 65535 ? WORD(65535) : static_cast<WORD>(rounded);
}

} // namespace

namespace SBF
{
// The accessors expect bytes already in the order IsValidSbfHeader leaves them in. They load from
// byte offsets because fields such as the 4-byte one at 42 and the 8-byte one at 318 are not
// aligned.
uint16_t ImageHeader::Marker() const { return LoadU16(bytes, false); }
uint16_t ImageHeader::SensorWidth() const { return LoadU16(bytes + 2, false); }
uint16_t ImageHeader::SensorHeight() const { return LoadU16(bytes + 4, false); }
int16_t ImageHeader::BytesPerPixel() const { return static_cast<int16_t>(LoadU16(bytes + 6, false)); }
uint32_t ImageHeader::FrameCount() const { return LoadU32(bytes + 42, false); }
// The window edges are signed, so a stored 0xFFFF reads as -1 and fails the range checks. Bottom
// and Right are inclusive.
int16_t ImageHeader::Top() const { return static_cast<int16_t>(LoadU16(bytes + 46, false)); }
int16_t ImageHeader::Left() const { return static_cast<int16_t>(LoadU16(bytes + 48, false)); }
int16_t ImageHeader::Bottom() const { return static_cast<int16_t>(LoadU16(bytes + 50, false)); }
int16_t ImageHeader::Right() const { return static_cast<int16_t>(LoadU16(bytes + 52, false)); }
float ImageHeader::FrameRate() const { return LoadF32(bytes + 56, false); }
// For this and the next two offsets, 0 means that the table is absent. SBFNUCTable counts them
// from the file position at which it is constructed.
uint32_t ImageHeader::GainOffset() const { return LoadU32(bytes + 306, false); }
uint32_t ImageHeader::OffsetOffset() const { return LoadU32(bytes + 310, false); }
uint32_t ImageHeader::ReplacementOffset() const { return LoadU32(bytes + 314, false); }
uint64_t ImageHeader::PixelOffset() const { return LoadU64(bytes + 318, false); }
uint64_t ImageHeader::FileTime() const { return LoadU64(bytes + 352, false); }
// Counts 16-bit pixels, not bytes, from the start of the frame's pixels.
uint32_t ImageHeader::EmbeddedIndex() const { return LoadU32(bytes + 392, false); }
bool ImageHeader::HasEmbeddedMetadata() const { return LoadU16(bytes + 408, false) != 0; }
} // namespace SBF

void SwapSbfHeaderBytes(uint8_t* header)
{
    SwapRuns(header, kHeaderFields, std::size(kHeaderFields));
}

// Tests a header and, for marker 0x0000, first converts it in place, so the caller's buffer may
// have changed even when the result is false. The marker still reads 0x0000 after the swap; a
// second call on the same buffer would swap the fields back, so test each buffer once.
bool IsValidSbfHeader(uint8_t* header)
{
    const uint16_t marker = LoadU16(header, false);
    if (marker == 0x0000)
        SwapSbfHeaderBytes(header);
    else if (marker != 0xFFFF)
        return false;
    SBF::ImageHeader h;
    std::memcpy(h.bytes, header, kSbfHeaderSize);
    if (h.BytesPerPixel() != 2)
        return false;
    const int w = h.SensorWidth(), ht = h.SensorHeight();
    if (w == 0 || ht == 0)
        return false;
    // Both edges are inclusive: on a sensor 640 pixels wide, a Right of 639 is accepted and 640 is
    // not.
    if (h.Left() < 0 || h.Left() >= w || h.Right() < h.Left() || h.Right() >= w)
        return false;
    if (h.Top() < 0 || h.Top() >= ht || h.Bottom() < h.Top() || h.Bottom() >= ht)
        return false;
    return true;
}

void SwapSbfMetadataFields(uint8_t* block)
{
    SwapRuns(block, kMetadataFields, std::size(kMetadataFields));
}

// Reverses the listed fields first, then the bytes of every word. A listed 2-byte field thus ends
// up unchanged, a 4-byte field has its halves exchanged, and unlisted bytes trade places in pairs.
// The two buffers must not overlap.
void SbfRecordToWordOrder(const uint8_t* record, uint8_t* words)
{
    std::memcpy(words, record, kSbfMetadataSize);
    SwapSbfMetadataFields(words);
    SwapWords(words);
}

// The inverse of SbfRecordToWordOrder: the same two swaps in the opposite order. They do not
// commute for 4-byte fields, so the order matters.
void SbfWordToRecordOrder(const uint8_t* words, uint8_t* record)
{
    std::memcpy(record, words, kSbfMetadataSize);
    SwapWords(record);
    SwapSbfMetadataFields(record);
}

// Takes a block in record order; both bytes have to match, as 'R' alone does not make a block
// radiometric.
bool IsRadiometricSbfBlock(const uint8_t* record)
{
    return record[124] == 3 && record[125] == 'R';
}

// Keeps the block in both orders, with the word order derived from the record once, here.
SBFKaloMetadata::SBFKaloMetadata(const uint8_t* recordOrder)
{
    std::memcpy(m_record, recordOrder, kSbfMetadataSize);
    SbfRecordToWordOrder(m_record, m_words);
}

bool SBFKaloMetadata::IsRadiometric() const
{
    return IsRadiometricSbfBlock(m_record);
}

void SBFKaloMetadata::GetLabel(int index, CString& text) const
{
    static const char* const labels[] = {"Frame No",   "Frame rate",   "Integr. time", "FPA temp.", "NUC",
                                         "Filter wheel", "Window", "Output mode", "Timestamp"};
    // An index out of range leaves the text untouched. The labels line up with the cases of
    // GetValue, so a new entry needs both.
    if (index >= 0 && index < 9)
        text = Translated(labels[index]);
}

void SBFKaloMetadata::GetValue(int index, CString& text) const
{
    const uint8_t* r = m_record;
    switch (index)
    {
    case 0:
        text.Format("%d", static_cast<int>(LoadU32(r + 68, false)));
        break;
    case 1:
        // The record holds the frame period in seconds, so 0.02 is shown as 50 Hz.
        text.Format("%g Hz", static_cast<double>(1.0f / F32(r, 72)));
        break;
    case 2:
        // Seconds are shown as microseconds: 0.002 becomes 2000. The two escaped bytes are the
        // micro sign in UTF-8.
        text.Format("%g \xC2\xB5s", static_cast<double>(F32(r, 76) * 1000000.0f));
        break;
    case 3:
        text.Format("%g", static_cast<double>(F32(r, 116)));
        break;
    case 4:
        // The radiometric test has to come first, because such blocks also carry the 'R' that
        // otherwise means NUC.
        if (IsRadiometric())
            text = Translated("Radiometric");
        else if (r[125] == 'N')
            text = Translated("RAW");
        else if (r[125] == 'R')
            text = Translated("NUC");
        else
            text = Translated("Undef.");
        break;
    case 5:
        text.Format("%d", static_cast<int>(U16(r, 126)));
        break;
    case 6:
        // Width and height are stored less one: 319 and 255 are shown as 320x256, followed by the
        // other two window values.
        text.Format("%dx%d %d;%d", U16(r, 132) + 1, U16(r, 138) + 1, static_cast<int>(U16(r, 130)),
                    static_cast<int>(U16(r, 136)));
        break;
    case 7:
    {
        const CString format = Translated("%d channel");
        // The top two bits of the byte are an exponent, giving 1, 2, 4 or 8 channels: 0x80 >> 6 is
        // 2, hence 4.
        text.Format(format.GetString(), 1 << (r[167] >> 6));
        break;
    }
    case 8:
        // Words 202 and 204 hold milliseconds and microseconds: 12 and 345 make 12345, printed as
        // .012345.
        text.Format("%02d:%02d:%02d.%06d", U16(r, 196), U16(r, 198), U16(r, 200), U16(r, 202) * 1000 + U16(r, 204));
        break;
    default:
        break;
    }
}

// Returns null for a null thermogram, for one without metadata and for metadata of another type.
// The pointer carries no reference of its own.
SBFKaloMetadata* GetSbfMetadata(const CThermo* thermo)
{
    return thermo ? dynamic_cast<SBFKaloMetadata*>(thermo->m_metadata.operator IRefCounterBase*()) : nullptr;
}

void ApplySbfHeader(const SBF::ImageHeader& header, CThermo* thermo)
{
    thermo->m_typeId = kSbfTypeId;
    thermo->m_cameraId = kSbfCameraId;
    // Assigns the flags rather than adding to them, so this has to run before ApplySbfMetadata
    // sets its own.
    thermo->m_valueFlags = CThermo::vfEvenRawWidth;
    thermo->m_width = header.Width();
    thermo->m_height = header.Height();
    // The header's time is UTC and the thermogram's is local; FillSbfHeader converts the other
    // way.
    const FILETIME utc = win::U64ToFileTime(header.FileTime());
    FILETIME local{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToOleDate(&thermo->m_dateTime, local);
    thermo->m_presence |= CThermo::pfDateTime;
}

void FillSbfHeader(const CThermo* thermo, SBF::ImageHeader& header)
{
    // Zeroing first gives meaning to the fields not written below: the window starts at 0, 0,
    // there are no correction tables, and no metadata is embedded.
    std::memset(header.bytes, 0, kSbfHeaderSize);
    uint8_t* h = header.bytes;
    const int width = std::clamp(thermo->m_width, 1, 32767);
    const int height = std::clamp(thermo->m_height, 1, 32767);
    // The sensor width includes the padding column while Right does not: an image 321 wide is
    // stored with width 322 and Right 320.
    const int stored = (thermo->m_valueFlags & CThermo::vfEvenRawWidth) ? (width + 1) & ~1 : width;
    // This marker tells IsValidSbfHeader to leave the byte order alone.
    StoreU16(h, 0xFFFF, false);
    StoreU16(h + 2, static_cast<uint16_t>(stored), false);
    StoreU16(h + 4, static_cast<uint16_t>(height), false);
    StoreU16(h + 6, 2, false);
    StoreU16(h + 50, static_cast<uint16_t>(height - 1), false);
    StoreU16(h + 52, static_cast<uint16_t>(width - 1), false);
    StoreF32(h + 126, static_cast<float>(thermo->m_emissivity), false);
    StoreF32(h + 130, static_cast<float>(thermo->m_emissivity), false);
    StoreU16(h + 112, thermo->m_rawMin, false);
    StoreU16(h + 114, thermo->m_rawMax, false);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, nullptr);
    const int parts[] = {year, month, day, hour, minute, second};
    for (int i = 0; i < 6; ++i)
        StoreU16(h + 12 + 2 * i, static_cast<uint16_t>(parts[i]), false);
    double utc = 0;
    LocalOleDateToUtc(&thermo->m_dateTime, &utc);
    const FILETIME ft = OleDateToFileTime(&utc);
    const uint64_t ticks = win::FileTimeToU64(ft);
    // The low half comes first, so that the two writes form the single 64-bit value that
    // FileTime() reads at 352.
    StoreU32(h + 352, static_cast<uint32_t>(ticks), false);
    StoreU32(h + 356, static_cast<uint32_t>(ticks >> 32), false);
    // Pixels follow the header directly. Only the low half of the 64-bit offset is written; the
    // upper half is still zero from the memset.
    StoreU32(h + 318, static_cast<uint32_t>(kSbfHeaderSize), false);
}

void ApplySbfMetadata(const uint8_t* r, CThermo* thermo)
{
    // Other blocks change nothing, so the thermogram keeps its values and gets no presence flags
    // from them.
    if (!IsRadiometricSbfBlock(r))
        return;
    thermo->m_presence |= CThermo::pfValueKind;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric | 0x8;
    thermo->m_valueKind = CThermo::vkTemperature;
    thermo->m_emissivity = F32(r, 452);
    // The block's temperatures are in kelvin, the thermogram's in the current unit;
    // StoreThermoInSbfMetadata converts back at the same offsets.
    thermo->m_ambient = KelvinToCurrentUnit(F32(r, 456));
    thermo->m_atmosphere = KelvinToCurrentUnit(F32(r, 460));
    thermo->m_humidity = F32(r, 464);
    thermo->m_distance = F32(r, 468);
    thermo->m_extOptTemperature = KelvinToCurrentUnit(F32(r, 396));
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfAtmosphere |
                          CThermo::pfHumidity | CThermo::pfDistance | CThermo::pfExtOptTemperature;
}

void StoreThermoInSbfMetadata(const CThermo* thermo, uint8_t* r)
{
    // Only a radiometric block is written to, and only in the six fields that ApplySbfMetadata
    // reads; the rest of the camera's data is preserved.
    if (!IsRadiometricSbfBlock(r))
        return;
    StoreF32(r + 452, static_cast<float>(thermo->m_emissivity), false);
    StoreF32(r + 456, static_cast<float>(CurrentUnitToKelvin(thermo->m_ambient)), false);
    StoreF32(r + 460, static_cast<float>(CurrentUnitToKelvin(thermo->m_atmosphere)), false);
    StoreF32(r + 464, static_cast<float>(thermo->m_humidity), false);
    StoreF32(r + 468, static_cast<float>(thermo->m_distance), false);
    StoreF32(r + 396, static_cast<float>(CurrentUnitToKelvin(thermo->m_extOptTemperature)), false);
}

int ReadEmbeddedSbfMetadata(CFile& file, uint64_t framePixelOffset, const SBF::ImageHeader& header,
                            CRefcountPtr<SBFKaloMetadata>& metadata, uint32_t* column, uint32_t* row,
                            uint32_t* pixelCount)
{
    const uint32_t p = header.EmbeddedIndex();
    // The index counts 2-byte pixels. The comparison below with framePixelOffset catches a sum
    // that wrapped around 64 bits.
    const uint64_t at = framePixelOffset + 2ull * p;
    if (at < framePixelOffset || at > file.GetLength())
        return 0;
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    uint8_t words[kSbfMetadataSize];
    // Probes the first byte, still in word order, before reading a whole block; without it the
    // pixels are taken as ordinary image data. The outputs are untouched on failure.
    if (file.Read(words, 1) != 1 || words[0] != 0xAC)
        return 0;
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    if (file.Read(words, kSbfMetadataSize) != kSbfMetadataSize)
        return 0;
    uint8_t record[kSbfMetadataSize];
    SbfWordToRecordOrder(words, record);
    metadata = new SBFKaloMetadata(record);
    // Turns the index into a sensor position: with a width of 640, index 307200 is column 0 of row
    // 480, just below a 480-row image.
    const uint32_t w = header.SensorWidth();
    *column = p % w;
    *row = p / w;
    *pixelCount = kSbfMetadataSize / 2;
    return 1;
}

SBFNUCTable::SBFNUCTable(CFile& file, const SBF::ImageHeader& header)
    : m_sensorWidth(header.SensorWidth()), m_sensorHeight(header.SensorHeight()), m_top(header.Top()),
      m_left(header.Left()), m_width(header.Width()), m_height(header.Height())
{
    // The table offsets count from here, so the caller must position the file before constructing
    // the object.
    const ULONGLONG start = file.GetPosition();
    const ULONGLONG length = file.GetLength();
    const uint64_t count = static_cast<uint64_t>(m_sensorWidth) * static_cast<uint64_t>(m_sensorHeight);
    // An array is read only when the file holds it whole, so memory follows what the file holds.
    auto fits = [&](uint32_t offset, size_t elementSize)
    {
        const uint64_t at = start + offset;
        // The order of the tests matters: at <= length has to hold before length - at, or the
        // unsigned subtraction would wrap.
        return at >= start && at <= length && count * elementSize <= length - at;
    };
    auto read = [&](uint32_t offset, void* buffer, size_t elementSize)
    {
        file.Seek(static_cast<LONGLONG>(start + offset), CFile::begin);
        const size_t bytes = static_cast<size_t>(count * elementSize);
        return file.Read(buffer, static_cast<UINT>(bytes)) == bytes;
    };
    // The tables load all or nothing. Any table that is named but cannot be read drops those
    // already loaded, and Apply then leaves the pixels as they are instead of applying half a
    // correction.
    if (const uint32_t o = header.GainOffset(); o != 0)
    {
        if (!fits(o, 4))
            return;
        m_gain.reset(new float[count]);
        if (!read(o, m_gain.get(), 4))
        {
            m_gain.reset();
            return;
        }
    }
    if (const uint32_t o = header.OffsetOffset(); o != 0)
    {
        if (!fits(o, 2))
        {
            m_gain.reset();
            return;
        }
        m_offset.reset(new uint16_t[count]);
        if (!read(o, m_offset.get(), 2))
        {
            m_gain.reset();
            m_offset.reset();
            return;
        }
    }
    if (const uint32_t o = header.ReplacementOffset(); o != 0)
    {
        if (fits(o, 4))
        {
            m_replacement.reset(new uint32_t[count]);
            if (read(o, m_replacement.get(), 4))
                return;
        }
        m_gain.reset();
        m_offset.reset();
        m_replacement.reset();
    }
}

void SBFNUCTable::Apply(WORD* pixels, int width, int height, int rowStride) const
{
    // The image has to be exactly the window the tables were made for. A gain table on its own is
    // not applied; it takes a replacement or offset table as well.
    if (height != m_height || width != m_width || (!m_replacement && !m_offset))
        return;
    if (m_top < 0 || m_left < 0 || m_top + height > m_sensorHeight || m_left + width > m_sensorWidth)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The tables cover the whole sensor, the pixels only the window. With a sensor width
            // of 640, top 10 and left 20, the first pixel uses entry 10 * 640 + 20 = 6420.
            const size_t n = static_cast<size_t>(m_top + y) * m_sensorWidth + static_cast<size_t>(m_left + x);
            WORD& v = pixels[static_cast<size_t>(y) * rowStride + x];
            if (m_replacement)
            {
                // A replacement that names a pixel outside the image is ignored: the pixel keeps
                // its own value.
                const uint32_t m = m_replacement[n];
                // The entry is a sensor index, brought into window coordinates: with a width of
                // 640, 1283 is row 2, column 3, less the window's top and left. The signed type
                // lets positions before the window show up as negative.
                const int64_t ry = static_cast<int64_t>(m / static_cast<uint32_t>(m_sensorWidth)) - m_top;
                const int64_t rx = static_cast<int64_t>(m % static_cast<uint32_t>(m_sensorWidth)) - m_left;
                if (ry >= 0 && ry < height && rx >= 0 && rx < width)
                    v = pixels[static_cast<size_t>(ry) * rowStride + static_cast<size_t>(rx)];
            }
            // The sum wraps at 16 bits, so large offsets act as negative ones: 100 + 65535 gives
            // 99. The gain is applied to the result, not to the original value.
            if (m_offset)
                v = static_cast<WORD>(v + m_offset[n]);
            if (m_gain)
                v = RoundGain(v, m_gain[n]);
        }
}

int ReadSbfFrame(CKaloType& errorOwner, CThermo* thermo, CFile& file, unsigned flags,
                 const SBF::ImageHeader& header, const SBFNUCTable* correction, uint64_t framePixelOffset)
{
    return RunTypeOperation(
        errorOwner,
        [&]() -> BOOL
        {
            ApplySbfHeader(header, thermo);
            bool embedded = false;
            uint32_t row = 0;
            // Metadata already attached to the thermogram takes precedence. In that case embedded
            // stays false and no image row is removed later.
            if (!GetSbfMetadata(thermo) && header.HasEmbeddedMetadata())
            {
                CRefcountPtr<SBFKaloMetadata> metadata;
                uint32_t column = 0, count = 0;
                if (ReadEmbeddedSbfMetadata(file, framePixelOffset, header, metadata, &column, &row, &count))
                {
                    thermo->m_metadata = metadata.operator SBFKaloMetadata*();
                    embedded = true;
                }
            }
            if (const SBFKaloMetadata* metadata = GetSbfMetadata(thermo))
                ApplySbfMetadata(metadata->Record(), thermo);
            // Without the pixel flag the work ends here, and the height still counts a row that
            // holds metadata.
            if (!(flags & CKaloType::lfPixels))
                return TRUE;

            const uint64_t w = header.SensorWidth();
            const int width = thermo->m_width, height = thermo->m_height;
            // A sequence's header is not tested when the reader is made: a window off the
            // sensor is no image.
            if (width <= 0 || height <= 0 || header.Left() < 0 || header.Right() >= static_cast<int>(w) ||
                header.Top() < 0 || header.Bottom() >= static_cast<int>(header.SensorHeight()))
                ThrowBadFile(file);
            // The pixels must be in the file before memory is taken for them.
            const uint64_t needed = ((static_cast<uint64_t>(height) - 1) * w + header.Right() + 1) * 2;
            // The last row is needed only up to its right edge: 480 rows of 640 with Right 639
            // take (479 * 640 + 640) * 2 = 614400 bytes. Comparing with the remaining length
            // avoids a sum that could overflow.
            const ULONGLONG length = file.GetLength();
            if (framePixelOffset > length || needed > length - framePixelOffset)
                ThrowBadFile(file);
            if (!thermo->AllocRawData())
                AfxThrowMemoryException();
            const int stride = thermo->RawDataWidth();
            for (int k = 0; k < height; ++k)
            {
                WORD* out = thermo->m_raw + static_cast<size_t>(k) * stride;
                // File rows are a full sensor width apart and memory rows a stride apart, so each
                // row is sought separately, starting at the window's left edge.
                file.Seek(static_cast<LONGLONG>(framePixelOffset + (k * w + header.Left()) * 2), CFile::begin);
                ReadExactly(file, out, static_cast<size_t>(width) * 2);
                for (int x = 0; x < width; ++x)
                    out[x] = LoadU16(out + x, false);
                // Clears the padding column that an odd width gets, as the file read does not fill
                // it.
                for (int x = width; x < stride; ++x)
                    out[x] = 0;
            }
            // Has to precede the row removal below, because Apply does nothing unless the height
            // still equals the header's.
            if (correction)
                correction->Apply(thermo->m_raw, width, height, stride);
            // The row that carries the camera's block is no image; a block below the image
            // removes nothing.
            if (embedded && height > 1 && row < static_cast<uint32_t>(height))
            {
                WORD* raw = thermo->m_raw;
                // Closes the gap by moving the later rows up one; source and destination overlap,
                // which memmove allows. For the last row the size is 0, and only the height
                // changes.
                std::memmove(raw + static_cast<size_t>(row) * stride, raw + static_cast<size_t>(row + 1) * stride,
                             static_cast<size_t>(height - 1 - row) * stride * 2);
                thermo->m_height = height - 1;
            }
            return TRUE;
        });
}

} // namespace quarnet
