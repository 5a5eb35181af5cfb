// The map file's writer and readers: values and their conversions, which files are refused, and
// files cut short or carrying sizes they cannot hold.
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/tests/emismap/EmisMapFiles.h"
#include "korvalis/filters/tests/emismap/UnitScope.h"

#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace quarnet;
using quarnet::test::ByteBuilder;
using quarnet::test::MapFileV1;
using quarnet::test::MapFileV2;
using quarnet::test::UnitScope;

namespace
{
// Map files are written by EmisMap or built byte by byte, then read back through ReadFile for the
// current form and ReadFileV1 for the older one. The expected type, size and greatest emissivity
// come from the fixture's thermogram, which the tests change to make a file fit or not. A refused
// file must give false, leave no values behind and store no error text; only a file that cannot be
// opened stores one. Some of the files are also saved as seeds for fuzzing under this path.
constexpr const char* kCorpus = "apps/korvalis/filters/fuzz/corpus/emissivity_maps";

// Gives each test its own directory and an EmisMap working on a 4 x 3 thermogram of type 9107, the
// defaults of the file builders. There is no document, so only the thermogram decides what a file
// must match.
class EmisMapFileTest : public ::testing::Test
{
protected:
    EmisMapFileTest() : thermo(CThermo::Create()), map(nullptr, thermo)
    {
        thermo->m_typeId = 9107;
        thermo->m_width = 4;
        thermo->m_height = 3;
        thermo->m_emissivity = 0.95;
    }
    // Returns the path, so the call can stand inside a read. Without a name it overwrites the same
    // file each time.
    CString Write(const ByteBuilder& bytes, const char* name = "map.emf")
    {
        const std::string path = dir.File(name);
        bytes.WriteFile(path);
        return CString(path.c_str());
    }
    // Takes plain bytes, as Truncated and the area records give them.
    CString Write(const std::vector<uint8_t>& bytes, const char* name = "map.emf")
    {
        ByteBuilder b;
        b.Raw(bytes);
        return Write(b, name);
    }

    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    CRefcountPtr<CThermo> thermo;
    // Declared after thermo because members are built in order of declaration, and the map is
    // built from the thermogram.
    EmisMap map;
};

// Gives no bytes for a file that cannot be opened, and at most 4096 otherwise, which is ample for
// maps of 12 pixels.
std::vector<uint8_t> ReadBack(const CString& path)
{
    std::FILE* f = std::fopen(path.GetString(), "rb");
    std::vector<uint8_t> bytes(4096);
    bytes.resize(f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
    if (f)
        std::fclose(f);
    return bytes;
}

std::vector<double> Filled(double value, size_t n = 12)
{
    return std::vector<double>(n, value);
}
} // namespace

TEST_F(EmisMapFileTest, EmissivitiesAreWrittenInThousandthsTruncatedAndReadClamped)
{
    // Twelve values, one for each pixel of the 4 x 3 thermogram.
    std::vector<double> e = Filled(0.5);
    e[0] = 0.9995; // 999.5 truncated
    e[1] = 0.004;  // 4, read as the least emissivity 0.01
    e[2] = 1.7;    // above the maximum of this image
    const CString path(dir.File("e.emf").c_str());
    ASSERT_TRUE(map.WriteFile(path, e.data(), nullptr, 12));
    test::SaveFuzzSeed(kCorpus, "v2_written", ReadBack(path));

    // Built independently of the writer, so a change in the layout or the rounding shows here. The
    // limits are not applied on writing: 4 and 1700 are stored as they are.
    std::vector<uint8_t> expected = MapFileV2{9107, 4, 3, {}, {999, 4, 1700, 500, 500, 500, 500, 500, 500, 500, 500, 500}, {}}
                                        .Build()
                                        .Bytes();
    EXPECT_EQ(expected, ReadBack(path));

    // The limits come in on reading: 4 is raised from 0.004 to 0.01, and 1700 is lowered from 1.7
    // to 1.0.
    EmisMapValues values;
    ASSERT_TRUE(map.ReadFile(path, values));
    ASSERT_EQ(12, values.count);
    EXPECT_DOUBLE_EQ(0.999, values.emissivity[0]);
    EXPECT_DOUBLE_EQ(0.01, values.emissivity[1]);
    EXPECT_DOUBLE_EQ(1.0, values.emissivity[2]);
    EXPECT_DOUBLE_EQ(0.5, values.emissivity[3]);
    EXPECT_TRUE(values.background.empty());
    EXPECT_EQ(nullptr, values.area);

    // An image whose emissivity may exceed 1 keeps 1.7.
    thermo->m_valueFlags |= CThermo::vfEmissivityAbove1;
    // The file has not changed. Only the flag differs, so the maximum belongs to the image and not
    // to the file.
    ASSERT_TRUE(map.ReadFile(path, values));
    EXPECT_DOUBLE_EQ(1.7, values.emissivity[2]);

    // A stored 5 is read as 0.01.
    ASSERT_TRUE(map.ReadFile(Write(MapFileV2{9107, 4, 3, {}, std::vector<uint16_t>(12, 5), {}}.Build()), values));
    EXPECT_DOUBLE_EQ(0.01, values.emissivity[11]);
}

TEST_F(EmisMapFileTest, BackgroundsAreTenthsOfAKelvinInEveryUnit)
{
    struct Case
    {
        const char* unit;
        double twenty;   // 20 degrees Celsius in the unit
        double readBack; // 293.1 K in the unit
    };
    // 20 degrees Celsius is 293.15 K or 2931.5 tenths, stored as 2931. Read back, this is 293.1 K,
    // which is 19.95 in Celsius and 67.91 in Fahrenheit.
    for (const Case& c : {Case{"K", 293.15, 293.1}, Case{"C", 20.0, 19.95}, Case{"F", 68.0, 67.91}})
    {
        // Writing and reading both use the current unit, so one scope has to cover both.
        UnitScope unit(c.unit);
        std::vector<double> background = Filled(c.twenty);
        background[1] = KelvinToCurrentUnit(-5);     // below 0 K: 0
        // 7000 K would be 70000 tenths, more than 16 bits can hold. Cut to 16 bits it would become
        // 4464, or 446.4 K, so the writer must limit the value before storing it.
        background[2] = KelvinToCurrentUnit(7000.0); // beyond 6553.5 K: 65535
        const CString path(dir.File("b.emf").c_str());
        // The temporary vector lives until the whole call has ended, so its data pointer is valid
        // while the file is written.
        ASSERT_TRUE(map.WriteFile(path, Filled(0.9).data(), background.data(), 12)) << c.unit;

        EmisMapValues values;
        ASSERT_TRUE(map.ReadFile(path, values)) << c.unit;
        ASSERT_EQ(12u, values.background.size());
        EXPECT_NEAR(c.readBack, values.background[0], 1e-9) << c.unit << ": written as 2931";
        EXPECT_NEAR(0.0, CurrentUnitToKelvin(values.background[1]), 1e-9) << c.unit;
        EXPECT_NEAR(6553.5, CurrentUnitToKelvin(values.background[2]), 1e-9) << c.unit;
    }
}

TEST_F(EmisMapFileTest, FilesOfAnotherImageOrFormAreRefused)
{
    EmisMapValues values;
    const std::vector<uint16_t> twelve(12, 900);
    // Another size (a 320 x 240 map on this image's reader), another type, another header.
    thermo->m_width = 640;
    thermo->m_height = 480;
    EXPECT_FALSE(map.ReadFile(Write(MapFileV2{9107, 320, 240, {}, twelve, {}}.Build()), values));
    thermo->m_width = 4;
    thermo->m_height = 3;
    // From here the size fits again, so the type alone is the reason for refusal.
    EXPECT_FALSE(map.ReadFile(Write(MapFileV2{9108, 4, 3, {}, twelve, {}}.Build()), values));
    // The readers do not stand in for each other: each refuses the header of the other form.
    EXPECT_FALSE(map.ReadFileV1(Write(MapFileV2{9107, 4, 3, {}, twelve, {}}.Build()), values));
    EXPECT_FALSE(map.ReadFile(Write(MapFileV1{9107, {}, Filled(0.9)}.Build()), values));
    EXPECT_FALSE(map.ReadFileV1(Write(MapFileV1{9108, {}, Filled(0.9)}.Build()), values));
    // Has to come before the missing file below, which does store a text.
    EXPECT_TRUE(map.GetLastError().IsEmpty()) << "a refused file leaves the text to the caller";

    // A background count other than the number of values.
    EXPECT_FALSE(map.ReadFile(Write(MapFileV2{9107, 4, 3, {}, twelve, std::vector<uint16_t>(11, 2931)}.Build()),
                              values));
    // The twelve emissivities stand before the wrong count in the file, yet none of them may
    // remain in the result.
    EXPECT_TRUE(values.emissivity.empty());

    // A file that cannot be opened stores the file error.
    EXPECT_FALSE(map.ReadFile(CString(dir.File("missing.emf").c_str()), values));
    EXPECT_FALSE(map.GetLastError().IsEmpty());
}

TEST_F(EmisMapFileTest, OldFilesHoldEmissivitiesAboveZeroUpToTheMaximum)
{
    struct Case
    {
        double value;
        bool accepted;
    };
    // Unlike the current form, nothing is clamped: 0.005 stays 0.005, and 1.0001 makes the whole
    // file refused. NaN compares false with every number, so a check that looks only for values
    // too small or too large would let it through.
    for (const Case& c : {Case{0.005, true}, Case{1.0, true}, Case{0.0, false}, Case{-0.3, false},
                          Case{1.0001, false}, Case{std::nan(""), false}})
    {
        std::vector<double> e = Filled(0.8);
        // One bad value among eleven good ones is enough to refuse the file.
        e[5] = c.value;
        EmisMapValues values;
        EXPECT_EQ(c.accepted, map.ReadFileV1(Write(MapFileV1{9107, {}, e}.Build()), values)) << c.value;
        if (c.accepted)
        {
            ASSERT_EQ(12, values.count);
            EXPECT_DOUBLE_EQ(c.value, values.emissivity[5]) << "kept unchanged";
            EXPECT_TRUE(values.background.empty());
        }
    }
    test::SaveFuzzSeed(kCorpus, "v1_plain", MapFileV1{9107, {}, Filled(0.8)}.Build().Bytes());
    // Fewer values than pixels are read (the application refuses them).
    EmisMapValues values;
    // The old form stores no width or height, so the reader accepts 6 values for 12 pixels and
    // leaves the comparison to its caller.
    ASSERT_TRUE(map.ReadFileV1(Write(MapFileV1{9107, {}, Filled(0.8, 6)}.Build()), values));
    EXPECT_EQ(6, values.count);
}

TEST_F(EmisMapFileTest, FilesCutShortAreRefusedAtEveryLength)
{
    // The file has 107 bytes: 23 of header, type and size, 4 of area length, 24 of area record, 28
    // of emissivities and 28 of backgrounds, each with its count. The seed cut at 40 bytes
    // therefore ends inside the area record.
    const ByteBuilder v2 = MapFileV2{9107, 4, 3, test::RectangleRecord(0, 0, 2, 2), std::vector<uint16_t>(12, 900),
                                     std::vector<uint16_t>(12, 2931)}
                               .Build();
    const ByteBuilder v1 = MapFileV1{9107, test::RectangleRecord(0, 0, 2, 2), Filled(0.8)}.Build();
    test::SaveFuzzSeed(kCorpus, "v2_area_background", v2.Bytes());
    test::SaveFuzzSeed(kCorpus, "v1_area", v1.Bytes());
    test::SaveFuzzSeed(kCorpus, "v2_cut", v2.Truncated(40));
    EmisMapValues values;
    // The complete files must be read first; otherwise the refusals below would prove nothing
    // about the missing bytes.
    ASSERT_TRUE(map.ReadFile(Write(v2), values));
    ASSERT_NE(nullptr, values.area) << "the area record makes an area";
    ASSERT_TRUE(map.ReadFileV1(Write(v1), values));
    ASSERT_NE(nullptr, values.area);
    // Starts with the empty file and ends one byte short of the whole, so a cut inside every field
    // is tried.
    for (size_t n = 0; n < v2.Bytes().size(); ++n)
        EXPECT_FALSE(map.ReadFile(Write(v2.Truncated(n)), values)) << n;
    for (size_t n = 0; n < v1.Bytes().size(); ++n)
        EXPECT_FALSE(map.ReadFileV1(Write(v1.Truncated(n)), values)) << n;
    // The successful reads above had filled the values, so a refusal must also clear what an
    // earlier file left.
    EXPECT_TRUE(values.emissivity.empty());
    EXPECT_TRUE(map.GetLastError().IsEmpty());
}

TEST_F(EmisMapFileTest, AreaLengthsAndCountsAreCheckedBeforeAnythingIsRead)
{
    const std::vector<uint16_t> twelve(12, 900);
    // The length is free while the bytes that follow are fixed, so the two can disagree.
    const auto withAreaLength = [&](int32_t length, size_t bytesFollowing) {
        ByteBuilder b;
        b.U8(10).Chars("EMIS_MAP_2").I32(9107).I32(4).I32(3).I32(length).Repeat(bytesFollowing, 0);
        return b;
    };
    EmisMapValues values;
    // -1 stands for no area, but other negative lengths are refused. 23 is one byte less than a
    // rectangle record, although the 64 bytes that follow would cover it.
    for (int32_t length : {-2, 0, 23, 0x7FFFFFFF, int32_t(0x80000000)})
        EXPECT_FALSE(map.ReadFile(Write(withAreaLength(length, 64)), values)) << length;
    // A length the file holds, but a record that makes no area (an unknown shape).
    std::vector<uint8_t> unknown = test::RectangleRecord(0, 0, 2, 2);
    // Changes the shape only; the record keeps its 24 bytes, so the length is not what refuses it.
    unknown[0] = 3;
    EXPECT_FALSE(map.ReadFile(Write(MapFileV2{9107, 4, 3, unknown, twelve, {}}.Build()), values));

    const auto withCount = [&](int32_t count, size_t valuesFollowing) {
        ByteBuilder b;
        b.U8(10).Chars("EMIS_MAP_2").I32(9107).I32(4).I32(3).I32(-1).I32(count).Repeat(valuesFollowing * 2, 0);
        b.I32(0);
        return b;
    };
    // Shows that the builder makes a readable file when the count fits, so the next two are
    // refused for their counts.
    EXPECT_TRUE(map.ReadFile(Write(withCount(12, 12)), values));
    EXPECT_FALSE(map.ReadFile(Write(withCount(13, 13)), values)) << "more values than pixels";
    EXPECT_FALSE(map.ReadFile(Write(withCount(-1, 0)), values));
    // 60000 x 60000 is 3,600,000,000 pixels, more than the count of 2,000,000,000 values, so the
    // limit by pixels would let it pass. The 16 bytes that follow cannot hold them, and this must
    // be found before memory is taken for the values.
    thermo->m_width = 60000;
    thermo->m_height = 60000;
    ByteBuilder huge;
    huge.U8(10).Chars("EMIS_MAP_2").I32(9107).I32(60000).I32(60000).I32(-1).I32(2000000000).Repeat(16, 0);
    EXPECT_FALSE(map.ReadFile(Write(huge), values)) << "more values than the file holds";
    ByteBuilder hugeV1;
    // In the old form the same count would need 16,000,000,000 bytes, as each value is a double.
    hugeV1.U8(8).Chars("EMIS_MAP").I32(9107).I32(-1).I32(2000000000).Repeat(16, 0);
    EXPECT_FALSE(map.ReadFileV1(Write(hugeV1), values));
}

TEST_F(EmisMapFileTest, HeadersInTheLongerLengthFormsAreRead)
{
    ByteBuilder b;
    // The string forms of an MFC archive: 255 and 0xFFFE announce two-byte characters, then the
    // length 10 follows. The usual form is the single byte 10 with one-byte characters.
    b.U8(255).U16(0xFFFE).U8(10);
    for (char c : std::string("EMIS_MAP_2"))
        b.U16(static_cast<uint16_t>(c));
    b.I32(9107).I32(4).I32(3).I32(-1).I32(12).Repeat(24, 0).I32(0);
    EmisMapValues values;
    EXPECT_TRUE(map.ReadFile(Write(b), values));
    ByteBuilder c;
    // Here 255 says that the length follows in 16 bits, and the characters stay one byte each. One
    // value is enough, since the old form is not compared with the number of pixels.
    c.U8(255).U16(8).Chars("EMIS_MAP").I32(9107).I32(-1).I32(1).F64(0.5);
    EXPECT_TRUE(map.ReadFileV1(Write(c), values));
}

TEST_F(EmisMapFileTest, TheSameFileIsTheSameCanonicalPathWithLetterCaseCounting)
{
    ByteBuilder bytes;
    bytes.Chars("x");
    // The two names must be two files, so the test needs a file system that tells upper and lower
    // case apart.
    const CString lower = Write(bytes, "map.emf");
    const CString upper = Write(bytes, "MAP.emf");
    std::filesystem::create_symlink(lower.GetString(), dir.File("link.emf"));
    // The directory sub is not created by this test, so the path must be reduced even though a
    // part of it does not exist.
    EXPECT_TRUE(IsSameMapFile(lower, CString((dir.Path() + "/./sub/../map.emf").c_str())));
    EXPECT_TRUE(IsSameMapFile(lower, CString(dir.File("link.emf").c_str())));
    EXPECT_FALSE(IsSameMapFile(lower, upper)) << "two files that differ in case only";
    EXPECT_FALSE(IsSameMapFile(lower, CString()));
    // A file that is gone still equals itself, so the comparison cannot depend on opening it.
    EXPECT_TRUE(IsSameMapFile(CString(dir.File("gone.emf").c_str()), CString(dir.File("gone.emf").c_str())));
}
