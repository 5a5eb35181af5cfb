// Histograms: the two passes with their filters, regions, the thermogram's caches, and the reading
// operations (bin edges, densities over value ranges, window search, resampling).
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// A thermogram of the linear test type holding temperature pixels (°C, the current unit).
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

CRefcountPtr<CThermo> RawThermo(int width, int height, const std::function<WORD(int, int)>& value)
{
    auto thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_width = width;
    thermo->m_height = height;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    EXPECT_TRUE(thermo->AllocRawData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_raw[y * width + x] = value(x, y);
    return thermo;
}

// A histogram with the given edges and densities, as a build leaves it.
CHistogram Manual(const std::vector<double>& edges, const std::vector<double>& densities)
{
    CHistogram h(static_cast<int>(densities.size()));
    h.m_edges = edges;
    h.m_densities = densities;
    h.m_min = edges.front();
    h.m_max = edges.back();
    h.m_count = 10;
    return h;
}

TEST(HistogramTest, FiltersDecideWhatCountsAndWhatIsOnlySummarised)
{
    const double invalid = InvalidTemperature();
    const std::vector<double> values{10, 20, 30, 40, -5, invalid, 130};
    struct Case
    {
        const char* name;
        bool fullRange; // [-20, 120]: lowers the limit to -20 and rejects 130
        double min, max, mean, uncheckedMin, uncheckedMax, uncheckedMean;
        int count;
    };
    const Case cases[] = {
        // -5 passes the lower limit of the full range; 130 lies beyond it.
        {"full range", true, -5, 40, 19, -5, 130, 37.5, 5},
        // Below 0 °C fails the lower limit; without full-range limits 130 counts.
        {"no full range", false, 10, 130, 46, -5, 130, 37.5, 5},
    };
    for (const Case& c : cases)
    {
        auto thermo = TemperatureThermo(7, 1, [&](int x, int) { return values[x]; });
        if (c.fullRange)
        {
            thermo->m_presence |= CThermo::pfFullRange;
            thermo->m_fullMin = -20;
            thermo->m_fullMax = 120;
        }
        CHistogram h(9);
        ASSERT_TRUE(CalculateHistogram(h, thermo)) << c.name;
        EXPECT_DOUBLE_EQ(h.m_min, c.min) << c.name;
        EXPECT_DOUBLE_EQ(h.m_max, c.max) << c.name;
        EXPECT_DOUBLE_EQ(h.m_mean, c.mean) << c.name;
        EXPECT_DOUBLE_EQ(h.m_uncheckedMin, c.uncheckedMin) << c.name;
        EXPECT_DOUBLE_EQ(h.m_uncheckedMax, c.uncheckedMax) << c.name;
        EXPECT_DOUBLE_EQ(h.m_uncheckedMean, c.uncheckedMean) << c.name;
        EXPECT_EQ(h.m_count, c.count) << c.name;
        EXPECT_NEAR(std::accumulate(h.m_densities.begin(), h.m_densities.end(), 0.0), 1.0, 1e-12) << c.name;
        // The maximum falls into the last bin, not beyond it.
        EXPECT_GT(h.m_densities[8], 0) << c.name;
        EXPECT_DOUBLE_EQ(h.GetValue(0), c.min) << c.name;
        EXPECT_DOUBLE_EQ(h.GetValue(9), c.max) << c.name;
        EXPECT_EQ(h.GetValue(10), 0) << c.name;
        EXPECT_EQ(h.GetValue(-1), 0) << c.name;
    }

    // With full range: -5 in bin 0, 10 in 3, 20 in 5, 30 in 7, 40 in 8 (clamped); bin 1 is the
    // first empty one.
    auto thermo = TemperatureThermo(7, 1, [&](int x, int) { return values[x]; });
    thermo->m_presence |= CThermo::pfFullRange;
    thermo->m_fullMin = -20;
    thermo->m_fullMax = 120;
    CHistogram h(9);
    ASSERT_TRUE(CalculateHistogram(h, thermo));
    EXPECT_EQ(h.m_densities, (std::vector<double>{0.2, 0, 0, 0.2, 0, 0.2, 0, 0.2, 0.2}));
    EXPECT_EQ(h.m_densestBin, 0);
    EXPECT_EQ(h.m_leastBin, 1);
}

TEST(HistogramTest, ImagesWithoutSpreadGiveAnEmptyHistogram)
{
    struct Case
    {
        const char* name;
        std::function<double(int, int)> value;
    };
    const Case cases[] = {
        {"uniform", [](int, int) { return 25.0; }},
        {"all below 0 °C", [](int x, int) { return -30.0 + x; }},
        {"all invalid", [](int, int) { return InvalidTemperature(); }},
    };
    for (const Case& c : cases)
    {
        auto thermo = TemperatureThermo(8, 4, c.value);
        CHistogram h(16);
        EXPECT_FALSE(CalculateHistogram(h, thermo)) << c.name;
        EXPECT_EQ(h.m_count, 0) << c.name;
        EXPECT_EQ(h.m_densities, std::vector<double>(16, 0.0)) << c.name;
    }
    CHistogram h(4);
    auto empty = CThermo::Create();
    EXPECT_FALSE(CalculateHistogram(h, empty));
}

TEST(HistogramTest, RegionsCountTheirOwnPixelsClampedToTheImage)
{
    // Value = x + 100 y over 40 x 30 (all above 0 °C).
    auto thermo = TemperatureThermo(40, 30, [](int x, int y) { return 1.0 + x + 100.0 * y; });
    const double* pixels = thermo->m_temperatures;

    HRGN a = CreateRectRgn(2, 3, 10, 8);
    HRGN b = CreateRectRgn(30, 20, 60, 50); // reaches beyond the image
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(both, a, b, RGN_OR);
    HRGN ellipse = CreateEllipticRgn(5, 5, 25, 15);

    struct Case
    {
        const char* name;
        HRGN region;
        int step;
    };
    const Case cases[] = {{"two rectangles", both, 1}, {"two rectangles, step 2", both, 2}, {"ellipse", ellipse, 1}};
    for (const Case& c : cases)
    {
        // The expected summary from the region's own membership test over the sampled pixels of
        // each rectangle's rows and columns.
        int count = 0;
        double min = 1e300, max = -1e300, sum = 0;
        RECT box;
        GetRgnBox(c.region, &box);
        std::vector<uint8_t> data(GetRegionData(c.region, 0, nullptr));
        GetRegionData(c.region, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
        const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
        const auto* rects = reinterpret_cast<const RECT*>(data.data() + sizeof(RGNDATAHEADER));
        for (DWORD i = 0; i < header->nCount; ++i)
            for (int y = std::max<int>(rects[i].top, 0); y < std::min<int>(rects[i].bottom, 30); y += c.step)
                for (int x = std::max<int>(rects[i].left, 0); x < std::min<int>(rects[i].right, 40); x += c.step)
                {
                    ASSERT_TRUE(PtInRegion(c.region, x, y));
                    const double v = pixels[y * 40 + x];
                    ++count;
                    sum += v;
                    min = std::min(min, v);
                    max = std::max(max, v);
                }
        CHistogram h(32);
        ASSERT_TRUE(CalculateHistogramT(h, c.region, thermo, pixels, 40, 30, c.step)) << c.name;
        EXPECT_EQ(h.m_count, count) << c.name;
        EXPECT_DOUBLE_EQ(h.m_min, min) << c.name;
        EXPECT_DOUBLE_EQ(h.m_max, max) << c.name;
        EXPECT_NEAR(h.m_mean, sum / count, 1e-9) << c.name;
    }
    CHistogram h(8);
    EXPECT_FALSE(CalculateHistogramT(h, nullptr, thermo, pixels, 40, 30, 1));
    for (HRGN r : {a, b, both, ellipse})
        DeleteObject(r);
}

TEST(HistogramTest, ThermogramCachesLeaveOutTheBorderAndKeepRawValuesRaw)
{
    // Centre raw 3000..3047 (tenths of a Kelvin); a hot border of a sixteenth that the caches
    // leave out; one cold pixel below the raw lower limit (0 °C at emissivity 1 = raw 2731.5).
    auto raw = RawThermo(64, 32,
                         [](int x, int y) -> WORD
                         {
                             if (x < 4 || x >= 60 || y < 2 || y >= 30)
                                 return 5000;
                             if (x == 10 && y == 10)
                                 return 2731;
                             return static_cast<WORD>(2990 + x);
                         });
    raw->m_emissivity = 0.5;
    const CHistogram& h = raw->GetRawHistogram();
    EXPECT_EQ(h.m_bins, 4096);
    EXPECT_EQ(h.m_count, 56 * 28 - 1);
    EXPECT_EQ(h.m_min, 2994);
    EXPECT_EQ(h.m_max, 3049);
    EXPECT_EQ(raw->m_emissivity, 0.5); // restored after the raw lower limit
    EXPECT_EQ(&raw->GetRawHistogram(), &h);
    EXPECT_EQ(raw->GetTemperatureHistogram().m_count, 0); // no temperature pixels

    // The whole image converted: raw edges and summary values become temperatures.
    CHistogram converted(16);
    ASSERT_TRUE(CalculateHistogram(converted, raw));
    EXPECT_NEAR(converted.m_min, 299.4 - 273.15, 1e-9);
    EXPECT_NEAR(converted.m_max, 500.0 - 273.15, 1e-9);
    EXPECT_NEAR(converted.GetValue(16), 500.0 - 273.15, 1e-9);

    auto temps = TemperatureThermo(64, 32, [](int x, int y) { return (x < 4 || y < 2) ? 900.0 : 20.0 + x; });
    const CHistogram& t = temps->GetTemperatureHistogram();
    EXPECT_EQ(t.m_bins, 4096);
    EXPECT_EQ(t.m_min, 24);
    EXPECT_EQ(t.m_max, 79);

    // Freeing the pixels drops the caches with them.
    temps->FreeBuffers();
    EXPECT_EQ(temps->m_tempHistogram.m_count, 0);
}

TEST(HistogramTest, DensityForValueRangeTakesBinsAsUniformlyFilled)
{
    const CHistogram h = Manual({0, 10, 20, 30}, {0.2, 0.5, 0.3});
    struct Case
    {
        double a, b, expected;
    };
    const Case cases[] = {
        {0, 30, 1.0},
        {5, 15, 0.1 + 0.25},
        {12, 18, 0.5 * 6 / 10}, // within one bin: its share, never more than the bin holds
        {18, 12, 0},
        {-10, 5, 0.1},  // below the first edge
        {25, 40, 0.15}, // beyond the last edge
        {35, 50, 0},
        {-20, -10, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(h.GetDensityForValueRange(c.a, c.b), c.expected, 1e-12) << c.a << ".." << c.b;
}

TEST(HistogramTest, LargeBinSearchFromEitherEnd)
{
    const CHistogram h = Manual({0, 1, 2, 3, 4, 5}, {0, 0.1, 0, 0.6, 0.3});
    struct Case
    {
        double threshold;
        int window, start, direction, expected;
    };
    const Case cases[] = {
        {0.5, 1, 0, +1, 3},
        {0.5, 1, 4, -1, 3},
        {0.1, 1, 0, +1, 1},
        {0.7, 1, 0, +1, 5},
        {0.7, 1, 4, -1, -1},
        // Windows of two from bin 2 reach 0.35; then the first single bin from there reaching 0.175.
        {0.35, 2, 0, +1, 3},
        {0.35, 2, 4, -1, 4},
        {2.0, 2, 0, +1, 5}, // no window reaches it
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.GetLargeBinIndex(c.threshold, c.window, c.start, c.direction), c.expected)
            << c.threshold << " w" << c.window << " from " << c.start << " dir " << c.direction;
}

TEST(HistogramTest, ResampleProjectsOntoTheTargetsBins)
{
    const CHistogram h = Manual({0, 10, 20, 30}, {0.2, 0.5, 0.3});
    CHistogram target(256);
    h.Resample(5, 25, target);
    EXPECT_EQ(target.m_bins, 256);
    EXPECT_EQ(target.m_count, 100);
    EXPECT_EQ(target.m_min, 5);
    EXPECT_EQ(target.m_uncheckedMax, 25);
    EXPECT_EQ(target.m_mean, 0);
    EXPECT_DOUBLE_EQ(target.GetValue(128), 15);
    EXPECT_NEAR(std::accumulate(target.m_densities.begin(), target.m_densities.end(), 0.0), 1.0, 1e-12);
    // Bins in the middle source bin are densest: 0.5 over 10 against 0.2 or 0.3 over 10.
    EXPECT_GE(target.m_densestBin, 64);
    EXPECT_LT(target.m_densestBin, 192);
    EXPECT_LT(target.m_leastBin, 64); // the part over [5, 10], of density 0.2

    // Nothing of the distribution in the range: zero densities, never 0 / 0.
    CHistogram outside(8);
    h.Resample(100, 200, outside);
    EXPECT_EQ(outside.m_densities, std::vector<double>(8, 0.0));
}

} // namespace
