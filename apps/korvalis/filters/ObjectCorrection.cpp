#include "korvalis/filters/ObjectCorrection.h"

#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/filters/DynamicEAByTemperature.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/filters/AnaFilterList.h"

#include <algorithm>

namespace quarnet
{
AnaFilterEmissivity* FindEmissivityFilter(const AnaObject* object)
{
    if (!object)
        return nullptr;
    if (AnaFilterEmissivity* own = object->GetFilterList()->GetEmissivityFilterEx())
        return own;
    AnaObjectOwner* owner = object->GetOwner();
    return owner ? dynamic_cast<AnaFilterEmissivity*>(owner->GetImageCorrection()) : nullptr;
}

bool GetEmissivityRange(const AnaFilterEmissivity* filter, const CThermo* thermo, double& minimum, double& maximum)
{
    if (!filter)
        return false;
    if (const CDynamicEmissivity* component = filter->GetDynamicEA() ? filter->GetDynamicEA()->GetComponent() : nullptr;
        component && !component->GetPoints().empty())
    {
        const auto [lo, hi] = std::minmax_element(
            component->GetPoints().begin(), component->GetPoints().end(),
            [](const auto& a, const auto& b) { return a.emissivity < b.emissivity; });
        minimum = lo->emissivity;
        maximum = hi->emissivity;
        return true;
    }
    double ambient = 0;
    filter->GetMeanEmissivityAndAmbient(minimum, ambient, thermo);
    maximum = minimum;
    return true;
}

bool GetAmbientRange(const AnaFilterEmissivity* filter, const CThermo* thermo, double& minimum, double& maximum)
{
    if (!filter)
        return false;
    double emissivity = 0;
    filter->GetMeanEmissivityAndAmbient(emissivity, minimum, thermo);
    maximum = minimum;
    return true;
}

CString FormatCorrectionRange(const CThermo* thermo, double minimum, double maximum, bool temperature)
{
    if (temperature)
        return T2S(thermo, minimum) + " - " + T2S(thermo, maximum);
    CString text;
    text.Format("%.2f - %.2f", minimum, maximum);
    return text;
}

std::vector<CString> GetExtraCorrectionParameterNames(const CCorrectParameterSet* /*set*/)
{
    return {};
}

bool GetExtraCorrectionParameterTexts(const CCorrectParameterSet* /*set*/, const CString& /*name*/,
                                      CString& /*caption*/, CString& /*shortCaption*/, CString& /*value*/)
{
    return false;
}
} // namespace quarnet
