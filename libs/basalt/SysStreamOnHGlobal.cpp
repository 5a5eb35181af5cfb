/*
 * Copies the caller's bytes into a movable global block and lends out a COM stream made over it on
 * demand.
 */
#include "basalt/SysStreamOnHGlobal.h"

#include "win/Exception.h"

#include <cstring>

namespace quarnet
{

CSysStreamOnHGlobal::CSysStreamOnHGlobal(const void* data, size_t size)
{
    m_memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (m_memory == nullptr)
        AfxThrowMemoryException();
    if (size > 0)
    {
        void* p = GlobalLock(m_memory);
        if (p == nullptr)
        {
            // The destructor does not run when the constructor throws, so the block is freed here.
            GlobalFree(m_memory);
            AfxThrowMemoryException();
        }
        std::memcpy(p, data, size);
        GlobalUnlock(m_memory);
    }
}

CSysStreamOnHGlobal::~CSysStreamOnHGlobal()
{
    // The stream was created with FALSE and leaves the block alone; it goes first because it works
    // on that block.
    if (m_stream)
        m_stream->Release();
    GlobalFree(m_memory);
}

::IStream* CSysStreamOnHGlobal::GetStream()
{
    if (m_stream == nullptr && FAILED(CreateStreamOnHGlobal(m_memory, FALSE, &m_stream)))
    {
        m_stream = nullptr;
        AfxThrowMemoryException();
    }
    return m_stream;
}

} // namespace quarnet
