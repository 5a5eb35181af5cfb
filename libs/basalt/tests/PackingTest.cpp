// Packed blocks of binary values, the zlib streams under them, word packing of raw frames and
// the span arithmetic of the PNG reader.
#include "StreamTestSupport.h"
#include "basalt/PackWords.h"
#include "basalt/PackedBlock.h"
#include "basalt/PngReader.h"
#include "basalt/ZipStream.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Gives 16-bit values as bytes, low byte first: 16384, which is 0x4000, becomes 00 40. Bits above
// the sixteenth are dropped, so arguments must stay below 65536.
std::vector<unsigned char> Words(std::initializer_list<unsigned> values)
{
    std::vector<unsigned char> bytes;
    for (unsigned v : values)
    {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    return bytes;
}

// Copies the bytes out, so a test can alter them or pass them to another block. The method is not
// among them and travels separately.
std::vector<unsigned char> Packed(const CPackedBlock& block)
{
    return std::vector<unsigned char>(block.GetData(), block.GetData() + block.GetSize());
}

// A seed of the packed-word target: the capacity (u16) in front of the block.
void SavePackedWordsSeed(const std::string& name, const std::vector<unsigned char>& block, unsigned capacity)
{
    std::vector<unsigned char> seed{static_cast<unsigned char>(capacity), static_cast<unsigned char>(capacity >> 8)};
    seed.insert(seed.end(), block.begin(), block.end());
    quarnet::test::SaveFuzzSeed("libs/basalt/fuzz/corpus/pack_words", name, seed);
}

// Unpacks into a block of its own, so nothing left over from packing can help. EXPECT is used
// because ASSERT does not compile in a function that returns a value.
std::vector<unsigned char> Unpacked(int method, const std::vector<unsigned char>& payload)
{
    CPackedBlock block;
    EXPECT_EQ(1, block.Unpack(method, payload.data(), static_cast<int>(payload.size())));
    return std::vector<unsigned char>(block.GetData(), block.GetData() + block.GetSize());
}
} // namespace

TEST(Pack16, WorkedExampleGivesItsExactBytes)
{
    const auto data = Words({100, 101, 103, 100, 107, 102});
    CPackedBlock block;
    block.Pack16(data.data(), static_cast<int>(data.size()));
    EXPECT_EQ(CPackedBlock::e_Pack16, block.GetMethod());
    // The header is the unpacked length 12 in four bytes, the smallest value 100 (64 00) and a
    // width of 3 bits, enough for the largest offset, 7. The offsets are 0, 1, 3, 0, 7, 2. Five of
    // them fill a word from its top bit down, 000 001 011 000 111, which with one more 0 bit is
    // 058E. The last one takes the block into a second word, 4000.
    const std::vector<unsigned char> expected = {0x0C, 0x00, 0x00, 0x00, 0x64, 0x00,
                                                 0x03, 0x00, 0x8E, 0x05, 0x00, 0x40};
    EXPECT_EQ(expected, Packed(block));
    EXPECT_EQ(data, Unpacked(CPackedBlock::e_Pack16, Packed(block)));
}

TEST(Pack16, ChoosesMethodAndRoundTrips)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> data;
        int method;
        int packedSize; // -1: not checked
    };
    std::vector<unsigned char> noisy;
    // The fixed seed repeats the same bytes in each run. Odd positions hold the high byte 0x1F, so
    // the words lie in 0x1F00 to 0x1FFF and their span fits 8 bits; the last of the 1001 bytes has
    // no partner.
    std::mt19937 random(7);
    for (int i = 0; i < 1001; ++i)
        noisy.push_back(static_cast<unsigned char>(i % 2 ? 0x1F : random()));
    // For the two cases of five words the span decides, not the gain: with a span of 16383 the 10
    // raw bytes grow to 18, and with one more they stay raw. Equal values have offsets of width 0,
    // so only the 8-byte header is left.
    const std::vector<Case> cases = {
        {"nine bytes stay as they are", {1, 2, 3, 4, 5, 6, 7, 8, 9}, CPackedBlock::e_Raw, 9},
        {"a span of 16384 needs 15 bits", Words({0, 16384, 3, 4, 5}), CPackedBlock::e_Raw, 10},
        {"a span of 16383 fits 14 bits", Words({0, 16383, 3, 4, 5}), CPackedBlock::e_Pack16, 8 + 2 * 5},
        {"equal values pack to the header", Words({7, 7, 7, 7, 7, 7, 7}), CPackedBlock::e_Pack16, 8},
        {"an odd length keeps its last byte", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, CPackedBlock::e_Pack16, -1},
        {"13-bit noise over 1001 bytes", noisy, CPackedBlock::e_Pack16, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPackedBlock block;
        block.Pack16(c.data.data(), static_cast<int>(c.data.size()));
        EXPECT_EQ(c.method, block.GetMethod());
        if (c.packedSize >= 0)
        {
            EXPECT_EQ(c.packedSize, block.GetSize());
        }
        EXPECT_EQ(c.data, Unpacked(block.GetMethod(), Packed(block)));
    }
}

