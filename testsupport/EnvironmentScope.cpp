/*
 * Changes process-wide environment variables for a scope and compiles small locales for tests.
 * Each EnvironmentScope saves the old value before changing it and restores it on destruction;
 * DesktopHomeScope combines three of them with a temporary folder.
 */
#include "testsupport/EnvironmentScope.h"

#include "testsupport/TempRoot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace quarnet::test
{
// Only the pointer to the name is kept, so the name must outlive the scope; a string literal does.
EnvironmentScope::EnvironmentScope(const char* name, const std::string& value) : m_name(name)
{
    // Copied into a string because setenv may invalidate what getenv returned. An unset variable
    // leaves m_previous empty, which differs from one set to "".
    if (const char* old = std::getenv(name))
        m_previous = old;
    setenv(name, value.c_str(), 1);
}

EnvironmentScope::EnvironmentScope(const char* name) : m_name(name)
{
    if (const char* old = std::getenv(name))
        m_previous = old;
    unsetenv(name);
}

EnvironmentScope::~EnvironmentScope()
{
    if (m_previous)
        setenv(m_name, m_previous->c_str(), 1);
    else
        unsetenv(m_name);
}

// Members are destroyed in reverse order, so the variables are restored before m_dir goes.
DesktopHomeScope::DesktopHomeScope()
    : m_home(m_dir.File("home")), m_homeVariable("HOME", m_home), m_root("QUARNET_ROOT"), m_config("XDG_CONFIG_HOME")
{
    std::filesystem::create_directories(m_home);
}

void DesktopHomeScope::WriteUserDirs(const std::string& text) const
{
    std::filesystem::create_directories(m_home + "/.config");
    std::FILE* file = std::fopen((m_home + "/.config/user-dirs.dirs").c_str(), "w");
    if (!file)
        throw std::runtime_error("user-dirs.dirs cannot be written");
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

bool CompileGermanNumbers(const TempDir& dir)
{
    std::FILE* source = std::fopen(dir.File("german").c_str(), "w");
    if (!source)
        return false;
    // With these rules 1234567.5 is written 1.234.567,5.
    std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n",
               source);
    for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"})
        std::fprintf(source, "%s\ncopy \"POSIX\"\nEND %s\n", category, category);
    std::fclose(source);
    const std::string german = dir.File("de_DE.UTF-8");
    const std::string command =
        "localedef -c -f UTF-8 -i '" + dir.File("german") + "' '" + german + "' >/dev/null 2>&1";
    [[maybe_unused]] const int compiled = std::system(command.c_str());
    // The compiled file decides the result, not the exit status of localedef.
    return std::filesystem::exists(german + "/LC_NUMERIC");
}

bool CompileUsEnglish(const TempDir& dir)
{
    const std::string english = dir.File("en_US.UTF-8");
    const std::string command = "localedef -c -f UTF-8 -i en_US '" + english + "' >/dev/null 2>&1";
    [[maybe_unused]] const int compiled = std::system(command.c_str());
    return std::filesystem::exists(english + "/LC_COLLATE");
}
} // namespace quarnet::test
