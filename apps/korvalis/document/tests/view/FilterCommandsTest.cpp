// The document's filter commands on a thermogram shown in its view: constant averaging (one undo
// step each, its menu state), the filters dialog for objects of any kind, the subtraction of the
// image and of the automation routines, and the document's correction lent to another thermogram.
#include "korvalis/document/FilterCommands.h"
#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WndCore.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/DialogFilterList.h"
#include "korvalis/document/ThermoCommandTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "korvalis/document/tests/view/ViewMainFrame.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace quarnet;
using quarnet::testing::GradientImage;

namespace
{

class FilterCommandsTestApp : public KorvalisApp
{
};

class PlainObject : public AnaObject
{
public:
    using AnaObject::AnaObject;
};

// Records which object each filter change was reported for. A null entry stands for the image
// itself, as the subtraction test expects.
class MessageLog : public AppMessageSubscriber
{
public:
    MessageLog() : AppMessageSubscriber(2) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages with another param are ignored, so the number of entries can be compared with
        // the number of filter commands run.
        if (m.code == AppMsg::ObjectChanged && m.param == 2)
            targets.push_back(m.data);
    }
    std::vector<void*> targets;
};

// Stands in for a menu item and keeps what the update handler sets. The -1 start values tell a
// state that was never set from one set to 0.
struct StateProbe : CCmdUI
{
    explicit StateProbe(UINT id) { m_nID = id; }
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
    int enabled = -1;
    int checked = -1;
};

// The object classes outlive the window, which deletes its objects when it closes.
struct PlainObjectClasses
{
    std::map<int, std::unique_ptr<AnaObjectClassInfoImpl<PlainObject>>> infos;
};

// The order of the bases matters: they are built left to right and destroyed in reverse, so the
// frame closes and deletes its objects while their class infos and the application still exist.
// The log is a member, so it is ready before the constructor body shows the image.
struct Fixture : test::ViewTestApp<FilterCommandsTestApp>, PlainObjectClasses, test::ViewMainFrame
{
    MessageLog log;

    Fixture() : test::ViewMainFrame(app, {true, false})
    {
        // The document is null when the frame could not be made; the tests assert it before they
        // use the fixture.
        if (doc)
        {
            doc->ShowLiveImage(GradientImage::Make(32, 24), 1);
            afx::PumpPending();
            // Tests that read the modified flag start from a clear one, whatever showing the image
            // did to it.
            doc->SetModifiedFlag(FALSE);
        }
    }
    // A new active object of the type, placed over a few pixels.
    AnaObject* Add(int type)
    {
        // The lookup inserts an empty pointer for a new type, which is filled once. A second
        // object of the type, such as the locked area in the cases below, reuses the same class
        // info.
        auto& info = infos[type];
        if (!info)
            info = std::make_unique<AnaObjectClassInfoImpl<PlainObject>>("filter_commands_test", type, nullptr);
        AnaObject* object = info->Create(doc->GetAnaObjectOwner(), -1);
        object->SetRect(CRect(4, 4, 8, 8));
        doc->GetAnalysisObjects()->AddObject(object);
        // The active object decides whose filters a command changes: with none it is the image's
        // chain, with a spot the spot's own.
        doc->GetAnalysisObjects()->SetActiveObject(object);
        return object;
    }
    // Commands and state queries both go through the view's message routing instead of calling the
    // filter functions directly, so a command missing from that route would fail the tests too.
    void Command(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    StateProbe State(UINT id)
    {
        StateProbe probe(id);
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe;
    }
};

// The rate of the chain's constant averaging and how many it holds.
std::pair<int, int> ConstAveraging(const AnaFilterList& chain)
{
    int count = 0, rate = 0;
    for (const auto& filter : chain.GetFilters())
        if (filter->GetTypeId() == CFilterAverageConst::kTypeId)
        {
            // With several such filters the rate is that of the last, so the count has to be
            // checked with it; {0, 0} means there is none.
            ++count;
            rate = dynamic_cast<const AnaFilterAverage&>(*filter).GetRate();
        }
    return {count, rate};
}
} // namespace

