// The 36-byte wrapper header of sized vendor files.
#include "kalo/types/FormatSizer.h"
#include "StubKaloType.h"
#include "kalo/core/Thermo.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::ByteBuilder;

namespace
{

const char kCorpus[] = "libs/kalo/fuzz/corpus/wrapper_header";

// A type named "TVS2000i" reading cameras 5 and 6, 6 by default.
class SizedType : public quarnet::test::StubKaloType<>
{
public:
    CString GetName() override { return "TVS2000i"; }
    void EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera) override
    {
        cameras.insert(5);
        cameras.insert(6);
        // The default is optional: a null pointer means the caller wants only the set of cameras.
        if (defaultCamera)
            *defaultCamera = 6;
    }
};

// Recognises a plain vendor file by its first byte 'P' as camera 5, noting where it was asked.
class PlainCheck : public CFormatSizer::IStandardCheck
{
public:
    ECameraId CheckStandardFile(CFile& file) override
    {
        ++calls;
        // Taken before the read, since reading moves the position. In an empty file Read returns
        // 0, so the answer is 0, not recognised.
        position = file.GetPosition();
        char first = 0;
        return file.Read(&first, 1) == 1 && first == 'P' ? 5 : 0;
    }
    int calls = 0;
    ULONGLONG position = 0;
};

std::vector<uint8_t> Header(const std::string& name, uint16_t camera, int32_t width, int32_t height,
                            const char* magic = "V-KALO")
{
    // 7 + 19 + 2 + 4 + 4 = 36 bytes: magic, type name, camera, width, height, with the numbers in
    // little-endian order. The magic's seventh byte is its NUL, which the "V-KALOX" case replaces
    // with a letter.
    ByteBuilder b;
    b.Str(magic, 7).Str(name, 19).U16LE(camera).I32LE(width).I32LE(height);
    return b.Bytes();
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A memory file holding `prefix` bytes of something else, then the given bytes.
struct MemFile
{
    explicit MemFile(const std::vector<uint8_t>& bytes, size_t prefix = 0)
    {
        // The prefix puts the data at an offset other than 0, so code that went to the start of
        // the file instead of the given position would give a wrong result. The file is left
        // standing at the data.
        std::vector<uint8_t> all(prefix, 0xEE);
        all.insert(all.end(), bytes.begin(), bytes.end());
        file.Write(all.data(), static_cast<UINT>(all.size()));
        file.Seek(static_cast<LONGLONG>(prefix), CFile::begin);
    }
    CMemFile file;
};

TEST(FormatSizerTest, HeaderIsWrittenByteExactOnlyForANonStandardSize)
{
    SizedType type;
    auto thermo = CThermo::Create();
    thermo->m_cameraId = 0x1234;
    // One pixel off the standard 320 x 240 in width is enough to call for a header.
    thermo->m_width = 321;
    thermo->m_height = 240;

    CMemFile file;
    // The header goes to the current position, here 2, and GetHeaderPosition reports that offset.
    file.Write("xy", 2);
    CFormatSizer sizer(&type, 320, 240, nullptr);
    sizer.WriteWrapperHeader(thermo, file);
    ASSERT_EQ(file.GetLength(), 2u + 36u);
    std::vector<uint8_t> written(36);
    file.Seek(2, CFile::begin);
    file.Read(written.data(), 36);
    EXPECT_EQ(written, Header("TVS2000i", 0x1234, 321, 240));
    EXPECT_FALSE(sizer.HasNoHeader());
    EXPECT_EQ(sizer.GetHeaderPosition(), 2u);
    quarnet::test::SaveFuzzSeed(kCorpus, "written_321x240", written);

    // Read back from where it was written.
    file.Seek(2, CFile::begin);
    CFormatSizer reader(&type, 320, 240, nullptr);
    EXPECT_EQ(reader.ReadWrapperHeader(file), 6); // 0x1234 is not one of the type's cameras
    EXPECT_EQ(reader.GetWidth(), 321);
    EXPECT_EQ(reader.GetHeight(), 240);
    // 2 + 36: the reader stops right behind the header, where the wrapped data would begin.
    EXPECT_EQ(file.GetPosition(), 38u);

    // The standard size is the plain vendor format: nothing is written.
    thermo->m_width = 320;
    CMemFile plain;
    CFormatSizer standard(&type, 320, 240, nullptr);
    standard.WriteWrapperHeader(thermo, plain);
    EXPECT_EQ(plain.GetLength(), 0u);
    EXPECT_TRUE(standard.HasNoHeader());
}

TEST(FormatSizerTest, LongTypeNamesAreCutToEighteenCharacters)
{
    class LongNamed : public SizedType
    {
        CString GetName() override { return "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }
    } type;
    auto thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 2;
    CMemFile file;
    // 2 x 2 differs from the standard 1 x 1, so a header is written. The name field has 19 bytes:
    // A to R are 18 characters, and the last byte is the NUL.
    CFormatSizer(&type, 1, 1, nullptr).WriteWrapperHeader(thermo, file);
    std::vector<uint8_t> written(36);
    file.SeekToBegin();
    file.Read(written.data(), 36);
    EXPECT_EQ(written, Header("ABCDEFGHIJKLMNOPQR", 0, 2, 2));
}

TEST(FormatSizerTest, ReadingRecognisesOnlyThisTypesHeaders)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        ECameraId expected;
        int32_t width, height;
    };
    // All rows carry the magic, so the file counts as wrapped even when refused: the plain
    // recogniser is not asked and HasNoHeader stays false. The name must match in full apart from
    // case, and both sizes must be positive.
    const Case cases[] = {
        {"own camera", Header("TVS2000i", 5, 640, 480), 5, 640, 480},
        {"name without regard to case", Header("tvs2000I", 5, 640, 480), 5, 640, 480},
        {"unknown camera takes the default", Header("TVS2000i", 99, 640, 480), 6, 640, 480},
        {"another types name", Header("SAT", 5, 640, 480), 0, 0, 0},
        {"name is a prefix", Header("TVS2000", 5, 640, 480), 0, 0, 0},
        {"zero width", Header("TVS2000i", 5, 0, 480), 0, 0, 0},
        {"negative height", Header("TVS2000i", 5, 640, -1), 0, 0, 0},
        {"header cut short", Cut(Header("TVS2000i", 5, 640, 480), 30), 0, 0, 0},
    };
    SizedType type;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MemFile mem(c.bytes, 3);
        PlainCheck check;
        CFormatSizer sizer(&type, 320, 240, &check);
        EXPECT_EQ(sizer.ReadWrapperHeader(mem.file), c.expected);
        EXPECT_EQ(check.calls, 0);
        EXPECT_FALSE(sizer.HasNoHeader());
        if (c.expected != 0)
        {
            EXPECT_EQ(sizer.GetWidth(), c.width);
            EXPECT_EQ(sizer.GetHeight(), c.height);
            EXPECT_EQ(mem.file.GetPosition(), 3u + 36u);
        }
        // The case's description, with underscores for blanks, becomes the name of the seed.
        std::string seed = c.what;
        for (char& ch : seed)
            ch = ch == ' ' ? '_' : ch;
        quarnet::test::SaveFuzzSeed(kCorpus, seed, c.bytes);
    }

    // A name that fills its whole field without a NUL is not read past the field.
    std::vector<uint8_t> unterminated = Header("TVS2000i", 5, 640, 480);
    // Bytes 7 to 25 are the name field, behind the 7 bytes of magic. The camera follows at 26 and
    // stays intact.
    std::fill(unterminated.begin() + 7, unterminated.begin() + 26, 'A');
    MemFile mem(unterminated);
    EXPECT_EQ(CFormatSizer(&type, 320, 240, nullptr).ReadWrapperHeader(mem.file), 0);
    quarnet::test::SaveFuzzSeed(kCorpus, "unterminated_name", unterminated);
}

