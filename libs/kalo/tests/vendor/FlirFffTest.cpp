// FLIR FFF data: the container (plain and inside JPEG APP1 segments, both byte orders, plain and
// PNG pixels, crop and line doubling), the image type's field mapping and its save.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/GPSFrame.h"
#include "basalt/OleDate.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/flir_fff";

std::vector<uint16_t> Ramp(size_t count, uint16_t first, uint16_t step)
{
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<uint16_t>(first + step * i);
    return values;
}

FffSpec Small()
{
    FffSpec spec;
    spec.pixels = Ramp(12, 15000, 100);
    return spec;
}

struct Loaded
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    BOOL ok = FALSE;
};

Loaded Load(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& name = "image.fff",
            unsigned flags = CKaloType::lfPixels)
{
    Loaded result;
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    FlirFFF().SetLastError(CString());
    result.ok = LoadWith(FlirFFF(), result.thermo, path, flags);
    return result;
}

std::vector<uint16_t> Pixels(const CThermo& thermo)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < thermo.m_height; ++y)
        for (int x = 0; x < thermo.m_width; ++x)
            out.push_back(thermo.m_raw[static_cast<size_t>(y) * thermo.RawDataWidth() + x]);
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FlirFff, TemperatureFollowsThePlanckFormulaOfTheStoredConstants)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = BuildFff(Small());
    SaveFuzzSeed(kCorpus, "plain_4x3", bytes);
    const std::string path = dir.File("small.fff");
    WriteBytes(path, bytes);

    auto thermo = CThermo::Create();
    CString error;
    ASSERT_TRUE(CKalo::Load(thermo, path.c_str(), CKalo::lfPixels, &error, nullptr)) << error.GetString();
    EXPECT_EQ(thermo->m_typeId, 21);
    EXPECT_EQ(thermo->m_cameraId, 32);
    ASSERT_EQ(thermo->m_width, 4);
    ASSERT_EQ(thermo->m_height, 3);
    EXPECT_EQ(thermo->m_A[1], -7000.0f);
    EXPECT_EQ(thermo->m_A[2], 0.01f);

    const uint16_t raw = thermo->m_raw[2 * thermo->RawDataWidth() + 1];
    ASSERT_EQ(raw, 15900);
    const double signal = (raw + static_cast<double>(-7000.0f)) * static_cast<double>(0.01f);
    const double kelvin = static_cast<double>(1400.0f) / std::log(static_cast<double>(14000.0f) / signal + 1.0);
    EXPECT_NEAR(thermo->I2T(raw), kelvin - 273.15, 1e-9);

    double out[12];
    const RECT all{0, 0, 4, 3};
    FlirFFF().RawToTemperature(thermo, out, 4, &all);
    EXPECT_NEAR(out[2 * 4 + 1], kelvin - 273.15, 1e-9);
}

TEST(FlirFff, DataInsideJpegSegmentsReadsLikeThePlainFile)
{
    TempDir dir;
    FffSpec spec;
    // 20 x 21 pixels put the camera record exactly at the end of the first segment's payload.
    spec.width = 20;
    spec.height = 21;
    spec.pixels = Ramp(420, 9000, 13);
    const std::vector<uint8_t> plain = BuildFff(spec);
    const std::vector<uint8_t> jpeg = WrapFffInJpeg(plain, 1000);
    SaveFuzzSeed(kCorpus, "jpeg_segments", jpeg);

    Loaded a = Load(dir, plain);
    Loaded b = Load(dir, jpeg, "image.jpg");
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok) << FlirFFF().GetLastError().GetString();
    EXPECT_EQ(Pixels(*b.thermo), Pixels(*a.thermo));
    EXPECT_EQ(b.thermo->m_emissivity, a.thermo->m_emissivity);
    EXPECT_STREQ(b.thermo->m_serial, "22501234");
    EXPECT_EQ(b.thermo->I2T(9500), a.thermo->I2T(9500));

    // The 4 x 3 image split across exactly two segments.
    const std::vector<uint8_t> small = BuildFff(Small());
    const std::vector<uint8_t> twoSegments = WrapFffInJpeg(small, 1000);
    ASSERT_EQ(small.size() / 1000 + 1, 2u);
    Loaded c = Load(dir, small);
    Loaded d = Load(dir, twoSegments, "small.jpg");
    ASSERT_TRUE(d.ok) << FlirFFF().GetLastError().GetString();
    EXPECT_EQ(Pixels(*d.thermo), Pixels(*c.thermo));
    EXPECT_EQ(d.thermo->I2T(15900), c.thermo->I2T(15900));

    // A JPEG without FLIR segments, or whose segments are too short, holds no FFF data.
    EXPECT_FALSE(Load(dir, JpegOfColour(8, 8, 1, 2, 3), "photo.jpg").ok);
    std::vector<uint8_t> shortSegments = jpeg;
    shortSegments[4] = 0x03, shortSegments[5] = 0xE0; // first FLIR segment length 992
    EXPECT_FALSE(Load(dir, shortSegments, "short.jpg").ok);
}

