// Emissivity maps opened as thermograms: both versions, regions and their pixel order, the
// ranges, recognition, and the files that must be refused.
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeCMap.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnet
{
namespace
{
const char kCorpus[] = "libs/kalo/fuzz/corpus/emissivity_map";

class EmissivityMapTest : public testing::Test
{
protected:
    CKaloType& Type() { return *CKalo::GetType(CKaloTypeCMap::kId); }

    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "map.emf")
    {
        test::ByteBuilder b;
        b.Raw(bytes);
        const std::string path = m_dir.Path() + "/" + name;
        b.WriteFile(path);
        return path;
    }
    bool Load(CThermo* t, const std::vector<uint8_t>& bytes, unsigned flags = CKalo::lfPixels)
    {
        return Type().Load(t, CString(Write(bytes).c_str()), flags) != FALSE;
    }
    static std::vector<WORD> Pixels(const CThermo* t)
    {
        std::vector<WORD> v;
        for (int y = 0; y < t->m_height; ++y)
            for (int x = 0; x < t->m_width; ++x)
                v.push_back(t->m_raw[y * t->RawDataWidth() + x]);
        return v;
    }

    test::TempDir m_dir;
};

TEST_F(EmissivityMapTest, Version2ValuesAndRanges)
{
    const auto file = test::EmisMapV2(21, 2, 2, {}, {950, 950, 980, 1000});
    test::SaveFuzzSeed(kCorpus, "v2_2x2", file);
    auto t = CThermo::Create();
    ASSERT_TRUE(Load(t, file)) << Type().GetLastError().GetString();
    EXPECT_EQ(t->m_typeId, 200);
    EXPECT_EQ(t->m_cameraId, kCameraAny);
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{950, 950, 980, 1000}));
    EXPECT_EQ(t->m_displayMin, 950);
    EXPECT_EQ(t->m_displayMax, 1000);
    EXPECT_DOUBLE_EQ(t->m_currentMin, 0.95);
    EXPECT_DOUBLE_EQ(t->m_currentMax, 1.0);
    EXPECT_DOUBLE_EQ(t->m_roiMin, 0.95);
    EXPECT_DOUBLE_EQ(t->m_fullMin, 0.01);
    EXPECT_DOUBLE_EQ(t->m_fullMax, 3.0);
    EXPECT_FLOAT_EQ(t->m_A[1], 21.0f);
    EXPECT_EQ(t->m_rawMin, 950);
    EXPECT_EQ(t->m_rawMax, 1000);
    EXPECT_EQ(t->m_presence, CThermo::pfDisplayRange | CThermo::pfCurrentRange | CThermo::pfRawMinMax);
    // The "temperatures" of the map are its emissivities.
    double e[4] = {};
    const RECT all{0, 0, 2, 2};
    Type().RawToTemperature(t, e, 2, &all);
    EXPECT_DOUBLE_EQ(e[2], 0.98);
    const double raw = 980;
    EXPECT_DOUBLE_EQ(Type().GetSignalToTemperature(t)(t, &raw), 0.98);

    // The preset range is narrowed to 0.01 .. 1.
    ASSERT_TRUE(Load(t, test::EmisMapV2(21, 2, 1, {}, {5, 1500})));
    EXPECT_EQ(t->m_displayMin, 10);
    EXPECT_EQ(t->m_displayMax, 1000);
}

