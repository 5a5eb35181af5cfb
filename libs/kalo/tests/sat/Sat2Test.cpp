// SAT2 files: camera type codes from magics and serial numbers, the frame geometry of each code
// (the half turn of code 3, the limits of the sized codes), both ram-back layouts, saving and
// updating, and refusals of geometries and files that do not hold what they announce.
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/SatHY6900.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace quarnet::test
{

// Declared outside the unnamed namespace, which would give it internal linkage and turn it into a
// different function. The tests clear, cause and read the last error through separate calls, so
// each call has to hand back the same object.
CKaloTypeSAT_HY6900& Sat2();

namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/sat2";

// Gives a pixel a value that tells its place: a column adds 97 and a row adds 3, so a frame read
// one off, mirrored or turned shows up. Equal values lie far apart, as (3, 0) and (0, 97), which
// both give 20291. The largest frame written here, 400 x 260, ends at 59480, still within 16 bits;
// a much wider one would wrap.
uint16_t FrameValue(int x, int y)
{
    return static_cast<uint16_t>(20000 + 97 * x + 3 * y);
}

// Header size and pixels written are separate, so a header can announce more than the file holds.
// The code is not stored in the file and only picks the block layout, so a test that changes the
// magic has to set the matching code as well.
struct Sat2Spec
{
    int code = 3; // the ram-back layout written
    uint8_t magic[4] = {0x69, 0x00, 0x5A, 0xFF};
    std::string serial = "1234";
    int width = 352;  // header frame size
    int height = 256;
    int frameWidth = 352; // pixels written
    int frameHeight = 256;
    std::vector<uint32_t> kinds = {1};
    // Stored with 100 added: 103 loads as m_A[1] = 3 and 102 as 2, so 100 stands for zero.
    uint8_t a1 = 103;
    uint8_t emissivity = 100;
};

std::vector<uint8_t> Sat2File(const Sat2Spec& s)
{
    // The 128-byte header and 16 bytes per descriptor come before the block: one kind puts it at
    // 144, seventeen put it at 400. Every descriptor points at this same block, so tests can vary
    // the kinds without touching the data.
    const size_t block = 128 + 16 * s.kinds.size();
    std::vector<uint8_t> f(block + 5888, 0);
    std::memcpy(f.data(), s.magic, 4);
    std::memcpy(f.data() + 22, s.serial.data(), std::min<size_t>(s.serial.size(), 16));
    // Two decimal digits per byte: 0x25 is day 25, which the update test expects to turn into 0x26
    // a day later.
    const uint8_t date[6] = {0x14, 0x03, 0x25, 0x13, 0x45, 0x09};
    std::memcpy(f.data() + 70, date, 6);
    StoreU16(f.data() + 90, static_cast<uint16_t>(s.width), false);
    StoreU16(f.data() + 92, static_cast<uint16_t>(s.height), false);
    StoreU16(f.data() + 126, static_cast<uint16_t>(s.kinds.size()), false);
    for (size_t i = 0; i < s.kinds.size(); ++i)
    {
        StoreU32(f.data() + 128 + 16 * i, s.kinds[i], false);
        StoreU32(f.data() + 128 + 16 * i + 4, static_cast<uint32_t>(block), false);
    }
    uint8_t* o = f.data() + block;
    if (s.code < 8)
    {
        o[69] = s.emissivity;
        StoreU16(o + 72, 800, true); // 20 degrees
        o[76] = 50;
        StoreU16(o + 80, 800, true);
        StoreU16(o + 82, 400, true);
        o[896 + 15] = s.a1;
    }
    else
    {
        // The place of the emissivity depends on the code: 68 + 15 = 83 for code 8, 86 for code 11
        // and 102 for code 12. The 68 is the same number that goes into the first word of the
        // block.
        const int extra = s.code == 11 ? 18 : s.code == 12 ? 34 : 15;
        StoreU16(o, 68, true);
        StoreU16(o + 32, 800, true);
        o[34] = 50;
        // A word with ten times the value that codes below 8 keep in a byte: 102 is written as
        // 1020 and still loads as 2.
        StoreU16(o + 40, static_cast<uint16_t>((s.a1) * 10), true);
        StoreU16(o + 42, 400, true);
        StoreU16(o + 44, 800, true);
        o[68 + extra] = s.emissivity;
    }
    // Raw values and their signed counterparts go into two parallel tables, at 1024 and 1280. The
    // points start at the third word of each, because the second word of the table at 1280 holds
    // their count, 3. Negative values are stored as two's complement, -500 as 0xFE0C.
    const std::pair<uint16_t, int16_t> points[] = {{31768, -500}, {32768, 0}, {33768, 500}};
    StoreU16(o + 1024 + 2, 0, true);
    StoreU16(o + 1280 + 2, 3, true);
    for (int k = 0; k < 3; ++k)
    {
        StoreU16(o + 1024 + 2 * (k + 2), points[k].first, true);
        StoreU16(o + 1280 + 2 * (k + 2), static_cast<uint16_t>(points[k].second), true);
    }
    for (int y = 0; y < s.frameHeight; ++y)
        for (int x = 0; x < s.frameWidth; ++x)
        {
            const uint16_t v = FrameValue(x, y);
            f.push_back(static_cast<uint8_t>(v));
            f.push_back(static_cast<uint8_t>(v >> 8));
        }
    return f;
}

// A file that cannot be opened gives an empty vector, so callers assert the size before they index
// into the result.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns null when the load is refused. The last error is cleared before loading, so a message
// found afterwards belongs to this file; otherwise a refusal without a message could pass on the
// text left by the case before it.
CRefcountPtr<CThermo> LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    Sat2().SetLastError(CString());
    if (!LoadWith(Sat2(), thermo, path, flags))
        return nullptr;
    return thermo;
}