TEST(FlirFff, PngCodedAndBigEndianRecordsReadTheSamePixels)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.pixels = Ramp(12, 0x1234, 0x0101);
    const std::vector<uint16_t> expected = spec.pixels;
    for (const auto& [subtype, big, header] : std::vector<std::tuple<int, bool, bool>>{
             {2, false, false}, {3, false, false}, {2, true, false}, {3, true, true}, {2, false, true}})
    {
        FffSpec variant = spec;
        variant.rawSubtype = subtype;
        variant.bigEndianData = big;
        variant.bigEndianHeader = header;
        const std::vector<uint8_t> bytes = BuildFff(variant);
        if (subtype == 3)
            SaveFuzzSeed(kCorpus, big ? "png_big_endian" : "png_low_byte_first", bytes);
        Loaded loaded = Load(dir, bytes);
        ASSERT_TRUE(loaded.ok) << subtype << big << header << FlirFFF().GetLastError().GetString();
        EXPECT_EQ(Pixels(*loaded.thermo), expected) << subtype << big << header;
        EXPECT_EQ(loaded.thermo->m_A[1], -7000.0f) << "camera fields swapped as listed";
        EXPECT_EQ(loaded.thermo->m_B[0], 14000.0f);
        EXPECT_STREQ(loaded.thermo->m_serial, "22501234");
    }
}

TEST(FlirFff, CropTwiceTheStoredSizeIsLineDoubled)
{
    TempDir dir;
    FffSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.pixels = Ramp(160 * 120, 100, 3);
    spec.crop = true;
    spec.x1 = 319;
    spec.y1 = 239;
    spec.alwaysCrop = 1;
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok) << FlirFFF().GetLastError().GetString();
    ASSERT_EQ(loaded.thermo->m_width, 320);
    ASSERT_EQ(loaded.thermo->m_height, 240);
    const WORD* p = loaded.thermo->m_raw;
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 160; ++c)
            ASSERT_EQ(p[(2 * r + 1) * 320 + 2 * c + 1], spec.pixels[r * 160 + c]) << r << "," << c;
    EXPECT_EQ(p[1 * 320 + 0], p[1 * 320 + 1]);
    EXPECT_EQ(p[1 * 320 + 2], (p[1 * 320 + 1] + p[1 * 320 + 3]) / 2);
    EXPECT_EQ(p[0 * 320 + 5], p[1 * 320 + 5]);
    EXPECT_EQ(p[2 * 320 + 7], (p[1 * 320 + 7] + p[3 * 320 + 7]) / 2);
}

