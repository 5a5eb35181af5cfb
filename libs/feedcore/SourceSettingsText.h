#pragma once
// A source's settings map as one stored text and back. The text is "key=value" entries joined by
// ';', where '\' escapes a '\', '=' or ';' inside a key or value, so any key and value read back
// as written.

#include "feedcore/ThermoImageSource.h"

namespace quarnet
{
CString WriteToString(const ThermoSourceSettings& settings);
// False, the map untouched, for a text that is not of that form (an entry without '=', a
// dangling '\', a key given twice). The text's origin (the name of the settings section it was
// stored in) is named in the error text, which error receives when given.
bool ReadFromString(const CString& text, ThermoSourceSettings& settings, const CString& origin,
                    CString* error = nullptr);
} // namespace quarnet
