// The document's automatic hot and cold spots: they follow the frames on show (moved, not made
// anew), give way when the user deletes one, turn into ordinary spots on request and keep their
// settings in the analysis collection.

#include "korvalis/document/AnalysisExtrema.h"

#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using namespace quarnet;

namespace
{
// Automatic spots are numbered upwards from these two bases by rank: the hottest gets kHot, the
// next kHot + 1, and the coldest gets kCold.
constexpr int kHot = AnaPointObj::kFirstHotIndex;
constexpr int kCold = AnaPointObj::kFirstColdIndex;

// A flat frame (raw 3000) with some pixels raised or lowered.
class SpotImage : public quarnet::testing::TestImage
{
public:
    // Each tuple is column, row and raw value. Nothing checks the coordinates, so they must lie
    // inside width and height.
    SpotImage(int width, int height, std::vector<std::tuple<int, int, WORD>> pixels)
        : TestImage("spots.irsu"), m_width(width), m_height(height), m_pixels(std::move(pixels))
    {
        // LoadThermo gives the thermogram a test type id, so the type is registered as soon as
        // such an image exists.
        test::RegisterTestTypes();
    }
    static CRefcountPtr<CPreloadImage> Make(int width, int height, std::vector<std::tuple<int, int, WORD>> pixels)
    {
        return CRefcountPtr<CPreloadImage>(new SpotImage(width, height, std::move(pixels)));
    }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        if (!thermo->AllocRawData())
            return 0;
        // A stored row may be longer than the picture is wide, so rows are addressed by the raw
        // data width and not by m_width.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = 3000;
        // Runs after the flat fill, which would otherwise wipe out the raised pixels. If a pixel
        // is listed twice, the later value stays.
        for (const auto& [x, y, raw] : m_pixels)
            thermo->m_raw[static_cast<size_t>(y) * stride + x] = raw;
        // Fixed limits, not taken from the pixels; the raw values used in these tests, 2500 to
        // 3900, lie between them.
        thermo->m_rawMin = 2000;
        thermo->m_rawMax = 4000;
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }

private:
    int m_width;
    int m_height;
    std::vector<std::tuple<int, int, WORD>> m_pixels;
};

// Application messages of the objects: (code, parameter, object).
class Messages : public AppMessageSubscriber
{
public:
    Messages() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // The range test relies on the numeric order of the message codes: any code between
        // ObjectAdded and ObjectRemoved is recorded too.
        if ((m.code >= AppMsg::ObjectAdded && m.code <= AppMsg::ObjectRemoved) || m.code == AppMsg::ExtremaRecreated)
            seen.push_back({m.code, m.param, m.data});
    }
    int Count(int code) const
    {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [code](const auto& m) { return m.code == code; }));
    }
    struct Seen
    {
        int code;
        int param;
        // Kept as a bare address. After an ObjectRemoved message the object may be gone, so it
        // must not be followed.
        void* data;
    };
    std::vector<Seen> seen;
};

// Labels for new objects are off unless a test turns them on: the defaults live in the
// registry of a root of the test's own.
struct LabelsOff
{
    // The body runs after both members are set, so the defaults are already saved when the labels
    // are switched off.
    LabelsOff()
    {
        LabelAppearance off = GetLabelDefaults();
        off.show = false;
        SaveLabelDefaults(off);
    }
    ~LabelsOff() { SaveLabelDefaults(saved); }
    // Must be declared before the saved defaults: those are then read from the test's own root,
    // and the destructor's body writes them back while that root still exists.
    test::ScopedQuarnetRoot root;
    LabelAppearance saved = GetLabelDefaults();
};

// Member order matters here. The labels bring the test's own root, which has to be in place before
// the application object is built and has to outlast it.
struct AppHolder
{
    AppHolder() { test::RegisterTestTypes(); }
    LabelsOff labels;
    CWinApp app{"AnalysisExtremaTest"};
};

