/*
 * Answers questions about locales from a built-in table and from settings held in memory. One user
 * and one system locale serve the whole process behind a mutex, while a thread-local override and
 * a thread-local id belong to single threads. GetLocaleInfo turns an id into a full UserLocale
 * through Resolve, lets ItemText render the wanted item, and copies the text out under the Windows
 * buffer rules.
 */
#include "win/Locale.h"

#include "win/Error.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// Win32 error codes that win/Error.h does not name.
constexpr DWORD kErrorInvalidFlags = 1004; // ERROR_INVALID_FLAGS
} // namespace

namespace quarnet::win
{
namespace
{
// The UTF-8 form takes two bytes, which GetLocaleInfo counts as two characters.
#define NBSP "\xC2\xA0"

// The rows fill these fields by position, so a new field must go into each row at the same place.
// Within a language the row order matters too: ForLcid falls back to the first one.
struct LocaleRow
{
    LCID lcid;
    const char* decimal;
    const char* list;
    const char* thousands;
    int dateOrder;
    const char* dateSeparator;
    UINT codePage;
    const char* isoLanguage;
    const char* isoCountry;
    const char* language;
    const char* country;
};

// The locales a user of the programs is likely to run, with the settings Windows gives them;
// the code pages cover the languages the user interface can be translated into.
const LocaleRow kLocales[] = {
    {1033, ".", ",", ",", 0, "/", 1252, "en", "US", "English", "United States"},
    {2057, ".", ",", ",", 1, "/", 1252, "en", "GB", "English", "United Kingdom"},
    {3081, ".", ",", ",", 1, "/", 1252, "en", "AU", "English", "Australia"},
    {1031, ",", ";", ".", 1, ".", 1252, "de", "DE", "German", "Germany"},
    {3079, ",", ";", ".", 1, ".", 1252, "de", "AT", "German", "Austria"},
    {2055, ".", ";", "'", 1, ".", 1252, "de", "CH", "German", "Switzerland"},
    {1036, ",", ";", NBSP, 1, "/", 1252, "fr", "FR", "French", "France"},
    {2060, ",", ";", ".", 1, "/", 1252, "fr", "BE", "French", "Belgium"},
    {4108, ".", ";", "'", 1, ".", 1252, "fr", "CH", "French", "Switzerland"},
    {1040, ",", ";", ".", 1, "/", 1252, "it", "IT", "Italian", "Italy"},
    {3082, ",", ";", ".", 1, "/", 1252, "es", "ES", "Spanish", "Spain"},
    {2058, ".", ",", ",", 1, "/", 1252, "es", "MX", "Spanish", "Mexico"},
    {1043, ",", ";", ".", 1, "-", 1252, "nl", "NL", "Dutch", "Netherlands"},
    {2067, ",", ";", ".", 1, "/", 1252, "nl", "BE", "Dutch", "Belgium"},
    {1030, ",", ";", ".", 1, "-", 1252, "da", "DK", "Danish", "Denmark"},
    {1053, ",", ";", NBSP, 2, "-", 1252, "sv", "SE", "Swedish", "Sweden"},
    {1044, ",", ";", NBSP, 1, ".", 1252, "nb", "NO", "Norwegian", "Norway"},
    {1035, ",", ";", NBSP, 1, ".", 1252, "fi", "FI", "Finnish", "Finland"},
    {2070, ",", ";", NBSP, 1, "/", 1252, "pt", "PT", "Portuguese", "Portugal"},
    {1046, ",", ";", ".", 1, "/", 1252, "pt", "BR", "Portuguese", "Brazil"},
    {1045, ",", ";", NBSP, 1, ".", 1250, "pl", "PL", "Polish", "Poland"},
    {1029, ",", ";", NBSP, 1, ".", 1250, "cs", "CZ", "Czech", "Czech Republic"},
    {1051, ",", ";", NBSP, 1, ".", 1250, "sk", "SK", "Slovak", "Slovakia"},
    {1038, ",", ";", NBSP, 2, ".", 1250, "hu", "HU", "Hungarian", "Hungary"},
    {1060, ",", ";", ".", 1, ".", 1250, "sl", "SI", "Slovenian", "Slovenia"},
    {1050, ",", ";", ".", 1, ".", 1250, "hr", "HR", "Croatian", "Croatia"},
    {1048, ",", ";", ".", 1, ".", 1250, "ro", "RO", "Romanian", "Romania"},
    {1049, ",", ";", NBSP, 1, ".", 1251, "ru", "RU", "Russian", "Russia"},
    {1058, ",", ";", NBSP, 1, ".", 1251, "uk", "UA", "Ukrainian", "Ukraine"},
    {1026, ",", ";", NBSP, 1, ".", 1251, "bg", "BG", "Bulgarian", "Bulgaria"},
    {1032, ",", ";", ".", 1, "/", 1253, "el", "GR", "Greek", "Greece"},
    {1055, ",", ";", ".", 1, ".", 1254, "tr", "TR", "Turkish", "Turkey"},
    {1037, ".", ",", ",", 1, "/", 1255, "he", "IL", "Hebrew", "Israel"},
    {1025, ".", ";", ",", 1, "/", 1256, "ar", "SA", "Arabic", "Saudi Arabia"},
    {1061, ",", ";", NBSP, 1, ".", 1257, "et", "EE", "Estonian", "Estonia"},
    {1062, ",", ";", NBSP, 1, ".", 1257, "lv", "LV", "Latvian", "Latvia"},
    {1063, ",", ";", NBSP, 2, "-", 1257, "lt", "LT", "Lithuanian", "Lithuania"},
    {1066, ",", ";", ".", 1, "/", 1258, "vi", "VN", "Vietnamese", "Vietnam"},
    {1054, ".", ",", ",", 1, "/", 874, "th", "TH", "Thai", "Thailand"},
    {1041, ".", ",", ",", 2, "/", 932, "ja", "JP", "Japanese", "Japan"},
    {2052, ".", ",", ",", 2, "/", 936, "zh", "CN", "Chinese", "China"},
    {1028, ".", ",", ",", 2, "/", 950, "zh", "TW", "Chinese", "Taiwan"},
    {3076, ".", ",", ",", 1, "/", 950, "zh", "HK", "Chinese", "Hong Kong SAR"},
    {1042, ".", ",", ",", 2, "-", 949, "ko", "KR", "Korean", "Korea"},
    {LOCALE_INVARIANT, ".", ",", ",", 0, "/", 1252, "iv", "IV", "Invariant Language", "Invariant Country"},
};
#undef NBSP

// The id comes separately because a fallback row serves ids other than its own.
UserLocale FromRow(const LocaleRow& r, LCID lcid)
{
    UserLocale l;
    l.lcid = lcid;
    l.decimal = r.decimal;
    l.list = r.list;
    l.thousands = r.thousands;
    l.dateOrder = r.dateOrder;
    l.dateSeparator = r.dateSeparator;
    l.timeSeparator = ":";
    l.ansiCodePage = r.codePage;
    l.isoLanguage = r.isoLanguage;
    l.isoCountry = r.isoCountry;
    l.englishLanguage = r.language;
    l.englishCountry = r.country;
    return l;
}

// The lock guards both locales, which start with the defaults of UserLocale until a setter
// replaces them.
struct ProcessLocales
{
    std::mutex lock;
    UserLocale user;
    UserLocale system;
};

ProcessLocales& Process()
{
    // Never deleted, so a thread that still asks for a locale during process exit finds it intact.
    static ProcessLocales* p = new ProcessLocales;
    return *p;
}

thread_local std::optional<UserLocale> t_userOverride;
thread_local LCID t_threadLocale = 0; // 0: follows the user locale

// The locale a locale id stands for, the pseudo ids included.
std::optional<UserLocale> Resolve(LCID lcid, bool noUserOverride)
{
    // The pseudo ids have primary language 0 and no table row, so they must be answered before
    // ForLcid, which would refuse them.
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_NEUTRAL)
        return GetUserLocale();
    if (lcid == LOCALE_SYSTEM_DEFAULT)
        return GetSystemLocale();
    // The user's own locale id answers with the user's settings, as on the original, unless
    // the caller asks for the locale's defaults.
    if (!noUserOverride)
    {
        // With the user locale set to 1033 and a decimal comma, asking for 1033 gives the comma;
        // with noUserOverride it gives the point of the table row.
        UserLocale user = GetUserLocale();
        if (user.lcid == lcid)
            return user;
    }
    return UserLocale::ForLcid(lcid);
}

// `known` tells an unsupported item from one whose text happens to be empty.
std::string ItemText(const UserLocale& l, LCTYPE type, bool& known)
{
    known = true;
    char buf[32];
    switch (type)
    {
    case LOCALE_ILANGUAGE:
        // Four hexadecimal digits with leading zeros: 1033 gives "0409".
        std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(LANGIDFROMLCID(l.lcid)));
        return buf;
    case LOCALE_SENGLANGUAGE:
        return l.englishLanguage;
    case LOCALE_SENGCOUNTRY:
        return l.englishCountry;
    case LOCALE_SLIST:
        return l.list;
    case LOCALE_SDECIMAL:
        return l.decimal;
    case LOCALE_STHOUSAND:
        return l.thousands;
    case LOCALE_SDATE:
        return l.dateSeparator;
    case LOCALE_STIME:
        return l.timeSeparator;
    case LOCALE_IDATE:
        return std::to_string(l.dateOrder);
    case LOCALE_IDEFAULTANSICODEPAGE:
        return std::to_string(l.ansiCodePage);
    case LOCALE_SISO639LANGNAME:
        return l.isoLanguage;
    case LOCALE_SISO3166CTRYNAME:
        return l.isoCountry;
    case LOCALE_SNAME:
        return l.isoLanguage + "-" + l.isoCountry;
    default:
        known = false;
        return {};
    }
}
} // namespace

