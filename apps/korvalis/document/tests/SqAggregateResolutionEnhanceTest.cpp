/*
 * Tests the aggregation that merges a group of microscan frames into one frame of double width and
 * height. The first two tests cover CanAggregate: which refusal is reported when several apply,
 * and how the frames are asked for microscan data. The last one runs ImageSequence::Aggregate and
 * reads single pixels of the merged frames to see which source frame each came from. Whether a
 * thermogram has microscan data is answered by a replaceable query on VariocamResolutionEnhancer,
 * which outlives a test, so every test that sets it must put the old one back.
 */
#include "korvalis/document/SqAggregateResolutionEnhance.h"

#include "kalo/core/ImageStream.h"
#include "kalop/VariocamResolutionEnhancer.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/tests/AggregateFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace quarnet;
using quarnet::testing::PixelFrame;

namespace
{
constexpr int kIrb = SqAggregateResolutionEnhance::kMicroscanTypeId;

// The type defaults to the one the aggregation accepts, so a test passes another type only to
// provoke a refusal.
CRefcountPtr<CPreloadImage> Frame(int i, WORD value, int width = 4, int height = 3, int typeId = kIrb)
{
    char name[16];
    std::snprintf(name, sizeof(name), "f%03d", i);
    return PixelFrame::Flat(name, value, width, height, typeId);
}

// Microscan data for the test's thermograms while it lives.
class MicroscanOn
{
public:
    // Setting a query returns the one it replaces; keeping that lets the destructor restore it
    // even when an ASSERT leaves the test early.
    MicroscanOn() : m_previous(VariocamResolutionEnhancer::SetMicroscanQuery([](const CThermo*) { return true; })) {}
    ~MicroscanOn() { VariocamResolutionEnhancer::SetMicroscanQuery(m_previous); }

private:
    VariocamResolutionEnhancer::MicroscanQuery m_previous;
};

// Gives null for an image that is not a CPreMemoryImage, so callers assert the result before they
// read pixels.
CThermo* ThermoOf(CPreloadImage* image)
{
    auto* memory = dynamic_cast<CPreMemoryImage*>(image);
    return memory ? memory->GetThermo() : nullptr;
}
} // namespace

TEST(SqAggregateResolutionEnhance, RefusalsInTheirOrder)
{
    const CString missing("This sequence does not have resolution enhancement data. (RE microscan).");
    struct Case
    {
        const char* what;
        PreloadImageVector frames;
        CString error;
    };
    // Every thermogram now reports microscan data, so the "missing" refusal below can only come
    // from the frame of type 5.
    MicroscanOn microscan;
    // The cases fix which check wins. In the third, f001 has another size and f002 another type,
    // and the earlier frame decides the message. The last has only three frames, which is too few
    // by the first case, yet the compound message is the one reported.
    const Case cases[] = {
        {"three frames", {Frame(0, 1), Frame(1, 2), Frame(2, 3)}, "There are not enough images in the sequence."},
        {"another type after two", {Frame(0, 1), Frame(1, 2), Frame(2, 3, 4, 3, 5), Frame(3, 4)}, missing},
        {"a size change before another type",
         {Frame(0, 1), Frame(1, 2, 8, 6), Frame(2, 3, 4, 3, 5), Frame(3, 4)},
         "Resolution of this sequence cannot be enhanced."},
        {"compound",
         {Frame(0, 1), Frame(1, 2), PixelFrame::Flat("f002", 3, 4, 3, kIrb, PreloadImageInfo::kCompound)},
         "Compound images cannot be aggregated."},
    };
    SqAggregateResolutionEnhance re;
    for (const Case& c : cases)
    {
        ImageSequence set;
        ASSERT_TRUE(set.AppendFrames(c.frames, 1)) << c.what;
        CString error;
        EXPECT_FALSE(re.CanAggregate(set, &error)) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
    }

    // Five frames of one size and type pass, and a caller that needs no message may hand in null.
    ImageSequence fine;
    ASSERT_TRUE(fine.AppendFrames({Frame(0, 1), Frame(1, 2), Frame(2, 3), Frame(3, 4), Frame(4, 5)}, 1));
    EXPECT_TRUE(re.CanAggregate(fine, nullptr));
}