TEST(FilterCommands, AveragingCommandsAddChangeAndRemoveOneStepEach)
{
    Fixture f;
    ASSERT_NE(f.doc, nullptr);
    AnaFilterList& chain = *f.doc->GetFilterList();
    UndoHistory& undo = *f.doc->GetUndoHistory();

    struct Step
    {
        UINT command;
        std::pair<int, int> expected; // {filters, rate}
    };
    const Step steps[] = {
        {ID_THERMO_AVERAGING_1, {1, 1}}, // 1x1 without one adds one that changes nothing
        {ID_THERMO_AVERAGING_1, {0, 0}}, // and again removes it
        {ID_THERMO_AVERAGING_5, {1, 5}}, {ID_THERMO_AVERAGING_5, {1, 5}}, // twice keeps one
        {ID_THERMO_AVERAGING_3, {1, 3}},
    };
    int n = 0;
    for (const Step& step : steps)
    {
        // Cleared before each command, so that every step has to mark the document as modified by
        // itself.
        f.doc->SetModifiedFlag(FALSE);
        f.Command(step.command);
        ++n;
        EXPECT_EQ(step.expected, ConstAveraging(chain)) << n;
        // One undo step and one message for each command, also for the repeated 5x5 that leaves
        // the chain at {1, 5}: after four commands both counts are 4.
        EXPECT_EQ(n, undo.GetUndoCount()) << n;
        EXPECT_EQ(static_cast<size_t>(n), f.log.targets.size()) << n;
        EXPECT_TRUE(f.doc->IsModified()) << n;
        const StateProbe state = f.State(step.command);
        EXPECT_EQ(1, state.enabled);
        // This holds after the second step too, where the chain is empty: no averaging is shown as
        // 1x1.
        EXPECT_EQ(1, state.checked) << "the chosen size is checked";
    }
    EXPECT_EQ(0, f.State(ID_THERMO_AVERAGING_5).checked);
    // The steps come back one by one: the rate change, the repeated 5x5, the addition, the removal.
    undo.Undo();
    // From {1, 3} the first undo gives back rate 5. The next two take back the repeated 5x5 and
    // its addition, which leaves the chain empty, and the fourth restores the 1x1 filter that the
    // second command removed.
    EXPECT_EQ((std::pair<int, int>{1, 5}), ConstAveraging(chain));
    undo.Undo();
    undo.Undo();
    EXPECT_EQ((std::pair<int, int>{0, 0}), ConstAveraging(chain));
    undo.Undo();
    EXPECT_EQ((std::pair<int, int>{1, 1}), ConstAveraging(chain));

    // An active spot gets its own; the image's chain stays as it was.
    AnaObject* spot = f.Add(e_Point);
    // The image's chain holds {1, 1} at this point, so a command that reached the wrong chain
    // would show up in either of the two checks.
    f.Command(ID_THERMO_AVERAGING_3);
    EXPECT_EQ((std::pair<int, int>{1, 3}), ConstAveraging(*spot->GetFilterList()));
    EXPECT_EQ((std::pair<int, int>{1, 1}), ConstAveraging(chain));
    EXPECT_EQ(spot, f.log.targets.back());
}

TEST(FilterCommands, AveragingIsOfferedForTheImageAndUnlockedSpotsLinesAndAreas)
{
    Fixture f;
    ASSERT_NE(f.doc, nullptr);
    EXPECT_EQ(1, f.State(ID_THERMO_AVERAGING_3).enabled) << "the image";
    EXPECT_EQ(1, f.State(ID_THERMO_AVERAGING_1).checked) << "no constant averaging reads as 1x1";

    struct Case
    {
        int type;
        bool locked;
        int enabled;
    };
    // All the objects are of the same plain class, so only the type id and the lock can make the
    // difference in the expected state.
    const Case cases[] = {
        {e_Point, false, 1},   {e_ProfLine, false, 1}, {e_HistRect, false, 1},
        {e_HistRect, true, 0}, {e_Ruler, false, 0},    {e_Label, false, 0},
    };
    for (const Case& c : cases)
    {
        // Each new object becomes the active one, so the state asked for is that of this case and
        // not of the one before.
        AnaObject* object = f.Add(c.type);
        object->SetLocked(c.locked);
        EXPECT_EQ(c.enabled, f.State(ID_THERMO_AVERAGING_3).enabled) << c.type << (c.locked ? " locked" : "");
    }
}

