#pragma once
// Selects the display unit and precision the way the application does at start-up (through the
// registry) for a test's scope; the defaults (Celsius, precision 1) come back afterwards.

#include "kalo/core/TemperatureUnit.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <cstring>

namespace quarnet::test
{
class TemperatureSettingsScope
{
public:
    // unit "C", "F" or "K".
    explicit TemperatureSettingsScope(const char* unit, const char* precision = "1")
    {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
        {
            RegSetValueEx(key, "Unit", 0, REG_SZ, reinterpret_cast<const BYTE*>(unit),
                          static_cast<DWORD>(std::strlen(unit) + 1));
            RegSetValueEx(key, "Precision", 0, REG_SZ, reinterpret_cast<const BYTE*>(precision),
                          static_cast<DWORD>(std::strlen(precision) + 1));
            RegCloseKey(key);
        }
        LoadTemperatureSettings();
    }
    ~TemperatureSettingsScope()
    {
        RegDeleteKey(HKEY_CURRENT_USER, kKey);
        InitTemperatureUnits();
    }
    TemperatureSettingsScope(const TemperatureSettingsScope&) = delete;
    TemperatureSettingsScope& operator=(const TemperatureSettingsScope&) = delete;

private:
    static constexpr const char* kKey = "SOFTWARE\\Vantrel\\Common\\Temperature";
};
} // namespace quarnet::test
