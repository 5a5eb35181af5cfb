// The image-subtraction routine: its description and record, its execution on the triggering
// frame (the fitter made once, the probed copy and the displayed document given one subtraction
// filter, the work done once per frame) and its panel list (template 418).
#include "RoutineTestFrames.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WindowLayer.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineDialog.h"
#include "feedcore/ActionRoutineSet.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/ActionRoutineImageSubtraction.h"
#include "korvalis/automation/ActionRoutineSnapshot.h"
#include "korvalis/automation/ImageSubtractionActionDialog.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SubtractionOverrideFitter.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterSubtraction.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// Exercises the same routine at growing distance from its bare object: its text and record, an exe
// run by hand on a session, its list panel in a window, a running monitor and controller, and the
// routine editor. Panels are zero-based here and -1 means the whole image, while the shown text
// counts from one. What one triggering leaves for the next lives in the session's user data, not
// in the routine or exe, so the tests make new routines freely on one session. The running test
// also works on process-wide singletons, so its cleanup order matters.
CRefcountPtr<ActionRoutineImageSubtraction> SubtractionRoutine(int64_t panel)
{
    CRefcountPtr<ActionRoutineImageSubtraction> routine(new ActionRoutineImageSubtraction);
    routine->SetPanel(panel);
    return routine;
}

// Counts instead of merely finding, so that a filter added twice shows up as 2. A null list counts
// as 0, because the loop condition tests the pointer before using it.
int CountSubtractionFilters(AnaFilterList* list)
{
    int count = 0;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (list->GetAt(i)->GetTypeId() == AnaFilterSubtraction::kTypeId)
            ++count;
    return count;
}

// Adds no behaviour to the supply; the tests call the exe or fire the supply's events themselves.
class SubtractionTestSupply : public RealtimeSupply
{
public:
    SubtractionTestSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
};

// Ties a document, a supply and a session together without monitor or controller, so each test
// decides which phase runs on which frame.
class SubtractionRoutineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture never deletes the supply: it hands it to the document and keeps only a bare
        // pointer for passing to the exe and firing events.
        supply = new SubtractionTestSupply;
        document.SetRealtimeSupply(supply);
        // The session works on a copy of the document's probed data. Filters are therefore counted
        // separately in the session's list and in the document's.
        session->SetProbedData(CRefcountPtr<ThermoDocProbedData>(new ThermoDocProbedDataCopy(&document)));
    }
    void TearDown() override
    {
        // The session goes first, while the supply is still attached, because its user data holds
        // the fitter that reacts to the supply's events.
        session->Clear();
        document.SetRealtimeSupply(nullptr);
    }
    // Makes a new routine and exe per call on the shared session, as a fresh triggering would.
    // EXPECT_TRUE does not stop the test, so a failed creation can still return a null exe.
    CRefcountPtr<KorvalisActionRoutineExe> Triggered(int64_t panel)
    {
        CRefcountPtr<KorvalisActionRoutineExe> exe;
        EXPECT_TRUE(SubtractionRoutine(panel)->CreateExe(*session, exe));
        return exe;
    }
    // Gives null both when nothing is stored under the name and when the entry has another type,
    // so null before the first triggering is an expected answer.
    SubtractionOverrideFitter* Fitter() const
    {
        return dynamic_cast<SubtractionOverrideFitter*>(
            session->GetRoutineUserData().GetData(SubtractionOverrideFitter::kUserDataName));
    }

    ThermoDoc document;
    RealtimeSupply* supply = nullptr;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
};
} // namespace

