/*
 * Handles frames stored as two byte planes, high bytes first, each written column by column, then
 * a marker block, a gap and a header with calibration and parameters. A CFormatSizer reads the
 * wrapper header in front of the frame, or settles on the standard size when there is none;
 * LocateFrame and ReadHeader then turn its result into positions and checked bytes for both Load
 * and UpdateFileParameters, so the wrapper has to be read first. Load merges the planes into
 * 16-bit words, Save splits them again, and WriteEditableFields is the inverse of the parameter
 * decoding in Load.
 */
#include "kalo/formats/other/KaloTypeSAT.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/SatRadiometry.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace
{
constexpr uint8_t kMarker[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x5A, 0x00, 0x68};
// Where the probe looks, whatever stands in front of the frame.
constexpr ULONGLONG kProbeMarkerAt = 2ull * CKaloTypeSAT_HY6800::kWidth * CKaloTypeSAT_HY6800::kHeight;
constexpr ULONGLONG kProbeMiddleAt = 176ull * CKaloTypeSAT_HY6800::kHeight;
// At most this many pixels are cut from each edge, so a frame loses no more than 80 columns and 80
// rows even if it is blank throughout.
constexpr int kBorderLimit = 40;

// Header offsets.
constexpr int kA0At = 44;
constexpr int kDateAt = 58;
constexpr int kA1At = 392;
constexpr int kEmissivityAt = 401;
constexpr int kDistanceAt = 402;
// Ambient and centre are stored as tenths of a degree above -60 Celsius: 20 degrees is (20 + 60) x
// 10 = 800.
constexpr int kAmbientAt = 404;
constexpr int kHumidityAt = 406;
constexpr int kSpanAt = 407;
constexpr int kCentreAt = 410;
constexpr int kRawArrayAt = 4352;
constexpr int kTemperatureArrayAt = 4608;

constexpr double kCelsiusZero = 273.15;

// A value truncated toward zero (or rounded half away from zero) into a field's range. The
// truncation forgives the representation error of a value read from the field (0.29 x 100 is
// 28.999...), so that an unchanged parameter is written back as it was read.
int64_t FieldValue(double value, double low, double high, bool round)
{
    // std::clamp lets a NaN through and casting it to an integer is undefined, so it has to be
    // caught here; infinities become 0 too, not the limit of the range.
    if (!std::isfinite(value))
        return 0;
    value = round ? std::round(value) : std::trunc(value + (value < 0 ? -1e-4 : 1e-4));
    return static_cast<int64_t>(std::clamp(value, low, high));
}

void PutU16(uint8_t* header, int at, double value, bool round = false)
{
    StoreU16(header + at, static_cast<uint16_t>(FieldValue(value, 0, 65535, round)), true);
}

void PutByte(uint8_t* header, int at, double value)
{
    header[at] = static_cast<uint8_t>(FieldValue(value, 0, 255, false));
}

struct FrameGeometry
{
    ULONGLONG base = 0; // position of the high-byte plane
    uint64_t plane = 0; // W x H
};

// The frame behind the wrapper header (or at its position when there is none), checked to fit
// the file with its marker block and header.
FrameGeometry LocateFrame(const CFormatSizer& sizer, CFile& file)
{
    FrameGeometry g;
    g.base = sizer.GetHeaderPosition() + (sizer.HasNoHeader() ? 0 : CFormatSizer::kHeaderSize);
    g.plane = static_cast<uint64_t>(sizer.GetWidth()) * static_cast<uint64_t>(sizer.GetHeight());
    const uint64_t length = file.GetLength();
    // Each test makes the next subtraction valid: the base lies within the file, then two planes
    // fit behind it, so neither length - g.base nor 2 * g.plane can wrap in unsigned arithmetic.
    if (g.base > length || g.plane > (length - g.base) / 2 ||
        static_cast<uint64_t>(CKaloTypeSAT_HY6800::kHeaderGap + CKaloTypeSAT_HY6800::kHeaderSize) >
            length - g.base - 2 * g.plane)
        ThrowBadFile(file);
    return g;
}

// Reads the marker block and the header of a located frame; a missing marker breaks the format.
void ReadHeader(CFile& file, const FrameGeometry& g, uint8_t* header)
{
    uint8_t marker[sizeof kMarker];
    file.Seek(static_cast<LONGLONG>(g.base + 2 * g.plane), CFile::begin);
    ReadExactly(file, marker, sizeof marker);
    if (std::memcmp(marker, kMarker, sizeof marker) != 0)
        ThrowBadFile(file);
    // The gap is counted from the start of the marker block, not from its end.
    file.Seek(static_cast<LONGLONG>(g.base + 2 * g.plane + CKaloTypeSAT_HY6800::kHeaderGap), CFile::begin);
    ReadExactly(file, header, CKaloTypeSAT_HY6800::kHeaderSize);
}

SatCalibrationArrays ReadArrays(const uint8_t* header)
{
    SatCalibrationArrays arrays;
    for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
    {
        arrays.raw[i] = LoadU16(header + kRawArrayAt + 2 * i, true);
        // Temperature words are signed, raw words are not: 0xFFFF reads as -1 here and as 65535
        // above.
        arrays.temperature[i] = static_cast<int16_t>(LoadU16(header + kTemperatureArrayAt + 2 * i, true));
    }
    return arrays;
}

// The parameters a user may edit and the date, as both the save and the update write them.
void WriteEditableFields(const CThermo* thermo, uint8_t* header)
{
    // Touches just these fields, so an update keeps the calibration and the other bytes of the
    // header it has read.
    PutByte(header, kEmissivityAt, thermo->m_emissivity * 100);
    PutU16(header, kDistanceAt, thermo->m_distance);
    PutU16(header, kAmbientAt, (CurrentUnitToKelvin(thermo->m_ambient) - kCelsiusZero + 60) * 10);
    PutByte(header, kHumidityAt, thermo->m_humidity * 100);
    // A span is a difference, so it is scaled without the zero point: 36 degrees Fahrenheit are 20
    // K and are stored as 200. Limits of 10 and 30 Celsius give the same span and a centre of 20,
    // stored as 800.
    const double span = thermo->m_currentMax - thermo->m_currentMin;
    PutU16(header, kSpanAt, CurrentTemperatureUnit().DeltaToKelvin(&span) * 10, true);
    PutU16(header, kCentreAt,
           (CurrentUnitToKelvin((thermo->m_currentMin + thermo->m_currentMax) / 2) - kCelsiusZero + 60) * 10, true);
    SatEncodeDateTime(thermo->m_dateTime, header + kDateAt);
}

bool IsSatType(ETPicFileType id)
{
    return id == 15 || id == 16 || id == 34;
}

// The number of zero bytes from the start of a line of the plane, at most 40.
int LeadingZeros(const uint8_t* low, size_t first, ptrdiff_t step)
{
    // The limit is tested before the byte, so at most 40 bytes are read. A negative step walks
    // towards the start of the plane, as the right and bottom edges need.
    int count = 0;
    while (count < kBorderLimit && low[first + static_cast<ptrdiff_t>(count) * step] == 0)
        ++count;
    return count;
}
} // namespace