// A document with helpers; the application object comes first.
struct ExtremaDoc
{

    void Show(int width, int height, std::vector<std::tuple<int, int, WORD>> pixels)
    {
        // A failed assertion leaves only this helper; the calling test goes on with whatever image
        // was shown before.
        ASSERT_TRUE(doc.ShowLiveImage(SpotImage::Make(width, height, std::move(pixels)), 1));
    }
    AnalysisExtrema& Extrema() { return *doc.GetAnalysisExtrema(); }
    AnalysisObjects& Objects() { return *doc.GetAnalysisObjects(); }
    // The automatic spots by index, with their pixel.
    std::map<int, CPoint> Spots()
    {
        // Keyed by index, so two automatic spots with the same index would appear as one entry.
        std::map<int, CPoint> spots;
        for (AnaObject* object : Objects().GetObjects())
            if (IsExtremaSpot(object))
                spots[object->GetIndex()] = object->GetRect().TopLeft();
        return spots;
    }
    AnaObject* Spot(int index)
    {
        // The predicate is needed because an index alone does not tell a spot from an object of
        // another type. It accepts any point object, automatic or not.
        return Objects().FindObject(index, [](const AnaObject* o) { return IsPointObject(o); });
    }
    // The distance is 2 because the default of 32 is larger than the 16 by 8 frames used here.
    static ExtremaParameters Hot(int spots, int distance = 2)
    {
        ExtremaParameters p;
        p.common.seekHot = 1;
        p.common.spotsNumber = spots;
        p.common.minDistance = distance;
        return p;
    }
    AnaObject* AddLabel(AnaObject* object)
    {
        // The index -1 asks for the next free number when the object is added. The label has to
        // join the collection before it is attached, and it is not deleted here.
        auto* label = new AnaLabelObj(&AnaLabelObj::GetClassInfoStatic(), doc.GetAnaObjectOwner(), -1);
        Objects().AddObject(label);
        Objects().AttachLabel(object, label);
        return label;
    }

    // Postponed updates run on this message, so a test calls it where the program would have
    // become idle.
    void Idle() { doc.SendAppMessage(AppMsg::Idle, 0, nullptr); }

    ThermoDoc doc;
};

// The order of the bases is the order of construction: root, test types and application exist
// before the document and are destroyed after it. Tests with several documents hold one AppHolder
// and separate ExtremaDoc objects instead.
struct ExtremaFixture : AppHolder, ExtremaDoc
{
};

// Writes the record's name and its composite brackets, so the body adds nothing but keys. This
// lets a test write keys that Save would not produce.
CString Record(const std::function<void(IOStream&)>& body)
{
    COStreamText out;
    out.BeginRecordOut("dialog_extrema");
    out.BeginCompositeOut();
    body(out);
    out.EndCompositeOut();
    return out.GetString();
}

void LoadRecord(AnalysisExtrema& extrema, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "record");
    CString name;
    // The name has to be read first, since Load expects the stream to stand at the record's
    // contents.
    ASSERT_TRUE(in.BeginRecordIn(name));
    ASSERT_EQ("dialog_extrema", name);
    extrema.Load(&in);
}
} // namespace

