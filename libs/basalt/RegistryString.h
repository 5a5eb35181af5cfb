#pragma once
// Reading a text value of the registry for the settings code.

#include "win/Registry.h"
#include "win/String.h"

namespace quarnet
{

// Reads a REG_SZ or REG_EXPAND_SZ value (as stored, variables not expanded). Returns 0 on
// success; the registry's error when the value cannot be read; ERROR_INVALID_DATA (13) when it is
// of another type or its stored text does not end with a NUL. The text is changed only on success.
LONG QueryRegistryString(HKEY& key, const char* valueName, CString& value);

} // namespace quarnet
