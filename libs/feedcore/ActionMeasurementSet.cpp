/*
 * Keeps a list of measurements and samples them on frames. The inherited m_functions is the master
 * list; m_ids and m_values are derived from it by RebuildIds, which has to run after each change
 * of the list. Update works on m_values in the order of m_ids and merges the result into the
 * caller's list. On each frame pass 0 must come before pass 1, since pass 1 keeps whatever it
 * finds defined, including values left from an earlier frame.
 */
#include "feedcore/ActionMeasurementSet.h"

#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/ThermoProbe.h"
#include "kalo/core/MeasurementUnit.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// The marker for a missing value depends on the unit, so it is obtained separately for each
// measurement number.
double Undefined(int measurement)
{
    return ValueUndef(MeasurementUnit(static_cast<e_ThermoProbeMeasurement>(measurement)));
}

// NaN counts as undefined too, so a NaN from a probe is not taken and a NaN in the frame's list
// can be replaced.
bool IsDefined(double value)
{
    return !IsValueUndef(value) && !std::isnan(value);
}
} // namespace

ActionMeasurementSet::ActionMeasurementSet() = default;

ActionMeasurementSet::ActionMeasurementSet(std::vector<ThermoProbeMeasurementId> ids)
{
    for (const ThermoProbeMeasurementId& id : ids)
        m_functions.push_back(CRefcountPtr<ActionFunction>(new ActionMeasurementThermoProbe(CString(), id)));
    RebuildIds();
}

// Shifted measurements get no entry, so m_ids can be shorter than m_functions and an index into
// one does not fit the other. The values restart as undefined, which discards the last sampling.
void ActionMeasurementSet::RebuildIds()
{
    m_ids.clear();
    for (const auto& function : m_functions)
        if (const auto* probe =
                dynamic_cast<const ActionMeasurementThermoProbe*>(static_cast<ActionFunction*>(function)))
            if (probe->GetTimeShift() <= 0)
                m_ids.push_back(probe->GetId());
    m_values = GetFormat();
}

void ActionMeasurementSet::Add(ActionMeasurement* measurement)
{
    // Held from here on, so that a refused measurement is released.
    const CRefcountPtr<ActionFunction> held(measurement);
    if (!measurement)
        return;
    // The check comes before the list is changed, so a throw for a taken name leaves the set as it
    // was.
    if (!measurement->GetName().IsEmpty())
        CheckFree(measurement->GetName(), nullptr);
    m_functions.push_back(held);
    if (m_active)
        measurement->Activate(m_io);
    RebuildIds();
}

bool ActionMeasurementSet::Remove(const CString& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    // This reference keeps the measurement alive after the erase, for the Deactivate call below.
    CRefcountPtr<ActionFunction> removed = m_functions[static_cast<size_t>(index)];
    m_functions.erase(m_functions.begin() + index);
    if (m_active)
        removed->Deactivate();
    RebuildIds();
    return true;
}

bool ActionMeasurementSet::Replace(const CString& name, ActionMeasurement* measurement)
{
    const CRefcountPtr<ActionFunction> held(measurement);
    const int index = IndexOf(name);
    if (index < 0 || !measurement)
        return false;
    CRefcountPtr<ActionFunction>& slot = m_functions[static_cast<size_t>(index)];
    // Checked while the old measurement is still in place and active, so a throw changes nothing.
    if (!measurement->GetName().IsEmpty())
        CheckFree(measurement->GetName(), slot);
    if (m_active)
    {
        slot->Deactivate();
        measurement->Activate(m_io);
    }
    slot = measurement;
    RebuildIds();
    return true;
}

void ActionMeasurementSet::Clear()
{
    ActionFunctionSet::Clear();
    RebuildIds();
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
    // The copy is built from the sampled ids alone, so its measurements are unnamed and unshifted.
    return CRefcountPtr<ActionMeasurementSet>(new ActionMeasurementSet(m_ids));
}

void ActionMeasurementSet::Update(int pass, ThermoProbeSourceFinder* image, double interval,
                                  std::vector<KaloMeasurementValue>& values)
{
    if (pass == 0)
    {
        // What the sources give on this image.
        m_values = GetFormat();
        if (image)
            for (KaloMeasurementValue& value : m_values)
            {
                ThermoProbe* probe = image->FindProbe(value.source);
                double measured = 0;
                if (probe && probe->IsMeasurementValid(value.measurement) &&
                    probe->GetValue(value.measurement, measured) && IsDefined(measured))
                    value.value = measured;
            }
    }
    else
    {
        // What the frame already carries, then the frame interval for the time span.
        if (m_values.size() != m_ids.size())
            m_values = GetFormat();
        // Values found in pass 0 are kept. For an undefined time span and an interval of 0.04, the
        // frame's own value is looked for first and 0.04 is used only if there is none; with an
        // interval of 0 it stays undefined.
        for (KaloMeasurementValue& value : m_values)
        {
            if (IsDefined(value.value))
                continue;
            // An undefined entry of the same id does not end the search, as a later one may hold a
            // value; pass 0 itself can append undefined entries to this list.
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
    }
    // An undefined value does not erase a defined one. If the frame has 21.5 for an id and the
    // probe gives nothing, pass 0 leaves 21.5 in place and pass 1 then copies it into m_values.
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

void ActionMeasurementSet::UpdateTwoPasses(ThermoProbeSourceFinder& image, double interval,
                                           std::vector<KaloMeasurementValue>& values)
{
    Update(0, &image, interval, values);
    Update(1, &image, interval, values);
}

CRefcountPtr<ActionMeasurementSet> CreateActionMeasurementSet(const std::vector<ThermoProbeMeasurementId>& ids)
{
    // Two equal ids would give two entries in m_values that share one entry in the frame's list.
    // The ids A, B, A become A, B.
    std::vector<ThermoProbeMeasurementId> unique;
    unique.reserve(ids.size());
    for (const ThermoProbeMeasurementId& id : ids)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    return CRefcountPtr<ActionMeasurementSet>(new ActionMeasurementSet(std::move(unique)));
}
} // namespace quarnet
