// The document's image operations: areas and their refresh, corrections of the image and of one
// object, the composite choice and mask, and the reference temperature with its object.
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaReferenceTempObj.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessage.h"

#include "kalo/core/CompositeThermo.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/tests/ThermoImageSupport.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "korvalis/filters/DynamicEAByTemperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <limits>
#include <map>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A 20 x 20 frame with emissivity 0.9 and background 293.15 K.
class SquareImage : public TestImage
{
public:
    SquareImage() : TestImage("square.irb") {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        // The base call comes first because it counts the load, may fail, and writes a size of 4 x
        // 3 that the lines below replace.
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_width = 20;
        thermo->m_height = 20;
        // The allocator may still be unset at this point, and the temperature plane is taken from
        // it.
        if (!thermo->m_allocator)
            thermo->m_allocator = &CThermo::DefaultAllocator();
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(400);
        if (!thermo->m_temperatures)
            return 0;
        // All rows are alike: column x holds 20 + x, from 20 to 39. The expected values of the
        // tests follow from the columns alone.
        for (int i = 0; i < 400; ++i)
            thermo->m_temperatures[i] = 20.0 + i % 20;
        thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
        thermo->m_emissivity = 0.9;
        thermo->m_ambient = 293.15;
        return 1;
    }
};

// Counts how often each object's chain ran.
std::map<const AnaObject*, int> g_runs;

// Leaves the pixels alone and only notes the object it ran for. The counts are shared by all
// tests, so a test clears them before the step it measures. Looking up an object that did not run
// yields 0.
class CountingFilter : public AnaFilter
{
public:
    CountingFilter() : AnaFilter(nullptr) {}
    CString GetName() const override { return "Counting"; }
    void ApplyArea(AnaObject& object, double*, double*, int, int, FilterRun&) override { ++g_runs[&object]; }
};

// The class of the test areas: type 8 (rectangle), made only by the tests.
class AreaInfo : public AnaObjectClassInfo
{
public:
    CString GetName() const override { return "test_area"; }
    int GetType() const override { return e_HistRect; }
    AnaObjectFamilyFilter GetFamilyFilter() const override { return nullptr; }
    // The tests build their areas directly, so the class makes none itself.
    AnaObject* Create(AnaObjectOwner*, int) const override { return nullptr; }
    // One shared instance serves all areas, as each is constructed with a pointer to its class.
    static const AreaInfo* Instance()
    {
        static AreaInfo info;
        return &info;
    }
};

// An area over a rectangle, with its own chain holding a counting filter.
class TestArea : public AnaObject
{
public:
    explicit TestArea(const CRect& rect) : AnaObject(AreaInfo::Instance(), nullptr, -1)
    {
        SetRect(rect);
        m_chain.Add(new CountingFilter());
        // The object is given the address of its own member, so the chain exists exactly as long
        // as the area.
        SetFilterList(&m_chain);
    }

private:
    AnaFilterList m_chain;
};

// Keeps code and parameter of each message in the order of arrival, so a test can compare a whole
// sequence. Messages from other senders are dropped.
class Recorder : public AppMessageSubscriber
{
public:
    explicit Recorder(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.source == static_cast<AppMessageSender*>(&m_doc))
            seen.push_back({m.code, m.param});
    }
    int Count(int code) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s.first == code ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int, int>> seen;

private:
    ThermoDoc& m_doc;
};

// A 20 x 20 frame of the linear type (raw values, converted when the picture is made), with
// emissivity 0.9, background and air 293.15 K, as a camera file carries them.
class RawSquareImage : public TestImage
{
public:
    RawSquareImage() : TestImage("raw.lin") {}
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        // The linear type has to be known before anything converts a thermogram that carries its
        // id, so each load makes sure of it.
        test::RegisterTestTypes();
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_width = 20;
        thermo->m_height = 20;
        // The size is set before this call, which takes no argument and so has only the
        // thermogram's own fields to go by.
        if (!thermo->AllocRawData())
            return 0;
        // The raw values rise from 2900 to 4097, so each pixel is different and fits into a WORD.
        for (int i = 0; i < 400; ++i)
            thermo->m_raw[i] = static_cast<WORD>(2900 + 3 * i);
        thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfAtmosphere;
        thermo->m_emissivity = 0.9;
        thermo->m_ambient = 293.15;
        thermo->m_atmosphere = 293.15;
        return 1;
    }
};

