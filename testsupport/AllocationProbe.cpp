/*
 * Records the largest heap request through a hook in the sanitizer's allocator. A count of living
 * probes switches recording on, and one maximum is shared by all probes and threads. Making a
 * probe resets that maximum, so overlapping probes do not keep separate results.
 */
#include "testsupport/AllocationProbe.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define QUARNET_PROBE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNET_PROBE_SANITIZED 1
#endif
#endif

#ifdef QUARNET_PROBE_SANITIZED
// The sanitizer runtimes export this; g++ ships no header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace quarnet::test
{
namespace
{
std::atomic<int> g_probes{0};
std::atomic<size_t> g_largest{0};

#ifdef QUARNET_PROBE_SANITIZED
void OnMalloc(const volatile void*, size_t size)
{
    if (g_probes.load(std::memory_order_relaxed) == 0)
        return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored a
    // value at least as large.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
    {
    }
}

void OnFree(const volatile void*) {}

// The allocator keeps a few hooks and cannot drop one: installed once for the program.
bool InstallHooks()
{
    return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}
#endif
} // namespace

bool AllocationProbe::Available()
{
#ifdef QUARNET_PROBE_SANITIZED
    static const bool installed = InstallHooks();
    return installed;
#else
    return false;
#endif
}

AllocationProbe::AllocationProbe()
{
    // Installs the hooks if no earlier call did, so that allocations are seen from the first probe
    // on.
    Available();
    g_largest.store(0, std::memory_order_relaxed);
    g_probes.fetch_add(1, std::memory_order_relaxed);
}

AllocationProbe::~AllocationProbe()
{
    g_probes.fetch_sub(1, std::memory_order_relaxed);
}

size_t AllocationProbe::Largest() const
{
    return g_largest.load(std::memory_order_relaxed);
}

} // namespace quarnet::test
