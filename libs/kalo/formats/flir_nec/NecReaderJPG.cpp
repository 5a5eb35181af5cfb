/*
 * Reads and rewrites the thermal data of an NEC JPEG: a 2118-byte little-endian header in the
 * first APP10 segment, and 16-bit pixels in APP11 segments behind it. Reading the model, loading
 * and updating each go back to the reader's start position and find that header again, so none
 * depends on where an earlier call left the file. Loading sets the corrections first, then the
 * calibration table, and converts the display range last because it needs both. Updating patches
 * the header in memory and writes it back in place, leaving the pixels untouched.
 */
#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{

constexpr uint8_t kApp10 = 0xEA;
constexpr uint8_t kApp11 = 0xEB;
constexpr size_t kPixelSubHeader = 54;
// The table is the last part of the header: 1078 + 1040 = 2118, the header size.
constexpr size_t kTableOffset = 1078;
constexpr size_t kMessageOffset = 822;
constexpr size_t kMessageField = 128;

// The header holds °C while the thermogram's fields hold the current unit, so values pass through
// this function or its inverse on their way out or in.
double Celsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// 16.16 fixed point: the high half is a signed whole part and the low half a fraction that is
// added even to negative numbers. The word 0xFFFEC000 is -2 + 0.75 = -1.25.
double Fixed(const uint8_t* p)
{
    const uint32_t v = LoadU32(p, false);
    return static_cast<int16_t>(static_cast<uint16_t>(v >> 16)) + static_cast<uint16_t>(v) / 65536.0;
}

void PutFixed(uint8_t* p, double value)
{
    // Only NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(value == value))
        value = 0;
    // The upper end is the largest 16.16 number; beyond it the whole part would no longer fit 16
    // signed bits.
    value = std::clamp(value, -32768.0, 32767.0 + 65535.0 / 65536.0);
    // Rounding down rather than toward zero keeps the fraction non-negative, as the reading side
    // expects: -1.25 gives whole -2 and fraction 49152.
    const double whole = std::floor(value);
    const uint32_t fraction = static_cast<uint32_t>(std::min((value - whole) * 65536.0, 65535.0));
    StoreU32(p, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(whole))) << 16 | fraction, false);
}

// The fields have no terminator and may touch, as the year at 354 and the month at 358 do, so the
// width alone decides where a number ends.
int Digits(const uint8_t* p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

} // namespace

void CKaloNecReaderJPG::Fail() const
{
    AfxThrowArchiveException(CArchiveException::badIndex, m_file.GetFilePath());
}

// Only the beginning of the text is compared, so a longer text such as "F30S" still counts as
// "F30", and the short name is what the caller gets.
int CKaloNecReaderJPG::DecodeModel(const uint8_t* header, CString* name)
{
    const char* text = reinterpret_cast<const char*>(header + 70);
    for (const char* model : {"F30", "G30"})
        if (std::strncmp(text, model, 3) == 0)
        {
            if (name)
                *name = model;
            return 39;
        }
    for (const char* model : {"F100", "G100", "F120", "G120", "R300"})
        if (std::strncmp(text, model, 4) == 0)
        {
            if (name)
                *name = model;
            return 40;
        }
    return 0;
}

// Gives false at the end of the file, at a byte other than FF where a segment should start, or at
// an impossible length. A matching segment is returned without comparing its end with the file
// length, so callers have to check that or read with a check.
bool CKaloNecReaderJPG::FindSegment(uint8_t marker, uint32_t* payload, ULONGLONG* end)
{
    // Every type is asked about a file that is opened, so this walk runs over each JPEG's
    // segments (a FLIR camera's file has twenty or more): the position and the length are kept
    // here rather than asked of the file at every segment.
    const ULONGLONG fileLength = m_file.GetLength();
    ULONGLONG at = m_file.GetPosition();
    for (;;)
    {
        uint8_t head[4];
        if (m_file.Read(head, 4) != 4 || head[0] != 0xFF)
            return false;
        at += 4;
        const uint16_t length = LoadU16(head + 2, true);
        if (length < 2)
            return false;
        // The length counts its own two bytes but not the marker. A segment starting at 2 with
        // length 16 has its payload at 6, 14 bytes long, and ends at 20.
        const ULONGLONG segmentEnd = at + length - 2;
        if (head[1] == marker)
        {
            *payload = length - 2u;
            *end = segmentEnd;
            return true;
        }
        if (segmentEnd > fileLength)
            return false;
        m_file.Seek(static_cast<LONGLONG>(segmentEnd), CFile::begin);
        at = segmentEnd;
    }
}

