#include "basalt/DateTime.h"

#include "basalt/OleDate.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <cstring>

namespace quarnet
{
int CDateTime::GetDateFormat()
{
    return GetDateFormatSetting();
}

bool CDateTime::SetDateFormat(int format)
{
    static const char* const kNames[] = {"DayMonthYear", "MonthDayYear", "YearMonthDay"};
    if (format < e_DateDayMonthYear || format > e_DateYearMonthDay)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Vantrel\\Common\\Languages", 0, nullptr, 0, KEY_WRITE, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return false;
    const char* name = kNames[format];
    const LONG written = RegSetValueEx(key, "DateFormat", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                                       static_cast<DWORD>(std::strlen(name) + 1));
    RegCloseKey(key);
    ForgetDateFormatSetting();
    return written == ERROR_SUCCESS;
}

CString CDateTime::GetDateWildcard(int format, int yearDigits)
{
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
