// The offset dialog as the temperature-offset class infos run it.
#include "korvalis/filters/AnaFilterTempOffset.h"

namespace quarnet
{
bool AnaFilterTempOffset::ClassInfo::RunOffsetDialog(CWnd*, const CPoint*, bool, FilterOutsideAccess*,
                                                     FilterTempOffsetParams&) const
{
    return false;
}
} // namespace quarnet
