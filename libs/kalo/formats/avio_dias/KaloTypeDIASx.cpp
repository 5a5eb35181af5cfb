/*
 * Moves thermograms between CThermo and two stored forms: a file of tagged little-endian records
 * and a document stream of named records. Both forms depend on a calculator from the shared
 * registry, and m_calibrationTable is the position under which the save methods ask for it again.
 * From a file, the index is parsed first and LoadFrame then fills geometry, parameters,
 * calculator, ranges and pixels in that order. From a stream, the calculator must already be
 * registered under the stream's key, as LoadCalibration does, before Load can find it. CThermo
 * holds temperatures in the current unit, while files are written in Celsius and streams in
 * Kelvin, so each crossing converts.
 */
#include "basalt/OleDate.h"
#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "kalo/formats/avio_dias/IrdxCalculator.h"
#include "kalo/formats/avio_dias/IrdxFile.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/types/StreamPixelSize.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quarnet
{

namespace
{

constexpr double kCelsiusZero = 273.15;
// Set on both load paths before the buffer is allocated. With an even raw width a 5-pixel row
// occupies 6 values in m_raw, so rows must be addressed by RawDataWidth(), not by m_width.
constexpr uint32_t kFormatFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth;

// Reverses rows (bit 0) and the row order (bit 1) of a buffer whose rows are stride values apart.
void Reorient(int orientation, int width, int height, size_t stride, WORD* pixels)
{
    // Only the first width values of a row are reversed; a pad value behind them stays where it
    // is, otherwise it would move into the picture.
    if (orientation & 1)
        for (int y = 0; y < height; ++y)
            std::reverse(pixels + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * stride + width);
    // Stopping at height / 2 swaps each pair once; running over all rows would swap them back.
    // With 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
    if (orientation & 2)
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(pixels + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * stride + width,
                             pixels + static_cast<size_t>(height - 1 - y) * stride);
}

// Converts a range limit by the unit code stored beside it. known is rewritten on each call, so a
// caller may test it once after several calls only if they share the same unit, as LoadFrame's two
// calls do.
double ToKelvin(uint16_t unit, double value, bool* known)
{
    *known = true;
    switch (unit)
    {
    case 1:
        return value + kCelsiusZero;
    case 2:
        return value;
    // Fahrenheit: 212 gives (212 - 32) * 5 / 9 = 100, plus 273.15 makes 373.15 K.
    case 3:
        return (value - 32) * 5 / 9 + kCelsiusZero;
    default:
        *known = false;
        // The 0 is a placeholder, not a temperature; the caller has to look at known before using
        // it.
        return 0;
    }
}

// Packs a date into eight 16-bit fields in the order of the Win32 SYSTEMTIME. The third field, the
// day of the week there, is written as 0, and LoadFrame does not read it.
CIRDxData DateItem(double date)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&date, &year, &month, &day, &hour, &minute, &second, &millisecond);
    const int fields[8] = {year, month, 0, day, hour, minute, second, millisecond};
    uint8_t b[16];
    for (int i = 0; i < 8; ++i)
    {
        // Low byte first, independent of the host: the year 2024 is 0x07E8 and is stored as E8 07.
        b[2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
        b[2 * i + 1] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
    }
    return CIRDxData(b, sizeof b);
}

// The container's real numbers are 32-bit floats, so the thermogram's doubles lose precision here
// and a value read back may differ slightly from the one saved.
CIRDxData F32(double value)
{
    return CIRDxData::FromF32(static_cast<float>(value));
}

// The raw value written for a temperature: truncated toward zero and limited to the 16-bit range.
WORD RawOfTemperature(const IrdxBoundCalculator& bound, double temperature)
{
    const double raw = std::trunc(bound.Raw(CurrentUnitToKelvin(temperature)));
    // Written as a negated comparison so that NaN also ends up as 0; NaN fails every comparison
    // and would otherwise reach the integer cast, where its result is undefined.
    if (!(raw > 0))
        return 0;
    // The limit has to be applied before the cast, which is undefined for values outside the WORD
    // range. 1234.9 was already truncated to 1234, and 70000 becomes 65535.
    return raw >= 65535 ? 65535 : static_cast<WORD>(raw);
}

// The frame parameters as they are written and updated, in the update's order.
std::vector<std::pair<uint16_t, CIRDxData>> FrameItems(const CThermo* thermo)
{
    // Temperatures are written in Celsius, and the range unit is always 1, the code ToKelvin reads
    // as Celsius. Unit and limits must stay together in this list: updating the limits of a file
    // that was in Fahrenheit without its unit would change their meaning. An ambient of 300 K is
    // stored as 26.85.
    return {
        {irdx::kEmissivity, F32(thermo->m_emissivity)},
        {irdx::kAmbient, F32(CurrentUnitToKelvin(thermo->m_ambient) - kCelsiusZero)},
        {irdx::kTransmission, F32(thermo->m_transmission)},
        {irdx::kDate, DateItem(thermo->m_dateTime)},
        {irdx::kRangeUnit, CIRDxData::FromU16(1)},
        {irdx::kRangeLow, F32(CurrentUnitToKelvin(thermo->m_currentMin) - kCelsiusZero)},
        {irdx::kRangeHigh, F32(CurrentUnitToKelvin(thermo->m_currentMax) - kCelsiusZero)},
    };
}

// Reads one uncompressed pixel block into m_raw and records the smallest and largest raw value.
// m_width, m_height and m_valueFlags must be set beforehand, because the expected block length and
// the buffer's row stride come from them.
void ReadIrdxPixels(CThermo* thermo, const CIRDxFile& file, size_t image)
{
    // The pixel coding has to be present and 0, the value Save writes; a block in another coding
    // would not be plain 16-bit rows.
    const CIRDxData* coding = file.FrameItem(image, irdx::kPixelCoding);
    if (!coding || coding->AsU16() != 0)
        file.FormatError();
    CFile& f = file.File();
    // Formed in 64 bits because a large width and height can push the byte count past 32 bits, and
    // a wrapped count could then match the length in the record.
    const uint64_t rowBytes = static_cast<uint64_t>(thermo->m_width) * 2;
    const uint64_t bytes = rowBytes * static_cast<uint64_t>(thermo->m_height);
    f.Seek(static_cast<LONGLONG>(file.Images()[image].position), CFile::begin);
    uint8_t header[6];
    if (f.Read(header, 6) != 6)
        file.FormatError();
    // The top byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    const uint32_t length =
        static_cast<uint32_t>(header[0] | (header[1] << 8) | (header[2] << 16) | (uint32_t{header[3]} << 24));
    const uint16_t tag = static_cast<uint16_t>(header[4] | (header[5] << 8));
    // Taken after the six header bytes were read, so it counts only what can still be pixel data.
    const uint64_t remaining = f.GetLength() - f.GetPosition();
    // The stored length includes its own 6-byte header: a 640 x 480 frame has 614400 pixel bytes
    // and must announce 614406. Testing this, and that the file really holds the bytes, before the
    // allocation keeps a damaged size from claiming a large buffer.
    if (tag != irdx::kPixelBlock || length != bytes + 6 || bytes > remaining)
        file.FormatError();
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // Started at the opposite ends of the range so that the first pixel replaces both; the size
    // was checked to be at least one pixel.
    WORD low = 0xFFFF, high = 0;
    for (int y = 0; y < thermo->m_height; ++y)
    {
        if (f.Read(row.data(), static_cast<UINT>(rowBytes)) != rowBytes)
            file.FormatError();
        WORD* out = thermo->m_raw + static_cast<size_t>(y) * stride;
        for (int x = 0; x < thermo->m_width; ++x)
        {
            out[x] = static_cast<WORD>(row[2 * static_cast<size_t>(x)] | (row[2 * static_cast<size_t>(x) + 1] << 8));
            low = std::min(low, out[x]);
            high = std::max(high, out[x]);
        }
        // When the stride is wider than the picture, the pad value repeats the last pixel read. It
        // takes no part in the minimum and maximum.
        if (stride > static_cast<size_t>(thermo->m_width))
            out[thermo->m_width] = out[thermo->m_width - 1];
    }
    thermo->m_rawMin = low;
    thermo->m_rawMax = high;
    thermo->m_presence |= CThermo::pfRawMinMax;
}

} // namespace