TEST(FormatSizerTest, FileWithoutMagicGoesToTheFormatsRecogniserFromItsStart)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        ECameraId expected;
    };
    // The last row reaches the recogniser too, which sees 'V' instead of 'P' and refuses.
    const Case cases[] = {
        {"plain vendor file", std::vector<uint8_t>(100, 'P'), 5},
        {"short plain vendor file", {'P', 1, 2}, 5},
        {"something else", std::vector<uint8_t>(100, 'Q'), 0},
        {"empty", {}, 0},
        {"magic without its NUL", Header("TVS2000i", 5, 640, 480, "V-KALOX"), 0},
    };
    SizedType type;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The recogniser must be asked at position 5 although the sizer has already looked for the
        // magic there, so the sizer has to restore the position first.
        MemFile mem(c.bytes, 5);
        PlainCheck check;
        CFormatSizer sizer(&type, 320, 240, &check);
        EXPECT_EQ(sizer.ReadWrapperHeader(mem.file), c.expected);
        EXPECT_EQ(check.calls, 1);
        EXPECT_EQ(check.position, 5u);
        EXPECT_TRUE(sizer.HasNoHeader());
        EXPECT_EQ(sizer.GetCameraId(), c.expected);
        // Without a header the size is the standard one given to the constructor, whether the file
        // is recognised or not.
        EXPECT_EQ(sizer.GetWidth(), 320);
        EXPECT_EQ(sizer.GetHeight(), 240);
    }
    EXPECT_EQ(FormatNotRecognizedText(), "The format of selected images is not recognized.");
}

} // namespace
