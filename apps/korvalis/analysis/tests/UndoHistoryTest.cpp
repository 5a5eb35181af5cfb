/*
 * Checks the undo history by letting it replay steps into a small document. A test edits the
 * document's objects, filters or settings, records the edit with the history, then undoes and
 * redoes it and compares the document's state, the stack counts and the messages received. Objects
 * and filter chains are real ones, while refreshes and redraws are only counted. Additions and
 * deletions are recorded by one call; other edits of objects and filters are wrapped in a begin
 * and an end call, and nothing counts as a step before the end call.
 */
#include "korvalis/analysis/UndoHistory.h"

#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoActions.h"
#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "korvalis/analysis/tests/TestClasses.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace quarnet;
using quarnet::test::PlainObjectOwner;

namespace
{
// The document the history replays into: a container of objects made for a plain owner, the
// image's filter chain, and the settings the history reads and writes, with a record of what the
// replays asked for.
class TestUndoDocument : public UndoDocument
{
public:
    struct Message
    {
        int code;
        int parameter;
        void* data;
    };

    TestUndoDocument() = default;
    // The body runs before any member is destroyed, so the objects go while the owner they were
    // created with and the test classes still exist.
    ~TestUndoDocument() override { objects.Clear(); }

    AnalysisObjects* GetObjects() override { return &objects; }
    AnaObjectOwner* GetOwner() override { return &owner; }
    const CThermo* GetThermo() override { return owner.thermo; }
    // A null object stands for the image itself; the filter tests pass null to reach the image's
    // chain and a spot to reach its own.
    AnaFilterList* GetFilterList(AnaObject* object) override { return object ? object->GetFilterList() : &imageChain; }
    UndoChangeArea CollectChangeArea(const std::vector<AnaObject*>& list) override
    {
        UndoChangeArea area;
        // UnionRect ignores an empty rectangle, so the first object's rectangle is taken as it is
        // and later ones extend it. The whole-image flag keeps its default.
        for (AnaObject* object : list)
            area.rect.UnionRect(area.rect, object->GetRect());
        return area;
    }
    void RefreshArea(const UndoChangeArea& area, const std::vector<AnaObject*>&) override
    {
        ++refreshes;
        // A set flag adds 1, so this counts the refreshes that asked for the whole image among all
        // those counted above.
        wholeImageRefreshes += area.wholeImage;
    }
    void RedrawObjects(const std::vector<AnaObject*>& list) override { redrawn += static_cast<int>(list.size()); }
    void InvalidateView() override { ++viewInvalidated; }
    void SendAppMessage(int code, int parameter, void* data) override { messages.push_back({code, parameter, data}); }
    bool GetVisualLayerInfo(CKaloVisualLayerInfo& info) override
    {
        info = layer;
        return true;
    }
    void SetVisualLayerInfo(const CKaloVisualLayerInfo& info) override { layer = info; }
    ExtremaParameters GetExtremaParameters() override { return extrema; }
    void SetExtremaParameters(const ExtremaParameters& parameters) override { extrema = parameters; }
    void GetRangeOfInterest(int& l, double& min, double& max) override
    {
        l = limits;
        min = low;
        max = high;
    }
    void SetRangeOfInterest(int l, double min, double max) override
    {
        limits = l;
        low = min;
        high = max;
    }

    // With the default index of -1 the spot gets the next free number: the first one added is 0,
    // the second 1. Passing kFirstHotIndex makes a hot spot instead. The container takes the spot
    // over; callers keep only a bare pointer.
    AnaPointObj* AddSpot(CPoint at, int index = -1)
    {
        auto* spot = new AnaPointObj(&owner, index, at);
        objects.AddObject(spot);
        return spot;
    }
    AnaObject* AddLabel(AnaObject* of)
    {
        // The lookup by key finds the test's label class because the classes member has registered
        // it by then. The label joins the container before it is attached to its object.
        AnaObject* label = FindAnaObjectClass("label")->Create(&owner, -1);
        objects.AddObject(label);
        objects.AttachLabel(of, label);
        return label;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const Message& m : messages)
            codes.push_back(m.code);
        return codes;
    }

