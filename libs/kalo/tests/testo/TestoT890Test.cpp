// T890 images: the linear raw scale over the widened image range, the capture and edited
// parameters, recomputed temperatures without the radiometry library, photo alignment from the
// fusion block, saving, the table cache and the shared battery.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/TestoLibraries.h"
#include "kalo/formats/other/TestoUserData.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/testo/TestoFixtures.h"
#include "kalo/tests/testo/TestoTestEnvironment.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

// Names the corpus folder handed to SaveFuzzSeed with the images built in several tests below.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/testo_t890";

// The outcome sits beside the image, so a refused load can be examined as well as a good one; the
// image object exists before loading starts.
struct Loaded
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    BOOL ok = FALSE;
};

Loaded Load(const std::string& path, unsigned flags = CKaloType::lfPixels)
{
    Loaded loaded;
    loaded.ok = LoadWith(T890(), loaded.thermo, path, flags);
    return loaded;
}

Loaded Load(const std::vector<uint8_t>& bytes, unsigned flags = CKaloType::lfPixels)
{
    // The directory lives just for this call, so tests that need the file again, such as the save
    // test, keep a TempDir of their own and use the path overload.
    TempDir dir;
    WriteBytes(dir.File("t.bmt"), bytes);
    return Load(dir.File("t.bmt"), flags);
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, without skipping whitespace as formatted
    // input would; the empty braces are the end-of-stream iterator.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Asks for the photo alignment straight from an open file, with no image loaded first. The checks
// are EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
CKaloVisualLayerInfo Placement(const std::vector<uint8_t>& bytes)
{
    TempDir dir;
    WriteBytes(dir.File("f.bmt"), bytes);
    CFile file;
    EXPECT_TRUE(file.Open(dir.File("f.bmt").c_str(), CFile::modeRead | CFile::typeBinary));
    CKaloVisualLayerInfo info;
    EXPECT_TRUE(T890().GetVisualLayerInfo(file, &info));
    return info;
}

// The two lists run in parallel: entry i of the infrared list and entry i of the photo list mark
// the same spot in the two pictures.
FusionSpec Points(std::vector<std::pair<float, float>> infrared, std::vector<std::pair<float, float>> photo)
{
    FusionSpec f;
    f.infrared = std::move(infrared);
    f.photo = std::move(photo);
    return f;
}

// 20.0 to 30.0 over a 4 x 3 image, with every block a camera writes.
std::vector<uint8_t> FullFile()
{
    std::vector<float> values = Ramp(4, 3, 20.0f, 10.0f / 11);
    // Eleven float steps of 10/11 may miss 30 by a rounding error; setting the last value exactly
    // keeps the image range at 10, on which the scale expectations rest.
    values.back() = 30.0f;
    // These values differ on purpose from the capture ones in the blocks below (emissivity 0.9
    // against 0.95, reflected 25 against 18), so a mix-up of the two sets shows in the
    // expectations.
    ParameterSpec edited;
    edited.emissivity = 0.9;
    edited.reflected = 25;
    edited.humidity = 60;
    edited.atmosphere = 21;
    edited.currentMin = 15;
    edited.currentMax = 35;
    return BuildT890(4, 3, values,
                     {DeviceBlock(123456, u"testo 890-2"), RangeBlock(120, -20), EnvironmentBlock(40, 22, 18, 2, 3, 4),
                      ObjectPropertiesBlock(0.95f), ParameterBlock(edited), AppExBlock(u"north wall"),
                      FusionBlock(Points({{0, 0}, {100, 0}}, {{50, 40}, {250, 40}}))});
}

} // namespace

