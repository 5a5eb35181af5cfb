/*
 * Checks the builder of binary fixtures against bytes written out by hand. Chained writes are
 * compared for layout, named fields are reserved first and filled once later positions are known,
 * and misuse has to end in std::logic_error. The last test sends a built buffer through a file and
 * then through the seed writer, which is switched by an environment variable the whole process
 * shares.
 */
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace
{
using quarnet::test::ByteBuilder;
using quarnet::test::Endian;

std::vector<uint8_t> Hex(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> v;
    for (int b : bytes)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(ByteBuilderTest, WritesFieldsInEitherOrder)
{
    struct Case
    {
        const char* what;
        ByteBuilder built;
        std::vector<uint8_t> expected;
    };
    // 1.5f has the bits 0x3FC00000, hence 00 00 C0 3F in little-endian order. In the last case
    // Align(4) brings one byte to four with zeros, then PadTo(6, 0xEE) adds two.
    const Case cases[] = {
        {"u16 u32 little", ByteBuilder().U16(0x1234).U32(0xA1B2C3D4), Hex({0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1})},
        {"u16 u32 big", ByteBuilder(Endian::Big).U16(0x1234).U32(0xA1B2C3D4),
         Hex({0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4})},
        {"explicit orders mixed", ByteBuilder().U16BE(1).U16LE(1).I32BE(-2), Hex({0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"u64 and i8", ByteBuilder().U64(0x0102030405060708ull).I8(-1), Hex({8, 7, 6, 5, 4, 3, 2, 1, 0xFF})},
        {"float 1.5", ByteBuilder().F32LE(1.5f).F32BE(1.5f), Hex({0, 0, 0xC0, 0x3F, 0x3F, 0xC0, 0, 0})},
        {"double -2", ByteBuilder(Endian::Big).F64(-2.0), Hex({0xC0, 0, 0, 0, 0, 0, 0, 0})},
        {"padded string field", ByteBuilder().Str("AB", 4).Str("xy", 3, ' '), Hex({'A', 'B', 0, 0, 'x', 'y', ' '})},
        {"C string and UTF-16", ByteBuilder().CStr("a").Utf16(u"\u00B0"), Hex({'a', 0, 0xB0, 0})},
        {"alignment and padding", ByteBuilder().U8(1).Align(4).PadTo(6, 0xEE), Hex({1, 0, 0, 0, 0xEE, 0xEE})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built.Bytes(), c.expected) << c.what;
}

TEST(ByteBuilderTest, FillsPlaceholdersLater)
{
    ByteBuilder b(Endian::Big);
    b.Chars("HD").Placeholder("offset", 4).SetEndian(Endian::Little).Placeholder("count", 2);
    b.Mark("block").U8(9).U8(9);
    // The block starts at 8, after two letters and fields of four and two bytes. The size is 10
    // here, so offset becomes 10 and count 10 - 8 = 2.
    b.FillHere("offset").Fill("count", b.Size() - b.MarkOf("block"));
    b.Fill("count", 2); // filled again: the last value holds
    // Each placeholder keeps the byte order in force when it was written.
    EXPECT_EQ(b.Bytes(), Hex({'H', 'D', 0, 0, 0, 10, 2, 0, 9, 9}));
    EXPECT_EQ(b.Truncated(3), Hex({'H', 'D', 0}));
    // A length past the end yields all ten bytes instead of throwing.
    EXPECT_EQ(b.Truncated(100).size(), 10u);
    ByteBuilder negative;
    // -3 arrives as 0xFFFFFFFFFFFFFFFD; its sign extension is accepted and cut to FD FF.
    negative.Placeholder("delta", 2).Fill("delta", static_cast<uint64_t>(-3));
    EXPECT_EQ(negative.Bytes(), Hex({0xFD, 0xFF}));
}

TEST(ByteBuilderTest, MistakesInAFixtureThrow)
{
    ByteBuilder unfilled;
    unfilled.Placeholder("size", 4);
    EXPECT_THROW(unfilled.Bytes(), std::logic_error);
    EXPECT_THROW(unfilled.Placeholder("size", 4), std::logic_error);
    // This value needs 33 bits, one more than a four-byte field holds.
    EXPECT_THROW(unfilled.Fill("size", 0x100000000ull), std::logic_error);
    EXPECT_THROW(unfilled.Fill("other", 1), std::logic_error);
    EXPECT_THROW(unfilled.Placeholder("odd", 3), std::logic_error);
    EXPECT_THROW(ByteBuilder().Str("toolong", 3), std::logic_error);
    EXPECT_THROW(ByteBuilder().U32(1).PadTo(2), std::logic_error);
    // Offset 1 is already the end of a one-byte buffer.
    EXPECT_THROW(ByteBuilder().U8(1).Overwrite(1, "x", 1), std::logic_error);
}

TEST(ByteBuilderTest, WritesFilesAndSeedsOnlyWhenAsked)
{
    quarnet::test::TempDir dir;
    ByteBuilder b;
    b.Chars("seed").U8(0).U8(0xFF);
    b.WriteFile(dir.File("fixture.bin"));
    std::ifstream in(dir.File("fixture.bin"), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, b.Bytes());

    const std::string corpus = dir.File("corpus");
    // A value inherited from the environment could make the first call save.
    unsetenv("QUARNET_UPDATE_SEEDS");
    EXPECT_FALSE(quarnet::test::SaveFuzzSeed(corpus, "one", b.Bytes()));
    EXPECT_FALSE(std::filesystem::exists(corpus));
    setenv("QUARNET_UPDATE_SEEDS", "1", 1);
    EXPECT_TRUE(quarnet::test::SaveFuzzSeed(corpus, "one", b.Bytes()));
    EXPECT_EQ(std::filesystem::file_size(corpus + "/one"), 6u);
    EXPECT_THROW(quarnet::test::SaveFuzzSeed(corpus, "../escape", b.Bytes()), std::logic_error);
    unsetenv("QUARNET_UPDATE_SEEDS");
}
} // namespace
