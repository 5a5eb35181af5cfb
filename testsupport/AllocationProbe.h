#pragma once
// The largest single heap block asked for while a probe lives, so a test can show that a reader
// refuses a size field before it allocates by it, not only that the load fails in the end.
//
// It watches the sanitizer's allocator (the CI build); where there is none, Available() is false
// and a test skips the check.

#include <cstddef>

namespace quarnet::test
{

class AllocationProbe
{
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    static bool Available();
    // The largest block (malloc, new, vector storage) since the probe was made, in bytes.
    size_t Largest() const;
};

} // namespace quarnet::test
