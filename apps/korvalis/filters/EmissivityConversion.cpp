/*
 * Finds the emissivity at which a pixel reads a known temperature. The constructor turns the known
 * temperatures into signals, and the formulas then divide differences of signals, taken from one
 * image or from two. Where an image type offers no such functions, SolveEmissivity searches by
 * bisection instead. Unusable results are replaced and counted in the conversion object. Several
 * steps change the thermogram's emissivity or ambient temperature for a moment, so one thermogram
 * must not serve two computations at the same time.
 */
#include "korvalis/filters/EmissivityConversion.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// Sets the thermogram's emissivity for a scope and puts it back, also when the scope is left by an
// exception.
class EmissivityOverride
{
public:
    // The thermogram must not be null, since its emissivity is read at once.
    EmissivityOverride(CThermo* thermo, double emissivity) : m_thermo(thermo), m_saved(thermo->m_emissivity)
    {
        m_thermo->m_emissivity = emissivity;
    }
    ~EmissivityOverride() { m_thermo->m_emissivity = m_saved; }
    EmissivityOverride(const EmissivityOverride&) = delete;
    EmissivityOverride& operator=(const EmissivityOverride&) = delete;

private:
    CThermo* m_thermo;
    double m_saved;
};

// Keeps a thermogram's emissivity and ambient temperature and puts them back at the end of the
// scope.
class CorrectionOverride
{
public:
    // Only saves; the caller sets the trial values afterwards, while Ambient still gives the
    // original one.
    explicit CorrectionOverride(CThermo* thermo)
        : m_thermo(thermo), m_emissivity(thermo->m_emissivity), m_ambient(thermo->m_ambient)
    {
    }
    ~CorrectionOverride()
    {
        m_thermo->m_emissivity = m_emissivity;
        m_thermo->m_ambient = m_ambient;
    }
    CorrectionOverride(const CorrectionOverride&) = delete;
    CorrectionOverride& operator=(const CorrectionOverride&) = delete;
    double Ambient() const { return m_ambient; }

private:
    CThermo* m_thermo;
    double m_emissivity;
    double m_ambient;
};

bool IsValidKelvin(double kelvin)
{
    return std::isfinite(kelvin) && kelvin > 0 && kelvin < 100000;
}
} // namespace

double GetEmissivityMax(const CThermo* thermo)
{
    return thermo && (thermo->m_valueFlags & CThermo::vfEmissivityAbove1) ? 3.0 : 1.0;
}

// The set-up stops at the first thing that is not available. Members not reached keep their
// defaults, so HasSignalFunctions or HasTwoImageFunctions answers false and the formulas yield a
// replaced value instead of calling a null function.
EmissivityConversion::EmissivityConversion(CThermo* thermo1, CThermo* thermo2, double temperature1,
                                           double temperature2)
    : m_thermo1(thermo1), m_thermo2(thermo2), m_temperature1(temperature1), m_temperature2(temperature2)
{
    if (!m_thermo1)
        return;
    m_maxEmissivity = GetEmissivityMax(m_thermo1);
    m_type = CKalo::GetType(m_thermo1->m_typeId);
    if (!m_type)
        return;
    m_rawToSignal = m_type->GetRawToSignal(m_thermo1);
    m_signalToTemperature = m_type->GetSignalToTemperature(m_thermo1);
    const KaloConversion toSignal = m_type->GetTemperatureToSignal(m_thermo1);
    if (!toSignal)
        return;
    {
        // At emissivity 1 these are the signals of the temperatures alone; the formulas bring in
        // emissivity and background shares themselves.
        EmissivityOverride unity(m_thermo1, 1.0);
        m_ambientSignal = toSignal(m_thermo1, &m_thermo1->m_ambient);
        m_signal1 = toSignal(m_thermo1, &m_temperature1);
        // Covers m_signal1 as well, despite the name: both signals must be finite before a formula
        // may use them.
        m_ambientSignalKnown = std::isfinite(m_ambientSignal) && std::isfinite(m_signal1);
    }
    if (!m_thermo2)
        return;
    CKaloType* type2 = CKalo::GetType(m_thermo2->m_typeId);
    const KaloConversion toSignal2 = type2 ? type2->GetTemperatureToSignal(m_thermo2) : nullptr;
    if (!toSignal2)
        return;
    m_rawToSignal2 = type2->GetRawToSignal(m_thermo2);
    EmissivityOverride unity(m_thermo2, 1.0);
    m_signal2 = toSignal2(m_thermo2, &m_temperature2);
    m_signal2Known = std::isfinite(m_signal2);
}

