/*
 * Reads and writes thermograms stored as 8-bit codes for every second row, followed by a trailer
 * of text and digit fields. A code stands for a temperature worked out at capture; the model turns
 * it back into radiation with the emissivity and reflected temperature of that time, then into a
 * temperature for the values now in force. The trailer reader fills the thermogram fields that the
 * model uses, and the trailer builder writes them back. The trailer's place depends on the image
 * size, so the wrapper header is read first. Saving encodes temperatures on a fresh scale instead
 * of keeping the old codes.
 */
#include "kalo/formats/avio_dias/KaloTypeTVS2000i.h"

#include "basalt/CheckedReader.h"
#include "basalt/CustomException.h"
#include "basalt/LocaleGuard.h"
#include "basalt/OleDate.h"
#include "basalt/Utils.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloTypeCommon.h"
#include "kalo/formats/avio_dias/CachedTableStep.h"
#include "kalo/formats/avio_dias/StandardSizeCheck.h"
#include "kalo/formats/avio_dias/TvsTrailerText.h"
#include "kalo/types/FormatSizer.h"
#include "kalo/types/Kalo.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quarnet
{

namespace
{
constexpr double kScale = 1e12; // 100^6
// The code whose temperature is the signal base; codes 0 to 255 therefore reach 127 steps below it
// and 128 above.
constexpr int kMidCode = 127;
constexpr uint32_t kValueFlags = 0x405;

// Trailer offsets.
constexpr int kMidAt = 0;
constexpr int kUpperAt = 7;
constexpr int kLowerAt = 14;
// The three range fields and the step field follow each other without a gap (0, 7, 14, 21), so a
// text of full width leaves no room for its own NUL.
constexpr int kRangeWidth = 7;
constexpr int kStepAt = 21;
constexpr int kStepWidth = 6;
constexpr int kCaptureEmissivityAt = 28;
constexpr int kDescriptionAt = 37;
constexpr int kDescriptionSize = 40;
// From here to offset 91 each byte holds one decimal digit as a number, not as a character.
constexpr int kYearAt = 77;
constexpr int kCaptureReflectedAt = 92;
constexpr int kCaptureReflectedWidth = 6;
// Two marker bytes, directly behind the six characters of the reflected temperature at capture (92
// + 6 = 98).
constexpr int kPresentAt = 98;
constexpr int kEmissivityAt = 100;
constexpr int kReflectedAt = 101;

// Radiation is taken as the sixth power of the temperature in units of 100 K, which keeps the
// numbers small: 300 K gives 3^6 = 729.
double Power6(double kelvin)
{
    const double square = kelvin * kelvin;
    return square * square * square / kScale;
}

// The kelvin temperature of a black-body signal; a signal below zero has none above 0 K.
double Root6(double signal)
{
    // The clamp keeps pow from returning NaN for a negative base; such a signal ends up at 0 K.
    return std::pow(std::max(signal * kScale, 0.0), 1.0 / 6.0);
}

// The radiometric model of one thermogram (built per call).
struct Tvs2000iModel
{
    explicit Tvs2000iModel(const CThermo* thermo)
        : emissivity(thermo->m_emissivity), captureEmissivity(thermo->m_A[1]),
          ambient(Power6(CurrentUnitToKelvin(thermo->m_ambient))), capture(Power6(CurrentUnitToKelvin(thermo->m_A[2]))),
          mid(CurrentUnitToKelvin(thermo->m_signalBase)), step(thermo->m_sensitivity),
          unchanged(std::fabs(thermo->m_emissivity - thermo->m_A[1]) < 0.01 &&
                    std::fabs(thermo->m_ambient - thermo->m_A[2]) < 0.1)
    {
    }

    // Linear in the code: with mid 300 K and step 0.1 K, code 137 is 301 K.
    double CaptureKelvin(double code) const { return (code - kMidCode) * step + mid; }
    double CodeSignal(double code) const
    {
        // Undoes the correction made at capture: the object's share is weighted with the capture
        // emissivity and the rest is reflected radiation. With emissivity 1 the reflected part
        // cancels out.
        return (Power6(CaptureKelvin(code)) - capture) * captureEmissivity + capture;
    }
    double SignalKelvin(double signal) const
    {
        // Solves signal = emissivity x (object - ambient) + ambient for the object. Emissivity 0
        // leaves nothing of the object in the signal, so the result is NaN, which callers have to
        // handle.
        return emissivity == 0 ? std::numeric_limits<double>::quiet_NaN()
                               : Root6((signal - ambient) / emissivity + ambient);
    }
    double PixelKelvin(double code) const
    {
        const double t = CaptureKelvin(code);
        // With the capture values still in force, the way through radiation and back would return
        // t again, so the powers and roots are skipped.
        if (unchanged)
            return t;
        // The temperature a black body would need to send out the same radiation.
        const double blackBody = Root6((Power6(t) - capture) * captureEmissivity + capture);
        // At emissivity 1 the ambient terms cancel, so the black-body temperature is already the
        // answer.
        return emissivity != 1.0 ? SignalKelvin(Power6(blackBody)) : blackBody;
    }

    double emissivity;
    double captureEmissivity;
    double ambient; // signal of the reflected temperature now
    double capture; // signal of the reflected temperature at capture
    double mid;     // kelvin
    double step;    // kelvin per code
    // Compared with a tolerance because the capture values are narrowed to float when stored, so
    // exact equality could fail for values that were never edited. The temperatures are compared
    // in the current unit.
    bool unchanged;
};

double RawToSignal(const CThermo* thermo, const double* code)
{
    return Tvs2000iModel(thermo).CodeSignal(*code);
}

double SignalToTemperature(const CThermo* thermo, const double* signal)
{
    const double kelvin = Tvs2000iModel(thermo).SignalKelvin(*signal);
    // The model's NaN is replaced by the program's own mark for an invalid temperature, which must
    // not go through the unit conversion.
    return std::isnan(kelvin) ? InvalidTemperature() : KelvinToCurrentUnit(kelvin);
}

double TemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const Tvs2000iModel model(thermo);
    // The inverse of SignalKelvin, with the present emissivity and ambient, so display limits
    // converted here return to the same temperature as long as neither changes.
    return (Power6(CurrentUnitToKelvin(*temperature)) - model.ambient) * model.emissivity + model.ambient;
}

double SignalToRaw(const CThermo* thermo, const double* signal)
{
    const Tvs2000iModel model(thermo);
    // A step of zero gives every code the same temperature, so there is nothing to divide by and
    // the middle code stands for all.
    if (model.step == 0)
        return kMidCode;
    double blackBody = Root6(*signal);
    // Reverses CodeSignal. Emissivity 1 needs no correction, and 0 cannot be divided out, so in
    // both cases the black-body temperature is used as it is.
    if (model.captureEmissivity != 1.0 && model.captureEmissivity != 0)
        blackBody = Root6((Power6(blackBody) - model.capture) / model.captureEmissivity + model.capture);
    // Neither rounded nor limited to 0..255; a signal outside the scale gives a code outside it.
    return (blackBody - model.mid) / model.step + kMidCode;
}

void BuildTable(int length, const CThermo* thermo, double* table)
{
    // One model serves the whole table, with the code as index. The entries are kelvin, not the
    // current unit, and NaN where the model has no temperature.
    const Tvs2000iModel model(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = model.PixelKelvin(i);
}

// A number as text in the field's width, with the NUL after it that the next field overwrites.
void WriteText(uint8_t* trailer, int at, int width, double value)
{
    char text[16] = {};
    // If the number cannot be written in the width, the field keeps what the trailer held before.
    // The copied NUL may fall on the next field's first byte, so fields must be written in
    // ascending order.
    if (DoubleToString(value, text, width))
        std::memcpy(trailer + at, text, std::strlen(text) + 1);
}

void WriteDigits(uint8_t* trailer, int at, int count, int value)
{
    value = std::max(value, 0);
    // Filled from the last digit backwards: 2005 in four places becomes the bytes 2, 0, 0, 5.
    // Digits that do not fit are dropped from the front, and negative values have become 0.
    for (int i = count - 1; i >= 0; --i)
    {
        trailer[at + i] = static_cast<uint8_t>(value % 10);
        value /= 10;
    }
}

int Digits(const uint8_t* trailer, int at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + trailer[at + i];
    return value;
}

double Celsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// The date of the digit bytes: the day number and the time counted in tenths of a second.
double ReadDigitDate(const uint8_t* t)
{
    double day = 0;
    // Digits that form no valid calendar date give 0 for the whole result, and the time of day is
    // then ignored.
    if (!OleDayNumber(Digits(t, kYearAt, 4), Digits(t, 81, 2), Digits(t, 83, 2), &day))
        return 0;
    // Each weight is the digit's worth in tenths of a second, from 360000 for ten hours down to 1.
    // For 12:30:00.0 the sum is 360000 + 72000 + 18000 = 450000, which is 45000000 ms or about
    // 0.52 day.
    const double tenths =
        t[91] + 10.0 * t[90] + 100.0 * t[89] + 600.0 * t[88] + 6000.0 * t[87] + 36000.0 * t[86] + 360000.0 * t[85];
    return day + tenths * 100 / 86400000;
}

// Fills the thermogram from the trailer; false when the trailer fails its checks.
bool ReadTrailer(CThermo* thermo, uint8_t* t)
{
    // The fields use a decimal point, so they must not be parsed under a user locale that expects
    // a comma.
    const CNumericLocaleGuard classic("C");
    const double captureEmissivity = tvs::FieldNumber(t + kCaptureEmissivityAt, 4);
    // Written as a negated range so that NaN is refused as well. It also keeps zero out of the
    // later division by the capture emissivity.
    if (!(captureEmissivity > 0 && captureEmissivity <= 1))
        return false;
    thermo->m_A[1] = static_cast<float>(captureEmissivity);
    const double captureReflected =
        KelvinToCurrentUnit(tvs::FieldNumber(t + kCaptureReflectedAt, kCaptureReflectedWidth) + 273.15);
    thermo->m_A[2] = static_cast<float>(captureReflected);
    const double midKelvin = tvs::FieldNumber(t + kMidAt, kRangeWidth) + 273.15;
    thermo->m_signalBase = KelvinToCurrentUnit(midKelvin);

    double step = tvs::FieldNumber(t + kStepAt, kStepWidth);
    if (step == 0)
    {
        // Some frames put NULs in front of the number: read them as blanks.
        int last = -1;
        for (int i = 0; i < kStepWidth; ++i)
            if (t[kStepAt + i] == 0)
                last = i;
        // Everything up to the last NUL is blanked, in the caller's buffer: NUL NUL 0 . 1 5
        // becomes two blanks and 0.15. A field of NULs alone becomes all blanks.
        for (int i = 0; i <= last; ++i)
            t[kStepAt + i] = ' ';
        step = tvs::FieldNumber(t + kStepAt, kStepWidth);
    }
    thermo->m_sensitivity = step;

    const double upper = KelvinToCurrentUnit(tvs::FieldNumber(t + kUpperAt, kRangeWidth) + 273.15);
    const double lower = KelvinToCurrentUnit(tvs::FieldNumber(t + kLowerAt, kRangeWidth) + 273.15);
    // The codes' span, kept within -20 .. 300 degrees Celsius.
    thermo->m_fullMin = KelvinToCurrentUnit(std::max(midKelvin - kMidCode * step, 253.15));
    thermo->m_fullMax = KelvinToCurrentUnit(std::min(midKelvin + (255 - kMidCode) * step, 573.15));
    thermo->SetTrimmedText(reinterpret_cast<const char*>(t + kDescriptionAt), kDescriptionSize);
    thermo->m_dateTime = ReadDigitDate(t);

    // The marker says that emissivity and reflected temperature were stored separately from the
    // capture values: byte 95 means 0.95, and 29815 means 298.15 K. An emissivity byte of 0 counts
    // as absent, since the model could not divide by it. Without them the capture values apply,
    // which makes the model take its unchanged path.
    if (t[kPresentAt] == 'p' && t[kPresentAt + 1] == 'e' && t[kEmissivityAt] != 0)
    {
        thermo->m_emissivity = t[kEmissivityAt] / 100.0;
        thermo->m_ambient = KelvinToCurrentUnit(LoadU32(t + kReflectedAt, false) / 100.0);
    }
    else
    {
        thermo->m_emissivity = captureEmissivity;
        thermo->m_ambient = captureReflected;
    }
    // Must follow the choice of emissivity and ambient, because the conversion reads both from the
    // thermogram. The display range is kept as signals, the current range as temperatures.
    thermo->m_displayMax = TemperatureToSignal(thermo, &upper);
    thermo->m_displayMin = TemperatureToSignal(thermo, &lower);
    thermo->m_currentMax = upper;
    thermo->m_currentMin = lower;
    thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange |
                          CThermo::pfEmissivity | CThermo::pfSensitivity | CThermo::pfAmbient | CThermo::pfDateTime |
                          CThermo::pfMessage;
    return true;
}

uint64_t PixelBytes(int32_t width, int32_t height)
{
    // One byte per pixel of every second row, so a 256 x 200 image takes 25600 bytes. Negative
    // sizes count as 0, and the 64-bit product cannot overflow.
    return static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)) / 2;
}

