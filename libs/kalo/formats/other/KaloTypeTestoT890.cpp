/*
 * Reads and writes Testo block files holding a float temperature image, and converts between their
 * 16-bit raw values and temperatures in the current unit. Two sets of parameters run side by side:
 * those at capture, kept in m_B and the first three entries of m_A, and the editable ones in
 * m_emissivity, m_ambient and m_atmosphere. Load scales the pixels linearly between m_A[3] and
 * m_A[4] under the capture set, so editing a parameter leaves the raw data alone and changes only
 * the recomputation that follows. Windows of raw pixels go through a cached table with one entry
 * per raw value, single values through the same formula directly. Save goes back to the capture
 * set before it writes the image, so that the stored pixels match the stored capture blocks.
 */
#include "kalo/formats/other/KaloTypeTestoT890.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "basalt/WideText.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeTestoT880.h"
#include "kalo/formats/other/TestoBlocks.h"
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/formats/other/TestoLibraries.h"
#include "kalo/formats/other/TestoRawConversion.h"
#include "kalo/formats/other/TestoUserData.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace quarnet
{

namespace
{

using testo::FromCelsius;
using testo::ToCelsius;

bool Has(const CThermo* thermo, uint32_t flag)
{
    return (thermo->m_presence & flag) != 0;
}

// The parameters a table depends on; the calibration matrices compare by content.
struct Testo890TableKey
{
    // Ambient and atmosphere are held in the current unit, as in the thermogram, while the entries
    // of A and B taken from it include the raw scale in A[3] and A[4]. Images with different
    // scales therefore get different tables.
    double emissivity = 0, ambient = 0, atmosphere = 0;
    float A[5] = {}, B[5] = {};
    CRefcountPtr<TestoAddonCVMat> coefficients, sampling;
    int unit = 0;

    static Testo890TableKey FromThermo(const CThermo* thermo)
    {
        Testo890TableKey key;
        key.emissivity = thermo->m_emissivity;
        key.ambient = thermo->m_ambient;
        key.atmosphere = thermo->m_atmosphere;
        std::copy(std::begin(thermo->m_A), std::end(thermo->m_A), key.A);
        std::copy(std::begin(thermo->m_B), std::end(thermo->m_B), key.B);
        // Without Testo user data both matrices stay null, which Less treats as a value of its
        // own.
        if (const Testo890UserData* data = GetTesto890UserData(thermo))
        {
            key.coefficients = data->m_coefficients;
            key.sampling = data->m_sampling;
        }
        key.unit = CurrentTemperatureUnitIndex();
        return key;
    }

    // Strict ordering for the cache: the first difference decides. Cheap comparisons come first
    // and the matrix contents late, so most unequal keys are told apart without walking a matrix.
    bool Less(const Testo890TableKey& o) const
    {
        auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
        for (auto [a, b] :
             {std::pair{emissivity, o.emissivity}, std::pair{ambient, o.ambient}, std::pair{atmosphere, o.atmosphere}})
            if (int c = order(a, b))
                return c < 0;
        // Presence is compared before content. Once these two tests pass, both keys have a given
        // matrix or both lack it, which is what lets the Compare calls below dereference the other
        // key's pointer.
        if (int c = order(static_cast<TestoAddonCVMat*>(coefficients) != nullptr,
                          static_cast<TestoAddonCVMat*>(o.coefficients) != nullptr))
            return c < 0;
        if (int c = order(static_cast<TestoAddonCVMat*>(sampling) != nullptr,
                          static_cast<TestoAddonCVMat*>(o.sampling) != nullptr))
            return c < 0;
        for (int i = 0; i < 5; ++i)
        {
            if (int c = order(A[i], o.A[i]))
                return c < 0;
            if (int c = order(B[i], o.B[i]))
                return c < 0;
        }
        // Two keys that share one matrix object skip the comparison of contents; separate objects
        // with equal contents still count as equal, so reloading a file can find its earlier
        // table.
        if (coefficients && coefficients != o.coefficients)
            if (int c = coefficients->Compare(*o.coefficients))
                return c < 0;
        if (sampling && sampling != o.sampling)
            if (int c = sampling->Compare(*o.sampling))
                return c < 0;
        return unit < o.unit;
    }
    bool operator<(const Testo890TableKey& o) const { return Less(o); }
};

// One batch recomputation of every raw value from the capture parameters to the current ones.
void BuildTesto890Table(int length, const CThermo* thermo, double* table)
{
    // Members of p ending in 0 belong to the capture parameters, those ending in 1 to the current
    // ones. The order in which the two groups are passed sets the direction of the recomputation.
    const Testo890Radiometry p(thermo);
    std::vector<float> in(static_cast<size_t>(length)), out(static_cast<size_t>(length));
    // Raw values are first turned back into degrees Celsius at capture. With A3 = 18 and a span of
    // 24, raw 0 gives 18, raw 65535 gives 42 and raw 32768 about 30.
    for (int i = 0; i < length; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(i / 65535.0 * p.span + p.A3);
    RecomputeTemperatures(p, in.data(), out.data(), length, p.e0, p.r0, p.a0, p.e1, p.r1, p.a1);
    // The entries are stored in the current unit, so a table is valid for one unit only; that is
    // why the key carries the unit index.
    for (int i = 0; i < length; ++i)
        table[i] = FromCelsius(out[static_cast<size_t>(i)]);
}

using Testo890TableCache = CConversionTableCacheT<Testo890TableKey>;

// The cache is built on the first call and then shared by all thermograms of this type; the
// builder above runs with the thermogram whose key was not found.
Testo890TableCache& TableCache()
{
    static Testo890TableCache cache(BuildTesto890Table);
    return cache;
}

// NaN needs its own test because std::clamp returns it unchanged: both of its comparisons are
// false. Infinite values do end up at the nearer limit.
float LimitedF32(float value, float low, float high, float fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// Rounded half away from zero.
long long Round(double v)
{
    // 2.5 becomes 3 and -2.5 becomes -3. The value must fit the integer type, so callers limit it
    // beforehand.
    return static_cast<long long>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// The image in degrees Celsius under the capture parameters.
std::vector<float> TemperaturesForSave(const CThermo* thermo, const double* temperatures)
{
    const size_t width = static_cast<size_t>(thermo->m_width), height = static_cast<size_t>(thermo->m_height);
    // The result is packed without padding, while raw rows are RawDataWidth() apart, which can
    // exceed the image width. A caller's temperatures must be packed by width as well.
    std::vector<float> values(width * height);
    const Testo890Radiometry p(thermo);
    const int stride = thermo->RawDataWidth();
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
        {
            // Given temperatures are in the current unit and hold under the current parameters, so
            // they are recomputed backwards, from set 1 to set 0. Raw values already stand for
            // capture temperatures and need only the linear scale.
            double t;
            if (temperatures)
                t = RecomputeTemperature(p, ToCelsius(temperatures[y * width + x]), p.e1, p.r1, p.a1, p.e0, p.r0, p.a0);
            else
                t = thermo->m_raw[y * stride + x] / 65535.0 * p.span + p.A3;
            values[y * width + x] = static_cast<float>(t);
        }
    return values;
}

// The serial number text as the device block's number (0 when it is not a number).
uint32_t SerialNumber(const CThermo* thermo)
{
    if (!Has(thermo, CThermo::pfSerial))
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(thermo->m_serial, &end, 10);
    // An empty text leaves end at the start, and trailing characters leave it short of the
    // terminator; both give 0. The range admits signed and unsigned 32-bit spellings, so "-1" is
    // stored as 4294967295, and a text too long for strtoll saturates and fails the range test.
    if (end == thermo->m_serial || *end != 0 || value < INT32_MIN || value > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(value);
}

std::u16string MessageText(const CThermo* thermo)
{
    if (!Has(thermo, CThermo::pfMessage))
        return std::u16string();
    std::u16string text;
    const std::string narrow(thermo->m_message);
    // Text that is not valid UTF-8 is taken byte by byte, each becoming the character of the same
    // code. The unsigned type matters: a signed byte 0xE9 would be extended to 0xFFE9 instead of
    // 0x00E9.
    if (!Utf8ToWide(narrow, text))
        for (unsigned char c : narrow)
            text.push_back(c);
    return text;
}

} // namespace

// The radiometric image block is what sets this type apart; the other blocks are optional on load
// and have defaults.
ECameraId CKaloTypeTestoT890::IsThermoPicture(CFile& file, int)
{
    return testo::HasTestoBlocks(file, {tbRadImage}) ? 35 : kNoCamera;
}

void CKaloTypeTestoT890::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(35);
    if (defaultCamera)
        *defaultCamera = 35;
}

void CKaloTypeTestoT890::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("bmt", "bmt", extensions, defaultExtension);
}

// The order of the steps matters: defaults first, then the capture blocks, then the edited
// parameters, then the pixels, and the display range last, because it is computed from everything
// before it. Without lfPixels only the image's dimensions are used and no raw data is made.
BOOL CKaloTypeTestoT890::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const TestoBlockDirectory directory(file);
            thermo->m_typeId = kId;
            thermo->m_cameraId = 35;
            // Cleared before any block is read, since each step below adds its own flag and later
            // steps test them.
            thermo->m_presence = 0;
            thermo->m_valueFlags = CThermo::vfTemperatureMetric | CThermo::vfEvenRawWidth;
            const bool pixels = (flags & lfPixels) != 0;
            CRefcountPtr<TestoAddonRadImage> image = directory.FindAs<TestoAddonRadImage>(tbRadImage, !pixels);
            // An image without pixels is no image.
            if (!image || image->m_width <= 0 || image->m_height <= 0)
                ThrowBadFile(file);
            thermo->m_width = image->m_width;
            thermo->m_height = image->m_height;
            // A provisional scale of 0 to 1000 degrees Celsius. It stays in force when no pixels
            // are loaded, so that the display range at the end still has a span to divide by.
            thermo->m_A[3] = 0;
            thermo->m_A[4] = 1000;

            uint8_t range[kTesto890RangeSize];
            if (directory.ReadFixed(tb890Range, range, sizeof range))
            {
                // The block stores the upper limit before the lower one; Save writes them in the
                // same order.
                thermo->m_fullMax = FromCelsius(LoadF32(range, false));
                thermo->m_fullMin = FromCelsius(LoadF32(range + 4, false));
            }
            else
            {
                thermo->m_fullMin = KelvinToCurrentUnit(0);
                thermo->m_fullMax = KelvinToCurrentUnit(1000);
            }
            // Capture values in degrees Celsius, whatever the current unit: emissivity, ambient,
            // atmosphere. They stand when a block is missing and are also the fallback for NaN in
            // the limits below.
            thermo->m_B[0] = 1.0f;
            thermo->m_B[1] = 20.0f;
            thermo->m_B[2] = 20.0f;
            thermo->m_humidity = 0.5;
            thermo->m_presence |= CThermo::pfFullRange | CThermo::pfHumidity;

            if (CRefcountPtr<TestoAddonObjectProperties> properties =
                    directory.FindAs<TestoAddonObjectProperties>(tbObjectProperties))
                thermo->m_B[0] = LimitedF32(properties->m_emissivity, 0.01f, 1.0f, 1.0f);
            thermo->m_emissivity = thermo->m_B[0];
            thermo->m_presence |= CThermo::pfEmissivity;
            thermo->m_A[0] = thermo->m_A[1] = thermo->m_A[2] = 1.0f;

            uint8_t environment[kTesto890EnvironmentSize];
            if (directory.ReadFixed(tb890Environment, environment, sizeof environment))
            {
                // Block layout: humidity in percent at 0, atmosphere at 4, ambient at 8, three
                // factors from 16 on. The four bytes at 12 are not read, and Save fills them with
                // zero. A humidity of 50 becomes 0.5.
                thermo->m_B[1] = LimitedF32(LoadF32(environment + 8, false), -20, 5000, 20);
                thermo->m_B[2] = LimitedF32(LoadF32(environment + 4, false), -20, 5000, 20);
                thermo->m_humidity = LimitedF32(LoadF32(environment, false) / 100.0f, 0, 1, 0.5f);
                thermo->m_A[0] = LoadF32(environment + 16, false);
                thermo->m_A[1] = LoadF32(environment + 20, false);
                thermo->m_A[2] = LoadF32(environment + 24, false);
            }
            // The current parameters start out equal to those at capture; a parameter block
            // further down may replace them without touching m_B.
            thermo->m_ambient = FromCelsius(thermo->m_B[1]);
            thermo->m_atmosphere = FromCelsius(thermo->m_B[2]);
            thermo->m_presence |= CThermo::pfAmbient | CThermo::pfAtmosphere;

            uint8_t captured[8];
            if (directory.ReadFixed(tbCaptureTime, captured, sizeof captured))
            {
                FILETIME time;
                time.dwLowDateTime = LoadU32(captured, false);
                time.dwHighDateTime = LoadU32(captured + 4, false);
                FileTimeToOleDate(&thermo->m_dateTime, time);
                thermo->m_presence |= CThermo::pfDateTime;
            }
            else
                testo::DateFromFileTime(file, thermo);

            CRefcountPtr<TestoAddonCVMat> coefficients = directory.FindAs<TestoAddonCVMat>(tbRCCoefficients);
            CRefcountPtr<TestoAddonCVMat> sampling = directory.FindAs<TestoAddonCVMat>(tbRCSampling);
            const testo::DeviceFields device = testo::ReadMessageDeviceOptics(directory, thermo);
            // Attached before the first temperature conversion because the matrices are among the
            // values a conversion depends on. Save also needs this data and refuses a thermogram
            // without it. Either matrix may be null.
            AttachTestoUserData(thermo, new Testo890UserData(device.model, coefficients, sampling));

            uint8_t parameters[kTestoParameterBlockSize];
            // Holds the parameters as edited after capture, so only the current set is
            // overwritten; m_B must keep the capture values, or the recomputation would start from
            // the wrong temperatures.
            if (directory.ReadFixed(tbParameters, parameters, sizeof parameters))
            {
                // std::clamp lets NaN through, so the test after it still catches NaN and the
                // capture emissivity then stays. The humidity below is handled the same way.
                const double edited = std::clamp(LoadF64(parameters + 96, false), 0.01, 1.0);
                if (!std::isnan(edited))
                    thermo->m_emissivity = edited;
                thermo->m_ambient = FromCelsius(LoadF64(parameters + 120, false));
                thermo->m_atmosphere = FromCelsius(LoadF64(parameters + 144, false));
                const double humidity = std::clamp(LoadF64(parameters + 136, false) / 100.0, 0.0, 1.0);
                if (!std::isnan(humidity))
                    thermo->m_humidity = humidity;
                thermo->m_currentMin = FromCelsius(LoadF32(parameters + 68, false));
                thermo->m_currentMax = FromCelsius(LoadF32(parameters + 72, false));
                thermo->m_presence |= CThermo::pfCurrentRange;
            }

            if (pixels)
            {
                const TestoRadialDistorsion distorsion(SelectDistorsionModel(device.model, device.opticsFlags),
                                                       image->m_height, image->m_width);
                // The correction works on the temperatures in place and comes before the
                // enhancement, which receives the same distortion object.
                distorsion.Apply(image->m_temperatures);
                // A null result means no enhancement, and the corrected image is used as it is.
                // Otherwise the thermogram takes over the new dimensions, which has to happen
                // before the raw buffer is allocated and filled.
                if (CRefcountPtr<TestoAddonRadImage> enhanced = SuperResolveTesto890(*image, directory, distorsion))
                {
                    image = enhanced;
                    thermo->m_width = image->m_width;
                    thermo->m_height = image->m_height;
                }
                // The range of the image as read (before the correction), widened by a tenth of its
                // span on each side.
                const float d = (image->m_max - image->m_min) / 10;
                // For an image from 20 to 40 degrees, d is 2 and the scale runs from 18 to 42. A
                // pixel at 30 becomes 12 / 24 * 65535 = 32767.5, rounded to raw 32768. Pixels that
                // the correction moves slightly past the old extremes still fit, and RawWord
                // limits the rest.
                thermo->m_A[3] = image->m_min - d;
                thermo->m_A[4] = image->m_max + d;
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const int stride = thermo->RawDataWidth();
                // Rows can be longer than the image is wide, and the loop below writes image
                // columns only; clearing the buffer gives the padding a defined value.
                std::fill_n(thermo->m_raw, static_cast<size_t>(stride) * thermo->m_height, WORD{0});
                const double a3 = thermo->m_A[3], span = thermo->m_A[4] - a3;
                for (int row = 0; row < thermo->m_height; ++row)
                    for (int column = 0; column < thermo->m_width; ++column)
                    {
                        const double t = image->m_temperatures[static_cast<size_t>(row) * thermo->m_width + column];
                        // A uniform image has no span: every pixel stands at raw 0.
                        thermo->m_raw[static_cast<size_t>(row) * stride + column] =
                            span > 0 ? testo::RawWord((t - a3) / span * 65535) : WORD{0};
                    }
                // Must come before the fallback below, which turns the stored raw extremes into
                // the current range.
                StoreRawRange(thermo);
                thermo->m_presence |= CThermo::pfRawMinMax;
                if (!Has(thermo, CThermo::pfCurrentRange))
                {
                    const double low = thermo->m_rawMin, high = thermo->m_rawMax;
                    thermo->m_currentMin = RawToTemperatureValue(thermo, &low);
                    thermo->m_currentMax = RawToTemperatureValue(thermo, &high);
                    thermo->m_presence |= CThermo::pfCurrentRange;
                }
            }
            // Reached without a range only when neither a parameter block nor pixels supplied one;
            // the camera's full range then serves.
            if (!Has(thermo, CThermo::pfCurrentRange))
            {
                thermo->m_currentMin = thermo->m_fullMin;
                thermo->m_currentMax = thermo->m_fullMax;
                thermo->m_presence |= CThermo::pfCurrentRange;
            }
            // Raw values as unrounded doubles. On the scale from 18 to 42, a lower limit whose
            // recomputation leaves it at 20 gives 2 / 24 * 65535 = 5461.25.
            thermo->m_displayMin = TemperatureToRawValue(thermo, &thermo->m_currentMin);
            thermo->m_displayMax = TemperatureToRawValue(thermo, &thermo->m_currentMax);
            thermo->m_presence |= CThermo::pfDisplayRange;
            return TRUE;
        });
}

