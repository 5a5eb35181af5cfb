/*
 * Reads and writes line scanner pictures, kept as big-endian TIFF files whose own tags describe a
 * straight line between pixel value and temperature. The methods of CKaloTypeLSF are thin: they
 * hand over to the free functions, which do the work on a CThermo. Loading scans the directory
 * first, then fetches texts, date, gain and offset, and last the pixels if asked for. Gain and
 * offset end up in m_A[1] and m_signalBase, from where the conversions take them, so these give
 * results only once both are set. Saving writes a fixed layout that the loader can read back, and
 * the metadata block is found and parsed apart from the picture.
 */
#include "kalo/formats/avio_dias/KaloTypeLSF.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/avio_dias/KaloMetaDataLSF.h"
#include "kalo/formats/avio_dias/TvsTrailerText.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <vector>

namespace quarnet
{

namespace
{
constexpr ECameraId kCamera = kCameraLineScanner;
constexpr uint32_t kValueFlags = 0x411;
constexpr double kEmissivity = 0.92;
constexpr char kModel[] = "Linescanner";
// Leaves out the terminating zero, so that a model text padded with blanks, as SaveLsfFile writes
// it, still matches.
constexpr size_t kModelLength = 11;
constexpr int kMessageField = 512;
// The nineteen characters of dd.mm.yyyy hh:mm:ss and a terminating zero.
constexpr int kDateField = 20;

enum : uint16_t
{
    kTypeText = 2,
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeRational = 5
};

enum : uint16_t
{
    kTagWidth = 256,
    kTagHeight = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagDocumentName = 269,
    kTagDescription = 270,
    kTagModel = 272,
    kTagStripOffsets = 273,
    kTagMinSample = 280,
    kTagMaxSample = 281,
    kTagDateTime = 306,
    kTagGain = 4096,
    kTagOffset = 4097,
    kTagEmissivity = 4099,
    kTagMetadata = 4100,
    kTagRowOrder = 8192,
    kTagPaddedRows = 8193,
    kTagLittleEndian = 8194
};

uint16_t ReadU16(CFile& file)
{
    uint8_t b[2];
    ReadExactly(file, b, sizeof b);
    return LoadU16(b, true);
}

void Put16(CFile& file, uint16_t v)
{
    uint8_t b[2];
    StoreU16(b, v, true);
    file.Write(b, sizeof b);
}

void Put32(CFile& file, uint32_t v)
{
    uint8_t b[4];
    StoreU32(b, v, true);
    file.Write(b, sizeof b);
}

// Refuses an offset beyond the end, since CFile::Seek itself would accept it. An offset equal to
// the length passes here, and it is the next exact read that fails.
void SeekTo(CFile& file, uint64_t offset)
{
    if (offset > file.GetLength())
        ThrowBadFile(file);
    file.Seek(static_cast<LONGLONG>(offset), CFile::begin);
}

// Seeks to the directory and answers its entry count.
uint16_t OpenDirectory(CFile& file)
{
    SeekTo(file, 4);
    SeekTo(file, ReadLsfUInt32(file));
    return ReadU16(file);
}

// Gain and Offset form the line used by all conversions here: degrees Celsius = gain * pixel +
// offset. With a gain of 0.0625 and an offset of -20, pixel 800 is 30 degrees, or 303.15 K.
float Gain(const CThermo* thermo)
{
    return thermo->m_A[1];
}

double Offset(const CThermo* thermo)
{
    return thermo->m_signalBase;
}

// Sets the number and its big-endian bytes together, because WriteLsfEntry puts out only the
// bytes.
LsfEntry Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    LsfEntry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.value = value;
    StoreU32(e.valueBytes, value, true);
    return e;
}

// A 16-bit value where TIFF puts it: the upper half of the field.
LsfEntry ShortEntry(uint16_t tag, uint16_t value)
{
    return Entry(tag, kTypeShort, 1, static_cast<uint32_t>(value) << 16);
}

// The pixel value of a temperature, limited to the 16-bit range.
double SignalOfTemperature(double temperature, double gain, double offset)
{
    if (gain == 0)
        return 0;
    // The line solved for the pixel: 303.15 K with gain 0.0625 and offset -20 gives (30 + 20) /
    // 0.0625 = 800. The test below is written as a negation so that a NaN also ends as 0 and is
    // never cast to an integer.
    const double x = std::round((CurrentUnitToKelvin(temperature) - 273.15 - offset) / gain);
    if (!(x > 0))
        return 0;
    return std::min(x, 65535.0);
}

// A file that lacks what the format needs: the file error of a file of another format.
[[noreturn]] void ThrowNotLineScanner(const CFile& file)
{
    tvs::ThrowNotThisFormat(file);
}
} // namespace

