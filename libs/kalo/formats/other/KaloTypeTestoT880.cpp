/*
 * Reads and writes thermal images whose pixels are stored as Celsius floats, and converts between
 * raw values, signals and temperatures. Loading takes the header, turns each stored temperature
 * into a signal (a fourth power of kelvin that mixes object and reflected radiation) and packs its
 * fourth root into 16-bit raw values on a linear scale kept in m_A. The conversion methods undo
 * this with the emissivity and ambient temperature the thermogram holds at the time of the call,
 * so changing those reinterprets the same raw data. Saving goes back through these conversions
 * unless the caller supplies temperatures. Helpers in the testo namespace deal with units,
 * optional blocks and rounding.
 */
#include "kalo/formats/other/KaloTypeTestoT880.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "basalt/WideText.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/TestoBlocks.h"
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/formats/other/TestoRawConversion.h"
#include "kalo/formats/other/TestoUserData.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace quarnet
{

namespace testo
{

// Goes through kelvin because the thermogram keeps temperatures in the currently selected unit: 25
// °C is handed on as 298.15 K.
double FromCelsius(double celsius)
{
    return KelvinToCurrentUnit(celsius + 273.15);
}

// Inverse of FromCelsius, needed wherever a thermogram value is written to a file: 298.15 K comes
// back as 25.
double ToCelsius(double currentUnit)
{
    return CurrentUnitToKelvin(currentUnit) - 273.15;
}

// Each block read here is optional. A missing one leaves the thermogram's text and its presence
// flag alone, so a caller must set up m_presence before the call, not after it.
DeviceFields ReadMessageDeviceOptics(const TestoBlockDirectory& directory, CThermo* thermo)
{
    DeviceFields fields;
    if (CRefcountPtr<TestoAddonAppEx> app = directory.FindAs<TestoAddonAppEx>(tbAppEx))
    {
        CopyTextField(WideToUtf8String(app->m_text).c_str(), thermo->m_message, CThermo::kMessageSize);
        thermo->m_presence |= CThermo::pfMessage;
    }
    uint8_t device[kTestoDeviceBlockSize];
    if (directory.ReadFixed(tbDevice, device, sizeof device))
    {
        // The model name takes up to 16 two-byte characters from byte 4 on, behind the four-byte
        // serial number. A name that fills all 16 has no terminator, so the loop bound ends it.
        for (size_t i = 0; i < 16; ++i)
        {
            const char16_t c = static_cast<char16_t>(LoadU16(device + 4 + 2 * i, false));
            if (c == 0)
                break;
            fields.model.push_back(c);
        }
        CString serial;
        serial.Format("%d", static_cast<int32_t>(LoadU32(device, false)));
        CopyTextField(serial.GetString(), thermo->m_serial, CThermo::kSerialSize);
        thermo->m_presence |= CThermo::pfSerial;
    }
    uint8_t optics[kTestoOpticsBlockSize];
    if (directory.ReadFixed(tbOptics, optics, sizeof optics))
        fields.opticsFlags = LoadU16(optics, false);
    return fields;
}

// Fallback for images without a date of their own: uses the file's modification time. If the
// status can't be read, the date flag stays unset.
void DateFromFileTime(CFile& file, CThermo* thermo)
{
    CFileStatus status;
    if (file.GetStatus(status))
    {
        Time64ToOleDate(&thermo->m_dateTime, status.m_mtime.GetTime(), 0);
        thermo->m_presence |= CThermo::pfDateTime;
    }
}

// Rounds to the nearest raw value and saturates at both ends: 32766.5 becomes 32767, 70000 becomes
// 65535, and negatives become 0.
WORD RawWord(double value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as 0 and never reaches the cast.
    if (!(value > 0))
        return 0;
    const double rounded = std::floor(value + 0.5);
    // The limit is tested before the cast because converting an out-of-range double to a 16-bit
    // integer is undefined.
    return rounded >= 65535 ? WORD{65535} : static_cast<WORD>(rounded);
}

// Answers a yes/no question for format probing: the block directory must parse and hold all the
// given kinds. Parse errors and exhausted memory count as no, so probing a foreign file doesn't
// raise them to the caller.
bool HasTestoBlocks(CFile& file, std::initializer_list<int> kinds)
{
    try
    {
        const TestoBlockDirectory directory(file);
        for (int kind : kinds)
            if (!directory.Has(kind))
                return false;
        return true;
    }
    catch (CException* e)
    {
        // These exceptions are thrown by pointer, so the handler that swallows one has to release
        // it.
        e->Delete();
    }
    catch (const std::bad_alloc&)
    {
    }
    return false;
}

} // namespace testo

namespace
{

using testo::FromCelsius;
using testo::ToCelsius;

// Radiation is modelled as the plain fourth power of kelvin. The Stefan-Boltzmann factor is left
// out throughout, as it would cancel when converting back.
double Fourth(double v)
{
    return v * v * v * v;
}

double ReflectedRadiance(const CThermo* thermo)
{
    return Fourth(CurrentUnitToKelvin(thermo->m_ambient));
}

// Fills table[i] with the temperature of raw value i by running the same two conversions as the
// per-pixel path, so looked-up and computed results agree.
void BuildTable(int length, const CThermo* thermo, double* table)
{
    for (int i = 0; i < length; ++i)
    {
        const double raw = i;
        const double signal = CKaloTypeTestoT880::RawToSignal(thermo, &raw);
        table[i] = CKaloTypeTestoT880::SignalToTemperature(thermo, &signal);
    }
}

// One cache serves all thermograms of this type. It is created on first use, and users take its
// lock before fetching a table.
CConversionTableCache& TableCache()
{
    static CConversionTableCache cache(BuildTable);
    return cache;
}

// Reads the header block; fails the load as a file of another format.
void ReadHeader(const TestoBlockDirectory& directory, uint8_t (&header)[kTestoT880HeaderSize])
{
    if (!directory.ReadFixed(tbT880Header, header, sizeof header))
        ThrowBadFile(directory.File());
}

// Header fields sit at odd offsets such as 1, 9 and 13, so they are loaded from bytes instead of
// through a float pointer.
float HeaderF32(const uint8_t* header, size_t offset)
{
    return LoadF32(header + offset, false);
}

} // namespace

// Both the header and the temperature block must be present. A file with only one of them is not
// claimed.
ECameraId CKaloTypeTestoT880::IsThermoPicture(CFile& file, int)
{
    return testo::HasTestoBlocks(file, {tbT880Header, tbT880Temperatures}) ? 35 : kNoCamera;
}

void CKaloTypeTestoT880::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(35);
    if (defaultCamera)
        *defaultCamera = 35;
}