bool EmissivityConversion::IsValidEmissivity(double emissivity) const
{
    return std::isfinite(emissivity) && emissivity >= 0.01 && emissivity <= m_maxEmissivity;
}

double EmissivityConversion::RawEmissivityFromTwoImages(double raw1, double raw2, double& signal1) const
{
    signal1 = NAN;
    if (!HasTwoImageFunctions())
        return NAN;
    signal1 = m_rawToSignal(m_thermo1, &raw1);
    const double signal2 = m_rawToSignal2(m_thermo2, &raw2);
    // A pixel's signal is e * object + (1 - e) * background, so subtracting two images removes the
    // background. With object signals 100 and 60, background 20 and e = 0.8 the pixels give 84 and
    // 52, and 32 / 40 is 0.8 again. Equal object signals leave nothing to divide by.
    const double span = m_signal1 - m_signal2;
    return span != 0 ? (signal1 - signal2) / span : NAN;
}

double EmissivityConversion::EmissivityFromTwoImages(double raw1, double raw2)
{
    double signal1;
    return ReplaceInvalid(RawEmissivityFromTwoImages(raw1, raw2, signal1));
}

void EmissivityConversion::EmissivityAndBackground(double raw1, double raw2, double& emissivity, double& background)
{
    double pixelSignal;
    const double found = RawEmissivityFromTwoImages(raw1, raw2, pixelSignal);
    const bool valid = IsValidEmissivity(found);
    emissivity = ReplaceInvalid(found);
    background = m_thermo1->m_ambient;
    // ReplaceInvalid has already counted this pixel, and the background stays at the image's
    // ambient temperature.
    if (!valid)
        return;
    // Near emissivity 1 the background has practically no share in the signal and the division
    // below would blow up, so the ambient temperature is kept.
    if (std::fabs(emissivity - 1) > 0.00001)
    {
        // The same signal equation solved for the background: (84 - 0.8 * 100) / 0.2 gives 20.
        double signal = (pixelSignal - emissivity * m_signal1) / (1 - emissivity);
        if (signal < 0)
            signal = m_ambientSignal;
        double temperature = NAN;
        if (m_signalToTemperature)
        {
            EmissivityOverride unity(m_thermo1, 1.0);
            temperature = m_signalToTemperature(m_thermo1, &signal);
        }
        const double kelvin = CurrentUnitToKelvin(temperature);
        // Accepts -100 to 1000 degrees Celsius. The negated form also rejects NaN, which is what
        // remains when the type has no function back to temperature.
        if (!(std::isfinite(kelvin) && kelvin >= 173.15 && kelvin <= 1273.15))
        {
            background = m_thermo1->m_ambient;
            ++m_invalid;
            return;
        }
        background = temperature;
    }
    // Both references must read their temperatures again with what was found.
    CorrectionOverride keep1(m_thermo1);
    CorrectionOverride keep2(m_thermo2);
    m_thermo1->m_emissivity = m_thermo2->m_emissivity = emissivity;
    m_thermo1->m_ambient = m_thermo2->m_ambient = background;
    const auto agrees = [](double reading, double target) {
        const double kr = CurrentUnitToKelvin(reading);
        const double kt = CurrentUnitToKelvin(target);
        // The tolerance is one percent of the larger kelvin value: at about 300 K the reading may
        // be off by about 3.
        return std::isfinite(kr) && kr >= 0 && kt >= 0 &&
               std::fabs(reading - target) <= 0.01 * std::max(kr, kt);
    };
    const bool good = agrees(m_thermo1->I2T(raw1), m_temperature1) && agrees(m_thermo2->I2T(raw2), m_temperature2);
    if (!good)
    {
        // m_ambient holds the trial value until the scope ends, so the original has to come from
        // keep1. The emissivity found is kept.
        background = keep1.Ambient();
        ++m_invalid;
    }
}

