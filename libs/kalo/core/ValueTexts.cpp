#include "kalo/core/ValueTexts.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"

namespace quarnet
{
CString EmissivityName(const CThermo* /*thermo*/, int shortName)
{
    if (shortName)
        return TranslateText("Emis.");
    return TranslateText("ID011", "Emissivity");
}

CString AmbientName(const CThermo* thermo)
{
    return AmbientPropName(thermo, 0);
}

CString Emissivity2S(double emissivity)
{
    CString text;
    text.Format("%.2f", emissivity);
    return text;
}
} // namespace quarnet
