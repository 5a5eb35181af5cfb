// Display ranges of a thermogram: preset, automatic and full ranges with their limits, the
// automatic range's histogram window, rounding and fallbacks, minimum and maximum, the sampling
// step, round scale steps and the mode names.
#include "kalo/core/DisplayRange.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// Makes a thermogram that holds temperatures in °C and no raw pixels. The values are stored row by
// row, in memory from the thermogram's own allocator.
CRefcountPtr<CThermo> TemperatureThermo(int width, int height, const std::function<double(int, int)>& value)
{
    auto thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_temperatures[y * width + x] = value(x, y);
    return thermo;
}

// A 320 x 240 linear image whose raw value is raw(x, y), loaded through the dispatcher.
CRefcountPtr<CThermo> LoadedGradient(const TempDir& dir, const std::function<WORD(int, int)>& raw,
                                     CRefcountPtr<CThermo> into = nullptr)
{
    // Pixels are laid out row by row in the order LinearImage gets them; the raw value is a
    // temperature in tenths of a kelvin.
    std::vector<uint16_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[y * 320 + x] = raw(x, y);
    ByteBuilder b;
    b.Raw(LinearImage(320, 240, pixels));
    b.WriteFile(dir.File("gradient.lin"));
    // With a target given, the file is loaded into that same object, which lets a test check what
    // a reload leaves behind.
    auto thermo = into ? into : CThermo::Create();
    // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(CKalo::Load(thermo, CString(dir.File("gradient.lin").c_str()), CKalo::lfPixels, nullptr, nullptr));
    return thermo;
}

TEST(DisplayRangeTest, GradientThermogramOfTheTestType)
{
    TempDir dir;
    // Raw 2931 is 293.1 K or 19.95 °C, and each column adds 0.1 degrees. All rows are alike, so
    // only the choice of columns affects the range.
    auto thermo = LoadedGradient(dir, [](int x, int) { return static_cast<WORD>(2931 + x); });
    EXPECT_EQ(thermo->StandardScaleFactor(), 1);
    EXPECT_EQ(NiceScaleStep(7, 10), 1);
    double min = 0, max = 0;
    // Asks through GetRange with the automatic type, while the tests below call GetAutoRange
    // directly; both must end in the same numbers.
    ASSERT_TRUE(thermo->GetRange(predefined_range_auto, min, max));
    // The centre columns 20..299 hold raw 2951..3230: 21.95 .. 49.85 °C, rounded to tenths inwards.
    EXPECT_NEAR(min, 22.0, 1e-9);
    EXPECT_NEAR(max, 49.8, 1e-9);
}

