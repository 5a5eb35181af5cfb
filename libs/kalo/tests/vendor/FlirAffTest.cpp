// FLIR AFF thermograms: header checks, crop, byte orders, the field mapping and the save.
#include "kalo/tests/vendor/VendorTypes.h"

#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/flir_aff";

struct Loaded
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    BOOL ok = FALSE;
    ECameraId camera = 0;
};

// Writes the bytes to image.img in the directory, asks the type to recognise the file and then
// loads it whatever the recognition said, so a test can check the two answers apart. The file name
// is the same for each call: a later Load replaces the file, and the last one stays on disk as the
// source a save may read.
Loaded Load(const TempDir& dir, const std::vector<uint8_t>& bytes, unsigned flags = CKaloType::lfPixels)
{
    Loaded result;
    const std::string path = dir.File("image.img");
    WriteBytes(path, bytes);
    {
        CFile file(path.c_str(), CFile::modeRead);
        result.camera = FlirAFF().IsThermoPicture(file, 0);
    }
    // Cleared so that an error text found afterwards comes from this load and not from an earlier
    // one.
    FlirAFF().SetLastError(CString());
    result.ok = LoadWith(FlirAFF(), result.thermo, path, flags);
    return result;
}

TEST(FlirAff, CropInsideATallerImageLoadsItsRows)
{
    TempDir dir;
    AffSpec spec;
    // The corners are inclusive, so y1 = 239 gives 240 rows.
    spec.y1 = 239;
    const std::vector<uint8_t> bytes = BuildAff(spec);
    Loaded loaded = Load(dir, bytes);
    ASSERT_TRUE(loaded.ok) << FlirAFF().GetLastError().GetString();
    EXPECT_EQ(loaded.camera, 32);
    EXPECT_EQ(loaded.thermo->m_typeId, 20);
    ASSERT_EQ(loaded.thermo->m_width, 320);
    ASSERT_EQ(loaded.thermo->m_height, 240);
    EXPECT_EQ(loaded.thermo->m_raw[0], 0);
    // The expected values repeat after 0x4000 pixels: index 76485 gives 76485 - 4 * 16384 = 10949.
    EXPECT_EQ(loaded.thermo->m_raw[239 * 320 + 5], (239 * 320 + 5) & 0x3FFF);
    EXPECT_EQ(loaded.thermo->m_displayMin, 10000);
    EXPECT_EQ(loaded.thermo->m_displayMax, 10001);
    EXPECT_EQ(loaded.thermo->m_A[1], 100.0f);
    EXPECT_STREQ(loaded.thermo->m_serial, "A20-77");

    AffSpec small;
    small.width = 6, small.height = 4, small.x1 = 5, small.y1 = 3;
    SaveFuzzSeed(kCorpus, "6x4_little_endian", BuildAff(small));
    small.bigEndian = true;
    SaveFuzzSeed(kCorpus, "6x4_big_endian", BuildAff(small));
}

TEST(FlirAff, ByteOrdersAndOddWidthsReadTheSameValues)
{
    TempDir dir;
    AffSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.x1 = 4;
    spec.y1 = 2;
    // The last value has two different bytes, so reading it in the wrong order would give 0x3412.
    // It is also the largest, which the check of m_rawMax uses.
    spec.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x1234};
    for (bool big : {false, true})
    {
        spec.bigEndian = big;
        Loaded loaded = Load(dir, BuildAff(spec));
        ASSERT_TRUE(loaded.ok) << big;
        // Rows are padded to an even number of values: width 5 gives a stride of 6, so row 1
        // starts at index 6 with the value 6, and the last pixel is at 2 * 6 + 4 = 16.
        ASSERT_EQ(loaded.thermo->RawDataWidth(), 6);
        const WORD* p = loaded.thermo->m_raw;
        EXPECT_EQ(p[0], 1);
        EXPECT_EQ(p[6], 6);
        EXPECT_EQ(p[5], 0) << "the extra value of a row";
        EXPECT_EQ(p[12 + 4], 0x1234) << big;
        EXPECT_EQ(loaded.thermo->m_rawMax, 0x1234);
        EXPECT_EQ(loaded.thermo->m_B[1], 1400.0f);
    }
    // A crop inside the stored width.
    spec.bigEndian = false;
    spec.x0 = 1, spec.x1 = 3, spec.y0 = 1, spec.y1 = 2;
    Loaded cropped = Load(dir, BuildAff(spec));
    ASSERT_TRUE(cropped.ok);
    // The crop takes columns 1 to 3 of rows 1 and 2, so its first value is pixel 1 * 5 + 1, which
    // holds 7. It is 3 wide with a stride of 4, so index 4 starts its second row: pixel 2 * 5 + 1,
    // which holds 12.
    EXPECT_EQ(cropped.thermo->m_raw[0], 7);
    EXPECT_EQ(cropped.thermo->m_raw[4], 12);
}

