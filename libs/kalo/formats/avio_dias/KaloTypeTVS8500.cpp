/*
 * Reads, recognises and writes the big-endian IRI thermograms of camera 3, whose pixel codes have
 * 14 bits. ReadLayout turns the directory into image size and positions for both loading from a
 * file and updating in place, while recognition looks at the identification text instead. The
 * information block keeps one data byte in each 16-bit word; small helpers hide that spacing, so
 * FillFromInfoBlock and BuildInfoBlock work in word positions and must stay mirror images of each
 * other. Conversion between codes and temperatures is left to the shared Avio calibration.
 */
#include "kalo/formats/avio_dias/KaloTypeTVS8500.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "kalo/formats/avio_dias/AvioFiles.h"
#include "kalo/formats/avio_dias/AvioStreamRecords.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quarnet
{

namespace
{

// The 20-byte text at 276 ends at 296, where the colour map starts; its 768 words take 1536 bytes
// and end at 1832. No table lies between it and the pixels.
constexpr uint32_t kPixelOffset = 1832;
// Twenty characters, which fill the text field without a terminator. IsThermoPicture compares them
// all, GetSignature reports the first 17.
constexpr const char* kIdentification = "AvioInfraredImage2.0";

// The data bytes of count words from word `first`.
std::vector<uint8_t> Words(const uint8_t* block, size_t first, size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The data is the low byte of each big-endian word: word 28, where the year starts, is byte
    // 57, and the four digits are bytes 57, 59, 61 and 63. Nothing here checks the end of the
    // block; the highest word used in it is 221, byte 443.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = block[2 * (first + i) + 1];
    return bytes;
}

// Gathers the characters first, because the text parser takes them as adjacent bytes and not one
// per word.
double WordNumber(const uint8_t* block, size_t first, size_t count)
{
    const std::vector<uint8_t> bytes = Words(block, first, count);
    return AvioNumberText(bytes.data(), count);
}

int WordInteger(const uint8_t* block, size_t first, size_t count)
{
    const std::vector<uint8_t> bytes = Words(block, first, count);
    return AvioIntegerText(bytes.data(), count);
}

// Up to `count` characters of the text into the words from `first`.
void PutWords(uint8_t* block, size_t first, size_t count, const std::string& text)
{
    // A longer text is cut and a shorter one leaves the rest of its field as it was, so the block
    // has to be zeroed beforehand. Month 3 in its two-word field becomes the character 3 and a
    // zero word.
    for (size_t i = 0; i < count && i < text.size(); ++i)
        block[2 * (first + i) + 1] = static_cast<uint8_t>(text[i]);
}

// For binary values, in which a zero byte counts like any other; exactly count words are written.
void PutWordBytes(uint8_t* block, size_t first, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        block[2 * (first + i) + 1] = bytes[i];
}

struct Tvs8500Layout
{
    int32_t width = 0;
    int32_t height = 0;
    uint64_t pixelOffset = 0;
    uint64_t blockOffset = 0; // where the information block starts
};

// The geometry the directory gives; nothing when it does not describe a whole file.
std::optional<Tvs8500Layout> ReadLayout(CFile& file)
{
    // The header check reads from the current position and leaves the file at the directory, which
    // is where ReadAvioTiffDirectory is then called.
    file.SeekToBegin();
    if (!CKaloTypeTVS8500::CheckTvs8500Header(file))
        return std::nullopt;
    const std::vector<AvioTiffEntry> entries = ReadAvioTiffDirectory(file, true);
    if (entries.empty())
        return std::nullopt;
    int64_t width = 0, heightPlusTwo = 0;
    Tvs8500Layout l;
    // A repeated tag overwrites the earlier one. A missing size stays 0, and a missing height
    // becomes -2 below, so both are refused by the range check.
    for (const AvioTiffEntry& e : entries)
    {
        if (e.tag == 256)
            width = e.Number(true);
        else if (e.tag == 257)
            heightPlusTwo = e.Number(true);
        else if (e.tag == 273)
        {
            if (e.type != 4)
                return std::nullopt;
            l.pixelOffset = e.value;
        }
    }
    // Save stores the height plus two, so an image of 240 rows has 242 in the directory.
    const int64_t height = heightPlusTwo - 2;
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX / 4 || l.pixelOffset == 0)
        return std::nullopt;
    l.width = static_cast<int32_t>(width);
    l.height = static_cast<int32_t>(height);
    // Odd widths are stored with one padding pixel. A 5 x 4 image takes 6 * 2 * 4 = 48 bytes,
    // which puts the block of a file written here at 1832 + 48 = 1880.
    const uint64_t stride = static_cast<uint64_t>(width + (width & 1));
    l.blockOffset = l.pixelOffset + 2 * stride * static_cast<uint64_t>(height);
    // Requiring the whole block means that UpdateFileParameters overwrites existing bytes and does
    // not lengthen the file.
    if (file.GetLength() < l.blockOffset + CKaloTypeTVS8500::kInfoSize)
        return std::nullopt;
    return l;
}

void FillFromInfoBlock(CThermo* thermo, const uint8_t* block)
{
    const int year = WordInteger(block, 28, 4);
    const int month = WordInteger(block, 33, 2);
    const int day = WordInteger(block, 36, 2);
    const int hour = WordInteger(block, 38, 2);
    const int minute = WordInteger(block, 41, 2);
    const int second = WordInteger(block, 44, 2);
    double dayNumber = 0;
    // The date is a day number with the time as a fraction: 12:30:15 is 45015000 ms of 86400000,
    // about 0.521. A date that OleDayNumber rejects gives 0.0, and its time is dropped with it.
    thermo->m_dateTime = OleDayNumber(year, month, day, &dayNumber)
                             ? dayNumber + (minute * 60000.0 + hour * 3600000.0 + second * 1000.0) / 86400000.0
                             : 0.0;
    const std::vector<uint8_t> message = Words(block, 46, 30);
    thermo->SetTrimmedText(reinterpret_cast<const char*>(message.data()), 30);
    const std::vector<uint8_t> coefficients = Words(block, 134, 40);
    // The 40 bytes are ten big-endian floats, five for m_A and then, from byte 20, five for m_B.
    for (int i = 0; i < 5; ++i)
    {
        thermo->m_A[i] = LoadF32(coefficients.data() + 4 * i, true);
        thermo->m_B[i] = LoadF32(coefficients.data() + 20 + 4 * i, true);
    }
    thermo->m_emissivity = WordNumber(block, 116, 4);
    // The block holds temperatures as Celsius text and the thermogram holds them in the current
    // unit, so each goes through kelvin: 25 becomes 298.15 K first.
    thermo->m_ambient = KelvinToCurrentUnit(WordNumber(block, 174, 6) + 273.15);
    thermo->m_fullMax = KelvinToCurrentUnit(WordNumber(block, 210, 6) + 273.15);
    thermo->m_fullMin = KelvinToCurrentUnit(WordNumber(block, 216, 6) + 273.15);
    // Both ends are already in the current unit, so this is units per code over the codes 0 to
    // 16383. A range from -40 to 120 gives 160 / 16383, about 0.0098.
    thermo->m_sensitivity = (thermo->m_fullMax - thermo->m_fullMin) / 16383;
    // The upper limit comes first, then the lower, each a big-endian 16-bit value spread over two
    // words.
    const std::vector<uint8_t> limits = Words(block, 126, 4);
    thermo->m_displayMax = LoadU16(limits.data(), true);
    thermo->m_displayMin = LoadU16(limits.data() + 2, true);
    // The conversion works from the thermogram itself, so the coefficients, the emissivity and the
    // ambient temperature must have been filled in before this point.
    thermo->m_currentMax = AvioSignalToTemperature(thermo, thermo->m_displayMax);
    thermo->m_currentMin = AvioSignalToTemperature(thermo, thermo->m_displayMin);
    const std::vector<uint8_t> serial = Words(block, 16, 12);
    CopyTrimmedText(thermo->m_serial, reinterpret_cast<const char*>(serial.data()), 12);
    // The bits are added, not assigned, because Load has already set the raw range bit when it
    // read the pixels.
    thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange |
                          CThermo::pfEmissivity | CThermo::pfSensitivity | CThermo::pfAmbient | CThermo::pfDateTime |
                          CThermo::pfMessage | CThermo::pfSerial;
    thermo->IsValidSerialText(12);
}

void PutEntry(std::vector<uint8_t>& h, size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    StoreU16(&h[at], tag, true);
    StoreU16(&h[at + 2], type, true);
    StoreU32(&h[at + 4], count, true);
    StoreU32(&h[at + 8], value, true);
}

// A signal of the directory: truncated toward zero.
uint32_t DirectorySignal(double signal)
{
    // The negated comparison sends NaN to 0 along with zero and negative signals. The cap below
    // keeps the cast in range, as converting a larger double would be undefined; 1234.9 becomes
    // 1234.
    if (!(signal > 0))
        return 0;
    return signal >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(signal);
}

} // namespace

