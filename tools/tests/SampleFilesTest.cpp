// The sample-file tool: its files load in a process that registered the library's types exactly as
// the hosts do (no test-only type in this program), with the sizes and values of the synthesized
// scenes; a file that cannot be written ends it with an error.
#include "basalt/DIBWrapper.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeCMap.h"
#include "kalo/types/KaloTypeVEGray.h"
#include "testsupport/TempRoot.h"
#include "tools/SampleScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::samples;

// Googletest runs this once before the first test. The tool is a separate process with its own
// registration, so these calls serve only the loads made by the tests themselves.
class RealRegistration : public testing::Environment
{
public:
    void SetUp() override
    {
        // Same order as the tool's own start, which calls InstallKaloIntoWindowLayer before these
        // four.
        LoadTemperatureSettings();
        RegisterBuiltinTypes();
        RegisterVendorTypes();
        RegisterVendorVisualTypes();
    }
};

// The initializer runs before main, so the environment is in place when the tests start.
// Googletest owns and deletes the object; the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new RealRegistration);

struct ToolRun
{
    // Stays -1 unless the tool exited by itself; real exit statuses are 0 to 255.
    int status = -1;
    std::vector<std::string> lines; // standard output
    std::string errors;             // standard error
};

// A file that cannot be opened gives an empty string, because the iterator of a failed stream
// equals the end iterator at once.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Blocks until the tool has ended. Both streams go to files of their own, so a test can tell
// printed paths from messages, and both are read into the result while the capture folder still
// exists.
ToolRun RunTool(const std::string& folder)
{
    const test::TempDir capture;
    const std::string out = capture.File("out.txt"), err = capture.File("err.txt");
    // The single quotes keep the shell from splitting paths at spaces; a path must therefore not
    // contain a single quote itself.
    const std::string command =
        std::string("'") + QUARNET_SAMPLES_TOOL + "' '" + folder + "' >'" + out + "' 2>'" + err + "'";
    ToolRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit status, so it has to be unpacked. A tool
    // killed by a signal becomes -1 and matches neither the 0 nor the 1 the tests expect.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream lines(ReadText(out));
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    run.errors = ReadText(err);
    return run;
}

// The value of one pixel by its type: a temperature in degrees Celsius, or an emissivity.
double Value(CThermo* t, int x, int y, bool temperature = true)
{
    double value = 0;
    // Right and bottom are exclusive, so the rectangle covers one pixel and a single double is
    // enough to receive it.
    const RECT one{x, y, x + 1, y + 1};
    CKalo::GetType(t->m_typeId)->RawToTemperature(t, &value, 1, &one);
    // RawToTemperature answers in the current unit; going through Kelvin makes the result
    // independent of the user's setting. An emissivity has no unit and is returned as read.
    return temperature ? CurrentTemperatureUnit().ToKelvin(&value) - 273.15 : value;
}

// The tool runs once for the whole suite and the tests only read its files, so they do not depend
// on each other's order. If that run fails, the first test shows its status and messages.
class SampleFilesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before the run, which takes its path. The "samples" folder inside
        // it is left for the tool to create.
        s_dir = new test::TempDir;
        s_run = new ToolRun(RunTool(s_dir->Path() + "/samples"));
    }
    static void TearDownTestSuite()
    {
        delete s_run;
        delete s_dir;
    }
    static std::string Sample(const char* name) { return s_dir->Path() + "/samples/" + name; }

    // A failed load is recorded but the thermogram is still returned, since googletest's ASSERT
    // macros cannot be used in a function that returns a value. Callers therefore assert the size
    // before they read pixels.
    static CRefcountPtr<CThermo> Load(const char* name)
    {
        CRefcountPtr<CThermo> t = CThermo::Create();
        CString error;
        EXPECT_TRUE(CKalo::Load(t, CString(Sample(name).c_str()), CKalo::lfPixels, &error, nullptr))
            << name << ": " << error.GetString();
        return t;
    }

    // Pointers, so that the folder and the run live from suite set-up to tear-down and not until
    // static destruction.
    static test::TempDir* s_dir;
    static ToolRun* s_run;
};

