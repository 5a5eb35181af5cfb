/*
 * The object's own filter list is searched first, and the given chain is asked only when that
 * yields no filter; null when neither has one.
 */
#include "korvalis/filters/EmissivityFilterLookup.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/filters/AnaFilterList.h"

namespace quarnet
{
AnaFilterEmissivity* FindEmissivityFilterInList(const AnaObject* object, const AnaFilterList* chain)
{
    if (object)
        if (const AnaFilterList* own = object->GetFilterList())
            if (AnaFilterEmissivity* filter = own->GetEmissivityFilterEx())
                return filter;
    return chain ? chain->GetEmissivityFilterEx() : nullptr;
}
} // namespace quarnet
