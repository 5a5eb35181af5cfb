/*
 * Keeps the installed state as one DWORD in the user's registry: Install creates the folder and
 * then writes 1, and AreNotationsInstalled reads that value back without looking at the folder.
 */
#include "ovlogic_desk/NotationsBriefcase.h"

#include "basalt/CallTrace.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Registry.h"

namespace quarnet
{
namespace
{
constexpr const char* kKey = "Software\\OvLogic";
}

BOOL CNotationsBriefcase::AreNotationsInstalled()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD value = 0, type = 0, size = sizeof(value);
    const LONG rc = RegQueryValueEx(key, "NotationsInstalled", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A missing value, another type or a stored 0 all read as not installed; a value longer than a
    // DWORD fails the query itself.
    return rc == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

BOOL CNotationsBriefcase::Install()
{
    TraceCall("CNotationsBriefcase::Install");
    // The folder comes first: when it cannot be created, the registry is not touched.
    if (m_folder.IsEmpty() || !win::CreateFolderTree(m_folder))
        return FALSE;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return FALSE;
    const DWORD one = 1;
    const LONG rc =
        RegSetValueEx(key, "NotationsInstalled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}
} // namespace quarnet
