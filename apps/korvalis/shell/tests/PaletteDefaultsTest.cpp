/*
 * Checks how palette defaults travel between the profile, the copy held in memory and a
 * temperature scale. Text written to the profile is loaded and put in order, and defaults saved
 * with SetPaletteDefaults are read again after ResetPaletteDefaults has dropped the copy in
 * memory. Custom limits are kept in Celsius, ApplyTo turns them into the display unit, and
 * RememberLastPaletteSettings turns them back. The copy in memory outlives a single test, so the
 * fixture resets it before and after each one.
 */
#include "korvalis/shell/PaletteDefaults.h"

#include "afx/WinApp.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
constexpr const char* kSection = PaletteDefaults::kSection;

// The root is declared before the application object, so it is set up first and goes last. The
// registry key is set before the reset, so the first read of the defaults in a test already uses
// the test's own profile.
struct ProfileFixture : ::testing::Test
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        ResetPaletteDefaults();
    }
    void TearDown() override { ResetPaletteDefaults(); }
};

// The scale is built on the host, so the host must stay declared first; it then also outlives the
// scale.
struct Scale
{
    CRefcountPtr<PalScaleHostSingleThermo> host{new PalScaleHostSingleThermo};
    PalScale scale{*host};
};
} // namespace

using PaletteDefaultsProfile = ProfileFixture;

TEST_F(PaletteDefaultsProfile, StoredValuesAreClampedAndAnInvertedRangeIsReset)
{
    struct Case
    {
        int range;
        const char* min;
        const char* max;
        int wantRange;
        double wantMin, wantMax;
    };
    // Each limit falls back on its own before the pair is compared: "junk" becomes 0, and 0 with
    // 30 is a good range, so 30 stays. "1e400" is too large for a double and so counts as not
    // finite.
    const Case cases[] = {
        {7, "50", "40", 3, 0, 100},          // range above 3 is custom; minimum not below maximum resets
        {-2, "-10.5", "120", 0, -10.5, 120}, // below 0 is preset; a good range is kept
        {2, "20", "20", 2, 0, 100},          // full range stays; equal limits reset
        {1, "junk", "30", 1, 0, 30},         // an unreadable number falls back to its default
        {3, "-5", "inf", 3, -5, 100},        // so does one that is not finite
        {3, "nan", "1e400", 3, 0, 100},
    };
    for (const Case& c : cases)
    {
        app.WriteProfileInt(kSection, "Range", c.range);
        app.WriteProfileString(kSection, "CustomMin", c.min);
        app.WriteProfileString(kSection, "CustomMax", c.max);
        PaletteDefaults d;
        d.LoadFromRegistry();
        EXPECT_EQ(d.range_type, c.wantRange) << c.range;
        EXPECT_DOUBLE_EQ(d.custom_min, c.wantMin) << c.min;
        EXPECT_DOUBLE_EQ(d.custom_max, c.wantMax) << c.max;
    }
}

TEST_F(PaletteDefaultsProfile, SavedDefaultsReadBackWithFlagsAndPalette)
{
    PaletteDefaults d;
    d.range_type = 3;
    d.custom_min = -12.25;
    d.custom_max = 431.5;
    d.definition.SetPaletteName("Rainbow", nullptr);
    d.definition.SetColorSteps(16, nullptr);
    d.definition.SetContrastEnhancement(ContrastEnhancement{e_HistogramEqualization, 0.5}, nullptr);
    // The flags 0 and 1 are the reverse of what an empty profile gives, so a read that fell back
    // to the defaults would fail below.
    SetPaletteDefaults(d, 0, 1);

    EXPECT_EQ(app.GetProfileString(kSection, "CustomMax", ""), "431.5") << "classic decimal point";
    // Without the reset the values could come from memory and prove nothing about the profile.
    ResetPaletteDefaults();
    const PaletteDefaults back = GetPaletteDefaults();
    EXPECT_EQ(back.range_type, 3);
    EXPECT_DOUBLE_EQ(back.custom_min, -12.25);
    EXPECT_DOUBLE_EQ(back.custom_max, 431.5);
    EXPECT_EQ(back.definition.GetPaletteName(), "Rainbow");
    EXPECT_EQ(back.definition.GetColorSteps(), 16);
    EXPECT_EQ(back.definition.GetContrastEnhancement().m_method, e_HistogramEqualization);
    int palette = -1, range = -1;
    PaletteDefaults::LoadRememberFlags(palette, range);
    EXPECT_EQ(palette, 0);
    EXPECT_EQ(range, 1);
}

TEST_F(PaletteDefaultsProfile, NothingStoredGivesTheDefaults)
{
    const PaletteDefaults d = GetPaletteDefaults();
    EXPECT_EQ(d.range_type, 1);
    EXPECT_DOUBLE_EQ(d.custom_min, 0);
    EXPECT_DOUBLE_EQ(d.custom_max, 100);
    EXPECT_EQ(d.definition.GetPaletteName(), PaletteDefaults().definition.GetPaletteName());
    int palette = -1, range = -1;
    PaletteDefaults::LoadRememberFlags(palette, range);
    EXPECT_EQ(palette, 1);
    EXPECT_EQ(range, 0);
}

TEST_F(PaletteDefaultsProfile, CustomLimitsInCelsiusReachTheScaleInTheDisplayUnit)
{
    PaletteDefaults d;
    d.range_type = 3;
    d.custom_min = 0;
    d.custom_max = 100;
    d.definition.SetPaletteName("Gray", nullptr);
    test::TemperatureSettingsScope fahrenheit("F");
    Scale s;
    d.ApplyTo(s.scale);
    EXPECT_EQ(s.scale.GetRangeType(), range_custom);
    EXPECT_EQ(s.scale.GetDefinition().GetPaletteName(), "Gray");
    double min = 0, max = 0;
    ASSERT_TRUE(s.host->GetCustomRange(min, max));
    // 0 * 1.8 + 32 = 32 and 100 * 1.8 + 32 = 212.
    EXPECT_NEAR(min, 32.0, 1e-9);
    EXPECT_NEAR(max, 212.0, 1e-9);

    // Remembered back from the scale, the limits are Celsius again.
    SetPaletteDefaults(PaletteDefaults(), 1, 1);
    // The defaults were just set back to plain ones with both flags on, so a custom range and
    // "Gray" can come only from the scale.
    RememberLastPaletteSettings(s.scale, 1, 1);
    const PaletteDefaults remembered = GetPaletteDefaults();
    EXPECT_EQ(remembered.range_type, 3);
    EXPECT_NEAR(remembered.custom_min, 0.0, 1e-9);
    EXPECT_NEAR(remembered.custom_max, 100.0, 1e-9);
    EXPECT_EQ(remembered.definition.GetPaletteName(), "Gray");
}

TEST_F(PaletteDefaultsProfile, RememberingOffLeavesTheDefaultsAlone)
{
    SetPaletteDefaults(PaletteDefaults(), 0, 0);
    Scale s;
    s.scale.GetDefinition().SetPaletteName("Gray", nullptr);
    s.scale.SetCustomMinMax(10, 20);
    s.scale.SetRangeType(range_custom);
    // The arguments ask for both to be remembered, but the stored flags are 0 and win.
    RememberLastPaletteSettings(s.scale, 1, 1);
    const PaletteDefaults d = GetPaletteDefaults();
    EXPECT_EQ(d.range_type, 1);
    EXPECT_DOUBLE_EQ(d.custom_max, 100);
    EXPECT_NE(d.definition.GetPaletteName(), "Gray");
}