// Reads from the current position, so ReadLayout and IsThermoPicture go to the start of the file
// first. On success the file stands at the directory.
bool CKaloTypeTVS8500::CheckTvs8500Header(CFile& file)
{
    uint8_t head[8];
    if (file.Read(head, sizeof head) != sizeof head)
        return false;
    const uint32_t directory = LoadU32(head + 4, true);
    if (head[0] != 'M' || head[1] != 'M' || LoadU16(head + 2, true) != 42 || directory >= file.GetLength())
        return false;
    file.Seek(directory, CFile::begin);
    return true;
}

// Decides by the identification text and does not test the image size, so a file recognised here
// can still be refused by Load.
ECameraId CKaloTypeTVS8500::IsThermoPicture(CFile& file, int)
{
    try
    {
        file.SeekToBegin();
        if (!CheckTvs8500Header(file))
            return kNoCamera;
        const std::vector<AvioTiffEntry> entries = ReadAvioTiffDirectory(file, true);
        const AvioTiffEntry* text = nullptr;
        for (const AvioTiffEntry& e : entries)
            if (e.tag == 32768)
                text = &e;
        // The end of the text is computed in 64 bits; in 32 bits an offset close to 4 GB plus the
        // count would wrap to a small number and pass.
        if (!text || text->type != 2 || text->value == 0 || text->count < 20 ||
            uint64_t{text->value} + text->count > file.GetLength())
            return kNoCamera;
        // Only the first 20 bytes decide, however long the text claims to be.
        uint8_t bytes[20];
        file.Seek(text->value, CFile::begin);
        if (file.Read(bytes, sizeof bytes) != sizeof bytes)
            return kNoCamera;
        return std::memcmp(bytes, kIdentification, 20) == 0 ? 3 : kNoCamera;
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

void CKaloTypeTVS8500::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(3);
    if (defaultCamera)
        *defaultCamera = 3;
}

BOOL CKaloTypeTVS8500::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                thermo->m_presence = 0;
                                std::optional<Tvs8500Layout> layout;
                                // A CException during the search is turned into a missing layout,
                                // so a damaged directory and a failed read end in the same file
                                // error.
                                try
                                {
                                    layout = ReadLayout(file);
                                }
                                catch (CException* e)
                                {
                                    e->Delete();
                                }
                                if (!layout)
                                    ThrowAvioFileError(file.GetFilePath());
                                thermo->m_typeId = kId;
                                thermo->m_cameraId = 3;
                                thermo->m_valueFlags = 5;
                                thermo->m_width = layout->width;
                                thermo->m_height = layout->height;
                                file.Seek(static_cast<LONGLONG>(layout->pixelOffset), CFile::begin);
                                // Both branches must leave the file at blockOffset, since the
                                // block is read from the current position. The reading branch gets
                                // there because the raw rows include the padding pixel ReadLayout
                                // counts, which RawDataWidth has to keep to.
                                if (flags & lfPixels)
                                {
                                    if (!thermo->AllocRawData())
                                        AfxThrowMemoryException();
                                    const size_t count = static_cast<size_t>(thermo->RawDataWidth()) *
                                                         static_cast<size_t>(layout->height);
                                    ReadExactly(file, thermo->m_raw, 2 * count);
                                    // Converts the big-endian bytes in place and limits each code
                                    // to 14 bits: 20000 becomes 16383. The range is stored after
                                    // this so that it describes the limited codes.
                                    for (size_t i = 0; i < count; ++i)
                                        thermo->m_raw[i] = std::min<WORD>(LoadU16(&thermo->m_raw[i], true), 16383);
                                    StoreRawRange(thermo);
                                    thermo->m_presence |= CThermo::pfRawMinMax;
                                }
                                else
                                    file.Seek(static_cast<LONGLONG>(layout->blockOffset), CFile::begin);
                                uint8_t block[kInfoSize];
                                ReadExactly(file, block, sizeof block);
                                FillFromInfoBlock(thermo, block);
                                return TRUE;
                            });
}

