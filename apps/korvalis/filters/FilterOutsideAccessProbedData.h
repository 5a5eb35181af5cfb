#pragma once
// The outside access of filter runs over probed document data (automation evaluates every live
// frame over such data): measurements come from a probed image made on first request over the
// data, the thermogram and the buffer's nested temperature buffer (made on first use, so that the
// measurement does not overwrite the temperatures the filters are running on), kept for the life
// of the access. Filters running on that image get no measurement access of their own.

#include "korvalis/filters/FilterOutsideAccess.h"

#include "basalt/RefCount.h"

namespace quarnet
{
class ProbedThermoDoc;
class ThermoDocProbedData;
class ThermoDocProbeTempBuffer;

class FilterOutsideAccessProbedData : public FilterOutsideAccess
{
public:
    // With unavailable set every measurement is refused (conversions still work). The data and
    // the buffer must outlive the access.
    FilterOutsideAccessProbedData(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbeTempBuffer* buffer,
                                  int unavailable);
    ~FilterOutsideAccessProbedData() override;

    CThermo* GetThermo() override;
    bool GetMeasurement(const ObjectMeasurementKey& id, double* value) override;
    bool TemperaturesToIntensities(const ObjectMeasurementKey& id, const double* temperatures, int count,
                                   double* intensities) override;

private:
    ThermoDocProbedData* m_data;
    CThermo* m_thermo;
    ThermoDocProbeTempBuffer* m_buffer;
    int m_unavailable;
    CRefcountPtr<ProbedThermoDoc> m_probed;
};
} // namespace quarnet
