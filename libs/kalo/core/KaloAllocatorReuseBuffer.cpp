#include "kalo/core/KaloAllocatorReuseBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <malloc.h>

namespace quarnet
{

KaloAllocatorReuseBuffer::KaloAllocatorReuseBuffer(int capacity)
    : m_capacity(capacity > 0 ? size_t(capacity) : 0),
      m_dibAllocator(std::make_unique<KaloDibAllocatorOf<KaloAllocatorReuseBuffer>>(*this))
{
    m_kept.reserve(m_capacity);
}

KaloAllocatorReuseBuffer::~KaloAllocatorReuseBuffer()
{
    Trim();
}

void* KaloAllocatorReuseBuffer::Alloc(size_t count, size_t elementSize)
{
    if (count == 0 || elementSize == 0 || count > std::numeric_limits<size_t>::max() / elementSize)
        return nullptr;
    const size_t bytes = count * elementSize;
    {
        // A kept block is known by the size the heap holds for it, which rounds the asked size up
        // a little (to a page for large blocks). The block given back last is the likeliest still
        // in the caches.
        const size_t slack = std::max<size_t>(64, bytes / 64);
        std::lock_guard guard(m_lock);
        for (size_t i = m_kept.size(); i-- > 0;)
            if (m_kept[i].bytes >= bytes && m_kept[i].bytes - bytes <= slack)
            {
                void* block = m_kept[i].block;
                m_keptBytes -= m_kept[i].bytes;
                m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
                return block;
            }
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
    void* dropped = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (m_capacity == 0 || bytes > kMaxKeptBytes)
            dropped = p;
        else
        {
            // The longest kept blocks make room first.
            while (!m_kept.empty() && (m_kept.size() >= m_capacity || m_keptBytes + bytes > kMaxKeptBytes))
            {
                std::free(m_kept.front().block);
                m_keptBytes -= m_kept.front().bytes;
                m_kept.erase(m_kept.begin());
            }
            m_kept.push_back(Kept{p, bytes});
            m_keptBytes += bytes;
        }
    }
    std::free(dropped);
}

CDIBAllocator* KaloAllocatorReuseBuffer::GetDIBAllocator()
{
    return m_dibAllocator.get();
}

void KaloAllocatorReuseBuffer::Trim()
{
    std::vector<Kept> kept;
    {
        std::lock_guard guard(m_lock);
        kept.swap(m_kept);
        m_keptBytes = 0;
        m_kept.reserve(m_capacity);
    }
    for (const Kept& k : kept)
        std::free(k.block);
}

size_t KaloAllocatorReuseBuffer::GetKeptCount() const
{
    std::lock_guard guard(m_lock);
    return m_kept.size();
}

size_t KaloAllocatorReuseBuffer::GetKeptBytes() const
{
    std::lock_guard guard(m_lock);
    return m_keptBytes;
}

} // namespace quarnet
