#include "basalt/PropImpl.h"

#include "basalt/Utils.h"
#include "win/Locale.h"

#include <cmath>

namespace quarnet
{

CString CPropImplBase::FormatUserNumber(double value, int decimals)
{
    CString text;
    text.Format("%.*f", decimals < 0 ? 0 : decimals, value);
    // Formatting never depends on the C library's locale; the user's separator replaces the point.
    const std::string separator = win::GetUserLocale().decimal;
    if (!separator.empty() && separator != ".")
    {
        const int point = text.Find('.');
        if (point >= 0)
            text = text.Left(point) + CString(separator.c_str()) + text.Mid(point + 1);
    }
    return text;
}

int CPropImplBase::SignificantDigits(double value, int precision)
{
    const double integer = std::floor(std::fabs(value));
    int digits = 0;
    if (std::isfinite(integer) && integer >= 1)
        digits = static_cast<int>(std::log10(integer));
    return digits + precision + 2;
}

std::vector<CString> CPropImplBase::SplitItems(const CString& text)
{
    std::vector<CString> items;
    int start = 0;
    const int length = text.GetLength();
    while (start < length)
    {
        int end = text.Find(';', start);
        if (end < 0)
            end = length;
        items.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    return items;
}

bool CPropImplBase::ParseNumber(const CString& text, double* value)
{
    CString trimmed = text;
    trimmed.Trim();
    if (trimmed.IsEmpty())
        return false;
    return StringToDouble(trimmed.GetString(), value) == 1;
}

} // namespace quarnet
