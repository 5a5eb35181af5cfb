/*
 * Gathers measured records into a ThermoProbeTrend and streams the collecting parameters.
 * SetParameters passes the measurement set and timing to m_collector, which was given this object
 * at construction. SetFormat has to come before AddRecords, because records arriving without a
 * trend are dropped.
 */
#include "korvalis/probes/ThermoProbeTrendCollector.h"

#include "basalt/AppConfig.h"
#include "basalt/Stream.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeTrend.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <cmath>

namespace quarnet
{
void ThermoProbeTrendCollectorParameters::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("full_period");
    stream->WriteStr(ToString(fullPeriod));
    stream->BeginRecordOut("aggregate_time");
    stream->WriteDbl(aggregateTimeS);
}

int ThermoProbeTrendCollectorParameters::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "full_period")
    {
        e_ThermoProbeTrendPeriod period = fullPeriod;
        // Parsed into a local first, so fullPeriod changes only once Check has returned.
        stream->Check(FromString(stream->ReadStr(), period));
        fullPeriod = period;
    }
    else if (name == "aggregate_time")
    {
        const double seconds = stream->ReadDbl();
        // NaN or infinity leaves the old time in place, yet the record still counts as handled.
        if (std::isfinite(seconds))
            aggregateTimeS = seconds;
    }
    else
        return 0;
    return 1;
}

double GetTrendUpdateInterval()
{
    // The setting is in milliseconds and the result in seconds: the default 1000 gives 1.0.
    return AppConfig::GetDouble("RealtimeSupply", "TrendUpdateRateMs", 1000) / 1000.0;
}

ThermoProbeTrendCollector::ThermoProbeTrendCollector(ThermoDoc* document, ActionMeasurementSet* set,
                                                     const ThermoProbeTrendCollectorParameters& parameters,
                                                     ThermoDocProbedData* data)
    : m_parameters(parameters), m_collector(document, this, data)
{
    SetParameters(set, parameters);
}

ThermoProbeTrendCollector::~ThermoProbeTrendCollector() = default;

void ThermoProbeTrendCollector::SetParameters(ActionMeasurementSet* set,
                                              const ThermoProbeTrendCollectorParameters& parameters)
{
    m_parameters.fullPeriod = parameters.fullPeriod;
    m_parameters.aggregateTimeS = parameters.aggregateTimeS;
    // The interval is read again at each call, so a changed setting takes effect here.
    m_collector.SetMeasurementSet(set, m_parameters.aggregateTimeS, GetTrendUpdateInterval());
}

void ThermoProbeTrendCollector::SetFormat(const std::vector<KaloMeasurementValue>& format)
{
    // The previous trend, null at first, is passed to the new one's constructor before m_trend
    // lets go of it.
    m_trend = new ThermoProbeTrend(m_trend, format);
}

void ThermoProbeTrendCollector::AddRecords(const CString&, const ThermoProbeTrendDataBuffer& buffer, size_t first,
                                           size_t count)
{
    if (m_trend)
        m_trend->AddRecords(buffer, first, count);
}
} // namespace quarnet
