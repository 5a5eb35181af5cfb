/*
 * These tests check that a document's collection comes back unchanged when written as text or as a
 * stream, that a failed read leaves the document as it was, and that older or unknown records are
 * still taken. A ThermoDoc is filled or left empty, a collection is saved from it or written
 * record by record with CollectionText, and the read is judged by the document's state and by the
 * messages a Recorder gathered. A Recorder sees only what is sent during its lifetime, so it is
 * created just before the step under test. Object classes and screen DPI are shared by the whole
 * process, which is why the fixture puts both back.
 */
#include "korvalis/document/Collection.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quarnet;

namespace
{
// A spot with a position, registered for these tests only.
class TestSpot : public AnaObject
{
public:
    TestSpot(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index) : AnaObject(info, owner, index) {}
    int x = 0;
    // Takes any object without looking at its class and leaves the bookkeeping to SetLinked, whose
    // result it passes on.
    bool Link(AnaObject* object, bool add) override { return SetLinked(object, add); }

protected:
    void SaveProperties(IOStream* stream) const override
    {
        // The base's records go first and x is added after them; the record name must stay the one
        // LoadProperty compares with.
        AnaObject::SaveProperties(stream);
        stream->BeginRecordOut("x");
        stream->WriteInt(x);
    }
    bool LoadProperty(IIStream* stream, const CString& name) override
    {
        // Every name but x belongs to the base, so without this call the records the base wrote
        // would not be read back.
        if (name != "x")
            return AnaObject::LoadProperty(stream, name);
        x = stream->ReadInt();
        return true;
    }
};

// Runs each test with TestSpot as the registered class for its key and type, so that objects read
// from a collection can be cast to TestSpot and their x compared.
class CollectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's spot stands in for the program's own only while the test runs.
        m_replacedByKey = FindAnaObjectClass(m_info.GetName());
        // Key and type are looked up separately because two different classes may hold them. Both
        // lookups must come before the registration below, or they could find the test's own
        // class.
        m_replacedById = FindAnaObjectClassById(m_info.GetType());
        RegisterAnaObjectClass(&m_info);
    }
    // The test's class is taken out first and only then are the replaced ones registered again, so
    // that they do not meet it under the same key or type.
    void TearDown() override
    {
        UnregisterAnaObjectClass(&m_info);
        if (m_replacedById)
            RegisterAnaObjectClass(m_replacedById);
        // If one class held both the key and the type, the line above has already put it back, and
        // it must not be registered twice.
        if (m_replacedByKey && m_replacedByKey != m_replacedById)
            RegisterAnaObjectClass(m_replacedByKey);
        // One test sets the shared screen to 144 DPI; without this, later tests would see their
        // window places scaled.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
    }

    // Gives the document a spot at position x. The test never deletes the spot, and the returned
    // pointer may be used only while the document still holds it.
    TestSpot* AddSpot(ThermoDoc& doc, int x)
    {
        auto* spot = new TestSpot(&m_info, doc.GetAnaObjectOwner(), -1);
        spot->x = x;
        doc.GetAnalysisObjects()->AddObject(spot);
        return spot;
    }

    // Spots keep a pointer to this info. It outlives them because the documents are locals of the
    // test body and are gone before the fixture is.
    AnaObjectClassInfoImpl<TestSpot> m_info{"point", 1, nullptr};
    // Null when nothing was registered under the key before the test; TearDown then has nothing to
    // put back for it. The same holds for the type below.
    const AnaObjectClassInfo* m_replacedByKey = nullptr;
    const AnaObjectClassInfo* m_replacedById = nullptr;
};

// Keeps code and param of the chosen messages in order of arrival. As the tests expect them, 12
// opens a read and 13 ends it, with param 0 for success and 1 for failure, while 14 and 15 enclose
// a reset.
class Recorder : public AppMessageSubscriber
{
public:
    Recorder() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code >= 11 && m.code <= 15)
            seen.push_back({m.code, m.param});
        // These two codes lie outside 11 to 15; a code matching both conditions would be recorded
        // twice.
        if (m.code == AppMsg::ObjectAdded || m.code == AppMsg::ObjectsConnected)
            seen.push_back({m.code, m.param});
    }
    std::vector<std::pair<int, int>> seen;
};

