// P&T automation (the patrol follows its condition and the live, healthy acquisition), the P&T
// routine (descriptions, records, commands with and without a patrol, its panel 432), camera-shutter
// automation over a two-imager camera (records, prevention, triggers, stop) and the setup pages
// 431 and 412.
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "korvalis/automation/CameraShutterController.h"
#include "korvalis/automation/PTZActionDialog.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "korvalis/automation/PTZAutomationSetupDialog.h"
#include "korvalis/automation/ShutterAutomationSetupDialog.h"

#include "LogText.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/RolloutContainer.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WindowLayer.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoImageSource.h"
#include "feedcore/ThermoImagerShutter.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// A condition that computes nothing: Evaluate ignores the frame, the probe values and the time,
// and returns the state the test last set. A monitor that evaluates it therefore cannot replace
// the state a test gave with SetState.
class PatrolTestCondition : public ActionCondition
{
public:
    explicit PatrolTestCondition(const CString& name) : ActionCondition(name) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return GetState(); }
};

// One imager's shutter, keeping what it was told.
class TestImagerShutter : public ThermoImagerShutter
{
public:
    // Both kinds of call go into one list as words, so a test can check their order as well as
    // their number. The tests compare the whole list, which makes a repeated or unexpected call
    // fail.
    void SetAutoNucPrevented(bool prevented) override { calls.push_back(prevented ? "prevent" : "allow"); }
    void RunNuc() override { calls.push_back("nuc"); }
    std::vector<std::string> calls;
};

// A camera of two imagers ("IR left" with a shutter, "IR right" with one unless taken away), or a
// single one when multi is false.
class TwoImagerSource : public ThermoImageSource, public ThermoMultiImagerSource
{
public:
    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    // Answers the connected name and nothing else; 0 means that the property is not known here.
    // The BSTR is allocated for this call and, as usual with a VARIANT, the caller that receives
    // it has to free it.
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id != e_TISP_ConnectedName)
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString("single.cam");
        return 1;
    }
    // No hardware stands behind this source: connecting, reading the settings and starting report
    // success with 1, and no frame is ever written into the buffer given to Start. What the tests
    // see comes from events they fire themselves.
    int Connect(const ThermoSourceSettings&, int) override { return 1; }
    int ConnectInteractive(HWND) override { return 1; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings&) override { return 1; }
    int Start(ThermoWriteBuffer*) override { return 1; }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    // Null on purpose: the shutters of this camera are reached through MultiSource and
    // GetImagerShutter, one for each imager, and not through the camera as a whole.
    ThermoImagerShutter* GetShutter() override { return nullptr; }
    ThermoMultiImagerSource* MultiSource() override { return this; }
    void Disconnect() override {}
    int GetImagerCount() override { return 2; }
    CString GetImagerName(int index) override { return index == 0 ? "IR left" : "IR right"; }
    ThermoImagerControl* GetImagerControl(int) override { return nullptr; }
    ThermoImagerShutter* GetImagerShutter(int index) override
    {
        // Index 0 gives the left shutter and every other index the right one. A null answer is how
        // an imager without shutter control shows itself. The pointers lead into this object, so
        // they are good only as long as the source lives.
        return index == 0 ? &left : (rightHasShutter ? &right : nullptr);
    }

    TestImagerShutter left;
    TestImagerShutter right;
    // Read again at each GetImagerShutter call, so a test can take the right shutter away while a
    // controller is already running; the recorded calls in right stay readable afterwards.
    bool rightHasShutter = true;
};

// A supply whose acquisition and health the test sets and whose events it fires.
class AutomationTestSupply : public RealtimeSupply
{
public:
    // The settings have to be complete before the base class is constructed, which is why a static
    // helper builds them.
    explicit AutomationTestSupply(ThermoImageSource* source) : RealtimeSupply(Settings(source)) {}
    // The two answers come straight from the flags below. Changing a flag tells nobody: a test
    // sets the flags first and then calls Announce, so that an observer that asks the supply
    // during the event finds the new state.
    bool IsAcquiring() const override { return acquiring; }
    bool IsHealthy() const override { return healthy; }
    // Fires one sink event on demand. It takes the events whose only argument is the supply, such
    // as OnConnectionLost or OnAcquisitionStarted.
    void Announce(void (RealtimeSupplyEventSink::*event)(RealtimeSupply*))
    {
        // The cast gives the argument the exact pointer type that the sink's methods declare, not
        // the type of this derived class.
        Fire(event, static_cast<RealtimeSupply*>(this));
    }
    // Both flags start true, so a supply made by Live() counts as acquiring and healthy from the
    // moment it is attached.
    bool acquiring = true;
    bool healthy = true;

private:
    static RealtimeSupplySettings Settings(ThermoImageSource* source)
    {
        RealtimeSupplySettings settings;
        // The source may be null: the patrol tests need only the supply's state and events, and
        // call Live() without a camera.
        settings.source = source;
        return settings;
    }
};

// Polls every 5 ms, for at most 5 seconds of steady_clock time, because the head's moves do not
// finish within the call that asks for them. It returns as soon as the predicate holds, so the
// long limit costs time only when a test fails.
bool PatrolSoon(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The predicate is asked once more, also after it has just succeeded. It must therefore have
    // no side effects and describe something that stays true, such as a preset that has been
    // reached.
    return done();
}

// Turns a thrown CException into its message so that a test can compare it with one EXPECT_EQ.
// Exceptions of other types pass through.
CString PatrolExceptionMessage(const std::function<void()>& act)
{
    try
    {
        act();
    }
    catch (CException* e)
    {
        // Zeroed first, so that the result is an empty text when the exception writes no message.
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        // The exception comes as a pointer and the catcher has to delete it. The message is
        // already in the local buffer by then, so it outlives the exception.
        e->Delete();
        return text;
    }
    // Different from any message the tests expect, and from an empty one, so a missing exception
    // shows plainly in the failure output.
    return "(nothing thrown)";
}

// Two presets in a fixed order, which the tests rely on: a patrol goes to Home first and to Gate
// next, and a name such as Roof is unknown to the head.
const char kPatrolProject[] = "PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate";

