// The subtraction filter over a subtrahend source of the test's own: which subtrahend applies, the
// rectangles it changes in the image and for spots, areas and lines, the files it holds, and its
// records.
#include "korvalis/filters/AnaFilterSubtraction.h"

#include "afx/MessageBox.h"
#include "afx/Wnd.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/SubtrahendSource.h"
#include "korvalis/filters/tests/support/LogCapture.h"
#include "testsupport/ModalScript.h"

#include "korvalis/filters/tests/support/FilterTestObjects.h"
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quarnet
{
namespace
{
using test::ChangeCounter;
using test::TestArea;
using test::TestLine;

// A thermogram of the size whose temperatures are given by the rule (no raw values).
template <class Rule> CRefcountPtr<CThermo> MakeThermo(int width, int height, Rule rule)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = height;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The allocator has to be set before the two allocations, which are made through it.
    thermo->m_allocator = &CThermo::DefaultAllocator();
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(n);
    thermo->m_imageFiltered = thermo->m_allocator->AllocDoubles(n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            thermo->m_temperatures[y * width + x] = rule(x, y);
            thermo->m_imageFiltered[y * width + x] = -999.0; // what the final array held before
        }
    return thermo;
}

CRefcountPtr<CThermo> Constant(int width, int height, double value)
{
    return MakeThermo(width, height, [value](int, int) { return value; });
}

// Gives each pixel its own value as long as x stays below 1000, so a shifted row or column shows
// up. Pixel (5, 3) holds 3105.
double ImageValue(int x, int y)
{
    return 100.0 + x + 1000.0 * y;
}

// Files by path (what the document's cache would load), the uses taken of each and the in-memory
// images; an in-memory image is its own subtrahend.
class FakeSource : public SubtrahendSource
{
public:
    // Only taking a use can fail. Giving one back is counted even for a path that was never taken,
    // so an unbalanced release shows as a count that is too low.
    bool Use(const CString& path, bool acquire, CString* error) override
    {
        if (acquire && !files.count(path))
        {
            // The path comes first, followed by a line break; the tests look for it at position 0
            // of the message.
            if (error)
                *error = path + "\ncannot be read";
            return false;
        }
        uses[path] += acquire ? 1 : -1;
        return true;
    }
    void Purge() override { ++purges; }
    CRefcountPtr<CThermo> GetByPath(const CString& path) override
    {
        // A file is handed out only while a use of it is held, so a filter that skipped Use would
        // find no subtrahend. Asking for an unknown path adds an entry of 0, which reads as no
        // use.
        return uses[path] > 0 ? files[path] : CRefcountPtr<CThermo>();
    }
    CRefcountPtr<CThermo> GetByThermo(CThermo* thermo) override { return CRefcountPtr<CThermo>(thermo); }

    std::map<CString, CRefcountPtr<CThermo>> files;
    // Uses taken less uses given back, for each path.
    std::map<CString, int> uses;
    int purges = 0;
};

// The finder installed by the fixture captures nothing, so it reaches the current test's source
// through this pointer.
FakeSource* g_source = nullptr;

class SubtractionFilter : public testing::Test
{
protected:
    // The finder must be in place before a filter is made, because a filter takes the uses of its
    // files while it is being constructed.
    SubtractionFilter()
    {
        g_source = &source;
        SetSubtrahendSourceFinder([]() -> SubtrahendSource* { return g_source; });
    }
    // Runs after the test's local filters are gone and before the source member is destroyed, so
    // their releases still reach a live source. Clearing the finder and the dialog runner keeps
    // one test's setup out of the next.
    ~SubtractionFilter() override
    {
        SetSubtrahendSourceFinder(nullptr);
        g_source = nullptr;
        SetSubtractionDialogRunner(nullptr);
    }

    static CompositeSubtractParams Common(const char* path)
    {
        CompositeSubtractParams params;
        params.common.source = SubtractParams::kSourceFile;
        params.common.image_path = path;
        return params;
    }
    // The position in the list is the index of the image within the composite. A null path leaves
    // a default record, which keeps the later records at their index.
    static CompositeSubtractParams PerImage(std::vector<const char*> paths)
    {
        CompositeSubtractParams params;
        for (const char* path : paths)
        {
            SubtractParams record;
            if (path)
            {
                record.source = SubtractParams::kSourceFile;
                record.image_path = path;
            }
            params.individual.push_back(record);
        }
        return params;
    }
    CRefcountPtr<AnaFilterSubtraction> Make(const CompositeSubtractParams& params)
    {
        return CRefcountPtr<AnaFilterSubtraction>(
            new AnaFilterSubtraction(&AnaFilterSubtraction::ClassInfo::Instance(), params));
    }
    // Runs the filter over the thermogram's temperatures, with its final array as work.
    static void ApplyImage(AnaFilterSubtraction& filter, CThermo& thermo)
    {
        // The run carries the thermogram because its layout and its automation data decide which
        // subtrahend applies.
        FilterRun run(nullptr, nullptr, &thermo, 0, nullptr, nullptr);
        filter.ApplyImage(thermo.m_temperatures, thermo.m_imageFiltered, thermo.m_width, thermo.m_height, run);
    }

    FakeSource source;
};

double At(const CThermo& thermo, int x, int y)
{
    return thermo.m_temperatures[y * thermo.m_width + x];
}

TEST_F(SubtractionFilter, ASameSizeFileMakesEveryPixelTheDifferenceAndChangesTheScale)
{
    // The subtrahend varies in x and y, so swapped axes would show: pixel (5, 3) becomes 3105 - 53
    // = 3052.
    source.files["/ref.img"] = MakeThermo(6, 4, [](int x, int y) { return 10.0 * x + y; });
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common("/ref.img"));
    EXPECT_TRUE(filter->ChangesTemperatureScale());
    EXPECT_EQ(1, source.uses["/ref.img"]);

    // Through the image chain, as the document runs it: both arrays end with the result.
    CRefcountPtr<CThermo> image = MakeThermo(6, 4, ImageValue);
    AnaFilterList chain;
    chain.Add(filter);
    EXPECT_TRUE(chain.ChangesTemperatureScale());
    ASSERT_TRUE(chain.ApplyToImage(*image, nullptr));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            EXPECT_DOUBLE_EQ(ImageValue(x, y) - (10.0 * x + y), At(*image, x, y)) << x << "," << y;
            EXPECT_DOUBLE_EQ(At(*image, x, y), image->m_imageFiltered[y * 6 + x]);
        }

    // Without a file in force nothing changes and the scale stays absolute.
    CRefcountPtr<AnaFilterSubtraction> idle = Make(CompositeSubtractParams());
    EXPECT_FALSE(idle->ChangesTemperatureScale());
    CRefcountPtr<CThermo> untouched = MakeThermo(6, 4, ImageValue);
    ApplyImage(*idle, *untouched);
    EXPECT_DOUBLE_EQ(ImageValue(5, 3), At(*untouched, 5, 3));
}

