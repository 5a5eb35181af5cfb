#pragma once
// Captions of the correction values a thermogram carries, as tables and labels show them.

#include "win/String.h"

namespace quarnet
{
class CThermo;

// "Emissivity", or its short form.
CString EmissivityName(const CThermo* thermo, int shortName);
// The long caption of the ambient temperature (a reflected temperature for image type 19).
CString AmbientName(const CThermo* thermo);
// What the thermogram's pixel values are, as a column title names them: "Temperature" (short
// "Temp."), the emissivity name for emissivity images, "Value" for plain values.
CString ValueName(const CThermo* thermo, int shortName);
// An emissivity as text: two decimals, "." as the separator.
CString Emissivity2S(double emissivity);
} // namespace quarnet
