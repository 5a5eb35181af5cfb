/*
 * Treats the user as an administrator when the machine hive's Software key opens, or is created,
 * for writing.
 */
#include "win/Admin.h"

#include "win/Error.h"
#include "win/Registry.h"

BOOL IsUserAnAdmin()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(key);
    return TRUE;
}