BOOL CKaloTypeTestoT890::UpdateFileParameters(const CThermo*, const CString&)
{
    SetLastError(CString("Not implemented."));
    return FALSE;
}

// Builds the whole file in memory and writes it once at the end, so every refusal below happens
// before the target file is touched. Given temperatures take the place of the raw data; with a
// null pointer the raw data is used.
BOOL CKaloTypeTestoT890::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const Testo890UserData* data = GetTesto890UserData(thermo);
            if (!data)
            {
                SetLastError(CString("Only Testo thermograms can be saved as Testo files."));
                return FALSE;
            }
            // The radiometric block must hold what its header announces.
            if (!temperatures && !thermo->m_raw)
            {
                SetLastError(CString("The thermogram holds no pixels to save."));
                return FALSE;
            }
            const int width = thermo->m_width, height = thermo->m_height;
            // The image block's 32-bit size must cover two dimensions and four bytes per pixel,
            // which allows at most 1073741821 pixels. The product is formed in 64 bits so that it
            // cannot overflow before the comparison.
            if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * height > (UINT32_MAX - 8) / 4)
            {
                SetLastError(CString("The thermogram is too large for a Testo file."));
                return FALSE;
            }
            std::vector<uint8_t> out;
            // The file size is not known yet; the zero is replaced once all blocks have been
            // appended.
            AppendTestoFileHeader(out, 0);

            AppendTestoBlockHeader(out, tbDevice, kTestoDeviceBlockSize);
            AppendU32(out, SerialNumber(thermo));
            AppendFixedWide(out, data->m_model, 16);

            AppendTestoBlockHeader(out, tb890Range, kTesto890RangeSize);
            AppendF32(out, static_cast<float>(ToCelsius(thermo->m_fullMax)));
            AppendF32(out, static_cast<float>(ToCelsius(thermo->m_fullMin)));

            AppendTestoBlockHeader(out, tbObjectProperties, kTestoObjectPropertiesSize);
            TestoAddonObjectProperties properties;
            // The capture emissivity goes here and the edited one into the parameter block. Mixing
            // them up would apply the edit twice after reloading.
            properties.m_emissivity = thermo->m_B[0];
            properties.Write(out);

            AppendTestoBlockHeader(out, tb890Environment, kTesto890EnvironmentSize);
            // Same order as Load reads: humidity back in percent, atmosphere before ambient, a
            // zero for the unread field, then the three factors.
            for (float v : {static_cast<float>(thermo->m_humidity * 100), thermo->m_B[2], thermo->m_B[1], 0.0f,
                            thermo->m_A[0], thermo->m_A[1], thermo->m_A[2]})
                AppendF32(out, v);

            AppendTestoBlockHeader(out, tbCaptureTime, 8);
            const FILETIME time = OleDateToFileTime(&thermo->m_dateTime);
            AppendU32(out, time.dwLowDateTime);
            AppendU32(out, time.dwHighDateTime);

            // A missing matrix gets no block at all, which Load turns back into a null pointer.
            // The pairs hold plain pointers; the user data keeps the matrices alive meanwhile.
            for (auto [kind, matrix] :
                 {std::pair{tbRCCoefficients, static_cast<TestoAddonCVMat*>(data->m_coefficients)},
                  std::pair{tbRCSampling, static_cast<TestoAddonCVMat*>(data->m_sampling)}})
                if (matrix)
                {
                    AppendTestoBlockHeader(out, kind, static_cast<uint32_t>(matrix->BodySize()));
                    matrix->Write(out);
                }

            AppendTestoBlockHeader(out, tbParameters, kTestoParameterBlockSize);
            // The start is kept as an index because resizing can move the buffer. The block begins
            // as zeros and only the fields that Load reads are filled in, at the same offsets.
            const size_t parameters = out.size();
            out.resize(parameters + kTestoParameterBlockSize, 0);
            StoreF32(&out[parameters + 68], static_cast<float>(ToCelsius(thermo->m_currentMin)), false);
            StoreF32(&out[parameters + 72], static_cast<float>(ToCelsius(thermo->m_currentMax)), false);
            // Stores the bit pattern of the double as two 32-bit halves, the low half first.
            auto storeF64 = [&](size_t offset, double v)
            {
                uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                StoreU32(&out[parameters + offset], static_cast<uint32_t>(bits), false);
                StoreU32(&out[parameters + offset + 4], static_cast<uint32_t>(bits >> 32), false);
            };
            storeF64(96, thermo->m_emissivity);
            storeF64(120, ToCelsius(thermo->m_ambient));
            storeF64(136, thermo->m_humidity * 100);
            storeF64(144, ToCelsius(thermo->m_atmosphere));

            // The block size is what is written: value, prefixed text, bytes A and B.
            std::vector<uint8_t> app;
            // Collected in a buffer of its own because the text has variable length and the block
            // header, which comes first, must state the size.
            AppendU32(app, 0);
            WriteTestoString(MessageText(thermo), app);
            AppendU8(app, 0);
            AppendU8(app, 0);
            AppendTestoBlockHeader(out, tbAppEx, static_cast<uint32_t>(app.size()));
            out.insert(out.end(), app.begin(), app.end());

            const std::vector<float> values = TemperaturesForSave(thermo, temperatures);
            // Four bytes per pixel plus eight for the dimensions: 320 by 240 pixels give 307208.
            AppendTestoBlockHeader(out, tbRadImage, static_cast<uint32_t>(values.size() * 4 + 8));
            AppendU32(out, static_cast<uint32_t>(width));
            AppendU32(out, static_cast<uint32_t>(height));
            for (float v : values)
                AppendF32(out, v);

            // The earlier limit covers the image block alone; the other blocks add to it, so the
            // total is checked again before it goes into the 32-bit size field.
            if (out.size() > UINT32_MAX)
            {
                SetLastError(CString("The thermogram is too large for a Testo file."));
                return FALSE;
            }
            // Fills in the size field at offset 2 of the file header; nothing may be appended
            // after this.
            StoreU32(&out[2], static_cast<uint32_t>(out.size()), false);
            file.Write(out.data(), static_cast<UINT>(out.size()));
            return TRUE;
        });
}

