// The Testo container: the block directory with its size rules, the block readers' checks, the
// length-prefixed text and the marker values of float images.
#include "kalo/formats/other/TestoBlocks.h"
#include "basalt/DIBWrapper.h"
#include "kalo/tests/testo/TestoFixtures.h"
#include "kalo/tests/testo/TestoTestEnvironment.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

// A file holding the bytes, open for reading while the object lives.
class OpenFile
{
public:
    // Writes the bytes to a fixed name in a directory of its own and opens that file. A failed
    // open is recorded as a test failure but doesn't stop the caller, because EXPECT_TRUE carries
    // on.
    explicit OpenFile(const std::vector<uint8_t>& bytes)
    {
        ByteBuilder().Raw(bytes).WriteFile(m_dir.File("f.bmt"));
        EXPECT_TRUE(m_file.Open(m_dir.File("f.bmt").c_str(), CFile::modeRead | CFile::typeBinary));
    }
    CFile& operator*() { return m_file; }

private:
    // Declared before m_file: members are destroyed in reverse order, so the file object goes
    // before the directory object that holds its path.
    TempDir m_dir;
    CFile m_file;
};

// Copies the bit pattern instead of converting the number: FromBits(0x81) is a tiny denormal near
// 1.8e-43, whereas a cast would give 129.0f.
float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TEST(TestoBlocks, BlocksFollowTheUnpaddedPixelAreaAndTheDerivedSizes)
{
    TestoFileSpec spec;
    spec.second = 'M';
    spec.width = 5; // 15 bytes a row: a padded row would take 16
    spec.height = 3;
    spec.bitCount = 24;
    // 45 bytes are 3 rows of 15. Counting padded rows would give 48 and start the walk 3 bytes too
    // late.
    spec.pixels.assign(45, 0xEE);
    TestoBlockSpec properties = ObjectPropertiesBlock(0.9f, "wall");
    properties.statedSize = 100; // the body is 34 bytes whatever the header says
    spec.blocks = {properties, ImageBlock(28, 2, 1, {1, 2}), ImageBlock(28, 1, 1, {7}), OpticsBlock(0x40)};
    OpenFile file(BuildTesto(spec));
    const TestoBlockDirectory directory(*file);

    ASSERT_EQ(4u, directory.Entries().size());
    // The offset points at the body: 54 bytes of bitmap headers, 45 of pixels and the 8-byte block
    // header make 107.
    EXPECT_EQ(54u + 45 + 8, directory.Entries()[0].offset);
    // 34 bytes are a 4-byte float and 30 bytes of text. The stated 100 must not be used to step
    // on, or the blocks behind this one would be missed.
    EXPECT_EQ(34u, directory.Entries()[0].size);
    // Width and height take 8 bytes and the two floats another 8.
    EXPECT_EQ(16u, directory.Entries()[1].size);
    // Finding kind 11 in the fourth place shows that the walk stayed in step after the wrong size
    // of the first block.
    EXPECT_EQ(11, directory.Entries()[3].kind);
    // Two blocks of a kind: the first is the one found.
    CRefcountPtr<TestoAddonRadImage> image = directory.FindAs<TestoAddonRadImage>(28);
    ASSERT_TRUE(image);
    EXPECT_EQ(2, image->m_width);
    // The block stores no range, so 1 and 2 are worked out from its two values. The second image
    // of kind 28 would have given 7.
    EXPECT_EQ(1.0f, image->m_min);
    EXPECT_EQ(2.0f, image->m_max);
    CRefcountPtr<TestoAddonObjectProperties> read = directory.FindAs<TestoAddonObjectProperties>(26);
    ASSERT_TRUE(read);
    EXPECT_FLOAT_EQ(0.9f, read->m_emissivity);
    EXPECT_EQ("wall", read->m_text);
}

