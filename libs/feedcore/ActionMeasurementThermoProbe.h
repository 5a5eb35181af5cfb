#pragma once
// A named automation measurement of one measurement source (an analysis object's value, a
// metadata item, a condition state), optionally taken a time shift in the past. Conditions and
// outputs register the measurements they read; the set samples the unshifted ones on every
// evaluated frame, and shifted ones are read back from the measurement history.

#include "feedcore/ActionFunction.h"
#include "feedcore/ThermoProbeNames.h"

namespace quarnet
{
class ActionMeasurementThermoProbe : public ActionMeasurement
{
public:
    // timeShift: seconds in the past (negative counts as 0).
    ActionMeasurementThermoProbe(const CString& name, const ThermoProbeMeasurementId& id, double timeShift = 0);

    const ThermoProbeMeasurementId& GetId() const { return m_id; }
    double GetTimeShift() const { return m_timeShift; }
    // The history must reach at least this far back (seconds); a shorter time changes nothing.
    void IncreaseMaxPastMeasurementTime(double seconds);
    double GetMaxPastMeasurementTime() const override;
    // Measuring analysis objects needs the probed image.
    int GetTraits() const override;

private:
    ThermoProbeMeasurementId m_id;
    double m_timeShift;
    double m_maxPast;
};
} // namespace quarnet
