// Areas' pixel regions and statistics: shape regions clipped to the image, masked regions of the
// document's range and the area's own mask, bins, properties, the copy of an area's pixels, the
// hatching and description of masked areas, and the "pixel_mask" record.
#include "korvalis/analysis/AnaHistObj.h"

#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/ImageTransform.h"
#include "basalt/OStreamText.h"
#include "basalt/RegionBuilder.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/PixelMask.h"
#include "testsupport/RecordingDC.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"
#include "win/Parallel.h"

#include "PlainObjectOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace quarnet
{
namespace
{
using PixelSet = std::set<std::pair<int, int>>;

PixelSet PixelsOf(HRGN region)
{
    PixelSet pixels;
    for (const RECT& r : GetRegionRects(region))
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.insert({x, y});
    return pixels;
}

// An owner over a thermogram of the given size and values, with a range of interest, a coordinate
// system and a view transform of its own.
class Scene : public test::TestObjectOwner
{
public:
    Scene(int width, int height, const std::function<double(int, int)>& value)
        : values(static_cast<size_t>(width) * height)
    {
        picture = CThermo::Create();
        picture->m_width = width;
        picture->m_height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values[static_cast<size_t>(y) * width + x] = value(x, y);
        picture->m_temperatures = values.data();
        thermo = picture;
        transform.SetImageSize(width, height);
    }
    ~Scene() { picture->m_temperatures = nullptr; }

    ImageRangeOI* GetRangeOfInterest() override { return range; }
    CCoordinateSystem* GetCoordinateSystem() override { return &coordinates; }
    ImageTransform* GetImageTransform() override { return &transform; }

    std::unique_ptr<AnaHistObj> Area(int type, const CRect& rect)
    {
        auto area = std::make_unique<AnaHistObj>(this, 0, type, rect);
        objects.push_back(area.get());
        return area;
    }
    void Measure(AnaHistObj& area)
    {
        area.UpdateGeometry(CRect(0, 0, picture->m_width, picture->m_height));
        area.PrepareCalculation(picture);
        area.Calculate(picture);
    }
    double Property(AnaHistObj& area, const char* id)
    {
        AnaObjectPropertyInfo info;
        EXPECT_TRUE(area.GetPropertyInfo(id, info)) << id;
        return info.value.vt == VT_I4 ? info.value.lVal : info.value.dblVal;
    }

    CRefcountPtr<CThermo> picture;
    std::vector<double> values;
    CRefcountPtr<ImageRangeOI> range{new ImageRangeOI()};
    CCoordinateSystem coordinates;
    ImageTransform transform;
};

// A range mask keeping values from lower up (limit bit 1) or also up to upper (bits 1 and 2).
CRefcountPtr<PixelMaskRangeOI> Range(CThermo* thermo, int limits, double lower, double upper)
{
    CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI());
    range->SetLimits(thermo, limits, lower, upper, 1);
    return range;
}

TEST(AnaHistObjStatistics, BinsFollowTheRegionsBoundingBox)
{
    Scene scene(256, 256, [](int x, int y) { return 20.0 + (x * 7 + y * 3) % 17; });
    const struct
    {
        int side;
        int bins;
    } cases[] = {{10, 16}, {16, 16}, {17, 17}, {40, 40}, {128, 128}, {200, 128}};
    for (const auto& c : cases)
    {
        auto area = scene.Area(e_HistRect, CRect(3, 5, 3 + c.side, 5 + c.side));
        scene.Measure(*area);
        EXPECT_EQ(area->GetHistogram().m_bins, c.bins) << c.side;
    }
    // A masked region's own bounding box decides: the lower half of a 40 x 40 square.
    auto area = scene.Area(e_HistRect, CRect(0, 0, 40, 40));
    area->SetPixelMask(Range(scene.picture, 1, 20, 1000));
    scene.values.assign(scene.values.size(), 10.0);
    for (int y = 30; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            scene.values[static_cast<size_t>(y) * 256 + x] = 25;
    scene.Measure(*area);
    EXPECT_EQ(area->GetHistogram().m_bins, 20); // sqrt(40 x 10)
}

TEST(AnaHistObjStatistics, ValuesDeviationsAndAreas)
{
    // One row of five values: minimum 20, maximum 30, average 24.
    const double row[] = {20, 30, 24, 23, 23};
    Scene scene(8, 2, [&](int x, int y) { return y == 0 && x < 5 ? row[x] : 99.0; });
    auto area = scene.Area(e_HistRect, CRect(0, 0, 5, 1));
    scene.Measure(*area);
    double minimum, maximum, average;
    area->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_EQ(minimum, 20);
    EXPECT_EQ(maximum, 30);
    EXPECT_DOUBLE_EQ(average, 24);
    EXPECT_DOUBLE_EQ(scene.Property(*area, "mma_dev"), 6);
    EXPECT_NEAR(scene.Property(*area, "std_dev"), std::sqrt((16 + 36 + 0 + 1 + 1) / 5.0), 1e-12);
    EXPECT_EQ(scene.Property(*area, "area_px"), 5);
    EXPECT_DOUBLE_EQ(scene.Property(*area, "rel_area"), 100);

    std::vector<CString> ids;
    area->GetPropertyIds(ids);
    const std::vector<CString> first(ids.begin(), ids.begin() + 8);
    EXPECT_EQ(first, (std::vector<CString>{"max", "min", "avr", "mma_dev", "std_dev", "area", "area_px", "rel_area"}));
    const struct
    {
        const char* id;
        unsigned flags;
    } flags[] = {{"min", 47},     {"max", 47},    {"avr", 39},     {"mma_dev", 36},
                 {"std_dev", 36}, {"area_px", 4}, {"rel_area", 68}};
    for (const auto& f : flags)
    {
        AnaObjectPropertyInfo info;
        ASSERT_TRUE(area->GetPropertyInfo(f.id, info)) << f.id;
        EXPECT_EQ(info.flags, f.flags) << f.id;
    }

    // "area" only with a usable unit; "area_px" always.
    AnaObjectPropertyInfo info;
    EXPECT_FALSE(area->GetPropertyInfo("area", info));
    ASSERT_TRUE(area->GetPropertyInfo("area_px", info));
    EXPECT_EQ(info.unit, "px");
    EXPECT_EQ(info.caption, "Area (px)");
    ASSERT_TRUE(scene.coordinates.SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter));
    ASSERT_TRUE(area->GetPropertyInfo("area", info));
    EXPECT_DOUBLE_EQ(info.value.dblVal, 1.25);
    EXPECT_EQ(info.unit, "mm\xC2\xB2");
    EXPECT_EQ(info.caption, "Area (mm\xC2\xB2)");
    EXPECT_EQ(info.flags, 5u);

    // Pixels without a value: the minimum is the marker, and so is the deviation.
    std::fill(scene.values.begin(), scene.values.end(), InvalidTemperature());
    scene.Measure(*area);
    EXPECT_TRUE(IsInvalidTemperature(scene.Property(*area, "mma_dev")));
    EXPECT_EQ(scene.Property(*area, "area_px"), 0);
}

TEST(AnaHistObjStatistics, AreasOverTheImageEdgeCountThePixelsInside)
{
    Scene scene(20, 16, [](int x, int y) { return 10.0 * y + x; });
    const CRect image(0, 0, 20, 16);
    auto rect = scene.Area(e_HistRect, CRect(-5, -4, 10, 6));
    scene.Measure(*rect);
    EXPECT_EQ(rect->GetShapePixelCount(), 60);
    EXPECT_EQ(scene.Property(*rect, "area_px"), 60);
    double minimum, maximum, average;
    rect->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 59);

    // An ellipse reaching beyond the bottom right corner: the pixels whose centres lie in it, of
    // those inside the image.
    const CRect box(8, 6, 30, 22);
    auto ellipse = scene.Area(e_HistEllipse, box);
    scene.Measure(*ellipse);
    PixelSet expected;
    const int64_t w = box.Width(), h = box.Height();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
        {
            const int64_t u = 2 * x + 1 - box.left - box.right, v = 2 * y + 1 - box.top - box.bottom;
            if (u * u * h * h + v * v * w * w <= w * w * h * h)
                expected.insert({x, y});
        }
    EXPECT_EQ(PixelsOf(ellipse->GetRegion(true)), expected);
    EXPECT_EQ(ellipse->GetShapePixelCount(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(scene.Property(*ellipse, "area_px"), static_cast<double>(expected.size()));

    // A shape change (a move) builds the region again.
    ellipse->SetShapeRect(CRect(0, 0, 4, 4));
    scene.Measure(*ellipse);
    EXPECT_EQ(GetRegionPixelCount(ellipse->GetRegion(true)), 12);
}

TEST(AnaHistObjStatistics, MasksNarrowTheMeasuredPixels)
{
    Scene scene(40, 30, [](int x, int y) { return 1.0 * x + 0.5 * y; });
    auto area = scene.Area(e_HistEllipse, CRect(2, 3, 36, 27));
    // The own mask keeps values from 15 up, the document's range values up to 25.
    area->SetPixelMask(Range(scene.picture, 1, 15, 1000));
    scene.range->SetLimits(scene.picture, 2, 0, 25, 1);
    scene.Measure(*area);

    ASSERT_TRUE(area->HasMaskedRegion());
    ASSERT_NE(area->GetRegionBuilder(), nullptr);
    PixelSet expected;
    for (const auto& [x, y] : PixelsOf(area->GetRegion(true)))
    {
        const double v = 1.0 * x + 0.5 * y;
        if (v >= 15 && v <= 25)
            expected.insert({x, y});
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(PixelsOf(area->GetRegion(false)), expected);
    EXPECT_EQ(scene.Property(*area, "area_px"), static_cast<double>(expected.size()));
    EXPECT_NEAR(scene.Property(*area, "rel_area"),
                100.0 * static_cast<double>(expected.size()) / static_cast<double>(area->GetShapePixelCount()), 1e-9);
    EXPECT_TRUE(area->TestState(AnaObject::e_StateMasked));
    // The values are those of exactly the selected pixels.
    double low = 1e300, high = -1e300, sum = 0;
    for (const auto& [x, y] : expected)
    {
        const double v = 1.0 * x + 0.5 * y;
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    const double mean = sum / static_cast<double>(expected.size());
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (const auto& [x, y] : expected)
        box = CRect(std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                    std::max<LONG>(box.bottom, y + 1));
    double squares = 0;
    for (const auto& [x, y] : expected)
        squares += (1.0 * x + 0.5 * y - mean) * (1.0 * x + 0.5 * y - mean);
    double minimum, maximum, average;
    area->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_EQ(minimum, low);
    EXPECT_EQ(maximum, high);
    EXPECT_NEAR(average, mean, 1e-12);
    EXPECT_NEAR(scene.Property(*area, "std_dev"), std::sqrt(squares / static_cast<double>(expected.size())), 1e-12);
    std::vector<POINT> runs;
    const int count = area->GetRuns(runs, false);
    ASSERT_EQ(runs.size(), static_cast<size_t>(2 * count));
    size_t runPixels = 0;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(runs[2 * i].y, runs[2 * i + 1].y);
        runPixels += static_cast<size_t>(runs[2 * i + 1].x - runs[2 * i].x + 1);
    }
    EXPECT_EQ(runPixels, expected.size());
    EXPECT_EQ(area->GetAreaTemperatures().size(), expected.size());

    // Masks that leave no pixel of the area: the area measures nothing (no values, no pixels)
    // rather than the whole shape, whose values the range excludes.
    scene.range->SetLimits(scene.picture, 2, 0, -100, 1);
    scene.Measure(*area);
    EXPECT_TRUE(area->HasMaskedRegion());
    EXPECT_EQ(GetRegionPixelCount(area->GetRegion(false)), 0);
    area->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_TRUE(IsInvalidTemperature(minimum));
    EXPECT_TRUE(IsInvalidTemperature(maximum));
    EXPECT_EQ(scene.Property(*area, "area_px"), 0);
    EXPECT_EQ(scene.Property(*area, "rel_area"), 0);
    EXPECT_TRUE(area->GetAreaTemperatures().empty());
    EXPECT_TRUE(area->TestState(AnaObject::e_StateMasked));
}

// A concave polygon (two spans on many rows) large enough for the walk and the histogram to be
// shared among threads, under a noisy mask: whatever is asked first after the calculation, and
// however many threads took part, the masked region, its runs, the drawing region, the copied
// pixels and the figures are those of exactly the selected pixels.
TEST(AnaHistObjStatistics, MaskedPixelsAgreeWhicheverIsAskedFirst)
{
    const auto value = [](int x, int y) { return 10.0 + ((x * 37 + y * 91) % 53) * 0.5 + 0.001 * y; };
    Scene scene(400, 300, value);
    const POINT u[] = {{10, 10}, {390, 10}, {390, 290}, {260, 290}, {260, 120}, {140, 120}, {140, 290}, {10, 290}};
    auto make = [&]
    {
        auto area = std::make_unique<AnaHistObj>(&scene, 8, u);
        area->SetPixelMask(Range(scene.picture, 3, 18, 30));
        scene.objects.push_back(area.get());
        return area;
    };
    auto reference = make();
    scene.Measure(*reference);
    ASSERT_TRUE(reference->HasMaskedRegion());
    PixelSet expected;
    for (const auto& [x, y] : PixelsOf(reference->GetRegion(true)))
        if (value(x, y) >= 18 && value(x, y) <= 30)
            expected.insert({x, y});
    ASSERT_GT(reference->GetShapePixelCount(), 16384);
    ASSERT_GT(expected.size(), 16384u);
    double low = 1e300, high = -1e300, sum = 0;
    for (const auto& [x, y] : expected)
    {
        low = std::min(low, value(x, y));
        high = std::max(high, value(x, y));
        sum += value(x, y);
    }
    const double mean = sum / static_cast<double>(expected.size());
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (const auto& [x, y] : expected)
        box = CRect(std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                    std::max<LONG>(box.bottom, y + 1));
    double squares = 0;
    for (const auto& [x, y] : expected)
        squares += (value(x, y) - mean) * (value(x, y) - mean);

    auto pixelsOfRuns = [](const std::vector<POINT>& runs)
    {
        PixelSet pixels;
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            for (LONG x = runs[i].x; x <= runs[i + 1].x; ++x)
                pixels.insert({x, runs[i].y});
        return pixels;
    };
    auto copied = [&](AnaHistObj& area)
    {
        std::vector<double> source(400 * 300, 1.0), target(400 * 300, 0.0);
        area.CopyPixels(target.data(), source.data(), 400, 400, CRect(0, 0, 400, 300));
        PixelSet pixels;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (target[static_cast<size_t>(y) * 400 + x] != 0)
                    pixels.insert({x, y});
        return pixels;
    };
    const struct
    {
        const char* first;
        int threads;
    } orders[] = {{"figures", 0}, {"runs before calculating", 0}, {"region", 0}, {"drawing", 0}, {"copy", 0},
                  {"figures", 1}, {"runs before calculating", 1}};
    double referenceAverage = 0, referenceDeviation = 0;
    for (const auto& order : orders)
    {
        win::SetMaxParallelism(order.threads);
        const std::string first = order.first;
        auto area = make();
        area->UpdateGeometry(CRect(0, 0, 400, 300));
        area->PrepareCalculation(scene.picture);
        if (first == "runs before calculating")
        {
            std::vector<POINT> runs;
            EXPECT_GT(area->GetRuns(runs, false), 0);
            EXPECT_EQ(pixelsOfRuns(runs), expected);
        }
        area->Calculate(scene.picture);
        if (first == "drawing")
        {
            EXPECT_EQ(PixelsOf(area->GetRegionBuilder()->GetDrawingRegion(scene.transform)), expected);
        }
        if (first == "copy")
        {
            EXPECT_EQ(copied(*area), expected);
        }
        EXPECT_TRUE(area->HasMaskedRegion()) << first;
        // The box of the pixels found by all parts of the walk (the bins follow from it).
        EXPECT_EQ(area->GetRegionBuilder()->GetBox(), box) << first;
        EXPECT_TRUE(area->TestState(AnaObject::e_StateMasked)) << first;
        EXPECT_EQ(PixelsOf(area->GetRegion(false)), expected) << first;
        std::vector<POINT> runs;
        area->GetRuns(runs, false);
        EXPECT_EQ(pixelsOfRuns(runs), expected) << first;
        EXPECT_EQ(PixelsOf(area->GetRegionBuilder()->GetDrawingRegion(scene.transform)), expected) << first;
        EXPECT_EQ(copied(*area), expected) << first;

        double minimum, maximum, average;
        area->GetMinMaxAvg(minimum, maximum, average);
        EXPECT_EQ(minimum, low) << first;
        EXPECT_EQ(maximum, high) << first;
        EXPECT_NEAR(average, mean, 1e-9) << first;
        const double deviation = scene.Property(*area, "std_dev");
        EXPECT_NEAR(deviation, std::sqrt(squares / static_cast<double>(expected.size())), 1e-9) << first;
        EXPECT_EQ(scene.Property(*area, "area_px"), static_cast<double>(expected.size())) << first;
        // The figures do not depend on how many threads shared the work.
        if (referenceAverage == 0)
        {
            referenceAverage = average;
            referenceDeviation = deviation;
        }
        EXPECT_EQ(average, referenceAverage) << first << " " << order.threads;
        EXPECT_EQ(deviation, referenceDeviation) << first << " " << order.threads;
    }
    win::SetMaxParallelism(0);
}

// Each frame makes a new region builder while the area keeps the view's column and row tables:
// after the view zooms, scrolls, flips or shows another image size, the next frame's drawing
// region must be that of the new view, pixel for pixel.
TEST(AnaHistObjStatistics, DrawingRegionFollowsTheViewFromFrameToFrame)
{
    const auto value = [](int x, int y) { return double((x * 13 + y * 7) % 20); };
    Scene scene(300, 200, value);
    auto area = scene.Area(e_HistEllipse, CRect(20, 10, 280, 190));
    area->SetPixelMask(Range(scene.picture, 3, 4, 12));
    const struct
    {
        int numerator, offsetX, offsetY, m11, width;
    } views[] = {{1, 0, 0, 1, 300},  {2, 0, 0, 1, 300}, {2, 7, -3, 1, 300}, {1, 0, 0, 1, 300},
                 {1, 0, 0, -1, 300}, {1, 0, 0, 1, 320}, {3, 5, 0, 1, 320}};
    for (const auto& v : views)
    {
        scene.transform = ImageTransform(v.width, 200);
        scene.transform.m_transform = TRUE;
        scene.transform.SetScale(v.numerator, 1);
        scene.transform.m_offset = CPoint(v.offsetX, v.offsetY);
        scene.transform.m_m11 = v.m11;
        scene.Measure(*area);
        ASSERT_NE(area->GetRegionBuilder(), nullptr);
        std::vector<RECT> each;
        for (const RECT& run : area->GetRegionBuilder()->GetRuns())
            each.push_back(scene.transform.ImageToView(run, ImageTransform::kMapAll));
        ASSERT_GT(each.size(), 100u);
        RegionHandle expected(CreateRegionFromRects(each));
        EXPECT_TRUE(EqualRgn(area->GetRegionBuilder()->GetDrawingRegion(scene.transform), expected.get()))
            << v.numerator << " " << v.offsetX << " " << v.m11 << " " << v.width;
    }
}

TEST(AnaHistObjStatistics, CopyPixelsWritesOnlyTheMaskedPixelsInsideTheClip)
{
    Scene scene(12, 10, [](int x, int) { return x < 6 ? 0.0 : 50.0; });
    auto area = scene.Area(e_HistRect, CRect(2, 1, 10, 9));
    area->SetPixelMask(Range(scene.picture, 1, 10, 1000)); // the right half of the area
    scene.Measure(*area);
    ASSERT_TRUE(area->HasMaskedRegion());
    std::vector<double> source(12 * 10), target(16 * 10, -1.0);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<double>(i);
    const CRect clip(0, 3, 9, 7);
    area->CopyPixels(target.data(), source.data(), 16, 12, clip);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool copied = x >= 6 && x < 9 && y >= 3 && y < 7;
            EXPECT_EQ(target[static_cast<size_t>(y) * 16 + x], copied ? source[static_cast<size_t>(y) * 12 + x] : -1.0)
                << x << "," << y;
        }
    area->CopyPixels(nullptr, source.data(), 16, 12, clip); // nothing to write to: nothing happens
}

TEST(AnaHistObjStatistics, MaskedAreasDrawHatchingAndTheMaskText)
{
    Scene scene(64, 48, [](int x, int) { return 1.0 * x; });
    auto plain = scene.Area(e_HistRect, CRect(4, 4, 40, 40));
    auto masked = scene.Area(e_HistRect, CRect(4, 4, 40, 40));
    masked->SetPixelMask(Range(scene.picture, 1, 20, 1000));
    scene.Measure(*plain);
    scene.Measure(*masked);

    // Mask and range select every pixel: no masked region, no builder, nothing but the outline.
    EXPECT_FALSE(plain->HasMaskedRegion());
    EXPECT_EQ(plain->GetRegionBuilder(), nullptr);
    EXPECT_FALSE(plain->TestState(AnaObject::e_StateMasked));
    EXPECT_TRUE(AnaHistObj::IsPlainRectArea(plain.get()));
    EXPECT_FALSE(AnaHistObj::IsPlainRectArea(masked.get()));
    auto drawn = [&](AnaHistObj& area, bool fast)
    {
        test::RecordingDC dc(64, 48);
        area.Draw(&dc.Dc(), false, fast);
        int clippedLines = 0, fills = 0, texts = 0;
        for (const auto& p : dc.Primitives())
        {
            clippedLines += p.kind == gdi::Primitive::Kind::Polyline && p.clipped;
            fills += p.kind == gdi::Primitive::Kind::FillRegion;
            texts += p.kind == gdi::Primitive::Kind::Text && p.text.find('>') != std::string::npos;
        }
        return std::make_tuple(clippedLines, fills, texts);
    };
    EXPECT_EQ(drawn(*plain, false), std::make_tuple(0, 0, 0));
    const auto [lines, fills, texts] = drawn(*masked, false);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(drawn(*masked, true), std::make_tuple(0, 0, 0));
}

TEST(AnaHistObjStatistics, PixelMaskRecordRoundTripAndUnknownRecords)
{
    Scene scene(32, 32, [](int x, int) { return 1.0 * x; });
    auto area = scene.Area(e_HistEllipse, CRect(2, 2, 30, 30));
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges());
    edges->SetStrength(100, 1);
    area->SetPixelMask(new PixelMaskPair(Range(scene.picture, 3, 10, 20), edges, true));
    COStreamText out;
    area->WriteObject(&out);
    const CString text = out.GetString();
    EXPECT_NE(text.Find("pixel_mask"), -1) << text.GetString();

    auto again = scene.Area(e_HistEllipse, CRect());
    CIStreamText in;
    in.OpenFromString(text, "t");
    again->ReadInto(&in);
    ASSERT_NE(dynamic_cast<PixelMaskPair*>(again->GetPixelMask()), nullptr);
    CString before, after;
    area->GetPixelMask()->Describe(before, scene.picture);
    again->GetPixelMask()->Describe(after, scene.picture);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(before.IsEmpty());
    scene.Measure(*area);
    scene.Measure(*again);
    EXPECT_EQ(PixelsOf(area->GetRegion(false)), PixelsOf(again->GetRegion(false)));

    // Inside "pixel_mask" the first record of a known mask factory is taken; an unknown one is
    // skipped, and without any the area keeps the automatic mask.
    const char* records[][2] = {
        {"pixel_mask { no_such_mask { } pixel_mask_edges { strength int {5} } }", "edges"},
        {"pixel_mask { no_such_mask { a int {1} } }", "auto"},
        {"pixel_mask { }", "auto"},
    };
    for (const auto& r : records)
    {
        auto loaded = scene.Area(e_HistRect, CRect(0, 0, 4, 4));
        loaded->SetPixelMask(edges);
        CIStreamText body;
        body.OpenFromString(CString("histogram_rect { ") + r[0] + " }", "t");
        loaded->ReadInto(&body);
        const bool isEdges = dynamic_cast<PixelMaskEdges*>(loaded->GetPixelMask()) != nullptr;
        EXPECT_EQ(isEdges, CString(r[1]) == "edges") << r[0];
        EXPECT_EQ(loaded->GetPixelMask()->SelectsAll(), CString(r[1]) == "auto") << r[0];
    }
}

// The seeds of the area fuzz target: areas of each shape with masks of every kind (a nested pair
// among them) as text and binary object records, stored shape records of a rectangle and a
// polygon, and an area over most of the target's picture. The first byte chooses the reader.
TEST(AnaHistObjStatistics, AreaRecordsMeasureAfterLoading)
{
    Scene scene(64, 64, [](int x, int y) { return 100.0 * y + x; });
    std::vector<std::unique_ptr<AnaHistObj>> areas;
    areas.push_back(scene.Area(e_HistRect, CRect(-4, 2, 20, 30)));
    areas.push_back(scene.Area(e_HistEllipse, CRect(10, 10, 50, 40)));
    areas.push_back(scene.Area(e_HistCircle, CRect(30, 5, 60, 60)));
    const POINT triangle[] = {{5, 5}, {60, 20}, {20, 62}};
    areas.push_back(std::make_unique<AnaHistObj>(&scene, 3, triangle));
    CRefcountPtr<PixelMaskEdges> edges(new PixelMaskEdges());
    edges->SetStrength(150, 1);
    areas[0]->SetPixelMask(Range(scene.picture, 1, 1000, 9000));
    areas[1]->SetPixelMask(edges);
    CRefcountPtr<PixelMaskPair> inner(new PixelMaskPair(Range(scene.picture, 3, 500, 4000), edges, true));
    areas[2]->SetPixelMask(new PixelMaskPair(inner, Range(scene.picture, 2, 0, 3000), false));

    COStreamText text;
    CStreamMemory binary;
    for (auto& area : areas)
    {
        area->WriteObject(&text);
        area->WriteObject(&binary);
    }
    // Read back, every area measures what it measured before it was written.
    CIStreamText in;
    in.OpenFromString(text.GetString(), "t");
    for (auto& area : areas)
    {
        std::unique_ptr<AnaObject> object;
        ASSERT_TRUE(AnaObject::ReadObject(&scene, &in, object));
        auto* read = dynamic_cast<AnaHistObj*>(object.get());
        ASSERT_NE(read, nullptr);
        scene.Measure(*area);
        scene.Measure(*read);
        EXPECT_EQ(PixelsOf(read->GetRegion(false)), PixelsOf(area->GetRegion(false))) << area->GetType();
        EXPECT_EQ(scene.Property(*read, "avr"), scene.Property(*area, "avr")) << area->GetType();
    }

    const char* corpus = "apps/korvalis/analysis/fuzz/corpus/area_records";
    test::SaveFuzzSeed(
        corpus, "areas.txt",
        "t" + std::string(text.GetString().GetString(), static_cast<size_t>(text.GetString().GetLength())));
    std::vector<uint8_t> bytes(static_cast<size_t>(binary.GetSize()) + 1, uint8_t('b'));
    binary.SeekBegin();
    HGLOBAL memory = binary.GetHGlobal(FALSE);
    std::memcpy(bytes.data() + 1, GlobalLock(memory), bytes.size() - 1);
    GlobalUnlock(memory);
    test::SaveFuzzSeed(corpus, "areas.bin", bytes);
    auto le32 = [](std::vector<uint8_t>& out, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    std::vector<uint8_t> rect{'s'};
    for (int32_t v : {int32_t(e_HistEllipse), 3, 4, 40, 30, 0})
        le32(rect, v);
    test::SaveFuzzSeed(corpus, "shape_ellipse.bin", rect);
    std::vector<uint8_t> polygon{'s'};
    for (int32_t v : {int32_t(e_HistPolygon), 0, 0, 0, 0, 3, 5, 5, 60, 20, 20, 62})
        le32(polygon, v);
    test::SaveFuzzSeed(corpus, "shape_polygon.bin", polygon);

    // An area over most of the target's 192 x 128 picture, many more pixels than one part of the
    // masked walk takes, with a mask of its own: its masked region is found by several parts.
    Scene large(192, 128, [](int x, int y) { return 100.0 * y + x; });
    std::unique_ptr<AnaHistObj> wide = large.Area(e_HistEllipse, CRect(-6, -4, 190, 130));
    wide->SetPixelMask(Range(large.picture, 1, 500, 9000));
    COStreamText wideText;
    wide->WriteObject(&wideText);
    test::SaveFuzzSeed(
        corpus, "large_area.txt",
        "t" + std::string(wideText.GetString().GetString(), static_cast<size_t>(wideText.GetString().GetLength())));
}
} // namespace
} // namespace quarnet
