#pragma once
// Where conditions and outputs read measurement values during automation: the current values of
// the frame being evaluated, and past values from the automation's measurement history for
// measurements taken with a time shift.

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class KaloAutomationCache;

class ThermoProbeValueSource
{
public:
    virtual ~ThermoProbeValueSource() = default;
    // The value of the measurement (its stored text, "area A1 :max") taken timeShift seconds before
    // the current frame (0: the current value), with the time (OLE date, UTC) of the frame it came
    // from; false when there is none. unit is the measurement's unit (e_MeasurementUnit): the value
    // is answered in its stored form, Kelvin for temperatures, as thresholds and ranges are kept.
    virtual bool GetValue(const CString& measurement, int unit, double timeShift, double& value, double& time) = 0;
};

// A source that never has a value (evaluation outside live frames).
class EmptyThermoProbeValueSource : public ThermoProbeValueSource
{
public:
    bool GetValue(const CString&, int, double, double&, double&) override { return false; }
};

// The values of the frame under evaluation, and past values from the automation cache.
class KaloMeasurementWithCacheThermoProbeValueSource : public ThermoProbeValueSource
{
public:
    // The cache may be null: then only current values are known.
    explicit KaloMeasurementWithCacheThermoProbeValueSource(KaloAutomationCache* cache);
    ~KaloMeasurementWithCacheThermoProbeValueSource() override;

    // The frame being evaluated: its time (OLE date, UTC), whether it is flagged (bit 14 of its flag
    // word, 0 or 1) and its measured values (copied) as the probes give them: temperatures in the
    // unit the picture is shown in, as trends and the frame's history keep them.
    void SetActualValues(double time, int flagged, const std::vector<KaloMeasurementValue>& values);
    double GetActualTime() const { return m_time; }
    int GetActualFlag() const { return m_flagged; }

    bool GetValue(const CString& measurement, int unit, double timeShift, double& value, double& time) override;

private:
    CRefcountPtr<KaloAutomationCache> m_cache;
    double m_time = 0;
    int m_flagged = 0;
    std::vector<KaloMeasurementValue> m_values;
};
} // namespace quarnet