TEST(ImageSubtractionRoutine, DescriptionNamesThePanelAndTheRecordKeepsIt)
{
    EXPECT_EQ(CString("Subtract current frame: Whole image"), SubtractionRoutine(-1)->GetDescription());
    EXPECT_EQ(CString("Subtract current frame: Panel 1"), SubtractionRoutine(0)->GetDescription());
    EXPECT_EQ(CString("image_subtraction"), SubtractionRoutine(-1)->GetTypeName());
    EXPECT_EQ(CString("Image Subtraction"), SubtractionRoutine(-1)->GetDisplayName());

    // Written after the common keys; a record without the key reads as the whole image.
    COStreamText out;
    out.BeginRecordOut("routine");
    SubtractionRoutine(2)->SaveNoTag(&out);
    const CString text = out.GetString();
    EXPECT_NE(-1, text.Find("image_panel"));
    // The first record is the one just saved, so 2 must survive the round trip. The third has an
    // extra key after the panel, which must not disturb reading the 5.
    for (const auto& [record, expected] : std::vector<std::pair<CString, int64_t>>{
             {text, 2}, {"routine { trigger string {Hot} }", -1}, {"routine { image_panel int {5} other int {1} }", 5}})
    {
        CIStreamText in;
        in.OpenFromString(record, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name)) << record.GetString();
        // Starts from 7, a panel none of the records holds. Load must overwrite it even when the
        // key is missing: the second record has to give -1, not leave 7.
        CRefcountPtr<ActionRoutineImageSubtraction> read = SubtractionRoutine(7);
        read->Load(&in);
        EXPECT_EQ(expected, read->GetPanel()) << record.GetString();
    }

    // The program's factory makes the type.
    CRefcountPtr<ActionRoutine> made;
    ASSERT_TRUE(KorvalisActionRoutineFactory().Create("image_subtraction", made));
    // The static_cast gets the bare pointer out of the smart pointer, since dynamic_cast works
    // only on the former.
    EXPECT_TRUE(dynamic_cast<ActionRoutineImageSubtraction*>(static_cast<ActionRoutine*>(made)));
}

TEST_F(SubtractionRoutineFixture, TheTriggeringFrameBecomesTheSubtrahendOfItselfAndOfLaterFrames)
{
    CRefcountPtr<KorvalisActionRoutineExe> exe = Triggered(-1);
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->Requires(KorvalisActionRoutineExe::kRequiresComplete));
    EXPECT_FALSE(exe->Requires(KorvalisActionRoutineExe::kRequiresDisplay));
    // Creating the exe must leave the session untouched; the fitter appears only once a frame is
    // processed.
    EXPECT_EQ(nullptr, Fitter());

    // Keeps the old probed data alive for comparison. Finding no filter in it while the session's
    // current data has one shows that the session was given a new object and the old one was not
    // changed.
    const CRefcountPtr<ThermoDocProbedData> before = session->GetProbedDataRef();
    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 3000, 1.0);
    exe->ProcessFrame(1, supply, frame);
    SubtractionOverrideFitter* fitter = Fitter();
    ASSERT_NE(nullptr, fitter) << "the first triggering makes the fitter";
    ASSERT_NE(nullptr, FindAutomationExtra(frame));
    EXPECT_TRUE(FindAutomationExtra(frame)->subtrahends.Get(-1)) << "the triggering frame carries it";
    EXPECT_FALSE(before->GetFilterList()->FindByType(AnaFilterSubtraction::kTypeId));
    EXPECT_EQ(1, CountSubtractionFilters(session->GetProbedDataRef()->GetFilterList()));

    // The later phases of the same frame do nothing again.
    session->SetProbedData(CRefcountPtr<ThermoDocProbedData>(new ThermoDocProbedDataCopy(&document)));
    // The session has just received a fresh copy without the filter. Had phase 2 repeated the work
    // for this frame, the count would be 1 instead of 0.
    exe->ProcessFrame(2, supply, frame);
    EXPECT_EQ(0, CountSubtractionFilters(session->GetProbedDataRef()->GetFilterList()));

    // A second triggering with panel 2 reuses the fitter, adds the panel and keeps the whole image.
    Triggered(2)->ProcessFrame(1, supply, test::RoutineCompositeFrame(3, 2.0));
    // The same pointer matters because a second fitter would start without the whole image stored
    // by the first triggering, which the check of the common part below relies on.
    EXPECT_EQ(fitter, Fitter());
    const SubtrahendOverride stored = fitter->GetOverride();
    EXPECT_TRUE(stored.common);
    // Panel 2 is the third image, so the list must reach index 2 and has three entries.
    ASSERT_EQ(3u, stored.images.size());
    EXPECT_TRUE(stored.images[2]);

    // A panel past the images stamps nothing new on its frame beyond what is stored.
    CRefcountPtr<CThermo> plain = test::RoutineFrame(4, 3, 3000, 3.0);
    Triggered(5)->ProcessFrame(1, supply, plain);
    // Storing panel 5 would need six entries; the plain frame has no such panel, so the list stays
    // at three.
    EXPECT_EQ(3u, fitter->GetOverride().images.size());

    // The next frames carry the override from phase 0.
    CRefcountPtr<CThermo> next = test::RoutineFrame(4, 3, 3000, 4.0);
    FrameAcquisitionInfo info;
    info.phase = 0;
    info.frame = next;
    // No exe runs on this frame, so the subtrahend found on it can only have come through a
    // listener on the supply. Panel 2 is the one stored by the second triggering.
    supply->Fire(&RealtimeSupplyEventSink::OnFrameAcquisition, static_cast<RealtimeSupply*>(supply), std::cref(info));
    ASSERT_NE(nullptr, FindAutomationExtra(next));
    EXPECT_TRUE(FindAutomationExtra(next)->subtrahends.Get(2));

    // Completion gives the displayed document one subtraction filter, however often it runs.
    exe->Complete(supply, &document, frame);
    exe->Complete(supply, &document, frame);
    EXPECT_EQ(1, CountSubtractionFilters(document.GetFilterList()));
}

