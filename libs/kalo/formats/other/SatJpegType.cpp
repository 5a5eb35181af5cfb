/*
 * Recognises, loads and saves thermograms kept in a JPEG whose end carries a directory of numbered
 * blocks. Reading starts from the back: the 20-byte trailer gives the directory, the directory
 * gives the blocks, and SatJpegReader checks them before detection or Load uses them. Saving goes
 * forward, with SatJpegWriter noting the position of the blocks as they are written, so the
 * directory has to come last. The camera code travels in the thermogram's user data, and the
 * calibration itself is handled by the shared Sat functions.
 */
#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/SatHY6900.h"
#include "kalo/formats/other/SatRadiometry.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"
#include "win/File.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{
// Sizes in bytes of the file's fixed pieces. The parameter block has to reach byte 911, the last
// one used.
constexpr int kTrailerSize = 20;
constexpr int kEntrySize = 16;
constexpr int kRangeSize = 28;
constexpr int kParameterSize = 912;
constexpr int kCalibrationSize = 512;
constexpr int kSerialAt = 22;
constexpr int kSerialSize = 16;
constexpr int kDateAt = 70;

// Indexes both kEntryIds and the entries arrays of reader and writer, so the order here and in
// kEntryIds must match.
enum EntryIndex
{
    eHeader,
    eRange,
    eParameters,
    eCalibration,
    ePixels,
    eEntries
};
constexpr uint32_t kEntryIds[eEntries] = {1100, 1102, 1110, 1120, 1200};

struct SatJpegEntry
{
    // An id of 0 marks an entry the directory didn't contain, which is how the reader tells a
    // missing block from a present one.
    uint32_t id = 0, offset = 0, size = 0;
};

// The file's directory and header. A missing entry is all zero.
struct SatJpegReader
{
    explicit SatJpegReader(CFile& file);

    // The reader keeps only a reference, so the file must outlive it.
    CFile& file;
    uint8_t header[SatFileHeader::kSize] = {};
    SatJpegEntry entries[eEntries];
};

// Reads n bytes at an offset, refusing a block that reaches past the end of the file.
void ReadAt(CFile& file, uint64_t at, void* buffer, size_t n)
{
    // Comparing n with the remaining length instead of adding it to the offset keeps the test free
    // of overflow.
    const uint64_t length = file.GetLength();
    if (at > length || n > length - at)
        ThrowBadFile(file);
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    ReadExactly(file, buffer, n);
}

// Whether the file ends in the trailer's mark. Detection offers every JPEG to this type, and most
// are no such file: they are turned away here, where the reader would raise an exception.
bool EndsWithSatTrailer(CFile& file)
{
    const uint64_t length = file.GetLength();
    if (length < kTrailerSize)
        return false;
    uint8_t trailer[kTrailerSize];
    file.Seek(static_cast<LONGLONG>(length - kTrailerSize), CFile::begin);
    return file.Read(trailer, kTrailerSize) == kTrailerSize && std::memcmp(trailer + 16, "$SAT", 4) == 0;
}

// After construction the header is loaded, the four required blocks are listed, the camera code is
// known and the pixel size fits the dimensions. Callers rely on this and don't test it again. The
// blocks' own positions are checked only when they are read.
SatJpegReader::SatJpegReader(CFile& f) : file(f)
{
    const uint64_t length = file.GetLength();
    // Load comes here without EndsWithSatTrailer, so the length is tested again; a shorter file
    // would make the subtraction below wrap around.
    if (length < kTrailerSize)
        ThrowBadFile(file);
    uint8_t trailer[kTrailerSize];
    ReadAt(file, length - kTrailerSize, trailer, sizeof trailer);
    const uint32_t directoryAt = LoadU32(trailer + 8, false), directorySize = LoadU32(trailer + 12, false);
    // The directory must consist of whole 16-byte entries, or the loop below would read past its
    // end.
    if (std::memcmp(trailer + 16, "$SAT", 4) != 0 || directorySize % kEntrySize != 0)
        ThrowBadFile(file);
    // Detection runs on every file: a directory the file cannot hold is refused before a buffer is
    // sized by it.
    if (directoryAt > length || directorySize > length - directoryAt)
        ThrowBadFile(file);
    std::vector<uint8_t> directory(directorySize);
    ReadAt(file, directoryAt, directory.data(), directory.size());
    for (size_t at = 0; at < directory.size(); at += kEntrySize)
    {
        const uint32_t id = LoadU32(directory.data() + at, false);
        // Unknown ids are skipped, and when an id occurs twice the later entry replaces the
        // earlier one.
        for (int i = 0; i < eEntries; ++i)
            if (id == kEntryIds[i])
                entries[i] = {id, LoadU32(directory.data() + at + 4, false), LoadU32(directory.data() + at + 8, false)};
    }
    // The range entry isn't in this list: without it the file still loads, only with no stored
    // display range.
    for (int i : {eHeader, eParameters, eCalibration, ePixels})
        if (entries[i].id == 0)
            ThrowBadFile(file);
    // The header entry keeps the header's position in its size field.
    ReadAt(file, entries[eHeader].size, header, sizeof header);
    // The pixel block must match the header exactly, two bytes a pixel: 320 x 240 calls for
    // 153600. The 64-bit types keep the product from overflowing, and Load can index the pixels by
    // width and height.
    const uint64_t width = LoadU16(header + 90, false), height = LoadU16(header + 92, false);
    if (SatCameraType(header) == 0 || width * height * 2 != entries[ePixels].size)
        ThrowBadFile(file);
}