bool CKaloNecReaderJPG::ReadThermalHeader(uint8_t* header, ULONGLONG* payloadAt, ULONGLONG* end)
{
    m_file.Seek(static_cast<LONGLONG>(m_start), CFile::begin);
    uint8_t soi[2];
    if (m_file.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    uint32_t payload = 0;
    if (!FindSegment(kApp10, &payload, end))
        return false;
    *payloadAt = m_file.GetPosition();
    return m_file.Read(header, kHeaderSize) == kHeaderSize;
}

int CKaloNecReaderJPG::ReadHeader(bool* voice, bool* photo)
{
    if (voice)
        *voice = false;
    if (photo)
        *photo = false;
    uint8_t header[kHeaderSize];
    ULONGLONG at = 0, end = 0;
    if (!ReadThermalHeader(header, &at, &end))
        return 0;
    return DecodeModel(header, nullptr);
}

void CKaloNecReaderJPG::Read(unsigned flags, bool loadCalibration, CThermo* thermo)
{
    thermo->m_typeId = 17;
    thermo->m_valueFlags = 5;
    uint8_t header[kHeaderSize];
    ULONGLONG payloadAt = 0, app10End = 0;
    if (!ReadThermalHeader(header, &payloadAt, &app10End))
        Fail();
    CString model;
    const int camera = DecodeModel(header, &model);
    if (camera == 0)
        Fail();
    thermo->m_cameraId = camera;
    AttachNecUserData(thermo, new CKaloTypeNECUserData(model));

    auto u16 = [&](size_t at) { return LoadU16(header + at, false); };
    const int frameWidth = u16(182), frameHeight = u16(184);
    int width = u16(384), height = u16(386);
    // The frame size replaces the image size only when it is at least as large in both directions.
    // Otherwise the image is wider or higher than one frame and its pixels may come in frame-wide
    // tiles.
    if (frameWidth >= width && frameHeight >= height)
        width = frameWidth, height = frameHeight;
    if (width == 0 || height == 0)
        Fail();
    thermo->m_width = width;
    thermo->m_height = height;

    // Stored in percent, 95 for 0.95. The lower limit keeps a zero field from becoming a zero
    // emissivity.
    thermo->m_emissivity = std::clamp(u16(336) / 100.0, 0.01, 1.0);
    thermo->m_signalBase = Fixed(header + 204);
    thermo->m_sensitivity = Fixed(header + 208);
    thermo->m_fullMin = FromCelsius(Fixed(header + 192));
    thermo->m_fullMax = FromCelsius(Fixed(header + 188));
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfFullRange;

    double date = 0;
    if (MakeOleDate(&date, Digits(header + 354, 4), Digits(header + 358, 2), Digits(header + 360, 2), 0, 0, 0, 0))
    {
        // The time of day becomes a fraction of a day: 12:30:15.250 is 45015250 ms, about 0.52101.
        // If the date is not accepted, the time is dropped too and the result stays 0.
        const double ms = Digits(header + 374, 3) + Digits(header + 368, 2) * 60000.0 +
                          Digits(header + 366, 2) * 3600000.0 + Digits(header + 370, 2) * 1000.0;
        date += ms / 86400000.0;
    }
    thermo->m_dateTime = date;
    thermo->m_presence |= CThermo::pfDateTime;

    const char* message = reinterpret_cast<const char*>(header + kMessageOffset);
    CopyTrimmedText(thermo->m_message, message, static_cast<int>(strnlen(message, kMessageField)));
    thermo->m_presence |= CThermo::pfMessage;

    thermo->m_correctionMode = 0;
    thermo->m_transmission = u16(352) / 100.0;
    thermo->m_distance = u16(350);
    thermo->m_humidity = u16(348) / 100.0;
    thermo->m_atmosphere = FromCelsius(static_cast<int16_t>(u16(346)));
    // The field at 342 switches the correction on and the one at 344 selects its kind: 0 gives
    // mode 2 (humidity), 1 gives mode 1 (transmission), other values no correction. The update
    // writes the same coding back.
    if (u16(342) != 0)
        thermo->m_correctionMode = u16(344) == 0 ? 2 : u16(344) == 1 ? 1 : 0;
    thermo->m_presence |= CThermo::pfCorrectionMode | CThermo::pfTransmission | CThermo::pfDistance |
                          CThermo::pfHumidity | CThermo::pfAtmosphere;
    const int mode = thermo->m_correctionMode;
    // At this point the camera's correction and the user's are the same. Later changes touch only
    // the user's values, and the conversions need the recorded ones to undo what the camera did.
    SetNecCameraCorrection(thermo, mode, thermo->m_emissivity,
                           mode == 1   ? thermo->m_transmission
                           : mode == 2 ? thermo->m_humidity
                                       : 0.0,
                           mode ? thermo->m_atmosphere : 0.0, mode == 2 ? thermo->m_distance : 0.0);

    if (loadCalibration)
    {
        auto table = std::make_unique<CNECCalibrationTable>();
        std::memcpy(table->Bytes().data(), header + kTableOffset, CNECCalibrationTable::kSize);
        // A table outside its invariant would give meaningless temperatures: the file is refused
        // as the SIT reader refuses it.
        if (!table->Validate())
            Fail();
        // Validation has to come first, because a registered table stays listed until the library
        // ends. Until the release the unique pointer frees the table if reading fails.
        SetNecCalibrationIndex(thermo, InvolveCalibration(table.release()));
    }

    if (flags & rfPixels)
    {
        // Every value comes from two bytes of a pixel segment behind APP10: a size the rest of the
        // file cannot hold is refused before the buffer is made (and cleared) by it.
        const ULONGLONG length = m_file.GetLength();
        // The first comparison also protects the unsigned subtraction in the second, which would
        // wrap if APP10 claimed to end behind the file.
        if (app10End > length || 2 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > length - app10End)
            Fail();
        if (!thermo->AllocRawData())
            AfxThrowMemoryException();
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        // Rows may be longer in memory than the image is wide; clearing by the stride gives the
        // padding a defined value.
        std::fill_n(thermo->m_raw, stride * static_cast<size_t>(height), WORD(0));
        const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        const bool rows = header[103] >= '4';
        const int tileWidth = frameWidth;
        uint64_t count = 0;
        int column = 0, row = 0;
        std::vector<uint8_t> values;
        m_file.Seek(static_cast<LONGLONG>(app10End), CFile::begin);
        uint32_t payload = 0;
        ULONGLONG end = 0;
        while (FindSegment(kApp11, &payload, &end))
        {
            uint8_t sub[kPixelSubHeader];
            ReadExactly(m_file, sub, sizeof sub);
            // The sub-header repeats the pixel byte count, which must match the segment length
            // exactly: 54 bytes of sub-header plus an even number of bytes.
            const uint32_t bytes = LoadU16(sub + 42, false);
            if (payload != bytes + kPixelSubHeader || bytes % 2 != 0)
                Fail();
            const uint32_t n = bytes / 2;
            if (count + n > total)
                Fail();
            values.resize(bytes);
            ReadExactly(m_file, values.data(), values.size());
            if (rows)
            {
                for (uint32_t i = 0; i < n; ++i)
                {
                    // Values run on across segments, row by row. With a width of 320, value 650
                    // lands in row 2, column 10. The stored number is relative to raw 8192, the
                    // base temperature, and the cast wraps, so 0xFFFF (one step below the base)
                    // becomes 8191.
                    const uint64_t k = count + i;
                    thermo->m_raw[(k / width) * stride + k % width] =
                        static_cast<WORD>(LoadU16(&values[2 * i], false) + 8192);
                }
            }
            else
            {
                if (tileWidth <= 0)
                    Fail();
                // Each segment carries a strip one frame wide. Strips fill a column downward, then
                // the next column starts one frame width to the right: a 640-wide image with
                // 320-wide frames has columns at 0 and 320.
                const int tileRows = static_cast<int>(n / static_cast<uint32_t>(tileWidth));
                if (column >= width || row >= height)
                    Fail();
                for (int ty = 0; ty < tileRows && row + ty < height; ++ty)
                    for (int tx = 0; tx < tileWidth && column + tx < width; ++tx)
                        thermo->m_raw[static_cast<size_t>(row + ty) * stride + column + tx] = static_cast<WORD>(
                            LoadU16(&values[2 * (static_cast<size_t>(ty) * tileWidth + tx)], false) + 8192);
                row += tileRows;
                if (row >= height)
                {
                    row = 0;
                    column += tileWidth;
                }
            }
            count += n;
            m_file.Seek(static_cast<LONGLONG>(end), CFile::begin);
        }
        // Too few pixels are refused here, too many inside the loop, so the raw range is taken
        // from a complete image.
        if (count != total)
            Fail();
        StoreRawRange(thermo);
        thermo->m_presence |= CThermo::pfRawMinMax;
    }

    thermo->m_currentMin = FromCelsius(Fixed(header + 324));
    thermo->m_currentMax = FromCelsius(Fixed(header + 316));
    // This conversion uses the base, the corrections and the table stored above, so it must stay
    // behind them.
    thermo->m_displayMin = NecTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = NecTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfCurrentRange | CThermo::pfDisplayRange;
}

void CKaloNecReaderJPG::UpdateFile(const CThermo* thermo)
{
    uint8_t header[kHeaderSize];
    ULONGLONG payloadAt = 0, end = 0;
    if (!ReadThermalHeader(header, &payloadAt, &end))
        Fail();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &ms);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", std::clamp(year, 0, 9999), month, day);
    // Exactly the digits are copied, without the terminator, so the bytes behind the field
    // survive.
    std::memcpy(header + 354, text, 8);
    std::snprintf(text, sizeof text, "%02d%02d%02d", hour, minute, second);
    std::memcpy(header + 366, text, 6);
    std::snprintf(text, sizeof text, "%03d", std::clamp(ms, 0, 999));
    std::memcpy(header + 374, text, 3);
    StoreU16(header + 336, NecField16(thermo->m_emissivity * 100, false), false);
    if (const CNECCalibrationTable* table = FindNecCalibrationTable(thermo->m_calibrationTable))
    {
        // The ambient temperature goes into the table's first field as a fraction of 65536: a
        // signal of 0.25 gives 16384, and full scale stops at 65535. Only the header's copy
        // changes, not the shared table.
        const double a = std::trunc(65536 * table->SignalOfTemperature(Celsius(thermo->m_ambient)));
        StoreU16(header + kTableOffset, std::isfinite(a) ? static_cast<uint16_t>(std::clamp(a, 0.0, 65535.0)) : 0,
                 false);
    }
    StoreU16(header + 352, NecField16(thermo->m_transmission * 100, false), false);
    StoreU16(header + 350, NecField16(thermo->m_distance, false), false);
    StoreU16(header + 348, NecField16(thermo->m_humidity * 100, false), false);
    StoreU16(header + 346, NecField16(Celsius(thermo->m_atmosphere), true), false);
    // The user's correction mode is written with the parameters it selects.
    const int mode = thermo->m_correctionMode;
    StoreU16(header + 342, mode == 1 || mode == 2 ? 1 : 0, false);
    StoreU16(header + 344, mode == 1 ? 1 : 0, false);
    PutFixed(header + 324, Celsius(thermo->m_currentMin));
    PutFixed(header + 316, Celsius(thermo->m_currentMax));
    std::memset(header + kMessageOffset, 0, kMessageField);
    // At most 127 characters are copied into the cleared 128-byte field, so a terminating zero
    // remains.
    std::memcpy(header + kMessageOffset, thermo->m_message, strnlen(thermo->m_message, kMessageField - 1));
    m_file.Seek(static_cast<LONGLONG>(payloadAt), CFile::begin);
    m_file.Write(header, kHeaderSize);
}

int CKaloNecReaderJPG::GetVisualLayerGeometry(CKaloVisualLayerInfo* info)
{
    // Fixed numbers, without looking at the file. The thermal rectangle is 1180 by 944, the same
    // 5:4 shape as the 1280 by 1024 picture.
    info->m_sourceWidth = 1280;
    info->m_sourceHeight = 1024;
    info->m_kaloRectLeft = 50;
    info->m_kaloRectTop = 0;
    info->m_kaloRectRight = 1230;
    info->m_kaloRectBottom = 944;
    return 1;
}

CKaloNecReader::CKaloNecReader(CFile& file, bool swap)
{
    CString path = file.GetFilePath();
    const int dot = path.ReverseFind('.');
    const int separator = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // A dot inside a directory name does not count: "a.jpg/scan" has no extension and gets the SIT
    // reader. Both readers keep a reference to the file, which must outlive them.
    CString extension = dot > separator ? path.Mid(dot + 1) : CString();
    extension.MakeLower();
    if (extension == "jpg")
        m_reader = std::make_unique<CKaloNecReaderJPG>(file);
    else
        m_reader = std::make_unique<CKaloNecReaderSIT>(file, swap);
}

} // namespace quarnet