TEST_F(SubtractionFilter, ASmallerSubtrahendChangesOnlyTheTopLeftOverlap)
{
    source.files["/small.img"] = Constant(100, 80, 7.0);
    source.files["/large.img"] = Constant(200, 50, 3.0);
    struct Case
    {
        const char* path;
        double subtracted;
        // The overlap is the smaller of the two sizes in each direction. The 200 x 50 file on the
        // 160 x 120 image gives 160 x 50: a subtrahend may be larger one way and smaller the
        // other.
        int overlapWidth, overlapHeight;
    } cases[] = {{"/small.img", 7.0, 100, 80}, {"/large.img", 3.0, 160, 50}};
    for (const Case& c : cases)
    {
        CRefcountPtr<AnaFilterSubtraction> filter = Make(Common(c.path));
        CRefcountPtr<CThermo> image = MakeThermo(160, 120, ImageValue);
        ApplyImage(*filter, *image);
        // Mismatches are counted so that a failure gives one message instead of up to 19200.
        // Comparing exactly is fine, since all the values are whole numbers a double holds without
        // rounding.
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
            {
                const bool inside = x < c.overlapWidth && y < c.overlapHeight;
                const double expected = ImageValue(x, y) - (inside ? c.subtracted : 0.0);
                wrong += At(*image, x, y) != expected;
            }
        EXPECT_EQ(0, wrong) << c.path << ": pixels outside the overlap keep their values, inside are subtracted";
    }
}

