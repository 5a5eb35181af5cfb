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
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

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

// A file that counts the reads made through it.
class CountingFile : public CFile
{
public:
    UINT Read(void* buffer, UINT count) override
    {
        ++reads;
        return CFile::Read(buffer, count);
    }
    size_t reads = 0;
};

TEST(FlirFff, MarkerWalkReadsThroughABuffer)
{
    // 100000 empty comment segments ahead of the Exif and FLIR segments: recognising and loading
    // the picture takes a few reads per 64 KiB of markers, not one or more per marker.
    TempDir dir;
    const std::vector<uint8_t> jpeg = WrapFffInJpeg(BuildFff(Small()), 1000, ExifGpsSegment(-33.5, 151.25));
    constexpr size_t kMarkers = 100000;
    std::vector<uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
    for (size_t i = 0; i < kMarkers; ++i)
        padded.insert(padded.end(), {0xFF, 0xFE, 0x00, 0x02});
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    const std::string path = dir.File("markers.jpg");
    WriteBytes(path, padded);

    CountingFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_NE(FlirFFF().IsThermoPicture(file, 0), 0);
    file.SeekToBegin();
    auto thermo = CThermo::Create();
    ASSERT_TRUE(FlirFFF().Load(thermo, file, CKaloType::lfPixels)) << FlirFFF().GetLastError().GetString();
    EXPECT_LT(file.reads, kMarkers / 100);
    EXPECT_EQ(Pixels(*thermo), Pixels(*Load(dir, BuildFff(Small())).thermo));
    ASSERT_TRUE(thermo->m_gps) << "the Exif segment behind the markers is found";
    EXPECT_NEAR(thermo->m_gps->m_latitude, -33.5, 1e-4);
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

TEST(FlirFff, SaveFromTemperaturesWritesTheirRawValues)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.width = 3;
    spec.height = 2;
    spec.pixels = Ramp(6, 15000, 10);
    Loaded loaded = Load(dir, BuildFff(spec));
    ASSERT_TRUE(loaded.ok);
    const CThermo& thermo = *loaded.thermo;
    const int stride = thermo.RawDataWidth();
    ASSERT_EQ(stride, 4);

    // Temperatures that are exactly those of other raw values: saving them must write those
    // values, not the thermogram's own pixels.
    std::vector<WORD> target(static_cast<size_t>(stride) * 2, 0);
    std::vector<uint16_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            target[y * stride + x] = static_cast<WORD>(thermo.m_raw[y * stride + x] + 100 + 37 * (y * 3 + x));
            expected.push_back(target[y * stride + x]);
        }
    std::vector<double> temperatures(6);
    const RECT all{0, 0, 3, 2};
    FlirFFF().RawBufferToTemperature(loaded.thermo, target.data(), stride, temperatures.data(), 3, &all);
    const std::vector<uint16_t> before = Pixels(thermo);

    const std::string path = dir.File("from_temperatures.fff");
    ASSERT_TRUE(FlirFFF().Save(loaded.thermo, CString(path.c_str()), temperatures.data()))
        << FlirFFF().GetLastError().GetString();
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 544u + 16);
    for (int y = 0; y < 2; ++y)
    {
        const size_t pad = 544 + (static_cast<size_t>(y) * stride + 3) * 2;
        EXPECT_EQ(bytes[pad], 0) << "row " << y << " is padded with zero";
        EXPECT_EQ(bytes[pad + 1], 0) << "row " << y << " is padded with zero";
    }
    Loaded again = Load(dir, bytes, "from_temperatures.fff");
    ASSERT_TRUE(again.ok) << FlirFFF().GetLastError().GetString();
    EXPECT_EQ(Pixels(*again.thermo), expected);
    EXPECT_EQ(Pixels(thermo), before) << "saving leaves the thermogram's own pixels alone";
}

