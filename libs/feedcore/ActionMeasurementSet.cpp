#include "feedcore/ActionMeasurementSet.h"

#include "feedcore/ThermoProbe.h"
#include "kalo/core/MeasurementUnit.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
double Undefined(int measurement)
{
    return ValueUndef(MeasurementUnit(static_cast<e_ThermoProbeMeasurement>(measurement)));
}

bool IsDefined(double value)
{
    return !IsValueUndef(value) && !std::isnan(value);
}
} // namespace

ActionMeasurementSet::ActionMeasurementSet(std::vector<ThermoProbeMeasurementId> ids) : m_ids(std::move(ids))
{
    m_values = GetFormat();
}

std::vector<KaloMeasurementValue> ActionMeasurementSet::GetFormat() const
{
    std::vector<KaloMeasurementValue> format;
    format.reserve(m_ids.size());
    for (const ThermoProbeMeasurementId& id : m_ids)
        format.push_back({id.source, id.measurement, Undefined(id.measurement)});
    return format;
}

CRefcountPtr<ActionMeasurementSet> ActionMeasurementSet::Clone() const
{
    return CRefcountPtr<ActionMeasurementSet>(new ActionMeasurementSet(m_ids));
}

void ActionMeasurementSet::Activate(const ActionIO& io)
{
    m_io = io;
    m_active = 1;
}

void ActionMeasurementSet::Deactivate()
{
    m_io = ActionIO();
    m_active = 0;
}

void ActionMeasurementSet::UpdateTwoPasses(ThermoProbeSourceFinder& image, double interval,
                                           std::vector<KaloMeasurementValue>& values)
{
    m_values = GetFormat();
    // First pass: what the sources give on this image.
    for (KaloMeasurementValue& value : m_values)
    {
        ThermoProbe* probe = image.FindProbe(value.source);
        double measured = 0;
        if (probe && probe->IsMeasurementValid(value.measurement) && probe->GetValue(value.measurement, measured) &&
            IsDefined(measured))
            value.value = measured;
    }
    // Second pass: what the frame already carries, then the frame interval for the time span.
    for (KaloMeasurementValue& value : m_values)
    {
        if (IsDefined(value.value))
            continue;
        const auto known = std::find_if(values.begin(), values.end(),
                                        [&](const KaloMeasurementValue& v) {
                                            return v.measurement == value.measurement && v.source == value.source &&
                                                   IsDefined(v.value);
                                        });
        if (known != values.end())
            value.value = known->value;
        else if (value.measurement == e_ThermoProbeTimeSpan && interval > 0 && std::isfinite(interval))
            value.value = interval;
    }
    for (const KaloMeasurementValue& value : m_values)
    {
        const auto same = std::find_if(values.begin(), values.end(),
                                       [&](const KaloMeasurementValue& v)
                                       { return v.measurement == value.measurement && v.source == value.source; });
        if (same == values.end())
            values.push_back(value);
        else if (IsDefined(value.value) || !IsDefined(same->value))
            same->value = value.value;
    }
}

CRefcountPtr<ActionMeasurementSet> CreateActionMeasurementSet(const std::vector<ThermoProbeMeasurementId>& ids)
{
    std::vector<ThermoProbeMeasurementId> unique;
    unique.reserve(ids.size());
    for (const ThermoProbeMeasurementId& id : ids)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    return CRefcountPtr<ActionMeasurementSet>(new ActionMeasurementSet(std::move(unique)));
}
} // namespace quarnet
