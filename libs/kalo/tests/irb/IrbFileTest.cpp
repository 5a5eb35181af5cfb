// The IRB container: the index chain (continuations, loops, cut-off entries), the two pixel
// decompressions, the writer's layout and the visual image with its row padding.
#include "kalo/tests/irb/IrbFixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/formats/other/IrbFile.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <memory>

namespace quarnet::test
{
namespace
{

// Runs the call and tells whether it threw the framework's archive exception.
template <class F> bool ThrowsArchive(F&& call)
{
    try
    {
        call();
    }
    catch (CArchiveException* e)
    {
        // The framework throws exceptions by pointer, and the catcher has to release them with
        // Delete. A different exception type is not caught here and leaves through the test body.
        e->Delete();
        return true;
    }
    return false;
}

// Keeps the bytes and the memory file reading them in one object. CMemFile only attaches to the
// buffer it is given, without copying or owning it, so the vector must neither be resized nor die
// while the file is in use.
struct OpenBytes
{
    explicit OpenBytes(std::vector<uint8_t> data)
        : bytes(std::move(data)), file(bytes.data(), static_cast<UINT>(bytes.size()))
    {
    }
    // Has to stay declared before file: members are initialised in declaration order, and file
    // takes its pointer and size from this vector.
    std::vector<uint8_t> bytes;
    CMemFile file;
};

TEST(IrbContainer, IndexChainListsBlocksInOrderAndStopsAtALoop)
{
    const VarioCamImageHeader h = IrbHeader(2, 2);
    std::vector<IrbBlockSpec> blocks;
    // Each frame is filled with its own index, so the values read back show which frame was
    // delivered and in what order.
    for (int i = 0; i < 5; ++i)
        blocks.push_back({irbImage, IrbImageBlock(h, std::vector<uint16_t>(4, static_cast<uint16_t>(i)))});
    blocks.push_back({irbVisual, std::vector<uint8_t>(10)});
    blocks.push_back({7, std::vector<uint8_t>(3)}); // unknown kinds are ignored
    // With two blocks per index block, entries 0 and 1 of the first describe data and entry 2
    // leads to the next one. Five images can therefore be found only by following the chain.
    OpenBytes chained(IrbContainer(blocks, 0, 2));
    IrbFile irb(chained.file);
    ASSERT_EQ(irb.GetImageCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        VarioCamImageHeader read;
        irb.ReadImageHeader(i, read);
        const uint8_t* values = nullptr;
        size_t length = 0;
        irb.ReadImagePixels(i, read, &values, &length);
        ASSERT_EQ(length, 8u);
        EXPECT_EQ(LoadU16(values, false), i) << "frames of the second index block follow the first";
    }
    EXPECT_EQ(irb.Visuals().size(), 1u);

    // The continuation entry (entry 2 of the first block) pointed back at the first block.
    std::vector<uint8_t> loop = IrbContainer(blocks, 0, 2);
    // The index starts at 64, an entry takes 32 bytes and its offset field lies 12 bytes in, so
    // this is byte 140. Writing 64 there makes the chain return to its own start.
    PutU32(loop, 64 + 2 * 32 + 12, 64);
    OpenBytes looping(loop);
    // The chain is walked while the object is constructed, so the constructor itself has to be
    // inside the lambda.
    EXPECT_TRUE(ThrowsArchive([&] { IrbFile again(looping.file); }));
}

TEST(IrbContainer, EmptyAndCutOffIndexesOpen)
{
    std::vector<uint8_t> empty = IrbContainer({});
    OpenBytes none(empty);
    EXPECT_EQ(IrbFile(none.file).GetImageCount(), 0u);

    // Three entries announced, the file ends inside the second: the first is kept.
    const VarioCamImageHeader h = IrbHeader(2, 2);
    std::vector<uint8_t> bytes = IrbContainer({{irbImage, IrbImageBlock(h, {1, 2, 3, 4})}});
    // The 32-bit number of index entries lies at byte 29 of the file header.
    PutU32(bytes, 29, 3);
    // Leaves 106 bytes: the 64 before the index, one whole entry of 32 and 10 bytes of the second.
    bytes.resize(64 + 32 + 10);
    OpenBytes cut(bytes);
    IrbFile irb(cut.file);
    EXPECT_EQ(irb.GetImageCount(), 1u);
    VarioCamImageHeader read;
    // The kept entry still points to an image block that was cut away. Opening succeeds all the
    // same, and the loss shows only when the header is read.
    EXPECT_TRUE(ThrowsArchive([&] { irb.ReadImageHeader(0, read); }));

    OpenBytes wrong(std::vector<uint8_t>(64, 'x'));
    EXPECT_TRUE(ThrowsArchive([&] { IrbFile bad(wrong.file); }));
}

// The packed form is the low byte of each value, followed by pairs of a count and the high byte
// shared by that many values. Decoding succeeds only if the runs end exactly on the last value.
TEST(IrbContainer, LowBytesAndRunsDecodeOnlyExactCoverage)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> pairs;
        bool ok;
    };
    // All cases decode four values. In the failing ones the counts reach 2 + 1 = 3, jump from 3 to
    // 5, or stop at 2 because the last pair has no high byte.
    const Case cases[] = {
        {"exact", {2, 0x10, 2, 0x20}, true},
        {"a zero count changes nothing", {2, 0x10, 0, 0x7F, 2, 0x20}, true},
        {"pairs after the last value are ignored", {2, 0x10, 2, 0x20, 9, 0x30}, true},
        {"too few values covered", {2, 0x10, 1, 0x20}, false},
        {"a run past the end without meeting it", {3, 0x10, 2, 0x20}, false},
        {"half a pair", {2, 0x10, 2}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> source = {1, 2, 3, 4};
        source.insert(source.end(), c.pairs.begin(), c.pairs.end());
        uint16_t values[4] = {};
        // The 8 is the size of the output in bytes, which makes four 16-bit values.
        const bool threw = ThrowsArchive([&] { DecodeLowBytesAndRuns(source.data(), source.size(), 8, values); });
        EXPECT_EQ(!threw, c.ok) << c.what;
        if (c.ok)
        {
            // Low byte 2 under the first run's 0x10 gives 0x1002; the last value joins low byte 4
            // with 0x20 from the second run.
            EXPECT_EQ(values[1], 0x1002) << c.what;
            EXPECT_EQ(values[3], 0x2004) << c.what;
        }
    }
    uint16_t odd[2];
    const uint8_t source[] = {1, 2, 1, 0};
    // An output of 3 bytes is no whole number of 16-bit values and is refused.
    EXPECT_TRUE(ThrowsArchive([&] { DecodeLowBytesAndRuns(source, 4, 3, odd); }));

    // Equal high bytes: the low bytes, then one pair per 255 values.
    std::vector<uint16_t> flat(600, 0x4321);
    std::vector<uint8_t> packed;
    EncodeLowBytesAndRuns(flat.data(), flat.size(), packed);
    // A count is a single byte, so 600 equal values need three runs of 255, 255 and 90. The pairs
    // start at byte 600, which puts the last count at 604 and its high byte at 605.
    ASSERT_EQ(packed.size(), 600u + 2 * 3);
    EXPECT_EQ(packed[600], 255);
    EXPECT_EQ(packed[604], 90);
    EXPECT_EQ(packed[605], 0x43);
}

// Codes packed most significant bit first into little-endian words.
class BitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            m_word = static_cast<uint16_t>(m_word << 1 | ((value >> i) & 1));
            if (++m_count == 16)
                Flush();
        }
    }
    // Puts the first value in front of the codes as a plain little-endian word, because the deltas
    // need a start to count from.
    std::vector<uint8_t> Finish(uint16_t first)
    {
        if (m_count)
        {
            // Moves the remaining bits to the top of the word, where the decoder looks first, and
            // fills up with zeros. The 54 bits of the first stream below leave 6 after three
            // words, so they move up by 10.
            m_word = static_cast<uint16_t>(m_word << (16 - m_count));
            Flush();
        }
        std::vector<uint8_t> out = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)};
        out.insert(out.end(), m_bytes.begin(), m_bytes.end());
        return out;
    }

