#pragma once
// A small owner of registry key handles for this layer's own use.

#include "win/Registry.h"
#include "win/String.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnet::com::detail
{
class RegKey
{
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }

    LONG Open(HKEY parent, const CString& path, REGSAM access = KEY_READ);
    LONG Create(HKEY parent, const CString& path);
    void Close();
    HKEY Handle() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

    // The text of a REG_SZ or REG_EXPAND_SZ value (the default value for an empty name).
    std::optional<CString> QueryString(const CString& name) const;
    LONG SetString(const CString& name, const CString& value);
    std::vector<CString> SubKeys() const;
    bool HasSubKeys() const;

private:
    HKEY m_key = nullptr;
};

// The default text of a key, if the key exists and has one.
std::optional<CString> ReadDefault(HKEY root, const CString& path);
// Removes a key with everything under it; ERROR_SUCCESS also when it did not exist.
LONG DeleteTree(HKEY root, const CString& path);
// The registry's error as an HRESULT.
inline HRESULT FromRegistry(LONG error)
{
    return error == 0 ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(error));
}
} // namespace quarnet::com::detail
