#pragma once
// The text of a temperature difference: already in the display unit's degrees, so it takes no
// offset; its unit is the display unit's.

#include "win/String.h"

namespace quarnet
{
class CThermo;

CString T2SU_NC(const CThermo* thermo, double difference, int reserved, int withUnit);
} // namespace quarnet
