#include "korvalis/filters/EmissivityConversion.h"

#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;

namespace
{
// A radiometric pixel in Kelvin: its signal is e T^4 + (1 - e) Ta^4; read back at an emissivity e'
// it gives the temperature whose object signal explains it.
struct Pixel
{
    double signal;
    double ambient;
    double operator()(double e) const
    {
        const double object = (signal - (1 - e) * std::pow(ambient, 4)) / e;
        return object > 0 ? std::pow(object, 0.25) : NAN;
    }
};
Pixel MakePixel(double temperature, double ambient, double emissivity)
{
    return {emissivity * std::pow(temperature, 4) + (1 - emissivity) * std::pow(ambient, 4), ambient};
}
double Kelvin(double t)
{
    return t;
}
} // namespace

TEST(EmissivitySolver, FindsTheEmissivityOrReplacesWhatNoneGives)
{
    struct Case
    {
        double temperature, ambient, emissivity;
    };
    // Objects warmer and colder than their surroundings.
    for (const Case& c : {Case{350, 295, 0.8}, Case{260, 300, 0.55}, Case{500, 290, 0.95}})
    {
        const Pixel pixel = MakePixel(c.temperature, c.ambient, c.emissivity);
        int invalid = 0;
        const double e = SolveEmissivity(pixel, c.temperature, c.ambient, 1.0, 0.9, Kelvin, invalid);
        EXPECT_EQ(0, invalid) << c.temperature;
        EXPECT_NEAR(c.emissivity, e, 0.01) << c.temperature;
        EXPECT_NEAR(c.temperature, pixel(e), 0.05) << c.temperature;
    }

    // A pixel at 350 K cannot read 1000 K at any emissivity up to 1: counted, and the result stays
    // within the allowed range.
    const Pixel hot = MakePixel(350, 295, 0.8);
    int invalid = 0;
    const double e = SolveEmissivity(hot, 1000, 295, 1.0, 0.9, Kelvin, invalid);
    EXPECT_EQ(1, invalid);
    EXPECT_GE(e, 0.01);
    EXPECT_LE(e, 1.0);
}

TEST(EmissivitySolver, ConversionsWithoutAnImageTypeCountEveryPixelInvalid)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = 0x7FFF0001; // no such image type
    thermo->m_emissivity = 0.7;
    EmissivityConversion conversion(thermo, nullptr, 300, 0);
    EXPECT_FALSE(conversion.HasSignalFunctions());
    EXPECT_DOUBLE_EQ(0.7, conversion.EmissivityFromRaw(1000));
    EXPECT_DOUBLE_EQ(0.7, SolveEmissivityForTemperature(conversion, 0, 0));
    EXPECT_EQ(2, conversion.GetInvalidCount());
    EXPECT_DOUBLE_EQ(1.0, conversion.ReplaceInvalid(1.4)) << "above the maximum gives the maximum";
    thermo->m_valueFlags = CThermo::vfEmissivityAbove1;
    EXPECT_DOUBLE_EQ(3.0, GetEmissivityMax(thermo));
}