// A project "Plant" with a P&T head, the system log in a file of the test's own, the run-later
// queue, a live document and a session with the condition "Hot".
class PTZShutterFixture : public ::testing::Test
{
protected:
    // The order matters: a project manager kept from an earlier test goes first, the folder exists
    // before a project file is written into it, and the log has its path before anything in the
    // test can write an entry.
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        fs::create_directories(m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects");
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // The queue is shared by the process. Only a queue made here is marked as the fixture's
        // own, so that TearDown does not dispose of one that somebody else created.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        Project(kPatrolProject);
        // The controllers look conditions up by name, so "Hot" has to be in the session before a
        // test starts one with that name.
        session->GetConditions().Add(hot);
    }
    // Takes things down from user to used: the mode with its controllers first, then the supply
    // they observe, then the queue they post to, and the log and the project last.
    void TearDown() override
    {
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        document.SetRealtimeSupply(nullptr);
        // Work still posted runs now, while the document and the session exist and before the
        // queue may be disposed of; left in a shared queue, it would run in the middle of a later
        // test.
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        // The page factories are static and would outlast the test, so each kind is set back to
        // none.
        for (int kind = 0; kind < ProcessControlSetupDialog::kPageCount; ++kind)
            ProcessControlSetupDialog::SetPageFactory(static_cast<ProcessControlSetupDialog::PageKind>(kind), nullptr);
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    // Writes Plant.pproj anew and opens it; a second call replaces the project of the first. The
    // manager is released before that, so the settings come from the new file and not from an
    // instance that has already read the old one.
    void Project(const std::string& lines)
    {
        ProjectManager::ReleaseInstance();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before OpenProject reads it.
        std::ofstream(m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects/Plant.pproj")
            << "; settings profile 1\nProject\\MasterProject=\n"
            << lines << "\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and shows further failures.
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Reads the whole file at each call, so a test sees the entries written up to that moment.
    std::string Log() { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static ProcessControlMode& Mode() { return ProcessControlMode::Instance(); }
    // The cast is unchecked: use it only for a supply that was given a TwoImagerSource. A supply
    // without a source gives null.
    static TwoImagerSource* Camera(AutomationTestSupply& supply)
    {
        return static_cast<TwoImagerSource*>(supply.GetImageSource());
    }
    // What the conditions editor does: the set changes, then the naming context tells.
    static void RenameCondition(ProcessControlSession& setup, const char* from, const char* to)
    {
        if (ActionCondition* condition = setup.GetConditions().FindCondition(from))
            condition->SetName(to);
        // Users of a condition, such as the patrol settings and the shutter records, keep its name
        // and not a pointer, so they have to be told both names to follow the change.
        setup.GetSurrounding().NotifyFunctionRenamed(from, to);
    }
    static void DeleteCondition(ProcessControlSession& setup, const char* name)
    {
        setup.GetConditions().Remove(name);
        // Told after the removal, so a user that looks the name up during the notification no
        // longer finds it.
        setup.GetSurrounding().NotifyFunctionDeleted(name);
    }
    static PTZAutomationController& Patrols() { return Mode().GetPTZController(); }
    static CameraShutterController& Shutters() { return Mode().GetShutterController(); }
    // Puts a new supply into the document and returns a reference to it. The document has charge
    // of it from then on, and the reference must not be used once the document is given another
    // supply or null.
    AutomationTestSupply& Live(ThermoImageSource* source = nullptr)
    {
        auto* supply = new AutomationTestSupply(source);
        document.SetRealtimeSupply(supply);
        return *supply;
    }
    // The condition turns to the state, as the monitor tells its observers.
    void Turn(ActionCondition& condition, int state)
    {
        // The state is stored before the controllers are told, because they receive the condition
        // itself and can read the state from it. The patrol reacts within the call; the shutter
        // controller only posts its update, so a test has to run the queue before it looks at a
        // shutter.
        condition.SetState(state);
        Patrols().OnConditionStateChanged(condition);
        Shutters().OnConditionStateChanged(condition);
    }
    // Borrows the device just long enough to find the simulated head behind it, and gives it back
    // at once so that the use count the tests check is left as it was. The pointer owns nothing:
    // it is good only while a patrol or the test itself holds the device. Null means that no
    // device is held or that it is not a simulated one.
    SimulatedPTZDevice* Head()
    {
        CRefcountPtr<ThreadSafePTZDevice> device;
        if (!Mode().AcquirePTZDevice(device))
            return nullptr;
        auto* head = dynamic_cast<SimulatedPTZDevice*>(device->GetDevice());
        Mode().ReleasePTZDevice(device);
        return head;
    }

    // Declared first and so destroyed last: the temporary folder outlives the document, the
    // session and the conditions declared after it.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    bool m_ownQueue = false;
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
    // The test keeps a reference of its own beside the one in the session's set, so it can go on
    // changing the state whatever happens to the set.
    CRefcountPtr<PatrolTestCondition> hot{new PatrolTestCondition("Hot")};
};

// P&T automation ---------------------------------------------------------------------------------

TEST_F(PTZShutterFixture, AConstantTruePatrolRunsOnlyWhileAcquisitionIsLiveAndHealthy)
{
    AutomationTestSupply& supply = Live();
    Patrols().Start(false, *session, PTZAutomationConfig(ActionCondition::ConstTrueConditionName(), 10));
    // A reference of the test's own, so the patrol can still be examined when the controller has
    // let go of it.
    CRefcountPtr<PTZPatrol> patrol = Patrols().GetPatrol();
    ASSERT_TRUE(patrol);
    EXPECT_EQ(static_cast<PTZPatrol*>(patrol), static_cast<PTZPatrol*>(session->Patrol())) << "published";
    EXPECT_EQ(1, Mode().GetPTZUseCount());
    EXPECT_TRUE(patrol->IsRunning()) << "started at the attach notification";

    // Each row sets both flags and then fires one event. The patrol may run only when both are
    // true: a camera that acquires but is not healthy stops it, and so does a healthy one that
    // does not acquire.
    const struct
    {
        const char* what;
        bool acquiring, healthy;
        void (RealtimeSupplyEventSink::*event)(RealtimeSupply*);
        bool running;
    } steps[] = {
        {"connection lost", true, false, &RealtimeSupplyEventSink::OnConnectionLost, false},
        {"restored", true, true, &RealtimeSupplyEventSink::OnConnectionRestored, true},
        {"acquisition stopped", false, true, &RealtimeSupplyEventSink::OnAcquisitionStopped, false},
        {"acquisition started", true, true, &RealtimeSupplyEventSink::OnAcquisitionStarted, true},
    };
    for (const auto& step : steps)
    {
        // Set before the event is fired, as the controller may ask the supply for its state while
        // it handles the event.
        supply.acquiring = step.acquiring;
        supply.healthy = step.healthy;
        supply.Announce(step.event);
        EXPECT_EQ(step.running, patrol->IsRunning()) << step.what;
        EXPECT_EQ(step.running, Patrols().IsLive()) << step.what;
    }
    // IsRunning turns true at once, but the head reaches its preset a little later, so this has to
    // wait. Head() is checked first, as it gives null when no device can be borrowed.
    ASSERT_TRUE(PatrolSoon([&] { return Head() && Head()->GetCurrentPreset() == "Home"; }));

    EXPECT_EQ(CString("PTZ controller is already running."),
              PatrolExceptionMessage([&] { Patrols().Start(false, *session, PTZAutomationConfig("Hot", 5)); }));
    // Taking the supply away must stop the patrol without any stop or lost event having been fired
    // by the test.
    document.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(patrol->IsRunning()) << "the supply went away";

    Patrols().Stop();
    EXPECT_FALSE(Patrols().IsRunning());
    EXPECT_EQ(0, Mode().GetPTZUseCount()) << "the lease is given back";
    EXPECT_TRUE(session->Patrol()) << "the session keeps its reference until it goes";
}

TEST_F(PTZShutterFixture, ConditionStatesStartThePatrolOnlyWhileLive)
{
    AutomationTestSupply& supply = Live();
    Patrols().Start(false, *session, PTZAutomationConfig("Hot", 5));
    CRefcountPtr<PTZPatrol> patrol = Patrols().GetPatrol();
    ASSERT_TRUE(patrol);
    EXPECT_FALSE(patrol->IsRunning()) << "state unknown";
    Turn(*hot, 1);
    EXPECT_TRUE(patrol->IsRunning());
    // This condition is not in the session and has another name. Its state 0 would stop the patrol
    // if the controller did not compare names.
    PatrolTestCondition other("Cold");
    Turn(other, 0);
    EXPECT_TRUE(patrol->IsRunning()) << "other conditions are ignored";
    Turn(*hot, 0);
    EXPECT_FALSE(patrol->IsRunning());

    // A true condition while the camera delivers nothing keeps the head still.
    supply.acquiring = false;
    supply.Announce(&RealtimeSupplyEventSink::OnAcquisitionStopped);
    // The state arrives while the camera is stopped and must not be lost: when the acquisition
    // starts again below, no new state event is sent, and the patrol has to start from the state
    // the condition still has.
    Turn(*hot, 1);
    EXPECT_FALSE(patrol->IsRunning());
    supply.acquiring = true;
    supply.Announce(&RealtimeSupplyEventSink::OnAcquisitionStarted);
    EXPECT_TRUE(patrol->IsRunning()) << "the condition still holds";

    // A condition the session does not have keeps the patrol suspended.
    Patrols().Stop();
    // The supply is live and "Hot" is still true here, so only the missing name can keep this
    // patrol from running.
    Patrols().Start(false, *session, PTZAutomationConfig("Gone", 5));
    EXPECT_FALSE(Patrols().GetPatrol()->IsRunning());
}

TEST_F(PTZShutterFixture, TheStartStepReadsTheProjectAndConnectsNothingByDefault)
{
    Live();
    // True means that the step did not fail, not that something was started: with no stored
    // settings there is no patrol and no device is taken.
    EXPECT_TRUE(StartPTZAutomation(*session));
    EXPECT_FALSE(Patrols().IsRunning());
    EXPECT_EQ(0, Mode().GetPTZUseCount()) << "no device connected";

    // Stored settings: the keys in order; a hold time outside 1..86400 is brought within.
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("PTZAutomation");
    // 30 is chosen so that it can be found again in the stored text as {30} and replaced below.
    ASSERT_TRUE(WriteProfileObject(*section, "Config", PTZAutomationConfig("Hot", 30)));
    const CString stored = section->GetProfileString("Config", "");
    EXPECT_LT(stored.Find("patrol_mode_condition"), stored.Find("preset_dwell_time")) << stored.GetString();
    // The limits apply when the settings are read, whatever the text holds: 0 and -5 both become
    // 1, and 999999 becomes 86400.
    for (const auto& [typed, read] : {std::pair<const char*, int>{"{0}", 1}, {"{-5}", 1}, {"{999999}", 86400}})
    {
        CString damaged = stored;
        // Exactly one replacement proves that {30} stands only at the hold time, so nothing else
        // in the record is damaged.
        ASSERT_EQ(1, damaged.Replace("{30}", typed));
        section->WriteProfileString("Config", damaged);
        EXPECT_EQ(read, LoadPTZAutomationConfig().dwellTime) << typed;
    }
    // The text stored last is the one with 999999. The patrol starts all the same, as the value is
    // brought within the limits on the way in.
    EXPECT_TRUE(StartPTZAutomation(*session));
    ASSERT_TRUE(Patrols().IsRunning());
    EXPECT_EQ(CString("Hot"), Patrols().GetConfig().condition);

    // A head that cannot be made: the error passes out, nothing changed.
    Patrols().Stop();
    Project("PTZ\\Driver=NoSuchHead");
    EXPECT_EQ(CString("P&T device initialization failed."),
              PatrolExceptionMessage([&] { Patrols().Start(false, *session, PTZAutomationConfig("Hot", 5)); }));
    // A failed start must leave the controller stopped and no lease counted, or the next Start
    // would be refused as already running.
    EXPECT_FALSE(Patrols().IsRunning());
    EXPECT_EQ(0, Mode().GetPTZUseCount());
}

// The P&T routine --------------------------------------------------------------------------------

CRefcountPtr<ActionRoutinePTZ> PTZRoutine(int command, const char* preset = "", double dwell = 10.0)
{
    CRefcountPtr<ActionRoutinePTZ> routine = ActionRoutinePTZ::Create();
    PTZActionRoutineParams params;
    params.command = command;
    params.preset = preset;
    params.dwellTime = dwell;
    // The parameters are set as one whole, so a preset or hold time that the command does not use
    // is still kept in the routine and saved with it.
    routine->SetParams(params);
    return routine;
}

TEST(PTZRoutine, DescriptionsRecordsAndClampedCommands)
{
    EXPECT_EQ(CString("ptz"), PTZRoutine(0)->GetTypeName());
    EXPECT_EQ(CString("P&T Control"), PTZRoutine(0)->GetDisplayName());
    EXPECT_EQ(1, PTZRoutine(0)->GetTraits());
    EXPECT_EQ(CString("Move to preset Gate"), PTZRoutine(0, "Gate")->GetDescription());
    // The description shows whole seconds, cut and not rounded: 7.9 reads as 7 s. The parameter
    // itself keeps 7.9, as the saved record below shows.
    EXPECT_EQ(CString("Set current preset hold time to 7 s"), PTZRoutine(1, "", 7.9)->GetDescription());
    EXPECT_EQ(CString("Hold current preset"), PTZRoutine(2)->GetDescription());
    EXPECT_EQ(CString("Continue to next preset"), PTZRoutine(3)->GetDescription());

    COStreamText out;
    // SaveNoTag writes only the content, so the enclosing record has to be opened here; the loop
    // below opens it in the same way with BeginRecordIn before it calls Load.
    out.BeginRecordOut("routine");
    PTZRoutine(1, "Gate", 7.9)->SaveNoTag(&out);
    const CString text = out.GetString();
    EXPECT_LT(text.Find("command"), text.Find("preset"));
    EXPECT_LT(text.Find("preset"), text.Find("dwell_time"));
    // The first row reads back what was just saved. Commands are brought into 0..3, so 9 becomes 3
    // and -2 becomes 0. Keys that are absent give the defaults, an empty preset and 10 seconds,
    // and a record with no params at all gives every default.
    const struct
    {
        CString record;
        int command;
        const char* preset;
        double dwell;
    } cases[] = {
        {text, 1, "Gate", 7.9},
        {"routine { params { command int {9} preset string {Yard} other int {1} } }", 3, "Yard", 10.0},
        {"routine { params { command int {-2} dwell_time double {0.5} } }", 0, "", 0.5},
        {"routine { trigger string {Hot} }", 0, "", 10.0},
    };
    for (const auto& c : cases)
    {
        // Filled with values that no row expects, so anything Load leaves untouched for an absent
        // key shows up as 2, "Old" or 99.
        CRefcountPtr<ActionRoutinePTZ> routine = PTZRoutine(2, "Old", 99);
        CIStreamText in;
        in.OpenFromString(c.record, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        routine->Load(&in);
        const PTZActionRoutineParams params = routine->GetParams();
        EXPECT_EQ(c.command, params.command) << c.record.GetString();
        EXPECT_EQ(CString(c.preset), params.preset) << c.record.GetString();
        EXPECT_DOUBLE_EQ(c.dwell, params.dwellTime) << c.record.GetString();
    }
}

TEST_F(PTZShutterFixture, RoutineCommandsGoToThePatrolOrMoveTheReadyHeadItself)
{
    // The program's clock is in the test's hands here, which is what allows the remaining hold
    // time to be compared to within 1e-9 further down.
    test::SettableClock clock;
    CRefcountPtr<ThreadSafePTZDevice> device;
    // The test holds this device until its last line, so the head pointer taken from it stays good
    // throughout.
    ASSERT_TRUE(Mode().TryCreatePTZDevice(device, false));
    auto* head = dynamic_cast<SimulatedPTZDevice*>(device->GetDevice());
    ASSERT_TRUE(head);
    CRefcountPtr<KorvalisActionRoutineExe> exe;

    // Without a patrol: a move goes to the head when it is ready; other commands do nothing.
    CRefcountPtr<ActionRoutinePTZ> move = PTZRoutine(0, "Gate");
    EXPECT_FALSE(move->CreateExe(*session, exe)) << "no device held: nothing, no execution";
    // Activate is what hands the routine its device. CreateExe returns false in all the cases
    // here, because the command is finished, skipped or logged within the call and leaves no
    // execution to wait for.
    move->Activate(ActionIO{nullptr, device, nullptr});
    head->SetReady(false);
    EXPECT_FALSE(move->CreateExe(*session, exe));
    EXPECT_EQ(CString(), head->GetCurrentPreset());
    head->SetReady(true);
    EXPECT_FALSE(move->CreateExe(*session, exe));
    EXPECT_EQ(CString("Gate"), head->GetCurrentPreset());
    for (int command : {1, 2, 3})
    {
        // "Home" is given although these commands do not use it: a move made by mistake would take
        // the head away from Gate, and the check after the loop would see it.
        CRefcountPtr<ActionRoutinePTZ> routine = PTZRoutine(command, "Home");
        routine->Activate(ActionIO{nullptr, device, nullptr});
        EXPECT_FALSE(routine->CreateExe(*session, exe));
    }
    EXPECT_EQ(CString("Gate"), head->GetCurrentPreset());
    // A device error is logged and the routine goes on.
    CRefcountPtr<ActionRoutinePTZ> roof = PTZRoutine(0, "Roof");
    roof->Activate(ActionIO{nullptr, device, nullptr});
    EXPECT_FALSE(roof->CreateExe(*session, exe));
    EXPECT_FALSE(exe);
    EXPECT_EQ(1, test::CountOf(Log(), "P&T preset 'Roof' does not exist."));
    move->Deactivate();
    EXPECT_FALSE(move->HasDevice());

    // With a patrol: the hold time of the current preset, hold, continue, move.
    CRefcountPtr<PTZPatrol> patrol(new PTZPatrol(device, PTZPatrolParameters{10}));
    // The routines find the patrol through the session, so the ones below need no Activate and no
    // device of their own.
    session->Patrol() = patrol;
    patrol->Start(0);
    // The hold time belongs to the current preset, so the patrol has to have arrived at Home
    // before a routine can change it.
    ASSERT_TRUE(PatrolSoon([&] { return patrol->GetCurrentPreset() == "Home"; }));
    EXPECT_FALSE(PTZRoutine(1, "", 7.9)->CreateExe(*session, exe));
    EXPECT_NEAR(7.9, patrol->GetRemainingDwellTime(), 1e-9) << "the patrol gets the exact time";
    EXPECT_FALSE(PTZRoutine(2)->CreateExe(*session, exe));
    // A negative remaining time stands for a preset held without end.
    EXPECT_LT(patrol->GetRemainingDwellTime(), 0) << "held";
    EXPECT_FALSE(PTZRoutine(3)->CreateExe(*session, exe));
    // The arrival at Home was the first move and Gate is the second, so the count shows that the
    // patrol made the move and made it once. The move back to Home below is the third.
    EXPECT_TRUE(PatrolSoon([&] { return head->GetCurrentPreset() == "Gate" && patrol->GetMoveCount() == 2; }));
    EXPECT_FALSE(PTZRoutine(0, "Home")->CreateExe(*session, exe));
    EXPECT_TRUE(PatrolSoon([&] { return patrol->GetMoveCount() == 3 && head->GetCurrentPreset() == "Home"; }));
    // Both references to the patrol go before the device is given back, so no patrol is left
    // working with a released head.
    session->Patrol() = nullptr;
    patrol = nullptr;
    Mode().ReleasePTZDevice(device);
}

TEST_F(PTZShutterFixture, ThePanelListsPresetsEnablesByCommandAndStoresIntoTheRoutine)
{
    CRefcountPtr<ThreadSafePTZDevice> device;
    ASSERT_TRUE(Mode().TryCreatePTZDevice(device, false));
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 420, 200), nullptr, 0));
    CRefcountPtr<ActionRoutinePTZ> routine = PTZRoutine(1, "Gate", 7.9);
    std::unique_ptr<ActionRoutinePanel> panel(routine->CreateDialog(&parent, ActionConstIO{nullptr, device, nullptr}));
    ASSERT_TRUE(panel);
    auto* presets = static_cast<CComboBox*>(panel->GetDlgItem(PTZActionDialog::kPresetCombo));
    // The list comes from the device, in the project's order: Home at 0 and Gate at 1.
    ASSERT_EQ(2, presets->GetCount());
    CString text;
    presets->GetLBText(1, text);
    EXPECT_EQ(CString("Gate"), text);
    EXPECT_EQ(CString("7"),
              [&]
              {
                  CString shown;
                  panel->GetDlgItem(PTZActionDialog::kDwellEdit)->GetWindowText(shown);
                  return shown;
              }());
    // The four radio buttons have consecutive ids, one for each command; command 1 selects the
    // hold time, so its edit field is enabled and the preset list is not.
    EXPECT_EQ(PTZActionDialog::kDwellRadio, panel->GetCheckedRadioButton(819, 822));
    EXPECT_FALSE(presets->IsWindowEnabled());
    EXPECT_TRUE(panel->GetDlgItem(PTZActionDialog::kDwellEdit)->IsWindowEnabled());
    EXPECT_DOUBLE_EQ(7.9, routine->GetParams().dwellTime) << "showing changes nothing";
    parent.ShowWindow(SW_SHOW);
    panel->ShowWindow(SW_SHOW);
    EXPECT_TRUE(test::SaveGalleryWindow(*panel, "korvalis-automation-ptz-routine-panel.png"));

    // A click on "Move to preset", then a typed preset.
    panel->CheckRadioButton(819, 822, PTZActionDialog::kMoveRadio);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(PTZActionDialog::kMoveRadio, BN_CLICKED),
                       reinterpret_cast<LPARAM>(panel->GetDlgItem(PTZActionDialog::kMoveRadio)->GetSafeHwnd()));
    EXPECT_TRUE(presets->IsWindowEnabled());
    EXPECT_FALSE(panel->GetDlgItem(PTZActionDialog::kDwellEdit)->IsWindowEnabled());
    // Setting the text from code does not make the combo box report an edit, so that notification
    // too is sent by hand.
    presets->SetWindowText("Yard");
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(PTZActionDialog::kPresetCombo, CBN_EDITCHANGE),
                       reinterpret_cast<LPARAM>(presets->GetSafeHwnd()));
    PTZActionRoutineParams params = routine->GetParams();
    EXPECT_EQ(0, params.command);
    EXPECT_EQ(CString("Yard"), params.preset);
    // A change stores every field of the panel, not just the one that was touched. The hold time
    // field shows whole seconds, so the 7.9 that was loaded becomes 7.0 here.
    EXPECT_DOUBLE_EQ(7.0, params.dwellTime) << "the panel's position";
    // Selecting from code is silent as well. The notification that follows must make the panel
    // take the selected entry, Home, and not the text typed before it.
    presets->SetCurSel(0);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(PTZActionDialog::kPresetCombo, CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(presets->GetSafeHwnd()));
    EXPECT_EQ(CString("Home"), routine->GetParams().preset);
    // The window is destroyed before its parent, while the unique_ptr still owns the object that
    // belongs to it.
    panel->DestroyWindow();