void CKaloTypeTestoT880::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("bmt", "bmt", extensions, defaultExtension);
}

// The order of steps matters: header values define the raw scale, pixels are encoded with them,
// and only then may the parameter block replace emissivity and temperatures. The display range
// comes last because it depends on the final values.
BOOL CKaloTypeTestoT880::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    return RunTypeOperation(
        *this,
        [&]() -> BOOL
        {
            const TestoBlockDirectory directory(file);
            uint8_t header[kTestoT880HeaderSize];
            ReadHeader(directory, header);
            thermo->m_typeId = kId;
            thermo->m_cameraId = 35;
            thermo->m_presence = 0;
            thermo->m_valueFlags = 0x25;
            const int headerWidth = LoadU16(header + 38, false), headerHeight = LoadU16(header + 40, false);
            // An image without pixels is no image: refused like a size beyond the cameras'.
            if (headerWidth > 10000 || headerHeight > 10000 || headerWidth == 0 || headerHeight == 0)
                ThrowBadFile(file);
            // Small images are doubled in both directions: 160 x 120 becomes 320 x 240, while 320
            // x 240 keeps its size. Exceeding either limit is enough to prevent doubling.
            const int f = headerWidth > 160 || headerHeight > 120 ? 1 : 2;
            thermo->m_width = headerWidth * f;
            thermo->m_height = headerHeight * f;

            // std::clamp passes NaN through, since both of its comparisons fail, hence the
            // separate test afterwards. The lower bound of 0.01 also keeps the later division by
            // emissivity away from zero.
            const double e = std::clamp<double>(HeaderF32(header, 34), 0.01, 1.0);
            thermo->m_emissivity = std::isnan(e) ? 1.0 : e;
            thermo->m_presence = CThermo::pfEmissivity;
            // Kept in Celsius as read, because the raw scale and the pixel loop below need the
            // header's value even after m_ambient is replaced.
            const float reflected = HeaderF32(header, 1);
            thermo->m_ambient = FromCelsius(reflected);
            thermo->m_atmosphere = FromCelsius(HeaderF32(header, 13));
            const double humidity = std::clamp<double>(HeaderF32(header, 9) / 100.0, 0.0, 1.0);
            thermo->m_humidity = std::isnan(humidity) ? 0.5 : humidity;
            thermo->m_fullMin = FromCelsius(HeaderF32(header, 17));
            thermo->m_fullMax = FromCelsius(HeaderF32(header, 21));
            const float currentMin = HeaderF32(header, 50), currentMax = HeaderF32(header, 42);
            thermo->m_currentMin = FromCelsius(currentMin);
            thermo->m_currentMax = FromCelsius(currentMax);
            thermo->m_presence |= CThermo::pfAmbient | CThermo::pfAtmosphere | CThermo::pfHumidity |
                                  CThermo::pfFullRange | CThermo::pfCurrentRange;

            uint8_t date[8];
            if (directory.ReadFixed(tbT880Date, date, sizeof date))
            {
                thermo->m_dateTime = LoadF64(date, false);
                thermo->m_presence |= CThermo::pfDateTime;
            }
            else
                testo::DateFromFileTime(file, thermo);

            // The raw scale: apparent temperatures of the current range at 0 and A2.
            const double sr = Fourth(reflected + 273.15);
            // Gives the temperature a black body would need to emit the mixed signal. With
            // emissivity 1 the reflected part vanishes and 20 °C gives exactly 293.15 K; lower
            // emissivities pull the result towards the reflected temperature.
            auto apparent = [&](double celsius)
            {
                const double s = (1 - thermo->m_emissivity) * sr + thermo->m_emissivity * Fourth(celsius + 273.15);
                return s < 0 ? 0.0 : std::pow(s, 0.25);
            };
            thermo->m_A[0] = static_cast<float>(apparent(currentMin));
            thermo->m_A[1] = static_cast<float>(apparent(currentMax));
            // Raw 65534 stands for the current maximum, which leaves 65535 for anything hotter.
            thermo->m_A[2] = 65534.0f;

            const testo::DeviceFields device = testo::ReadMessageDeviceOptics(directory, thermo);
            AttachTestoUserData(thermo, new TestoUserData(device.model));

            // Without this flag only the metadata is loaded: no raw buffer is allocated here and
            // pfRawMinMax stays unset.
            if (flags & lfPixels)
            {
                const TestoBlockEntry* entry = directory.First(tbT880Temperatures);
                const uint64_t count = static_cast<uint64_t>(headerWidth) * headerHeight;
                // The block must hold exactly one four-byte float per header pixel, 307200 bytes
                // for 320 x 240, and end within the file. Checking this before the buffers are
                // created bounds their size by the header limits.
                if (!entry || entry->size % 4 != 0 || entry->size / 4 != count ||
                    entry->offset + entry->size > file.GetLength())
                    ThrowBadFile(file);
                std::vector<uint8_t> bytes(static_cast<size_t>(entry->size));
                file.Seek(static_cast<LONGLONG>(entry->offset), CFile::begin);
                ReadExactly(file, bytes.data(), bytes.size());
                std::vector<float> image(static_cast<size_t>(count));
                for (size_t i = 0; i < image.size(); ++i)
                    image[i] = LoadF32(bytes.data() + 4 * i, false);
                // Runs on the float temperatures at their stored size, before any doubling. Note
                // that the height is passed before the width.
                TestoRadialDistorsion(SelectDistorsionModel(device.model, device.opticsFlags), headerHeight,
                                      headerWidth)
                    .Apply(image);
                if (!thermo->AllocRawData())
                    AfxThrowMemoryException();
                const int stride = thermo->RawDataWidth();
                // Clears the full stride, including any columns beyond the image width, and the
                // positions the doubled layout leaves open in the loop below.
                std::fill_n(thermo->m_raw, static_cast<size_t>(stride) * thermo->m_height, WORD{0});
                // The scale is read back from m_A after its rounding to float, so encoding uses
                // the very numbers RawToSignal will later decode with.
                const double e1 = thermo->m_emissivity, a0 = thermo->m_A[0], span = thermo->m_A[1] - thermo->m_A[0],
                             a2 = thermo->m_A[2];
                for (int row = 0; row < headerHeight; ++row)
                    for (int column = 0; column < headerWidth; ++column)
                    {
                        const float t = image[static_cast<size_t>(row) * headerWidth + column];
                        const double kelvin = CurrentUnitToKelvin(FromCelsius(t));
                        double s = (1 - e1) * sr + e1 * Fourth(kelvin);
                        if (s < 0)
                            s = 0;
                        // Linear position between the ends of the scale. With ends at 280 K and
                        // 320 K, an apparent 300 K gives 0.5 * 65534 = 32767. Temperatures outside
                        // the current range fall off the scale and are clipped by RawWord.
                        const double x = (std::pow(s, 0.25) - a0) / span * a2;
                        // When doubling, source pixels land on even rows and columns: row 3,
                        // column 5 goes to row 6, column 10. The interpolation after the loop
                        // deals with the positions in between.
                        thermo->m_raw[static_cast<size_t>(row * f) * stride + column * f] = testo::RawWord(x);
                    }
                if (f == 2)
                    InterpolateInterlacedRaw(thermo->m_raw, thermo->m_width, thermo->m_height, 0);
                StoreRawRange(thermo);
                thermo->m_presence |= CThermo::pfRawMinMax;
            }

            // These values override the header's, but m_A and the raw pixels stay as encoded.
            // Reading them before the pixels would encode with the edited emissivity and cancel
            // its effect on the temperatures shown.
            uint8_t parameters[kTestoParameterBlockSize];
            if (directory.ReadFixed(tbParameters, parameters, sizeof parameters))
            {
                const double edited = std::clamp(LoadF64(parameters + 96, false), 0.01, 1.0);
                // An unusable number here keeps the header's emissivity instead of falling back to
                // 1; humidity below is treated the same way.
                if (!std::isnan(edited))
                    thermo->m_emissivity = edited;
                thermo->m_ambient = FromCelsius(LoadF64(parameters + 120, false));
                thermo->m_atmosphere = FromCelsius(LoadF64(parameters + 144, false));
                const double humidity = std::clamp(LoadF64(parameters + 136, false) / 100.0, 0.0, 1.0);
                if (!std::isnan(humidity))
                    thermo->m_humidity = humidity;
                thermo->m_currentMin = FromCelsius(LoadF32(parameters + 68, false));
                thermo->m_currentMax = FromCelsius(LoadF32(parameters + 72, false));
            }

            // The display limits are signals, not temperatures, so they need the final emissivity
            // and ambient temperature.
            thermo->m_displayMin = TemperatureToSignal(thermo, &thermo->m_currentMin);
            thermo->m_displayMax = TemperatureToSignal(thermo, &thermo->m_currentMax);
            thermo->m_presence |= CThermo::pfDisplayRange;
            return TRUE;
        });
}

