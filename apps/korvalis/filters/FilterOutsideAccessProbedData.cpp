#include "korvalis/filters/FilterOutsideAccessProbedData.h"

#include "kalo/core/Thermo.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"

namespace quarnet
{
FilterOutsideAccessProbedData::FilterOutsideAccessProbedData(ThermoDocProbedData* data, CThermo* thermo,
                                                             ThermoDocProbedDataHolder* holder, int unavailable)
    : m_data(data), m_thermo(thermo), m_holder(holder), m_unavailable(unavailable)
{
}

FilterOutsideAccessProbedData::~FilterOutsideAccessProbedData() = default;

CThermo* FilterOutsideAccessProbedData::GetThermo()
{
    return m_thermo;
}

bool FilterOutsideAccessProbedData::GetMeasurement(const ThermoProbeMeasurementId& id, double* value)
{
    if (m_unavailable || !m_thermo || !m_holder)
        return false;
    if (!m_probed)
    {
        if (!m_holder->tempBuffer)
            m_holder->tempBuffer = new ThermoDocProbeTempBuffer;
        ProbedThermoDoc::Create(m_probed, m_data, m_thermo, m_holder->tempBuffer, kProbedImageOptions);
    }
    return ReadProbedMeasurement(m_thermo, m_probed, id, value);
}

bool FilterOutsideAccessProbedData::TemperaturesToIntensities(const ThermoProbeMeasurementId& id,
                                                              const double* temperatures, int count,
                                                              double* intensities)
{
    return m_data && m_data->TemperaturesToIntensities(id, m_thermo, temperatures, count, intensities);
}
} // namespace quarnet
