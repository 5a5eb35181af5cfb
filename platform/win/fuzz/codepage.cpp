// Fuzz target of the code-page conversions. Input: the code page (16 bits, little endian), a
// flags byte (bit 0: refuse invalid input), then the text bytes. Besides the sanitizers'
// checks, the conversions must agree with themselves: the size asked for is the size written,
// Windows-1252 and valid UTF-8 survive a round trip unchanged, and every helper that returns
// system text returns valid UTF-8.
#include "win/CodePage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::u16string ToWide(UINT cp, DWORD flags, std::string_view bytes)
{
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    Check(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n) == n);
    return wide;
}

std::string ToBytes(UINT cp, std::u16string_view wide)
{
    const int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    Check(WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr) ==
          n);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536)
        return 0;
    const UINT cp = static_cast<UINT>(data[0] | (data[1] << 8));
    const DWORD flags = (data[2] & 1) ? MB_ERR_INVALID_CHARS : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

    const std::u16string wide = ToWide(cp, flags, bytes);
    if (!wide.empty())
    {
        const std::string back = ToBytes(cp, wide);
        if (cp == 1252 || ((cp == CP_UTF8 || cp <= CP_THREAD_ACP) && quarnet::win::IsValidUtf8(bytes)))
            Check(back == bytes);
    }

    if (const auto utf8 = quarnet::win::CodePageToUtf8(bytes, cp))
    {
        Check(quarnet::win::IsValidUtf8(*utf8));
        Check(quarnet::win::Utf8ToCodePage(*utf8, cp).has_value());
    }
    Check(quarnet::win::IsValidUtf8(quarnet::win::FileTextToString(bytes, cp).str()));
    Check(quarnet::win::IsValidUtf8(quarnet::win::TextFileToString(bytes).str()));
    (void)quarnet::win::StringToFileText(CString(std::string(bytes)), cp);

    // The same bytes read as UTF-16 text (unpaired surrogates included).
    std::u16string units(bytes.size() / 2, u'\0');
    if (!units.empty())
    {
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        const std::string narrow = ToBytes(cp, units);
        if (cp == CP_UTF8 || cp <= CP_THREAD_ACP)
            Check(quarnet::win::IsValidUtf8(narrow));
    }
    return 0;
}