    // Without a device the list is empty; the preset can still be typed.
    std::unique_ptr<ActionRoutinePanel> bare(routine->CreateDialog(&parent, ActionConstIO{}));
    ASSERT_TRUE(bare);
    EXPECT_EQ(0, static_cast<CComboBox*>(bare->GetDlgItem(PTZActionDialog::kPresetCombo))->GetCount());
    bare->DestroyWindow();
    parent.DestroyWindow();
    Mode().ReleasePTZDevice(device);
}

// Camera-shutter automation ----------------------------------------------------------------------

CameraShutterConditions ShutterRecord(int index, const char* name, const char* prevent, const char* trigger = "")
{
    CameraShutterConditions record;
    record.imagerIndex = index;
    record.imagerName = name;
    // The switch follows from the text: an empty condition name leaves that part of the record
    // off. ShutterRecord(0, "IR left", "", "Pulse") has prevention off and the trigger on.
    record.enablePreventCondition = *prevent != 0;
    record.preventCondition = prevent;
    record.enableNucTrigger = *trigger != 0;
    record.nucTriggerCondition = trigger;
    return record;
}

TEST_F(PTZShutterFixture, ShutterRecordsAreStoredReadBackAndFoundByIndexAndNameThenByName)
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("Shutter");
    EXPECT_TRUE(LoadShutterConditions(section).empty());
    // Stored with index 1 before index 0, so the comparison below also shows that the order of the
    // list is kept and not sorted by imager.
    const CameraShutterConditionsList records{ShutterRecord(1, "IR right", "Hot"),
                                              ShutterRecord(0, "IR left", "", "Pulse")};
    ASSERT_TRUE(SaveShutterConditions(section, records));
    const CString stored = section->GetProfileString("Conditions", "");
    EXPECT_NE(-1, stored.Find("shutter_conditions")) << stored.GetString();
    EXPECT_EQ(records, LoadShutterConditions(section));

    // Keys in any order, unknown ones skipped, other records of the list skipped.
    section->WriteProfileString("Conditions",
                                "{ other int {1} shutter_conditions { nuc_trigger_condition string {P} "
                                "imager_name string {A} extra int {2} enable_nuc_trigger bool {true} } }");
    // The stored text gives no index and no prevention, so these take their defaults: imager 0 and
    // prevention off.
    const CameraShutterConditionsList read = LoadShutterConditions(section);
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(ShutterRecord(0, "A", "", "P"), read[0]);

    // An exact match of index and name wins over an earlier record with the same name: {0, "IR
    // left"} finds B although A stands first. With no such index the first record of that name is
    // taken, so {7, "IR left"} finds A. Names are compared with their case, and a matching index
    // alone is not enough, so the last two keys find nothing.
    const CameraShutterConditionsList list{ShutterRecord(3, "IR left", "A"), ShutterRecord(0, "IR left", "B"),
                                           ShutterRecord(1, "ir right", "C")};
    const struct
    {
        ImagerKey key;
        const char* found;
    } cases[] = {{{0, "IR left"}, "B"}, {{7, "IR left"}, "A"}, {{1, "IR right"}, nullptr}, {{1, ""}, nullptr}};
    for (const auto& c : cases)
    {
        const CameraShutterConditions* record = FindShutterConditions(list, c.key);
        EXPECT_EQ(c.found ? CString(c.found) : CString("(none)"), record ? record->preventCondition : CString("(none)"))
            << c.key.index << " " << c.key.name.GetString();
    }
}

