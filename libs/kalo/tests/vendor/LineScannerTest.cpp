// Line-scanner files: the big-endian directory with its private tags, the linear calibration with
// a signed offset, the pixel layouts (column order, either byte order, clamping), save and reload,
// and the scanner's metadata block with its bounded lists.
#include "kalo/tests/vendor/AvioFrameTypes.h"

#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/lsf";

// Opened in binary mode so that no byte is translated. A file that can't be opened gives an empty
// vector and no error, so callers check the size before indexing.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Describes one file for Build. With the defaults a raw value r means r * 0.1 - 20 degrees, so the
// raw range 0 to 4095 spans -20 to 389.5.
struct LsfSpec
{
    int width = 4, height = 3;
    uint16_t rowByRow = 1, littleEndian = 1, padded = 0;
    uint16_t rawMin = 0, rawMax = 4095;
    uint32_t gainNumerator = 1, gainDenominator = 10;
    // The offset is counted in steps of the gain, not in degrees: -200 steps of 1/10 are -20
    // degrees. Changing the gain alone therefore moves the offset too.
    int32_t offsetSteps = -200; // offset / gain
    std::string magic = "MM", model = "Linescanner    ", message = "  bridge deck  ";
    std::string date = "31.12.2014 23:59:59";
    std::vector<uint16_t> values; // in file order
    std::vector<uint8_t> metadata;
    // Tags listed here lose their directory entry, but the data they would point to is still
    // written.
    std::vector<uint16_t> leaveOut;
};

// The stored value of pixel (x, y) of a row-by-row file.
uint16_t Value(int x, int y)
{
    return static_cast<uint16_t>(500 + 100 * x + 10 * y);
}

LsfSpec Small()
{
    LsfSpec s;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.values.push_back(Value(x, y));
    // Replaces the regular value 710 at (2, 1) with 1000, which becomes the largest pixel: 1000 *
    // 0.1 - 20 is 80 degrees. Several tests look for this pixel.
    s.values[1 * 4 + 2] = 1000;
    return s;
}

// The same with a gain the file's rational of denominator 65536 keeps exactly: 1/16.
LsfSpec Sixteenth()
{
    LsfSpec s = Small();
    // 1/16 is 4096/65536 exactly, while 1/10 would need 6553.6/65536. The offset changes along
    // with it so that -320/16 is still -20 degrees.
    s.gainDenominator = 16;
    s.offsetSteps = -320;
    return s;
}

