/*
 * Reads, writes and converts frames of 12-bit pixels followed by a trailer with scale limits,
 * emissivity, date and calibration points. Loading finds the size through the format sizer,
 * unpacks the rows, then parses the trailer and registers its points as a conversion table whose
 * index the thermogram keeps. The conversions look that table up again and go from raw value to
 * kelvin on a linear scale, from there to signal through the table, and correct for emissivity in
 * signal units. Saving runs the same path backwards. Field positions and row storage come from the
 * layout, so one code path serves differing trailers.
 */
#include "kalo/formats/avio_dias/TvsFrame.h"

#include "basalt/CheckedReader.h"
#include "basalt/ConversionTable.h"
#include "basalt/CustomException.h"
#include "basalt/LocaleGuard.h"
#include "basalt/OleDate.h"
#include "kalo/core/CalibrationTableRegistry.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/avio_dias/CachedTableStep.h"
#include "kalo/formats/avio_dias/StandardSizeCheck.h"
#include "kalo/formats/avio_dias/TvsTrailerText.h"
#include "kalo/types/FormatSizer.h"
#include "win/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace quarnet
{

namespace
{
// Highest 12-bit reading. The full range is divided into 4095 steps, so raw 0 is exactly the lower
// limit and raw 4095 exactly the upper one.
constexpr int kFullScale = 4095;
constexpr ETPicFileType kTvs100Id = 1;
constexpr ETPicFileType kTvs2000Id = 4;

// The registered table of a thermogram of these types; the calibration index of a thermogram of
// another type names a table of another family.
const CConversionTable* TableOf(const CThermo* thermo)
{
    // The index alone does not say which registry it belongs to, so the type is tested first. Null
    // means "no calibration", and callers test for it before converting.
    if (thermo->m_typeId != kTvs100Id && thermo->m_typeId != kTvs2000Id)
        return nullptr;
    return TvsCalibrationTables().Get(thermo->m_calibrationTable);
}

// What the conversions of one thermogram need: its table, the kelvin scale of its raw values and
// the signal of the reflected temperature.
struct TvsCalibration
{
    // Takes a snapshot of the thermogram's values in kelvin, so later changes to the thermogram do
    // not reach it. With limits of 0 and 100 degrees Celsius, base is 273.15 and step is 100 /
    // 4095, about 0.0244 K. Without a table the reflected signal is 0.
    explicit TvsCalibration(const CThermo* thermo)
        : table(TableOf(thermo)), emissivity(thermo->m_emissivity), base(CurrentUnitToKelvin(thermo->m_fullMin)),
          step((CurrentUnitToKelvin(thermo->m_fullMax) - CurrentUnitToKelvin(thermo->m_fullMin)) / kFullScale),
          reflected(table ? table->Convert(CConversionTable::e_Reverse, CurrentUnitToKelvin(thermo->m_ambient)) : 0)
    {
    }

    // Both table lookups dereference the table without a test, so the caller must have checked it
    // for null. Reverse goes from kelvin to signal, Forward from signal to kelvin.
    double ToRaw(double kelvin) const { return table->Convert(CConversionTable::e_Reverse, kelvin); }
    double ToKelvin(double signal) const { return table->Convert(CConversionTable::e_Forward, signal); }
    // The object's kelvin temperature of a raw pixel value.
    double PixelKelvin(double raw) const
    {
        // First the temperature a black body would need for this reading. With base 273.15 and a
        // step of 100 / 4095, raw 2048 gives about 323.16 K.
        const double t = base + step * raw;
        if (emissivity == 1.0)
            return t;
        // The measured signal is emissivity * object + (1 - emissivity) * reflected, solved here
        // for the object. A measured 1000 with reflected 200 and emissivity 0.8 gives 800 / 0.8 +
        // 200 = 1200. This holds for signals only, hence the way through the table and back.
        return ToKelvin((ToRaw(t) - reflected) / emissivity + reflected);
    }

    // Members are initialised in the order they are declared, and the reflected signal is computed
    // through the table, so the table must stay ahead of it.
    const CConversionTable* table;
    double emissivity;
    double base;
    double step;
    double reflected;
};

// Fills one kelvin entry per raw value, with the raw value as index. The results are kelvin, not
// the current unit, and 0.0 throughout when the thermogram has no table.
void BuildTvsTable(int length, const CThermo* thermo, double* table)
{
    const TvsCalibration calibration(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = calibration.table ? calibration.PixelKelvin(i) : 0.0;
}

// A number with at most width significant digits; a longer text runs into the following bytes
// (the next field's write replaces them), never past the table of points.
void WriteNumber(uint8_t* trailer, int at, int width, double value)
{
    // A negative position marks a field that the layout does not have. Such a field, like a value
    // that is not finite, leaves the zeroed bytes as they are.
    if (at < 0 || !std::isfinite(value))
        return;
    char text[48];
    // to_chars writes a dot as decimal separator whatever the locale, which matches the "C" locale
    // used for reading. One byte of the buffer is held back for the terminating zero.
    const auto result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, width);
    if (result.ec != std::errc())
        return;
    *result.ptr = '\0';
    const size_t length = static_cast<size_t>(result.ptr - text) + 1;
    std::memcpy(trailer + at, text, std::min<size_t>(length, static_cast<size_t>(CKaloTypeTvsFrame::kPointsAt - at)));
}

// The lowest 16 bits of the value's integer part.
uint16_t Low16(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Converting a double outside the range of int64_t is undefined, so the value is limited
    // first. The fraction is cut off and higher bits are dropped: 65537.9 becomes 1.
    value = std::clamp(value, -9.0e15, 9.0e15);
    return static_cast<uint16_t>(static_cast<int64_t>(value));
}

// The sizer receives the address of the check, so callers declare the check before the sizer,
// which makes it outlive the sizer.
CFormatSizer MakeSizer(CKaloTypeTvsFrame* type, CFormatSizer::CStandardSizeCheck& check)
{
    const TvsFrameLayout& layout = type->GetLayout();
    return CFormatSizer(type, layout.width, layout.height, &check);
}

// Rows are stored with an even number of pixels: 255 becomes 256 and 256 stays. A negative width
// counts as 0 instead of turning into a huge unsigned number.
uint64_t EvenStride(int32_t width)
{
    const auto w = static_cast<uint64_t>(std::max(width, 0));
    return w + (w & 1);
}
} // namespace

// One registry serves both camera types, so an index is meaningful across them. It is created on
// first use, which avoids depending on the start-up order of other globals.
CCalibrationTableRegistry& TvsCalibrationTables()
{
    static CCalibrationTableRegistry registry;
    return registry;
}

CConversionTableCache& TvsConversionCache()
{
    static CConversionTableCache cache(&BuildTvsTable);
    return cache;
}

// Gives the measured signal of a pixel, with the reflected part still in it; the emissivity is
// applied only in TvsSignalToTemperature.
double TvsRawToSignal(const CThermo* thermo, const double* raw)
{
    const TvsCalibration c(thermo);
    return c.table ? c.ToRaw(c.base + c.step * *raw) : 0.0;
}

double TvsSignalToTemperature(const CThermo* thermo, const double* signal)
{
    const TvsCalibration c(thermo);
    // The emissivity is a divisor below, so 0 is answered as an invalid temperature, just like a
    // missing table.
    if (!c.table || c.emissivity == 0)
        return InvalidTemperature();
    return KelvinToCurrentUnit(c.ToKelvin((*signal - c.reflected) / c.emissivity + c.reflected));
}

double TvsTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const TvsCalibration c(thermo);
    if (!c.table)
        return 0.0;
    // Exact reverse of the correction in TvsSignalToTemperature: an object signal of 1200 with
    // reflected 200 and emissivity 0.8 gives 0.2 * 200 + 0.8 * 1200 = 1000.
    return (1 - c.emissivity) * c.reflected + c.emissivity * c.ToRaw(CurrentUnitToKelvin(*temperature));
}