    // Declared first, so it is built before and destroyed after the owner and the objects: the
    // program's own classes return only when no test object is left.
    test::TestClasses classes;
    PlainObjectOwner owner;
    AnalysisObjects objects;
    AnaFilterList imageChain;
    std::vector<Message> messages;
    int refreshes = 0;
    int wholeImageRefreshes = 0;
    int redrawn = 0;
    int viewInvalidated = 0;
    CKaloVisualLayerInfo layer;
    ExtremaParameters extrema;
    int limits = 0;
    double low = 0;
    double high = -1;
};

// The member order matters: the history keeps a pointer to the document, so the document must be
// built first and destroyed last.
struct History
{
    TestUndoDocument doc;
    UndoHistory history{&doc};
};

CPoint PositionOf(const AnaObject* object)
{
    // The cast is unchecked, so the object must be a spot.
    return static_cast<const AnaPointObj*>(object)->GetPosition();
}
} // namespace

// Follows one spot through a full cycle. It is recorded at (5, 6), moved to (5, 7) and undone;
// redo must bring it back at (5, 7), because the state is taken when undo removes it and not when
// it was recorded.
TEST(UndoHistory, ANewSpotUndoneAndRedoneComesBackWithItsIdSelectedAndAnnounced)
{
    History h;
    AnaPointObj* other = h.doc.AddSpot(CPoint(1, 1));
    AnaPointObj* spot = h.doc.AddSpot(CPoint(5, 6));
    const int type = spot->GetType();
    ASSERT_EQ(1, spot->GetIndex());
    h.history.AddObjectsNew({spot});
    ASSERT_TRUE(h.history.CanUndo());
    EXPECT_FALSE(h.history.CanRedo());

    // Moved after it was recorded: undo keeps the state it has when it goes.
    spot->SetPosition(CPoint(5, 7));
    // Made active first, so that the undo has to remove the active object and still leave the
    // selection empty.
    h.doc.objects.SetActiveObject(spot);
    h.history.Undo();
    EXPECT_EQ(std::vector<AnaObject*>{other}, h.doc.objects.GetObjects());
    EXPECT_TRUE(h.doc.objects.GetSelection().empty());
    EXPECT_FALSE(h.history.CanUndo());
    ASSERT_TRUE(h.history.CanRedo());

    // Emptied so that the first message checked below comes from the redo and not from the steps
    // before it.
    h.doc.messages.clear();
    h.history.Redo();
    ASSERT_EQ(2, h.doc.objects.GetCount());
    // Redo creates a new object, so it is looked up by type and index; the old spot pointer must
    // not be used after the undo.
    AnaObject* back = h.doc.objects.FindObjectByTypeIndex(type, 1);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(CPoint(5, 7), PositionOf(back));
    EXPECT_EQ(std::vector<AnaObject*>{back}, h.doc.objects.GetSelection());
    EXPECT_EQ(back, h.doc.objects.GetActiveObject());
    ASSERT_FALSE(h.doc.messages.empty());
    EXPECT_EQ(26, h.doc.messages[0].code);
    EXPECT_EQ(0, h.doc.messages[0].parameter) << "the last (only) object of the batch";
    EXPECT_EQ(back, h.doc.messages[0].data);
    EXPECT_GE(h.doc.wholeImageRefreshes, 1);
    EXPECT_TRUE(h.history.CanUndo());
    EXPECT_FALSE(h.history.CanRedo());
}