TEST_F(EmissivityMapTest, ValueCountsAgainstTheImageAndTheRegion)
{
    auto t = CThermo::Create();
    // Without a region the values must fill the image; the header alone does not need them.
    const auto three = test::EmisMapV2(21, 2, 2, {}, {950, 960, 970});
    EXPECT_FALSE(Load(t, three));
    EXPECT_FALSE(Type().GetLastError().IsEmpty());
    EXPECT_EQ(t->m_raw, nullptr);
    EXPECT_TRUE(Load(t, three, 0));
    EXPECT_EQ(t->m_width, 2);

    // A rectangle over the top row: its values go there, the rest stays 0; one value too few
    // leaves the last region pixel 0 and the map still loads.
    const auto topRow = test::RegionRecord(test::kRegionRectangle, 0, 0, 2, 1);
    ASSERT_TRUE(Load(t, test::EmisMapV2(21, 2, 2, topRow, {900, 910})));
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{900, 910, 0, 0}));
    const auto short2 = test::EmisMapV2(21, 2, 2, topRow, {900});
    test::SaveFuzzSeed(kCorpus, "v2_region_short", short2);
    ASSERT_TRUE(Load(t, short2));
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{900, 0, 0, 0}));

    // Version 1 takes the size of the image type's camera and refuses a region it cannot fill.
    const auto v1 = test::EmisMapV1(test::kLinearTypeId, topRow, {0.5, 0.9});
    test::SaveFuzzSeed(kCorpus, "v1_region", v1);
    ASSERT_TRUE(Load(t, v1)) << Type().GetLastError().GetString();
    EXPECT_EQ(t->m_width, 320);
    EXPECT_EQ(t->m_height, 240);
    EXPECT_EQ(t->m_raw[0], 500);
    EXPECT_EQ(t->m_raw[1], 900);
    EXPECT_EQ(t->m_raw[2], 0);
    EXPECT_EQ(t->m_displayMin, 10); // widened to 0.01 .. 1
    EXPECT_EQ(t->m_displayMax, 1000);
    EXPECT_FALSE(Load(t, test::EmisMapV1(test::kLinearTypeId, topRow, {0.5})));
    EXPECT_FALSE(Load(t, test::EmisMapV1(4242, topRow, {0.5, 0.9}))) << "an image type that is not registered";
}