ECameraId CKaloTypeDIASx::CameraIdOfSection(const CIRDxFileSection& section)
{
    const CIRDxData* device = section.Find(irdx::kDevice);
    return device ? DiasCameraIdFromDeviceString(device->AsString()) : 0;
}

// Decides from the first file section alone, without building the index. Load takes the camera
// from the last file section instead, so the two can name different cameras in a file that has
// several. A result of 0 means the file is not recognized.
ECameraId CKaloTypeDIASx::IsThermoPicture(CFile& file, int)
{
    std::unique_ptr<CIRDxFileSection> section = FindFirstFileSection(file);
    return section ? CameraIdOfSection(*section) : 0;
}

// Adds to the caller's set without clearing it, so several types can collect into one set. The
// default camera is optional and is one of the inserted ids.
void CKaloTypeDIASx::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    for (ECameraId id : {13, 9, 14, 15, 16, 17, 18, 19})
        cameras.insert(id);
    if (defaultCamera)
        *defaultCamera = 19;
}

// Needs a parsed index and an m_presence that the caller has reset, since bits are only added
// here. The order matters: the calculator must be in place before the display limits are
// converted, and the size before the pixels are read. An exception leaves the thermogram partly
// filled.
void CKaloTypeDIASx::LoadFrame(CThermo* thermo, const CIRDxFile& file, size_t image, unsigned flags)
{
    if (image >= file.Images().size())
        file.FormatError();
    auto item = [&](uint16_t tag) { return file.FrameItem(image, tag); };
    thermo->m_valueFlags = kFormatFlags;
    const CIRDxData* widthItem = item(irdx::kWidth);
    const CIRDxData* heightItem = item(irdx::kHeight);
    if (!widthItem || !heightItem)
        file.FormatError();
    // Two 16-bit fields: their product can exceed an int, so it is formed in 64 bits and checked.
    int64_t rows = heightItem->AsU16();
    // The factor is optional and multiplies the stored height: 480 with a factor of 2 gives 960
    // rows, without one 480. A factor of 0 ends in zero rows and is rejected below.
    if (const CIRDxData* factor = item(irdx::kHeightFactor))
        rows *= factor->AsU16();
    const int width = widthItem->AsU16();
    // Two 16-bit fields at their maximum give 65535 * 65535 = 4294836225 rows, which is more than
    // the int in m_height can hold.
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<int>::max())
        file.FormatError();
    const int height = static_cast<int>(rows);
    thermo->m_width = width;
    thermo->m_height = height;

    thermo->m_emissivity = item(irdx::kEmissivity)->AsF32();
    // The ambient temperature has no unit item of its own: it is read as Celsius, as FrameItems
    // writes it, whatever kRangeUnit says.
    thermo->m_ambient = KelvinToCurrentUnit(item(irdx::kAmbient)->AsF32() + kCelsiusZero);
    thermo->m_transmission = item(irdx::kTransmission)->AsF32();
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission;
    // The date is optional; without the item pfDateTime is not set.
    if (const CIRDxData* date = item(irdx::kDate))
    {
        // Exactly the eight 16-bit fields DateItem writes. The field lambda reads up to byte 15
        // without a check of its own, so the size must be settled here.
        if (date->Size() != 16)
            AfxThrowArchiveException(CArchiveException::badIndex);
        const uint8_t* b = date->Bytes();
        auto field = [&](int i) { return static_cast<int>(b[2 * i] | (b[2 * i + 1] << 8)); };
        double day = 0;
        thermo->m_dateTime = 0;
        // The time of day is added as a fraction of a day: 06:00:00.000 is 21600000 ms, divided by
        // 86400000 gives 0.25. If the date fields form no valid day, the value stays 0.
        if (OleDayNumber(field(0), field(1), field(3), &day))
            thermo->m_dateTime =
                day + (((field(4) * 60.0 + field(5)) * 60.0 + field(6)) * 1000.0 + field(7)) / 86400000.0;
        thermo->m_presence |= CThermo::pfDateTime;
    }

    // The registry supplies the calculator for this image and is handed m_calibrationTable, the
    // position that both Save methods and SaveCalibration later pass to RegisteredAt.
    std::shared_ptr<CIRDxCalc> calc =
        GetIrdxCalculatorRegistry().GetCalculator(file, image, thermo->m_calibrationTable);
    double minK = 0, maxK = 0;
    calc->GetRange(minK, maxK);
    thermo->m_fullMin = KelvinToCurrentUnit(minK);
    thermo->m_fullMax = KelvinToCurrentUnit(maxK);
    thermo->m_presence |= CThermo::pfFullRange;

    // One unit code applies to both range limits.
    const uint16_t unit = item(irdx::kRangeUnit)->AsU16();
    const CIRDxData* low = item(irdx::kRangeLow);
    const CIRDxData* high = item(irdx::kRangeHigh);
    if (!low || !high)
        file.FormatError();
    bool known = false;
    const double lowK = ToKelvin(unit, low->AsF32(), &known);
    const double highK = ToKelvin(unit, high->AsF32(), &known);
    // A range in a unit the file does not name cannot be trusted: the full range shows instead.
    thermo->m_currentMin = known ? KelvinToCurrentUnit(lowK) : thermo->m_fullMin;
    // Uses the same flag as the lower limit, so either both limits come from the file or both from
    // the full range, never a mixture.
    thermo->m_currentMax = known ? KelvinToCurrentUnit(highK) : thermo->m_fullMax;
    thermo->m_presence |= CThermo::pfCurrentRange;
    // Display limits are signal values, not temperatures, so they are derived from the current
    // range and can be computed only after it has been settled.
    thermo->m_displayMin = IrdxTemperatureToSignal(thermo, &thermo->m_currentMin);
    thermo->m_displayMax = IrdxTemperatureToSignal(thermo, &thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;

    DiasDeviceDescription description = ParseDiasDeviceDescription(file.DeviceString(), 0);
    // The frame's own items replace the orientation parsed from the device string. Only the value
    // 1 sets a bit: mirrored and reversed rows together give 1 | 2 = 3, which makes Reorient turn
    // the picture by 180 degrees.
    description.orientation = (item(irdx::kMirrorRows)->AsU16() == 1 ? 1 : 0) |
                              (item(irdx::kReverseRows)->AsU16() == 1 ? 2 : 0) |
                              (item(irdx::kOrientationBit2)->AsU16() == 1 ? 4 : 0);
    thermo->m_A[2] = static_cast<float>(description.frameRate);
    thermo->m_A[3] = static_cast<float>(description.fovX);
    thermo->m_A[4] = static_cast<float>(description.fovY);
    thermo->m_B[0] = static_cast<float>(description.orientation);

    // Without lfPixels the raw buffer and its minimum and maximum are left alone, and only the
    // parameters are loaded.
    if (flags & lfPixels)
    {
        ReadIrdxPixels(thermo, file, image);
        // From here on m_raw is in display orientation, which WriteFrame relies on when it stores
        // the orientation items as 0.
        Reorient(description.orientation, width, height, static_cast<size_t>(thermo->RawDataWidth()), thermo->m_raw);
    }
}