TEST(DisplayRangeTest, AutomaticRanges)
{
    TempDir dir;
    // The thermogram is made by a function and not stored in the table, so it is built only when
    // its turn comes. The lambdas hold a reference to the directory, which is declared first and
    // outlives them.
    struct Case
    {
        const char* name;
        std::function<CRefcountPtr<CThermo>()> make;
        double min, max;
    };
    // The trimming in numbers: the uniform image has a span of 300, so 3 % is 9 and 1 % is 3,
    // giving -264.15 and 23.85, or -264 and 23 rounded inwards. The image below zero has a span of
    // 25, giving -39.25 and -15.25, or -39.2 and -15.3 in tenths.
    const Case cases[] = {
        {"raw gradient", [&] { return LoadedGradient(dir, [](int x, int) { return static_cast<WORD>(2931 + x); }); },
         22.0, 49.8},
        // One hot pixel holds less than the window's threshold 0.025 / n and is left out.
        {"raw gradient with a hot pixel",
         [&] {
             return LoadedGradient(dir, [](int x, int y)
                                   { return static_cast<WORD>(x == 160 && y == 120 ? 6000 : 2931 + x); });
         },
         22.0, 49.8},
        // No spread: [-273.15, 26.85] from the fallback, trimmed by 3% and 1%, rounded to whole degrees.
        {"uniform temperatures", [] { return TemperatureThermo(320, 240, [](int, int) { return 25.0; }); }, -264, 23},
        // Nothing reaches 0 °C, so no histogram: minimum and maximum trimmed, rounded to tenths.
        {"all below 0 °C",
         [] { return TemperatureThermo(320, 240, [](int x, int) { return -40.0 + x * 25.0 / 319; }); }, -39.2, -15.3},
        // More than 512 non-empty bins: windows of two bins.
        {"wide temperature gradient",
         [] { return TemperatureThermo(640, 480, [](int x, int y) { return 10.0 + (x + 640 * y) / 3000.0; }); }, 17.0,
         105.0},
    };
    for (const Case& c : cases)
    {
        auto thermo = c.make();
        double min = 0, max = 0;
        ASSERT_TRUE(thermo->GetAutoRange(min, max)) << c.name;
        EXPECT_NEAR(min, c.min, 1e-9) << c.name;
        EXPECT_NEAR(max, c.max, 1e-9) << c.name;
        // The cache holds the unrounded range as signals: a second call answers the same.
        EXPECT_LT(thermo->m_autoLow, thermo->m_autoHigh) << c.name;
        double again = 0, againMax = 0;
        ASSERT_TRUE(thermo->GetAutoRange(again, againMax)) << c.name;
        // Compared exactly: the answer from the cache passes through the same conversion and
        // rounding as the first one, so not even the last bit may differ.
        EXPECT_EQ(again, min) << c.name;
        EXPECT_EQ(againMax, max) << c.name;
    }
}

TEST(DisplayRangeTest, ReloadGivesAFreshAutomaticRange)
{
    TempDir dir;
    auto thermo = LoadedGradient(dir, [](int x, int) { return static_cast<WORD>(2931 + x); });
    double min = 0, max = 0;
    ASSERT_TRUE(thermo->GetAutoRange(min, max));
    EXPECT_NEAR(max, 49.8, 1e-9);
    // The same object is loaded again with raw values 500 higher, which is 50 degrees. If the
    // cached range survived the reload, the second answer would still be that of the first image
    // instead of 72.0 to 99.8.
    LoadedGradient(
        dir, [](int x, int) { return static_cast<WORD>(3431 + x); }, thermo);
    ASSERT_TRUE(thermo->GetAutoRange(min, max));
    EXPECT_NEAR(min, 72.0, 1e-9);
    EXPECT_NEAR(max, 99.8, 1e-9);
}

TEST(DisplayRangeTest, PresetAndFullRangesWithTheirLimits)
{
    // The presence bits say which ranges the file provided, and the value flags how its numbers
    // are to be read. The last two fields are the expected outputs, also for the rows that fail.
    struct Case
    {
        const char* name;
        int type;
        uint32_t presence;
        uint32_t valueFlags;
        double fullMin, fullMax;
        bool ok;
        double min, max;
    };
    const uint32_t full = CThermo::pfFullRange;
    const uint32_t temp = CThermo::vfTemperatureMetric;
    const uint32_t diff = CThermo::vfValueDifference;
    // Two kinds of failure: a range that is not there gives 0 and -1, a minimum above the maximum,
    // while an empty full range returns its own limits, 5 and 5. The pair at -300 shows that
    // absolute zero limits temperatures but not differences.
    const Case cases[] = {
        {"full without presence", 2, 0, temp, -40, 500, false, 0, -1},
        {"custom never", 3, full, temp, -40, 500, false, 0, -1},
        {"full", 2, full, temp, -40, 500, true, -40, 500},
        {"full from 0", 2, full, temp, 0, 500, true, 0, 500},
        {"below absolute zero clamped", 2, full, temp, -300, 5, true, -273.15, 5},
        {"differences unclamped", 2, full, temp | diff, -300, 5, true, -300, 5},
        {"empty full range", 2, full, temp, 5, 5, false, 5, 5},
        // Display signals 2931.5 and 3231.5 tenths of a Kelvin.
        {"preset", 0, CThermo::pfDisplayRange, temp, 0, 0, true, 20, 50},
        {"preset without presence", 0, 0, temp, 0, 0, false, 0, -1},
    };
    for (const Case& c : cases)
    {
        auto thermo = CThermo::Create();
        thermo->m_typeId = kLinearTypeId;
        thermo->m_presence = c.presence;
        thermo->m_valueFlags = c.valueFlags;
        thermo->m_fullMin = c.fullMin;
        thermo->m_fullMax = c.fullMax;
        thermo->m_displayMin = 2931.5;
        thermo->m_displayMax = 3231.5;
        // Starts at 7, a value no row expects, so a call that left its outputs alone would be
        // noticed.
        double min = 7, max = 7;
        EXPECT_EQ(thermo->GetRange(c.type, min, max), c.ok) << c.name;
        EXPECT_NEAR(min, c.min, 1e-9) << c.name;
        EXPECT_NEAR(max, c.max, 1e-9) << c.name;
    }
}

