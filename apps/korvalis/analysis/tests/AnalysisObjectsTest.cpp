// The document's object container: list order, numbering and renumbering, the messages of
// removal, selection with groups and labels, and the group and label records.
#include "korvalis/analysis/AnalysisObjects.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "testsupport/Seeds.h"

#include "PlainObjectOwner.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

namespace quarnet
{
namespace
{
// One recorded notifier call. The defaulted equality lets a test compare a whole vector of them,
// so the order and the number of messages are checked along with their contents.
struct Message
{
    int code;
    int param;
    void* data;
    bool operator==(const Message&) const = default;
};

// Members are destroyed in reverse order, so the object list goes before the owner whose address
// its objects were given. Keep owner declared above objects.
struct Container
{
    test::TestClasses classes;
    test::PlainObjectOwner owner;
    AnalysisObjects objects;
    std::vector<Message> messages;
    std::vector<std::vector<AnaObject*>> redrawn;

    // Both callbacks capture this, so a Container must stay where it was constructed; a copy or a
    // move would leave them writing into the old one.
    Container()
    {
        objects.SetNotifier([this](int code, int param, void* data) { messages.push_back({code, param, data}); });
        objects.SetRedrawer([this](const std::vector<AnaObject*>& list) { redrawn.push_back(list); });
    }
    // An index of -1 asks the container to choose the number, while any other value is a request
    // for that number. The returned pointer is for the test to compare and query; the list has
    // taken the object.
    AnaPointObj* Spot(int index = -1)
    {
        auto* spot = new AnaPointObj(&owner, index, POINT{1, 1});
        objects.AddObject(spot);
        return spot;
    }
    AnaBaseLineObj* Line(int type, int index = -1)
    {
        auto* line = new AnaBaseLineObj(&owner, index, type, CRect(1, 1, 5, 5));
        objects.AddObject(line);
        return line;
    }
    // The label is attached before it enters the list, so it already carries its "labeled_object"
    // record, which names the spot or line by type and index, when AddObject places it.
    AnaObject* Label(AnaObject* object)
    {
        AnaObject* label = new AnaObject(&owner, -1, e_Label, CRect(0, 0, 1, 1));
        objects.AttachLabel(object, label);
        objects.AddObject(label);
        return label;
    }
    // Pairs come out in list order, so one comparison covers both where an object was inserted and
    // which number it got.
    std::vector<std::pair<int, int>> TypesAndIndexes() const
    {
        std::vector<std::pair<int, int>> out;
        for (const AnaObject* o : objects.GetObjects())
            out.emplace_back(o->GetType(), o->GetIndex());
        return out;
    }
};

using TI = std::vector<std::pair<int, int>>;
} // namespace

TEST(AnalysisObjects, SpotsAreNumberedInOrderAndRenumberedAfterARemoval)
{
    Container c;
    AnaPointObj* a = c.Spot();
    AnaPointObj* b = c.Spot();
    AnaPointObj* last = c.Spot();
    // Type 1 is the spot, and numbering starts at 0. Names are derived from the number, index 0
    // giving "A" and index 2 giving "C", so a renumbered object also changes its name.
    EXPECT_EQ((TI{{1, 0}, {1, 1}, {1, 2}}), c.TypesAndIndexes());
    EXPECT_EQ("A", a->GetName(false));
    EXPECT_EQ("B", b->GetName(false));
    EXPECT_EQ("C", last->GetName(false));
    EXPECT_TRUE(c.messages.empty()) << "adding announces nothing; the callers send 26";

    // Removing index 1 leaves 0 and 2. The last spot moves down to 1 to close the gap, and its
    // name turns from "C" to "B" without being set.
    ASSERT_TRUE(c.objects.RemoveObject(b));
    EXPECT_EQ(1, last->GetIndex());
    EXPECT_EQ("B", last->GetName(false));
    // The removal is framed by 30 before and 31 after, both carrying the object. The 32 between
    // them goes with the renumbering and carries no object.
    EXPECT_EQ((std::vector<Message>{{30, 0, b}, {32, 0, nullptr}, {31, 0, b}}), c.messages);
    // Only the spot whose number changed is handed to the redrawer; the first spot kept index 0
    // and is not in the list.
    ASSERT_EQ(1u, c.redrawn.size());
    EXPECT_EQ(std::vector<AnaObject*>{last}, c.redrawn[0]);
    EXPECT_FALSE(c.objects.RemoveObject(b)) << "an object the list no longer holds";
}

TEST(AnalysisObjects, InsertionKeepsTypeRunsAndTakesTheSmallestFreeIndexOfTheFamily)
{
    Container c;
    c.Line(e_ProfLine, 0);
    c.Line(e_ProfLine, 2);
    // Indexes 0 and 2 are taken, so the automatic number is 1 rather than 3, and the line is
    // inserted between the two instead of at the end.
    AnaBaseLineObj* between = c.Line(e_ProfLine);
    EXPECT_EQ(1, between->GetIndex());
    EXPECT_EQ((TI{{3, 0}, {3, 1}, {3, 2}}), c.TypesAndIndexes());

    // The rectangle takes index 0 although a spot already has it, because the two types are
    // numbered apart. The second spot is added last but is listed before the rectangle.
    Container d;
    d.Spot();
    d.Line(e_HistRect);
    d.Spot();
    EXPECT_EQ((TI{{1, 0}, {1, 1}, {8, 0}}), d.TypesAndIndexes()) << "a further spot joins the run of spots";

    // An explicit index pushes the following objects of the category up.
    Container e;
    e.Spot();
    e.Spot();
    // Index 1 is already in use. The new spot gets it and the former holder moves up to 2, which
    // is why a 32 is sent here although plain additions send nothing.
    e.Spot(1);
    EXPECT_EQ((TI{{1, 0}, {1, 1}, {1, 2}}), e.TypesAndIndexes());
    EXPECT_EQ(32, e.messages.back().code);
}

TEST(AnalysisObjects, AutomaticSpotsKeepTheirOwnNumbering)
{
    Container c;
    // The automatic spots start at their own base indexes. Each of the three ranges is numbered
    // separately, although all of them hold objects of the same type.
    AnaPointObj* hot = c.Spot(AnaPointObj::kFirstHotIndex);
    AnaPointObj* cold = c.Spot(AnaPointObj::kFirstColdIndex);
    AnaPointObj* manual = c.Spot();
    EXPECT_EQ(0, manual->GetIndex()) << "hot and cold spots do not block a manual number";
    AnaPointObj* hot2 = c.Spot(AnaPointObj::kFirstHotIndex + 1);
    // Removing the first hot spot shifts only the second one, from the base plus 1 back to the
    // base. The cold and the manual spot must keep their numbers.
    ASSERT_TRUE(c.objects.RemoveObject(hot));
    EXPECT_EQ(AnaPointObj::kFirstHotIndex, hot2->GetIndex());
    EXPECT_EQ(AnaPointObj::kFirstColdIndex, cold->GetIndex());
    EXPECT_EQ(0, manual->GetIndex());
}

TEST(AnalysisObjects, RemovingTheActiveObjectAnnouncesTheNewActiveObjectBetween30And31)
{
    Container c;
    AnaPointObj* a = c.Spot();
    c.objects.SetActiveObject(a, true, false);
    EXPECT_EQ(a, c.objects.GetActiveObject());
    // Clearing here limits the comparison below to what the removal itself announces.
    c.messages.clear();
    ASSERT_TRUE(c.objects.RemoveObject(a, false, true));
    // The third argument of RemoveObject shows up as param 1 in both 30 and 31, where the plain
    // removal of the first test had 0. The 29 with a null object reports that nothing is active
    // now. No 32 appears because no spot is left to renumber.
    EXPECT_EQ((std::vector<Message>{{30, 1, a}, {29, 0, nullptr}, {31, 1, a}}), c.messages);
    EXPECT_EQ(nullptr, c.objects.GetActiveObject());
    EXPECT_TRUE(c.objects.GetSelection().empty());
}

TEST(AnalysisObjects, GroupsSelectTogetherWithTheirLabelsAndNewGroupsNeverJoinLoadedOnes)
{
    Container c;
    AnaPointObj* a = c.Spot();
    AnaPointObj* b = c.Spot();
    AnaPointObj* other = c.Spot();
    AnaObject* la = c.Label(a);
    AnaObject* lb = c.Label(b);
    // The labels are passed in on purpose. SetGroup skips them, yet IsOneGroup still accepts a
    // label next to the grouped spots, while a spot without a group makes it answer false.
    c.objects.SetGroup({a, la, b, lb}, true);
    EXPECT_EQ(nullptr, la->FindPersistent("group_id")) << "labels are left out of groups";
    EXPECT_TRUE(c.objects.IsOneGroup({a, b, la}));
    EXPECT_FALSE(c.objects.IsOneGroup({a, other}));

    // Activating one member brings in the whole group and the labels of its members, here four
    // objects from one click on the first spot.
    c.objects.SetActiveObject(a, true, true);
    std::vector<AnaObject*> selection = c.objects.GetSelection();
    // The order inside the selection is not part of the rule, so both sides are sorted by address
    // before they are compared.
    std::sort(selection.begin(), selection.end());
    std::vector<AnaObject*> expected{a, b, la, lb};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, selection);

