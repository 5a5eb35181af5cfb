// The routine controller: starting the project's routine set (nothing for an empty one, the
// devices only when a routine needs them, failures logged), the executions of a triggering through
// the later phases of their own frame, their completion when the frame is presented, and stop with
// executions in flight.
#include "korvalis/automation/ActionRoutineController.h"

#include "LogText.h"
#include "RoutineTestFrames.h"
#include "TestActionRoutine.h"
#include "afx/WinApp.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
using test::RoutineJournal;
using test::TestActionRoutine;

// A condition whose next states the test sets.
class RoutineTestCondition : public ActionCondition
{
public:
    explicit RoutineTestCondition(const CString& name) : ActionCondition(name) {}
    // The frame, the values and the time are ignored: the answer is whatever the test last wrote
    // to next. It stays until it is written again, which is how a later frame sees Hot still true
    // without a new triggering.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return next; }
    int next = 0;
};

class RoutineController : public ::testing::Test
{
protected:
    // The order matters. A project manager left from an earlier test is released first, then the
    // project file is written and opened, and only then are the session, its conditions and the
    // document's supply made.
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before OpenProject reads it.
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // A queue may already exist in the process. m_ownQueue records that this fixture made one,
        // so that TearDown disposes its own queue and leaves any other alone.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        session = new ProcessControlSession;
        // The fixture and the session share the condition objects: a write to hot->next is what
        // the session's set answers at the next evaluation.
        hot = new RoutineTestCondition("Hot");
        cold = new RoutineTestCondition("Cold");
        session->GetConditions().Add(hot);
        session->GetConditions().Add(cold);
        document.SetRealtimeSupply(new test::RoutineTestSupply);
        // The journal and the frame names outlive a test. Lines left here by an earlier test would
        // turn up in the first TakeJournal of the next one.
        RoutineJournal().clear();
        test::RoutineFrameNames().clear();
    }
    void TearDown() override
    {
        // The mode goes first, while the session, the document and the supply it may still work
        // with exist.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        document.SetRealtimeSupply(nullptr);
        // Work still queued runs here, while the project is open and before the queue may be
        // disposed.
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
        // Names are dropped while the member frames still holds the frames, so no name outlives
        // its frame.
        test::RoutineFrameNames().clear();
    }
    static ActionRoutineController& Controller() { return ProcessControlMode::Instance().GetRoutineController(); }
    // The cast is unchecked and the pointer is followed at once, so this may be called only
    // between SetUp, which installs the test supply, and the point in TearDown that sets it to
    // null.
    test::RoutineTestSupply& Supply() { return static_cast<test::RoutineTestSupply&>(*document.GetRealtimeSupply()); }
    // Condition monitoring runs for the session, as automation starts it before the routines.
    void StartMonitoring()
    {
        // Tests that acquire frames call this before they start the controller. Those that only
        // look at starting, stopping and failures leave it out, since no condition has to fire
        // there.
        ActionFunctionMonitor& monitor = ProcessControlMode::Instance().GetConditionMonitor();
        monitor.Start(false, session);
        monitor.EnableEvaluation();
    }
    CRefcountPtr<CThermo> Frame(const char* name)
    {
        // The frame gets an automation state marked as a processing frame, without which
        // executions are not given the frame. The name lets the journal say "Mail phase 1 f1", and
        // the entry in frames keeps the frame alive to the end of the test for callers that pass
        // the result straight to Acquire.
        CRefcountPtr<CThermo> frame = CThermo::Create();
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->SetProcessingFrame(1);
        frame->m_automationState = static_cast<KaloAutomationState*>(state);
        test::RoutineFrameNames()[frame] = name;
        frames.push_back(frame);
        return frame;
    }
    void AddRoutine(const char* label, int needs, const char* trigger = "Hot", int traits = 0)
    {
        // The value of needs decides how long an execution lives. In the frame test 1 | 2 lasts
        // until the frame is presented, 0 is released after phase 2, and -1 does its work at the
        // triggering and gets no phase.
        CRefcountPtr<TestActionRoutine> routine(new TestActionRoutine(label, needs, traits));
        routine->SetTriggerCondition(trigger);
        session->GetRoutines().Add(routine);
    }
    void StoreRoutines(const CString& text)
    {
        // Raw text is written, past SaveActionRoutineSet, so that a test can store a set with an
        // unknown type or a damaged one.
        ProjectManager::Instance().GetProjectSection("Actions")->WriteProfileString("ActionsList", text);
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // Taking the journal also empties it, so an expectation sees just the lines since the previous
    // take. Reading RoutineJournal() directly leaves them in place.
    static std::vector<std::string> TakeJournal() { return std::exchange(RoutineJournal(), {}); }

    // Members are destroyed from the bottom up: the frames, conditions and session go before the
    // document and the test routine type, and the temporary root goes last.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    bool m_ownQueue = false;
    test::ScopedTestRoutineType m_type;
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session;
    CRefcountPtr<RoutineTestCondition> hot;
    CRefcountPtr<RoutineTestCondition> cold;
    std::vector<CRefcountPtr<CThermo>> frames;
};
} // namespace

