#pragma once
// A set of measurements (source name and measurement number each) that is sampled on frames: the
// values of a frame, in the set's order, become the set's current values and are merged into the
// frame's list of measured values. Trend collection samples through it; automation fills it with
// named measurements (ActionMeasurementThermoProbe), found by name like the session's conditions.
//
// Sampling runs in two passes. The first asks the probed image for each measurement's source and
// takes the value it gives now. The second fills what the first left undefined from the frame's
// own measured values (what automation measured on it under the same id), and gives the time-span
// measurement the frame interval when nothing else did. A value no pass finds stays undefined.
// Measurements taken with a time shift are not sampled: their values come from the history.

#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionMeasurementThermoProbe;
class ThermoProbe;

// Where a set finds its sources: by full internal name; null when there is none.
class ThermoProbeSourceFinder
{
public:
    virtual ~ThermoProbeSourceFinder() = default;
    virtual ThermoProbe* FindProbe(const CString& name) = 0;
};

class ActionMeasurementSet : public ActionFunctionSet
{
public:
    // An empty set (an automation session's).
    ActionMeasurementSet();
    // One unnamed measurement per id, in order (a trend's).
    explicit ActionMeasurementSet(std::vector<ThermoProbeMeasurementId> ids);

    // The ids the set samples, in order (those of its unshifted measurements).
    const std::vector<ThermoProbeMeasurementId>& GetIds() const { return m_ids; }

    // Appends; throws CCustomException "Name is already used '%s'." when the name is taken. A
    // measurement without a name is always added.
    void Add(ActionMeasurement* measurement);
    // False when the set has no measurement of the name.
    bool Remove(const CString& name);
    bool Replace(const CString& name, ActionMeasurement* measurement);
    void Clear() override;
    // One value per measurement, in set order, each undefined: the format of the records sampled.
    std::vector<KaloMeasurementValue> GetFormat() const;
    // A set of the same measurements, inactive, without values.
    CRefcountPtr<ActionMeasurementSet> Clone() const;

    // One pass of sampling (see above): pass 0 asks the probed image (null: no image, nothing is
    // measured), pass 1 fills the rest from the frame's values; interval is the frame's time span
    // in seconds (not positive: not known). Each value of the pass replaces the frame's value of the
    // same id when defined, or is appended when the frame has none.
    void Update(int pass, ThermoProbeSourceFinder* image, double interval, std::vector<KaloMeasurementValue>& values);
    // Both passes.
    void UpdateTwoPasses(ThermoProbeSourceFinder& image, double interval, std::vector<KaloMeasurementValue>& values);
    // The values of the last sampling in set order (undefined before the first).
    const std::vector<KaloMeasurementValue>& GetValues() const { return m_values; }

private:
    void RebuildIds();

    std::vector<ThermoProbeMeasurementId> m_ids;
    std::vector<KaloMeasurementValue> m_values;
};

// A set measuring the ids in order (a repeated id is measured once, at its first place).
CRefcountPtr<ActionMeasurementSet> CreateActionMeasurementSet(const std::vector<ThermoProbeMeasurementId>& ids);
} // namespace quarnet
