/*
 * Formats a difference just as T2SU formats a value, with no conversion.
 */
#include "kalo/core/TemperatureDifference.h"

#include "kalo/core/TemperatureUnit.h"

namespace quarnet
{
CString T2SU_NC(const CThermo* thermo, double difference, int reserved, int withUnit)
{
    return T2SU(thermo, difference, reserved, withUnit);
}
} // namespace quarnet