CFormatSizer MakeSizer(CKaloType* type, CFormatSizer::CStandardSizeCheck& check)
{
    // The sizer receives the check by address, so callers declare the check first and keep it as
    // long as the sizer.
    return CFormatSizer(type, CKaloTypeTVS2000i::kWidth, CKaloTypeTVS2000i::kHeight, &check);
}
} // namespace

double Tvs2000iPixelKelvin(const CThermo* thermo, double code)
{
    return Tvs2000iModel(thermo).PixelKelvin(code);
}

CConversionTableCache& Tvs2000iConversionCache()
{
    // Created on first use and shared by all thermograms of this type.
    static CConversionTableCache cache(&BuildTable);
    return cache;
}

ECameraId CKaloTypeTVS2000i::IsThermoPicture(CFile& file, int)
{
    try
    {
        CFormatSizer::CStandardSizeCheck check(kFileSize, kCamera);
        CFormatSizer sizer = MakeSizer(this, check);
        return sizer.ReadWrapperHeader(file);
    }
    catch (CException* e)
    {
        // Recognition reports a read failure as no camera instead of passing it on; an exception
        // caught by pointer has to be deleted here.
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeTVS2000i::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCamera);
    if (defaultCamera)
        *defaultCamera = kCamera;
}

BOOL CKaloTypeTVS2000i::GetSignature(int* offset, int* length, int, CString* bytes)
{
    return typecommon::ByteSignature(0, "V-KALO", 6, offset, length, bytes);
}