TEST_F(SubtractionFilter, PerImageRecordsSubtractWithinTheirImagesOfAComposite)
{
    // Three 4 x 3 images side by side; records for images 0 and 1 only; image 1's subtrahend is
    // smaller than its image.
    std::vector<CompositionLayoutEntry> entries;
    // The entries give each image's place and size, at x = 0, 4 and 8. Their own pixel values of 0
    // play no part in the expected results.
    for (int i = 0; i < 3; ++i)
        entries.push_back(CompositionLayoutEntry{Constant(4, 3, 0), 4 * i, 0});
    CRefcountPtr<CThermo> image = MakeThermo(12, 3, ImageValue);
    image->m_userData = new CompositionUserData(entries);
    source.files["/a.img"] = MakeThermo(4, 3, [](int x, int y) { return 1.0 + x + 10.0 * y; });
    source.files["/b.img"] = MakeThermo(2, 2, [](int x, int y) { return 50.0 + x + 10.0 * y; });

    CRefcountPtr<AnaFilterSubtraction> filter = Make(PerImage({"/a.img", "/b.img"}));
    EXPECT_TRUE(filter->ChangesTemperatureScale());
    ApplyImage(*filter, *image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Pixel (5, 1) is (1, 1) within image 1, so it loses 50 + 1 + 10 = 61 and goes from
            // 1105 to 1044. Pixel (6, 0) is past the 2 x 2 subtrahend, and from x = 8 on there is
            // no record, so both keep their values.
            double expected = ImageValue(x, y);
            if (x < 4)
                expected -= 1.0 + x + 10.0 * y;
            else if (x < 6 && y < 2)
                expected -= 50.0 + (x - 4) + 10.0 * y; // aligned at image 1's top-left corner
            EXPECT_DOUBLE_EQ(expected, At(*image, x, y)) << x << "," << y;
        }

    // A common record in force makes the list ignored: the whole composite is one image.
    source.files["/all.img"] = Constant(12, 3, 2.0);
    CompositeSubtractParams both = PerImage({"/a.img", "/b.img"});
    both.common = Common("/all.img").common;
    CRefcountPtr<CThermo> again = MakeThermo(12, 3, ImageValue);
    again->m_userData = new CompositionUserData(entries);
    ApplyImage(*Make(both), *again);
    // Pixel (11, 2) belongs to image 2, which has no record of its own, so it changes only if the
    // common file covers the whole composite.
    EXPECT_DOUBLE_EQ(ImageValue(11, 2) - 2.0, At(*again, 11, 2));
    // The common file leaves 98 here; the record of image 0 would have left 99.
    EXPECT_DOUBLE_EQ(ImageValue(0, 0) - 2.0, At(*again, 0, 0));
}

TEST_F(SubtractionFilter, TheFramesOwnImageBeatsTheFileAndAMissingOneFallsBackToIt)
{
    // The file subtracts 1 and the image in memory 5, so the difference alone tells which of them
    // was used.
    source.files["/file.img"] = Constant(4, 3, 1.0);
    CRefcountPtr<CThermo> memory = Constant(4, 3, 5.0);

    // Common: the frame's image wins over the file.
    {
        CRefcountPtr<CThermo> frame = MakeThermo(4, 3, ImageValue);
        GetAutomationExtra(frame)->subtrahends.common = memory;
        ApplyImage(*Make(Common("/file.img")), *frame);
        EXPECT_DOUBLE_EQ(ImageValue(2, 1) - 5.0, At(*frame, 2, 1));
    }
    // Per image: the frame holds an image for index 0 only; index 1 falls back to its file. A
    // plain thermogram is one image, so only record 0 applies there.
    {
        CRefcountPtr<CThermo> frame = MakeThermo(8, 3, ImageValue);
        std::vector<CompositionLayoutEntry> entries{{Constant(4, 3, 0), 0, 0}, {Constant(4, 3, 0), 4, 0}};
        frame->m_userData = new CompositionUserData(entries);
        // The list ends after index 0, so the lookup for image 1 finds nothing and its file is
        // used: pixel (5, 1) goes from 1105 to 1104, while (1, 1) goes from 1101 to 1096.
        GetAutomationExtra(frame)->subtrahends.images = {memory};
        ApplyImage(*Make(PerImage({"/file.img", "/file.img"})), *frame);
        EXPECT_DOUBLE_EQ(ImageValue(1, 1) - 5.0, At(*frame, 1, 1));
        EXPECT_DOUBLE_EQ(ImageValue(5, 1) - 1.0, At(*frame, 5, 1));
    }
    // An automation state whose extra data holds no image leaves the file in force.
    {
        CRefcountPtr<CThermo> frame = MakeThermo(4, 3, ImageValue);
        // Setup as well as a check: the call creates the automation state with its empty extra
        // data.
        ASSERT_NE(nullptr, GetAutomationExtra(frame));
        ApplyImage(*Make(Common("/file.img")), *frame);
        EXPECT_DOUBLE_EQ(ImageValue(3, 2) - 1.0, At(*frame, 3, 2));
    }
}

