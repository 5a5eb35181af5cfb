/*
 * Chooses translated captions for a thermogram's values and formats emissivities as text.
 */
#include "kalo/core/ValueTexts.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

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

CString ValueName(const CThermo* thermo, int shortName)
{
    // m_valueKind counts only while its presence flag is set; a null thermogram or a missing flag
    // reads as temperature.
    const int kind =
        thermo && (thermo->m_presence & CThermo::pfValueKind) != 0 ? thermo->m_valueKind : CThermo::vkTemperature;
    if (kind == CThermo::vkEmissivity)
        return EmissivityName(thermo, shortName);
    if (kind == CThermo::vkPlainValue)
        return TranslateText("Value");
    return shortName ? TranslateText("Temp.") : TranslateText("ID008", "Temperature");
}

CString Emissivity2S(double emissivity)
{
    CString text;
    // Rounds to two decimals, so 0.956 shows as 0.96.
    text.Format("%.2f", emissivity);
    return text;
}
} // namespace quarnet
