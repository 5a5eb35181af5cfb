/*
 * Exercises the behaviour that analysis objects have in common through a small subclass,
 * TestShape, registered under three type keys for the length of a test. Where a test needs those
 * keys it creates the registration first, then the owner, then the objects, so that objects are
 * destroyed before the class entries they point at. Objects go to text and come back through the
 * class found by the key at the head of the record. The owner supplies the thermogram and the zoom
 * and collects the messages that objects send, which the tests then inspect.
 */
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "korvalis/analysis/AnaObject.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/Persistent.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaObjectChildRecords.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/tests/TestObjectOwner.h"
#include "korvalis/filters/AnaFilterList.h"
#include "win/Exception.h"

#include "TestClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quarnet;

namespace
{
// An object that keeps links and stores one field of its own.
class TestShape : public AnaObject
{
public:
    using AnaObject::AnaObject;
    // Known to this subclass alone, so its value after a round trip shows that the overrides below
    // were reached.
    int extra = 0;
    // Takes whatever the base link list takes; no kind of object is refused here.
    bool Link(AnaObject* object, bool add) override { return SetLinked(object, add); }
    void SaveProperties(IOStream* stream) const override
    {
        // Writes the common keys such as the index and the filters into the same record. Without
        // this call a read-back object would keep only extra.
        AnaObject::SaveProperties(stream);
        stream->BeginRecordOut("extra");
        stream->WriteInt(extra);
    }
    // Asked with one key at a time. Returning true says that the value has been taken from the
    // stream; for a key other than extra the base decides, and its answer is passed on.
    bool LoadProperty(IIStream* stream, const CString& key) override
    {
        if (key != "extra")
            return AnaObject::LoadProperty(stream, key);
        // Must read the same kind that SaveProperties writes, an integer.
        extra = stream->ReadInt();
        return true;
    }
};

// Classes under test keys of their own (a line, an area, a drawing), registered for these tests.
struct Classes
{
    // The three entries share one C++ class and differ in key and type id, so a difference in
    // behaviour between them comes from the type and not from an override.
    AnaObjectClassInfoImpl<TestShape> line{"test_line", e_ProfLine, nullptr};
    AnaObjectClassInfoImpl<TestShape> area{"test_area", e_HistRect, nullptr};
    AnaObjectClassInfoImpl<TestShape> drawing{"test_drawing", e_DrawRect, nullptr};
    // The registry hands out these very addresses (a lookup of e_HistRect gives &classes.area), so
    // this struct has to outlive the objects made from it and must not be moved.
    Classes()
    {
        RegisterAnaObjectClass(&line);
        RegisterAnaObjectClass(&area);
        RegisterAnaObjectClass(&drawing);
    }
    // Takes the entries out while they still exist; otherwise the registry would keep pointers
    // into a finished test's stack.
    ~Classes()
    {
        UnregisterAnaObjectClass(&line);
        UnregisterAnaObjectClass(&area);
        UnregisterAnaObjectClass(&drawing);
    }
};

// A child record that counts its live instances.
class CountedRecord : public IPersistent
{
public:
    // Shared by all instances. The destructor lowers live but not created, so a test can tell a
    // record that was made and freed from one that was never made.
    static inline int live = 0;
    static inline int created = 0;
    int value = 0;
    CountedRecord()
    {
        ++live;
        ++created;
    }
    ~CountedRecord() override { --live; }
    // Called by CountedFactory directly after creation, so that the record knows the factory it
    // came from.
    void SetFactory(IPersistentFactory* factory) { m_factory = factory; }
    // Marks the record as a braced group of keys, as in "test_group_id { value int {1} }".
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream* stream) const override
    {
        stream->BeginRecordOut("value");
        stream->WriteInt(value);
    }
    // Returns 0 for a key it does not know, without touching the stream, and 1 once the value has
    // been read.
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name != "value")
            return 0;
        value = stream->ReadInt();
        return 1;
    }
};

class CountedFactory : public CPersistentFactoryT<CountedRecord>
{
public:
    using CPersistentFactoryT::CPersistentFactoryT;
    // The cast back from the interface holds because the base template is instantiated for
    // CountedRecord.
    IPersistent* CreateEmptyObject(void* context) override
    {
        auto* record = static_cast<CountedRecord*>(CPersistentFactoryT::CreateEmptyObject(context));
        record->SetFactory(this);
        return record;
    }
};

