/*
 * Translates between the binary frame header of Optris cameras and a CThermo, and brings the
 * signed pixels into the unsigned raw buffer. ReadOptrisPixels drives the reading: it parses the
 * header, copies the pixels and has UpdateOptrisRawRange derive the ranges. The optional extra
 * block is applied separately and has to come after that, because reading resets m_presence and
 * the atmosphere temperature. The two Build functions write the layouts that the parsing functions
 * read.
 */
#include "kalo/formats/other/OptrisFrame.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quarnet
{

namespace
{

constexpr double kZeroCelsius = 273.15;

// Rounded half away from zero and held inside the integer type's range (NaN gives 0).
template <class T> T RoundClamped(double value)
{
    // NaN has to leave first: it fails both range tests below and would reach the cast, where the
    // result is undefined. The limits are also tested before casting, so infinities end at the
    // type's bounds.
    if (!(value == value))
        return 0;
    const double r = std::round(value);
    if (r <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// A camera temperature word: 0 means none; signed hundredths of a degree from header version
// 1004 on, the tenths encoding before.
double CameraTemperature(const uint8_t* p, uint16_t version)
{
    const uint16_t word = LoadU16(p, false);
    if (word == 0)
        return OptrisKaloMetadata::kNotAvailable;
    // Going through int16_t restores the sign: 0xFF38 becomes -200, which is -2.00 degrees Celsius
    // or 271.15 K.
    if (version >= 1004)
        return static_cast<int16_t>(word) / 100.0 + kZeroCelsius;
    return OptrisC10ToKelvin(word);
}

// Writes the signed hundredths form, which matches the version that BuildOptrisHeader stores. A
// missing temperature or NaN leaves the bytes alone, so the caller must have zeroed them for the
// word to mean "none".
void StoreCameraTemperature(uint8_t* p, double kelvin)
{
    if (!(kelvin > OptrisKaloMetadata::kNotAvailable))
        return;
    const double celsius = CurrentUnitToKelvin(KelvinToCurrentUnit(kelvin)) - kZeroCelsius;
    // The word ends at 327.67 degrees Celsius; 400 degrees is stored as 32767.
    int16_t word = RoundClamped<int16_t>(celsius * 100);
    // 0 is the code for "not available": a real reading of 0.00 degrees Celsius keeps its
    // meaning as the nearest temperature the word can hold.
    if (word == 0)
        word = 1;
    StoreU16(p, static_cast<uint16_t>(word), false);
}

// Thousandths to a fraction: 950 gives 0.95. The lower limit turns a stored 0 into 0.01, so the
// result can be divided by, and 1200 becomes 1.
double ClampedFraction(uint16_t word)
{
    return std::clamp(word / 1000.0, 0.01, 1.0);
}

} // namespace

// Tenths of a degree Celsius shifted by 1000, so that an unsigned word reaches down to -100
// degrees: 1250 is 25.0 degrees or 298.15 K.
double OptrisC10ToKelvin(uint16_t value)
{
    return (value - 1000.0) / 10.0 + kZeroCelsius;
}

// Adding 1000.5 instead of 1000 makes the truncating cast round to the nearest tenth: 298.15 K
// gives 1250.5 and then 1250. NaN and values below the range give 0, larger ones 65535.
uint16_t OptrisKelvinToC10(double kelvin)
{
    const double v = (kelvin - kZeroCelsius) * 10 + 1000.5;
    if (!(v > 0))
        return 0;
    if (v >= 65535)
        return 65535;
    return static_cast<uint16_t>(v);
}

// The order of the labels must match the cases in GetValue. An index outside 0 to 2 leaves the
// text unchanged.
void OptrisKaloMetadata::GetLabel(int index, CString& text) const
{
    static const char* const labels[] = {"Internal temp.", "Chip temp.", "Reference temp."};
    if (index >= 0 && index < 3)
        text = TranslateText("00000", labels[index]);
}

void OptrisKaloMetadata::GetValue(int index, CString& text) const
{
    double kelvin = 0;
    switch (index)
    {
    case 0:
        kelvin = m_internal;
        break;
    case 1:
        kelvin = m_chip;
        break;
    case 2:
        kelvin = m_reference;
        break;
    default:
        return;
    }
    // Written as a negated comparison so that NaN also shows as a dash.
    if (!(kelvin > kNotAvailable))
    {
        text = "-";
        return;
    }
    const double value = KelvinToCurrentUnit(kelvin);
    text = value > kNotAvailable ? FormatThermoValue(nullptr, value) : CString("-");
}

// Fills the thermogram from the fixed offsets of the header. The size is tested before the first
// assignment, so a refused header changes nothing here. Flags are added to m_presence, which the
// caller must have cleared.
bool ParseOptrisHeader(const uint8_t* h, CThermo* thermo)
{
    const uint16_t version = LoadU16(h + 2, false);
    const int width = LoadU16(h + 8, false);
    const int height = LoadU16(h + 10, false);
    if ((width == 0 && height == 0) || width > 16000 || height > 16000)
        return false;

    thermo->m_typeId = kOptrisTypeId;
    thermo->m_cameraId = kOptrisCameraId;
    const uint32_t wavelength = LoadU32(h + 64, false);
    // A wavelength of 0 marks pixels that are not flagged as temperatures; UpdateOptrisRawRange
    // later uses this flag to decide whether to limit the range.
    thermo->m_valueFlags = CThermo::vfEvenRawWidth | (wavelength ? uint32_t{CThermo::vfTemperatureMetric} : 0u);
    thermo->m_width = width;
    thermo->m_height = height;

    // A 32-bit number has at most 10 digits, so 16 bytes hold it with its terminator.
    char serial[16];
    std::snprintf(serial, sizeof serial, "%u", LoadU32(h + 4, false));
    CopyTextField(serial, thermo->m_serial, CThermo::kSerialSize);
    thermo->m_presence |= CThermo::pfSerial;

    thermo->m_emissivity = ClampedFraction(LoadU16(h + 28, false));
    thermo->m_presence |= CThermo::pfEmissivity;
    // The header has one surrounding temperature, which serves for both fields until
    // ApplyOptrisExtra supplies an atmosphere value of its own.
    const double reflected = static_cast<float>(KelvinToCurrentUnit(OptrisC10ToKelvin(LoadU16(h + 30, false))));
    thermo->m_ambient = reflected;
    thermo->m_atmosphere = reflected;
    thermo->m_presence |= CThermo::pfAmbient | CThermo::pfAtmosphere;
    thermo->m_fullMin = KelvinToCurrentUnit(OptrisC10ToKelvin(LoadU16(h + 34, false)));
    thermo->m_fullMax = KelvinToCurrentUnit(OptrisC10ToKelvin(LoadU16(h + 36, false)));
    thermo->m_presence |= CThermo::pfFullRange;
    TicksToOleDate(&thermo->m_dateTime, static_cast<int64_t>(LoadU64(h + 48, false)));
    thermo->m_presence |= CThermo::pfDateTime;

    // The first two coefficients are kept in kelvin, not in the current unit, which is why
    // BuildOptrisHeader writes them without a unit conversion. The other two are signed words.
    thermo->m_A[0] = static_cast<float>(OptrisC10ToKelvin(LoadU16(h + 56, false)));
    thermo->m_A[1] = static_cast<float>(OptrisC10ToKelvin(LoadU16(h + 58, false)));
    thermo->m_A[2] = static_cast<int16_t>(LoadU16(h + 60, false));
    thermo->m_A[3] = static_cast<int16_t>(LoadU16(h + 62, false));
    thermo->m_signalBase = wavelength / 1000000.0;
    // Headers before version 1003 are not read for a transmission and get 1, which means no loss.
    thermo->m_transmission = version >= 1003 ? ClampedFraction(LoadU16(h + 68, false)) : 1.0;
    thermo->m_presence |= CThermo::pfTransmission;

    // The local pointer keeps the new object alive until it has been assigned to the thermogram.
    CRefcountPtr<OptrisKaloMetadata> metadata(new OptrisKaloMetadata);
    metadata->m_reference = CameraTemperature(h + 16, version);
    metadata->m_chip = CameraTemperature(h + 18, version);
    metadata->m_internal = CameraTemperature(h + 20, version);
    thermo->m_metadata = metadata.operator OptrisKaloMetadata*();
    return true;
}

// Expects room for kOptrisHeaderSize bytes. The stored version 1007 decides how ParseOptrisHeader
// reads the result: camera temperatures in signed hundredths and a transmission word. Fields
// without a source stay 0.
void BuildOptrisHeader(const CThermo* thermo, uint8_t* h)
{
    std::memset(h, 0, kOptrisHeaderSize);
    StoreU16(h, kOptrisHeaderSize, false);
    StoreU16(h + 2, 1007, false);
    uint32_t serial = 0;
    const char* text = thermo->m_serial;
    const char* end = text + std::strlen(text);
    // The whole text must be a number: "12A" stops early and gives 0. Empty text and numbers too
    // big for 32 bits also end up as 0, because from_chars leaves the variable unchanged on
    // failure.
    if (std::from_chars(text, end, serial).ptr != end)
        serial = 0;
    StoreU32(h + 4, serial, false);
    StoreU16(h + 8, static_cast<uint16_t>(std::clamp(thermo->m_width, 0, 65535)), false);
    StoreU16(h + 10, static_cast<uint16_t>(std::clamp(thermo->m_height, 0, 65535)), false);
    // Metadata may be absent or of another class; the cast then gives null and the three words
    // keep the 0 that means "not available".
    if (const auto* metadata = dynamic_cast<const OptrisKaloMetadata*>(thermo->m_metadata.operator IRefCounterBase*()))
    {
        StoreCameraTemperature(h + 16, metadata->m_reference);
        StoreCameraTemperature(h + 18, metadata->m_chip);
        StoreCameraTemperature(h + 20, metadata->m_internal);
    }
    StoreU16(h + 28, RoundClamped<uint16_t>(thermo->m_emissivity * 1000), false);
    StoreU16(h + 30, OptrisKelvinToC10(CurrentUnitToKelvin(thermo->m_ambient)), false);
    StoreU16(h + 34, OptrisKelvinToC10(CurrentUnitToKelvin(thermo->m_fullMin)), false);
    StoreU16(h + 36, OptrisKelvinToC10(CurrentUnitToKelvin(thermo->m_fullMax)), false);
    const int64_t ticks = OleDateToTicks(&thermo->m_dateTime);
    // Low half at 48 and high half at 52 form the 64-bit value that ParseOptrisHeader loads from
    // 48.
    StoreU32(h + 48, static_cast<uint32_t>(static_cast<uint64_t>(ticks)), false);
    StoreU32(h + 52, static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32), false);
    StoreU16(h + 56, OptrisKelvinToC10(thermo->m_A[0]), false);
    StoreU16(h + 58, OptrisKelvinToC10(thermo->m_A[1]), false);
    StoreU16(h + 60, static_cast<uint16_t>(RoundClamped<int16_t>(thermo->m_A[2])), false);
    StoreU16(h + 62, static_cast<uint16_t>(RoundClamped<int16_t>(thermo->m_A[3])), false);
    StoreU32(h + 64, RoundClamped<uint32_t>(thermo->m_signalBase * 1000000), false);
    StoreU16(h + 68, RoundClamped<uint16_t>(thermo->m_transmission * 1000), false);
}

// The block holds a size word and then three doubles in degrees Celsius, at 2, 10 and 18. The
// display limits are derived from the current range and so must follow it.
void ApplyOptrisExtra(const uint8_t* e, CThermo* thermo)
{
    thermo->m_atmosphere = KelvinToCurrentUnit(LoadF64(e + 2, false) + kZeroCelsius);
    thermo->m_presence |= CThermo::pfAtmosphere;
    thermo->m_currentMin = KelvinToCurrentUnit(LoadF64(e + 10, false) + kZeroCelsius);
    thermo->m_currentMax = KelvinToCurrentUnit(LoadF64(e + 18, false) + kZeroCelsius);
    thermo->m_presence |= CThermo::pfCurrentRange;
    thermo->m_displayMin = thermo->T2D(thermo->m_currentMin);
    thermo->m_displayMax = thermo->T2D(thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;
}

void BuildOptrisExtra(const CThermo* thermo, uint8_t* e)
{
    std::memset(e, 0, kOptrisExtraSize);
    StoreU16(e, kOptrisExtraSize, false);
    const double values[3] = {CurrentUnitToKelvin(thermo->m_atmosphere) - kZeroCelsius,
                              CurrentUnitToKelvin(thermo->m_currentMin) - kZeroCelsius,
                              CurrentUnitToKelvin(thermo->m_currentMax) - kZeroCelsius};
    // Each double is stored low half first, at 2 + 8 * i and 6 + 8 * i, the places
    // ApplyOptrisExtra reads.
    for (int i = 0; i < 3; ++i)
    {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        StoreU32(e + 2 + 8 * i, static_cast<uint32_t>(bits), false);
        StoreU32(e + 6 + 8 * i, static_cast<uint32_t>(bits >> 32), false);
    }
}

// Finds the raw limits over the visible pixels, leaving out the row padding. A current range
// already marked as present is kept; otherwise it is derived from those limits.
void UpdateOptrisRawRange(CThermo* thermo)
{
    if (!thermo->m_raw)
        return;
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    WORD lo = 65535, hi = 0;
    for (int y = 0; y < thermo->m_height; ++y)
    {
        const WORD* row = thermo->m_raw + y * stride;
        for (int x = 0; x < thermo->m_width; ++x)
        {
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
        }
    }
    thermo->m_rawMin = lo;
    thermo->m_rawMax = hi;
    thermo->m_presence |= CThermo::pfRawMinMax;
    if (thermo->m_presence & CThermo::pfCurrentRange)
        return;
    thermo->m_currentMin = thermo->I2T(lo);
    thermo->m_currentMax = thermo->I2T(hi);
    thermo->m_presence |= CThermo::pfCurrentRange;
    // For temperature pixels the range is held inside the camera's full range. This comes before
    // the display limits, which are computed from the limited values.
    if (thermo->m_valueFlags & CThermo::vfTemperatureMetric)
    {
        thermo->m_currentMin = std::max(thermo->m_currentMin, thermo->m_fullMin);
        thermo->m_currentMax = std::min(thermo->m_currentMax, thermo->m_fullMax);
    }
    thermo->m_displayMin = thermo->T2D(thermo->m_currentMin);
    thermo->m_displayMax = thermo->T2D(thermo->m_currentMax);
    thermo->m_presence |= CThermo::pfDisplayRange;
}

// Takes a header and, optionally, pixel rows packed without padding; the caller must supply 2 *
// width * height bytes. A null pixel pointer loads just the parameters and still succeeds.
// Failures are reported through the type's last error.
bool ReadOptrisPixels(CKaloType& type, CThermo* thermo, const uint8_t* header, const uint8_t* signedPixels)
{
    thermo->m_presence = 0;
    if (!ParseOptrisHeader(header, thermo))
    {
        type.SetLastError(CString("Invalid optris metadata."));
        return false;
    }
    if (!signedPixels)
        return true;
    if (!thermo->AllocRawData())
    {
        type.SetLastError(CString("Invalid optris metadata."));
        return false;
    }
    const size_t width = static_cast<size_t>(thermo->m_width);
    const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
    for (int y = 0; y < thermo->m_height; ++y)
    {
        const uint8_t* in = signedPixels + 2 * width * y;
        WORD* out = thermo->m_raw + stride * y;
        // Flipping the top bit maps the signed values to unsigned ones in the same order: -32768
        // becomes 0, 0 becomes 32768 and 32767 becomes 65535. Comparisons of raw values therefore
        // stay valid.
        for (size_t x = 0; x < width; ++x)
            out[x] = static_cast<WORD>(LoadU16(in + 2 * x, false) ^ 0x8000);
        // Padding gets the code of a signed 0.
        for (size_t x = width; x < stride; ++x)
            out[x] = 0x8000;
    }
    UpdateOptrisRawRange(thermo);
    return true;
}

} // namespace quarnet
