// The averaging and median filters as filters: names, records and what a stored value reads as,
// creation by class info and command, and their run over the whole image.
#include "afx/Wnd.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/tests/TestObjectOwner.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterMedian.h"
#include "korvalis/filters/FilterRun.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace quarnet;

namespace
{
// The count is never reset, so a test that reuses one sink for several loads or setter calls sees
// their total.
struct CountingSink : AnaFilterEventSink
{
    int changes = 0;
    void OnFilterChanged(AnaFilter*) override { ++changes; }
};

// A record of the filter's composite holding key = value and a key no filter knows.
CString Record(const char* key, int value)
{
    // The unknown key is written first, so a reader has to get past it to reach the value under
    // test.
    COStreamText out;
    out.BeginRecordOut("filter");
    out.BeginCompositeOut();
    out.BeginRecordOut("unknown");
    out.WriteInt(11);
    out.BeginRecordOut(key);
    out.WriteInt(value);
    out.EndCompositeOut();
    return out.GetString();
}

// Reads the outer record's name itself, because Load expects the stream to stand at the record's
// content. The sink is attached just around Load, so it counts the changes of that one call.
// ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling test.
void LoadInto(AnaFilter& filter, const CString& record, CountingSink& sink)
{
    CIStreamText in;
    in.OpenFromString(record, "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    filter.AddSink(sink);
    filter.Load(&in);
    filter.RemoveSink(sink);
}

// Writes the same outer "filter" record as Record does, so the text can go straight back through
// LoadInto.
CString Saved(const AnaFilter& filter)
{
    COStreamText out;
    out.BeginRecordOut("filter");
    filter.Save(&out);
    return out.GetString();
}

// An area that covers its whole rectangle.
class RectArea : public AnaObject
{
public:
    explicit RectArea(const CRect& rect) : AnaObject(nullptr, 0, 8, rect) {}
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& clip) override
    {
        // Right and bottom are exclusive. Both arrays are indexed by image coordinates and differ
        // only in their row length, so the pixel at (x, y) keeps its place.
        CRect r;
        r.IntersectRect(GetRect(), clip);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                target[y * targetRowLength + x] = source[y * sourceRowLength + x];
    }
};

std::vector<double> RandomImage(int width, int height)
{
    // The fixed seed gives the same pixels on each run. The values lie between 280 and 320, so the
    // -1 that the tests prefill their arrays with cannot be mistaken for a result.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> dist(280.0, 320.0);
    std::vector<double> image(static_cast<size_t>(width) * height);
    for (double& v : image)
        v = dist(gen);
    return image;
}
} // namespace

TEST(AveragingFilter, StoredRatesAreNormalisedWhenRead)
{
    // A stored 4 reads 5, the window the running mean computes; 6 and above no longer overrun
    // its five values.
    const int rates[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 5}, {5, 5}, {6, 5}, {100, 5}};
    for (const auto& r : rates)
    {
        AnaFilterAverage filter(3);
        CountingSink sink;
        LoadInto(filter, Record("rate", r[0]), sink);
        EXPECT_EQ(r[1], filter.GetRate()) << r[0];
        // The margin is the half width of the window, rounded down: rate 1 gives 0, 3 gives 1 and
        // 5 gives 2.
        EXPECT_EQ(r[1] / 2, filter.GetMargin());
        EXPECT_EQ(1, sink.changes) << "one change for the whole record";
    }
    AnaFilterAverage three(3);
    EXPECT_EQ(CString("Averaging : 3x3"), three.GetName());
    EXPECT_NE(-1, Saved(three).Find("rate")) << Saved(three).GetString();
    CountingSink sink;
    AnaFilterAverage back;
    LoadInto(back, Saved(three), sink);
    EXPECT_EQ(3, back.GetRate());

    three.AddSink(sink);
    three.SetRate(4);
    three.RemoveSink(sink);
    EXPECT_EQ(5, three.GetRate());
    // One change came from the LoadInto above and one from SetRate, which turns 4 into 5 just as
    // loading does.
    EXPECT_EQ(2, sink.changes);
}