// Whether the call raised the stream library's error.
std::string Text(const AnaObject& object)
{
    COStreamText out;
    object.WriteObject(&out);
    // Copied out because the stream and its text end with this function. An object that writes
    // nothing gives an empty string.
    return std::string(out.GetString().GetString());
}

// Gives the new object to the caller, or null if the text holds none. The result of ReadObject is
// dropped since the pointer tells the same, and a stream error passes through to the caller.
std::unique_ptr<AnaObject> Read(test::TestObjectOwner* owner, const std::string& text)
{
    CIStreamText in;
    in.OpenFromString(text.c_str(), "test");
    std::unique_ptr<AnaObject> object;
    AnaObject::ReadObject(owner, &in, object);
    return object;
}
} // namespace

TEST(AnaObject, NewObjectsStartWithTheirStateWordAndComputedStates)
{
    Classes classes;
    test::TestObjectOwner owner;
    TestShape line(&classes.line, &owner, 0);
    // Pins the whole word, so a changed default bit shows up here even if no single state below
    // covers it.
    EXPECT_EQ(0x218u, line.GetStateWord());
    EXPECT_EQ(e_ProfLine, line.GetType());
    EXPECT_TRUE(line.TestState(AnaObject::e_StateDegenerate)) << "an empty rectangle is degenerate";
    // No state is set by hand here: the degenerate state follows from the rectangle alone.
    line.SetRect(CRect(0, 0, 2, 1));
    EXPECT_FALSE(line.TestState(AnaObject::e_StateDegenerate));
    EXPECT_TRUE(line.TestState(AnaObject::e_StateEditable));
    EXPECT_TRUE(line.TestState(AnaObject::e_StateKeyMovable));
    // One call turns off both editable and key movable, which are worked out from the lock when
    // asked.
    line.SetLocked(true);
    EXPECT_FALSE(line.TestState(AnaObject::e_StateEditable)) << "locked objects are not editable";
    EXPECT_FALSE(line.TestState(AnaObject::e_StateKeyMovable));
    EXPECT_TRUE(IsAnalysisLocked(&line));

    // Always hidden keeps the object hidden whatever it is asked.
    line.SetStateBit(AnaObject::e_StateAlwaysHidden, true);
    line.SetHidden(false);
    EXPECT_TRUE(line.TestState(AnaObject::e_StateHidden));

    // The constructor by type id finds its class, or the null entry for a type without one.
    TestShape byId(&owner, 3, e_HistRect, CRect(1, 1, 2, 2));
    EXPECT_EQ(&classes.area, byId.GetClassInfo());
    // No class is registered for type 77. The object still gets a class entry, with an empty name,
    // so GetClassInfo can be dereferenced without a null check.
    TestShape unknown(&owner, 3, 77, CRect());
    EXPECT_EQ("", unknown.GetClassInfo()->GetName());
}

// Indexes count from 0 and names from 1: index 0 is named "1" and index 2 is "3". The apostrophe
// appears only when the mark is asked for and the filter list holds something.
TEST(AnaObject, NamesCarryTheFilterMark)
{
    Classes classes;
    test::TestObjectOwner owner;
    TestShape area(&classes.area, &owner, 0);
    EXPECT_EQ("1", area.GetName(true));
    area.GetFilterList()->Add(new AnaFilterEmissivity(nullptr));
    EXPECT_EQ("'1", area.GetName(true));
    EXPECT_EQ("1", area.GetName(false));
    area.SetIndex(2);
    // The area has a filter by now, yet it is found by the name without the apostrophe.
    EXPECT_TRUE(area.HasName("3"));
    EXPECT_EQ("Area 3", GetObjectCaption(&area, true));
    EXPECT_EQ("A3", GetObjectCaption(&area, false));
    EXPECT_EQ("Temperature - Area 3", FormatObjectTitle("Temperature", &area));
    // The search compares letter case, so "A3" finds the area and "a3" does not.
    EXPECT_EQ(&area, FindObjectByShortCaption({&area}, "A3"));
    EXPECT_EQ(nullptr, FindObjectByShortCaption({&area}, "a3"));
    // A null object stands for the whole image and has captions of its own, so callers may pass
    // null.
    EXPECT_EQ("I", GetObjectCaption(nullptr, false));
    EXPECT_EQ("Image", GetObjectCaption(nullptr, true));
}