class ShutterFixture : public PTZShutterFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: it opens the project and sets up the queue that the shutter
        // controller posts to.
        PTZShutterFixture::SetUp();
        session->GetConditions().Add(pulse);
        // Started after "Pulse" is added, so both conditions are in the set the monitor begins
        // with.
        Mode().GetConditionMonitor().Start(false, session);
    }
    CRefcountPtr<PatrolTestCondition> pulse{new PatrolTestCondition("Pulse")};
};

TEST_F(ShutterFixture, PreventionFollowsItsConditionPerImagerAndStopAllowsNucEverywhere)
{
    // As with the patrol, true means no failure: with nothing stored the controller stays stopped.
    EXPECT_TRUE(StartShutterAutomation(*session)) << "no records";
    EXPECT_FALSE(Shutters().IsRunning());

    TwoImagerSource* camera = Camera(Live(new TwoImagerSource));
    hot->SetState(-1);
    Shutters().Start({ShutterRecord(1, "IR right", "Hot")});
    // Even an empty list is refused while the controller runs; the records can be replaced only
    // after Stop.
    EXPECT_EQ(CString("Camera shutter controller is already running."),
              PatrolExceptionMessage([&] { Shutters().Start({}); }));
    EXPECT_TRUE(camera->right.calls.empty()) << "state unknown: left as it was";

    // Two state events before the queue runs: one update.
    hot->SetState(1);
    Shutters().OnConditionStateChanged(*hot);
    Shutters().OnConditionStateChanged(*hot);
    Shutters().OnConditionStateChanged(*pulse);
    // RunPending returns how many tasks it ran. The two events of "Hot" share one pending update,
    // which reads the state when it runs, and "Pulse" posts nothing as no record uses it.
    EXPECT_EQ(1, CRunLaterQueue::RunPending());
    EXPECT_EQ((std::vector<std::string>{"prevent"}), camera->right.calls);
    Turn(*hot, 0);
    CRunLaterQueue::RunPending();
    EXPECT_EQ((std::vector<std::string>{"prevent", "allow"}), camera->right.calls);
    EXPECT_TRUE(camera->left.calls.empty()) << "no record for imager 0";

    // A new supply gets the prevention states at once.
    Turn(*hot, 1);
    CRunLaterQueue::RunPending();
    // Attaching the supply sets the prevention within the call: the queue has nothing to run
    // afterwards, and yet the shutter has been told. The first camera must not be used from here
    // on, as its supply has been replaced.
    TwoImagerSource* second = Camera(Live(new TwoImagerSource));
    EXPECT_EQ(0, CRunLaterQueue::RunPending());
    EXPECT_EQ((std::vector<std::string>{"prevent"}), second->right.calls);

    // Stop tells every imager with a shutter that NUC is allowed, not only those with a record.
    // The left one, which was told nothing before, therefore gets its first call here.
    Shutters().Stop();
    EXPECT_EQ((std::vector<std::string>{"prevent", "allow"}), second->right.calls);
    EXPECT_EQ((std::vector<std::string>{"allow"}), second->left.calls) << "every imager";
    EXPECT_FALSE(Shutters().IsRunning());
    Turn(*hot, 1);
    EXPECT_EQ(0, CRunLaterQueue::RunPending()) << "stopped: nothing posted";
}

