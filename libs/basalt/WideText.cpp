/*
 * Converts between UTF-8 and UTF-16 through the Windows code page calls in their strict mode, and
 * builds upper-casing on top of that. Utf8ToUpper widens the text, maps it code point by code
 * point and narrows it again, returning its input whenever a conversion fails.
 */
#include "basalt/WideText.h"

#include "win/CodePage.h"

#include <climits>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace quarnet
{

bool Utf8ToWide(const std::string& utf8, std::u16string& wide)
{
    // Handled apart because the conversion call returns 0 for a zero length, which would look like
    // an error.
    if (utf8.empty())
    {
        wide.clear();
        return true;
    }
    if (utf8.size() > INT_MAX)
        return false;
    const int length = static_cast<int>(utf8.size());
    // The first call only measures and the second fills a local buffer, which is moved to the
    // output after success, so a failure leaves the output as it was.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    std::u16string out(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), needed) != needed)
        return false;
    wide = std::move(out);
    return true;
}

bool WideToUtf8(const std::u16string& wide, std::string& utf8)
{
    if (wide.empty())
    {
        utf8.clear();
        return true;
    }
    if (wide.size() > INT_MAX)
        return false;
    const int length = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return false;
    std::string out(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, out.data(), needed, nullptr, nullptr) !=
        needed)
        return false;
    utf8 = std::move(out);
    return true;
}

std::string WideToUtf8String(const std::u16string& wide)
{
    std::string utf8;
    if (!WideToUtf8(wide, utf8))
        return std::string(wide.size(), '?');
    return utf8;
}

std::string Utf8ToUpper(const std::string& utf8)
{
    std::u16string wide;
    if (utf8.empty() || !Utf8ToWide(utf8, wide))
        return utf8;
    // The case tables of the C.UTF-8 locale, used through the _l functions so that no thread's
    // locale changes.
    static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::u16string upper;
    upper.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
    {
        char32_t c = wide[i];
        // Joins a surrogate pair into one code point, and ++i skips its second half: D801 DC28
        // becomes 0x10000 + 0x400 + 0x28 = 0x10428. Its capital 0x10400 is split below into D801
        // DC00.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (unicode != nullptr)
            c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
        else if (c < 0x80)
            c = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
        if (c >= 0x10000)
        {
            upper.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            upper.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else
            upper.push_back(static_cast<char16_t>(c));
    }
    std::string result;
    if (!WideToUtf8(upper, result))
        return utf8;
    return result;
}

} // namespace quarnet
