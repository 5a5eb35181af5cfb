// The region histogram for measuring: summary, deviation, pixel counts and what it skips.
#include "basalt/RegionBuilder.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    const double expectedDev = std::sqrt((std::pow(20 - 11.2, 2) + std::pow(30 - 11.2, 2) + std::pow(22 - 11.2, 2) +
                                          std::pow(24 - 11.2, 2) + std::pow(-40 - 11.2, 2)) /
                                         5);
    EXPECT_NEAR(h.m_stdDev, expectedDev, 1e-12);
    EXPECT_EQ(h.m_uncheckedCount, 5);
    EXPECT_EQ(h.m_regionPixels, 7); // the pixels of the region inside the image
    EXPECT_EQ(h.m_count, 5);
    double densities = 0;
    for (double d : h.m_densities)
        densities += d;
    EXPECT_NEAR(densities, 1.0, 1e-12);
    EXPECT_NEAR(h.m_densities[0], 0.2, 1e-12);  // -40 alone in the lowest bin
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
TEST(HistogramRegionTest, LargeRegionsMatchAPlainWalkOverTheirPixels)
{
    // 300 x 200 noisy values with invalid markers, NaN and infinities strewn in: enough pixels for
    // the work to be shared out, and rows of odd lengths so every row ends between whole groups.
    const int width = 300, height = 200;
    std::vector<double> values(static_cast<size_t>(width) * height);
    uint32_t seed = 12345;
    for (double& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        v = r % 97 == 0   ? InvalidTemperature()
            : r % 89 == 0 ? std::nan("")
            : r % 83 == 0 ? (r & 1 ? 1.0 : -1.0) * HUGE_VAL
                          : -30.0 + static_cast<double>(r % 100000) * 0.001;
    }
    TemperatureImage image(width, height, values);
    // Rows of several rectangles, one reaching past the image's right edge.
    std::vector<RECT> rects;
    for (int y = 3; y < 197; ++y)
    {
        rects.push_back(RECT{1 + y % 5, y, 97 + y % 3, y + 1});
        rects.push_back(RECT{120, y, 121 + y % 7, y + 1});
        rects.push_back(RECT{150 + y % 2, y, 310, y + 1});
    }
    HRGN region = CreateRegionFromRects(rects);

    struct Case
    {
        int step;
        double lowerLimit;
        bool fullRange;
    } cases[] = {{1, -1e308, false}, {1, 0, false}, {3, -1e308, false}, {1, -1e308, true}, {2, 5, true}};
    for (const Case& c : cases)
    {
        image.thermo->m_presence &= ~CThermo::pfFullRange;
        if (c.fullRange)
        {
            image.thermo->m_presence |= CThermo::pfFullRange;
            image.thermo->m_fullMin = -10;
            image.thermo->m_fullMax = 40;
        }
        const bool limits = CThermo::HasFullRangeLimits(image.thermo);
        // The plain walk: every step-th row and column of each rectangle inside the image.
        int64_t all = 0, binned = 0;
        double sum = 0, low = HUGE_VAL, high = -HUGE_VAL, binnedLow = HUGE_VAL, binnedHigh = -HUGE_VAL;
        std::vector<double> taken;
        for (const RECT& r : GetRegionRects(region))
            for (int y = r.top; y < std::min<int>(r.bottom, height); y += c.step)
                for (int x = r.left; x < std::min<int>(r.right, width); x += c.step)
                {
                    const double v = values[static_cast<size_t>(y) * width + x];
                    if (!(v >= c.lowerLimit) || !std::isfinite(v) || IsInvalidTemperature(v))
                        continue;
                    taken.push_back(v);
                    ++all;
                    sum += v;
                    low = std::min(low, v);
                    high = std::max(high, v);
                    if (!limits || (v >= -10 && v <= 40))
                    {
                        ++binned;
                        binnedLow = std::min(binnedLow, v);
                        binnedHigh = std::max(binnedHigh, v);
                    }
                }
        const double mean = sum / static_cast<double>(all);
        double squares = 0;
        for (double v : taken)
            squares += (v - mean) * (v - mean);

        HistogramMods mods;
        mods.step = c.step;
        mods.lowerLimit = c.lowerLimit;
        CHistogram fromRegion(64), fromRects(64);
        ASSERT_TRUE(CalculateHistogramT(fromRegion, region, image.thermo, mods)) << c.step;
        ASSERT_TRUE(CalculateHistogramT(fromRects, rects, image.thermo, mods)) << c.step;
        for (const CHistogram* h : {&fromRegion, &fromRects})
        {
            double minimum, maximum, average;
            h->GetMinMaxValueUnchecked(minimum, maximum, average);
            EXPECT_EQ(h->m_uncheckedCount, all) << c.step << " " << c.lowerLimit;
            EXPECT_EQ(minimum, low);
            EXPECT_EQ(maximum, high);
            EXPECT_NEAR(average, mean, 1e-9);
            EXPECT_NEAR(h->m_stdDev, std::sqrt(squares / static_cast<double>(all)), 1e-9);
            EXPECT_EQ(h->m_count, binned);
            EXPECT_EQ(h->m_min, binnedLow);
            EXPECT_EQ(h->m_max, binnedHigh);
        }
        EXPECT_EQ(fromRegion.m_regionPixels, fromRects.m_regionPixels);
        // The bins of both agree, and each holds the share of the binned values that fall in it.
        std::vector<int64_t> counts(64, 0);
        const double binWidth = (binnedHigh - binnedLow) / 64;
        for (double v : taken)
            if (!limits || (v >= -10 && v <= 40))
                ++counts[static_cast<size_t>(std::clamp(static_cast<int>((v - binnedLow) / binWidth), 0, 63))];
        for (size_t i = 0; i < counts.size(); ++i)
        {
            EXPECT_EQ(fromRegion.m_densities[i], fromRects.m_densities[i]) << i;
            // A value on a bin's edge may fall on either side of it.
            EXPECT_NEAR(fromRegion.m_densities[i], static_cast<double>(counts[i]) / static_cast<double>(binned),
                        1.5 / static_cast<double>(binned))
                << i;
        }

        // Rows inside the image (as an area's runs come) are read where they stand; the same rows
        // with one rectangle outside the image go through the cutting path. Both give the same
        // figures, bit for bit.
        std::vector<RECT> rows;
        for (const RECT& r : rects)
            rows.push_back(RECT{r.left, r.top, std::min<LONG>(r.right, width), r.bottom});
        std::vector<RECT> cut = rows;
        cut.push_back(RECT{-5, -5, -4, -4});
        CHistogram fromRows(64), fromCut(64);
        ASSERT_TRUE(CalculateHistogramT(fromRows, rows, image.thermo, mods));
        ASSERT_TRUE(CalculateHistogramT(fromCut, cut, image.thermo, mods));
        EXPECT_EQ(fromRows.m_regionPixels, fromRects.m_regionPixels);
        EXPECT_EQ(fromCut.m_regionPixels, fromRects.m_regionPixels);
        EXPECT_EQ(fromRows.m_uncheckedCount, all);
        EXPECT_EQ(fromRows.m_uncheckedMean, fromCut.m_uncheckedMean);
        EXPECT_EQ(fromRows.m_stdDev, fromCut.m_stdDev);
        EXPECT_EQ(fromRows.m_min, fromCut.m_min);
        EXPECT_EQ(fromRows.m_max, fromCut.m_max);
        EXPECT_EQ(fromRows.m_densities, fromCut.m_densities);
    }
    DeleteObject(region);
}
} // namespace