TEST(FlirFff, CropRulesAndInvalidPixelRecords)
{
    TempDir dir;
    FffSpec base;
    base.width = 8;
    base.height = 4;
    base.pixels = Ramp(32, 500, 1);
    auto with = [&](uint16_t x0, uint16_t x1, uint16_t y0, uint16_t y1, uint16_t always)
    {
        FffSpec s = base;
        s.crop = true;
        s.x0 = x0, s.x1 = x1, s.y0 = y0, s.y1 = y1, s.alwaysCrop = always;
        return s;
    };
    // A crop inside the stored image, with an odd width: rows of 4 values.
    Loaded inner = Load(dir, BuildFff(with(2, 4, 1, 2, 0)));
    ASSERT_TRUE(inner.ok);
    EXPECT_EQ(Pixels(*inner.thermo), (std::vector<uint16_t>{510, 511, 512, 518, 519, 520}));
    EXPECT_EQ(inner.thermo->RawDataWidth(), 4);
    // x1 beyond the stored width falls back to the full size unless the crop is forced.
    Loaded fallback = Load(dir, BuildFff(with(0, 20, 0, 3, 0)));
    ASSERT_TRUE(fallback.ok);
    EXPECT_EQ(fallback.thermo->m_width, 8);
    // Taller than stored but not twice as wide: doubled into a grid wide enough, then cropped.
    Loaded tall = Load(dir, BuildFff(with(0, 7, 0, 7, 1)));
    ASSERT_TRUE(tall.ok) << FlirFFF().GetLastError().GetString();
    EXPECT_EQ(tall.thermo->m_height, 8);
    EXPECT_EQ(tall.thermo->m_raw[1 * 8 + 1], 500);

    const std::vector<FffSpec> refused = {
        with(6, 13, 0, 3, 1), // forced crop whose origin lies too far right
        with(0, 7, 3, 5, 1),  // forced crop running below the stored rows
        with(5, 2, 0, 3, 1),  // empty rectangle
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        Loaded bad = Load(dir, BuildFff(refused[i]));
        EXPECT_FALSE(bad.ok) << i;
        EXPECT_FALSE(FlirFFF().GetLastError().IsEmpty()) << i;
    }
    FffSpec jpegRaw = base;
    jpegRaw.rawSubtype = 5;
    EXPECT_FALSE(Load(dir, BuildFff(jpegRaw)).ok);
    FffSpec shortCamera = base;
    shortCamera.cameraRecordLength = 1147;
    EXPECT_FALSE(Load(dir, BuildFff(shortCamera)).ok);
}

TEST(FlirFff, BatteryOfEveryFormat)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = BuildFff(Small());
    ExpectForeignFileRefused(FlirFFF(), LinearImage(4, 3, std::vector<uint16_t>(12, 5)), dir.File("other.fff"));
    ExpectTruncationsRefused(FlirFFF(), bytes, dir.File("cut.fff"));
    const std::vector<uint8_t> jpeg = WrapFffInJpeg(BuildFff(Small()), 1000);
    ExpectTruncationsRefused(FlirFFF(), jpeg, dir.File("cut.jpg"));

    Loaded loaded = Load(dir, bytes);
    ASSERT_TRUE(loaded.ok);
    ExpectSaveLoadSame(FlirFFF(), *loaded.thermo, dir.File("again.fff"), 1e-9);
}

TEST(FlirFff, SaveWritesTheFixedLayoutAndKeepsTheOffset)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.width = 3;
    spec.height = 2;
    spec.pixels = Ramp(6, 15000, 10);
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.thermo->RawDataWidth(), 4);

    const std::string path = dir.File("saved.fff");
    ASSERT_TRUE(FlirFFF().Save(loaded.thermo, CString(path.c_str()), nullptr)) << FlirFFF().GetLastError().GetString();
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 512u + 32 + 4 * 2 * 2 + 1148 + 24);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("FFF\0", 4));
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 10), std::string("IRIMG\0", 6));
    EXPECT_EQ(bytes[28 + 3], 13); // the count, big-endian
    EXPECT_EQ(bytes[512 + 2], 4); // stored width: the even row stride
    EXPECT_EQ(bytes[544 + 3 * 2], 0);
    EXPECT_EQ(bytes[544 + 3 * 2 + 1], 0); // the padding value of the first row

    Loaded again = Load(dir, bytes, "saved.fff");
    ASSERT_TRUE(again.ok) << FlirFFF().GetLastError().GetString();
    EXPECT_EQ(again.thermo->m_A[1], -7000.0f);
    EXPECT_EQ(again.thermo->m_width, 3);
    EXPECT_EQ(Pixels(*again.thermo), Pixels(*loaded.thermo));
    EXPECT_STREQ(again.thermo->m_serial, loaded.thermo->m_serial);
    EXPECT_NEAR(again.thermo->m_dateTime, loaded.thermo->m_dateTime, 1e-9);
}

TEST(FlirFff, SaveNeedsFlirCameraData)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    const std::string path = dir.File("none.fff");
    EXPECT_FALSE(FlirFFF().Save(thermo, CString(path.c_str()), nullptr));
    EXPECT_NE(FlirFFF().GetLastError().Find("FLIR"), -1) << FlirFFF().GetLastError().GetString();
    EXPECT_FALSE(FlirAFF().Save(thermo, CString(path.c_str()), nullptr));
    EXPECT_NE(FlirAFF().GetLastError().Find("FLIR"), -1);
    std::ifstream probe(path);
    EXPECT_FALSE(probe.good()) << "a failed save leaves no file";
}

