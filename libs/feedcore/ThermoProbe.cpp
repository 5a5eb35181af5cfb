/*
 * Copies a probe by asking it for each measurement once, in the constructor; later answers come
 * from that table, and the original is not called again.
 */
#include "feedcore/ThermoProbe.h"

namespace quarnet
{
CachedThermoProbe::CachedThermoProbe(const ThermoProbe& probe)
    : m_kind(probe.GetKind()), m_displayName(probe.GetDisplayName()), m_objectName(probe.GetObjectName()),
      m_default(probe.GetDefaultMeasurement())
{
    for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
    {
        Entry& entry = m_entries[static_cast<size_t>(m)];
        entry.valid = probe.IsMeasurementValid(m);
        entry.hasValue = probe.GetValue(m, entry.value);
        // Discards anything a failed GetValue may have written.
        if (!entry.hasValue)
            entry.value = 0;
    }
}

bool CachedThermoProbe::IsMeasurementValid(int measurement) const
{
    return measurement >= 0 && measurement < e_ThermoProbeMeasurementCount &&
           m_entries[static_cast<size_t>(measurement)].valid;
}

bool CachedThermoProbe::GetValue(int measurement, double& value) const
{
    // Outside the range value stays untouched; inside it value is written even when the answer is
    // false, and is then 0.
    if (measurement < 0 || measurement >= e_ThermoProbeMeasurementCount)
        return false;
    const Entry& entry = m_entries[static_cast<size_t>(measurement)];
    value = entry.value;
    return entry.hasValue;
}
} // namespace quarnet
