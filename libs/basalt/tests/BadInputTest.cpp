// Damaged and hostile input meets every record reader with its own error, never a crash.
#include "StreamTestSupport.h"
#include "basalt/IStreamBinary.h"
#include "basalt/IStreamText.h"
#include "basalt/StreamMemory.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// Reads every record, entering composites.
void Walk(IIStream& in)
{
    CString name;
    // BeginRecordIn returns false at the end of a level, which ends one call of Walk; a composite
    // opens the next level with another call. The depth of the recursion thus follows the nesting
    // in the input.
    while (in.BeginRecordIn(name))
    {
        int kind = 0, length = 0;
        const void* data = nullptr;
        in.ReadValue(kind, data, length);
        if (kind == quarnet::IStream::e_Composite)
            Walk(in);
    }
}

// Appends a well-formed item: kind, payload length, payload. It returns the builder so that a
// broken item can be chained on by hand with a kind and length that do not fit what follows.
ByteBuilder& Item(ByteBuilder& b, int32_t kind, const std::string& payload)
{
    return b.I32(kind).I32(static_cast<int32_t>(payload.size())).Chars(payload);
}

// Includes the terminating NUL, which belongs to the payload of a name: Name("a") is two bytes
// long.
std::string Name(const char* text)
{
    return std::string(text, std::strlen(text) + 1);
}

struct BinaryCase
{
    const char* what;
    std::vector<uint8_t> bytes;
};

// Nearly all cases open with a valid name item, so the reader gets past it and meets the damage in
// the item behind it. The builder is replaced between cases because Item appends to what is
// already there.
std::vector<BinaryCase> DamagedBinaryItems()
{
    std::vector<BinaryCase> cases;
    auto add = [&](const char* what, const ByteBuilder& b) { cases.push_back({what, b.Bytes()}); };
    ByteBuilder b;
    add("kind 13", Item(b, 7, Name("a")).I32(13).I32(0));
    b = ByteBuilder();
    add("length past the end", Item(b, 7, Name("a")).I32(5).I32(1000).Repeat(10, 0));
    b = ByteBuilder();
    add("negative length", Item(b, 7, Name("a")).I32(4).I32(-1));
    b = ByteBuilder();
    // The largest signed 32-bit length: added to a position in 32-bit arithmetic it would
    // overflow, so a check of the form position + length could be passed by mistake.
    add("huge length", Item(b, 7, Name("a")).I32(10).I32(0x7FFFFFFF).Repeat(16, 0));
    b = ByteBuilder();
    add("name without NUL", Item(b, 7, "abc"));
    b = ByteBuilder();
    // The kind is complete, but only two of the four length bytes follow.
    add("header cut short", Item(b, 7, Name("a")).I32(2).U16(4));
    b = ByteBuilder();
    add("payload cut short", Item(b, 7, Name("a")).I32(4).I32(8).Chars("abc"));
    b = ByteBuilder();
    // All eight payload bytes are present, so the length is wrong only for the kind.
    add("bool of eight bytes", Item(b, 7, Name("a")).I32(1).I32(8).U64(1));
    b = ByteBuilder();
    add("composite end with a length", Item(b, 7, Name("a")).I32(9).I32(4).U32(0));
    b = ByteBuilder();
    // The payload is the unpacked size of 2 bytes, a 16-bit value, the width 17 and one data word.
    // A 16-bit value cannot need 17 bits.
    add("16-bit packing of 17 bits", Item(b, 7, Name("a")).I32(11).I32(10).U32(2).U16(0).U16(17).U16(0));
    b = ByteBuilder();
    // 26 bytes that ask for 256 MiB of one repeated value: more than a file this small can hold.
    add("16-bit packing of width 0 for 256 MiB",
        Item(b, 7, Name("a")).I32(11).I32(8).U32(uint32_t(256) << 20).U16(7).U16(0));
    b = ByteBuilder();
    // Neither byte order of the last four bytes can start a zlib stream, whose first byte has 8 in
    // its low half.
    add("zlib payload of garbage", Item(b, 7, Name("a")).I32(12).I32(8).U32(100).U32(0xDEADBEEF));
    b = ByteBuilder();
    add("a value where a name belongs", b.I32(2).I32(4).I32(5));
    b = ByteBuilder();
    add("a name where a composite begins", Item(Item(b, 7, Name("a")), 7, Name("b")).I32(8).I32(0));
    return cases;
}
} // namespace

