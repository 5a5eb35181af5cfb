#include "basalt/SystemInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quarnet
{
namespace SystemInfo
{
namespace
{
std::atomic<int> g_override{-1};

// The system is asked again at most this often: the question comes with every live frame, and a
// machine's memory does not run short from one frame to the next.
constexpr int64_t kRecheckMs = 100;
std::atomic<int64_t> g_lowMemoryCheckedAtMs{LLONG_MIN};
std::atomic<bool> g_lowMemory{false};

int64_t LowMemoryClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A value of /proc/meminfo in kB; -1 when missing.
long long MemInfo(const char* text, const char* key)
{
    const char* at = std::strstr(text, key);
    if (!at)
        return -1;
    return std::atoll(at + std::strlen(key));
}

// Read into a buffer of the stack: asking costs no memory of its own.
bool ReadMemInfoLowMemory()
{
    char text[4096];
    const int file = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    size_t length = 0;
    while (length < sizeof text - 1)
    {
        const ssize_t n = ::read(file, text + length, sizeof text - 1 - length);
        if (n <= 0)
            break;
        length += static_cast<size_t>(n);
    }
    ::close(file);
    text[length] = 0;
    const long long total = MemInfo(text, "MemTotal:");
    const long long available = MemInfo(text, "MemAvailable:");
    if (total <= 0 || available < 0)
        return false;
    return available < total / 20 || available < 256 * 1024;
}
} // namespace

bool IsLowMemory()
{
    const int forced = g_override.load();
    if (forced >= 0)
        return forced != 0;
    const int64_t now = LowMemoryClockMs();
    const int64_t checked = g_lowMemoryCheckedAtMs.load();
    if (checked != LLONG_MIN && now - checked < kRecheckMs)
        return g_lowMemory.load();
    const bool low = ReadMemInfoLowMemory();
    g_lowMemory.store(low);
    g_lowMemoryCheckedAtMs.store(now);
    return low;
}

void SetLowMemoryOverride(int state)
{
    g_override = state < 0 ? -1 : (state ? 1 : 0);
}
} // namespace SystemInfo
} // namespace quarnet