// A collection text written record by record.
CString CollectionText(const std::function<void(IOStream&)>& body)
{
    COStreamText out;
    // The root must bear this name, since a text with another root is refused. The body writes
    // only what goes inside it and has to close every composite it opens.
    out.BeginRecordOut("plenarix_collection");
    out.BeginCompositeOut();
    body(out);
    out.EndCompositeOut();
    return out.GetString();
}

// Writes an object list with a single empty object under the given key. With a key that no class
// is registered for, this makes the whole read fail, which the failure cases use as their last
// record.
void WriteObjectsWithKey(IOStream& out, const char* key)
{
    out.BeginRecordOut("objects");
    out.BeginCompositeOut();
    out.BeginRecordOut(key);
    out.BeginCompositeOut();
    out.EndCompositeOut();
    out.EndCompositeOut();
}
} // namespace

// Fills many parts of a document, saves it once as text and once to memory, and reads each result
// into a document of its own, so that nothing left by one read can satisfy the checks of the
// other.
TEST_F(CollectionTest, ObjectsConnectionsAndPlaceRoundTripAsTextAndStream)
{
    ThermoDoc source;
    TestSpot* a = AddSpot(source, 11);
    TestSpot* b = AddSpot(source, 22);
    // The link is made from a to b, so after reading the first spot must list the second one.
    a->Link(b, 1);
    FramePlace place;
    place.rect = CRect(10, 20, 330, 260);
    place.dParam3 = 1.25;
    place.nParam2 = 7;
    source.GetCollection()->GetWindowPlaces().SetPlace(place);
    source.SetNotationsText("roof");
    source.GetFilterList()->Add(new AnaFilterAverage(5));
    source.GetFilterList()->SetUseParent(0);
    // Enabled by the 1. On reading, this adds an object of its own behind the two spots, hence the
    // count of 3 in the checks.
    source.SetReferenceTemperature(CReferenceTemperature(1, 310.5));
    CKaloVisualLayerInfo layer;
    layer.m_kaloRectRight = 560;
    layer.m_alphaLevel = 128;
    source.SetVisualLayerInfo(layer, false);
    source.GetPalScale()->SetRangeType(range_full);

    COStreamText text;
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&text));
    CStreamMemory memory;
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&memory));

    // An ASSERT that fails in here leaves only the lambda, not the test, so the second way of
    // reading is still tried after the first one failed.
    auto check = [&](ThermoDoc& target)
    {
        AnalysisObjects* objects = target.GetAnalysisObjects();
        // The enabled reference temperature brings its object along.
        ASSERT_EQ(3, objects->GetCount());
        auto* first = dynamic_cast<TestSpot*>(objects->GetAt(0));
        auto* second = dynamic_cast<TestSpot*>(objects->GetAt(1));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(kReferenceTemperatureObjectType, objects->GetAt(2)->GetType());
        EXPECT_EQ(11, first->x);
        EXPECT_EQ(22, second->x);
        // The spots were created with index -1; once read, the index is the place in the list.
        EXPECT_EQ(0, first->GetIndex());
        EXPECT_EQ(1, second->GetIndex());
        ASSERT_EQ(1u, first->GetLinkedObjects().size());
        EXPECT_EQ(second, first->GetLinkedObjects()[0]);
        EXPECT_EQ(place, target.GetCollection()->GetWindowPlaces().GetPlace());
        EXPECT_EQ(CString("roof"), target.GetNotationsText());
        AnaFilterList* filters = target.GetFilterList();
        ASSERT_EQ(1, filters->GetCount());
        auto* average = dynamic_cast<AnaFilterAverage*>(filters->GetAt(0));
        ASSERT_TRUE(average);
        EXPECT_EQ(5, average->GetRate());
        EXPECT_EQ(0, filters->GetUseParent());
        EXPECT_TRUE(target.GetReferenceTemperature() == CReferenceTemperature(1, 310.5));
        CKaloVisualLayerInfo read;
        ASSERT_TRUE(target.GetVisualLayerInfo(read));
        EXPECT_EQ(560, read.m_kaloRectRight);
        EXPECT_EQ(128, read.m_alphaLevel);
        EXPECT_EQ(range_full, target.GetPalScale()->GetRangeType());
    };
    {
        ThermoDoc target;
        ASSERT_TRUE(target.GetCollection()->LoadFromTextData(text.GetString(), "text"))
            << target.GetCollection()->GetLastError().GetString();
        check(target);
    }
    {
        ThermoDoc target;
        // LoadFromStream expects the root record to be begun already, so the caller rewinds, reads
        // the root's name and checks it. LoadFromTextData takes the whole text with its root
        // instead.
        memory.SeekBegin();
        CString name;
        ASSERT_TRUE(memory.BeginRecordIn(name));
        ASSERT_EQ(CString("plenarix_collection"), name);
        ASSERT_TRUE(target.GetCollection()->LoadFromStream(&memory));
        check(target);
    }
}

