// Zynus ZIV files: signature and header checks, the stride of odd widths, the clamped parameters
// and the guarded equation, the date and camera text, saving with raw values or temperatures,
// in-place updates, and refusals of damaged files.
#include "kalo/formats/other/KaloTypeZynus.h"

#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quarnet::test
{

// Builds Zynus ZIV files from a ZivSpec and checks recognition, loading, the signal equation,
// saving and in-place updates against them. ZivFile lays out signature, header, calibration points
// and pixel rows at fixed offsets, and LoadBytes or Recognise writes the bytes to a path and
// passes it to the shared Zynus() object. That object keeps the last error text, so LoadBytes
// clears it before each load. The calibration is a straight line of 50 raw per degree with 0
// degrees at 2000, which lets the expected numbers be worked out by hand.
CKaloTypeZynus& Zynus();

namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/zynus";

// The defaults describe a valid small file. Rows are stored with an even number of values, so
// width 5 goes with stride 6; a test that changes one has to keep the other in step unless it
// wants a refusal.
struct ZivSpec
{
    uint8_t version = 2;
    uint32_t headerLength = 120;
    int width = 5;
    int height = 3;
    int stride = 6;
    std::string camera = "  ZIV008 0815";
    uint16_t date[7] = {2015, 7, 1, 12, 30, 15, 500};
    double emissivity = 1;
    double ambient = 293.15;
    double transmission = 1;
    double atmosphere = 293.15;
    double displayMin = 2000; // 0 degrees
    double displayMax = 3000; // 20 degrees
    // (degrees Celsius, raw): 50 raw per degree, 0 degrees at 2000.
    std::vector<std::pair<float, uint16_t>> points = {{-20, 1000}, {0, 2000}, {20, 3000}, {100, 7000}};
    // Larger than the pixel values used here, so padding taken for a pixel would show up as the
    // maximum.
    uint16_t padding = 0xFFFF;
};

uint16_t PixelValue(int x, int y)
{
    return static_cast<uint16_t>(2000 + 100 * x + 10 * y);
}

void PutF64(uint8_t* p, double v)
{
    // Copies the double's bits and writes the low half first, so the layout doesn't depend on the
    // machine the test runs on.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    StoreU32(p, static_cast<uint32_t>(bits), false);
    StoreU32(p + 4, static_cast<uint32_t>(bits >> 32), false);
}

std::vector<uint8_t> ZivFile(const ZivSpec& s)
{
    // 6 bytes of signature and version, 120 of header, 12 of calibration summary and 8 for each
    // point. With the default four points the pixels start at 170.
    std::vector<uint8_t> f(138 + s.points.size() * 8, 0);
    std::memcpy(f.data(), "ZYIRF", 5);
    f[5] = s.version;
    uint8_t* h = f.data() + 6;
    StoreU32(h, s.headerLength, false);
    // The text field is 40 bytes long; more would run into the width behind it.
    std::memcpy(h + 8, s.camera.data(), std::min<size_t>(s.camera.size(), 40));
    StoreU16(h + 48, static_cast<uint16_t>(s.width), false);
    StoreU16(h + 50, static_cast<uint16_t>(s.height), false);
    StoreU16(h + 52, static_cast<uint16_t>(s.stride), false);
    for (int i = 0; i < 7; ++i)
        StoreU16(h + 54 + 2 * i, s.date[i], false);
    PutF64(h + 72, s.emissivity);
    PutF64(h + 80, s.ambient);
    PutF64(h + 88, s.transmission);
    PutF64(h + 96, s.atmosphere);
    PutF64(h + 104, s.displayMin);
    PutF64(h + 112, s.displayMax);
    uint8_t* info = f.data() + 126;
    // The highest temperature comes first, then the lowest. They are taken from the ends of the
    // list, so the points must be in ascending order.
    StoreF32(info, s.points.empty() ? 0.f : s.points.back().first, false);
    StoreF32(info + 4, s.points.empty() ? 0.f : s.points.front().first, false);
    StoreU16(info + 8, static_cast<uint16_t>(s.points.size()), false);
    for (size_t i = 0; i < s.points.size(); ++i)
    {
        // A point takes 8 bytes: the temperature as a float, the raw value in two bytes, and two
        // that stay 0.
        StoreF32(f.data() + 138 + 8 * i, s.points[i].first, false);
        StoreU16(f.data() + 138 + 8 * i + 4, s.points[i].second, false);
    }
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.stride; ++x)
        {
            const uint16_t v = x < s.width ? PixelValue(x, y) : s.padding;
            f.push_back(static_cast<uint8_t>(v));
            f.push_back(static_cast<uint8_t>(v >> 8));
        }
    return f;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CRefcountPtr<CThermo> LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    Zynus().SetLastError(CString());
    if (!LoadWith(Zynus(), thermo, path, flags))
        return nullptr;
    return thermo;
}

