// SAT1 frames: recognition against photos of the same layout, the column-major planes, border
// detection, the header's parameters, saving (with and without the wrapper header), in-place
// updates that keep the calibration, and refusals of damaged files.
#include "kalo/tests/sat/SatFixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/SatRadiometry.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// Builds SAT1 files in memory from a Sat1Spec, runs them through the type's recognition, load,
// save and update, and compares the resulting thermogram or the written bytes with the spec. Files
// go to a temporary folder, since the type is exercised on real files, and chosen ones are also
// kept as fuzz seeds in this folder. One shared type object serves all the tests, so its last
// error outlives a call and is cleared where a refusal must give its own reason. Saved files are
// compared byte by byte with the ones they came from, which ties the writer to the layout the spec
// builder produces.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/sat1";

// The offset of the first difference, or the common length when one is a prefix of the other.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Only the common length is compared, so a result equal to the shorter length means no
    // difference within it. Callers check the sizes as well, because {1, 2} against {1, 2, 3}
    // gives 2 just as two equal pairs do.
    return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                               a.begin());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes to the path first, replacing what was there, and returns null when the load
// fails; the reason is then in the last error of Sat1(). Flags of 0 read the header without the
// pixels.
CRefcountPtr<CThermo> LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    if (!LoadWith(Sat1(), thermo, path, flags))
        return nullptr;
    return thermo;
}

// Gives kNoCamera both for a file that is not recognised and for one that cannot be opened.
ECameraId Recognise(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return kNoCamera;
    return Sat1().IsThermoPicture(file, 0);
}

WORD Raw(const CThermo* thermo, int x, int y)
{
    // Rows are RawDataWidth() apart, which is not assumed to equal m_width. The pixels must have
    // been loaded, and x and y are not checked.
    return thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
}

// A frame whose pixels tell their position: 30000 + 100 x + y.
std::vector<uint16_t> PositionPixels(int w, int h)
{
    // The largest value for 352 x 256 is 30000 + 35100 + 255 = 65355, which still fits 16 bits, so
    // no position wraps round.
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(30000 + 100 * x + y);
    return pixels;
}

TEST(Sat1, StandardFileLoadsWithItsCalibration)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = Sat1File(Sat1Spec());
    // 352 x 256 pixels of two bytes take 180224 bytes; the other 69888 hold the header and
    // calibration.
    ASSERT_EQ(bytes.size(), 250112u);
    SaveFuzzSeed(kCorpus, "standard", bytes);
    EXPECT_EQ(Recognise(dir.File("a.sat"), bytes), 22);

    auto thermo = LoadBytes(dir.File("a.sat"), bytes);
    ASSERT_TRUE(thermo) << Sat1().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 15);
    EXPECT_EQ(thermo->m_cameraId, 22);
    EXPECT_EQ(thermo->m_width, 352);
    EXPECT_EQ(thermo->m_height, 256);
    EXPECT_EQ(Raw(thermo, 0, 0), 33268);
    // With this calibration 20 raw steps make one degree and 32768 is zero: (33268 - 32768) / 20 =
    // 25. The display limits follow the same rule, 40 degrees giving 32768 + 800 = 33568.
    EXPECT_NEAR(thermo->I2T(33268), 25.0, 1e-9);
    EXPECT_NEAR(thermo->m_fullMin, -50.0, 1e-9);
    EXPECT_NEAR(thermo->m_fullMax, 50.0, 1e-9);
    // Ambient 20, span 40 K around 20 degrees.
    EXPECT_NEAR(thermo->m_ambient, 20.0, 1e-9);
    EXPECT_NEAR(thermo->m_currentMin, 0.0, 1e-9);
    EXPECT_NEAR(thermo->m_currentMax, 40.0, 1e-9);
    EXPECT_NEAR(thermo->m_displayMin, 32768, 1e-6);
    EXPECT_NEAR(thermo->m_displayMax, 33568, 1e-6);
    EXPECT_EQ(thermo->m_rawMin, 33268);
    EXPECT_EQ(thermo->m_rawMax, 33268);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    SplitOleDate(&thermo->m_dateTime, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2014, 3, 25, 13, 45, 9}));
}