TEST(AnaObject, RecordsWriteOnlyWhatIsSetAndReadBack)
{
    Classes classes;
    test::TestObjectOwner owner;
    TestShape line(&classes.line, &owner, 4);
    line.extra = 7;
    // Taken while the object has only its index and extra set. The same text is read into another
    // object at the end of the test, so later changes to line must not reach it.
    const std::string visible = Text(line);
    EXPECT_NE(visible.find("test_line"), std::string::npos);
    EXPECT_NE(visible.find("index int {4}"), std::string::npos) << visible;
    EXPECT_EQ(visible.find("hidden"), std::string::npos) << "a visible object writes no hidden key";
    EXPECT_EQ(visible.find("filters"), std::string::npos) << "an empty chain writes no filters key";
    EXPECT_EQ(visible.find("alarm_range"), std::string::npos) << "alarms off write no alarm range";

    line.SetHidden(true);
    line.GetFilterList()->Add(new AnaFilterEmissivity(nullptr));
    CAlarmRange alarm;
    alarm.SetUpper(true, 60);
    line.SetAlarmRange(alarm);
    const std::string full = Text(line);
    EXPECT_NE(full.find("hidden bool {true}"), std::string::npos) << full;
    EXPECT_NE(full.find("filters"), std::string::npos);
    EXPECT_NE(full.find("alarm_range"), std::string::npos);

    std::unique_ptr<AnaObject> copy = Read(&owner, full);
    ASSERT_TRUE(copy);
    // The cast succeeds only if the class registered under "test_line" made the object, not some
    // general fallback.
    auto* shape = dynamic_cast<TestShape*>(copy.get());
    ASSERT_TRUE(shape);
    EXPECT_EQ(4, shape->GetIndex());
    EXPECT_EQ(7, shape->extra);
    EXPECT_TRUE(shape->TestState(AnaObject::e_StateHidden));
    EXPECT_TRUE(shape->TestState(AnaObject::e_StateComplete)) << "a read object is complete";
    EXPECT_EQ(1, shape->GetFilterList()->GetCount());
    EXPECT_TRUE(shape->GetAlarmRange() == alarm);

    // A drawing never writes its alarm range; an object that is not persistent writes nothing.
    TestShape drawing(&classes.drawing, &owner, 0);
    // The range is really set on the object; it is the drawing type that keeps it out of the
    // record.
    drawing.SetAlarmRange(alarm);
    EXPECT_EQ(Text(drawing).find("alarm_range"), std::string::npos);
    drawing.SetStateBit(AnaObject::e_StatePersistent, false);
    EXPECT_EQ("", Text(drawing));

    // Clone goes through the record; ReadInto reads a record of the object's own type.
    std::unique_ptr<AnaObject> clone(line.Clone(&owner));
    ASSERT_TRUE(clone);
    EXPECT_EQ(&owner, clone->GetOwner());
    EXPECT_EQ("'5", clone->GetName(true));
    // Starts with index 0, so the 4 found after reading can come only from the record.
    TestShape target(&classes.line, &owner, 0);
    CIStreamText in;
    in.OpenFromString(visible.c_str(), "test");
    target.ReadInto(&in);
    EXPECT_EQ(4, target.GetIndex());
    EXPECT_FALSE(target.TestState(AnaObject::e_StateHidden));
}

