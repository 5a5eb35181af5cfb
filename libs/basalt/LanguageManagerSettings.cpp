/*
 * Keeps one text in the registry through a shared object that caches nothing: Load and Save each
 * open the key, make one access and close it again. Load turns a failed, mistyped or malformed
 * read into an empty text, while Save answers false on failure.
 */
#include "basalt/LanguageManagerSettings.h"

#include "win/CodePage.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <string_view>
#include <vector>

namespace quarnet
{
namespace
{
constexpr const char* kKey = "SOFTWARE\\Vantrel\\Common\\Languages";
// A language name is a folder name; anything longer is not one of ours.
constexpr DWORD kMaxName = 256;
} // namespace

CLanguageManagerSettings& CLanguageManagerSettings::instance()
{
    static CLanguageManagerSettings settings;
    return settings;
}

CString CLanguageManagerSettings::Load() const
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    std::vector<char> buffer(kMaxName + 1, '\0');
    DWORD type = 0;
    // The size given is 256 while the buffer has 257 zeroed bytes, so a value stored without its
    // terminator still ends in a zero.
    DWORD size = kMaxName;
    const LONG read = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return CString();
    const std::string_view name(buffer.data());
    if (!win::IsValidUtf8(name))
        return CString();
    return CString(buffer.data());
}

bool CLanguageManagerSettings::Save(const CString& name)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The count takes in the terminator: a 7-character name is written as 8 bytes.
    const LONG written = RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.GetString()),
                                       static_cast<DWORD>(name.GetLength() + 1));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}
} // namespace quarnet
