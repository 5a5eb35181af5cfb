#pragma once
// Packing of binary values in binary item files:
//   method 0: the bytes as they are;
//   method 1: the bytes as little-endian 16-bit values, stored relative to their minimum in the
//             fewest bits that cover their range (at most 14, else method 0);
//   method 2: zlib (method 0 when compressing fails).
// Packing never fails. The buffer grows to the largest block seen and is reused.

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnet
{

class ZipStreamWriter;

class CPackedBlock
{
public:
    CPackedBlock();
    ~CPackedBlock();
    CPackedBlock(const CPackedBlock&) = delete;
    CPackedBlock& operator=(const CPackedBlock&) = delete;

    enum
    {
        e_Raw = 0,
        e_Pack16 = 1,
        e_Zlib = 2
    };

    // Blocks that claim to unpack to more than this are refused: nothing the system stores comes
    // near, and a damaged length field must not decide how much memory is taken.
    static constexpr size_t kMaxUnpackedSize = size_t(256) << 20;

    void PackRaw(const void* data, int size);
    void Pack16(const void* data, int size);
    void PackZlib(const void* data, int size);

    // A reader of a file of n bytes lets its packed blocks unpack to at most n times this: a block
    // of one repeated value (bit width 0) stores no bits at all, so its payload alone bounds
    // nothing, yet no file of ours holds a picture that large beside so little else.
    static constexpr size_t kMaxExpansionOfInput = size_t(1) << 16;

    // Unpacks a payload of the given method. 1 on success, 0 for a damaged payload or one that
    // claims to unpack to more than maxUnpacked (at most kMaxUnpackedSize) bytes.
    int Unpack(int method, const void* payload, int length, size_t maxUnpacked = kMaxUnpackedSize);

    // The result of the last operation: the packed payload, or the unpacked bytes.
    const unsigned char* GetData() const { return m_data.data(); }
    int GetSize() const { return m_size; }
    // The method of the last packing.
    int GetMethod() const { return m_method; }

private:
    unsigned char* Reserve(size_t size);
    int Unpack16(const unsigned char* payload, size_t length, size_t maxUnpacked);
    int UnpackZlib(const unsigned char* payload, size_t length, size_t maxUnpacked);

    std::vector<unsigned char> m_data;
    int m_method = e_Raw;
    int m_size = 0;
    // Kept for the next block; made on first use. The output goes first, so it outlives the writer.
    std::vector<unsigned char> m_zipOut;
    std::unique_ptr<ZipStreamWriter> m_zip;
};

} // namespace quarnet
