/*
 * Reads, writes and removes the registry entries of an installed program. Each registry function
 * opens its own key, works on one entry and closes the key, so the calls share no state. Removing
 * an entry that is already gone counts as success, so removal can be repeated; other registry
 * errors come back as FALSE.
 */
#include "basalt/Installation.h"

#include "basalt/CallTrace.h"
#include "win/Error.h"
#include "win/Module.h"
#include "win/Registry.h"

namespace quarnet
{
namespace
{
CString MarkerKey(const CString& company, const CString& product)
{
    return "Software\\" + company + "\\" + product;
}
CString ApplicationKey(const CString& company)
{
    return "Software\\" + company + "\\Applications";
}
} // namespace

BOOL IsInstallationFinished(const CString& company, const CString& product)
{
    HKEY key = nullptr;
    // Asks for no more than the right to read values, since writing to the machine hive usually
    // takes administrator rights.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MarkerKey(company, product), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD value = 0, type = 0, size = sizeof(value);
    const LONG rc =
        RegQueryValueEx(key, "InstallationFinished", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A missing value, one of another type and a stored 0 all count as not finished.
    return rc == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

BOOL SetInstallationFinished(const CString& company, const CString& product, BOOL finished)
{
    TraceCall(finished ? "SetInstallationFinished" : "ClearInstallationFinished");
    HKEY key = nullptr;
    if (!finished)
    {
        // Opens the key instead of creating it, so clearing a marker that was never set leaves no
        // empty key behind.
        const LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, MarkerKey(company, product), 0, KEY_SET_VALUE, &key);
        if (rc == ERROR_FILE_NOT_FOUND)
            return TRUE;
        if (rc != ERROR_SUCCESS)
            return FALSE;
        const LONG del = RegDeleteValue(key, "InstallationFinished");
        RegCloseKey(key);
        return del == ERROR_SUCCESS || del == ERROR_FILE_NOT_FOUND;
    }
    // RegCreateKeyEx opens the key if it exists and otherwise creates it along with missing parent
    // keys.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, MarkerKey(company, product), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    const DWORD one = 1;
    const LONG rc =
        RegSetValueEx(key, "InstallationFinished", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL RegisterApplication(const CString& company, const CString& product)
{
    TraceCall("RegisterApplication");
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, ApplicationKey(company) + "\\" + product, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    char path[4096] = {};
    GetModuleFileName(nullptr, path, sizeof(path));
    const CString text(path);
    // The size of REG_SZ data includes the ending null, hence the + 1: a path of 20 characters is
    // stored as 21 bytes.
    const LONG rc = RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                                  static_cast<DWORD>(text.GetLength() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL UnregisterApplication(const CString& company, const CString& product)
{
    TraceCall("UnregisterApplication");
    HKEY key = nullptr;
    // Opens the parent key, because RegDeleteKey takes the name of a subkey below an open key. It
    // removes the whole product key with its values, but fails if that key has subkeys.
    const LONG open = RegOpenKeyEx(HKEY_CURRENT_USER, ApplicationKey(company), 0, KEY_WRITE, &key);
    if (open == ERROR_FILE_NOT_FOUND)
        return TRUE;
    if (open != ERROR_SUCCESS)
        return FALSE;
    const LONG rc = RegDeleteKey(key, product);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

void AddApplicationToFirewall(const CString& programPath)
{
    // Leaves a trace entry and changes no firewall setting.
    TraceCall("AddApplicationToFirewall " + programPath);
}
} // namespace quarnet