TEST_F(CollectionTest, ReadingAnnouncesObjectsAndConnections)
{
    ThermoDoc source;
    TestSpot* a = AddSpot(source, 1);
    a->Link(AddSpot(source, 2), 1);
    COStreamText text;
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&text));

    ThermoDoc target;
    target.GetUndoHistory()->AddExtremaChange({});
    // Created after the source was filled and saved, so that only messages of the read are in the
    // list.
    Recorder rec;
    ASSERT_TRUE(target.GetCollection()->LoadFromTextData(text.GetString(), "text"));
    // Two spots and one link. Both 26 messages come before the two 36 messages, and the closing 13
    // comes after all of them, so a listener to 13 finds objects and links complete.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{12, 0}, {26, 1}, {26, 0}, {36, 0}, {36, 1}, {13, 0}}), rec.seen);
    EXPECT_FALSE(target.GetUndoHistory()->CanUndo()) << "reading empties the undo history";
}

TEST_F(CollectionTest, NoteSetsTheNotationTextAndDpiIsChecked)
{
    ThermoDoc doc;
    const CString text = CollectionText(
        [](IOStream& out)
        {
            out.BeginRecordOut("dpi");
            out.WriteInt(0);
            out.BeginRecordOut("image");
            out.BeginCompositeOut();
            out.BeginRecordOut("note");
            out.WriteStr("abc");
            out.EndCompositeOut();
        });
    // Narrowed beforehand, so that SelectsAll after the read can only come from a reset.
    doc.GetRangeOI()->SetLimits(doc.GetThermo(), 1, 2, 3, 1);
    ASSERT_TRUE(doc.GetCollection()->LoadFromTextData(text, "note"));
    EXPECT_EQ(CString("abc"), doc.GetNotationsText());
    EXPECT_EQ(96, doc.GetCollection()->GetDPI()) << "a DPI of 0 is taken as 96";
    EXPECT_TRUE(doc.GetRangeOI()->SelectsAll()) << "an image without range of interest resets it";
}

