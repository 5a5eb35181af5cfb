#include "kalo/formats/flir_nec/FlirConversions.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AtmosphericTransmission.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/types/RawRange.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace quarnet
{

namespace
{

bool Has(const CThermo* thermo, uint32_t flag)
{
    return (thermo->m_presence & flag) != 0;
}

double Tau(const CThermo* thermo)
{
    const double transmission = Has(thermo, CThermo::pfTransmission) ? thermo->m_transmission : 1.0;
    const bool modeSet = Has(thermo, CThermo::pfCorrectionMode);
    const int mode = thermo->m_correctionMode;
    if (!modeSet || mode == 2)
    {
        if (Has(thermo, CThermo::pfAtmosphere) && Has(thermo, CThermo::pfHumidity) && Has(thermo, CThermo::pfDistance))
            return FlirAtmosphericTransmission(thermo);
        return transmission;
    }
    if (mode == 1)
        return transmission;
    return 1.0;
}

FlirCalibration MakeCalibration(const CThermo* thermo, double lowerFactor)
{
    FlirCalibration c;
    const float a0 = thermo->m_A[0];
    c.c0 = std::isfinite(a0) && std::fabs(a0) < 2.0e9f ? static_cast<int>(a0) : 0;
    c.c4 = thermo->m_A[1];
    c.c8 = thermo->m_A[2];
    c.c12 = thermo->m_A[3];
    c.R = thermo->m_B[0];
    c.B = thermo->m_B[1];
    c.F = thermo->m_B[2];
    c.lower = FlirBlackbodySignal(c, thermo->m_fullMin) * lowerFactor;
    c.upper = FlirBlackbodySignal(c, thermo->m_fullMax) * 3;
    c.eps = thermo->m_emissivity;
    c.tau = Tau(thermo);
    c.taux = Has(thermo, CThermo::pfExtOptTransmission) ? thermo->m_extOptTransmission : 1.0;
    c.Sr = FlirBlackbodySignal(c, thermo->m_ambient);
    c.Sa = Has(thermo, CThermo::pfAtmosphere) ? FlirBlackbodySignal(c, thermo->m_atmosphere) : c.Sr;
    c.Sx = Has(thermo, CThermo::pfExtOptTemperature) ? FlirBlackbodySignal(c, thermo->m_extOptTemperature) : c.Sr;
    return c;
}

} // namespace

FlirCalibration MakeFffCalibration(const CThermo* thermo)
{
    return MakeCalibration(thermo, 1.0 / 20);
}

FlirCalibration MakeAffCalibration(const CThermo* thermo)
{
    return MakeCalibration(thermo, 0.5);
}

double FlirBlackbodySignal(const FlirCalibration& c, double temperature)
{
    const double tk = CurrentUnitToKelvin(temperature);
    if (!(tk >= 1))
        return 0;
    // The floor keeps the denominator at 0.1 or more, so the signal never exceeds R / 0.1.
    const double e = std::max(std::exp(c.B / tk), c.F + 0.1);
    return c.R / (e - c.F);
}

double FlirAtmosphericTransmission(const CThermo* thermo)
{
    const auto* data = dynamic_cast<const CKaloTypeFlirUserData*>(thermo->m_userData);
    if (!data)
        return 1.0;
    return AtmosphericTransmission(CurrentUnitToKelvin(thermo->m_atmosphere) - 273.15, thermo->m_distance,
                                   thermo->m_humidity, data->m_k[0], data->m_k[1], data->m_k[2], data->m_k[3],
                                   data->m_k[4]);
}

double FlirSignalToTemperature(const FlirCalibration& c, double s)
{
    double obj = (s - (1 - c.taux) * c.Sx) / c.taux / (c.tau * c.eps) - (1 - c.eps) * c.Sr / c.eps -
                 (1 - c.tau) * c.Sa / (c.tau * c.eps);
    obj = std::clamp(obj, std::min(c.lower, c.upper), std::max(c.lower, c.upper));
    return KelvinToCurrentUnit(c.B / std::log(c.R / obj + c.F));
}

double FlirTemperatureToSignal(const FlirCalibration& c, double temperature)
{
    const double sb = FlirBlackbodySignal(c, temperature);
    return ((1 - c.tau) * c.Sa + (1 - c.eps) * c.tau * c.Sr + c.eps * c.tau * sb) * c.taux + (1 - c.taux) * c.Sx;
}

double FffRawToSignal(const FlirCalibration& c, double raw)
{
    return (raw + c.c4) * c.c8;
}

double FffSignalToRaw(const FlirCalibration& c, double signal)
{
    return signal / c.c8 - c.c4;
}

double AffRawToSignal(const FlirCalibration& c, double raw)
{
    const double d = raw - c.c0;
    const double t = d / (1 - c.c12 * d) * c.c8;
    const double n = std::round(t);
    const float sum = static_cast<float>(n) + static_cast<float>(c.c4);
    return sum * 0.5;
}

double AffSignalToRaw(const FlirCalibration& c, double signal)
{
    const double u = c.c4 - 2 * signal;
    return u / (c.c12 * u - c.c8) + c.c0;
}

namespace flir
{
double FffRawToSignalFn(const CThermo* thermo, const double* value)
{
    return FffRawToSignal(MakeFffCalibration(thermo), *value);
}
double FffSignalToRawFn(const CThermo* thermo, const double* value)
{
    return FffSignalToRaw(MakeFffCalibration(thermo), *value);
}
double FffSignalToTemperatureFn(const CThermo* thermo, const double* value)
{
    return FlirSignalToTemperature(MakeFffCalibration(thermo), *value);
}
double FffTemperatureToSignalFn(const CThermo* thermo, const double* value)
{
    return FlirTemperatureToSignal(MakeFffCalibration(thermo), *value);
}
double AffRawToSignalFn(const CThermo* thermo, const double* value)
{
    return AffRawToSignal(MakeAffCalibration(thermo), *value);
}
double AffSignalToRawFn(const CThermo* thermo, const double* value)
{
    return AffSignalToRaw(MakeAffCalibration(thermo), *value);
}
double AffSignalToTemperatureFn(const CThermo* thermo, const double* value)
{
    return FlirSignalToTemperature(MakeAffCalibration(thermo), *value);
}
double AffTemperatureToSignalFn(const CThermo* thermo, const double* value)
{
    return FlirTemperatureToSignal(MakeAffCalibration(thermo), *value);
}
} // namespace flir

namespace
{
struct SignalCacheEntry
{
    uint64_t bits = 0;
    double temperature = 0;
    bool used = false;
};
constexpr size_t kSignalCacheSize = 8192;

// A raw-to-temperature conversion of its own costs about as much as this many table look-ups.
constexpr size_t kFlirConversionCost = 64;
// Work (in table look-ups) below which the calling thread converts alone. The worker threads
// sleep while a file is decoded, and waking them costs about what sharing a camera frame saves:
// a 640 x 480 frame with a few thousand raw values converted as fast on one thread as on two.
constexpr size_t kFlirSharedWork = size_t(1) << 19;

// f(i) for first <= i < last, shared among the worker threads or on the calling thread alone.
template <class Index, class F> void FlirForEachIndex(bool shared, Index first, Index last, const F& f)
{
    if (shared)
        concurrency::parallel_for(first, last, f);
    else
        for (Index i = first; i < last; ++i)
            f(i);
}
} // namespace

void FlirRawToTemperature(const CThermo* thermo, bool aff, const WORD* raw, int rawStride, double* out, int outStride,
                          const RECT* rect)
{
    const FlirCalibration c = aff ? MakeAffCalibration(thermo) : MakeFffCalibration(thermo);
    auto convert = [&](double value)
    { return FlirSignalToTemperature(c, aff ? AffRawToSignal(c, value) : FffRawToSignal(c, value)); };
    const int width = rect->right - rect->left;
    if (width <= 0)
        return;
    // Raw values repeat: a large rectangle converts each possible value once.
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(std::max(0, rect->bottom - rect->top));
    const double* real = raw ? nullptr : thermo->m_signal;
    if (!raw && !real)
    {
        raw = thermo->m_raw;
        rawStride = thermo->RawDataWidth();
    }
    // A table over the raw values the rectangle holds (a camera's image spans a few thousand of
    // them), when that is fewer conversions than its pixels.
    std::unique_ptr<double[]> table;
    int tableFrom = 0;
    size_t values = 0;
    if (raw && area > 64)
    {
        WORD lo = 0xFFFF, hi = 0;
        FindRawRange(raw + static_cast<size_t>(rect->top) * rawStride + rect->left, static_cast<size_t>(rawStride),
                     width, rect->bottom - rect->top, &lo, &hi);
        values = size_t(hi) - size_t(lo) + 1;
        if (values <= area)
        {
            tableFrom = lo;
            table.reset(new double[values]);
        }
    }
    if (raw)
    {
        // The worker threads share a conversion with enough work; both steps are shared alike.
        const size_t work = table ? values * kFlirConversionCost + area : area * kFlirConversionCost;
        const bool shared = work > kFlirSharedWork;
        double* entries = table.get();
        if (entries)
        {
            // Entries in blocks: each is a conversion of its own.
            constexpr size_t kBlock = 512;
            FlirForEachIndex(shared, size_t(0), (values + kBlock - 1) / kBlock,
                             [&](size_t block)
                             {
                                 const size_t last = std::min(values, (block + 1) * kBlock);
                                 for (size_t i = block * kBlock; i < last; ++i)
                                     entries[i] = convert(static_cast<double>(tableFrom + static_cast<int>(i)));
                             });
        }
        // Rows: each pixel is a table entry or a conversion of its own.
        FlirForEachIndex(shared, static_cast<int>(rect->top), static_cast<int>(rect->bottom),
                         [&](int y)
                         {
                             double* row = out + static_cast<size_t>(y - rect->top) * outStride;
                             const WORD* in = raw + static_cast<size_t>(y) * rawStride + rect->left;
                             for (int x = 0; x < width; ++x)
                                 row[x] = entries ? entries[in[x] - tableFrom] : convert(in[x]);
                         });
        return;
    }
    std::unique_ptr<SignalCacheEntry[]> cache(real ? new SignalCacheEntry[kSignalCacheSize]() : nullptr);
    for (int y = rect->top; y < rect->bottom; ++y)
    {
        double* row = out + static_cast<size_t>(y - rect->top) * outStride;
        if (real)
        {
            // Signals made from raw values repeat as much as they do: a small cache keyed by the
            // signal's bits answers a repeated one without the conversion.
            const double* in = real + static_cast<size_t>(y) * thermo->m_width + rect->left;
            for (int x = 0; x < width; ++x)
            {
                uint64_t bits;
                std::memcpy(&bits, &in[x], sizeof bits);
                SignalCacheEntry& entry = cache[(bits ^ (bits >> 29) ^ (bits >> 41)) & (kSignalCacheSize - 1)];
                if (!entry.used || entry.bits != bits)
                {
                    entry.used = true;
                    entry.bits = bits;
                    entry.temperature = convert(in[x]);
                }
                row[x] = entry.temperature;
            }
        }
        else
            std::fill_n(row, width, InvalidTemperature());
    }
}

void FlirRawBufferToTemperature(const CThermo* thermo, bool aff, const WORD* raw, int rawStride, double* out,
                                int outStride, const RECT* rect)
{
    if (!raw)
    {
        for (int y = rect->top; y < rect->bottom; ++y)
            std::fill_n(out + static_cast<size_t>(y - rect->top) * outStride,
                        std::max<long>(0, rect->right - rect->left), InvalidTemperature());
        return;
    }
    FlirRawToTemperature(thermo, aff, raw, rawStride, out, outStride, rect);
}

} // namespace quarnet