// Keeps the last four bytes twice, as a big-endian number and as they stand, because
// CreateLsfMetaData has to read them in the other byte order.
LsfEntry ReadLsfEntry(CFile& file)
{
    uint8_t b[12];
    ReadExactly(file, b, sizeof b);
    LsfEntry e;
    e.tag = LoadU16(b, true);
    e.type = LoadU16(b + 2, true);
    e.count = LoadU32(b + 4, true);
    e.value = LoadU32(b + 8, true);
    std::memcpy(e.valueBytes, b + 8, 4);
    return e;
}

// Takes the value from valueBytes, so a change to value alone would not reach the file.
void WriteLsfEntry(const LsfEntry& entry, CFile& file)
{
    uint8_t b[12];
    StoreU16(b, entry.tag, true);
    StoreU16(b + 2, entry.type, true);
    StoreU32(b + 4, entry.count, true);
    std::memcpy(b + 8, entry.valueBytes, 4);
    file.Write(b, sizeof b);
}

uint32_t ReadLsfUInt32(CFile& file)
{
    uint8_t b[4];
    ReadExactly(file, b, sizeof b);
    return LoadU32(b, true);
}

uint64_t ReadLsfUInt64(CFile& file)
{
    uint8_t b[8];
    ReadExactly(file, b, sizeof b);
    return LoadU64(b, true);
}

// Picks the numbers out by their place alone: day at 0, month at 3, year at 6, hour at 11, minute
// at 14, second at 17. A short read is let pass and leaves zeros in the rest of the buffer; a day
// that OleDayNumber refuses makes the whole date 0.
double ReadLsfDate(CFile& file)
{
    uint8_t text[kDateField] = {};
    file.Read(text, kDateField);
    auto number = [&](int at, int width) { return tvs::FieldInt(text + at, width); };
    double date = 0;
    if (!OleDayNumber(number(6, 4), number(3, 2), number(0, 2), &date))
        return 0;
    // The time becomes a fraction of a day, as OLE dates carry it: 06:00:00 is 21600000 of
    // 86400000 milliseconds, so 0.25 is added.
    return date + (number(11, 2) * 3600000.0 + number(14, 2) * 60000.0 + number(17, 2) * 1000.0) / 86400000.0;
}

void WriteLsfDate(double date, CFile& file)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
    char text[64] = {};
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
    // Holds the field to 20 bytes with a closing zero even if a number came out wider than its
    // format. Milliseconds are not kept.
    text[kDateField - 1] = '\0';
    file.Write(text, kDateField);
}

// Turns a picture stored column by column into rows. The columns lie packed, height values each,
// while the new rows are RawDataWidth() long. For width 3, height 2 and a stride of 4, the value
// at x = 2, y = 1 moves from index 2 * 2 + 1 = 5 to 1 * 4 + 2 = 6. Padding cells stay 0.
void TransposeLsfPixels(CThermo* thermo)
{
    const size_t width = static_cast<size_t>(thermo->m_width);
    const size_t height = static_cast<size_t>(thermo->m_height);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    WORD* pixels = thermo->m_allocator->AllocWords(stride * height);
    if (!pixels)
        AfxThrowMemoryException();
    std::fill_n(pixels, stride * height, WORD{0});
    const WORD* old = thermo->m_raw;
    for (size_t x = 0; x < width; ++x)
        for (size_t y = 0; y < height; ++y)
            pixels[y * stride + x] = old[x * height + y];
    // The old buffer is given up only after the new one is complete, so a failed allocation leaves
    // the picture as it was. Both come from m_allocator, which has to free them as well.
    thermo->m_raw = pixels;
    thermo->m_allocator->Free(const_cast<WORD*>(old));
    thermo->ResetHistograms();
}

