/*
 * Writes uncompressed 24-bit video into an AVI file. The constructor writes a fixed 224-byte
 * header, WriteFrame appends one chunk for each bitmap and notes its place, and Close adds the
 * index and fills in the sizes and counts left at zero. Most errors are kept in m_error and stop
 * further frames, but a bitmap that cannot be read is only reported, so the next one may still be
 * written. The destructor closes a video that is still open.
 */
#include "crateworks/AVWriter.h"

#include "gdi/Gdi.h"
#include "win/FileSystem.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quarnet
{
namespace
{
// Readers of AVI 1.0 files stop at one gibibyte; a video stays below it.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;
// At this side a frame has 16384 * 3 * 16384 = 805306368 bytes, which fits 32 bits and the file
// limit.
constexpr int kMaxSide = 16384;

// Places of the fields that are known only when the video ends.
constexpr long kRiffSize = 4;
constexpr long kTotalFrames = 48;
constexpr long kStreamLength = 140;
constexpr long kMoviSize = 216;
constexpr long kMoviId = 220;

// Lowest byte first on every machine, as RIFF files need it.
void SetLE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void SetFourCC(uint8_t* p, const char* id)
{
    std::memcpy(p, id, 4);
}
} // namespace

AVWriter::AVWriter(const CString& path, int width, int height, double framesPerSecond)
    : m_path(path), m_width(width), m_height(height)
{
    // Written as !(x > 0) so that a rate that is not a number is refused too.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !(framesPerSecond > 0) ||
        framesPerSecond > 1000)
    {
        m_error = kErrorArguments;
        return;
    }
    // Rows are padded to four bytes: a width of 5 gives 15, stored as 16. Frames are thus of even
    // size and their chunks need no padding byte.
    m_frameBytes = static_cast<uint32_t>((static_cast<uint32_t>(width) * 3 + 3) & ~3u) * static_cast<uint32_t>(height);
    // Whole frames per second are stored as such; others to a thousandth.
    const bool whole = std::floor(framesPerSecond) == framesPerSecond;
    const uint32_t scale = whole ? 1 : 1000;
    // 25 is stored as 25 over 1, and 29.97 as 29970 over 1000.
    const uint32_t rate = static_cast<uint32_t>(std::lround(framesPerSecond * scale));

    uint8_t h[224] = {};
    SetFourCC(h, "RIFF");
    SetFourCC(h + 8, "AVI ");
    SetFourCC(h + 12, "LIST");
    // List sizes count from behind the size field: 20 + 192 = 212, where the second list starts.
    // The inner one ends there too, 96 + 116.
    SetLE(h + 16, 192);
    SetFourCC(h + 20, "hdrl");
    SetFourCC(h + 24, "avih");
    SetLE(h + 28, 56);
    SetLE(h + 32, static_cast<uint32_t>(std::lround(1000000.0 / framesPerSecond)));
    SetLE(h + 36, static_cast<uint32_t>(std::min(4294967295.0, std::ceil(m_frameBytes * framesPerSecond))));
    SetLE(h + 44, 0x10); // has an index
    SetLE(h + 56, 1);    // one stream
    SetLE(h + 60, m_frameBytes + 8);
    SetLE(h + 64, static_cast<uint32_t>(width));
    SetLE(h + 68, static_cast<uint32_t>(height));
    SetFourCC(h + 88, "LIST");
    SetLE(h + 92, 116);
    SetFourCC(h + 96, "strl");
    SetFourCC(h + 100, "strh");
    SetLE(h + 104, 56);
    SetFourCC(h + 108, "vids");
    SetFourCC(h + 112, "DIB ");
    SetLE(h + 128, scale);
    SetLE(h + 132, rate);
    SetLE(h + 144, m_frameBytes);
    SetLE(h + 148, 0xFFFFFFFFu); // default quality
    SetLE(h + 152, m_frameBytes);
    h[160] = static_cast<uint8_t>(width);
    h[161] = static_cast<uint8_t>(width >> 8);
    h[162] = static_cast<uint8_t>(height);
    h[163] = static_cast<uint8_t>(height >> 8);
    SetFourCC(h + 164, "strf");
    SetLE(h + 168, 40);
    SetLE(h + 172, 40); // BITMAPINFOHEADER: size, width, height (rows bottom-up), planes, bits
    SetLE(h + 176, static_cast<uint32_t>(width));
    SetLE(h + 180, static_cast<uint32_t>(height));
    h[184] = 1;
    h[186] = 24;
    SetLE(h + 192, m_frameBytes);
    SetFourCC(h + 212, "LIST");
    SetFourCC(h + 220, "movi");

    const CString native = quarnet::win::ToNativePath(path);
    m_file = std::fopen(native.GetString(), "wb+");
    if (!m_file)
    {
        m_error = kErrorCreate;
        return;
    }
    if (!Put(h, sizeof(h)))
    {
        std::fclose(m_file);
        m_file = nullptr;
        std::error_code error;
        // Only a regular file is removed, so a path that names a device leaves the device in
        // place.
        if (std::filesystem::is_regular_file(native.GetString(), error))
            std::filesystem::remove(native.GetString(), error);
        m_error = kErrorWrite;
    }
}

