/*
 * Wraps a registry key handle and adds helpers that read a key's default value and delete a whole
 * subtree. A RegKey holds one handle at a time: opening or creating closes the previous one first.
 * Reads give an empty optional on failure, while changes return the Windows error code. DeleteTree
 * builds on Open and SubKeys and calls itself for each child.
 */
#include "com/detail/RegKey.h"

#include "win/Error.h"

namespace quarnet::com::detail
{
LONG RegKey::Open(HKEY parent, const CString& path, REGSAM access)
{
    Close();
    return RegOpenKeyEx(parent, path, 0, access, &m_key);
}

LONG RegKey::Create(HKEY parent, const CString& path)
{
    Close();
    DWORD disposition = 0;
    return RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_key,
                          &disposition);
}

void RegKey::Close()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

std::optional<CString> RegKey::QueryString(const CString& name) const
{
    if (m_key == nullptr)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    // The first call gets only the type and size, the second the data. REG_EXPAND_SZ text is
    // returned with its variables unexpanded.
    if (RegQueryValueEx(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueEx(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    // The stored size usually counts the terminator: "abc" arrives as 4 bytes and is cut to 3.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return CString(data);
}

LONG RegKey::SetString(const CString& name, const CString& value)
{
    return RegSetValueEx(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                         static_cast<DWORD>(value.GetLength() + 1));
}

std::vector<CString> RegKey::SubKeys() const
{
    std::vector<CString> names;
    for (DWORD i = 0;; ++i)
    {
        char name[1024];
        // Set anew each round, because the call replaces it with the length of the name.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(m_key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, static_cast<int>(size));
    }
    return names;
}

bool RegKey::HasSubKeys() const
{
    DWORD subKeys = 0;
    if (RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subKeys > 0;
}

std::optional<CString> ReadDefault(HKEY root, const CString& path)
{
    RegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return std::nullopt;
    return key.QueryString("");
}

LONG DeleteTree(HKEY root, const CString& path)
{
    RegKey key;
    LONG error = key.Open(root, path, KEY_ALL_ACCESS);
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    // RegDeleteKey refuses a key with subkeys, so children go first. Their names are collected
    // beforehand, since deleting during enumeration would shift the indexes.
    for (const CString& child : key.SubKeys())
    {
        error = DeleteTree(key.Handle(), child);
        if (error != ERROR_SUCCESS)
            return error;
    }
    key.Close();
    return RegDeleteKey(root, path);
}
} // namespace quarnet::com::detail