// Works in two passes, because the directory stands before the data it points to. The blobs are
// collected first and entries refer to them by index; once the number of entries is final, the
// indexes are turned into file offsets. Blobs must be written in the order they were collected, or
// the offsets no longer match.
std::vector<uint8_t> Build(const LsfSpec& s)
{
    // The data area: gain, texts, pixels, metadata, at offsets known once the directory is sized.
    struct Entry
    {
        uint16_t tag, type;
        uint32_t count, value;
        int data; // index of a data blob whose offset is the value, or -1
        // Set for the metadata entry, whose offset is stored little-endian although the rest of
        // the directory is big-endian.
        bool littleEndianValue = false;
    };
    std::vector<std::vector<uint8_t>> blobs;
    auto blob = [&](std::vector<uint8_t> bytes)
    {
        blobs.push_back(std::move(bytes));
        return static_cast<int>(blobs.size() - 1);
    };
    ByteBuilder gain(Endian::Big);
    gain.U32(s.gainNumerator).U32(s.gainDenominator);
    const int gainBlob = blob(gain.Bytes());
    const int modelBlob = blob(std::vector<uint8_t>(s.model.begin(), s.model.end()));
    // The field has a fixed size of 512 bytes, filled up with zeros. The copy does not check the
    // length, so a spec's message must not be longer. The same holds for the date and its 20
    // bytes, which fit 19 characters and a terminating zero.
    std::vector<uint8_t> message(512, 0);
    std::copy(s.message.begin(), s.message.end(), message.begin());
    const int messageBlob = blob(message);
    std::vector<uint8_t> date(20, 0);
    std::copy(s.date.begin(), s.date.end(), date.begin());
    const int dateBlob = blob(date);
    ByteBuilder pixels(s.littleEndian ? Endian::Little : Endian::Big);
    for (uint16_t v : s.values)
        pixels.U16(v);
    const int pixelBlob = blob(pixels.Bytes());
    // Without metadata no entry is added below, and the pixels are then the last bytes of the
    // file. The truncation test relies on that.
    const int metadataBlob = s.metadata.empty() ? -1 : blob(s.metadata);

    // A 16-bit value in a big-endian directory belongs in the upper half of the four-byte field,
    // hence the shifts by 16: 4095 becomes the bytes 0F FF 00 00. Tag 258 is the exception, its 12
    // sits in the lower half. The signed offset keeps its bit pattern in the cast, so -200 is
    // stored as FFFFFF38.
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<uint32_t>(s.width), -1},
        {257, 4, 1, static_cast<uint32_t>(s.height), -1},
        {258, 3, 1, 12, -1},
        {270, 2, 512, 0, messageBlob},
        {272, 2, static_cast<uint32_t>(s.model.size()), 0, modelBlob},
        {273, 4, 1, 0, pixelBlob},
        {280, 3, 1, static_cast<uint32_t>(s.rawMin) << 16, -1},
        {281, 3, 1, static_cast<uint32_t>(s.rawMax) << 16, -1},
        {306, 2, 20, 0, dateBlob},
        {4096, 5, 1, 0, gainBlob},
        {4097, 4, 1, static_cast<uint32_t>(s.offsetSteps), -1},
        {8192, 3, 1, static_cast<uint32_t>(s.rowByRow) << 16, -1},
        {8193, 3, 1, static_cast<uint32_t>(s.padded) << 16, -1},
        {8194, 3, 1, static_cast<uint32_t>(s.littleEndian) << 16, -1},
    };
    if (metadataBlob >= 0)
        entries.push_back({4100, 7, static_cast<uint32_t>(s.metadata.size()), 0, metadataBlob, true});
    // Has to run before the offsets are computed, because a removed entry makes the directory 12
    // bytes shorter and moves all the data.
    std::erase_if(entries, [&](const Entry& e)
                  { return std::find(s.leaveOut.begin(), s.leaveOut.end(), e.tag) != s.leaveOut.end(); });

    std::vector<uint32_t> offsets;
    // Header 8, entry count 2, 12 for each entry and 4 for the link to a next directory. With the
    // 14 standard entries the data starts at 8 + 2 + 168 + 4 = 182.
    uint32_t at = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
    for (const auto& b : blobs)
    {
        offsets.push_back(at);
        at += static_cast<uint32_t>(b.size());
    }
    ByteBuilder b(Endian::Big);
    b.Chars(s.magic).U16(42).U32(8).U16(static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries)
    {
        b.U16(e.tag).U16(e.type).U32(e.count);
        const uint32_t value = e.data >= 0 ? offsets[static_cast<size_t>(e.data)] : e.value;
        e.littleEndianValue ? b.U32LE(value) : b.U32(value);
    }
    // A zero link ends the chain: there is no second directory.
    b.U32(0);
    for (const auto& blobBytes : blobs)
        b.Raw(blobBytes);
    return b.Bytes();
}

// Uses EXPECT because a fatal gtest assertion can't be used in a function that returns a value.
// The thermogram comes back even when loading failed, so a test that goes on to index the pixels
// should assert m_raw first.
CRefcountPtr<CThermo> Load(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    EXPECT_TRUE(LoadWith(LineScanner(), thermo, path)) << LineScanner().GetLastError().GetString();
    return thermo;
}

double Pixel(CThermo* t, int x, int y)
{
    return LineScanner().GetPixelTemperature(t, x, y);
}

