// Feeds arbitrary bytes to the PNG row reader as a picture embedded in a file with foreign blocks
// inside it. Layout of an input: one byte k (0..4 used, modulo 5), k ranges of foreign bytes (u32
// position and u16 length, little-endian), then the file. Pictures that open are read whole into
// rows of the size their samples need, as the FLIR reader does.
#include "basalt/PngReader.h"
#include "win/File.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t ranges = data[0] % 5;
    size_t at = 1;
    std::vector<quarnet::ByteRange> skipped;
    for (size_t i = 0; i < ranges && at + 6 <= size; ++i, at += 6)
    {
        const uint64_t position = uint64_t(data[at]) | uint64_t(data[at + 1]) << 8 | uint64_t(data[at + 2]) << 16 |
                                  uint64_t(data[at + 3]) << 24;
        const uint64_t length = uint64_t(data[at + 4]) | uint64_t(data[at + 5]) << 8;
        skipped.emplace_back(position, length);
    }
    if (at > size)
        return 0;
    std::vector<BYTE> bytes(data + at, data + size);
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    quarnet::PngReader png(&file, skipped);
    if (!png.Open())
        return 0;
    int channels = 0;
    switch (png.GetColorType())
    {
    case 0:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        channels = 1;
        break;
    }
    const uint64_t rowBytes = (uint64_t(png.GetWidth()) * uint64_t(png.GetBitDepth()) * uint64_t(channels) + 7) / 8;
    // A picture larger than 64 MiB is beyond what the camera formats hold.
    if (png.GetWidth() <= 0 || png.GetHeight() <= 0 || rowBytes * uint64_t(png.GetHeight()) > (uint64_t(1) << 26))
        return 0;
    const size_t wordsPerRow = static_cast<size_t>((rowBytes + 1) / 2);
    std::vector<unsigned short> pixels(wordsPerRow * static_cast<size_t>(png.GetHeight()));
    if (png.ReadRows(pixels.data(), wordsPerRow * 2) == 1)
    {
        unsigned sum = 0;
        for (unsigned short v : pixels)
            sum += v;
        volatile unsigned sink = sum;
        (void)sink;
    }
    png.Close();
    return 0;
}