// The four inputs fail in different ways: 4 bytes with the right letters, 60 bytes starting "BB",
// a full 54 bytes starting "BX", and "BM" with 32 bytes, less than the two bitmap headers take.
TEST(TestoBlocks, ForeignOrShortFilesAreNoContainer)
{
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{'B', 'T', 0, 0}, std::vector<uint8_t>(60, 'B'),
          ByteBuilder().Chars("BX").Repeat(52, 0).Bytes(), ByteBuilder().Chars("BM").Repeat(30, 0).Bytes()})
    {
        OpenFile file(bytes);
        bool refused = false;
        try
        {
            TestoBlockDirectory directory(*file);
        }
        catch (CException* e)
        {
            // The exception arrives as a pointer and has to be released through its own Delete.
            e->Delete();
            refused = true;
        }
        EXPECT_TRUE(refused);
    }
    // A block header cut off ends the list; a block running past the end is still listed.
    TestoFileSpec spec;
    spec.blocks = {ObjectPropertiesBlock(1), {3, std::vector<uint8_t>(10)}};
    // The header promises 172 bytes while the body written has 10, so the block reaches beyond the
    // end of the file.
    spec.blocks[1].statedSize = 172;
    std::vector<uint8_t> bytes = BuildTesto(spec);
    bytes.insert(bytes.end(), {1, 2, 3});
    OpenFile file(bytes);
    const TestoBlockDirectory directory(*file);
    ASSERT_EQ(2u, directory.Entries().size());
    uint8_t parameters[172];
    // 13 bytes follow the block's header, 10 of the body and 3 appended, so a read of 172 fails
    // although the entry is listed.
    EXPECT_FALSE(directory.ReadFixed(3, parameters, sizeof parameters));
}

TEST(TestoBlocks, WalkEndsAtABlockWithoutBodyAndAfterItsBound)
{
    // A 16 MiB 1-bit bitmap of zeros (a sparse file): its pixel area counts 0 bytes, so the walk
    // starts in the pixels, where the first header announces an empty body and ends the list.
    TempDir dir;
    const std::string path = dir.File("mono.bmp");
    ByteBuilder()
        .Chars("BM")
        .U32LE(16u << 20)
        .U32LE(0)
        .U32LE(62)
        .U32LE(40)
        .I32LE(4096)
        .I32LE(4096)
        .U16LE(1)
        .U16LE(1)
        .Repeat(24, 0)
        .WriteFile(path);
    // Growing the file fills it with zeros, so the 8 bytes at offset 54 read as kind 0 and size 0.
    std::filesystem::resize_file(path, 16u << 20);
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_TRUE(TestoBlockDirectory(file).Entries().empty());
        // Both formats have to turn such a plain bitmap down, since it starts with a valid "BM"
        // header.
        EXPECT_EQ(0, T880().IsThermoPicture(file, 0));
        EXPECT_EQ(0, T890().IsThermoPicture(file, 0));
    }

    // A chain of blocks of one byte each is listed only up to the bound.
    TestoFileSpec spec;
    // Each block takes 9 bytes, an 8-byte header and one of body, and there are 100 more than the
    // directory may list.
    spec.blocks.assign(TestoBlockDirectory::kMaxBlocks + 100, TestoBlockSpec{99, {0x11}});
    OpenFile file(BuildTesto(spec));
    const TestoBlockDirectory directory(*file);
    // The surplus is dropped quietly: the constructor returns a full list instead of throwing.
    EXPECT_EQ(TestoBlockDirectory::kMaxBlocks, directory.Entries().size());
}

