// IR-Lumivar PGM pictures: recognition, the date comment, the size line, the pixels, the save with
// its trailer and the date written in place.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// Builds small picture files in memory, writes them to a temporary directory and checks what the
// Lumivar type reads, refuses, saves and updates. Pgm joins the magic, a date line, a size line,
// the highest level, one-byte pixels and a trailer, so a test spoils one part by passing another
// text for it. The Lumivar() object keeps its last error between calls, so the test that expects
// an error text clears it first. The saved file is closed by its scope before ReadAll looks at it.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/lumivar_pgm";

// The size line and the real pixel count are separate arguments, so a test can make them disagree:
// the text "60000 60000 " with width and height 2 gives a header asking for 3.6 billion pixels
// above 4 pixel bytes.
std::vector<uint8_t> Pgm(const std::string& sizeLine, int width, int height, const std::string& date,
                         const std::string& maxValue = "255", uint8_t fill = 7)
{
    ByteBuilder b;
    b.Chars("P5\n").Chars(date).Chars("\n").Chars(sizeLine).Chars("\n").Chars(maxValue).Chars("\n");
    b.Repeat(static_cast<size_t>(width) * height, fill);
    b.Repeat(0, 0);
    // The trailer is 104 pairs of 00 1A, 208 bytes in all, the same bytes that Save is expected to
    // write.
    for (int i = 0; i < 104; ++i)
        b.U8(0).U8(0x1A);
    return b.Bytes();
}

const std::string kDate = "# Date: 2014-05-06 XXX 07:08:09";

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // Binary mode matters on Windows, where text mode would change line ends and stop at a 1A
    // byte, which the trailer is full of.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double Date(int y, int mo, int d, int h, int mi, int s)
{
    double date = 0;
    MakeOleDate(&date, y, mo, d, h, mi, s, 0);
    return date;
}

TEST(Lumivar, SynthesizedPictureIsDetectedAndLoadsPixelsAndDate)
{
    TempDir dir;
    std::vector<uint8_t> bytes = Pgm("160 120 ", 160, 120, kDate);
    // The magic line takes 3 bytes, the 31 characters of the date and their line feed 32, "160 120
    // " with its line feed 9, and "255" with its own 4, so the pixels start at byte 48.
    const size_t header = 3 + 32 + 9 + 4;
    // Row 20, column 10 is pixel 20 * 160 + 10 = 3210. One level unlike the fill of 7 shows that
    // rows are neither flipped nor shifted, and gives the minimum 7 and the maximum 200 checked
    // below.
    bytes[header + 20 * 160 + 10] = 200;
    const std::string path = dir.File("picture.pgm");
    WriteBytes(path, bytes);
    SaveFuzzSeed(kCorpus, "160x120", bytes);

    auto thermo = CThermo::Create();
    CString error;
    // This goes through the general loader, which has to find the type for the file; the later
    // tests call the Lumivar type directly.
    ASSERT_TRUE(CKalo::Load(thermo, path.c_str(), CKalo::lfPixels, &error, nullptr)) << error.GetString();
    EXPECT_EQ(thermo->m_typeId, 11);
    EXPECT_EQ(thermo->m_cameraId, 11);
    ASSERT_EQ(thermo->m_width, 160);
    ASSERT_EQ(thermo->m_height, 120);
    EXPECT_EQ(thermo->m_raw[20 * 160 + 10], 200);
    EXPECT_EQ(thermo->m_raw[0], 7);
    EXPECT_EQ(thermo->m_rawMin, 7);
    EXPECT_EQ(thermo->m_rawMax, 200);
    EXPECT_NEAR(thermo->m_dateTime, Date(2014, 5, 6, 7, 8, 9), 1e-9);
    EXPECT_STREQ(thermo->m_unit, "L");
    // Levels are not turned into degrees: the unit is "L" and I2T returns level 200 as 200.
    EXPECT_DOUBLE_EQ(thermo->I2T(200), 200);

    auto header_only = CThermo::Create();
    // With flags 0 the pixels are left out: the raw pointer stays null and the flag for the raw
    // minimum and maximum stays clear, while the display and full ranges are still filled in.
    ASSERT_TRUE(LoadWith(Lumivar(), header_only, path, 0));
    EXPECT_EQ(header_only->m_raw, nullptr);
    EXPECT_EQ(header_only->m_displayMin, 0);
    EXPECT_EQ(header_only->m_displayMax, 280);
    EXPECT_EQ(header_only->m_fullMin, 0);
    EXPECT_EQ(header_only->m_fullMax, 255);
    EXPECT_FALSE(header_only->m_presence & CThermo::pfRawMinMax);
}

