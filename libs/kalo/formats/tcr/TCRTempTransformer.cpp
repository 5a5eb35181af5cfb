/*
 * Converts raw pixel values to temperatures and back through a piecewise quadratic curve of signal
 * over Celsius temperature. Build fills a transformer from a list of floats, and InternTransformer
 * files it in a process-wide registry guarded by a mutex and answers with an index. A thermogram
 * carries that index in m_calibrationTable, so the conversions look the transformer up on each
 * call. Whole pictures go through a cached Kelvin table, or pixel by pixel when m_signal is set,
 * and end in ConvertTemperatureArray.
 */
#include "kalo/formats/tcr/TCRTempTransformer.h"

#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRDataSegments.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quarnet::tcr
{
namespace
{
// A slope, curve coefficient, gain or values[5] of at most this magnitude counts as zero.
constexpr double kEpsilon = 1e-5;
// Celsius limits that InverseCurve puts on the result of a matched section, because extrapolating
// along a nearly flat tangent can give huge values.
constexpr double kLowestTemperature = -100;
constexpr double kHighestTemperature = 100000;
} // namespace

// ---- the curve ----

int CTCRTempTransformerImpl::IsValid() const
{
    return !m_curve.empty() && m_tMax > m_tMin ? 1 : 0;
}

// Comparison is exact, and an invalid transformer equals nothing, not even itself. The signals and
// tangents of a section need no check, since they follow from its bounds, its coefficients and the
// calibrated range.
bool CTCRTempTransformerImpl::Equals(const CTCRTempTransformerImpl& other) const
{
    if (!IsValid() || !other.IsValid() || m_curve.size() != other.m_curve.size())
        return false;
    for (size_t i = 0; i < m_curve.size(); ++i)
    {
        const Section& a = m_curve[i];
        const Section& b = other.m_curve[i];
        if (a.tLow != b.tLow || a.tHigh != b.tHigh || a.A != b.A || a.B != b.B || a.C != b.C)
            return false;
    }
    return m_rangeLow == other.m_rangeLow && m_tMin == other.m_tMin && m_tMax == other.m_tMax;
}

// Keeps m_curve ordered by rising tHigh, which the first-match searches in Curve and InverseCurve
// rely on. The tangent fields stay unset here, so SetCalibratedRange has to run after the last
// section is added.
void CTCRTempTransformerImpl::AddSection(double tLow, double tHigh, double A, double B, double C)
{
    Section section;
    section.tLow = tLow;
    section.tHigh = tHigh;
    section.A = A;
    section.B = B;
    section.C = C;
    section.sLow = section.Quadratic(tLow);
    section.sHigh = section.Quadratic(tHigh);
    auto at = std::find_if(m_curve.begin(), m_curve.end(), [&](const Section& s) { return !(s.tHigh < tHigh); });
    m_curve.insert(at, section);
}

void CTCRTempTransformerImpl::SetCalibratedRange(double tMin, double tMax)
{
    m_tMin = tMin;
    m_tMax = tMax;
    // Every section gets the tangents at both ends of the range, because Curve and InvertSection
    // pick a section first and then extrapolate with that section's own line. With A=1, B=0, C=0
    // and tMin=10, sMin is 100, the slope 20 and the intercept -100, so t=5 gives 0 rather than
    // the parabola's 25.
    for (Section& s : m_curve)
    {
        s.sMin = s.Quadratic(tMin);
        s.slopeMin = 2 * s.A * tMin + s.B;
        s.interceptMin = s.sMin - s.slopeMin * tMin;
        s.sMax = s.Quadratic(tMax);
        s.slopeMax = 2 * s.A * tMax + s.B;
        s.interceptMax = s.sMax - s.slopeMax * tMax;
    }
}

double CTCRTempTransformerImpl::Curve(double t) const
{
    if (m_curve.empty())
        return 0;
    // A temperature in a gap between two sections takes the upper one, since the first section
    // with t <= tHigh wins. One above all sections keeps the last.
    const Section* chosen = &m_curve.back();
    for (const Section& s : m_curve)
        if (s.tLow < s.tHigh && (t < s.tLow || t <= s.tHigh))
        {
            chosen = &s;
            break;
        }
    if (t < m_tMin)
        return chosen->slopeMin * t + chosen->interceptMin;
    if (t > m_tMax)
        return chosen->slopeMax * t + chosen->interceptMax;
    return chosen->Quadratic(t);
}

// Solves A*t*t + B*t + C = signal, but outside sMin..sMax it inverts the tangent, as Curve
// extrapolates there. A flat tangent has no inverse, so the end of the range is returned instead.
double CTCRTempTransformerImpl::InvertSection(const Section& s, double signal, double tMin, double tMax)
{
    if (signal < s.sMin)
        return std::fabs(s.slopeMin) <= kEpsilon ? tMin : (signal - s.interceptMin) / s.slopeMin;
    if (signal > s.sMax)
        return std::fabs(s.slopeMax) <= kEpsilon ? tMax : (signal - s.interceptMax) / s.slopeMax;
    const double middle = (s.tLow + s.tHigh) / 2;
    // Without a quadratic term the section is a straight line. If that is flat too, no temperature
    // stands out and the middle of the section is returned.
    if (std::fabs(s.A) <= kEpsilon)
        return std::fabs(s.B) > kEpsilon ? (signal - s.C) / s.B : middle;
    const double d = s.B * s.B - 4 * s.A * (s.C - signal);
    if (d < 0)
        return middle;
    const double root = std::sqrt(d);
    // The plus root is preferred when it lies in the calibrated range. For A=1, B=0, C=0, signal
    // 400 and a range of 10 to 50, d is 1600, root is 40 and the result is 20.
    const double first = (root - s.B) / (2 * s.A);
    if (first >= tMin && first <= tMax)
        return first;
    return (-s.B - root) / (2 * s.A);
}

double CTCRTempTransformerImpl::InverseCurve(double signal) const
{
    if (m_curve.empty())
        return 0;
    // The search presumes that signal rises with temperature: the first section whose sHigh
    // reaches the signal is taken, also for a signal in the gap below it.
    for (const Section& s : m_curve)
        if (s.tHigh > s.tLow && (signal < s.sLow || signal <= s.sHigh))
            return std::clamp(InvertSection(s, signal, m_tMin, m_tMax), kLowestTemperature, kHighestTemperature);
    return InvertSection(m_curve.back(), signal, m_tMin, m_tMax);
}

// Removes the reflected ambient share and inverts the rest. With emissivity 0.5, an ambient signal
// of 100 and a signal of 150, the curve is inverted at (150 - 100) / 0.5 + 100 = 200. Emissivity
// must not be 0.
double CTCRTempTransformerImpl::ModelSignalToTemperature(double signal, double emissivity, double ambient) const
{
    const double ambientSignal = Curve(ambient);
    return InverseCurve((signal - ambientSignal) / emissivity + ambientSignal);
}

double CTCRTempTransformerImpl::ModelTemperatureToSignal(double temperature, double emissivity, double ambient) const
{
    const double ambientSignal = Curve(ambient);
    return (Curve(temperature) - ambientSignal) * emissivity + ambientSignal;
}

// ---- Brisavo ----

void CTCRTempTransformerBrisavo::Build(uint32_t kind, const std::vector<float>& values)
{
    const size_t c = values.size();
    // Returning early leaves the curve empty, so IsValid answers 0. The negated comparison also
    // turns away a NaN in values[5], which divides below.
    if (kind != 3 || c < 16 || !(std::fabs(values[5]) > kEpsilon))
        return;
    auto f = [&values](size_t i) { return static_cast<double>(values[i]); };
    // The section count is compared as a double, so a huge or negative f[15] sets nothing.
    const double count = std::trunc(f(15));
    // Each section takes five values from index 16 on, so two sections need at least 26 values.
    // The negated test rejects a NaN count before the cast to size_t.
    if (!(count >= 1) || 16 + 5 * count > static_cast<double>(c))
        return;
    const size_t n = static_cast<size_t>(count);
    for (size_t p = 0; p < n; ++p)
    {
        const size_t q = 16 + 5 * p;
        if (f(q) < f(q + 1))
            AddSection(f(q), f(q + 1), f(q + 2), f(q + 3), f(q + 4));
    }
    // The range starts inverted so that the sections' bounds can replace it. If no section was
    // accepted, the empty curve makes the transformer invalid whatever the range says.
    m_rangeLow = 10000;
    m_rangeHigh = -10000;
    for (const Section& s : m_curve)
    {
        m_rangeLow = std::min(m_rangeLow, s.tLow);
        m_rangeHigh = std::max(m_rangeHigh, s.tHigh);
    }
    // Four more values after the sections override the range with their last two. With two
    // sections these are indexes 28 and 29.
    if (c >= 16 + 5 * n + 4)
    {
        m_rangeLow = f(16 + 5 * n + 2);
        m_rangeHigh = f(16 + 5 * n + 3);
    }
    // Comes after all AddSection calls, as the tangents are computed for the sections present. The
    // range only widens: values 13 and 14 of -20 and 100 with a range of -40 to 80 give -40 to
    // 100.
    SetCalibratedRange(std::min(f(13), m_rangeLow), std::max(f(14), m_rangeHigh));
    m_gain = f(12) * f(2) + f(0);
    m_offset = std::pow((f(12) + f(4)) / f(5), f(6)) * (f(12) * f(3) + f(1));
}

int CTCRTempTransformerBrisavo::IsValid() const
{
    // A NaN gain fails this comparison as well.
    return CTCRTempTransformerImpl::IsValid() && std::fabs(m_gain) > kEpsilon ? 1 : 0;
}

bool CTCRTempTransformerBrisavo::Equals(const CTCRTempTransformerImpl& other) const
{
    const auto* brisavo = dynamic_cast<const CTCRTempTransformerBrisavo*>(&other);
    return brisavo && CTCRTempTransformerImpl::Equals(other) && m_gain == brisavo->m_gain &&
           m_offset == brisavo->m_offset;
}

// ---- the registry ----

namespace
{
struct Registry
{
    std::mutex lock;
    std::vector<CRefcountPtr<CTCRTempTransformer>> list;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

// Answers -1 for a null or invalid transformer, and the earlier index when an equal one is
// registered. Search and append share one lock, so two threads cannot both add the same
// transformer. Entries are never removed or reordered, which keeps every index handed out
// meaningful.
int64_t InternTransformer(const CRefcountPtr<CTCRTempTransformer>& transformer)
{
    if (!transformer || !transformer->IsValid())
        return -1;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (size_t i = 0; i < registry.list.size(); ++i)
        if (registry.list[i]->IsValid() && registry.list[i]->Impl().Equals(transformer->Impl()))
            return static_cast<int64_t>(i);
    registry.list.push_back(transformer);
    return static_cast<int64_t>(registry.list.size() - 1);
}

// An index of -1, as InternTransformer gives on failure, yields null. The counted pointer is
// copied under the lock, so the caller can use it after the lock is released.
CRefcountPtr<CTCRTempTransformer> GetTransformer(int64_t index)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (index < 0 || static_cast<uint64_t>(index) >= registry.list.size())
        return CRefcountPtr<CTCRTempTransformer>();
    const CRefcountPtr<CTCRTempTransformer>& found = registry.list[static_cast<size_t>(index)];
    return found->IsValid() ? found : CRefcountPtr<CTCRTempTransformer>();
}

size_t RegisteredTransformerCount()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.list.size();
}

// Coefficients that Build refuses need no check here, because the invalid transformer makes
// InternTransformer return -1.
int64_t CreateBrisavoTransformerIndex(const CDataSegmentImageCoefficients& coefficients)
{
    auto impl = std::make_unique<CTCRTempTransformerBrisavo>();
    impl->Build(coefficients.GetKind(), coefficients.GetValues());
    CRefcountPtr<CTCRTempTransformer> transformer(new CTCRTempTransformer(std::move(impl)));
    return InternTransformer(transformer);
}

// ---- conversions ----

namespace
{
double AmbientCelsius(const CThermo* thermo)
{
    return CurrentUnitToKelvin(thermo->m_ambient) - 273.15;
}

// Entry i holds the Kelvin temperature of raw value i. Conversion to the current unit is left to
// the callers, after the lookup.
void BuildTable(int length, const CThermo* thermo, double* table)
{
    const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
    if (!transformer)
    {
        std::fill(table, table + length, 0.0);
        return;
    }
    const CTCRTempTransformerImpl& t = transformer->Impl();
    const double emissivity = thermo->m_emissivity;
    const double ambient = AmbientCelsius(thermo);
    for (int i = 0; i < length; ++i)
        table[i] = t.SignalToTemperature(t.RawToSignal(i), emissivity, ambient) + 273.15;
}

// Looks the raw values of the rectangle up in the thermogram's table (Kelvin).
void LookUp(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride, const RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The table belongs to the cache, so callers hold the cache's lock until the lookup is done.
    // Raw values index it unchecked and each needs an entry.
    const double* table = TCRConversionTableCache().GetCachedConversionTable(thermo);
    for (int y = 0; y < height; ++y)
    {
        // The rectangle applies to the input only, while the output starts at its own origin. With
        // left 10, top 5 and a stride of 320, raw[1610] goes to out[0].
        const WORD* in = raw + static_cast<size_t>(rect.top + y) * rawStride + rect.left;
        double* row = out + static_cast<size_t>(y) * outStride;
        for (int x = 0; x < width; ++x)
            row[x] = table[in[x]];
    }
}
} // namespace

CConversionTableCache& TCRConversionTableCache()
{
    static CConversionTableCache cache(BuildTable);
    return cache;
}

void TCRRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    if (!thermo || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    const RECT all{0, 0, width, height};
    // m_signal takes precedence over m_raw. Its values are doubles, which cannot index a table, so
    // each pixel runs through the transformer.
    if (thermo->m_signal)
    {
        const CRefcountPtr<CTCRTempTransformer> transformer = GetTransformer(thermo->m_calibrationTable);
        const double ambient = AmbientCelsius(thermo);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const double value =
                    thermo->m_signal[static_cast<size_t>(rect->top + y) * thermo->m_width + rect->left + x];
                double& target = out[static_cast<size_t>(y) * outStride + x];
                target = transformer ? transformer->Impl().SignalToTemperature(transformer->Impl().RawToSignal(value),
                                                                               thermo->m_emissivity, ambient) +
                                           273.15
                                     : 0.0;
            }
        ConvertTemperatureArray(out, outStride, all);
        return;
    }
    if (!thermo->m_raw)
        return;
    CConversionTableCache::Lock lock(TCRConversionTableCache());
    LookUp(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, *rect);
    ConvertTemperatureArray(out, outStride, all);
}