// Answers kNoCamera for a file of another kind, but lets the exception of a short or damaged file
// through; IsThermoPicture catches it. The first model entry decides, and later ones are not
// looked at.
ECameraId RecognizeLsfFile(CFile& file)
{
    file.SeekToBegin();
    uint8_t magic[2];
    ReadExactly(file, magic, sizeof magic);
    if (magic[0] != 'M' || magic[1] != 'M' || ReadU16(file) != 42)
        return kNoCamera;
    SeekTo(file, ReadLsfUInt32(file));
    const uint16_t count = ReadU16(file);
    for (uint16_t i = 0; i < count; ++i)
    {
        const LsfEntry e = ReadLsfEntry(file);
        if (e.tag != kTagModel)
            continue;
        // At eleven characters or more the text cannot sit in the four-byte value field, so the
        // value is surely an offset.
        if (e.type != kTypeText || e.count < kModelLength)
            return kNoCamera;
        // The whole text must be in the file; only its first eleven characters count.
        const uint64_t length = file.GetLength();
        // The first test guards the second: once the offset is within the file, the subtraction
        // cannot wrap.
        if (e.value > length || e.count > length - e.value)
            return kNoCamera;
        char model[kModelLength];
        file.Seek(e.value, CFile::begin);
        if (file.Read(model, kModelLength) != kModelLength)
            return kNoCamera;
        return std::memcmp(model, kModel, kModelLength) == 0 ? kCamera : kNoCamera;
    }
    return kNoCamera;
}