TEST(Sat1, HeaderParametersAndHeaderOnlyLoad)
{
    TempDir dir;
    Sat1Spec spec;
    // The value counts in 1/256 degree: -896 / 256 = -3.5.
    spec.a0 = -3 * 256 - 128; // -3.5 degrees
    spec.a1 = 102;
    spec.emissivity = 150; // clamped to 1
    spec.distance = 1200;
    // Stored as tenths of a degree above -60, so 500 gives 500 / 10 - 60 = -10.
    spec.ambient = 500; // -10 degrees
    spec.humidity = 40;
    auto thermo = LoadBytes(dir.File("p.sat"), Sat1File(spec), 0);
    ASSERT_TRUE(thermo) << Sat1().GetLastError().GetString();
    EXPECT_FLOAT_EQ(thermo->m_A[0], -3.5f);
    EXPECT_FLOAT_EQ(thermo->m_A[1], 2.0f);
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, 1.0);
    EXPECT_DOUBLE_EQ(thermo->m_distance, 1200);
    EXPECT_NEAR(thermo->m_humidity, 0.4, 1e-6);
    EXPECT_NEAR(thermo->m_ambient, -10.0, 1e-6);
    // The calibration and the full range have to be there even though no pixels were asked for.
    EXPECT_NE(thermo->m_calibrationTable, -1);
    EXPECT_NE(thermo->m_dateTime, 0.0);
    EXPECT_EQ(thermo->m_raw, nullptr);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfFullRange);
}

TEST(Sat1, BlankMiddleColumnIsAPhotoNotAThermogram)
{
    TempDir dir;
    std::vector<uint8_t> bytes = Sat1File(Sat1Spec());
    // In a plane stored by columns of 256 bytes, offset 45056 is 176 x 256, the start of column
    // 176, the middle one of 352. The rest of the file stays a valid frame, so this run of zeros
    // alone decides the refusal.
    std::fill(bytes.begin() + 45056, bytes.begin() + 45408, 0);
    EXPECT_EQ(Recognise(dir.File("photo.sat"), bytes), kNoCamera);
    EXPECT_FALSE(LoadBytes(dir.File("photo.sat"), bytes));
    EXPECT_FALSE(Sat1().GetLastError().IsEmpty());
}

// The border is looked for along the middle row and the middle column only, so the test blanks
// pixels on those two lines and nowhere else. In the first case 352 - 5 - 3 = 344 columns and 256
// - 2 = 254 rows remain. In the second, 45 and 50 blank pixels are cut only as 40, leaving 312 x
// 216.
TEST(Sat1, BordersOfBlankLowBytesAreCut)
{
    struct Case
    {
        int leftZeros, rightZeros, topZeros, bottomZeros;
        int left, top, width, height;
    } cases[] = {
        {5, 3, 2, 0, 5, 2, 344, 254},
        {45, 0, 0, 50, 40, 0, 312, 216}, // at most 40 from each side
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        Sat1Spec spec;
        spec.pixels = PositionPixels(352, 256);
        // Blank low bytes (values of whole multiples of 256) along row 128 and column 176.
        for (int x = 0; x < c.leftZeros; ++x)
            spec.pixels[128 * 352 + x] = 0x7700;
        for (int x = 0; x < c.rightZeros; ++x)
            spec.pixels[128 * 352 + 351 - x] = 0x7700;
        for (int y = 0; y < c.topZeros; ++y)
            spec.pixels[y * 352 + 176] = 0x7700;
        for (int y = 0; y < c.bottomZeros; ++y)
            spec.pixels[(255 - y) * 352 + 176] = 0x7700;
        // Keep every other pixel's low byte non-zero.
        for (auto& p : spec.pixels)
            if (p != 0x7700 && (p & 0xFF) == 0)
                p |= 1;
        const std::vector<uint8_t> bytes = Sat1File(spec);
        auto thermo = LoadBytes(dir.File("b.sat"), bytes);
        ASSERT_TRUE(thermo) << Sat1().GetLastError().GetString();
        EXPECT_EQ(thermo->m_width, c.width) << c.leftZeros;
        EXPECT_EQ(thermo->m_height, c.height) << c.leftZeros;
        // A pixel of the cut frame must equal the original at the same place plus the left and top
        // cut. In the second case the last pixel (311, 215) comes from (351, 215).
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height - 1}, std::pair{7, 3}})
            EXPECT_EQ(Raw(thermo, x, y), spec.pixels[static_cast<size_t>(c.top + y) * 352 + c.left + x])
                << x << "," << y;
    }
}

TEST(Sat1, SavedFramesLoadBackTheSame)
{
    TempDir dir;
    Sat1Spec spec;
    spec.pixels = PositionPixels(352, 256);
    spec.a0 = 256;
    // Truncating the product on saving would write 28 and fail the byte comparison below.
    spec.emissivity = 29; // 0.29 x 100 is 28.999...
    spec.distance = 3;
    auto thermo = LoadBytes(dir.File("in.sat"), Sat1File(spec));
    ASSERT_TRUE(thermo) << Sat1().GetLastError().GetString();
    // Nothing may be cut as a border here, or the saved frame would have another size and could
    // not match the original file.
    ASSERT_EQ(thermo->m_width, 352);
    ExpectSaveLoadSame(Sat1(), *thermo, dir.File("again.sat"), 1e-9);
    // The standard size needs no wrapper header: the same bytes come back.
    const std::vector<uint8_t> again = ReadAll(dir.File("again.sat")), expected = Sat1File(spec);
    EXPECT_EQ(again.size(), expected.size());
    EXPECT_EQ(FirstDifference(again, expected), std::min(again.size(), expected.size()));
}