// Takes only the calibration from the thermogram. The rectangle refers to the caller's buffer, and
// m_signal and m_raw are ignored.
void TCRRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                               const RECT* rect)
{
    if (!thermo || !raw || !out || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return;
    const RECT all{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    CConversionTableCache::Lock lock(TCRConversionTableCache());
    LookUp(thermo, raw, rawStride, out, outStride, *rect);
    ConvertTemperatureArray(out, outStride, all);
}

double TCRRawToSignal(const CThermo* thermo, const double* value)
{
    const CRefcountPtr<CTCRTempTransformer> t = GetTransformer(thermo->m_calibrationTable);
    return t ? t->Impl().RawToSignal(*value) : 0.0;
}

// Without a transformer the result is a plain 0.0 that skips the unit conversion, whereas the
// picture functions convert their 0 K.
double TCRSignalToTemperature(const CThermo* thermo, const double* value)
{
    const CRefcountPtr<CTCRTempTransformer> t = GetTransformer(thermo->m_calibrationTable);
    if (!t)
        return 0.0;
    return KelvinToCurrentUnit(t->Impl().SignalToTemperature(*value, thermo->m_emissivity, AmbientCelsius(thermo)) +
                               273.15);
}

double TCRTemperatureToSignal(const CThermo* thermo, const double* value)
{
    const CRefcountPtr<CTCRTempTransformer> t = GetTransformer(thermo->m_calibrationTable);
    if (!t)
        return 0.0;
    // The value arrives in the current unit and the curve needs Celsius, hence the way through
    // Kelvin.
    return t->Impl().TemperatureToSignal(CurrentUnitToKelvin(*value) - 273.15, thermo->m_emissivity,
                                         AmbientCelsius(thermo));
}

double TCRSignalToRaw(const CThermo* thermo, const double* value)
{
    const CRefcountPtr<CTCRTempTransformer> t = GetTransformer(thermo->m_calibrationTable);
    return t ? t->Impl().SignalToRaw(*value) : 0.0;
}

} // namespace quarnet::tcr
