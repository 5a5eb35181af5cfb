/*
 * Gets a thermogram's display metadata by a run-time cast of its attached object, null if that
 * fails.
 */
#include "kalo/core/KaloMetadata.h"

#include "kalo/core/Thermo.h"

namespace quarnet
{
const IKaloMetadata* GetThermoMetadata(const CThermo* thermo)
{
    if (!thermo || !thermo->m_metadata)
        return nullptr;
    return dynamic_cast<const IKaloMetadata*>(thermo->m_metadata.operator IRefCounterBase*());
}
} // namespace quarnet