TEST_F(ShutterFixture, TriggersRunOneNucPerEventOnTheImagerOfTheRecordsName)
{
    TwoImagerSource* camera = Camera(Live(new TwoImagerSource));
    // Stored under another index: the name still finds imager 0.
    ASSERT_TRUE(SaveShutterConditions(ProjectManager::Instance().GetProjectSection("Shutter"),
                                      {ShutterRecord(5, "IR left", "", "Pulse")}));
    ASSERT_TRUE(StartShutterAutomation(*session));
    ASSERT_TRUE(Shutters().IsRunning());
    // Unlike prevention updates, triggers are not merged: each event is a task of its own, so two
    // events give two NUC runs. "Hot" is no record's trigger and adds nothing.
    Shutters().OnConditionTriggered(*pulse);
    Shutters().OnConditionTriggered(*pulse);
    Shutters().OnConditionTriggered(*hot);
    EXPECT_EQ(2, CRunLaterQueue::RunPending());
    EXPECT_EQ((std::vector<std::string>{"nuc", "nuc"}), camera->left.calls);
    EXPECT_TRUE(camera->right.calls.empty());

    // Without shutter control on an imager, nothing reaches it.
    camera->rightHasShutter = false;
    Shutters().Stop();
    EXPECT_EQ((std::vector<std::string>{"nuc", "nuc", "allow"}), camera->left.calls);
    EXPECT_TRUE(camera->right.calls.empty());
}

