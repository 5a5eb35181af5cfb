#include "basalt/SystemInfo.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace quarnet
{
namespace SystemInfo
{
namespace
{
std::atomic<int> g_override{-1};

// A value of /proc/meminfo in kB; -1 when missing.
long long MemInfo(const std::string& text, const char* key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return -1;
    return std::atoll(text.c_str() + at + std::char_traits<char>::length(key));
}
} // namespace

bool IsLowMemory()
{
    const int forced = g_override.load();
    if (forced >= 0)
        return forced != 0;
    std::ifstream file("/proc/meminfo");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const long long total = MemInfo(text, "MemTotal:");
    const long long available = MemInfo(text, "MemAvailable:");
    if (total <= 0 || available < 0)
        return false;
    return available < total / 20 || available < 256 * 1024;
}

void SetLowMemoryOverride(int state)
{
    g_override = state < 0 ? -1 : (state ? 1 : 0);
}
} // namespace SystemInfo
} // namespace quarnet
