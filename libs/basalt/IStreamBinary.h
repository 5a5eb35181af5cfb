#pragma once
// Reads record streams in the binary item form (see OStreamBinary.h). Every malformed or
// truncated item throws CArchiveException (badIndex) naming the file; failures of the file itself
// throw CFileException. Text items beginning with a UTF-16LE byte-order mark are converted to the
// system code page.

#include "basalt/PackedBlock.h"
#include "basalt/Stream.h"
#include "win/File.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CStreamBinaryPosition : public IStreamPosition
{
public:
    explicit CStreamBinaryPosition(uint64_t offset) : m_offset(offset) {}
    uint64_t m_offset;
};

class CIStreamBinary : public IIStream
{
public:
    // Over the caller's open file, read from its current position; the file is not owned and its
    // position always stands right behind the last item read.
    explicit CIStreamBinary(CFile* file);
    // Over a file of its own (read, others may not write), read ahead in blocks.
    explicit CIStreamBinary(const char* path);
    CIStreamBinary(const CIStreamBinary&) = delete;
    CIStreamBinary& operator=(const CIStreamBinary&) = delete;

    CString GetPath() const override;

    int BeginRecordIn(CString& name) override;
    void SkipRecord() override;
    void BeginCompositeIn() override;
    void ReadValue(int& kind, const void*& data, int& length) override;
    void GetPosition(CRefcountPtr<IStreamPosition>& position) const override;
    void SetPosition(IStreamPosition* position) override;

    // Reads one item whole and checks it. 0 at the end of the stream, else 1; the item is then
    // GetItemKind, GetItemLength and GetItemData (text items converted, with their NUL).
    int ReadItem();
    // Whether the last item read found the end of the file instead. The end of the file also ends
    // every open composite, so a reader that expects its composite's end marker asks this to tell
    // a record cut at an item boundary from a whole one.
    bool ReachedFileEnd() const { return m_reachedFileEnd; }
    int GetItemKind() const { return m_kind; }
    int GetItemLength() const { return m_length; }
    const void* GetItemData() const { return m_length > 0 ? m_buffer.data() : nullptr; }

    // The file's length as taken when the stream was made.
    ULONGLONG GetFileLength() const { return m_fileLength; }
    // Reads plain bytes that are not an item; false when the file ends first.
    bool ReadRaw(void* data, size_t count) { return ReadBytes(data, count) == count; }
    // Where the next item starts.
    uint64_t Tell() const;
    void Seek(uint64_t offset);

private:
    // Reads up to count bytes; fewer only at the end of the file.
    size_t ReadBytes(void* data, size_t count);
    void DecodeText();

    CFile m_ownFile;
    CFile* m_file;
    ULONGLONG m_fileLength;
    CPackedBlock m_packed;
    int m_kind = 0;
    int m_length = 0;
    bool m_reachedFileEnd = false;
    std::vector<unsigned char> m_buffer;

    // Read-ahead, only over a file of its own (nobody else moves its position).
    bool m_readAhead = false;
    uint64_t m_filePosition = 0; // of the file itself, behind the read-ahead block
    std::vector<unsigned char> m_ahead;
    size_t m_aheadPos = 0;
    size_t m_aheadEnd = 0;
};

} // namespace quarnet