TEST_F(SubtractionFilter, APixelWithoutValueInEitherArrayStaysWithoutValue)
{
    const double marker = InvalidTemperature();
    // Each pixel is one case: 0 has a value in both arrays, 1 lacks it in the subtrahend and 2
    // lacks it in the image. Treating the marker as an ordinary number could turn it into
    // something that reads as a temperature.
    source.files["/ref.img"] = MakeThermo(3, 1, [&](int x, int) { return x == 1 ? marker : 2.0; });
    CRefcountPtr<CThermo> image = MakeThermo(3, 1, [&](int x, int) { return x == 2 ? marker : 10.0; });
    ApplyImage(*Make(Common("/ref.img")), *image);
    EXPECT_DOUBLE_EQ(8.0, At(*image, 0, 0));
    EXPECT_TRUE(IsInvalidTemperature(At(*image, 1, 0))) << "marker in the subtrahend";
    EXPECT_TRUE(IsInvalidTemperature(At(*image, 2, 0))) << "marker in the image";
}

// --- objects ---

// The object arrays of a 10 x 8 image: values, and the final array holding -1 everywhere.
struct ObjectArrays
{
    static constexpr int kWidth = 10, kHeight = 8;
    // The filter works on the copy in values, while the thermogram goes to the run and keeps its
    // own array. Image values start at 100 and lose at most 1, so -1 in final can only mean that
    // the pixel was not written.
    ObjectArrays() : thermo(MakeThermo(kWidth, kHeight, ImageValue)), final(kWidth * kHeight, -1.0)
    {
        values.assign(thermo->m_temperatures, thermo->m_temperatures + kWidth * kHeight);
    }
    double Value(int x, int y) const { return values[static_cast<size_t>(y * kWidth + x)]; }
    double Final(int x, int y) const { return final[static_cast<size_t>(y * kWidth + x)]; }
    CRefcountPtr<CThermo> thermo;
    std::vector<double> values, final;
};

// Checks that exactly the pixels of changed were subtracted (by 1) and exactly those of written
// reached the final array.
void ExpectPixels(const ObjectArrays& a, const CRect& changed, const std::vector<POINT>& written)
{
    for (int y = 0; y < ObjectArrays::kHeight; ++y)
        for (int x = 0; x < ObjectArrays::kWidth; ++x)
        {
            const bool inside = changed.PtInRect(CPoint(x, y)) != FALSE;
            EXPECT_DOUBLE_EQ(ImageValue(x, y) - (inside ? 1.0 : 0.0), a.Value(x, y)) << x << "," << y;
            const bool isWritten = std::any_of(written.begin(), written.end(),
                                               [&](const POINT& p) { return p.x == x && p.y == y; });
            // A written pixel must equal the working array after the subtraction, whose value was
            // checked just above.
            EXPECT_DOUBLE_EQ(isWritten ? a.Value(x, y) : -1.0, a.Final(x, y)) << x << "," << y;
        }
}

TEST_F(SubtractionFilter, ASpotRecomputesItsSquareInsideTheOverlapAndIsWrittenOnlyInsideIt)
{
    // The subtrahend covers (0, 0, 6, 5) of the 10 x 8 image; margin 2.
    source.files["/ref.img"] = Constant(6, 5, 1.0);
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common("/ref.img"));
    // The square around the spot is cut to the overlap, not just to the image. For (7, 4) it spans
    // x 5 to 9 and y 2 to 6, which leaves column 5 with rows 2 to 4; the spot itself is outside,
    // so final gets nothing.
    struct Case
    {
        POINT spot;
        CRect changed;
        bool written;
    } cases[] = {
        {{5, 4}, CRect(3, 2, 6, 5), true},  // on the overlap's last pixel
        {{0, 0}, CRect(0, 0, 3, 3), true},  // at the image's corner
        {{7, 4}, CRect(5, 2, 6, 5), false}, // beside the overlap: its neighbours inside still change
        {{9, 7}, CRect(), false},           // too far away: nothing changes
    };
    for (const Case& c : cases)
    {
        // Fresh arrays for each case, as a second run over the same values would subtract again.
        ObjectArrays a;
        AnaPointObj spot(nullptr, 0, c.spot);
        FilterRun run(nullptr, nullptr, a.thermo, 2, nullptr, nullptr);
        filter->ApplyPoint(spot, a.values.data(), a.final.data(), a.kWidth, a.kHeight, run);
        SCOPED_TRACE(testing::Message() << "spot " << c.spot.x << "," << c.spot.y);
        ExpectPixels(a, c.changed, c.written ? std::vector<POINT>{c.spot} : std::vector<POINT>{});
    }
}

