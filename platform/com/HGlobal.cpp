/*
 * Implements global memory handles on the C heap and a stream that reads and writes such a block.
 * One table, guarded by one mutex, maps each handle to its Block; the handle is the data address
 * for a fixed block and the Block's own address for a movable one. The Global functions and the
 * stream look the handle up on each use, so an unknown handle is refused rather than dereferenced.
 * Resize may move the data, which changes a fixed block's handle, so callers take the handle anew
 * afterwards. The CoTaskMem functions use the heap directly and stay outside the table.
 */
#include "com/HGlobal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
// Larger requests are refused outright: nothing the system keeps in memory comes near, and a size
// read from a damaged file must not reach the allocator.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

struct Block
{
    unsigned char* data = nullptr;
    SIZE_T size = 0;     // what the owner asked for
    SIZE_T capacity = 0; // what is allocated (at least 1, so a fixed block has an address)
    bool fixed = false;
    // Counted for movable blocks only; GlobalLock and GlobalUnlock leave it at 0 for fixed ones.
    LONG locks = 0;
};

// Not recursive: code that holds it must not call the Global functions or the stream's Read, which
// lock it themselves.
std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<const void*, Block*>& Blocks()
{
    // Allocated once and not deleted, so the table outlasts the destructors of static objects that
    // may still free blocks.
    static auto* blocks = new std::unordered_map<const void*, Block*>;
    return *blocks;
}

// Called with the mutex held; the Block stays valid only until the mutex is released, since
// GlobalFree may delete it after that.
Block* Find(HGLOBAL h)
{
    if (h == nullptr)
        return nullptr;
    auto& blocks = Blocks();
    auto it = blocks.find(h);
    return it == blocks.end() ? nullptr : it->second;
}

const void* HandleOf(const Block* b)
{
    return b->fixed ? static_cast<const void*>(b->data) : static_cast<const void*>(b);
}

// Grows or shrinks the block to newSize, keeping its bytes; new bytes are zero so that a stream
// written past its end never exposes stale memory. Growth is geometric so that a stream written
// in many small pieces costs linear time. Called with the mutex held.
bool Resize(Block* b, SIZE_T newSize, bool mayMove)
{
    if (newSize > kMaxBlock)
        return false;
    if (newSize <= b->capacity)
    {
        // Bytes between the old and new size may be left from before a shrink. With 10 bytes cut
        // to 4 and grown to 8, bytes 4 to 7 are cleared here.
        if (newSize > b->size)
            std::memset(b->data + b->size, 0, newSize - b->size);
        // Shrinking keeps the capacity and the address, so the handle stays valid and a fixed
        // block needs no permission to move.
        b->size = newSize;
        return true;
    }
    if (b->fixed && !mayMove)
        return false;
    // A capacity of 100 asked for 101 becomes 150; asked for 400 it becomes 400. From capacity 1
    // the half adds 0, so the requested size decides.
    SIZE_T newCapacity = std::max(newSize, std::min(kMaxBlock, b->capacity + b->capacity / 2));
    auto* p = static_cast<unsigned char*>(std::malloc(newCapacity));
    if (p == nullptr)
    {
        // The spare room is optional: when it cannot be had, the exact size is tried before giving
        // up. Until an allocation succeeds the block is untouched.
        newCapacity = newSize;
        p = static_cast<unsigned char*>(std::malloc(newCapacity));
        if (p == nullptr)
            return false;
    }
    std::memcpy(p, b->data, b->size);
    std::memset(p + b->size, 0, newSize - b->size);
    // A fixed block is keyed by its data address, so the old key goes before the memory is freed
    // and the new one is added after the move. From then on the old handle is unknown.
    if (b->fixed)
        Blocks().erase(b->data);
    std::free(b->data);
    b->data = p;
    b->capacity = newCapacity;
    b->size = newSize;
    if (b->fixed)
        Blocks().emplace(b->data, b);
    return true;
}

class HGlobalStream final : public IStream
{
public:
    HGlobalStream(HGLOBAL h, bool deleteOnRelease) : m_h(h), m_deleteOnRelease(deleteOnRelease) {}