// Rows follow each other with the width of the raw data as stride. Both coordinates must lie
// inside the image, as the index is used unchecked.
WORD Raw(const CThermo* thermo, int x, int y)
{
    return thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
}

// The magic 69 00 5A FF covers five codes, told apart by the serial number alone: 9012 gives 5,
// 9028123 gives 6. Changing its last byte to FE gives code 0. Codes 5, 6 and 11 share camera 25,
// so a camera number cannot be turned back into a code.
TEST(Sat2Codes, MagicsAndSerialNumbers)
{
    struct Case
    {
        uint8_t magic[4];
        const char* serial;
        int code, camera;
        const char* name;
    } cases[] = {
        {{0x69, 0x00, 0x5A, 0xFF}, "9028123", 6, 25, "S280"},
        {{0x69, 0x00, 0x5A, 0xFF}, "9012", 5, 25, "G90"},
        {{0x69, 0x00, 0x5A, 0xFF}, "1234", 3, 23, "6900"},
        {{0x69, 0x00, 0x5A, 0xFF}, "1634", 4, 24, "S160"},
        {{0x69, 0x00, 0x5A, 0xFF}, "9634", 11, 25, "G96"},
        {{0x48, 0x4D, 0x33, 0xFF}, "", 9, 23, "HM3"},
        {{0x4D, 0x49, 0x52, 0xFF}, "", 12, 24, "MinIR"},
        {{0x01, 0x80, 0x5A, 0xFF}, "", 7, 21, "S1280"},
        {{0x69, 0x00, 0x5A, 0xFE}, "", 0, 0, "---"},
    };
    for (const Case& c : cases)
    {
        uint8_t header[128] = {};
        std::memcpy(header, c.magic, 4);
        std::memcpy(header + 22, c.serial, std::strlen(c.serial));
        EXPECT_EQ(SatCameraType(header), c.code) << c.serial;
        EXPECT_EQ(SatCameraFromType(c.code), c.camera) << c.serial;
        EXPECT_EQ(SatCameraTypeName(c.code), CString(c.name)) << c.serial;
    }
    EXPECT_EQ(SatCameraFromType(2), 22);
}

// Pixel (x, y) comes from frame sample (326 - x, 241 - y), so the last one, (306, 226), comes from
// (20, 15) and the samples outside that span are dropped. The neighbours (1, 0) and (0, 1) check
// each axis on its own.
TEST(Sat2, HalfTurnOfCodeThree)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = Sat2File(Sat2Spec());
    SaveFuzzSeed(kCorpus, "code3", bytes);
    auto thermo = LoadBytes(dir.File("a.sat"), bytes);
    ASSERT_TRUE(thermo) << Sat2().GetLastError().GetString();
    EXPECT_EQ(thermo->m_cameraId, 23);
    EXPECT_EQ(thermo->m_width, 307);
    EXPECT_EQ(thermo->m_height, 227);
    EXPECT_EQ(Raw(thermo, 0, 0), FrameValue(326, 241));
    EXPECT_EQ(Raw(thermo, 1, 0), FrameValue(325, 241));
    EXPECT_EQ(Raw(thermo, 0, 1), FrameValue(326, 240));
    EXPECT_EQ(Raw(thermo, 306, 226), FrameValue(20, 15));
    EXPECT_FLOAT_EQ(thermo->m_A[1], 3.0f);
    EXPECT_STREQ(thermo->m_serial, "1234");
    const auto* user = dynamic_cast<const SatKaloUserData*>(thermo->m_userData);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->m_code, 3);
}

