#pragma once
// A COM stream over a private copy of a byte block, to hand bytes held in memory to a decoder.

#include "com/HGlobal.h"

#include <cstddef>

namespace quarnet
{

class CSysStreamOnHGlobal
{
public:
    // Copies the bytes into a new movable block; CMemoryException when it cannot be had.
    CSysStreamOnHGlobal(const void* data, size_t size);
    ~CSysStreamOnHGlobal();
    CSysStreamOnHGlobal(const CSysStreamOnHGlobal&) = delete;
    CSysStreamOnHGlobal& operator=(const CSysStreamOnHGlobal&) = delete;

    // The stream, made on first use; the caller gets no reference of its own.
    ::IStream* GetStream();

private:
    HGLOBAL m_memory = nullptr;
    ::IStream* m_stream = nullptr;
};

} // namespace quarnet
