#pragma once
// Process-wide locale settings for a test's scope, restored afterwards. Unlike
// ScopedThreadUserLocale (one thread), these reach the workers of parallel loops and threads
// the code under test starts.

#include "win/Locale.h"

namespace quarnet::test
{
class UserLocaleScope
{
public:
    explicit UserLocaleScope(const quarnet::win::UserLocale& locale) : m_previous(quarnet::win::GetUserLocale())
    {
        quarnet::win::SetUserLocale(locale);
    }
    // A known locale id (the test fails at once for an unknown one).
    explicit UserLocaleScope(LCID lcid);
    ~UserLocaleScope() { quarnet::win::SetUserLocale(m_previous); }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;

private:
    quarnet::win::UserLocale m_previous;
};

// The system locale (GetSystemDefaultLangID, LOCALE_SYSTEM_DEFAULT) for a test's scope.
class SystemLocaleScope
{
public:
    explicit SystemLocaleScope(LCID lcid);
    ~SystemLocaleScope() { quarnet::win::SetSystemLocale(m_previous); }
    SystemLocaleScope(const SystemLocaleScope&) = delete;
    SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

private:
    quarnet::win::UserLocale m_previous;
};
} // namespace quarnet::test
