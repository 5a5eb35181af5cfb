#pragma once
// An identified picture whose objects share one pixel block: every reference object made from a
// picture shows the same pixels under the same identifier, and the block goes back to its
// allocator when the last object over it is gone. A thermogram takes one as its visual picture
// (and then owns that object alone, so each frame can hold its own object over shared pixels).
//
// The objects are reference-counted: one held by CRefcountPtr is destroyed by its last
// reference; one given to a thermogram must hold no counted reference (the thermogram deletes it).

#include "basalt/DIBWrapper.h"
#include "basalt/RefCount.h"

#include <cstdint>
#include <memory>

namespace quarnet
{
class KaloSolidDib : public CDIBWrapper, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Where the imaging library's pictures take their memory from.
    static CDIBAllocator& Allocator();
    // A new identifier, never handed out before in this process (never 0).
    static uint64_t GenUid();
    // Takes over the picture's pixel block (the wrapper is left empty); null when it has none.
    static CRefcountPtr<KaloSolidDib> Create(CDIBWrapper* picture, uint64_t uid);
    // A new object over the same pixels and identifier, owned by the caller.
    KaloSolidDib* CreateReference() const;

    uint64_t GetUid() const { return m_uid; }
    // Whether both objects show one pixel block.
    bool SharesPixelsWith(const KaloSolidDib& other) const { return m_block == other.m_block; }

    ~KaloSolidDib() override;

private:
    struct Block;
    KaloSolidDib(std::shared_ptr<Block> block, uint64_t uid);

    std::shared_ptr<Block> m_block;
    uint64_t m_uid;
};
} // namespace quarnet