private:
    void Flush()
    {
        m_bytes.push_back(static_cast<uint8_t>(m_word));
        m_bytes.push_back(static_cast<uint8_t>(m_word >> 8));
        m_word = 0;
        m_count = 0;
    }
    std::vector<uint8_t> m_bytes;
    uint16_t m_word = 0;
    int m_count = 0;
};

// An even z means a step of z / 2, an odd one a step of -(z - 1) / 2. Short codes hold z in 8
// bits; long ones add 11 bits to a prefix from 192 up, and the smallest, 192 followed by 0, gives
// z = 192.
TEST(IrbContainer, DeltaCodesDecodeShortLongAndWrappingSteps)
{
    BitWriter w;
    w.Put(4, 8);   // +2
    w.Put(3, 8);   // -1
    w.Put(192, 8); // long code: z = 192 x 2048 + 208 - 393024 = 400, +200
    w.Put(208, 11);
    w.Put(193, 8); // z = 193 x 2048 + 1 - 393024 = 2241, odd: -1120
    w.Put(1, 11);
    const std::vector<uint8_t> stream = w.Finish(1000);
    uint16_t values[5] = {};
    // Ten bytes of output are five values: the stored first one and one for each of the four
    // codes.
    DecodeDeltaCodes(stream.data(), stream.size(), 10, values);
    EXPECT_EQ(values[0], 1000);
    EXPECT_EQ(values[1], 1002);
    EXPECT_EQ(values[2], 1001);
    EXPECT_EQ(values[3], 1201);
    EXPECT_EQ(values[4], 81);

    BitWriter wrap;
    wrap.Put(3, 8);
    wrap.Put(4, 8);
    // A code is read only while a whole word is buffered or another word follows.
    wrap.Put(0, 16);
    const std::vector<uint8_t> wrapping = wrap.Finish(0);
    uint16_t wrapped[3] = {};
    DecodeDeltaCodes(wrapping.data(), wrapping.size(), 6, wrapped);
    // Sums wrap modulo 65536: 0 - 1 becomes 65535, and adding 2 to that gives 1.
    EXPECT_EQ(wrapped[1], 65535);
    EXPECT_EQ(wrapped[2], 1);

    // The stream runs out before the values are complete.
    uint16_t more[8] = {};
    // Sixteen bytes ask for eight values, but 32 bits hold at most four codes, which with the
    // first value makes five.
    EXPECT_TRUE(ThrowsArchive([&] { DecodeDeltaCodes(wrapping.data(), wrapping.size(), 16, more); }));

    // Through a block of compression 2.
    VarioCamImageHeader h = IrbHeader(5, 1);
    // The compression field of the header selects the decoder when the pixels are read.
    h.SetU16(vch::Compression, 2);
    std::vector<uint8_t> block(h.bytes.begin(), h.bytes.end());
    block.insert(block.end(), stream.begin(), stream.end());
    OpenBytes file(IrbContainer({{irbImage, block}}));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/irb", "delta_codes", file.bytes);
    IrbFile irb(file.file);
    VarioCamImageHeader read;
    irb.ReadImageHeader(0, read);
    const uint8_t* decoded = nullptr;
    size_t length = 0;
    irb.ReadImagePixels(0, read, &decoded, &length);
    ASSERT_EQ(length, 10u);
    EXPECT_EQ(LoadU16(decoded + 6, false), 1201);

    h.SetU16(vch::Compression, 3);
    // Only the header in front of the stream is replaced; the pixel data stays the same.
    std::memcpy(block.data(), h.bytes.data(), kVarioCamHeaderSize);
    OpenBytes unknown(IrbContainer({{irbImage, block}}));
    IrbFile other(unknown.file);
    other.ReadImageHeader(0, read);
    // An unknown compression does not hinder opening the file or reading the header; it is refused
    // when the pixels are asked for.
    EXPECT_TRUE(ThrowsArchive([&] { other.ReadImagePixels(0, read, &decoded, &length); }));
}