// The setup pages --------------------------------------------------------------------------------

using ShutterPatrolSetup = ProcessControlSetupDialog;

// The project's conditions, which the setup session reads when the setup opens.
void StorePatrolShutterConditions()
{
    // The setup dialog works on a session of its own, read from the project, and not on the
    // fixture's session. This must be called before the dialog opens, or its condition lists lack
    // these names.
    ProjectManager::Instance()
        .GetProjectSection("Conditions")
        ->WriteProfileString("ConditionsList",
                             "condition { type string {time_pulse} name string {Hot} params { period double {1} } } "
                             "condition { type string {time_pulse} name string {Door} params { period double {1} } }");
}

// Runs the setup dialog on the page; act works on it, then the dialog is cancelled (keeping no
// changes when the page is left modified).
void RunPatrolShutterPage(ShutterPatrolSetup::PageKind kind,
                          const std::function<void(ShutterPatrolSetup&, ProcessControlSetupPage&)>& act)
{
    test::ModalScript script;
    // The steps are registered before DoModal, which returns only when the dialog is closed; they
    // run from inside it, once the dialog is open.
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<ShutterPatrolSetup&>(window);
                      ProcessControlSetupPage* page = dialog.GetPage(kind);
                      ASSERT_TRUE(page);
                      // The page is selected before act runs, so that its window and controls
                      // exist when the test works on them.
                      dialog.SelectPage(page);
                      act(dialog, *page);
                      // The cancel asks whether to keep changes when a page is left modified.
                      bool modified = false;
                      // All pages are looked at, as a rename or deletion in the setup session can
                      // mark pages other than the tested one. A page without a window is not
                      // asked, because m_hWnd is checked first.
                      for (int other = 0; other < ShutterPatrolSetup::kPageCount; ++other)
                          if (ProcessControlSetupPage* tab =
                                  dialog.GetPage(static_cast<ShutterPatrolSetup::PageKind>(other)))
                              modified = modified || (tab->m_hWnd && tab->IsModified());
                      // Prepared only when the question will really come, which is known only now
                      // that act has done its changes.
                      if (modified)
                          script.MessageBox(IDNO);
                  });
    ShutterPatrolSetup dialog;
    dialog.DoModal();
}

