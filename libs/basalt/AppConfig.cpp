/*
 * Holds the program's settings in one process-wide map from lower-cased section and key to text,
 * guarded by a single mutex. The setters turn their value into text and store it through
 * AppConfigPut; the getters copy the text out through AppConfigFind and convert it after the lock
 * is released. Load reads the file and hands its text to LoadText, which parses into a map of its
 * own and merges that under the lock at the end. The mutex is not recursive, so code that holds it
 * must not call AppConfigFind or AppConfigPut.
 */
#include "basalt/AppConfig.h"

#include "win/RegularFile.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace quarnet
{
namespace
{
// Every value is kept as text; numbers set by the program are kept in their shortest exact form.
using AppConfigKey = std::pair<std::string, std::string>;

// Built on first call, so settings can be used from the initialisers of static objects in other
// files.
std::mutex& AppConfigLock()
{
    static std::mutex lock;
    return lock;
}

std::map<AppConfigKey, std::string>& AppConfigValues()
{
    // The map is not destroyed at exit, so code that runs during static destruction still finds
    // it.
    static auto* values = new std::map<AppConfigKey, std::string>();
    return *values;
}

std::string AppConfigLower(const CString& text)
{
    std::string lower(text.GetString(), static_cast<size_t>(text.GetLength()));
    // tolower is undefined for negative values, so bytes above 0x7F go through unsigned char
    // first.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Lookups, setters and LoadText must lower names in the same way, or a stored value is not found:
// "Server" and "SERVER" both become "server".
AppConfigKey AppConfigName(const CString& section, const CString& key)
{
    return {AppConfigLower(section), AppConfigLower(key)};
}

// The carriage return is among the blanks because getline leaves it at the end of a line in files
// with CRLF endings. Text of blanks alone gives an empty string.
std::string AppConfigTrim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Copies the text while the lock is held, since another thread may replace it afterwards. text
// stays as it was when the name is missing.
bool AppConfigFind(const CString& section, const CString& key, std::string& text)
{
    std::lock_guard<std::mutex> guard(AppConfigLock());
    auto it = AppConfigValues().find(AppConfigName(section, key));
    if (it == AppConfigValues().end())
        return false;
    text = it->second;
    return true;
}

void AppConfigPut(const CString& section, const CString& key, std::string text)
{
    std::lock_guard<std::mutex> guard(AppConfigLock());
    AppConfigValues()[AppConfigName(section, key)] = std::move(text);
}

// A number that fills the whole text (blanks around it allowed).
template <typename T> bool AppConfigNumber(const std::string& text, T& value)
{
    const std::string trimmed = AppConfigTrim(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    T parsed{};
    const auto result = std::from_chars(begin, end, parsed);
    // Parsing must stop exactly at the end: "12" is a number, while "12 ms" and, for an int, "2.5"
    // are refused. value is written last, so a refused text leaves the caller's default in it.
    if (result.ec != std::errc() || result.ptr != end || begin == end)
        return false;
    // from_chars also reads "inf" and "nan" as floating-point values; they count as no number
    // here.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(parsed))
            return false;
    value = parsed;
    return true;
}
} // namespace

int AppConfig::GetInt(const CString& section, const CString& key, int defaultValue)
{
    std::string text;
    int value = defaultValue;
    if (AppConfigFind(section, key, text))
        AppConfigNumber(text, value);
    return value;
}

void AppConfig::SetInt(const CString& section, const CString& key, int value)
{
    AppConfigPut(section, key, std::to_string(value));
}

double AppConfig::GetDouble(const CString& section, const CString& key, double defaultValue)
{
    std::string text;
    double value = defaultValue;
    if (AppConfigFind(section, key, text))
        AppConfigNumber(text, value);
    return value;
}

void AppConfig::SetDouble(const CString& section, const CString& key, double value)
{
    // Without a precision to_chars writes the shortest text that reads back as the same double, so
    // 0.1 is kept as "0.1". That needs far fewer than 64 characters, so the call cannot run out of
    // room.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    AppConfigPut(section, key, std::string(text, result.ptr));
}

CString AppConfig::GetString(const CString& section, const CString& key, const CString& defaultValue)
{
    std::string text;
    return AppConfigFind(section, key, text) ? CString(text) : defaultValue;
}

void AppConfig::SetString(const CString& section, const CString& key, const CString& value)
{
    AppConfigPut(section, key, std::string(value.GetString(), static_cast<size_t>(value.GetLength())));
}

// Unlike GetString, this tells a value that is set but empty from one that is missing.
bool AppConfig::GetText(const CString& section, const CString& key, CString& text)
{
    std::string value;
    if (!AppConfigFind(section, key, value))
        return false;
    text = CString(value);
    return true;
}

void AppConfig::Clear()
{
    std::lock_guard<std::mutex> guard(AppConfigLock());
    AppConfigValues().clear();
}

bool AppConfig::Load(int fd, const CString& path, std::vector<CString>& problems)
{
    std::string text;
    int error = 0;
    if (!win::ReadOpenRegularFile(fd, static_cast<size_t>(kMaxFileSize), text, error))
    {
        problems.push_back(error == EFBIG
                               ? "The settings file '" + path + "' is too large to be a settings file; it is not read."
                               : "The settings file '" + path +
                                     "' cannot be read: " + win::RegularFileErrorText(error) + ".");
        return false;
    }
    LoadText(text, path, problems);
    return true;
}

void AppConfig::LoadText(const std::string& text, const CString& path, std::vector<CString>& problems)
{
    std::istringstream content(text);
    constexpr int kNamedLines = 5;
    // Parsed values gather here first, so the lock is not held while parsing and other threads see
    // the file's settings appear together. A key given twice keeps its last value.
    std::map<AppConfigKey, std::string> values;
    std::string section;
    std::string line;
    int number = 0;
    int skipped = 0;
    while (std::getline(content, line))
    {
        ++number;
        const std::string entry = AppConfigTrim(line);
        if (entry.empty() || entry[0] == ';' || entry[0] == '#')
            continue;
        bool understood = false;
        if (entry.front() == '[')
        {
            // A line such as "[Servers" without the closing bracket is counted as not understood,
            // and the settings after it still go to the previous section.
            if (entry.back() == ']')
            {
                section = AppConfigLower(CString(AppConfigTrim(entry.substr(1, entry.size() - 2))));
                understood = true;
            }
        }
        else if (const size_t equals = entry.find('='); equals != std::string::npos && equals > 0)
        {
            // The first equals sign splits the line, so "rule = a=b" gives the key "rule" and the
            // value "a=b". A comment sign after the value stays part of it. Settings ahead of the
            // first section line go to the section with the empty name.
            const std::string key = AppConfigTrim(entry.substr(0, equals));
            values[{section, AppConfigLower(CString(key))}] = AppConfigTrim(entry.substr(equals + 1));
            understood = true;
        }
        // skipped also counts the lines past the limit: with seven bad lines, five are named and
        // the closing text reports 2 more.
        if (!understood && ++skipped <= kNamedLines)
        {
            CString problem;
            problem.Format("The settings file '%s' has a line that is not understood (line %d); it is skipped.",
                           path.GetString(), number);
            problems.push_back(problem);
        }
    }
    if (skipped > kNamedLines)
    {
        CString problem;
        problem.Format("The settings file '%s' has %d more lines that are not understood.", path.GetString(),
                       skipped - kNamedLines);
        problems.push_back(problem);
    }
    std::lock_guard<std::mutex> guard(AppConfigLock());
    for (auto& [name, value] : values)
        AppConfigValues()[name] = std::move(value);
}
} // namespace quarnet
