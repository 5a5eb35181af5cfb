/*
 * Turns an OLE automation date into date and time texts, reads such texts back, and moves the date
 * between local time and UTC. Typed text goes through SplitDateTimeNumbers, which knows nothing
 * but digits and separators; SetFromStrings then assigns the numbers by date format, checks them
 * and stores day and day fraction as one number. The UTC conversions add a shift that
 * DateTimeZoneShift measures with the system's file time functions. The user's format is kept in
 * the registry, and SetDateFormat calls ForgetDateFormatSetting once it has tried to write it.
 */
#include "basalt/DateTime.h"

#include "basalt/OleDate.h"
#include "win/Error.h"
#include "win/Registry.h"

#include "win/Time.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace quarnet
{
int CDateTime::GetDateFormat()
{
    return GetDateFormatSetting();
}

bool CDateTime::SetDateFormat(int format)
{
    static const char* const kNames[] = {"DayMonthYear", "MonthDayYear", "YearMonthDay"};
    // The check has to come first, because format is the index into kNames below.
    if (format < e_DateDayMonthYear || format > e_DateYearMonthDay)
        return false;
    HKEY key = nullptr;
    // Opens the key, or creates it where it is missing, with write access.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Languages", 0, nullptr, 0, KEY_WRITE, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return false;
    const char* name = kNames[format];
    // A REG_SZ value is stored with its terminating zero, hence the + 1: "DayMonthYear" takes 13
    // bytes.
    const LONG written = RegSetValueEx(key, "DateFormat", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                                       static_cast<DWORD>(std::strlen(name) + 1));
    RegCloseKey(key);
    // Has to follow the write: a setting read again before it would still be the old one.
    ForgetDateFormatSetting();
    return written == ERROR_SUCCESS;
}

CString CDateTime::GetDateWildcard(int format, int yearDigits)
{
    // Any digit count other than 2 gives the four-digit pattern.
    const char* year = yearDigits == 2 ? "YY" : "YYYY";
    CString text;
    switch (format)
    {
    case e_DateDayMonthYear:
        text.Format("DD.MM.%s", year);
        break;
    case e_DateMonthDayYear:
        text.Format("MM/DD/%s", year);
        break;
    case e_DateYearMonthDay:
        text.Format("%s-MM-DD", year);
        break;
    default:
        break;
    }
    return text;
}
} // namespace quarnet

