/*
 * Builds complete Avio files in memory as byte vectors. A builder sizes a zeroed buffer from the
 * image dimensions and then patches values in at fixed offsets through small writers that take the
 * byte order. The IRI and sequence builders share one little-endian information block, while the
 * TVS8500 builder writes big-endian and spreads its information over 16-bit words. Rows are padded
 * to an even width, and the pixel count moves everything stored behind the image. No state is kept
 * between calls, and a text that exceeds its field throws instead of spilling into the next one.
 */
#include "kalo/tests/avio/AvioFixtures.h"

#include <cstring>
#include <stdexcept>

namespace quarnet::test
{
namespace
{

// The value 42 becomes 2A 00, or 00 2A when big is set. The at() calls throw if the buffer is too
// short.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v, bool big = false)
{
    b.at(at + (big ? 0 : 1)) = static_cast<uint8_t>(v >> 8);
    b.at(at + (big ? 1 : 0)) = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool big = false)
{
    // Here i counts from the least significant byte; big-endian mirrors the position, so 10 ends
    // up as 00 00 00 0A.
    for (int i = 0; i < 4; ++i)
        b.at(at + (big ? 3 - i : i)) = static_cast<uint8_t>(v >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& b, size_t at, float f, bool big = false)
{
    uint32_t bits;
    // Copying the bits keeps the exact float and leaves the byte order to Put32: 10.0f is
    // 0x41200000 and is stored as 00 00 20 41.
    std::memcpy(&bits, &f, 4);
    Put32(b, at, bits, big);
}

void PutText(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t field)
{
    if (text.size() > field)
        throw std::logic_error("text longer than its field: " + text);
    // No terminator is written. A shorter text ends at the zeros already in the buffer, and one
    // that fills its field has no NUL at all. Only the first position is range-checked, so the
    // buffer must already hold the whole field.
    std::memcpy(&b.at(at), text.data(), text.size());
}

// One 12-byte TIFF directory entry. The value is written as 32 bits whatever the type says.
void Entry(std::vector<uint8_t>& b, size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value, bool big)
{
    Put16(b, at, tag, big);
    Put16(b, at + 2, type, big);
    Put32(b, at + 4, count, big);
    Put32(b, at + 8, value, big);
}

} // namespace

int Stride(int width)
{
    // Rounds up to an even number of pixels: 5 becomes 6, 8 stays 8.
    return width + (width & 1);
}

std::vector<uint8_t> IriInfoBlock(const IriInfo& info)
{
    std::vector<uint8_t> b(640, 0);
    PutText(b, 8, info.serial, 8);
    // The fields touch: a serial of eight characters runs straight into the year at 16, so a
    // reader has to go by field length.
    PutText(b, 16, info.year, 4);
    b[20] = '/';
    PutText(b, 21, info.month, 2);
    b[23] = '/';
    PutText(b, 24, info.day, 2);
    PutText(b, 26, info.hour, 2);
    b[28] = ':';
    PutText(b, 29, info.minute, 2);
    b[31] = ':';
    PutText(b, 32, info.second, 2);
    PutText(b, 36, info.message, 30);
    Put16(b, 78, info.upper);
    Put16(b, 80, info.lower);
    b[84] = 4;
    for (int i = 0; i < 5; ++i)
    {
        // The A floats start at the odd offset 85 and are therefore unaligned. The B floats fill
        // 196 to 215, right up to the full-range texts.
        PutFloat(b, 85 + 4 * i, info.A[i]);
        PutFloat(b, 196 + 4 * i, info.B[i]);
    }
    PutText(b, 106, info.emissivity, 4);
    PutText(b, 110, info.ambient, 6);
    PutText(b, 216, info.fullMax, 6);
    PutText(b, 222, info.fullMin, 6);
    if (!info.model.empty())
        PutText(b, 624 + info.modelAt, info.model, 16 - info.modelAt);
    return b;
}

size_t IriInfoOffset(const IriSpec& spec)
{
    // The constants are where the pixels start: the table of 4096 four-byte entries begins at 1832
    // or 1818 and takes 16384 bytes. The default 8 x 4 short file has its block at 18202 + 64 =
    // 18266.
    return (spec.longText ? 18216u : 18202u) + 2u * Stride(spec.width) * spec.height;
}

std::vector<uint8_t> BuildIri(const IriSpec& spec)
{
    const bool l = spec.longText;
    const size_t pixels = l ? 18216 : 18202;
    const size_t stride = static_cast<size_t>(Stride(spec.width));
    // The buffer ends where the information block begins, so the block can simply be appended
    // later.
    std::vector<uint8_t> b(IriInfoOffset(spec), 0);
    b[0] = static_cast<uint8_t>(spec.mark[0]);
    b[1] = static_cast<uint8_t>(spec.mark[1]);
    Put16(b, 2, 42);
    // The directory takes 2 + 19 * 12 + 4 = 234 bytes, so it ends at 244 or 242, the offset that
    // entry 270 points to.
    const size_t dir = l ? 10 : 8;
    Put32(b, 4, static_cast<uint32_t>(dir));
    Put16(b, dir, 19);
    struct E
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const E entries[] = {
        {256, 4, 1, static_cast<uint32_t>(spec.width)},
        {257, 4, 1, spec.heightEntry ? spec.heightEntry : static_cast<uint32_t>(spec.height) + 1},
        {258, 3, 1, 12},
        {259, 3, 1, 1},
        {262, 3, 1, 3},
        {270, 2, 20, l ? 244u : 242u},
        {273, 4, 1, static_cast<uint32_t>(pixels)},
        {277, 3, 1, 1},
        {278, 4, 1, static_cast<uint32_t>(spec.height) + 1},
        {320, 3, 768, l ? 296u : 282u},
        {32768, 2, 20, l ? 276u : 262u},
        {32769, 3, 1, 256},
        {32770, 4, 1, spec.info.upper},
        {32771, 4, 1, spec.info.lower},
        {32772, 3, 1, 16},
        {32773, 3, 1, 4096},
        {32774, 3, 1, 16},
        {32775, 3, 1, 16},
        {32776, 4, 4096, l ? 1832u : 1818u},
    };
    for (size_t i = 0; i < 19; ++i)
        Entry(b, dir + 2 + 12 * i, entries[i].tag, entries[i].type, entries[i].count, entries[i].value, false);
    const std::string text = !spec.text.empty() ? spec.text : l ? "AvioInfraredImage3.0" : "AvioInfraredImage";
    // The long default text fills its 20 bytes completely; the short one has 17 characters and is
    // followed by three zeros.
    PutText(b, l ? 276 : 262, text, 20);
    for (size_t y = 0; y < static_cast<size_t>(spec.height); ++y)
        for (size_t x = 0; x < stride; ++x)
        {
            const size_t i = y * stride + x;
            // Pixels from the spec must include the padding column, or at() throws. The generated
            // pattern gives 2210 for x = 1, y = 2 and zero for padding.
            const uint16_t v = !spec.pixels.empty()                  ? spec.pixels.at(i)
                               : x < static_cast<size_t>(spec.width) ? static_cast<uint16_t>((x + 10 * y) * 10 + 2000)
                                                                     : 0;
            Put16(b, pixels + 2 * i, v);
        }
    const std::vector<uint8_t> info = IriInfoBlock(spec.info);
    b.insert(b.end(), info.begin(), info.end());
    // Only the short variant has bytes behind the block, which then starts 2790 bytes before the
    // end of the file instead of 640.
    if (!l)
        b.insert(b.end(), 2150, 0);
    return b;
}

std::vector<uint8_t> BuildTvs8500(const Tvs8500Spec& spec)
{
    const size_t stride = static_cast<size_t>(Stride(spec.width));
    const size_t pixelBytes = 2 * stride * spec.height;
    std::vector<uint8_t> b(spec.pixelOffset + pixelBytes + 1024, 0);
    b[0] = 'M';
    b[1] = 'M';
    Put16(b, 2, 42, true);
    Put32(b, 4, 10, true);
    Put16(b, 10, 19, true);
    struct E
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<E> entries = {
        {256, 4, 1, static_cast<uint32_t>(spec.width)},
        {257, 4, 1, spec.heightEntry ? spec.heightEntry : static_cast<uint32_t>(spec.height) + 2},
        {258, 3, 1, 14},
        {259, 3, 1, 1},
        {262, 3, 1, 3},
        {270, 2, 20, 242},
        {273, 4, 1, spec.pixelOffset},
        {277, 3, 1, 1},
        {278, 4, 1, static_cast<uint32_t>(spec.height) + 2},
        {320, 3, 768, 296},
        {32768, 2, 20, 276},
        {32769, 3, 1, 256},
        {32770, 4, 1, spec.upper},
        {32771, 4, 1, spec.lower},
        {32772, 3, 1, 16},
        {32773, 3, 1, 0},
        {32774, 3, 1, 16},
        {32775, 3, 1, 16},
        {32776, 4, 0, 0},
    };
    if (spec.shuffledDirectory)
    {
        // The order of the swaps matters: the first moves the width to slot 6, from where the
        // third takes it to slot 17. A reader has to find entries by tag, not by position.
        std::swap(entries[0], entries[6]);  // pixel offset first
        std::swap(entries[1], entries[18]); // height last
        std::swap(entries[6], entries[17]); // width near the end
    }
    for (size_t i = 0; i < entries.size(); ++i)
        Entry(b, 12 + 12 * i, entries[i].tag, entries[i].type, entries[i].count, entries[i].value, true);
    PutText(b, 276, spec.text, 20);
    for (size_t y = 0; y < static_cast<size_t>(spec.height); ++y)
        for (size_t x = 0; x < static_cast<size_t>(spec.width); ++x)
        {
            // Rows advance by the stride although only visible columns are written, so padding
            // stays zero and given pixels still need their padding entries.
            const size_t i = y * stride + x;
            const uint16_t v = !spec.pixels.empty() ? spec.pixels.at(i) : static_cast<uint16_t>(3000 + x + 100 * y);
            Put16(b, spec.pixelOffset + 2 * i, v, true);
        }
    const size_t info = spec.pixelOffset + pixelBytes;
    // Each information value sits in the low byte of a big-endian word, and the high byte stays
    // zero: word 16 is written at byte 33 of the block.
    auto word = [&](size_t n, uint8_t v) { b.at(info + 2 * n + 1) = v; };
    auto words = [&](size_t first, const std::string& text, size_t field)
    {
        if (text.size() > field)
            throw std::logic_error("text longer than its field: " + text);
        for (size_t i = 0; i < text.size(); ++i)
            word(first + i, static_cast<uint8_t>(text[i]));
    };
    words(16, spec.serial, 12);
    words(28, "2025", 4);
    words(33, "11", 2);
    words(36, "3", 2);
    words(38, "14", 2);
    words(41, "5", 2);
    words(44, "59", 2);
    words(46, "valve", 30);
    words(116, spec.emissivity, 4);
    // A limit takes two words, high byte first: 3500 is 0x0DAC and becomes 0x0D and 0xAC.
    word(126, static_cast<uint8_t>(spec.upper >> 8));
    word(127, static_cast<uint8_t>(spec.upper));
    word(128, static_cast<uint8_t>(spec.lower >> 8));
    word(129, static_cast<uint8_t>(spec.lower));
    word(132, 0x40);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k)
        {
            uint32_t bits;
            std::memcpy(&bits, k == 0 ? &spec.A[i] : &spec.B[i], 4);
            // Four words per float, most significant byte first. A fills words 134 to 153 and B
            // 154 to 173; A[1] = 12 is 0x41400000 and puts 0x41 into word 138.
            for (int j = 0; j < 4; ++j)
                word(134 + 20 * k + 4 * i + j, static_cast<uint8_t>(bits >> (24 - 8 * j)));
        }
    words(174, spec.ambient, 6);
    words(210, spec.fullMax, 6);
    words(216, spec.fullMin, 6);
    return b;
}

std::vector<uint8_t> BuildTvs(const TvsSpec& spec)
{
    // The model decides the frame layout: TVS-600 skips one row and stores 236 rows, other models
    // store 240 rows and 2048 more bytes per frame.
    int skipped = 0, added = 2048, imageHeight = 240;
    if (spec.model == "TVS-600")
    {
        skipped = 1;
        added = 0;
        imageHeight = 236;
    }
    const size_t frameSize = size_t{spec.frameWidth} * spec.frameHeight * 2 + static_cast<size_t>(added);
    std::vector<uint8_t> b(frameSize * spec.frames.size() + 2048, 0);
    for (size_t n = 0; n < spec.frames.size(); ++n)
    {
        const TvsFrame& f = spec.frames[n];
        const size_t at = n * frameSize;
        Put16(b, at, f.year);
        b[at + 2] = f.month;
        b[at + 3] = f.day;
        b[at + 4] = f.hour;
        b[at + 5] = f.minute;
        b[at + 6] = f.second;
        // Pixels follow 12 header bytes and the skipped row, at 652 in a 320-wide TVS-600 frame.
        // They are big-endian, unlike the year in the header.
        const size_t pixels = at + 12 + static_cast<size_t>(skipped) * spec.frameWidth * 2;
        for (size_t i = 0; i < size_t{320} * imageHeight; ++i)
            Put16(b, pixels + 2 * i, f.words.empty() ? 0x1000 : f.words.at(i), true);
    }
    const size_t tail = b.size() - 2048;
    const std::vector<uint8_t> info = IriInfoBlock(spec.info);
    std::memcpy(&b[tail], info.data(), info.size());
    // The last 2048 bytes open with the 640-byte block and close with this 80-byte trailer, so the
    // two do not overlap.
    const size_t trailer = b.size() - 80;
    PutText(b, trailer + 16, spec.model, 8);
    Put16(b, trailer + 24, spec.frameWidth);
    Put16(b, trailer + 26, spec.frameHeight);
    return b;
}

} // namespace quarnet::test