// Panel 1 is the second panel, which a plain frame lacks. The fitter is still made but stays
// empty, and the frame may have either no extra or one without subtrahends.
TEST_F(SubtractionRoutineFixture, APanelBeyondTheImagesStampsNothingUntilAnImageIsStored)
{
    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 3000, 1.0);
    Triggered(1)->ProcessFrame(1, supply, frame);
    ASSERT_NE(nullptr, Fitter());
    EXPECT_TRUE(Fitter()->IsEmpty());
    const KaloAutomationExtra* extra = FindAutomationExtra(frame);
    EXPECT_TRUE(!extra || extra->subtrahends.IsEmpty());
}

// Hosts the routine's panel in a plain popup. The tests pass the panel no document; its list
// follows the frame last shown in the fixture's document.
class SubtractionPanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 90), nullptr, 0);
        parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The panel goes before its parent, because destroying a parent window destroys its
        // children too. The pointer is null when no panel was made.
        if (panel)
        {
            panel->DestroyWindow();
            delete panel;
        }
        parent.DestroyWindow();
    }
    // The texts of the list, the selected item (-1 none) and the routine's panel after the panel
    // is made.
    std::vector<std::string> Items(int64_t routinePanel, int* selected = nullptr)
    {
        routine = SubtractionRoutine(routinePanel);
        panel = static_cast<ImageSubtractionActionDialog*>(routine->CreateDialog(&parent, ActionConstIO{}));
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is noted
        // here and the null panel is handled by the early return.
        EXPECT_TRUE(panel);
        if (!panel)
            return {};
        panel->ShowWindow(SW_SHOW);
        auto* list = static_cast<CComboBox*>(panel->GetDlgItem(ImageSubtractionActionDialog::kPanelList));
        std::vector<std::string> texts;
        for (int i = 0; i < list->GetCount(); ++i)
        {
            CString text;
            list->GetLBText(i, text);
            texts.push_back(text.GetString());
        }
        if (selected)
            *selected = list->GetCurSel();
        return texts;
    }

    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the window and the document and outlives both.
    CWinApp app{"Korvalis"};
    CWnd parent;
    ThermoDoc document;
    CRefcountPtr<ActionRoutineImageSubtraction> routine;
    ImageSubtractionActionDialog* panel = nullptr;
};

TEST_F(SubtractionPanelFixture, APlainDocumentOffersOnlyTheWholeImage)
{
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineFrame(4, 3, 3000)));
    // GetCurSel gives -1 or an index, so -2 left in place would show that Items returned early.
    int selected = -2;
    EXPECT_EQ(std::vector<std::string>{"Whole image"}, Items(-1, &selected));
    EXPECT_EQ(0, selected);
}