void CKaloTypeTVS8500::BuildInfoBlock(const CThermo* thermo, uint8_t* block)
{
    // Clears the high byte of each word and the unused ends of short fields; PutWords relies on
    // both.
    std::memset(block, 0, kInfoSize);
    PutWords(block, 16, 12, thermo->m_serial);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    // The parts go in without leading zeros, each starting at the first word of its field. The
    // words between the fields, such as 32 and 35, stay zero.
    PutWords(block, 28, 4, std::to_string(year));
    PutWords(block, 33, 2, std::to_string(month));
    PutWords(block, 36, 2, std::to_string(day));
    PutWords(block, 38, 2, std::to_string(hour));
    PutWords(block, 41, 2, std::to_string(minute));
    PutWords(block, 44, 2, std::to_string(second));
    PutWords(block, 46, 30, thermo->m_message);
    uint8_t coefficients[40];
    for (int i = 0; i < 5; ++i)
    {
        StoreF32(coefficients + 4 * i, thermo->m_A[i], true);
        StoreF32(coefficients + 20 + 4 * i, thermo->m_B[i], true);
    }
    PutWordBytes(block, 134, coefficients, sizeof coefficients);
    // The width given to the formatter is the length of the field, four words here and six for the
    // temperatures, and PutWords cuts at the same length.
    PutWords(block, 116, 4, AvioFormatNumber(thermo->m_emissivity, 4));
    PutWords(block, 174, 6, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_ambient) - 273.15, 6));
    PutWords(block, 210, 6, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_fullMax) - 273.15, 6));
    PutWords(block, 216, 6, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_fullMin) - 273.15, 6));
    uint16_t upper = 0, lower = 0;
    AvioDisplayLimits(thermo, &upper, &lower);
    // These eight bytes fill the words 126 to 133, right up to the coefficients at 134.
    // FillFromInfoBlock takes back the two limits and ignores the four bytes after them.
    uint8_t words[8];
    StoreU16(words, upper, true);
    StoreU16(words + 2, lower, true);
    StoreU16(words + 4, AvioDisplayQuotient(upper, lower), true);
    words[6] = 0x40;
    words[7] = 0x00;
    PutWordBytes(block, 126, words, sizeof words);
}