TEST(TestoBlocks, ReadersRefuseBodiesThatBreakTheirRules)
{
    // A fusion body takes 33 bytes plus 8 for each point, so 10 and 10 points need 33 + 160 = 193.
    // A stated size of -1 keeps the real size: 11 and 1 points give a complete body of 129 bytes,
    // so that case is not one of missing data.
    auto fusion = [](size_t count1, size_t count2, int64_t stated)
    {
        FusionSpec f;
        f.infrared.assign(count1, {1, 2});
        f.photo.assign(count2, {3, 4});
        TestoBlockSpec block = FusionBlock(f);
        block.statedSize = stated;
        return block;
    };
    TestoBlockSpec frame = ImageBlock(41, 2, 2, {1, 2, 3, 4});
    TestoBlockSpec longFrame = frame;
    longFrame.statedSize = 25; // one byte more than 2 x 2 x 4 + 8
    // The 24 data bytes match 2 x 3 elements of 4 bytes. With 4 bytes for the count, 8 for the
    // dimensions and 12 for the three t values the body has 48, and the next line states 47.
    TestoBlockSpec shortMatrix = MatrixBlock(43, {2, 3}, 0, 4, 1, std::vector<uint8_t>(24));
    shortMatrix.statedSize = static_cast<int64_t>(shortMatrix.body.size()) - 1;
    struct Case
    {
        const char* name;
        TestoBlockSpec block;
        bool readable;
    } cases[] = {
        {"frame of exact size", frame, true},
        {"frame one byte over", longFrame, false},
        {"fusion 10 and 10 points in 193 bytes", fusion(10, 10, 193), true},
        {"fusion 10 and 10 points in 192 bytes", fusion(10, 10, 192), false},
        {"fusion of 11 points", fusion(11, 1, -1), false},
        {"matrix", MatrixBlock(43, {2, 3}, 0, 4, 1, std::vector<uint8_t>(24)), true},
        {"matrix without dimensions", MatrixBlock(43, {}, 0, 4, 1, {}), false},
        {"matrix smaller than its data", shortMatrix, false},
        {"matrix of a negative dimension", MatrixBlock(44, {-2, 3}, 0, 4, 1, {}), false},
        {"matrix announcing more data than the file", MatrixBlock(44, {100000, 100000}, 0, 4, 1, {}), false},
        {"object properties", ObjectPropertiesBlock(0.5f), true},
        {"device info", DeviceBlock(12, u"T890"), true},
    };
    // Each case gets a file with that block alone, so the outcome depends on its reader and not on
    // neighbouring blocks. The product 100000 x 100000 is 10^10, which does not fit in 32 bits, so
    // a wrapped product could pass for a smaller size.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestoFileSpec spec;
        spec.blocks = {c.block};
        OpenFile file(BuildTesto(spec));
        const TestoBlockDirectory directory(*file);
        // The directory lists the block in either case; a broken body shows as a null result from
        // Find.
        EXPECT_EQ(c.readable, static_cast<TestoAddon*>(directory.Find(c.block.kind)) != nullptr);
    }
}

TEST(TestoBlocks, ApplicationTextPrefixCountsBytes)
{
    // 0x80 0x01: 128 bytes, 64 characters.
    const std::u16string text(64, u'x');
    TestoFileSpec spec;
    spec.blocks = {AppExBlock(text, 5, 6)};
    // The prefix starts at index 4, behind the 32-bit value that is read back as 7 below.
    ASSERT_EQ(0x80, spec.blocks[0].body[4]);
    ASSERT_EQ(0x01, spec.blocks[0].body[5]);
    {
        OpenFile file(BuildTesto(spec));
        CRefcountPtr<TestoAddonAppEx> app = TestoBlockDirectory(*file).FindAs<TestoAddonAppEx>(102);
        ASSERT_TRUE(app);
        EXPECT_EQ(text, app->m_text);
        EXPECT_EQ(7u, app->m_value);
        EXPECT_EQ(5, app->m_a);
        EXPECT_EQ(6, app->m_b);
    }
    // A prefix that needs a sixth byte, and a text cut short, make the block unreadable.
    for (std::vector<uint8_t> body : {std::vector<uint8_t>{0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0},
                                      std::vector<uint8_t>{0, 0, 0, 0, 10, 'a', 0, 'b', 0}})
    {
        TestoFileSpec broken;
        broken.blocks = {{102, body}};
        OpenFile file(BuildTesto(broken));
        // In the second body the prefix announces 10 bytes and 4 follow. Both bodies give a null
        // result and no exception.
        EXPECT_FALSE(TestoBlockDirectory(*file).Find(102));
    }
}

TEST(TestoBlocks, WrittenTextReadsBackWhole)
{
    // Long enough for a two-byte prefix.
    std::u16string text;
    for (int i = 0; i < 90; ++i)
        text.push_back(static_cast<char16_t>(u'A' + i % 26));
    // The degree sign lies outside ASCII, so a writer that narrowed the characters would be
    // noticed. The text now has 92 characters, 184 bytes, and its prefix is 0xB8 0x01.
    text += u"\u00b0C";
    // Four bytes stand where the block keeps its number; the writer appends the prefix and text
    // behind them.
    std::vector<uint8_t> body = {0, 0, 0, 0};
    const size_t written = WriteTestoString(text, body);
    // The count returned covers the prefix as well: 184 + 2 = 186.
    EXPECT_EQ(text.size() * 2 + 2, written);
    body.push_back(9);
    body.push_back(8);
    TestoFileSpec spec;
    spec.blocks = {{102, body}};
    OpenFile file(BuildTesto(spec));
    CRefcountPtr<TestoAddonAppEx> app = TestoBlockDirectory(*file).FindAs<TestoAddonAppEx>(102);
    ASSERT_TRUE(app);
    EXPECT_EQ(text, app->m_text);
    EXPECT_EQ(9, app->m_a);
    EXPECT_EQ(8, app->m_b);
}