TEST(TestoT890, RawScaleWidensTheImageRangeByATenth)
{
    const std::vector<uint8_t> bytes = FullFile();
    SaveFuzzSeed(kCorpus, "4x3_all_blocks", bytes);
    Loaded loaded = Load(bytes);
    ASSERT_TRUE(loaded.ok) << T890().GetLastError().GetString();
    const CThermo* t = loaded.thermo;
    EXPECT_EQ(4, t->m_width);
    EXPECT_EQ(3, t->m_height);
    // The image spans 20 to 30, so a tenth of that range, 1 degree, is added at each end: 19 and
    // 31.
    EXPECT_FLOAT_EQ(19.0f, t->m_A[3]);
    EXPECT_FLOAT_EQ(31.0f, t->m_A[4]);
    // Raw values are rounded to the nearest step of the 12-degree scale: (20 - 19) / 12 * 65535 =
    // 5461.25 gives 5461, and for the last pixel (30 - 19) / 12 * 65535 = 60073.75 gives 60074,
    // where truncation would give 60073.
    EXPECT_EQ(5461, t->m_raw[0]);
    EXPECT_EQ(60074, t->m_raw[t->RawDataWidth() * 2 + 3]);
    // Capture parameters and the edited ones.
    EXPECT_FLOAT_EQ(0.95f, t->m_B[0]);
    EXPECT_FLOAT_EQ(18.0f, t->m_B[1]);
    EXPECT_FLOAT_EQ(22.0f, t->m_B[2]);
    // The array m_A has two uses: elements 0 to 2 hold the three atmosphere values of the
    // environment block, and elements 3 and 4 the ends of the raw scale.
    EXPECT_EQ((std::vector<float>{2, 3, 4}), std::vector<float>(t->m_A, t->m_A + 3));
    EXPECT_DOUBLE_EQ(0.9, t->m_emissivity);
    EXPECT_NEAR(25.0, t->m_ambient, 1e-9);
    EXPECT_NEAR(21.0, t->m_atmosphere, 1e-9);
    // The block stores humidity in percent, the image as a fraction: 60 becomes 0.6.
    EXPECT_NEAR(0.6, t->m_humidity, 1e-9);
    EXPECT_NEAR(15.0, t->m_currentMin, 1e-5);
    EXPECT_NEAR(-20.0, t->m_fullMin, 1e-5);
    EXPECT_NEAR(120.0, t->m_fullMax, 1e-5);
    EXPECT_STREQ("north wall", t->m_message);
    EXPECT_STREQ("123456", t->m_serial);
    // Without the library the temperatures follow the fourth-power fallback from the capture
    // parameters to the edited ones.
    EXPECT_NEAR(RecomputeBlackbody(20.0, 0.95f, 18, 0.9f, 25), T890().GetPixelTemperature(t, 0, 0), 1e-3);
    // Right and bottom are exclusive, so this covers columns and rows 1 and 2. With an output row
    // of 2 values, out[3] is pixel (2, 2), which must agree with the single-pixel path.
    RECT rect{1, 1, 3, 3};
    double out[4];
    T890().RawToTemperature(t, out, 2, &rect);
    EXPECT_NEAR(T890().GetPixelTemperature(t, 2, 2), out[3], 1e-6);
    // The photo sits where the fusion points say: scale 2 from the farthest pair.
    const CKaloVisualLayerInfo info = Placement(bytes);
    EXPECT_EQ(640, info.m_sourceWidth);
    // The photo points are 200 apart where the infrared ones are 100 apart, hence scale 2.
    // Infrared point (0, 0) lands on (50, 40), and the 640 x 480 area doubles to 1280 x 960,
    // ending at 50 + 1280 = 1330 and 40 + 960 = 1000.
    EXPECT_EQ(50, info.m_kaloRectLeft);
    EXPECT_EQ(40, info.m_kaloRectTop);
    EXPECT_EQ(1330, info.m_kaloRectRight);
    EXPECT_EQ(1000, info.m_kaloRectBottom);
    EXPECT_EQ(127, info.m_alphaLevel);
}