TEST(DisplayRangeTest, LowerValidTemperatureFollowsTheFullRange)
{
    struct Case
    {
        bool full;
        double fullMin, expected;
    };
    // The limit is the lower of -20 and the start of the full range: -40 wins over -20, 0 does
    // not. Without the presence bit the stored -40 is ignored and -20 stays.
    const Case cases[] = {{true, -40, -40}, {true, 0, -20}, {false, -40, -20}};
    for (const Case& c : cases)
    {
        auto thermo = CThermo::Create();
        thermo->m_presence = c.full ? uint32_t(CThermo::pfFullRange) : 0u;
        thermo->m_fullMin = c.fullMin;
        EXPECT_NEAR(thermo->LowerValidTemperature(), c.expected, 1e-9) << c.fullMin << " " << c.full;
    }
}

TEST(DisplayRangeTest, MinMaxSamplesEveryStepthPixelWithinTheLimits)
{
    const double invalid = InvalidTemperature();
    // Row 0: 10 .. 17 with a hot pixel on an odd column; an invalid marker and a value below
    // absolute zero that never count.
    auto thermo = TemperatureThermo(8, 2,
                                    [&](int x, int y)
                                    {
                                        // The second row carries the values to be rejected, at
                                        // even columns so that a step of 2 does not simply miss
                                        // them by their column. Its 12.0 lies inside the range of
                                        // the first row and changes nothing.
                                        if (y == 1)
                                            return x == 0 ? invalid : x == 2 ? -300.0 : 12.0;
                                        return x == 3 ? 99.0 : 10.0 + x;
                                    });
    struct Case
    {
        int step;
        double min, max;
    };
    // Step 2 visits columns 0, 2, 4 and 6 of the first row, which hold 10, 12, 14 and 16. The 99
    // in column 3 is missed, so the maximum drops to 16.
    const Case cases[] = {{1, 10, 99}, {2, 10, 16}, {0, 10, 99}}; // a step below 1 counts as 1
    for (const Case& c : cases)
    {
        double min = 0, max = 0;
        ASSERT_TRUE(thermo->CalculateMinMax(min, max, c.step)) << c.step;
        EXPECT_EQ(min, c.min) << c.step;
        EXPECT_EQ(max, c.max) << c.step;
    }
    // Differences count every value, with no limits.
    thermo->m_valueFlags |= CThermo::vfValueDifference;
    double min = 0, max = 0;
    ASSERT_TRUE(thermo->CalculateMinMax(min, max, 1));
    EXPECT_EQ(min, -300);
    EXPECT_EQ(max, 99);

    // Raw pixels below the lower valid temperature (raw 2531.5 with the full range) are left out.
    auto raw = CThermo::Create();
    raw->m_typeId = kLinearTypeId;
    raw->m_width = 4;
    raw->m_height = 1;
    raw->m_presence = CThermo::pfFullRange;
    raw->m_fullMin = 0;
    raw->m_fullMax = 100;
    // The size has to be set before this call, which has no other source for the number of pixels.
    ASSERT_TRUE(raw->AllocRawData());
    // The full range starts at 0 °C, so the lower limit is -20 °C. Raw 2000 is -73.15 °C and drops
    // out; 2931 and 3131 are 19.95 and 39.95 °C and form the result.
    const WORD values[] = {2000, 2931, 3031, 3131};
    std::copy(std::begin(values), std::end(values), raw->m_raw);
    ASSERT_TRUE(raw->CalculateMinMax(min, max, 1));
    EXPECT_NEAR(min, 19.95, 1e-9);
    EXPECT_NEAR(max, 39.95, 1e-9);

    // A new thermogram has no pixels, and the call reports that by returning false.
    auto empty = CThermo::Create();
    EXPECT_FALSE(empty->CalculateMinMax(min, max, 1));
}