TEST(AnalysisExtrema, TheNextFrameMovesTheSpotsAndRemovesThoseNoLongerFoundWithTheirLabels)
{
    ExtremaFixture f;
    f.Show(16, 8, {{2, 2, 3300}, {10, 3, 3200}, {5, 6, 3100}});
    // Only values above the flat background count, so a frame with fewer raised pixels has fewer spots.
    double flat = 0;
    double raised = 0;
    ASSERT_TRUE(f.doc.GetPixelInfoAt(CPoint(0, 0), &flat, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.doc.GetPixelInfoAt(CPoint(5, 6), &raised, nullptr, nullptr, nullptr));
    // The limit lies halfway between the values of raw 3000 and raw 3100, the weakest raised
    // pixel. All three raised pixels pass and the background does not; without it, flat pixels
    // could fill the place of a missing third spot.
    f.doc.GetRangeOI()->SetLimits(f.doc.GetThermo(), PixelMaskRangeOI::kLower, (flat + raised) / 2, 0, 0);

    f.Extrema().SetParameters(ExtremaDoc::Hot(3));
    ASSERT_EQ((std::map<int, CPoint>{{kHot, {2, 2}}, {kHot + 1, {10, 3}}, {kHot + 2, {5, 6}}}), f.Spots());
    AnaObject* first = f.Spot(kHot);
    AnaObject* third = f.Spot(kHot + 2);
    // Labels go on the first and third spots, so one belongs to a spot that stays and one to a
    // spot that disappears.
    AnaObject* firstLabel = f.AddLabel(first);
    f.AddLabel(third);
    const int objects = f.Objects().GetCount();

    // Created only now, so the messages from setting up the spots and labels are not counted.
    Messages log;
    f.doc.SetModifiedFlag(FALSE);
    // The lower limit set above still applies to this frame, and only two pixels exceed it.
    f.Show(16, 8, {{3, 2, 3300}, {11, 4, 3200}});
    EXPECT_EQ((std::map<int, CPoint>{{kHot, {3, 2}}, {kHot + 1, {11, 4}}}), f.Spots());
    EXPECT_FALSE(f.doc.IsModified()) << "spots that follow the picture are no change to save";
    EXPECT_EQ(first, f.Spot(kHot)) << "the spot was moved, not made anew";
    EXPECT_TRUE(f.Objects().Contains(firstLabel));
    EXPECT_TRUE(AnalysisObjects::IsLabelOf(first, firstLabel));
    EXPECT_EQ(objects - 2, f.Objects().GetCount()) << "the third spot went with its label";
    EXPECT_EQ(2, log.Count(AppMsg::ObjectRemoved));
    EXPECT_EQ(0, log.Count(AppMsg::ObjectAdded));

    // A frame with three raised pixels again adds the third spot as a new object.
    log.seen.clear();
    f.Show(16, 8, {{3, 2, 3300}, {11, 4, 3200}, {1, 7, 3100}});
    EXPECT_EQ((std::map<int, CPoint>{{kHot, {3, 2}}, {kHot + 1, {11, 4}}, {kHot + 2, {1, 7}}}), f.Spots());
    ASSERT_EQ(1, log.Count(AppMsg::ObjectAdded));
    EXPECT_EQ(0, log.seen.back().param) << "the last of the batch";
}

TEST(AnalysisExtrema, NewSpotsGetLabelsWhenNewObjectsAreLabelledAndMovedOnesKeepTheirs)
{
    ExtremaFixture f;
    LabelAppearance on = GetLabelDefaults();
    on.show = true;
    // Saved before seeking starts, because the defaults are consulted when a spot is created.
    SaveLabelDefaults(on);
    f.Show(16, 8, {{2, 2, 3300}, {10, 3, 3200}});
    const auto labels = [&f]
    {
        int count = 0;
        for (AnaObject* object : f.Objects().GetObjects())
            count += IsLabelObject(object);
        return count;
    };

    Messages log;
    f.Extrema().SetParameters(ExtremaDoc::Hot(1));
    AnaObject* hot = f.Spot(kHot);
    ASSERT_NE(nullptr, hot);
    AnaObject* label = f.Objects().FindLabel(hot);
    ASSERT_NE(nullptr, label) << "the spot found by the seeking has its label";
    EXPECT_EQ(1, labels());
    EXPECT_EQ(2, log.Count(AppMsg::ObjectAdded)) << "the spot and its label";

    // Moved to the next frame's hottest pixel: the same label, no second one.
    f.Show(16, 8, {{3, 2, 3300}, {10, 3, 3200}});
    // The hottest pixel went from (2, 2) to (3, 2); the same object and the same label must still
    // be there.
    EXPECT_EQ(hot, f.Spot(kHot));
    EXPECT_EQ(label, f.Objects().FindLabel(hot));
    EXPECT_EQ(1, labels());

    // With labels off a new spot comes alone.
    on.show = false;
    SaveLabelDefaults(on);
    // Raising the number from 1 to 2 creates only the second spot. The first keeps its label, so
    // the total stays at one.
    f.Extrema().SetParameters(ExtremaDoc::Hot(2));
    ASSERT_NE(nullptr, f.Spot(kHot + 1));
    EXPECT_EQ(nullptr, f.Objects().FindLabel(f.Spot(kHot + 1)));
    EXPECT_EQ(1, labels());
}

TEST(AnalysisExtrema, HotAndColdSpotsTakeTheirOwnIndicesAndAnEmptySettingRemovesThem)
{
    ExtremaFixture f;
    f.Show(12, 6, {{1, 1, 3500}, {9, 4, 3400}, {6, 2, 2500}, {2, 5, 2600}});
    ExtremaParameters p = ExtremaDoc::Hot(2);
    p.common.seekCold = 1;
    f.Extrema().SetParameters(p);
    // One number serves both directions: 2 gives two hot and two cold spots. The hot ones rank
    // 3500 before 3400, the cold ones 2500 before 2600.
    EXPECT_EQ((std::map<int, CPoint>{{kHot, {1, 1}}, {kHot + 1, {9, 4}}, {kCold, {6, 2}}, {kCold + 1, {2, 5}}}),
              f.Spots());
    auto* hot = dynamic_cast<AnaPointObj*>(f.Spot(kHot));
    ASSERT_NE(nullptr, hot);
    EXPECT_FALSE(AnaPointObj::IsUnset(hot->GetValue())) << "new spots are calculated";

    // Clearing both flags is enough; the number of spots remains 2 and has no effect.
    p.common.seekHot = 0;
    p.common.seekCold = 0;
    f.Extrema().SetParameters(p);
    EXPECT_TRUE(f.Spots().empty());
}

TEST(AnalysisExtrema, DeletingAnAutomaticSpotLowersTheSpotsNumber)
{
    ExtremaFixture f;
    f.Show(16, 8, {{2, 2, 3300}, {10, 3, 3200}, {5, 6, 3100}});
    f.Extrema().SetParameters(ExtremaDoc::Hot(3));
    ASSERT_EQ(3u, f.Spots().size());

    // Removing the object directly stands for the user's deletion: the setting drops from 3 to 2
    // at once, while the spots are sought again only when idle.
    f.Objects().RemoveObject(f.Spot(kHot + 1));
    EXPECT_EQ(2, f.Extrema().GetParameters().common.spotsNumber);
    EXPECT_EQ(0, f.Extrema().GetPendingLevel()) << "an update follows at the next idle moment";
    f.Idle();
    // A level of -1 means that no update is waiting.
    EXPECT_EQ(-1, f.Extrema().GetPendingLevel());
    // Deletion lowers the number but does not bar the pixel. Seeking two spots finds 3300 and 3200
    // again, so (10, 3) returns as kHot + 1 and the 3100 spot at (5, 6) goes.
    EXPECT_EQ((std::map<int, CPoint>{{kHot, {2, 2}}, {kHot + 1, {10, 3}}}), f.Spots());
    // The previous count is one undo step away.
    UndoHistory& undo = *f.doc.GetUndoHistory();
    ASSERT_EQ(1, undo.GetUndoCount());
    // Undo and redo bring the spots in line with the number themselves; no idle message is needed
    // in between.
    undo.Undo();
    EXPECT_EQ(3, f.Extrema().GetParameters().common.spotsNumber);
    EXPECT_EQ(3u, f.Spots().size());
    undo.Redo();
    EXPECT_EQ(2, f.Extrema().GetParameters().common.spotsNumber);
    EXPECT_EQ(2u, f.Spots().size());

    // Deleting an ordinary spot changes nothing.
    auto* manual = new AnaPointObj(f.doc.GetAnaObjectOwner(), -1, POINT{1, 1});
    f.Objects().AddObject(manual);
    f.Objects().RemoveObject(manual);
    EXPECT_EQ(2, f.Extrema().GetParameters().common.spotsNumber);
    EXPECT_EQ(1, undo.GetUndoCount());
}

TEST(AnalysisExtrema, AResetOfTheCollectionKeepsTheSettingsAndBringsTheSpotsBack)
{
    ExtremaFixture f;
    f.Show(16, 8, {{2, 2, 3300}, {10, 3, 3200}});
    f.Extrema().SetParameters(ExtremaDoc::Hot(2));
    ASSERT_EQ(2u, f.Spots().size());
    // The reset removes the same objects as a deletion would, yet must not be taken for one: the
    // number stays 2 and the next idle update can restore both spots.
    f.doc.GetCollection()->Reset();
    EXPECT_TRUE(f.Spots().empty());
    EXPECT_EQ(ExtremaDoc::Hot(2), f.Extrema().GetParameters()) << "no deletion by the user";
    EXPECT_EQ(0, f.doc.GetUndoHistory()->GetUndoCount());
    f.Idle();
    EXPECT_EQ(2u, f.Spots().size());
}

TEST(AnalysisExtrema, PerImageSettingsLowerOnlyTheImageThatHeldTheSpot)
{
    ExtremaFixture f;
    f.Show(16, 8, {{2, 2, 3300}, {5, 6, 3200}, {10, 3, 3250}, {13, 6, 3150}});
    // Splits the 16 by 8 frame into two halves of 8 by 8. Each holds two raised pixels: 3300 and
    // 3200 on the left, 3250 and 3150 on the right.
    f.doc.SetCompositeImage(std::make_unique<CompositeThermo>(
        f.doc.GetThermo(), std::vector<ThermoLayout>{{true, CRect(0, 0, 8, 8)}, {true, CRect(8, 0, 16, 8)}}));
    ExtremaParameters p;
    p.individualImages = 1;
    // One set for each layout, in the same order, so images[1] belongs to the right half.
    p.images = {ExtremaDoc::Hot(2).common, ExtremaDoc::Hot(2).common};
    f.Extrema().SetParameters(p);
    std::map<int, CPoint> spots = f.Spots();
    // Looked up by pixel, so the test does not depend on how indices are shared out between the
    // images.
    const auto right = std::find_if(spots.begin(), spots.end(), [](const auto& s) { return s.second == CPoint(10, 3); });
    ASSERT_NE(spots.end(), right) << "the hottest spot of the right-hand image";
    f.Objects().RemoveObject(f.Spot(right->first));
    spots = f.Spots();
    // Counted before any idle update, so it shows what the deletion left. With one of two
    // right-hand spots remaining, the expected setting is min(2, 1) = 1, while the left image
    // keeps 2.
    const int rightSpotsLeft = static_cast<int>(std::count_if(spots.begin(), spots.end(), [](const auto& s) { return s.second.x >= 8; }));
    const ExtremaParameters& now = f.Extrema().GetParameters();
    EXPECT_EQ(2, now.images[0].spotsNumber);
    EXPECT_EQ(std::min(2, rightSpotsLeft), now.images[1].spotsNumber);
    EXPECT_EQ(ExtremaParameters().common, now.common) << "the common set is not the one searched";
}

TEST(AnalysisExtrema, ConvertToPointsMakesOrdinarySpotsWithTheNextFreeNumbersAndStopsSeeking)
{
    ExtremaFixture f;
    f.Show(16, 8, {{2, 2, 3300}, {10, 3, 3200}, {5, 6, 2500}});
    auto* manual = new AnaPointObj(f.doc.GetAnaObjectOwner(), -1, POINT{0, 7});
    f.Objects().AddObject(manual);
    // The manual spot holds number 0, which is why the converted spots get 1 and 2 below.
    ASSERT_EQ(0, manual->GetIndex());
    ExtremaParameters p = ExtremaDoc::Hot(1);
    p.common.seekCold = 1;
    f.Extrema().SetParameters(p);
    ASSERT_EQ(2u, f.Spots().size());
    AnaObject* hot = f.Spot(kHot);
    AnaObject* cold = f.Spot(kCold);
    AnaObject* label = f.AddLabel(cold);
    f.doc.SetModifiedFlag(FALSE);

    Messages log;
    // Given to the hot spot alone, the command converts the cold one as well. The objects are kept
    // and renumbered, hot before cold, so the pointers taken above stay valid.
    hot->ExecuteCommand(AnaObject::kCommandConvertToPoints);
    EXPECT_TRUE(f.Spots().empty());
    EXPECT_EQ(1, hot->GetIndex());
    EXPECT_EQ(2, cold->GetIndex());
    EXPECT_TRUE(f.Objects().Contains(hot));
    EXPECT_TRUE(AnalysisObjects::IsLabelOf(cold, label)) << "the label stays with its spot";
    EXPECT_TRUE(f.Extrema().GetParameters().IsEmpty());
    EXPECT_EQ(1, f.Extrema().GetParameters().common.spotsNumber) << "only switched off";
    EXPECT_TRUE(f.doc.IsModified());
    // Nothing new was created, yet each converted spot is announced as added under its new number.
    EXPECT_EQ(2, log.Count(AppMsg::ObjectAdded));
    EXPECT_EQ(1, log.Count(AppMsg::ExtremaRecreated));
    // The converted spots stay where they are on the next frame.
    f.Show(16, 8, {{7, 7, 3900}});
    // The new frame has a hotter pixel at (7, 7); a spot still following the picture would have
    // moved there.
    EXPECT_EQ(CPoint(2, 2), hot->GetRect().TopLeft());
    EXPECT_TRUE(f.Spots().empty());
}

TEST(AnalysisExtrema, TheRecordIsWrittenOnlyWhenSomethingIsSoughtAndReadsBack)
{
    AppHolder app;
    ExtremaDoc f;
    COStreamText empty;
    // With default settings nothing is sought, so not even an empty record may be written.
    f.Extrema().Save(&empty);
    EXPECT_TRUE(empty.GetString().IsEmpty());

    ExtremaParameters p;
    p.individualImages = 1;
    p.common.seekCold = 1;
    p.common.spotsNumber = 4;
    // The two sets differ in every field, so a mix-up of sets or fields would break the
    // comparison.
    p.images = {ExtremaSeekParameters{1, 0, 3, 10, 2}, ExtremaSeekParameters{0, 1, 5, 0, -1}};
    f.Extrema().SetParameters(p);
    COStreamText out;
    f.Extrema().Save(&out);

    ExtremaDoc g;
    // Starts from other settings so that the comparison proves they were replaced: hot seeking has
    // to go off and 7 has to become 4.
    g.Extrema().SetParameters(ExtremaDoc::Hot(7));
    LoadRecord(g.Extrema(), out.GetString());
    EXPECT_EQ(p, g.Extrema().GetParameters());
    // Loading only schedules the search; the spots themselves follow later.
    EXPECT_EQ(0, g.Extrema().GetPendingLevel());
}

TEST(AnalysisExtrema, UnknownKeysAreSkippedAndPerImageSetsStartEmpty)
{
    ExtremaFixture f;
    const CString text = Record(
        [](IOStream& out)
        {
            // An unknown key with a plain value comes first: its value must be consumed, or
            // seek_hot after it would not be found.
            out.BeginRecordOut("future_key");
            out.WriteStr("x");
            out.BeginRecordOut("seek_hot");
            out.WriteBool(1);
            out.BeginRecordOut("individual_images");
            out.WriteInt(1);
            out.BeginRecordOut("extrema_parameters");
            out.BeginCompositeOut();
            out.BeginRecordOut("seek_cold");
            out.WriteBool(1);
            // An unknown key holding a whole composite must be skipped to its matching end, or the
            // inner key would be taken for one of the set and spots_number would be lost.
            out.BeginRecordOut("future_inner");
            out.BeginCompositeOut();
            out.BeginRecordOut("deep");
            out.WriteInt(9);
            out.EndCompositeOut();
            out.BeginRecordOut("spots_number");
            // Far above the permitted number; the check below expects it cut down to
            // kMaxSpotsNumber.
            out.WriteInt(2000000000);
            out.EndCompositeOut();
        });
    LoadRecord(f.Extrema(), text);
    const ExtremaParameters& p = f.Extrema().GetParameters();
    EXPECT_EQ(1, p.individualImages);
    EXPECT_EQ(1, p.common.seekHot);
    EXPECT_EQ(1, p.common.spotsNumber) << "the default";
    EXPECT_EQ(32, p.common.minDistance) << "the default";
    ASSERT_EQ(1u, p.images.size());
    // The distance is absent from this set and reads as 0, not as the 32 of the common set.
    EXPECT_EQ((ExtremaSeekParameters{0, 1, ExtremaSeekParameters::kMaxSpotsNumber, 0, -1}), p.images[0]);
}

TEST(AnalysisExtrema, TheCollectionCarriesTheSettingsAndOneWithoutThemLeavesThemAlone)
{
    AppHolder app;
    ExtremaDoc source;
    // A distance of 5 differs from both the helper's 2 and the default 32, so it can only arrive
    // through the collection.
    source.Extrema().SetParameters(ExtremaDoc::Hot(3, 5));
    COStreamText text;
    ASSERT_TRUE(source.doc.GetCollection()->SaveToStream(&text));
    EXPECT_NE(-1, text.GetString().Find("dialog_extrema"));

    ExtremaDoc target;
    ASSERT_TRUE(target.doc.GetCollection()->LoadFromTextData(text.GetString(), "collection"));
    EXPECT_EQ(ExtremaDoc::Hot(3, 5), target.Extrema().GetParameters());

    // Nothing sought: no record, and reading such a collection keeps what the document has.
    ExtremaDoc none;
    COStreamText noRecord;
    ASSERT_TRUE(none.doc.GetCollection()->SaveToStream(&noRecord));
    EXPECT_EQ(-1, noRecord.GetString().Find("dialog_extrema"));
    // The target still holds the settings from the first load; a collection without the record
    // must not reset them to defaults.
    ASSERT_TRUE(target.doc.GetCollection()->LoadFromTextData(noRecord.GetString(), "collection"));
    EXPECT_EQ(ExtremaDoc::Hot(3, 5), target.Extrema().GetParameters());
}

TEST(AnalysisExtrema, TheFuzzSeedOfACollectionWithSettingsReads)
{
    AppHolder app;
    ExtremaDoc f;
    // The folder comes from a macro that the build has to define. The expected values below repeat
    // the seed's contents, so the two must be changed together.
    ASSERT_TRUE(f.doc.GetCollection()->LoadFromText(COLLECTION_SEEDS_DIR "/extrema.clt"))
        << f.doc.GetCollection()->GetLastError().GetString();
    const ExtremaParameters& p = f.Extrema().GetParameters();
    EXPECT_EQ((ExtremaSeekParameters{1, 0, 3, 12, 2}), p.common);
    EXPECT_EQ(1, p.individualImages);
    ASSERT_EQ(2u, p.images.size());
    EXPECT_EQ((ExtremaSeekParameters{0, 1, 2, 0, -1}), p.images[0]);
    // The distance of the second set stands at its upper bound, so this check moves with
    // kMaxMinDistance.
    EXPECT_EQ((ExtremaSeekParameters{1, 0, 0, ExtremaSeekParameters::kMaxMinDistance, -1}), p.images[1]);
}