// A document that already shows a 20 x 20 picture, so a test can use its thermogram at once. The
// constructor checks with EXPECT because the ASSERT macros contain a return, which does not work
// in a constructor.
class ImageDoc : public ThermoDoc
{
public:
    ImageDoc()
    {
        EXPECT_TRUE(GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new SquareImage()), 1));
        EXPECT_EQ(1, SelectFrame(0));
    }
    // There are no views in these tests, so the update does nothing.
    void UpdateViews(int) override {}
    // The area goes into the document's object list; the returned pointer is for looking at it,
    // and the tests do not delete it.
    TestArea* AddArea(const CRect& rect)
    {
        auto* area = new TestArea(rect);
        GetAnalysisObjects()->AddObject(area);
        return area;
    }
};
} // namespace

TEST(ThermoDocImageOps, TheDocumentsFilterRunComputesObjectsWithoutFiltersOfTheirOwn)
{
    ImageDoc doc;
    // Columns hold 20 + x: the area over columns 3 to 6 reads 23 to 26, the spot at column 7 reads 27.
    auto* area = new AnaHistObj(doc.GetAnaObjectOwner(), 0, 8, CRect(3, 2, 7, 5));
    auto* spot = new AnaPointObj(doc.GetAnaObjectOwner(), 0, POINT{7, 1});
    doc.GetAnalysisObjects()->AddObject(area);
    doc.GetAnalysisObjects()->AddObject(spot);
    // With both chains empty, the values below can only come from the document's own run.
    ASSERT_TRUE(area->GetFilterList()->IsEmpty());
    doc.ApplyFilters(1);
    double minimum = 0, maximum = 0, average = 0;
    area->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_DOUBLE_EQ(23.0, minimum);
    EXPECT_DOUBLE_EQ(26.0, maximum);
    // The right edge of the rectangle does not belong to it, so the columns are 3 to 6 and the
    // mean is (23 + 24 + 25 + 26) / 4 = 24.5.
    EXPECT_DOUBLE_EQ(24.5, average);
    spot->GetMinMaxAvg(minimum, maximum, average);
    EXPECT_DOUBLE_EQ(27.0, average);
}

TEST(ThermoDocImageOps, DirtyAreaUnionOrsTheFlagAndJoinsRectangles)
{
    DirtyArea a;
    EXPECT_TRUE(a.IsCleared());
    a.Union(DirtyArea{0, CRect(2, 2, 4, 4)});
    a.Union(DirtyArea{0, CRect(6, 1, 8, 3)});
    // The smallest left and top and the largest right and bottom win: 2 and 1, then 8 and 4. The
    // gap between the two rectangles is covered as well.
    EXPECT_EQ(CRect(2, 1, 8, 4), a.rect);
    EXPECT_EQ(0, a.wholeImage);
    a.Union(DirtyArea{1, CRect()});
    EXPECT_EQ(1, a.wholeImage);
    EXPECT_EQ(CRect(2, 1, 8, 4), a.rect) << "an empty rectangle adds nothing";
}

TEST(ThermoDocImageOps, ShowingAPictureGivesTheImageItsOwnCorrection)
{
    ImageDoc doc;
    double e = 0, a = 0;
    // No correction was set by hand; the values come from the frame the constructor selected.
    ASSERT_TRUE(doc.GetEmissivityValues(&e, &a));
    EXPECT_DOUBLE_EQ(0.9, e);
    EXPECT_DOUBLE_EQ(293.15, a);
    ASSERT_NE(nullptr, doc.GetCorrectParameterSet());
}