BOOL CKaloTypeTVS2000i::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFormatSizer::CStandardSizeCheck check(kFileSize, kCamera);
                                CFormatSizer sizer = MakeSizer(this, check);
                                const ECameraId camera = sizer.ReadWrapperHeader(file);
                                if (camera == kNoCamera)
                                {
                                    SetLastError(FormatNotRecognizedText());
                                    return FALSE;
                                }
                                // Cleared first because the later steps only add presence bits;
                                // bits of an earlier image would otherwise survive.
                                thermo->m_presence = 0;
                                thermo->m_typeId = kId;
                                thermo->m_cameraId = camera;
                                thermo->m_valueFlags = kValueFlags;
                                thermo->m_width = sizer.GetWidth();
                                thermo->m_height = sizer.GetHeight();

                                const uint64_t pixelBytes = PixelBytes(thermo->m_width, thermo->m_height);
                                const uint64_t position = file.GetPosition();
                                const uint64_t length = file.GetLength();
                                // Compared by subtraction, in this order, so that no unsigned
                                // difference wraps: each test makes the next one's subtraction
                                // valid. It also bounds the pixel buffer by the file's length
                                // before it is allocated.
                                if (position > length || pixelBytes > length - position ||
                                    kTrailerSize > length - position - pixelBytes)
                                    ThrowBadFile(file);

                                if (flags & lfPixels)
                                {
                                    std::vector<uint8_t> bytes(static_cast<size_t>(pixelBytes));
                                    ReadExactly(file, bytes.data(), bytes.size());
                                    if (!thermo->AllocRawData())
                                        AfxThrowMemoryException();
                                    const size_t width = static_cast<size_t>(thermo->m_width);
                                    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
                                    for (size_t y = 0; y < static_cast<size_t>(thermo->m_height); ++y)
                                    {
                                        WORD* row = thermo->m_raw + y * stride;
                                        for (size_t x = 0; x < stride; ++x)
                                        {
                                            // Rows 0 and 1 both come from stored row 0, rows 2 and
                                            // 3 from stored row 1. Columns beyond the image width,
                                            // up to the raw stride, repeat the last pixel.
                                            const size_t at = (y / 2) * width + std::min(x, width - 1);
                                            // With an odd height the halved byte count ends inside
                                            // the last stored row; pixels past that end become
                                            // code 0.
                                            row[x] = at < bytes.size() ? bytes[at] : 0;
                                        }
                                    }
                                    StoreRawRange(thermo);
                                    thermo->m_rawMin = std::min<WORD>(thermo->m_rawMin, 255);
                                    thermo->m_rawMax = std::min<WORD>(thermo->m_rawMax, 255);
                                    thermo->m_presence |= CThermo::pfRawMinMax;
                                }
                                else
                                    file.Seek(static_cast<LONGLONG>(pixelBytes), CFile::current);

                                uint8_t trailer[kTrailerSize];
                                ReadExactly(file, trailer, sizeof trailer);
                                // The size and any requested pixels are already in the thermogram
                                // here, so after a failure its contents must not be used.
                                if (!ReadTrailer(thermo, trailer))
                                    tvs::ThrowNotThisFormat(file);
                                return TRUE;
                            });
}

