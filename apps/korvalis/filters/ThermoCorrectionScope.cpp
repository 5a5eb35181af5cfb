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
    m_restore.AddDouble(&m_thermo->m_emissivity);
    m_restore.AddDouble(&m_thermo->m_ambient);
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