TEST_F(SubtractionFilter, AnAreaSubtractsItsGrownRectangleAndCopiesItsPixelsInsideTheOverlap)
{
    source.files["/ref.img"] = Constant(6, 5, 1.0);
    ObjectArrays a;
    // Grown by the margin of 1 the area is (3, 0, 9, 4), and the 6 x 5 overlap cuts it to (3, 0,
    // 6, 4). Of its own pixels only columns 4 and 5 in rows 1 and 2 are inside and reach the final
    // array.
    TestArea area(CRect(4, 1, 8, 3));
    FilterRun run(nullptr, nullptr, a.thermo, 1, nullptr, nullptr);
    Make(Common("/ref.img"))->ApplyArea(area, a.values.data(), a.final.data(), a.kWidth, a.kHeight, run);
    std::vector<POINT> written;
    for (int y = 1; y < 3; ++y)
        for (int x = 4; x < 6; ++x)
            written.push_back(POINT{x, y});
    ExpectPixels(a, CRect(3, 0, 6, 4), written);
}

TEST_F(SubtractionFilter, ALineSubtractsEachNeighbourOnceHoweverManySquaresHoldIt)
{
    source.files["/ref.img"] = Constant(6, 5, 1.0);
    ObjectArrays a;
    // The line leaves the overlap after x = 5. Its squares cover x 0 to 8 and y 1 to 3, cut to x
    // below 6. Pixel (2, 2) lies in the squares of x = 1, 2 and 3 and would lose 3 instead of 1 if
    // each square subtracted on its own.
    TestLine line({POINT{1, 2}, POINT{7, 2}});
    FilterRun run(nullptr, nullptr, a.thermo, 1, nullptr, nullptr);
    Make(Common("/ref.img"))->ApplyLine(line, a.values.data(), a.final.data(), a.kWidth, a.kHeight, run);
    std::vector<POINT> written;
    for (int x = 1; x < 6; ++x)
        written.push_back(POINT{x, 2});
    ExpectPixels(a, CRect(0, 1, 6, 4), written);
}

// --- holding files ---

TEST_F(SubtractionFilter, NewParametersMoveTheUsesAndAFailureKeepsTheOldOnes)
{
    source.files["/a.img"] = Constant(2, 2, 1.0);
    source.files["/b.img"] = Constant(2, 2, 1.0);
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common("/a.img"));
    CRefcountPtr<AnaFilterSubtraction> other = Make(Common("/a.img"));
    EXPECT_EQ(2, source.uses["/a.img"]) << "two filters on one file";
    ChangeCounter counter;
    filter->AddSink(counter);

    CString error;
    // The filter's use moves from one file to the other: /a.img drops from 2 to 1, the one left
    // being that of the second filter.
    EXPECT_TRUE(filter->SetParams(Common("/b.img"), &error));
    EXPECT_EQ(1, source.uses["/a.img"]);
    EXPECT_EQ(1, source.uses["/b.img"]);
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ(CString("/b.img"), filter->GetParams().common.image_path);

    // A missing file: the error says which, the parameters and the uses stay, nobody is told.
    EXPECT_FALSE(filter->SetParams(PerImage({"/a.img", "/missing.img"}), &error));
    EXPECT_EQ(0, error.Find("/missing.img\n"));
    EXPECT_EQ(CString("/b.img"), filter->GetParams().common.image_path);
    EXPECT_EQ(1, source.uses["/b.img"]);
    // The readable file stands first in the rejected list, so its use had already been taken when
    // the second file failed.
    EXPECT_EQ(1, source.uses["/a.img"]) << "the use taken before the failure is given back";
    EXPECT_EQ(1, counter.changes);
    EXPECT_TRUE(filter->ChangesTemperatureScale());

    filter->RemoveSink(counter);
    // Both filters are dropped while the source still exists, so that their last releases can be
    // counted.
    filter = nullptr;
    other = nullptr;
    EXPECT_EQ(0, source.uses["/a.img"]);
    EXPECT_EQ(0, source.uses["/b.img"]);
}

// Save writes only the body of the record. The key is written here first, and LoadRecord has to
// read it again before it calls Load.
CString Record(const AnaFilter& filter)
{
    COStreamText out;
    out.BeginRecordOut("filter_subtraction");
    filter.Save(&out);
    return out.GetString();
}

void LoadRecord(AnaFilter& filter, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    // A failed ASSERT leaves only this helper, not the test that called it; the filter then simply
    // stays unloaded.
    ASSERT_TRUE(in.BeginRecordIn(name));
    filter.Load(&in);
}

