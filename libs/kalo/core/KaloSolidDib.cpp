#include "kalo/core/KaloSolidDib.h"

#include <atomic>

namespace quarnet
{
// The one pixel block of a picture and the allocator it goes back to.
struct KaloSolidDib::Block
{
    Block(BITMAPINFO* info, CDIBAllocator* allocator) : info(info), allocator(allocator) {}
    ~Block()
    {
        if (allocator && info)
            allocator->Free(info);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    BITMAPINFO* info;
    CDIBAllocator* allocator;
};

CDIBAllocator& KaloSolidDib::Allocator()
{
    static CDIBAllocator allocator;
    return allocator;
}

uint64_t KaloSolidDib::GenUid()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

KaloSolidDib::KaloSolidDib(std::shared_ptr<Block> block, uint64_t uid)
    : CDIBWrapper(block->info, nullptr), m_block(std::move(block)), m_uid(uid)
{
}

KaloSolidDib::~KaloSolidDib() = default; // the wrapper owns nothing; the last object frees the block

CRefcountPtr<KaloSolidDib> KaloSolidDib::Create(CDIBWrapper* picture, uint64_t uid)
{
    if (!picture || picture->IsEmpty())
        return nullptr;
    auto block = std::make_shared<Block>(picture->m_info, picture->m_allocator);
    // The wrapper lets go of its block without freeing it.
    picture->m_allocator = nullptr;
    picture->m_info = nullptr;
    picture->m_bits = nullptr;
    return CRefcountPtr<KaloSolidDib>(new KaloSolidDib(std::move(block), uid));
}

KaloSolidDib* KaloSolidDib::CreateReference() const
{
    return new KaloSolidDib(m_block, m_uid);
}
} // namespace quarnet