// Undoes the linear scale to get the capture temperature, then recomputes it from set 0 to set 1.
// It accepts fractional raw values, which the table cannot, but sets up the radiometry on each
// call.
double CKaloTypeTestoT890::RawToTemperatureValue(const CThermo* thermo, const double* raw)
{
    const Testo890Radiometry p(thermo);
    const double t = *raw / 65535.0 * p.span + p.A3;
    return FromCelsius(RecomputeTemperature(p, t, p.e0, p.r0, p.a0, p.e1, p.r1, p.a1));
}

// The reverse path: the parameter groups swap places, then the linear scale is applied.
// Temperatures outside the scale give results below 0 or above 65535, so a caller that needs a
// pixel value must round and limit it.
double CKaloTypeTestoT890::TemperatureToRawValue(const CThermo* thermo, const double* temperature)
{
    const Testo890Radiometry p(thermo);
    const double t = RecomputeTemperature(p, ToCelsius(*temperature), p.e1, p.r1, p.a1, p.e0, p.r0, p.a0);
    // A uniform image has no span: everything stands at raw 0.
    if (p.span == 0)
        return 0;
    return (t - p.A3) / p.span * 65535;
}

namespace
{
// For this type signal and raw value are the same number; the whole conversion lies in the step
// between signal and temperature.
double Identity(const CThermo*, const double* value)
{
    return *value;
}
} // namespace

