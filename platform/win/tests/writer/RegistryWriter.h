#pragma once

#include "win/Error.h"
#include "win/Registry.h"

#include <cstdio>

namespace quarnet::test
{
// Creates 20 numbered keys under keyName, each with a DWORD "i"; false at the first failure.
inline bool WriteNumberedKeys(const char* keyName)
{
    for (DWORD i = 0; i < 20; ++i)
    {
        HKEY key;
        char name[64];
        std::snprintf(name, sizeof name, "%s\\%u", keyName, i);
        if (RegCreateKey(HKEY_CURRENT_USER, name, &key) != ERROR_SUCCESS)
            return false;
        const LONG rc = RegSetValueEx(key, "i", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return false;
    }
    return true;
}
} // namespace quarnet::test
