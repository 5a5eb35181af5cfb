/*
 * Converts between raw IRB values and temperatures in the current unit. A calibration is built
 * from a copy of the stored header overlaid with the thermogram's present settings; single values
 * go through its formulas directly, whole rectangles through a cached table made with the same
 * formulas. Each distinct calibration curve gets a number, which stands for the curve in the
 * table's cache key. Thermograms of plain values bypass all this.
 */
#include "kalo/formats/other/VarioCamRadiometry.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace quarnet
{

namespace
{

// The 18 words that tell calibrations apart, compared as floats.
struct CalibrationKey
{
    std::array<float, 18> words{};
    bool operator<(const CalibrationKey& other) const { return words < other.words; }
};

// The lock guards both members. count is the last number given out, so numbering starts at 1.
struct CalibrationRegistry
{
    std::mutex lock;
    std::map<CalibrationKey, uint64_t> numbers;
    uint64_t count = 0;
};

CalibrationRegistry& Registry()
{
    static CalibrationRegistry registry;
    return registry;
}

const CVariocamUserData* UserDataOf(const CThermo* thermo)
{
    return thermo ? dynamic_cast<const CVariocamUserData*>(thermo->m_userData) : nullptr;
}

double Kelvin(double currentUnit)
{
    return CurrentUnitToKelvin(currentUnit);
}

// The index is the raw value itself, so a pixel converts by one lookup. Without VarioCAM user data
// the whole table is filled with the invalid temperature.
void BuildIrbTable(int length, const CThermo* thermo, double* table)
{
    VarioCamCalibration c;
    if (!VarioCamCalibrationOf(thermo, c))
    {
        for (int i = 0; i < length; ++i)
            table[i] = InvalidTemperature();
        return;
    }
    for (int i = 0; i < length; ++i)
        table[i] = VarioCamRawToTemperature(c, i);
}

} // namespace

void CVariocamUserData::UpdateFromThermo(const CThermo& thermo, VarioCamImageHeader& header) const
{
    // The thermogram keeps its temperatures in the current unit, the header in kelvin; hence the
    // conversion of the reflected and atmospheric ones.
    header.SetF32(vch::Emissivity, static_cast<float>(thermo.m_emissivity));
    header.SetF32(vch::Reflected, static_cast<float>(Kelvin(thermo.m_ambient)));
    header.SetF32(vch::Atmosphere, static_cast<float>(Kelvin(thermo.m_atmosphere)));
    header.SetF32(vch::Distance, static_cast<float>(thermo.m_distance));
    header.SetF32(vch::Transmission, static_cast<float>(thermo.m_transmission));
}

// Prepares the signal model m = D * P(object) + A + B + O, where A is the reflected part, B the
// atmosphere's own and O the offset. With emissivity 0.95 and tau 1, A is 0.05 * P(reflected), B
// is 0 and D is 0.95. lambda has to be set before the first call of P, which reads it.
VarioCamCalibration::VarioCamCalibration(const VarioCamImageHeader& h)
{
    for (size_t i = 0; i < vch::TablePoints; ++i)
        T[i] = h.TablePoint(i);
    lambda = h.F32(vch::Wavelength);
    epsilon = h.F32(vch::Emissivity);
    const float kd = h.F32(vch::Attenuation) * h.F32(vch::Distance);
    tau = std::exp(-static_cast<double>(kd) * 0.001);
    O = h.F32(vch::SignalOffset);
    A = (1 - epsilon) * tau * P(h.F32(vch::Reflected));
    B = (1 - tau) * P(h.F32(vch::Atmosphere));
    // Conversion divides by D, so it is kept from reaching 0; a NaN product also ends at the lower
    // limit.
    D = tau * epsilon > 0.00001 ? tau * epsilon : 0.00001;
    storedWidth = h.StoredWidth();
    storedHeight = h.StoredHeight();
}

double VarioCamCalibration::P(double kelvin) const
{
    // Written as a negation so that NaN is caught along with zero and negative temperatures, for
    // which the exponential below has no use.
    if (!(kelvin >= 1e-8))
        return 0;
    return 1.0 / (std::exp(kC2 / (lambda * kelvin)) - 1.0);
}

double VarioCamRawToTemperature(const VarioCamCalibration& c, double raw)
{
    // The high byte picks a table segment and the low byte the place in it: raw 25700 gives
    // 100.390625, which is 0.390625 of the way from T[100] to T[101].
    const double scaled = raw * 0.00390625;
    // Limited before the cast, because converting a NaN or an out-of-range double to int is
    // undefined. The index stops at 255 since T[i + 1] is read as well.
    int i = static_cast<int>(std::trunc(std::isfinite(scaled) ? std::clamp(scaled, -1.0, 1e6) : 0.0));
    i = std::clamp(i, 0, 255);
    double b = c.T[i] + (c.T[i + 1] - c.T[i]) * (scaled - i);
    if (!(b >= 4))
        b = 4;
    const double m = 1.0 / (std::exp(VarioCamCalibration::kC2 / (b * c.lambda)) - 1.0);
    // Solves the signal model for the object's share. When the reflected, atmospheric and offset
    // parts use up the whole signal nothing positive is left, and the result is 0 kelvin.
    const double s = (m - c.A - c.B - c.O) / c.D;
    const double kelvin = !(s >= 1e-8) ? 0 : VarioCamCalibration::kC2 / (std::log(1.0 / s + 1.0) * c.lambda);
    return KelvinToCurrentUnit(kelvin);
}

// The inverse of VarioCamRawToTemperature: applies the signal model forwards, turns the signal
// into a table temperature and finds its segment. Halfway between T[100] and T[101] gives 0.5 *
// 256 + 25600 = 25728. Temperatures outside the table extend the first or last segment, so the
// result can be negative or above 65535.
double VarioCamTemperatureToRaw(const VarioCamCalibration& c, double temperature)
{
    const double s = c.P(Kelvin(temperature));
    const double m = s * c.D + c.A + c.B + c.O;
    const double b = !(m >= 1e-8) ? 0 : VarioCamCalibration::kC2 / (std::log(1.0 / m + 1.0) * c.lambda);
    int i = 255;
    if (b < c.T[0])
        i = 0;
    else if (b > c.T[255])
        i = 255;
    else
        for (int k = 0; k <= 255; ++k)
            if (c.T[k] > b)
            {
                // k is the first point above b, so the segment starts one before it; k cannot be 0
                // here because b is not below T[0].
                i = k - 1;
                break;
            }
    i = std::clamp(i, 0, 255);
    return (b - c.T[i]) / (c.T[i + 1] - c.T[i]) * 256 + 256.0 * i;
}

bool VarioCamCalibrationOf(const CThermo* thermo, VarioCamCalibration& out)
{
    const CVariocamUserData* user = UserDataOf(thermo);
    if (!user)
        return false;
    // A copy: conversions of one thermogram may run on several threads at once, and the stored
    // header keeps what the file said.
    VarioCamImageHeader header = user->m_header;
    user->UpdateFromThermo(*thermo, header);
    out = VarioCamCalibration(header);
    return true;
}

// Gives equal numbers to headers with the same wavelength, offset and 16 averages, each over 16
// neighbouring table points. Emissivity, distance and the like are left out, as IrbTableKey
// carries them itself.
uint64_t VarioCamCalibrationNumber(const VarioCamImageHeader& header)
{
    CalibrationKey key;
    key.words[0] = header.F32(vch::Wavelength);
    key.words[1] = header.F32(vch::SignalOffset);
    for (size_t g = 0; g < 16; ++g)
    {
        double sum = 0;
        for (size_t k = 0; k < 16; ++k)
            sum += header.TablePoint(16 * g + k);
        key.words[2 + g] = static_cast<float>(sum * 0.0625);
    }
    CalibrationRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.numbers.find(key);
    if (found != registry.numbers.end())
        return found->second;
    const uint64_t number = ++registry.count;
    registry.numbers.emplace(key, number);
    return number;
}

double IrbSignalToTemperature(const CThermo* thermo, const double* signal)
{
    if (thermo && thermo->m_valueKind == CThermo::vkPlainValue)
        return *signal;
    VarioCamCalibration c;
    if (!VarioCamCalibrationOf(thermo, c))
        return InvalidTemperature();
    return VarioCamRawToTemperature(c, *signal);
}

double IrbTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    if (thermo && thermo->m_valueKind == CThermo::vkPlainValue)
        return *temperature;
    VarioCamCalibration c;
    // Without a calibration the signal is 0, whereas the opposite direction reports the invalid
    // temperature.
    if (!VarioCamCalibrationOf(thermo, c))
        return 0;
    return VarioCamTemperatureToRaw(c, *temperature);
}

