// Dali image pairs through a stand-in of the Dali image library: recognition by name and
// companion, the block behind the photo's end marker, parameters with their defaults, pixels
// delivered through the callback, conversions of shared images on several threads, document
// streams, and the machine without the library.
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/DaliLibrary.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace quarnet::test
{
namespace
{

// The two names share the date and time and differ only in the last letter, which is how the
// companion is found from the thermal photo.
const char* const kThermal = "20240301-1200-T.jpg";
const char* const kCompanion = "20240301-1200-V.jpg";
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/dali";

// 3 x 2 pixels of signals 100 * (index + 1) - 300, emissivity 0.8 in the block.
std::vector<int16_t> Pixels()
{
    return {-200, -100, 0, 100, 200, 300};
}

void WritePair(const TempDir& dir, int16_t emissivityPermille = 800)
{
    WriteBytes(dir.File(kThermal), {0xFF, 0xD8, 0xFF, 0xD9});
    const std::vector<uint8_t> companion = DaliCompanion(DaliBlock(3, 2, emissivityPermille, Pixels()));
    WriteBytes(dir.File(kCompanion), companion);
    // Only the ordinary pair becomes a fuzz seed, so a test that writes a failing emissivity does
    // not replace it.
    if (emissivityPermille == 800)
        SaveFuzzSeed(kCorpus, "companion", companion);
}

// Gives the camera id, 47 for a Dali pair, or 0 when the file is not recognised.
ECameraId Recognise(const std::string& path)
{
    CFile file(path.c_str(), CFile::modeRead);
    return Dali().IsThermoPicture(file, 0);
}

// Clears the last error first, because one Dali() object serves every test here and an old message
// could pass for this load's.
CRefcountPtr<CThermo> LoadPair(const TempDir& dir, unsigned flags = CKaloType::lfPixels)
{
    auto thermo = CThermo::Create();
    Dali().SetLastError(CString());
    if (!LoadWith(Dali(), thermo, dir.File(kThermal), flags))
        return nullptr;
    return thermo;
}

TEST(Dali, PairLoadsAndConvertsThroughTheLibrary)
{
    TempDir dir;
    WritePair(dir);
    EXPECT_EQ(Recognise(dir.File(kThermal)), 47);
    auto thermo = LoadPair(dir);
    ASSERT_TRUE(thermo) << Dali().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 37);
    EXPECT_EQ(thermo->m_cameraId, 47);
    EXPECT_EQ(thermo->m_width, 3);
    EXPECT_EQ(thermo->m_height, 2);
    EXPECT_NEAR(thermo->m_emissivity, 0.8, 1e-6);
    EXPECT_NEAR(thermo->m_distance, 3.5, 1e-6);
    EXPECT_NEAR(thermo->m_ambient, KelvinToCurrentUnit(21.5 + 273.15), 1e-5);
    EXPECT_NEAR(thermo->m_humidity, 0.25, 1e-6);
    EXPECT_NEAR(thermo->m_atmosphere, KelvinToCurrentUnit(19 + 273.15), 1e-5);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfDateTime);
    EXPECT_GT(thermo->m_dateTime, 40000);
    ASSERT_TRUE(thermo->m_raw);
    // Signed signals are stored unsigned with 0x8000 added, so -200 becomes 32568.
    EXPECT_EQ(thermo->m_raw[0], 0x8000 - 200);
    EXPECT_EQ(thermo->m_raw[4 + 2], 0x8000 + 300); // rows padded to even
    // The library computes celsius = signal / (100 x emissivity): 300 / 80.
    EXPECT_NEAR(Dali().GetPixelTemperature(thermo, 2, 1), KelvinToCurrentUnit(3.75 + 273.15), 1e-5);
    std::vector<double> all(6);
    const RECT rect{0, 0, 3, 2};
    Dali().RawToTemperature(thermo, all.data(), 3, &rect);
    // The output buffer has a stride of 3 with no padding, unlike m_raw, so pixel (2, 1) is
    // element 1 * 3 + 2 = 5.
    EXPECT_NEAR(all[5], KelvinToCurrentUnit(3.75 + 273.15), 1e-5);
    // A changed emissivity reaches the library before the next conversion.
    thermo->m_emissivity = 0.5;
    Dali().RawToTemperature(thermo, all.data(), 3, &rect);
    // The same signal of 300 now gives 300 / (100 * 0.5) = 6 degrees Celsius, without loading
    // again.
    EXPECT_NEAR(all[5], KelvinToCurrentUnit(6 + 273.15), 1e-5);
    const double t = KelvinToCurrentUnit(2 + 273.15);
    // The way back at emissivity 0.5: 2 degrees times 100 * 0.5 is signal 100. T2D gives the
    // signal itself, without the 0x8000 that m_raw carries.
    EXPECT_NEAR(thermo->T2D(t), 100, 1e-9);

    CKaloVisualLayerInfo info;
    CFile file(dir.File(kThermal).c_str(), CFile::modeRead);
    EXPECT_TRUE(Dali().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_kaloRectRight, 570);
    EXPECT_EQ(info.m_extraOffsetY, -35);
}