// The four spots start as 0 to 3. Deleting b and d leaves a at 0 and moves c from 2 to 1; undo
// must put b back at 1, push c up to 2 and return d to 3.
TEST(UndoHistory, UndoingADeletionRestoresTheIndexesAndRenumbersTheOthers)
{
    History h;
    AnaPointObj* a = h.doc.AddSpot(CPoint(1, 1));
    AnaPointObj* b = h.doc.AddSpot(CPoint(2, 2));
    AnaPointObj* c = h.doc.AddSpot(CPoint(3, 3));
    AnaPointObj* d = h.doc.AddSpot(CPoint(4, 4));
    // Recorded before the removal, while both spots still exist and hold their indexes 1 and 3.
    h.history.AddObjectsDeleted({b, d});
    h.doc.objects.RemoveObjects({b, d}, true);
    ASSERT_EQ(1, c->GetIndex()) << "the container renumbered the spot after the deleted one";

    h.doc.messages.clear();
    h.history.Undo();
    ASSERT_EQ(4, h.doc.objects.GetCount());
    EXPECT_EQ(0, a->GetIndex());
    EXPECT_EQ(2, c->GetIndex());
    const std::vector<AnaObject*> selection = h.doc.objects.GetSelection();
    ASSERT_EQ(2u, selection.size());
    EXPECT_EQ(CPoint(2, 2), PositionOf(selection[0]));
    EXPECT_EQ(1, selection[0]->GetIndex());
    EXPECT_EQ(CPoint(4, 4), PositionOf(selection[1]));
    EXPECT_EQ(3, selection[1]->GetIndex());
    // 26 for each re-created object: 1 while more follow, 0 for the last.
    std::vector<int> added;
    for (const auto& m : h.doc.messages)
        if (m.code == 26)
            added.push_back(m.parameter);
    EXPECT_EQ((std::vector<int>{1, 0}), added);

    h.history.Redo();
    // The spots that were never deleted stay the same objects throughout, so a and c can be
    // compared by address; only b and d were created anew.
    EXPECT_EQ((std::vector<AnaObject*>{a, c}), h.doc.objects.GetObjects());
    EXPECT_TRUE(h.doc.objects.GetSelection().empty());
}

// Covers the three ways an object change can end: dropped, ended with nothing pending, and
// committed. Only the last adds an undo step and empties the redo stack.
TEST(UndoHistory, AnObjectChangeIsRecordedOnlyWhenCommitted)
{
    History h;
    AnaPointObj* spot = h.doc.AddSpot(CPoint(1, 1));
    AnaPointObj* other = h.doc.AddSpot(CPoint(9, 9));

    // A recorded step, undone: one step on each stack.
    h.history.AddObjectsNew({other});
    h.history.Undo();
    ASSERT_EQ(0, h.history.GetUndoCount());
    ASSERT_EQ(1, h.history.GetRedoCount());

    // Without commit both stacks stay as they were; beginning kept the redo step.
    h.history.BeginObjectChange({spot});
    EXPECT_EQ(1, h.history.GetRedoCount());
    spot->SetPosition(CPoint(7, 8));
    // Dropping the change discards only the record; the spot is not moved back and stays at (7,
    // 8), which is the state the next change starts from.
    h.history.EndObjectChange(false);
    EXPECT_EQ(0, h.history.GetUndoCount());
    EXPECT_EQ(1, h.history.GetRedoCount());
    h.history.EndObjectChange(true);
    EXPECT_EQ(0, h.history.GetUndoCount()) << "nothing was pending any more";

    // Committed: the redo step goes, undo and redo swap the states and reselect the object.
    h.history.BeginObjectChange({spot});
    spot->SetPosition(CPoint(20, 21));
    spot->SetHidden(true);
    h.history.EndObjectChange(true);
    EXPECT_EQ(1, h.history.GetUndoCount());
    EXPECT_EQ(0, h.history.GetRedoCount());
    h.doc.messages.clear();
    h.history.Undo();
    EXPECT_EQ(CPoint(7, 8), spot->GetPosition());
    EXPECT_FALSE(spot->TestState(AnaObject::e_StateHidden)) << "a state its record leaves out is put back";
    EXPECT_EQ(std::vector<AnaObject*>{spot}, h.doc.objects.GetSelection());
    ASSERT_FALSE(h.doc.messages.empty());
    EXPECT_EQ(27, h.doc.messages.back().code);
    // The parameter of message 27 tells the kinds of step apart in these tests: 5 after an object
    // change, 2 after a filter step, 1 after the range of interest.
    EXPECT_EQ(5, h.doc.messages.back().parameter);
    h.history.Redo();
    EXPECT_EQ(CPoint(20, 21), spot->GetPosition());
    EXPECT_TRUE(spot->TestState(AnaObject::e_StateHidden));
}

