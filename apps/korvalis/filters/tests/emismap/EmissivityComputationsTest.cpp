// The per-pixel computations of emissivity maps over a closed-form image type: one reference image
// (signals), two references (emissivity; emissivity and background), the replacement of what no
// formula gives, and the set-up's emissivity 1 put back.
#include "korvalis/filters/EmissivityConversion.h"
#include "korvalis/filters/tests/emismap/RadiometricType.h"
#include "korvalis/filters/tests/emismap/UnitScope.h"

#include "kalo/core/TemperatureUnit.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::test::RadiometricThermo;
using quarnet::test::RadiometricType;

namespace
{
double C(double kelvin)
{
    return KelvinToCurrentUnit(kelvin);
}
} // namespace

TEST(EmissivityComputations, OneReferenceGivesTheEmissivityOfEveryPixel)
{
    // Pixels of emissivity 0.3, 0.6 and 0.95 at 350 K before a background of 295 K.
    const std::vector<double> raw = {RadiometricType::RawOf(350, 0.3, 295), RadiometricType::RawOf(350, 0.6, 295),
                                     RadiometricType::RawOf(350, 0.95, 295)};
    CRefcountPtr<CThermo> thermo = RadiometricThermo(3, 1, raw, 0.8, C(295));
    EmissivityConversion conversion(thermo, nullptr, C(350), 0);
    ASSERT_TRUE(conversion.HasSignalFunctions());
    EXPECT_DOUBLE_EQ(0.8, thermo->m_emissivity) << "put back after the set-up";
    const double expected[] = {0.3, 0.6, 0.95};
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_NEAR(expected[x], conversion.EmissivityFromRaw(thermo->m_raw[x]), 2e-4) << x;
        EXPECT_NEAR(expected[x], SolveEmissivityForTemperature(conversion, x, 0), 0.01) << x;
    }
    EXPECT_EQ(0, conversion.GetInvalidCount());
    EXPECT_DOUBLE_EQ(0.8, thermo->m_emissivity);

    // A pixel hotter than the object could be at any emissivity: the maximum, counted; one at the
    // background's own signal: the image's emissivity, counted.
    EXPECT_DOUBLE_EQ(1.0, conversion.EmissivityFromRaw(RadiometricType::RawOf(400, 1, 295)));
    EXPECT_DOUBLE_EQ(0.8, conversion.EmissivityFromRaw(RadiometricType::RawOf(295, 1, 295)));
    EXPECT_EQ(2, conversion.GetInvalidCount());
}

TEST(EmissivityComputations, TwoReferencesCancelTheBackgroundOrFindIt)
{
    // The same object at 330 K and 380 K with emissivity 0.7 before a background of 310 K; the
    // images carry an ambient of 290 K, which is wrong for the object's surroundings.
    struct Pixel
    {
        double emissivity, background;
    };
    const Pixel pixels[] = {{0.7, 310}, {0.45, 250}, {0.9, 400}};
    std::vector<double> raw1, raw2;
    for (const Pixel& p : pixels)
    {
        raw1.push_back(RadiometricType::RawOf(330, p.emissivity, p.background));
        raw2.push_back(RadiometricType::RawOf(380, p.emissivity, p.background));
    }
    for (const char* unit : {"K", "C"})
    {
        test::UnitScope scope(unit);
        CRefcountPtr<CThermo> one = RadiometricThermo(3, 1, raw1, 0.85, C(290));
        CRefcountPtr<CThermo> two = RadiometricThermo(3, 1, raw2, 0.5, C(290));
        EmissivityConversion conversion(one, two, C(330), C(380));
        ASSERT_TRUE(conversion.HasTwoImageFunctions());
        EXPECT_DOUBLE_EQ(0.5, two->m_emissivity) << "put back after the set-up";
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_NEAR(pixels[x].emissivity, conversion.EmissivityFromTwoImages(one->m_raw[x], two->m_raw[x]), 2e-3);
            double e = 0, background = 0;
            conversion.EmissivityAndBackground(one->m_raw[x], two->m_raw[x], e, background);
            EXPECT_NEAR(pixels[x].emissivity, e, 2e-3) << x;
            EXPECT_NEAR(pixels[x].background, CurrentUnitToKelvin(background), 1.0) << x;
        }
        EXPECT_EQ(0, conversion.GetInvalidCount());
        EXPECT_DOUBLE_EQ(0.85, one->m_emissivity) << "every value put back";
        EXPECT_DOUBLE_EQ(C(290), one->m_ambient);
        EXPECT_DOUBLE_EQ(0.5, two->m_emissivity);
        EXPECT_DOUBLE_EQ(C(290), two->m_ambient);
    }
}

TEST(EmissivityComputations, BackgroundsNoPixelExplainsBecomeTheAmbient)
{
    struct Case
    {
        const char* what;
        double raw1, raw2;
        double emissivity; // expected
        int invalid;
    };
    const double amb = 290;
    const Case cases[] = {
        // A black body: the background has no say and stays the ambient, nothing is invalid.
        {"black body", RadiometricType::RawOf(330, 1, 500), RadiometricType::RawOf(380, 1, 500), 1.0, 0},
        // A background of 1500 K is beyond what a background may be.
        {"too hot", RadiometricType::RawOf(330, 0.5, 1500), RadiometricType::RawOf(380, 0.5, 1500), 0.5, 1},
        // Both references alike: no emissivity, the image's own, the background the ambient.
        {"no contrast", 9000, 9000, 0.85, 1},
        // The second reference colder in signal than the first: a negative emissivity.
        {"reversed", RadiometricType::RawOf(380, 0.5, 300), RadiometricType::RawOf(330, 0.5, 300), 0.85, 1},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CThermo> one = RadiometricThermo(1, 1, {c.raw1}, 0.85, C(amb));
        CRefcountPtr<CThermo> two = RadiometricThermo(1, 1, {c.raw2}, 0.85, C(amb));
        EmissivityConversion conversion(one, two, C(330), C(380));
        double e = 0, background = 0;
        conversion.EmissivityAndBackground(c.raw1, c.raw2, e, background);
        EXPECT_NEAR(c.emissivity, e, 2e-3) << c.what;
        EXPECT_DOUBLE_EQ(C(amb), background) << c.what;
        EXPECT_EQ(c.invalid, conversion.GetInvalidCount()) << c.what;
    }
}