KaloConversion CKaloTypeTestoT890::GetRawToSignal(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeTestoT890::GetSignalToTemperature(const CThermo*)
{
    return RawToTemperatureValue;
}

KaloConversion CKaloTypeTestoT890::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToRawValue;
}

KaloConversion CKaloTypeTestoT890::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeTestoT890::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // With a signal buffer the pixels may be fractional, so they bypass the table and are
    // converted one by one. That buffer is packed by image width, not by the raw stride.
    if (!thermo->m_signal)
    {
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
        return;
    }
    // The rectangle is in image coordinates and excludes its right and bottom edges; the output
    // starts at its top left corner.
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                RawToTemperatureValue(thermo, &thermo->m_signal[static_cast<size_t>(y) * thermo->m_width + x]);
}

void CKaloTypeTestoT890::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                int outStride, const RECT* rect)
{
    // The lock is taken before the lookup and held until apply returns, so the table stays in
    // place while the window is being converted.
    TestoRawWindowToTemperature(raw, rawStride, out, outStride, rect,
                                [&](auto apply)
                                {
                                    Testo890TableCache& cache = TableCache();
                                    Testo890TableCache::Lock lock(cache);
                                    apply(cache.GetCachedConversionTable(thermo));
                                });
}

void CKaloTypeTestoT890::ClearTableCacheForTests()
{
    TableCache().Clear();
}