TEST(FlirFff, FieldMappingOfTheCameraRecord)
{
    TempDir dir;
    const struct
    {
        float stored;
        double expected;
    } transmissions[] = {{0.005f, 1.0}, {1.2f, 1.0}, {0.5f, 0.5f}, {0.01f, 0.01f}};
    for (const auto& t : transmissions)
    {
        FffSpec spec = Small();
        spec.transmission = t.stored;
        Loaded loaded = Load(dir, BuildFff(spec));
        ASSERT_TRUE(loaded.ok);
        EXPECT_DOUBLE_EQ(loaded.thermo->m_transmission, t.expected) << t.stored;
    }

    FffSpec spec = Small();
    spec.time = 1400000000;
    spec.milliseconds = 500;
    spec.timeZoneMinutes = 60;
    spec.reflectedK = 300;
    spec.centre = 16000;
    spec.span = 1001;
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok);
    double expected = 0;
    Time64ToOleDate(&expected, 1400000000, 1);
    AddToOleDate(&expected, -60, 0, 500);
    EXPECT_NEAR(loaded.thermo->m_dateTime, expected, 1e-9);
    EXPECT_NEAR(loaded.thermo->m_ambient, 300 - 273.15, 1e-4);
    EXPECT_NEAR(loaded.thermo->m_displayMin, (15500 - 7000) * static_cast<double>(0.01f), 1e-9);
    EXPECT_NEAR(loaded.thermo->m_displayMax, (16500 - 7000) * static_cast<double>(0.01f), 1e-9);
    EXPECT_EQ(loaded.thermo->m_rawMin, 15000);
    EXPECT_EQ(loaded.thermo->m_rawMax, 16100);

    spec.time = 0xFFFFFF00; // negative as a signed number: day 0, then the corrections
    Loaded early = Load(dir, BuildFff(spec));
    ASSERT_TRUE(early.ok);
    double zero = 0;
    AddToOleDate(&zero, -60, 0, 500);
    EXPECT_NEAR(early.thermo->m_dateTime, zero, 1e-9);
}

TEST(FlirFff, NarrowCameraRangeIsWidenedAroundTheImage)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.rangeMinK = 300;
    spec.rangeMaxK = 305;
    spec.centre = 15550;
    spec.span = 1000;
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok);
    const CThermo& t = *loaded.thermo;
    EXPECT_GT(t.m_fullMax - t.m_fullMin, 10);
    EXPECT_LT(t.m_fullMin, t.m_currentMin);
    EXPECT_GT(t.m_fullMax, t.m_currentMax);
    // Symmetric around the image: [2lo - hi, 2hi - lo] has the image's range in its middle third.
    const double third = (t.m_fullMax - t.m_fullMin) / 3;
    EXPECT_LE(t.m_fullMin + third, t.m_currentMin + 1e-9);
    EXPECT_GE(t.m_fullMax - third, t.m_currentMax - 1e-9);
}

TEST(FlirFff, ParameterListOverridesAndIsDiscardedWhenItsLengthIsWrong)
{
    TempDir dir;
    auto item = [](uint32_t quantity, uint16_t unit, double value)
    {
        std::array<uint8_t, 100> bytes{};
        bytes[18] = static_cast<uint8_t>(unit);
        bytes[20] = static_cast<uint8_t>(quantity);
        std::memcpy(&bytes[88], &value, 8);
        return bytes;
    };
    FffSpec spec = Small();
    spec.parameterRecord = true;
    spec.parameters = {item(8, 13, 280.0), item(7, 13, 270.0), item(0, 27, 40.0), item(8, 13, 290.0)};
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok);
    EXPECT_NEAR(loaded.thermo->m_atmosphere, 290 - 273.15, 1e-9) << "the last item counts";
    EXPECT_NEAR(loaded.thermo->m_dewPoint, 270 - 273.15, 1e-9);
    EXPECT_TRUE(loaded.thermo->m_presence & CThermo::pfDewPoint);
    EXPECT_NEAR(loaded.thermo->m_humidity, 0.4, 1e-12);

    spec.parameters = {item(8, 13, 280.0), item(7, 13, 270.0)};
    spec.parameterExtraBytes = 1;
    Loaded discarded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(discarded.ok);
    EXPECT_NEAR(discarded.thermo->m_atmosphere, 293.15f - 273.15, 1e-4);
    EXPECT_FALSE(discarded.thermo->m_presence & CThermo::pfDewPoint);
}