std::optional<UserLocale> UserLocale::ForLcid(LCID lcid)
{
    // Drops the bits above the low 16, such as a sort order, so the returned locale carries the
    // plain language id.
    const LANGID lang = LANGIDFROMLCID(lcid);
    // An exact row wins. Otherwise 3084 (0x0C0C, primary language 0x0C, sub-language 3) has no row
    // and takes the French settings of 1036, the first row with that primary language, but keeps
    // 3084 as its id.
    for (const auto& r : kLocales)
        if (r.lcid == lang)
            return FromRow(r, lang);
    // Another country of a known language: that language's first locale.
    if (PRIMARYLANGID(lang) != 0 && SUBLANGID(lang) != 0)
        for (const auto& r : kLocales)
            if (PRIMARYLANGID(r.lcid) == PRIMARYLANGID(lang))
                return FromRow(r, lang);
    // Reached for unknown languages and for ids with no sub-language, such as 9.
    return std::nullopt;
}

UserLocale GetUserLocale()
{
    // The override belongs to this thread, so it is read without the lock.
    if (t_userOverride)
        return *t_userOverride;
    ProcessLocales& p = Process();
    std::lock_guard guard(p.lock);
    return p.user;
}

void SetUserLocale(const UserLocale& locale)
{
    ProcessLocales& p = Process();
    std::lock_guard guard(p.lock);
    // Replaced as a whole under the lock, so a reader gets the old settings or the new ones, never
    // a mix.
    p.user = locale;
}

