/*
 * Converts between measured signals and temperatures through a range's quadratic segments and a
 * model of emissivity, reflection and transmission. A VirokaConversionContext gathers a
 * thermogram's parameters once, and its two methods apply the model in opposite directions. Raw
 * word buffers go through a cached table built from such a context, while single values and
 * buffers of doubles are computed directly. The curves work in degrees Celsius, so temperatures
 * change unit on the way in and out.
 */
#include "kalo/formats/tcr/VirokaConversion.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/VirokaUserData.h"

#include <cmath>
#include <limits>

namespace quarnet
{
// An explicit instantiation must stand in a namespace enclosing the template, hence outside tcr.
template class CConversionTableCacheT<tcr::VirokaConversionKey>;
}

namespace quarnet::tcr
{

namespace
{
const viroka::CALIBRATION_RANGE_INFO_VGPB& RangeOf(const CThermo* thermo)
{
    // The cast gives null for absent or foreign user data. The default instance used then has no
    // segments, so both curve functions answer 0.
    if (const auto* user = dynamic_cast<const VirokaUserData*>(thermo->m_userData))
        return user->Range();
    return viroka::CALIBRATION_RANGE_INFO_VGPB::default_instance();
}

double AmbientCelsius(const CThermo* thermo)
{
    return CurrentUnitToKelvin(thermo->m_ambient) - 273.15;
}
} // namespace

double VirokaSignalOfTemperature(const viroka::CALIBRATION_RANGE_INFO_VGPB& range, double t)
{
    // Both ends are inclusive, so a temperature shared by two segments belongs to the earlier one.
    // With u0 = 100, u1 = 10 and u2 = 0.5, t = 20 gives (20 * 0.5 + 10) * 20 + 100 = 500.
    for (const auto& segment : range.virokauinversecurves())
        if (segment.starttempc() <= t && t <= segment.endtempc())
            return (t * static_cast<double>(segment.u2()) + segment.u1()) * t + segment.u0();
    return 0;
}

double VirokaTemperatureOfSignal(const viroka::CALIBRATION_RANGE_INFO_VGPB& range, double signal)
{
    const int count = range.virokauinversecurves_size();
    if (count == 0)
        return 0;
    int i = 0;
    // The search relies on segments stored in order of rising end signal. Stopping at count - 1
    // leaves signals above every end to the last segment, whose curve is then extrapolated.
    while (i + 1 < count && signal > VirokaSignalOfTemperature(range, range.virokauinversecurves(i).endtempc()))
        ++i;
    const auto& segment = range.virokauinversecurves(i);
    const double u0 = segment.u0(), u1 = segment.u1(), u2 = segment.u2();
    if (u2 == 0)
        return u1 == 0 ? static_cast<double>(segment.starttempc()) : (signal - u0) / u1;
    // Discriminant of u2 t² + u1 t + (u0 - signal) = 0. For u0 = 100, u1 = 10, u2 = 0.5 and signal
    // 500 it is 100 - 200 + 1000 = 900, and the root below is (30 - 10) / 1 = 20.
    const double d = u1 * u1 - 4 * u0 * u2 + 4 * u2 * signal;
    if (d < 0)
        return segment.starttempc();
    // Of the two roots this is the one where the curve rises, its slope there being sqrt(d). The
    // result is not clamped to the segment's temperatures.
    return (std::sqrt(d) - u1) / (2 * u2);
}

VirokaConversionContext VirokaConversionContext::FromThermo(const CThermo* thermo)
{
    VirokaConversionContext context;
    // Only the address is kept, so the context must not outlive the thermogram's range.
    context.curves = &RangeOf(thermo);
    context.emissivity = thermo->m_emissivity;
    context.transmission = thermo->m_transmission;
    context.reflectedSignal = VirokaSignalOfTemperature(*context.curves, AmbientCelsius(thermo));
    // The atmosphere is taken to be at the ambient temperature, so both terms share one signal.
    context.atmosphereSignal = context.reflectedSignal;
    return context;
}

double VirokaConversionContext::MeasuredSignal(double t) const
{
    const double e = emissivity, tau = transmission;
    // The three weights add up to 1. With emissivity 0.9, transmission 1, reflected signal 100 and
    // object signal 500 the result is 10 + 450 = 460; ObjectTemperature undoes it as (460 - 10) /
    // 0.9 = 500.
    return (1 - e) * tau * reflectedSignal + e * tau * VirokaSignalOfTemperature(*curves, t) +
           (1 - tau) * atmosphereSignal;
}

double VirokaConversionContext::ObjectTemperature(double measured) const
{
    const double et = emissivity * transmission;
    // Written as a negated comparison so that a NaN product is caught along with zero.
    if (!(std::fabs(et) > 0) || !std::isfinite(et))
        return std::numeric_limits<double>::quiet_NaN();
    const double object =
        (measured - (1 - emissivity) * transmission * reflectedSignal - (1 - transmission) * atmosphereSignal) / et;
    return VirokaTemperatureOfSignal(*curves, object);
}

namespace
{
double ToCurrentUnit(double celsius)
{
    if (std::isnan(celsius))
        return InvalidTemperature();
    return KelvinToCurrentUnit(celsius + 273.15);
}
} // namespace

VirokaConversionKey VirokaConversionKey::FromThermo(const CThermo* thermo)
{
    VirokaConversionKey key;
    key.emissivity = thermo->m_emissivity;
    key.ambient = thermo->m_ambient;
    key.transmission = thermo->m_transmission;
    // The unit belongs to the key because the table entries are stored in it; after a change of
    // unit the old table no longer matches.
    key.unit = CurrentTemperatureUnitIndex();
    // The range is copied, not referenced, so the key stays valid when the thermogram changes or
    // goes away.
    key.range.CopyFrom(RangeOf(thermo));
    return key;
}

bool VirokaConversionKey::operator<(const VirokaConversionKey& other) const
{
    if (emissivity != other.emissivity)
        return emissivity < other.emissivity;
    if (ambient != other.ambient)
        return ambient < other.ambient;
    if (transmission != other.transmission)
        return transmission < other.transmission;
    if (unit != other.unit)
        return unit < other.unit;
    // Counts are compared before segments, so the loop below can index both ranges with the same
    // i.
    const int count = range.virokauinversecurves_size(), otherCount = other.range.virokauinversecurves_size();
    if (count != otherCount)
        return count < otherCount;
    for (int i = 0; i < count; ++i)
    {
        const auto& a = range.virokauinversecurves(i);
        const auto& b = other.range.virokauinversecurves(i);
        const float left[5] = {a.starttempc(), a.endtempc(), a.u0(), a.u1(), a.u2()};
        const float right[5] = {b.starttempc(), b.endtempc(), b.u0(), b.u1(), b.u2()};
        // Compares field by field, moving on only while the values are equal. Keys that match
        // throughout are less in neither direction and so share one table.
        for (int k = 0; k < 5; ++k)
            if (left[k] < right[k])
                return true;
            else if (right[k] < left[k])
                return false;
    }
    return false;
}

VirokaConversionCache& GetVirokaConversionCache()
{
    // Created on first use; the language makes this initialization safe between threads.
    static VirokaConversionCache cache(BuildVirokaConversionTable);
    return cache;
}

void BuildVirokaConversionTable(int length, const CThermo* thermo, double* table)
{
    const VirokaConversionContext context = VirokaConversionContext::FromThermo(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = ToCurrentUnit(context.ObjectTemperature(i));
}

double VirokaRawToSignal(const CThermo*, const double* value)
{
    return *value;
}

double VirokaSignalToTemperature(const CThermo* thermo, const double* value)
{
    // Each call gathers the parameters and evaluates the ambient signal again, which is why the
    // buffer functions below build one context and reuse it for every pixel.
    return ToCurrentUnit(VirokaConversionContext::FromThermo(thermo).ObjectTemperature(*value));
}

double VirokaTemperatureToSignal(const CThermo* thermo, const double* value)
{
    return VirokaConversionContext::FromThermo(thermo).MeasuredSignal(CurrentUnitToKelvin(*value) - 273.15);
}

void VirokaRawToTemperatures(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                             const RECT& rect)
{
    VirokaConversionCache& cache = GetVirokaConversionCache();
    // Taken before the lookup and held until the table has been applied, because the pointer leads
    // into storage shared with other threads.
    VirokaConversionCache::Lock lock(cache);
    const double* table = cache.GetCachedConversionTable(thermo);
    ApplyConversionTable(rawStride, outStride, rect, raw, out, table);
}

void VirokaRawValuesToTemperatures(const CThermo* thermo, const double* values, int stride, double* out,
                                   int outStride, const RECT& rect)
{
    // Doubles may be fractional or lie outside the 16-bit range, so they cannot index the table
    // and each goes through the model.
    const VirokaConversionContext context = VirokaConversionContext::FromThermo(thermo);
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
            out[static_cast<size_t>(y) * outStride + x] =
                ToCurrentUnit(context.ObjectTemperature(values[static_cast<size_t>(y) * stride + x]));
}

void VirokaTemperaturesToRaw(const CThermo* thermo, const double* temperatures, int stride, WORD* raw,
                             int rawStride, const RECT& rect)
{
    const VirokaConversionContext context = VirokaConversionContext::FromThermo(thermo);
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
        {
            const double t = CurrentUnitToKelvin(temperatures[static_cast<size_t>(y) * stride + x]) - 273.15;
            const double s = context.MeasuredSignal(t);
            WORD value = 0;
            // The limits are tested before the cast, which is undefined for values out of range.
            // Between them adding 0.5 rounds: 1234.5 becomes 1235 and 0.4 becomes 0. A NaN signal
            // fails both tests and stays 0.
            if (s >= 65535)
                value = 65535;
            else if (s > 0)
                value = static_cast<WORD>(static_cast<long>(s + 0.5));
            raw[static_cast<size_t>(y) * rawStride + x] = value;
        }
}

} // namespace quarnet::tcr