ECameraId CKaloTypeSAT_HY6800::Probe(CFile& file, bool* blankMiddle)
{
    *blankMiddle = false;
    // Seeks to absolute positions, so the caller's position does not matter and is not restored. A
    // file too short for either read is no match, and blankMiddle stays false then.
    uint8_t marker[sizeof kMarker];
    file.Seek(static_cast<LONGLONG>(kProbeMarkerAt), CFile::begin);
    if (file.Read(marker, sizeof marker) != sizeof marker || std::memcmp(marker + 8, kMarker + 8, 4) != 0)
        return kNoCamera;
    uint8_t middle[kWidth];
    file.Seek(static_cast<LONGLONG>(kProbeMiddleAt), CFile::begin);
    if (file.Read(middle, sizeof middle) != sizeof middle)
        return kNoCamera;
    *blankMiddle = std::all_of(middle, middle + sizeof middle, [](uint8_t b) { return b == 0; });
    return kCameraId;
}

ECameraId CKaloTypeSAT_HY6800::CStandardCheck::CheckStandardFile(CFile& file)
{
    bool blank = false;
    const ECameraId camera = Probe(file, &blank);
    // A frame whose middle strip is all zero is turned down even when its marker matches.
    return blank ? kNoCamera : camera;
}

ECameraId CKaloTypeSAT_HY6800::IsThermoPicture(CFile& file, int)
{
    // Recognition answers kNoCamera where reading throws a CException; it is caught by pointer, so
    // it has to be deleted here.
    try
    {
        CStandardCheck check;
        CFormatSizer sizer(this, kWidth, kHeight, &check);
        return sizer.ReadWrapperHeader(file);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

BOOL CKaloTypeSAT_HY6800::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            CStandardCheck check;
            CFormatSizer sizer(this, kWidth, kHeight, &check);
            const ECameraId camera = sizer.ReadWrapperHeader(file);
            if (camera == kNoCamera)
                ThrowBadFile(file);
            const FrameGeometry g = LocateFrame(sizer, file);
            uint8_t header[kHeaderSize];
            // Marker and header are read before the thermogram is changed, so a file that fails up
            // to here leaves it as it was.
            ReadHeader(file, g, header);

            thermo->m_presence = 0;
            thermo->m_typeId = kId;
            thermo->m_cameraId = camera;
            thermo->m_valueFlags = 13;
            // The full frame size. It stands when no pixels are loaded, because the blank borders
            // can be found in the pixels alone.
            thermo->m_width = sizer.GetWidth();
            thermo->m_height = sizer.GetHeight();
            // Signed fixed point with 256 steps per unit: 0x0180 is 384 and gives 1.5.
            thermo->m_A[0] = static_cast<float>(static_cast<int16_t>(LoadU16(header + kA0At, true)) / 256.0);
            // The byte carries an offset of 100 so that it can hold negative values: 98 gives -2,
            // and the range is -100 to 155.
            thermo->m_A[1] = static_cast<float>(header[kA1At] - 100);

            const SatCalibrationArrays arrays = ReadArrays(header);
            if (!SatBuildCalibrationTable(thermo, arrays))
                ThrowBadFile(file);
            // Undoes WriteEditableFields: 95 becomes an emissivity of 0.95, 800 an ambient
            // temperature of 20 Celsius, and a span of 200 with a centre of 800 a range of 20
            // degrees around 20.
            SatParameters p;
            p.emissivity = static_cast<float>(header[kEmissivityAt] / 100.0);
            p.ambient = static_cast<float>(LoadU16(header + kAmbientAt, true) / 10.0 - 60);
            p.distance = LoadU16(header + kDistanceAt, true);
            p.humidity = static_cast<float>(header[kHumidityAt] / 100.0);
            p.span = static_cast<float>(LoadU16(header + kSpanAt, true) / 10.0);
            p.centre = static_cast<float>(LoadU16(header + kCentreAt, true) / 10.0 - 60);
            SatApplyParameters(p, thermo);
            thermo->m_dateTime = SatDecodeDateTime(header + kDateAt);
            thermo->m_presence |= CThermo::pfDateTime;
            if (!(flags & lfPixels))
                return TRUE;

            const size_t plane = static_cast<size_t>(g.plane);
            const size_t H = static_cast<size_t>(sizer.GetHeight());
            // One buffer serves both planes in turn. The low bytes come first, since the borders
            // are measured in them.
            std::vector<uint8_t> bytes(plane);
            file.Seek(static_cast<LONGLONG>(g.base + plane), CFile::begin);
            ReadExactly(file, bytes.data(), plane);
            int left = 0, top = 0, right = sizer.GetWidth(), bottom = sizer.GetHeight();
            if (sizer.HasNoHeader())
            {
                // The camera leaves the edges of its frame blank; the image is what lies inside.
                const uint8_t* low = bytes.data();
                // Left and right are measured along row 128, top and bottom along column 176. Five
                // zero bytes from the left give left = 5, and four from the right give right =
                // kWidth - 4.
                left = LeadingZeros(low, 128, kHeight);
                right = kWidth - LeadingZeros(low, static_cast<size_t>(kWidth - 1) * kHeight + 128, -kHeight);
                top = LeadingZeros(low, 176 * kHeight, 1);
                bottom = kHeight - LeadingZeros(low, 176 * kHeight + kHeight - 1, -1);
            }
            thermo->m_width = right - left;
            thermo->m_height = bottom - top;
            if (!thermo->AllocRawData())
                AfxThrowMemoryException();
            const size_t width = static_cast<size_t>(thermo->m_width);
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            auto fill = [&](int shift)
            {
                for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
                {
                    WORD* row = thermo->m_raw + y * stride;
                    for (size_t x = 0; x < stride; ++x)
                    {
                        // Columns in the plane have the full height H, not the trimmed one: with
                        // left = 5 and top = 3 the first pixel is byte 5 * H + 3. Padding repeats
                        // the last column, so with a width of 5 and a stride of 8, x = 5 to 7 take
                        // column 4.
                        const size_t at = (left + std::min(x, width - 1)) * H + top + y;
                        row[x] = static_cast<WORD>((shift ? row[x] : 0) + (bytes[at] << shift));
                    }
                }
            };
            // The pass with shift 0 overwrites the words and the one with shift 8 adds to them, so
            // their order is fixed: 0x34 gives 0x0034, then 0x12 makes it 0x1234.
            fill(0);
            file.Seek(static_cast<LONGLONG>(g.base), CFile::begin);
            ReadExactly(file, bytes.data(), plane);
            fill(8);
            SatStoreRawRange(thermo, arrays.raw[1]);
            return TRUE;
        });
}

