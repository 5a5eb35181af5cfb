#pragma once
// The outside access of filter runs over probed document data (automation evaluates every live
// frame over such data): measurements come from a probed image made on first request over the
// data, the thermogram and the holder's temperature buffer, and kept for the life of the access.

#include "korvalis/filters/FilterOutsideAccess.h"

#include "basalt/RefCount.h"

namespace quarnet
{
class ProbedThermoDoc;
class ThermoDocProbedData;
class ThermoDocProbedDataHolder;

class FilterOutsideAccessProbedData : public FilterOutsideAccess
{
public:
    // With unavailable set every measurement is refused (conversions still work).
    FilterOutsideAccessProbedData(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbedDataHolder* holder,
                                  int unavailable);
    ~FilterOutsideAccessProbedData() override;

    CThermo* GetThermo() override;
    bool GetMeasurement(const ThermoProbeMeasurementId& id, double* value) override;
    bool TemperaturesToIntensities(const ThermoProbeMeasurementId& id, const double* temperatures, int count,
                                   double* intensities) override;

private:
    ThermoDocProbedData* m_data;
    CRefcountPtr<CThermo> m_thermo;
    CRefcountPtr<ThermoDocProbedDataHolder> m_holder;
    int m_unavailable;
    CRefcountPtr<ProbedThermoDoc> m_probed;
};
} // namespace quarnet
