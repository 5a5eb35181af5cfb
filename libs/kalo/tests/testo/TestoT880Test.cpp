// T880 images: the fourth-power raw scale, the doubling of small images, the header's limits,
// the edited parameters, saving, and the shared battery.
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloCameraOtherMakes.h"
#include "kalo/formats/other/TestoDistortion.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/testo/TestoFixtures.h"
#include "kalo/tests/testo/TestoTestEnvironment.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/testo_t880";

// Coordinates count raw pixels, so in a doubled image the source pixel (1, 0) is found at (2, 0).
WORD RawAt(const CThermo* thermo, int x, int y)
{
    return thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x];
}

struct Loaded
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    BOOL ok = FALSE;
};

// The directory lasts until the return, so the tests work on the thermogram alone. With flags of 0
// the pixels are not asked for.
Loaded Load(const std::vector<uint8_t>& bytes, unsigned flags = CKaloType::lfPixels)
{
    TempDir dir;
    WriteBytes(dir.File("t.bmt"), bytes);
    Loaded loaded;
    loaded.ok = LoadWith(T880(), loaded.thermo, dir.File("t.bmt"), flags);
    return loaded;
}

// The other fields keep their defaults, among them emissivity 1 and a current range of 10 to 40,
// on which the expected raw values below depend.
T880HeaderSpec Header(uint16_t width, uint16_t height)
{
    T880HeaderSpec h;
    h.width = width;
    h.height = height;
    return h;
}

} // namespace

TEST(TestoT880, SmallImagesAreDoubledWithTheGapsInterpolated)
{
    const struct
    {
        uint16_t width, height;
        // Both limits must hold for a doubling: 160 x 120 becomes 320 x 240, while one more column
        // or one more row keeps the image as it is.
        int factor;
    } cases[] = {{160, 120, 2}, {161, 120, 1}, {160, 121, 1}, {4, 3, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width * 1000 + c.height);
        // A step of 0.001 degrees is about 2 raw counts (0.001 x 65534 / 30), enough to tell
        // neighbours apart, and the largest image stays below 30 degrees, inside the current
        // range.
        const std::vector<float> image = Ramp(c.width, c.height, 10.0f, 0.001f);
        const std::vector<uint8_t> bytes = BuildT880(Header(c.width, c.height), image);
        Loaded loaded = Load(bytes);
        ASSERT_TRUE(loaded.ok) << T880().GetLastError().GetString();
        EXPECT_EQ(c.width * c.factor, loaded.thermo->m_width);
        EXPECT_EQ(c.height * c.factor, loaded.thermo->m_height);
        if (c.factor == 2)
        {
            // Measured pixels at even positions; the ones between are their means.
            const int a = RawAt(loaded.thermo, 2, 2), b = RawAt(loaded.thermo, 4, 2);
            // The mean may fall between two whole counts, hence the tolerance of 1.
            EXPECT_NEAR((a + b) / 2.0, RawAt(loaded.thermo, 3, 2), 1.0);
            EXPECT_GT(b, a);
        }
        if (c.width == 4)
            SaveFuzzSeed(kCorpus, "4x3_doubled", bytes);
    }
}

TEST(TestoT880, CurrentRangeSpansTheRawScale)
{
    // Emissivity 1: the scale is linear in kelvin from the current minimum (10) to its maximum (40).
    const std::vector<float> image = {10, 40, 25, 50, 0, 20};
    Loaded loaded = Load(BuildT880(Header(3, 2), image));
    ASSERT_TRUE(loaded.ok);
    const CThermo* t = loaded.thermo;
    // The range is spread over 65534 steps, which leaves 65535 for values above it.
    EXPECT_EQ(65534.0f, t->m_A[2]);
    EXPECT_NEAR(283.15f, t->m_A[0], 1e-3);
    EXPECT_NEAR(313.15f, t->m_A[1], 1e-3);
    EXPECT_NEAR(0, RawAt(t, 0, 0), 1);
    EXPECT_NEAR(65534, RawAt(t, 2, 0), 1);
    // 25 degrees lies halfway: (25 - 10) / 30 x 65534 = 32767. The 3 x 2 source is doubled to 6 x
    // 4, so its third pixel sits at column 4.
    EXPECT_NEAR(32767, RawAt(t, 4, 0), 1);
    EXPECT_EQ(65535, RawAt(t, 0, 2)); // above the range: saturated
    EXPECT_EQ(0, RawAt(t, 2, 2));     // below
    EXPECT_NEAR(25.0, T880().GetPixelTemperature(t, 4, 0), 1e-3);
    // The right and bottom edges are exclusive: 6 x 4 gives the 24 values reserved below.
    RECT rect{0, 0, 6, 4};
    std::vector<double> out(24);
    T880().RawToTemperature(t, out.data(), 6, &rect);
    EXPECT_NEAR(10.0, out[0], 1e-3);
    EXPECT_NEAR(25.0, out[4], 1e-3);
    EXPECT_NEAR(40.0, out[2], 1e-3);
    EXPECT_EQ(t->m_rawMin, 0);
    // Clipped pixels count towards the extremes; this one comes from the pixel of 50 degrees.
    EXPECT_EQ(t->m_rawMax, 65535);
    // The display range is the signal of the current range.
    EXPECT_NEAR(std::pow(283.15, 4), t->m_displayMin, 1e3);
}