TEST(FlirAff, ImplausibleHeadersAreRefused)
{
    TempDir dir;
    auto small = []
    {
        AffSpec s;
        s.width = 4, s.height = 2, s.x1 = 3, s.y1 = 1;
        return s;
    };
    AffSpec version = small();
    version.version = 4;
    EXPECT_EQ(Load(dir, BuildAff(version)).camera, 0);
    AffSpec version2 = small();
    version2.version = 2;
    version2.bigEndian = true;
    EXPECT_EQ(Load(dir, BuildAff(version2)).camera, 32);

    // The order matters to the loop below: the first three cases fail the header checks, the last
    // one the crop check. A new header case goes before the crop case, and the limit of 3 in the
    // loop goes up with it.
    std::vector<AffSpec> refused;
    AffSpec wide = small();
    wide.width = 8001;
    // A crop of one column, so that the stored width of 8001 is what gets refused and not the
    // crop.
    wide.x1 = 0;
    wide.pixels.assign(static_cast<size_t>(8001) * 2, 0);
    refused.push_back(wide);
    AffSpec negative = small();
    negative.rangeMinK = -1;
    refused.push_back(negative);
    AffSpec equal = small();
    equal.rangeMaxK = equal.rangeMinK;
    refused.push_back(equal);
    AffSpec origin = small();
    origin.x0 = 2; // x0 + w runs past the stored width
    // 5 - 2 + 1 = 4 columns starting at column 2 reach to 6, past the stored width of 4.
    origin.x1 = 5;
    refused.push_back(origin);
    for (size_t i = 0; i < refused.size(); ++i)
    {
        Loaded loaded = Load(dir, BuildAff(refused[i]));
        // The header checks refuse recognition too; the crop is checked by the load.
        EXPECT_EQ(loaded.camera, i < 3 ? 0 : 32) << i;
        EXPECT_FALSE(loaded.ok) << i;
        EXPECT_FALSE(FlirAFF().GetLastError().IsEmpty()) << i;
    }
}

TEST(FlirAff, BatteryOfEveryFormat)
{
    TempDir dir;
    AffSpec spec;
    spec.width = 6, spec.height = 4, spec.x1 = 5, spec.y1 = 3;
    const std::vector<uint8_t> bytes = BuildAff(spec);
    ExpectForeignFileRefused(FlirAFF(), LinearImage(4, 3, std::vector<uint16_t>(12, 5)), dir.File("other.img"));
    ExpectTruncationsRefused(FlirAFF(), bytes, dir.File("cut.img"));
    Loaded loaded = Load(dir, bytes);
    ASSERT_TRUE(loaded.ok);
    // image.img is still on disk here, so the save can read its source; the next test covers a
    // save without it.
    ExpectSaveLoadSame(FlirAFF(), *loaded.thermo, dir.File("again.img"), 1e-9);
}