// Fails without touching the file, leaving an error text for the caller.
BOOL CKaloTypeTestoT880::UpdateFileParameters(const CThermo*, const CString&)
{
    SetLastError(CString("Not implemented."));
    return FALSE;
}

// Assembles the whole file in memory and writes it in one call at the end, so a refused thermogram
// or a failed allocation leaves the target unwritten. No parameter block is produced: the
// thermogram's present values go into the header, where Load finds them.
BOOL CKaloTypeTestoT880::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    return RunTypeOperation(*this,
                            [&]() -> BOOL
                            {
                                const int width = thermo->m_width, height = thermo->m_height;
                                // The temperature block must hold what its header announces.
                                if (!temperatures && !thermo->m_raw)
                                {
                                    SetLastError(CString("The thermogram holds no pixels to save."));
                                    return FALSE;
                                }
                                // Each side must fit a 16-bit header field and the total a 32-bit
                                // size. The second test is needed as well: 32768 x 32768 passes
                                // the first but exceeds the 1073741787 pixels that fit.
                                if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
                                    static_cast<uint64_t>(width) * height > (UINT32_MAX - 144) / 4)
                                {
                                    SetLastError(CString("The thermogram is too large for a Testo file."));
                                    return FALSE;
                                }
                                const size_t count = static_cast<size_t>(width) * height;
                                std::vector<uint8_t> out;
                                out.reserve(count * 4 + 144);
                                // Everything besides the pixels is counted as 144 bytes, so 320 x
                                // 240 announces 307344. Adding or resizing a block means changing
                                // this number here, in the reserve above and in the size limit.
                                AppendTestoFileHeader(out, static_cast<uint32_t>(count * 4 + 144));
                                AppendTestoBlockHeader(out, tbT880Header, kTestoT880HeaderSize);
                                // The sequence of appends fixes the offsets Load reads from:
                                // ambient at 1, humidity at 9, atmosphere at 13, full range at 17
                                // and 21. Inserting or dropping a field shifts all that follow.
                                AppendU8(out, 0);
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_ambient)));
                                AppendF32(out, 10.0f);
                                // Stored as a percentage while the thermogram holds a fraction:
                                // 0.5 is written as 50.
                                AppendF32(out, static_cast<float>(thermo->m_humidity * 100));
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_atmosphere)));
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_fullMin)));
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_fullMax)));
                                // Fills bytes 25 to 33 so that the emissivity lands at offset 34.
                                out.insert(out.end(), 9, 0);
                                AppendF32(out, static_cast<float>(thermo->m_emissivity));
                                AppendU16(out, static_cast<uint16_t>(width));
                                AppendU16(out, static_cast<uint16_t>(height));
                                // The maximum comes first, at offset 42, and the minimum at 50;
                                // the four zero bytes after each are not read by Load.
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_currentMax)));
                                AppendU32(out, 0);
                                AppendF32(out, static_cast<float>(ToCelsius(thermo->m_currentMin)));
                                AppendU32(out, 0);

                                AppendTestoBlockHeader(out, tbT880Temperatures, static_cast<uint32_t>(count * 4));
                                const int stride = thermo->RawDataWidth();
                                for (int y = 0; y < height; ++y)
                                    for (int x = 0; x < width; ++x)
                                    {
                                        double value;
                                        // Supplied temperatures are packed at exactly the image
                                        // width and take precedence, whereas the raw buffer is
                                        // stepped by its own stride. Both are in the current unit
                                        // until converted below.
                                        if (temperatures)
                                            value = temperatures[static_cast<size_t>(y) * width + x];
                                        else
                                        {
                                            const double raw = thermo->m_raw[static_cast<size_t>(y) * stride + x];
                                            const double signal = RawToSignal(thermo, &raw);
                                            value = SignalToTemperature(thermo, &signal);
                                        }
                                        AppendF32(out, static_cast<float>(ToCelsius(value)));
                                    }
                                AppendTestoBlockHeader(out, tbT880Date, 8);
                                AppendF64(out, thermo->m_dateTime);
                                file.Write(out.data(), static_cast<UINT>(out.size()));
                                return TRUE;
                            });
}

