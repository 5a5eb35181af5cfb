/*
 * Temperatures and raw values convert through three steps: raw to signal by a fixed offset,
 * measured signal to object signal by removing the scene, object signal to Kelvin by inverting the
 * Planck curve. The per-value functions rebuild an OptrisRadiometry from the thermogram on each
 * call, while the rectangle functions take one already built. Whole images normally skip the
 * formulas and look each raw value up in a cached table, whose lock has to stay held during the
 * lookup. Current-unit temperatures become Kelvin at the edges, so the model itself works in
 * Kelvin.
 */
#include "kalo/formats/other/OptrisRadiometry.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet
{

namespace
{
constexpr double kSignalOffset = 32768;
} // namespace

double OptrisRadiometry::Planck(double kelvin) const
{
    return 1.0 / (std::exp(kC / (lambda * kelvin)) - 1.0);
}

OptrisRadiometry OptrisRadiometry::FromCalibration(const CThermo* thermo)
{
    OptrisRadiometry r;
    r.lambda = thermo->m_signalBase;
    // A zero wavelength leaves planckLow and planckHigh at 0, which does no harm because ToSignal
    // and ToTemperature test this flag before using them.
    r.planck = r.lambda != 0;
    r.signalLow = thermo->m_A[2];
    r.signalHigh = thermo->m_A[3];
    if (r.planck)
    {
        r.planckLow = r.Planck(thermo->m_A[0]);
        r.planckHigh = r.Planck(thermo->m_A[1]);
    }
    return r;
}

OptrisRadiometry OptrisRadiometry::FromThermo(const CThermo* thermo)
{
    OptrisRadiometry r = FromCalibration(thermo);
    r.emissivity = thermo->m_emissivity;
    r.transmission = thermo->m_transmission;
    // The calibration has to be in place before this call, since ToSignal reads it. The ambient
    // temperature stands for both the reflected surroundings and the atmosphere.
    r.reflectedSignal = r.ToSignal(CurrentUnitToKelvin(thermo->m_ambient));
    r.atmosphereSignal = r.reflectedSignal;
    return r;
}

double OptrisRadiometry::ToSignal(double kelvin) const
{
    if (!planck)
        return kelvin;
    // Signal is linear in the Planck term between the calibration points: Planck(A0) gives
    // signalLow and Planck(A1) gives signalHigh. The two points must differ, or the divisor is 0.
    return signalHigh - (planckHigh - Planck(kelvin)) * (signalHigh - signalLow) / (planckHigh - planckLow);
}

double OptrisRadiometry::ToTemperature(double signal) const
{
    if (!planck)
        return signal;
    double a = planckHigh - ((planckHigh - planckLow) / (signalHigh - signalLow)) * (signalHigh - signal);
    // Signals below what the model can reach come out as the coldest temperature it gives,
    // never as an infinity.
    if (!(a >= 1e-8))
        a = 1e-8;
    // The lower limit on a keeps the logarithm finite and also catches NaN, because the test is
    // negated. At a = 1e-8 and lambda = 10 the result is about 78.2 K.
    return kC / (lambda * std::log(1.0 / a + 1.0));
}

double OptrisRadiometry::ObjectSignal(double measured) const
{
    const double e = emissivity, t = transmission, sr = reflectedSignal;
    // Inverts the mix made in OptrisTemperatureToSignal. With e = 0.5, t = 0.8 and sr = 100, an
    // object signal of 200 measures 80 + 40 + 20 = 140, and back again 350 - 100 - 50 = 200.
    // Emissivity and transmission must not be 0.
    return measured / (e * t) - (1 - e) * sr / e - (1 - t) * sr / (e * t);
}

double OptrisRawToSignal(const CThermo*, const double* raw)
{
    return *raw - kSignalOffset;
}

double OptrisSignalToTemperature(const CThermo* thermo, const double* signal)
{
    const OptrisRadiometry r = OptrisRadiometry::FromThermo(thermo);
    return KelvinToCurrentUnit(r.ToTemperature(r.ObjectSignal(*signal)));
}

double OptrisTemperatureToSignal(const CThermo* thermo, const double* temperature)
{
    const OptrisRadiometry r = OptrisRadiometry::FromThermo(thermo);
    const double e = r.emissivity, t = r.transmission, sr = r.reflectedSignal;
    const double st = r.ToSignal(CurrentUnitToKelvin(*temperature));
    return (1 - e) * t * sr + t * e * st + (1 - t) * sr;
}

double OptrisSignalToRaw(const CThermo*, const double* signal)
{
    return *signal + kSignalOffset;
}

void OptrisTemperaturesToRaw(int srcRowLength, int dstRowLength, const RECT& rect, const double* temperatures,
                             WORD* raw, const OptrisRadiometry& scene)
{
    const double e = scene.emissivity, t = scene.transmission, sr = scene.reflectedSignal;
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
        {
            const double temperature = temperatures[static_cast<size_t>(y) * srcRowLength + x];
            const double st = scene.ToSignal(CurrentUnitToKelvin(temperature));
            const double v = std::round((1 - e) * t * sr + t * e * st + (1 - t) * sr + kSignalOffset);
            // NaN fails both comparisons and so stays 0. The range is tested before the cast
            // because converting an out-of-range double to WORD is undefined.
            WORD value = 0;
            if (v > 65534)
                value = 65535;
            else if (v >= 1)
                value = static_cast<WORD>(v);
            raw[static_cast<size_t>(y) * dstRowLength + x] = value;
        }
}

void OptrisSignalsToTemperatures(int srcRowLength, int dstRowLength, const RECT& rect, const double* signals,
                                 double* out, const OptrisRadiometry& scene)
{
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
            out[static_cast<size_t>(y) * dstRowLength + x] = KelvinToCurrentUnit(
                scene.ToTemperature(scene.ObjectSignal(signals[static_cast<size_t>(y) * srcRowLength + x])));
}

void BuildOptrisTable(int length, const CThermo* thermo, double* table)
{
    std::fill(table, table + length, 0.0);
    const OptrisRadiometry r = OptrisRadiometry::FromThermo(thermo);
    // The scene terms of ObjectSignal are worked out once here, outside the loop. A change to that
    // formula has to be made in both places.
    const double b = r.emissivity * r.transmission;
    const double d = (1 - r.emissivity) * r.reflectedSignal / r.emissivity;
    const double c = (1 - r.transmission) * r.reflectedSignal / b;
    for (int i = 0; i < length; ++i)
    {
        // Flipping the top bit equals subtracting 32768: raw 0 becomes -32768, 32768 becomes 0 and
        // 65535 becomes 32767.
        const double s = static_cast<int16_t>(static_cast<uint16_t>(i) ^ 0x8000);
        table[i] = KelvinToCurrentUnit(r.ToTemperature(s / b - d - c));
    }
}

CConversionTableCache& OptrisTableCache()
{
    // Built on first use, with the language guaranteeing a single initialisation across threads.
    static CConversionTableCache cache(BuildOptrisTable);
    return cache;
}

const double* GetOptrisTable(const CThermo* thermo)
{
    return OptrisTableCache().GetCachedConversionTable(thermo);
}

void OptrisRawToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                            const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    // The rectangle's corner is the output's first element.
    const RECT local{0, 0, width, height};
    if (!raw && thermo->m_signal)
    {
        const double* corner = thermo->m_signal + static_cast<ptrdiff_t>(rect.top) * thermo->m_width + rect.left;
        OptrisSignalsToTemperatures(thermo->m_width, outStride, local, corner, out,
                                    OptrisRadiometry::FromThermo(thermo));
        return;
    }
    if (!raw)
    {
        // The caller's stride belongs to the caller's buffer, so it is replaced together with the
        // pointer.
        raw = thermo->m_raw;
        rawStride = thermo->RawDataWidth();
    }
    if (!raw)
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(out + static_cast<size_t>(y) * outStride, width, InvalidTemperature());
        return;
    }
    const WORD* corner = raw + static_cast<ptrdiff_t>(rect.top) * rawStride + rect.left;
    // Taken before the table is fetched and held until the conversion returns, so the table
    // pointer stays usable throughout.
    CConversionTableCache::Lock lock(OptrisTableCache());
    ApplyConversionTable(rawStride, outStride, local, corner, out, GetOptrisTable(thermo));
}

} // namespace quarnet
