#include "kalo/core/KaloAllocator.h"

#include "kalo/core/KaloDibAllocator.h"

#include <cstdlib>
#include <limits>

namespace quarnet
{

// Bitmaps of thermograms come from the same heap as their pixels and go back through Free.
class CKaloAllocatorHeap::DibAllocator : public KaloDibAllocatorOf<CKaloAllocatorHeap>
{
    using KaloDibAllocatorOf::KaloDibAllocatorOf;
};

CKaloAllocatorHeap::CKaloAllocatorHeap() : m_dibAllocator(new DibAllocator(*this)) {}

CKaloAllocatorHeap::~CKaloAllocatorHeap()
{
    delete m_dibAllocator;
}

void* CKaloAllocatorHeap::Alloc(size_t count, size_t elementSize)
{
    // A size that overflows is refused rather than wrapped into a short block.
    if (count == 0 || elementSize == 0 || count > std::numeric_limits<size_t>::max() / elementSize)
        return nullptr;
    return std::malloc(count * elementSize);
}

double* CKaloAllocatorHeap::AllocDoubles(size_t n)
{
    return static_cast<double*>(Alloc(n, sizeof(double)));
}

WORD* CKaloAllocatorHeap::AllocWords(size_t n)
{
    return static_cast<WORD*>(Alloc(n, sizeof(WORD)));
}

DWORD* CKaloAllocatorHeap::AllocDwords(size_t n)
{
    return static_cast<DWORD*>(Alloc(n, sizeof(DWORD)));
}

void CKaloAllocatorHeap::Free(void* p)
{
    std::free(p);
}

CDIBAllocator* CKaloAllocatorHeap::GetDIBAllocator()
{
    return m_dibAllocator;
}

} // namespace quarnet
