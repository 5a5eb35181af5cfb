#pragma once
// Selects the library's temperature unit ("K", "C", "F") for a test and goes back to the default.

#include "kalo/core/TemperatureUnit.h"
#include "win/Registry.h"

#include <cstring>

namespace quarnet::test
{
class UnitScope
{
public:
    explicit UnitScope(const char* unit)
    {
        HKEY key = nullptr;
        RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Temperature", 0, nullptr, 0, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr);
        RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit), DWORD(std::strlen(unit) + 1));
        RegCloseKey(key);
        LoadTemperatureSettings();
    }
    ~UnitScope() { InitTemperatureUnits(); }
    UnitScope(const UnitScope&) = delete;
    UnitScope& operator=(const UnitScope&) = delete;
};
} // namespace quarnet::test