size_t CKaloTypeTestoT890::CachedTableCountForTests()
{
    return TableCache().GetTableCount();
}

// Gives the type's own capabilities when the file holds a photo, and none otherwise.
int CKaloTypeTestoT890::GetFileVisualCapabilities(CFile& file)
{
    return testo::HasTestoBlocks(file, {tbJpeg}) ? 5 : 0;
}

CDIBWrapper* CKaloTypeTestoT890::LoadVisualImage(CFile& file)
{
    const TestoBlockDirectory directory(file);
    CRefcountPtr<TestoAddonJpeg> photo = directory.FindAs<TestoAddonJpeg>(tbJpeg);
    // A file without a photo ends as a bad file rather than in a null result;
    // GetFileVisualCapabilities tells beforehand whether there is one.
    if (!photo)
        ThrowBadFile(file);
    return photo->TakePhoto();
}

// Compares every pair once, so the work grows with the square of the list. Fewer than two points
// also give (0, 1), so the caller must check the size before using the indices.
std::pair<size_t, size_t> FindFarthestPair(const TestoPointList& points)
{
    std::pair<size_t, size_t> best{0, 1};
    double bestDistance = 0;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
        {
            const double distance = std::hypot(points[i].first - points[j].first, points[i].second - points[j].second);
            // The strict comparison keeps the first of several equally distant pairs. For (0,0),
            // (3,4), (6,8) the distances are 5, 10 and 5, and the result is (0, 2).
            if (distance > bestDistance)
            {
                bestDistance = distance;
                best = {i, j};
            }
        }
    return best;
}