// Undoes the scaling of SatJpegWriteParameters; the two must be changed together.
SatParameters SatJpegReadParameters(SatJpegReader& reader)
{
    uint8_t block[kParameterSize];
    ReadAt(reader.file, reader.entries[eParameters].offset, block, sizeof block);
    SatParameters p;
    // Hundredths in one byte: 95 stands for 0.95.
    p.emissivity = block[69] / 100.0f;
    // Tenths of a degree counted from -60, so that the word needs no sign: 800 / 10 - 60 = 20.
    p.ambient = LoadU16(block + 72, true) / 10.0f - 60;
    p.distance = LoadU16(block + 70, true);
    p.humidity = block[76] / 100.0f;
    // The second byte holds the hundredths less 5: the bytes 3 and 45 give 3 + 50 / 100 = 3.5.
    p.A0 = static_cast<float>(block[906] + (block[907] + 5) / 100.0);
    p.A1 = static_cast<float>(block[911]) - 100;
    // Zero stands for no usable range and remains when the block is missing or too narrow.
    p.span = p.centre = 0;
    if (reader.entries[eRange].id != 0)
    {
        uint8_t range[kRangeSize];
        // The range block's offset counts from the header's position, which the header entry keeps
        // in its size field. The sum is formed in 64 bits so it can't wrap.
        ReadAt(reader.file, uint64_t{reader.entries[eRange].offset} + reader.entries[eHeader].size, range,
               sizeof range);
        const float lo = LoadF32(range + 14, false), hi = LoadF32(range + 18, false);
        // Ranges under 5 degrees are ignored: 20 to 23 leaves both values 0, while 10 to 40 gives
        // a span of 30 and a centre of 25. A NaN fails the comparison and is ignored too.
        if (hi - lo >= 5)
        {
            p.span = hi - lo;
            p.centre = (lo + hi) / 2;
        }
    }
    return p;
}