// Each case makes the read fail in its own way, most of them after other records were read.
// Whatever these had changed by then must be back at the values set before the read.
TEST_F(CollectionTest, AFailedReadKeepsObjectsAndRestoresWhatActedAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void(IOStream&)> body;
    };
    const std::vector<Case> cases{
        {"version 3",
         [](IOStream& out)
         {
             // The note stands ahead of the version, so it has been passed when the version makes
             // the read fail; the notation text must still be the old one.
             out.BeginRecordOut("image");
             out.BeginCompositeOut();
             out.BeginRecordOut("note");
             out.WriteStr("changed");
             out.EndCompositeOut();
             out.BeginRecordOut("version");
             out.WriteInt(3);
         }},
        {"unknown object key",
         [](IOStream& out)
         {
             out.BeginRecordOut("image");
             out.BeginCompositeOut();
             out.BeginRecordOut("note");
             out.WriteStr("changed");
             out.EndCompositeOut();
             // An unknown object key is an error, unlike unknown records elsewhere in a
             // collection, which are skipped.
             WriteObjectsWithKey(out, "no_such_object");
         }},
        {"wrong value kind",
         [](IOStream& out)
         {
             // A text where a number belongs must fail the read, not be taken as some number.
             out.BeginRecordOut("version");
             out.WriteStr("four");
         }},
        {"truncated after settings that act at once",
         [](IOStream& out)
         {
             // The settings below differ from what the document holds: use_parent 0 against 1, a
             // right edge of 9 against 100, an enabled 400.0 against a disabled 300.0, and the
             // full range. The unknown object at the end then fails the read, so each of them has
             // to be undone.
             out.BeginRecordOut("image");
             out.BeginCompositeOut();
             out.BeginRecordOut("auto_scroll");
             out.WriteInt(0);
             out.BeginRecordOut("filters");
             out.BeginCompositeOut();
             out.BeginRecordOut("use_parent");
             out.WriteBool(0);
             out.EndCompositeOut();
             out.EndCompositeOut();
             CKaloVisualLayerInfo layer;
             layer.m_kaloRectRight = 9;
             layer.Save(&out);
             CReferenceTemperature(1, 400.0).Save(&out);
             out.BeginRecordOut("palscale_info");
             out.BeginCompositeOut();
             out.BeginRecordOut("range");
             out.WriteStr("full");
             out.EndCompositeOut();
             WriteObjectsWithKey(out, "no_such_object");
         }},
    };
    for (const Case& c : cases)
    {
        ThermoDoc doc;
        AddSpot(doc, 5);
        doc.SetNotationsText("kept");
        // An image record without a range of interest resets these limits, so finding them
        // afterwards shows that the reset was taken back as well.
        doc.GetRangeOI()->SetLimits(doc.GetThermo(), 1, 2, 3, 1);
        doc.GetFilterList()->Add(new AnaFilterAverage(5));
        CKaloVisualLayerInfo layer;
        layer.m_kaloRectRight = 100;
        doc.SetVisualLayerInfo(layer, false);
        doc.SetReferenceTemperature(CReferenceTemperature(0, 300.0));
        Recorder rec;
        EXPECT_FALSE(doc.GetCollection()->LoadFromTextData(CollectionText(c.body), "bad")) << c.what;
        EXPECT_FALSE(doc.GetCollection()->GetLastError().IsEmpty()) << c.what;
        // Calling back() on an empty vector is undefined, so the test must stop here if nothing
        // was recorded.
        ASSERT_FALSE(rec.seen.empty());
        // The failure message has to be the last recorded one; putting the old settings back may
        // not announce objects after it.
        EXPECT_EQ(std::make_pair(13, 1), rec.seen.back()) << c.what;
        // The last case enables the reference temperature, which brings an object along on a good
        // read. A count of 1 shows that no such object stays behind.
        EXPECT_EQ(1, doc.GetAnalysisObjects()->GetCount()) << c.what;
        EXPECT_EQ(CString("kept"), doc.GetNotationsText()) << c.what;
        EXPECT_FALSE(doc.GetRangeOI()->SelectsAll()) << c.what;
        EXPECT_EQ(1, doc.GetFilterList()->GetCount()) << c.what;
        // The test never sets this flag, so 1 is the value a new list starts with, against the 0
        // written in the last case.
        EXPECT_EQ(1, doc.GetFilterList()->GetUseParent()) << c.what;
        CKaloVisualLayerInfo kept;
        ASSERT_TRUE(doc.GetVisualLayerInfo(kept)) << c.what;
        EXPECT_EQ(100, kept.m_kaloRectRight) << c.what;
        EXPECT_TRUE(doc.GetReferenceTemperature() == CReferenceTemperature(0, 300.0)) << c.what;
        EXPECT_NE(range_full, doc.GetPalScale()->GetRangeType()) << c.what;
        // The loading state has to end on the failure path too.
        EXPECT_EQ(0, doc.GetCollection()->IsLoading());
    }
}