// Showing a picture converts its pixels once: the correction run that gives the image its own
// values finds the temperatures already right. A changed correction converts again.
TEST(ThermoDocImageOps, ThePicturesOwnCorrectionDoesNotConvertItsPixelsAgain)
{
    // ImageDoc would already show a SquareImage, so this test uses a bare document and makes the
    // raw frame its first picture.
    struct RawImageDoc : ThermoDoc
    {
        void UpdateViews(int) override {}
    } doc;
    // The counter runs through all tests of the program, so only differences are compared.
    const int before = test::LinearTypeConversions();
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new RawSquareImage()), 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(1, test::LinearTypeConversions() - before);
    ASSERT_NE(nullptr, doc.GetFilterList()->GetEmissivityFilterEx()) << "the image's own correction";
    CThermo* thermo = doc.GetThermo();
    ASSERT_NE(nullptr, thermo);
    std::vector<double> fresh(400, 0.0);
    // A conversion made directly from the raw values serves as the reference for both planes of
    // the document.
    ASSERT_TRUE(thermo->Calculate(fresh.data(), thermo->GetImageRect()));
    EXPECT_EQ(fresh, std::vector<double>(thermo->m_temperatures, thermo->m_temperatures + 400));
    EXPECT_EQ(fresh, std::vector<double>(thermo->m_imageFiltered, thermo->m_imageFiltered + 400));

    CCorrectParameterSet set(thermo, CString());
    // The frame came with 0.9, so 0.8 makes the present temperatures wrong and forces a
    // conversion.
    ASSERT_TRUE(set.SetEmissivity(0.8, thermo, nullptr));
    // Read after the direct Calculate above, so that call cannot spoil the count.
    const int beforeChange = test::LinearTypeConversions();
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, 0));
    EXPECT_EQ(1, test::LinearTypeConversions() - beforeChange);
    // The same values once more, with nothing else in the chain: the plane is that conversion.
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, 0));
    EXPECT_EQ(1, test::LinearTypeConversions() - beforeChange);
    // An area with a chain of its own writes over the plane: the next run converts again.
    doc.GetAnalysisObjects()->AddObject(new TestArea(CRect(2, 2, 6, 6)));
    // The first run still finds the plane of the last conversion and converts nothing, but the
    // area's chain then works on it. The second run can no longer rely on the plane and converts,
    // which makes 2 in all.
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, 0));
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, 0));
    EXPECT_EQ(2, test::LinearTypeConversions() - beforeChange);
    ASSERT_TRUE(thermo->Calculate(fresh.data(), thermo->GetImageRect()));
    // The plane was converted again from the raw values and not patched, so it equals a direct
    // conversion.
    EXPECT_EQ(fresh, std::vector<double>(thermo->m_temperatures, thermo->m_temperatures + 400));
}