BOOL CKaloTypeTVS8500::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunAvioOperation(
        *this,
        [&]() -> BOOL
        {
            const int width = thermo->m_width, height = thermo->m_height;
            if (width <= 0 || height <= 0 || (!temperatures && !thermo->m_raw))
            {
                SetLastError(CString("The thermogram has no pixels to save."));
                return FALSE;
            }
            uint8_t block[kInfoSize];
            BuildInfoBlock(thermo, block);
            // Needed even when raw codes are copied unchanged, because entries 32770 and 32771
            // give the current temperature range as signals.
            const AvioCalibration calibration = MakeAvioCalibration(thermo);
            const double factor = calibration.emissivity * calibration.transmission;
            // Turns a temperature in the current unit into a code before rounding. With emissivity
            // 0.5, transmission 1, a signal of 3000 and a background of 400 the result is 0.5 *
            // 3000 + 400 = 1900.
            auto signal = [&](double temperature)
            { return factor * calibration.Signal(CurrentUnitToKelvin(temperature)) + calibration.background; };

            std::vector<uint8_t> h(kPixelOffset, 0);
            h[0] = 'M';
            h[1] = 'M';
            StoreU16(&h[2], 42, true);
            StoreU32(&h[4], 10, true);
            StoreU16(&h[10], 19, true);
            const uint32_t heightPlusTwo = static_cast<uint32_t>(height) + 2;
            struct Entry
            {
                uint16_t tag, type;
                uint32_t count, value;
            };
            // ReadLayout depends on three of these entries: 256 for the width, 257 for the height
            // plus two and 273 for the pixels. Entry 32768 points to the text that IsThermoPicture
            // compares, so its position must match the copy below.
            const Entry entries[19] = {
                {256, 4, 1, static_cast<uint32_t>(width)},
                {257, 4, 1, heightPlusTwo},
                {258, 3, 1, 14},
                {259, 3, 1, 1},
                {262, 3, 1, 3},
                {270, 2, 20, 242},
                {273, 4, 1, kPixelOffset},
                {277, 3, 1, 1},
                {278, 4, 1, heightPlusTwo},
                {320, 3, 768, 296},
                {32768, 2, 20, 276},
                {32769, 3, 1, 256},
                {32770, 4, 1, DirectorySignal(signal(thermo->m_currentMax))},
                {32771, 4, 1, DirectorySignal(signal(thermo->m_currentMin))},
                {32772, 3, 1, 16},
                {32773, 3, 1, 0},
                {32774, 3, 1, 16},
                {32775, 3, 1, 16},
                {32776, 4, 0, 0},
            };
            // The first entry follows the two-byte count at 10. The last one starts at 12 + 18 *
            // 12 = 228 and ends at 240.
            for (size_t i = 0; i < 19; ++i)
                PutEntry(h, 12 + 12 * i, entries[i].tag, entries[i].type, entries[i].count, entries[i].value);
            std::memcpy(&h[276], kIdentification, 20);
            file.Write(h.data(), static_cast<UINT>(h.size()));

            const size_t stride = static_cast<size_t>(width + (width & 1));
            // One buffer serves all rows. Only positions below the width are written, so the
            // padding pixel of an odd width stays zero in each row.
            std::vector<uint8_t> row(2 * stride, 0);
            for (int y = 0; y < height; ++y)
            {
                for (size_t x = 0; x < static_cast<size_t>(width); ++x)
                {
                    // Temperatures win over raw codes when both exist. They are packed at the
                    // image width, while raw rows lie RawDataWidth apart.
                    const WORD value = temperatures
                                           ? AvioRoundRaw(signal(temperatures[static_cast<size_t>(y) * width + x]))
                                           : thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
                    StoreU16(&row[2 * x], value, true);
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            // Must follow the last row directly, because readers find the block by counting from
            // the pixel offset.
            file.Write(block, sizeof block);
            return TRUE;
        });
}

BOOL CKaloTypeTVS8500::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                {
                                    SetLastFileError(static_cast<DWORD>(error.m_lOsError), path);
                                    return FALSE;
                                }
                                // The block goes where the file's directory puts the end of the
                                // pixels, and only into a file that holds it whole.
                                std::optional<Tvs8500Layout> layout;
                                try
                                {
                                    layout = ReadLayout(file);
                                }
                                catch (CException* e)
                                {
                                    e->Delete();
                                }
                                // From here on a layout exists, so the file has room for the
                                // block. The position comes from the file and not from the
                                // thermogram, whose size is not compared with it; pixels and
                                // directory are left as they are.
                                if (!layout)
                                    ThrowAvioFileError(path);
                                uint8_t block[kInfoSize];
                                BuildInfoBlock(thermo, block);
                                file.Seek(static_cast<LONGLONG>(layout->blockOffset), CFile::begin);
                                file.Write(block, sizeof block);
                                file.Close();
                                return TRUE;
                            });
}