TEST(SqAggregateResolutionEnhance, FramesWithoutMicroscanDataAreRefused)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames({Frame(0, 1), Frame(1, 2), Frame(2, 3), Frame(3, 4), Frame(4, 5)}, 1));
    SqAggregateResolutionEnhance re;
    CString error;
    EXPECT_FALSE(re.CanAggregate(set, &error));
    EXPECT_EQ(CString("This sequence does not have resolution enhancement data. (RE microscan)."), error);

    // Data in the fourth frame is enough; the fifth is not asked.
    std::vector<CString> asked;
    // The query holds a reference to the local vector, so it has to be replaced again before this
    // test returns; the checks in between are EXPECTs, which do not leave the function.
    auto previous = VariocamResolutionEnhancer::SetMicroscanQuery(
        [&](const CThermo* thermo)
        {
            asked.push_back(thermo->m_fileTitle);
            return CString(thermo->m_fileTitle) == "f003";
        });
    EXPECT_TRUE(re.CanAggregate(set, nullptr));
    EXPECT_EQ((std::vector<CString>{"f000", "f001", "f002", "f003"}), asked);
    VariocamResolutionEnhancer::SetMicroscanQuery(previous);
}

TEST(SqAggregateResolutionEnhance, DoublesTheSizeAndInterleavesWhenTheLibraryFails)
{
    MicroscanOn microscan;
    ImageSequence set;
    PreloadImageVector frames;
    // Frame i is flat with 10 * (i + 1), that is 10 to 60, so a pixel value in the result names
    // the frame it came from.
    for (int i = 0; i < 6; ++i)
        frames.push_back(Frame(i, static_cast<WORD>(10 * (i + 1)), 320, 240));
    ASSERT_TRUE(set.AppendFrames(frames, 1));
    CRefcountPtr<CSqAggregate> re = SqAggregateResolutionEnhanceClassInfo().Create();
    ASSERT_TRUE(re->CanAggregate(set, nullptr));
    set.Aggregate(4, re, nullptr);
    ASSERT_EQ(2, set.GetFrameCount()) << "a group of four and a last group of two";

    CThermo* full = ThermoOf(set.GetFrame(0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(640, full->m_width);
    EXPECT_EQ(480, full->m_height);
    const int stride = full->RawDataWidth();
    const auto block = [&](CThermo* t, int x, int y)
    {
        // Gives the 2 x 2 block that source pixel (x, y) turns into. For (319, 239) it starts at
        // row 478, column 638 and ends on the last pixel of the 640 x 480 result.
        const WORD* top = t->m_raw + static_cast<size_t>(2 * y) * static_cast<size_t>(stride) + 2 * x;
        return std::vector<WORD>{top[0], top[1], top[stride], top[stride + 1]};
    };
    // The frames of a group fill the block row by row: first and second on top, third and fourth
    // below.
    EXPECT_EQ((std::vector<WORD>{10, 20, 30, 40}), block(full, 0, 0));
    EXPECT_EQ((std::vector<WORD>{10, 20, 30, 40}), block(full, 319, 239));
    // The extremes come from the enhanced pixels, not from the first frame.
    EXPECT_EQ(10, full->m_rawMin);
    // Extremes copied from the first frame, which is flat, would give 10 here as well.
    EXPECT_EQ(40, full->m_rawMax);

    CThermo* shortGroup = ThermoOf(set.GetFrame(1));
    ASSERT_NE(shortGroup, nullptr);
    EXPECT_EQ((std::vector<WORD>{50, 60, 50, 60}), block(shortGroup, 100, 100)) << "frames 0, 1, 0, 1";
    EXPECT_EQ(50, shortGroup->m_rawMin);
    EXPECT_EQ(60, shortGroup->m_rawMax);
}