BOOL CKaloTypeDIASx::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]
                            {
                                // Cleared before anything can fail, since LoadFrame only adds bits
                                // and those of an earlier picture would otherwise survive.
                                thermo->m_presence = 0;
                                CIRDxFile index(file);
                                index.Parse(TRUE);
                                thermo->m_typeId = kId;
                                // With several file sections the last one names the camera.
                                thermo->m_cameraId =
                                    index.FileSections().empty() ? 0 : CameraIdOfSection(*index.FileSections().back());
                                // An unknown device or a file without images is reported through
                                // the last error and a FALSE result instead of an exception.
                                if (thermo->m_cameraId == 0 || index.Images().empty())
                                {
                                    SetLastFileError(ERROR_INVALID_BLOCK, file.GetFilePath());
                                    return FALSE;
                                }
                                // Only the first image is loaded here; a caller that wants another
                                // one calls LoadFrame with its index.
                                LoadFrame(thermo, index, 0, flags);
                                return TRUE;
                            });
}

void CKaloTypeDIASx::WriteFrame(const CThermo* thermo, const double* temperatures, CFile& file, const CIRDxCalc&)
{
    CIRDxSection section;
    for (auto& [tag, data] : FrameItems(thermo))
        section.Set(tag, data);
    // The rows of m_raw were already turned when they were loaded. Writing the former orientation
    // values would make the next load turn them a second time.
    for (uint16_t tag : {irdx::kMirrorRows, irdx::kReverseRows, irdx::kOrientationBit2})
        section.Set(tag, CIRDxData::FromU16(0));
    section.Write(irdx::kParameterSection, file);

    const IrdxBoundCalculator bound = BindIrdxCalculator(thermo);
    const size_t width = static_cast<size_t>(thermo->m_width), height = static_cast<size_t>(thermo->m_height);
    const uint64_t bytes = static_cast<uint64_t>(width) * height * 2;
    // Two nested records, each length counting its own 6-byte header and everything inside. A 4 x
    // 2 frame has 16 pixel bytes, so the inner block is 22 long and the outer record 28. The inner
    // length is the one ReadIrdxPixels compares with the size.
    const uint32_t recordLength = static_cast<uint32_t>(bytes + 12), blockLength = static_cast<uint32_t>(bytes + 6);
    const uint8_t headers[12] = {static_cast<uint8_t>(recordLength),
                                 static_cast<uint8_t>(recordLength >> 8),
                                 static_cast<uint8_t>(recordLength >> 16),
                                 static_cast<uint8_t>(recordLength >> 24),
                                 0x10,
                                 0xFF,
                                 static_cast<uint8_t>(blockLength),
                                 static_cast<uint8_t>(blockLength >> 8),
                                 static_cast<uint8_t>(blockLength >> 16),
                                 static_cast<uint8_t>(blockLength >> 24),
                                 0x00,
                                 0x03};
    file.Write(headers, sizeof headers);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    std::vector<uint8_t> row(width * 2);
    for (size_t y = 0; y < height; ++y)
    {
        // Runs to the width, not the stride, so pad values never reach the file; the reader
        // expects exactly width * 2 bytes per row.
        for (size_t x = 0; x < width; ++x)
        {
            // The two sources are laid out differently: temperatures are packed at width values
            // per row, m_raw at the stride. For a width of 5 and a stride of 6, row 1 starts at
            // index 5 in one and 6 in the other.
            const WORD v =
                temperatures ? RawOfTemperature(bound, temperatures[y * width + x]) : thermo->m_raw[y * stride + x];
            row[2 * x] = static_cast<uint8_t>(v & 0xFF);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
        file.Write(row.data(), static_cast<UINT>(row.size()));
    }
}

// Writes the device section, the geometry with the calibration, the frame parameters and the
// pixels, in that order. All conditions are tested before the first write, so a rejected
// thermogram adds nothing to the file.
BOOL CKaloTypeDIASx::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            std::shared_ptr<CIRDxCalc> calc = GetIrdxCalculatorRegistry().RegisteredAt(thermo->m_calibrationTable);
            // Without a calibration, a size or pixels the file would announce
            // data it cannot hold.
            if (!calc || !calc->GetFactory() || thermo->m_width <= 0 || thermo->m_height <= 0 ||
                thermo->m_width > 0xFFFF || thermo->m_height > 0xFFFF || (!temperatures && !thermo->m_raw))
                ThrowIrdxFormatError(file);
            WriteIrdxFileSection(file, calc->GetDeviceString());
            CIRDxSection geometry;
            geometry.Set(irdx::kPixelCoding, CIRDxData::FromU16(0));
            geometry.Set(irdx::kWidth, CIRDxData::FromU16(static_cast<uint16_t>(thermo->m_width)));
            // The full row count goes into the height item, and no height factor is set here. 960
            // rows loaded as 480 times 2 are therefore stored as 960.
            geometry.Set(irdx::kHeight, CIRDxData::FromU16(static_cast<uint16_t>(thermo->m_height)));
            // The factory adds the calibration to the same section as the geometry, so this has to
            // happen before the section is written.
            calc->GetFactory()->WriteToSection(*calc, geometry);
            geometry.Write(irdx::kParameterSection, file);
            WriteFrame(thermo, temperatures, file, *calc);
            return TRUE;
        });
}

