/*
 * Shifts, scales and averages colours channel by channel, computing in long long so that a large
 * delta or percentage cannot overflow before the clamp to a byte.
 */
#include "basalt/ColorUtils.h"

#include "afx/SysParams.h"

#include <algorithm>

namespace quarnet
{
namespace
{
BYTE Clamp(long long v)
{
    return static_cast<BYTE>(std::clamp<long long>(v, 0, 255));
}
} // namespace

COLORREF Brightness(COLORREF colour, int delta)
{
    return RGB(Clamp(static_cast<long long>(GetRValue(colour)) + delta),
               Clamp(static_cast<long long>(GetGValue(colour)) + delta),
               Clamp(static_cast<long long>(GetBValue(colour)) + delta));
}

COLORREF ChangeBrightness(COLORREF colour, int percent)
{
    // The division truncates toward zero: a channel of 5 at -50 per cent becomes 5 - 2 = 3.
    const auto scale = [percent](BYTE c) { return Clamp(c + static_cast<long long>(c) * percent / 100); };
    return RGB(scale(GetRValue(colour)), scale(GetGValue(colour)), scale(GetBValue(colour)));
}

COLORREF GetExSysColor(int index)
{
    if (index != 0)
        return 0;
    // Two channels sum to at most 510, so their half fits a byte without clamping.
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    return RGB((GetRValue(face) + GetRValue(shadow)) / 2, (GetGValue(face) + GetGValue(shadow)) / 2,
               (GetBValue(face) + GetBValue(shadow)) / 2);
}
} // namespace quarnet