TEST(BinaryItemReader, DamagedItemsThrowBadIndexNamingTheFile)
{
    TempDir dir;
    int n = 0;
    for (const BinaryCase& c : DamagedBinaryItems())
    {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("damaged" + std::to_string(n++) + ".bin");
        ByteBuilder().Raw(c.bytes).WriteFile(path);
        // n was already incremented for the file name, so the first case is stored as damaged0.bin
        // but saved as the seed damaged1.
        SaveFuzzSeed("libs/basalt/fuzz/corpus/binary_items", "damaged" + std::to_string(n),
                     std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        // Over a file of its own (read ahead) and over the caller's file (read item by item).
        CString fileName;
        EXPECT_EQ(kBadIndex, ArchiveCause(
                                 [&]
                                 {
                                     CIStreamBinary in(path.c_str());
                                     // Taken from the reader before anything can fail, so the
                                     // comparison uses the path in the form the reader itself
                                     // reports.
                                     fileName = in.GetPath();
                                     try
                                     {
                                         Walk(in);
                                     }
                                     catch (CArchiveException* e)
                                     {
                                         EXPECT_EQ(fileName, e->m_strFileName);
                                         // Passes the same exception object on to ArchiveCause,
                                         // which needs its cause; deleting it here would leave
                                         // that with a dangling pointer.
                                         throw;
                                     }
                                 }));
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(kBadIndex, ArchiveCause(
                                 [&]
                                 {
                                     CIStreamBinary in(&file);
                                     Walk(in);
                                 }));
    }
}

TEST(BinaryItemReader, TextItemsDecodeByteOrderMarkAndStopAtNul)
{
    TempDir dir;
    const std::string path = dir.File("texts.bin");
    ByteBuilder b;
    ByteBuilder wide;
    // The mark FF FE announces UTF-16 with the low byte first. The name has to come out as UTF-8,
    // where the last letter becomes the two bytes C3 A9.
    wide.U8(0xFF).U8(0xFE).Utf16(u"name\u00e9").U16(0);
    b.I32(7).I32(static_cast<int32_t>(wide.Size())).Raw(wide.Bytes());
    // The length covers six bytes, but the text ends at the NUL after "ab". The remaining bytes
    // must still be consumed, or the next item would be read from the wrong position.
    b.I32(4).I32(6).Chars(std::string("ab\0cd\0", 6));
    b.I32(7).I32(4).Chars(std::string("\xFF\xFE\0\0", 4)); // a mark alone is 8-bit text
    b.I32(6).I32(3).Chars("xyz");
    b.WriteFile(path);

    CIStreamBinary in(path.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ("name\xC3\xA9", name);
    EXPECT_EQ("ab", in.ReadStr());
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ("\xFF\xFE", name);
    int kind = 0, length = 0;
    const void* data = nullptr;
    in.ReadValue(kind, data, length);
    EXPECT_EQ(quarnet::IStream::e_Reserved, kind) << "kind 6 is handed through with any length";
    EXPECT_EQ(3, length);
    // Running out of data exactly between two items is a normal end, not an error.
    EXPECT_FALSE(in.BeginRecordIn(name));
}

TEST(MemoryStreamReader, DamagedItemsAreInvalidData)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        long expected; // 0: read without error
    };
    // Builds well-formed items and then drops cut bytes from the end. For "header cut short" the
    // last item has 8 + 4 = 12 bytes; without 7 of them, its kind and one byte of the length
    // remain.
    auto items = [](std::initializer_list<std::pair<int32_t, std::string>> list, size_t cut = 0)
    {
        ByteBuilder b;
        for (const auto& [kind, payload] : list)
            Item(b, kind, payload);
        std::vector<uint8_t> bytes = b.Bytes();
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    ByteBuilder negative, huge;
    Item(negative, 7, Name("a")).I32(5).I32(-4);
    // Claims almost 2 GB with four bytes present.
    Item(huge, 7, Name("a")).I32(5).I32(0x7FFFFFF0).U32(0);
    const std::vector<Case> cases = {
        {"bool of eight bytes", items({{7, Name("a")}, {1, std::string(8, '\0')}}), kInvalidData},
        {"kind 10 is not a memory item", items({{7, Name("a")}, {10, "xy"}}), kInvalidData},
        {"kind 6 with any length", items({{7, Name("a")}, {6, "xyz"}}), 0},
        {"header cut short", items({{7, Name("a")}, {2, "1234"}}, 7), kInvalidData},
        {"payload cut short", items({{7, Name("a")}, {5, "abcdef"}}, 2), kInvalidData},
        {"negative length", negative.Bytes(), kInvalidData},
        {"length past the end", huge.Bytes(), kInvalidData},
        {"a value where a name belongs", items({{2, "1234"}}), kInvalidData},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SaveFuzzSeed("libs/basalt/fuzz/corpus/memory_stream", "damaged" + std::to_string(n++), c.bytes);
        // The block is movable, so its handle is not an address: GlobalLock supplies the pointer
        // for the copy, and the unlock must come before the reader takes the handle.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, c.bytes.size());
        std::memcpy(GlobalLock(block), c.bytes.data(), c.bytes.size());
        GlobalUnlock(block);
        EXPECT_EQ(c.expected, OleCode(
                                  [&]
                                  {
                                      CStreamMemory in(block, TRUE);
                                      Walk(in);
                                  }));
    }
}

TEST(TextStreamReader, MalformedTextThrowsBadIndexNamingTheSource)
{
    // Covers an unknown type, values that do not parse, 99999999999 as more than a 32-bit integer
    // holds, values without a closing brace, and records that stop before their type or value. In
    // the last case a complete composite comes first, so the error must also be found after
    // returning from a nested level.
    const char* const cases[] = {
        "a unknown {1}",
        "a int {x}",
        "a int {99999999999}",
        "a double {1.5.5}",
        "a double {}",
        "a bool {maybe}",
        "a string {never closed",
        "a binary {ff zz}",
        "a binary {ff",
        "a int",
        "a",
        "c { a int {1} } b",
    };
    int n = 0;
    for (const char* text : cases)
    {
        SCOPED_TRACE(text);
        SaveFuzzSeed("libs/basalt/fuzz/corpus/text_stream", "malformed" + std::to_string(n++), text);
        CIStreamText in;
        in.OpenFromString(text, "settings\\inline");
        try
        {
            Walk(in);
            // Reached only if the whole text was read without an exception, which fails the case.
            ADD_FAILURE() << "no error";
        }
        catch (CArchiveException* e)
        {
            EXPECT_EQ(kBadIndex, e->m_cause);
            EXPECT_EQ("settings\\inline", e->m_strFileName);
            e->Delete();
        }
    }
}

TEST(TextStreamReader, EndOfInputEndsEveryLevelQuietly)
{
    CIStreamText in;
    // Neither composite is closed. Skipping "inner" has to stop at the end of the text instead of
    // waiting for its brace.
    in.OpenFromString("outer { inner { a int {1}", "inline");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.BeginCompositeIn();
    ASSERT_TRUE(in.BeginRecordIn(name));
    in.SkipRecord();
    // The end of the text stands in for the missing braces: the first false ends "outer", the
    // second the top level. Walk relies on this to return from all its nested calls.
    EXPECT_FALSE(in.BeginRecordIn(name));
    EXPECT_FALSE(in.BeginRecordIn(name));
}

TEST(TextStreamReader, MissingFileThrowsFileException)
{
    TempDir dir;
    try
    {
        // The constructor itself must throw, so the line after it runs only when the missing file
        // went unnoticed.
        CIStreamText in(dir.File("missing.txt").c_str());
        ADD_FAILURE() << "no error";
    }
    catch (CFileException* e)
    {
        EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
        e->Delete();
    }
}
