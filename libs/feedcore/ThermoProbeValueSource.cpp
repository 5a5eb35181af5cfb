/*
 * Looks up a measurement's value in the current frame or, for a positive time shift, in an earlier
 * frame from the cache. SetActualValues has to run for each frame first, since GetValue reads
 * those values and counts shifts back from that time. Both ways search with FindValue and convert
 * the result to its stored form.
 */
#include "feedcore/ThermoProbeValueSource.h"

#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/MeasurementUnit.h"

#include <cmath>

namespace quarnet
{
namespace
{
bool FindValue(const std::vector<KaloMeasurementValue>& values, const ThermoProbeMeasurementId& id, double& value)
{
    for (const KaloMeasurementValue& v : values)
        if (v.measurement == id.measurement && v.source == id.source)
        {
            // The first match decides: if it is undefined or NaN, the search ends and value stays
            // untouched.
            if (IsValueUndef(v.value) || std::isnan(v.value))
                return false;
            value = v.value;
            return true;
        }
    return false;
}
} // namespace

KaloMeasurementWithCacheThermoProbeValueSource::KaloMeasurementWithCacheThermoProbeValueSource(
    KaloAutomationCache* cache)
    : m_cache(cache)
{
}

KaloMeasurementWithCacheThermoProbeValueSource::~KaloMeasurementWithCacheThermoProbeValueSource() = default;

void KaloMeasurementWithCacheThermoProbeValueSource::SetActualValues(double time, int flagged,
                                                                     const std::vector<KaloMeasurementValue>& values)
{
    m_time = time;
    m_flagged = flagged ? 1 : 0;
    m_values = values;
}

bool KaloMeasurementWithCacheThermoProbeValueSource::GetValue(const CString& measurement, int unit, double timeShift,
                                                              double& value, double& time)
{
    ThermoProbeMeasurementId id;
    if (!ParseThermoProbeMeasurementSource(measurement, id))
        return false;
    // Written as a negation so that NaN, like zero and negative shifts, reads the current frame;
    // positive infinity is turned away below.
    if (!(timeShift > 0))
    {
        if (!FindValue(m_values, id, value))
            return false;
        value = DisplayToStorage(value, static_cast<e_MeasurementUnit>(unit));
        time = m_time;
        return true;
    }
    if (!m_cache || !std::isfinite(timeShift))
        return false;
    // The newest kept frame at least the shift before the current one.
    double stateTime = 0;
    CRefcountPtr<KaloAutomationState> state;
    // Frame times are in days: a shift of 43200 s goes back 0.5.
    if (!m_cache->FindAt(m_time - timeShift / 86400.0, stateTime, state) || !state)
        return false;
    if (!FindValue(state->GetMeasurementValues(), id, value))
        return false;
    value = DisplayToStorage(value, static_cast<e_MeasurementUnit>(unit));
    // Answers the found frame's own time, which may differ from the moment asked for.
    time = stateTime;
    return true;
}
} // namespace quarnet