TEST(IrbContainer, WriterPutsTheImageAt224AndTheExtraDataBehindIt)
{
    const VarioCamImageHeader h = IrbHeader(3, 2);
    const std::vector<uint16_t> values = {1, 2, 3, 0x100, 0x101, 0x102};
    for (bool withExtra : {false, true})
    {
        CMemFile file;
        const std::vector<uint8_t> extra = {9, 8, 7};
        IrbWriter(file).WriteSingleImage(h, values.data(), withExtra ? &extra : nullptr);
        const ULONGLONG length = file.GetLength();
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        file.SeekToBegin();
        file.Read(bytes.data(), static_cast<UINT>(length));
        // The high bytes are 0 three times and 1 three times, hence two pairs and 10 bytes in all.
        const uint32_t c = 6 + 2 * 2; // low bytes and two runs
        EXPECT_EQ(LoadU32(bytes.data() + 29, false), 5u);
        EXPECT_EQ(LoadU16(bytes.data() + 64, false), irbImage);
        // The image follows the five index entries directly: 64 + 5 x 32 = 224. The length field
        // checked next covers the header together with the packed pixels.
        EXPECT_EQ(LoadU32(bytes.data() + 64 + 12, false), 224u);
        EXPECT_EQ(LoadU32(bytes.data() + 64 + 16, false), kVarioCamHeaderSize + c);
        EXPECT_EQ(LoadU16(bytes.data() + 96, false), withExtra ? irbExtraData : irbEmpty);
        if (withExtra)
        {
            EXPECT_EQ(LoadU32(bytes.data() + 96 + 12, false), 224 + kVarioCamHeaderSize + c);
        }
        EXPECT_EQ(length, 224 + kVarioCamHeaderSize + c + (withExtra ? 3 : 0));
        // Entries without a block must be zero throughout, not merely marked as empty.
        for (size_t entry = withExtra ? 2 : 1; entry < 5; ++entry)
            for (size_t k = 0; k < 32; ++k)
                ASSERT_EQ(bytes[64 + 32 * entry + k], 0) << "entry " << entry;
        file.SeekToBegin();
        IrbFile irb(file);
        VarioCamImageHeader read;
        irb.ReadImageHeader(0, read);
        // ReadImagePixels goes by the header it is handed, and 1 selects the low bytes and runs
        // that the writer has produced.
        read.SetU16(vch::Compression, 1);
        const uint8_t* decoded = nullptr;
        size_t n = 0;
        irb.ReadImagePixels(0, read, &decoded, &n);
        ASSERT_EQ(n, 12u);
        EXPECT_EQ(LoadU16(decoded + 10, false), 0x102);
        EXPECT_EQ(irb.ReadExtraData().size(), withExtra ? 3u : 0u);
    }
}