void CKaloTypeTVS2000i::BuildTrailer(const CThermo* thermo, uint8_t* t)
{
    // Gaps between fields, and fields whose number cannot be written, stay NUL.
    std::memset(t, 0, kTrailerSize);
    const KaloConversion toTemperature = SignalToTemperature;
    WriteText(t, kMidAt, kRangeWidth, Celsius(thermo->m_signalBase));
    // The display limits are signals; they are stored as Celsius temperatures for the thermogram's
    // own emissivity and ambient, which ReadTrailer reverses.
    WriteText(t, kUpperAt, kRangeWidth, Celsius(toTemperature(thermo, &thermo->m_displayMax)));
    WriteText(t, kLowerAt, kRangeWidth, Celsius(toTemperature(thermo, &thermo->m_displayMin)));
    WriteText(t, kStepAt, kStepWidth, thermo->m_sensitivity);
    WriteText(t, kCaptureEmissivityAt, 4, thermo->m_A[1]);
    // The message may fill its array without a NUL, hence the bounded length. At most 39 of its
    // bytes are stored, as the 40th is reserved for the terminator.
    const size_t messageLength = strnlen(thermo->m_message, sizeof thermo->m_message);
    std::memcpy(t + kDescriptionAt, thermo->m_message,
                std::min<size_t>(messageLength, static_cast<size_t>(kDescriptionSize - 1)));
    t[kDescriptionAt + kDescriptionSize - 1] = 0;

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    SplitOleDate(&thermo->m_dateTime, &year, &month, &day, &hour, &minute, &second, &millisecond);
    WriteDigits(t, kYearAt, 4, year);
    WriteDigits(t, 81, 2, month);
    WriteDigits(t, 83, 2, day);
    WriteDigits(t, 85, 2, hour);
    WriteDigits(t, 87, 2, minute);
    WriteDigits(t, 89, 2, second);
    // Only tenths of a second are kept: 678 ms is stored as 6.
    WriteDigits(t, 91, 1, millisecond / 100);
    WriteText(t, kCaptureReflectedAt, kCaptureReflectedWidth, Celsius(thermo->m_A[2]));

    // Written after the reflected temperature, whose NUL falls on this byte when the text uses all
    // six characters.
    t[kPresentAt] = 'p';
    t[kPresentAt + 1] = 'e';
    t[kEmissivityAt] = static_cast<uint8_t>(std::clamp(thermo->m_emissivity * 100, 0.0, 255.0));
    const double reflected = std::round(CurrentUnitToKelvin(thermo->m_ambient) * 100);
    // Hundredths of a kelvin, limited to 1273.15 K (1000 degrees Celsius); a value that is not
    // finite is stored as 0.
    StoreU32(t + kReflectedAt,
             static_cast<uint32_t>(std::isfinite(reflected) ? std::clamp(reflected, 0.0, 127315.0) : 0), false);
}