double TvsSignalToRaw(const CThermo* thermo, const double* signal)
{
    const TvsCalibration c(thermo);
    if (!c.table || c.step == 0)
        return 0.0;
    // The result is neither rounded nor limited to 0..4095; a caller that needs a pixel value must
    // do both, as Save does.
    return (c.ToKelvin(*signal) - c.base) / c.step;
}

uint64_t CKaloTypeTvsFrame::PixelBytes(int32_t width, int32_t height) const
{
    // Half-row frames store height / 2 rows: stride bytes per image row.
    const uint64_t perRow = EvenStride(width) * (m_layout.halfRows ? 1 : 2);
    // A stored row takes two bytes per pixel, but in half-row frames it covers two image rows.
    // Width 255 and height 200 give 256 * 200 = 51200 bytes there, which is 100 rows of 512 bytes,
    // and 102400 bytes otherwise.
    return perRow * static_cast<uint64_t>(std::max(height, 0));
}

ECameraId CKaloTypeTvsFrame::IsThermoPicture(CFile& file, int)
{
    try
    {
        CFormatSizer::CStandardSizeCheck check(m_layout.fileSize, m_layout.camera);
        CFormatSizer sizer = MakeSizer(this, check);
        return sizer.ReadWrapperHeader(file);
    }
    catch (CException* e)
    {
        // A file that cannot be read is reported as not belonging to this format, so probing it
        // does not raise an error.
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeTvsFrame::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(m_layout.camera);
    if (defaultCamera)
        *defaultCamera = m_layout.camera;
}

BOOL CKaloTypeTvsFrame::GetSignature(int* offset, int* length, int, CString* bytes)
{
    return typecommon::ByteSignature(0, "V-KALO", 6, offset, length, bytes);
}

BOOL CKaloTypeTvsFrame::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            CFormatSizer::CStandardSizeCheck check(m_layout.fileSize, m_layout.camera);
            CFormatSizer sizer = MakeSizer(this, check);
            const ECameraId camera = sizer.ReadWrapperHeader(file);
            if (camera == kNoCamera)
            {
                SetLastError(FormatNotRecognizedText());
                return FALSE;
            }
            thermo->m_presence = 0;
            // Must be set before ReadTrailer runs: TableOf looks at the type, and without it the
            // display range would be computed as 0.
            thermo->m_typeId = GetId();
            thermo->m_cameraId = camera;
            // The even raw width makes RawDataWidth agree with EvenStride, on which both
            // PixelBytes and the word index in the loop below rely.
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth;
            thermo->m_width = sizer.GetWidth();
            thermo->m_height = sizer.GetHeight();

            // The frame must hold its rows and the trailer before anything is allocated.
            const uint64_t pixelBytes = PixelBytes(thermo->m_width, thermo->m_height);
            const uint64_t position = file.GetPosition();
            const uint64_t length = file.GetLength();
            // Each subtraction is made only after the test before it has shown that it cannot
            // wrap. Adding the sizes up instead could overflow for extreme dimensions.
            if (position > length || pixelBytes > length - position || kTrailerSize > length - position - pixelBytes)
                ThrowBadFile(file);

            if (flags & lfPixels)
            {
                std::vector<uint8_t> bytes(static_cast<size_t>(pixelBytes));
                ReadExactly(file, bytes.data(), bytes.size());
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
                const size_t height = static_cast<size_t>(thermo->m_height);
                const size_t storedWords = bytes.size() / 2;
                for (size_t y = 0; y < height; ++y)
                {
                    // In half-row frames image rows 0 and 1 both come from stored row 0, rows 2
                    // and 3 from stored row 1.
                    const size_t stored = m_layout.halfRows ? y / 2 : y;
                    for (size_t x = 0; x < stride; ++x)
                    {
                        // With an odd height the last half-row is only partly covered by
                        // PixelBytes: 256 by 201 gives 25728 words, while row 200 would need words
                        // 25600 to 25855. The words past the end become 0.
                        const size_t word = stored * stride + x;
                        // The reading sits in the upper 12 bits of the word, so 0xFFF0 becomes
                        // 4095.
                        thermo->m_raw[y * stride + x] =
                            word < storedWords ? static_cast<WORD>(LoadU16(&bytes[word * 2], false) >> 4) : 0;
                    }
                }
                StoreRawRange(thermo);
                thermo->m_rawMin = std::min<WORD>(thermo->m_rawMin, kFullScale);
                thermo->m_rawMax = std::min<WORD>(thermo->m_rawMax, kFullScale);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }
            else
                file.Seek(static_cast<LONGLONG>(pixelBytes), CFile::current);

            uint8_t trailer[kTrailerSize];
            ReadExactly(file, trailer, sizeof trailer);
            if (!ReadTrailer(thermo, trailer))
                tvs::ThrowNotThisFormat(file);
            return TRUE;
        });
}

