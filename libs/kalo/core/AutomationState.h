#pragma once
// The automation state a live frame carries: whether it is a processing frame (one that passed
// the processing-rate sieve, on which automation and trends act). Automation fills in the rest of
// the state through derived classes.

#include "basalt/RefCount.h"

namespace quarnet
{
class CThermo;

class KaloAutomationState : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    int IsProcessingFrame() const { return m_processing; }
    void SetProcessingFrame(int processing) { m_processing = processing; }

private:
    int m_processing = 0;
};

// The state attached to the thermogram, or null (no thermogram, none attached).
KaloAutomationState* GetThermoAutomationState(const CThermo* thermo);
} // namespace quarnet