BOOL CKaloTypeSAT_HY6800::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            SatCalibrationArrays arrays;
            if (!IsSatType(thermo->m_typeId) || !SatStoreCalibrationArrays(thermo, arrays))
                throw new CCustomException(
                    "The thermogram has no SAT calibration and cannot be saved as a SAT file.");
            const int32_t W = thermo->m_width, H = thermo->m_height;
            if (W <= 0 || H <= 0 || (!temperatures && !thermo->m_raw))
                throw new CCustomException("The thermogram has no pixels to save.");

            // The thermogram is const, so the camera id is set on a copy of its header, from which
            // the wrapper is written.
            CRefcountPtr<CThermo> sized = CThermo::Create();
            sized->CopyHeader(thermo);
            sized->m_cameraId = kCameraId;
            CFormatSizer sizer(this, kWidth, kHeight, nullptr);
            sizer.WriteWrapperHeader(sized, file);

            const size_t w = static_cast<size_t>(W), h = static_cast<size_t>(H);
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            std::vector<uint8_t> high(w * h), low(w * h);
            for (size_t x = 0; x < w; ++x)
                for (size_t y = 0; y < h; ++y)
                {
                    WORD v;
                    // Temperatures are packed without padding, hence y * w + x, while the
                    // thermogram's own pixels are found by the stride. A computed signal is
                    // rounded and held to 0 to 65535.
                    if (temperatures)
                        v = static_cast<WORD>(
                            FieldValue(SatTemperatureToSignal(thermo, &temperatures[y * w + x]), 0, 65535, true));
                    else
                        v = thermo->m_raw[y * stride + x];
                    high[x * h + y] = static_cast<uint8_t>(v >> 8);
                    low[x * h + y] = static_cast<uint8_t>(v & 0xFF);
                }
            file.Write(high.data(), static_cast<UINT>(high.size()));
            file.Write(low.data(), static_cast<UINT>(low.size()));
            file.Write(kMarker, sizeof kMarker);
            const std::vector<uint8_t> zeros(kHeaderGap - sizeof kMarker);
            file.Write(zeros.data(), static_cast<UINT>(zeros.size()));

            // Zeroed, so that bytes no field covers have a defined value; UpdateFileParameters
            // starts from the file's own header and keeps them instead.
            uint8_t header[kHeaderSize] = {};
            StoreU16(header + kA0At,
                     static_cast<uint16_t>(static_cast<int16_t>(FieldValue(thermo->m_A[0] * 256.0, -32768, 32767, false))),
                     true);
            PutByte(header, kA1At, thermo->m_A[1] + 100.0);
            WriteEditableFields(thermo, header);
            for (int i = 0; i < SatCalibrationArrays::kWords; ++i)
            {
                StoreU16(header + kRawArrayAt + 2 * i, arrays.raw[i], true);
                StoreU16(header + kTemperatureArrayAt + 2 * i, static_cast<uint16_t>(arrays.temperature[i]), true);
            }
            file.Write(header, kHeaderSize);
            return TRUE;
        });
}