// A collection without a version record is read, and unknown records are skipped at the top level
// and inside voluntary_storage, whether they hold a value or a composite.
TEST_F(CollectionTest, MissingVersionAndUnknownRecordsAreAccepted)
{
    ThermoDoc doc;
    const CString text = CollectionText(
        [](IOStream& out)
        {
            out.BeginRecordOut("something_new");
            out.WriteInt(1);
            out.BeginRecordOut("voluntary_storage");
            out.BeginCompositeOut();
            out.BeginRecordOut("not_a_window");
            out.BeginCompositeOut();
            out.EndCompositeOut();
            out.BeginRecordOut("window_places");
            out.BeginCompositeOut();
            out.BeginRecordOut("wmm_infrared");
            out.BeginCompositeOut();
            // Left, top, right and bottom in that order, written as one block of 16 bytes; the
            // read must give CRect(1, 2, 3, 4).
            const int32_t position[4] = {1, 2, 3, 4};
            out.BeginRecordOut("position");
            out.WriteBin(position, sizeof(position));
            out.EndCompositeOut();
            out.EndCompositeOut();
            out.EndCompositeOut();
        });
    ASSERT_TRUE(doc.GetCollection()->LoadFromTextData(text, "new")) << doc.GetCollection()->GetLastError().GetString();
    EXPECT_TRUE(CRect(1, 2, 3, 4) == doc.GetCollection()->GetWindowPlaces().GetPlace().rect);
}

TEST_F(CollectionTest, NestingAndTruncationFailCleanly)
{
    ThermoDoc doc;
    // Deeply nested unknown records are skipped.
    CString deep = "plenarix_collection {";
    // Opens 2000 records inside the root, so 2001 closing braces are needed below to balance the
    // text. The depth makes sure that skipping copes with far more nesting than a real collection
    // has.
    for (int i = 0; i < 2000; ++i)
        deep += " x {";
    for (int i = 0; i < 2001; ++i)
        deep += " }";
    EXPECT_TRUE(doc.GetCollection()->LoadFromTextData(deep, "deep"));

    // A record name without a value, a wrong root and no text at all. Each must return false and
    // still send the closing message, so that listeners are not left waiting for the end of a
    // read.
    for (const CString& text : {CString("plenarix_collection { version"), CString("other { }"), CString("")})
    {
        // A new one for each text, so that the message checked below cannot stem from the read
        // before.
        Recorder rec;
        EXPECT_FALSE(doc.GetCollection()->LoadFromTextData(text, "bad")) << text.Left(40).GetString();
        EXPECT_EQ(std::make_pair(13, 1), rec.seen.back());
    }
    EXPECT_FALSE(doc.GetCollection()->LoadFromText("/nonexistent/dir/x.clt"));
}

// Places are scaled by screen DPI over stored DPI. Here that is 144 / 96 = 1.5, so 100, 50, 500,
// 350 become 150, 75, 750, 525, and dParam3 goes from 2.0 to 3.0.
TEST_F(CollectionTest, APlaceWrittenAt96DpiIsScaledOnA144DpiScreen)
{
    ThermoDoc source;
    FramePlace place;
    place.rect = CRect(100, 50, 500, 350);
    place.dParam3 = 2.0;
    source.GetCollection()->GetWindowPlaces().SetPlace(place);
    COStreamText text;
    ASSERT_TRUE(source.GetCollection()->SaveToStream(&text));

    ThermoDoc target;
    ASSERT_TRUE(target.GetCollection()->LoadFromTextData(text.GetString(), "place"));
    EXPECT_TRUE(place.rect == target.GetCollection()->GetWindowPlaces().GetPlace().rect) << "same DPI: unchanged";

    // Must follow the saving, as the text is meant to carry 96 DPI. The same text is then read
    // again into the same document, and the result is scaled from the stored numbers.
    CScreenDPIInfo::Instance().SetDPI(144, 144);
    ASSERT_TRUE(target.GetCollection()->LoadFromTextData(text.GetString(), "place"));
    const FramePlace& read = target.GetCollection()->GetWindowPlaces().GetPlace();
    EXPECT_TRUE(CRect(150, 75, 750, 525) == read.rect);
    EXPECT_DOUBLE_EQ(3.0, read.dParam3);
}