    HGLOBAL Handle() const { return m_h; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream))
        {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }

    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
        {
            // m_h has followed every move made through this stream, so it names the block's
            // present address. No lock is held here, as GlobalFree takes it.
            if (m_deleteOnRelease)
                GlobalFree(m_h);
            delete this;
        }
        return left;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (pv == nullptr && cb != 0)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(Mutex());
        Block* b = Find(m_h);
        if (b == nullptr)
            return E_HANDLE;
        ULONG n = 0;
        // The test keeps the subtraction from wrapping when the position lies past the end. With
        // size 10 and position 8, a request for 5 gives 2 bytes; at position 12 it gives 0, still
        // with S_OK.
        if (m_pos < b->size)
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, b->size - m_pos));
        if (n)
            std::memcpy(pv, b->data + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (pv == nullptr && cb != 0)
            return STG_E_INVALIDPOINTER;
        if (cb == 0)
            return S_OK;
        std::lock_guard lock(Mutex());
        Block* b = Find(m_h);
        if (b == nullptr)
            return E_HANDLE;
        // Cannot wrap: Seek keeps the position below 2^63 and cb has 32 bits.
        const ULONGLONG end = m_pos + cb;
        if (end > kMaxBlock)
            return STG_E_MEDIUMFULL;
        // A write past the end grows the block across the gap. With size 4 and position 10,
        // writing 2 bytes makes the size 12, with bytes 4 to 9 zero.
        if (end > b->size && !Resize(b, static_cast<SIZE_T>(end), true))
            return STG_E_MEDIUMFULL;
        // A fixed block may have moved: the stream follows it.
        m_h = const_cast<void*>(HandleOf(b));
        std::memcpy(b->data + m_pos, pv, cb);
        m_pos = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override
    {
        LONGLONG base = 0;
        switch (origin)
        {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(m_pos);
            break;
        case STREAM_SEEK_END:
        {
            // Only this origin needs the block, so the other two succeed without looking the
            // handle up.
            std::lock_guard lock(Mutex());
            Block* b = Find(m_h);
            if (b == nullptr)
                return E_HANDLE;
            base = static_cast<LONGLONG>(b->size);
            break;
        }
        default:
            return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // A position before the start or an overflowing sum is refused and the old position kept.
        // A target past the end is accepted; the block grows only when something is written there.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<ULONGLONG>(target);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        std::lock_guard lock(Mutex());
        Block* b = Find(m_h);
        if (b == nullptr)
            return E_HANDLE;
        if (size.QuadPart > kMaxBlock || !Resize(b, static_cast<SIZE_T>(size.QuadPart), true))
            return STG_E_MEDIUMFULL;
        // Growing may have moved a fixed block. The position is left alone, even when it now lies
        // past the end.
        m_h = const_cast<void*>(HandleOf(b));
        return S_OK;
    }

    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (target == nullptr)
            return STG_E_INVALIDPOINTER;
        unsigned char buffer[16384];
        ULONGLONG left = cb.QuadPart;
        while (left > 0)
        {
            ULONG got = 0;
            // Read takes and drops the mutex itself, so it is free during the target's Write; the
            // target may be a stream of this same class that locks it too.
            HRESULT hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer)), &got);
            if (FAILED(hr))
                return hr;
            // The end of the source stops the copy early with S_OK; the caller learns the
            // shortfall from pcbRead.
            if (got == 0)
                break;
            if (pcbRead)
                pcbRead->QuadPart += got;
            ULONG put = 0;
            hr = target->Write(buffer, got, &put);
            if (pcbWritten)
                pcbWritten->QuadPart += put;
            if (FAILED(hr))
                return hr;
            left -= got;
        }
        return S_OK;
    }

    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    STDMETHODIMP Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        // Fields not set below stay zero, so there is no name for the caller to free, whatever the
        // flag asks.
        std::memset(stat, 0, sizeof *stat);
        std::lock_guard lock(Mutex());
        Block* b = Find(m_h);
        if (b == nullptr)
            return E_HANDLE;
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = b->size;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** ppstm) override
    {
        if (ppstm)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // The creator holds the first reference; CreateStreamOnHGlobal passes it to its caller.
    std::atomic<ULONG> m_refs{1};
    HGLOBAL m_h;
    bool m_deleteOnRelease;
    ULONGLONG m_pos = 0;
};
} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    if (dwBytes > kMaxBlock)
        return nullptr;
    auto* b = new (std::nothrow) Block;
    if (b == nullptr)
        return nullptr;
    // A request for 0 bytes still allocates 1, while size records 0, which is what GlobalSize
    // answers.
    b->capacity = std::max<SIZE_T>(dwBytes, 1);
    b->data =
        static_cast<unsigned char*>((uFlags & GMEM_ZEROINIT) ? std::calloc(b->capacity, 1) : std::malloc(b->capacity));
    if (b->data == nullptr)
    {
        delete b;
        return nullptr;
    }
    b->size = dwBytes;
    // Must be set before HandleOf is called below, because it decides which address is the handle.
    b->fixed = (uFlags & GMEM_MOVEABLE) == 0;
    std::lock_guard lock(Mutex());
    Blocks().emplace(HandleOf(b), b);
    return const_cast<void*>(HandleOf(b));
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    std::lock_guard lock(Mutex());
    Block* b = Find(hMem);
    // Without GMEM_MOVEABLE a fixed block can only grow within its capacity; a movable one may
    // always get new data, as its handle does not depend on it. On failure the old block and
    // handle remain valid.
    if (b == nullptr || !Resize(b, dwBytes, (uFlags & GMEM_MOVEABLE) != 0))
        return nullptr;
    return const_cast<void*>(HandleOf(b));
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    std::lock_guard lock(Mutex());
    Block* b = Find(hMem);
    if (b == nullptr)
        return nullptr;
    if (!b->fixed)
        ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    std::lock_guard lock(Mutex());
    Block* b = Find(hMem);
    if (b == nullptr || b->fixed || b->locks == 0)
        return FALSE;
    // TRUE means still locked: after two locks the first unlock gives TRUE and the second FALSE.
    return --b->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    std::lock_guard lock(Mutex());
    Block* b = Find(hMem);
    return b == nullptr ? 0 : b->size;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return nullptr;
    std::lock_guard lock(Mutex());
    Block* b = Find(hMem);
    // Returning the handle signals failure, null success.
    if (b == nullptr)
        return hMem;
    Blocks().erase(hMem);
    std::free(b->data);
    delete b;
    return nullptr;
}

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    if (cb > kMaxBlock)
        return nullptr;
    // At least one byte is requested, so null means failure even for a size of 0.
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (cb > kMaxBlock)
        return nullptr;
    // A size of 0 does not free the memory but leaves a one-byte block, and a null pv allocates
    // anew. When null is returned, pv is still the caller's to free.
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (ppstm == nullptr)
        return E_INVALIDARG;
    *ppstm = nullptr;
    bool ownNew = false;
    if (hGlobal == nullptr)
    {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (hGlobal == nullptr)
            return E_OUTOFMEMORY;
        // Remembers that the block was made here: if the stream cannot be created it must be
        // freed, while a caller's block is left alone.
        ownNew = true;
    }
    else
    {
        // The lock ends with this branch, before the stream is made.
        std::lock_guard lock(Mutex());
        if (Find(hGlobal) == nullptr)
            return E_INVALIDARG;
    }
    auto* stream = new (std::nothrow) HGlobalStream(hGlobal, fDeleteOnRelease != FALSE);
    if (stream == nullptr)
    {
        if (ownNew)
            GlobalFree(hGlobal);
        return E_OUTOFMEMORY;
    }
    *ppstm = stream;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal)
{
    if (phglobal == nullptr)
        return E_INVALIDARG;
    *phglobal = nullptr;
    // A null pointer or another kind of stream fails the cast and is refused. The handle given out
    // stays under the stream's fDeleteOnRelease setting, and for a fixed block it is good only
    // until a write or SetSize moves the data.
    auto* stream = dynamic_cast<HGlobalStream*>(pstm);
    if (stream == nullptr)
        return E_INVALIDARG;
    *phglobal = stream->Handle();
    return S_OK;
}