// Markers are told by their exact bits. 0x81, 0x84 and 0x86 give their low digit, 0x87 lies past
// the range, and a set sign bit makes 0x81 an ordinary value. A quiet NaN counts as code 4, and a
// small but normal number such as 0.0006 is no marker.
TEST(TestoBlocks, PixelCodes)
{
    const struct
    {
        float value;
        int code;
    } cases[] = {{FromBits(0x81), 1},
                 {FromBits(0x84), 4},
                 {FromBits(0x86), 6},
                 {FromBits(0x87), 0},
                 {FromBits(0x80000081), 0},
                 {std::numeric_limits<float>::quiet_NaN(), 4},
                 {0.0f, 0},
                 {25.5f, 0},
                 {0.0006f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.code, TestoPixelCode(c.value)) << c.value;
}

TEST(TestoBlocks, MatricesCompareFieldByField)
{
    auto matrix = [](std::vector<int32_t> dims, int32_t t1, std::vector<uint8_t> data)
    {
        auto m = std::make_unique<TestoAddonRCCoefficients>();
        // The count is taken before the vector is moved from in the next line.
        m->m_n = static_cast<uint32_t>(dims.size());
        m->m_dims = std::move(dims);
        m->m_t1 = t1;
        m->m_data = std::move(data);
        return m;
    };
    auto base = matrix({2, 1}, 4, {1, 2});
    EXPECT_EQ(0, base->Compare(*matrix({2, 1}, 4, {1, 2})));
    // The remaining fields are not reached here: 2 dimensions against 3 already decide the order.
    EXPECT_EQ(-1, base->Compare(*matrix({2, 1, 1}, 4, {1, 2}))); // n first
    EXPECT_EQ(1, base->Compare(*matrix({-2, 1}, 4, {1, 2})));    // dimensions are signed
    // Read as unsigned, -4 becomes 4294967292 and is the larger of the two, so base sorts first.
    EXPECT_EQ(-1, base->Compare(*matrix({2, 1}, -4, {1, 2})));   // t1 compares unsigned
    EXPECT_EQ(-1, base->Compare(*matrix({2, 1}, 4, {1, 0xFF}))); // data bytes unsigned
    std::vector<uint8_t> written;
    base->Write(written);
    EXPECT_EQ(base->BodySize(), written.size());
    // The fixture puts the same fields together on its own, which checks their order and width and
    // not just the 26 bytes of length.
    EXPECT_EQ(MatrixBlock(43, {2, 1}, 0, 4, 0, {1, 2}).body, written);
}

TEST(TestoBlocks, PhotosDecodeIntoDibs)
{
    TestoFileSpec spec;
    spec.blocks = {{13, JpegPhoto(16, 8)}};
    // A photo as a bitmap file: 14-byte file header, then the packed DIB.
    ByteBuilder dib;
    // The fields after "BM" and its 12 zero bytes make a 40-byte header of a 2 x 2 image with 24
    // bits a pixel.
    dib.Chars("BM").Repeat(12, 0).U32(40).I32(2).I32(2).U16(1).U16(24).U32(0).U32(16).Repeat(16, 0);
    // Two rows of 6 bytes, each padded to 8.
    dib.Raw(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    spec.blocks.push_back({2, dib.Bytes()});
    OpenFile file(BuildTesto(spec));
    const TestoBlockDirectory directory(*file);
    CRefcountPtr<TestoAddonJpeg> jpeg = directory.FindAs<TestoAddonJpeg>(13);
    ASSERT_TRUE(jpeg);
    // The photo is handed over as a raw pointer and the caller has to free it, hence the
    // unique_ptr.
    std::unique_ptr<CDIBWrapper> photo(jpeg->TakePhoto());
    ASSERT_TRUE(photo);
    EXPECT_EQ(16, photo->GetWidth());
    EXPECT_EQ(8, photo->GetHeight());
    CRefcountPtr<TestoAddonVisBitmap> bitmap = directory.FindAs<TestoAddonVisBitmap>(2);
    ASSERT_TRUE(bitmap);
    std::unique_ptr<CDIBWrapper> picture(bitmap->TakePhoto());
    ASSERT_TRUE(picture);
    EXPECT_EQ(2, picture->GetWidth());
    // Index 8 is the start of the second stored row, so 7 shows that the row padding was kept and
    // the file header skipped.
    EXPECT_EQ(7, picture->GetBits()[8]);
}