TEST_F(SubtractionFilter, RecordsReadBackAndOldKeysLoadIntoTheCommonRecord)
{
    source.files["/a.img"] = Constant(2, 2, 1.0);
    source.files["/old.img"] = Constant(2, 2, 1.0);
    CompositeSubtractParams params = PerImage({"/a.img", nullptr});
    params.individual[1].source = 7; // kept as stored, though it names no file
    CRefcountPtr<AnaFilterSubtraction> written = Make(params);

    // This filter starts with a use of /a.img through its common record. Loading must swap it for
    // the use of the stored list, so the total stays 2: one for the filter that wrote the record
    // and one for this one.
    CRefcountPtr<AnaFilterSubtraction> read = Make(Common("/a.img"));
    ChangeCounter counter;
    read->AddSink(counter);
    LoadRecord(*read, Record(*written));
    EXPECT_TRUE(read->GetParams() == params);
    EXPECT_EQ(1, counter.changes);
    EXPECT_EQ(2, source.uses["/a.img"]) << "the old use given back, the stored one taken";
    read->RemoveSink(counter);

    // The keys of older records; unknown keys are skipped.
    COStreamText old;
    old.BeginRecordOut("filter_subtraction");
    old.BeginCompositeOut();
    old.BeginRecordOut("apply_filters");
    old.WriteBool(1);
    // The older keys map onto the common record: "frame" gives its source and "template" its image
    // path. The list of single images stays empty.
    old.BeginRecordOut("frame");
    old.WriteInt(2);
    old.BeginRecordOut("unknown");
    old.WriteStr("x");
    old.BeginRecordOut("template");
    old.WriteStr("/old.img");
    old.EndCompositeOut();
    CRefcountPtr<AnaFilterSubtraction> legacy = Make(CompositeSubtractParams());
    LoadRecord(*legacy, old.GetString());
    EXPECT_EQ(2, legacy->GetParams().common.source);
    EXPECT_EQ(CString("/old.img"), legacy->GetParams().common.image_path);
    EXPECT_TRUE(legacy->GetParams().individual.empty());
    EXPECT_EQ(1, source.uses["/old.img"]);

    // A record returns to the defaults before it reads: a stored common record without keys
    // names nothing.
    COStreamText bare;
    bare.BeginRecordOut("filter_subtraction");
    bare.BeginCompositeOut();
    bare.BeginRecordOut("params");
    // Each composite that is opened needs its own end, hence three ends in a row after the empty
    // common record.
    bare.BeginCompositeOut();
    bare.BeginRecordOut("common");
    bare.BeginCompositeOut();
    bare.EndCompositeOut();
    bare.EndCompositeOut();
    bare.EndCompositeOut();
    // Loaded into the filter that still holds /old.img, so the check covers both the return to the
    // defaults and the release of that file.
    LoadRecord(*legacy, bare.GetString());
    EXPECT_EQ(-1, legacy->GetParams().common.source);
    EXPECT_TRUE(legacy->GetParams().common.image_path.IsEmpty());
    EXPECT_EQ(0, source.uses["/old.img"]);
}

TEST_F(SubtractionFilter, AStoredFileThatCannotBeLoadedIsLoggedAndNeverGivenBack)
{
    test::LogCapture log;
    source.files["/shared.img"] = Constant(2, 2, 1.0);
    CRefcountPtr<AnaFilterSubtraction> holder = Make(Common("/shared.img"));

    CRefcountPtr<AnaFilterSubtraction> loaded = Make(CompositeSubtractParams());
    // The temporary filter only writes the record and is gone after this statement. It could not
    // take /gone.img either, so the final count of /shared.img covers its departure too.
    LoadRecord(*loaded, Record(*Make(PerImage({"/gone.img", "/shared.img"}))));
    EXPECT_NE(std::string::npos, log.Read().find("/gone.img")) << log.Read();
    EXPECT_NE(std::string::npos, log.Read().find("Subtraction:")) << log.Read();
    EXPECT_EQ(2u, loaded->GetParams().individual.size()) << "the filter keeps its stored parameters";
    // The parameters are kept but not in force: one file that cannot be read leaves the whole
    // filter without effect on the scale.
    EXPECT_FALSE(loaded->ChangesTemperatureScale());

    // The filter took nothing, so going away it gives back nothing of the other filter's file.
    loaded = nullptr;
    EXPECT_EQ(1, source.uses["/shared.img"]);
}