// Patches the parameters of the first image in place. No record is moved or resized, and pixels
// and calibration are not rewritten.
BOOL CKaloTypeDIASx::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            CFile file;
            CFileException error;
            // Opened for exclusive use, because the positions found by parsing must still be right
            // when the values are written.
            if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, &error))
                AfxThrowFileException(error.m_cause, error.m_lOsError, path.GetString());
            CIRDxFile index(file);
            index.Parse(FALSE);
            if (index.Images().empty())
                index.FormatError();
            const uint64_t chain = index.Images()[0].sectionIndex;
            const auto items = FrameItems(thermo);
            // Every item is found and checked before the first byte is written,
            // so a file that cannot take them all stays as it was.
            std::vector<uint64_t> places;
            // The size of the new value is passed along because it overwrites the old one byte for
            // byte; a longer value would run into whatever follows the item.
            for (const auto& [tag, data] : items)
                places.push_back(index.LocateItem(index.ParameterSections(), chain, tag, data.Size()));
            for (size_t i = 0; i < items.size(); ++i)
            {
                // places was filled in the order of items, so the same index pairs each value with
                // its position.
                file.Seek(static_cast<LONGLONG>(places[i]), CFile::begin);
                file.Write(items[i].second.Bytes(), static_cast<UINT>(items[i].second.Size()));
            }
            return TRUE;
        });
}