// Copies of one super frame share its frames and convert with their own parameters: two copies
// with different emissivities, converting on two threads at once, each get the temperatures they
// get alone, and the shared frames are never written.
TEST(FlirFff, SuperFrameCopiesConvertWithTheirOwnEmissivityOnTwoThreadsAtOnce)
{
    TempDir dir;
    FffSpec low = Small(), high = Small();
    low.rangeMinK = 253.15f, low.rangeMaxK = 323.15f;
    high.rangeMinK = 303.15f, high.rangeMaxK = 423.15f;
    high.pixels = Ramp(12, 16000, 150);
    Loaded f1 = Load(dir, BuildFff(low), "low.fff");
    Loaded f2 = Load(dir, BuildFff(high), "high.fff");
    ASSERT_TRUE(f1.ok && f2.ok);
    auto super = CThermo::Create();
    super->m_typeId = kTypeSuperFrame;
    super->m_cameraId = f1.thermo->m_cameraId;
    super->m_width = f1.thermo->m_width;
    super->m_height = f1.thermo->m_height;
    super->m_userData = new CSuperFrameUserData({f1.thermo, f2.thermo});
    const double frameEmissivity = f1.thermo->m_emissivity;

    const RECT all{0, 0, super->m_width, super->m_height};
    auto convert = [&](const CThermo* t)
    {
        std::vector<double> out(static_cast<size_t>(t->m_width) * t->m_height);
        GetKaloTypeSuperFrame().RawToTemperature(t, out.data(), t->m_width, &all);
        return out;
    };
    const double emissivities[2] = {0.9, 0.5};
    CRefcountPtr<CThermo> copies[2];
    std::vector<double> alone[2];
    for (int i = 0; i < 2; ++i)
    {
        copies[i] = CThermo::Create();
        copies[i]->Assign(super);
        copies[i]->m_emissivity = emissivities[i];
        alone[i] = convert(copies[i]);
    }
    ASSERT_NE(alone[0], alone[1]) << "the emissivity changes the temperatures";

    std::latch start(2);
    int mismatches[2] = {0, 0};
    auto run = [&](int i)
    {
        start.arrive_and_wait();
        for (int round = 0; round < 200; ++round)
            if (convert(copies[i]) != alone[i])
                ++mismatches[i];
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    EXPECT_EQ(f1.thermo->m_emissivity, frameEmissivity) << "the shared frames are never written";
    EXPECT_EQ(f2.thermo->m_emissivity, frameEmissivity);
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
    // A camera range under 10 degrees counts as estimated and is rebuilt around the image: lo and
    // hi take the wider of the automatic range and the current range at each end, and the camera
    // range becomes [2lo - hi, 2hi - lo] (an automatic range of 290..310 K around a current range
    // of 295..305 K gives 270..330 K).
    TempDir dir;
    const struct
    {
        const char* name;
        int32_t centre, span;
        bool currentInside; // the current range lies inside the automatic one
    } cases[] = {
        {"current inside the automatic range", 15550, 500, true},
        {"current beyond the automatic range at the top", 15800, 1000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FffSpec spec = Small();
        spec.rangeMinK = 300;
        spec.rangeMaxK = 305;
        spec.centre = c.centre;
        spec.span = c.span;
        Loaded loaded = Load(dir, BuildFff(spec));
        ASSERT_TRUE(loaded.ok);
        CThermo& t = *loaded.thermo;
        double autoLo = 0, autoHi = 0;
        ASSERT_TRUE(t.CalculateAutoRange(autoLo, autoHi));
        if (c.currentInside)
        {
            ASSERT_LT(autoLo, t.m_currentMin);
            ASSERT_GT(autoHi, t.m_currentMax);
        }
        else
            ASSERT_GT(t.m_currentMax, autoHi);
        const double lo = std::min(autoLo, t.m_currentMin), hi = std::max(autoHi, t.m_currentMax);
        EXPECT_NEAR(t.m_fullMin, 2 * lo - hi, 1e-9);
        EXPECT_NEAR(t.m_fullMax, 2 * hi - lo, 1e-9);
    }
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

TEST(FlirFff, HeaderWordAt32IsNoVersion)
{
    // Cameras and their recording software write 0, 2, 3, 7 and other small numbers there.
    TempDir dir;
    for (uint32_t value : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 100u})
    {
        FffSpec spec = Small();
        spec.headerAt32 = value;
        for (bool big : {false, true})
        {
            spec.bigEndianHeader = big;
            Loaded loaded = Load(dir, BuildFff(spec));
            ASSERT_TRUE(loaded.ok) << value << big << FlirFFF().GetLastError().GetString();
            EXPECT_EQ(Pixels(*loaded.thermo), spec.pixels) << value << big;
        }
    }
    FffSpec zero = Small();
    zero.headerAt32 = 0;
    SaveFuzzSeed(kCorpus, "header_word_32_zero", BuildFff(zero));

    // The magic still decides.
    std::vector<uint8_t> bytes = BuildFff(Small());
    bytes[2] = 'X';
    EXPECT_FALSE(Load(dir, bytes).ok);
}

TEST(FlirFff, SavedHeaderCarriesTheCameraVersionNumber)
{
    TempDir dir;
    // A template whose word at 20 is 0, and a save without any template (source gone).
    std::vector<uint8_t> source = BuildFff(Small());
    std::fill(source.begin() + 20, source.begin() + 24, 0);
    Loaded loaded = Load(dir, source, "zero.fff");
    ASSERT_TRUE(loaded.ok);
    for (bool withTemplate : {true, false})
    {
        if (!withTemplate)
            std::filesystem::remove(dir.File("zero.fff"));
        const std::string path = dir.File("saved.fff");
        ASSERT_TRUE(FlirFFF().Save(loaded.thermo, CString(path.c_str()), nullptr))
            << FlirFFF().GetLastError().GetString();
        const std::vector<uint8_t> bytes = ReadAll(path);
        ASSERT_GE(bytes.size(), 64u);
        // Big-endian, as the whole header.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24), (std::vector<uint8_t>{0, 0, 0, 100}))
            << withTemplate;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 36), (std::vector<uint8_t>{0, 0, 0, 4}))
            << withTemplate;
    }
}

