#pragma once
// Decodes a PNG picture whose bytes lie in a file interrupted by foreign ranges (segment headers of
// an enclosing format): the reader jumps over the listed ranges as it goes.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CFile;

namespace quarnet
{

// A range of a file: (offset, length) in bytes.
typedef std::pair<uint64_t, uint64_t> ByteRange;

// The spans of the file that make up the next length bytes read from position when the skipped
// ranges (in list order) are jumped over. A range that starts before position is ignored.
void SplitBySparseBlocks(uint64_t position, uint64_t length, const std::vector<ByteRange>& skipped,
                         std::vector<ByteRange>* spans);

class PngReader
{
public:
    // The file is not owned and must stay open while the reader works; it is read from its
    // current position.
    PngReader(CFile* source, const std::vector<ByteRange>& skipped);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the picture's header. False (and nothing open) when the bytes are not a readable PNG.
    bool Open();
    bool IsOpen() const { return m_png != nullptr; }

    // Reads every row as stored (16-bit samples in the file's big-endian order), row i at
    // pixels + i * rowBytes bytes. 1 on success; 0 when nothing is open, when a row of the picture
    // is longer than rowBytes, or when the data is damaged.
    int ReadRows(unsigned short* pixels, size_t rowBytes);

    void Close();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitDepth() const { return m_bitDepth; }
    int GetColorType() const { return m_colorType; }

private:
    friend struct PngReaderSource;
    bool ReadSource(unsigned char* data, size_t length);
    void DestroyPng();

    CFile* m_file;
    std::vector<ByteRange> m_skipped;
    void* m_png = nullptr;
    void* m_info = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bitDepth = 0;
    int m_colorType = 0;
};

} // namespace quarnet
