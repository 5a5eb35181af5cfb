/*
 * Tests how a group of frames is combined into one and how a sequence is cut into such groups.
 * ImageSequence::Aggregate walks the sequence in one or more passes, hands each group to a
 * CSqAggregate and puts the returned frame in the group's place, or keeps the group when null
 * comes back. The tests of the combining methods call Aggregate directly and look at pixels,
 * extremes and the count of unreadable frames. The tests of the walk use a recorder that notes the
 * group sizes, so the grouping is checked apart from the pixel work.
 */
#include "korvalis/document/SqAggregate.h"

#include "kalo/core/ImageStream.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/tests/AggregateFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace quarnet;
using quarnet::testing::PixelFrame;

namespace
{
// Four digits keep the names equally long for the 1000 frames of the largest walk, f0000 to f0999.
CString Name(int i)
{
    char text[16];
    std::snprintf(text, sizeof(text), "f%04d", i);
    return CString(text);
}

// Frames whose every pixel holds the given value.
PreloadImageVector FlatFrames(const std::vector<WORD>& values)
{
    PreloadImageVector frames;
    for (size_t i = 0; i < values.size(); ++i)
        frames.push_back(PixelFrame::Flat(Name(static_cast<int>(i)), values[i]));
    return frames;
}

// A null image gives null too, because dynamic_cast passes null through; a refused group therefore
// shows up as a null thermogram.
CThermo* ThermoOf(CPreloadImage* image)
{
    auto* memory = dynamic_cast<CPreMemoryImage*>(image);
    return memory ? memory->GetThermo() : nullptr;
}

// Records the group sizes of each pass without reading anything; the group's first frame stands for it.
class RecordingAggregate : public CSqAggregate
{
public:
    // A frame that is not null makes the walk replace the group, so the sequence shrinks as with a
    // real method. The group must not be empty, because front() is taken unchecked.
    CRefcountPtr<CPreloadImage> Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames, CWnd*,
                                          int count) override
    {
        groups.push_back(count);
        return frames.front();
    }
    // Has nothing to do, since the Aggregate above does not call it.
    void Combine(const std::vector<CThermo*>&, CThermo*, CWnd*, int) override {}
    std::vector<int> groups;
};
} // namespace

TEST(SqAggregate, MedianSelectionNetworks)
{
    struct Case
    {
        std::vector<WORD> values;
        WORD median;
    };
    // Several counts use a shortcut in place of a true median. Of four values the minimum and the
    // maximum drop out and the remaining one with the lower index is taken: {10, 40, 20, 30} loses
    // 10 and 40, and 20 stands before 30. In the case of ten values the four partial medians 20,
    // 50, 80, 90 lose 20 and 90, which leaves 50.
    const Case cases[] = {
        {{7}, 7},
        {{9, 3}, 9}, // two values give the first, not a mean
        {{3, 9, 5}, 5},
        {{10, 40, 20, 30}, 20},
        {{40, 10, 30, 20}, 30}, // minimum at 1, maximum at 0: the lowest other index is 2
        {{5, 1, 4, 2, 3}, 3},
        {{1, 2, 3, 4, 5, 6}, 4}, // med3(2, 4, 5)
        {{1, 2, 3, 4, 5, 6, 7}, 4},
        {{8, 7, 6, 5, 4, 3, 2, 1}, 4}, // med3(7, 4, 2)
        {{1, 9, 2, 8, 3, 7, 4, 6, 5}, 5},
        {{10, 40, 20, 30, 50, 60, 70, 80, 90, 100}, 50}, // medians 20, 50, 80, 90, then the rule of four
    };
    for (const Case& c : cases)
    {
        // The selection gets a copy, so whatever it does to the buffer, the case table stays as
        // written.
        std::vector<WORD> scratch = c.values;
        EXPECT_EQ(c.median, MedianSelect(scratch.data(), static_cast<int>(scratch.size())))
            << "n = " << c.values.size();
    }

    // 25 and 49 values: runs of five and seven, then the same rule on the runs' medians.
    std::vector<WORD> ramp25(25);
    // The values fall from 100 to 76. The runs of five have the medians 98, 93, 88, 83 and 78, and
    // the median of those is 88.
    for (int i = 0; i < 25; ++i)
        ramp25[static_cast<size_t>(i)] = static_cast<WORD>(100 - i);
    EXPECT_EQ(88, MedianSelect(ramp25.data(), 25));
    std::vector<WORD> ramp49(49);
    // The values rise from 0 to 48. The runs of seven have the medians 3, 10, 17, 24, 31, 38 and
    // 45, whose middle is 24.
    for (int i = 0; i < 49; ++i)
        ramp49[static_cast<size_t>(i)] = static_cast<WORD>(i);
    EXPECT_EQ(24, MedianSelect(ramp49.data(), 49));
}

