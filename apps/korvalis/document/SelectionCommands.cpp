#include "korvalis/document/SelectionCommands.h"

namespace quarnet
{
bool HandleSelectionCommand(SelectionCommandContext&, UINT, int, void*)
{
    return false;
}

void ShowSelectionContextMenu(SelectionCommandContext&, CPoint) {}

AnaObject* CreateObjectLabel(ThermoDoc*, ThermoView*, AnaObject*, bool)
{
    return nullptr;
}

std::vector<AnaObject*> CollectDeleteList(const AnalysisObjects&, UINT)
{
    return {};
}
} // namespace quarnet