TEST(LineScanner, GainAndSignedOffsetGiveTemperatures)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = Build(Small());
    SaveFuzzSeed(kCorpus, "rows_4x3", bytes);
    auto t = Load(dir.File("a.lsf"), bytes);
    ASSERT_TRUE(t->m_raw);
    EXPECT_EQ(t->m_typeId, 5);
    EXPECT_EQ(t->m_cameraId, 1002);
    // An exact comparison, so an additional flag would fail here, whereas the presence mask below
    // tolerates further bits.
    EXPECT_EQ(t->m_valueFlags, 0x411u);
    EXPECT_EQ(t->m_raw[1 * 4 + 2], 1000);
    EXPECT_NEAR(Pixel(t, 2, 1), 80, 1e-4);
    EXPECT_NEAR(t->m_signalBase, -20, 1e-5);
    EXPECT_NEAR(t->m_sensitivity, 0.1, 1e-7);
    EXPECT_EQ(t->m_emissivity, 0.92);
    EXPECT_NEAR(t->m_fullMin, -20, 1e-4);
    EXPECT_NEAR(t->m_fullMax, 389.5, 1e-3);
    // Pixels 500 .. 1000: 30 .. 80 degrees, and 5 % of that span beyond each end.
    EXPECT_EQ(t->m_rawMin, 500);
    EXPECT_EQ(t->m_rawMax, 1000);
    EXPECT_NEAR(t->m_currentMin, 30 - 2.5, 1e-4);
    EXPECT_NEAR(t->m_currentMax, 80 + 2.5, 1e-4);
    EXPECT_STREQ(t->m_message, "bridge deck");
    double date = 0;
    MakeOleDate(&date, 2014, 12, 31, 23, 59, 59, 0);
    EXPECT_NEAR(t->m_dateTime, date, 1e-8);
    EXPECT_EQ(t->m_presence & 0x8376u, 0x8376u);

    std::vector<double> out(2);
    // Right and bottom are exclusive, so the rectangle covers (1, 1) and (2, 1), just the two
    // values that out can hold. Pixel (2, 1) is the one with 80 degrees.
    const RECT rect{1, 1, 3, 2};
    LineScanner().RawToTemperature(t, out.data(), 2, &rect);
    EXPECT_NEAR(out[1], 80, 1e-4);
    EXPECT_NEAR(out[0], Pixel(t, 1, 1), 1e-12);
}

TEST(LineScanner, PixelLayouts)
{
    TempDir dir;
    // Column by column: the file value at x * H + y lands at (x, y).
    LsfSpec columns = Small();
    columns.rowByRow = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y)
            columns.values[static_cast<size_t>(x * 3 + y)] = Value(x, y);
    const std::vector<uint8_t> columnBytes = Build(columns);
    SaveFuzzSeed(kCorpus, "columns_4x3", columnBytes);
    // Big-endian pixels, and values beyond the stored extremes, which are clamped into them.
    LsfSpec big = Small();
    big.littleEndian = 0;
    // Both limits lie inside the range of the pixels, so clamping shows at either end: 500 at (0,
    // 0) becomes 510 and 1000 at (2, 1) becomes 900.
    big.rawMin = 510;
    big.rawMax = 900;
    const std::vector<uint8_t> bigBytes = Build(big);
    SaveFuzzSeed(kCorpus, "big_endian_clamped", bigBytes);

    auto byColumns = Load(dir.File("c.lsf"), columnBytes);
    auto bigEndian = Load(dir.File("b.lsf"), bigBytes);
    ASSERT_TRUE(byColumns->m_raw && bigEndian->m_raw);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Whatever the order in the file, the loaded pixels are stored row by row.
            EXPECT_EQ(byColumns->m_raw[y * 4 + x], Value(x, y)) << x << "," << y;
            const uint16_t stored = (x == 2 && y == 1) ? 1000 : Value(x, y);
            EXPECT_EQ(bigEndian->m_raw[y * 4 + x], std::clamp<uint16_t>(stored, 510, 900)) << x << "," << y;
        }
    EXPECT_EQ(bigEndian->m_rawMin, 510);
    EXPECT_EQ(bigEndian->m_rawMax, 900);
}

TEST(LineScanner, Recognition)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. Each case starts
        // from a fresh Small and changes at most one thing.
        void (*change)(LsfSpec&);
        ECameraId expected;
    } cases[] = {
        {"model with blanks", [](LsfSpec&) {}, 1002},
        {"model with a digit", [](LsfSpec& s) { s.model = "Linescanner 2"; }, 1002},
        {"other model", [](LsfSpec& s) { s.model = "Linescannex    "; }, 0},
        {"model too short", [](LsfSpec& s) { s.model = "Linescanne"; }, 0},
        {"no model", [](LsfSpec& s) { s.leaveOut = {272}; }, 0},
        {"little-endian TIFF", [](LsfSpec& s) { s.magic = "II"; }, 0},
    };
    for (const Case& c : cases)
    {
        LsfSpec spec = Small();
        c.change(spec);
        WriteBytes(dir.File("r.lsf"), Build(spec));
        // The file object is closed at the end of each pass, before the next case writes to the
        // same path.
        CFile file(dir.File("r.lsf").c_str(), CFile::modeRead);
        EXPECT_EQ(LineScanner().IsThermoPicture(file, 0), c.expected) << c.name;
    }
}