TEST(TestoT890, UnchangedParametersGiveTheCameraTemperaturesBack)
{
    const std::vector<float> values = {-5.5f, 0.0f, 12.25f, 80.0f, 33.3f, 7.0f};
    // With no parameter block the edited parameters equal the capture ones, so recomputing must
    // change nothing. The temperatures -40 and 6000 lie outside the accepted limits to exercise
    // the clamping.
    Loaded loaded = Load(BuildT890(3, 2, values, {EnvironmentBlock(50, -40, 6000, 1, 1, 1)}));
    ASSERT_TRUE(loaded.ok);
    const CThermo* t = loaded.thermo;
    // Limited capture temperatures.
    EXPECT_FLOAT_EQ(5000.0f, t->m_B[1]);
    EXPECT_FLOAT_EQ(-20.0f, t->m_B[2]);
    // The width of one raw step bounds the rounding error. Here the range of 85.5 is widened to
    // 102.6 degrees, so a step is about 0.0016.
    const double step = (t->m_A[4] - t->m_A[3]) / 65535.0;
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(values[i], T890().GetPixelTemperature(t, i % 3, i / 3), step) << i;
    // Without the parameter block the current range is that of the pixels.
    EXPECT_NEAR(-5.5, t->m_currentMin, step);
    EXPECT_NEAR(80.0, t->m_currentMax, step);
    EXPECT_NEAR(t->m_rawMin, t->m_displayMin, 1);
}

TEST(TestoT890, UniformImageStaysAtRawZero)
{
    // A range of zero leaves nothing to widen or divide by, so both scale ends coincide and the
    // raw values stay 0; the temperature then comes from the scale start alone.
    Loaded loaded = Load(BuildT890(2, 2, {25, 25, 25, 25}));
    ASSERT_TRUE(loaded.ok);
    const CThermo* t = loaded.thermo;
    EXPECT_EQ(t->m_A[3], t->m_A[4]);
    EXPECT_EQ(0, t->m_raw[0]);
    EXPECT_NEAR(25.0, T890().GetPixelTemperature(t, 1, 1), 1e-4);
    EXPECT_TRUE(std::isfinite(t->m_displayMin));
    EXPECT_TRUE(std::isfinite(t->m_displayMax));
    // Converting a temperature off the scale, 30 against 25, must also avoid dividing by the zero
    // width and answer 0 instead of an infinity.
    const double temperature = 30;
    EXPECT_EQ(0.0, T890().GetTemperatureToSignal(t)(t, &temperature));
}

TEST(TestoT890, DefaultsWithoutOptionalBlocks)
{
    // Flags of 0 load the header without pixels, so there is no raw data to derive a current range
    // from; it falls back to the full range, which spans 1000 degrees from absolute zero.
    Loaded header = Load(BuildT890(2, 1, {1, 2}), 0);
    ASSERT_TRUE(header.ok);
    const CThermo* t = header.thermo;
    EXPECT_EQ(nullptr, t->m_raw);
    EXPECT_NEAR(-273.15, t->m_fullMin, 1e-9);
    EXPECT_NEAR(726.85, t->m_fullMax, 1e-9);
    EXPECT_EQ(t->m_fullMin, t->m_currentMin);
    EXPECT_EQ(t->m_fullMax, t->m_currentMax);
    EXPECT_FLOAT_EQ(1.0f, t->m_B[0]);
    EXPECT_FLOAT_EQ(20.0f, t->m_B[1]);
    EXPECT_EQ(0.5, t->m_humidity);
    EXPECT_EQ((std::vector<float>{1, 1, 1}), std::vector<float>(t->m_A, t->m_A + 3));
    // A file without the radiometric block is not this type's.
    EXPECT_FALSE(Load(BuildT880({}, Ramp(4, 3, 1, 1)), 0).ok);
    EXPECT_FALSE(T890().GetLastError().IsEmpty());
}

