/*
 * Reads and writes strings and numbers in the application's registry profile. Each method opens
 * its key through OpenKey, does one operation and closes the key again, so no handle is kept
 * between calls. Reads open an existing section only, while writes create it when needed.
 */
#include "basalt/WinAppRegistry.h"

#include "afx/WinApp.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// The application's key, or its section (created for writing); null when there is none.
HKEY OpenKey(const CString& section, bool create)
{
    CWinApp* app = AfxGetApp();
    HKEY root = app ? app->GetAppRegistryKey() : nullptr;
    // With an empty section the root handle itself goes to the caller, who closes it like any
    // other.
    if (!root || section.IsEmpty())
        return root;
    HKEY key = nullptr;
    LONG result = create
                      ? RegCreateKeyEx(root, section.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                      : RegOpenKeyEx(root, section.GetString(), 0, KEY_READ, &key);
    // The section's handle stays valid without its parent, so the root is closed here whether or
    // not the open succeeded.
    RegCloseKey(root);
    return result == ERROR_SUCCESS ? key : nullptr;
}
} // namespace

CString WinAppRegistry::GetString(const CString& name, const CString& defaultValue) const
{
    HKEY key = OpenKey(m_section, false);
    if (!key)
        return defaultValue;
    CString value = defaultValue;
    DWORD type = 0, size = 0;
    // This first query fetches only type and size; a missing value or one that is not REG_SZ
    // leaves the default in place.
    if (RegQueryValueEx(key, name.GetString(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ)
    {
        std::string buffer(size + 1, '\0');
        if (RegQueryValueEx(key, name.GetString(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS)
        {
            // The stored size normally counts the terminating null, but data may also lack one, so
            // the text is cut at the first null within size bytes.
            buffer.resize(strnlen(buffer.data(), size));
            value = CString(buffer);
        }
    }
    RegCloseKey(key);
    return value;
}

bool WinAppRegistry::WriteString(const CString& name, const CString& value)
{
    HKEY key = OpenKey(m_section, true);
    if (!key)
        return false;
    // The length includes the terminating null, as REG_SZ data is expected to.
    const bool written =
        RegSetValueEx(key, name.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                      static_cast<DWORD>(value.GetLength() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

int WinAppRegistry::GetInt(const CString& name, int defaultValue) const
{
    HKEY key = OpenKey(m_section, false);
    if (!key)
        return defaultValue;
    DWORD value = 0, type = 0, size = sizeof(value);
    // Type and size must both match, so a value of another kind yields the default and not a
    // partly filled number.
    const bool read = RegQueryValueEx(key, name.GetString(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof(value);
    RegCloseKey(key);
    return read ? static_cast<int>(value) : defaultValue;
}

bool WinAppRegistry::WriteInt(const CString& name, int value)
{
    HKEY key = OpenKey(m_section, true);
    if (!key)
        return false;
    // Negative numbers survive the trip through the unsigned type: -1 is stored as 0xFFFFFFFF and
    // GetInt casts it back to -1.
    const DWORD number = static_cast<DWORD>(value);
    const bool written = RegSetValueEx(key, name.GetString(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                       sizeof(number)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}
} // namespace quarnet