// Reads the named records of a document. Unknown records are skipped, and the ranges are completed
// after the loop, because only then is it known which records were present.
BOOL CKaloTypeDIASx::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            const CString streamName = stream->GetPath();
            thermo->m_presence = 0;
            thermo->m_valueFlags = kFormatFlags;
            // The stream holds no calibration data that this method reads; it looks up the
            // calculator by the stream's key and fails if none is registered.
            std::shared_ptr<CIRDxCalc> calc =
                GetIrdxCalculatorRegistry().Find(IrdxStreamKey(stream), thermo->m_calibrationTable);
            if (!calc)
                AfxThrowArchiveException(CArchiveException::badIndex, streamName.GetString());
            thermo->m_typeId = kId;
            thermo->m_cameraId = DiasCameraIdFromDeviceString(calc->GetDeviceString());
            if (thermo->m_cameraId == 0)
                AfxThrowArchiveException(CArchiveException::badIndex, streamName.GetString());
            double minK = 0, maxK = 0;
            calc->GetRange(minK, maxK);
            thermo->m_fullMin = KelvinToCurrentUnit(minK);
            thermo->m_fullMax = KelvinToCurrentUnit(maxK);
            thermo->m_presence |= CThermo::pfFullRange;
            // Zeroed so that a missing width or height record is noticed, both when the pixels
            // arrive and after the loop, instead of a size left from an earlier picture being
            // used.
            thermo->m_width = thermo->m_height = 0;
            bool currentMin = false, currentMax = false, displayMin = false, displayMax = false, pixels = false;
            StreamPixelSize pixelSize(thermo);
            CString name;
            stream->BeginCompositeIn();
            while (stream->BeginRecordIn(name))
            {
                if (name == "width" || name == "height")
                {
                    int kind = 0, length = 0;
                    const void* data = nullptr;
                    stream->ReadValue(kind, data, length);
                    // The kind and length are checked because exactly four bytes are copied from
                    // the returned pointer below.
                    if (kind != IStream::e_Int || length != 4 || !data)
                        AfxThrowArchiveException(CArchiveException::badIndex, streamName.GetString());
                    int32_t v = 0;
                    std::memcpy(&v, data, 4);
                    (name == "width" ? thermo->m_width : thermo->m_height) = v;
                }
                else if (name == "emissivity")
                {
                    thermo->m_emissivity = stream->ReadDbl();
                    thermo->m_presence |= CThermo::pfEmissivity;
                }
                else if (name == "transmission")
                {
                    thermo->m_transmission = stream->ReadDbl();
                    thermo->m_presence |= CThermo::pfTransmission;
                }
                else if (name == "datetime")
                {
                    thermo->m_dateTime = stream->ReadDbl();
                    thermo->m_presence |= CThermo::pfDateTime;
                }
                else if (name == "display_min_i")
                    thermo->m_displayMin = stream->ReadDbl(), displayMin = true;
                else if (name == "display_max_i")
                    thermo->m_displayMax = stream->ReadDbl(), displayMax = true;
                else if (name == "ambient_k")
                {
                    thermo->m_ambient = KelvinToCurrentUnit(stream->ReadDbl());
                    thermo->m_presence |= CThermo::pfAmbient;
                }
                else if (name == "current_min_k")
                    thermo->m_currentMin = KelvinToCurrentUnit(stream->ReadDbl()), currentMin = true;
                else if (name == "current_max_k")
                    thermo->m_currentMax = KelvinToCurrentUnit(stream->ReadDbl()), currentMax = true;
                else if (name == "imagebits" && (flags & lfPixels))
                {
                    // The pixel record can be checked only once the size is known, so width and
                    // height must come before it, as Save writes them. If either is still 0 the
                    // check fails.
                    stream->Check(thermo->m_width > 0 && thermo->m_height > 0 && thermo->m_width <= 0xFFFF &&
                                  thermo->m_height <= 0xFFFF);
                    int kind = 0, length = 0;
                    const void* data = nullptr;
                    stream->ReadValue(kind, data, length);
                    // The record includes the pad column: 5 x 4 pixels with a stride of 6 need 2 *
                    // 6 * 4 = 48 bytes, not 40.
                    const uint64_t expected =
                        2ull * static_cast<uint64_t>(thermo->RawDataWidth()) * static_cast<uint64_t>(thermo->m_height);
                    stream->Check(kind == IStream::e_Binary && length >= 0 &&
                                  static_cast<uint64_t>(length) == expected);
                    if (!thermo->AllocRawData())
                        AfxThrowMemoryException();
                    // Copied as it stands, without Reorient: Save stores m_raw, which LoadFrame
                    // has already turned for display.
                    std::memcpy(thermo->m_raw, data, static_cast<size_t>(expected));
                    pixelSize.Read();
                    StoreRawRange(thermo);
                    thermo->m_presence |= CThermo::pfRawMinMax;
                    pixels = true;
                }
                else
                    stream->SkipRecord();
            }
            // Missing pixels are an error only if the caller asked for them with lfPixels.
            if (thermo->m_width <= 0 || thermo->m_height <= 0 || ((flags & lfPixels) && !pixels) || !pixelSize.Fits())
                AfxThrowArchiveException(CArchiveException::badIndex, streamName.GetString());
            // A document with neither current limit shows the full range of the calculator.
            if (!currentMin && !currentMax)
            {
                thermo->m_currentMin = thermo->m_fullMin;
                thermo->m_currentMax = thermo->m_fullMax;
            }
            thermo->m_presence |= CThermo::pfCurrentRange;
            // The display limits count as a pair: if one is missing, both are derived again from
            // the current range, which is why that range is completed first.
            if (!displayMin || !displayMax)
            {
                thermo->m_displayMin = IrdxTemperatureToSignal(thermo, &thermo->m_currentMin);
                thermo->m_displayMax = IrdxTemperatureToSignal(thermo, &thermo->m_currentMax);
            }
            thermo->m_presence |= CThermo::pfDisplayRange;
            const DiasDeviceDescription description = ParseDiasDeviceDescription(calc->GetDeviceString(), 0);
            thermo->m_A[2] = static_cast<float>(description.frameRate);
            thermo->m_A[3] = static_cast<float>(description.fovX);
            thermo->m_A[4] = static_cast<float>(description.fovY);
            thermo->m_B[0] = static_cast<float>(description.orientation);
            return TRUE;
        });
}