TEST(LineScanner, SaveKeepsANegativeOffsetAndWritesEmissivityOnly)
{
    TempDir dir;
    // Needs the exact gain: with 1/10 the rounded rational would shift the temperatures by more
    // than the 1e-9 allowed below.
    auto t = Load(dir.File("a.lsf"), Build(Sixteenth()));
    ASSERT_TRUE(t->m_raw);
    ExpectSaveLoadSame(LineScanner(), *t, dir.File("again.lsf"), 1e-9);
    const std::vector<uint8_t> bytes = ReadAll(dir.File("again.lsf"));
    ASSERT_GE(bytes.size(), 10u);
    // Bytes 8 and 9 are the entry count of the directory, which starts right after the 8-byte
    // header. With the emissivity there are 18 entries; further down, without it, 17.
    EXPECT_EQ(bytes[8] << 8 | bytes[9], 18) << "the emissivity is written";
    std::map<int, uint32_t> values;
    for (int i = 0; i < 18; ++i)
    {
        const uint8_t* e = &bytes[10 + 12 * i];
        // An entry is 12 bytes: tag, type, count, and the value from byte 8 on. All four value
        // bytes are joined, so a 16-bit value in the lower half reads as itself, as tag 258 does.
        values[e[0] << 8 | e[1]] = uint32_t(e[8]) << 24 | uint32_t(e[9]) << 16 | uint32_t(e[10]) << 8 | e[11];
    }
    // The emissivity is stored in hundredths: 0.92 becomes 92.
    EXPECT_EQ(values[4099], 92u);
    EXPECT_EQ(static_cast<int32_t>(values[4097]), -320);
    EXPECT_EQ(values[258], 12u) << "written into the lower half";
    auto again = Load(dir.File("again.lsf"), bytes);
    EXPECT_NEAR(again->m_signalBase, -20, 1e-5);
    EXPECT_EQ(again->m_emissivity, 0.92);

    // From temperatures: rows exactly as wide as the image, unpadded, whatever the thermogram's.
    auto padded = Load(dir.File("p.lsf"), Build(Sixteenth()));
    padded->m_width = 3; // the stored rows stay 4 wide: an even raw width
    padded->m_valueFlags |= CThermo::vfEvenRawWidth;
    // With this bit cleared the emissivity entry is left out on saving, which accounts for the
    // count of 17.
    padded->m_presence &= ~CThermo::pfEmissivity;
    // Nine values for 3 x 3 pixels, without padding. Raw is (temperature + 20) * 16, so 80 gives
    // 1600. The value -30 would give -160 and is stored as 0, and 6600 would give 105920 and is
    // stored as 65535, which reads back as 4075.9375.
    const std::vector<double> temperatures = {30, 40, 80, -30, 50, 60, 70, 6600, 90};
    ASSERT_TRUE(LineScanner().Save(padded, CString(dir.File("t.lsf").c_str()), temperatures.data()));
    const std::vector<uint8_t> fromTemperatures = ReadAll(dir.File("t.lsf"));
    EXPECT_EQ(fromTemperatures[8] << 8 | fromTemperatures[9], 17);
    auto reloaded = Load(dir.File("t.lsf"), fromTemperatures);
    ASSERT_TRUE(reloaded->m_raw);
    EXPECT_EQ(reloaded->RawDataWidth(), 3);
    EXPECT_NEAR(Pixel(reloaded, 2, 0), 80, 1e-9);
    EXPECT_NEAR(Pixel(reloaded, 0, 1), -20, 1e-9) << "below the offset: raw 0";
    EXPECT_NEAR(Pixel(reloaded, 1, 2), 65535 * 0.0625 - 20, 1e-9) << "above the 16-bit range: raw 65535";
    // Saved from the stored rows, the padding is kept and announced.
    ASSERT_TRUE(LineScanner().Save(padded, CString(dir.File("r.lsf").c_str()), nullptr));
    auto rows = Load(dir.File("r.lsf"), ReadAll(dir.File("r.lsf")));
    EXPECT_EQ(rows->RawDataWidth(), 4);
    EXPECT_EQ(rows->m_raw[1 * 4 + 2], 1000);
}