// Derives one scale from the x distances, uses it for both axes, then takes the offset from one
// point. Infrared (100,100) and (500,300) against photo (150,140) and (470,300) give s = 0.8,
// offset (70, 60) and a rectangle from (70, 60) to (582, 444).
void FitFusionRectangle(const TestoPointList& infrared, const TestoPointList& photo, CKaloVisualLayerInfo* info)
{
    if (infrared.size() < 2 || infrared.size() != photo.size())
        return;
    // The farthest pair is used because an error in a point's position then weighs least in the
    // scale. The indices also hold for the photo's list, as the sizes were found equal.
    const auto [i, j] = FindFarthestPair(infrared);
    // Points that share their x coordinate give no scale: the default placement stays.
    const double dx = infrared[i].first - infrared[j].first;
    if (dx == 0)
        return;
    const double s = (photo[i].first - photo[j].first) / dx;
    // Written as a negated condition so that NaN is rejected too; a negative scale, which would
    // mean a mirrored image, fails as well.
    if (!(s <= 100 && s >= 0.01))
        return;
    const double ox = photo[i].first - infrared[i].first * s;
    const double oy = photo[i].second - infrared[i].second * s;
    // Placements beyond any photo are not meant.
    if (!(std::fabs(ox) < 1e9 && std::fabs(oy) < 1e9))
        return;
    info->m_sourceWidth = 640;
    info->m_sourceHeight = 480;
    // With offsets below 1e9 and s at most 100, the sums stay near 1000064000 and fit an int.
    info->m_kaloRectLeft = static_cast<int>(Round(ox));
    info->m_kaloRectTop = static_cast<int>(Round(oy));
    // The infrared image counts as 640 by 480 units. Offset and width are rounded separately, so
    // the width does not vary with the position: 0.4 and 100.4 give 100, where rounding their sum
    // would give 101.
    info->m_kaloRectRight = static_cast<int>(Round(ox) + Round(640 * s));
    info->m_kaloRectBottom = static_cast<int>(Round(oy) + Round(480 * s));
}

