/*
 * Translates measurement units to and from their stored names, and values between storage and
 * display. One table indexed by the enum serves both directions of the name lookup. Temperature
 * conversions ask for the current unit at each call, so results follow a change of the display
 * unit.
 */
#include "kalo/core/MeasurementUnit.h"

#include "kalo/core/TemperatureUnit.h"

#include <array>
#include <limits>

namespace quarnet
{
namespace
{
// The order must follow the enum values. A new unit needs its name here too: a list that is too
// short still compiles and leaves null pointers at the end.
constexpr std::array<const char*, e_MeasurementUnitCount> kNames = {
    "Temperature", "TemperatureDelta", "Raw", "RawDelta", "Number", "Percent", "Milliseconds"};
} // namespace

CString ToString(e_MeasurementUnit unit)
{
    if (unit < 0 || unit >= e_MeasurementUnitCount)
        return CString();
    return kNames[unit];
}

bool FromString(const CString& text, e_MeasurementUnit& unit)
{
    for (int i = 0; i < e_MeasurementUnitCount; ++i)
        if (text == kNames[i])
        {
            unit = static_cast<e_MeasurementUnit>(i);
            return true;
        }
    return false;
}

double ValueUndef(e_MeasurementUnit /*unit*/)
{
    return std::numeric_limits<double>::denorm_min();
}

// An exact comparison, so 0 and NaN do not count as undefined.
bool IsValueUndef(double value)
{
    return value == std::numeric_limits<double>::denorm_min();
}

e_MeasurementUnit DeltaUnit(e_MeasurementUnit unit)
{
    switch (unit)
    {
    case e_MeasurementUnitTemperature:
        return e_MeasurementUnitTemperatureDelta;
    case e_MeasurementUnitRaw:
        return e_MeasurementUnitRawDelta;
    default:
        return unit;
    }
}

double StorageToDisplay(double value, e_MeasurementUnit unit)
{
    if (IsValueUndef(value))
        return value;
    // Absolute temperatures and differences need separate conversions: 283.15 K shows as 10 °C or
    // 50 °F, but a difference of 10 K shows as 10 °C or 18 °F.
    if (unit == e_MeasurementUnitTemperature)
        return CurrentTemperatureUnit().FromKelvin(&value);
    if (unit == e_MeasurementUnitTemperatureDelta)
        return CurrentTemperatureUnit().DeltaFromKelvin(&value);
    return value;
}

double DisplayToStorage(double value, e_MeasurementUnit unit)
{
    // The marker has to pass before any conversion; once shifted or scaled it would look like an
    // ordinary value.
    if (IsValueUndef(value))
        return value;
    if (unit == e_MeasurementUnitTemperature)
        return CurrentTemperatureUnit().ToKelvin(&value);
    if (unit == e_MeasurementUnitTemperatureDelta)
        return CurrentTemperatureUnit().DeltaToKelvin(&value);
    return value;
}
CString DisplayUnitText(e_MeasurementUnit unit)
{
    switch (unit)
    {
    case e_MeasurementUnitTemperature:
    case e_MeasurementUnitTemperatureDelta:
        return CurrentTemperatureUnit().GetSymbol(0);
    case e_MeasurementUnitPercent:
        return "%";
    case e_MeasurementUnitMilliseconds:
        return "ms";
    default:
        return CString();
    }
}
} // namespace quarnet