TEST(UndoHistory, EveryNewRecordingAfterUndoEmptiesTheRedoStack)
{
    // One way of recording, with the number of redo steps expected to be left after it: 0 when the
    // stack must be emptied, 1 when it must be kept.
    struct Case
    {
        const char* name;
        std::function<void(History&, AnaObject*, AnaFilter*)> record;
        int redoLeft;
    };
    const Case cases[] = {
        {"new objects", [](History& h, AnaObject* spot, AnaFilter*) { h.history.AddObjectsNew({spot}); }, 0},
        {"deleted objects", [](History& h, AnaObject* spot, AnaFilter*) { h.history.AddObjectsDeleted({spot}); }, 0},
        {"a filter change begun and dropped",
         [](History& h, AnaObject*, AnaFilter* filter)
         {
             // Filter changes differ from object changes here: this pair leaves no redo step
             // although nothing is committed, while a dropped object change, the last case, keeps
             // it.
             h.history.BeginFilterChange(nullptr, filter);
             h.history.EndFilterChange(false);
         },
         0},
        {"a new filter", [](History& h, AnaObject*, AnaFilter* filter) { h.history.AddFilterNew(nullptr, filter); }, 0},
        {"hot and cold spots", [](History& h, AnaObject*, AnaFilter*) { h.history.AddExtremaChange({}); }, 0},
        {"visual layer", [](History& h, AnaObject*, AnaFilter*) { h.history.AddVisualLayerChange({}); }, 0},
        {"an object change only begun",
         [](History& h, AnaObject* spot, AnaFilter*) { h.history.BeginObjectChange({spot}); }, 1},
        {"a chain session only begun",
         [](History& h, AnaObject*, AnaFilter*) { h.history.BeginMultipleFilterChange(nullptr, h.doc.imageChain); }, 1},
        {"an object change dropped",
         [](History& h, AnaObject* spot, AnaFilter*)
         {
             h.history.BeginObjectChange({spot});
             h.history.EndObjectChange(false);
         },
         1},
    };
    for (const Case& c : cases)
    {
        // A fresh history for each case, so that no stack or pending change carries over.
        // Recording a settings step and undoing it gives the one redo step that the case then
        // empties or keeps.
        History h;
        AnaPointObj* spot = h.doc.AddSpot(CPoint(2, 3));
        CRefcountPtr<AnaFilter> filter(new AnaFilterAverage(2));
        h.doc.imageChain.Add(filter);
        h.history.AddExtremaChange({});
        h.history.Undo();
        ASSERT_EQ(1, h.history.GetRedoCount());
        c.record(h, spot, filter);
        EXPECT_EQ(c.redoLeft, h.history.GetRedoCount()) << c.name;
    }
}

// Hot and cold spots never enter the history, and a label is left out when its hot spot is in the
// same list. The test checks the filtering itself first, then its effect on a recorded deletion.
TEST(UndoHistory, HotAndColdSpotsAreLeftOutAndTheirLabelsWithThem)
{
    History h;
    AnaPointObj* manual = h.doc.AddSpot(CPoint(1, 1));
    // The explicit index is what makes this an extrema spot; the manual spot above is numbered
    // from 0.
    AnaPointObj* hot = h.doc.AddSpot(CPoint(5, 5), AnaPointObj::kFirstHotIndex);
    ASSERT_TRUE(IsExtremaSpot(hot));
    AnaObject* hotLabel = h.doc.AddLabel(hot);
    AnaObject* manualLabel = h.doc.AddLabel(manual);

    // A group holding the hot spot: only the manual spot and its label are recorded.
    EXPECT_EQ((std::vector<AnaObject*>{manual, manualLabel}), FilterUndoObjects({manual, hot, hotLabel, manualLabel}));
    // Without its spot in the list, the label of a hot spot is an ordinary object.
    EXPECT_EQ(std::vector<AnaObject*>{hotLabel}, FilterUndoObjects({hotLabel}));

    h.history.AddObjectsDeleted({hot, hotLabel});
    EXPECT_EQ(0, h.history.GetUndoCount()) << "nothing left to record";
    h.history.AddObjectsDeleted({manual, hot, hotLabel, manualLabel});
    ASSERT_EQ(1, h.history.GetUndoCount());
    // All four objects go, but the step holds only the manual spot and its label, so undo brings
    // back two.
    h.doc.objects.RemoveObjects({manual, hot, hotLabel, manualLabel}, true);
    h.history.Undo();
    ASSERT_EQ(2, h.doc.objects.GetCount());
    for (AnaObject* object : h.doc.objects.GetObjects())
        EXPECT_FALSE(IsExtremaSpot(object));
    AnaObject* spot = h.doc.objects.FindObjectByTypeIndex(e_Point, 0);
    ASSERT_NE(nullptr, spot);
    EXPECT_NE(nullptr, h.doc.objects.FindLabel(spot)) << "the label came back with its spot";
}