TEST(Pack16, DamagedPayloadsAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> payload;
    };
    // The 9-byte payload ends in half a word. A length of 20 means ten values, which at 8 bits
    // need 80 bits where the single word gives 16. The last case has width 0, so there are no
    // value bits to set against its length of 2147483647.
    const std::vector<Case> cases = {
        {"shorter than the header", {4, 0, 0, 0, 0, 0}},
        {"odd length", {2, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"more than 16 bits", {2, 0, 0, 0, 0, 0, 17, 0, 0, 0}},
        {"too few words for the values", {20, 0, 0, 0, 0, 0, 8, 0, 0xFF, 0xFF}},
        {"an unpacked length past every limit", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPackedBlock block;
        EXPECT_EQ(0, block.Unpack(CPackedBlock::e_Pack16, c.payload.data(), static_cast<int>(c.payload.size())));
    }
    CPackedBlock block;
    EXPECT_EQ(0, block.Unpack(7, "x", 1)) << "unknown method";
}

TEST(PackZlib, ZeroBlockRoundTripsAndLengthMustMatch)
{
    const std::vector<unsigned char> zeros(100000, 0);
    CPackedBlock block;
    block.PackZlib(zeros.data(), static_cast<int>(zeros.size()));
    ASSERT_EQ(CPackedBlock::e_Zlib, block.GetMethod());
    EXPECT_LT(block.GetSize(), 1000);
    std::vector<unsigned char> payload = Packed(block);
    EXPECT_EQ(zeros, Unpacked(CPackedBlock::e_Zlib, payload));

    // A length field of one byte more than the stream inflates to, or a cut stream, fails.
    CPackedBlock other;
    // 100000 is 0x186A0, so its lowest byte goes from A0 to A1 without a carry and the field reads
    // 100001.
    payload[0] += 1;
    EXPECT_EQ(0, other.Unpack(CPackedBlock::e_Zlib, payload.data(), static_cast<int>(payload.size())));
    payload[0] -= 1;
    // The length is right again, so only the cut can fail. Six bytes are the four of the zlib
    // checksum and two of the compressed data.
    EXPECT_EQ(0, other.Unpack(CPackedBlock::e_Zlib, payload.data(), static_cast<int>(payload.size()) - 6));
    EXPECT_EQ(0, other.Unpack(CPackedBlock::e_Zlib, payload.data(), 3));
}

TEST(ZipStream, CorruptedDeflateStreamNamesZlibDataError)
{
    std::vector<unsigned char> packed;
    {
        ZipStreamWriter writer(&packed);
        const std::string text(5000, 'a');
        writer.Write(text.data(), text.size());
        writer.Finish();
    }
    // A zlib header read as a big-endian word is a multiple of 31. Flipping this bit moves it by
    // 8192, which is 264 * 31 + 8, so the sum cannot come out right.
    packed[0] ^= 0x20; // the header check fails
    std::vector<unsigned char> out(5000);
    const std::string message = ExceptionText(
        [&]
        {
            ZipStreamReader reader(packed.data(), packed.size());
            size_t produced = 0;
            reader.Read(out.data(), out.size(), &produced);
        });
    EXPECT_EQ(std::string("Error decompressing zip stream. Zip error: ") + zError(Z_DATA_ERROR), message);
}

TEST(ZipStream, ReaderStopsAtTheEndOfTheStream)
{
    std::vector<unsigned char> packed;
    std::vector<unsigned char> data(40000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 / 3);
    {
        ZipStreamWriter writer(&packed);
        writer.Write(data.data(), data.size());
    } // the destructor finishes the stream
    ZipStreamReader reader(packed.data(), packed.size());
    std::vector<unsigned char> out(50000);
    size_t produced = 0;
    reader.Read(out.data(), 30000, &produced);
    EXPECT_EQ(30000u, produced);
    // The count is that of this call, not a running total: 10000 bytes are left of 40000, and
    // asking for more than that is no error.
    reader.Read(out.data() + 30000, 20000, &produced);
    EXPECT_EQ(10000u, produced);
    out.resize(40000);
    EXPECT_EQ(data, out);
}

TEST(PackWords, ThreeHundredWordsOfHighByteZero)
{
    std::vector<unsigned short> words(300);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<unsigned short>(i % 256);
    std::vector<unsigned char> packed;
    PackWords(&packed, words.data(), 300);
    // Four bytes of count, 300 low bytes and two pairs of high byte and run length. A run length
    // is a single byte, so 300 equal high bytes become runs of 255 and 45.
    ASSERT_EQ(308u, packed.size());
    SavePackedWordsSeed("three_hundred", packed, 300);
    EXPECT_EQ(std::vector<unsigned char>({0x2C, 0x01, 0, 0}),
              std::vector<unsigned char>(packed.begin(), packed.begin() + 4));
    EXPECT_EQ(std::vector<unsigned char>({0, 255, 0, 45}), std::vector<unsigned char>(packed.end() - 4, packed.end()));
    std::vector<unsigned short> back(300);
    EXPECT_EQ(1, UnpackWords(packed.data(), static_cast<unsigned>(packed.size()), back.data(), 300));
    EXPECT_EQ(words, back);
}

TEST(PackWords, MixedHighBytesRoundTrip)
{
    const std::vector<unsigned short> words = {0x1201, 0x1202, 0x1303, 0x0004, 0x0005, 0xFF06};
    std::vector<unsigned char> packed;
    PackWords(&packed, words.data(), static_cast<unsigned>(words.size()));
    // The high bytes 12 12, 13, 00 00 and FF form four runs.
    EXPECT_EQ(4u + 6u + 2u * 4u, packed.size());
    SavePackedWordsSeed("mixed", packed, 6);
    std::vector<unsigned short> back(words.size());
    EXPECT_EQ(1, UnpackWords(packed.data(), static_cast<unsigned>(packed.size()), back.data(), 6));
    EXPECT_EQ(words, back);
}

TEST(PackWords, InconsistentBlocksAreRefusedWithoutWritingPastTheWords)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> data;
        unsigned capacity;
        int result;
    };
    // The run lengths must add up to the count, 3 in the first cases. The huge count would wrap to
    // 3 if its own four bytes were added to it in 32 bits. The six-byte block ends in half a pair,
    // the five-byte block has none. An empty block is valid and returns 1.
    const std::vector<Case> cases = {
        {"capacity below the count", {3, 0, 0, 0, 1, 2, 3, 0, 3}, 2, 0},
        {"runs cover fewer words", {3, 0, 0, 0, 1, 2, 3, 0, 2}, 3, 0},
        {"runs cover more words", {3, 0, 0, 0, 1, 2, 3, 0, 2, 0, 2}, 3, 0},
        {"count past the data", {9, 0, 0, 0, 1, 2, 3}, 9, 0},
        {"no pairs for a non-empty count", {3, 0, 0, 0, 1, 2, 3}, 3, 0},
        {"a huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 16, 0},
        {"an empty block", {0, 0, 0, 0}, 0, 1},
        {"too short for a count", {0, 0}, 4, 0},
        {"six bytes that count one word", {1, 0, 0, 0, 7, 0}, 1, 0},
        {"five bytes that count one word", {1, 0, 0, 0, 7}, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SavePackedWordsSeed("inconsistent" + std::to_string(n++), c.data, c.capacity);
        // One guard word behind the capacity shows any write past it.
        std::vector<unsigned short> words(c.capacity + 1, 0xBEEF);
        EXPECT_EQ(c.result, UnpackWords(c.data.data(), static_cast<unsigned>(c.data.size()), words.data(), c.capacity));
        EXPECT_EQ(0xBEEF, words[c.capacity]);
    }
}

TEST(SplitBySparseBlocks, SpansJumpOverTheSkippedRanges)
{
    struct Case
    {
        const char* what;
        // The position is an offset in the file, while the length counts wanted bytes without the
        // skipped ones: 100 bytes from 0 with 8 skipped at 40 are 40 at 0 and 60 at 48. A range
        // before the position shifts nothing.
        uint64_t position, length;
        std::vector<ByteRange> skipped;
        std::vector<ByteRange> spans;
    };
    const std::vector<Case> cases = {
        {"one range inside", 0, 100, {{40, 8}}, {{0, 40}, {48, 60}}},
        {"a range at the position", 40, 10, {{40, 8}}, {{48, 10}}},
        {"a range before the position", 50, 10, {{40, 8}}, {{50, 10}}},
        {"a range behind the read", 0, 30, {{40, 8}}, {{0, 30}}},
        {"two ranges", 0, 20, {{5, 2}, {10, 3}}, {{0, 5}, {7, 3}, {13, 12}}},
        {"the read ends at a range", 0, 40, {{40, 8}}, {{0, 40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // This leftover entry must be gone afterwards: the spans are replaced, not added to.
        std::vector<ByteRange> spans = {{999, 999}};
        SplitBySparseBlocks(c.position, c.length, c.skipped, &spans);
        EXPECT_EQ(c.spans, spans);
    }
}
