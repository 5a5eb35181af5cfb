/*
 * Makes random GUIDs and converts them to and from text. Creation fills sixteen bytes from the
 * kernel and then forces the version and variant bits. Both the generator and the parser build
 * their result in a local GUID and store it only on success, so a failed call leaves the caller's
 * value as it was.
 */
#include "win/Guid.h"

#include <cerrno>
#include <sys/random.h>

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from the bytes already held.
    while (got < sizeof bytes)
    {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        got += static_cast<size_t>(n);
    }
    GUID g;
    g.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // Keeps the low 12 bits: bytes AB CD give 0x4BCD.
    g.Data3 = static_cast<WORD>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000); // version 4
    std::memcpy(g.Data4, bytes + 8, 8);
    // Bytes 0xFF and 0x00 become 0xBF and 0x80.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80); // the standard variant
    *guid = g;
    return S_OK;
}

namespace quarnet::win
{
CString GuidToString(REFGUID g)
{
    CString s;
    s.Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[pos].
bool ReadHex(const char* text, size_t pos, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i)
    {
        const int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        // Each digit adds four bits, so eight digits just fill the value.
        value = value << 4 | static_cast<uint32_t>(v);
    }
    return true;
}
} // namespace

bool GuidFromString(const char* text, GUID& guid)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    size_t start = 0;
    if (length == 38 && text[0] == '{' && text[37] == '}')
        start = 1;
    else if (length != 36)
        return false;
    // From here on the offsets are the same with or without the braces.
    const char* t = text + start;
    if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return false;
    GUID g;
    uint32_t v = 0;
    if (!ReadHex(t, 0, 8, v))
        return false;
    g.Data1 = v;
    if (!ReadHex(t, 9, 4, v))
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(t, 14, 4, v))
        return false;
    g.Data3 = static_cast<WORD>(v);
    // Offsets of the digit pairs; the gap between 21 and 24 skips the hyphen at 23.
    static constexpr size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i)
    {
        if (!ReadHex(t, kByteAt[i], 2, v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    guid = g;
    return true;
}
} // namespace quarnet::win
