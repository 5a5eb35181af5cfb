#pragma once
// The units of measurement values that automation and trends store: temperatures and their
// differences (stored in Kelvin, shown in the current temperature unit), raw values and their
// differences, plain numbers, percentages and milliseconds.

#include "win/String.h"

namespace quarnet
{
enum e_MeasurementUnit : int
{
    e_MeasurementUnitTemperature = 0,
    e_MeasurementUnitTemperatureDelta = 1,
    e_MeasurementUnitRaw = 2,
    e_MeasurementUnitRawDelta = 3,
    e_MeasurementUnitNumber = 4,
    e_MeasurementUnitPercent = 5,
    e_MeasurementUnitMilliseconds = 6,
    e_MeasurementUnitCount = 7
};

// The unit's stored name ("Temperature", "TemperatureDelta", ...); never translated, since
// settings keys are built from it. Empty outside 0..6.
CString ToString(e_MeasurementUnit unit);
// The unit of a stored name (exact); false, the output untouched, for any other text.
bool FromString(const CString& text, e_MeasurementUnit& unit);
// The value that stands for "no value" in every unit: the smallest positive double, which survives
// a round trip through text.
double ValueUndef(e_MeasurementUnit unit);
bool IsValueUndef(double value);
// The unit of a difference of two values of the unit: temperatures and raw values have their own
// difference units, the others are their own.
e_MeasurementUnit DeltaUnit(e_MeasurementUnit unit);
// A stored value shown in the current temperature unit, and back; units other than temperatures
// and their differences, and the undefined value, pass unchanged.
double StorageToDisplay(double value, e_MeasurementUnit unit);
double DisplayToStorage(double value, e_MeasurementUnit unit);
// What a displayed value of the unit is followed by: the current temperature unit's symbol for
// temperatures and their differences, "%" and "ms"; nothing for plain numbers and raw values.
CString DisplayUnitText(e_MeasurementUnit unit);
} // namespace quarnet