// Returns FALSE when a needed entry is absent, has the wrong type or holds a zero denominator, and
// throws when the file is damaged. In both cases the thermo may already be partly filled, as
// fields are set along the way.
BOOL LoadLsfFile(CThermo* thermo, CFile& file, unsigned flags)
{
    thermo->m_typeId = CKaloTypeLSF::kId;
    thermo->m_cameraId = kCamera;
    thermo->m_valueFlags = kValueFlags;
    thermo->m_emissivity = kEmissivity;
    thermo->m_presence = CThermo::pfEmissivity;
    thermo->m_width = 0;
    thermo->m_height = 0;
    // Without the tags the limits span the whole 16-bit range, so the clamping further down
    // changes nothing.
    WORD rawMin = 0, rawMax = 65535;

    const uint16_t count = OpenDirectory(file);
    LsfEntry description, strip, dateTime, gainEntry, offsetEntry;
    bool haveDescription = false, haveStrip = false, haveDate = false, haveGain = false, haveOffset = false;
    uint16_t rowOrder = 0, paddedRows = 0, littleEndian = 0;
    // Only notes the entries. Following an offset inside the loop would move the file position
    // away from the next entry. If a tag occurs twice, the later one counts.
    for (uint16_t i = 0; i < count; ++i)
    {
        const LsfEntry e = ReadLsfEntry(file);
        switch (e.tag)
        {
        case kTagWidth:
        case kTagHeight:
            // A long holds the number in its lower half; a short, as TIFF places it, in the upper.
            (e.tag == kTagWidth ? thermo->m_width : thermo->m_height) = e.type == kTypeShort ? e.Upper() : e.Lower();
            break;
        case kTagMinSample:
            rawMin = e.Upper();
            break;
        case kTagMaxSample:
            rawMax = e.Upper();
            thermo->m_presence |= CThermo::pfRawMinMax;
            break;
        case kTagDescription:
            description = e, haveDescription = true;
            break;
        case kTagStripOffsets:
            strip = e, haveStrip = true;
            break;
        case kTagDateTime:
            dateTime = e, haveDate = true;
            break;
        case kTagGain:
            gainEntry = e, haveGain = true;
            break;
        case kTagOffset:
            offsetEntry = e, haveOffset = true;
            break;
        case kTagRowOrder:
            rowOrder = e.Upper();
            break;
        case kTagPaddedRows:
            paddedRows = e.Upper();
            break;
        case kTagLittleEndian:
            littleEndian = e.Upper();
            break;
        default:
            break;
        }
    }

    if (!haveDescription || description.type != kTypeText)
        return FALSE;
    SeekTo(file, description.value);
    {
        char text[CThermo::kMessageSize] = {};
        // One character less than the buffer, so that the zero-filled text stays terminated.
        const UINT want = std::min<uint32_t>(description.count, CThermo::kMessageSize - 1);
        const UINT got = file.Read(text, want);
        thermo->SetTrimmedText(text, static_cast<int>(got));
    }

    if (!haveDate || dateTime.type != kTypeText)
        return FALSE;
    SeekTo(file, dateTime.value);
    thermo->m_dateTime = ReadLsfDate(file);

    if (!haveGain || gainEntry.type != kTypeRational)
        return FALSE;
    SeekTo(file, gainEntry.value);
    const uint32_t numerator = ReadLsfUInt32(file);
    const uint32_t denominator = ReadLsfUInt32(file);
    if (denominator == 0)
        return FALSE;
    const float gain = static_cast<float>(numerator) / static_cast<float>(denominator);
    thermo->m_A[1] = gain;
    const double gainKelvin = gain;
    // The gain is the temperature step of one pixel value, a difference, so it is converted as a
    // delta: scaled to the current unit without the shift of its zero point.
    thermo->m_sensitivity = CurrentTemperatureUnit().DeltaFromKelvin(&gainKelvin);

    if (!haveOffset)
        return FALSE;
    // A long counts gain steps and a rational is in degrees: with a gain of 0.0625, a stored -320
    // becomes -20. The gain must therefore be known before this point.
    double offset = 0;
    if (offsetEntry.type == kTypeLong)
        // Written as a signed count of gain steps: negative offsets are common.
        offset = static_cast<float>(static_cast<int32_t>(offsetEntry.value)) * gain;
    else if (offsetEntry.type == kTypeRational)
    {
        SeekTo(file, offsetEntry.value);
        const uint32_t first = ReadLsfUInt32(file);
        const uint32_t second = ReadLsfUInt32(file);
        if (second == 0)
            return FALSE;
        offset = static_cast<double>(first) / second;
    }
    else
        return FALSE;
    thermo->m_signalBase = offset;

    auto temperature = [&](double raw) { return KelvinToCurrentUnit(gain * raw + offset + 273.15); };
    thermo->m_fullMin = temperature(rawMin);
    thermo->m_fullMax = temperature(rawMax);
    thermo->m_presence |= CThermo::pfFullRange;
    // Has to come before the pixels, whose row length is asked of RawDataWidth() below.
    if (paddedRows)
        thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
    thermo->m_rawMin = rawMin;
    thermo->m_rawMax = rawMax;

    if (flags & CKaloType::lfPixels)
    {
        if (!haveStrip || strip.type != kTypeLong)
            return FALSE;
        if (thermo->m_width <= 0 || thermo->m_height <= 0)
            ThrowBadFile(file);
        // Counts whole rows with their padding, in 64 bits so that neither the product nor its
        // double can wrap.
        const uint64_t values = static_cast<uint64_t>(thermo->RawDataWidth()) * static_cast<uint64_t>(thermo->m_height);
        const uint64_t length = file.GetLength();
        // The pixels must all be in the file before they are allocated.
        if (strip.value > length || values * 2 > length - strip.value)
            ThrowBadFile(file);
        if (!thermo->AllocRawData())
            AfxThrowMemoryException();
        file.Seek(strip.value, CFile::begin);
        ReadExactly(file, thermo->m_raw, static_cast<size_t>(values * 2));
        // An absent tag leaves littleEndian at 0, which means high byte first.
        const bool bigEndianPixels = littleEndian == 0;
        for (size_t i = 0; i < values; ++i)
            thermo->m_raw[i] = LoadU16(&thermo->m_raw[i], bigEndianPixels);
        // Row order 0, which is also the value when the tag is absent, means columns one after the
        // other. The byte order is already settled here, so the transposition moves finished
        // values.
        if (rowOrder == 0)
            TransposeLsfPixels(thermo);
        // The two tags may come in either order, but std::clamp requires the lower bound first.
        const WORD low = std::min(rawMin, rawMax), high = std::max(rawMin, rawMax);
        for (size_t i = 0; i < values; ++i)
            thermo->m_raw[i] = std::clamp(thermo->m_raw[i], low, high);
        StoreRawRange(thermo);
        thermo->m_presence |= CThermo::pfRawMinMax;
    }

    // Widens the display range by 5 percent at each end: 20 to 40 degrees has a margin of 1 and
    // becomes 19 to 41. The limits are taken from the thermo and not from the tags, as
    // StoreRawRange has run in between when pixels were loaded.
    const double lo = temperature(thermo->m_rawMin);
    const double hi = temperature(thermo->m_rawMax);
    const double margin = (hi - lo) * 0.05;
    const double below = lo - margin, above = hi + margin;
    thermo->m_displayMin = LsfTemperatureToSignal(thermo, &below);
    thermo->m_displayMax = LsfTemperatureToSignal(thermo, &above);
    // Computed back from the signals, which were rounded and held to 0..65535, so that the
    // temperature limits agree with the display limits. If the lower end was cut to 0,
    // m_currentMin is the temperature of pixel 0.
    thermo->m_currentMin = LsfSignalToTemperature(thermo, &thermo->m_displayMin);
    thermo->m_currentMax = LsfSignalToTemperature(thermo, &thermo->m_displayMax);
    thermo->m_presence |= 0x352;
    return TRUE;
}