bool CKaloTypeTvsFrame::ReadTrailer(CThermo* thermo, const uint8_t* trailer) const
{
    const CNumericLocaleGuard classic("C");
    const TvsFrameLayout& l = m_layout;
    // Written so that a NaN fails too. A value above 0 is needed because the conversions divide by
    // it.
    const double emissivity = tvs::FieldNumber(trailer + l.emissivityAt, 4);
    if (!(emissivity > 0 && emissivity <= 1))
        return false;
    thermo->m_emissivity = emissivity;

    auto celsius = [&](int at, int width)
    { return KelvinToCurrentUnit(tvs::FieldNumber(trailer + at, width) + 273.15); };
    thermo->m_ambient = celsius(l.reflectedAt, l.reflectedWidth);
    thermo->m_fullMax = celsius(l.fullMaxAt, l.numberWidth);
    thermo->m_fullMin = celsius(l.fullMinAt, l.numberWidth);
    // Equal or reversed limits are refused, as they would give a scale step of zero or less.
    if (!(thermo->m_fullMin < thermo->m_fullMax))
        return false;
    thermo->m_sensitivity = (thermo->m_fullMax - thermo->m_fullMin) / kFullScale;
    const double currentMax = celsius(l.currentMaxAt, l.numberWidth);
    const double currentMin = celsius(l.currentMinAt, l.numberWidth);
    thermo->SetTrimmedText(reinterpret_cast<const char*>(trailer + l.descriptionAt), kDescriptionSize);

    const uint8_t* date = trailer + l.dateAt;
    double when = 0;
    MakeOleDate(&when, tvs::FieldInt(date, 4), tvs::FieldInt(date + 4, 2), tvs::FieldInt(date + 6, 2),
                tvs::FieldInt(date + 8, 2), tvs::FieldInt(date + 10, 2), tvs::FieldInt(date + 12, 2), 0);
    thermo->m_dateTime = when;

    auto table = std::make_unique<CConversionTable>();
    for (int i = 0; i < kPointCount; ++i)
    {
        const uint8_t* point = trailer + kPointsAt + 4 * i;
        // A point is two 16-bit words, the signal and then the temperature in tenths of a kelvin:
        // 2982 stands for 298.2 K. It is entered in both directions, since the conversions look up
        // either way.
        const double raw = LoadU16(point, false);
        const double kelvin = static_cast<float>(LoadU16(point + 2, false)) * 0.1f;
        table->AddPoint(CConversionTable::e_Forward, raw, kelvin);
        table->AddPoint(CConversionTable::e_Reverse, kelvin, raw);
    }
    // The counts are taken before release(), which leaves the pointer empty.
    const size_t forward = table->GetPointCount(CConversionTable::e_Forward);
    const size_t reverse = table->GetPointCount(CConversionTable::e_Reverse);
    thermo->m_calibrationTable = RegisterCalibrationTable(TvsCalibrationTables(), table.release());

    // Comes after the table, emissivity, ambient temperature and full range are set, because the
    // conversion reads them all from the thermogram.
    thermo->m_displayMax = TvsTemperatureToSignal(thermo, &currentMax);
    thermo->m_displayMin = TvsTemperatureToSignal(thermo, &currentMin);
    thermo->m_currentMax = currentMax;
    thermo->m_currentMin = currentMin;
    thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange |
                          CThermo::pfEmissivity | CThermo::pfSensitivity | CThermo::pfAmbient | CThermo::pfDateTime |
                          CThermo::pfMessage;
    return forward >= 2 && reverse >= 3;
}