// Runs the same steps on the image's chain and on a spot's own chain, since a step must find the
// right chain again from its target alone, null meaning the image.
TEST(UndoHistory, AFilterUndoneAndRedoneReturnsToItsPlaceWithItsParameters)
{
    for (const bool onSpot : {false, true})
    {
        History h;
        AnaPointObj* spot = h.doc.AddSpot(CPoint(3, 3));
        AnaFilterList& chain = onSpot ? *spot->GetFilterList() : h.doc.imageChain;
        AnaObject* target = onSpot ? spot : nullptr;
        chain.Add(CRefcountPtr<AnaFilter>(new AnaFilterAverage(1)));
        chain.Add(CRefcountPtr<AnaFilter>(new AnaFilterAverage(1)));
        auto* added = new AnaFilterAverage(2);
        // Placed between two filters of rate 1, giving the rates 1, 2, 1, so a filter put back at
        // the wrong end would show.
        chain.Insert(added, 1);
        ASSERT_EQ(1, chain.IndexOf(added));
        h.history.AddFilterNew(target, added);
        added->SetRate(3); // changed without a step: undo keeps what it had then

        h.doc.messages.clear();
        h.history.Undo();
        ASSERT_EQ(2, chain.GetCount()) << onSpot;
        EXPECT_EQ(-1, chain.IndexOf(added));
        ASSERT_EQ(1u, h.doc.messages.size());
        EXPECT_EQ(27, h.doc.messages[0].code);
        EXPECT_EQ(2, h.doc.messages[0].parameter);
        EXPECT_EQ(static_cast<void*>(target), h.doc.messages[0].data);

        h.history.Redo();
        ASSERT_EQ(3, chain.GetCount());
        // Fetched from the chain again, because the earlier pointer need not be the filter that
        // redo put back.
        auto* back = dynamic_cast<AnaFilterAverage*>(chain.GetAt(1));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(3, back->GetRate()) << onSpot;

        // A parameter change, then the removal; undone in turn.
        h.history.BeginFilterChange(target, back);
        back->SetRate(5);
        h.history.EndFilterChange(true);
        // Recorded while the filter is still at place 1; the removal follows. The stack now holds
        // the addition, the change from 3 to 5 and the deletion, and the calls below walk back
        // over the last two and forward again.
        h.history.AddFilterDeleted(target, back);
        chain.RemoveAt(1);
        h.history.Undo();
        ASSERT_EQ(3, chain.GetCount());
        back = dynamic_cast<AnaFilterAverage*>(chain.GetAt(1));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(5, back->GetRate());
        h.history.Undo();
        // The same pointer shows the older rate, so undoing a parameter change must alter the
        // filter in place and not replace it.
        EXPECT_EQ(3, back->GetRate());
        h.history.Redo();
        EXPECT_EQ(5, back->GetRate());
        h.history.Redo();
        EXPECT_EQ(2, chain.GetCount());
    }
}