TEST(Sat2, FrameGeometryOfTheSizedCodes)
{
    struct Case
    {
        const char* name;
        uint8_t magic[4];
        int width, height;
        std::vector<uint32_t> kinds;
        // The image runs from (x0, y0) up to a limit of the camera: for S1280, 320 columns less 6
        // leave 314, but 400 less 6 are held at 330, and 260 rows at 240.
        int imageWidth, imageHeight, x0, y0;
    };
    const Case cases[] = {
        {"S160 from kind 2", {0x01, 0x60, 0x5A, 0xFF}, 160, 120, {2}, 153, 116, 7, 0},
        {"S1280 320 x 240", {0x01, 0x80, 0x5A, 0xFF}, 320, 240, {1}, 314, 240, 6, 0},
        {"S1280 400 x 260", {0x01, 0x80, 0x5A, 0xFF}, 400, 260, {1}, 330, 240, 6, 0},
        {"MinIR narrower than its image stays inside its rows", {0x4D, 0x49, 0x52, 0xFF}, 100, 50, {1}, 96, 46, 4, 4},
        {"a first block of kind 27 is the whole frame", {0x69, 0x00, 0x5A, 0xFF}, 40, 30, {27}, 40, 30, 0, 0},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        Sat2Spec spec;
        std::memcpy(spec.magic, c.magic, 4);
        spec.code = SatCameraType(spec.magic) ? SatCameraType(spec.magic) : 3;
        spec.width = spec.frameWidth = c.width;
        spec.height = spec.frameHeight = c.height;
        spec.kinds = c.kinds;
        spec.a1 = 100;
        if (spec.code >= 8)
            spec.a1 = 100;
        const std::vector<uint8_t> bytes = Sat2File(spec);
        auto thermo = LoadBytes(dir.File("g.sat"), bytes);
        ASSERT_TRUE(thermo) << c.name << ": " << Sat2().GetLastError().GetString();
        EXPECT_EQ(thermo->m_width, c.imageWidth) << c.name;
        EXPECT_EQ(thermo->m_height, c.imageHeight) << c.name;
        EXPECT_EQ(Raw(thermo, 0, 0), FrameValue(c.x0, c.y0)) << c.name;
        // With the first pixel this fixes the direction too: a half turn would swap the two
        // corners.
        EXPECT_EQ(Raw(thermo, c.imageWidth - 1, c.imageHeight - 1),
                  FrameValue(c.x0 + c.imageWidth - 1, c.y0 + c.imageHeight - 1))
            << c.name;
        // Keeps the 320 x 240 and 400 x 260 frames out of the corpus. The index in the seed's name
        // is a pointer difference, which works only while c is a reference into the array.
        if (bytes.size() < 100000)
            SaveFuzzSeed(kCorpus, "geometry_" + std::to_string(&c - cases), bytes);
    }
}

