/*
 * Puts overwritten thermogram values back, newest first.
 */
#include "kalo/core/ThermoRestorePoint.h"

namespace quarnet
{
void ThermoRestorePoint::Restore(CThermo& thermo) const
{
    // If 1.0 was saved and then 0.9, the field ends at 1.0.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
    {
        if (entry->member)
            entry->member->Restore(thermo);
        else if (entry->width == 8)
            *static_cast<double*>(entry->field) = entry->number;
        else if (entry->width == 4)
            *static_cast<int32_t*>(entry->field) = entry->integer;
    }
}
} // namespace quarnet