// A filter step finds its filter by the object and the place in the chain. Here first the filter
// and then the whole object are taken away, and the replays must neither bring them back nor fail.
TEST(UndoHistory, FilterStepsWhoseChainOrPlaceIsGoneDoNothing)
{
    History h;
    AnaPointObj* spot = h.doc.AddSpot(CPoint(3, 3));
    auto* filter = new AnaFilterAverage(2);
    spot->GetFilterList()->Add(filter);
    h.history.BeginFilterChange(spot, filter);
    filter->SetRate(4);
    h.history.EndFilterChange(true);
    spot->GetFilterList()->RemoveAll();
    h.history.Undo(); // no filter at the place: nothing
    EXPECT_TRUE(spot->GetFilterList()->IsEmpty());
    h.doc.objects.RemoveObjects({spot}, true);
    h.history.Redo(); // no object of that id: nothing
    h.history.Undo();
    EXPECT_EQ(0, h.doc.objects.GetCount());
    // No filter change may be announced when nothing was changed: message 27 must not be the last
    // one sent.
    EXPECT_TRUE(h.doc.messages.empty() || h.doc.messages.back().code != 27);
}

// Edits between the begin and end calls are not recorded one by one: clearing the chain and adding
// two filters gives a single step, which swaps the whole list from rate 1 to rates 2 and 3 and
// back.
TEST(UndoHistory, AFilterListSessionIsOneStep)
{
    History h;
    h.doc.imageChain.Add(CRefcountPtr<AnaFilter>(new AnaFilterAverage(1)));
    h.history.BeginMultipleFilterChange(nullptr, h.doc.imageChain);
    h.doc.imageChain.RemoveAll();
    h.doc.imageChain.Add(CRefcountPtr<AnaFilter>(new AnaFilterAverage(2)));
    h.doc.imageChain.Add(CRefcountPtr<AnaFilter>(new AnaFilterAverage(3)));
    h.history.EndMultipleFilterChange(h.doc.imageChain);
    ASSERT_EQ(1, h.history.GetUndoCount());
    h.history.EndMultipleFilterChange(h.doc.imageChain);
    EXPECT_EQ(1, h.history.GetUndoCount()) << "nothing was pending any more";

    h.history.Undo();
    ASSERT_EQ(1, h.doc.imageChain.GetCount());
    EXPECT_EQ(1, static_cast<AnaFilterAverage*>(h.doc.imageChain.GetAt(0))->GetRate());
    EXPECT_EQ(27, h.doc.messages.back().code);
    EXPECT_EQ(2, h.doc.messages.back().parameter);
    h.history.Redo();
    ASSERT_EQ(2, h.doc.imageChain.GetCount());
    EXPECT_EQ(3, static_cast<AnaFilterAverage*>(h.doc.imageChain.GetAt(1))->GetRate());

    // Cancelled, a session leaves nothing.
    h.history.BeginMultipleFilterChange(nullptr, h.doc.imageChain);
    h.history.CancelMultipleFilterChange();
    h.history.EndMultipleFilterChange(h.doc.imageChain);
    // Still the one step that was redone above; the cancelled session added none, even though its
    // end call was made.
    EXPECT_EQ(1, h.history.GetUndoCount());
}

// These steps are recorded after the edit, so the caller passes in the old state. Steps of
// different kinds share one stack and come back in reverse order: undo gives 3 spots, then offset
// 4; redo gives offset 9, then 2 spots.
TEST(UndoHistory, SettingsStepsPutTheirStatesBack)
{
    History h;
    // Visual layer and hot and cold spots: the given state before, the document's after.
    CKaloVisualLayerInfo before;
    before.m_extraOffsetX = 4;
    h.doc.layer.m_extraOffsetX = 9;
    h.history.AddVisualLayerChange(before);
    ExtremaParameters previous;
    previous.common.seekHot = 1;
    previous.common.spotsNumber = 3;
    h.doc.extrema.common.seekHot = 1;
    h.doc.extrema.common.spotsNumber = 2;
    h.history.AddExtremaChange(previous);
    h.history.Undo();
    EXPECT_EQ(3, h.doc.extrema.common.spotsNumber);
    h.history.Undo();
    EXPECT_EQ(4, h.doc.layer.m_extraOffsetX);
    h.history.Redo();
    EXPECT_EQ(9, h.doc.layer.m_extraOffsetX);
    h.history.Redo();
    EXPECT_EQ(2, h.doc.extrema.common.spotsNumber);
}