TEST_F(SubtractionPanelFixture, ACompositeOffersItsPanelsAndKeepsAPanelItDoesNotHave)
{
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineCompositeFrame(3)));
    int selected = -2;
    const std::vector<std::string> items = Items(1, &selected);
    // The whole image takes row 0, so panel p sits in row p + 1: three panels make four rows, and
    // the routine's panel 1 is selected as row 2.
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ("Whole image", items[0]);
    // rfind from position 0 compares only the beginning, so the item may go on after the panel's
    // number.
    EXPECT_EQ(0u, items[1].rfind("Panel 1", 0));
    EXPECT_EQ(0u, items[3].rfind("Panel 3", 0));
    EXPECT_EQ(2, selected);
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-routine-image-subtraction.png"));

    // Choosing an item stores its panel in the routine.
    auto* list = static_cast<CComboBox*>(panel->GetDlgItem(ImageSubtractionActionDialog::kPanelList));
    // SetCurSel sends no notification to the parent, so the selection change is sent by hand
    // below; without it the routine would keep panel 1.
    list->SetCurSel(0);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(ImageSubtractionActionDialog::kPanelList, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    EXPECT_EQ(-1, routine->GetPanel());
    // Items overwrites the panel pointer, so the first panel must be destroyed and deleted before
    // the next call.
    panel->DestroyWindow();
    delete panel;
    panel = nullptr;

    // A stored panel the document does not show is listed after them, and nothing is selected.
    const std::vector<std::string> more = Items(6, &selected);
    // The composite is still shown: the whole image, three panels and the stored panel 6 make five
    // rows. Opening the panel must not change the routine, although no row is selected.
    ASSERT_EQ(5u, more.size());
    EXPECT_EQ("Panel 7", more[4]);
    EXPECT_EQ(-1, selected);
    EXPECT_EQ(6, routine->GetPanel());
}

namespace
{
// A condition whose next state the test sets.
class SubtractionTriggerCondition : public ActionCondition
{
public:
    SubtractionTriggerCondition() : ActionCondition("Hot") {}
    // Ignores the frame, so the state is whatever the test put into next before the frame was
    // acquired.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return next; }
    int next = 0;
};

// Gives the frame an automation state of its own before it reaches the supply, so no two frames of
// the run share one.
CRefcountPtr<CThermo> SubtractionRunFrame(double time)
{
    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 3000, time);
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetProcessingFrame(1);
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}
} // namespace

// The routine in a running automation: the monitor triggers it, the controller drives it.
TEST(ImageSubtractionRoutineRun, LaterFramesCarryTheOverrideFromPhaseZeroAndTheDocumentGetsOneFilter)
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    RegisterKorvalisProgramInfo();
    // Drops any project manager left by an earlier test, so that the one used below is made after
    // the temporary root is in place.
    ProjectManager::ReleaseInstance();
    const std::string folder = root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the project is opened.
    std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n";
    CString error;
    ProjectManager::Instance().OpenProject("Plant", &error);
    // Another test may have left a queue in place; only a queue created here is disposed of at the
    // end.
    const bool ownQueue = !CRunLaterQueue::Exists();
    if (ownQueue)
        CRunLaterQueue::Create();
    {
        // The inner scope makes the document, session and routine references go before the
        // singletons are taken down below.
        ThermoDoc document;
        auto* supply = new test::RoutineTestSupply;
        document.SetRealtimeSupply(supply);
        CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
        CRefcountPtr<SubtractionTriggerCondition> hot(new SubtractionTriggerCondition);
        session->GetConditions().Add(hot);
        CRefcountPtr<ActionRoutineImageSubtraction> routine = SubtractionRoutine(-1);
        routine->SetTriggerCondition("Hot");
        session->GetRoutines().Add(routine);
        ActionFunctionMonitor& monitor = ProcessControlMode::Instance().GetConditionMonitor();
        monitor.Start(false, session);
        monitor.EnableEvaluation();
        ActionRoutineController& controller = ProcessControlMode::Instance().GetRoutineController();
        controller.Start(false, *session);

        CRefcountPtr<CThermo> before = SubtractionRunFrame(1.0);
        supply->Acquire(before, 0);
        EXPECT_TRUE(!FindAutomationExtra(before) || FindAutomationExtra(before)->subtrahends.IsEmpty());

        // The first frame saw state 0, so the second is the one where the condition turns to 1. It
        // stays at 1 for the third frame.
        hot->next = 1;
        CRefcountPtr<CThermo> triggering = SubtractionRunFrame(2.0);
        supply->Acquire(triggering, 0);
        ASSERT_NE(nullptr, FindAutomationExtra(triggering));
        EXPECT_TRUE(FindAutomationExtra(triggering)->subtrahends.Get(-1));

        CRefcountPtr<CThermo> next = SubtractionRunFrame(3.0);
        supply->Acquire(next, 0);
        ASSERT_NE(nullptr, FindAutomationExtra(next));
        EXPECT_TRUE(FindAutomationExtra(next)->subtrahends.Get(-1)) << "stamped at phase 0";

        // Acquisition alone leaves the document's filter list as it was; presenting the triggering
        // frame is what adds the filter.
        EXPECT_EQ(0, CountSubtractionFilters(document.GetFilterList()));
        supply->Present(triggering);
        EXPECT_EQ(1, CountSubtractionFilters(document.GetFilterList()));

        // Controller and monitor both run on the session, so they stop before it is cleared, and
        // the supply is detached last.
        controller.Stop();
        monitor.Stop();
        session->Clear();
        document.SetRealtimeSupply(nullptr);
    }
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::DestroyInstance();
    // Runs what is still queued while the queue exists, so that nothing from this test is left for
    // a later one in a shared queue.
    CRunLaterQueue::RunPending();
    if (ownQueue)
        CRunLaterQueue::Dispose();
    ProjectManager::ReleaseInstance();
    // The registry outlives the test, so the entry is removed to keep later tests from finding it.
    CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
}