// Writes the stored pixels, or those computed from temperatures when these are given. The
// temperatures must be width * height values in the current unit, in rows without padding. Sizes
// above 65535 are refused because the loader takes only 16 bits of them.
void SaveLsfFile(const CThermo* thermo, CFile& file, const double* temperatures)
{
    const int32_t width = thermo->m_width, height = thermo->m_height;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || (!temperatures && !thermo->m_raw))
        AfxThrowInvalidArgException();
    const float gain = Gain(thermo);
    const double offset = Offset(thermo);

    // The pixels as they are written: the stored rows, or the values of the temperatures.
    const size_t stride = temperatures ? static_cast<size_t>(width) : static_cast<size_t>(thermo->RawDataWidth());
    std::vector<WORD> values(stride * static_cast<size_t>(height));
    if (temperatures)
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<WORD>(SignalOfTemperature(temperatures[i], gain, offset));
    else
        std::copy_n(thermo->m_raw, values.size(), values.begin());
    // The stored extremes bound the pixels when the file is read again.
    WORD low = 0xFFFF, high = 0;
    // Looks only at the picture columns; padding cells could otherwise pull the limits away from
    // the real values.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
        {
            low = std::min(low, values[y * stride + x]);
            high = std::max(high, values[y * stride + x]);
        }

    const bool withEmissivity = (thermo->m_presence & CThermo::pfEmissivity) != 0;
    // Must equal the number of entries put into the directory below, 14 + 3 and one more for the
    // emissivity, because the data offsets are computed from it.
    const uint16_t entries = withEmissivity ? 18 : 17;
    file.Write("MM", 2);
    Put16(file, 42);
    Put32(file, 8);
    Put16(file, entries);
    // What follows the directory lies at fixed distances from here: gain at 0, document name at 8,
    // model at 20, date at 36, description at 56, pixels at 568. The writes below must keep this
    // order and these sizes: 8 + 12 + 16 + 20 + 512 = 568. With 18 entries in a file begun at 0,
    // data is 10 + 216 + 4 = 230.
    const uint32_t data = static_cast<uint32_t>(file.GetPosition()) + 12u * entries + 4;
    // The offset in whole gain steps, signed; rounded, so that an offset of whole steps survives
    // the single-precision gain.
    const double steps = gain != 0 ? std::round(offset / gain) : 0.0;
    // Converting a double outside the int32_t range is undefined in C++, hence the clamp; a value
    // that is not finite is written as 0.
    const auto offsetSteps =
        static_cast<int32_t>(std::isfinite(steps) ? std::clamp(steps, double(INT32_MIN), double(INT32_MAX)) : 0.0);
    // Given temperatures have no padding, whatever the flag of the thermo says.
    const bool padded = (thermo->m_valueFlags & CThermo::vfEvenRawWidth) && !temperatures;
    std::vector<LsfEntry> directory = {
        Entry(kTagWidth, kTypeLong, 1, static_cast<uint32_t>(width)),
        Entry(kTagHeight, kTypeLong, 1, static_cast<uint32_t>(height)),
        Entry(kTagBitsPerSample, kTypeShort, 1, 12),
        Entry(kTagCompression, kTypeShort, 1, 1),
        Entry(kTagPhotometric, kTypeShort, 1, 1),
        Entry(kTagDocumentName, kTypeText, 12, data + 8),
        Entry(kTagDescription, kTypeText, kMessageField, data + 56),
        Entry(kTagModel, kTypeText, 16, data + 20),
        Entry(kTagStripOffsets, kTypeLong, 1, data + 568),
        ShortEntry(kTagMinSample, low),
        ShortEntry(kTagMaxSample, high),
        Entry(kTagDateTime, kTypeText, 16, data + 36),
        Entry(kTagGain, kTypeRational, 1, data),
        Entry(kTagOffset, kTypeLong, 1, static_cast<uint32_t>(offsetSteps)),
    };
    if (withEmissivity)
        directory.push_back(Entry(kTagEmissivity, kTypeLong, 1,
                                  static_cast<uint32_t>(std::clamp(thermo->m_emissivity * 100, 0.0, 1e9))));
    // These three tell the loader how the pixels are laid out: row by row, padded or not, low byte
    // first.
    directory.push_back(ShortEntry(kTagRowOrder, 1));
    directory.push_back(ShortEntry(kTagPaddedRows, padded ? 1 : 0));
    directory.push_back(ShortEntry(kTagLittleEndian, 1));
    for (const LsfEntry& e : directory)
        WriteLsfEntry(e, file);
    // The offset of the next directory; zero ends the chain.
    Put32(file, 0);

    // The gain is a fraction over 65536: 0.0625 is written as 4096 / 65536. The limit 4294967040
    // is the largest single-precision number below 2^32, so the conversion to 32 bits stays
    // defined. A gain that is zero, negative or not finite is written as 0.
    const float scaled = gain * 65536.0f;
    Put32(file, std::isfinite(scaled) && scaled > 0 ? static_cast<uint32_t>(std::min(scaled, 4294967040.0f)) : 0u);
    Put32(file, 65536);
    file.Write("Version1.2 ", 12);
    file.Write("Linescanner    ", 16);
    WriteLsfDate(thermo->m_dateTime, file);
    char message[kMessageField] = {};
    std::memcpy(message, thermo->m_message, strnlen(thermo->m_message, sizeof thermo->m_message));
    file.Write(message, kMessageField);

    std::vector<uint8_t> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i)
        StoreU16(&bytes[2 * i], values[i], false);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// The first matching entry wins, and entry is left untouched when there is none.
