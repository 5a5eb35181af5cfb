// Hot and cold spot seeking: the settings' queries, their stored keys, the Hottest Spot rule, the
// passes over one image (distance, range, areas, ties, thread count) and the merging of the spots
// of a composite thermogram.
#include "korvalis/analysis/ExtremaSeek.h"

#include "basalt/StreamMemory.h"
#include "gdi/Gdi.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "win/Parallel.h"

#include "PlainObjectOwner.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
using Points = std::vector<std::pair<int, int>>;

Points AsPairs(const std::vector<CPoint>& points)
{
    Points out;
    for (const CPoint& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// A thermogram of the linear test type (temperature in Kelvin = raw / 10) with the raw value of
// each pixel given.
CRefcountPtr<CThermo> RawImage(int width, int height, const std::function<int(int, int)>& raw)
{
    test::RegisterTestTypes();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = test::kLinearTypeId;
    thermo->m_width = width;
    thermo->m_height = height;
    EXPECT_TRUE(thermo->AllocRawData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            thermo->m_raw[static_cast<size_t>(y) * thermo->RawDataWidth() + x] = static_cast<WORD>(raw(x, y));
    return thermo;
}

ExtremaSeekParameters Seek(bool hot, bool cold, int spots, int distance, int area = -1)
{
    return ExtremaSeekParameters{hot ? 1 : 0, cold ? 1 : 0, spots, distance, area};
}

struct Found
{
    Points hot;
    Points cold;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os)
{
    const auto list = [os](const Points& points)
    {
        for (const auto& [x, y] : points)
            *os << " (" << x << ", " << y << ")";
    };
    *os << "hot";
    list(f.hot);
    *os << "; cold";
    list(f.cold);
}

Found SeekOne(const CThermo* image, const ExtremaSeekParameters& parameters, double low = 0, double high = 0,
              ExtremaSeekArea* area = nullptr)
{
    std::vector<CPoint> hot;
    std::vector<CPoint> cold;
    SeekInImage(ExtremaSeekJob{parameters, low, high, area}, image, hot, cold);
    return {AsPairs(hot), AsPairs(cold)};
}

// A fixed region for the seek area index 5; none for any other index.
class RectSeekArea : public ExtremaSeekArea
{
public:
    explicit RectSeekArea(const CRect& rect) : m_region(CreateRectRgnIndirect(&rect)) {}
    HRGN GetSeekRegion(int seekArea) override { return seekArea == 5 ? m_region.get() : nullptr; }

private:
    RegionHandle m_region;
};

// Sets the parallel loops' thread limit for a scope.
struct ThreadScope
{
    explicit ThreadScope(int threads) { win::SetMaxParallelism(threads); }
    ~ThreadScope() { win::SetMaxParallelism(0); }
};
} // namespace

TEST(ExtremaParameters, QueriesOnCommonAndPerImageSettings)
{
    const ExtremaParameters defaults;
    EXPECT_EQ(Seek(false, false, 1, 32, -1), defaults.common);
    EXPECT_TRUE(defaults.IsEmpty());
    EXPECT_FALSE(defaults.IsDefault());

    struct Case
    {
        const char* what;
        ExtremaParameters p;
        bool empty;
        bool isDefault;
    };
    const auto common = [](ExtremaSeekParameters s) { return ExtremaParameters{0, s, {}}; };
    const auto perImage = [](std::vector<ExtremaSeekParameters> list) {
        return ExtremaParameters{1, Seek(true, false, 1, 32), std::move(list)};
    };
    const Case cases[] = {
        {"one hot spot", common(Seek(true, false, 1, 32)), false, true},
        {"distance not compared", common(Seek(true, false, 1, 0)), false, true},
        {"two hot spots", common(Seek(true, false, 2, 32)), false, false},
        {"hot in an area", common(Seek(true, false, 1, 32, 0)), false, false},
        {"hot and cold", common(Seek(true, true, 1, 32)), false, false},
        {"cold only", common(Seek(false, true, 3, 32)), false, false},
        {"spots 0", common(Seek(true, true, 0, 32)), true, false},
        {"per image, none seeks (common ignored)", perImage({Seek(false, false, 3, 5), Seek(true, false, 0, 5)}), true,
         false},
        {"per image, one seeks", perImage({Seek(false, false, 3, 5), Seek(false, true, 1, 5)}), false, false},
        {"per image, empty list", perImage({}), true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.empty, c.p.IsEmpty()) << c.what;
        EXPECT_EQ(c.isDefault, c.p.IsDefault()) << c.what;
    }

    ExtremaParameters p{0, Seek(true, true, 2, 10, 3), {Seek(true, false, 1, 1, 4), Seek(false, true, 1, 1, -1)}};
    EXPECT_TRUE(p.UsesArea(3));
    EXPECT_FALSE(p.UsesArea(4));
    p.individualImages = 1;
    EXPECT_FALSE(p.UsesArea(3));
    EXPECT_TRUE(p.UsesArea(4));
    EXPECT_TRUE(p.UsesArea(-1));
    p.SwitchOff();
    EXPECT_TRUE(p.IsEmpty());
    for (const ExtremaSeekParameters& s : {p.common, p.images[0], p.images[1]})
        EXPECT_FALSE(s.seekHot || s.seekCold);
    EXPECT_EQ(2, p.common.spotsNumber) << "only the kinds go off";
}

TEST(ExtremaParameters, HottestSpotTurnsNothingIntoOneHotSpotAndBack)
{
    // Nothing sought (here per image, none seeking): the one hottest spot over the whole image,
    // keeping the distance and the per-image list.
    const ExtremaParameters empty{1, Seek(false, true, 0, 7, 2), {Seek(false, false, 4, 9, 1)}};
    ExtremaParameters next;
    ASSERT_TRUE(ToggleHottestSpot(empty, next));
    EXPECT_EQ((ExtremaParameters{0, Seek(true, false, 1, 7, -1), empty.images}), next);
    EXPECT_TRUE(next.IsDefault());

    // The single hottest spot: hot goes off, nothing else changes.
    ExtremaParameters off;
    ASSERT_TRUE(ToggleHottestSpot(next, off));
    EXPECT_EQ((ExtremaParameters{0, Seek(false, false, 1, 7, -1), empty.images}), off);

    // Anything else is the dialog's.
    for (const ExtremaParameters& other :
         {ExtremaParameters{0, Seek(true, false, 2, 32), {}}, ExtremaParameters{0, Seek(true, true, 1, 32), {}},
          ExtremaParameters{1, Seek(true, false, 1, 32), {Seek(true, false, 1, 32)}}})
    {
        ExtremaParameters untouched;
        EXPECT_FALSE(ToggleHottestSpot(other, untouched));
    }
}

TEST(ExtremaParameters, StoredKeysRoundTripAndHostileValuesAreClamped)
{
    const auto load =
        [](const std::function<void(IOStream&)>& write, ExtremaSeekParameters& into, std::vector<CString>& refused)
    {
        CStreamMemory stream;
        write(stream);
        stream.SeekBegin();
        CString key;
        while (stream.BeginRecordIn(key))
            if (!into.LoadValue(&stream, key))
            {
                refused.push_back(key);
                stream.SkipRecord();
            }
    };

    const ExtremaSeekParameters stored = Seek(true, false, 7, 12, 3);
    ExtremaSeekParameters back = Seek(false, true, 1, 1);
    std::vector<CString> refused;
    load([&](IOStream& s) { stored.SaveValues(&s); }, back, refused);
    EXPECT_EQ(stored, back);
    EXPECT_TRUE(refused.empty());

    // Key order as stored.
    CStreamMemory keys;
    stored.SaveValues(&keys);
    keys.SeekBegin();
    std::vector<CString> order;
    CString key;
    while (keys.BeginRecordIn(key))
    {
        order.push_back(key);
        keys.SkipRecord();
    }
    EXPECT_EQ((std::vector<CString>{"seek_hot", "seek_cold", "seek_area", "spots_number", "min_distance"}), order);

    // A crafted record asking for billions of passes, or a distance whose square overflows, is
    // held to the dialog's limits; an unknown key is refused and the rest still read.
    struct Case
    {
        int spots;
        int distance;
        int wantSpots;
        int wantDistance;
    };
    for (const Case& c : {Case{2000000000, 2000000000, 20, 1000}, Case{-5, -1, 0, 0}, Case{20, 1000, 20, 1000},
                          Case{21, 1001, 20, 1000}, Case{0, 0, 0, 0}})
    {
        ExtremaSeekParameters clamped;
        std::vector<CString> unknown;
        load(
            [&](IOStream& s)
            {
                s.BeginRecordOut("spots_number");
                s.WriteInt(c.spots);
                s.BeginRecordOut("hot_spots");
                s.WriteInt(4);
                s.BeginRecordOut("min_distance");
                s.WriteInt(c.distance);
            },
            clamped, unknown);
        EXPECT_EQ(c.wantSpots, clamped.spotsNumber) << c.spots;
        EXPECT_EQ(c.wantDistance, clamped.minDistance) << c.distance;
        EXPECT_EQ(std::vector<CString>{"hot_spots"}, unknown);
    }
}

TEST(ExtremaSeek, DistanceDecidesWhichPixelsLaterPassesMayTake)
{
    // Distinct values rising to the right and down: (7, 3) is the hottest, (0, 0) the coldest.
    const auto ramp = RawImage(8, 4, [](int x, int y) { return 1000 + 8 * y + x; });
    // Distance 0 takes the same pixel every pass.
    EXPECT_EQ((Found{{{7, 3}, {7, 3}, {7, 3}}, {{0, 0}, {0, 0}, {0, 0}}}), SeekOne(ramp, Seek(true, true, 3, 0)));
    // Distance 1 rejects only the pixels found: the next values in order.
    EXPECT_EQ((Found{{{7, 3}, {6, 3}, {5, 3}}, {{0, 0}, {1, 0}, {2, 0}}}), SeekOne(ramp, Seek(true, true, 3, 1)));
    // Distance 2 rejects the neighbours too (the diagonal one at distance sqrt 2 as well).
    EXPECT_EQ((Points{{7, 3}, {5, 3}, {3, 3}, {1, 3}}), SeekOne(ramp, Seek(true, false, 4, 2)).hot);

    // A flat image: ties go to the smaller y, then the smaller x; the distance test is strict.
    const auto flat = RawImage(8, 4, [](int, int) { return 500; });
    EXPECT_EQ((Points{{0, 0}, {2, 0}, {4, 0}}), SeekOne(flat, Seek(true, false, 3, 2)).hot);
    EXPECT_EQ((Points{{0, 0}, {2, 0}, {4, 0}}), SeekOne(flat, Seek(false, true, 3, 2)).cold);

    // Spots 0 finds nothing with hot and cold on; more spots than the distance allows stop at the
    // last acceptable pixel.
    EXPECT_EQ(Found{}, SeekOne(ramp, Seek(true, true, 0, 0)));
    EXPECT_EQ((Points{{0, 0}, {0, 3}}),
              SeekOne(RawImage(1, 4, [](int, int) { return 1; }), Seek(true, false, 5, 3)).hot);

    // No raw pixels, or no image: nothing.
    CRefcountPtr<CThermo> bare = CThermo::Create();
    bare->m_width = 4;
    bare->m_height = 4;
    EXPECT_EQ(Found{}, SeekOne(bare, Seek(true, true, 2, 0)));
    EXPECT_EQ(Found{}, SeekOne(nullptr, Seek(true, true, 2, 0)));
}

TEST(ExtremaSeek, PassesAgreeWithAPixelByPixelSearch)
{
    // The rule, pixel by pixel: each pass takes the best pixel in range (value, then smaller y,
    // then smaller x) that no spot found before lies closer to than the distance.
    const auto naive = [](const CThermo& image, bool hot, int spots, int distance, int lo, int hi)
    {
        Points found;
        for (int pass = 0; pass < spots; ++pass)
        {
            int bx = -1, by = -1, bv = 0;
            for (int y = 0; y < image.m_height; ++y)
                for (int x = 0; x < image.m_width; ++x)
                {
                    const int v = image.m_raw[static_cast<size_t>(y) * image.m_width + x];
                    if (v < lo || v > hi || (bx >= 0 && (hot ? v <= bv : v >= bv)))
                        continue;
                    bool close = false;
                    for (const auto& [fx, fy] : found)
                        close = close || (fx - x) * (fx - x) + (fy - y) * (fy - y) < distance * distance;
                    if (!close)
                        bx = x, by = y, bv = v;
                }
            if (bx < 0)
                break;
            found.emplace_back(bx, by);
        }
        return found;
    };
    uint32_t state = 7;
    const auto image = RawImage(37, 23,
                                [&](int x, int y)
                                {
                                    state = state * 1664525u + 1013904223u;
                                    return 1000 + static_cast<int>(state >> 29) + (x + y) / 9;
                                });
    for (int distance : {0, 1, 2, 3, 5, 8, 13})
        for (const auto& [lo, hi] : {std::pair{0, 0xFFFF}, std::pair{1002, 1006}})
        {
            const double low = lo == 0 ? 0 : image->D2T(lo - 0.5);
            const double high = lo == 0 ? 0 : image->D2T(hi + 0.5);
            const Found found = SeekOne(image, Seek(true, true, 12, distance), low, high);
            EXPECT_EQ(naive(*image, true, 12, distance, lo, hi), found.hot) << distance << " " << lo;
            EXPECT_EQ(naive(*image, false, 12, distance, lo, hi), found.cold) << distance << " " << lo;
        }
}

TEST(ExtremaSeek, RangeOfInterestLimitsThePixelsInTemperatures)
{
    // The band between the temperatures of raw 1001.5 and 1005.5 holds the raw values 1002 to 1005.
    const auto image = RawImage(10, 2, [](int x, int y) { return 1000 + x + y; });
    const double low = image->D2T(1001.5);
    const double high = image->D2T(1005.5);
    EXPECT_EQ((Found{{{5, 0}, {4, 1}}, {{2, 0}, {1, 1}}}), SeekOne(image, Seek(true, true, 2, 1), low, high));
    // A band no pixel reaches.
    EXPECT_EQ(Found{}, SeekOne(image, Seek(true, true, 3, 0), image->D2T(2000), image->D2T(3000)));
    EXPECT_EQ(Found{}, SeekOne(image, Seek(true, true, 3, 0), image->D2T(100), image->D2T(900)));
    // low >= high: no range.
    EXPECT_EQ((Points{{9, 1}}), SeekOne(image, Seek(true, false, 1, 1), high, low).hot);
}

TEST(ExtremaSeek, SeekAreasLimitTheScan)
{
    const auto image = RawImage(10, 10, [](int x, int y) { return 100 * y + x; });
    RectSeekArea area(CRect(2, 3, 5, 6));
    EXPECT_EQ((Found{{{4, 5}}, {{2, 3}}}), SeekOne(image, Seek(true, true, 1, 1, 5), 0, 0, &area));
    // An index the area does not know searches the whole image.
    EXPECT_EQ((Found{{{9, 9}}, {{0, 0}}}), SeekOne(image, Seek(true, true, 1, 1, 2), 0, 0, &area));
    // A region reaching beyond the image is cut to it; an empty one finds nothing.
    RectSeekArea beyond(CRect(7, -5, 40, 2));
    EXPECT_EQ((Found{{{9, 1}}, {{7, 0}}}), SeekOne(image, Seek(true, true, 1, 1, 5), 0, 0, &beyond));
    RectSeekArea outside(CRect(20, 20, 30, 30));
    EXPECT_EQ(Found{}, SeekOne(image, Seek(true, true, 1, 1, 5), 0, 0, &outside));

    // The offset wrapper moves the region, leaving the inner one as it was.
    OffsetExtremaSeekArea moved(&area, -2, -3);
    EXPECT_EQ((Found{{{2, 2}}, {{0, 0}}}), SeekOne(image, Seek(true, true, 1, 1, 5), 0, 0, &moved));
    EXPECT_EQ(nullptr, moved.GetSeekRegion(1));
    RECT box{};
    GetRgnBox(area.GetSeekRegion(5), &box);
    EXPECT_EQ(CRect(2, 3, 5, 6), CRect(box));

    // The document's areas: the shape of the area object with the index.
    test::TestClasses classes;
    test::PlainObjectOwner owner;
    AnalysisObjects objects;
    auto* ellipse = new AnaHistObj(&owner, 0, e_HistEllipse, CRect(1, 1, 6, 8));
    objects.AddObject(ellipse);
    ellipse->UpdateGeometry(CRect(0, 0, 64, 64));
    DocumentExtremaSeekArea document(&objects);
    EXPECT_EQ(nullptr, document.GetSeekRegion(-1));
    EXPECT_EQ(nullptr, document.GetSeekRegion(ellipse->GetIndex() + 1));
    ASSERT_EQ(ellipse->GetRegion(true), document.GetSeekRegion(ellipse->GetIndex()));
    // The ellipse leaves out the corners of its rectangle: its top and bottom rows hold x = 2 .. 4.
    EXPECT_EQ((Found{{{4, 7}}, {{2, 1}}}),
              SeekOne(image, Seek(true, true, 1, 1, ellipse->GetIndex()), 0, 0, &document));
}

TEST(ExtremaSeek, OneThreadAndManyFindTheSameSpots)
{
    // Few distinct values, so ties decide most passes, over rows enough to be split.
    const auto image = RawImage(97, 211, [](int x, int y) { return (x * 7 + y * 13) % 5 + (x % 11 == 3 ? 2 : 0); });
    Found one;
    Found many;
    {
        ThreadScope scope(1);
        one = SeekOne(image, Seek(true, true, 8, 4));
    }
    {
        ThreadScope scope(8);
        many = SeekOne(image, Seek(true, true, 8, 4));
    }
    EXPECT_EQ(8u, one.hot.size());
    EXPECT_EQ(8u, one.cold.size());
    EXPECT_EQ(one, many);
    // The first hot spot is the first maximum in row-major order.
    EXPECT_EQ(std::make_pair(47, 0), one.hot.front());
}

TEST(ExtremaSeek, CompositeImagesMergeWithCommonSettingsAndStaySeparateOtherwise)
{
    // Two images side by side; the right one is hotter and colder.
    const auto left = RawImage(4, 4, [](int x, int y) { return 1000 + x + 4 * y; });
    const auto right =
        RawImage(4, 4, [](int x, int y) { return x == 1 && y == 2   ? 3000
                                                 : x == 2 && y == 0 ? 100
                                                                    : 2005; });
    const std::vector<ExtremaSeekImage> images{{left, CPoint(0, 0)}, {right, CPoint(4, 0)}};
    const auto seek = [&](const ExtremaParameters& p)
    {
        std::vector<CPoint> hot{CPoint(99, 99)};
        std::vector<CPoint> cold;
        SeekExtrema(p, 0, 0, nullptr, images, hot, cold);
        return Found{AsPairs(hot), AsPairs(cold)};
    };

    // Common settings, one spot: the hotter and the colder over both images, in composite pixels.
    EXPECT_EQ((Found{{{5, 2}}, {{6, 0}}}), seek(ExtremaParameters{0, Seek(true, true, 1, 32), {}}));
    // Individual settings, one spot each: one per image, image after image.
    EXPECT_EQ(
        (Found{{{3, 3}, {5, 2}}, {{0, 0}, {6, 0}}}),
        seek(ExtremaParameters{1, Seek(false, false, 1, 32), {Seek(true, true, 1, 32), Seek(true, true, 1, 32)}}));
    // Settings beyond the images, images beyond the settings: the rest is left out.
    EXPECT_EQ((Found{{}, {{0, 0}}}), seek(ExtremaParameters{1, Seek(true, true, 1, 1), {Seek(false, true, 1, 1)}}));

    // Spots of two images next to each other across the seam: the weaker one is thinned out
    // while more than the spots number remain, so the second spot is the next image's other one.
    const auto a = RawImage(4, 1, [](int x, int) { return x == 3 ? 50 : 1; });
    const auto b = RawImage(4, 1, [](int x, int) { return x == 0 ? 60 : x == 3 ? 40 : 1; });
    std::vector<CPoint> seam;
    std::vector<CPoint> none;
    SeekExtrema(ExtremaParameters{0, Seek(true, false, 2, 2), {}}, 0, 0, nullptr,
                std::vector<ExtremaSeekImage>{{a, CPoint(0, 0)}, {b, CPoint(4, 0)}}, seam, none);
    EXPECT_EQ((Points{{4, 0}, {7, 0}}), AsPairs(seam));
    // Distance 1 thins only the same pixel: the two hottest.
    SeekExtrema(ExtremaParameters{0, Seek(true, false, 2, 1), {}}, 0, 0, nullptr,
                std::vector<ExtremaSeekImage>{{a, CPoint(0, 0)}, {b, CPoint(4, 0)}}, seam, none);
    EXPECT_EQ((Points{{4, 0}, {3, 0}}), AsPairs(seam));

    // An absent image gives nothing; one image is searched alone with the area as it is.
    std::vector<CPoint> hot;
    std::vector<CPoint> cold;
    SeekExtrema(ExtremaParameters{0, Seek(true, false, 1, 1), {}}, 0, 0, nullptr,
                std::vector<ExtremaSeekImage>{{nullptr, CPoint(0, 0)}, {right, CPoint(4, 0)}}, hot, cold);
    EXPECT_EQ((Points{{5, 2}}), AsPairs(hot));
    RectSeekArea area(CRect(0, 0, 2, 2));
    SeekExtrema(ExtremaParameters{0, Seek(true, false, 1, 1, 5), {}}, 0, 0, &area, CompositeThermo(left), hot, cold);
    EXPECT_EQ((Points{{1, 1}}), AsPairs(hot));
    // A composite seek area is seen from each image through its place.
    RectSeekArea across(CRect(3, 0, 6, 1));
    SeekExtrema(ExtremaParameters{0, Seek(true, true, 1, 1, 5), {}}, 0, 0, &across, images, hot, cold);
    EXPECT_EQ((Points{{4, 0}}), AsPairs(hot));
    EXPECT_EQ((Points{{3, 0}}), AsPairs(cold));
}
} // namespace quarnet
