/*
 * Reads and writes the parts of Avio files that several formats share. The directory reader and
 * the tag 278 patch walk 12-byte entries in the file's byte order, while the information block
 * holds little-endian numbers and short text fields at fixed offsets. FillFromIriInfoBlock and
 * BuildIriInfoBlock are counterparts and must agree on those offsets. Both lean on the Avio
 * calibration to pass between raw display limits and the temperatures of the current range, so the
 * coefficients and radiometric parameters have to be set before that step.
 */
#include "kalo/formats/avio_dias/AvioFiles.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AvioCalibration.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quarnet
{

// A 16-bit 5 arrives as 0x00050000 from a big-endian file and as 0x00000005 from a little-endian
// one; both give 5. Other types return the field unchanged.
uint32_t AvioTiffEntry::Number(bool bigEndian) const
{
    if (type != 3)
        return value;
    // The field was read as a 32-bit number in the file's order; its first two bytes hold the
    // 16-bit value.
    return bigEndian ? value >> 16 : value & 0xFFFF;
}

std::vector<AvioTiffEntry> ReadAvioTiffDirectory(CFile& file, bool bigEndian)
{
    uint8_t countBytes[2];
    ReadExactly(file, countBytes, 2);
    const uint16_t count = LoadU16(countBytes, bigEndian);
    std::vector<AvioTiffEntry> entries;
    // Checked before the buffer is allocated, with 64-bit arithmetic. It looks at the whole file
    // length and not at what remains after the current position, so the read below can still come
    // up short and throw.
    if (file.GetLength() < 12ull * count)
        return entries;
    std::vector<uint8_t> bytes(12u * count);
    ReadExactly(file, bytes.data(), bytes.size());
    CheckedReader r(bytes.data(), bytes.size(), bigEndian);
    entries.resize(count);
    for (AvioTiffEntry& e : entries)
    {
        e.tag = r.U16();
        e.type = r.U16();
        e.count = r.U32();
        e.value = r.U32();
    }
    return entries;
}

double AvioNumberText(const uint8_t* field, size_t n)
{
    std::string text(reinterpret_cast<const char*>(field), n);
    // The field need not end with a NUL, so it is copied first and then cut at the first NUL, if
    // there is one.
    text.resize(std::strlen(text.c_str()));
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    // std::from_chars does not accept a leading plus sign.
    if (text[i] == '+')
        ++i;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    // Characters after the number are no error: " +36.5C" gives 36.5. Text such as "inf" parses
    // but is not finite, and an out-of-range number sets the error; both end as 0.
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

int AvioIntegerText(const uint8_t* field, size_t n)
{
    std::string text(reinterpret_cast<const char*>(field), n);
    text.resize(std::strlen(text.c_str()));
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    if (text[i] == '+')
        ++i;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

std::string AvioFormatNumber(double value, int digits)
{
    if (!std::isfinite(value))
        value = 0;
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

void AvioPutText(uint8_t* block, size_t blockSize, size_t at, const std::string& text)
{
    // Without this test the subtraction below would wrap around for an offset past the end. Text
    // that reaches the end is cut and loses its NUL: at 638 of 640 only two bytes are written.
    if (at >= blockSize)
        return;
    const size_t n = std::min(text.size() + 1, blockSize - at);
    std::memcpy(block + at, text.c_str(), n);
}

namespace
{

std::string Decimal(int value)
{
    return std::to_string(value);
}

} // namespace

void FillFromIriInfoBlock(CThermo* thermo, const uint8_t* block)
{
    thermo->m_fullMax = KelvinToCurrentUnit(AvioNumberText(block + 216, 6) + 273.15);
    thermo->m_fullMin = KelvinToCurrentUnit(AvioNumberText(block + 222, 6) + 273.15);
    thermo->m_sensitivity = (thermo->m_fullMax - thermo->m_fullMin) / 4095;

    // Missing or unreadable text reads as 0 and so becomes 1, while a small positive value is only
    // raised: 0.005 gives 0.01.
    double emissivity = AvioNumberText(block + 106, 4);
    if (emissivity <= 0)
        emissivity = 1;
    const double top = (thermo->m_valueFlags & CThermo::vfEmissivityAbove1) ? 3.0 : 1.0;
    thermo->m_emissivity = std::clamp(emissivity, 0.01, top);
    thermo->m_ambient = KelvinToCurrentUnit(AvioNumberText(block + 110, 6) + 273.15);
    thermo->SetTrimmedText(reinterpret_cast<const char*>(block + 36), 30);

    // Some cameras write the year's last three digits after a "9": 9996 stands for 1996.
    uint8_t date[20];
    std::memcpy(date, block + 16, sizeof date);
    // Only the third digit is tested, so "9996" and "1996" both come out as 1996, while "2009"
    // stays as it is.
    if (date[2] == '9')
    {
        date[0] = '1';
        date[1] = '9';
    }
    const int year = AvioIntegerText(date, 4);
    const int month = AvioIntegerText(date + 5, 2);
    const int day = AvioIntegerText(date + 8, 2);
    const int hour = AvioIntegerText(date + 10, 2);
    const int minute = AvioIntegerText(date + 13, 2);
    const int second = AvioIntegerText(date + 16, 2);
    // The time becomes a fraction of a day: 06:00:00 is 21600 seconds, or 0.25. A date that
    // OleDayNumber rejects leaves the whole value at 0.
    double dayNumber = 0;
    thermo->m_dateTime = OleDayNumber(year, month, day, &dayNumber)
                             ? dayNumber + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 / 86400000.0
                             : 0.0;

    // The five B coefficients fill bytes 196 to 215, right up to the text of the upper range limit
    // at 216.
    for (int i = 0; i < 5; ++i)
    {
        thermo->m_A[i] = LoadF32(block + 85 + 4 * i, false);
        thermo->m_B[i] = LoadF32(block + 196 + 4 * i, false);
    }
    thermo->m_displayMax = LoadU16(block + 78, false);
    thermo->m_displayMin = LoadU16(block + 80, false);
    // The conversion reads the full range, emissivity, reflected temperature and both coefficient
    // sets from the thermogram, so these must be filled in above.
    thermo->m_currentMax = AvioSignalToTemperature(thermo, thermo->m_displayMax);
    thermo->m_currentMin = AvioSignalToTemperature(thermo, thermo->m_displayMin);
    CopyTrimmedText(thermo->m_serial, reinterpret_cast<const char*>(block + 8), 8);

    thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange |
                          CThermo::pfEmissivity | CThermo::pfSensitivity | CThermo::pfAmbient | CThermo::pfDateTime |
                          CThermo::pfMessage | CThermo::pfSerial;
    thermo->IsValidSerialText(8);

    // With mode 0 the calibration ignores the atmosphere; these values serve as a starting point
    // once another mode is chosen.
    thermo->m_atmosphere = thermo->m_ambient;
    thermo->m_transmission = 1;
    thermo->m_distance = 10;
    thermo->m_humidity = 0.5;
    thermo->m_correctionMode = 0;
    thermo->m_presence |= CThermo::pfTransmission | CThermo::pfDistance | CThermo::pfHumidity | CThermo::pfAtmosphere |
                          CThermo::pfCorrectionMode;
}

// The limits are compared after rounding and clamping, so signals 1200.2 and 1200.4 count as
// equal, as do two signals above 65535. The replacement also keeps the span for
// AvioDisplayQuotient from being 0.
void AvioDisplayLimits(const CThermo* thermo, uint16_t* upper, uint16_t* lower)
{
    *upper = AvioRoundRaw(AvioTemperatureToSignal(thermo, thermo->m_currentMax));
    *lower = AvioRoundRaw(AvioTemperatureToSignal(thermo, thermo->m_currentMin));
    // A single-valued range has no scale; the cameras' own default limits stand in.
    if (*upper == *lower)
    {
        *upper = 0xD000;
        *lower = 0x1000;
    }
}

// The span is signed, so swapped limits give a negative quotient stored modulo 65536: a span of
// 1000 gives 65 and one of -1000 gives 65471.
uint16_t AvioDisplayQuotient(uint16_t upper, uint16_t lower)
{
    const int span = int(upper) - int(lower);
    return span == 0 ? 0 : static_cast<uint16_t>((0xFF00 / span) & 0xFFFF);
}

void BuildIriInfoBlock(const CThermo* thermo, uint8_t* block)
{
    std::memset(block, 0, kIriInfoSize);
    std::memcpy(block + 8, thermo->m_serial, std::min<size_t>(8, std::strlen(thermo->m_serial)));

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    // Each number ends with a NUL that the next field written overwrites.
    AvioPutText(block, kIriInfoSize, 16, Decimal(year));
    AvioPutText(block, kIriInfoSize, 21, Decimal(month));
    AvioPutText(block, kIriInfoSize, 24, Decimal(day));
    AvioPutText(block, kIriInfoSize, 26, Decimal(hour));
    AvioPutText(block, kIriInfoSize, 29, Decimal(minute));
    AvioPutText(block, kIriInfoSize, 32, Decimal(second));
    // The separators come after the numbers because they replace the NULs at these places. A
    // one-digit month leaves its NUL at 22, where AvioIntegerText stops reading.
    block[20] = '/';
    block[23] = '/';
    block[28] = ':';
    block[31] = ':';
    // Three digits reach byte 36, where the message begins, so this must be written before the
    // message.
    AvioPutText(block, kIriInfoSize, 34, Decimal(millisecond));

    // 29 characters and a NUL fill the 30 bytes that FillFromIriInfoBlock reads back.
    const size_t message = std::min<size_t>(29, std::strlen(thermo->m_message));
    std::memcpy(block + 36, thermo->m_message, message);
    block[36 + message] = 0;

    uint16_t upper = 0, lower = 0;
    AvioDisplayLimits(thermo, &upper, &lower);
    StoreU16(block + 78, upper, false);
    StoreU16(block + 80, lower, false);
    StoreU16(block + 82, AvioDisplayQuotient(upper, lower), false);
    block[84] = 4;
    for (int i = 0; i < 5; ++i)
    {
        StoreF32(block + 85 + 4 * i, thermo->m_A[i], false);
        StoreF32(block + 196 + 4 * i, thermo->m_B[i], false);
    }
    // These texts can be longer than their fields and are written in rising order, so that the
    // next field overwrites the excess. "0.9512" runs from 106 to 111, and the reflected
    // temperature then takes over from 110.
    AvioPutText(block, kIriInfoSize, 106, AvioFormatNumber(thermo->m_emissivity, 4));
    AvioPutText(block, kIriInfoSize, 110, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_ambient) - 273.15, 6));
    AvioPutText(block, kIriInfoSize, 216, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_fullMax) - 273.15, 6));
    AvioPutText(block, kIriInfoSize, 222, AvioFormatNumber(CurrentUnitToKelvin(thermo->m_fullMin) - 273.15, 6));
}

void ClearAvioTiffTag278(const CString& path, bool bigEndian, const std::function<bool(CFile&)>& checkHeader)
{
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary) || !checkHeader(file))
            return;
        uint8_t countBytes[2];
        ReadExactly(file, countBytes, 2);
        const uint16_t count = LoadU16(countBytes, bigEndian);
        if (count >= 100)
            return;
        for (uint16_t i = 0; i < count; ++i)
        {
            uint8_t entry[12];
            ReadExactly(file, entry, sizeof entry);
            if (LoadU16(entry, bigEndian) == 278 && LoadU16(entry + 2, bigEndian) == 4)
            {
                const uint8_t zero[4] = {};
                // The read stopped just behind the entry, so four bytes back is its value field.
                // Zero has the same bytes in either byte order.
                file.Seek(-4, CFile::current);
                file.Write(zero, sizeof zero);
                return;
            }
        }
    }
    catch (CException* e)
    {
        // Exceptions caught by pointer have to be released through Delete. The caller gets no sign
        // of whether the file was changed.
        e->Delete();
    }
    catch (...)
    {
    }
}

void ThrowAvioFileError(const CString& path)
{
    CFileException::ThrowOsError(ERROR_INVALID_BLOCK, path);
}

} // namespace quarnet