// The data goes straight behind a header that is zero apart from the fields set here. Its length
// is not matched to the dimensions, so a test can build a block that is too short.
std::vector<uint8_t> VisualBlock(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(kIrbVisualHeaderSize, 0);
    block[0] = 0x73;
    block[1] = 0x69;
    block[2] = 0x76;
    block[3] = 0xFF;
    PutU32(block, 4, format);
    PutU32(block, 8, width);
    PutU32(block, 12, height);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

TEST(IrbContainer, VisualRowsLandOnTheBitmapsPaddedRows)
{
    // 3 x 2 pixels of 5-6-5: 6 bytes per file row, 8 per bitmap row.
    std::vector<uint8_t> rgb;
    for (uint8_t i = 0; i < 6; ++i)
    {
        rgb.push_back(static_cast<uint8_t>(0x10 + i));
        rgb.push_back(0x80);
    }
    OpenBytes file(IrbContainer({{irbVisual, VisualBlock(16, 3, 2, rgb)}}));
    // ReadVisualImage hands over ownership of the bitmap, which outlives the temporary IrbFile.
    std::unique_ptr<CDIBWrapper> dib(IrbFile(file.file).ReadVisualImage());
    ASSERT_TRUE(dib);
    ASSERT_EQ(dib->m_stride, 8);
    EXPECT_EQ(dib->GetBits()[0], 0x10);
    // Pixel 3 is the first of the second row and has the low byte 0x10 + 3; bytes 6 and 7 of the
    // bitmap are padding.
    EXPECT_EQ(dib->GetBits()[8], 0x13) << "the second file row starts the second bitmap row";

    // YUV 4:2:2, 3 x 2: groups of two pixels run across the rows; rows are turned over.
    OpenBytes colour(
        IrbContainer({{irbVisual, VisualBlock(34603039, 3, 2, {200, 100, 60, 150, 128, 90, 0, 0, 0, 0, 0, 0})}}));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/irb", "yuv_photo", colour.bytes);
    std::unique_ptr<CDIBWrapper> picture(IrbFile(colour.file).ReadVisualImage());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->GetBitCount(), 24);
    // In the first group, 200, 100, 60, 150, the last byte is the brightness of the first pixel
    // and the second byte that of its neighbour. Both share the colour values 60 and 200.
    uint8_t first[3], second[3];
    YuvToBgr(150, 60, 200, first);
    YuvToBgr(100, 60, 200, second);
    const uint8_t* top = picture->GetBits() + picture->m_stride; // the file's first row is stored last
    EXPECT_EQ(std::vector<uint8_t>(top, top + 3), std::vector<uint8_t>(first, first + 3));
    EXPECT_EQ(std::vector<uint8_t>(top + 3, top + 6), std::vector<uint8_t>(second, second + 3));

    uint8_t bgr[3];
    YuvToBgr(128, 128, 128, bgr);
    // Colour values of 128 are neutral, so the brightness passes through unchanged.
    EXPECT_EQ(bgr[0], 128);
    YuvToBgr(250, 255, 255, bgr);
    EXPECT_EQ(bgr[0], 255) << "clamped";
    EXPECT_EQ(bgr[2], 255);
    YuvToBgr(16, 0, 255, bgr);
    EXPECT_EQ(bgr[1], 0); // 16 - (6980 x 127 - 3376 x 128) / 10000 = 16 - 45
    EXPECT_EQ(bgr[0], 0); // 16 - 221

    // 100 x 50 of 5-6-5 needs 10272 bytes in the block.
    OpenBytes small(IrbContainer({{irbVisual, VisualBlock(16, 100, 50, std::vector<uint8_t>(9999))}}));
    // The 9999 bytes are one short of 100 x 50 x 2. The delete releases the picture should the
    // call return one instead of throwing.
    EXPECT_TRUE(ThrowsArchive([&] { delete IrbFile(small.file).ReadVisualImage(); }));
    OpenBytes other(IrbContainer({{irbVisual, VisualBlock(7, 1, 1, {0, 0})}}));
    bool refused = false;
    try
    {
        // An unknown pixel format raises a different exception type, which ThrowsArchive would let
        // through, so it is caught here by hand.
        delete IrbFile(other.file).ReadVisualImage();
    }
    catch (CNotSupportedException* e)
    {
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST(IrbContainer, PixelFormatSizes)
{
    EXPECT_EQ(PixelFormatBytes(2), 2);
    EXPECT_EQ(PixelFormatBytes(0xFC42), 2);
    EXPECT_EQ(PixelFormatBytes(0x8001), 1);
    EXPECT_EQ(PixelFormatBytes(0xF083), 3);
    EXPECT_EQ(PixelFormatBytes(0xF084), 4);
    // A format code without a known size yields 0 instead of an exception.
    EXPECT_EQ(PixelFormatBytes(5), 0);
}

} // namespace
} // namespace quarnet::test
