#pragma once
// Environment variables and locale data for a test's scope.

#include <optional>
#include <string>

namespace quarnet::test
{
class TempDir;

// Sets an environment variable for a scope and puts the old value back (or removes it).
class EnvironmentScope
{
public:
    EnvironmentScope(const char* name, const std::string& value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// German number data (decimal comma) compiled as "de_DE.UTF-8" into the folder, which the C
// library searches while LOCPATH names it; the other categories are those of the neutral locale,
// which keeps the compilation short. False when this system cannot compile locale data.
bool CompileGermanNumbers(const TempDir& dir);

// The system's English (United States) locale, collation included, compiled as "en_US.UTF-8" into
// the folder, for tests that run under a language's collation whatever locales the system holds.
// False when this system cannot compile locale data.
bool CompileUsEnglish(const TempDir& dir);
} // namespace quarnet::test