TEST(FlirFff, HostileDirectoriesAreRefused)
{
    TempDir dir;
    std::vector<uint8_t> bytes = BuildFff(Small());
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const struct
    {
        size_t at;
        uint32_t value;
    } edits[] = {
        {64 + 12, 0x7FFFFFF0},      // raw record past the end
        {64 + 32 + 12, 0xFFFFFFF0}, // camera record past the end
        {24, 0x00FFFFFF},           // directory past the end in both orders
        {32, 6},                    // version 6
        {32, 1},                    // version 1
        {64 + 16, 0xFFFFFFFF},      // absurd raw record length (pixels still read from the header's size)
    };
    for (const auto& e : edits)
    {
        std::vector<uint8_t> bad = bytes;
        put32(bad, e.at, e.value);
        Loaded loaded = Load(dir, bad);
        if (e.at == 64 + 16)
            continue; // the length of a raw record is not needed: only that nothing breaks
        EXPECT_FALSE(loaded.ok) << e.at;
        EXPECT_FALSE(FlirFFF().GetLastError().IsEmpty()) << e.at;
    }
    // Absurd stored sizes are refused before any memory is taken.
    std::vector<uint8_t> huge = bytes;
    huge[128 + 2] = huge[128 + 3] = 0xFF;
    huge[128 + 4] = huge[128 + 5] = 0xFF;
    huge[128 + 12] = huge[128 + 13] = 0xFF;
    huge[128 + 16] = huge[128 + 17] = 0xFF;
    EXPECT_FALSE(Load(dir, huge).ok);
}

TEST(FlirFff, ImageKeptInADocumentStreamLoadsWithItsPosition)
{
    TempDir dir;
    const std::string path = dir.File("scene.fff");
    WriteBytes(path, BuildFff(Small()));
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(FlirFFF(), thermo, path)) << FlirFFF().GetLastError().GetString();
    delete thermo->m_gps;
    thermo->m_gps = new CGPSFrame(-33.5, 151.25);
    thermo->m_gps->m_time = "10:11:12";

    // The document keeps the file's bytes and, beside them, the position.
    const std::string document = dir.File("scene.zvk");
    {
        COStreamBinary out(document.c_str());
        out.BeginRecordOut(kStreamDocumentTag);
        out.BeginCompositeOut();
        out.BeginRecordOut(FlirFFF().GetName().GetString());
        out.BeginCompositeOut();
        out.BeginRecordOut("image");
        ASSERT_TRUE(FlirFFF().Save(thermo, &out, nullptr)) << FlirFFF().GetLastError().GetString();
        out.EndCompositeOut();
        out.EndCompositeOut();
    }
    std::ifstream in(document, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    SaveFuzzSeed("libs/kalo/fuzz/corpus/document_image", "fff_with_position", bytes);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/gps_extra", "fff_with_position", bytes);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/preload_image", "fff_document", bytes);

    auto back = CThermo::Create();
    CString error;
    ASSERT_TRUE(LoadStreamDocument(CString(document.c_str()), back, CKaloType::lfPixels, &error)) << error.GetString();
    EXPECT_EQ(back->m_typeId, FlirFFF().GetId());
    ASSERT_EQ(back->m_width, thermo->m_width);
    ASSERT_EQ(back->m_height, thermo->m_height);
    EXPECT_EQ(std::vector<WORD>(back->m_raw, back->m_raw + 12), std::vector<WORD>(thermo->m_raw, thermo->m_raw + 12));
    ASSERT_NE(back->m_gps, nullptr);
    EXPECT_DOUBLE_EQ(back->m_gps->m_latitude, -33.5);
    EXPECT_DOUBLE_EQ(back->m_gps->m_longitude, 151.25);
    EXPECT_EQ(back->m_gps->m_time, "10:11:12");
}

} // namespace
} // namespace quarnet::test
