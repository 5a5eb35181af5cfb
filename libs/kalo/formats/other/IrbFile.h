#pragma once
// The VarioCAM IRB container: a 64-byte main header, a chain of index blocks of 32-byte entries
// and the data blocks they point to (infrared images, an embedded visual image, and this system's
// extra data with the GPS position). All numbers are little-endian; block offsets count from the
// container's start, the file position at which the reader was made.

#include "win/File.h"
#include "win/Types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quarnet
{

class CDIBWrapper;

constexpr size_t kIrbMainHeaderSize = 64;
constexpr size_t kIrbIndexEntrySize = 32;
constexpr size_t kVarioCamHeaderSize = 1728;
constexpr size_t kIrbVisualHeaderSize = 272;

enum IrbBlockKind : uint16_t
{
    irbEmpty = 0,
    irbImage = 1,
    irbContinuation = 4,
    irbVisual = 5,
    irbExtraData = 3254
};

// Field offsets of the image header that this system reads or writes.
namespace vch
{
constexpr size_t PixelFormat = 0, Compression = 2, StoredWidth = 4, StoredHeight = 6;
constexpr size_t FirstColumn = 12, LastColumn = 14, FirstRow = 16, LastRow = 18;
constexpr size_t Emissivity = 24, Distance = 28, Reflected = 32, Attenuation = 36, Atmosphere = 40;
constexpr size_t Transmission = 44, Wavelength = 48, Table = 60, SignalOffset = 1164;
constexpr size_t FullMin = 1176, FullMax = 1180, Serial = 1270, Level = 1616, Span = 1620;
constexpr size_t Date = 1624, Reserved = 1632, Comment = 1638;
constexpr size_t SerialSize = 16, CommentSize = 80, TablePoints = 257;
} // namespace vch

// The 1728-byte image header, kept whole; the listed fields are read and written in place.
struct VarioCamImageHeader
{
    std::array<uint8_t, kVarioCamHeaderSize> bytes{};

    uint16_t U16(size_t at) const;
    void SetU16(size_t at, uint16_t value);
    float F32(size_t at) const;
    void SetF32(size_t at, float value);
    double F64(size_t at) const;
    void SetF64(size_t at, double value);
    void SetU32(size_t at, uint32_t value);

    uint16_t PixelFormat() const { return U16(vch::PixelFormat); }
    uint16_t StoredWidth() const { return U16(vch::StoredWidth); }
    uint16_t StoredHeight() const { return U16(vch::StoredHeight); }
    // The 257 table temperatures (kelvin).
    float TablePoint(size_t i) const { return F32(vch::Table + 4 * i); }
};

// Bytes per pixel of a pixel format; 0 for formats without a size.
int PixelFormatBytes(uint16_t format);

// Where a block lies: offset from the container start and size in bytes.
struct IrbBlock
{
    uint64_t offset = 0;
    uint32_t size = 0;
};

// Reads an IRB container over an open file (not owned). Errors are the framework's archive
// exception (format), invalid-argument exception (image index) or not-supported exception
// (visual format); file errors pass through.
class IrbFile
{
public:
    explicit IrbFile(CFile& file);
    ~IrbFile();
    IrbFile(const IrbFile&) = delete;
    IrbFile& operator=(const IrbFile&) = delete;

    size_t GetImageCount() const { return m_images.size(); }
    // The partial-image count of a resolution-enhanced picture (main header byte 37).
    uint8_t EnhancementImages() const { return m_main[37]; }
    const std::vector<IrbBlock>& Images() const { return m_images; }
    const std::vector<IrbBlock>& Visuals() const { return m_visuals; }
    const std::vector<IrbBlock>& Extras() const { return m_extras; }
    CFile& File() const { return m_file; }
    ULONGLONG Base() const { return m_base; }

    void ReadImageHeader(size_t index, VarioCamImageHeader& header);
    // The decoded pixel bytes of image block index; the pointer stays valid until the next read
    // through this reader.
    void ReadImagePixels(size_t index, const VarioCamImageHeader& header, const uint8_t** values, size_t* length);
    // The first visual block as a new bitmap owned by the caller.
    CDIBWrapper* ReadVisualImage();
    // The bytes of the first extra-data block when it holds 1 to 1000000 bytes (a short read
    // leaves zeros); empty otherwise.
    std::vector<uint8_t> ReadExtraData();

private:
    void CheckIndex(size_t index) const;
    [[noreturn]] void Fail() const;

    CFile& m_file;
    ULONGLONG m_base = 0;
    uint8_t m_main[kIrbMainHeaderSize] = {};
    std::vector<IrbBlock> m_images;
    std::vector<IrbBlock> m_extras;
    std::vector<IrbBlock> m_visuals;
    std::vector<uint8_t> m_raw;
    std::vector<uint8_t> m_decoded;
};

// Writes single-image containers and finds the first image block for an in-place rewrite.
class IrbWriter
{
public:
    explicit IrbWriter(CFile& file) : m_file(file) {}

    // A complete one-image container at the current position; the header is written unchanged
    // (the caller sets compression 1) and values holds stored width x stored height values.
    void WriteSingleImage(const VarioCamImageHeader& header, const uint16_t* values, const std::vector<uint8_t>* extra);
    // Positions the file at the data of the first image block of the first index block.
    void SeekFirstImageBlock();

private:
    CFile& m_file;
    std::vector<uint8_t> m_compressed;
};

// Compression 1: the low bytes of the values, then (count, high byte) pairs that together cover
// exactly expectedBytes / 2 values. Throws the archive exception when they do not.
void DecodeLowBytesAndRuns(const uint8_t* source, size_t sourceBytes, size_t expectedBytes, uint16_t* values);
void EncodeLowBytesAndRuns(const uint16_t* values, size_t n, std::vector<uint8_t>& out);
// Compression 2: the first value, then a stream of 8-bit or 19-bit delta codes (most significant
// bit of each little-endian word first). Throws when it does not give expectedBytes / 2 values.
void DecodeDeltaCodes(const uint8_t* source, size_t sourceBytes, size_t expectedBytes, uint16_t* values);
// Integer YUV to blue, green, red, each clamped to 0..255.
void YuvToBgr(int y, int cb, int cr, uint8_t bgr[3]);

} // namespace quarnet