// Takes the text up to its NUL or all 16 bytes, drops one closing 0xFF and then the blanks at both
// ends. A field of blanks gives an empty serial, yet the presence bit is still set.
void CopySerial(CThermo* thermo, const uint8_t* header)
{
    const char* field = reinterpret_cast<const char*>(header + kSerialAt);
    size_t n = strnlen(field, kSerialSize);
    if (n > 0 && static_cast<uint8_t>(field[n - 1]) == 0xFF)
        --n;
    size_t begin = 0, end = n;
    while (begin < end && std::isspace(static_cast<unsigned char>(field[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(field[end - 1])))
        --end;
    std::memset(thermo->m_serial, 0, sizeof thermo->m_serial);
    // The copy stops one byte short of the destination, so the zero fill above always leaves a
    // terminator.
    std::memcpy(thermo->m_serial, field + begin, std::min(end - begin, sizeof thermo->m_serial - 1));
    thermo->m_presence |= CThermo::pfSerial;
}

// Rounds and limits to a byte: 300 becomes 255, -3 becomes 0, and so does a NaN, which can't be
// cast to an integer.
uint8_t ByteField(double v)
{
    return static_cast<uint8_t>(std::isfinite(v) ? std::clamp(std::round(v), 0.0, 255.0) : 0);
}

// The same for a 16-bit word, with 65535 as the upper end.
uint16_t WordField(double v)
{
    return static_cast<uint16_t>(std::isfinite(v) ? std::clamp(std::round(v), 0.0, 65535.0) : 0);
}

// The block positions a save has written so far, and the directory that names them.
struct SatJpegWriter
{
    CFile& file;
    SatJpegEntry entries[eEntries];

    // Directory offsets are 32-bit, so a position beyond that is an error instead of being cut
    // off.
    uint32_t Position() const
    {
        const ULONGLONG at = file.GetPosition();
        if (at > UINT32_MAX)
            throw new CCustomException("The file is too large for a SAT jpeg file.");
        return static_cast<uint32_t>(at);
    }
};

// Writes the range block and the parameter block at the current position. Each entry is filled
// just before its block is written, since the position afterwards would point behind it.
void SatJpegWriteParameters(SatJpegWriter& writer, const SatParameters& p)
{
    uint8_t range[kRangeSize] = {};
    // Stores the range as its two ends: centre 25 and span 30 give 10 and 40. A span below 5 is
    // written as it is, but reads back as no range.
    StoreF32(range + 14, p.centre - p.span / 2, false);
    StoreF32(range + 18, p.centre + p.span / 2, false);
    writer.entries[eRange] = {1102, writer.Position(), kRangeSize};
    writer.file.Write(range, sizeof range);

    uint8_t block[kParameterSize] = {};
    // Rounding matters here: 0.95 held as a float times 100 comes out slightly below 95 and would
    // be cut to 94.
    block[69] = ByteField(p.emissivity * 100.0);
    StoreU16(block + 70, WordField(p.distance), true);
    // An ambient of 20 is stored as (20 + 60) * 10 = 800; anything below -60 ends up as 0 and
    // reads back as -60.
    StoreU16(block + 72, WordField((p.ambient + 60.0) * 10.0), true);
    block[76] = ByteField(p.humidity * 100.0);
    // Integer part and hundredths less 5; the two bytes hold A0 from 0.05 to 255.99, a value
    // outside that is stored at the nearer end.
    const double a0 = std::isfinite(p.A0) ? std::clamp(static_cast<double>(p.A0), 0.05, 255.99) : 0.05;
    int whole = static_cast<int>(std::trunc(a0));
    int hundredths = static_cast<int>(std::trunc((a0 - whole) * 100 - 5));
    // Hundredths below 5 borrow from the integer part: 3.02 gives 3 and -3, which becomes 2 and
    // 97, and reading yields 2 + 102 / 100 = 3.02. The lower limit of 0.05 keeps the integer part
    // from going below 0.
    if (hundredths < 0)
    {
        hundredths += 100;
        whole -= 1;
    }
    block[906] = static_cast<uint8_t>(whole);
    block[907] = static_cast<uint8_t>(hundredths);
    // One byte offset by 100 covers whole numbers from -100 to 155; fractions are rounded away.
    block[911] = ByteField(p.A1 + 100.0);
    writer.entries[eParameters] = {1110, writer.Position(), kParameterSize};
    writer.file.Write(block, sizeof block);
}

// The raw words start at 0 and the temperatures at 256, the same places Load reads them from.
void SatJpegWriteCalibration(SatJpegWriter& writer, const SatCalibrationArrays& arrays)
{
    uint8_t block[kCalibrationSize] = {};
    for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
    {
        StoreU16(block + 2 * i, arrays.raw[i], true);
        StoreU16(block + 256 + 2 * i, static_cast<uint16_t>(arrays.temperature[i]), true);
    }
    writer.entries[eCalibration] = {1120, writer.Position(), kCalibrationSize};
    writer.file.Write(block, sizeof block);
}

// Must run after all blocks are written, because it copies their noted positions. Directory and
// trailer go out in one piece, 5 * 16 + 20 = 100 bytes.
void SatJpegWriteDirectory(SatJpegWriter& writer)
{
    uint8_t directory[eEntries * kEntrySize + kTrailerSize] = {};
    for (int i = 0; i < eEntries; ++i)
    {
        StoreU32(directory + kEntrySize * i, kEntryIds[i], false);
        StoreU32(directory + kEntrySize * i + 4, writer.entries[i].offset, false);
        StoreU32(directory + kEntrySize * i + 8, writer.entries[i].size, false);
    }
    uint8_t* trailer = directory + eEntries * kEntrySize;
    StoreU32(trailer + 4, kTrailerSize, false);
    // Nothing of this piece has been written yet, so the current position is where the directory
    // will start.
    StoreU32(trailer + 8, writer.Position(), false);
    StoreU32(trailer + 12, eEntries * kEntrySize, false);
    std::memcpy(trailer + 16, "$SAT", 4);
    writer.file.Write(directory, sizeof directory);
}
} // namespace

// Answers kNoCamera for whatever it can't read. The cheap look at the trailer comes first, and
// only a file with the mark gets the full reader.
ECameraId CKaloTypeSAT_JPEG::IsThermoPicture(CFile& file, int)
{
    try
    {
        if (!EndsWithSatTrailer(file))
            return kNoCamera;
        SatJpegReader reader(file);
        return static_cast<ECameraId>(SatCameraFromType(SatCameraType(reader.header)));
    }
    catch (CException* e)
    {
        e->Delete();
    }
    catch (...)
    {
    }
    return kNoCamera;
}

// The reader has checked the structure before the thermogram is touched. A later failure, such as
// a short calibration block, can still leave it partly filled.
BOOL CKaloTypeSAT_JPEG::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            SatJpegReader reader(file);
            const int code = SatCameraType(reader.header);
            const int camera = SatCameraFromType(code);
            if (camera == 0)
                throw new CCustomException("Incorrect file data.");
            thermo->m_presence = 0;
            thermo->m_typeId = kId;
            thermo->m_cameraId = static_cast<ECameraId>(camera);
            thermo->m_valueFlags = 13;
            thermo->m_width = LoadU16(reader.header + 90, false);
            thermo->m_height = LoadU16(reader.header + 92, false);
            // The old user data is owned by the thermogram and has to go before it is replaced.
            // Save can't work without the code stored here.
            delete thermo->m_userData;
            thermo->m_userData = new SatKaloUserData(code);
            thermo->m_dateTime = SatDecodeDateTime(reader.header + kDateAt);
            thermo->m_presence |= CThermo::pfDateTime;
            CopySerial(thermo, reader.header);

            const SatParameters p = SatJpegReadParameters(reader);
            // Set ahead of the calibration table and the remaining parameters, so both helpers see
            // the constants of this file.
            thermo->m_A[0] = p.A0;
            thermo->m_A[1] = p.A1;
            // A calibration block cut short is an error, not a table of whatever follows.
            uint8_t raw[128], temperature[128];
            ReadAt(file, reader.entries[eCalibration].offset, raw, sizeof raw);
            ReadAt(file, uint64_t{reader.entries[eCalibration].offset} + 256, temperature, sizeof temperature);
            SatCalibrationArrays arrays;
            for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
            {
                arrays.raw[i] = LoadU16(raw + 2 * i, true);
                arrays.temperature[i] = static_cast<int16_t>(LoadU16(temperature + 2 * i, true));
            }
            if (!SatBuildCalibrationTable(thermo, arrays))
                throw new CCustomException("Incorrect file data.");
            SatApplyParameters(p, thermo);

            if (flags & lfPixels)
            {
                const SatJpegEntry& pixels = reader.entries[ePixels];
                // A block reaching past the end is refused before the buffer grows.
                if (uint64_t{pixels.offset} + pixels.size > file.GetLength())
                    ThrowBadFile(file);
                std::vector<uint8_t> bytes(pixels.size);
                ReadAt(file, pixels.offset, bytes.data(), bytes.size());
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
                // The file's rows are w pixels wide and those in memory stride pixels. Columns
                // beyond the picture repeat the last one: with w = 320, column 321 takes column
                // 319.
                const size_t w = static_cast<size_t>(thermo->m_width);
                for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
                    for (size_t x = 0; x < stride; ++x)
                        thermo->m_raw[y * stride + x] = LoadU16(bytes.data() + 2 * (y * w + std::min(x, w - 1)), false);
                SatStoreRawRange(thermo, arrays.raw[1]);
            }
            // Comes last, when parameters, calibration and any pixels are in place.
            SatFitDisplayRange(thermo);
            return TRUE;
        });
}