TEST(Sat2, SerialTextIsCutAtItsEnd)
{
    struct Case
    {
        // Built with an explicit length, since a plain literal would end at the NUL and lose the
        // 0xFF bytes after it. The cases expect the text to stop at the NUL, 15 characters to
        // survive from a full field, and leading spaces to go while an inner one stays.
        std::string field;
        const char* serial;
    } cases[] = {
        {std::string("AB12CD\0\xFF\xFF\xFF", 10), "AB12CD"},
        {std::string("123456789012345\xFF", 16), "123456789012345"},
        {std::string("  E8X 42", 8), "E8X 42"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        Sat2Spec spec;
        const uint8_t e8[4] = {0x45, 0x38, 0x5A, 0xFF};
        std::memcpy(spec.magic, e8, 4);
        spec.code = 8;
        spec.a1 = 100;
        spec.width = spec.frameWidth = 20;
        spec.height = spec.frameHeight = 10;
        spec.serial = c.field;
        auto thermo = LoadBytes(dir.File("s.sat"), Sat2File(spec), 0);
        ASSERT_TRUE(thermo) << Sat2().GetLastError().GetString();
        EXPECT_STREQ(thermo->m_serial, c.serial);
    }
}

TEST(Sat2, SavedE8FileKeepsItsLayout)
{
    TempDir dir;
    Sat2Spec spec;
    const uint8_t e8[4] = {0x45, 0x38, 0x5A, 0xFF};
    std::memcpy(spec.magic, e8, 4);
    spec.code = 8;
    spec.a1 = 102;
    spec.emissivity = 93;
    spec.width = spec.frameWidth = 40;
    spec.height = spec.frameHeight = 20;
    const std::vector<uint8_t> bytes = Sat2File(spec);
    SaveFuzzSeed(kCorpus, "e8", bytes);
    auto thermo = LoadBytes(dir.File("e8.sat"), bytes);
    ASSERT_TRUE(thermo) << Sat2().GetLastError().GetString();
    EXPECT_FLOAT_EQ(thermo->m_A[1], 2.0f);
    EXPECT_EQ(thermo->m_width, 38);
    EXPECT_EQ(thermo->m_height, 19);
    ExpectSaveLoadSame(Sat2(), *thermo, dir.File("e8b.sat"), 1e-9);
    const std::vector<uint8_t> saved = ReadAll(dir.File("e8b.sat"));
    ASSERT_GT(saved.size(), 144u + 5888u);
    EXPECT_EQ(std::memcmp(saved.data(), e8, 4), 0);
    // Kind 27 stands for a whole frame. The image was already cut from 40 x 20 to 38 x 19 on
    // loading, so a kind with margins would have it cut again when the saved file is read.
    EXPECT_EQ(LoadU32(saved.data() + 128, false), 27u);
    EXPECT_EQ(saved[144 + 68 + 15], 93);
    EXPECT_EQ(LoadU16(saved.data() + 144 + 40, true), 1020);
}

TEST(Sat2, UpdateKeepsCalibrationAndPixelsAndChangesTheDate)
{
    TempDir dir;
    const std::vector<uint8_t> before = Sat2File(Sat2Spec());
    auto thermo = LoadBytes(dir.File("u.sat"), before);
    ASSERT_TRUE(thermo);
    thermo->m_emissivity = 0.8;
    thermo->m_dateTime += 1;
    ASSERT_TRUE(Sat2().UpdateFileParameters(thermo, dir.File("u.sat").c_str())) << Sat2().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(dir.File("u.sat"));
    // Equal sizes also keep the last comparison in bounds, as it walks the new file for the length
    // of the old one. That comparison starts at 1024, past the emissivity, and covers the tables
    // and the pixels.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[72], 0x26);
    const size_t block = 144;
    EXPECT_EQ(after[block + 69], 80);
    EXPECT_EQ(after[block + 896 + 15], before[block + 896 + 15]);
    EXPECT_TRUE(std::equal(before.begin() + block + 1024, before.end(), after.begin() + block + 1024));
}

TEST(Sat2, DamagedFilesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> good = Sat2File(Sat2Spec());
    // The cuts fall in the header, in the descriptor at 128, before the tables, after them but
    // inside the block, 68 bytes into the pixels, and about halfway through the file of 186256
    // bytes.
    ExpectTruncationsRefused(Sat2(), good, dir.File("cut.sat"), {0, 100, 140, 1000, 2000, 6100, 100000});
    ExpectForeignFileRefused(Sat2(), std::vector<uint8_t>(1000, 0x33), dir.File("other.sat"));

    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    Sat2Spec narrow;
    const uint8_t s1280[4] = {0x01, 0x80, 0x5A, 0xFF};
    std::memcpy(narrow.magic, s1280, 4);
    narrow.code = 7;
    // The image of this camera starts at column 6, so 5 columns would leave a width of -1.
    narrow.width = narrow.frameWidth = 5;
    narrow.height = narrow.frameHeight = 4;
    cases.push_back({"S1280 frame narrower than its image origin", Sat2File(narrow)});
    Sat2Spec many;
    many.kinds.assign(17, 5);
    many.kinds.back() = 1;
    cases.push_back({"the block of the code only in a 17th descriptor", Sat2File(many)});
    Sat2Spec huge;
    huge.kinds = {27};
    // 3.6 thousand million samples do not fit a signed 32-bit product, while the file holds four.
    // Kind 27 makes the size in the header count.
    huge.width = huge.height = 60000;
    huge.frameWidth = huge.frameHeight = 2;
    cases.push_back({"frame larger than the file", Sat2File(huge)});
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SaveFuzzSeed(kCorpus, "bad_" + std::to_string(i), cases[i].second);
        EXPECT_FALSE(LoadBytes(dir.File("bad.sat"), cases[i].second)) << cases[i].first;
        EXPECT_FALSE(Sat2().GetLastError().IsEmpty()) << cases[i].first;
    }

    // Photos of the same layout are never thermograms.
    WriteBytes(dir.File("photo.CCD"), good);
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("photo.CCD").c_str(), CFile::modeRead | CFile::typeBinary));
    // The same bytes load under a .sat name, so the refusal can only come from the file name.
    EXPECT_EQ(Sat2().IsThermoPicture(file, 0), kNoCamera);
}

} // namespace
} // namespace quarnet::test
