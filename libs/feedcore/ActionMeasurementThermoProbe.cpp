#include "feedcore/ActionMeasurementThermoProbe.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
double NonNegative(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}
} // namespace

ActionMeasurementThermoProbe::ActionMeasurementThermoProbe(const CString& name, const ThermoProbeMeasurementId& id,
                                                           double timeShift)
    : ActionMeasurement(name), m_id(id), m_timeShift(NonNegative(timeShift)), m_maxPast(m_timeShift)
{
}

void ActionMeasurementThermoProbe::IncreaseMaxPastMeasurementTime(double seconds)
{
    m_maxPast = std::max(m_maxPast, NonNegative(seconds));
}

double ActionMeasurementThermoProbe::GetMaxPastMeasurementTime() const
{
    return m_maxPast;
}

int ActionMeasurementThermoProbe::GetTraits() const
{
    // Metadata and condition states come with the frame; every other source is an analysis object
    // (or a group of them) measured on the probed image.
    e_ThermoProbeType kind{};
    const int space = m_id.source.Find(' ');
    const CString word = space < 0 ? m_id.source : m_id.source.Left(space);
    if (FromInternalName(word, kind) && (kind == e_ThermoProbeTypeMetadata || kind == e_ThermoProbeTypeCondition))
        return 0;
    return e_ActionTraitAnalysisObjects;
}
} // namespace quarnet
