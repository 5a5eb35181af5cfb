#include "kalo/core/KaloAllocator.h"

#include "kalo/core/KaloAllocatorReuseBuffer.h"
#include "kalo/core/KaloDibAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <vector>

namespace quarnet
{

// Bitmaps of thermograms come from the same heap as their pixels and go back through Free. A large
// bitmap given back (the photo of the file shown before) is kept for the next one of about its
// size, so that opening file after file does not ask the system for fresh pages, which it would
// fault in one by one. A kept block is handed out once: only a bitmap that was freed can be
// reused, and never by two bitmaps at a time.
class CKaloAllocatorHeap::DibAllocator : public KaloDibAllocatorOf<CKaloAllocatorHeap>
{
public:
    using KaloDibAllocatorOf::KaloDibAllocatorOf;
    ~DibAllocator() override
    {
        for (void* block : m_kept.TakeAll())
            std::free(block);
    }

    // Smaller blocks are the heap's to reuse; at most kCapacity blocks and kMaxKeptBytes are kept.
    static constexpr size_t kMinKeptBytes = size_t(1) << 20;
    static constexpr size_t kMaxKeptBytes = size_t(96) << 20;
    static constexpr size_t kCapacity = 2;

    void* Allocate(size_t bytes) override
    {
        if (bytes >= kMinKeptBytes)
        {
            // The heap rounds a large block up to whole pages: a block of the same pages fits.
            const size_t slack = std::max<size_t>(4096, bytes / 64);
            std::lock_guard guard(m_lock);
            if (void* block = m_kept.Take(bytes, slack))
                return block;
        }
        return KaloDibAllocatorOf::Allocate(bytes);
    }

    void Free(void* block) override
    {
        if (!block)
            return;
        const size_t bytes = malloc_usable_size(block);
        if (bytes < kMinKeptBytes || bytes > kMaxKeptBytes)
        {
            KaloDibAllocatorOf::Free(block);
            return;
        }
        std::vector<void*> dropped;
        {
            std::lock_guard guard(m_lock);
            // The longest kept blocks make room first.
            m_kept.Keep(block, bytes, kCapacity, kMaxKeptBytes, dropped);
        }
        for (void* old : dropped)
            KaloDibAllocatorOf::Free(old);
    }

private:
    mutable std::mutex m_lock;
    KaloKeptBlocks m_kept;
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