// Each text fails at a different stage: finding the class, reading a value of the wrong kind, or
// checking what was read. In each case the caller's pointer must stay empty, even where the object
// had already been begun.
TEST(AnaObject, BadRecordsRaiseTheStreamErrorAndLeaveNoObject)
{
    Classes classes;
    test::TestObjectOwner owner;
    const char* bad[] = {
        "no_such_shape { index int {1} }",                     // unknown type key
        "test_line { index string {one} }",                     // wrong value kind
        "test_line { hidden int {1} }",                         // a boolean as an integer
        "test_line { alarm_range { lower double {nan} } }",     // no usable limit
    };
    for (const char* text : bad)
    {
        // A new stream for each text, since a failed read leaves the old one somewhere inside its
        // record.
        CIStreamText in;
        in.OpenFromString(text, "test");
        std::unique_ptr<AnaObject> object;
        EXPECT_TRUE(test::RaisesStreamError([&] { AnaObject::ReadObject(&owner, &in, object); })) << text;
        EXPECT_FALSE(object) << text;
    }
    // A record of another type cannot be read into an object.
    TestShape area(&classes.area, &owner, 0);
    CIStreamText in;
    in.OpenFromString("test_line { index int {1} }", "test");
    // Both keys are registered and lead to the same C++ class, so the refusal rests on the type
    // key alone.
    EXPECT_TRUE(test::RaisesStreamError([&] { area.ReadInto(&in); }));
    // An empty stream holds no object.
    CIStreamText empty;
    empty.OpenFromString("", "test");
    std::unique_ptr<AnaObject> none;
    // The end of the stream is no error: ReadObject returns false and raises nothing, which lets a
    // caller read until there is no more.
    EXPECT_FALSE(AnaObject::ReadObject(&owner, &empty, none));
    // Clone turns a record that does not read back into no object.
    TestShape unregistered(&owner, 0, 77, CRect());
    // Its class entry is the null one, so its record cannot be read back. Clone answers with null
    // and does not let the stream error out.
    EXPECT_EQ(nullptr, unregistered.Clone(&owner));
}

TEST(AnaObject, OnlyObjectChildRecordsAreTaken)
{
    Classes classes;
    test::TestObjectOwner owner;
    // Both ids have a live factory, but only the first is registered as an object child below.
    // That registration, and not the factory, decides which records an object takes.
    CountedFactory group("test_group_id");
    CountedFactory shared("test_dialog_extrema");
    RegisterObjectChildRecord("test_group_id");
    // The counter is static and would otherwise carry over from earlier use in the same process.
    CountedRecord::created = 0;
    {
        // The first group record makes created 1. unknown_key and the whole test_dialog_extrema
        // group are skipped. The second group record makes created 2 and frees the first, leaving
        // live at 1, and extra is read last.
        std::unique_ptr<AnaObject> object =
            Read(&owner, "test_line { index int {0} test_group_id { value int {1} } unknown_key int {5} "
                         "test_dialog_extrema { value int {9} } test_group_id { value int {2} } extra int {3} }");
        ASSERT_TRUE(object);
        auto* record = dynamic_cast<CountedRecord*>(object->FindPersistent("test_group_id"));
        ASSERT_TRUE(record);
        EXPECT_EQ(2, record->value) << "a second record replaces the first";
        EXPECT_EQ(1, CountedRecord::live) << "and the first is freed";
        EXPECT_EQ(2, CountedRecord::created) << "a factory that is no object child is never asked";
        EXPECT_EQ(nullptr, object->FindPersistent("test_dialog_extrema"));
        EXPECT_EQ(3, static_cast<TestShape*>(object.get())->extra) << "keys after skipped ones still read";
        EXPECT_NE(Text(*object).find("test_group_id"), std::string::npos);
    }
    // The object owned its child record, so leaving the block has freed that too.
    EXPECT_EQ(0, CountedRecord::live);
    // The list of child ids is global and does not end with the factory above, so the id is taken
    // out by hand.
    UnregisterObjectChildRecord("test_group_id");
}