// Each half breaks one condition alone. The holiday pair has a valid companion but no date in its
// name; the 1300 photo has a proper name but no companion, and loading it must also leave an error
// message.
TEST(Dali, RecognitionNeedsTheNamePatternAndTheCompanion)
{
    TempDir dir;
    WritePair(dir);
    WriteBytes(dir.File("holiday-T.jpg"), {0xFF, 0xD8});
    WriteBytes(dir.File("holiday-V.jpg"), DaliCompanion(DaliBlock(3, 2, 800, Pixels())));
    EXPECT_EQ(Recognise(dir.File("holiday-T.jpg")), 0);
    WriteBytes(dir.File("20240301-1300-T.jpg"), {0xFF, 0xD8});
    EXPECT_EQ(Recognise(dir.File("20240301-1300-T.jpg")), 0);
    EXPECT_FALSE(LoadWith(Dali(), CThermo::Create(), dir.File("20240301-1300-T.jpg")));
    EXPECT_FALSE(Dali().GetLastError().IsEmpty());
}

TEST(Dali, DamagedCompanionsAndDefaults)
{
    TempDir dir;
    WritePair(dir);
    // The end marker without the block behind it.
    WriteBytes(dir.File(kCompanion), {0xFF, 0xD8, 0x00, 0xFF, 0xD9});
    EXPECT_FALSE(LoadPair(dir));
    EXPECT_EQ(Dali().GetLastError(), "Invalid infrared data.");
    // A block the library refuses.
    WriteBytes(dir.File(kCompanion), {0xFF, 0xD9, 'D', 'L', 1, 0});
    EXPECT_FALSE(LoadPair(dir));
    EXPECT_EQ(Dali().GetLastError(), "Invalid infrared data.");

    // The emissivity getter fails: the defaults, not what it left behind.
    WritePair(dir, -1);
    auto thermo = LoadPair(dir, 0);
    ASSERT_TRUE(thermo);
    // The default is a float widened to double, which differs from the double 0.95 by more than
    // EXPECT_DOUBLE_EQ allows, hence the cast.
    EXPECT_DOUBLE_EQ(thermo->m_emissivity, static_cast<double>(0.95f));
    EXPECT_DOUBLE_EQ(thermo->m_distance, 2);
    // Header only: size and parameters, no image attached.
    EXPECT_EQ(thermo->m_width, 3);
    EXPECT_EQ(thermo->m_userData, nullptr);
    EXPECT_EQ(thermo->m_raw, nullptr);

    // Saving to a file name is refused, while saving to a document stream works, as a later test
    // shows.
    EXPECT_FALSE(Dali().Save(thermo, CString(dir.File("x.jpg").c_str()), nullptr));
    EXPECT_EQ(Dali().GetLastError(), "Not implemented.");
}

// Two thermograms made from one image convert at the same time with different emissivities. Signal
// 100 must give 100 / (100 * 1.0) = 1 degree in one and 100 / (100 * 0.25) = 4 in the other, so a
// parameter leaking across threads shows as a wrong result.
TEST(Dali, CopiesConvertWithTheirOwnParametersOnEveryThread)
{
    TempDir dir;
    WritePair(dir);
    auto first = LoadPair(dir);
    ASSERT_TRUE(first);
    auto second = CThermo::Create();
    second->Assign(first);
    first->m_emissivity = 1.0;
    second->m_emissivity = 0.25;
    // Each thread counts into its own integer, so the counters need no lock; they are read only
    // after both joins.
    const auto run = [](CThermo* thermo, double expected, int* wrong)
    {
        // The conversion is fetched once and then called 2000 times, so it has to hold to its
        // thermogram's emissivity while the other thread keeps converting.
        KaloConversion toTemperature = Dali().GetSignalToTemperature(thermo);
        for (int i = 0; i < 2000; ++i)
        {
            const double signal = 100;
            if (std::abs(toTemperature(thermo, &signal) - expected) > 1e-5)
                ++*wrong;
        }
    };
    int wrongFirst = 0, wrongSecond = 0;
    // The threads get plain pointers; first and second own the thermograms and outlive the joins
    // below.
    std::thread a(run, first.operator CThermo*(), KelvinToCurrentUnit(1 + 273.15), &wrongFirst);
    std::thread b(run, second.operator CThermo*(), KelvinToCurrentUnit(4 + 273.15), &wrongSecond);
    a.join();
    b.join();
    EXPECT_EQ(wrongFirst, 0);
    EXPECT_EQ(wrongSecond, 0);
}