TEST(TestoT890, FusionBlockPlacesThePhoto)
{
    auto file = [](FusionSpec f) { return BuildT890(1, 1, {1}, {FusionBlock(f)}); };
    // Scale 150: the default rectangle, but blending and opaque range are still taken.
    FusionSpec steep = Points({{0, 0}, {1, 0}}, {{0, 0}, {150, 0}});
    steep.alpha = 0.2f;
    steep.flagC = 1;
    // The opacity is the complement of the block's alpha: 255 * (1 - 0.2) = 204.
    CKaloVisualLayerInfo info = Placement(file(steep));
    EXPECT_EQ(30, info.m_kaloRectLeft);
    EXPECT_EQ(610, info.m_kaloRectRight);
    EXPECT_EQ(204, info.m_alphaLevel);
    EXPECT_EQ(3, info.m_opaqueRangeType);
    EXPECT_NEAR(10.0, info.m_opaqueRangeMin, 1e-5); // W
    EXPECT_NEAR(40.0, info.m_opaqueRangeMax, 1e-5); // Z
    // The farthest pair sharing its x coordinate gives no scale: the defaults stay.
    info = Placement(file(Points({{5, 0}, {5, 100}, {5, 50}}, {{0, 0}, {10, 10}, {20, 20}})));
    EXPECT_EQ(60, info.m_kaloRectTop);
    EXPECT_EQ(495, info.m_kaloRectBottom);
    // The farthest pair decides, not the first.
    info = Placement(file(Points({{10, 10}, {11, 10}, {110, 60}}, {{0, 0}, {7, 7}, {300, 100}})));
    EXPECT_EQ(-30, info.m_kaloRectLeft); // scale 3 from points 0 and 2
    EXPECT_EQ(-30, info.m_kaloRectTop);
    EXPECT_EQ(-30 + 1920, info.m_kaloRectRight);
    EXPECT_EQ(-30 + 1440, info.m_kaloRectBottom);
    // Opaque range types from the flags.
    const struct
    {
        uint8_t a, b, c;
        int type;
    } flags[] = {{1, 0, 0, 1}, {1, 1, 0, 4}, {0, 1, 0, 2}, {0, 0, 0, 0}};
    for (const auto& f : flags)
    {
        FusionSpec spec = Points({}, {});
        spec.flagA = f.a;
        spec.flagB = f.b;
        spec.flagC = f.c;
        info = Placement(file(spec));
        EXPECT_EQ(f.type, info.m_opaqueRangeType);
        if (f.type)
        {
            EXPECT_NEAR(20.0, info.m_opaqueRangeMin, 1e-5); // Y
            EXPECT_NEAR(30.0, info.m_opaqueRangeMax, 1e-5); // X
        }
    }
    // A disabled block changes nothing.
    FusionSpec off = Points({{0, 0}, {100, 0}}, {{50, 40}, {250, 40}});
    off.enabled = 0;
    info = Placement(file(off));
    EXPECT_EQ(30, info.m_kaloRectLeft);
    EXPECT_EQ(255, info.m_alphaLevel);
}

