// The memory, dilation and erosion filters as chains use them: class infos, names, records and
// their bad input, and their runs over the image, spots, lines and areas with 1 and 8 threads.

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterMemory.h"
#include "korvalis/filters/AnaFilterMorphology.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "korvalis/filters/tests/support/FilterTestObjects.h"
#include "testsupport/Seeds.h"
#include "win/Exception.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace quarnet;

namespace
{
using Image = test::OwnedImage;
using test::ChangeCounter;
using test::LoadText;
using test::SaveText;
using test::TestArea;
using test::ThreadScope;

// A thermogram whose temperature and final arrays are the test's own.
// An area over its rectangle.
// Counts change notifications.
CRefcountPtr<AnaFilter> Make(const char* tag)
{
    // An unknown tag gives an empty pointer, so tests that need the filter assert it or use a tag
    // checked elsewhere. Filters are created without a window, a point or an outside access.
    AnaFilter::ClassInfo* info = AnaFilter::ClassInfo::FindByTag(tag);
    return info ? info->Create(nullptr, nullptr, nullptr) : CRefcountPtr<AnaFilter>();
}

// Gives null for a filter of another class; the callers here use the result unchecked and so must
// pass a dilation or an erosion.
AnaFilterMorphology* AsMorphology(AnaFilter* filter)
{
    return dynamic_cast<AnaFilterMorphology*>(filter);
}

AnaFilterMemory* AsMemory(AnaFilter* filter)
{
    return dynamic_cast<AnaFilterMemory*>(filter);
}

// Cells lie row by row in a grid of width 5 whatever the size, so (2, 1) is cell 2 * 5 + 1 = 11
// even in an element of size 3. Cells not named are 0.
StructuringElement OnlyCells(std::initializer_list<std::pair<int, int>> set, int size = 3)
{
    StructuringElement e;
    e.cells.fill(0);
    for (auto [r, c] : set)
        e.cells[static_cast<size_t>(r * 5 + c)] = 1;
    e.size = size;
    return e;
}

// MFC exceptions are thrown by pointer and the catcher must release them with Delete. Exceptions
// of other types are not caught and fail the test.
template <class F> bool RaisesStreamError(F&& call)
{
    try
    {
        call();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}
} // namespace

TEST(MemoryAndMorphologyClasses, AreFoundByTheirTagsAndNameThemselves)
{
    // The tag is part of stored chains, so its exact spelling matters: the class is registered as
    // "filter_memoty", and the other spelling must find nothing.
    EXPECT_EQ(nullptr, AnaFilter::ClassInfo::FindByTag("filter_memory"));
    EXPECT_EQ(&AnaFilterMemory::ClassInfo::Instance(), AnaFilter::ClassInfo::FindByTag("filter_memoty"));
    EXPECT_EQ(&AnaFilterDilation::ClassInfo::Instance(), AnaFilter::ClassInfo::FindByTag("filter_dilation"));
    EXPECT_EQ(&AnaFilterErosion::ClassInfo::Instance(), AnaFilter::ClassInfo::FindByTag("filter_erosion"));

    // Actions outside 0 to 4 are legal values of the filter and give the bare prefix as name.
    const std::pair<int, const char*> names[] = {{0, "Memory: Load"}, {1, "Memory: +"},     {2, "Memory: -"},
                                                 {3, "Memory: <->"},  {4, "Memory: Reset"}, {7, "Memory: "},
                                                 {-1, "Memory: "}};
    for (auto [action, name] : names)
        EXPECT_EQ(CString(name), AnaFilterMemory(action).GetName()) << action;

    auto memory = Make("filter_memoty");
    ASSERT_TRUE(memory);
    // A newly created memory filter starts with the reset action. Its margin is 0 because it needs
    // no neighbouring pixels.
    EXPECT_EQ(e_MemoryReset, AsMemory(memory)->GetAction());
    EXPECT_EQ(0, memory->GetMargin());
    auto dilation = Make("filter_dilation");
    auto erosion = Make("filter_erosion");
    ASSERT_TRUE(dilation && erosion);
    EXPECT_EQ(CString("Dilation"), dilation->GetName());
    EXPECT_EQ(CString("Erosion"), erosion->GetName());
    EXPECT_EQ(StructuringElement(), AsMorphology(dilation)->GetElement());
    // The default element has size 3 and so reaches one pixel to each side.
    EXPECT_EQ(1, dilation->GetMargin());

    // Erosion is for the image and areas only.
    AnaPointObj spot(nullptr, 0, POINT{1, 1});
    const POINT ends[] = {{0, 0}, {3, 3}};
    AnaBaseLineObj line(nullptr, e_ProfLine, 2, ends);
    TestArea area(CRect(0, 0, 3, 3));
    // The null object stands for the image itself.
    for (const AnaObject* object : std::initializer_list<const AnaObject*>{nullptr, &spot, &line, &area})
    {
        const bool spotOrLine = object == &spot || object == &line;
        EXPECT_EQ(!spotOrLine, AnaFilterErosion::ClassInfo::Instance().IsApplicable(object));
        EXPECT_TRUE(AnaFilterDilation::ClassInfo::Instance().IsApplicable(object));
        EXPECT_TRUE(AnaFilterMemory::ClassInfo::Instance().IsApplicable(object));
    }
}

TEST(MorphologyRecord, HoldsTheElementsBytesAndRefusesAnotherLength)
{
    // A new element is stored as 25 cells of 1 and the size 3, byte for byte.
    AnaFilterList chain;
    chain.Add(Make("filter_dilation"));
    CStreamMemory binary;
    binary.BeginRecordOut("filters");
    chain.Save(&binary);
    binary.SeekBegin();
    CString name;
    // The stream is walked by hand in the order Save nests it: the chain's record, its composite,
    // the filter's tag, the filter's composite, then "kernel". Reading it with Load would hide a
    // layout change made on both sides.
    ASSERT_TRUE(binary.BeginRecordIn(name));
    binary.BeginCompositeIn();
    ASSERT_TRUE(binary.BeginRecordIn(name));
    EXPECT_EQ(CString("filter_dilation"), name);
    binary.BeginCompositeIn();
    ASSERT_TRUE(binary.BeginRecordIn(name));
    EXPECT_EQ(CString("kernel"), name);
    const void* data = nullptr;
    int length = 0;
    binary.ReadBin(data, length);
    // 26 values of four bytes: 25 cells, then the size.
    ASSERT_EQ(104, length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < 26; ++i)
    {
        // Putting the value together from single bytes, lowest first, fixes the stored byte order
        // whatever the machine's own is.
        const int32_t v = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | bytes[4 * i + 3] << 24;
        EXPECT_EQ(i < 25 ? 1 : 3, v) << i;
    }

    // An element of its own comes back through the text record, and the memory's action as stored.
    AnaFilterList mixed;
    auto erosion = Make("filter_erosion");
    const StructuringElement e5 = OnlyCells({{0, 4}, {4, 0}, {2, 2}}, 5);
    AsMorphology(erosion)->SetElement(e5);
    mixed.Add(erosion);
    // Action 7 has no name of its own, but it must come back unchanged rather than be replaced by
    // a known action.
    mixed.Add(CRefcountPtr<AnaFilter>(new AnaFilterMemory(7)));
    AnaFilterList back;
    LoadText(back, SaveText(mixed));
    ASSERT_EQ(2, back.GetCount());
    EXPECT_EQ(e5, AsMorphology(back.GetAt(0))->GetElement());
    EXPECT_EQ(2, back.GetAt(0)->GetMargin());
    EXPECT_EQ(7, AsMemory(back.GetAt(1))->GetAction());
    EXPECT_EQ(CString("Memory: "), back.GetAt(1)->GetName());

    // A stored size other than 3 counts as 5 (margin 2), however large.
    StructuringElement odd;
    odd.size = 100;
    auto dilation = Make("filter_dilation");
    AsMorphology(dilation)->SetElement(odd);
    EXPECT_EQ(2, dilation->GetMargin());

    // A "kernel" of another length (100 or 108 bytes), or of another kind, is the stream's format
    // error.
    const std::vector<uint8_t> ones(108, 1);
    // In four-byte values, 100 bytes lack the size and 108 hold one value too many. The third
    // writer stores an integer where binary data is expected.
    const std::function<void(IOStream&)> values[] = {
        [&](IOStream& out) { out.WriteBin(ones.data(), 100); },
        [&](IOStream& out) { out.WriteBin(ones.data(), 108); },
        [](IOStream& out) { out.WriteInt(3); },
    };
    for (const auto& value : values)
        for (const char* tag : {"filter_dilation", "filter_erosion"})
        {
            // Builds the same nesting that Save produces, so that only the "kernel" value is wrong
            // and the error can come from nothing else.
            COStreamText out;
            out.BeginRecordOut("filters");
            out.BeginCompositeOut();
            out.BeginRecordOut(tag);
            out.BeginCompositeOut();
            out.BeginRecordOut("kernel");
            value(out);
            out.EndCompositeOut();
            out.EndCompositeOut();
            AnaFilterList bad;
            EXPECT_TRUE(RaisesStreamError([&] { LoadText(bad, out.GetString()); })) << tag;
        }
}

TEST(MemoryFilter, AccumulatesAndSwapsFramesOfTheImageChain)
{
    for (int threads : {1, 8})
    {
        ThreadScope scope(threads);
        Image image(9, 7, 20.0);
        AnaFilterList chain;
        CRefcountPtr<AnaFilterMemory> memory(new AnaFilterMemory(e_MemoryReset));
        chain.Add(memory);
        // The reset run leaves a cleared memory, so the sums below start from zero.
        chain.ApplyToImage(*image.thermo, nullptr);
        memory->SetAction(e_MemoryPlus);
        for (int i = 0; i < 3; ++i)
        {
            // The chain writes its result into the temperatures, so each frame is filled anew and
            // does not depend on what the last run left there.
            image.temps.assign(image.temps.size(), 20.0);
            chain.ApplyToImage(*image.thermo, nullptr);
            EXPECT_EQ(std::vector<double>(image.temps.size(), 20.0), image.temps);
            EXPECT_EQ(image.temps, image.final);
        }
        // A memory is looked up by the chain it ran for. Three frames of 20 added to a cleared
        // memory give 60, while the frames themselves passed through unchanged.
        const FilterMemoryImage* stored = memory->FindMemory(&chain);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(std::vector<double>(image.temps.size(), 60.0), stored->GetValues());

        // "<->": the first frame after a reset comes out as 0, the next as the previous frame.
        memory->SetAction(e_MemoryReset);
        chain.ApplyToImage(*image.thermo, nullptr);
        memory->SetAction(e_MemorySwap);
        image.Fill([](int x, int y) { return 10.0 * y + x; });
        // Copied before the run, because the swap overwrites the temperatures with the stored
        // frame.
        const std::vector<double> first = image.temps;
        chain.ApplyToImage(*image.thermo, nullptr);
        EXPECT_EQ(std::vector<double>(first.size(), 0.0), image.temps);
        image.Fill([](int x, int y) { return -1.0 * y - x; });
        chain.ApplyToImage(*image.thermo, nullptr);
        EXPECT_EQ(first, image.temps);
        EXPECT_EQ(first, image.final);
    }
}

// Both images have 12 values, so comparing the number of values alone would take the 4 x 3 frame
// for a fitting one; width and height must be compared.
TEST(MemoryFilter, AnImageOfAnotherSizeStartsAClearedMemory)
{
    AnaFilterList chain;
    CRefcountPtr<AnaFilterMemory> memory(new AnaFilterMemory(e_MemoryLoad));
    chain.Add(memory);
    {
        // The first image ends with this block, so the memory has to hold its own copy of the
        // frame.
        Image wide(4, 3, 7.0);
        chain.ApplyToImage(*wide.thermo, nullptr);
    }
    memory->SetAction(e_MemorySwap);
    Image tall(3, 4, 1.0);
    chain.ApplyToImage(*tall.thermo, nullptr);
    EXPECT_EQ(std::vector<double>(12, 0.0), tall.temps) << "the stored 4 x 3 frame does not come out as 3 x 4";
}

TEST(MemoryFilter, KeepsOneMemoryPerChainItRunsFor)
{
    Image image(8, 6, 5.0);
    AnaFilterList imageChain;
    CRefcountPtr<AnaFilterMemory> imageMemory(new AnaFilterMemory(e_MemoryPlus));
    imageChain.Add(imageMemory);
    AnaPointObj spot(nullptr, 0, POINT{3, 2});
    AnaFilterList spotChain;
    CRefcountPtr<AnaFilterMemory> spotMemory(new AnaFilterMemory(e_MemoryPlus));
    spotChain.Add(spotMemory);

    // Two frames: the image chain, then the spot's chain after it.
    for (int frame = 0; frame < 2; ++frame)
    {
        image.temps.assign(image.temps.size(), 5.0);
        imageChain.ApplyToImage(*image.thermo, nullptr);
        // Runs after the image chain in each frame, on the same thermogram. It must add to the
        // spot's own memory and leave the image's count alone.
        spotChain.ApplyToObject(spot, &imageChain, *image.thermo, nullptr, false);
        EXPECT_EQ(5.0, image.FinalAt(3, 2));
    }
    // The image's memory counts each frame once, whatever the spot's chain did.
    EXPECT_EQ(std::vector<double>(48, 10.0), imageMemory->FindMemory(&imageChain)->GetValues());
    const FilterMemoryImage* own = spotMemory->FindMemory(&spotChain);
    ASSERT_NE(nullptr, own);
    // Row 2, column 3 of an image 8 wide: two frames of 5 added up.
    EXPECT_EQ(10.0, own->GetValues()[2 * 8 + 3]);
    EXPECT_EQ(0.0, own->GetValues()[0]) << "only the spot's neighbourhood";
    // The image chain's filter has not yet run for the spot, so it has no memory under the spot's
    // chain. The run below creates one.
    EXPECT_EQ(nullptr, imageMemory->FindMemory(&spotChain));

    // The image chain's filter run again for the spot (as a chain with its own emissivity filter
    // has it) works on a memory of its own, not on the image's.
    FilterWorkBuffers buffers;
    // The run is put together by hand with the spot's chain as the chain being worked for, and the
    // filter of the image chain is then applied within it.
    FilterRun run(&spotChain, &imageChain, image.thermo, 0, &buffers, nullptr);
    std::vector<double> work(48, 5.0);
    imageMemory->Apply(&spot, work.data(), image.final.data(), 8, 6, run);
    EXPECT_EQ(std::vector<double>(48, 10.0), imageMemory->FindMemory(&imageChain)->GetValues());
    ASSERT_NE(nullptr, imageMemory->FindMemory(&spotChain));
    // One addition to a new memory gives 5. Had the filter gone on with the image's memory, this
    // pixel would read 15.
    EXPECT_EQ(5.0, imageMemory->FindMemory(&spotChain)->GetValues()[2 * 8 + 3]);
}

TEST(MemoryFilter, OnALineReachesEachPixelOncePerRun)
{
    // The image is larger than the line's surroundings, so pixels the run must not touch can be
    // checked too.
    Image image(10, 8, 5.0);
    AnaFilterList imageChain;
    // A horizontal line under a 3 x 3 dilation: the run's margin 1 makes the pixels' squares overlap.
    const POINT ends[] = {{2, 4}, {6, 4}};
    AnaBaseLineObj line(nullptr, e_ProfLine, 2, ends);
    AnaFilterList lineChain;
    CRefcountPtr<AnaFilterMemory> memory(new AnaFilterMemory(e_MemoryPlus));
    lineChain.Add(memory);
    // The dilation after the memory filter needs neighbours, so the memory filter has to work on
    // the line's pixels widened by one.
    lineChain.Add(Make("filter_dilation"));
    lineChain.ApplyToObject(line, &imageChain, *image.thermo, nullptr, false);
    const FilterMemoryImage* stored = memory->FindMemory(&lineChain);
    ASSERT_NE(nullptr, stored);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
        {
            // The line covers x 2 to 6 at y 4, and margin 1 widens that to x 1 to 7 and y 3 to 5.
            // Pixel (3, 3) lies in the squares of three line pixels; adding once for each square
            // would give 15 instead of 5.
            const bool near = y >= 3 && y <= 5 && x >= 1 && x <= 7;
            EXPECT_EQ(near ? 5.0 : 0.0, stored->GetValues()[static_cast<size_t>(y * 10 + x)]) << x << "," << y;
        }
    for (int x = 2; x <= 6; ++x)
        EXPECT_EQ(5.0, image.FinalAt(x, 4));
}

TEST(MemoryFilter, ResetPassesTemperaturesThroughForEveryObject)
{
    Image image(12, 10, 0.0);
    // The values vary over the image, so a pixel copied from a neighbour shows up.
    image.Fill([](int x, int y) { return 3.0 * x - y; });
    const std::vector<double> original = image.temps;
    AnaFilterList imageChain;
    imageChain.Add(CRefcountPtr<AnaFilter>(new AnaFilterMemory(e_MemoryReset)));
    imageChain.ApplyToImage(*image.thermo, nullptr);
    EXPECT_EQ(original, image.temps);
    EXPECT_EQ(original, image.final);

    AnaPointObj spot(nullptr, 0, POINT{0, 9});
    const POINT lineEnds[] = {{1, 1}, {9, 5}};
    AnaBaseLineObj line(nullptr, e_ProfLine, 2, lineEnds);
    TestArea area(CRect(5, 5, 14, 12));
    // Each object comes with a pixel it surely covers. The spot sits in a corner and the area runs
    // past the 12 x 10 image, which makes (11, 9) its last pixel inside.
    const std::pair<AnaObject*, POINT> objects[] = {{&spot, {0, 9}}, {&line, {1, 1}}, {&area, {11, 9}}};
    for (auto [object, own] : objects)
    {
        AnaFilterList chain;
        chain.Add(CRefcountPtr<AnaFilter>(new AnaFilterMemory(e_MemoryReset)));
        // The image's values run from -9 to 33, so -99 marks pixels the run has not written. Those
        // are skipped below, and each written one must equal the original.
        image.final.assign(image.final.size(), -99.0);
        chain.ApplyToObject(*object, &imageChain, *image.thermo, nullptr, false);
        const size_t at = static_cast<size_t>(own.y * 12 + own.x);
        EXPECT_EQ(original[at], image.final[at]) << object->GetType();
        for (size_t i = 0; i < original.size(); ++i)
            if (image.final[i] != -99.0)
            {
                EXPECT_EQ(original[i], image.final[i]) << object->GetType() << " " << i;
            }
    }
}

TEST(MorphologyFilter, MovesGrowsAndShrinksTheImageAlike1And8Threads)
{
    // Only cell (0, 0): each pixel takes the one up and to the left; top row and left column stay.
    Image ramp(7, 5);
    ramp.Fill([](int x, int y) { return 10.0 * y + x; });
    AnaFilterList shift;
    CRefcountPtr<AnaFilter> dilation = Make("filter_dilation");
    // In an element of size 3 the centre is cell (1, 1), so cell (0, 0) reads the pixel one up and
    // one to the left.
    AsMorphology(dilation)->SetElement(OnlyCells({{0, 0}}));
    shift.Add(dilation);
    shift.ApplyToImage(*ramp.thermo, nullptr);
    // For example, (3, 2) held 23 and now takes 12 from (2, 1). Where the only cell falls outside
    // the image, the pixel keeps its own value.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(x == 0 || y == 0 ? 10.0 * y + x : 10.0 * (y - 1) + x - 1, ramp.At(x, y)) << x << "," << y;

    // One hot pixel: dilation makes a 3 x 3 square, erosion removes it.
    for (const char* tag : {"filter_dilation", "filter_erosion"})
    {
        Image hot(6, 6, 20.0);
        // The hot pixel is at least two pixels from the image's edges, so its 3 x 3 square, x 1 to
        // 3 and y 2 to 4, lies wholly inside.
        hot.At(2, 3) = 80.0;
        AnaFilterList chain;
        chain.Add(Make(tag));
        chain.ApplyToImage(*hot.thermo, nullptr);
        const bool grows = CString(tag) == "filter_dilation";
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
            {
                const bool square = x >= 1 && x <= 3 && y >= 2 && y <= 4;
                EXPECT_EQ(grows && square ? 80.0 : 20.0, hot.At(x, y)) << tag << " " << x << "," << y;
            }
    }

    // A larger image through both filters of a 5 x 5 element: the same with 1 and 8 threads.
    std::vector<std::vector<double>> results;
    for (int threads : {1, 8})
    {
        ThreadScope scope(threads);
        Image noisy(61, 47);
        // A fixed scattered pattern from -40 to 56: both thread counts get identical input, and a
        // wrong neighbour is likely to change the result.
        noisy.Fill([](int x, int y) { return static_cast<double>((x * 7919 + y * 104729) % 97) - 40.0; });
        AnaFilterList chain;
        for (const char* tag : {"filter_dilation", "filter_erosion"})
        {
            CRefcountPtr<AnaFilter> f = Make(tag);
            // The cells are not symmetric, so swapped rows and columns or a mirrored element would
            // matter. Size 5 makes neighbouring rows depend on each other two rows away, across
            // the border of one thread's share.
            AsMorphology(f)->SetElement(OnlyCells({{0, 1}, {2, 2}, {4, 3}, {3, 0}}, 5));
            chain.Add(f);
        }
        chain.ApplyToImage(*noisy.thermo, nullptr);
        results.push_back(noisy.temps);
    }
    // The comparison is exact: the filters pick existing values and do no rounding arithmetic.
    EXPECT_EQ(results[0], results[1]);
}

TEST(MorphologyFilter, ObjectsGetTheirOwnPixelsOnly)
{
    Image hot(10, 8, 20.0);
    hot.At(4, 4) = 80.0;
    AnaFilterList imageChain;
    imageChain.ApplyToImage(*hot.thermo, nullptr);

    // A spot beside the hot pixel takes it under dilation; only its pixel reaches the final array.
    AnaPointObj spot(nullptr, 0, POINT{5, 5});
    AnaFilterList spotChain;
    spotChain.Add(Make("filter_dilation"));
    spotChain.ApplyToObject(spot, &imageChain, *hot.thermo, nullptr, false);
    EXPECT_EQ(80.0, hot.FinalAt(5, 5));
    EXPECT_EQ(20.0, hot.FinalAt(3, 3));
    EXPECT_EQ(80.0, hot.FinalAt(4, 4));

    // An area over the border under erosion: its pixels inside the image lose the hot pixel.
    TestArea area(CRect(3, 3, 12, 10));
    AnaFilterList areaChain;
    areaChain.Add(Make("filter_erosion"));
    areaChain.ApplyToObject(area, &imageChain, *hot.thermo, nullptr, false);
    // Erosion gives the hot pixel the 20 of its neighbours. The result goes to the final array
    // only; the temperatures stay as input for other objects.
    EXPECT_EQ(20.0, hot.FinalAt(4, 4));
    EXPECT_EQ(80.0, hot.At(4, 4)) << "the image's own temperatures stay";
}

// The seeds of the chain fuzz target: chains of every filter this version builds, for the image, a
// spot, a line and an area, in a text and in a binary stream; they must load back whole.
TEST(FilterChainSeeds, HoldEveryFilterAndLoadBack)
{
    std::vector<CRefcountPtr<AnaFilter>> all;
    // Two tags are left out, and so are tags whose class gives no filter.
    for (const CString& tag : AnaFilter::ClassInfo::GetRegisteredTags())
        if (tag != "filter_emissivity_cont" && tag != "filter_subtraction")
            if (CRefcountPtr<AnaFilter> f = Make(tag))
                all.push_back(f);
    // Guards against a nearly empty registry, with which the rest of the test would pass while
    // checking little.
    ASSERT_GE(all.size(), 5u);
    // The registry gives filters in their default state; these additions put an element of size 5
    // and two further memory actions into the seeds.
    CRefcountPtr<AnaFilter> big = Make("filter_dilation");
    AsMorphology(big)->SetElement(OnlyCells({{0, 0}, {4, 4}, {2, 1}}, 5));
    all.push_back(big);
    all.push_back(CRefcountPtr<AnaFilter>(new AnaFilterMemory(e_MemorySwap)));
    all.push_back(CRefcountPtr<AnaFilter>(new AnaFilterMemory(e_MemoryPlus)));

    const char* names[] = {"filters", "spot", "line", "area"};
    // One writer serves both streams, so the text and the binary seed hold the same records in the
    // same order.
    auto write = [&](IOStream& out)
    {
        for (const char* name : names)
        {
            // The filters are counted references, so the same objects can stand in all four
            // chains. The spot's chain leaves out erosion, which does not apply to spots, and is
            // therefore one filter shorter.
            AnaFilterList chain;
            for (const auto& f : all)
                if (CString(name) != "spot" || f->GetTypeId() != AnaFilterErosion::kTypeId)
                    chain.Insert(f, chain.GetCount());
            if (CString(name) == "area")
                chain.SetUseParent(0);
            out.BeginRecordOut(name);
            chain.Save(&out);
        }
    };
    COStreamText text;
    write(text);
    CStreamMemory binary;
    write(binary);

    const char* corpus = "apps/korvalis/filters/fuzz/corpus/filter_chains";
    const CString& t = text.GetString();
    // The length is passed along, so the seed does not depend on finding a terminator.
    test::SaveFuzzSeed(corpus, "chains.txt", std::string_view(t.GetString(), static_cast<size_t>(t.GetLength())));
    std::vector<uint8_t> bytes(static_cast<size_t>(binary.GetSize()));
    HGLOBAL memory = binary.GetHGlobal(FALSE);
    // The locked pointer is valid only until GlobalUnlock, so the bytes are copied out here; the
    // stream is read again below.
    std::memcpy(bytes.data(), GlobalLock(memory), bytes.size());
    GlobalUnlock(memory);
    test::SaveFuzzSeed(corpus, "chains.bin", bytes);

    CIStreamText in;
    in.OpenFromString(t, "seed");
    // Writing left the binary stream at its end, so it must go back to the start before it is
    // read.
    binary.SeekBegin();
    for (IIStream* stream : std::initializer_list<IIStream*>{&in, &binary})
    {
        CString name;
        for (const char* expected : names)
        {
            // Records are read in the order they were written. A chain that consumed too little or
            // too much would make the next name wrong, so this also checks where each Load stops.
            ASSERT_TRUE(stream->BeginRecordIn(name));
            EXPECT_EQ(CString(expected), name);
            AnaFilterList chain;
            chain.Load(stream, nullptr);
            EXPECT_EQ(static_cast<int>(all.size()) - (CString(expected) == "spot" ? 1 : 0), chain.GetCount());
        }
    }
}