TEST(SqAggregate, CombinersWorkPixelByPixelAndRecomputeTheExtremes)
{
    struct Case
    {
        CSqAggregate::ClassInfo& info;
        WORD expected;
    };
    // Expected for a pixel that holds 10, 40, 20 and 30 in the four frames. The median is 20 by
    // the rule of four, the average 100 / 4 = 25.
    const Case cases[] = {
        {SqAggregateMinClassInfo(), 10},
        {SqAggregateMaxClassInfo(), 40},
        {SqAggregateMedianClassInfo(), 20},
        {SqAggregateAverageClassInfo(), 25},
    };
    for (const Case& c : cases)
    {
        CRefcountPtr<CSqAggregate> aggregate = c.info.Create();
        ASSERT_TRUE(aggregate);
        PreloadImageVector frames = FlatFrames({10, 40, 20, 30});
        // One pixel differs, so the extremes of the result come from the combined pixels.
        frames[1] = new PixelFrame("f0001", 4, 3, {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 1000});
        CRefcountPtr<CPreloadImage> result = aggregate->Aggregate(frames, nullptr, 4);
        CThermo* thermo = ThermoOf(result);
        ASSERT_NE(thermo, nullptr) << c.info.GetName().GetString();
        EXPECT_EQ(4, thermo->m_width);
        EXPECT_EQ(3, thermo->m_height);
        EXPECT_EQ(c.expected, thermo->m_raw[0]) << c.info.GetName().GetString();
        // The last pixel combines 10, 1000, 20 and 30 to 10, 1000, 20 or 265, depending on the
        // method. That is at no time below pixel 0, so pixel 0 holds the minimum.
        EXPECT_EQ(thermo->m_raw[0], thermo->m_rawMin) << c.info.GetName().GetString();
        // The maximum is looked up over all 4 * 3 pixels; for the maximum and the average it lies
        // in the last pixel and differs from pixel 0.
        EXPECT_EQ(*std::max_element(thermo->m_raw, thermo->m_raw + 12), thermo->m_rawMax);
        EXPECT_EQ(0, aggregate->GetUnreadableCount());
    }
}

TEST(SqAggregate, AverageKeepsTheUnroundedMeanInTheDoublePlane)
{
    CRefcountPtr<CSqAggregate> average = SqAggregateAverageClassInfo().Create();
    CRefcountPtr<CPreloadImage> result = average->Aggregate(FlatFrames({1, 2}), nullptr, 2);
    CThermo* thermo = ThermoOf(result);
    ASSERT_NE(thermo, nullptr);
    // The mean of 1 and 2 does not fit the integer raw plane and comes out as 1 there; the double
    // plane next to it keeps 1.5.
    EXPECT_EQ(1, thermo->m_raw[5]);
    ASSERT_NE(thermo->m_signal, nullptr);
    EXPECT_DOUBLE_EQ(1.5, thermo->m_signal[5]);
}

TEST(SqAggregate, ThinOutKeepsTheFirstFrameWithoutReadingAny)
{
    CRefcountPtr<CSqAggregate> thin = SqAggregateThinOutClassInfo().Create();
    PreloadImageVector frames = FlatFrames({1, 2, 3});
    // Compares addresses: thinning out hands back the very frame of the group, not a copy.
    EXPECT_EQ(static_cast<CPreloadImage*>(frames[0]), static_cast<CPreloadImage*>(thin->Aggregate(frames, nullptr, 3)));
    EXPECT_EQ(0, static_cast<PixelFrame*>(static_cast<CPreloadImage*>(frames[0]))->loads);
    // An empty group has no first frame to keep, so the result is null.
    EXPECT_FALSE(thin->Aggregate({}, nullptr, 0));
}

TEST(SqAggregate, UnreadableFramesAreSkippedAndCounted)
{
    CRefcountPtr<CSqAggregate> max = SqAggregateMaxClassInfo().Create();
    PreloadImageVector frames = FlatFrames({5, 0, 7});
    frames[1] = PixelFrame::Unreadable("f0001");
    // Of another size than the first: cannot be combined pixel by pixel.
    frames.push_back(PixelFrame::Flat("f0003", 900, 2, 2));
    // Of the four frames only 5 and 7 take part. The 2 x 2 frame holds 900 and would win the
    // maximum if it were combined after all.
    CRefcountPtr<CPreloadImage> result = max->Aggregate(frames, nullptr, 4);
    CThermo* thermo = ThermoOf(result);
    ASSERT_NE(thermo, nullptr);
    EXPECT_EQ(7, thermo->m_raw[0]);
    // One frame failed to load and one has the wrong size; both count as unreadable.
    EXPECT_EQ(2, max->GetUnreadableCount());

    EXPECT_FALSE(max->Aggregate({PixelFrame::Unreadable("a"), PixelFrame::Unreadable("b")}, nullptr, 2));
    // The counter runs on over several calls of one object: 2 from the first group and 2 from this
    // one.
    EXPECT_EQ(4, max->GetUnreadableCount());
    // The count argument limits the group, so 0 gives null although the vector holds frames.
    EXPECT_FALSE(max->Aggregate(frames, nullptr, 0)) << "nothing to combine";
}

