#include "basalt/AppConfig.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quarnet
{
namespace
{
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::pair<std::string, std::string>, int>& Values()
{
    static auto* values = new std::map<std::pair<std::string, std::string>, int>();
    return *values;
}
std::map<std::pair<std::string, std::string>, double>& Doubles()
{
    static auto* values = new std::map<std::pair<std::string, std::string>, double>();
    return *values;
}
std::map<std::pair<std::string, std::string>, std::string>& Texts()
{
    static auto* values = new std::map<std::pair<std::string, std::string>, std::string>();
    return *values;
}
} // namespace

int AppConfig::GetInt(const CString& section, const CString& key, int defaultValue)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Values().find({std::string(section.GetString()), std::string(key.GetString())});
    return it == Values().end() ? defaultValue : it->second;
}

void AppConfig::SetInt(const CString& section, const CString& key, int value)
{
    std::lock_guard<std::mutex> guard(Lock());
    Doubles().erase({std::string(section.GetString()), std::string(key.GetString())});
    Values()[{std::string(section.GetString()), std::string(key.GetString())}] = value;
}

double AppConfig::GetDouble(const CString& section, const CString& key, double defaultValue)
{
    std::lock_guard<std::mutex> guard(Lock());
    const std::pair<std::string, std::string> name{std::string(section.GetString()), std::string(key.GetString())};
    if (auto it = Doubles().find(name); it != Doubles().end())
        return it->second;
    auto it = Values().find(name);
    return it == Values().end() ? defaultValue : it->second;
}

void AppConfig::SetDouble(const CString& section, const CString& key, double value)
{
    std::lock_guard<std::mutex> guard(Lock());
    const std::pair<std::string, std::string> name{std::string(section.GetString()), std::string(key.GetString())};
    Values().erase(name);
    Doubles()[name] = value;
}

CString AppConfig::GetString(const CString& section, const CString& key, const CString& defaultValue)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Texts().find({std::string(section.GetString()), std::string(key.GetString())});
    return it == Texts().end() ? defaultValue : CString(it->second);
}

void AppConfig::SetString(const CString& section, const CString& key, const CString& value)
{
    std::lock_guard<std::mutex> guard(Lock());
    Texts()[{std::string(section.GetString()), std::string(key.GetString())}] = std::string(value.GetString());
}

void AppConfig::Clear()
{
    std::lock_guard<std::mutex> guard(Lock());
    Texts().clear();
    Values().clear();
    Doubles().clear();
}
} // namespace quarnet
