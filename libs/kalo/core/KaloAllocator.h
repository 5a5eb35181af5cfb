#pragma once
// Where the pixel buffers and bitmaps of thermograms come from. Thermograms take the process-wide
// heap allocator unless their owner hands them another (a reuse allocator of the application).

#include "win/Types.h"

#include <cstddef>
#include <cstdint>

namespace quarnet
{

class CDIBAllocator;

class IKaloAllocator
{
public:
    virtual ~IKaloAllocator() = default;
    // Blocks of n elements, not zeroed; null when n is 0, too large or the memory is exhausted.
    virtual double* AllocDoubles(size_t n) = 0;
    virtual WORD* AllocWords(size_t n) = 0;
    virtual DWORD* AllocDwords(size_t n) = 0;
    // Returns a block of any of the above; null is ignored.
    virtual void Free(void* p) = 0;
    // Through which the thermogram's bitmaps are allocated and freed.
    virtual CDIBAllocator* GetDIBAllocator() = 0;
};

// The process heap of pixel memory. Blocks are not zeroed and a failed allocation answers null.
class CKaloAllocatorHeap : public IKaloAllocator
{
public:
    CKaloAllocatorHeap();
    ~CKaloAllocatorHeap() override;
    CKaloAllocatorHeap(const CKaloAllocatorHeap&) = delete;
    CKaloAllocatorHeap& operator=(const CKaloAllocatorHeap&) = delete;

    double* AllocDoubles(size_t n) override;
    WORD* AllocWords(size_t n) override;
    DWORD* AllocDwords(size_t n) override;
    void Free(void* p) override;
    CDIBAllocator* GetDIBAllocator() override;

    // The raw allocation behind the typed ones: count elements of elementSize bytes.
    void* Alloc(size_t count, size_t elementSize);

private:
    class DibAllocator;
    DibAllocator* m_dibAllocator;
};

} // namespace quarnet
