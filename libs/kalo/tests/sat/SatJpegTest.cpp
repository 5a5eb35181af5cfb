// SAT JPEG files: the blocks found through the "$SAT" trailer behind a photo, the two-byte A0,
// the range block, saving and reloading, and refusals of directories and blocks that do not hold
// what they announce.
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/SatHY6900.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace quarnet::test
{

// Builds SAT JPEG files in memory and checks what the format object makes of them. JpegFile turns
// a JpegSpec into bytes, LoadBytes writes them to a temporary path and loads them into a new
// thermogram, and the tests compare its fields, or the bytes of a file saved from it, with numbers
// worked out from the spec. Calls to SatJpeg() share one last error text, so LoadBytes clears it
// first and a test reads it right after the call concerned. Refusal cases start from the same
// builder with one property spoiled.
CKaloTypeSAT_JPEG& SatJpeg();

namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/sat_jpeg";

// Within the default 4 x 3 frame each pixel has its own value, from 33000 to 33164, so swapped
// axes or a wrong row stride show up. The 320 x 240 case peaks at 33000 + 15950 + 1673 = 50623 and
// still fits 16 bits.
uint16_t PixelValue(int x, int y)
{
    return static_cast<uint16_t>(33000 + 50 * x + 7 * y);
}

// Describes a file that loads as it stands; a test changes just the property it is about. JpegFile
// derives the offsets from the block sizes, so another width or height moves the directory without
// further edits.
struct JpegSpec
{
    int width = 4;
    int height = 3;
    uint32_t pixelSize = 0; // the 1200 entry's size when not 0
    // Entries are written in this order. The 7 is an id JpegFile gives an impossible offset and
    // size, so a successful load also shows that unknown entries are passed over. The last damaged
    // case needs 1200 to stay at the end.
    std::vector<uint32_t> ids = {1100, 1102, 1110, 7, 1120, 1200};
    uint32_t directorySize = 0; // when not 0
    float lo = 18, hi = 28;
    uint8_t a0Whole = 1, a0Hundredths = 45;
    uint8_t a1 = 103;
    bool cutCalibration = false; // the calibration entry points past the end
};

// A fake photo, the SAT blocks in the order header, range, parameters, calibration, pixels, then
// the directory and the trailer. The range block's offset counts from the header, as cameras do.
std::vector<uint8_t> JpegFile(const JpegSpec& s)
{
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xE0};
    f.resize(100, 0x11);
    f[98] = 0xFF;
    f[99] = 0xD9;
    // With the default spec the blocks start at 100 (header), 228 (range), 256 (parameters), 1168
    // (calibration) and 1680 (pixels); the directory follows at 1704 and the trailer at 1800, 1820
    // bytes in all.
    const uint32_t headerAt = static_cast<uint32_t>(f.size());
    f.resize(f.size() + 128, 0);
    const uint8_t magic[4] = {0x69, 0x00, 0x5A, 0xFF};
    std::memcpy(f.data() + headerAt, magic, 4);
    std::memcpy(f.data() + headerAt + 22, "1234\xFF", 5);
    const uint8_t date[6] = {0x14, 0x03, 0x25, 0x13, 0x45, 0x09};
    std::memcpy(f.data() + headerAt + 70, date, 6);
    StoreU16(f.data() + headerAt + 90, static_cast<uint16_t>(s.width), false);
    StoreU16(f.data() + headerAt + 92, static_cast<uint16_t>(s.height), false);

    const uint32_t rangeAt = static_cast<uint32_t>(f.size());
    f.resize(f.size() + 28, 0);
    StoreF32(f.data() + rangeAt + 14, s.lo, false);
    StoreF32(f.data() + rangeAt + 18, s.hi, false);

    const uint32_t parametersAt = static_cast<uint32_t>(f.size());
    f.resize(f.size() + 912, 0);
    uint8_t* p = f.data() + parametersAt;
    p[69] = 95;
    // The parameter and calibration numbers take the opposite byte order flag to the header,
    // range, directory and trailer, so the order changes within one file.
    StoreU16(p + 70, 3, true);
    StoreU16(p + 72, 850, true); // 25 degrees
    p[76] = 40;
    p[906] = s.a0Whole;
    p[907] = s.a0Hundredths;
    p[911] = s.a1;

    const uint32_t calibrationAt = static_cast<uint32_t>(f.size());
    f.resize(f.size() + 512, 0);
    const std::pair<uint16_t, int16_t> points[] = {{31768, -500}, {32768, 0}, {33768, 500}};
    // Both calibration arrays keep their first two slots for other uses: the count sits in slot 1
    // of the second array, 256 bytes on, and the points start at slot 2. The remaining reserved
    // slots stay 0 here.
    StoreU16(f.data() + calibrationAt + 256 + 2, 3, true);
    for (int k = 0; k < 3; ++k)
    {
        StoreU16(f.data() + calibrationAt + 2 * (k + 2), points[k].first, true);
        StoreU16(f.data() + calibrationAt + 256 + 2 * (k + 2), static_cast<uint16_t>(points[k].second), true);
    }

    const uint32_t pixelsAt = static_cast<uint32_t>(f.size());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
        {
            f.push_back(static_cast<uint8_t>(PixelValue(x, y)));
            f.push_back(static_cast<uint8_t>(PixelValue(x, y) >> 8));
        }

    const uint32_t directoryAt = static_cast<uint32_t>(f.size());
    for (uint32_t id : s.ids)
    {
        uint32_t offset = 0, size = 0;
        switch (id)
        {
        // This entry uses its size field for the length of the photo, which is where the header
        // starts; its offset stays 0.
        case 1100: size = headerAt; break;
        case 1102: offset = rangeAt - headerAt; size = 28; break;
        case 1110: offset = parametersAt; size = 912; break;
        // The cut variant starts 300 bytes before the directory. With 96 directory and 20 trailer
        // bytes behind it, only 416 of the announced 512 bytes exist.
        case 1120: offset = s.cutCalibration ? directoryAt - 300 : calibrationAt; size = 512; break;
        case 1200:
            offset = pixelsAt;
            size = s.pixelSize ? s.pixelSize : static_cast<uint32_t>(s.width * s.height * 2);
            break;
        default: offset = 0xFFFFFFF0u; size = 0xFFFFu; break;
        }
        uint8_t entry[16] = {};
        StoreU32(entry, id, false);
        StoreU32(entry + 4, offset, false);
        StoreU32(entry + 8, size, false);
        f.insert(f.end(), entry, entry + 16);
    }
    uint8_t trailer[20] = {};
    StoreU32(trailer + 4, 20, false);
    StoreU32(trailer + 8, directoryAt, false);
    StoreU32(trailer + 12, s.directorySize ? s.directorySize : static_cast<uint32_t>(16 * s.ids.size()), false);
    std::memcpy(trailer + 16, "$SAT", 4);
    f.insert(f.end(), trailer, trailer + 20);
    return f;
}