double IrbIdentity(const CThermo*, const double* value)
{
    return *value;
}

// Whatever changes the contents of BuildIrbTable's table has to be part of this key, or a stale
// table would be used. The unit belongs to it because the table holds temperatures in the current
// unit. Attenuation comes from the stored header, as the thermogram's settings do not override it.
IrbTableKey IrbTableKey::FromThermo(const CThermo* thermo)
{
    IrbTableKey key;
    key.calibration = static_cast<uint64_t>(thermo->m_calibrationTable);
    key.emissivity = thermo->m_emissivity;
    key.reflected = thermo->m_ambient;
    key.atmosphere = thermo->m_atmosphere;
    key.distance = thermo->m_distance;
    key.transmission = thermo->m_transmission;
    if (const CVariocamUserData* user = UserDataOf(thermo))
        key.attenuation = user->m_header.F32(vch::Attenuation);
    key.unit = CurrentTemperatureUnitIndex();
    return key;
}

bool IrbTableKey::operator<(const IrbTableKey& o) const
{
    return std::tie(calibration, emissivity, reflected, atmosphere, distance, transmission, attenuation, unit) <
           std::tie(o.calibration, o.emissivity, o.reflected, o.atmosphere, o.distance, o.transmission, o.attenuation,
                    o.unit);
}

IrbTableCache& GetIrbTableCache()
{
    static IrbTableCache cache(BuildIrbTable);
    return cache;
}

void IrbRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                         const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    if (!raw)
    {
        // A null raw means the thermogram's own buffer, and the stride must change with it.
        raw = thermo->m_raw;
        rawStride = thermo->RawDataWidth();
    }
    // The rectangle's corner is the output's first element.
    if (!raw)
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(out + static_cast<size_t>(y) * outStride, width, InvalidTemperature());
        return;
    }
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect.top) * rawStride + rect.left;
    if (thermo->m_valueKind == CThermo::vkPlainValue)
    {
        // Plain values are copied as numbers, without calibration or unit conversion.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[static_cast<size_t>(y) * outStride + x] = corner[static_cast<size_t>(y) * rawStride + x];
        return;
    }
    IrbTableCache& cache = GetIrbTableCache();
    // Held to the end of the function, since the table belongs to the cache and is still being
    // read by ApplyConversionTable.
    IrbTableCache::Lock lock(cache);
    const double* table = cache.GetCachedConversionTable(thermo);
    ApplyConversionTable(rawStride, outStride, RECT{0, 0, width, height}, corner, out, table);
}

} // namespace quarnet