BOOL CKaloTypeDIASx::Save(const CThermo* thermo, IOStream* stream, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            std::shared_ptr<CIRDxCalc> calc = GetIrdxCalculatorRegistry().RegisteredAt(thermo->m_calibrationTable);
            if (!calc || thermo->m_width <= 0 || thermo->m_height <= 0 || (!temperatures && !thermo->m_raw))
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            const size_t width = static_cast<size_t>(thermo->m_width), height = static_cast<size_t>(thermo->m_height);
            const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
            // The limit is in values, and each takes two bytes: 1073741823 values make 2147483646
            // bytes, which still fits the int length passed to WriteBin.
            if (stride * height > static_cast<size_t>(INT32_MAX / 2))
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            std::vector<WORD> values(stride * height, 0);
            const IrdxBoundCalculator bound = BindIrdxCalculator(thermo);
            for (size_t y = 0; y < height; ++y)
                for (size_t x = 0; x < stride; ++x)
                {
                    // The pad pixel of an odd width repeats the row's last pixel.
                    const size_t column = std::min(x, width - 1);
                    // Temperatures have no pad column, so the clamped column is used for them:
                    // with a width of 5, x = 5 reads column 4. m_raw has its own pad value, which
                    // is copied as it is.
                    values[y * stride + x] = temperatures ? RawOfTemperature(bound, temperatures[y * width + column])
                                                          : thermo->m_raw[y * stride + x];
                }
            stream->BeginCompositeOut();
            // The size goes out before the pixels because Load verifies the length of the pixel
            // record against it.
            stream->BeginRecordOut("width");
            stream->WriteInt(thermo->m_width);
            stream->BeginRecordOut("height");
            stream->WriteInt(thermo->m_height);
            stream->BeginRecordOut("emissivity");
            stream->WriteDbl(thermo->m_emissivity);
            stream->BeginRecordOut("transmission");
            stream->WriteDbl(thermo->m_transmission);
            // Temperatures are stored in Kelvin, so the document reads correctly whatever unit is
            // current when it is opened.
            stream->BeginRecordOut("ambient_k");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_ambient));
            stream->BeginRecordOut("current_min_k");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_currentMin));
            stream->BeginRecordOut("current_max_k");
            stream->WriteDbl(CurrentUnitToKelvin(thermo->m_currentMax));
            // Signal values, which do not depend on the temperature unit and are therefore stored
            // unconverted.
            stream->BeginRecordOut("display_min_i");
            stream->WriteDbl(thermo->m_displayMin);
            stream->BeginRecordOut("display_max_i");
            stream->WriteDbl(thermo->m_displayMax);
            stream->BeginRecordOut("datetime");
            stream->WriteDbl(thermo->m_dateTime);
            stream->BeginRecordOut("imagebits");
            stream->WriteBin(values.data(), static_cast<int>(values.size() * 2));
            stream->EndCompositeOut();
            return TRUE;
        });
}

