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
    Values()[{std::string(section.GetString()), std::string(key.GetString())}] = value;
}

void AppConfig::Clear()
{
    std::lock_guard<std::mutex> guard(Lock());
    Values().clear();
}
} // namespace quarnet