TEST(ThermoDocImageOps, AnAreaCorrectionRefreshesOnlyObjectsMeetingOldAndNewRectangles)
{
    ImageDoc doc;
    TestArea* moved = doc.AddArea(CRect(2, 2, 5, 5));
    // Shares pixel (4, 4) with the old place of the moved area; nearNew shares (13, 13) with the
    // new one, and far meets neither.
    TestArea* nearOld = doc.AddArea(CRect(4, 4, 6, 6));
    TestArea* nearNew = doc.AddArea(CRect(13, 13, 15, 15));
    TestArea* far = doc.AddArea(CRect(17, 0, 19, 2));
    Recorder rec(doc);
    g_runs.clear();

    // The object moves while its correction changes: old and new rectangles both count.
    const DirtyArea before = doc.BeginObjectChange(moved);
    EXPECT_EQ(CRect(2, 2, 5, 5), before.rect);
    // The old rectangle had to be saved before this line, as the object itself does not keep it;
    // EndObjectChange joins it with the new one.
    moved->SetRect(CRect(12, 12, 14, 14));
    doc.EndObjectChange(before, moved);
    EXPECT_EQ(1, g_runs[moved]);
    EXPECT_EQ(1, g_runs[nearOld]);
    EXPECT_EQ(1, g_runs[nearNew]);
    EXPECT_EQ(0, g_runs[far]);
    ASSERT_EQ(1, rec.Count(AppMsg::PictureRefiltered));
    // Parameter 0 stands for a partial refresh; a refresh of the whole image sends 1, as the next
    // tests show.
    EXPECT_EQ((std::pair<int, int>{AppMsg::PictureRefiltered, 0}), rec.seen.back());
    // The union of (2, 2, 5, 5) and (12, 12, 14, 14).
    EXPECT_EQ(CRect(2, 2, 14, 14), doc.GetLastRefreshedArea().rect);

    // A correction of the object itself: its chain gets an emissivity filter, 38 carries 0.
    g_runs.clear();
    rec.seen.clear();
    CCorrectParameterSet set(doc.GetThermo(), CString());
    CorrectionTarget target(&doc, moved);
    ASSERT_TRUE(target.SetCorrectParameters(set, CorrectionTarget::e_RecordUndo));
    EXPECT_NE(nullptr, moved->GetFilterList()->GetEmissivityFilter());
    EXPECT_EQ(1, g_runs[moved]);
    EXPECT_EQ(1, g_runs[nearNew]);
    // The object now lies at (12, 12, 14, 14), so its former neighbour is no longer affected.
    EXPECT_EQ(0, g_runs[nearOld]);
    EXPECT_EQ(0, g_runs[far]);
    // The refreshed pixels are announced before the changed object, so whoever reacts to the
    // second message reads new values.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{AppMsg::PictureRefiltered, 0}, {AppMsg::ObjectChanged, 2}}),
              rec.seen);
    ASSERT_EQ(1, doc.GetUndoHistory()->GetUndoCount());
    // The values are the same as before, but a correction is now replaced and not added, and this
    // is recorded as a step of its own.
    ASSERT_TRUE(target.SetCorrectParameters(set, CorrectionTarget::e_RecordUndo));
    EXPECT_EQ(2, doc.GetUndoHistory()->GetUndoCount()) << "a change of the correction the chain holds";
    // Undoing both: the change, then the addition (the object's chain held no correction yet).
    doc.GetUndoHistory()->Undo();
    // The first undo takes back only the replacement, so the filter added before is still in the
    // chain.
    EXPECT_NE(nullptr, moved->GetFilterList()->GetEmissivityFilter());
    doc.GetUndoHistory()->Undo();
    EXPECT_EQ(nullptr, moved->GetFilterList()->GetEmissivityFilter());
}

TEST(ThermoDocImageOps, AnImageCorrectionRefreshesTheWholeImage)
{
    ImageDoc doc;
    TestArea* one = doc.AddArea(CRect(1, 1, 3, 3));
    TestArea* two = doc.AddArea(CRect(15, 15, 18, 18));
    Recorder rec(doc);
    g_runs.clear();
    CCorrectParameterSet set(doc.GetThermo(), CString());
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, CorrectionTarget::e_RecordUndo));
    // The two areas lie far apart, and each chain still runs exactly once.
    EXPECT_EQ(1, g_runs[one]);
    EXPECT_EQ(1, g_runs[two]);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{AppMsg::PictureRefiltered, 1}, {AppMsg::ObjectChanged, 2}}),
              rec.seen);
    EXPECT_EQ(CRect(0, 0, 20, 20), doc.GetLastRefreshedArea().rect);
}

TEST(ThermoDocImageOps, AfterDeferredFiltersAnAreaRefreshRunsTheWholeImage)
{
    ImageDoc doc;
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(CRefcountPtr<CPreloadImage>(new SquareImage()), 1));
    ASSERT_EQ(1, doc.SelectFramePlaying(1, 0));
    // Selecting a frame while playing shows it but leaves the filters for later, which is the
    // state this test needs.
    ASSERT_EQ(0, doc.AreFiltersCurrent());
    TestArea* area = doc.AddArea(CRect(1, 1, 3, 3));
    Recorder rec(doc);
    // Only a small rectangle is asked for, yet the message carries 1: the rest of the picture has
    // not been filtered, so refreshing one part would leave it half done.
    doc.RefreshArea(DirtyArea{0, CRect(1, 1, 2, 2)}, {area});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{AppMsg::PictureRefiltered, 1}}), rec.seen);
}