BOOL CKaloTypeTVS2000i::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const int32_t width = thermo->m_width;
            // An odd height is rounded down, 201 to 200, so that the pixel data is exactly half of
            // width times height, as the reader expects.
            const int32_t height = thermo->m_height & ~1;
            if (width <= 0 || height <= 0 || (!temperatures && !thermo->m_raw))
                throw new CCustomException("The thermogram has no pixels to save.");
            const size_t w = static_cast<size_t>(width);

            // The temperatures to encode: the given ones, else those of the pixels through the
            // thermogram's own type, so that the file keeps them on its new scale.
            std::vector<double> computed;
            if (!temperatures)
            {
                CKaloType* own = thermo->m_typeId == kId ? this : CKalo::GetType(thermo->m_typeId);
                if (!own)
                    throw new CCustomException("The thermogram has no temperatures to save.");
                computed.resize(w * static_cast<size_t>(height));
                const RECT all{0, 0, width, height};
                own->RawToTemperature(thermo, computed.data(), width, &all);
                temperatures = computed.data();
            }
            // Started inverted so that the first valid value replaces both; if none is found they
            // stay infinite and saving is refused below. Rows that will not be stored count too.
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (size_t i = 0; i < w * static_cast<size_t>(height); ++i)
                if (std::isfinite(temperatures[i]) && !IsInvalidTemperature(temperatures[i]))
                {
                    lo = std::min(lo, temperatures[i]);
                    hi = std::max(hi, temperatures[i]);
                }
            // The display limits widen the scale, so that they also lie within the range of the
            // codes.
            const double displayLow = SignalToTemperature(thermo, &thermo->m_displayMin);
            const double displayHigh = SignalToTemperature(thermo, &thermo->m_displayMax);
            if (std::isfinite(displayLow) && !IsInvalidTemperature(displayLow))
                lo = std::min(lo, displayLow);
            if (std::isfinite(displayHigh) && !IsInvalidTemperature(displayHigh))
                hi = std::max(hi, displayHigh);
            if (!std::isfinite(lo) || !std::isfinite(hi))
                throw new CCustomException("The thermogram has no temperatures to save.");

            // The new code scale, in hundredths of a kelvin per code; a uniform image still gets
            // the finest step.
            CRefcountPtr<CThermo> header = CThermo::Create();
            // The new scale goes into a copy, since the thermogram being saved must keep its own.
            header->CopyHeader(thermo);
            header->m_height = height;
            header->m_cameraId = kCamera;
            // For 20 to 45 degrees Celsius, 25 / 255 = 0.098 is rounded up to 0.10 K. Rounding up
            // keeps the range within 256 codes: around the middle of 32.5 the ends become codes 2
            // and 252.
            const double step =
                std::max(std::ceil((CurrentUnitToKelvin(hi) - CurrentUnitToKelvin(lo)) / 255 * 100) / 100, 0.01);
            header->m_sensitivity = step;
            header->m_signalBase = (hi + lo) / 2;
            // The encoded temperatures already include the present emissivity and ambient, so
            // these become the capture values. On loading, the model then finds them unchanged and
            // does not correct a second time.
            header->m_A[1] = static_cast<float>(thermo->m_emissivity);
            header->m_A[2] = static_cast<float>(thermo->m_ambient);
            uint8_t trailer[kTrailerSize];
            BuildTrailer(header, trailer);

            CFormatSizer::CStandardSizeCheck check(kFileSize, kCamera);
            CFormatSizer sizer = MakeSizer(this, check);
            sizer.WriteWrapperHeader(header, file);

            const double mid = CurrentUnitToKelvin(header->m_signalBase);
            std::vector<uint8_t> row(w);
            for (size_t y = 0; y < static_cast<size_t>(height); y += 2)
            {
                for (size_t x = 0; x < w; ++x)
                {
                    const double code =
                        std::round((CurrentUnitToKelvin(temperatures[y * w + x]) - mid) / step + kMidCode);
                    // The test for a finite code comes first because converting NaN to an integer
                    // is undefined; such pixels get code 0, and others are limited to the byte's
                    // range.
                    row[x] = std::isfinite(code) ? static_cast<uint8_t>(std::clamp(code, 0.0, 255.0)) : 0;
                }
                file.Write(row.data(), static_cast<UINT>(row.size()));
            }
            file.Write(trailer, kTrailerSize);
            return TRUE;
        });
}

