/*
 * Serves blocks as byte arrays from the C++ heap; the nothrow form lets failure surface as the
 * framework's exception, not std::bad_alloc.
 */
#include "basalt/DIBAllocator.h"

#include "win/Exception.h"

#include <cstdint>
#include <new>

namespace quarnet
{

CDIBAllocator::~CDIBAllocator() = default;

void* CDIBAllocator::Allocate(size_t bytes)
{
    auto* block = new (std::nothrow) uint8_t[bytes];
    if (!block)
        AfxThrowMemoryException();
    return block;
}

void CDIBAllocator::Free(void* block)
{
    delete[] static_cast<uint8_t*>(block);
}

} // namespace quarnet