// The empty braces are the end-of-stream iterator. A file that can't be opened gives an empty
// vector, not an error, so callers check the size before they index into the result.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CRefcountPtr<CThermo> LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    // Clears text left by an earlier call; otherwise a refusal that sets no message would still
    // pass the checks for a non-empty error.
    SatJpeg().SetLastError(CString());
    if (!LoadWith(SatJpeg(), thermo, path))
        return nullptr;
    return thermo;
}

WORD Raw(const CThermo* thermo, int x, int y)
{
    // Rows are RawDataWidth() values apart, which may be more than the picture's width.
    return thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
}

TEST(SatJpeg, ReadsTheBlocksBehindThePhoto)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = JpegFile(JpegSpec());
    SaveFuzzSeed(kCorpus, "photo", bytes);
    WriteBytes(dir.File("a.jpg"), bytes);
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("a.jpg").c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(SatJpeg().IsThermoPicture(file, 0), 23);
    // LoadBytes writes the same path again, so the handle has to be closed first.
    file.Close();

    auto thermo = LoadBytes(dir.File("a.jpg"), bytes);
    ASSERT_TRUE(thermo) << SatJpeg().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 34);
    EXPECT_EQ(thermo->m_cameraId, 23);
    EXPECT_EQ(thermo->m_width, 4);
    EXPECT_EQ(thermo->m_height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Raw(thermo, x, y), PixelValue(x, y)) << x << "," << y;
    // The camera's 0xFF after the serial number is not part of it.
    EXPECT_STREQ(thermo->m_serial, "1234");
    // A0 is the two bytes plus 0.05: 1 + 45/100 + 0.05 = 1.5. A1 is stored with 100 added, so 103
    // reads as 3.
    EXPECT_FLOAT_EQ(thermo->m_A[0], 1.5f);
    EXPECT_FLOAT_EQ(thermo->m_A[1], 3.0f);
    EXPECT_NEAR(thermo->m_emissivity, 0.95, 1e-6);
    EXPECT_NEAR(thermo->m_distance, 3, 1e-6);
    EXPECT_NEAR(thermo->m_humidity, 0.40, 1e-6);
    EXPECT_NEAR(thermo->m_currentMin, 18, 1e-4);
    EXPECT_NEAR(thermo->m_currentMax, 28, 1e-4);
    const auto* user = dynamic_cast<const SatKaloUserData*>(thermo->m_userData);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->m_code, 3);
}

