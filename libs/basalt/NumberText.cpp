#include "basalt/Utils.h"

#include "win/CodePage.h"
#include "win/Locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace quarnet
{
// ---- Numbers and text ----

namespace
{
locale_t ClassicLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// strtod in the classic notation, whatever locale the thread uses.
double ClassicStrtod(const char* text, const char** end)
{
    char* stop = nullptr;
    const double v = strtod_l(text, &stop, ClassicLocale());
    *end = stop;
    return v;
}

// strtod with the user's decimal separator in place of the point. The text is rewritten so that
// the separator reads as a point and a real point stops the number, as it would under a locale
// whose decimal separator is not the point; the stop position is mapped back to the original text.
double UserStrtod(const char* text, const std::string& separator, const char** end)
{
    if (separator.empty() || separator == ".")
        return ClassicStrtod(text, end);
    std::string rewritten;
    std::vector<size_t> origin; // position in text of each byte of rewritten
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length;)
    {
        if (text[i] == '.')
        {
            rewritten += '\x01';
            origin.push_back(i++);
        }
        else if (std::strncmp(text + i, separator.c_str(), separator.size()) == 0)
        {
            rewritten += '.';
            origin.push_back(i);
            i += separator.size();
        }
        else
        {
            rewritten += text[i];
            origin.push_back(i++);
        }
    }
    origin.push_back(length);
    const char* stop = nullptr;
    const double v = ClassicStrtod(rewritten.c_str(), &stop);
    *end = text + origin[static_cast<size_t>(stop - rewritten.c_str())];
    return v;
}
} // namespace

int StringToDouble(const char* text, double* value, char** end)
{
    if (text == nullptr || *text == '\0')
    {
        if (end)
            *end = const_cast<char*>(text);
        return 0;
    }
    const std::string separator = win::GetUserLocale().decimal;
    const char* userEnd = nullptr;
    const double userValue = UserStrtod(text, separator, &userEnd);
    if (value)
        *value = userValue;
    if (end)
        *end = const_cast<char*>(userEnd);
    if (*userEnd == '\0')
        return 1;

    const char* classicEnd = nullptr;
    const double classicValue = ClassicStrtod(text, &classicEnd);
    if (end)
        *end = const_cast<char*>(classicEnd);
    if (*classicEnd == '\0')
    {
        if (value)
            *value = classicValue;
        return 1;
    }
    // Neither took the whole text: the farther parse wins, the user's on a tie.
    if (classicEnd > userEnd)
    {
        if (value)
            *value = classicValue;
    }
    else if (end)
        *end = const_cast<char*>(userEnd);
    return 0;
}

int DoubleToString(double value, char* buffer, int width)
{
    if (buffer == nullptr || width <= 0 || !std::isfinite(value))
        return 0;
    // The value rounded to 10 decimals, in the classic notation whatever the locale.
    char fixed[400];
    const auto result = std::to_chars(fixed, fixed + sizeof fixed, std::fabs(value), std::chars_format::fixed, 10);
    if (result.ec != std::errc())
        return 0;
    const std::string_view text(fixed, static_cast<size_t>(result.ptr - fixed));
    const size_t point = text.find('.');
    std::string_view integer = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1); // 10 digits
    if (integer.size() == 1 && integer[0] == '0')
        integer = {};

    // Zeros between the decimal point and the first significant digit. A non-zero value whose
    // first 10 decimals are all zero has no significant digit left; zero itself keeps its digits.
    size_t zeros = 0;
    if (integer.empty() && value != 0)
        zeros = std::min<size_t>(fraction.find_first_not_of('0'), fraction.size());

    const bool negative = value < 0;
    const size_t head = (negative ? 1 : 0) + std::max<size_t>(integer.size(), 1);
    if (head > static_cast<size_t>(width))
        return 0;

    char* out = buffer;
    if (negative)
        *out++ = '-';
    if (integer.empty())
        *out++ = '0';
    else
        out = std::copy(integer.begin(), integer.end(), out);

    const size_t rest = static_cast<size_t>(width) - head;
    if (rest > zeros + 1)
    {
        *out++ = '.';
        out = std::fill_n(out, zeros, '0');
        const size_t digits = std::min<size_t>({rest - zeros - 1, 10, fraction.size() - zeros});
        out = std::copy_n(fraction.begin() + static_cast<std::ptrdiff_t>(zeros), digits, out);
    }
    *out = '\0';
    return 1;
}

CString IntToString(int value)
{
    CString s;
    s.Format("%d", value);
    return s;
}

CString BytesToHex(const CString& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.str().size() * 2);
    for (unsigned char c : bytes.str())
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

CString Utf8ToString(const CString& utf8)
{
    // Through UTF-16 as on Windows, so that malformed input becomes the default character.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.GetString(), utf8.GetLength(), nullptr, 0);
    if (wide <= 0)
        return CString();
    std::u16string buffer(static_cast<size_t>(wide), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.GetString(), utf8.GetLength(), buffer.data(), wide);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, buffer.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return CString();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, buffer.data(), wide, out.data(), bytes, nullptr, nullptr);
    return CString(out);
}

} // namespace quarnet