// --- the class, its dialog and the document-less case ---

CompositeSubtractParams g_dialogResult;
// The dialog runner is a plain function, so its answer and result are passed through globals. They
// outlive a test, so each test sets them before the dialog can run.
INT_PTR g_dialogAnswer = IDCANCEL;
int g_dialogRuns = 0;

// Changes the parameters only when the answer is IDOK. Cancelled runs are counted as well.
INT_PTR ScriptedDialog(CWnd*, CompositeSubtractParams& params)
{
    ++g_dialogRuns;
    if (g_dialogAnswer == IDOK)
        params = g_dialogResult;
    return g_dialogAnswer;
}

TEST_F(SubtractionFilter, TheClassLivesInTheImageChainOnlyAndCreatesThroughItsDialog)
{
    AnaFilterSubtraction::ClassInfo& info = AnaFilterSubtraction::ClassInfo::Instance();
    EXPECT_EQ(10, info.GetTypeId());
    EXPECT_EQ(900, info.GetPriority());
    EXPECT_EQ(&info, AnaFilter::ClassInfo::FindByTag("filter_subtraction"));
    EXPECT_EQ(&info, AnaFilter::ClassInfo::GetKnownClasses().back());
    CString key, caption;
    UINT_PTR command = 0;
    UINT flags = 0;
    info.GetMenuItem(nullptr, key, caption, command, flags);
    EXPECT_EQ(CString("S0162"), key);
    EXPECT_EQ(CString("Subtraction"), caption);
    EXPECT_EQ(1005u, command);
    EXPECT_EQ(0u, flags);
    // Null asks about the image itself; for an object such as the area below, the class declines.
    EXPECT_TRUE(info.IsApplicable(nullptr));
    TestArea area(CRect(0, 0, 1, 1));
    EXPECT_FALSE(info.IsApplicable(&area));
    EXPECT_TRUE(info.IsOffered(0));
    EXPECT_FALSE(info.IsOffered(1));
    EXPECT_FALSE(info.IsOffered(2));

    // Without a parent: defaults, no dialog.
    CRefcountPtr<AnaFilter> plain = info.Create(nullptr, nullptr, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(CString("Subtraction"), plain->GetName());
    EXPECT_EQ(-1, static_cast<AnaFilterSubtraction&>(*plain).GetParams().common.source);
    // The class answers only to its own command, 1005, and not to the neighbouring number.
    EXPECT_FALSE(info.CreateByCommand(nullptr, nullptr, nullptr, 1004));
    EXPECT_TRUE(info.CreateByCommand(nullptr, nullptr, nullptr, 1005));
    AnaFilterList chain;
    chain.EnsureSubtractionFilter();
    // The second call must find the filter added by the first, so the chain still holds one.
    chain.EnsureSubtractionFilter();
    EXPECT_EQ(1, chain.GetCount());

    // With a parent: no dialog installed, or cancelled, gives none; confirmed takes the files.
    CWnd parent;
    EXPECT_FALSE(info.Create(&parent, nullptr, nullptr));
    SetSubtractionDialogRunner(&ScriptedDialog);
    g_dialogRuns = 0;
    g_dialogAnswer = IDCANCEL;
    EXPECT_FALSE(info.CreateByCommand(&parent, nullptr, nullptr, 1005));
    source.files["/a.img"] = Constant(2, 2, 1.0);
    g_dialogAnswer = IDOK;
    g_dialogResult = Common("/a.img");
    CRefcountPtr<AnaFilter> made = info.Create(&parent, nullptr, nullptr);
    ASSERT_TRUE(made);
    // One cancelled and one confirmed run. The first attempt with a parent had no dialog installed
    // and so is not counted.
    EXPECT_EQ(2, g_dialogRuns);
    EXPECT_EQ(1, source.uses["/a.img"]);
    EXPECT_TRUE(made->ChangesTemperatureScale());
}

TEST_F(SubtractionFilter, EditTakesConfirmedParametersAndShowsWhyItCannot)
{
    source.files["/a.img"] = Constant(2, 2, 1.0);
    CRefcountPtr<AnaFilterSubtraction> filter = Make(Common("/a.img"));
    CWnd parent;
    EXPECT_FALSE(filter->Edit(nullptr, &parent, nullptr, nullptr)) << "no dialog installed";
    SetSubtractionDialogRunner(&ScriptedDialog);

    g_dialogAnswer = IDOK;
    g_dialogResult = Common("/missing.img");
    {
        // The script must exist before Edit is called, because it answers the error box that would
        // otherwise wait for a user.
        test::ModalScript script;
        script.MessageBox(IDOK);
        EXPECT_FALSE(filter->Edit(nullptr, &parent, nullptr, nullptr));
        // ASSERT rather than EXPECT, as the next checks read the first request.
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(0, script.Requests()[0].text.Find("/missing.img\n"));
        EXPECT_NE(0u, script.Requests()[0].type & MB_ICONERROR);
    }
    EXPECT_EQ(CString("/a.img"), filter->GetParams().common.image_path);
    EXPECT_EQ(1, source.uses["/a.img"]);

    // Confirming empty parameters is a valid edit: the filter gives its file back and the scale is
    // absolute again.
    g_dialogResult = CompositeSubtractParams();
    EXPECT_TRUE(filter->Edit(nullptr, &parent, nullptr, nullptr));
    EXPECT_EQ(0, source.uses["/a.img"]);
    EXPECT_FALSE(filter->ChangesTemperatureScale());
    g_dialogAnswer = IDCANCEL;
    EXPECT_FALSE(filter->Edit(nullptr, &parent, nullptr, nullptr));
}

TEST(SubtractionWithoutDocument, TakesNothingFindsNothingAndChangesNothing)
{
    // This test does not use the fixture, so it makes sure itself that there is no finder.
    SetSubtrahendSourceFinder(nullptr);
    CompositeSubtractParams params;
    params.common.source = SubtractParams::kSourceFile;
    params.common.image_path = "/nowhere.img";
    CRefcountPtr<AnaFilterSubtraction> filter(
        new AnaFilterSubtraction(&AnaFilterSubtraction::ClassInfo::Instance(), params));
    EXPECT_FALSE(filter->ChangesTemperatureScale());
    CString error;
    // With no source there is no file that could fail to load, so setting the parameters succeeds,
    // unlike a missing file in the fixture's tests.
    EXPECT_TRUE(filter->SetParams(params, &error));
    CRefcountPtr<CThermo> frame = MakeThermo(3, 2, ImageValue);
    GetAutomationExtra(frame)->subtrahends.common = Constant(3, 2, 1.0);
    // Index -1 asks for the common subtrahend.
    EXPECT_FALSE(filter->GetSubtrahend(frame, -1, params.common)) << "no cache, even for the frame's image";
    FilterRun run(nullptr, nullptr, frame, 0, nullptr, nullptr);
    filter->ApplyImage(frame->m_temperatures, frame->m_imageFiltered, 3, 2, run);
    EXPECT_DOUBLE_EQ(ImageValue(2, 1), At(*frame, 2, 1));
}

TEST(AutomationExtra, IsMadeOnDemandAndAnswersItsImagesByIndex)
{
    EXPECT_EQ(nullptr, GetAutomationExtra(nullptr));
    CRefcountPtr<CThermo> frame = CThermo::Create();
    // Has to come before the first GetAutomationExtra on this frame: Find only looks, while Get
    // creates what is not there.
    EXPECT_EQ(nullptr, FindAutomationExtra(frame));
    KaloAutomationExtra* extra = GetAutomationExtra(frame);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(extra, GetAutomationExtra(frame)) << "made once";
    EXPECT_EQ(extra, FindAutomationExtra(frame));

    CRefcountPtr<CThermo> common = CThermo::Create(), first = CThermo::Create();
    extra->subtrahends.common = common;
    extra->subtrahends.images = {first, nullptr};
    // Index -1 is the common image and 0 upwards the list. A null entry (1), an index past the end
    // (2) and one below -1 all answer null instead of falling back to the common image.
    EXPECT_EQ(common, extra->subtrahends.Get(-1));
    EXPECT_EQ(first, extra->subtrahends.Get(0));
    EXPECT_FALSE(extra->subtrahends.Get(1));
    EXPECT_FALSE(extra->subtrahends.Get(2));
    EXPECT_FALSE(extra->subtrahends.Get(-2));

    // Extra data of another kind is left alone.
    class OtherExtra : public KaloAutomationStateExtraData
    {
    };
    CRefcountPtr<CThermo> other = CThermo::Create();
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetExtraData(new OtherExtra);
    other->m_automationState = static_cast<KaloAutomationState*>(state);
    // Get returns null here rather than replacing the foreign data, so a caller must check the
    // result even for a valid thermogram.
    EXPECT_EQ(nullptr, GetAutomationExtra(other));
    EXPECT_EQ(nullptr, FindAutomationExtra(other));
}
} // namespace
} // namespace quarnet