// A stored range of 20 to 24 degrees spans only 4, and the load puts another in its place. The
// test asks for a span of at least 4 and for limits that are not both the stored ones.
TEST(SatJpeg, NarrowRangeIsReplacedByTheImages)
{
    TempDir dir;
    JpegSpec spec;
    spec.lo = 20;
    spec.hi = 24;
    auto thermo = LoadBytes(dir.File("n.jpg"), JpegFile(spec));
    ASSERT_TRUE(thermo) << SatJpeg().GetLastError().GetString();
    EXPECT_GE(thermo->m_currentMax - thermo->m_currentMin, 4 - 1e-9);
    EXPECT_FALSE(std::abs(thermo->m_currentMin - 20) < 1e-3 && std::abs(thermo->m_currentMax - 24) < 1e-3);
}

TEST(SatJpeg, SavedFileReloadsUnchanged)
{
    TempDir dir;
    auto thermo = LoadBytes(dir.File("s.jpg"), JpegFile(JpegSpec()));
    ASSERT_TRUE(thermo) << SatJpeg().GetLastError().GetString();
    ExpectSaveLoadSame(SatJpeg(), *thermo, dir.File("again.satm"), 0.05);

    // The file exists only because ExpectSaveLoadSame has just saved it, so this read must come
    // after that call.
    const std::vector<uint8_t> saved = ReadAll(dir.File("again.satm"));
    SaveFuzzSeed(kCorpus, "saved", saved);
    // The saved file has no photo in front and five directory entries instead of six, 1704 bytes
    // in total. The last 100 bytes are the 80-byte directory and the 20-byte trailer.
    ASSERT_EQ(saved.size(), 128u + 28 + 912 + 512 + 24 + 80 + 20);
    EXPECT_EQ(LoadU16(saved.data() + 4, false), 128);
    const uint8_t* trailer = saved.data() + saved.size() - 20;
    EXPECT_EQ(LoadU32(trailer + 4, false), 20u);
    EXPECT_EQ(LoadU32(trailer + 8, false), saved.size() - 100);
    EXPECT_EQ(LoadU32(trailer + 12, false), 80u);
    EXPECT_EQ(std::memcmp(trailer + 16, "$SAT", 4), 0);
    const uint8_t* directory = saved.data() + saved.size() - 100;
    // Each offset is the sum of the sizes before it: 128 + 28 = 156, + 912 = 1068, + 512 = 1580.
    // The first entry's size is 0 because no photo precedes the header.
    const uint32_t expected[5][3] = {
        {1100, 0, 0}, {1102, 128, 28}, {1110, 156, 912}, {1120, 1068, 512}, {1200, 1580, 24}};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(LoadU32(directory + 16 * i + 4 * k, false), expected[i][k]) << i << "," << k;

    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(SatJpeg(), again, dir.File("again.satm")));
    EXPECT_FLOAT_EQ(again->m_A[0], 1.5f);
    EXPECT_FLOAT_EQ(again->m_A[1], 3.0f);
    EXPECT_NEAR(again->m_emissivity, 0.95, 1e-6);
    EXPECT_NEAR(again->m_distance, 3, 1e-6);
    EXPECT_NEAR(again->m_humidity, 0.40, 1e-6);
    EXPECT_NEAR(again->m_ambient, thermo->m_ambient, 1e-4);
    EXPECT_NEAR(again->m_currentMin, 18, 1e-3);
    EXPECT_NEAR(again->m_currentMax, 28, 1e-3);
    EXPECT_DOUBLE_EQ(again->m_dateTime, thermo->m_dateTime);
    EXPECT_STREQ(again->m_serial, "1234");
}