TEST_F(RoutineController, TheProjectsSetStartsAloneWhenNotEmptyAndStartAndStopAreLogged)
{
    // Nothing stored: nothing starts, nothing is logged.
    ASSERT_TRUE(StartActionRoutines(*session));
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_EQ(std::string::npos, Log().find("Action")) << Log();

    // A stored set without P&T or Python routines: no device is leased; an unknown type is skipped.
    CRefcountPtr<ActionRoutineSet> stored(new ActionRoutineSet);
    stored->Add(new TestActionRoutine("Gate"));
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("Actions");
    SaveActionRoutineSet(*stored, *section);
    CString text = section->GetProfileString("ActionsList", CString());
    // Only the type name is exchanged in a text that was properly saved. It stays well formed, so
    // the unknown type is the one thing the load can stumble on.
    text.Replace("test_routine", "ptz_unknown");
    StoreRoutines(text + "\n");
    ASSERT_TRUE(StartActionRoutines(*session));
    EXPECT_FALSE(Controller().IsRunning()) << "only an unknown routine: an empty set";
    SaveActionRoutineSet(*stored, *section);
    // This routine is in the session but not in the project. The start has to replace it by the
    // stored Gate, which the count of 1 and the absence of a "stale activated" line show.
    session->GetRoutines().Add(new TestActionRoutine("stale"));

    ASSERT_TRUE(StartActionRoutines(*session));
    EXPECT_TRUE(Controller().IsRunning());
    ASSERT_EQ(1u, session->GetRoutines().GetCount()) << "the set is read anew";
    EXPECT_EQ((std::vector<std::string>{"Gate activated"}), TakeJournal());
    EXPECT_EQ(0, ProcessControlMode::Instance().GetPTZUseCount());
    EXPECT_EQ(0, ProcessControlMode::Instance().GetPythonUseCount());

    EXPECT_EQ(CString("Action routines are already running."),
              test::ThrownText([&] { Controller().Start(false, *session); }));
    // Two stops in a row must act as one: a single "Gate deactivated" in the journal and a single
    // stop line in the log.
    Controller().Stop();
    Controller().Stop();
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_EQ((std::vector<std::string>{"Gate deactivated"}), TakeJournal());
    const std::string log = Log();
    const size_t started = log.find("Action controller started.");
    ASSERT_NE(std::string::npos, started) << log;
    // The search begins at the start line, so the stop line is also proved to come after it.
    EXPECT_NE(std::string::npos, log.find("Action controller stopped.", started)) << log;
    EXPECT_EQ(1, test::CountOf(log, "Action controller stopped.")) << "a second stop says nothing";
}

TEST_F(RoutineController, StartFailuresStartNothingAndTheProjectStartLogsThem)
{
    struct Case
    {
        const char* name;
        // A value of 0 marks the case where the routine itself fails; the check of the journal
        // below branches on it.
        int traits;
        const char* label;
        const char* message;
    };
    const Case cases[] = {
        {"no P&T device", e_ActionRoutineTraitPTZ, "Pan", "P&T device initialization failed."},
        {"no Python", e_ActionRoutineTraitPython, "Script", "Python interpreter is not available."},
        {"a routine's own failure", 0, "fails", "The test routine cannot start."},
    };
    for (const Case& c : cases)
    {
        // Routines of the case before are still in the session; without the clearing they would
        // take part in this start as well.
        session->GetRoutines().Clear();
        AddRoutine("First", 1);
        AddRoutine(c.label, 1, "Hot", c.traits);
        RoutineJournal().clear();
        EXPECT_EQ(CString(c.message), test::ThrownText([&] { Controller().Start(false, *session); })) << c.name;
        EXPECT_FALSE(Controller().IsRunning()) << c.name;
        EXPECT_EQ(0, ProcessControlMode::Instance().GetPTZUseCount()) << c.name;
        EXPECT_EQ(0, ProcessControlMode::Instance().GetPythonUseCount()) << c.name;
        // A device or interpreter that is lacking ends the start before any routine is activated,
        // so the journal is empty. A routine's own failure comes later: First is already active
        // and gets deactivated, while the routine that failed does not.
        if (c.traits == 0)
            EXPECT_EQ((std::vector<std::string>{"First activated", "fails activated", "First deactivated"}),
                      RoutineJournal())
                << "the routines already started are stopped again";
        else
            EXPECT_TRUE(RoutineJournal().empty()) << c.name;
    }
    EXPECT_EQ(std::string::npos, Log().find("Action controller started.")) << Log();

    // From the project, the failure is logged and the step fails; so is a damaged stored set.
    SaveActionRoutineSet(session->GetRoutines(), *ProjectManager::Instance().GetProjectSection("Actions"));
    // The set just saved is the one of the last case, First and "fails", and this expectation
    // depends on that: a case added behind it in the table would change the message looked for.
    EXPECT_FALSE(StartActionRoutines(*session));
    EXPECT_NE(std::string::npos,
              Log().find("Actions controller auto-start failed. Error:\n'The test routine cannot start.'"))
        << Log();
    // The braces match and the type is known, but the label is given as an int and not as a
    // string.
    StoreRoutines("{ routine { type string {test_routine} label int {3} } }");
    EXPECT_FALSE(StartActionRoutines(*session));
    EXPECT_NE(std::string::npos, Log().find("Loading actions failed. Error:\n'")) << Log();
    EXPECT_FALSE(Controller().IsRunning());
}

