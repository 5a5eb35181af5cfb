#pragma once
// Environment variables and locale data for a test's scope.

#include "testsupport/TempRoot.h"

#include <optional>
#include <string>

namespace quarnet::test
{

// Sets an environment variable for a scope and puts the old value back (or removes it).
class EnvironmentScope
{
public:
    EnvironmentScope(const char* name, const std::string& value);
    // Removes the variable for the scope.
    explicit EnvironmentScope(const char* name);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// A home of the test's own, as a desktop user's: HOME names a fresh folder, and QUARNET_ROOT and
// XDG_CONFIG_HOME are unset for the scope.
class DesktopHomeScope
{
public:
    DesktopHomeScope();
    DesktopHomeScope(const DesktopHomeScope&) = delete;
    DesktopHomeScope& operator=(const DesktopHomeScope&) = delete;

    const std::string& Home() const { return m_home; }
    // Writes the desktop's folder settings, ~/.config/user-dirs.dirs, with the text.
    void WriteUserDirs(const std::string& text) const;

private:
    TempDir m_dir;
    std::string m_home;
    EnvironmentScope m_homeVariable;
    EnvironmentScope m_root;
    EnvironmentScope m_config;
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