// Writes header, range, parameters, calibration, pixels and directory in this order. For 320 x 240
// from position 0 the blocks start at 0, 128, 156, 1068 and 1580, and the directory at 155180.
BOOL CKaloTypeSAT_JPEG::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    const auto* user = dynamic_cast<const SatKaloUserData*>(thermo->m_userData);
    // A thermogram without a SAT code gives a plain FALSE; the other obstacles below are thrown as
    // errors.
    if (!user)
        return FALSE;
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            SatCalibrationArrays arrays;
            if (SatCameraFromType(user->m_code) == 0 || !SatStoreCalibrationArrays(thermo, arrays))
                throw new CCustomException(
                    "The thermogram has no SAT camera type or calibration and cannot be saved as a SAT file.");
            const int32_t w = thermo->m_width, h = thermo->m_height;
            // Sides are limited by their 16-bit header fields, and the pixel block by the 32-bit
            // size in its directory entry. All of this is settled before the first write.
            if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || (!temperatures && !thermo->m_raw) ||
                static_cast<uint64_t>(w) * h * 2 > UINT32_MAX)
                throw new CCustomException("The thermogram has no pixels to save.");

            SatJpegWriter writer{file, {}};
            uint8_t header[SatFileHeader::kSize] = {};
            SatCameraMagic(user->m_code, header);
            StoreU16(header + 4, SatFileHeader::kSize, false);
            StoreU16(header + 90, static_cast<uint16_t>(w), false);
            StoreU16(header + 92, static_cast<uint16_t>(h), false);
            SatEncodeDateTime(thermo->m_dateTime, header + kDateAt);
            std::memcpy(header + kSerialAt, thermo->m_serial, strnlen(thermo->m_serial, kSerialSize - 1));
            // The size field of this entry carries the header's position, 0 here, and not its
            // length. The range offset is counted from it, so positions from the file's start are
            // right as they are.
            writer.entries[eHeader] = {1100, 0, 0};
            file.Write(header, sizeof header);

            SatParameters p;
            p.emissivity = static_cast<float>(thermo->m_emissivity);
            p.ambient = static_cast<float>(CurrentUnitToKelvin(thermo->m_ambient) - 273.15);
            p.distance = static_cast<float>(thermo->m_distance);
            p.humidity = static_cast<float>(thermo->m_humidity);
            // The span is converted as a difference and the centre as a temperature, since only
            // the latter includes the unit's zero offset.
            const double span = thermo->m_currentMax - thermo->m_currentMin;
            p.span = static_cast<float>(CurrentTemperatureUnit().DeltaToKelvin(&span));
            p.centre =
                static_cast<float>(CurrentUnitToKelvin((thermo->m_currentMin + thermo->m_currentMax) / 2) - 273.15);
            p.A0 = thermo->m_A[0];
            p.A1 = thermo->m_A[1];
            SatJpegWriteParameters(writer, p);
            SatJpegWriteCalibration(writer, arrays);

            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 2);
            for (size_t y = 0; y < static_cast<size_t>(h); ++y)
                for (size_t x = 0; x < static_cast<size_t>(w); ++x)
                {
                    // Given temperatures are packed with w values to a row, while m_raw has to be
                    // addressed with its stride. T2I turns a temperature into the raw value, and
                    // WordField limits the result.
                    const double v =
                        temperatures ? thermo->T2I(temperatures[y * w + x]) : thermo->m_raw[y * stride + x];
                    StoreU16(pixels.data() + 2 * (y * w + x), WordField(v), false);
                }
            writer.entries[ePixels] = {1200, writer.Position(), static_cast<uint32_t>(pixels.size())};
            file.Write(pixels.data(), static_cast<UINT>(pixels.size()));
            SatJpegWriteDirectory(writer);
            return TRUE;
        });
}

void CKaloTypeSAT_JPEG::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    SatRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeSAT_JPEG::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                               int outStride, const RECT* rect)
{
    SatRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// Raw value and signal are identical here, so this and GetSignalToRaw do nothing to the number;
// the calibration applies between signal and temperature.
KaloConversion CKaloTypeSAT_JPEG::GetRawToSignal(const CThermo*)
{
    return typecommon::Identity;
}

KaloConversion CKaloTypeSAT_JPEG::GetSignalToTemperature(const CThermo*)
{
    return SatSignalToTemperature;
}

KaloConversion CKaloTypeSAT_JPEG::GetTemperatureToSignal(const CThermo*)
{
    return SatTemperatureToSignal;
}

KaloConversion CKaloTypeSAT_JPEG::GetSignalToRaw(const CThermo*)
{
    return typecommon::Identity;
}

} // namespace quarnet
