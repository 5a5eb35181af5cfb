/*
 * Reads the automation state behind a thermogram's general counted pointer; a null thermogram, no
 * attached object and an object of another class all count as not processing.
 */
#include "kalo/core/AutomationState.h"

#include "kalo/core/Thermo.h"

namespace quarnet
{
KaloAutomationState* GetThermoAutomationState(const CThermo* thermo)
{
    if (!thermo || !thermo->m_automationState)
        return nullptr;
    return dynamic_cast<KaloAutomationState*>(static_cast<IRefCounterBase*>(thermo->m_automationState));
}

bool IsThermoProcessingFrame(const CThermo* thermo)
{
    const KaloAutomationState* state = GetThermoAutomationState(thermo);
    return state && state->IsProcessingFrame();
}
} // namespace quarnet
