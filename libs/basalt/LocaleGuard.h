#pragma once
// Scoped switches of the C run time's number format and text collation, for the calling thread
// only: other threads parse, format and compare at the same time and must not see the switch.

struct __locale_struct;

namespace quarnet
{

// Sets the categories of the mask (LC_NUMERIC_MASK, ...) of this thread to the named locale and
// restores the previous setting when destroyed; the other categories keep theirs. A locale that
// does not exist on this system leaves the setting as it is. The empty name is the user's default:
// the user locale of the window layer's settings (win/Locale.h), never the environment; without
// locale data for it, the neutral "C.UTF-8" is used.
class CLocaleCategoryGuard
{
public:
    CLocaleCategoryGuard(int categoryMask, const char* localeName);
    ~CLocaleCategoryGuard();
    CLocaleCategoryGuard(const CLocaleCategoryGuard&) = delete;
    CLocaleCategoryGuard& operator=(const CLocaleCategoryGuard&) = delete;

private:
    __locale_struct* m_previous = nullptr;
    __locale_struct* m_locale = nullptr;
};

// LC_NUMERIC: "C" around numbers in files, "" for the user's default around texts shown to the
// user.
class CNumericLocaleGuard : public CLocaleCategoryGuard
{
public:
    explicit CNumericLocaleGuard(const char* localeName);
};

// LC_COLLATE: "C" makes texts compare byte by byte, in time proportional to the bytes compared,
// whatever the user's language, while numbers keep their format.
class CCollationLocaleGuard : public CLocaleCategoryGuard
{
public:
    explicit CCollationLocaleGuard(const char* localeName);
};

// Every category at the user's default, around parsing that must follow the user's number format.
class CGlobalLocaleGuard : public CLocaleCategoryGuard
{
public:
    CGlobalLocaleGuard();
};

} // namespace quarnet