BOOL CKaloTypeTVS2000i::UpdateFileParameters(const CThermo* thermo, const CString& path)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                CFile file;
                                CFileException error;
                                if (!file.Open(path, CFile::modeReadWrite | CFile::typeBinary, &error))
                                    AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                                CFormatSizer::CStandardSizeCheck check(kFileSize, kCamera);
                                CFormatSizer sizer = MakeSizer(this, check);
                                if (sizer.ReadWrapperHeader(file) == kNoCamera)
                                {
                                    SetLastError(FormatNotRecognizedText());
                                    return FALSE;
                                }
                                // The size comes from the file, not from the thermogram, because
                                // it decides where the existing trailer starts.
                                const uint64_t pixelBytes = PixelBytes(sizer.GetWidth(), sizer.GetHeight());
                                const uint64_t position = file.GetPosition();
                                const uint64_t length = file.GetLength();
                                if (position > length || pixelBytes > length - position ||
                                    kTrailerSize > length - position - pixelBytes)
                                    tvs::ThrowNotThisFormat(file);
                                uint8_t trailer[kTrailerSize];
                                // Only the trailer is replaced. The thermogram's signal base, step
                                // and capture values must therefore still be those the stored
                                // codes were made with, or the pixels would read as other
                                // temperatures.
                                BuildTrailer(thermo, trailer);
                                file.Seek(static_cast<LONGLONG>(position + pixelBytes), CFile::begin);
                                file.Write(trailer, kTrailerSize);
                                file.Close();
                                return TRUE;
                            });
}