TEST(Lumivar, SizeLineIsReadWholeWhateverTheDigits)
{
    TempDir dir;
    // Size lines of different lengths move the start of the pixels: it is byte 46 for "80 60 " and
    // 48 for "160 120 ". The last case has no blank after the height.
    const struct
    {
        std::string line;
        int width, height;
    } cases[] = {{"80 60 ", 80, 60}, {"160 120 ", 160, 120}, {"1024 8 ", 1024, 8}, {"5 1000", 5, 1000}};
    for (const auto& c : cases)
    {
        const std::string path = dir.File("size.pgm");
        WriteBytes(path, Pgm(c.line, c.width, c.height, kDate));
        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(Lumivar(), thermo, path)) << c.line << ": " << Lumivar().GetLastError().GetString();
        EXPECT_EQ(thermo->m_width, c.width) << c.line;
        EXPECT_EQ(thermo->m_height, c.height) << c.line;
    }
}

TEST(Lumivar, MalformedHeadersAreRefused)
{
    TempDir dir;
    const std::vector<std::vector<uint8_t>> files = {
        Pgm("160 120 ", 160, 120, "# Date: 2014-05-06 07:08:09"), // date comment of 27 characters
        Pgm("160 120 ", 160, 120, kDate, "65535"),                // not 8-bit levels
        Pgm("160 ", 160, 1, kDate),                               // no height
        Pgm("0 120 ", 0, 0, kDate),                               // no width
        Pgm("60000 60000 ", 2, 2, kDate),                         // pixels missing, nothing allocated
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string path = dir.File("bad.pgm");
        WriteBytes(path, files[i]);
        auto thermo = CThermo::Create();
        // The error of the previous round would otherwise satisfy the check for a text below.
        Lumivar().SetLastError(CString());
        EXPECT_FALSE(LoadWith(Lumivar(), thermo, path)) << i;
        EXPECT_FALSE(Lumivar().GetLastError().IsEmpty()) << i;
    }
}

TEST(Lumivar, BatteryOfEveryFormat)
{
    TempDir dir;
    // The header is 3 + 32 + 7 + 4 = 46 bytes and the 192 pixels end at 238. Of the cuts below, 34
    // and 35 fall on either side of the date's line feed, 45 drops the header's last byte, 46
    // leaves no pixel and 237 lacks one.
    const std::vector<uint8_t> bytes = Pgm("16 12 ", 16, 12, kDate);
    ExpectForeignFileRefused(Lumivar(), LinearImage(4, 3, std::vector<uint16_t>(12, 5)), dir.File("other.pgm"));
    // Cuts inside the header and inside the pixels; the trailer is not needed.
    ExpectTruncationsRefused(Lumivar(), bytes, dir.File("cut.pgm"), {0, 2, 3, 20, 34, 35, 40, 45, 46, 100, 237});

    const std::string path = dir.File("source.pgm");
    std::vector<uint8_t> varied = bytes;
    // Since 7 is odd, i * 7 modulo 256 gives 192 different levels, so a moved pixel shows after
    // the save. For i = 46 the level is 322 - 256 = 66.
    for (size_t i = 46; i < 46 + 192; ++i)
        varied[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(path, varied);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Lumivar(), thermo, path));
    ExpectSaveLoadSame(Lumivar(), *thermo, dir.File("again.pgm"), 0);
}

