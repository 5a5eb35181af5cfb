#pragma once
// The user's choice of temperature unit and precision, as the settings store it. Thermograms hold
// their values in the unit that was in force when the program started, so a new unit is stored
// for the next start; a new precision only changes how values are written and is in force at once.

#include "win/String.h"

namespace quarnet
{
class TemperatureUnitConverter
{
public:
    // Stores the unit (0 Kelvin, 1 Celsius, 2 Fahrenheit) and the precision (0..2, clamped) under
    // HKEY_CURRENT_USER "SOFTWARE\Vantrel\Common\Temperature" ("Unit", "Precision"); false for an
    // unknown unit or when they could not be written.
    static bool RememberSettings(int unit, int precision);
    // The unit the settings chose: the one stored by RememberSettings since the start, else the
    // one in force.
    static int GetSettingsUnit();

    // The sign of the unit in force, as temperature texts end: "°C", "°F" or "K" (translated).
    CString GetUnitString() const;
};

// The process's converter.
TemperatureUnitConverter& TempUnitConv();
} // namespace quarnet