// A file that can't be opened also gives kNoCamera, so a test that expects a refusal can't tell
// the two apart.
ECameraId Recognise(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return kNoCamera;
    return Zynus().IsThermoPicture(file, 0);
}

double Temperature(const CThermo* thermo, double signal)
{
    return ZynusSignalToTemperature(thermo, &signal);
}

TEST(Zynus, OddWidthLoadsWithItsStrideAndHeader)
{
    TempDir dir;
    ZivSpec spec;
    // The odd width needs one padding value a row. With two rows, a reader that took the width for
    // the stride would be off by one in the second.
    spec.width = 321;
    spec.stride = 322;
    spec.height = 2;
    const std::vector<uint8_t> bytes = ZivFile(spec);
    EXPECT_EQ(Recognise(dir.File("a.ziv"), bytes), 38);
    auto thermo = LoadBytes(dir.File("a.ziv"), bytes);
    ASSERT_TRUE(thermo) << Zynus().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 26);
    EXPECT_EQ(thermo->m_cameraId, 38);
    EXPECT_EQ(thermo->m_width, 321);
    EXPECT_EQ(thermo->RawDataWidth(), 322);
    // Row 1, column 320: 2000 + 32000 + 10 = 34010, the largest pixel in the file.
    EXPECT_EQ(thermo->m_raw[322 + 320], PixelValue(320, 1));
    // The padding value (65535) is no pixel.
    EXPECT_EQ(thermo->m_rawMax, PixelValue(320, 1));
    EXPECT_EQ(thermo->m_rawMin, PixelValue(0, 0));
    // With emissivity and transmission 1 the temperature is the table's.
    EXPECT_NEAR(Temperature(thermo, 2350), 7.0, 1e-9);
    EXPECT_NEAR(thermo->m_currentMin, 0.0, 1e-9);
    EXPECT_NEAR(thermo->m_currentMax, 20.0, 1e-9);
    EXPECT_NEAR(thermo->m_fullMin, -20.0, 1e-9);
    EXPECT_NEAR(thermo->m_fullMax, 100.0, 1e-9);
    // The two leading blanks of the stored camera text are gone.
    EXPECT_STREQ(thermo->m_serial, "ZIV008 0815");
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    SplitOleDate(&thermo->m_dateTime, &y, &mo, &d, &h, &mi, &s, &ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2015, 7, 1, 12, 30, 15, 500}));
    SaveFuzzSeed(kCorpus, "odd_width", bytes);
}

TEST(Zynus, ParametersAreClampedAndTheEquationGuarded)
{
    TempDir dir;
    ZivSpec spec;
    // Both values lie outside 0 to 1: the emissivity comes back as 1 and the transmission as 0.
    // With the latter the object's share of the signal is zero, so solving for its temperature
    // would divide by zero without a guard.
    spec.emissivity = 1.2;
    spec.transmission = -0.1;
    auto thermo = LoadBytes(dir.File("c.ziv"), ZivFile(spec));
    ASSERT_TRUE(thermo) << Zynus().GetLastError().GetString();
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, 1.0);
    EXPECT_DOUBLE_EQ(thermo->m_transmission, 0.0);
    // No transmission: every signal is the atmosphere's, yet no temperature is infinite.
    for (double signal : {0.0, 2000.0, 65535.0})
        EXPECT_TRUE(std::isfinite(Temperature(thermo, signal))) << signal;
    double out[15];
    const RECT all{0, 0, 5, 3};
    Zynus().RawToTemperature(thermo, out, 5, &all);
    for (double t : out)
        EXPECT_TRUE(std::isfinite(t));

    // Emissivity 0.8, transmission 0.9: the signal of a temperature and back.
    thermo->m_emissivity = 0.8;
    thermo->m_transmission = 0.9;
    thermo->m_atmosphere = 10; // raw 2500
    const double t = 30;       // raw 3500
    const double signal = ZynusTemperatureToSignal(thermo, &t);
    // The object counts 0.8 x 0.9 = 0.72, the reflected 20 degrees (raw 3000) 0.2 x 0.9, and the
    // air 0.1: 2520 + 540 + 250 = 3310.
    EXPECT_NEAR(signal, 0.72 * 3500 + 0.2 * 0.9 * 3000 + 0.1 * 2500, 1e-9);
    EXPECT_NEAR(Temperature(thermo, signal), 30.0, 1e-9);
    // The cached table agrees with the plain function.
    Zynus().RawToTemperature(thermo, out, 5, &all);
    // The image was converted once already with the old parameters, so a stale table would fail
    // here. Output index 6 is row 1, column 1 of rows packed at 5, while the raw row is a stride
    // further on.
    EXPECT_NEAR(out[6], Temperature(thermo, thermo->m_raw[thermo->RawDataWidth() + 1]), 1e-9);
}

