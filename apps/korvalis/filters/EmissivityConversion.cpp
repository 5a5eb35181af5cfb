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

bool IsValidKelvin(double kelvin)
{
    return std::isfinite(kelvin) && kelvin > 0 && kelvin < 100000;
}
} // namespace

double GetEmissivityMax(const CThermo* thermo)
{
    return thermo && (thermo->m_valueFlags & CThermo::vfEmissivityAbove1) ? 3.0 : 1.0;
}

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
    const KaloConversion toSignal = m_type->GetTemperatureToSignal(m_thermo1);
    if (!toSignal)
        return;
    EmissivityOverride unity(m_thermo1, 1.0);
    m_ambientSignal = toSignal(m_thermo1, &m_thermo1->m_ambient);
    m_signal1 = toSignal(m_thermo1, &m_temperature1);
    m_ambientSignalKnown = std::isfinite(m_ambientSignal) && std::isfinite(m_signal1);
}

double EmissivityConversion::ReplaceInvalid(double emissivity)
{
    if (std::isfinite(emissivity) && emissivity >= 0.01 && emissivity <= m_maxEmissivity)
        return emissivity;
    ++m_invalid;
    if (std::isfinite(emissivity) && emissivity > m_maxEmissivity)
        return m_maxEmissivity;
    return m_thermo1 ? m_thermo1->m_emissivity : 1.0;
}

double EmissivityConversion::EmissivityFromRaw(double raw)
{
    if (!HasSignalFunctions())
        return ReplaceInvalid(NAN);
    const double signal = m_rawToSignal(m_thermo1, &raw);
    const double span = m_signal1 - m_ambientSignal;
    return ReplaceInvalid(span != 0 ? (signal - m_ambientSignal) / span : NAN);
}

double SolveEmissivity(const std::function<double(double)>& readingAt, double target, double ambient,
                       double maxEmissivity, double ownEmissivity, const std::function<double(double)>& toKelvin,
                       int& invalid)
{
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
    const double direction = ambient > target ? 1.0 : -1.0;
    double middle = (lower + upper) / 2;
    double reading = NAN;
    for (int i = 0; i < 20; ++i)
    {
        middle = (lower + upper) / 2;
        reading = readingAt(middle);
        if (std::fabs(reading - target) <= 0.005)
            break;
        if (direction * reading >= direction * target)
            upper = middle;
        else
            lower = middle;
    }
    const double kelvinReading = toKelvin(reading);
    const double kelvinTarget = toKelvin(target);
    if (std::isfinite(reading) && kelvinReading >= 0 && kelvinTarget >= 0 &&
        std::fabs(reading - target) / std::max(kelvinReading, kelvinTarget) <= 0.01)
        return middle;
    ++invalid;
    if (middle > maxEmissivity)
        return maxEmissivity;
    if (middle < 0.01)
        return ownEmissivity;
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
        return type->GetPixelTemperature(thermo, x, y);
    };
    int invalid = 0;
    const double result =
        SolveEmissivity(readingAt, conversion.GetTemperature1(), thermo->m_ambient, conversion.GetMaxEmissivity(),
                        thermo->m_emissivity, [](double t) { return CurrentUnitToKelvin(t); }, invalid);
    for (int i = 0; i < invalid; ++i)
        conversion.CountInvalid();
    return result;
}
} // namespace quarnet
