/*
 * Keeps thermogram values in a form that survives a change of the display unit, and gives the
 * limits and decimals for each kind of value. T2Stored turns a temperature into kelvin and
 * Stored2T turns it back: 25 saved under Celsius is held as 298.15 and reads as 77 under
 * Fahrenheit. Other kinds pass through unconverted.
 */
#include "kalo/core/ValueWithUnit.h"

#include "basalt/Stream.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// A null thermogram or an absent presence flag counts as temperature, and every function below
// that takes a thermogram relies on this.
int ValueKind(const CThermo* thermo)
{
    if (thermo && (thermo->m_presence & CThermo::pfValueKind) != 0)
        return thermo->m_valueKind;
    return CThermo::vkTemperature;
}
} // namespace

void ValueWithUnit::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    stream->BeginRecordOut("value");
    stream->WriteDbl(m_value);
    stream->BeginRecordOut("unit");
    stream->WriteStr(m_unit.GetString());
    stream->EndCompositeOut();
}

ValueWithUnit ValueWithUnit::Load(IIStream* stream)
{
    ValueWithUnit read;
    bool haveValue = false;
    stream->BeginCompositeIn();
    CString name;
    // Records are matched by name, so their order is free and unknown ones are skipped.
    while (stream->BeginRecordIn(name))
    {
        if (name == "value")
        {
            read.m_value = stream->ReadDbl();
            haveValue = true;
        }
        else if (name == "unit")
            read.m_unit = stream->ReadStr();
        else
            stream->SkipRecord();
    }
    // The value is required and must be finite; a missing unit is accepted.
    stream->Check(haveValue && std::isfinite(read.m_value));
    return read;
}

ValueWithUnit T2Stored(const CThermo* thermo, double value)
{
    if (ValueKind(thermo) == CThermo::vkTemperature)
        return ValueWithUnit(CurrentUnitToKelvin(value), StoredTemperatureUnit());
    return ValueWithUnit(value, ValueUnit(thermo));
}

double Stored2T(const CThermo* thermo, const ValueWithUnit& stored)
{
    // Both the kind and the unit must match, otherwise the stored number comes back unchanged.
    if (ValueKind(thermo) == CThermo::vkTemperature && stored.GetUnit() == StoredTemperatureUnit())
        return KelvinToCurrentUnit(stored.GetValue());
    return stored.GetValue();
}

double ValueMin(const CThermo* thermo)
{
    switch (ValueKind(thermo))
    {
    case CThermo::vkTemperature:
        // Absolute zero in the display unit, -273.15 under Celsius.
        return KelvinToCurrentUnit(0.0);
    case CThermo::vkEmissivity:
        return 0.0;
    default:
        return -1e9;
    }
}

double ValueMax(const CThermo* thermo)
{
    switch (ValueKind(thermo))
    {
    case CThermo::vkTemperature:
        return KelvinToCurrentUnit(10000.0);
    case CThermo::vkEmissivity:
        return 1.0;
    default:
        return 1e9;
    }
}

int ValuePrecision(const CThermo* thermo)
{
    switch (ValueKind(thermo))
    {
    case CThermo::vkTemperature:
        return TemperaturePrecision();
    case CThermo::vkEmissivity:
        return 3;
    default:
        return 2;
    }
}
} // namespace quarnet