TEST(ThermoDocImageOps, RemovingCorrectionsAndDynamicEmissivity)
{
    ImageDoc doc;
    TestArea* area = doc.AddArea(CRect(1, 1, 3, 3));
    Recorder rec(doc);
    CCorrectParameterSet set(doc.GetThermo(), CString());

    // Nothing to remove and no dynamic emissivity to set: nothing changes, nothing is sent.
    auto* bare = new TestArea(CRect(5, 5, 6, 6));
    // The object gives up its own chain here; the check of GetFilterList further down shows that
    // it still answers with an empty list.
    bare->SetFilterList(nullptr);
    doc.GetAnalysisObjects()->AddObject(bare);
    // Drops whatever adding the objects may have sent, so the check below sees only the two calls
    // that should send nothing.
    rec.seen.clear();
    // Removing a correction that is not there counts as success, so a caller need not look first.
    EXPECT_TRUE(CorrectionTarget(&doc, bare).SetCorrectParameters(set, CorrectionTarget::e_Remove));
    CorrectionTarget(&doc, bare).SetDynamicEmissivity(nullptr, 1);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_TRUE(bare->GetFilterList()->IsEmpty());

    // Flags of 0 leave the undo history alone, which is why the count after the removal is 1 and
    // not 2.
    ASSERT_TRUE(CorrectionTarget(&doc, area).SetCorrectParameters(set, 0));
    ASSERT_NE(nullptr, area->GetFilterList()->GetEmissivityFilter());
    ASSERT_TRUE(CorrectionTarget(&doc, area).SetCorrectParameters(
        set, CorrectionTarget::e_Remove | CorrectionTarget::e_RecordUndo));
    EXPECT_EQ(nullptr, area->GetFilterList()->GetEmissivityFilter());
    ASSERT_EQ(1, doc.GetUndoHistory()->GetUndoCount());
    doc.GetUndoHistory()->Undo();
    EXPECT_NE(nullptr, area->GetFilterList()->GetEmissivityFilter()) << "the removal is undone";
    doc.GetUndoHistory()->Redo();
    EXPECT_EQ(nullptr, area->GetFilterList()->GetEmissivityFilter());

    // An adaptive emissivity on the image: until a run walks it the image reports the set's own
    // emissivity, and a correction that keeps the dynamic emissivity leaves it in place.
    CRefcountPtr<CDynamicEmissivity> component(new CDynamicEmissivity(0));
    // The emissivity depends on the temperature, 0.8 at 280 and 0.6 at 320, so no single number
    // describes the image.
    component->SetPoints({{280.0, 0.8}, {320.0, 0.6}});
    CRefcountPtr<CDynamicEAByTemperature> dynamic(new CDynamicEAByTemperature(component));
    CorrectionTarget(&doc).SetDynamicEmissivity(dynamic, 1);
    EXPECT_TRUE(doc.IsModified());
    double e = 0, a = 0;
    ASSERT_TRUE(doc.GetEmissivityValues(&e, &a));
    // Compares the reported value with the one stored in the filter's own parameter set, whatever
    // the curve would give.
    EXPECT_NEAR(doc.GetFilterList()->GetEmissivityFilterEx()->GetCorrectParameters().GetEmissivity(nullptr), e, 1e-12);
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, CorrectionTarget::e_KeepDynamicEmissivity |
                                                                      CorrectionTarget::e_KeepDynamicBackground));
    // The very same object has to survive, not an equal one, so the pointers are compared.
    EXPECT_EQ(dynamic, doc.GetFilterList()->GetEmissivityFilterEx()->GetDynamicEA());
    ASSERT_TRUE(CorrectionTarget(&doc).SetCorrectParameters(set, 0));
    // Without the two keep flags the new correction replaces everything, the dynamic emissivity
    // included.
    EXPECT_EQ(nullptr, doc.GetFilterList()->GetEmissivityFilterEx()->GetDynamicEA());
}

