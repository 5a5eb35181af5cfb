#include "korvalis/document/AnaToolObjectLabels.h"

namespace quarnet
{
AnaObject* CreateAutomaticLabel(AnaObject*)
{
    return nullptr;
}

void ReplaceAutomaticLabel(AnaObject*, AnaObject*) {}
} // namespace quarnet