TEST(Sat1, OtherSizesTravelBehindTheWrapperHeader)
{
    TempDir dir;
    Sat1Spec spec;
    spec.width = 320;
    spec.height = 240;
    spec.wrapper = true;
    // Blank edges that border detection would cut.
    spec.pixels = PositionPixels(320, 240);
    // Without the wrapper header this blank top row would count as a border. The full height of
    // 240 and the value still read at (5, 0) show that a wrapped frame keeps its announced size.
    for (int x = 0; x < 320; ++x)
        spec.pixels[x] = 0x7700;
    const std::vector<uint8_t> bytes = Sat1File(spec);
    auto thermo = LoadBytes(dir.File("w.sat"), bytes);
    ASSERT_TRUE(thermo) << Sat1().GetLastError().GetString();
    EXPECT_EQ(thermo->m_width, 320);
    EXPECT_EQ(thermo->m_height, 240);
    EXPECT_EQ(Raw(thermo, 5, 0), 0x7700);
    ExpectSaveLoadSame(Sat1(), *thermo, dir.File("w2.sat"), 1e-9);
    const std::vector<uint8_t> again = ReadAll(dir.File("w2.sat"));
    // Guards the read of the text at the start of the buffer; 36 bytes is the length of the
    // wrapper header.
    ASSERT_GE(again.size(), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data())), "V-KALO");
    EXPECT_EQ(again.size(), bytes.size());
    EXPECT_EQ(FirstDifference(again, bytes), std::min(again.size(), bytes.size()));
}

TEST(Sat1, SavedTemperaturesAreRoundedAndClamped)
{
    TempDir dir;
    auto thermo = LoadBytes(dir.File("t.sat"), Sat1File(Sat1Spec()));
    ASSERT_TRUE(thermo);
    std::vector<double> temperatures(352 * 256, 25.0);
    // The temperatures run row by row, 352 to a row, so index 1 is pixel (1, 0) and the last index
    // is pixel (351, 255).
    temperatures[0] = 5000.0;         // raw 131768: clamped to 65535
    temperatures[1] = 25.0 + 0.0251;  // raw 33268.502: rounded up
    temperatures[256 * 352 - 1] = -0.0249; // raw 32767.502: rounded up
    {
        // The inner block destroys the CFile, and so closes it, before the same path is loaded
        // again.
        CFile file;
        ASSERT_TRUE(file.Open(dir.File("t2.sat").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        ASSERT_TRUE(Sat1().Save(thermo, file, temperatures.data())) << Sat1().GetLastError().GetString();
    }
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Sat1(), again, dir.File("t2.sat")));
    EXPECT_EQ(Raw(again, 0, 0), 65535);
    EXPECT_EQ(Raw(again, 1, 0), 33269);
    EXPECT_EQ(Raw(again, 351, 255), 32768);
    EXPECT_EQ(Raw(again, 2, 0), 33268);
}

// Type and size fit and pixels are present, but no SAT calibration was loaded, so nothing relates
// the raw values to temperatures in this format.
TEST(Sat1, SaveWithoutSatCalibrationIsRefused)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_typeId = 15;
    thermo->m_width = 352;
    thermo->m_height = 256;
    ASSERT_TRUE(thermo->AllocRawData());
    std::fill_n(thermo->m_raw, static_cast<size_t>(thermo->RawDataWidth()) * 256, WORD(33000));
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("none.sat").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    Sat1().SetLastError(CString());
    EXPECT_FALSE(Sat1().Save(thermo, file, nullptr));
    EXPECT_FALSE(Sat1().GetLastError().IsEmpty());
    // Closed before it is read back, so that anything written would show. The file has to be
    // empty: the refusal comes before the first byte goes out.
    file.Close();
    EXPECT_TRUE(ReadAll(dir.File("none.sat")).empty());
}

