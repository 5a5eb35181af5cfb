// Irisys files of both header kinds: the turned image of the older kind with its edge copies,
// the linear calibration of each kind, display ranges, odd widths of the newer kind, saving each
// kind back, and refusals of damaged files.
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// The kinds' temperature offset 273.15 is kept as a float, off by about 6e-6 K.
constexpr double kFloat = 1e-5;

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/irisys";

// Binary mode keeps the bytes as stored, where text mode on Windows would change line ends. A file
// that cannot be opened gives an empty vector, so the tests check the size before they index into
// the result.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The type object is shared by the tests, so its last error is cleared first and a message found
// afterwards belongs to this load. A refused load returns null; with flags of 0 the header is read
// without the pixels.
CRefcountPtr<CThermo> LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    Irisys().SetLastError(CString());
    if (!LoadWith(Irisys(), thermo, path, flags))
        return nullptr;
    return thermo;
}

// Kind 1, 4 x 3: file value 2500 + 10 * (file row * 4 + file column), hundredths of a degree.
IrisysSpec Kind1()
{
    // 2000 is 20.00 degrees Celsius and comes back as an ambient of 293.15 K. The stored display
    // range stays 0 to 0, which counts as empty.
    IrisysSpec spec;
    spec.reflected = 2000;
    for (int i = 0; i < 12; ++i)
        spec.values.push_back(static_cast<uint16_t>(2500 + 10 * i));
    return spec;
}

TEST(Irisys, OlderKindIsTurnedWithItsEdgesCopied)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = IrisysFile(Kind1());
    SaveFuzzSeed(kCorpus, "kind1", bytes);
    auto thermo = LoadBytes(dir.File("a.iri"), bytes);
    ASSERT_TRUE(thermo) << Irisys().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 29);
    EXPECT_EQ(thermo->m_cameraId, 45);
    EXPECT_EQ(thermo->m_width, 4);
    EXPECT_EQ(thermo->m_height, 3);
    // File row 0, column 0 is the bottom-right corner, which takes the value of its left
    // neighbour; the top row repeats the row below it.
    const auto raw = [&](int x, int y) { return thermo->m_raw[y * 4 + x] - 32768; };
    // The image is turned by 180 degrees: pixel (x, y) comes from file position (2 - y) * 4 + (3 -
    // x), so (0, 2) is value 3, or 2530. The edge copies then replace values: (3, 2) would be 2500
    // but shows 2510, and (0, 0) would be 2610 but shows 2570.
    EXPECT_EQ(raw(0, 2), 2530);
    EXPECT_EQ(raw(2, 2), 2510);
    EXPECT_EQ(raw(3, 2), 2510);
    EXPECT_EQ(raw(0, 1), 2570);
    EXPECT_EQ(raw(3, 1), 2550);
    EXPECT_EQ(raw(0, 0), 2570);
    EXPECT_EQ(raw(3, 0), 2550);
    // 2530 hundredths above 0 degrees Celsius with emissivity 1.
    EXPECT_NEAR(Irisys().GetPixelTemperature(thermo, 0, 2), KelvinToCurrentUnit(298.45), kFloat);
    EXPECT_NEAR(thermo->m_ambient, KelvinToCurrentUnit(293.15), kFloat);
    EXPECT_STREQ(thermo->m_message, "roof");
    double date = 0;
    MakeOleDate(&date, 2025, 12, 24, 10, 20, 30, 0);
    EXPECT_NEAR(thermo->m_dateTime, date, 1e-9);
    CString extension;
    Irisys().GetExtensions(thermo, nullptr, &extension);
    EXPECT_EQ(extension, "iri");
}

