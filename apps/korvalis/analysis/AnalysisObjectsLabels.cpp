#include "korvalis/analysis/AnalysisObjects.h"

#include <algorithm>

namespace quarnet
{
namespace
{
bool IsLabel(const AnaObject* object)
{
    return object && GetAnaObjectBaseType(object->GetType()) == e_Label;
}
} // namespace

std::vector<AnaObject*> AnalysisObjects::AddLabels(const std::vector<AnaObject*>& list)
{
    std::vector<AnaObject*> result;
    for (AnaObject* object : list)
    {
        if (!object || IsLabel(object))
            continue;
        result.push_back(object);
        for (AnaObject* linked : object->GetLinkedObjects())
            if (IsLabel(linked) && std::find(result.begin(), result.end(), linked) == result.end())
                result.push_back(linked);
    }
    return result;
}
} // namespace quarnet