// Reads a calibration into a staging object and registers a calculator only when the whole
// document has been read, so a failure halfway leaves the registry without a partial entry.
BOOL CKaloTypeDIASx::LoadCalibration(IIStream* stream)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            IrdxCalculatorRegistry& registry = GetIrdxCalculatorRegistry();
            // Holds this value until tcal_version has been read.
            uint16_t kind = 0xFFFF;
            bool haveData = false;
            CIRDxCalcFactory* factory = nullptr;
            CIRDxCalcTAB_U16::Staging staging;
            CString name;
            stream->BeginCompositeIn();
            while (stream->BeginRecordIn(name))
            {
                if (name == "tcal_version")
                {
                    int valueKind = 0, length = 0;
                    const void* data = nullptr;
                    stream->ReadValue(valueKind, data, length);
                    if (valueKind != IStream::e_Int || length != 4 || !data)
                        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
                    int32_t v = 0;
                    std::memcpy(&v, data, 4);
                    kind = static_cast<uint16_t>(v);
                }
                else if (name == "tcal_data")
                {
                    // The version chooses the factory that understands the data, so its record has
                    // to come before tcal_data.
                    factory = registry.FindFactory(kind);
                    if (!factory)
                        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
                    factory->LoadCalibration(stream, staging);
                    haveData = true;
                }
                else
                    stream->SkipRecord();
            }
            if (!haveData)
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            // A document saved again under the same path may hold another calibration: the path
            // then names the newest one, and thermograms loaded before keep theirs.
            const CIRDxData key = IrdxStreamKey(stream);
            int64_t index = -1;
            if (std::shared_ptr<CIRDxCalc> known = registry.Find(key, index))
            {
                // A calculator of another kind gives a null pointer here and counts as different,
                // so a new one is registered.
                const auto* tab = dynamic_cast<const CIRDxCalcTAB_U16*>(known.get());
                // Loading an unchanged document again keeps the existing entry, so repeated loads
                // do not pile up equal calculators.
                if (tab && tab->GetDeviceString() == staging.deviceString && tab->GetTable() == staging.table)
                    return TRUE;
            }
            registry.Register(key, factory->Create(staging), index);
            return TRUE;
        });
}

