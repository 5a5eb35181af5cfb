#pragma once
// The in-memory destination of a trend collector, for a live trend window: it keeps the collected
// records as a trend that the window shows. Its parameters (the length of trend the window shows
// whole and the aggregate time) are stored with the window.

#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "korvalis/probes/ThermoProbeTrendCollectorImpl.h"

namespace quarnet
{
class ThermoProbeTrend;

class ThermoProbeTrendCollectorParameters : public PlainPersist
{
public:
    void SaveImpl(IOStream* stream) const override;
    // A period name that names no period fails the read.
    int LoadImpl(IIStream* stream, const CString& name) override;

    e_ThermoProbeTrendPeriod fullPeriod = e_ThermoProbeTrendPeriod1Hour;
    double aggregateTimeS = 0.001;
};

// The pace at which a live trend takes new records: "RealtimeSupply"/"TrendUpdateRateMs" (1000),
// in seconds.
double GetTrendUpdateInterval();

class ThermoProbeTrendCollector : public ThermoProbeTrendCollectorDestination
{
public:
    ThermoProbeTrendCollector(ThermoDoc* document, ActionMeasurementSet* set,
                              const ThermoProbeTrendCollectorParameters& parameters,
                              ThermoDocProbedData* data = nullptr);
    ~ThermoProbeTrendCollector() override;
    ThermoProbeTrendCollector(const ThermoProbeTrendCollector&) = delete;
    ThermoProbeTrendCollector& operator=(const ThermoProbeTrendCollector&) = delete;

    // Delivers what is pending in the old format, then samples the set with the parameters'
    // aggregate time at the live trend's pace.
    void SetParameters(ActionMeasurementSet* set, const ThermoProbeTrendCollectorParameters& parameters);
    void FlushAll() { m_collector.FlushAll(); }
    // Null until a format arrived.
    ThermoProbeTrend* GetTrend() const { return m_trend; }
    const ThermoProbeTrendCollectorParameters& GetParameters() const { return m_parameters; }
    ThermoProbeTrendCollectorImpl& GetCollector() { return m_collector; }

    // A new format carries the kept records over to a new trend, measurement by measurement.
    void SetFormat(const std::vector<KaloMeasurementValue>& format) override;
    void AddRecords(const CString& sourceName, const ThermoProbeTrendDataBuffer& buffer, size_t first,
                    size_t count) override;
    void OnFrame(const PresentedFrameInfo&, int) override {}

private:
    CRefcountPtr<ThermoProbeTrend> m_trend;
    ThermoProbeTrendCollectorParameters m_parameters;
    ThermoProbeTrendCollectorImpl m_collector;
};
} // namespace quarnet
