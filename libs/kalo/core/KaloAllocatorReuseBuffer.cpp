/*
 * Recycles heap blocks: Free puts a block on a list, and Alloc looks there before it turns to
 * malloc. The list only keeps the books; it hands blocks out but frees none itself. The allocator
 * holds m_lock around each use of the list and calls std::free after releasing it, so other
 * threads do not wait for the heap.
 */
#include "kalo/core/KaloAllocatorReuseBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <malloc.h>

namespace quarnet
{

void* KaloKeptBlocks::Take(size_t bytes, size_t slack)
{
    // The index is tested before it is decremented, so the unsigned count stops at 0 without
    // wrapping. Checking the size first likewise keeps the subtraction from wrapping.
    for (size_t i = m_kept.size(); i-- > 0;)
        if (m_kept[i].bytes >= bytes && m_kept[i].bytes - bytes <= slack)
        {
            void* block = m_kept[i].block;
            m_bytes -= m_kept[i].bytes;
            m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            return block;
        }
    return nullptr;
}

void KaloKeptBlocks::Keep(void* block, size_t bytes, size_t capacity, size_t maxBytes, std::vector<void*>& dropped)
{
    // An empty list ends the loop whatever the limits say, so callers must first turn away a block
    // larger than maxBytes and a capacity of 0.
    while (!m_kept.empty() && (m_kept.size() >= capacity || m_bytes + bytes > maxBytes))
    {
        dropped.push_back(m_kept.front().block);
        m_bytes -= m_kept.front().bytes;
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back(Kept{block, bytes});
    m_bytes += bytes;
}

std::vector<void*> KaloKeptBlocks::TakeAll()
{
    std::vector<void*> blocks;
    for (const Kept& kept : m_kept)
        blocks.push_back(kept.block);
    m_kept.clear();
    m_bytes = 0;
    return blocks;
}

// A negative capacity becomes 0, which turns keeping off.
KaloAllocatorReuseBuffer::KaloAllocatorReuseBuffer(int capacity)
    : m_capacity(capacity > 0 ? size_t(capacity) : 0),
      m_dibAllocator(std::make_unique<KaloDibAllocatorOf<KaloAllocatorReuseBuffer>>(*this))
{
}

KaloAllocatorReuseBuffer::~KaloAllocatorReuseBuffer()
{
    Trim();
}

void* KaloAllocatorReuseBuffer::Alloc(size_t count, size_t elementSize)
{
    // Dividing the limit detects an overflow without doing the multiplication that would wrap.
    if (count == 0 || elementSize == 0 || count > std::numeric_limits<size_t>::max() / elementSize)
        return nullptr;
    const size_t bytes = count * elementSize;
    {
        // A kept block is known by the size the heap holds for it, which rounds the asked size up
        // a little (to a page for large blocks). The block given back last is the likeliest still
        // in the caches.
        const size_t slack = std::max<size_t>(64, bytes / 64);
        // For 640000 bytes the slack is 10000, so a kept block of up to 650000 bytes serves.
        std::lock_guard guard(m_lock);
        if (void* block = m_kept.Take(bytes, slack))
            return block;
    }
    return std::malloc(bytes);
}

double* KaloAllocatorReuseBuffer::AllocDoubles(size_t n)
{
    return static_cast<double*>(Alloc(n, sizeof(double)));
}

WORD* KaloAllocatorReuseBuffer::AllocWords(size_t n)
{
    return static_cast<WORD*>(Alloc(n, sizeof(WORD)));
}

DWORD* KaloAllocatorReuseBuffer::AllocDwords(size_t n)
{
    return static_cast<DWORD*>(Alloc(n, sizeof(DWORD)));
}

void KaloAllocatorReuseBuffer::Free(void* p)
{
    if (!p)
        return;
    // A block that came from elsewhere in the heap is kept the same way.
    const size_t bytes = malloc_usable_size(p);
    std::vector<void*> dropped;
    {
        std::lock_guard guard(m_lock);
        // Such a block goes straight to dropped and leaves the kept ones in place.
        if (m_capacity == 0 || bytes > kMaxKeptBytes)
            dropped.push_back(p);
        else
            // The longest kept blocks make room first.
            m_kept.Keep(p, bytes, m_capacity, kMaxKeptBytes, dropped);
    }
    for (void* block : dropped)
        std::free(block);
}

CDIBAllocator* KaloAllocatorReuseBuffer::GetDIBAllocator()
{
    return m_dibAllocator.get();
}

void KaloAllocatorReuseBuffer::Trim()
{
    std::vector<void*> kept;
    {
        std::lock_guard guard(m_lock);
        kept = m_kept.TakeAll();
    }
    for (void* block : kept)
        std::free(block);
}

size_t KaloAllocatorReuseBuffer::GetKeptCount() const
{
    std::lock_guard guard(m_lock);
    return m_kept.Count();
}

size_t KaloAllocatorReuseBuffer::GetKeptBytes() const
{
    std::lock_guard guard(m_lock);
    return m_kept.Bytes();
}

} // namespace quarnet