TEST(Zynus, SavedFilesLoadBackUnchanged)
{
    TempDir dir;
    ZivSpec spec;
    spec.width = 321;
    spec.stride = 322;
    // Saving writes padding as 0, so the source needs the same for the byte comparison to hold.
    spec.padding = 0;
    const std::vector<uint8_t> bytes = ZivFile(spec);
    auto thermo = LoadBytes(dir.File("s.ziv"), bytes);
    ASSERT_TRUE(thermo);
    ExpectSaveLoadSame(Zynus(), *thermo, dir.File("s2.ziv"), 1e-9);
    const std::vector<uint8_t> again = ReadAll(dir.File("s2.ziv"));
    ASSERT_EQ(again.size(), bytes.size());
    // Everything but the camera text's leading blanks (trimmed on load) and the display range
    // doubles (recomputed from the temperatures) comes back byte for byte.
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        if (!(at >= 14 && at < 54) && !(at >= 110 && at < 126))
        {
            ASSERT_EQ(again[at], bytes[at]) << at;
        }
    }
    // The display limits sit at 110 and 118 as raw signals; 0 and 20 degrees lead back to 2000 and
    // 3000 within rounding.
    EXPECT_NEAR(LoadF64(again.data() + 110, false), 2000, 1e-6);
    EXPECT_NEAR(LoadF64(again.data() + 118, false), 3000, 1e-6);
}