TEST(FilterCommands, TheFiltersDialogOpensForARulerOrALabelToo)
{
    Fixture f;
    ASSERT_NE(f.doc, nullptr);
    for (int type : {e_Ruler, e_Label})
    {
        AnaObject* object = f.Add(type);
        // The answer has to be scripted before the modal dialog opens. A new script for each
        // object keeps the request count at one.
        test::ModalScript script;
        script.Dialog(IDCANCEL);
        EXPECT_EQ(IDCANCEL, RunFilterListDialog(f.doc, object, f.view));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CDialogFilterList::IDD, script.Requests()[0].templateId);
        // The dialog's title carries the object's caption, which shows that it was opened for this
        // object.
        EXPECT_EQ(GetObjectCaption(object, true), script.Requests()[0].text);
    }
    // The command opens it for the image.
    f.doc->GetAnalysisObjects()->SetActiveObject(nullptr);
    // With no active object the command falls back to the image.
    test::ModalScript script;
    script.Dialog(IDCANCEL);
    f.Command(ID_THERMO_FILTERS);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CDialogFilterList::IDD, script.Requests()[0].templateId);
}

TEST(FilterCommands, TheAutomationsSubtractionIsAddedOnceWithoutUndo)
{
    Fixture f;
    ASSERT_NE(f.doc, nullptr);
    AddSubtractionFilter(f.doc);
    // The second call must find the filter already in the chain. It still sends its message, so
    // the log ends with two null targets for one filter.
    AddSubtractionFilter(f.doc);
    int count = 0;
    for (const auto& filter : f.doc->GetFilterList()->GetFilters())
        count += filter->GetTypeId() == 10;
    EXPECT_EQ(1, count);
    EXPECT_EQ(0, f.doc->GetUndoHistory()->GetUndoCount());
    EXPECT_FALSE(f.doc->IsModified());
    EXPECT_EQ((std::vector<void*>{nullptr, nullptr}), f.log.targets);
}

TEST(FilterCommands, TheDocumentsCorrectionIsLentToAnotherThermogram)
{
    Fixture f;
    ASSERT_NE(f.doc, nullptr);
    // The emissivity of 0.9 is the value to watch: it stays 0.9 under an empty set, reads 0.5
    // while the correction is lent, and is 0.9 again afterwards.
    CRefcountPtr<CThermo> other = CThermo::Create();
    other->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
    other->m_emissivity = 0.9;

    // Without a correction in the image chain: an empty set, the thermogram keeps its values.
    AnaFilterList& chain = *f.doc->GetFilterList();
    // The chain is emptied so that the first call finds no correction, whatever showing the image
    // put there.
    chain.RemoveAll();
    std::unique_ptr<ThermoCorrectionScope> scope;
    // The scope is handed back through the first argument. It is set even when there is nothing to
    // correct, so a caller need not treat that case apart.
    GetDocumentCorrectionParameters(scope, other, f.doc);
    ASSERT_TRUE(scope);
    EXPECT_EQ(0.9, other->m_emissivity);
    GetDocumentCorrectionParameters(scope, other, nullptr);
    EXPECT_TRUE(scope) << "no document: the empty set";

    CCorrectParameterSet set(other, CString());
    // The set starts from the other thermogram's own parameters and differs in the emissivity
    // alone; the filter then carries it into the document's chain.
    ASSERT_TRUE(set.SetEmissivity(0.5, other, nullptr));
    CRefcountPtr<AnaFilterEmissivity> correction = AnaFilterEmissivity::ClassInfo::Instance().CreateFor(other);
    correction->SetCorrectParameters(other, set);
    chain.Add(correction);
    GetDocumentCorrectionParameters(scope, other, f.doc);
    EXPECT_EQ(0.5, other->m_emissivity) << "while the scope is open";
    // Destroying the scope is what puts the values back, so it must not outlive the work that
    // needs the lent correction.
    scope.reset();
    EXPECT_EQ(0.9, other->m_emissivity) << "and back when it closes";
}
