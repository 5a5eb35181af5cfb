// The chain queries over the records the temperature-offset filters leave, and the main offset's
// reference pair.
#include "korvalis/filters/TempOffsetChain.h"

#include "kalo/core/TemperatureUnit.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/TempOffsetScripts.h"
#include "korvalis/probes/ObjectMeasurement.h"

namespace quarnet
{
bool AnaFilterList::GetIntensityOffset(double& measured, double& reference) const
{
    const auto* record =
        dynamic_cast<const FilterIntensityOffsetMetadata*>(GetMetadata(FilterIntensityOffsetMetadata::kKey));
    return record && record->Get(measured, reference);
}

// The id may be filled even when the result is false: a table calculator names its measurement but
// then has no pair to give. Callers must use id only after true.
bool AnaFilterList::GetReferencePair(FilterOutsideAccess& access, ObjectMeasurementKey& id, double& measured,
                                     double& reference) const
{
    // A pair the image's format cannot apply is no pair: nothing may claim that it corrected.
    if (!SupportsReferenceCorrection(access.GetThermo()))
        return false;
    // Only the filter found under the main offset's type id is asked, so calculators of other
    // filter types in the chain do not count here.
    TempOffsetCalculator* calculator = FindTempOffsetCalculator(FindByType(AnaFilterTempOffsetConst::kTypeId));
    return calculator && calculator->GetMeasurementId(id) && calculator->GetReferencePair(access, measured, reference);
}

double GetChainTempOffset(const AnaFilterList* chain)
{
    const auto* record =
        chain ? dynamic_cast<const FilterTempOffsetMetadata*>(chain->GetMetadata(FilterTempOffsetMetadata::kKey))
              : nullptr;
    return record ? record->GetValue() : 0.0;
}

// The chain's own pair wins; the parent chain is asked only when the chain is null or has none,
// and a successful call there overwrites whatever id the first attempt left.
double GetReferenceIntensityOffset(const AnaFilterList* chain, const AnaFilterList* parentChain,
                                   FilterOutsideAccess& access)
{
    ObjectMeasurementKey id;
    // Index 0 is the measured value and index 1 the reference; the conversion and the subtraction
    // below rely on that order.
    double temperatures[2] = {};
    const bool found = (chain && chain->GetReferencePair(access, id, temperatures[0], temperatures[1])) ||
                       (parentChain && parentChain->GetReferencePair(access, id, temperatures[0], temperatures[1]));
    if (!found)
        return 0.0;
    double intensities[2] = {};
    if (!access.TemperaturesToIntensities(id, temperatures, 2, intensities))
        return 0.0;
    return intensities[1] - intensities[0];
}

// A pair with a zero offset shows the pair alone, and a pair with a positive offset shows both,
// separated by a blank. Without a pair the offset is written even when it is 0, so a null chain
// still yields a zero offset as text.
CString FormatTemperatureOffset(const AnaFilterList* chain, const CThermo* thermo)
{
    CString text;
    double measured = 0.0;
    double reference = 0.0;
    if (chain && chain->GetIntensityOffset(measured, reference))
        text.Format("%s->%s", T2S(thermo, measured).GetString(), T2SU(thermo, reference, -1, 1).GetString());
    const double offset = GetChainTempOffset(chain);
    if (text.IsEmpty() || offset != 0.0)
    {
        CString part = T2SU(thermo, offset, -1, 1);
        if (offset > 0.0)
            part = "+" + part;
        if (!text.IsEmpty())
            text += " ";
        text += part;
    }
    return text;
}
} // namespace quarnet