// Maps raw 0 to the fourth power of m_A[0] and raw 65534 to that of m_A[1], linear in temperature
// between them. Taking a double lets fractional raw values through as well.
double CKaloTypeTestoT880::RawToSignal(const CThermo* thermo, const double* raw)
{
    const double a0 = thermo->m_A[0], a1 = thermo->m_A[1], a2 = thermo->m_A[2];
    return Fourth(*raw / a2 * (a1 - a0) + a0);
}

// Solves signal = (1 - e) * sr + e * so for the object's share so, then takes the fourth root.
// Emissivity must not be zero.
double CKaloTypeTestoT880::SignalToTemperature(const CThermo* thermo, const double* signal)
{
    const double sr = ReflectedRadiance(thermo);
    const double so = (*signal - sr) / thermo->m_emissivity + sr;
    // A signal weaker than the reflected share allows makes so negative: with e = 0.5, sr = 300
    // and a signal of 100 it is -100. Such pixels are reported as absolute zero, since the root
    // would be NaN.
    return KelvinToCurrentUnit(so > 0 ? std::pow(so, 0.25) : 0.0);
}

// Exact counterpart of SignalToTemperature; the two must be changed together, as must the mixing
// formula in Load.
double CKaloTypeTestoT880::TemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const double e = thermo->m_emissivity;
    return (1 - e) * ReflectedRadiance(thermo) + e * Fourth(CurrentUnitToKelvin(*temperature));
}

