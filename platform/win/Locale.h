#pragma once
// The user's locale as the system sees it: a setting of this layer, never the C library's
// locale. The process has a user locale (English, United States unless set) and a system
// locale; a thread may override the user locale for itself alone, so tests can run one thread
// under German settings while another keeps its own.

#include "win/Types.h"

#include <optional>
#include <string>

typedef DWORD LCTYPE;

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_INVARIANT 0x007Fu
#define LOCALE_NEUTRAL 0x0000u

#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_SLIST 0x0000000Cu
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SDATE 0x0000001Du
#define LOCALE_STIME 0x0000001Eu
#define LOCALE_IDATE 0x00000021u
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005Cu

namespace quarnet::win
{
struct UserLocale
{
    LCID lcid = 1033;
    std::string decimal = ".";   // LOCALE_SDECIMAL
    std::string list = ",";      // LOCALE_SLIST
    std::string thousands = ","; // LOCALE_STHOUSAND
    // LOCALE_IDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day.
    int dateOrder = 0;
    std::string dateSeparator = "/"; // LOCALE_SDATE
    std::string timeSeparator = ":"; // LOCALE_STIME
    UINT ansiCodePage = 1252;        // LOCALE_IDEFAULTANSICODEPAGE
    std::string isoLanguage = "en";  // LOCALE_SISO639LANGNAME
    std::string isoCountry = "US";   // LOCALE_SISO3166CTRYNAME
    std::string englishLanguage = "English";
    std::string englishCountry = "United States";

    // The settings of a known locale id (an unknown sub-language falls back to the first known
    // locale of the same language); none for an id this layer does not know.
    static std::optional<UserLocale> ForLcid(LCID lcid);
};

// The user locale in force for the calling thread: its own override, else the process's.
UserLocale GetUserLocale();
// Sets the process's user locale (threads with an override keep theirs).
void SetUserLocale(const UserLocale& locale);
// The system locale (LOCALE_SYSTEM_DEFAULT, GetSystemDefaultLangID); English (United States)
// unless set.
UserLocale GetSystemLocale();
void SetSystemLocale(const UserLocale& locale);

// Overrides the user locale of the calling thread for its lifetime; nests.
class ScopedThreadUserLocale
{
public:
    explicit ScopedThreadUserLocale(const UserLocale& locale);
    ~ScopedThreadUserLocale();
    ScopedThreadUserLocale(const ScopedThreadUserLocale&) = delete;
    ScopedThreadUserLocale& operator=(const ScopedThreadUserLocale&) = delete;

private:
    std::optional<UserLocale> m_previous;
};
} // namespace quarnet::win

// The value of one item of a locale as text, with Windows' conventions: returns the characters
// written including the NUL; with cchData 0 the size needed; 0 with ERROR_INSUFFICIENT_BUFFER
// when the buffer is too small, with ERROR_INVALID_PARAMETER for an unknown locale and with
// ERROR_INVALID_FLAGS for an unknown item.
int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR data, int cchData);
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
// The thread locale: the user locale's id unless the thread set another.
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