double EmissivityConversion::ReplaceInvalid(double emissivity)
{
    if (std::isfinite(emissivity) && emissivity >= 0.01 && emissivity <= m_maxEmissivity)
        return emissivity;
    ++m_invalid;
    // With a maximum of 1, a result of 1.2 becomes 1. Values below 0.01, NaN and infinity take the
    // image's own emissivity, which is not checked itself.
    if (std::isfinite(emissivity) && emissivity > m_maxEmissivity)
        return m_maxEmissivity;
    return m_thermo1 ? m_thermo1->m_emissivity : 1.0;
}

double EmissivityConversion::EmissivityFromRaw(double raw)
{
    if (!HasSignalFunctions())
        return ReplaceInvalid(NAN);
    const double signal = m_rawToSignal(m_thermo1, &raw);
    // The span is zero when object and ambient temperature give the same signal; the pixel then
    // says nothing about its emissivity. For example, signal 84 with object 100 and ambient 20
    // gives 64 / 80 = 0.8.
    const double span = m_signal1 - m_ambientSignal;
    return ReplaceInvalid(span != 0 ? (signal - m_ambientSignal) / span : NAN);
}

double SolveEmissivity(const std::function<double(double)>& readingAt, double target, double ambient,
                       double maxEmissivity, double ownEmissivity, const std::function<double(double)>& toKelvin,
                       int& invalid)
{
    // Tries 0.05, 0.10 and so on up to 0.95 for the first valid reading, because very low
    // emissivities may give none; 1.0 remains if all of them fail.
    double lower = 1.0;
    for (int step = 1; step < 20; ++step)
    {
        const double candidate = step * 0.05;
        if (IsValidKelvin(toKelvin(readingAt(candidate))))
        {
            lower = candidate;
            break;
        }
    }
    double upper = maxEmissivity;
    // An object warmer than its surroundings reads lower as emissivity rises, a colder one higher;
    // the sign lets one comparison serve both. With target 50, ambient 20 and a reading of 40, -40
    // >= -50 holds, so the emissivity is too high and upper comes down.
    const double direction = ambient > target ? 1.0 : -1.0;
    double middle = (lower + upper) / 2;
    double reading = NAN;
    for (int i = 0; i < 20; ++i)
    {
        middle = (lower + upper) / 2;
        reading = readingAt(middle);
        if (std::fabs(reading - target) <= 0.005)
            break;
        // A NaN reading fails this comparison, so the search moves on to higher emissivities.
        if (direction * reading >= direction * target)
            upper = middle;
        else
            lower = middle;
    }
    const double kelvinReading = toKelvin(reading);
    const double kelvinTarget = toKelvin(target);
    // Twenty halvings may end without meeting the 0.005 limit, so a result within one percent of
    // the larger kelvin value is accepted too. middle is still the emissivity that gave reading,
    // as both are set together in the loop.
    if (std::isfinite(reading) && kelvinReading >= 0 && kelvinTarget >= 0 &&
        std::fabs(reading - target) / std::max(kelvinReading, kelvinTarget) <= 0.01)
        return middle;
    ++invalid;
    if (middle > maxEmissivity)
        return maxEmissivity;
    if (middle < 0.01)
        return ownEmissivity;
    // Counted as invalid, yet the value where the search ended is returned.
    return middle;
}

double SolveEmissivityForTemperature(EmissivityConversion& conversion, int x, int y)
{
    CThermo* thermo = conversion.GetThermo1();
    CKaloType* type = thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
    if (!type)
        return conversion.ReplaceInvalid(NAN);
    const auto readingAt = [&](double emissivity) {
        EmissivityOverride tried(thermo, emissivity);
        // The type's marker for "no temperature" is a tiny positive number, no reading.
        const double reading = type->GetPixelTemperature(thermo, x, y);
        return IsInvalidTemperature(reading) ? NAN : reading;
    };
    int invalid = 0;
    const double result =
        SolveEmissivity(readingAt, conversion.GetTemperature1(), thermo->m_ambient, conversion.GetMaxEmissivity(),
                        thermo->m_emissivity, [](double t) { return CurrentUnitToKelvin(t); }, invalid);
    // The search counts into a local number, which is carried over so that GetInvalidCount covers
    // searched pixels as well.
    for (int i = 0; i < invalid; ++i)
        conversion.CountInvalid();
    return result;
}
} // namespace quarnet