TEST_F(EmissivityMapTest, RegionShapesAndPixelOrder)
{
    auto sides = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
    EXPECT_EQ(sides(CenteredSquare(RECT{0, 0, 10, 5})), (std::vector<LONG>{3, -1, 8, 4}));
    EXPECT_EQ(sides(CenteredSquare(RECT{0, 0, 10, 4})), (std::vector<LONG>{3, 0, 7, 4}));

    // Values 1, 2, 3 ... over the region's pixels show the order in which the map fills them.
    auto fill = [&](const std::vector<uint8_t>& region, int width, int height, const gdi::Region& expected)
    {
        const RECT image{0, 0, width, height};
        const gdi::Region inside = gdi::Region::Combine(expected, gdi::Region::FromRect(image), gdi::Region::Op::And);
        std::vector<uint16_t> values;
        for (uint64_t i = 0; i < inside.PixelCount(); ++i)
            values.push_back(static_cast<uint16_t>(i + 1));
        std::vector<WORD> want(static_cast<size_t>(width) * height, 0);
        WORD next = 1;
        for (const RECT& r : inside.Rects())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    want[y * width + x] = next++;
        auto t = CThermo::Create();
        const auto file = test::EmisMapV2(21, width, height, region, values);
        EXPECT_TRUE(Load(t, file)) << Type().GetLastError().GetString();
        EXPECT_EQ(Pixels(t), want);
        return file;
    };
    // The circle of (0, 0, 10, 5) is the ellipse in (3, -1, 8, 4), cut to the image.
    test::SaveFuzzSeed(
        kCorpus, "circle",
        fill(test::RegionRecord(test::kRegionCircle, 0, 0, 10, 5), 10, 5, gdi::Region::FromEllipse(3, -1, 8, 4)));
    fill(test::RegionRecord(test::kRegionEllipse, 1, 0, 9, 5), 10, 5, gdi::Region::FromEllipse(1, 0, 9, 5));
    // Two bands of two rectangles each: each rectangle is walked whole before the next.
    const std::vector<POINT> zigzag{{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
    const auto polygon = test::PolygonRecord(0, 0, 6, 3, zigzag);
    test::SaveFuzzSeed(kCorpus, "polygon",
                       fill(polygon, 6, 4,
                            gdi::Region::Combine(gdi::Region::FromPolygon(zigzag.data(), 8, 1),
                                                 gdi::Region::FromRect(0, 0, 6, 3), gdi::Region::Op::And)));

    // A polygon record needs 4 bytes after its points; unknown shapes and short records are refused.
    auto t = CThermo::Create();
    EXPECT_FALSE(Load(t, test::EmisMapV2(21, 6, 4, test::PolygonRecord(0, 0, 6, 4, zigzag, false), {1, 2, 3})));
    EXPECT_FALSE(Load(t, test::EmisMapV2(21, 2, 2, test::RegionRecord(12, 0, 0, 2, 2), {1, 2, 3, 4})));
    auto shortRecord = test::RegionRecord(test::kRegionRectangle, 0, 0, 2, 2);
    shortRecord.resize(20);
    EXPECT_FALSE(Load(t, test::EmisMapV2(21, 2, 2, shortRecord, {1, 2, 3, 4})));
}

TEST_F(EmissivityMapTest, RegionsWithHugeCoordinatesAreFilledOnlyWithinTheImage)
{
    // A polygon of 196 points far around a 3 x 2 image (a saw-tooth edge 2^26 pixels above it, a
    // bottom edge 2^26 below): about 1.6 KB of file whose shape is 2^27 rows tall. Only the rows
    // of the image are filled, and every image pixel takes its value in row order.
    const int far = 1 << 26;
    std::vector<POINT> points;
    for (int i = 0; i < 194; ++i)
        points.push_back(POINT{-far + i * (1 << 19), -far + (i % 2) * 1000});
    points.push_back(POINT{far, far});
    points.push_back(POINT{-far, far});
    const auto record = test::PolygonRecord(-far, -far, far, far, points);
    const auto file = test::EmisMapV2(21, 3, 2, record, {11, 12, 13, 14, 15, 16});
    EXPECT_GT(file.size(), 1500u);
    test::SaveFuzzSeed(kCorpus, "v2_huge_polygon", file);
    auto t = CThermo::Create();
    ASSERT_TRUE(Load(t, file)) << Type().GetLastError().GetString();
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{11, 12, 13, 14, 15, 16}));

    // An ellipse as large, and a circle: the image lies inside both.
    const auto ellipse = test::RegionRecord(test::kRegionEllipse, -far, -far, far, far);
    ASSERT_TRUE(Load(t, test::EmisMapV2(21, 3, 2, ellipse, {1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{1, 2, 3, 4, 5, 6}));
    const auto circle = test::RegionRecord(test::kRegionCircle, -far, -far, far, far);
    ASSERT_TRUE(Load(t, test::EmisMapV2(21, 3, 2, circle, {6, 5, 4, 3, 2, 1})));
    EXPECT_EQ(Pixels(t), (std::vector<WORD>{6, 5, 4, 3, 2, 1}));

    // A polygon whose 196 edges each run from far above to far below a tall image meets each of
    // its 200000 rows 196 times, 39 million crossings in all: the map is refused rather than
    // walked for minutes.
    std::vector<POINT> zigzag;
    for (int i = 0; i < 196; ++i)
        zigzag.push_back(POINT{-far + i * (1 << 19), i % 2 ? far : -far});
    const auto tall = test::EmisMapV2(21, 3, 200000, test::PolygonRecord(-far, -far, far, far, zigzag), {11});
    test::SaveFuzzSeed(kCorpus, "v2_polygon_over_tall_image", tall);
    Type().SetLastError(CString());
    EXPECT_FALSE(Load(t, tall));
    EXPECT_FALSE(Type().GetLastError().IsEmpty());

    // Version 1 refuses a region with pixels outside its image: these reach far beyond it.
    std::vector<double> values(320 * 240, 0.5);
    EXPECT_FALSE(Load(t, test::EmisMapV1(test::kLinearTypeId, record, values)));
    EXPECT_FALSE(Load(t, test::EmisMapV1(test::kLinearTypeId, ellipse, values)));
    // One that sticks out of the image by a row of pixels is found out exactly.
    const auto over = test::RegionRecord(test::kRegionEllipse, 0, -1, 4, 3);
    EXPECT_FALSE(Load(t, test::EmisMapV1(test::kLinearTypeId, over, values)));
    // A polygon whose last vertex lies on the image's edge has no pixel outside it.
    const std::vector<POINT> edge{{316, 236}, {320, 236}, {320, 240}, {316, 240}};
    ASSERT_TRUE(Load(t, test::EmisMapV1(test::kLinearTypeId, test::PolygonRecord(0, 0, 400, 400, edge), values)));
    EXPECT_EQ(t->m_raw[239 * 320 + 319], 500);
}

TEST_F(EmissivityMapTest, RecognitionAndWhatTheTypeDoesNotDo)
{
    struct Case
    {
        std::vector<uint8_t> head;
        ECameraId camera;
    };
    test::ByteBuilder atZero;
    atZero.Chars("EMIS_MAP_2xxxxxxxx");
    const Case cases[] = {{test::EmisMapV2(21, 1, 1, {}, {1}), kCameraAny},
                          {test::EmisMapV1(21, {}, {1.0}), kCameraAny},
                          {atZero.Bytes(), kNoCamera}};
    for (const Case& c : cases)
    {
        CFile file;
        ASSERT_TRUE(file.Open(Write(c.head).c_str(), CFile::modeRead));
        EXPECT_EQ(Type().IsThermoPicture(file, 1), c.camera);
    }

    int offset = 0, length = 0;
    CString bytes;
    ASSERT_TRUE(Type().GetSignature(&offset, &length, 0, &bytes));
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(bytes.GetString(), "454D49535F4D4150");
    EXPECT_FALSE(Type().IsFeatureSupported(1));
    EXPECT_EQ(Type().GetEditableParameters(), 0u);

    auto t = CThermo::Create();
    ASSERT_TRUE(Load(t, test::EmisMapV2(21, 1, 1, {}, {1})));
    EXPECT_FALSE(Type().Save(t, CString((m_dir.Path() + "/out.emf").c_str()), nullptr));
    EXPECT_STREQ(Type().GetLastError().GetString(),
                 "Emissivity map cannot be saved in this way. Use 'Save Emissivity Map' command instead.");
}

// Loads as the background layer for the test's scope and goes back to emissivities afterwards,
// also when an expectation fails.
class BackgroundLayerScope
{
public:
    BackgroundLayerScope() { CKaloTypeCMap::SetTypeToLoad(CKaloTypeCMap::kLoadBackground); }
    ~BackgroundLayerScope() { CKaloTypeCMap::SetTypeToLoad(CKaloTypeCMap::kLoadEmissivity); }
};

TEST_F(EmissivityMapTest, BackgroundLayerLoadsInPlaceOfTheEmissivitiesWhenChosen)
{
    // 20 °C and 30 °C as the file stores them: tenths of a kelvin.
    const auto file = test::EmisMapV2(21, 2, 1, {}, {950, 900}, {2931, 3031});
    test::SaveFuzzSeed(kCorpus, "v2_background", file);
    for (const char* unit : {"K", "C"})
    {
        test::TemperatureSettingsScope settings(unit);
        const double offset = std::string(unit) == "C" ? -273.15 : 0.0;
        auto t = CThermo::Create();
        {
            BackgroundLayerScope background;
            ASSERT_TRUE(Load(t, file)) << unit << ": " << Type().GetLastError().GetString();
        }
        EXPECT_EQ(Pixels(t), (std::vector<WORD>{2931, 3031})) << unit;
        EXPECT_EQ(CKaloTypeCMap::GetLoadedKind(t), CKaloTypeCMap::kLoadBackground);
        EXPECT_EQ(ValueUnit(t), CurrentTemperatureUnit().GetSymbol(FALSE)) << "temperatures, not emissivities";
        EXPECT_EQ(t->m_displayMin, 2931);
        EXPECT_EQ(t->m_displayMax, 3031);
        EXPECT_NEAR(t->m_currentMin, 293.1 + offset, 1e-9) << unit;
        EXPECT_NEAR(t->m_currentMax, 303.1 + offset, 1e-9) << unit;
        const double raw = 2931;
        EXPECT_NEAR(Type().GetSignalToTemperature(t)(t, &raw), 293.1 + offset, 1e-9) << unit;
        double minimum = 0, maximum = 0;
        ASSERT_TRUE(t->CalculateMinMax(minimum, maximum, 1));
        EXPECT_NEAR(maximum, 303.1 + offset, 1e-9) << unit;

        // Back to the default choice, the same file loads its emissivities.
        ASSERT_TRUE(Load(t, file));
        EXPECT_EQ(Pixels(t), (std::vector<WORD>{950, 900})) << unit;
        EXPECT_EQ(CKaloTypeCMap::GetLoadedKind(t), CKaloTypeCMap::kLoadEmissivity);
        EXPECT_EQ(ValueUnit(t), CString());
    }
}

TEST_F(EmissivityMapTest, FilesWithoutABackgroundLayerDoNotLoadAsOne)
{
    test::ByteBuilder countMissing;
    countMissing.U8(10).Chars("EMIS_MAP_2").I32LE(21).I32LE(1).I32LE(1).I32LE(-1).I32LE(1).U16LE(950);
    test::ByteBuilder cutLayer;
    cutLayer.U8(10).Chars("EMIS_MAP_2").I32LE(21).I32LE(1).I32LE(2).I32LE(-1).I32LE(2).U16LE(950).U16LE(950);
    cutLayer.I32LE(2).U16LE(2931);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"no_layer", test::EmisMapV2(21, 2, 1, {}, {950, 900})},
        {"shorter_layer", test::EmisMapV2(21, 2, 1, {}, {950, 900}, {2931})},
        {"count_missing", countMissing.Bytes()},
        {"cut_layer", cutLayer.Bytes()},
        {"version1", test::EmisMapV1(test::kLinearTypeId, {}, std::vector<double>(320 * 240, 0.9))},
    };
    for (const auto& [name, bytes] : cases)
    {
        auto t = CThermo::Create();
        {
            BackgroundLayerScope background;
            EXPECT_FALSE(Load(t, bytes)) << name;
            EXPECT_FALSE(Load(t, bytes, 0)) << name << ": nor its header";
        }
        EXPECT_FALSE(Type().GetLastError().IsEmpty()) << name;
    }
    // Only the background is missing: the emissivities still load.
    auto t = CThermo::Create();
    EXPECT_TRUE(Load(t, test::EmisMapV2(21, 2, 1, {}, {950, 900})));
}