// Older collections keep the temperature scale inside the window places. The read collects it in
// LegacyScaleSettings and then hands it to the document's palette scale, so both are checked.
TEST_F(CollectionTest, OlderTemperatureScaleRecords)
{
    struct Case
    {
        const char* palette;
        const char* range;
        const char* expected;
        bool applyRange;
    };
    for (const Case c : {Case{"menthol", "custom", "Midgray", false}, Case{"Iron", "auto", "", true}})
    {
        ThermoDoc doc;
        // Starting from the full range tells the two outcomes apart: "auto" must change it to
        // range_auto, while "custom" without limits must leave it full.
        doc.GetPalScale()->SetRangeType(range_full);
        const CString paletteBefore = doc.GetPalScale()->GetDefinition().GetPaletteName();
        const CString text = CollectionText(
            [&](IOStream& out)
            {
                out.BeginRecordOut("voluntary_storage");
                out.BeginCompositeOut();
                out.BeginRecordOut("window_places");
                out.BeginCompositeOut();
                out.BeginRecordOut("temperature_scale");
                out.BeginCompositeOut();
                out.BeginRecordOut("temp_scale_params");
                out.BeginCompositeOut();
                out.BeginRecordOut("range");
                out.WriteStr(c.range);
                out.BeginRecordOut("palette");
                out.WriteStr(c.palette);
                out.EndCompositeOut();
                out.EndCompositeOut();
                out.EndCompositeOut();
                out.EndCompositeOut();
            });
        ASSERT_TRUE(doc.GetCollection()->LoadFromTextData(text, "old"));
        const LegacyScaleSettings* scale = doc.GetCollection()->GetWindowPlaces().GetLegacyScale();
        ASSERT_NE(nullptr, scale);
        EXPECT_EQ(CString(c.expected), scale->palette) << c.palette;
        EXPECT_EQ(c.applyRange, scale->applyRange) << "a custom range without limits keeps the range";
        // The settings reach the document's palette scale.
        PalScale* palScale = doc.GetPalScale();
        EXPECT_EQ(c.applyRange ? range_auto : range_full, palScale->GetRangeType());
        // An empty expected name means that the document's palette stays the one it had before the
        // read.
        EXPECT_EQ(*c.expected ? CString(c.expected) : paletteBefore, palScale->GetDefinition().GetPaletteName());
    }

    // A custom range in °C, with steps and the inverted palette, in the program's unit.
    ThermoDoc doc;
    const CString text = CollectionText(
        [&](IOStream& out)
        {
            out.BeginRecordOut("voluntary_storage");
            out.BeginCompositeOut();
            out.BeginRecordOut("window_places");
            out.BeginCompositeOut();
            out.BeginRecordOut("temperature_scale");
            out.BeginCompositeOut();
            out.BeginRecordOut("temp_scale_params");
            out.BeginCompositeOut();
            out.BeginRecordOut("range");
            out.WriteStr("custom");
            out.BeginRecordOut("min_custom");
            out.WriteDbl(20.0);
            out.BeginRecordOut("max_custom");
            out.WriteDbl(45.0);
            out.BeginRecordOut("palette");
            out.WriteStr("iron");
            out.BeginRecordOut("steps");
            out.WriteInt(16);
            out.BeginRecordOut("invert_palette");
            out.WriteBool(1);
            out.EndCompositeOut();
            out.EndCompositeOut();
            out.EndCompositeOut();
            out.EndCompositeOut();
        });
    ASSERT_TRUE(doc.GetCollection()->LoadFromTextData(text, "old"));
    PalScale* palScale = doc.GetPalScale();
    EXPECT_EQ(range_custom, palScale->GetRangeType());
    double minimum = 0, maximum = 0;
    palScale->GetRangeMinMax(minimum, maximum);
    // The record holds °C: 20 + 273.15 = 293.15 K and 45 + 273.15 = 318.15 K. Converting the
    // expected values to the current unit keeps the test valid for any unit setting; the tolerance
    // allows for rounding.
    EXPECT_NEAR(KelvinToCurrentUnit(293.15), minimum, 1e-9);
    EXPECT_NEAR(KelvinToCurrentUnit(318.15), maximum, 1e-9);
    // The record says "iron" in lower case, yet the palette is found under its proper name.
    EXPECT_EQ(CString("Iron"), palScale->GetDefinition().GetPaletteName());
    EXPECT_EQ(16, palScale->GetDefinition().GetColorSteps());
    EXPECT_NE(0, palScale->GetDefinition().IsInverted());
}