// The default placement is written first and the result is always 1, so a file without fusion
// data, or one that cannot be read, still yields a usable rectangle.
BOOL CKaloTypeTestoT890::GetVisualLayerInfo(CFile& file, CKaloVisualLayerInfo* info)
{
    info->m_sourceWidth = 640;
    info->m_sourceHeight = 480;
    info->m_kaloRectLeft = 30;
    info->m_kaloRectTop = 60;
    info->m_kaloRectRight = 610;
    info->m_kaloRectBottom = 495;
    try
    {
        const TestoBlockDirectory directory(file);
        CRefcountPtr<TestoAddonFusion> fusion = directory.FindAs<TestoAddonFusion>(tbFusion);
        if (!fusion || fusion->m_enabled == 0)
            return 1;
        // The stored value is inverted: 0.25 gives 0.75 * 255 = 191.25, cut to 191. NaN passes the
        // clamp and is replaced by 255, since converting it to an integer is undefined.
        const float alpha = std::clamp((1.0f - fusion->m_alpha) * 255.0f, 0.0f, 255.0f);
        info->m_alphaLevel = std::isnan(alpha) ? 255 : static_cast<uint8_t>(alpha);
        auto t = [](float v) { return FromCelsius(v); };
        // m_flagC takes precedence and has its own pair of limits. Otherwise m_flagA alone gives
        // type 1, m_flagB alone type 2 and both together type 4, sharing the other pair; with no
        // flag set the range fields stay untouched.
        if (fusion->m_flagC)
        {
            info->m_opaqueRangeType = 3;
            info->m_opaqueRangeMin = t(fusion->m_w);
            info->m_opaqueRangeMax = t(fusion->m_z);
        }
        else if (fusion->m_flagA || fusion->m_flagB)
        {
            info->m_opaqueRangeType = fusion->m_flagA ? (fusion->m_flagB ? 4 : 1) : 2;
            info->m_opaqueRangeMin = t(fusion->m_y);
            info->m_opaqueRangeMax = t(fusion->m_x);
        }
        FitFusionRectangle(fusion->m_points1, fusion->m_points2, info);
    }
    catch (CException* e)
    {
        // MFC exceptions arrive as pointers, and the handler that does not pass them on must
        // delete them.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return 1;
}

} // namespace quarnet