AVWriter::~AVWriter()
{
    Close();
}

bool AVWriter::Put(const void* data, size_t size)
{
    return std::fwrite(data, 1, size, m_file) == size;
}

bool AVWriter::PutLE(uint32_t value)
{
    uint8_t bytes[4];
    SetLE(bytes, value);
    return Put(bytes, 4);
}

// Moves the file position, so it is used only after everything else has been written. An earlier
// error is kept.
void AVWriter::Patch(long offset, uint32_t value)
{
    if (std::fseek(m_file, offset, SEEK_SET) == 0 && !PutLE(value))
        m_error = m_error ? m_error : kErrorWrite;
}

int AVWriter::WriteFrame(HBITMAP bitmap)
{
    if (m_error)
        return m_error;
    if (!m_file || m_closed)
        return m_error = kErrorWrite;
    BITMAP info{};
    if (!bitmap || ::GetObject(bitmap, sizeof(info), &info) == 0)
        return kErrorBitmap;
    if (info.bmWidth != m_width || info.bmHeight != m_height)
        return m_error = kErrorFrameSize;
    const long start = std::ftell(m_file);
    if (start < 0)
        return m_error = kErrorWrite;
    // Counts the chunk's 8-byte head, the frame, and 16 index bytes for each frame including this
    // one, so that room for the index is kept.
    const uint64_t after = static_cast<uint64_t>(start) + 8 + m_frameBytes + 16 * (m_index.size() + 1);
    if (after > kMaxFileBytes)
        return m_error = kErrorSizeLimit;

    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = m_width;
    request.bmiHeader.biHeight = m_height; // bottom-up, as AVI frames are stored
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 24;
    request.bmiHeader.biCompression = BI_RGB;
    m_row.assign(m_frameBytes, 0);
    // The result is the number of rows copied; fewer than the full height is a failure.
    if (::GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(m_height), m_row.data(), &request, DIB_RGB_COLORS) !=
        m_height)
        return kErrorBitmap;
    if (!Put("00db", 4) || !PutLE(m_frameBytes) || !Put(m_row.data(), m_row.size()))
    {
        // The frame is taken back whole, so the video ends with the frame before.
        std::fflush(m_file);
        // Flushed first, so that no buffered bytes land in the file after it has been cut.
        if (ftruncate(fileno(m_file), start) == 0)
            std::fseek(m_file, start, SEEK_SET);
        return m_error = kErrorWrite;
    }
    // Offsets count from the "movi" mark: the first frame starts at 224 and is stored as 4. Only
    // frames written whole get an entry.
    m_index.push_back(static_cast<uint32_t>(start - kMoviId));
    return 0;
}

int AVWriter::Close()
{
    if (m_closed || !m_file)
        return m_error;
    // Set before writing, so a second call, or the destructor after it, just returns the stored
    // result.
    m_closed = true;
    const long moviEnd = std::ftell(m_file);
    bool ok = moviEnd > 0 && Put("idx1", 4) && PutLE(static_cast<uint32_t>(m_index.size() * 16));
    for (size_t i = 0; ok && i < m_index.size(); ++i)
        ok = Put("00db", 4) && PutLE(0x10) && PutLE(m_index[i]) && PutLE(m_frameBytes);
    const long end = ok ? std::ftell(m_file) : -1;
    if (!ok || end < 0)
        m_error = m_error ? m_error : kErrorWrite;
    else
    {
        const uint32_t frames = static_cast<uint32_t>(m_index.size());
        Patch(kRiffSize, static_cast<uint32_t>(end - 8));
        Patch(kTotalFrames, frames);
        Patch(kStreamLength, frames);
        // With no frames the movie ends at 224 and the size is 4, the mark alone.
        Patch(kMoviSize, static_cast<uint32_t>(moviEnd - kMoviSize - 4));
    }
    // Buffered data may reach the disk only here, so a full disk can show up this late.
    if (std::fclose(m_file) != 0)
        m_error = m_error ? m_error : kErrorWrite;
    m_file = nullptr;
    return m_error;
}
} // namespace quarnet