TEST(DisplayRangeTest, StandardScaleFactorAndNiceSteps)
{
    struct Size
    {
        int width, height, factor;
    };
    // The factors agree with the width divided by 320 and rounded down, but at least 1: 1024 / 320
    // is 3.2 and gives 3, 160 / 320 is 0.5 and is raised to 1.
    const Size sizes[] = {{320, 240, 1},   {640, 480, 2}, {1024, 768, 3}, {160, 120, 1},
                          {1280, 1024, 4}, {240, 320, 1}, {10, 10, 1}};
    for (const Size& s : sizes)
    {
        auto thermo = CThermo::Create();
        thermo->m_width = s.width;
        thermo->m_height = s.height;
        EXPECT_EQ(thermo->StandardScaleFactor(), s.factor) << s.width << "x" << s.height;
    }
    struct Step
    {
        double span;
        int count;
        double step;
    };
    // The span divided by the count is moved to a round number, up or down: 7 / 10 = 0.7 becomes
    // 1, and 1000 / 4 = 250 becomes 200. A negative span counts by its size, and a span or count
    // of 0 gives the step 1.
    const Step steps[] = {{100, 10, 10},  {7, 10, 1}, {-100, 10, 10}, {1000, 4, 200},
                          {0.3, 6, 0.05}, {0, 10, 1}, {50, 0, 1}};
    for (const Step& s : steps)
        EXPECT_DOUBLE_EQ(NiceScaleStep(s.span, s.count), s.step) << s.span << "/" << s.count;
}

TEST(DisplayRangeTest, ModeNamesAndTheirParsing)
{
    const char* const correction[] = {"off", "transmission", "humdist"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(CorrectionModeToString(i), correction[i]);
        // Starts outside the valid modes, so parsing "off" has to write the 0 and cannot pass by
        // leaving the variable alone.
        int mode = -1;
        EXPECT_TRUE(CorrectionModeFromString(correction[i], mode));
        EXPECT_EQ(mode, i);
    }
    EXPECT_EQ(CorrectionModeToString(3), "");
    EXPECT_EQ(CorrectionModeToString(-1), "");
    int mode = 7;
    // Names are matched with their case. A failed parse leaves the caller's mode untouched, here
    // still 7.
    EXPECT_FALSE(CorrectionModeFromString("Off", mode));
    EXPECT_EQ(mode, 7);

    struct Case
    {
        int type;
        const char* name;
    };
    // Unlike the correction modes, which give an empty text for an unknown number, range types
    // outside 0 to 3 fall back to the preset's name. Unknown names are treated the same way on the
    // way back.
    const Case cases[] = {{0, "range_preset"}, {1, "range_auto"},   {2, "range_full"},
                          {3, "range_custom"}, {4, "range_preset"}, {-1, "range_preset"}};
    for (const Case& c : cases)
        EXPECT_EQ(RangeTypeToString(c.type), c.name) << c.type;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RangeTypeFromString(RangeTypeToString(i)), i);
    EXPECT_EQ(RangeTypeFromString("range_other"), range_preset);
}

} // namespace