TEST(MedianFilter, StoredSizesBelowOneReadThreeOthersStayAsRead)
{
    // Below 1 there is no window at all; 9 stays 9 and reads the 7 x 7 window.
    const int sizes[][2] = {{0, 3}, {-7, 3}, {1, 1}, {3, 3}, {4, 4}, {9, 9}};
    for (const auto& s : sizes)
    {
        // Starts at 5, a size no row of the table expects, so a load that left the filter alone
        // would fail in every row.
        AnaFilterMedian filter(5);
        CountingSink sink;
        LoadInto(filter, Record("delta", s[0]), sink);
        EXPECT_EQ(s[1], filter.GetSize()) << s[0];
        EXPECT_EQ(1, sink.changes);
    }
    AnaFilterMedian five(5);
    EXPECT_EQ(CString("Median Filter 5x5"), five.GetName());
    EXPECT_EQ(2, five.GetMargin());
    CountingSink sink;
    AnaFilterMedian back;
    LoadInto(back, Saved(five), sink);
    EXPECT_EQ(5, back.GetSize());
    LoadInto(back, Record("delta", 9), sink);
    EXPECT_EQ(CString("Median Filter 9x9"), back.GetName());
    // Half of 9 would be 4; the margin stops at 3, which fits the 7 x 7 window used for this size.
    EXPECT_EQ(3, back.GetMargin()) << "the window reaches three pixels at most";

    // The setter keeps to the sizes the dialog offers.
    back.SetSize(9);
    // The same 9 that loading kept becomes 3 here, not the nearest offered size 7. Code that needs
    // a stored size to survive must not pass it through the setter.
    EXPECT_EQ(3, back.GetSize());
}

TEST(AveragingAndMedianFilters, ClassInfosCreateByCommandWithoutDialogs)
{
    test::ModalScript none; // no dialog may open, even with a parent
    CWnd parent;
    struct Case
    {
        const AnaFilter::ClassInfo* info;
        UINT command;
        CString name;
    };
    const Case cases[] = {
        {&AnaFilterAverage::ClassInfo::Instance(), 33128, "Averaging : 3x3"},
        {&AnaFilterAverage::ClassInfo::Instance(), 33129, "Averaging : 5x5"},
        {&AnaFilterMedian::ClassInfo::Instance(), 33130, "Median Filter 3x3"},
        {&AnaFilterMedian::ClassInfo::Instance(), 33131, "Median Filter 5x5"},
        {&AnaFilterMedian::ClassInfo::Instance(), 33132, "Median Filter 7x7"},
    };
    for (const Case& c : cases)
    {
        // The assertion stops the test on a null filter, since the next line dereferences it.
        CRefcountPtr<AnaFilter> filter = c.info->CreateByCommand(&parent, nullptr, nullptr, c.command);
        ASSERT_TRUE(filter) << c.command;
        EXPECT_EQ(c.name, filter->GetName());
    }
    // 33130 belongs to the median filter, so the averaging class info must answer with null
    // instead of creating something.
    EXPECT_FALSE(AnaFilterAverage::ClassInfo::Instance().CreateByCommand(&parent, nullptr, nullptr, 33130));
    // Create takes no command, so these names show the size each class starts with: 1x1 for both
    // averaging classes, 3x3 for the median.
    EXPECT_EQ(CString("Averaging : 1x1"), AnaFilterAverage::ClassInfo::Instance().Create(&parent, nullptr, nullptr)->GetName());
    EXPECT_EQ(CString("Averaging : 1x1"), CFilterAverageConst::ClassInfo::Instance().Create(&parent, nullptr, nullptr)->GetName());
    EXPECT_EQ(CString("Median Filter 3x3"), AnaFilterMedian::ClassInfo::Instance().Create(&parent, nullptr, nullptr)->GetName());
    EXPECT_EQ(&AnaFilterMedian::ClassInfo::Instance(), AnaFilter::ClassInfo::FindByTag("filter_median"));
    EXPECT_EQ(AnaFilterMedian::kTypeId, AnaFilterMedian().GetTypeId());
}