BOOL CKaloTypeDIASx::SaveCalibration(const CThermo* thermo, IOStream* stream)
{
    return RunTypeOperation(
        *this,
        [&]
        {
            std::shared_ptr<CIRDxCalc> calc = GetIrdxCalculatorRegistry().RegisteredAt(thermo->m_calibrationTable);
            // The factory supplies both the version number and the code that writes the data, so a
            // calculator without one cannot be saved.
            if (!calc || !calc->GetFactory())
                AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
            stream->BeginCompositeOut();
            // Must precede the data, because LoadCalibration uses this number to find the factory
            // that reads it.
            stream->BeginRecordOut("tcal_version");
            stream->WriteInt(calc->GetFactory()->GetId());
            stream->BeginRecordOut("tcal_data");
            calc->GetFactory()->SaveCalibration(*calc, stream);
            stream->EndCompositeOut();
            return TRUE;
        });
}

void CKaloTypeDIASx::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    IrdxRawToTemperature(thermo, out, outStride, rect);
}

void CKaloTypeDIASx::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                            int outStride, const RECT* rect)
{
    IrdxRawBufferToTemperature(thermo, raw, rawStride, out, outStride, rect);
}

// This getter and the three after it return the same function for every thermogram, so the
// thermogram passed here is not used.
KaloConversion CKaloTypeDIASx::GetRawToSignal(const CThermo*)
{
    return IrdxRawToSignal;
}

KaloConversion CKaloTypeDIASx::GetSignalToTemperature(const CThermo*)
{
    return IrdxSignalToTemperature;
}

KaloConversion CKaloTypeDIASx::GetTemperatureToSignal(const CThermo*)
{
    return IrdxTemperatureToSignal;
}

KaloConversion CKaloTypeDIASx::GetSignalToRaw(const CThermo*)
{
    return IrdxSignalToRaw;
}

} // namespace quarnet
