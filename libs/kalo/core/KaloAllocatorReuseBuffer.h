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

// Blocks given back and kept for a later one of about their size. Not locked: its owner locks.
class KaloKeptBlocks
{
public:
    // A kept block of at least bytes and at most slack bytes more (the one given back last is the
    // likeliest still in the caches), taken off the list; nullptr when none fits.
    void* Take(size_t bytes, size_t slack);
    // Keeps the block; the longest kept ones make room first, so that at most capacity blocks and
    // maxBytes are kept. The blocks that made room are added to dropped, for the caller to free.
    void Keep(void* block, size_t bytes, size_t capacity, size_t maxBytes, std::vector<void*>& dropped);
    // Every kept block, taken off the list.
    std::vector<void*> TakeAll();
    size_t Count() const { return m_kept.size(); }
    size_t Bytes() const { return m_bytes; }

private:
    struct Kept
    {
        void* block;
        size_t bytes;
    };
    std::vector<Kept> m_kept; // oldest first
    size_t m_bytes = 0;
};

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
    mutable std::mutex m_lock;
    KaloKeptBlocks m_kept;
    size_t m_capacity;
    std::unique_ptr<KaloDibAllocatorOf<KaloAllocatorReuseBuffer>> m_dibAllocator;
};

} // namespace quarnet