TEST(Dali, DocumentStreamCarriesTheBlockAndTheParameters)
{
    TempDir dir;
    WritePair(dir);
    auto thermo = LoadPair(dir);
    ASSERT_TRUE(thermo);
    thermo->m_currentMin = KelvinToCurrentUnit(10 + 273.15);
    thermo->m_currentMax = KelvinToCurrentUnit(40 + 273.15);
    thermo->m_presence |= CThermo::pfCurrentRange;
    // Differs from the 3.5 of the block, so the check after loading can tell the stream's
    // parameters from the image's own.
    thermo->m_distance = 7;
    const std::string path = dir.File("doc.bin");
    {
        COStreamBinary out(path.c_str());
        ASSERT_TRUE(Dali().Save(thermo, &out, nullptr)) << Dali().GetLastError().GetString();
    }
    {
        std::ifstream saved(path, std::ios::binary);
        SaveFuzzSeed(kCorpus, "document_stream", std::string(std::istreambuf_iterator<char>(saved), {}));
    }
    auto again = CThermo::Create();
    {
        CIStreamBinary in(path.c_str());
        ASSERT_TRUE(Dali().Load(again, &in, CKaloType::lfPixels)) << Dali().GetLastError().GetString();
    }
    EXPECT_EQ(again->m_width, 3);
    EXPECT_DOUBLE_EQ(again->m_distance, 7);
    EXPECT_NEAR(again->m_currentMin, KelvinToCurrentUnit(283.15), 1e-9);
    EXPECT_NEAR(again->m_currentMax, KelvinToCurrentUnit(313.15), 1e-9);
    EXPECT_TRUE(again->m_presence & CThermo::pfDisplayRange);
    // Loading has to derive the display range from the current one. At emissivity 0.8 one signal
    // step is 1 / 80 = 0.0125 degrees Celsius, so the tolerance of 0.02 leaves room for rounding
    // to a step.
    EXPECT_NEAR(again->D2T(again->m_displayMax), again->m_currentMax, 0.02);
    EXPECT_NEAR(Dali().GetPixelTemperature(again, 2, 1), Dali().GetPixelTemperature(thermo, 2, 1), 1e-9);

    // A date held as an integer breaks the stream.
    {
        COStreamBinary out(path.c_str());
        out.BeginCompositeOut();
        out.BeginRecordOut("datetime");
        out.WriteInt(45000);
        out.EndCompositeOut();
    }
    CIStreamBinary in(path.c_str());
    EXPECT_FALSE(Dali().Load(CThermo::Create(), &in, CKaloType::lfPixels));
    EXPECT_FALSE(Dali().GetLastError().IsEmpty());

    // Without its image a thermogram has nothing to keep.
    auto headerOnly = LoadPair(dir, 0);
    ASSERT_TRUE(headerOnly);
    COStreamBinary out(dir.File("none.bin").c_str());
    EXPECT_FALSE(Dali().Save(headerOnly, &out, nullptr));
}

// Last in this program's order of suites would not hold with shuffling, so the folder comes back.
TEST(Dali, WithoutTheLibraryNothingIsRecognised)
{
    TempDir dir, empty;
    WritePair(dir);
    // The folder holds for the whole process. Pointing it at an empty directory makes the next
    // lookup come back null, although the library was found earlier.
    SetDaliLibraryFolder(empty.Path().c_str());
    EXPECT_EQ(GetDaliLibrary(), nullptr);
    EXPECT_EQ(Recognise(dir.File(kThermal)), 0);
    EXPECT_FALSE(LoadPair(dir));
    // An absent library gives the same message as a damaged block, so the text alone does not tell
    // the two apart.
    EXPECT_EQ(Dali().GetLastError(), "Invalid infrared data.");
    // The checks above are EXPECTs, which do not leave the test when they fail, so this line is
    // still reached and later tests find the library again.
    SetDaliLibraryFolder(FakeDaliFolder().c_str());
    EXPECT_NE(GetDaliLibrary(), nullptr);
    EXPECT_EQ(Recognise(dir.File(kThermal)), 47);
}

} // namespace
} // namespace quarnet::test
