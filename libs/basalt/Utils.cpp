#include "basalt/Utils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quarnet
{

// ---- Paths ----

void SplitNameAndIndex(const CString& text, CString* name, int* index)
{
    const std::string& s = text.str();
    std::string head = s;
    int number = 0;
    const size_t comma = s.rfind(',');
    if (comma != std::string::npos)
    {
        const std::string tail = s.substr(comma + 1);
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(tail.c_str(), &end, 10);
        // A number that does not fit an int is not an index.
        if (*end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
        {
            head = s.substr(0, comma);
            number = static_cast<int>(value);
        }
    }
    const size_t first = head.find_first_not_of('"');
    const size_t last = head.find_last_not_of('"');
    head = first == std::string::npos ? std::string() : head.substr(first, last - first + 1);
    if (name)
        *name = head;
    if (index)
        *index = number;
}

// ---- Windows ----

namespace
{
std::atomic<int (*)(HWND)> g_ensureOnScreen{nullptr};
std::atomic<int (*)(HWND, const RECT&)> g_ensureInRect{nullptr};
} // namespace

void SetWindowPlacementHooks(const WindowPlacementHooks& hooks)
{
    g_ensureOnScreen = hooks.ensureWindowOnScreen;
    g_ensureInRect = hooks.ensureWindowInRect;
}

int EnsureWindowOnScreen(HWND hwnd)
{
    auto hook = g_ensureOnScreen.load();
    return hook ? hook(hwnd) : 0;
}

int EnsureWindowInRect(HWND hwnd, const RECT& bounds)
{
    auto hook = g_ensureInRect.load();
    return hook ? hook(hwnd, bounds) : 0;
}

// ---- Numbers and text ----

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

} // namespace quarnet