TEST(Lumivar, SaveWritesHeaderValuesAndTrailer)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 1;
    thermo->m_dateTime = Date(2020, 12, 31, 23, 59, 58);
    // Levels are cut, not rounded, and then reduced to the low byte: 255.9 becomes 255 and 256.0
    // becomes 0. The values are handed to Save apart from the thermogram, which has no raw data
    // here.
    const double values[] = {255.9, 256.0};
    const std::string path = dir.File("saved.pgm");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        ASSERT_TRUE(Lumivar().Save(thermo, file, values));
    }
    const std::vector<uint8_t> bytes = ReadAll(path);
    const std::string head = "P5\n# Date: 2020-12-31 XXX 23:59:58\n2 1 \n255\n";
    ASSERT_EQ(bytes.size(), head.size() + 2 + 208);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    EXPECT_EQ(bytes[head.size()], 255);
    EXPECT_EQ(bytes[head.size() + 1], 0);
    for (size_t i = head.size() + 2; i < bytes.size(); i += 2)
    {
        EXPECT_EQ(bytes[i], 0);
        EXPECT_EQ(bytes[i + 1], 0x1A);
    }
}

TEST(Lumivar, UpdateRewritesOnlyTheDateLine)
{
    TempDir dir;
    const std::string path = dir.File("update.pgm");
    const std::vector<uint8_t> before = Pgm("16 12 ", 16, 12, kDate);
    WriteBytes(path, before);
    auto thermo = CThermo::Create();
    thermo->m_dateTime = Date(1999, 1, 2, 3, 4, 5);
    // The date line has a fixed length of 31 characters, so it can be overwritten in place: bytes
    // 3 to 33 change, and the line feed at 34 and everything after it stay.
    ASSERT_TRUE(Lumivar().UpdateFileParameters(thermo, path.c_str())) << Lumivar().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    const std::string line = "# Date: 1999-01-02 XXX 03:04:05";
    EXPECT_EQ(std::string(after.begin() + 3, after.begin() + 34), line);
    EXPECT_TRUE(std::equal(after.begin() + 34, after.end(), before.begin() + 34));

    // A file whose second line is not a date comment is left alone.
    const std::vector<uint8_t> odd = Pgm("16 12 ", 16, 12, "# no date");
    WriteBytes(path, odd);
    EXPECT_FALSE(Lumivar().UpdateFileParameters(thermo, path.c_str()));
    EXPECT_EQ(ReadAll(path), odd);
}

TEST(Lumivar, ImpossibleDayGivesDateZeroAndSignatureAndRecognition)
{
    TempDir dir;
    const std::string path = dir.File("day.pgm");
    // April has 30 days. The load still succeeds and the presence flag is set, with 0 as the date.
    WriteBytes(path, Pgm("4 4 ", 4, 4, "# Date: 2014-04-31 XXX 07:08:09"));
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Lumivar(), thermo, path));
    EXPECT_EQ(thermo->m_dateTime, 0);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfDateTime);

    int offset = -1, length = 0;
    CString hex;
    ASSERT_TRUE(Lumivar().GetSignature(&offset, &length, 0, &hex));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 4);
    // The bytes are "P5", a line feed and "#", so the signature reaches into the comment line.
    EXPECT_STREQ(hex.GetString(), "50350A23");

    // Recognition asks for less than the signature: files of two bytes are enough, and "P2" and
    // "P9" are accepted as well. "P0" and "Q5" give camera 0, which means not recognized.
    for (const auto& [head, camera] :
         std::vector<std::pair<std::string, int>>{{"P2", 11}, {"P9", 11}, {"P0", 0}, {"Q5", 0}})
    {
        WriteBytes(path, std::vector<uint8_t>(head.begin(), head.end()));
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(Lumivar().IsThermoPicture(file, 0), camera) << head;
    }
}

} // namespace
} // namespace quarnet::test