TEST(LineScanner, DateText)
{
    TempDir dir;
    struct Case
    {
        const char* text;
        // The text has the day first: 01.02.2003 is the first of February. The last two cases have
        // a day or a month out of range.
        int year, month, day, hour, minute, second; // year 0: no date
    } cases[] = {{"31.12.2014 23:59:59", 2014, 12, 31, 23, 59, 59},
                 {"01.02.2003 04:05:06", 2003, 2, 1, 4, 5, 6},
                 {"32.12.2014 10:00:00", 0, 0, 0, 0, 0, 0},
                 {"10.13.2014 10:00:00", 0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        LsfSpec spec = Small();
        spec.date = c.text;
        // An invalid date must not fail the load, which Load itself checks. It leaves the date at
        // 0.
        auto t = Load(dir.File("d.lsf"), Build(spec));
        double expected = 0;
        if (c.year)
            MakeOleDate(&expected, c.year, c.month, c.day, c.hour, c.minute, c.second, 0);
        EXPECT_NEAR(t->m_dateTime, expected, 1e-8) << c.text;
    }
}

// A metadata block with every part, two pairs of numbers at its end.
std::vector<uint8_t> MetadataBlock(uint32_t part5Count = 2)
{
    // The numbers count upwards through the block, so a field read at the wrong place or with the
    // wrong width gives a value that doesn't match.
    ByteBuilder b(Endian::Big);
    b.U64(1).U64(2).U64(3).U64(4);
    b.U64(5).U32(6).U64(7).U32(8).U32(9).U16(10);
    b.U64(11).U64(12).U16(13).U16(14).U16(15);
    b.U64(16).U16(2).U16(17);
    // The count is written apart from its two elements, so a caller can announce more than the
    // block holds while the bytes stay the same.
    b.U32(part5Count).U32(18).U32(19);
    b.U32(1).U32(20);
    // Two lists share one count: 21 and 22 are the first, 23 and 24 the second.
    b.U32(2).U32(21).U32(22).U32(23).U32(24);
    b.U32(25).U32(26).U64(27).U64(28).U64(29).U64(30).U64(31).U16(32);
    b.U64(33).U64(34).U16(35).Chars("ABCDEFGH");
    b.U32(1).U32(36).U32(37).U16(38).U32(39).U32(40).U16(41);
    b.U32(42).U32(43).U16(44).U16(45).U16(46).U64(47).U64(48).U16(49);
    // One label with a colour of four bytes, of which the first does not enter the result: 0, 255,
    // 128, 1 reads as RGB(255, 128, 1).
    b.U32(1).U8(0).U8(255).U8(128).U8(1).U32(50).U32(51).U32(52);
    // Texts carry a length in front and no terminator. The middle one has length 0 and must come
    // out as an empty text without shifting the third.
    b.U32(3).Chars("one").U32(0).U32(5).Chars("three");
    b.U32(1).U8(0).U8(1).U8(2).U8(3).U8(7).U32(53).U32(54).U32(4).Chars("mark");
    b.Chars("TAIL");
    // The points are plain text at the very end of the block, pairs of numbers separated by blanks
    // or line breaks.
    b.Chars("1.5 2.5\n3 -4 ");
    return b.Bytes();
}

TEST(LineScanner, MetadataBlock)
{
    TempDir dir;
    LsfSpec spec = Small();
    spec.metadata = MetadataBlock();
    const std::vector<uint8_t> bytes = Build(spec);
    SaveFuzzSeed(kCorpus, "with_metadata", bytes);
    WriteBytes(dir.File("m.lsf"), bytes);
    {
        CFile file(dir.File("m.lsf").c_str(), CFile::modeRead);
        CRefcountPtr<IRefCounterBase> object = LineScanner().CreateMetaData(file, 0);
        // CreateMetaData returns the base type, so the cast also checks that the object is the
        // line scanner's own kind. The plain pointer is valid as long as object holds its
        // reference.
        auto* metadata = dynamic_cast<CKaloMetaDataLSF*>(static_cast<IRefCounterBase*>(object));
        ASSERT_TRUE(metadata);
        const LsfMetadataBlock* block = metadata->GetBlock();
        ASSERT_TRUE(block);
        EXPECT_EQ(block->part1[3], 4u);
        EXPECT_EQ(block->part2f, 10);
        EXPECT_EQ(block->part5, (std::vector<uint32_t>{18, 19}));
        EXPECT_EQ(block->part7Second, (std::vector<uint32_t>{23, 24}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->part9Bytes), 8), "ABCDEFGH");
        ASSERT_EQ(block->part10.size(), 1u);
        EXPECT_EQ(block->part10[0].f, 41);
        EXPECT_EQ(block->part11d, 49);
        ASSERT_EQ(block->part12Labels.size(), 1u);
        EXPECT_EQ(block->part12Labels[0].colour, RGB(255, 128, 1));
        EXPECT_EQ(block->part12Labels[0].texts[2], "three");
        EXPECT_EQ(block->part12Labels[0].texts[1], "");
        ASSERT_EQ(block->part12Marks.size(), 1u);
        EXPECT_EQ(block->part12Marks[0].text, "mark");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->part12Bytes), 4), "TAIL");
        EXPECT_EQ(block->points, (std::vector<std::pair<double, double>>{{1.5, 2.5}, {3, -4}}));
    }
    // A list count beyond what the block holds gives no object, and allocates nothing.
    spec.metadata = MetadataBlock(0x40000000);
    WriteBytes(dir.File("hostile.lsf"), Build(spec));
    {
        CFile file(dir.File("hostile.lsf").c_str(), CFile::modeRead);
        EXPECT_FALSE(LineScanner().CreateMetaData(file, 0));
    }
    // A file without the block gives an object without one.
    WriteBytes(dir.File("none.lsf"), Build(Small()));
    CFile file(dir.File("none.lsf").c_str(), CFile::modeRead);
    CRefcountPtr<IRefCounterBase> object = LineScanner().CreateMetaData(file, 0);
    auto* metadata = dynamic_cast<CKaloMetaDataLSF*>(static_cast<IRefCounterBase*>(object));
    // Unlike the oversized count, a missing block is not an error: the object exists and GetBlock
    // returns null.
    ASSERT_TRUE(metadata);
    EXPECT_FALSE(metadata->GetBlock());
}

