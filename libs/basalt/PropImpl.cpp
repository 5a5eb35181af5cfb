/*
 * Converts property values to and from text and keeps integer properties within their limits.
 * Edited text is trimmed, parsed whole and passed to SetInteger, which checks the limits and
 * signals the change. The number and list helpers serve the property templates in the header.
 */
#include "basalt/PropImpl.h"

#include "basalt/Utils.h"
#include "win/Locale.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quarnet
{

// Negative decimals count as 0. With a comma as the user's separator, 3.14159 at 2 decimals
// becomes "3,14"; at 0 decimals there is no point to replace.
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
    // Zero, fractions below 1, infinities and NaN skip the logarithm, whose result could not be
    // converted to an int for some of them.
    if (std::isfinite(integer) && integer >= 1)
        digits = static_cast<int>(std::log10(integer));
    return digits + precision + 2;
}

// "a;;b;" gives "a", an empty item and "b"; an empty text gives no items.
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

template <class I> bool CPropIntegerImpl<I>::ParseWholeInteger(const CString& text, int* value)
{
    const char* start = text.GetString();
    char* end = nullptr;
    // strtoll sets errno only on failure, so a value left from an earlier call would look like an
    // overflow.
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    if (end == nullptr || *end != '\0')
        return false;
    // 3000000000 fits a long long but not an int, so the range is checked before narrowing.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    *value = static_cast<int>(number);
    return true;
}

template <class I> CString CPropIntegerImpl<I>::GetDisplayValue() const
{
    return GetEditValue();
}

template <class I> CString CPropIntegerImpl<I>::GetEditValue() const
{
    CString text;
    text.Format("%d", m_integer);
    return text;
}

template <class I> int CPropIntegerImpl<I>::SetEditValue(const CString& text, void* sender)
{
    CString trimmed = text;
    trimmed.Trim();
    int value = 0;
    // The empty text is refused here because ParseWholeInteger would read it as 0.
    if (trimmed.IsEmpty() || !ParseWholeInteger(trimmed, &value))
        return 0;
    return SetInteger(value, sender);
}

template <class I> void CPropIntegerImpl<I>::SetIntegerRange(int minimum, int maximum)
{
    m_intMinimum = minimum;
    m_intMaximum = maximum;
    // The limits are already stored, as SetInteger checks against them. With limits 0 to 10, a
    // value of 12 becomes 10 and signals with a null sender; a value inside raises no event.
    if (minimum < maximum)
    {
        if (m_integer < minimum)
            SetInteger(minimum, nullptr);
        else if (m_integer > maximum)
            SetInteger(maximum, nullptr);
    }
}

// The member bodies above are visible only in this file, so using the class with another interface
// needs its own instantiation here.
template class CPropIntegerImpl<IPropString>;

} // namespace quarnet