TEST(FlirFff, IrWindowIsCorrectedAsTheCameraDoes)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.pixels = Ramp(12, 15000, 1000);
    spec.emissivity = 0.9f;
    spec.reflectedK = 293.15f;
    spec.windowK = 303.15f;
    spec.windowTransmission = 0.8f;
    const std::vector<uint8_t> bytes = BuildFff(spec);
    SaveFuzzSeed(kCorpus, "ir_window", bytes);
    Loaded loaded = Load(dir, bytes);
    ASSERT_TRUE(loaded.ok) << FlirFFF().GetLastError().GetString();
    const CThermo& t = *loaded.thermo;
    EXPECT_NEAR(t.m_extOptTransmission, 0.8f, 1e-12);
    EXPECT_NEAR(t.m_extOptTemperature, 303.15f - 273.15, 1e-4);
    EXPECT_TRUE(t.m_presence & CThermo::pfExtOptTemperature);
    EXPECT_TRUE(t.m_presence & CThermo::pfExtOptTransmission);

    // The camera's object signal at distance 0: the measured signal less the window's own
    // radiation, divided by the window's transmission, then less the reflected part.
    const double R = 14000, B = 1400, F = 1;
    auto blackbody = [&](double kelvin) { return R / (std::exp(B / kelvin) - F); };
    auto camera = [&](double raw)
    {
        const double eps = static_cast<double>(0.9f), irt = static_cast<double>(0.8f);
        const double signal = (raw - 7000) * static_cast<double>(0.01f);
        const double object = signal / eps / irt - (1 - irt) / (eps * irt) * blackbody(static_cast<double>(303.15f)) -
                              (1 - eps) / eps * blackbody(static_cast<double>(293.15f));
        return B / std::log(R / object + F) - 273.15;
    };
    double out[12];
    const RECT all{0, 0, 4, 3};
    FlirFFF().RawToTemperature(loaded.thermo, out, 4, &all);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(out[i], camera(spec.pixels[i]), 1e-6) << spec.pixels[i];
        EXPECT_NEAR(loaded.thermo->I2T(spec.pixels[i]), camera(spec.pixels[i]), 1e-6) << spec.pixels[i];
    }

    // Written back: the saved file converts the same.
    const std::string path = dir.File("saved.fff");
    ASSERT_TRUE(FlirFFF().Save(loaded.thermo, CString(path.c_str()), nullptr)) << FlirFFF().GetLastError().GetString();
    Loaded again = Load(dir, ReadAll(path), "again.fff");
    ASSERT_TRUE(again.ok);
    EXPECT_NEAR(again.thermo->m_extOptTransmission, 0.8f, 1e-12);
    EXPECT_NEAR(again.thermo->m_extOptTemperature, t.m_extOptTemperature, 1e-4);
    EXPECT_NEAR(again.thermo->I2T(25000), camera(25000), 1e-6);

    // A transmission of 1, 0 or above 1 is no window: the same file converts as without one.
    FffSpec plain = spec;
    plain.windowTransmission = 1;
    Loaded none = Load(dir, BuildFff(plain));
    ASSERT_TRUE(none.ok);
    EXPECT_FALSE(none.thermo->m_presence & (CThermo::pfExtOptTemperature | CThermo::pfExtOptTransmission));
    for (float stored : {0.0f, 1.5f, -0.5f})
    {
        FffSpec odd = spec;
        odd.windowTransmission = stored;
        Loaded other = Load(dir, BuildFff(odd));
        ASSERT_TRUE(other.ok);
        EXPECT_FALSE(other.thermo->m_presence & CThermo::pfExtOptTransmission) << stored;
        EXPECT_DOUBLE_EQ(other.thermo->I2T(25000), none.thermo->I2T(25000)) << stored;
    }
    EXPECT_GT(std::fabs(none.thermo->I2T(25000) - camera(25000)), 1.0);
    // Saved without a window, the file reads back without one.
    const std::string plainPath = dir.File("plain_saved.fff");
    ASSERT_TRUE(FlirFFF().Save(none.thermo, CString(plainPath.c_str()), nullptr));
    Loaded plainAgain = Load(dir, ReadAll(plainPath), "plain_again.fff");
    ASSERT_TRUE(plainAgain.ok);
    EXPECT_FALSE(plainAgain.thermo->m_presence & CThermo::pfExtOptTransmission);
    EXPECT_DOUBLE_EQ(plainAgain.thermo->I2T(25000), none.thermo->I2T(25000));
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
        {64 + 16, 0xFFFFFFFF},      // absurd raw record length (pixels still read from the header's size)
    };
    for (const auto& e : edits)
    {
        std::vector<uint8_t> bad = bytes;
        put32(bad, e.at, e.value);
        Loaded loaded = Load(dir, bad);
        if (e.at == 64 + 16)
        {
            // The length of a raw record is not needed: the pixels come from the header's size,
            // so the file loads with the pixels of the intact one.
            ASSERT_TRUE(loaded.ok) << FlirFFF().GetLastError().GetString();
            const Loaded intact = Load(dir, bytes, "intact.fff");
            ASSERT_TRUE(intact.ok);
            EXPECT_EQ(loaded.thermo->m_width, intact.thermo->m_width);
            EXPECT_EQ(loaded.thermo->m_height, intact.thermo->m_height);
            EXPECT_EQ(Pixels(*loaded.thermo), Pixels(*intact.thermo));
            continue;
        }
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