TEST(LineScanner, BadFilesAndRefusedOperations)
{
    TempDir dir;
    // The two texts, the gain, the offset and the pixel position are all required: leaving out any
    // one of them must fail the load.
    for (uint16_t tag : {270, 306, 4096, 4097, 273})
    {
        LsfSpec spec = Small();
        spec.leaveOut = {tag};
        WriteBytes(dir.File("x.lsf"), Build(spec));
        auto t = CThermo::Create();
        // The error text outlives the call that set it. Without clearing it, the text from the
        // previous tag would satisfy the check below.
        LineScanner().SetLastError(CString());
        EXPECT_FALSE(LoadWith(LineScanner(), t, dir.File("x.lsf"))) << tag;
        EXPECT_FALSE(LineScanner().GetLastError().IsEmpty()) << tag;
    }
    const std::vector<uint8_t> bytes = Build(Small());
    ExpectTruncationsRefused(LineScanner(), bytes, dir.File("cut.lsf"));
    // The pixels are the last 24 bytes, 12 values of two bytes. The two lengths cut off the last
    // byte of the last pixel and the whole pixel area, leaving the directory complete.
    ExpectTruncationsRefused(LineScanner(), bytes, dir.File("cut.lsf"), {bytes.size() - 1, bytes.size() - 24});
    ExpectForeignFileRefused(LineScanner(), std::vector<uint8_t>(600, 0x20), dir.File("foreign.lsf"));
    // A size the file cannot hold is refused before anything is allocated.
    LsfSpec huge = Small();
    // 65535 x 65535 pixels of two bytes need more than 8 GB and overflow a 32-bit size, while the
    // file still holds 12 pixels.
    huge.width = 0xFFFF;
    huge.height = 0xFFFF;
    WriteBytes(dir.File("huge.lsf"), Build(huge));
    auto t = CThermo::Create();
    EXPECT_FALSE(LoadWith(LineScanner(), t, dir.File("huge.lsf")));
    EXPECT_FALSE(LineScanner().GetLastError().IsEmpty());

    // Updating a file in place is refused for this format, and the exact wording of the message is
    // part of what is tested.
    EXPECT_FALSE(LineScanner().UpdateFileParameters(t, CString(dir.File("cut.lsf").c_str())));
    EXPECT_EQ(LineScanner().GetLastError(), "This function is no supported.");
}

} // namespace
} // namespace quarnet::test