// Inverse of RawToSignal. The result is neither rounded nor limited to 16 bits, so it can lie
// below 0 or above 65535.
double CKaloTypeTestoT880::SignalToRaw(const CThermo* thermo, const double* signal)
{
    const double a0 = thermo->m_A[0], a1 = thermo->m_A[1], a2 = thermo->m_A[2];
    // A fractional power of a negative number is NaN, so negative signals are treated as zero.
    const double s = *signal < 0 ? 0.0 : *signal;
    return (std::pow(s, 0.25) - a0) / (a1 - a0) * a2;
}

// The returned function is the same for each thermogram, here and in the three getters below; what
// differs is read from the thermogram passed to it on each call.
KaloConversion CKaloTypeTestoT880::GetRawToSignal(const CThermo*)
{
    return RawToSignal;
}

KaloConversion CKaloTypeTestoT880::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeTestoT880::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeTestoT880::GetSignalToRaw(const CThermo*)
{
    return SignalToRaw;
}

// Uses the table lookup for 16-bit raw data, but computes each pixel when m_signal is present,
// because its values can be fractional and can't index a table. The right and bottom edges of the
// rectangle are exclusive.
void CKaloTypeTestoT880::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!thermo->m_signal)
    {
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
        return;
    }
    for (LONG y = rect->top; y < rect->bottom; ++y)
        for (LONG x = rect->left; x < rect->right; ++x)
        {
            // Despite its name, m_signal holds values on the raw scale, so they still pass through
            // RawToSignal. Its rows are m_width apart, not RawDataWidth.
            const double signal = RawToSignal(thermo, &thermo->m_signal[static_cast<size_t>(y) * thermo->m_width + x]);
            // Output is relative to the window: for a rectangle starting at column 10, row 5, that
            // pixel is written to out[0].
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                SignalToTemperature(thermo, &signal);
        }
}

