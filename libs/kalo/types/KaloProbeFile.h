#pragma once
// The file that detection hands to every type's recogniser. Each recogniser seeks to the start
// and reads a header, a trailer or the heads of a JPEG's segments, mostly the same few bytes as
// the one before it: those reads are answered from a small cache of blocks read once, so asking
// every type costs a handful of calls to the system instead of a seek and a read per field. The
// length is asked of the system once, at open. Read-only.

#include "win/File.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quarnet
{

// Where a seek of `offset` from `from` lands in a file read through a cache of our own, whose
// place and length it keeps itself: as the system answers, a place before the start is refused
// (no value) and a place past the end is kept. An unknown origin throws as a file does.
std::optional<ULONGLONG> CachedFileSeekTarget(LONGLONG offset, UINT from, ULONGLONG position, ULONGLONG length);

// Reads `count` bytes at `at` from a descriptor, going on after interrupted and short reads: fewer
// only at the end of the file. No value when the system refuses, with errno telling why.
std::optional<UINT> ReadFullyAt(int fd, ULONGLONG at, uint8_t* out, UINT count);

class CKaloProbeFile : public CFile
{
public:
    CKaloProbeFile();
    ~CKaloProbeFile() override;

    // Opens as a file does; the cache answers reads only, and writing is refused.
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void SetLength(ULONGLONG newLength) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;

    static constexpr size_t kBlockSize = 4096;
    // At most this many blocks are kept (256 KB): a recogniser that walks a whole file reuses the
    // oldest slot.
    static constexpr size_t kBlockCount = 64;
    // Reads at least this long go to the file directly, past the cache.
    static constexpr size_t kDirectRead = 4 * kBlockSize;

private:
    struct Block;
    // The cached block that starts at the block-aligned offset, read when missing; null past the
    // end of the file.
    const Block* Fetch(ULONGLONG at);
    UINT ReadAt(ULONGLONG at, uint8_t* out, UINT count);
    void Forget();

    ULONGLONG m_length = 0;
    ULONGLONG m_position = 0;
    std::unique_ptr<Block[]> m_blocks;
    size_t m_used = 0;
    size_t m_next = 0; // the slot a miss fills once all are used
};

} // namespace quarnet
