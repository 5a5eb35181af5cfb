#pragma once
// Scoped switches of the C run time's number format and text collation, for the calling thread
// only: other threads parse, format and compare at the same time and must not see the switch.

struct __locale_struct;

namespace quarnet
{

// Sets LC_NUMERIC of this thread to the named locale ("C" around numbers in files, "" for the
// user's default around texts shown to the user) and restores the previous setting when
// destroyed. A locale that does not exist on this system leaves the setting as it is. The user's
// default is the user locale of the window layer's settings (win/Locale.h), never the
// environment; without locale data for it, the neutral "C.UTF-8" is used.
class CNumericLocaleGuard
{
public:
    explicit CNumericLocaleGuard(const char* localeName);
    ~CNumericLocaleGuard();
    CNumericLocaleGuard(const CNumericLocaleGuard&) = delete;
    CNumericLocaleGuard& operator=(const CNumericLocaleGuard&) = delete;

private:
    __locale_struct* m_previous = nullptr;
    __locale_struct* m_locale = nullptr;
};

// Sets LC_COLLATE of this thread to the named locale ("C": texts compare byte by byte, in time
// proportional to the bytes compared, whatever the user's language) and restores the previous
// setting when destroyed; numbers and every other category keep their format. A locale that does
// not exist on this system leaves the setting as it is.
class CCollationLocaleGuard
{
public:
    explicit CCollationLocaleGuard(const char* localeName);
    ~CCollationLocaleGuard();
    CCollationLocaleGuard(const CCollationLocaleGuard&) = delete;
    CCollationLocaleGuard& operator=(const CCollationLocaleGuard&) = delete;

private:
    __locale_struct* m_previous = nullptr;
    __locale_struct* m_locale = nullptr;
};

// Makes the user's default locale (as CNumericLocaleGuard's "") current for this thread, around
// parsing that must follow the user's number format; restores the previous one when destroyed.
class CGlobalLocaleGuard
{
public:
    CGlobalLocaleGuard();
    ~CGlobalLocaleGuard();
    CGlobalLocaleGuard(const CGlobalLocaleGuard&) = delete;
    CGlobalLocaleGuard& operator=(const CGlobalLocaleGuard&) = delete;

private:
    __locale_struct* m_previous = nullptr;
    __locale_struct* m_locale = nullptr;
};

} // namespace quarnet