TEST(TestoT880, HeaderSizeAndTemperatureBlockAreChecked)
{
    // No pixels are asked for and none are supplied, so the width alone decides between 10001 and
    // 10000.
    EXPECT_FALSE(Load(BuildT880(Header(10001, 1), {}), 0).ok);
    EXPECT_FALSE(T880().GetLastError().IsEmpty());
    EXPECT_TRUE(Load(BuildT880(Header(10000, 1), {}), 0).ok);

    // A temperature block of 4 x width x height + 2 bytes: refused only when pixels are wanted.
    TestoFileSpec spec;
    spec.blocks = {T880Header(Header(2, 2)), FloatBlock(1, {1, 2, 3, 4})};
    // 2 x 2 floats take 16 bytes; 18 is no whole number of floats.
    spec.blocks[1].body.resize(18);
    const std::vector<uint8_t> odd = BuildTesto(spec);
    EXPECT_FALSE(Load(odd).ok);
    EXPECT_TRUE(Load(odd, 0).ok);
    // The wrong number of values, or no block at all.
    EXPECT_FALSE(Load(BuildT880(Header(2, 2), {1, 2, 3})).ok);
    // Removes the temperature block and leaves the header alone.
    spec.blocks.pop_back();
    EXPECT_FALSE(Load(BuildTesto(spec)).ok);
}

TEST(TestoT880, DateComesFromItsBlockOrTheFile)
{
    Loaded dated = Load(BuildT880(Header(2, 2), {1, 2, 3, 4}, {OleDateBlock(45000.25)}));
    ASSERT_TRUE(dated.ok);
    // A date counts days, and a quarter of a day is exact in binary, so the comparison needs no
    // tolerance.
    EXPECT_EQ(45000.25, dated.thermo->m_dateTime);
    Loaded undated = Load(BuildT880(Header(2, 2), {1, 2, 3, 4}));
    ASSERT_TRUE(undated.ok);
    double now = 0;
    Time64ToOleDate(&now, std::time(nullptr), 0);
    // The file was written a moment ago, so its time is close to now. The tolerance is one minute
    // as a fraction of a day.
    EXPECT_NEAR(now, undated.thermo->m_dateTime, 1.0 / 24 / 60);
    EXPECT_TRUE(undated.thermo->m_presence & CThermo::pfDateTime);
}

TEST(TestoT880, EditedParametersChangeTheTemperatures)
{
    // These values differ from the header's emissivity of 1 and range of 10 to 40, so the checks
    // show which block was used.
    ParameterSpec edited;
    edited.emissivity = 0.5;
    edited.reflected = 20;
    edited.currentMin = 12;
    edited.currentMax = 33;
    const std::vector<float> image = {10, 20, 30, 40};
    Loaded plain = Load(BuildT880(Header(2, 2), image, {DeviceBlock(4711, u"T885-2"), AppExBlock(u"roof east")}));
    Loaded changed = Load(BuildT880(Header(2, 2), image, {ParameterBlock(edited)}));
    ASSERT_TRUE(plain.ok && changed.ok);
    // The stored scale does not depend on the edited parameters; they come in when a raw value is
    // turned into a temperature.
    EXPECT_EQ(plain.thermo->m_raw[2], changed.thermo->m_raw[2]);
    EXPECT_EQ(0.5, changed.thermo->m_emissivity);
    EXPECT_NEAR(12.0, changed.thermo->m_currentMin, 1e-5);
    // Half the emissivity: 30 °C as measured means a hotter object than 20 °C surroundings.
    const double shown = T880().GetPixelTemperature(changed.thermo, 0, 2); // the source pixel (0, 1)
    // The measured signal is half the object's and half the surroundings', so the object's fourth
    // power is twice the measured one less that of 20 degrees, which comes to about 39.1 degrees.
    EXPECT_NEAR(std::pow(2 * std::pow(303.15, 4) - std::pow(293.15, 4), 0.25) - 273.15, shown, 1e-2);
    EXPECT_NEAR(30.0, T880().GetPixelTemperature(plain.thermo, 0, 2), 1e-2);

    EXPECT_STREQ("roof east", plain.thermo->m_message);
    EXPECT_STREQ("4711", plain.thermo->m_serial);
    CKaloCameraTestoT880 camera;
    EXPECT_EQ(CString("T885-2"), camera.GetModel(plain.thermo));
    // Without a device block, or without a thermogram, the name falls back to the make.
    EXPECT_EQ(CString("Testo"), camera.GetModel(changed.thermo));
    EXPECT_EQ(CString("Testo"), camera.GetModel(nullptr));
}