TEST(TestoT890, SavedFilesKeepMessageSerialAndParameters)
{
    TempDir dir;
    std::u16string message;
    // A text of 120 characters shows that the message survives saving at full length.
    for (int i = 0; i < 120; ++i)
        message.push_back(static_cast<char16_t>(u'a' + i % 26));
    std::vector<float> values = Ramp(5, 3, -10, 1.5f);
    const std::vector<uint8_t> bytes =
        BuildT890(5, 3, values,
                  {DeviceBlock(98765, u"testo 890"), EnvironmentBlock(40, 22, 18, 2, 3, 4), ObjectPropertiesBlock(0.9f),
                   MatrixBlock(43, {2, 3}, 5, 4, 1, std::vector<uint8_t>(24, 7)),
                   MatrixBlock(44, {1, 2}, 5, 4, 1, std::vector<uint8_t>(8, 9)), FileTimeBlock(133000000000000000ull),
                   AppExBlock(message)});
    SaveFuzzSeed(kCorpus, "5x3_matrices", bytes);
    Loaded loaded = Load(bytes);
    ASSERT_TRUE(loaded.ok);
    ExpectSaveLoadSame(T890(), *loaded.thermo, dir.File("again.bmt"), 1e-3);
    // This reads back the file that the battery has just saved, to compare what is specific to
    // this type: serial, model, capture parameters and matrices.
    Loaded again = Load(dir.File("again.bmt"));
    ASSERT_TRUE(again.ok);
    const CThermo* t = again.thermo;
    EXPECT_EQ(std::string(loaded.thermo->m_message), std::string(t->m_message));
    EXPECT_EQ(120u, std::string(t->m_message).size());
    EXPECT_STREQ("98765", t->m_serial);
    EXPECT_EQ(loaded.thermo->m_dateTime, t->m_dateTime);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.thermo->m_A[i], t->m_A[i]);
        EXPECT_EQ(loaded.thermo->m_B[i], t->m_B[i]);
    }
    const Testo890UserData* data = GetTesto890UserData(t);
    ASSERT_TRUE(data);
    EXPECT_EQ(u"testo 890", data->m_model);
    ASSERT_TRUE(data->m_coefficients && data->m_sampling);
    EXPECT_EQ(0, data->m_coefficients->Compare(*GetTesto890UserData(loaded.thermo)->m_coefficients));
    EXPECT_EQ(std::vector<uint8_t>(8, 9), data->m_sampling->m_data);

    // Temperatures given in place of the pixels are stored for the capture parameters.
    const std::vector<double> temperatures(15, 42.0);
    ASSERT_TRUE(T890().Save(loaded.thermo, CString(dir.File("array.bmt").c_str()), temperatures.data()));
    Loaded fromArray = Load(dir.File("array.bmt"));
    ASSERT_TRUE(fromArray.ok);
    EXPECT_NEAR(42.0, T890().GetPixelTemperature(fromArray.thermo, 4, 2), 1e-3);
}

TEST(TestoT890, SavesThatWouldLoseDataAreRefused)
{
    TempDir dir;
    // Loaded without pixels, the image has nothing to write, and saving it would produce a file
    // without its picture.
    Loaded header = Load(BuildT890(2, 1, {1, 2}), 0);
    ASSERT_TRUE(header.ok);
    EXPECT_FALSE(T890().Save(header.thermo, CString(dir.File("a.bmt").c_str()), nullptr));
    EXPECT_FALSE(T890().GetLastError().IsEmpty());
    Loaded full = Load(BuildT890(2, 1, {1, 2}));
    ASSERT_TRUE(full.ok);
    // User data of the other Testo type takes the place of what the load attached, so the values
    // this type needs for writing are gone.
    AttachTestoUserData(full.thermo, new TestoUserData(u"T880"));
    EXPECT_FALSE(T890().Save(full.thermo, CString(dir.File("b.bmt").c_str()), nullptr));
    EXPECT_FALSE(T890().UpdateFileParameters(full.thermo, CString(dir.File("b.bmt").c_str())));
    EXPECT_EQ(CString("Not implemented."), T890().GetLastError());
}

TEST(TestoT890, TablesAreKeyedByTheCalibrationMatrices)
{
    // The cache is shared by the whole process, so tables left by earlier tests would spoil the
    // count below.
    CKaloTypeTestoT890::ClearTableCacheForTests();
    auto file = [](uint8_t fill) {
        return BuildT890(2, 1, {1, 2}, {MatrixBlock(43, {1, 1}, 0, 1, 1, {fill}), MatrixBlock(44, {1}, 0, 1, 1, {1})});
    };
    // Files a and b have equal matrices and share one table; c differs in a single coefficient
    // byte and needs its own, which makes two for three images.
    Loaded a = Load(file(1)), b = Load(file(1)), c = Load(file(2));
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    RECT rect{0, 0, 2, 1};
    double out[2];
    for (const Loaded* l : {&a, &b, &c})
        T890().RawToTemperature(l->thermo, out, 2, &rect);
    EXPECT_EQ(2u, CKaloTypeTestoT890::CachedTableCountForTests());
    EXPECT_NEAR(2.0, out[1], 1e-3);
}