TEST(Irisys, CalibrationOfEachKind)
{
    TempDir dir;
    IrisysSpec one;
    one.values.assign(12, 2500);
    auto thermo = LoadBytes(dir.File("c.iri"), IrisysFile(one));
    ASSERT_TRUE(thermo);
    // The signed value 2500 is held shifted by 32768, and reads as 25.00 degrees Celsius, 298.15
    // K.
    EXPECT_EQ(thermo->m_raw[5], 35268);
    EXPECT_NEAR(Irisys().GetPixelTemperature(thermo, 1, 1), KelvinToCurrentUnit(298.15), kFloat);

    IrisysSpec two;
    two.kind = 2;
    // The newer kind counts fiftieths of a kelvin from absolute zero: 14908 / 50 = 298.16 K.
    two.values.assign(12, 14908);
    two.emissivity = 95;
    const std::vector<uint8_t> bytes = IrisysFile(two);
    SaveFuzzSeed(kCorpus, "kind2", bytes);
    thermo = LoadBytes(dir.File("c.ir5"), bytes);
    ASSERT_TRUE(thermo);
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, 0.95);
    // The 95 percent from the file is replaced so that the next check sees the bare calibration,
    // with no reflected part in it.
    thermo->m_emissivity = 1;
    EXPECT_NEAR(Irisys().GetPixelTemperature(thermo, 3, 2), KelvinToCurrentUnit(298.16), 1e-9);
    // With emissivity below 1 the reflected part is taken off.
    thermo->m_emissivity = 0.5;
    thermo->m_ambient = KelvinToCurrentUnit(250);
    const double t = Irisys().GetPixelTemperature(thermo, 0, 0);
    const double s = thermo->T2D(t);
    EXPECT_NEAR(thermo->D2T(s), t, 1e-9);
    // Fourth powers are compared, so the tolerance is in K^4 and not in kelvin. The right side is
    // about 1.19e10, which puts the pixel at about 330.3 K, well above the 298.16 K it reads with
    // emissivity 1.
    EXPECT_NEAR(std::pow(CurrentUnitToKelvin(t), 4), (std::pow(298.16, 4) - std::pow(250, 4)) / 0.5 + std::pow(250, 4),
                1e-3);
}

TEST(Irisys, SizesAndDisplayRanges)
{
    TempDir dir;
    IrisysSpec unsized;
    // The header carries no size here, yet the picture loads as 160 x 120, so the spec has to lay
    // out pixels for just that size.
    unsized.sized = false;
    unsized.width = 160;
    unsized.height = 120;
    auto thermo = LoadBytes(dir.File("s.iri"), IrisysFile(unsized), 0);
    ASSERT_TRUE(thermo);
    EXPECT_EQ(thermo->m_width, 160);
    EXPECT_EQ(thermo->m_height, 120);
    // Header only, stored range empty: the full range, -20 degrees Celsius up to raw 65535.
    EXPECT_NEAR(thermo->m_currentMin, KelvinToCurrentUnit(253.15), 1e-9);
    // Raw 65535 is the signed value 32767, or 327.67 degrees Celsius.
    EXPECT_NEAR(thermo->m_currentMax, KelvinToCurrentUnit(32767 / 100.0 + 273.15), kFloat);

    IrisysSpec stored = Kind1();
    stored.currentMin = static_cast<uint16_t>(1000);
    stored.currentMax = static_cast<uint16_t>(3000);
    thermo = LoadBytes(dir.File("r.iri"), IrisysFile(stored));
    ASSERT_TRUE(thermo);
    EXPECT_NEAR(thermo->m_currentMin, KelvinToCurrentUnit(283.15), kFloat);
    EXPECT_NEAR(thermo->m_currentMax, KelvinToCurrentUnit(303.15), kFloat);

    // An empty stored range takes the pixels' own range.
    thermo = LoadBytes(dir.File("p.iri"), IrisysFile(Kind1()));
    ASSERT_TRUE(thermo);
    // The range is that of the image after the edge copies: 2500 and 2580 to 2610 are no longer in
    // it, which leaves 2510 to 2570, or 25.10 to 25.70 degrees Celsius.
    EXPECT_NEAR(thermo->m_currentMin, KelvinToCurrentUnit(298.25), kFloat);
    EXPECT_NEAR(thermo->m_currentMax, KelvinToCurrentUnit(298.85), kFloat);
}

TEST(Irisys, NewerKindWithOddWidthKeepsItsRowsAndSize)
{
    TempDir dir;
    IrisysSpec spec;
    spec.kind = 2;
    spec.width = 5;
    spec.height = 3;
    for (int i = 0; i < 15; ++i)
        spec.values.push_back(static_cast<uint16_t>(14000 + i));
    const std::vector<uint8_t> bytes = IrisysFile(spec);
    auto thermo = LoadBytes(dir.File("o.ir5"), bytes);
    ASSERT_TRUE(thermo);
    ASSERT_EQ(thermo->RawDataWidth(), 6);
    // Rows in memory are padded to an even 6 words while the file packs 5 to a row, hence the two
    // row steps.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(thermo->m_raw[y * 6 + x], 14000 + y * 5 + x);
    CString extension;
    Irisys().GetExtensions(thermo, nullptr, &extension);
    EXPECT_EQ(extension, "ir5");

    ExpectSaveLoadSame(Irisys(), *thermo, dir.File("again.ir5"), 1e-9);
    // The save and load check above has written this file. Its bytes show that the pad word of
    // each row stays out: 533 header bytes and 15 words.
    const std::vector<uint8_t> saved = ReadAll(dir.File("again.ir5"));
    ASSERT_EQ(saved.size(), 533u + 5 * 3 * 2);
    EXPECT_EQ(LoadU32(saved.data(), false), saved.size());
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 533, saved.end()),
              std::vector<uint8_t>(bytes.begin() + 533, bytes.end()));
    EXPECT_EQ(saved[79], 100);
}

