#pragma once
// Pixel memory kept for the next thermogram of the same size. A document that shows one frame
// after another (playback, live frames, the next file of a folder) releases the previous frame's
// buffers just after it made the new one: through this allocator the next frame takes those blocks
// back instead of asking the system for fresh memory, which it would have to fault in page by page.

#include "kalo/core/KaloAllocator.h"
#include "kalo/core/KaloDibAllocator.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

class KaloAllocatorReuseBuffer : public IKaloAllocator
{
public:
    // At most capacity blocks (and kMaxKeptBytes) are kept; a block given back beyond that goes
    // back to the system, the longest kept one first.
    explicit KaloAllocatorReuseBuffer(int capacity);
    ~KaloAllocatorReuseBuffer() override;
    KaloAllocatorReuseBuffer(const KaloAllocatorReuseBuffer&) = delete;
    KaloAllocatorReuseBuffer& operator=(const KaloAllocatorReuseBuffer&) = delete;

    static constexpr size_t kMaxKeptBytes = size_t(256) << 20;

    double* AllocDoubles(size_t n) override;
    WORD* AllocWords(size_t n) override;
    DWORD* AllocDwords(size_t n) override;
    // Blocks are plain heap blocks, so a block of the process heap (CKaloAllocatorHeap) may be
    // given back here too, and one of these through the heap.
    void Free(void* p) override;
    CDIBAllocator* GetDIBAllocator() override;

    // Gives every kept block back to the system.
    void Trim();
    size_t GetKeptCount() const;
    size_t GetKeptBytes() const;

    // The raw allocation behind the typed ones: count elements of elementSize bytes.
    void* Alloc(size_t count, size_t elementSize);

private:
    struct Kept
    {
        void* block;
        size_t bytes;
    };
    mutable std::mutex m_lock;
    std::vector<Kept> m_kept; // oldest first
    size_t m_keptBytes = 0;
    size_t m_capacity;
    std::unique_ptr<KaloDibAllocatorOf<KaloAllocatorReuseBuffer>> m_dibAllocator;
};

} // namespace quarnet