    // A loaded group numbered above the counter: a new group gets a number above it.
    other->AttachPersistent(new AnalysisObjects::group_data(7));
    AnaPointObj* d = c.Spot();
    AnaPointObj* e = c.Spot();
    // SetGroup has handed out only one number so far, but 7 is now present in the list. The next
    // group must get 7 + 1 = 8, since a number already in use would merge the two groups.
    c.objects.SetGroup({d, e}, true);
    const auto* g = dynamic_cast<const AnalysisObjects::group_data*>(d->FindPersistent("group_id"));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(8, g->m_index);
    EXPECT_FALSE(c.objects.IsOneGroup({d, other}));

    c.objects.SetGroup({d, e}, false);
    EXPECT_FALSE(c.objects.IsOneGroup({d, e}));
}

TEST(AnalysisObjects, LabelsFollowRenumberingAndRemapByTypeAndIndex)
{
    Container c;
    AnaPointObj* a = c.Spot();
    AnaPointObj* b = c.Spot();
    AnaPointObj* third = c.Spot();
    AnaObject* lb = c.Label(b);
    AnaObject* lc = c.Label(third);
    // The second spot goes from index 1 to 0 and the third from 2 to 1. Labels refer to their
    // object by type and index, so their records have to be rewritten in the same step or they
    // would point at the wrong spot.
    c.objects.RemoveObject(a);
    EXPECT_EQ(b, c.objects.GetLabeledObject(lb));
    EXPECT_EQ(third, c.objects.GetLabeledObject(lc));
    EXPECT_EQ(lc, c.objects.FindLabel(third));

    // A line and a spot share index 0: only the spot's label follows a spot's new index.
    AnaBaseLineObj* line = c.Line(e_ProfLine);
    AnaObject* ll = c.Label(line);
    // The key is the pair of type and old index. The line's label holds (e_ProfLine, 0), which is
    // not in the map, so it stays; the spot's label holds (e_Point, 0) and becomes 5.
    std::map<std::pair<int, int>, int> map{{{e_Point, 0}, 5}};
    AnalysisObjects::RemapLabel(ll, map);
    AnalysisObjects::RemapLabel(lb, map);
    EXPECT_EQ(line, c.objects.GetLabeledObject(ll));
    // The record is read directly because RemapLabel changes only the label. No spot with index 5
    // exists in the container, so looking up the labelled object would not show the new value.
    const auto* record = dynamic_cast<const AnalysisObjects::label_data*>(lb->FindPersistent("labeled_object"));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(5, record->m_index);

    // The label is listed before its spot and the line's label is absent. AddLabels puts each
    // label directly behind its object, moves the one already listed and does not list it twice.
    std::vector<AnaObject*> list{lc, third, line};
    c.objects.AddLabels(list);
    EXPECT_EQ((std::vector<AnaObject*>{third, lc, line, ll}), list);
}