TEST(FlirAff, SaveWithoutReadableSourceIsBigEndianAndReadsBack)
{
    TempDir dir;
    AffSpec spec;
    spec.width = 3, spec.height = 2, spec.x1 = 2, spec.y1 = 1;
    spec.pixels = {100, 200, 300, 400, 500, 600};
    Loaded loaded = Load(dir, BuildAff(spec));
    ASSERT_TRUE(loaded.ok);
    // The source is gone: the template is empty.
    ::unlink(dir.File("image.img").c_str());
    const std::string path = dir.File("saved.img");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        ASSERT_TRUE(FlirAFF().Save(loaded.thermo, file, nullptr)) << FlirAFF().GetLastError().GetString();
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // 512 bytes, a header of 568 and the pixels as 16-bit values. The width of 3 is padded to 4,
    // which makes 4 * 2 * 2 = 16 bytes of pixels and 1096 bytes in all.
    ASSERT_EQ(bytes.size(), 512u + 568 + 4 * 2 * 2);
    EXPECT_EQ(bytes[512], 0);
    EXPECT_EQ(bytes[513], 0) << "mark 0: big-endian";
    EXPECT_EQ(bytes[512 + 3], 4) << "stored width, big-endian";
    EXPECT_EQ(bytes[512 + 568 + 1], 100);

    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(FlirAFF(), again, path));
    EXPECT_EQ(again->m_width, 3);
    EXPECT_EQ(again->m_raw[0], 100);
    EXPECT_EQ(again->m_raw[4 + 2], 600);
    EXPECT_EQ(again->m_A[1], 100.0f);
    EXPECT_EQ(again->m_B[0], 14000.0f);
    EXPECT_NEAR(again->m_emissivity, 0.95, 1e-6);
    CFile file(path.c_str(), CFile::modeRead);
    EXPECT_EQ(FlirAFF().IsThermoPicture(file, 0), 32);
}

TEST(FlirAff, SaveFromTemperaturesWritesTheirRawValues)
{
    TempDir dir;
    AffSpec spec;
    spec.width = 3, spec.height = 2, spec.x1 = 2, spec.y1 = 1;
    spec.pixels = {1000, 1020, 1040, 1060, 1080, 1100};
    Loaded loaded = Load(dir, BuildAff(spec));
    ASSERT_TRUE(loaded.ok);
    const CThermo& thermo = *loaded.thermo;
    const int stride = thermo.RawDataWidth();

    // Temperatures that are exactly those of other raw values: saving them must write those
    // values, not the thermogram's own pixels.
    std::vector<WORD> target(static_cast<size_t>(stride) * 2, 0);
    std::vector<uint16_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The offsets 10, 17, 24 and so on turn 1000, 1020, 1040, 1060, 1080, 1100 into 1010,
            // 1037, 1064, 1091, 1118, 1145. None of these occurs in the thermogram, so a save that
            // wrote its own pixels would fail the comparison.
            target[y * stride + x] = static_cast<WORD>(thermo.m_raw[y * stride + x] + 10 + 7 * (y * 3 + x));
            expected.push_back(target[y * stride + x]);
        }
    std::vector<double> temperatures(6);
    // Right and bottom are exclusive. The raw values are read with the padded stride, while the
    // temperatures are written packed at 3 to a row, the layout in which they are then handed to
    // Save.
    const RECT all{0, 0, 3, 2};
    FlirAFF().RawBufferToTemperature(loaded.thermo, target.data(), stride, temperatures.data(), 3, &all);

    const std::string path = dir.File("from_temperatures.img");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        ASSERT_TRUE(FlirAFF().Save(loaded.thermo, file, temperatures.data())) << FlirAFF().GetLastError().GetString();
    }
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(FlirAFF(), again, path)) << FlirAFF().GetLastError().GetString();
    ASSERT_EQ(again->m_width, 3);
    ASSERT_EQ(again->m_height, 2);
    std::vector<uint16_t> saved;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            saved.push_back(again->m_raw[static_cast<size_t>(y) * again->RawDataWidth() + x]);
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(thermo.m_raw[0], 1000) << "saving leaves the thermogram's own pixels alone";
}

} // namespace
} // namespace quarnet::test
