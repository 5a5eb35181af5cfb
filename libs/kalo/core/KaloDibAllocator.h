#pragma once
// The bitmaps of a pixel allocator's thermograms: blocks of the owner's raw allocation (Alloc with
// a count and an element size), given back through its Free.

#include "basalt/DIBAllocator.h"
#include "win/Exception.h"

#include <cstddef>

namespace quarnet
{

template <class Owner> class KaloDibAllocatorOf : public CDIBAllocator
{
public:
    explicit KaloDibAllocatorOf(Owner& owner) : m_owner(owner) {}
    void* Allocate(size_t bytes) override
    {
        void* block = m_owner.Alloc(bytes, 1);
        if (!block)
            AfxThrowMemoryException();
        return block;
    }
    void Free(void* block) override { m_owner.Free(block); }

private:
    Owner& m_owner;
};

} // namespace quarnet