TEST(AnalysisObjects, HitTestSkipsHiddenObjectsAndCanEditFollowsLocks)
{
    Container c;
    // Both lines get the same rectangle from the helper, so a point inside is equally far from
    // either and the list order decides.
    AnaBaseLineObj* under = c.Line(e_ProfLine);
    AnaBaseLineObj* over = c.Line(e_ProfLine);
    EXPECT_EQ(under, c.objects.HitTestObjects(CPoint(3, 3))) << "the earlier one on equal distances";
    under->SetHidden(true);
    EXPECT_EQ(over, c.objects.HitTestObjects(CPoint(3, 3)));
    EXPECT_EQ(nullptr, c.objects.HitTestObjects(CPoint(300, 300)));

    AnaObject* label = c.Label(over);
    EXPECT_TRUE(c.objects.CanEdit(label));
    // Locking is set on the line only. The label has no lock of its own here and becomes
    // uneditable through the object it belongs to.
    over->SetLocked(true);
    EXPECT_FALSE(c.objects.CanEdit(over));
    EXPECT_FALSE(c.objects.CanEdit(label));
    EXPECT_FALSE(c.objects.CanEdit(nullptr));
}

TEST(AnalysisObjects, GroupAndLabelRecordsReadBackAndSurviveUnknownKeys)
{
    test::TestClasses classes;
    COStreamText out;
    AnalysisObjects::group_data(3).Save(&out);
    AnalysisObjects::label_data(e_ProfLine, 4).Save(&out);
    // Type 7 does not survive the round trip: it is read back as 0, while the index 1 beside it is
    // kept.
    AnalysisObjects::label_data(7, 1).Save(&out);
    // A record written by hand, with a type name the reader does not know and a foreign key
    // between the two known ones. The type falls back to 0, and the index after the foreign key
    // must still arrive as 9.
    out.BeginRecordOut("labeled_object");
    out.BeginCompositeOut();
    out.BeginRecordOut("type");
    out.WriteStr("nonsense");
    out.BeginRecordOut("extra");
    out.WriteInt(5);
    out.BeginRecordOut("index");
    out.WriteInt(9);
    out.EndCompositeOut();
    CIStreamText in;
    in.OpenFromString(out.GetString(), "t");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_EQ("group_id", name);
    AnalysisObjects::group_data g;
    // The default of -1 is checked first, so the 3 found after loading can only have come from the
    // stream.
    EXPECT_EQ(-1, g.m_index);
    g.Load(&in);
    EXPECT_EQ(3, g.m_index);
    // The expected pairs stand in the order of writing. BeginRecordIn consumes the record's name
    // and Load takes only the value, so both calls are needed for each record.
    for (auto [type, index] :
         {std::pair<int, int>{e_ProfLine, 4}, std::pair<int, int>{0, 1}, std::pair<int, int>{0, 9}})
    {
        ASSERT_TRUE(in.BeginRecordIn(name));
        EXPECT_EQ("labeled_object", name);
        AnalysisObjects::label_data l;
        l.Load(&in);
        EXPECT_EQ(type, l.m_type);
        EXPECT_EQ(index, l.m_index);
    }
}
} // namespace quarnet