bool FindLsfMetadataEntry(CFile& file, LsfEntry* entry)
{
    const uint16_t count = OpenDirectory(file);
    for (uint16_t i = 0; i < count; ++i)
    {
        const LsfEntry e = ReadLsfEntry(file);
        if (e.tag == kTagMetadata)
        {
            *entry = e;
            return true;
        }
    }
    return false;
}

// Expects the file to stand at the start of the block. The fields have no tags or offsets, so the
// order of the reads below is the format itself, and moving or dropping one would shift everything
// after it.
std::unique_ptr<LsfMetadataBlock> ReadLsfMetadataBlock(CFile& file, uint32_t blockSize)
{
    // The block must lie in the file; it is read whole and parsed from memory.
    const uint64_t position = file.GetPosition(), length = file.GetLength();
    if (position > length || blockSize > length - position)
        ThrowBadFile(file);
    std::vector<uint8_t> bytes(blockSize);
    ReadExactly(file, bytes.data(), bytes.size());
    CheckedReader r(bytes.data(), bytes.size(), true);
    // A list count that the rest of the block cannot hold is damage, never an allocation.
    auto listCount = [&](size_t recordSize)
    {
        const uint32_t n = r.U32();
        // Dividing avoids the overflow that n * recordSize could have. With 50 bytes left and
        // records of 20, a count of 2 passes and 3 fails.
        if (n > r.Remaining() / recordSize)
            CheckedReader::Fail();
        return n;
    };
    auto countedText = [&]
    {
        // The text ends at its first zero, if it has one, yet the reader moves on by all n bytes,
        // so the next field is found either way.
        const uint32_t n = r.U32();
        const uint8_t* text = r.Span(n);
        return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), n));
    };
    auto colour = [&]
    {
        // Skips the byte ahead of the colour. The three parts are read in a declaration, which
        // fixes their order; as arguments of RGB they would have none.
        r.U8();
        const uint8_t red = r.U8(), green = r.U8(), blue = r.U8();
        return RGB(red, green, blue);
    };
    auto u64 = [&] { return LoadU64(r.Span(8), true); };

    auto block = std::make_unique<LsfMetadataBlock>();
    LsfMetadataBlock& b = *block;
    for (uint64_t& v : b.part1)
        v = u64();
    b.part2a = u64();
    b.part2b = r.U32();
    b.part2c = u64();
    b.part2d = r.U32();
    b.part2e = r.U32();
    b.part2f = r.U16();
    b.part3a = u64();
    b.part3b = u64();
    for (uint16_t& v : b.part3c)
        v = r.U16();
    b.part4a = u64();
    // Read here but needed only at the very end, where it limits the number of points.
    b.pairCount = r.U16();
    b.part4c = r.U16();
    for (std::vector<uint32_t>* list : {&b.part5, &b.part6})
    {
        list->resize(listCount(4));
        for (uint32_t& v : *list)
            v = r.U32();
    }
    // One count serves two lists stored one after the other, all first values and then all second
    // ones, hence 8 bytes for each pair.
    const uint32_t pairs = listCount(8);
    b.part7First.resize(pairs);
    b.part7Second.resize(pairs);
    for (uint32_t& v : b.part7First)
        v = r.U32();
    for (uint32_t& v : b.part7Second)
        v = r.U32();
    for (uint32_t& v : b.part8a)
        v = r.U32();
    for (uint64_t& v : b.part8b)
        v = u64();
    b.part8c = r.U16();
    for (uint64_t& v : b.part9a)
        v = u64();
    b.part9b = r.U16();
    r.Bytes(b.part9Bytes, sizeof b.part9Bytes);
    // The size of one record: 4 + 4 + 2 + 4 + 4 + 2 = 20 bytes.
    b.part10.resize(listCount(20));
    for (LsfMetadataBlock::Part10Record& rec : b.part10)
    {
        rec.a = r.U32();
        rec.b = r.U32();
        rec.c = r.U16();
        rec.d = r.U32();
        rec.e = r.U32();
        rec.f = r.U16();
    }
    for (uint32_t& v : b.part11a)
        v = r.U32();
    for (uint16_t& v : b.part11b)
        v = r.U16();
    for (uint64_t& v : b.part11c)
        v = u64();
    b.part11d = r.U16();
    // The least a label can take, with all its texts empty: 4 for the colour, 12 for the three
    // numbers and a four-byte count for each text.
    b.part12Labels.resize(listCount(28));
    for (LsfMetadataBlock::Part12Label& label : b.part12Labels)
    {
        label.colour = colour();
        label.a = r.U32();
        label.b = r.U32();
        label.c = r.U32();
        for (std::string& text : label.texts)
            text = countedText();
    }
    // Likewise the least for a mark: 4 for the colour, 1 for the flag, 8 for the two numbers and 4
    // for the count of an empty text.
    b.part12Marks.resize(listCount(17));
    for (LsfMetadataBlock::Part12Mark& mark : b.part12Marks)
    {
        mark.colour = colour();
        mark.flag = r.U8();
        mark.a = r.U32();
        mark.b = r.U32();
        mark.text = countedText();
    }
    r.Bytes(b.part12Bytes, sizeof b.part12Bytes);

    // The rest of the block: pairs of decimal numbers separated by white space.
    // The length is taken before the span moves the reader on: the order in which a call's arguments
    // are evaluated is the compiler's choice.
    const size_t rest = bytes.size() - r.Position();
    std::istringstream text(std::string(reinterpret_cast<const char*>(r.Span(r.Remaining())), rest));
    // Fixes the point as decimal separator, whatever locale the program has set.
    text.imbue(std::locale::classic());
    // Text that ends early or does not parse stops the loop without an error, so points may hold
    // fewer pairs than pairCount.
    for (uint16_t i = 0; i < b.pairCount; ++i)
    {
        double x = 0, y = 0;
        if (!(text >> x >> y))
            break;
        b.points.emplace_back(x, y);
    }
    return block;
}