TEST(ThermoDocImageOps, CorruptCorrectionValuesAreRefusedWithTheFiltersError)
{
    ImageDoc doc;
    Recorder rec(doc);
    CRefcountPtr<CThermo> broken = CThermo::Create();
    broken->m_width = 20;
    broken->m_height = 20;
    // Size and type match the picture of the document, so the emissivity is the only reason left
    // for a refusal.
    broken->m_typeId = doc.GetThermo()->m_typeId;
    broken->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    // NaN compares false with every limit, so a check that merely asks whether a value is too
    // small or too large would let it pass.
    broken->m_emissivity = std::numeric_limits<double>::quiet_NaN();
    CCorrectParameterSet set(broken, CString());
    CorrectionTarget target(&doc);
    EXPECT_FALSE(target.SetCorrectParameters(set, CorrectionTarget::e_RecordUndo));
    EXPECT_FALSE(target.GetError().IsEmpty());
    // A refusal has to come before any change: no message goes out, no undo step is recorded, and
    // the old value stays.
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(0, doc.GetUndoHistory()->GetUndoCount());
    double e = 0;
    ASSERT_TRUE(doc.GetEmissivityValues(&e, nullptr));
    EXPECT_DOUBLE_EQ(0.9, e) << "the image keeps its correction";
}

