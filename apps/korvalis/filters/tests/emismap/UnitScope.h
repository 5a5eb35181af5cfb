#pragma once
// Selects the library's temperature unit ("K", "C", "F") for a test and goes back to the default.

#include "kalo/tests/TemperatureSettingsScope.h"

namespace quarnet::test
{
using UnitScope = TemperatureSettingsScope;
} // namespace quarnet::test