TEST(Zynus, SavingTemperaturesEncodesThemAndPadsRows)
{
    TempDir dir;
    ZivSpec spec;
    auto thermo = LoadBytes(dir.File("t.ziv"), ZivFile(spec));
    ASSERT_TRUE(thermo);
    thermo->m_emissivity = 0.9;
    // Saving looks at this flag, not at the limits still stored in the thermogram.
    thermo->m_presence &= ~CThermo::pfCurrentRange;
    std::vector<double> temperatures(15, 20.0);
    // Index 4 is the last pixel of the first row, found 8 bytes into the saved pixels.
    temperatures[4] = 0.0;
    {
        CFile file;
        ASSERT_TRUE(file.Open(dir.File("t2.ziv").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        ASSERT_TRUE(Zynus().Save(thermo, file, temperatures.data())) << Zynus().GetLastError().GetString();
    }
    const std::vector<uint8_t> saved = ReadAll(dir.File("t2.ziv"));
    // 138 + 32 + 36 = 206 bytes: the temperatures come packed at 5 a row, and the file stores 6.
    ASSERT_EQ(saved.size(), 138 + 4 * 8 + 3 * 6 * 2u);
    // Without a current range the display fields stay 0.
    EXPECT_EQ(LoadF64(saved.data() + 110, false), 0.0);
    EXPECT_EQ(LoadF64(saved.data() + 118, false), 0.0);
    const uint8_t* pixels = saved.data() + 170;
    // 0.9 x 3000 + 0.1 x 3000 at 20 degrees (reflected 20); 0.9 x 2000 + 0.1 x 3000 at 0.
    EXPECT_EQ(LoadU16(pixels, false), 3000);
    EXPECT_EQ(LoadU16(pixels + 8, false), 2100);
    // The sixth value of each 12-byte row is the padding that saving added.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(LoadU16(pixels + 12 * y + 10, false), 0) << y;
}

TEST(Zynus, UpdateRewritesTheHeaderOnly)
{
    TempDir dir;
    const std::vector<uint8_t> before = ZivFile(ZivSpec());
    auto thermo = LoadBytes(dir.File("u.ziv"), before);
    ASSERT_TRUE(thermo);
    WriteBytes(dir.File("u.ziv"), before);
    thermo->m_emissivity = 0.75;
    thermo->m_width = 2; // a changed geometry cannot reach the stored pixels
    ASSERT_TRUE(Zynus().UpdateFileParameters(thermo, dir.File("u.ziv").c_str())) << Zynus().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(dir.File("u.ziv"));
    ASSERT_EQ(after.size(), before.size());
    // The header starts at 6, so emissivity is at 6 + 72 = 78 and the width at 6 + 48 = 54. The
    // emissivity is new, but the width stays at 5 although the thermogram says 2.
    EXPECT_DOUBLE_EQ(LoadF64(after.data() + 78, false), 0.75);
    EXPECT_EQ(LoadU16(after.data() + 54, false), 5);
    // From 126 on lie the calibration and the pixels, which an update must leave as they are.
    EXPECT_TRUE(std::equal(before.begin() + 126, before.end(), after.begin() + 126));

    // A file that is not a ZIV file is left alone.
    WriteBytes(dir.File("x.ziv"), std::vector<uint8_t>(300, 7));
    EXPECT_FALSE(Zynus().UpdateFileParameters(thermo, dir.File("x.ziv").c_str()));
    EXPECT_EQ(ReadAll(dir.File("x.ziv")), std::vector<uint8_t>(300, 7));
}

TEST(Zynus, SaveWithoutZynusCalibrationIsRefused)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    // Type and raw data are in place; only the calibration is lacking, so that alone has to stop
    // the save.
    thermo->m_typeId = 26;
    thermo->m_width = 2;
    thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("n.ziv").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    EXPECT_FALSE(Zynus().Save(thermo, file, nullptr));
    EXPECT_FALSE(Zynus().GetLastError().IsEmpty());
}

TEST(Zynus, DamagedFilesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> good = ZivFile(ZivSpec());
    SaveFuzzSeed(kCorpus, "small", good);
    ExpectTruncationsRefused(Zynus(), good, dir.File("cut.ziv"));
    ExpectForeignFileRefused(Zynus(), std::vector<uint8_t>(500, 0x5A), dir.File("other.ziv"));

    struct Case
    {
        const char* name;
        ZivSpec spec;
    };
    std::vector<Case> cases(5);
    cases[0] = {"version 1", ZivSpec()};
    cases[0].spec.version = 1;
    cases[1] = {"header length 100", ZivSpec()};
    cases[1].spec.headerLength = 100;
    cases[2] = {"odd width without its padded stride", ZivSpec()};
    // Width 5 with stride 5 leaves the rows without the padding value an odd width calls for.
    cases[2].spec.stride = 5;
    cases[3] = {"two calibration points", ZivSpec()};
    cases[3].spec.points = {{0, 100}, {10, 200}};
    cases[4] = {"huge image in a small file", ZivSpec()};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        std::vector<uint8_t> bytes = ZivFile(cases[i].spec);
        if (i == 4)
        {
            // Width, height and stride become 65535, a frame of 8,589,672,450 bytes. That is more
            // than 32 bits hold, so a size worked out in 32 bits would wrap to a smaller one.
            StoreU16(bytes.data() + 54, 65535, false);
            StoreU16(bytes.data() + 56, 65535, false);
            StoreU16(bytes.data() + 58, 65535, false);
        }
        SaveFuzzSeed(kCorpus, "bad_" + std::to_string(i), bytes);
        // Recognition is asked only about the wrong version; for the other cases the test relies
        // on the load's refusal.
        if (i == 0)
        {
            EXPECT_EQ(Recognise(dir.File("bad.ziv"), bytes), kNoCamera);
        }
        EXPECT_FALSE(LoadBytes(dir.File("bad.ziv"), bytes)) << cases[i].name;
        EXPECT_FALSE(Zynus().GetLastError().IsEmpty()) << cases[i].name;
    }
}

} // namespace
} // namespace quarnet::test
