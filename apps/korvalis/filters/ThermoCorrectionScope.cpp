#include "korvalis/filters/ThermoCorrectionScope.h"

#include "kalo/core/Thermo.h"
#include "korvalis/filters/AnaFilterList.h"

#include <cstdint>

namespace quarnet
{
ThermoCorrectionScope::ThermoCorrectionScope(CThermo* thermo, const AnaFilterEmissivity* parameters)
    : m_thermo(parameters ? thermo : nullptr)
{
    if (!m_thermo)
        return;
    // Every field the corrections may write is kept, so that it comes back exactly.
    for (double* field : {&m_thermo->m_ambient, &m_thermo->m_emissivity, &m_thermo->m_transmission,
                          &m_thermo->m_distance, &m_thermo->m_humidity, &m_thermo->m_atmosphere,
                          &m_thermo->m_dewPoint, &m_thermo->m_extOptTemperature, &m_thermo->m_extOptTransmission})
        m_restore.AddDouble(field);
    m_restore.AddInteger(&m_thermo->m_correctionMode);
    // The filter's whole parameter set (transmission, distance, atmosphere ... as well) where it
    // was made for this type of thermogram, then its emissivity and background.
    parameters->ApplyParameters(*m_thermo);
    parameters->UpdateTPO(*m_thermo);
}

ThermoCorrectionScope::~ThermoCorrectionScope()
{
    // Last overwritten first, so a field saved twice gets its oldest value.
    for (int i = m_restore.GetCount() - 1; i >= 0; --i)
    {
        const ThermoRestorePoint::Entry& entry = m_restore.GetEntry(i);
        if (entry.width == 8)
            *static_cast<double*>(entry.field) = entry.number;
        else
            *static_cast<int32_t*>(entry.field) = entry.integer;
    }
}
} // namespace quarnet