BOOL CKaloTypeSAT_HY6800::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                    AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                                CStandardCheck check;
                                CFormatSizer sizer(this, kWidth, kHeight, &check);
                                if (sizer.ReadWrapperHeader(file) == kNoCamera)
                                    ThrowBadFile(file);
                                const FrameGeometry g = LocateFrame(sizer, file);
                                uint8_t header[kHeaderSize];
                                ReadHeader(file, g, header);
                                WriteEditableFields(thermo, header);
                                // ReadHeader leaves the position behind the header, so it is set
                                // back to overwrite the same bytes; planes, marker and gap stay as
                                // they are.
                                file.Seek(static_cast<LONGLONG>(g.base + 2 * g.plane + kHeaderGap), CFile::begin);
                                file.Write(header, kHeaderSize);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeSAT_HY6800::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    SatRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeSAT_HY6800::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                 int outStride, const RECT* rect)
{
    SatRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

KaloConversion CKaloTypeSAT_HY6800::GetRawToSignal(const CThermo*)
{
    // Stored words are already signal values, which is also why Save puts the result of
    // SatTemperatureToSignal straight into the planes.
    return typecommon::Identity;
}

KaloConversion CKaloTypeSAT_HY6800::GetSignalToTemperature(const CThermo*)
{
    return SatSignalToTemperature;
}

KaloConversion CKaloTypeSAT_HY6800::GetTemperatureToSignal(const CThermo*)
{
    return SatTemperatureToSignal;
}

KaloConversion CKaloTypeSAT_HY6800::GetSignalToRaw(const CThermo*)
{
    return typecommon::Identity;
}

BOOL CKaloTypeSAT_HY6800::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    if (!info)
        return FALSE;
    // Fixed values, whatever the file: the rectangle covers 216 - 43 = 173 by 192 - 64 = 128 units
    // of the 345 x 256 layer, about half of each side.
    info->m_sourceWidth = 345;
    info->m_sourceHeight = 256;
    info->m_kaloRectLeft = 43;
    info->m_kaloRectTop = 64;
    info->m_kaloRectRight = 216;
    info->m_kaloRectBottom = 192;
    return TRUE;
}

} // namespace quarnet