TEST_F(RoutineController, ExecutionsRunThroughTheLaterPhasesOfTheirFrameAndCompleteWhenItIsPresented)
{
    // The four routines cover the different courses: one waits for the presentation, one ends
    // after phase 2, one acts at once, and Other hangs on Cold, which stays 0, so its name must
    // not appear in the journal.
    AddRoutine("Mail", 1 | 2);
    AddRoutine("Script", 0);
    AddRoutine("Pan", -1);
    AddRoutine("Other", 1, "Cold");
    StartMonitoring();
    Controller().Start(false, *session);
    // The lines of the activation are thrown away, so that the expectations below start with an
    // empty journal.
    TakeJournal();

    Supply().Acquire(Frame("f0"));
    EXPECT_TRUE(TakeJournal().empty()) << "no triggering";

    // A triggering is the change from 0 to 1; f0 was evaluated with 0 just before.
    hot->next = 1;
    CRefcountPtr<CThermo> f1 = Frame("f1");
    Supply().Acquire(f1);
    // The one Acquire does the evaluation and both phases before it returns. All executions pass
    // phase 1 before the first of them gets phase 2.
    EXPECT_EQ(
        (std::vector<std::string>{"Mail triggered", "Script triggered", "Pan at once", "Mail phase 1 f1",
                                  "Script phase 1 f1", "Mail phase 2 f1", "Script phase 2 f1", "Script released"}),
        TakeJournal())
        << "set order; the execution that needs nothing goes after phase 2";
    // Mail still waits for the presentation, yet the controller no longer counts it: after phase 2
    // the waiting execution hangs on the frame, as the entries of f1 show.
    EXPECT_EQ(0u, Controller().GetRunningCount());
    EXPECT_TRUE(HasAutomationEntries(f1));
    EXPECT_TRUE(AutomationWantsDisplay(f1));

    // Hot stays true: no new triggering, and the frame's execution gets no later frame.
    Supply().Acquire(Frame("f2"));
    EXPECT_TRUE(TakeJournal().empty());

    Supply().Present(f1);
    EXPECT_EQ((std::vector<std::string>{"Mail complete f1 in document", "Mail released"}), TakeJournal());
    EXPECT_FALSE(HasAutomationEntries(f1));
    Supply().Present(f1);
    EXPECT_TRUE(TakeJournal().empty()) << "completed once";

    // Frames that are not processing frames are not given to executions.
    hot->next = 0;
    // A frame with Hot at 0 makes the next 1 a new triggering. Without it the plain frame would be
    // silent anyway and the check would prove nothing.
    Supply().Acquire(Frame("f3"));
    hot->next = 1;
    CRefcountPtr<CThermo> plain = CThermo::Create();
    Supply().Acquire(plain);
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(RoutineController, StopDropsRunningExecutionsWhileFramesStillCompleteTheirs)
{
    AddRoutine("Mail", 1);
    StartMonitoring();
    Controller().Start(false, *session);
    hot->next = 1;
    CRefcountPtr<CThermo> f1 = Frame("f1");
    Supply().Acquire(f1);
    // Hot goes back to 0 for one frame, so that it can trigger a second time below. The execution
    // of f1 is waiting for its presentation meanwhile.
    hot->next = 0;
    Supply().Acquire(Frame("f2"));
    TakeJournal();

    // A triggering whose frame has not reached phase 2 when automation stops.
    hot->next = 1;
    ActionFunctionMonitor& monitor = ProcessControlMode::Instance().GetConditionMonitor();
    // The triggering is reported directly and no frame is acquired, so the execution starts but
    // gets no phase and stays with the controller.
    monitor.OnConditionTriggered(session->GetConditions(), *hot);
    EXPECT_EQ(1u, Controller().GetRunningCount());
    Controller().Stop();
    // The running execution is released before its routine is deactivated, and it has no
    // "complete" line.
    EXPECT_EQ((std::vector<std::string>{"Mail triggered", "Mail released", "Mail deactivated"}), TakeJournal());
    EXPECT_EQ(0u, Controller().GetRunningCount());

    Supply().Present(f1);
    EXPECT_EQ((std::vector<std::string>{"Mail complete f1 in document", "Mail released"}), TakeJournal())
        << "the frame's execution completes after the stop";
    // Hot is still 1 and is also reported directly, so neither way of triggering may reach the
    // controller after Stop.
    Supply().Acquire(Frame("f3"));
    monitor.OnConditionTriggered(session->GetConditions(), *hot);
    EXPECT_TRUE(TakeJournal().empty()) << "a stopped controller hears nothing";
}
} // namespace quarnet