TEST_F(CollectionTest, ResetEmptiesTheCollection)
{
    ThermoDoc doc;
    AddSpot(doc, 1);
    doc.SetNotationsText("x");
    doc.GetFilterList()->Add(new AnaFilterAverage(3));
    doc.SetReferenceTemperature(CReferenceTemperature(1, 300.0));
    COStreamText text;
    // The folder does not exist, so saving fails, and a failed save must not leave its path behind
    // as the collection's file path.
    ASSERT_TRUE(doc.GetCollection()->SaveToText(CString("/nonexistent/dir/a.clt"), true) == false);
    EXPECT_TRUE(doc.GetCollection()->GetFilePath().IsEmpty());
    doc.GetUndoHistory()->AddExtremaChange({});
    // Undoing moves the change to the redo side, so the last check covers redo entries and not
    // only undo.
    doc.GetUndoHistory()->Undo();
    Recorder rec;
    doc.GetCollection()->Reset();
    // A reset sends its own pair of messages and none of those that belong to a read, nor one for
    // each object.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{14, 0}, {15, 0}}), rec.seen);
    EXPECT_EQ(0, doc.GetAnalysisObjects()->GetCount());
    EXPECT_TRUE(doc.GetNotationsText().IsEmpty());
    EXPECT_TRUE(doc.GetFilterList()->IsEmpty());
    EXPECT_TRUE(doc.GetReferenceTemperature().GetEnabled()) << "the reference temperature is left as it is";
    EXPECT_FALSE(doc.GetUndoHistory()->CanRedo()) << "resetting empties the undo history";
}

TEST_F(CollectionTest, TheFuzzSeedOfAWholeCollectionReads)
{
    ThermoDoc doc;
    // The folder is a macro joined to the name by the compiler, so the build has to define it as a
    // string literal.
    ASSERT_TRUE(doc.GetCollection()->LoadFromText(COLLECTION_SEEDS_DIR "/full.clt"))
        << doc.GetCollection()->GetLastError().GetString();
    // A read from a file keeps the path, in contrast to the failed save in the test above.
    EXPECT_EQ(CString(COLLECTION_SEEDS_DIR "/full.clt"), doc.GetCollection()->GetFilePath());
    ASSERT_EQ(2, doc.GetAnalysisObjects()->GetCount());
    EXPECT_EQ(1u, doc.GetAnalysisObjects()->GetAt(0)->GetLinkedObjects().size());
    EXPECT_EQ(CString("roof"), doc.GetNotationsText()) << "the notations record comes after the note";
    EXPECT_FALSE(doc.GetRangeOI()->SelectsAll());
    const LegacyScaleSettings* scale = doc.GetCollection()->GetWindowPlaces().GetLegacyScale();
    ASSERT_NE(nullptr, scale);
    EXPECT_FALSE(scale->applyRange) << "a custom range with minimum above maximum";
    EXPECT_TRUE(doc.GetFilterList()->IsEmpty()) << "a filter of no known class is passed over";
    EXPECT_EQ(0, doc.GetFilterList()->GetUseParent());
    CKaloVisualLayerInfo layer;
    ASSERT_TRUE(doc.GetVisualLayerInfo(layer));
    EXPECT_EQ(560, layer.m_kaloRectRight);
    // The reference temperature is held in kelvin: 37.5 °C is 310.65 K.
    EXPECT_TRUE(doc.GetReferenceTemperature() == CReferenceTemperature(1, 37.5 + 273.15));
    EXPECT_EQ(range_full, doc.GetPalScale()->GetRangeType());
}
