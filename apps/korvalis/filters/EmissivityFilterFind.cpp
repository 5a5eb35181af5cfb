// Which emissivity filter applies to an object or an image, and the texts of its ranges.
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"

#include <cmath>

namespace quarnet
{
namespace
{
AnaFilterEmissivity* OwnFilter(const AnaObject* object)
{
    if (!object)
        return nullptr;
    const AnaFilterList* own = object->GetFilterList();
    return own ? own->GetEmissivityFilterEx() : nullptr;
}

// Also null when the document's image correction is of a type other than an emissivity filter.
AnaFilterEmissivity* ImageCorrection(AnaObjectOwner* document)
{
    return document ? dynamic_cast<AnaFilterEmissivity*>(document->GetImageCorrection()) : nullptr;
}

// The text of one emissivity value.
CString Emissivity2S(double emissivity)
{
    CString text;
    text.Format("%.2f", emissivity);
    return text;
}

// One value when the range is narrower than 0.01, else both joined by a vertical bar.
template <class Format> CString RangeText(double minimum, double maximum, Format format)
{
    // 0.950 to 0.956 is shown as its mean, "0.95", while 0.80 to 0.95 becomes "0.80|0.95". The
    // same limit serves temperatures in FormatAmbientText.
    if (std::fabs(maximum - minimum) < 0.01)
        return format((minimum + maximum) / 2);
    CString text;
    // The strings returned by format live until the end of this statement, so the pointers stay
    // valid during the call.
    text.Format("%s|%s", format(minimum).GetString(), format(maximum).GetString());
    return text;
}
} // namespace

AnaFilterEmissivity* FindEmissivityFilterFor(const AnaObject* object, AnaObjectOwner* document)
{
    // There is no fallback here: an object without its own filter gives null, and the image
    // correction counts only when no object is passed. FindEmissivityFilterInDocument differs in
    // falling back to it.
    return object ? OwnFilter(object) : ImageCorrection(document);
}

AnaFilterEmissivity* FindEmissivityFilter(const AnaObject* object, AnaFilterEmissivity* fallback)
{
    // The object's own filter wins over the fallback, which may be null and is then returned as it
    // is.
    if (AnaFilterEmissivity* own = OwnFilter(object))
        return own;
    return fallback;
}

AnaFilterEmissivity* FindEmissivityFilterInList(const AnaObject* object, const AnaFilterList* chain)
{
    return FindEmissivityFilter(object, chain ? chain->GetEmissivityFilterEx() : nullptr);
}

AnaFilterEmissivity* FindEmissivityFilterInDocument(const AnaObject* object, AnaObjectOwner* document)
{
    return FindEmissivityFilter(object, ImageCorrection(document));
}

bool GetDynamicEAByMap(const AnaFilterEmissivity* filter, CRefcountPtr<CDynamicEAByMap>& map)
{
    // A null filter, or one whose dynamic source is something other than a map, gives false and
    // leaves the caller's pointer unchanged.
    auto* found = filter ? dynamic_cast<CDynamicEAByMap*>(filter->GetDynamicEA()) : nullptr;
    if (!found)
        return false;
    map = found;
    return true;
}

CString FormatEmissivityText(const AnaFilterEmissivity* filter, const CThermo* thermo)
{
    if (!filter)
        return CString();
    // Starting values for the range; if the filter leaves them as they are, the text reads "1.00".
    double minimum = 1;
    double maximum = 1;
    filter->GetEmissivityRange(minimum, maximum, thermo);
    return RangeText(minimum, maximum, [](double value) { return Emissivity2S(value); });
}

CString FormatAmbientText(const AnaFilterEmissivity* filter, const CThermo* thermo)
{
    if (!filter)
        return CString();
    double minimum = 0;
    double maximum = 0;
    filter->GetAmbientRange(minimum, maximum, thermo);
    return RangeText(minimum, maximum, [](double value) { return T2S(nullptr, value); });
}
} // namespace quarnet