void CKaloTypeTvsFrame::BuildTrailer(const CThermo* thermo, uint8_t* trailer) const
{
    std::memset(trailer, 0, kTrailerSize);
    const TvsFrameLayout& l = m_layout;
    auto celsius = [](double value) { return CurrentUnitToKelvin(value) - 273.15; };
    WriteNumber(trailer, l.fullMaxAt, l.numberWidth, celsius(thermo->m_fullMax));
    WriteNumber(trailer, l.fullMinAt, l.numberWidth, celsius(thermo->m_fullMin));
    WriteNumber(trailer, l.currentMaxAt, l.numberWidth, celsius(thermo->m_currentMax));
    WriteNumber(trailer, l.currentMinAt, l.numberWidth, celsius(thermo->m_currentMin));
    if (l.unitAt >= 0)
        trailer[l.unitAt] = 'C';
    WriteNumber(trailer, l.emissivityAt, 4, thermo->m_emissivity);

    const size_t messageLength = strnlen(thermo->m_message, sizeof thermo->m_message);
    // An earlier number may have run into this field, so it is cleared again. The text is cut one
    // byte short of the field to keep a closing zero.
    std::memset(trailer + l.descriptionAt, 0, kDescriptionSize);
    std::memcpy(trailer + l.descriptionAt, thermo->m_message,
                std::min<size_t>(messageLength, static_cast<size_t>(kDescriptionSize - 1)));

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    char date[64];
    const int written =
        std::snprintf(date, sizeof date, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    // Fourteen digits and the closing zero make 15 bytes. A longer year is cut at that size, and a
    // failed snprintf copies nothing.
    std::memcpy(trailer + l.dateAt, date, static_cast<size_t>(std::clamp(written + 1, 0, 15)));
    WriteNumber(trailer, l.reflectedAt, l.reflectedWidth, celsius(thermo->m_ambient));

    std::memset(trailer + kPointsAt, 0, kTrailerSize - kPointsAt);
    const CConversionTable* registered = TableOf(thermo);
    if (!registered)
        return;
    CConversionTable table(*registered); // a cursor of our own
    table.Begin(CConversionTable::e_Forward);
    // Points beyond kPointCount are not written, and slots left over when the table is shorter
    // stay zero.
    for (int i = 0; i < kPointCount && !table.AtEnd(); ++i, table.Next())
    {
        double raw = 0, kelvin = 0;
        table.GetPoint(&raw, &kelvin);
        StoreU16(trailer + kPointsAt + 4 * i, Low16(raw), false);
        StoreU16(trailer + kPointsAt + 4 * i + 2, Low16(kelvin * 10), false);
    }
}

BOOL CKaloTypeTvsFrame::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const int32_t width = thermo->m_width;
            // Half-row frames keep an even number of image rows.
            const int32_t height = m_layout.halfRows ? thermo->m_height & ~1 : thermo->m_height;
            if (width <= 0 || height <= 0 || (!temperatures && !thermo->m_raw))
                throw new CCustomException("The thermogram has no pixels to save.");
            const TvsCalibration calibration(thermo);
            // Calibration is needed only to turn temperatures back into readings; stored raw
            // values can be written without it.
            if (temperatures && (!calibration.table || !(calibration.step > 0) || calibration.emissivity == 0))
                throw new CCustomException("The thermogram has no calibration of this camera.");

            // The file describes the saved size; the caller's thermogram is left as it is.
            CRefcountPtr<CThermo> header = CThermo::Create();
            header->CopyHeader(thermo);
            header->m_height = height;
            uint8_t trailer[kTrailerSize];
            BuildTrailer(header, trailer);

            CFormatSizer::CStandardSizeCheck check(m_layout.fileSize, m_layout.camera);
            CFormatSizer sizer = MakeSizer(this, check);
            sizer.WriteWrapperHeader(header, file);

            const size_t stride = static_cast<size_t>(EvenStride(width));
            const size_t rawStride = static_cast<size_t>(thermo->RawDataWidth());
            std::vector<uint8_t> row(stride * 2);
            // The 12-bit reading of one pixel, limited to the camera's scale.
            auto reading = [&](size_t x, size_t y) -> int
            {
                if (!temperatures)
                    return std::min<int>(thermo->m_raw[y * rawStride + x], kFullScale);
                // The temperatures are packed by image width, whereas raw rows may carry a padding
                // pixel, hence the two strides.
                const double t = temperatures[y * static_cast<size_t>(width) + x];
                const double signal = (1 - calibration.emissivity) * calibration.reflected +
                                      calibration.emissivity * calibration.ToRaw(CurrentUnitToKelvin(t));
                // The signal, reflection included, is taken back to the linear scale. With base
                // 273.15 and a step of 100 / 4095, 298.15 K gives 1023.75 and is stored as 1024.
                // Values off the scale are limited to its ends, and a result that is not finite
                // becomes 0.
                const double raw = std::round((calibration.ToKelvin(signal) - calibration.base) / calibration.step);
                return std::isfinite(raw) ? static_cast<int>(std::clamp(raw, 0.0, double(kFullScale))) : 0;
            };
            // Half-row frames keep only the even image rows, so every odd row is replaced by the
            // one above it when the file is loaded again.
            for (int32_t y = 0; y < height; y += m_layout.halfRows ? 2 : 1)
            {
                for (size_t x = 0; x < stride; ++x)
                {
                    // The padding pixel of an odd width repeats the last real one: for width 255,
                    // column 255 takes column 254.
                    const size_t source = std::min(x, static_cast<size_t>(width) - 1);
                    StoreU16(&row[2 * x], static_cast<uint16_t>(reading(source, static_cast<size_t>(y)) << 4), false);
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            file.Write(trailer, kTrailerSize);
            return TRUE;
        });
}

