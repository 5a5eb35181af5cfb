/*
 * Serves measurements and temperature conversions to filters that run over probed data. The first
 * measurement request that passes the checks builds the probed image, and later ones reuse it;
 * conversions go straight to the data.
 */
#include "korvalis/filters/FilterOutsideAccessProbedData.h"

#include "kalo/core/Thermo.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"

namespace quarnet
{
FilterOutsideAccessProbedData::FilterOutsideAccessProbedData(ThermoDocProbedData* data, CThermo* thermo,
                                                             ThermoDocProbeTempBuffer* buffer, int unavailable)
    : m_data(data), m_thermo(thermo), m_buffer(buffer), m_unavailable(unavailable)
{
}

FilterOutsideAccessProbedData::~FilterOutsideAccessProbedData() = default;

CThermo* FilterOutsideAccessProbedData::GetThermo()
{
    return m_thermo;
}

bool FilterOutsideAccessProbedData::GetMeasurement(const ObjectMeasurementKey& id, double* value)
{
    if (m_unavailable || !m_thermo || !m_buffer || !m_data)
        return false;
    if (!m_probed)
    {
        // An existing nested buffer is reused, so accesses over the same buffer share it.
        if (!m_buffer->nested)
            m_buffer->nested = new ThermoDocProbeTempBuffer;
        // Should this yield null, ReadProbedMeasurement returns false and the next request tries
        // again.
        m_probed = ProbedThermoDoc::Create(m_data, m_thermo, m_buffer->nested, kProbedImageOptions);
    }
    return ReadProbedMeasurement(m_thermo, m_probed, id, value);
}

bool FilterOutsideAccessProbedData::TemperaturesToIntensities(const ObjectMeasurementKey& id,
                                                              const double* temperatures, int count,
                                                              double* intensities)
{
    // Neither the unavailable flag nor the buffer matters here.
    return m_data && m_data->TemperaturesToIntensities(id, m_thermo, temperatures, count, intensities);
}
} // namespace quarnet