TEST(AnaObject, LinksStaySortedAndCollectorsSkipRemovedObjects)
{
    Classes classes;
    test::TestObjectOwner owner;
    // Linked below in the order area2, line, area0 but expected as line, area0, area2. The type
    // goes before the index: the line with index 5 stands ahead of the area with index 0.
    TestShape label(&classes.drawing, &owner, 0), area2(&classes.area, &owner, 2), area0(&classes.area, &owner, 0),
        line(&classes.line, &owner, 5);
    EXPECT_TRUE(label.SetLinked(&area2, true));
    EXPECT_TRUE(label.SetLinked(&line, true));
    EXPECT_TRUE(label.SetLinked(&area0, true));
    EXPECT_FALSE(label.SetLinked(&area0, true)) << "no duplicates";
    EXPECT_FALSE(label.SetLinked(nullptr, true));
    const std::vector<AnaObject*> sorted{&line, &area0, &area2};
    EXPECT_EQ(sorted, label.GetLinkedObjects());

    const std::vector<AnaObject*> list{&label, &area2, &area0, &line};
    // Only the label holds the link, yet the question is asked from the area's side: a link in
    // either direction counts.
    EXPECT_TRUE(AreLinked(&area0, &label));
    EXPECT_TRUE(HasLinks(&line, list));
    std::vector<AnaObject*> linking;
    // Looks for holders of a link to the line, the reverse of CollectLinkedObjects, which follows
    // the label's own links.
    CollectObjectsLinkingTo(&line, list, linking);
    EXPECT_EQ(std::vector<AnaObject*>{&label}, linking);
    // Marks the area as removed but leaves the label's link in place. The collector skips it here,
    // while the label's own list still shows it further down.
    area2.OnRemoved();
    std::vector<AnaObject*> linked;
    CollectLinkedObjects(&label, list, linked);
    EXPECT_EQ((std::vector<AnaObject*>{&line, &area0}), linked);

    // Takes the area out of the other objects' lists. For the label, below, the same call empties
    // the label's own list, so both directions are cut.
    UnlinkFromAll(&area0, list);
    EXPECT_EQ((std::vector<AnaObject*>{&line, &area2}), label.GetLinkedObjects());
    UnlinkFromAll(&label, list);
    EXPECT_TRUE(label.GetLinkedObjects().empty());
    EXPECT_FALSE(HasLinks(&line, list));
}

TEST(AnaObject, ActuatorAndAlarmChangesAreAnnounced)
{
    Classes classes;
    test::TestObjectOwner owner;
    TestShape area(&classes.area, &owner, 0);
    AnaObjectActuatorStatus status;
    // A default-made status equals the one a new object has, so there is no change to announce.
    area.SetActuatorState(status);
    EXPECT_TRUE(owner.messages.empty()) << "an unchanged status sends nothing";
    status.attached = 1;
    status.actuatorName = "Relay 1";
    status.stateText = "On";
    area.SetActuatorState(status);
    // Announced as 49 although the range is a default-made one with no limits set by the test.
    area.SetAlarmRange(CAlarmRange());
    ASSERT_EQ(2u, owner.messages.size());
    EXPECT_EQ(48, owner.messages[0].code);
    EXPECT_EQ(&area, owner.messages[0].data);
    EXPECT_EQ(49, owner.messages[1].code);

    AnaObjectPropertyInfo info;
    ASSERT_TRUE(area.GetPropertyInfo("alarm_actuator", info));
    EXPECT_EQ("Relay 1", info.shortCaption);
    EXPECT_FALSE(area.GetPropertyInfo("no_such_property", info));
}

TEST(AnaObject, PropertiesBelongToMeasuringFamilies)
{
    Classes classes;
    test::TestObjectOwner owner;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfAmbient;
    owner.thermo = thermo;
    TestShape area(&classes.area, &owner, 0);
    // The thermogram's own emissivity is not set by this test; the 0.9 expected below comes from
    // this filter.
    area.GetFilterList()->Add(test::MakeCorrection(thermo, 0.9, 20));
    std::vector<CString> ids;
    area.GetPropertyIds(ids);
    const std::vector<CString> expected{"emis", "ambient", "alarm", "alarm_actuator", "temp_offset"};
    EXPECT_EQ(expected, ids);
    std::vector<AnaObjectPropertyInfo> list;
    EXPECT_EQ(5, area.GetProperties(list));
    EXPECT_EQ(AnaObjectPropertyInfo::e_Base | AnaObjectPropertyInfo::e_EmissivityNumber, list[0].flags);
    EXPECT_DOUBLE_EQ(0.9, list[0].value.dblVal);
    EXPECT_FALSE(area.CanBeLabeled()) << "no base property is labelable";
    // Being added is what settles whether the object has properties, so the state is tested only
    // after this call. The drawing goes through the same call and ends without the state.
    area.OnAdded();
    EXPECT_TRUE(area.TestState(AnaObject::e_StateHasProperties));

    TestShape drawing(&classes.drawing, &owner, 0);
    drawing.OnAdded();
    EXPECT_FALSE(drawing.TestState(AnaObject::e_StateHasProperties));
}