UserLocale GetSystemLocale()
{
    ProcessLocales& p = Process();
    std::lock_guard guard(p.lock);
    return p.system;
}

void SetSystemLocale(const UserLocale& locale)
{
    ProcessLocales& p = Process();
    std::lock_guard guard(p.lock);
    p.system = locale;
}

// The previous override is saved before the body replaces it. Nested objects must end in reverse
// order on the thread that made them, as the destructor writes back whatever its own constructor
// found, an empty override included.
ScopedThreadUserLocale::ScopedThreadUserLocale(const UserLocale& locale) : m_previous(t_userOverride)
{
    t_userOverride = locale;
}

ScopedThreadUserLocale::~ScopedThreadUserLocale()
{
    t_userOverride = m_previous;
}
} // namespace quarnet::win

using namespace quarnet::win;

int GetLocaleInfo(LCID locale, LCTYPE type, LPSTR data, int cchData)
{
    if (cchData < 0 || (cchData > 0 && !data))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // This flag shares the word with the item number, so it is read here and masked off before
    // ItemText compares the rest.
    const bool noUserOverride = (type & LOCALE_NOUSEROVERRIDE) != 0;
    const std::optional<UserLocale> l = Resolve(locale, noUserOverride);
    if (!l)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool known = false;
    const std::string text = ItemText(*l, type & ~LOCALE_NOUSEROVERRIDE, known);
    if (!known)
    {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    // Bytes including the NUL: the thousands separator of 1036 needs 3.
    const int needed = static_cast<int>(text.size()) + 1;
    if (cchData == 0)
        return needed;
    // A short buffer is left untouched; no truncated text is written.
    if (cchData < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, text.c_str(), static_cast<size_t>(needed));
    return needed;
}

LCID GetUserDefaultLCID()
{
    return GetUserLocale().lcid;
}

LCID GetSystemDefaultLCID()
{
    return GetSystemLocale().lcid;
}

LANGID GetUserDefaultLangID()
{
    return LANGIDFROMLCID(GetUserDefaultLCID());
}

LANGID GetSystemDefaultLangID()
{
    return LANGIDFROMLCID(GetSystemDefaultLCID());
}

LCID GetThreadLocale()
{
    return t_threadLocale ? t_threadLocale : GetUserDefaultLCID();
}

BOOL SetThreadLocale(LCID locale)
{
    // The two default ids are turned into real ids at once, so the thread locale stays put when
    // the user or system locale changes later. Other ids are stored as given if ForLcid accepts
    // them, fallback ids such as 3084 included. LOCALE_NEUTRAL is refused, which keeps 0 free to
    // mean unset.
    LCID resolved = locale;
    if (locale == LOCALE_USER_DEFAULT)
        resolved = GetUserDefaultLCID();
    else if (locale == LOCALE_SYSTEM_DEFAULT)
        resolved = GetSystemDefaultLCID();
    else if (!UserLocale::ForLcid(locale))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_threadLocale = resolved;
    return TRUE;
}
