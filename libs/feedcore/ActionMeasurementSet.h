#pragma once
// A set of measurements (source name and measurement number each) that is sampled on frames: the
// values of a frame, in the set's order, become the set's current values and are merged into the
// frame's list of measured values. Trend collection samples through it; automation grows it.
//
// Sampling runs in two passes. The first asks the probed image for each measurement's source and
// takes the value it gives now. The second fills what the first left undefined from the frame's
// own measured values (what automation measured on it under the same id), and gives the time-span
// measurement the frame interval when nothing else did. A value no pass finds stays undefined.

#include "basalt/RefCount.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ThermoProbe;

// Where a set finds its sources: by full internal name; null when there is none.
class ThermoProbeSourceFinder
{
public:
    virtual ~ThermoProbeSourceFinder() = default;
    virtual ThermoProbe* FindProbe(const CString& name) = 0;
};

// The devices a set may drive while active; trend collection activates with none.
struct ActionIO
{
    void* dataAcquisition = nullptr;
    void* panTilt = nullptr;
};

class ActionMeasurementSet : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit ActionMeasurementSet(std::vector<ThermoProbeMeasurementId> ids);

    const std::vector<ThermoProbeMeasurementId>& GetIds() const { return m_ids; }
    // One value per measurement, in set order, each undefined: the format of the records sampled.
    std::vector<KaloMeasurementValue> GetFormat() const;
    // A set of the same measurements, inactive, without values.
    CRefcountPtr<ActionMeasurementSet> Clone() const;

    void Activate(const ActionIO& io);
    void Deactivate();
    bool IsActive() const { return m_active != 0; }

    // Samples the frame (see above); interval is the frame's time span in seconds (not positive:
    // not known). Each value found replaces the frame's value of the same id, or is appended.
    void UpdateTwoPasses(ThermoProbeSourceFinder& image, double interval, std::vector<KaloMeasurementValue>& values);
    // The values of the last sampling in set order (undefined before the first).
    const std::vector<KaloMeasurementValue>& GetValues() const { return m_values; }

private:
    std::vector<ThermoProbeMeasurementId> m_ids;
    std::vector<KaloMeasurementValue> m_values;
    ActionIO m_io;
    int m_active = 0;
};

// A set measuring the ids in order (a repeated id is measured once, at its first place).
CRefcountPtr<ActionMeasurementSet> CreateActionMeasurementSet(const std::vector<ThermoProbeMeasurementId>& ids);
} // namespace quarnet