TEST(TestoT890, RecomputationFallback)
{
    EXPECT_NEAR(25.0, RecomputeBlackbody(25.0, 0.9f, 20, 0.9f, 20), 1e-9);
    // Here the reflected part outweighs the signal: 273.15^4 is about 5.6e9, while half of
    // 373.15^4 is about 9.7e9. The difference is negative and has no fourth root, so the result is
    // held at absolute zero.
    EXPECT_EQ(-273.15, RecomputeBlackbody(0.0, 1.0f, 0, 0.5f, 100));
    Loaded loaded =
        Load(BuildT890(2, 1, {1, 2}, {MatrixBlock(43, {1}, 0, 1, 1, {1}), MatrixBlock(44, {1}, 0, 1, 1, {1})}));
    ASSERT_TRUE(loaded.ok);
    const Testo890Radiometry p(loaded.thermo);
    // The matrices are present, so the missing library function alone is what sends the next call
    // to the fallback.
    EXPECT_EQ(nullptr, p.library->recompute);
    float in[2] = {10, 20}, out[2] = {};
    RecomputeTemperatures(p, in, out, 2, 1, 20, 20, 0.5f, 20, 20);
    EXPECT_NEAR(RecomputeBlackbody(20, 1, 20, 0.5f, 20), out[1], 1e-4);
}

TEST(TestoT890, ExtraFramesWithoutTheLibraryKeepTheImageSize)
{
    const std::vector<float> frame = Ramp(3, 2, 5, 1);
    // Block 41 holds the additional frames for super-resolution. With no library to combine them,
    // the main image must load as if they were absent.
    const std::vector<uint8_t> bytes =
        BuildT890(3, 2, Ramp(3, 2, 1, 1), {ImageBlock(41, 3, 2, frame), ImageBlock(41, 3, 2, frame)});
    SaveFuzzSeed(kCorpus, "3x2_two_frames", bytes);
    Loaded loaded = Load(bytes);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(3, loaded.thermo->m_width);
    EXPECT_EQ(2, loaded.thermo->m_height);
}

TEST(TestoT890, PhotoBatteryAndRecognition)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = BuildT890(2, 2, {1, 2, 3, 4}, {{13, JpegPhoto(32, 24)}});
    SaveFuzzSeed(kCorpus, "2x2_photo", bytes);
    WriteBytes(dir.File("p.bmt"), bytes);
    {
        CFile file;
        ASSERT_TRUE(file.Open(dir.File("p.bmt").c_str(), CFile::modeRead | CFile::typeBinary));
        // The three queries share one open file, so each must find its blocks wherever the
        // previous call left the read position.
        EXPECT_EQ(35, T890().IsThermoPicture(file, 0));
        EXPECT_EQ(5, T890().GetFileVisualCapabilities(file));
        // The caller owns the returned bitmap, hence the unique_ptr.
        std::unique_ptr<CDIBWrapper> photo(T890().LoadVisualImage(file));
        ASSERT_TRUE(photo);
        EXPECT_EQ(32, photo->GetWidth());
        EXPECT_EQ(24, photo->GetHeight());
    }
    // Files holding both radiometric kinds are this type's too.
    TestoFileSpec both;
    both.blocks = {T880Header({}), FloatBlock(1, Ramp(4, 3, 1, 1)), ImageBlock(28, 1, 1, {5})};
    EXPECT_TRUE(Load(BuildTesto(both)).ok);
    ExpectForeignFileRefused(T890(), BuildT880({}, Ramp(4, 3, 1, 1)), dir.File("other.bmt"));
    ExpectTruncationsRefused(T890(), BuildT890(3, 2, Ramp(3, 2, 1, 1), {RangeBlock(100, 0)}), dir.File("cut.bmt"));
    // Recognising the file and reading its photo must leave it byte for byte as written.
    EXPECT_EQ(bytes, ReadAll(dir.File("p.bmt")));
}