TEST(SqAggregate, CompoundFramesAreRefusedByEveryMethod)
{
    ImageSequence set;
    PreloadImageVector frames = FlatFrames({1, 2, 3, 4, 5});
    frames[3] = PixelFrame::Flat("f0003", 4, 4, 3, 23, PreloadImageInfo::kCompound);
    ASSERT_TRUE(set.AppendFrames(frames, 1));
    // Walks the list of registered methods, so one that is added to the list is tested here as
    // well.
    for (CSqAggregate::ClassInfo* info : GetAggregateClassInfos())
    {
        CRefcountPtr<CSqAggregate> aggregate = info->Create();
        ASSERT_TRUE(aggregate) << info->GetName().GetString();
        CString error;
        EXPECT_FALSE(aggregate->CanAggregate(set, &error));
        EXPECT_EQ(CString("Compound images cannot be aggregated."), error) << info->GetName().GetString();
        // The refusal must also work for a caller that passes no place for the message.
        EXPECT_FALSE(aggregate->CanAggregate(set, nullptr));
    }
    ImageSequence plain;
    ASSERT_TRUE(plain.AppendFrames(FlatFrames({1, 2}), 1));
    EXPECT_TRUE(SqAggregateMedianClassInfo().Create()->CanAggregate(plain, nullptr));
}

TEST(SqAggregate, GroupsOfAWalkAndTheCountItLeaves)
{
    struct Case
    {
        int frames;
        double factor;
        int left;
    };
    // The lone last frame of the first pass stays; in later passes the group before it takes it in.
    const Case cases[] = {{10, 3, 4},    {11, 3, 4},      {12, 3, 4},     {10, 10, 1},  {10, 1, 10},
                          {300, 300, 1}, {1000, 1000, 1}, {1000, 2, 500}, {401, 400, 1}};
    // For 401 frames by 400 a single pass would leave two frames, the merged 400 and the lone last
    // one. The expected 1 needs a later pass that takes the last frame in.
    for (const Case& c : cases)
    {
        // The count is predicted without touching any frame and then compared with what a real
        // walk leaves; both have to follow the same grouping rule.
        EXPECT_EQ(c.left, ImageSequence::AggregatedFrameCount(c.frames, c.factor)) << c.frames << " by " << c.factor;
        ImageSequence set;
        std::vector<WORD> values(static_cast<size_t>(c.frames), 1);
        ASSERT_TRUE(set.AppendFrames(FlatFrames(values), 1));
        RecordingAggregate walk;
        set.Aggregate(c.factor, &walk, nullptr);
        EXPECT_EQ(c.left, set.GetFrameCount()) << c.frames << " by " << c.factor;
    }
}

TEST(SqAggregate, AThousandFramesByAThousandRunTwoPassesOfAboutThirtyTwo)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(FlatFrames(std::vector<WORD>(1000, 1)), 1));
    RecordingAggregate walk;
    set.Aggregate(1000, &walk, nullptr);
    ASSERT_EQ(1, set.GetFrameCount());
    int firstPass = 0;
    int covered = 0;
    // The recorder writes the groups of all passes one after the other with no mark between them.
    // The first pass ends where the sizes add up to the 1000 original frames.
    while (covered < 1000)
        covered += walk.groups[static_cast<size_t>(firstPass++)];
    EXPECT_EQ(1000, covered);
    EXPECT_EQ(32, firstPass) << "the first pass leaves 32 frames";
    // The last group of the pass is left out because it takes what remains: 31 groups of 31 or 32
    // frames cover 961 to 992, which leaves 8 to 39.
    for (int i = 0; i + 1 < firstPass; ++i)
        EXPECT_TRUE(walk.groups[static_cast<size_t>(i)] == 32 || walk.groups[static_cast<size_t>(i)] == 31);
    ASSERT_EQ(static_cast<size_t>(firstPass + 1), walk.groups.size()) << "the second pass is one group";
    EXPECT_EQ(32, walk.groups.back());
}

// No frame of the first group loads, so Aggregate returns null for it, and the walk must then
// leave the group alone instead of losing three frames.
TEST(SqAggregate, AGroupThatCannotBeReadKeepsItsFrames)
{
    ImageSequence set;
    PreloadImageVector frames = FlatFrames({1, 2, 3, 4, 5, 6, 7});
    frames[0] = PixelFrame::Unreadable(Name(0));
    frames[1] = PixelFrame::Unreadable(Name(1));
    frames[2] = PixelFrame::Unreadable(Name(2));
    ASSERT_TRUE(set.AppendFrames(frames, 1));
    CRefcountPtr<CSqAggregate> max = SqAggregateMaxClassInfo().Create();
    set.Aggregate(3, max, nullptr);
    // 0-2 stay as they were, 3-5 become one frame, the lone 6 stays.
    ASSERT_EQ(5, set.GetFrameCount());
    // The addresses are compared, so the kept frames are the original objects in their original
    // order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CPreloadImage*>(frames[static_cast<size_t>(i)]), set.GetFrame(i));
    CThermo* combined = ThermoOf(set.GetFrame(3));
    ASSERT_NE(combined, nullptr);
    // The largest of 4, 5 and 6, the values of frames 3 to 5.
    EXPECT_EQ(6, combined->m_raw[0]);
    EXPECT_EQ(static_cast<CPreloadImage*>(frames[6]), set.GetFrame(4));
    EXPECT_EQ(3, max->GetUnreadableCount());
}
