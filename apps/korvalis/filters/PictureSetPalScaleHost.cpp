/*
 * Combines the thermograms of several pictures into one unit and one value range for a shared
 * palette scale, and stores its custom range. The thermograms are asked for anew on each call, so
 * no result is cached.
 */
#include "korvalis/filters/PictureSetPalScaleHost.h"

#include "kalo/core/Thermo.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>

namespace quarnet
{
CString PictureSetPalScaleHost::GetUnitText()
{
    const std::vector<CThermo*> thermos = GetThermos();
    return thermos.empty() ? CurrentTemperatureUnit().GetSymbol(0) : ValueUnit(thermos.front());
}

int PictureSetPalScaleHost::GetRange(int type, double& min, double& max)
{
    // An inverted range stands for no range; it stays so when no thermogram supplies one.
    min = 0.0;
    max = -1.0;
    bool any = false;
    for (CThermo* thermo : GetThermos())
    {
        double lo = 0.0, hi = -1.0;
        if (!thermo->GetRange(type, lo, hi))
            continue;
        // Ranges 1 to 5 and 3 to 9 join to 1 to 9.
        min = any ? std::min(min, lo) : lo;
        max = any ? std::max(max, hi) : hi;
        any = true;
    }
    return max > min ? 1 : 0;
}

void PictureSetPalScaleHost::SetCustomRange(double min, double max)
{
    m_customMin = min;
    m_customMax = max;
}

int PictureSetPalScaleHost::GetCustomRange(double& min, double& max)
{
    min = m_customMin;
    max = m_customMax;
    // The limits are handed out even when the result is 0, as with the initial 0 and -1.
    return max > min ? 1 : 0;
}

void PictureSetPalScaleHost::NotifyChanged(const void* sender) const
{
    if (m_owner)
        m_owner->OnHostChanged(sender);
}
} // namespace quarnet