TEST(Irisys, OlderKindSavesBackTheSameImage)
{
    TempDir dir;
    auto thermo = LoadBytes(dir.File("k.iri"), IrisysFile(Kind1()));
    ASSERT_TRUE(thermo);
    // Saving turns the image back with the copied edge values in it. The next load copies equal
    // values over them, so the image no longer changes.
    ExpectSaveLoadSame(Irisys(), *thermo, dir.File("again.iri"), 1e-9);
    thermo->m_emissivity = 0.957;
    ASSERT_TRUE(Irisys().Save(thermo, CString(dir.File("e.iri").c_str()), nullptr));
    const std::vector<uint8_t> saved = ReadAll(dir.File("e.iri"));
    ASSERT_EQ(saved.size(), 768u + 12 * 2);
    // 0.957 becomes 95 percent: the fraction is cut off, as rounding would give 96.
    EXPECT_EQ(saved[104], 95);
    // The word at 68 equals the 768 bytes that precede the pixels, and the one at 508 the width of
    // 4.
    EXPECT_EQ(LoadU16(saved.data() + 68, true), 768);
    EXPECT_EQ(LoadU16(saved.data() + 508, true), 4);

    // From temperatures: the same raw values come back.
    std::vector<double> temperatures(12);
    const RECT all{0, 0, 4, 3};
    Irisys().RawToTemperature(thermo, temperatures.data(), 4, &all);
    ASSERT_TRUE(Irisys().Save(thermo, CString(dir.File("t.iri").c_str()), temperatures.data()));
    auto again = LoadBytes(dir.File("t.iri"), ReadAll(dir.File("t.iri")));
    ASSERT_TRUE(again);
    // Raw values are compared and not temperatures, since the file keeps the emissivity in whole
    // percent.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(again->m_raw[i], thermo->m_raw[i]);
}

TEST(Irisys, RefusedFiles)
{
    TempDir dir;
    IrisysSpec announced;
    announced.kind = 2;
    // Header 533 and 12 pixels of two bytes make 557, so the file announces one byte more than it
    // has. Recognition already turns it down, before any load.
    announced.totalSizeOverride = 533 + 24 + 1;
    WriteBytes(dir.File("long.ir5"), IrisysFile(announced));
    {
        CFile file(dir.File("long.ir5").c_str(), CFile::modeRead);
        EXPECT_EQ(Irisys().IsThermoPicture(file, 0), 0);
    }
    EXPECT_FALSE(LoadWith(Irisys(), CThermo::Create(), dir.File("long.ir5")));
    EXPECT_FALSE(Irisys().GetLastError().IsEmpty());

    // A size far beyond the file: refused before any memory is taken for it.
    IrisysSpec small;
    small.kind = 2;
    std::vector<uint8_t> huge = IrisysFile(small);
    // Width and height of the newer kind lie at 348 and 350. The pixels would take 65535 * 65535 *
    // 2 bytes, about 8.6 GB, against a file of 557 bytes.
    StoreU16(huge.data() + 348, 65535, false);
    StoreU16(huge.data() + 350, 65535, false);
    WriteBytes(dir.File("huge.ir5"), huge);
    // Without this the message left by the load above would satisfy the check below.
    Irisys().SetLastError(CString());
    EXPECT_FALSE(LoadWith(Irisys(), CThermo::Create(), dir.File("huge.ir5")));
    EXPECT_FALSE(Irisys().GetLastError().IsEmpty());
    SaveFuzzSeed(kCorpus, "huge_size", huge);

    ExpectTruncationsRefused(Irisys(), IrisysFile(Kind1()), dir.File("cut.iri"));
    IrisysSpec two;
    two.kind = 2;
    // The cuts include the bare header at 533 and, at 556, a file that lacks just its last byte.
    ExpectTruncationsRefused(Irisys(), IrisysFile(two), dir.File("cut.ir5"), {0, 6, 300, 533, 540, 556});
    ExpectForeignFileRefused(Irisys(), OptrisFile({}), dir.File("other.iri"));

    // A header-only load leaves no pixels to write, and no temperatures are passed in their place,
    // so the save has to fail with a message.
    auto headerOnly = LoadBytes(dir.File("h.iri"), IrisysFile(Kind1()), 0);
    ASSERT_TRUE(headerOnly);
    EXPECT_FALSE(Irisys().Save(headerOnly, CString(dir.File("none.iri").c_str()), nullptr));
    EXPECT_FALSE(Irisys().GetLastError().IsEmpty());
}

} // namespace
} // namespace quarnet::test
