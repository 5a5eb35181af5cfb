/*
 * Works out which camera family wrote a segment container and holds small conversions used when
 * such files are read and saved. Detection takes the platform number first, which picks the
 * layouts to try, then tests the start of the matching entries through EntryStart and EntryLength.
 * The overload for a CFile builds a reader, hands it to the other overload and then puts the file
 * position back. The image description segment keeps its record as raw bytes in m_record, which
 * Read fills, the getters load little-endian fields from and Write puts out again.
 */
#include "kalo/formats/tcr/TCRFamily.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/formats/tcr/TCRSegmentFile.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>
#include <vector>

namespace quarnet::tcr
{
namespace
{
constexpr uint32_t kMillisecondsPerDay = 86400000;

// The first bytes of the first entry of a type (at most count, fewer when the payload or the
// file is shorter); empty when the file has no such entry.
std::vector<uint8_t> EntryStart(CTCRSegmentFile& reader, int type, size_t count)
{
    for (const CTCRSegmentFile::Entry& entry : reader.GetEntries())
    {
        if (entry.type != type)
            continue;
        CFile& file = reader.GetFile();
        const uint64_t length = file.GetLength();
        // An entry at or past the end of the file has nothing to read. The test also keeps the
        // unsigned subtraction below from wrapping round.
        if (entry.position >= length)
            return {};
        // With count 12, an entry of 40 bytes and only 8 bytes left in the file, 8 bytes are
        // returned, and a caller that needs 12 takes that as no match.
        const uint64_t available = std::min<uint64_t>({count, entry.length, length - entry.position});
        std::vector<uint8_t> bytes(static_cast<size_t>(available));
        file.Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
        if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
            return {};
        return bytes;
    }
    return {};
}

// The length is the one the entry states, not cut to what the file holds. Without such an entry it
// is 0, which fails the minimum both callers set.
uint32_t EntryLength(const CTCRSegmentFile& reader, int type)
{
    for (const CTCRSegmentFile::Entry& entry : reader.GetEntries())
        if (entry.type == type)
            return entry.length;
    return 0;
}

// Brisavo pixel data (type 16): format, rows, columns in the file's order; a non-zero size.
bool BrisavoPixels(CTCRSegmentFile& reader)
{
    const std::vector<uint8_t> head = EntryStart(reader, 16, 12);
    const bool big = reader.IsBigEndian() != 0;
    // The size is tested first, because the loads at offsets 2 and 4 would run past the end of a
    // shorter head.
    return head.size() == 12 && LoadU16(head.data() + 2, big) != 0 && LoadU16(head.data() + 4, big) != 0;
}

// Vomtar raw pixels (type 23), in the file's order: version 1, a non-zero size.
bool VomtarPixels(CTCRSegmentFile& reader)
{
    const std::vector<uint8_t> head = EntryStart(reader, 23, 12);
    const bool big = reader.IsBigEndian() != 0;
    return head.size() == 12 && LoadU16(head.data(), big) == 1 && LoadU16(head.data() + 2, big) != 0 &&
           LoadU16(head.data() + 4, big) != 0;
}

// Ostrane raw pixels (type 23), little-endian: version 2, header size 24, a size, format 1.
bool OstranePixels(CTCRSegmentFile& reader)
{
    const std::vector<uint8_t> head = EntryStart(reader, 23, 24);
    if (head.size() != 24)
        return false;
    // Read as signed numbers, so that a stored size of 2^31 or more turns negative and fails the
    // test for at least 1.
    const auto width = static_cast<int32_t>(LoadU32(head.data() + 12, false));
    const auto height = static_cast<int32_t>(LoadU32(head.data() + 16, false));
    return LoadU32(head.data(), false) == 2 && LoadU32(head.data() + 4, false) == 24 && width >= 1 && height >= 1 &&
           LoadU32(head.data() + 20, false) == 1;
}

// Delcaro scaled temperatures (type 48), little-endian: version 2, a size, format 1, and a payload
// that holds the values.
bool DelcaroTemperatures(CTCRSegmentFile& reader)
{
    const std::vector<uint8_t> head = EntryStart(reader, 48, 60);
    if (head.size() != 60)
        return false;
    const auto width = static_cast<int32_t>(LoadU32(head.data() + 12, false));
    const auto height = static_cast<int32_t>(LoadU32(head.data() + 16, false));
    // The sum is made in 64 bits, where two 31-bit sides cannot overflow it. A picture of 640 x
    // 480 needs 60 + 614400 = 614460 bytes.
    return LoadU32(head.data(), false) == 2 && width >= 1 && height >= 1 && LoadU32(head.data() + 20, false) == 1 &&
           uint64_t{EntryLength(reader, 48)} >= 60 + 2 * uint64_t(width) * uint64_t(height);
}

// The 372-byte camera description of the Ostrane layout (type 3), little-endian.
bool OstraneCameraInfo(CTCRSegmentFile& reader)
{
    // Both the length of the entry and the record's own size field at offset 4 must reach 372.
    if (EntryLength(reader, 3) < 372)
        return false;
    const std::vector<uint8_t> head = EntryStart(reader, 3, 8);
    return head.size() == 8 && LoadU32(head.data(), false) <= 2 && LoadU32(head.data() + 4, false) >= 372;
}

bool Has(const CTCRSegmentFile& reader, int type)
{
    return reader.HasSegment(type);
}
} // namespace

TcrFamily DetectTcrFamily(CTCRSegmentFile& reader)
{
    try
    {
        // The reader gives 0 for a stored number below 2 in a big-endian file and 2 for one in a
        // little-endian file; a Vomtar reader that passed its check answers 1.
        const int platform = reader.GetPlatform();
        // Platforms 0 and 1 are treated alike, so the segments decide. Brisavo is tried first and
        // wins if a file should fit both layouts.
        if (platform < 2)
        {
            if (Has(reader, 1) && BrisavoPixels(reader))
                return TcrFamily::Brisavo;
            if (Has(reader, 3) && VomtarPixels(reader))
                return TcrFamily::Vomtar;
        }
        else if (platform == 2)
        {
            if (OstraneCameraInfo(reader) && OstranePixels(reader))
                return TcrFamily::Ostrane;
        }
        else if (platform == 3)
        {
            if (OstraneCameraInfo(reader) && DelcaroTemperatures(reader))
                return TcrFamily::Delcaro;
        }
    }
    catch (CException* e)
    {
        // Exceptions of this kind are thrown as pointers, so the catcher has to release them. The
        // family then stays Unknown.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return TcrFamily::Unknown;
}

TcrFamily DetectTcrFamily(CFile& file)
{
    TcrFamily family = TcrFamily::Unknown;
    ULONGLONG start = 0;
    try
    {
        // Taken before the reader is built, since detection seeks in the file. If this call
        // throws, start stays 0 and the file is set to its beginning.
        start = file.GetPosition();
        CTCRSegmentFile reader(file);
        family = DetectTcrFamily(reader);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    try
    {
        // Reached after success and after a caught exception alike. A seek that fails is swallowed
        // too, and the family already found is still returned.
        file.Seek(static_cast<LONGLONG>(start), CFile::begin);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return family;
}

bool DecodeTcrCaptureTime(uint64_t packed, double* date)
{
    // The cast keeps the low 32 bits. For example 0x07E4030F02932E00 splits into year 2020, month
    // 3, day 15 and 43200000 milliseconds, which adds 0.5 to the day number: noon.
    const auto milliseconds = static_cast<uint32_t>(packed);
    const int day = static_cast<int>((packed >> 32) & 0xFF);
    const int month = static_cast<int>((packed >> 40) & 0xFF);
    const int year = static_cast<int>(packed >> 48);
    // Months and days count from 1, so December and the 31st are dates like any other.
    if (milliseconds >= kMillisecondsPerDay || year < 1990 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    double value = 0;
    // Day 30 of month 2 passes the range test above but is no calendar day: the date becomes 0 and
    // the result is still true.
    if (OleDayNumber(year, month, day, &value))
        value += static_cast<double>(milliseconds) / kMillisecondsPerDay;
    else
        value = 0;
    // A null pointer is allowed; the caller then learns only whether the value carries a date.
    if (date)
        *date = value;
    return true;
}

uint16_t TcrClampRaw(double value)
{
    const double rounded = std::round(value);
    // The comparison is negated so that NaN, which fails any comparison, ends here together with
    // zero and negative values.
    if (!(rounded > 0))
        return 0;
    // The limit comes before the cast, because converting a double outside the range of the target
    // type is undefined. 70000 gives 65535.
    return rounded >= 65535 ? 65535 : static_cast<uint16_t>(rounded);
}

RECT VomtarInfraredRect(int width, int height, int dx, int dy)
{
    dx = std::clamp(dx, -160, 160);
    dy = std::clamp(dy, -120, 120);
    // For a photo of 640 x 480 with dx 10 and dy 20 the result is left 150, top 100, right 470,
    // bottom 340.
    return RECT{width / 4 - dx, height / 4 - dy, 3 * width / 4 - dx, 3 * height / 4 - dy};
}

RECT TcrCentredInfraredArea(int width, int height, int w, int h, int dx, int dy)
{
    if (width >= w && height >= h && w != 0 && h != 0)
    {
        // Only the sizes were compared, so the offsets may move the area over the edge of the
        // photo. A 320 x 240 area in 640 x 480 with dx 10 and dy 5 gives left 170, top 115, right
        // 490, bottom 355.
        const int64_t left = (int64_t{width} - w) / 2 + dx;
        const int64_t top = (int64_t{height} - h) / 2 - dy;
        const int64_t right = left + w;
        const int64_t bottom = top + h;
        const bool whole = left == 0 && top == 0 && right == width && bottom == height;
        // Catches negative sizes, which pass the tests for non-zero above.
        const bool empty = right <= left || bottom <= top;
        if (!whole && !empty && left >= INT32_MIN && right <= INT32_MAX && top >= INT32_MIN && bottom <= INT32_MAX)
            return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                        static_cast<LONG>(bottom)};
    }
    // A 640 x 480 photo gets left 120, top 90, right 520, bottom 390.
    const int64_t areaWidth = int64_t{width} * 400 / 640;
    const int64_t areaHeight = int64_t{height} * 300 / 480;
    const int64_t left = width / 2 - areaWidth / 2;
    const int64_t top = height / 2 - areaHeight / 2;
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + areaWidth),
                static_cast<LONG>(top + areaHeight)};
}

void CDataSegmentOstraneImageInfo::Read(ITCRSegmentFile& file, uint32_t length)
{
    PayloadReader in(file, length, GetType());
    if (length < 8)
        in.Fail();
    uint8_t head[8];
    in.Bytes(head, sizeof head);
    const uint32_t version = LoadU32(head, false);
    const uint32_t size = LoadU32(head + 4, false);
    if (version != 1 || size > length || size < kMinimum)
        in.Fail();
    // Filled as a local and stored at the end, so a failed read leaves the earlier record in
    // place. Bytes beyond a record shorter than 372 stay 0.
    std::array<uint8_t, kHeld> record{};
    const uint32_t held = std::min(size, kHeld);
    // Goes back to the start, so that the 8 bytes already looked at become part of the record.
    in.SeekTo(0);
    in.Bytes(record.data(), held);
    m_record = record;
    m_size = held;
}

void CDataSegmentOstraneImageInfo::Write(ITCRSegmentFile& writer)
{
    // The size field is changed in a copy, so GetRecord keeps showing it as read. A record of 400
    // bytes goes out as 372 bytes with 372 at offset 4.
    std::array<uint8_t, kHeld> record = m_record;
    StoreU32(record.data() + 4, m_size, false);
    PayloadWriter out(writer);
    out.Bytes(record.data(), m_size);
}

uint64_t CDataSegmentOstraneImageInfo::GetCaptureTime() const
{
    return LoadU64(m_record.data() + 16, false);
}

uint32_t CDataSegmentOstraneImageInfo::LoadU32At(size_t offset) const
{
    // The offset is not checked: four bytes from it must lie within kHeld.
    return LoadU32(m_record.data() + offset, false);
}

float CDataSegmentOstraneImageInfo::LoadF32At(size_t offset) const
{
    return LoadF32(m_record.data() + offset, false);
}

uint8_t TcrOverlayAlpha(uint32_t indicator1, uint32_t indicator2, uint32_t overlayMode, uint8_t blendLevel)
{
    // With blend level 128 and both indicators set, mode 0 gives 128 and mode 1025 gives 255.
    return indicator1 != 0 && indicator2 != 0 && overlayMode != 1025 ? blendLevel : 255;
}

} // namespace quarnet::tcr