TEST_F(PTZShutterFixture, PatrolPageFollowsTheConditionsAndStoresItsSettings)
{
    // Stored before the dialog is opened, as the page takes its values from the project at that
    // time.
    ASSERT_TRUE(WriteProfileObject(*ProjectManager::Instance().GetProjectSection("PTZAutomation"), "Config",
                                   PTZAutomationConfig("Hot", 25)));
    StorePatrolShutterConditions();
    RunPatrolShutterPage(ShutterPatrolSetup::pagePTZ,
                         [&](ShutterPatrolSetup& dialog, ProcessControlSetupPage& base)
                         {
                             auto& page = static_cast<PTZAutomationSetupDialog&>(base);
                             EXPECT_EQ(CString("P&T Control"), page.GetTitle());
                             // The session being edited in the setup: renames and deletions have
                             // to go through its naming context to reach the page.
                             ProcessControlSession& setup = *dialog.GetSession();
                             EXPECT_EQ(CString("Hot"), page.GetConfig().condition);
                             EXPECT_EQ(25, page.GetConfig().dwellTime);
                             EXPECT_FALSE(page.IsModified());
                             std::vector<CString> users;
                             setup.GetSurrounding().FindUsers("Hot", &users);
                             EXPECT_EQ((std::vector<CString>{"Patrol mode condition"}), users);
                             EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-ptz-page.png"));

                             // Typed hold times outside 1..86400 leave the spin's position alone.
                             for (const char* typed : {"0", "90000"})
                             {
                                 // A typed value is treated differently from a stored one: it is
                                 // not brought to the nearest limit but ignored, so 0 leaves 25
                                 // where a stored 0 would become 1. Setting an edit field's text
                                 // does raise its change notification, so no message is sent by
                                 // hand here.
                                 page.SetDlgItemText(PTZAutomationSetupDialog::kDwellEdit, typed);
                                 EXPECT_EQ(25, page.GetConfig().dwellTime) << typed;
                             }
                             page.SetDlgItemText(PTZAutomationSetupDialog::kDwellEdit, "40");
                             EXPECT_TRUE(page.IsModified());
                             ASSERT_TRUE(page.Commit());
                             EXPECT_FALSE(page.IsModified());
                             EXPECT_EQ(40, LoadPTZAutomationConfig().dwellTime);

                             // A rename follows; a deletion falls back to "Never" and marks the page.
                             RenameCondition(setup, "Hot", "Warm");
                             EXPECT_EQ(CString("Warm"), page.GetConfig().condition);
                             // Commit clears the mark that the rename may have left, so the check
                             // after deleting "Door" shows the effect of that deletion alone.
                             page.Commit();
                             DeleteCondition(setup, "Door");
                             EXPECT_FALSE(page.IsModified()) << "not the selected one";
                             DeleteCondition(setup, "Warm");
                             EXPECT_EQ(ActionCondition::ConstFalseConditionName(), page.GetConfig().condition);
                             EXPECT_TRUE(page.IsModified());
                             page.Apply(setup);
                             EXPECT_FALSE(Patrols().IsRunning()) << "constant false starts nothing";
                         });
}