namespace quarnet
{
namespace
{
// The numbers of a date or time text: runs of digits split by the allowed separators; false for
// any other character, an empty run or more than `most` numbers.
bool SplitDateTimeNumbers(const CString& text, const char* separators, int most, std::vector<int>& numbers,
                          std::vector<int>& digits)
{
    // The two lists run in parallel, value and digit count: "05.3.2024" gives 5, 3, 2024 and 2, 1,
    // 4. Clearing them first lets a caller use the same vectors for several texts.
    numbers.clear();
    digits.clear();
    const std::string s(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t i = 0;
    while (i < s.size())
    {
        if (std::isdigit(static_cast<unsigned char>(s[i])))
        {
            size_t end = i;
            while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
                ++end;
            // At most four digits keeps the value within 9999, so the conversion below cannot
            // overflow an int.
            if (end - i > 4 || static_cast<int>(numbers.size()) >= most)
                return false;
            int value = 0;
            std::from_chars(s.data() + i, s.data() + end, value);
            numbers.push_back(value);
            digits.push_back(static_cast<int>(end - i));
            i = end;
            // One separator run between numbers.
            size_t sep = i;
            // Mixed separators such as ". " count as one break, and a break after the last number
            // is accepted. A text that starts with a separator fails at the digit test above.
            while (sep < s.size() && (std::strchr(separators, s[sep]) != nullptr || s[sep] == ' '))
                ++sep;
            // Digits must be followed by a separator or the end of the text, so "12a" is refused
            // here.
            if (sep == i && sep < s.size())
                return false;
            i = sep;
        }
        else
            return false;
    }
    return !numbers.empty();
}

// The UTC offset in days in force at a local (toUtc) or UTC moment; a moment the system cannot
// convert takes today's offset at the same time of day.
double DateTimeZoneShift(double date, bool toUtc)
{
    // Converts the moment once and reports the difference in days. It is a lambda because it may
    // be tried twice, with the real day and then with today's.
    auto shift = [toUtc](double at, double& answer)
    {
        const FILETIME from = OleDateToFileTime(&at);
        // A zero file time is taken as a failed conversion.
        if (from.dwLowDateTime == 0 && from.dwHighDateTime == 0)
            return false;
        FILETIME to;
        if (!(toUtc ? LocalFileTimeToFileTime(&from, &to) : FileTimeToLocalFileTime(&from, &to)))
            return false;
        double converted = 0;
        if (!FileTimeToOleDate(&converted, to))
            return false;
        // Two hours ahead of UTC, local 14:00 becomes 12:00 and the answer is -2/24, about -0.083.
        answer = converted - at;
        return true;
    };
    double answer = 0;
    if (shift(date, answer))
        return answer;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    double today = 0;
    FileTimeToOleDate(&today, now);
    // Today's day number with the time of day of the date asked for: 0.25 on day 45000 is tried as
    // 45000.25.
    const double day = std::floor(today);
    const double fraction = date - std::floor(date);
    if (shift(day + fraction, answer))
        return answer;
    // With no offset to be had, the caller's date stays as it is.
    return 0;
}
} // namespace

CString CDateTime::GetTimeString(int seconds) const
{
    int hour = 0, minute = 0, second = 0;
    SplitOleDate(&m_date, nullptr, nullptr, nullptr, &hour, &minute, &second, nullptr);
    CString text;
    if (seconds)
        text.Format("%02d:%02d:%02d", hour, minute, second);
    else
        text.Format("%02d:%02d", hour, minute);
    return text;
}

CString CDateTime::GetDateString(int format) const
{
    // The default -1 is out of range too and so takes this path.
    if (format < e_DateDayMonthYear || format > e_DateYearMonthDay)
        return FormatOleDate(&m_date);
    int year = 0, month = 0, day = 0;
    SplitOleDate(&m_date, &year, &month, &day, nullptr, nullptr, nullptr, nullptr);
    CString text;
    if (format == e_DateMonthDayYear)
        text.Format("%02d/%02d/%04d", month, day, year);
    else if (format == e_DateYearMonthDay)
        text.Format("%04d-%02d-%02d", year, month, day);
    else
        text.Format("%02d.%02d.%04d", day, month, year);
    return text;
}

// Works on copies and local values and assigns m_date in the last step alone, so a text that fails
// halfway leaves the old moment in place.
bool CDateTime::SetFromStrings(const CString& date, const CString& time, int format)
{
    CString dateText = date, timeText = time;
    dateText.Trim();
    timeText.Trim();
    if (dateText.IsEmpty() && timeText.IsEmpty())
        return false;
    double day = 0;
    std::vector<int> numbers, digits;
    if (!dateText.IsEmpty())
    {
        if (!SplitDateTimeNumbers(dateText, "./-", 3, numbers, digits) || numbers.size() != 3)
            return false;
        if (format < e_DateDayMonthYear || format > e_DateYearMonthDay)
            format = GetDateFormatSetting();
        int year = 0, month = 0, dayOfMonth = 0;
        if (format == e_DateMonthDayYear)
            month = numbers[0], dayOfMonth = numbers[1], year = numbers[2];
        else if (format == e_DateYearMonthDay)
            year = numbers[0], month = numbers[1], dayOfMonth = numbers[2];
        else
            dayOfMonth = numbers[0], month = numbers[1], year = numbers[2];
        // The digit count is needed beside the value: "0099" and "99" are both 99, but the first
        // must not be read as a two-digit year.
        const int yearDigits = format == e_DateYearMonthDay ? digits[0] : digits[2];
        // Three-digit years are no years anyone types; a two-digit one is read as OleDate.h says.
        if (yearDigits == 3 || (yearDigits == 4 && year < 100) || month < 1 || month > 12 || dayOfMonth < 1)
            return false;
        // Only the lower bound of the day was tested above; the length of the month is left to
        // this call.
        if (!OleDayNumber(year, month, dayOfMonth, &day))
            return false;
    }
    double fraction = 0;
    if (!timeText.IsEmpty())
    {
        if (!SplitDateTimeNumbers(timeText, ":.", 3, numbers, digits) || numbers.size() < 2)
            return false;
        const int hour = numbers[0], minute = numbers[1], second = numbers.size() > 2 ? numbers[2] : 0;
        if (hour > 23 || minute > 59 || second > 59 || digits[1] != 2 || (numbers.size() > 2 && digits[2] != 2))
            return false;
        // 14:05:09 is second 50709 of 86400, about 0.5869. On a negative day the fraction is
        // subtracted below: day -2 at 06:00 is stored as -2.25, not -1.75.
        fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    }
    // Before 1900 the day counts backwards while its time still counts forwards.
    m_date = day < 0 ? day - fraction : day + fraction;
    return true;
}

namespace
{
// A time of day alone stays a time of day: the shift wraps around midnight.
double ShiftedDateTime(double date, double shift)
{
    // 00:28:48 is 0.02; one hour back gives about -0.0217, and taking off the floor of -1 leaves
    // 0.9783, which is 23:28:48.
    const double moved = date + shift;
    if (date >= 0 && date < 1)
        return moved - std::floor(moved);
    return moved;
}
} // namespace

CDateTime CDateTime::GetUTCAsLocal() const
{
    // The false asks for the shift from UTC to local time, so m_date is read as a UTC moment.
    return CDateTime(ShiftedDateTime(m_date, DateTimeZoneShift(m_date, false)));
}

CDateTime CDateTime::GetLocalAsUTC() const
{
    return CDateTime(ShiftedDateTime(m_date, DateTimeZoneShift(m_date, true)));
}
} // namespace quarnet