// Begin returns an action that the caller hands back at the end, together with the choice to keep
// it. The kept step covers the move from limits 1 with low 20 to limits 2 with high 45.
TEST(UndoHistory, TheRangeOfInterestIsOneStepWhenCommitted)
{
    History h;
    h.doc.SetRangeOfInterest(1, 20, -1);
    UndoAction* dropped = h.history.BeginPixelMaskChange(nullptr);
    ASSERT_NE(nullptr, dropped);
    h.history.EndPixelMaskChange(dropped, false);
    EXPECT_EQ(0, h.history.GetUndoCount());

    UndoAction* change = h.history.BeginPixelMaskChange(nullptr);
    EXPECT_EQ(0, h.history.GetUndoCount()) << "not recorded before it ends";
    h.doc.SetRangeOfInterest(2, 0, 45);
    h.history.EndPixelMaskChange(change, true);
    ASSERT_EQ(1, h.history.GetUndoCount());
    // An action handed back twice, or one the history never made, is left alone.
    h.history.EndPixelMaskChange(change, true);
    h.history.EndPixelMaskChange(dropped, true);
    EXPECT_EQ(1, h.history.GetUndoCount());

    h.history.Undo();
    EXPECT_EQ(1, h.doc.limits);
    EXPECT_EQ(20, h.doc.low);
    EXPECT_EQ(1, h.doc.viewInvalidated);
    EXPECT_EQ(27, h.doc.messages.back().code);
    EXPECT_EQ(1, h.doc.messages.back().parameter);
    // No object goes with this message, since the range belongs to the image.
    EXPECT_EQ(nullptr, h.doc.messages.back().data);
    h.history.Redo();
    EXPECT_EQ(2, h.doc.limits);
    EXPECT_EQ(45, h.doc.high);

    // An area's mask is an object change of that area.
    AnaPointObj* spot = h.doc.AddSpot(CPoint(1, 1));
    UndoAction* areaChange = h.history.BeginPixelMaskChange(spot);
    ASSERT_NE(nullptr, areaChange);
    spot->SetPosition(CPoint(6, 6));
    h.history.EndPixelMaskChange(areaChange, true);
    // The redone range step and the new object change; both kinds share the same stack.
    ASSERT_EQ(2, h.history.GetUndoCount());
    h.history.Undo();
    EXPECT_EQ(CPoint(1, 1), spot->GetPosition());
}

// Clear empties the two stacks but not the changes that are begun and not yet ended. The later end
// call therefore still makes a step, which names its object in a way that survives the object's
// removal.
TEST(UndoHistory, ClearKeepsPendingChangesAndReplaysOfVanishedObjectsDoNothing)
{
    History h;
    AnaPointObj* spot = h.doc.AddSpot(CPoint(2, 2));
    h.history.AddObjectsNew({spot});
    h.history.BeginObjectChange({spot});
    h.history.Clear();
    EXPECT_FALSE(h.history.CanUndo());
    spot->SetPosition(CPoint(8, 8));
    h.history.EndObjectChange(true);
    ASSERT_EQ(1, h.history.GetUndoCount()) << "the pending change survived Clear";

    // The object goes behind the history's back: undo and redo find nothing and change nothing.
    h.doc.objects.RemoveObjects({spot}, true);
    h.history.Undo();
    h.history.Redo();
    EXPECT_EQ(0, h.doc.objects.GetCount());

    // Undo and redo on empty stacks are harmless.
    h.history.Clear();
    h.history.Undo();
    h.history.Redo();
    EXPECT_FALSE(h.history.CanUndo());
    EXPECT_FALSE(h.history.CanRedo());
    // A history destroyed with pending changes frees them.
    h.history.BeginObjectChange({});
    h.history.BeginFilterChange(nullptr, nullptr);
    h.history.BeginMultipleFilterChange(nullptr, h.doc.imageChain);
    h.history.BeginPixelMaskChange(nullptr);
}
