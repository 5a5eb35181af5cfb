// The region histogram for measuring: summary, deviation, pixel counts and what it skips.
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

struct TemperatureImage
{
    TemperatureImage(int width, int height, const std::vector<double>& values)
    {
        thermo = CThermo::Create();
        thermo->m_typeId = kLinearTypeId;
        thermo->m_width = width;
        thermo->m_height = height;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < values.size(); ++i)
            thermo->m_temperatures[i] = values[i];
    }
    CRefcountPtr<CThermo> thermo;
};

TEST(HistogramRegionTest, SummaryDeviationAndCountsOverTheRegion)
{
    const double bad = InvalidTemperature();
    const double nan = std::nan("");
    // Row 0 is the region (with one pixel beyond the image on each side): 20, 30, 22, 24 and an
    // invalid pixel and a NaN, which are in the region but not measured; a value far below 0 °C
    // is counted (nothing is skipped by default). Row 1 lies outside the region.
    TemperatureImage image(7, 2, {20, 30, bad, 22, nan, 24, -40, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    HRGN region = CreateRectRgn(-1, 0, 8, 1);
    CHistogram h(16);
    ASSERT_TRUE(CalculateHistogramT(h, region, image.thermo, HistogramMods()));
    double minimum, maximum, mean;
    h.GetMinMaxValueUnchecked(minimum, maximum, mean);
    EXPECT_EQ(minimum, -40);
    EXPECT_EQ(maximum, 30);
    EXPECT_DOUBLE_EQ(mean, 56.0 / 5);
    const double expectedDev =
        std::sqrt((std::pow(20 - 11.2, 2) + std::pow(30 - 11.2, 2) + std::pow(22 - 11.2, 2) +
                   std::pow(24 - 11.2, 2) + std::pow(-40 - 11.2, 2)) / 5);
    EXPECT_NEAR(h.m_stdDev, expectedDev, 1e-12);
    EXPECT_EQ(h.m_uncheckedCount, 5);
    EXPECT_EQ(h.m_regionPixels, 7); // the pixels of the region inside the image
    EXPECT_EQ(h.m_count, 5);
    double densities = 0;
    for (double d : h.m_densities)
        densities += d;
    EXPECT_NEAR(densities, 1.0, 1e-12);
    EXPECT_NEAR(h.m_densities[0], 0.2, 1e-12); // -40 alone in the lowest bin
    EXPECT_NEAR(h.m_densities[15], 0.2, 1e-12); // 30 in the highest

    // The lower limit skips values below it; step 2 samples every second column.
    HistogramMods mods;
    mods.lowerLimit = 0;
    ASSERT_TRUE(CalculateHistogramT(h, region, image.thermo, mods));
    h.GetMinMaxValueUnchecked(minimum, maximum, mean);
    EXPECT_EQ(minimum, 20);
    EXPECT_EQ(h.m_uncheckedCount, 4);
    EXPECT_DOUBLE_EQ(mean, 24);
    mods.step = 2;
    ASSERT_TRUE(CalculateHistogramT(h, region, image.thermo, mods)); // columns 0, 2, 4, 6
    EXPECT_EQ(h.m_uncheckedCount, 1);
    EXPECT_EQ(h.m_regionPixels, 7);
    DeleteObject(region);
}

TEST(HistogramRegionTest, EqualValuesNoValuesAndFullRange)
{
    const double bad = InvalidTemperature();
    TemperatureImage image(4, 2, {25, 25, 25, 25, bad, bad, 80, 10});
    HRGN top = CreateRectRgn(0, 0, 4, 1);
    HRGN bottomLeft = CreateRectRgn(0, 1, 2, 2);
    HRGN bottomRight = CreateRectRgn(2, 1, 4, 2);
    CHistogram h(16);

    // All values equal: a summary without spread is still a result.
    ASSERT_TRUE(CalculateHistogramT(h, top, image.thermo, HistogramMods()));
    double minimum, maximum, mean;
    h.GetMinMaxValueUnchecked(minimum, maximum, mean);
    EXPECT_EQ(minimum, 25);
    EXPECT_EQ(maximum, 25);
    EXPECT_EQ(mean, 25);
    EXPECT_EQ(h.m_stdDev, 0);
    EXPECT_EQ(h.m_count, 4);
    EXPECT_EQ(h.m_densities[0], 1.0);

    // No value: the summary holds the invalid marker.
    EXPECT_FALSE(CalculateHistogramT(h, bottomLeft, image.thermo, HistogramMods()));
    h.GetMinMaxValueUnchecked(minimum, maximum, mean);
    EXPECT_TRUE(IsInvalidTemperature(minimum));
    EXPECT_TRUE(IsInvalidTemperature(maximum));
    EXPECT_EQ(h.m_uncheckedCount, 0);
    EXPECT_EQ(h.m_regionPixels, 2);
    EXPECT_FALSE(CalculateHistogramT(h, nullptr, image.thermo, HistogramMods()));
    EXPECT_FALSE(CalculateHistogramT(h, top, nullptr, HistogramMods()));

    // A value beyond the full range is in the summary but not in the bins.
    image.thermo->m_presence |= CThermo::pfFullRange;
    image.thermo->m_fullMin = 0;
    image.thermo->m_fullMax = 50;
    if (CThermo::HasFullRangeLimits(image.thermo))
    {
        ASSERT_TRUE(CalculateHistogramT(h, bottomRight, image.thermo, HistogramMods()));
        h.GetMinMaxValueUnchecked(minimum, maximum, mean);
        EXPECT_EQ(maximum, 80);
        EXPECT_EQ(h.m_uncheckedCount, 2);
        EXPECT_EQ(h.m_count, 1);
        EXPECT_EQ(h.m_max, 10);
    }
    for (HRGN r : {top, bottomLeft, bottomRight})
        DeleteObject(r);
}
} // namespace