TEST(ThermoDocImageOps, ACollectionWithCorruptCorrectionValuesFailsToRead)
{
    ImageDoc doc;
    CCollection* collection = doc.GetCollection();
    ASSERT_TRUE(collection->SaveToText(CString("/tmp/imageops_good.clt"), false));
    // The same collection with the image's emissivity turned into text that is no number.
    FILE* in = std::fopen("/tmp/imageops_good.clt", "rb");
    ASSERT_NE(nullptr, in);
    std::string text;
    char buffer[4096];
    // Reads until fread returns 0, so the file may be longer than the buffer.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
    std::fclose(in);
    const size_t at = text.find("emissivity");
    ASSERT_NE(std::string::npos, at) << text;
    // The first digit after the word starts the value, and the run of digits and points is
    // replaced as a whole, so 0.9 would become nan. If the value ended the text, the length would
    // be huge and replace would cut it to what is there.
    const size_t value = text.find_first_of("0123456789", at);
    ASSERT_NE(std::string::npos, value);
    text.replace(value, text.find_first_not_of("0123456789.", value) - value, "nan");
    FILE* out = std::fopen("/tmp/imageops_bad.clt", "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);

    EXPECT_FALSE(collection->LoadFromText(CString("/tmp/imageops_bad.clt")));
    // Find gives -1 when the word is absent, so the message must name the value that could not be
    // read.
    EXPECT_NE(-1, collection->GetLastError().Find("emissivity")) << collection->GetLastError().GetString();
    double e = 0;
    ASSERT_TRUE(doc.GetEmissivityValues(&e, nullptr));
    // The failed load leaves the correction of the shown image as it was.
    EXPECT_DOUBLE_EQ(0.9, e);
    std::remove("/tmp/imageops_good.clt");
    std::remove("/tmp/imageops_bad.clt");
}

TEST(ThermoDocImageOps, CompositeChoiceAndMask)
{
    ImageDoc doc;
    EXPECT_EQ(1, doc.GetImageMask()) << "a plain thermogram is one part";
    doc.SetCompositeImage(std::make_unique<CompositeThermo>(
        doc.GetThermo(), std::vector<ThermoLayout>{{true, CRect(0, 0, 7, 20)},
                                                   {true, CRect(7, 0, 14, 20)},
                                                   {true, CRect(14, 0, 20, 20)}}));
    // The mask has one bit for each part in use: three parts set bits 0 to 2, which makes 7. The
    // strips are 7, 7 and 6 columns wide and together cover the 20 columns of the frame.
    EXPECT_EQ(7, doc.GetImageMask());
    Recorder rec(doc);

    doc.SetSelectedImageIndex(2);
    EXPECT_EQ(2, doc.GetSelectedImageIndex());
    EXPECT_EQ(1, rec.Count(AppMsg::CompositeOrMaskChanged));
    EXPECT_EQ(1, rec.Count(AppMsg::PictureRefiltered)) << "the whole image is refreshed first";
    doc.SetSelectedImageIndex(2);
    EXPECT_EQ(1, rec.Count(AppMsg::CompositeOrMaskChanged)) << "the same choice sends nothing";

    // 5 is binary 101, so the parts at index 0 and 2 stay in use and the one at index 1 is
    // switched off.
    doc.SetImageMask(5);
    EXPECT_EQ(5, doc.GetImageMask());
    // One message came from the choice and one from the mask, as both share the same code.
    EXPECT_EQ(2, rec.Count(AppMsg::CompositeOrMaskChanged));
    EXPECT_FALSE(doc.GetCompositeImage()->Images()[1].inUse);
    EXPECT_TRUE(doc.GetCompositeImage()->Images()[2].inUse);
    doc.SetImageMask(5);
    // An equal mask sends nothing, just like an equal choice.
    EXPECT_EQ(2, rec.Count(AppMsg::CompositeOrMaskChanged));
}

TEST(ThermoDocImageOps, TheReferenceTemperatureKeepsOneObjectInStep)
{
    ImageDoc doc;
    Recorder rec(doc);
    // Goes through the object list at every call, because the list changes between the checks.
    auto referenceObjects = [&]
    {
        int n = 0;
        for (AnaObject* object : doc.GetAnalysisObjects()->GetObjects())
            n += object->GetType() == kReferenceTemperatureObjectType ? 1 : 0;
        return n;
    };
    doc.SetReferenceTemperature(CReferenceTemperature(1, 310.0));
    EXPECT_EQ(1, referenceObjects());
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_EQ(AppMsg::ReferenceTemperatureChanged, rec.seen.back().first) << "51 comes last";
    EXPECT_EQ(1, rec.Count(AppMsg::ObjectAdded));

    rec.seen.clear();
    // Only the temperature differs, so the existing object is kept and no ObjectAdded is sent,
    // while the change itself is still announced.
    doc.SetReferenceTemperature(CReferenceTemperature(1, 315.0));
    EXPECT_EQ(1, referenceObjects()) << "enabled twice, one object";
    EXPECT_EQ(0, rec.Count(AppMsg::ObjectAdded));
    EXPECT_EQ(AppMsg::ReferenceTemperatureChanged, rec.seen.back().first);
    EXPECT_DOUBLE_EQ(315.0, doc.GetReferenceTemperature().GetTemperature());

    // Switching it off removes the object, and the document is back in the state that the last
    // part of the test starts from.
    doc.SetReferenceTemperature(CReferenceTemperature(0, 315.0));
    EXPECT_EQ(0, referenceObjects());
    EXPECT_EQ(AppMsg::ReferenceTemperatureChanged, rec.seen.back().first);

    // Adding the object by hand switches the reference temperature on.
    AnaObject* marker = AnaReferenceTempObj::Create(doc.GetAnaObjectOwner());
    doc.GetAnalysisObjects()->AddObject(marker);
    // The test sends this message itself after putting the object into the list; the document is
    // expected to react by enabling the reference temperature.
    doc.SendAppMessage(AppMsg::ObjectAdded, 0, marker);
    EXPECT_EQ(1, doc.GetReferenceTemperature().GetEnabled());
    // Enabling it this way must accept the object that is already there and not add a second one.
    EXPECT_EQ(1, referenceObjects());
}

TEST(ThermoDocImageOps, VisualLayerAlignment)
{
    ImageDoc doc;
    Recorder rec(doc);
    CKaloVisualLayerInfo info;
    info.m_alphaLevel = 100;
    doc.SetVisualLayerInfo(info, false);
    EXPECT_EQ(1, rec.Count(AppMsg::VisualLayerChanged));
    // Without the mark an equal alignment is dropped silently, so the count stays at 1.
    doc.SetVisualLayerInfo(info, false);
    EXPECT_EQ(1, rec.Count(AppMsg::VisualLayerChanged)) << "an equal alignment without the mark";
    EXPECT_FALSE(doc.IsModified());
    // The alignment is still the same, but the mark makes the call count: the message is sent
    // again and the document becomes modified.
    doc.SetVisualLayerInfo(info, true);
    EXPECT_EQ(2, rec.Count(AppMsg::VisualLayerChanged));
    EXPECT_TRUE(doc.IsModified());
}