BOOL CKaloTypeTvsFrame::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                    AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                                CFormatSizer::CStandardSizeCheck check(m_layout.fileSize, m_layout.camera);
                                CFormatSizer sizer = MakeSizer(this, check);
                                if (sizer.ReadWrapperHeader(file) == kNoCamera)
                                {
                                    SetLastError(FormatNotRecognizedText());
                                    return FALSE;
                                }
                                // The trailer is rewritten only where the file holds one.
                                const uint64_t pixelBytes = PixelBytes(sizer.GetWidth(), sizer.GetHeight());
                                // Reading the wrapper header leaves the file at the first pixel,
                                // so the position must be taken before anything else moves it.
                                const uint64_t position = file.GetPosition();
                                const uint64_t length = file.GetLength();
                                if (position > length || pixelBytes > length - position ||
                                    kTrailerSize > length - position - pixelBytes)
                                    tvs::ThrowNotThisFormat(file);
                                uint8_t trailer[kTrailerSize];
                                BuildTrailer(thermo, trailer);
                                file.Seek(static_cast<LONGLONG>(position + pixelBytes), CFile::begin);
                                file.Write(trailer, kTrailerSize);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeTvsFrame::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

void CKaloTypeTvsFrame::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                               int outStride, const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    // BuildTvsTable would yield 0 K for a missing table, so that case is answered with invalid
    // values before the cache is asked.
    if (!raw || !TableOf(thermo))
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    ApplyCachedTable(TvsConversionCache(), thermo, raw, rawStride, out, outStride, *rect);
}

KaloConversion CKaloTypeTvsFrame::GetRawToSignal(const CThermo*)
{
    return TvsRawToSignal;
}

KaloConversion CKaloTypeTvsFrame::GetSignalToTemperature(const CThermo*)
{
    return TvsSignalToTemperature;
}

KaloConversion CKaloTypeTvsFrame::GetTemperatureToSignal(const CThermo*)
{
    return TvsTemperatureToSignal;
}

KaloConversion CKaloTypeTvsFrame::GetSignalToRaw(const CThermo*)
{
    return TvsSignalToRaw;
}

} // namespace quarnet