TEST(Sat1, UpdateRewritesParametersAndKeepsTheCalibration)
{
    TempDir dir;
    Sat1Spec spec;
    spec.a0 = 100;
    spec.a1 = 97;
    // The middle points rise 500 for every 1000 raw steps, the last segment 1000 for 2232. A
    // calibration rebuilt as one straight line would therefore not give the same bytes.
    spec.points = {{30000, -800}, {31768, -500}, {32768, 0}, {33768, 500}, {36000, 1500}};
    const std::vector<uint8_t> before = Sat1File(spec);
    auto thermo = LoadBytes(dir.File("u.sat"), before);
    ASSERT_TRUE(thermo);
    thermo->m_emissivity = 0.87;
    thermo->m_ambient = 31.5;
    thermo->m_distance = 250;
    thermo->m_humidity = 0.66;
    thermo->m_currentMin = 10;
    thermo->m_currentMax = 22.6;
    // Date values count in days, so this moves the date from the 25th to the 26th, which the
    // header byte at 60 holds as 0x26, one decimal digit in each half.
    thermo->m_dateTime += 1.0;
    ASSERT_TRUE(Sat1().UpdateFileParameters(thermo, dir.File("u.sat").c_str())) << Sat1().GetLastError().GetString();

    const std::vector<uint8_t> after = ReadAll(dir.File("u.sat"));
    ASSERT_EQ(after.size(), before.size());
    const size_t header = Sat1HeaderOffset(spec);
    // Everything ahead of the header, the pixels included, has to stay untouched.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<ptrdiff_t>(header), after.begin()));
    const uint8_t* h = after.data() + header;
    EXPECT_EQ(h[401], 87);
    EXPECT_EQ(LoadU16(h + 402, true), 250);
    EXPECT_EQ(LoadU16(h + 404, true), 915);
    EXPECT_EQ(h[406], 66);
    // The range is stored as a span and a centre in tenths: 22.6 - 10 = 12.6 gives 126, and the
    // centre (10 + 22.6) / 2 = 16.3 is the value used at offset 410.
    EXPECT_EQ(LoadU16(h + 407, true), 126);
    EXPECT_EQ(LoadU16(h + 410, true), 763); // (16.3 + 60) x 10
    EXPECT_EQ(h[60], 0x26);
    // A0, A1 and both arrays bit for bit.
    for (size_t at : {44ul, 45ul, 392ul})
        EXPECT_EQ(after[header + at], before[header + at]) << at;
    EXPECT_TRUE(std::equal(before.begin() + static_cast<ptrdiff_t>(header + 4352), before.end(),
                           after.begin() + static_cast<ptrdiff_t>(header + 4352)));

    auto reloaded = LoadBytes(dir.File("u2.sat"), after);
    ASSERT_TRUE(reloaded);
    EXPECT_NEAR(reloaded->m_emissivity, 0.87, 1e-6);
    EXPECT_NEAR(reloaded->m_currentMin, 10, 1e-5);
    EXPECT_NEAR(reloaded->m_currentMax, 22.6, 1e-5);
}

TEST(Sat1, DamagedFilesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = Sat1File(Sat1Spec());
    // The lengths fall at the borders of the layout and inside its parts: 180224 ends right after
    // the pixels, 180230 a few bytes into what follows, and 250111 lacks just the last byte.
    ExpectTruncationsRefused(Sat1(), bytes, dir.File("cut.sat"), {0, 36, 45100, 180224, 180230, 245000, 250111});
    ExpectForeignFileRefused(Sat1(), std::vector<uint8_t>(1000, 0x41), dir.File("other.sat"));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    Sat1Spec two;
    two.points = {{100, 10}, {200, 20}};
    cases.push_back({"calibration of two points", Sat1File(two)});
    Sat1Spec small;
    small.width = 2;
    small.height = 2;
    small.wrapper = true;
    SaveFuzzSeed(kCorpus, "wrapped_small", Sat1File(small));
    // The small wrapped file has to load as it stands, so that the refusals of its altered copies
    // below are due to the alteration alone.
    auto tiny = LoadBytes(dir.File("tiny.sat"), Sat1File(small));
    ASSERT_TRUE(tiny) << Sat1().GetLastError().GetString();
    EXPECT_EQ(tiny->m_width * 10 + tiny->m_height, 22);
    std::vector<uint8_t> wrapped = Sat1File(small);
    // Offsets 28 and 32 hold the two sides of the frame. Their product, 10000000000, does not even
    // fit 32 bits, so a size check has to calculate in a wider type.
    StoreU32(wrapped.data() + 28, 100000, false);
    StoreU32(wrapped.data() + 32, 100000, false);
    cases.push_back({"wrapper announcing more than the file holds", wrapped});
    std::vector<uint8_t> noMarker = Sat1File(small);
    // The header starts after 36 bytes of wrapper and 8 bytes of pixels (2 x 2 x 2), and the byte
    // cleared lies 8 bytes into it.
    noMarker[36 + 8 + 8] = 0;
    cases.push_back({"marker missing behind a wrapper header", noMarker});
    for (const Case& c : cases)
    {
        // The seed is named by the case's position in the list, so a new case belongs at the end
        // if the existing seeds are to keep their names.
        SaveFuzzSeed(kCorpus, std::string("bad_") + std::to_string(&c - cases.data()), c.file);
        Sat1().SetLastError(CString());
        EXPECT_FALSE(LoadBytes(dir.File("bad.sat"), c.file)) << c.name;
        EXPECT_FALSE(Sat1().GetLastError().IsEmpty()) << c.name;
    }
}

} // namespace
} // namespace quarnet::test