// Both routines in the routine editor: their panels hosted below the type and trigger, and the
// edited copy (made through the routine's record) handed back with its settings.
TEST_F(SubtractionPanelFixture, TheRoutineEditorHostsBothPanelsAndHandsBackTheirSettings)
{
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineCompositeFrame(2)));
    CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
    conditions->Add(CRefcountPtr<ActionCondition>(new SubtractionTriggerCondition));
    CRefcountPtr<ActionRoutineFactory> factory(new KorvalisActionRoutineFactory);

    CRefcountPtr<ActionRoutineImageSubtraction> subtraction = SubtractionRoutine(1);
    subtraction->SetTriggerCondition("Hot");
    CRefcountPtr<ActionRoutineSnapshot> snapshot(new ActionRoutineSnapshot);
    snapshot->SetTriggerCondition("Hot");
    SnapshotActionRoutineParams params;
    params.options = SnapshotActionRoutineParams::kFormatCsv | SnapshotActionRoutineParams::kShow;
    snapshot->SetParams(params);

    // The entries hold bare pointers; the references above keep both routines alive through the
    // loop.
    struct
    {
        ActionRoutine* routine;
        const char* gallery;
    } edits[] = {{subtraction, "korvalis-automation-routine-dialog-image-subtraction.png"},
                 {snapshot, "korvalis-automation-routine-dialog-snapshot.png"}};
    for (const auto& edit : edits)
    {
        test::ModalScript script;
        // The script is set up first because DoModal does not return until the dialog closes. An
        // ASSERT inside the lambda leaves only the lambda, not the test.
        script.Dialog(IDOK,
                      [&](CWnd& window)
                      {
                          ASSERT_NE(nullptr, static_cast<ActionRoutineDialog&>(window).GetPanel());
                          EXPECT_TRUE(test::SaveGalleryWindow(window, edit.gallery));
                      });
        ActionRoutineDialog dialog(edit.routine, factory, conditions, ActionConstIO{}, &parent);
        ASSERT_EQ(IDOK, dialog.DoModal()) << edit.gallery;
        ASSERT_NE(nullptr, dialog.GetRoutine());
        // The description carries the settings as text, so equality shows they came back: panel 1
        // must again read as Panel 2. The trigger is not part of that text and is compared
        // separately.
        EXPECT_EQ(edit.routine->GetDescription(), dialog.GetRoutine()->GetDescription());
        EXPECT_EQ(CString("Hot"), dialog.GetRoutine()->GetTriggerCondition());
    }
}
} // namespace quarnet