// Tells two cases apart: a file without the entry gives an object with no block set, while a
// damaged block or a lack of memory gives null. Here the entry's count is the size of the block in
// bytes.
CRefcountPtr<CKaloMetaDataLSF> CreateLsfMetaData(CFile& file)
{
    try
    {
        CRefcountPtr<CKaloMetaDataLSF> metadata(new CKaloMetaDataLSF);
        LsfEntry entry;
        if (FindLsfMetadataEntry(file, &entry))
        {
            // The scanner writes this one offset in the other byte order.
            SeekTo(file, LoadU32(entry.valueBytes, false));
            metadata->SetBlock(ReadLsfMetadataBlock(file, entry.count));
        }
        return metadata;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return nullptr;
}

// The signal is the pixel value itself. The line yields Celsius, and 273.15 brings it to Kelvin
// before the change to the current unit.
double LsfSignalToTemperature(const CThermo* thermo, const double* signal)
{
    return KelvinToCurrentUnit(Gain(thermo) * *signal + Offset(thermo) + 273.15);
}

// Not an exact inverse of LsfSignalToTemperature: the result is rounded to a whole pixel value and
// held to 0..65535, and it is 0 when the gain is 0.
double LsfTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    return SignalOfTemperature(*temperature, Gain(thermo), Offset(thermo));
}