TEST_F(EmissivityMapTest, DamagedFilesFailWithAText)
{
    const auto good = test::EmisMapV2(21, 2, 2, {}, {950, 950, 980, 1000});
    test::ByteBuilder hugeCount;
    hugeCount.U8(10).Chars("EMIS_MAP_2").I32LE(21).I32LE(2).I32LE(2).I32LE(-1).I32LE(0x7FFFFFFF).U16LE(1);
    test::ByteBuilder hugeSize;
    hugeSize.U8(10).Chars("EMIS_MAP_2").I32LE(21).I32LE(100000).I32LE(100000).I32LE(-1).I32LE(1).U16LE(1);
    test::ByteBuilder hugeRegion;
    hugeRegion.U8(10).Chars("EMIS_MAP_2").I32LE(21).I32LE(2).I32LE(2).I32LE(0x7FFFFFF0).I32LE(8);
    test::ByteBuilder longTag;
    longTag.U8(255).U16LE(0xFFFF).U32LE(0xFFFFFFF0).Chars("EMIS_MAP");
    // Cut into the last value (the background count after it is never read).
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"truncated", truncated},        {"huge_count", hugeCount.Bytes()},
        {"huge_size", hugeSize.Bytes()}, {"huge_region", hugeRegion.Bytes()},
        {"long_tag", longTag.Bytes()},   {"empty", {}}};
    for (const auto& [name, bytes] : cases)
    {
        test::SaveFuzzSeed(kCorpus, name, bytes);
        auto t = CThermo::Create();
        EXPECT_FALSE(Load(t, bytes)) << name;
        EXPECT_FALSE(Type().GetLastError().IsEmpty()) << name;
    }
}

} // namespace
} // namespace quarnet
