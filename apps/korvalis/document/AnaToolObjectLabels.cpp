/*
 * Null-tolerant calls by which the object tools get an automatic label for a new object and later
 * set it beside that object again.
 */
#include "korvalis/document/AnaToolObjectLabels.h"

#include "korvalis/analysis/AnaLabelObj.h"

namespace quarnet
{
AnaObject* CreateAutomaticLabel(AnaObject* object)
{
    return object ? CreateLabelIfEnabled(object) : nullptr;
}

void ReplaceAutomaticLabel(AnaObject* label, AnaObject* object)
{
    if (auto* placed = dynamic_cast<AnaLabelObj*>(label); placed && object)
        placed->Reanchor(object);
}
} // namespace quarnet