// Converts the part of the picture inside rect. Strides count elements, not bytes, and an empty
// rect leaves out untouched.
void LsfRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw)
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    const double gain = Gain(thermo), offset = Offset(thermo);
    for (int y = 0; y < height; ++y)
    {
        // The source is addressed within the whole picture, but out starts with the corner of
        // rect. For left 2, top 1 and a rawStride of 4, raw[6] goes to out[0].
        const WORD* in = raw + static_cast<size_t>(rect->top + y) * rawStride + rect->left;
        double* row = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x)
            row[x] = KelvinToCurrentUnit(gain * in[x] + offset + 273.15);
    }
}

// A file too short or damaged to be examined is simply not of this type. MFC exceptions are caught
// by pointer, and the catcher has to delete them.
ECameraId CKaloTypeLSF::IsThermoPicture(CFile& file, int)
{
    try
    {
        return RecognizeLsfFile(file);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeLSF::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

// Turns the FALSE of LoadLsfFile into an exception inside the operation, so that a missing entry
// and a damaged file take the same way out through RunTypeOperation.
BOOL CKaloTypeLSF::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                if (!LoadLsfFile(thermo, file, flags))
                                    ThrowNotLineScanner(file);
                                return TRUE;
                            });
}

CRefcountPtr<IRefCounterBase> CKaloTypeLSF::CreateMetaData(CFile& file, int)
{
    return CreateLsfMetaData(file);
}

BOOL CKaloTypeLSF::UpdateFileParameters(const CThermo*, const CString&)
{
    SetLastError(CString("This function is no supported."));
    return FALSE;
}

BOOL CKaloTypeLSF::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                SaveLsfFile(thermo, file, temperatures);
                                return TRUE;
                            });
}

void CKaloTypeLSF::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    LsfRawToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeLSF::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                          int outStride, const RECT* rect)
{
    LsfRawToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// Identity, because the pixel value already serves as the signal; gain and offset are applied in
// the single step from signal to temperature.
KaloConversion CKaloTypeLSF::GetRawToSignal(const CThermo*)
{
    return typecommon::Identity;
}

KaloConversion CKaloTypeLSF::GetSignalToTemperature(const CThermo*)
{
    return LsfSignalToTemperature;
}

KaloConversion CKaloTypeLSF::GetTemperatureToSignal(const CThermo*)
{
    return LsfTemperatureToSignal;
}

KaloConversion CKaloTypeLSF::GetSignalToRaw(const CThermo*)
{
    return typecommon::Identity;
}

} // namespace quarnet