TEST(AnaObject, MovesStayOnTheImage)
{
    Classes classes;
    test::TestObjectOwner owner;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 20;
    thermo->m_height = 10;
    owner.thermo = thermo;
    owner.zoom = 2;
    TestShape area(&classes.area, &owner, 0);
    const CRect start(2, 2, 6, 6);
    area.SetRect(start);
    // At zoom 2 the view offset (20, 6) is (10, 3) in image pixels, so the corner (2, 2) goes to
    // (12, 5).
    EXPECT_TRUE(area.Move(start, CPoint(0, 0), CPoint(20, 6)));
    EXPECT_EQ(CRect(12, 5, 16, 9), area.GetRect()) << "view moves are converted to image pixels";
    // Measured from start and not from the last position: 26 / 2 = 13 puts the left edge at 2 + 13
    // = 15.
    EXPECT_TRUE(area.Move(start, CPoint(0, 0), CPoint(26, 0))) << "one column still overlaps";
    // 40 / 2 = 20 would put the left edge at 22, past the image width of 20, so nothing overlaps
    // and the move is refused.
    EXPECT_FALSE(area.Move(start, CPoint(0, 0), CPoint(40, 0)));
    EXPECT_EQ(CRect(15, 2, 19, 6), area.GetRect()) << "a refused move leaves the object where it was";
    // The center is in view coordinates: the middle (17, 4) of the rectangle times the zoom of 2.
    EXPECT_EQ(CPoint(34, 8), area.GetCenter());
}

TEST(AnaObjectTypes, RegistrationsFamiliesAndIdTexts)
{
    // The key is found without the test classes above, so the real class registers itself.
    const AnaObjectClassInfo* reference = FindAnaObjectClass("reference");
    ASSERT_NE(nullptr, reference);
    EXPECT_EQ(e_Reference, reference->GetType());
    std::unique_ptr<AnaObject> marker(reference->Create(nullptr, -1));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(IsReferenceObject(marker.get()));
    EXPECT_FALSE(IsReferenceObject(nullptr));

    struct Case
    {
        int type;
        int index;
        bool manual, extrema, measuring, ruler, measure, drawing;
    };
    // An e_Point splits by its index into manual and extrema spots, and both are measuring
    // objects. The clip rectangle belongs to none of the families.
    const Case cases[] = {
        {e_Point, 3, true, false, true, false, false, false},
        {e_Point, kFirstExtremaSpotIndex, false, true, true, false, false, false},
        {e_ProfPolyline, 0, false, false, true, false, false, false},
        {e_HistCircle, 0, false, false, true, false, false, false},
        {e_RulerVertical, 0, false, false, false, true, false, false},
        {e_MeasureAngle, 0, false, false, false, false, true, false},
        {e_DrawText, 0, false, false, false, false, false, true},
        {e_ClipRect, 0, false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Made without an owner or a rectangle, since the families depend only on type and index.
        TestShape object(nullptr, c.index, c.type, CRect());
        EXPECT_EQ(c.manual, IsManualSpot(&object)) << c.type;
        EXPECT_EQ(c.extrema, IsExtremaSpot(&object)) << c.type;
        EXPECT_EQ(c.measuring, IsMeasuringObject(&object)) << c.type;
        EXPECT_EQ(c.ruler, IsRulerObject(&object)) << c.type;
        EXPECT_EQ(c.measure, IsMeasureObject(&object)) << c.type;
        EXPECT_EQ(c.drawing, IsDrawingObject(&object)) << c.type;
    }

    // Indexes beyond 32 bits are refused rather than overflowing.
    AnaObjectId id;
    EXPECT_TRUE(TryAnaObjectIdFromString("point.-2147483648", id));
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    EXPECT_EQ(-2147483647 - 1, id.index);
    // Blanks before the number are skipped and reading stops at the first character that is no
    // digit, which leaves 12.
    EXPECT_TRUE(TryAnaObjectIdFromString("point. 12abc", id));
    EXPECT_EQ(12, id.index);
    EXPECT_FALSE(TryAnaObjectIdFromString("point.2147483648", id));
    EXPECT_FALSE(TryAnaObjectIdFromString("histogram_rect.99999999999999999999999", id));
    // 4294967297 is 2^32 + 1 and would wrap round to index 1. This variant reports the refused
    // index as -1 and still gives the type.
    EXPECT_EQ(-1, AnaObjectIdFromString("histogram_rect.4294967297").index);
    EXPECT_EQ(8, AnaObjectIdFromString("histogram_rect.4294967297").type);
}