void CKaloTypeTVS2000i::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!thermo->m_raw)
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    // Works pixel by pixel on the thermogram's own raw data, without the cached table. The
    // rectangle is not clipped, so it must lie within the image.
    const Tvs2000iModel model(thermo);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * outStride + x] =
                model.PixelKelvin(thermo->m_raw[static_cast<size_t>(rect->top + y) * stride + rect->left + x]);
    // The model delivers kelvin, so the block is converted afterwards in one go; its rectangle
    // starts at 0, 0 because out begins at the corner of rect.
    ConvertTemperatureArray(out, outStride, RECT{0, 0, width, height});
}

void CKaloTypeTVS2000i::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                               int outStride, const RECT* rect)
{
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw)
    {
        typecommon::FillInvalid(out, outStride, rect);
        return;
    }
    // Unlike RawToTemperature, this looks codes up in the shared table, which spares the powers
    // and roots for each pixel of a caller's buffer.
    ApplyCachedTable(Tvs2000iConversionCache(), thermo, raw, rawStride, out, outStride, *rect);
}

KaloConversion CKaloTypeTVS2000i::GetRawToSignal(const CThermo*)
{
    // The thermogram is not needed to choose a function: each conversion builds its model from the
    // one passed to it, so later edits to the parameters take effect at the next call.
    return RawToSignal;
}

KaloConversion CKaloTypeTVS2000i::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeTVS2000i::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeTVS2000i::GetSignalToRaw(const CThermo*)
{
    return SignalToRaw;
}

} // namespace quarnet
