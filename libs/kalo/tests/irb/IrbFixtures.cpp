/*
 * Builds IRB files in memory from their parts, so that each test can alter one field and keep the
 * rest valid. A header from IrbHeader goes with pixel values into IrbImageBlock, which sets the
 * compression and encodes the pixels. IrbContainer then lays out the main header, the index
 * entries and the block data, and IrbImages runs this whole path for several ramp images. The
 * functions share no state and return what they build by value, so a test may change a result
 * before passing it on.
 */
#include "kalo/tests/irb/IrbFixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/GPSFrame.h"
#include "basalt/OleDate.h"
#include "basalt/PersistentBlob.h"
#include "kalo/types/FormatExtraData.h"

#include <cstring>

namespace quarnet::test
{

// Writes in place and does not grow the vector, so the caller must have sized it to at least at +
// 2 bytes.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    StoreU16(bytes.data() + at, value, false);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    StoreU32(bytes.data() + at, value, false);
}

VarioCamImageHeader IrbHeader(int storedWidth, int storedHeight)
{
    VarioCamImageHeader h;
    h.SetU16(vch::PixelFormat, 2);
    h.SetU16(vch::StoredWidth, static_cast<uint16_t>(storedWidth));
    h.SetU16(vch::StoredHeight, static_cast<uint16_t>(storedHeight));
    // The last column and row are inclusive, hence the minus one: a 4 x 4 grid has the window 0..3
    // both ways.
    h.SetU16(vch::LastColumn, static_cast<uint16_t>(storedWidth - 1));
    h.SetU16(vch::LastRow, static_cast<uint16_t>(storedHeight - 1));
    h.SetF32(vch::Emissivity, 1);
    h.SetF32(vch::Reflected, 293.15f);
    h.SetF32(vch::Atmosphere, 293.15f);
    h.SetF32(vch::Wavelength, 10);
    // One table step spans 256 raw counts, so raw 25600 falls on k = 100, which is 300 K, and the
    // full maximum of 378 K is the line's value at k = 256.
    for (size_t k = 0; k < vch::TablePoints; ++k)
        h.SetF32(vch::Table + 4 * k, static_cast<float>(250 + 0.5 * k));
    h.SetF32(vch::FullMin, 250);
    h.SetF32(vch::FullMax, 378);
    h.SetF32(vch::Level, 300);
    h.SetF32(vch::Span, 20);
    double date = 0;
    OleDayNumber(2020, 6, 1, &date);
    h.SetF64(vch::Date, date + 0.5);
    // Both copies leave out the terminator, so the strings end only where the following header
    // bytes are zero.
    std::memcpy(h.bytes.data() + vch::Serial, "VC-0042", 7);
    std::memcpy(h.bytes.data() + vch::Comment, "roof", 4);
    return h;
}

std::vector<uint16_t> IrbRamp(int width, int height)
{
    std::vector<uint16_t> values(static_cast<size_t>(width) * height);
    // The ramp starts on a table point and gives every pixel its own value, so a shifted pixel
    // shows. Beyond 39936 values the 16-bit cast would wrap past 65535.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(25600 + i);
    return values;
}

std::vector<uint8_t> IrbImageBlock(VarioCamImageHeader header, const std::vector<uint16_t>& values, int compression)
{
    // The header is a by-value copy, so the caller's own header keeps its compression and can be
    // used again.
    header.SetU16(vch::Compression, static_cast<uint16_t>(compression));
    std::vector<uint8_t> block(header.bytes.begin(), header.bytes.end());
    if (compression == 1)
    {
        std::vector<uint8_t> packed;
        EncodeLowBytesAndRuns(values.data(), values.size(), packed);
        block.insert(block.end(), packed.begin(), packed.end());
    }
    else
        for (uint16_t v : values)
        {
            // Plain values go low byte first: 25600, or 0x6400, becomes 00 64.
            block.push_back(static_cast<uint8_t>(v));
            block.push_back(static_cast<uint8_t>(v >> 8));
        }
    return block;
}

std::vector<uint8_t> IrbContainer(const std::vector<IrbBlockSpec>& blocks, uint8_t enhancement, size_t firstIndex)
{
    // Clamping turns the SIZE_MAX default into the block count, which leaves nothing for a second
    // index block.
    const size_t first = std::min(firstIndex, blocks.size());
    const bool chained = first < blocks.size();
    const size_t firstEntries = first + (chained ? 1 : 0), secondEntries = blocks.size() - first;
    // Four blocks with firstIndex 2 give three entries at 64, the third being the continuation,
    // then two entries at 64 + 96 = 160, and data from 160 + 64 = 224.
    const size_t secondAt = 64 + 32 * firstEntries;
    size_t dataAt = secondAt + (chained ? 32 * secondEntries : 0);
    std::vector<uint8_t> out(dataAt, 0);
    out[0] = 0xFF;
    std::memcpy(out.data() + 1, "IRB", 3);
    PutU32(out, 25, 64);
    PutU32(out, 29, static_cast<uint32_t>(firstEntries));
    out[37] = enhancement;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const size_t entry = i < first ? 64 + 32 * i : secondAt + 32 * (i - first);
        PutU16(out, entry, blocks[i].kind);
        // dataAt runs ahead of the buffer, which holds only headers and indexes so far. The
        // offsets come true because the blocks are appended below in the same order.
        PutU32(out, entry + 12, static_cast<uint32_t>(dataAt));
        PutU32(out, entry + 16, static_cast<uint32_t>(blocks[i].data.size()));
        dataAt += blocks[i].data.size();
    }
    if (chained)
    {
        const size_t entry = 64 + 32 * first;
        PutU16(out, entry, irbContinuation);
        PutU32(out, entry + 12, static_cast<uint32_t>(secondAt));
        // The continuation entry gives its size as the byte length of the second index, 32 per
        // entry.
        PutU32(out, entry + 16, static_cast<uint32_t>(32 * secondEntries));
    }
    for (const IrbBlockSpec& block : blocks)
        out.insert(out.end(), block.data.begin(), block.data.end());
    return out;
}

std::vector<uint8_t> IrbImages(int images, int width, int height, uint8_t enhancement)
{
    std::vector<IrbBlockSpec> blocks;
    for (int i = 0; i < images; ++i)
    {
        std::vector<uint16_t> values = IrbRamp(width, height);
        for (uint16_t& v : values)
            v = static_cast<uint16_t>(v + 1000 * i);
        blocks.push_back({irbImage, IrbImageBlock(IrbHeader(width, height), values)});
    }
    return IrbContainer(blocks, enhancement);
}

std::vector<uint8_t> IrbGpsBlock(double latitude, double longitude, const char* time)
{
    CGPSFrame frame;
    frame.m_latitude = latitude;
    frame.m_longitude = longitude;
    frame.m_time = time;
    const CFormatExtraData extra(frame);
    std::vector<unsigned char> blob;
    SavePersistentToBlob(&extra, blob);
    return blob;
}

} // namespace quarnet::test
