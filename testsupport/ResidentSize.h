#pragma once
// How much memory the process holds, for tests and benchmarks that show a long run stays flat:
// its resident size, and the heap in use. Under the sanitizers freed blocks wait in a quarantine
// that swells the resident size, so tests compare the heap in use, which leaves it out. Header only;
// Linux.

#include <cstddef>
#include <cstdio>
#include <string>

#include <malloc.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNET_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUARNET_HEAP_FROM_SANITIZER 1
#endif
#ifdef QUARNET_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace quarnet::test
{
// Bytes in RAM; 0 when it cannot be read.
inline size_t ResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Bytes of heap blocks allocated and not freed.
inline size_t HeapInUseBytes()
{
#ifdef QUARNET_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Empty when the heap in use grew by less than slack from warm to end; else the figures.
inline std::string HeapGrowthOver(size_t warm, size_t end, size_t slack)
{
    if (end < warm + slack)
        return std::string();
    return "the heap in use grew from " + std::to_string(warm / 1024) + " KiB to " + std::to_string(end / 1024) +
           " KiB";
}
} // namespace quarnet::test
