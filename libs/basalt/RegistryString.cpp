/*
 * Reads a text value in two queries, one for its type and size and one for its data; the type is
 * checked after each, since the value may change in between.
 */
#include "basalt/RegistryString.h"

#include "win/Error.h"

#include <vector>

namespace quarnet
{

namespace
{
bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}
} // namespace

LONG QueryRegistryString(HKEY& key, const char* valueName, CString& value)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG result = RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    if (!IsStringType(type))
        return ERROR_INVALID_DATA;

    // The spare byte keeps the buffer non-empty even for a value of size 0.
    std::vector<BYTE> buffer(static_cast<size_t>(size) + 1, 0);
    DWORD read = size + 1;
    result = RegQueryValueEx(key, valueName, nullptr, &type, buffer.data(), &read);
    if (result != ERROR_SUCCESS)
        return result;
    if (!IsStringType(type))
        return ERROR_INVALID_DATA;
    if (read == 0)
    {
        value.Empty();
        return ERROR_SUCCESS;
    }
    if (read > buffer.size() || buffer[read - 1] != 0)
        return ERROR_INVALID_DATA;
    // The assignment stops at the first NUL, so stored "ab", NUL, "cd", NUL yields "ab".
    value = reinterpret_cast<const char*>(buffer.data());
    return ERROR_SUCCESS;
}

} // namespace quarnet
