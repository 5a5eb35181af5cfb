#pragma once
// Where the memory of packed DIBs comes from. The imaging library replaces it to keep large
// bitmaps on its own heap.

#include <cstddef>

namespace quarnet
{

class CDIBAllocator
{
public:
    virtual ~CDIBAllocator();
    // Throws the framework's memory exception when the block cannot be had.
    virtual void* Allocate(size_t bytes);
    virtual void Free(void* block);
};

} // namespace quarnet
