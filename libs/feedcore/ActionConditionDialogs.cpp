#include "feedcore/ActionConditionTypes.h"
#include "feedcore/DecoratedActionCondition.h"

namespace quarnet
{
int ActionConditionTemperature::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int ActionConditionDAQ::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int ActionConditionPTZ::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int ActionConditionTimePulse::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int ActionConditionCombo::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int ActionConditionImageHeader::EditUI(CWnd*, ThermoProbeSourceCatalog*, const ActionConstIO&, bool)
{
    return 0;
}

int DecoratedActionCondition::EditDecoratedUI(CWnd*)
{
    return 0;
}
} // namespace quarnet