test::TempDir* SampleFilesTest::s_dir = nullptr;
ToolRun* SampleFilesTest::s_run = nullptr;

TEST_F(SampleFilesTest, WritesEverySampleAndPrintsItsPath)
{
    ASSERT_EQ(s_run->status, 0) << s_run->errors;
    const char* names[] = {"gradient.irsu",     "gradient.irsf",        "composition.ircomp", "emissivity_v1.emf",
                           "emissivity_v2.emf", "sequence.irs",         "greyscale.bmp",      "flir.fff",
                           "flir_camera.jpg",   "flir_camera_photo.jpg"};
    // Must stop the test on a mismatch, as the loop indexes the lines by the position of the name.
    // The names stand in the order of the tool's table.
    ASSERT_EQ(s_run->lines.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
    {
        EXPECT_EQ(s_run->lines[i], Sample(names[i]));
        EXPECT_TRUE(std::filesystem::is_regular_file(Sample(names[i]))) << names[i];
    }
    EXPECT_TRUE(s_run->errors.empty()) << s_run->errors;
}

TEST_F(SampleFilesTest, StillScenesLoadWithTheirTemperatures)
{
    const double wallLeft = WarmSpotCelsius(0, 0, kSceneWidth, kSpotX, kSpotY, kSpotPeak);
    const double spot = WarmSpotCelsius(int(kSpotX), int(kSpotY), kSceneWidth, kSpotX, kSpotY, kSpotPeak);
    ASSERT_NEAR(wallLeft, 15, 1e-6);
    // The wall at x = 200 is 15 + 8 * 200 / 319 = 20.02 and the spot adds its full 24, which gives
    // 44.02.
    ASSERT_NEAR(spot, 44, 0.05); // a realistic range, 15 to 45 degrees Celsius

    for (const char* name : {"gradient.irsu", "gradient.irsf"})
    {
        SCOPED_TRACE(name);
        auto t = Load(name);
        ASSERT_EQ(t->m_width, kSceneWidth);
        ASSERT_EQ(t->m_height, kSceneHeight);
        EXPECT_NE(t->m_cameraId, kNoCamera);
        EXPECT_NEAR(Value(t, 0, 0), wallLeft, 0.01);
        EXPECT_NEAR(Value(t, int(kSpotX), int(kSpotY)), spot, 0.01);
        // The last column is the warm end of the wall, 15 + 8 = 23; the spot, 119 columns and 129
        // rows away, adds practically nothing.
        EXPECT_NEAR(Value(t, kSceneWidth - 1, kSceneHeight - 1), 23, 0.01);
    }
    EXPECT_EQ(Load("gradient.irsu")->m_typeId, kTypeUniversal);
    auto super = Load("gradient.irsf");
    EXPECT_EQ(super->m_typeId, kTypeSuperFrame);
    // The union of the frames' measuring ranges, -20 to 500 degrees Celsius.
    EXPECT_NEAR(CurrentTemperatureUnit().ToKelvin(&super->m_fullMin) - 273.15, -20, 1e-6);
    // The frames were given -20 to 120 and 0 to 500, so neither of them alone could supply both
    // limits.
    EXPECT_NEAR(CurrentTemperatureUnit().ToKelvin(&super->m_fullMax) - 273.15, 500, 1e-6);
}

TEST_F(SampleFilesTest, TheFlirSampleLoadsAt640By480WithTheSceneTemperatures)
{
    auto t = Load("flir.fff");
    ASSERT_EQ(t->m_width, kFlirWidth);
    ASSERT_EQ(t->m_height, kFlirHeight);
    EXPECT_NE(t->m_cameraId, kNoCamera);
    // The centre is doubled to (400, 220) but the spot's spread in pixels is not, just as
    // FlirScene computes it.
    const double spot =
        WarmSpotCelsius(int(2 * kSpotX), int(2 * kSpotY), kFlirWidth, 2 * kSpotX, 2 * kSpotY, kSpotPeak);
    // Counts are whole numbers: a tenth of a degree covers their rounding, though the scene was
    // taken through a metre of air.
    EXPECT_NEAR(Value(t, 0, 0), 15, 0.1);
    EXPECT_NEAR(Value(t, int(2 * kSpotX), int(2 * kSpotY)), spot, 0.1);
}

// As a camera writes it: a JPEG whose FLIR data hold the counts as a PNG compressed at zlib's
// fastest level, too noisy to shrink much (a camera's file of this size holds about 350 KB).
TEST_F(SampleFilesTest, TheCameraLikeFlirSampleIsANoisyPngInAJpegWithTheSceneTemperatures)
{
    std::ifstream in(Sample("flir_camera.jpg"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    const size_t png = bytes.find("\x89PNG");
    ASSERT_NE(png, std::string::npos);
    // The zlib stream of the PNG's data starts with the mark of the fastest level (0x78 0x01).
    const size_t idat = bytes.find("IDAT", png);
    ASSERT_NE(idat, std::string::npos);
    // A PNG chunk's data follow its four-letter type directly, so the zlib header begins four
    // bytes after the start of "IDAT".
    EXPECT_EQ(static_cast<unsigned char>(bytes[idat + 4]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[idat + 5]), 0x01);
    // The 640 x 480 counts take 614400 bytes uncompressed; without the noise the smooth scene
    // would shrink much further.
    EXPECT_GT(bytes.size(), 300000u);
    EXPECT_LT(bytes.size(), 420000u);

    auto t = Load("flir_camera.jpg");
    ASSERT_EQ(t->m_width, kFlirWidth);
    ASSERT_EQ(t->m_height, kFlirHeight);
    const double spot =
        WarmSpotCelsius(int(2 * kSpotX), int(2 * kSpotY), kFlirWidth, 2 * kSpotX, 2 * kSpotY, kSpotPeak);
    // A few counts of noise are a few hundredths of a degree.
    EXPECT_NEAR(Value(t, 0, 0), 15, 0.1);
    // At most 4 counts of noise at about 100 counts a degree are 0.04 degrees, which leaves room
    // for the rounding to whole counts.
    EXPECT_NEAR(Value(t, int(2 * kSpotX), int(2 * kSpotY)), spot, 0.1);
}

// The camera-like sample with a 5-megapixel photo: the scene's temperatures, and a photo of
// 2592 x 1944 that is about as large as a camera's (textured, not one colour) and shows.
TEST_F(SampleFilesTest, TheCameraLikeFlirSampleWithAPhotoCarriesAPhotoCamerasPhoto)
{
    auto t = Load("flir_camera_photo.jpg");
    ASSERT_EQ(t->m_width, kFlirWidth);
    ASSERT_EQ(t->m_height, kFlirHeight);
    EXPECT_NEAR(Value(t, 0, 0), 15, 0.1);

    CFile file(Sample("flir_camera_photo.jpg").c_str(), CFile::modeRead);
    CFlirData data(nullptr);
    const std::vector<FlirCopiedRecord> records = data.ReadWholeRecords(file, {frtVisualImage});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entry.subtype, 5); // JPEG
    // The lower limit tells the textured photo from a one-colour one of the same size, which JPEG
    // codes far smaller.
    EXPECT_GT(records[0].bytes.size(), 900000u);
    EXPECT_LT(records[0].bytes.size(), 1400000u);

    // The record reader has used the same file object, so the photo is loaded from the start
    // again.
    file.SeekToBegin();
    std::unique_ptr<CDIBWrapper> photo(CKalo::GetType(t->m_typeId)->LoadVisualImage(file));
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->GetWidth(), kFlirPhotoWidth);
    ASSERT_EQ(photo->GetHeight(), kFlirPhotoHeight);
    // Photo-like: many different colours, not a plain picture.
    std::set<uint32_t> colours;
    // Samples 21 rows by 30 columns, 630 pixels in all, instead of visiting all five million.
    for (int y = 0; y < kFlirPhotoHeight; y += 97)
        for (int x = 0; x < kFlirPhotoWidth; x += 89)
        {
            // Rows are reached through the stride, as they may be padded; within a row a pixel
            // takes three bytes.
            const BYTE* p = photo->GetBits() + static_cast<size_t>(y) * photo->m_stride + 3 * static_cast<size_t>(x);
            colours.insert(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
        }
    EXPECT_GT(colours.size(), 100u);
}

TEST_F(SampleFilesTest, CompositionPlacesBothComponents)
{
    auto t = Load("composition.ircomp");
    EXPECT_EQ(t->m_typeId, kTypeComposition);
    ASSERT_EQ(t->m_width, kDetailLeft + kDetailWidth);
    ASSERT_EQ(t->m_height, kSceneHeight);
    EXPECT_NEAR(Value(t, int(kSpotX), int(kSpotY)),
                WarmSpotCelsius(int(kSpotX), int(kSpotY), kSceneWidth, kSpotX, kSpotY, kSpotPeak), 0.01);
    const int cx = kDetailWidth / 2, cy = kDetailHeight / 2;
    // The expected value uses the component's own coordinates and width: composition pixel (400,
    // 120) is its pixel (80, 60), about 19 for the wall plus 40.
    EXPECT_NEAR(Value(t, kDetailLeft + cx, kDetailTop + cy), WarmSpotCelsius(cx, cy, kDetailWidth, cx, cy, kDetailPeak),
                0.01);
    // The wall rises by 8 / 159 = 0.05 degrees a column here, so a shift of a single column would
    // exceed the tolerance.
    EXPECT_NEAR(Value(t, kDetailLeft, kDetailTop), WarmSpotCelsius(0, 0, kDetailWidth, cx, cy, kDetailPeak), 0.01);
}

TEST_F(SampleFilesTest, EmissivityMapsOfBothVersions)
{
    auto v1 = Load("emissivity_v1.emf");
    EXPECT_EQ(v1->m_typeId, CKaloTypeCMap::kId);
    ASSERT_EQ(v1->m_width, kSceneWidth);
    ASSERT_EQ(v1->m_height, kSceneHeight);
    EXPECT_NEAR(Value(v1, 0, 0, false), kWallEmissivity, 1e-3);
    EXPECT_NEAR(Value(v1, kPatchLeft, kPatchTop, false), kPatchEmissivity, 1e-3);
    EXPECT_NEAR(Value(v1, kPatchRight - 1, kPatchBottom - 1, false), kPatchEmissivity, 1e-3);
    // The patch's right edge is exclusive: column 179 is still painted, column 180 is wall again.
    EXPECT_NEAR(Value(v1, kPatchRight, kPatchBottom - 1, false), kWallEmissivity, 1e-3);

    auto v2 = Load("emissivity_v2.emf");
    EXPECT_EQ(v2->m_typeId, CKaloTypeCMap::kId);
    ASSERT_EQ(v2->m_width, kSceneWidth);
    ASSERT_EQ(v2->m_height, kSceneHeight);
    const int stride = v2->RawDataWidth();
    EXPECT_EQ(v2->m_raw[size_t(kRegionTop) * stride + kRegionLeft], 800);
    // The last column inside is 279, where 800 + 239 * 180 / 239 = 980.
    EXPECT_EQ(v2->m_raw[size_t(kRegionBottom - 1) * stride + kRegionRight - 1], 980);
    EXPECT_EQ(v2->m_raw[size_t(kRegionTop) * stride + kRegionLeft - 1], 0) << "outside the region";
    EXPECT_EQ(v2->m_raw[size_t(kRegionBottom) * stride + kRegionLeft], 0) << "outside the region";
    EXPECT_NEAR(Value(v2, kRegionRight - 1, kRegionTop, false), 0.98, 1e-3);
}

TEST_F(SampleFilesTest, SequenceFramesCarryTheMovingSpotAndTheirTimes)
{
    const CString path(Sample("sequence.irs").c_str());
    CKaloSq::factory* factory = CKaloSqManager::IsSequence(path);
    ASSERT_NE(factory, nullptr);
    CRefcountPtr<CKaloSq> sequence = factory->Create(path);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->GetFrameCount(), size_t(kSequenceFrames));
    const int cy = kSequenceHeight / 2;
    for (int k : {0, 3, kSequenceFrames - 1})
    {
        SCOPED_TRACE(k);
        auto t = CThermo::Create();
        ASSERT_TRUE(sequence->ReadFrame(size_t(k), t, CKalo::lfPixels));
        EXPECT_EQ(t->m_width, kSequenceWidth);
        EXPECT_EQ(t->m_height, kSequenceHeight);
        // Frames are 0.1 s apart, about 1.16e-6 days; the tolerance is under a tenth of a
        // millisecond, so neighbouring frames cannot be confused.
        EXPECT_NEAR(t->m_dateTime, kSequenceStart + k * kSequenceStep, 1e-9);
        // The centres 30, 90 and 130 are whole numbers, so the conversion loses nothing.
        const int cx = int(SequenceSpotX(k));
        EXPECT_NEAR(Value(t, cx, cy), WarmSpotCelsius(cx, cy, kSequenceWidth, cx, cy, kSpotPeak), 0.01);
    }
    auto t = CThermo::Create();
    // The index equal to the count is one past the last frame and must be refused.
    EXPECT_FALSE(sequence->ReadFrame(sequence->GetFrameCount(), t, CKalo::lfPixels));
}

TEST_F(SampleFilesTest, GreyScalePictureLoadsOnThePseudoScale)
{
    CKaloTypeVEGray::m_bEnableFakeTemperature = 0; // no question for a scale
    auto t = Load("greyscale.bmp");
    EXPECT_EQ(t->m_typeId, kTypeGrayScale);
    ASSERT_EQ(t->m_width, kGreyWidth);
    ASSERT_EQ(t->m_height, kGreyHeight);
    EXPECT_EQ(t->m_raw[0], 16384);                      // black
    // The last pixel of the first row. Its distance from black, 32640, is 255 grey levels of 128
    // each.
    EXPECT_EQ(t->m_raw[size_t(kGreyWidth) - 1], 49024); // white
}

TEST(SampleFilesErrorTest, AFileThatCannotBeWrittenEndsTheToolWithAMessage)
{
    struct Case
    {
        const char* blocked; // a folder in the way of this sample, or of the output folder itself
        const char* expected;
    };
    // The two samples take different routes: the library saves gradient.irsu, while sequence.irs
    // goes through the tool's WriteBytes after earlier samples have succeeded.
    const Case cases[] = {
        {"", "cannot create the folder"}, {"gradient.irsu", "cannot write"}, {"sequence.irs", "cannot write"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blocked);
        const test::TempDir dir;
        std::string folder = dir.File("samples");
        if (!*c.blocked)
            std::ofstream(folder) << "a file, not a folder";
        else
            std::filesystem::create_directories(folder + "/" + c.blocked);
        const ToolRun run = RunTool(folder);
        // Status 1 means a failed write or folder; wrong arguments would give 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(c.expected), std::string::npos) << run.errors;
        if (*c.blocked)
        {
            EXPECT_NE(run.errors.find(c.blocked), std::string::npos) << run.errors;
        }
    }
}

} // namespace
