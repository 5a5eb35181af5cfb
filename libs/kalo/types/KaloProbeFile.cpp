/*
 * Serves short reads of an open file from up to 64 cached blocks of 4096 bytes and passes long
 * ones straight to the descriptor. Seek only moves m_position; Read uses it to pick blocks through
 * Fetch, which fills a missing one through ReadAt, and that turns a refusal from ReadFullyAt into
 * a thrown error. The length taken in Open bounds the reads, so bytes appended later are not seen.
 * Open, Close and Abort empty the cache, since its blocks belong to one opened file.
 */
#include "kalo/types/KaloProbeFile.h"

#include "win/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace quarnet
{

struct CKaloProbeFile::Block
{
    ULONGLONG at = 0;
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes; // made when the slot is first filled
};

CKaloProbeFile::CKaloProbeFile() : m_blocks(new Block[kBlockCount]) {}

CKaloProbeFile::~CKaloProbeFile() = default;

BOOL CKaloProbeFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error)
{
    Forget();
    if (!CFile::Open(fileName, openFlags, error))
        return FALSE;
    m_length = CFile::GetLength();
    return TRUE;
}

void CKaloProbeFile::Forget()
{
    // Resetting m_used is enough to empty the cache, as Fetch searches only the first m_used
    // slots; their buffers stay allocated for the next file.
    m_length = 0;
    m_position = 0;
    m_used = 0;
    m_next = 0;
}

std::optional<ULONGLONG> CachedFileSeekTarget(LONGLONG offset, UINT from, ULONGLONG position, ULONGLONG length)
{
    LONGLONG base = 0;
    switch (from)
    {
    case CFile::begin:
        break;
    case CFile::current:
        base = static_cast<LONGLONG>(position);
        break;
    case CFile::end:
        base = static_cast<LONGLONG>(length);
        break;
    default:
        AfxThrowInvalidArgException();
    }
    // The second test is rearranged so that the sum itself cannot overflow. With a length of 100,
    // an offset of -100 from the end gives 0 and -101 gives no value.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > LLONG_MAX - offset))
        return std::nullopt;
    return static_cast<ULONGLONG>(base + offset);
}

ULONGLONG CKaloProbeFile::Seek(LONGLONG offset, UINT from)
{
    CheckOpen();
    const std::optional<ULONGLONG> target = CachedFileSeekTarget(offset, from, m_position, m_length);
    if (!target)
        ThrowLastOsError(ERROR_NEGATIVE_SEEK);
    m_position = *target;
    return m_position;
}

ULONGLONG CKaloProbeFile::GetLength() const
{
    CheckOpen();
    return m_length;
}

ULONGLONG CKaloProbeFile::GetPosition() const
{
    CheckOpen();
    return m_position;
}

std::optional<UINT> ReadFullyAt(int fd, ULONGLONG at, uint8_t* out, UINT count)
{
    UINT done = 0;
    while (done < count)
    {
        const ssize_t n = pread(fd, out + done, count - done, static_cast<off_t>(at + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT CKaloProbeFile::ReadAt(ULONGLONG at, uint8_t* out, UINT count)
{
    const std::optional<UINT> got = ReadFullyAt(m_fd, at, out, count);
    if (!got)
        ThrowLastOsError(static_cast<LONG>(quarnet::win::Win32ErrorFromErrno(errno)));
    return *got;
}

const CKaloProbeFile::Block* CKaloProbeFile::Fetch(ULONGLONG at)
{
    for (size_t i = 0; i < m_used; ++i)
        if (m_blocks[i].at == at)
            return &m_blocks[i];
    if (at >= m_length)
        return nullptr;
    // Slots fill in order up to 63; filling that one sets m_next to 0, and from then on each miss
    // overwrites the oldest filled slot, even if it was read a moment ago.
    size_t slot = m_used < kBlockCount ? m_used++ : m_next;
    if (m_used == kBlockCount)
        m_next = (slot + 1) % kBlockCount;
    Block& block = m_blocks[slot];
    if (!block.bytes)
        block.bytes.reset(new uint8_t[kBlockSize]);
    // A block read short (the file shrank since it was opened) is kept as it came: the reads end
    // there, as they would on the file itself.
    block.at = at;
    // The size is zeroed before the read because ReadAt may throw: the slot must not offer the
    // previous block's bytes under its new offset.
    block.size = 0;
    block.size = ReadAt(at, block.bytes.get(), static_cast<UINT>(std::min<ULONGLONG>(kBlockSize, m_length - at)));
    return &block;
}

UINT CKaloProbeFile::Read(void* buffer, UINT count)
{
    CheckOpen();
    if (count == 0)
        return 0;
    if (!buffer)
        AfxThrowInvalidArgException();
    if (m_position >= m_length)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Clamping comes first, so the choice below goes by the bytes really left: a request for 20000
    // with 5000 left still uses the cache.
    count = static_cast<UINT>(std::min<ULONGLONG>(count, m_length - m_position));
    if (count >= kDirectRead)
    {
        const UINT got = ReadAt(m_position, out, count);
        m_position += got;
        return got;
    }
    UINT done = 0;
    while (done < count)
    {
        // A read of 20 bytes at 4090 takes 6 from the block at 0, then 14 from the block at 4096.
        const ULONGLONG blockAt = m_position - m_position % kBlockSize;
        const Block* block = Fetch(blockAt);
        const size_t offset = static_cast<size_t>(m_position - blockAt);
        if (!block || offset >= block->size)
            break;
        const size_t n = std::min<size_t>(count - done, block->size - offset);
        std::memcpy(out + done, block->bytes.get() + offset, n);
        done += static_cast<UINT>(n);
        m_position += n;
    }
    return done;
}

void CKaloProbeFile::Write(const void*, UINT)
{
    CheckOpen();
    ThrowLastOsError(ERROR_ACCESS_DENIED);
}

void CKaloProbeFile::SetLength(ULONGLONG)
{
    CheckOpen();
    ThrowLastOsError(ERROR_ACCESS_DENIED);
}

void CKaloProbeFile::Close()
{
    Forget();
    CFile::Close();
}

void CKaloProbeFile::Abort()
{
    Forget();
    CFile::Abort();
}

} // namespace quarnet