void CKaloTypeTestoT880::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                int outStride, const RECT* rect)
{
    TestoRawWindowToTemperature(raw, rawStride, out, outStride, rect,
                                [&](auto apply)
                                {
                                    CConversionTableCache& cache = TableCache();
                                    // The lock spans both fetching the table and the whole pass
                                    // over the window, so the shared table is not used outside it.
                                    CConversionTableCache::Lock lock(cache);
                                    apply(cache.GetCachedConversionTable(thermo));
                                });
}

void CKaloTypeTestoT880::ClearTableCacheForTests()
{
    TableCache().ClearForTests();
}

// Depends on the file's content: only one with a photo block reports 5, any other, including an
// unreadable one, reports 0.
int CKaloTypeTestoT880::GetFileVisualCapabilities(CFile& file)
{
    return testo::HasTestoBlocks(file, {tbVisBitmap}) ? 5 : 0;
}

// A file without a photo is treated as a bad file, not answered with null, so check
// GetFileVisualCapabilities first.
CDIBWrapper* CKaloTypeTestoT880::LoadVisualImage(CFile& file)
{
    const TestoBlockDirectory directory(file);
    CRefcountPtr<TestoAddonVisBitmap> photo = directory.FindAs<TestoAddonVisBitmap>(tbVisBitmap);
    if (!photo)
        ThrowBadFile(file);
    return photo->TakePhoto();
}

// The placement is fixed and the file is not consulted. The rectangle measures 580 x 435, the same
// 4:3 shape as a 320 x 240 thermal image.
BOOL CKaloTypeTestoT880::GetVisualLayerInfo(CFile&, CKaloVisualLayerInfo* info)
{
    info->m_sourceWidth = 640;
    info->m_sourceHeight = 480;
    info->m_kaloRectLeft = 30;
    info->m_kaloRectTop = 60;
    info->m_kaloRectRight = 610;
    info->m_kaloRectBottom = 495;
    return 1;
}

} // namespace quarnet
