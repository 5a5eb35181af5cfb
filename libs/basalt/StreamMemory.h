#pragma once
// A record stream over a block of global memory, read and written through a COM stream on it.
// Items are laid out as in binary files: 32-bit kind, 32-bit length, then the payload, in native
// little-endian order. Malformed or truncated items throw COleException 0x8007000D (invalid data);
// failures of the COM stream throw COleException with their result.

#include "basalt/Stream.h"
#include "com/HGlobal.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CStreamMemoryPosition : public IStreamPosition
{
public:
    explicit CStreamMemoryPosition(uint64_t offset) : m_offset(offset) {}
    uint64_t m_offset;
};

class CStreamMemory : public IIOStream
{
public:
    // Over the block (a new empty block when memory is null). With ownsMemory the block is freed
    // with the stream; when the COM stream cannot be made, an owned block is freed at once and
    // COleException is thrown.
    explicit CStreamMemory(HGLOBAL memory = nullptr, int ownsMemory = TRUE);
    // Over a COM stream (a reference is taken for the stream's lifetime): items are read and
    // written from the COM stream's current position on, and its memory stays the COM stream's.
    // A null stream throws COleException E_POINTER.
    explicit CStreamMemory(::IStream* stream);
    ~CStreamMemory() override;
    CStreamMemory(const CStreamMemory&) = delete;
    CStreamMemory& operator=(const CStreamMemory&) = delete;

    // Empty unless a path was given: the stream then answers as the file its records came from.
    CString GetPath() const override { return m_path; }
    void SetPath(const CString& path) { m_path = path; }

    int BeginRecordIn(CString& name) override;
    void SkipRecord() override;
    void BeginCompositeIn() override;
    void ReadValue(int& kind, const void*& data, int& length) override;
    void GetPosition(CRefcountPtr<IStreamPosition>& position) const override;
    void SetPosition(IStreamPosition* position) override;

    void BeginRecordOut(const char* name) override;
    void BeginCompositeOut() override;
    void EndCompositeOut() override;
    void WriteValue(int kind, const void* data, int length, int packHint) override;

    // Back to the start, to read what was written or to write it anew.
    void SeekBegin();
    // The memory block; with detach the caller takes it over and the stream no longer frees it.
    HGLOBAL GetHGlobal(int detach);
    // Bytes in the stream.
    uint64_t GetSize() const;

private:
    // False at the end of the stream.
    bool ReadItem();
    void ReadExact(void* data, ULONG count);
    void WriteItem(int kind, const void* data, int length);
    uint64_t Tell() const;

    ::IStream* m_stream = nullptr;
    int m_ownsMemory;
    int m_kind = 0;
    int m_length = 0;
    std::vector<unsigned char> m_buffer;
    CString m_path;
};

} // namespace quarnet