TEST(AveragingAndMedianFilters, ImageRunLeavesTheResultInValuesAndItsCopyInWork)
{
    const int w = 48, h = 40;
    const auto input = RandomImage(w, h);
    FilterRun run(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    {
        // 1x1 leaves both arrays untouched.
        std::vector<double> values = input, work(input.size(), -1.0);
        // The -1 in work shows that a 1x1 run does not even copy the input there, so a caller
        // cannot count on work being filled at this size.
        AnaFilterAverage(1).Apply(nullptr, values.data(), work.data(), w, h, run);
        EXPECT_EQ(input, values);
        EXPECT_EQ(std::vector<double>(input.size(), -1.0), work);
    }
    {
        // W + H above 64 with the whole image: the running mean.
        std::vector<double> values = input, work(input.size()), expected(input.size());
        AnaFilterAverage(3).Apply(nullptr, values.data(), work.data(), w, h, run);
        // 48 + 40 is 88, above the limit of 64. The expected image comes from calling the kernel
        // directly, so the doubles can be compared exactly; another algorithm could differ in the
        // last digits.
        RunningBoxMean(3, CRect(0, 0, w, h), input.data(), expected.data(), w, h);
        EXPECT_EQ(expected, values);
        EXPECT_EQ(values, work);
    }
    {
        std::vector<double> values = input, work(input.size()), expected(input.size());
        AnaFilterMedian(7).Apply(nullptr, values.data(), work.data(), w, h, run);
        ColumnMedianKernel(7, CRect(0, 0, w, h), input.data(), expected.data(), w, h);
        EXPECT_EQ(expected, values);
        EXPECT_EQ(values, work);
    }
}

TEST(AveragingAndMedianFilters, SpotsTakeThePixelRuleOverTheirWindows)
{
    test::TestObjectOwner owner;
    // A 4 x 3 image: 1, 2 / 1, 3 in the top-left corner.
    const int w = 4, h = 3;
    // Rows of four: 1 2 8 9, then 1 3 8 9, then 7 7 7 7. A window that reached too far would pull
    // in an 8 or a 7 and change the results below.
    const std::vector<double> input{1, 2, 8, 9, 1, 3, 8, 9, 7, 7, 7, 7};
    AnaPointObj corner(&owner, 0, POINT{0, 0});
    {
        // The window is 2 x 2 and the four-value rule applies.
        AnaFilterMedian median(3);
        FilterRun run(nullptr, nullptr, nullptr, median.GetMargin(), nullptr, nullptr);
        std::vector<double> values = input, final(input.size(), -1.0);
        median.Apply(&corner, values.data(), final.data(), w, h, run);
        // The window holds 1, 1, 2, 3. The expected 2 is the upper of the two middle values, not
        // their mean of 1.5.
        EXPECT_EQ(2.0, final[0]);
        EXPECT_EQ(std::vector<double>(final.begin() + 1, final.end()), std::vector<double>(input.size() - 1, -1.0))
            << "only the spot's pixel reaches the final array";
    }
    {
        // The averaging spot takes the direct mean of its window cut to the image.
        AnaFilterAverage average(3);
        FilterRun run(nullptr, nullptr, nullptr, average.GetMargin(), nullptr, nullptr);
        std::vector<double> values = input, final(input.size(), -1.0);
        average.Apply(&corner, values.data(), final.data(), w, h, run);
        // The sum 7 is divided by the four pixels inside the image, giving 1.75, not by the nine
        // of a full 3x3 window.
        EXPECT_DOUBLE_EQ((1 + 2 + 1 + 3) / 4.0, final[0]);
    }
}

TEST(AveragingAndMedianFilters, SmallAreasTakeTheDirectMeanLargeOnesTheRunningMean)
{
    const int w = 100, h = 100;
    const auto input = RandomImage(w, h);
    // The four pixels of the image's top-left corner, p q over r s, from which both expected
    // corner values are built.
    const double p = input[0], q = input[1], r = input[w], s = input[w + 1];
    struct Case
    {
        CRect area;
        // The expected value at pixel (0, 0) tells the two algorithms apart. The direct mean
        // averages the four pixels that exist. The running mean counts nine, with the edge pixels
        // repeated outwards: p four times, q and r twice each, s once. The 40 x 30 area gets there
        // because 41 + 31 is 72, above 64.
        double corner;
    };
    // With margin 1 a 20 x 20 area computes 21 x 21 pixels (42 < 64), a 40 x 30 area 41 x 31.
    const Case cases[] = {
        {CRect(0, 0, 20, 20), (p + q + r + s) / 4},
        {CRect(0, 0, 40, 30), (4 * p + 2 * q + 2 * r + s) / 9},
    };
    for (const Case& c : cases)
    {
        AnaFilterAverage filter(3);
        RectArea area(c.area);
        FilterRun run(nullptr, nullptr, nullptr, filter.GetMargin(), nullptr, nullptr);
        std::vector<double> values = input, final(input.size(), -1.0);
        filter.Apply(&area, values.data(), final.data(), w, h, run);
        // A tolerance is needed because sums built up in a different order round differently from
        // the formula in the table.
        EXPECT_NEAR(c.corner, final[0], 1e-9) << c.area.right << "x" << c.area.bottom;
        // Bottom is exclusive, so this index is the first pixel of the row just under the area:
        // 2000 for the 20 x 20 case and 3000 for the 40 x 30 one.
        EXPECT_EQ(-1.0, final[static_cast<size_t>(c.area.bottom) * w]) << "below the area nothing reaches the final array";
    }
}