TEST(SatJpeg, ReferenceTemperatureIsSplitIntoTwoBytes)
{
    TempDir dir;
    auto thermo = LoadBytes(dir.File("a0.jpg"), JpegFile(JpegSpec()));
    ASSERT_TRUE(thermo);
    // Saving takes 0.05 off before splitting: 2.03 becomes 1.98, stored as 1 and 98. Below zero
    // both bytes are 0; at 300 the whole part stops at 255 while the fraction is still split off
    // by itself.
    const struct
    {
        float a0;
        uint8_t whole, hundredths;
    } cases[] = {{1.5f, 1, 45}, {2.03f, 1, 98}, {0.05f, 0, 0}, {300.0f, 255, 94}, {-4.0f, 0, 0}};
    for (const auto& c : cases)
    {
        thermo->m_A[0] = c.a0;
        CFile file;
        ASSERT_TRUE(file.Open(dir.File("a0.satm").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        ASSERT_TRUE(SatJpeg().Save(thermo, file, nullptr)) << SatJpeg().GetLastError().GetString();
        // Closing comes before ReadAll so that the complete file is on disk. The next round
        // creates the same file afresh.
        file.Close();
        const std::vector<uint8_t> saved = ReadAll(dir.File("a0.satm"));
        // 156 is where the parameter block starts in a saved file, after the 128-byte header and
        // the 28-byte range block.
        EXPECT_EQ(saved[156 + 906], c.whole) << c.a0;
        EXPECT_EQ(saved[156 + 907], c.hundredths) << c.a0;
    }
}

TEST(SatJpeg, SaveAndUpdateRefusals)
{
    TempDir dir;
    auto thermo = LoadBytes(dir.File("r.jpg"), JpegFile(JpegSpec()));
    ASSERT_TRUE(thermo);
    EXPECT_FALSE(SatJpeg().UpdateFileParameters(thermo, dir.File("r.jpg").c_str()));
    EXPECT_EQ(SatJpeg().GetLastError(), "An unsupported operation was attempted.");

    // Without the SAT camera type nothing is written and the error text stays.
    delete thermo->m_userData;
    // The deleted pointer must be cleared, or the thermogram would keep a dangling one through
    // Save and its own destruction.
    thermo->m_userData = nullptr;
    SatJpeg().SetLastError(CString("before"));
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("none.satm").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    EXPECT_FALSE(SatJpeg().Save(thermo, file, nullptr));
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(SatJpeg().GetLastError(), "before");
}

TEST(SatJpeg, DamagedFilesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> good = JpegFile(JpegSpec());
    ExpectTruncationsRefused(SatJpeg(), good, dir.File("cut.jpg"));
    // Begins like a JPEG but ends in filler instead of a "$SAT" trailer, so it has to count as a
    // foreign file.
    std::vector<uint8_t> photo = {0xFF, 0xD8, 0xFF, 0xE0};
    photo.resize(700, 0x42);
    ExpectForeignFileRefused(SatJpeg(), photo, dir.File("plain.jpg"));

    struct Case
    {
        const char* what;
        JpegSpec spec;
    };
    std::vector<Case> cases(5);
    cases[0] = {"directory size 72", {}};
    // The directory really takes 96 bytes; 72 is no multiple of the 16-byte entry and would end in
    // the middle of the fifth.
    cases[0].spec.directorySize = 72;
    cases[1] = {"no parameter entry", {}};
    cases[1].spec.ids = {1100, 1102, 1120, 1200};
    cases[2] = {"pixel entry one byte short of the header's frame", {}};
    cases[2].spec.width = 320;
    cases[2].spec.height = 240;
    // The 320 x 240 frame needs 153600 bytes and the file holds them all; just the announced size
    // is one short.
    cases[2].spec.pixelSize = 153599;
    cases[3] = {"calibration block reaching past the end", {}};
    cases[3].spec.cutCalibration = true;
    cases[4] = {"pixel entry larger than the file", {}};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        std::vector<uint8_t> bytes = JpegFile(cases[i].spec);
        if (i == 4)
        {
            // The header claims the big frame; the file holds only 4 x 3 values.
            StoreU16(bytes.data() + 100 + 90, 4000, false);
            StoreU16(bytes.data() + 100 + 92, 3000, false);
            // Steps back over the trailer and the last entry, then 8 bytes on to its size field.
            // Header and entry now agree on 24,000,000 bytes, so comparing the two can't expose
            // the fault; only the file's length can.
            StoreU32(bytes.data() + bytes.size() - 20 - 16 + 8, 4000 * 3000 * 2, false);
        }
        SaveFuzzSeed(kCorpus, "bad_" + std::to_string(i), bytes);
        EXPECT_FALSE(LoadBytes(dir.File("bad.jpg"), bytes)) << cases[i].what;
        EXPECT_FALSE(SatJpeg().GetLastError().IsEmpty()) << cases[i].what;
    }
}

TEST(SatJpeg, DirectoryLargerThanTheFileIsDeclinedWithoutItsBuffer)
{
    // Detection asks every file: a bare trailer announcing a 64 MiB directory is declined without
    // a buffer of that size being made first.
    TempDir dir;
    std::vector<uint8_t> trailer(20, 0);
    StoreU32(trailer.data() + 4, 20, false);
    StoreU32(trailer.data() + 12, 64u << 20, false);
    std::memcpy(trailer.data() + 16, "$SAT", 4);
    SaveFuzzSeed(kCorpus, "directory_beyond_file", trailer);
    const std::string path = dir.File("trailer.jpg");
    WriteBytes(path, trailer);
    // Created before detection and kept until after the load, so its largest allocation covers
    // both.
    AllocationProbe probe;
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(SatJpeg().IsThermoPicture(file, 0), kNoCamera);
    }
    EXPECT_FALSE(LoadBytes(dir.File("trailer2.jpg"), trailer));
    EXPECT_FALSE(SatJpeg().GetLastError().IsEmpty());
    // Where the probe can't measure, the refusals above are still checked and only the size limit
    // is skipped.
    if (AllocationProbe::Available())
    {
        EXPECT_LT(probe.Largest(), size_t{1} << 20);
    }
}

} // namespace
} // namespace quarnet::test