// Acts for flag 0 only; true selects big-endian order, as for ReadAvioTiffDirectory.
void CKaloTypeTVS8500::FixupFile(const CString& path, int flag)
{
    if (flag == 0)
        ClearAvioTiffTag278(path, true, [](CFile& file) { return CheckTvs8500Header(file); });
}

BOOL CKaloTypeTVS8500::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                // Type and camera are set before the records are read, and no
                                // presence bits are preset, hence the 0 in the call.
                                thermo->m_typeId = kId;
                                thermo->m_cameraId = 3;
                                LoadAvioStreamRecords(thermo, stream, (flags & lfPixels) != 0, 0);
                                return TRUE;
                            });
}

BOOL CKaloTypeTVS8500::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunAvioOperation(*this,
                            [&]() -> BOOL
                            {
                                // The stream holds records and not the IRI layout, so neither the
                                // header nor the information block is built here.
                                SaveAvioStreamRecords(thermo, stream, temperatures);
                                return TRUE;
                            });
}

void CKaloTypeTVS8500::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    AvioRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeTVS8500::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                              int outStride, const RECT* rect)
{
    AvioRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// The pixel codes are rounded signals, as Save writes them, so this step and GetSignalToRaw change
// nothing; emissivity, background and coefficients act between signal and temperature.
KaloConversion CKaloTypeTVS8500::GetRawToSignal(const CThermo*)
{
    return AvioIdentity;
}

KaloConversion CKaloTypeTVS8500::GetSignalToTemperature(const CThermo*)
{
    return AvioSignalToTemperatureFn;
}

KaloConversion CKaloTypeTVS8500::GetTemperatureToSignal(const CThermo*)
{
    return AvioTemperatureToSignalFn;
}

KaloConversion CKaloTypeTVS8500::GetSignalToRaw(const CThermo*)
{
    return AvioIdentity;
}

void CKaloTypeTVS8500::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("iri", "iri", extensions, defaultExtension);
}

// Offset, length and bytes equal those of CKaloTypeTVS700, since the texts differ only after the
// 17th character. Telling the two apart takes the MM mark or the full 20-byte comparison in
// IsThermoPicture. Each pointer may be null.
BOOL CKaloTypeTVS8500::GetSignature(int* offset, int* length, int, CString* bytes)
{
    if (offset)
        *offset = 276;
    if (length)
        *length = 17;
    if (bytes)
    {
        bytes->Empty();
        for (int i = 0; i < 17; ++i)
            bytes->AppendFormat("%02X", static_cast<unsigned char>(kIdentification[i]));
    }
    return TRUE;
}

} // namespace quarnet
