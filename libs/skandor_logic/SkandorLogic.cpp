/*
 * Keeps the COM module the program hands over at start and manages two per-user registry keys: a
 * bit mask of what is installed and the word processor's entry for the add-in. Both flag methods
 * work through a pair of helpers that open, use and close the key within one call, so no handle or
 * cached value outlives it. SkandorLogicInit has to run before GetSkandorModule, which gives null
 * until then.
 */
#include "skandor_logic/SkandorLogic.h"

#include "basalt/CallTrace.h"
#include "basalt/Utils.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Registry.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quarnet
{
namespace
{
CAtlModule* g_module = nullptr;
constexpr const char* kFlagsKey = "Software\\SkandorLogic";
// Where the word processor looks for the add-ins it loads for this user; the key's name is the
// add-in's ProgID.
constexpr const char* kWordAddinKey = "Software\\Microsoft\\Office\\Word\\Addins\\SkandorAddin.WordConnect";

DWORD ReadInstalledFlags()
{
    HKEY key = nullptr;
    // A key that does not exist yet reads as no flags set, not as an error.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kFlagsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0, type = 0, size = sizeof(value);
    const LONG rc = RegQueryValueEx(key, "InstalledFlags", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A value of another type, or one too long for a DWORD (the query then fails), also counts as
    // no flags.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

bool WriteInstalledFlags(DWORD flags)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kFlagsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc =
        RegSetValueEx(key, "InstalledFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof(flags));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace

void SkandorLogicInit(CAtlModule* module)
{
    if (module == nullptr)
        throw std::invalid_argument("the report logic needs the COM module of its program");
    g_module = module;
    TraceCall("SkandorLogicInit");
}

CAtlModule* GetSkandorModule()
{
    return g_module;
}

bool SkandorInstalledFlags::IsInstalled(DWORD flag)
{
    // All bits of the flag must be stored: with 1 stored, asking for 3 gives 1 & 3 = 1, which is
    // not 3. Zero is excluded because it would match any stored value.
    return (ReadInstalledFlags() & flag) == flag && flag != 0;
}

bool SkandorInstalledFlags::SetInstalled(DWORD flag, bool on)
{
    const DWORD flags = ReadInstalledFlags();
    // The other bits stay as read: with 5 stored, clearing 1 writes 5 & ~1 = 4.
    return WriteInstalledFlags(on ? (flags | flag) : (flags & ~flag));
}

void AddSkandorToWord()
{
    TraceCall("AddSkandorToWord");
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kWordAddinKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return;
    // The size of REG_SZ data includes the terminating zero: "Skandor Addin" has 13 characters and
    // is written as 14 bytes.
    const auto setText = [key](const char* name, const char* text)
    { RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1)); };
    setText("FriendlyName", "Skandor Addin");
    setText("Description", "Skandor Addin.");
    const DWORD loadAtStartup = 3;
    RegSetValueEx(key, "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&loadAtStartup),
                  sizeof(loadAtStartup));
    RegCloseKey(key);
}

void RemoveSkandorFromWord()
{
    TraceCall("RemoveSkandorFromWord");
    // Only the add-in's own key goes: the word processor's keys above it hold other add-ins too.
    RegDeleteKey(HKEY_CURRENT_USER, kWordAddinKey);
}

} // namespace quarnet