TEST_F(PTZShutterFixture, ShutterPageShowsTheCameraImagersThenTheAbsentOnes)
{
    ASSERT_TRUE(SaveShutterConditions(ProjectManager::Instance().GetProjectSection("Shutter"),
                                      {ShutterRecord(3, "Old cam", "Hot"), ShutterRecord(0, "IR left", "Hot")}));
    // Disconnected: only the stored records, marked not present.
    RunPatrolShutterPage(ShutterPatrolSetup::pageShutter,
                         [&](ShutterPatrolSetup&, ProcessControlSetupPage& base)
                         {
                             auto& page = static_cast<ShutterAutomationSetupDialog&>(base);
                             // Without a supply there are no imagers to list, so the panes are the
                             // stored records alone, in their stored order.
                             ASSERT_EQ(2, page.GetPaneCount());
                             EXPECT_EQ(CString("Old cam (not present)"), page.GetPaneTitle(0));
                             EXPECT_EQ(CString("IR left (not present)"), page.GetPaneTitle(1));
                         });

    TwoImagerSource* camera = Camera(Live(new TwoImagerSource));
    // Set before the dialog opens, so that the page finds the right imager without a shutter when
    // it builds its panes.
    camera->rightHasShutter = false;
    StorePatrolShutterConditions();
    RunPatrolShutterPage(
        ShutterPatrolSetup::pageShutter,
        [&](ShutterPatrolSetup& dialog, ProcessControlSetupPage& base)
        {
            auto& page = static_cast<ShutterAutomationSetupDialog&>(base);
            EXPECT_EQ(CString("Shutter Control"), page.GetTitle());
            // Two imagers of the camera and one absent record. The stored "IR left" record belongs
            // to pane 0 and does not appear a second time among the absent ones.
            ASSERT_EQ(3, page.GetPaneCount());
            EXPECT_EQ(CString("IR left"), page.GetPaneTitle(0));
            EXPECT_EQ(CString("IR right"), page.GetPaneTitle(1));
            EXPECT_EQ(CString("Old cam (not present)"), page.GetPaneTitle(2));
            ShutterAutomationSetupPage* right = page.GetPane(1);
            EXPECT_TRUE(right->GetDlgItem(ShutterAutomationSetupPage::kNotSupportedText)->IsWindowVisible());
            EXPECT_FALSE(right->GetDlgItem(ShutterAutomationSetupPage::kPreventCheck)->IsWindowVisible());

            // The left pane shows its stored record.
            ProcessControlSession& setup = *dialog.GetSession();
            ShutterAutomationSetupPage* left = page.GetPane(0);
            EXPECT_EQ(BST_CHECKED, left->IsDlgButtonChecked(ShutterAutomationSetupPage::kPreventCheck));
            std::vector<CString> users;
            setup.GetSurrounding().FindUsers("Hot", &users);
            EXPECT_EQ((std::vector<CString>{"Camera shutter control condition"}), users);
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-shutter-page.png"));

            // A trigger chosen on the left imager; the unsupported imager is not collected.
            auto* triggers = static_cast<CComboBox*>(left->GetDlgItem(ShutterAutomationSetupPage::kTriggerList));
            // One entry for each stored condition, Hot and Door. The list shows them with a
            // "Condition:" prefix, while the record keeps the bare name.
            ASSERT_EQ(2, triggers->GetCount());
            triggers->SetCurSel(triggers->FindStringExact(-1, "Condition:Hot"));
            left->CheckDlgButton(ShutterAutomationSetupPage::kTriggerCheck, BST_CHECKED);
            // Neither the selection nor the check mark set from code tells the pane anything; this
            // click message is what makes it take the change and mark the page.
            left->SendMessage(
                WM_COMMAND, MAKEWPARAM(ShutterAutomationSetupPage::kTriggerCheck, BN_CLICKED),
                reinterpret_cast<LPARAM>(left->GetDlgItem(ShutterAutomationSetupPage::kTriggerCheck)->GetSafeHwnd()));
            EXPECT_TRUE(page.IsModified());
            CameraShutterConditionsList collected;
            page.Collect(collected);
            // The prevention comes from the stored record and the trigger from the choice just
            // made. The panes are collected in their order, so the absent camera's record, stored
            // first, now comes second.
            CameraShutterConditions expected = ShutterRecord(0, "IR left", "Hot", "Hot");
            EXPECT_EQ((CameraShutterConditionsList{expected, ShutterRecord(3, "Old cam", "Hot")}), collected);

            // A rename reaches every pane; Commit stores, Apply starts the controller.
            RenameCondition(setup, "Hot", "Warm");
            // The same list is used again without being emptied: Collect replaces its content, so
            // the indexes below still mean the left imager and the absent camera.
            page.Collect(collected);
            EXPECT_EQ(CString("Warm"), collected[0].nucTriggerCondition);
            EXPECT_EQ(CString("Warm"), collected[1].preventCondition);
            ASSERT_TRUE(page.Commit());
            EXPECT_EQ(collected, LoadShutterConditions(ProjectManager::Instance().GetProjectSection("Shutter")));
            page.Apply(setup);
            EXPECT_TRUE(Shutters().IsRunning());
            // The record of the absent camera goes to the controller too, so its settings are not
            // lost while that camera is away.
            EXPECT_EQ(collected, Shutters().GetRecords());
            // The controller belongs to the mode and not to the dialog, so closing the dialog
            // would not stop it.
            Shutters().Stop();
        });
}
} // namespace
} // namespace quarnet
