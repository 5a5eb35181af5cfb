/*
 * Converts correction modes and range types to and from their fixed names by position in two
 * tables, and picks a round step for dividing a scale. The functions share no changing state, so
 * they can be called in any order.
 */
#include "kalo/core/DisplayRange.h"

#include <cmath>
#include <cstdlib>

namespace quarnet
{

namespace
{
// The position in each table is the number itself, so the entries have to stay in the order of the
// mode numbers and of e_RangeType.
const char* const kCorrectionModes[] = {"off", "transmission", "humdist"};
const char* const kRangeTypes[] = {"range_preset", "range_auto", "range_full", "range_custom"};
} // namespace

CString CorrectionModeToString(int mode)
{
    if (mode < 0 || mode > 2)
        return CString();
    return CString(kCorrectionModes[mode]);
}

bool CorrectionModeFromString(const CString& name, int& mode)
{
    for (int i = 0; i < 3; ++i)
        if (name == kCorrectionModes[i])
        {
            mode = i;
            return true;
        }
    return false;
}

CString RangeTypeToString(int type)
{
    return CString(kRangeTypes[(type >= 1 && type <= 3) ? type : 0]);
}

e_RangeType RangeTypeFromString(const CString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == kRangeTypes[i])
            return static_cast<e_RangeType>(i);
    return range_preset;
}

double NiceScaleStep(double span, int count)
{
    const double x = std::fabs(span);
    double best = 1;
    double bestDistance = std::fabs(std::ceil(x) - count);
    // No span or no divisions leave nothing to choose (and log10 of 0 has no power of ten).
    if (!(x > 0) || count <= 0 || !std::isfinite(x))
        return best;
    for (const double m : {1.0, 2.0, 5.0})
    {
        // Rounding the logarithm picks the power of ten that brings this multiple closest to span
        // / count. For span 37 and count 10 the candidates are 10 (4 divisions), 2 (19) and 5 (8),
        // so 5 wins.
        const double step = m * std::pow(10.0, std::floor(std::log10(x / count / m) + 0.5));
        const double distance = std::fabs(std::ceil(x / step) - count);
        if (distance < bestDistance)
        {
            best = step;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace quarnet