TEST(TestoT880, BatteryAndSaving)
{
    TempDir dir;
    // Wide enough to be kept at its size: a doubled image would be doubled again on reloading.
    const std::vector<float> image = Ramp(162, 2, 12, 0.05f);
    const std::vector<uint8_t> bytes = BuildT880(Header(162, 2), image, {OleDateBlock(44000.5), ParameterBlock({})});
    SaveFuzzSeed(kCorpus, "3x2_parameters", BuildT880(Header(3, 2), {12, 14, 16, 18, 20, 22}, {ParameterBlock({})}));
    // The foreign file has the same bitmap start but carries a T890 image in place of the T880
    // header and temperatures.
    ExpectForeignFileRefused(T880(), BuildT890(2, 1, {1, 2}), dir.File("other.bmt"));
    ExpectTruncationsRefused(T880(), BuildT880(Header(3, 2), {12, 14, 16, 18, 20, 22}), dir.File("cut.bmt"));
    Loaded loaded = Load(bytes);
    ASSERT_TRUE(loaded.ok);
    ExpectSaveLoadSame(T880(), *loaded.thermo, dir.File("again.bmt"), 1e-3);

    // The save writes what the thermogram holds, and a temperature array instead of the pixels.
    const std::vector<double> temperatures(162 * 2, 25.0);
    ASSERT_TRUE(T880().Save(loaded.thermo, CString(dir.File("array.bmt").c_str()), temperatures.data()));
    Loaded again = Load(
        [&]
        {
            std::vector<uint8_t> b;
            FILE* f = std::fopen(dir.File("array.bmt").c_str(), "rb");
            int c;
            // c is an int so that EOF stays distinct from the byte 0xFF.
            while ((c = std::fgetc(f)) != EOF)
                b.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
            return b;
        }());
    ASSERT_TRUE(again.ok);
    // The date was read from the first file's block and has passed through the thermogram into the
    // saved one.
    EXPECT_EQ(44000.5, again.thermo->m_dateTime);
    EXPECT_NEAR(25.0, T880().GetPixelTemperature(again.thermo, 161, 1), 1e-2);
    EXPECT_EQ(loaded.thermo->m_width, again.thermo->m_width);

    // A thermogram without pixels or temperatures is refused, the file left unwritten.
    Loaded header = Load(bytes, 0);
    ASSERT_TRUE(header.ok);
    EXPECT_FALSE(T880().Save(header.thermo, CString(dir.File("empty.bmt").c_str()), nullptr));
    EXPECT_FALSE(T880().GetLastError().IsEmpty());
    // Updating a file in place is not offered for this format: the call returns false and leaves a
    // message.
    EXPECT_FALSE(T880().UpdateFileParameters(loaded.thermo, CString(dir.File("again.bmt").c_str())));
    EXPECT_EQ(CString("Not implemented."), T880().GetLastError());
}

TEST(TestoT880, PhotoAndItsPlacement)
{
    TempDir dir;
    const std::vector<uint8_t> plain = BuildT880(Header(2, 2), {1, 2, 3, 4});
    WriteBytes(dir.File("p.bmt"), plain);
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("p.bmt").c_str(), CFile::modeRead | CFile::typeBinary));
    // Without a photo block the file reports no visual capabilities, though it is still recognised
    // as a thermal picture.
    EXPECT_EQ(0, T880().GetFileVisualCapabilities(file));
    EXPECT_EQ(35, T880().IsThermoPicture(file, 0));
    CKaloVisualLayerInfo info;
    // The placement is given even though the file holds no photo, so success here doesn't mean
    // that one can be loaded.
    EXPECT_TRUE(T880().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(640, info.m_sourceWidth);
    EXPECT_EQ(30, info.m_kaloRectLeft);
    EXPECT_EQ(495, info.m_kaloRectBottom);
    bool refused = false;
    try
    {
        // Loading is expected to throw. If it did return an image, the delete would free it and
        // the check below would fail.
        delete T880().LoadVisualImage(file);
    }
    catch (CException* e)
    {
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
}