namespace quarnet
{
// The seeds of the object reader's fuzz target: a spot, a hot spot, a polyline and a label with
// its group and label records, as text and as a binary memory stream.
TEST(AnalysisObjects, ObjectRecordsOfEveryKindReadBackIntoAContainer)
{
    Container c;
    AnaPointObj* spot = c.Spot();
    c.Spot(AnaPointObj::kFirstHotIndex);
    const POINT points[] = {{2, 3}, {40, 3}, {40, 50}};
    // This constructor takes the type and then the number of points, where the one used by Line
    // takes an index and then the type. The 3 is therefore a count, and the container numbers the
    // polyline 0.
    auto* line = new AnaBaseLineObj(&c.owner, e_ProfPolyline, 3, points);
    c.objects.AddObject(line);
    c.Label(spot);
    // The group spans two types, so reading it back shows that membership depends on the group
    // record and not on the type.
    c.objects.SetGroup({spot, line}, true);

    COStreamText text;
    CStreamMemory binary;
    for (AnaObject* object : c.objects.GetObjects())
    {
        object->WriteObject(&text);
        object->WriteObject(&binary);
    }
    const char* corpus = "apps/korvalis/analysis/fuzz/corpus/analysis_objects";
    test::SaveFuzzSeed(
        corpus, "objects.txt",
        std::string_view(text.GetString().GetString(), static_cast<size_t>(text.GetString().GetLength())));
    std::vector<uint8_t> bytes(static_cast<size_t>(binary.GetSize()));
    binary.SeekBegin();
    HGLOBAL memory = binary.GetHGlobal(FALSE);
    // The global memory handle has to be locked to get an address, and it stays locked only for
    // the copy. The vector was sized from the stream, so its length bounds the copy.
    std::memcpy(bytes.data(), GlobalLock(memory), bytes.size());
    GlobalUnlock(memory);
    test::SaveFuzzSeed(corpus, "objects.bin", bytes);

    Container again;
    CIStreamText in;
    in.OpenFromString(text.GetString(), "t");
    std::unique_ptr<AnaObject> object;
    // ReadObject can succeed without delivering an object, so both conditions end the loop.
    // Calling release hands the object over to the container, which then numbers and places it as
    // usual.
    while (AnaObject::ReadObject(&again.owner, &in, object) && object)
        again.objects.AddObject(object.release());
    EXPECT_EQ(c.TypesAndIndexes(), again.TypesAndIndexes());
    AnaObject* spotAgain = again.objects.FindObjectByTypeIndex(e_Point, 0);
    AnaObject* lineAgain = again.objects.FindObjectByTypeIndex(e_ProfPolyline, 0);
    ASSERT_NE(nullptr, spotAgain);
    ASSERT_NE(nullptr, lineAgain);
    // Group and label are found again only through the records read with the objects, since
    // nothing was copied from the first container.
    EXPECT_TRUE(again.objects.IsOneGroup({spotAgain, lineAgain}));
    EXPECT_NE(nullptr, again.objects.FindLabel(spotAgain));
}
} // namespace quarnet
