/*
 * Picks the kind of per-pixel emissivity object that fits a record key, and finds the one in use
 * in a filter chain.
 */
#include "korvalis/filters/DynamicEA.h"

#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/DynamicEAByTemperature.h"

namespace quarnet
{
bool CreateDynamicEA(const CString& key, CRefcountPtr<IDynamicEA>& result)
{
    // Both map keys give the same class, so one object can take "emap" and "bmap" in turn.
    if (key == CDynamicEAByMap::kEmissivityKey || key == CDynamicEAByMap::kBackgroundKey)
        result = new CDynamicEAByMap();
    else if (key == CDynamicEmissivity(1).GetPersistenceId())
        result = new CDynamicEAByTemperature();
    return result != nullptr;
}

IDynamicEA* FindDynamicEA(const AnaFilterList* chain)
{
    const AnaFilterEmissivity* filter = chain ? chain->GetEmissivityFilterEx() : nullptr;
    return filter ? filter->GetDynamicEA() : nullptr;
}
} // namespace quarnet
