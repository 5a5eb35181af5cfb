// Condition triggers, the unattended trend recorder's trigger cycle on a live supply, its stored
// setup, its setup page, the automation start's step and the status pane.
#include "korvalis/automation/ActionConditionTrigger.h"

#include "AutomationFixture.h"
#include "LogText.h"
#include "afx/Controls.h"
#include "afx/SysParams.h"
#include "basalt/CustomException.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/TriggerPairSelector.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/UnattendedTrendRecorder.h"
#include "korvalis/probes/UnattendedTrendRecorderSetupDialog.h"
#include "korvalis/probes/UnattendedTrendRecorderStatusDialog.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// Evaluate returns a constant, so the condition does not trigger through evaluation results; tests
// trigger it by hand with Fire.
class TrendTestCondition : public ActionCondition
{
public:
    explicit TrendTestCondition(const CString& name) : ActionCondition(name) {}
    CString GetKindText() const override { return "test"; }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};

// Keeps the context of each firing in order, so a test can check both how often a trigger fired
// and with which parameter. Errors are dropped.
class TrendTestListener : public ActionTriggerListener
{
public:
    void OnTrigger(ActionTrigger*, void* context) override { contexts.push_back(context); }
    void OnTriggerError(ActionTrigger*, void*, const CString&) override {}
    std::vector<void*> contexts;
};

// Turns the recorder's notifications into short texts in order of arrival. The stop reason is part
// of the text, as in "stopped 0", so one comparison covers order and reason.
class TrendRecorderEvents : public UnattendedTrendRecorderEventSink
{
public:
    void OnRecorderCreated(UnattendedTrendRecorder&) override { events.push_back("created"); }
    void OnRecorderDestroyed(UnattendedTrendRecorder&) override { events.push_back("destroyed"); }
    void OnRecordingStarted(UnattendedTrendRecorder&) override { events.push_back("started"); }
    void OnRecordingStopped(UnattendedTrendRecorder&, int reason) override
    {
        events.push_back("stopped " + std::to_string(reason));
    }
    std::vector<std::string> events;
};

class TrendTestSupply : public RealtimeSupply
{
public:
    TrendTestSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
};

// Automation with a project "Plant", the system log in a file and the run-later queue.
class TrendAutomation : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        OpenPlantProject();
        StartEventLogAndQueue();
        session = new ProcessControlSession;
    }
    // Takes things down while what they depend on still exists: first the sink, then the recorder,
    // the supply, the session, the log with its queue, and last the base fixture. A failed
    // assertion can leave a test with the recorder running, so nothing here relies on the test's
    // own Stop.
    void TearDown() override
    {
        // The sink is a member of this fixture while the recorder belongs to the mode, so it must
        // be taken off before the fixture goes. This also runs for tests that never added it.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::Instance().GetTrendRecorder().Observers().RemoveSink(events);
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::Instance().GetTrendRecorder().Stop();
        document.SetRealtimeSupply(nullptr);
        session = nullptr;
        StopEventLogAndQueue();
        AutomationFixture::TearDown();
    }
    // The pointer returned is only borrowed: the session's condition set keeps the object, so it
    // must not be deleted by the test.
    TrendTestCondition* AddCondition(const char* name)
    {
        auto* condition = new TrendTestCondition(name);
        session->GetConditions().Add(condition);
        return condition;
    }
    // The condition monitor tells its observers that the condition triggered.
    void Fire(ActionCondition& condition)
    {
        // Enters at the monitor's own notification and skips evaluation, so the test alone decides
        // when a condition triggers and on which thread.
        Mode().GetConditionMonitor().OnConditionTriggered(session->GetConditions(), condition);
    }
    static UnattendedTrendRecorder& Recorder() { return Mode().GetTrendRecorder(); }
    // The project section that the setup page and the automation start read too, so a test can
    // store a setup here and see it picked up.
    CRefcountPtr<SettingsProfile> Section() const
    {
        return ProjectManager::Instance().GetProjectSection("UnattendedTrendRecorder");
    }
    // Reads the file anew on each call. Counts taken from it cover what has been logged since the
    // test began, not only since the last check.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // Only names the folder; a test that records or needs a valid location creates it first.
    std::string Folder() const { return m_root.Path() + "/trends"; }

    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session;
    TrendRecorderEvents events;
};

using ConditionTriggers = TrendAutomation;
using UnattendedTrendRecording = TrendAutomation;
} // namespace

// ---- condition triggers

TEST_F(ConditionTriggers, HiddenConditionsTakeNoIndex)
{
    AddCondition("_B");
    ActionConditionTriggerFactory hidden(session);
    EXPECT_EQ(0u, hidden.GetTriggerCount()) << "the constant conditions and _B are hidden";
    // With no visible conditions index 0 is already past the end: no trigger and empty texts come
    // back.
    EXPECT_FALSE(hidden.CreateTrigger(0, 1, nullptr));
    EXPECT_EQ(CString(), hidden.GetTriggerName(0, 1));
    EXPECT_EQ(CString(), hidden.GetTriggerId(0));

    AddCondition("A");
    // Taking _B out and adding it again puts it between A and C. The visible indices must then
    // close the gap: A is 0 and C is 1, though a hidden condition stands between them in the set.
    session->GetConditions().Remove("_B");
    AddCondition("_B");
    AddCondition("C");
    ActionConditionTriggerFactory factory(session);
    EXPECT_EQ(2u, factory.GetTriggerCount());
    EXPECT_EQ(CString("Condition:C"), factory.GetTriggerId(1));
    // Index 2 would be C if _B were counted; it has to be past the end.
    EXPECT_EQ(CString(), factory.GetTriggerId(2));
    CRefcountPtr<ActionTrigger> trigger = factory.CreateTrigger(1, 0, nullptr);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(CString("Condition:C"), trigger->GetId());
    EXPECT_EQ(0, factory.IsTriggerExcluded(0, 1));
}

// The prefix is "Condition:" with its colon and capital letter, and all that follows is the name,
// spaces included. The bare prefix therefore parses, to an empty name.
TEST_F(ConditionTriggers, IdentifiersParseOnlyWithTheExactPrefix)
{
    const struct
    {
        const char* id;
        int parsed;
        const char* name;
    } cases[] = {
        {"Condition:", 1, ""},          {"Condition:Hot 2", 1, "Hot 2"}, {"condition:A", 0, "unchanged"},
        {"ConditionA", 0, "unchanged"}, {"Condition", 0, "unchanged"},   {"", 0, "unchanged"},
    };
    for (const auto& c : cases)
    {
        // Set beforehand so that a failed parse can be seen to leave the output alone; a cleared
        // name would read "" and fail the comparison.
        CString name = "unchanged";
        EXPECT_EQ(c.parsed, ActionConditionTrigger::ParseTriggerId(c.id, name)) << c.id;
        EXPECT_EQ(CString(c.name), name) << c.id;
    }
    CRefcountPtr<ActionTrigger> hot2(new ActionConditionTrigger("Hot2", 1));
    // The name "2" is the tail of "Hot2", so a comparison of endings would wrongly accept it.
    EXPECT_FALSE(ActionConditionTrigger::IsTriggerOfCondition(hot2, "2"));
    EXPECT_FALSE(ActionConditionTrigger::IsTriggerOfCondition(hot2, "hot2")) << "names compare case-sensitively";
    EXPECT_TRUE(ActionConditionTrigger::IsTriggerOfCondition(hot2, "Hot2"));
    EXPECT_FALSE(ActionConditionTrigger::IsTriggerOfCondition(nullptr, "Hot2"));
}

// Of the events sent, only the two of Hot that arrive as triggered events while the trigger is
// active may reach the listener.
TEST_F(ConditionTriggers, AnActiveTriggerFiresOncePerTriggeredEventOfItsConditionWithItsParameter)
{
    TrendTestCondition* hot = AddCondition("Hot");
    TrendTestCondition* cold = AddCondition("Cold");
    CRefcountPtr<ActionTriggerImpl> trigger(new ActionConditionTrigger("Hot", 1));
    TrendTestListener listener;
    trigger->AlterListener(&listener, true);

    Fire(*hot);
    EXPECT_TRUE(listener.contexts.empty()) << "not active";

    // Only the address matters: it serves as a recognisable token that the listener must get back
    // unchanged.
    int parameter = 0;
    trigger->Activate(&parameter);
    Fire(*hot);
    // Neither another condition's event nor a mere state change of Hot counts, so the four
    // notifications in this block give two contexts.
    Fire(*cold);
    Mode().GetConditionMonitor().OnConditionStateChanged(session->GetConditions(), *hot, 1);
    Fire(*hot);
    EXPECT_EQ((std::vector<void*>{&parameter, &parameter}), listener.contexts);

    trigger->Deactivate();
    Fire(*hot);
    EXPECT_EQ(2u, listener.contexts.size());
    // The listener is declared after the trigger and so is destroyed before it; without this the
    // trigger would be left with a pointer to a dead object.
    trigger->AlterListener(&listener, false);
}

// No condition "Hot" is added to the session here, yet its trigger is made: the identifier alone
// is enough, and the condition is matched by name later. An unknown or empty identifier gives
// null.
TEST_F(ConditionTriggers, StoredIdentifiersMakeTheirTriggersAndUnknownOnesNone)
{
    CRefcountPtr<ActionTrigger> condition = CreateTriggerById("Condition:Hot", true);
    ASSERT_TRUE(condition);
    EXPECT_EQ(CString("Condition:Hot"), condition->GetId());
    CRefcountPtr<ActionTrigger> instant = CreateTriggerById("Instant", true);
    ASSERT_TRUE(instant);
    EXPECT_EQ(CString("Instant"), instant->GetId());
    EXPECT_FALSE(CreateTriggerById("Lightning", false));
    EXPECT_FALSE(CreateTriggerById("", false));
}

// ---- the recorder

namespace
{
// The triggers are tied to the conditions "Go" and "Halt" by name only, so a test has to add
// conditions of these names to drive the cycle. New trigger objects are made on each call, so two
// starts do not share any.
UnattendedTrendRecorderParameters TrendCycleParameters(const std::string& folder)
{
    UnattendedTrendRecorderParameters parameters;
    parameters.location = new RecordingLocation(CString(folder.c_str()), "t_<counter>", 0);
    parameters.aggregateTimeS = 0;
    parameters.measurements = CreateActionMeasurementSet({{"spot S1", e_ThermoProbeValue}});
    parameters.startTrigger = new ActionConditionTrigger("Go", 1);
    parameters.stopTrigger = new ActionConditionTrigger("Halt", 0);
    return parameters;
}
} // namespace

// Walks through the recorder's states in one go: active without a supply, ready, recording, ready
// again, and back to waiting when the supply goes. Later steps build on the state left by earlier
// ones, so their order matters.
TEST_F(UnattendedTrendRecording, WaitsForASupplyThenCyclesBetweenItsTriggers)
{
    fs::create_directories(Folder());
    TrendTestCondition* go = AddCondition("Go");
    TrendTestCondition* halt = AddCondition("Halt");
    Recorder().Observers().AddSink(events);

    Recorder().Start(TrendCycleParameters(Folder()));
    EXPECT_TRUE(Recorder().IsActive());
    EXPECT_EQ(nullptr, Recorder().GetRecorder()) << "no supply yet";
    Fire(*go);
    // A firing without a supply leaves no trace, not even a "created".
    EXPECT_TRUE(events.events.empty());

    document.SetRealtimeSupply(new TrendTestSupply);
    ASSERT_NE(nullptr, Recorder().GetRecorder());
    Fire(*halt);
    EXPECT_FALSE(Recorder().IsRecording()) << "the stop trigger waits until recording runs";
    Fire(*go);
    EXPECT_TRUE(Recorder().IsRecording());
    // Fired while recording already runs; the list checked below shows no second "started" for it.
    Fire(*go);
    Fire(*halt);
    EXPECT_FALSE(Recorder().IsRecording());
    Fire(*go);
    EXPECT_TRUE(Recorder().IsRecording()) << "the start trigger is armed again";
    EXPECT_EQ((std::vector<std::string>{"created", "started", "stopped 0", "started"}), events.events);

    // The supply goes while recording: the recording ends, the recorder waits for the next supply.
    document.SetRealtimeSupply(nullptr);
    // Only the last two entries are compared, as the list still holds the four from the first
    // supply. Recording must end before its recorder is destroyed.
    EXPECT_EQ((std::vector<std::string>{"stopped 0", "destroyed"}),
              std::vector<std::string>(events.events.end() - 2, events.events.end()));
    EXPECT_TRUE(Recorder().IsActive());
    // This firing falls into the time without a supply and must not be remembered: the next supply
    // creates a recorder that does not record yet.
    Fire(*go);
    document.SetRealtimeSupply(new TrendTestSupply);
    EXPECT_EQ("created", events.events.back());
    EXPECT_FALSE(Recorder().IsRecording());

    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    CString thrown;
    try
    {
        Recorder().Start(TrendCycleParameters(Folder()));
    }
    catch (CException* e)
    {
        thrown = test::MessageOf(e);
    }
    EXPECT_EQ(CString("Trend recorder is already running."), thrown);

    Recorder().Stop();
    // The second call must do nothing, which the single "stopped" line in the log shows.
    Recorder().Stop();
    EXPECT_EQ(1, test::CountOf(Log(), "Unattended trend recorder stopped."));
    // One line although there were two supplies, several recordings and a refused start: the log
    // counts successful starts of the whole recorder, not its cycles.
    EXPECT_EQ(1, test::CountOf(Log(), "Unattended trend recorder started."));
    EXPECT_EQ("destroyed", events.events.back());
    EXPECT_FALSE(Recorder().IsActive());
    EXPECT_FALSE(Recorder().GetParameters().startTrigger) << "the triggers are released";
}

// A firing on another thread is only queued. The recorder changes state when the main thread runs
// the queue.
TEST_F(UnattendedTrendRecording, TriggersFiringOnAnotherThreadAreHandledOnTheMainThread)
{
    fs::create_directories(Folder());
    TrendTestCondition* go = AddCondition("Go");
    document.SetRealtimeSupply(new TrendTestSupply);
    Recorder().Start(TrendCycleParameters(Folder()));
    ASSERT_NE(nullptr, Recorder().GetRecorder());

    std::thread acquisition([&] { Fire(*go); });
    // Waiting for the thread to end makes the firing certain to have happened, so the check that
    // nothing is recording yet does not depend on timing.
    acquisition.join();
    EXPECT_FALSE(Recorder().IsRecording()) << "nothing happens off the main thread";
    // Exactly one call was queued by the one firing.
    EXPECT_EQ(1, CRunLaterQueue::RunPending());
    EXPECT_TRUE(Recorder().IsRecording());

    // A firing still queued when the recorder stops finds nothing to start.
    Recorder().Stop();
    std::thread late([&] { Fire(*go); });
    late.join();
    CRunLaterQueue::RunPending();
    EXPECT_EQ(nullptr, Recorder().GetRecorder());
}

// ---- the stored setup

TEST_F(UnattendedTrendRecording, SetupReadsDefaultsAndRoundTrips)
{
    CRefcountPtr<SettingsProfile> section = Section();
    UnattendedTrendRecorderSetup empty;
    // Preset to the opposite of the expected value, so that Load has to set it.
    empty.append = 0;
    empty.Load(*section);
    EXPECT_EQ(1, empty.append) << "no location and no stored append: append";
    EXPECT_EQ(0, empty.recordingEnabled);

    section->WriteProfileString("Location", "C:\\Trends\\t_<counter>");
    // The same object is loaded again with append now 1, so this shows the change in the other
    // direction: append follows from whether a location is stored when it is not stored itself.
    empty.Load(*section);
    EXPECT_EQ(0, empty.append) << "a stored location without append: no append";

    // Unreadable texts do not make Load fail: the measurements come out empty and the time keeps
    // the default of a fresh setup.
    section->WriteProfileString("Measurements", "no such measurement");
    section->WriteProfileString("AggregateTimeS", "soon");
    UnattendedTrendRecorderSetup garbage;
    garbage.Load(*section);
    EXPECT_TRUE(garbage.measurements.empty());
    EXPECT_EQ(UnattendedTrendRecorderSetup().aggregateTimeS, garbage.aggregateTimeS);

    UnattendedTrendRecorderSetup setup;
    setup.recordingEnabled = 1;
    setup.location = "D:\\Plant\\<project> trend";
    setup.fileFormat = 1;
    setup.append = 0;
    setup.measurements = {{"area A1", e_ThermoProbeMax}, {"spot S1", e_ThermoProbeValue}};
    setup.aggregateTimeS = 2.5;
    setup.startTriggerId = "Condition:Hot";
    setup.stopTriggerId = "Counter";
    // Writes over the unreadable values in the same section, so the loads below also show that
    // Save replaces them.
    setup.Save(*section);
    UnattendedTrendRecorderSetup read;
    read.Load(*section);
    EXPECT_EQ(1, read.recordingEnabled);
    EXPECT_EQ(setup.location, read.location);
    EXPECT_EQ(1, read.fileFormat);
    EXPECT_EQ(0, read.append);
    EXPECT_EQ(setup.measurements, read.measurements);
    EXPECT_DOUBLE_EQ(2.5, read.aggregateTimeS);
    EXPECT_EQ(setup.startTriggerId, read.startTriggerId);
    EXPECT_EQ(setup.stopTriggerId, read.stopTriggerId);

    UnattendedTrendRecorderParameters parameters;
    // The stored path is split at its last separator: "D:\Plant\<project> trend" gives the pattern
    // "<project> trend", with the placeholder not yet filled in.
    read.ToParameters(&session->GetSurrounding(), parameters);
    ASSERT_TRUE(parameters.location);
    EXPECT_EQ(CString("<project> trend"), parameters.location->GetPattern());
    ASSERT_TRUE(parameters.measurements);
    EXPECT_EQ(2u, parameters.measurements->GetIds().size());
    UnattendedTrendRecorderParameters defaults;
    // An untouched setup still gets a usable location, while the measurements depend on a
    // surrounding and stay null without one.
    UnattendedTrendRecorderSetup().ToParameters(nullptr, defaults);
    ASSERT_TRUE(defaults.location);
    EXPECT_NE(-1, defaults.location->GetPattern().Find("<project> trend"))
        << defaults.location->GetPattern().GetString();
    EXPECT_FALSE(defaults.measurements) << "without a surrounding no measurements are made";
}

// ---- the automation start's step

TEST_F(UnattendedTrendRecording, TheStartFromTheProjectLogsItsFailuresWithoutAsking)
{
    // Holds no prepared answers and only collects requests, so the check further down can show
    // that both failures passed without a message box.
    test::ModalScript noQuestions;
    CRefcountPtr<SettingsProfile> section = Section();
    // Having nothing to start counts as success, so an automation start is not reported as failed
    // when recording is switched off.
    EXPECT_TRUE(UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(*session)) << "recording is off";
    EXPECT_FALSE(Recorder().IsActive());

    fs::create_directories(Folder());
    UnattendedTrendRecorderSetup setup;
    setup.recordingEnabled = 1;
    setup.location = CString((Folder() + "/t_<counter>").c_str());
    setup.startTriggerId = "Condition:Go";
    // The start trigger is valid and only this one is unknown, which shows that a single bad
    // trigger stops the start.
    setup.stopTriggerId = "Lightning";
    setup.Save(*section);
    EXPECT_FALSE(UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(*session));
    EXPECT_EQ(1,
              test::CountOf(Log(), "Trend recorder auto-start failed. Error:\n'Failed to create recording triggers.'"))
        << Log();
    EXPECT_FALSE(Recorder().IsActive());

    // An invalid location is logged, not asked about: nobody may be there to click.
    setup.location = "nofolder";
    // Made valid now, so that the location is the only thing left to fail.
    setup.stopTriggerId = "Instant";
    setup.Save(*section);
    EXPECT_FALSE(UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(*session));
    EXPECT_EQ(1, test::CountOf(Log(), "Trend recorder auto-start failed. Error:\n'Storage location is invalid!'"))
        << Log();
    EXPECT_TRUE(noQuestions.Requests().empty());

    setup.location = CString((Folder() + "/t_<counter>").c_str());
    setup.Save(*section);
    EXPECT_TRUE(UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(*session));
    EXPECT_TRUE(Recorder().IsActive());
    ASSERT_TRUE(Recorder().GetParameters().startTrigger);
    EXPECT_EQ(CString("Condition:Go"), Recorder().GetParameters().startTrigger->GetId());
    document.SetRealtimeSupply(new TrendTestSupply);
    // The recorder is still active from the call before. The refusal that Start throws is turned
    // into false and a log line here and does not reach the caller.
    EXPECT_FALSE(UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(*session));
    EXPECT_EQ(1, test::CountOf(Log(), "Error:\n'Trend recorder is already running.'")) << Log();
}

// ---- the setup page

namespace
{
// Shows the real setup page in a window of its own. The page works on the session of its dialog,
// not on the fixture's session member, so conditions for its lists have to be given to OpenPage.
class TrendRecorderPage : public TrendAutomation
{
protected:
    void SetUp() override
    {
        TrendAutomation::SetUp();
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0);
    }
    // The page object belongs to the dialog, so its window is destroyed while the object still
    // exists, then the dialog goes, then the parent window. The test for null covers a test that
    // opened no page.
    void TearDown() override
    {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        dialog.reset();
        parent.DestroyWindow();
        TrendAutomation::TearDown();
    }
    // The page of a setup dialog whose session has the conditions, in a window of its own.
    UnattendedTrendRecorderSetupDialog& OpenPage(std::initializer_list<const char*> conditions = {})
    {
        dialog = std::make_unique<ProcessControlSetupDialog>();
        // Added before the page's window is created, so its trigger lists have them from the
        // start.
        for (const char* name : conditions)
            dialog->GetSession()->GetConditions().Add(new TrendTestCondition(name));
        page = static_cast<UnattendedTrendRecorderSetupDialog*>(
            dialog->GetPage(ProcessControlSetupDialog::pageTrendRecorder));
        EXPECT_TRUE(page->CreatePage(&parent));
        page->ShowWindow(SW_SHOW);
        parent.ShowWindow(SW_SHOW);
        return *page;
    }
    // SendMessage returns only after the page has handled the click, so its effects can be checked
    // on the next line.
    void Click(UINT id)
    {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(static_cast<int>(id))->GetSafeHwnd()));
    }
    // CheckDlgButton changes the mark but sends no notification. The click that follows is what
    // makes the page react and enable its controls.
    void Enable()
    {
        page->CheckDlgButton(UnattendedTrendRecorderSetupDialog::kEnable, BST_CHECKED);
        Click(UnattendedTrendRecorderSetupDialog::kEnable);
    }
    // Returns the entries in list order, or nothing if the control does not exist.
    std::vector<std::string> ListTexts(UINT id)
    {
        std::vector<std::string> texts;
        auto* list = static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(id)));
        for (int i = 0; list && i < list->GetCount(); ++i)
        {
            CString text;
            list->GetLBText(i, text);
            texts.push_back(text.GetString());
        }
        return texts;
    }
    // The id must name a control that exists on the page, since the result of GetDlgItem is used
    // without a test.
    bool Enabled(UINT id) { return page->GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }

    CWnd parent;
    std::unique_ptr<ProcessControlSetupDialog> dialog;
    UnattendedTrendRecorderSetupDialog* page = nullptr;
};

// Goes through the program's own converter, so expected texts follow its naming and are not
// spelled out in the tests.
std::string TrendSourceDisplay(const char* internal)
{
    CString display;
    ProbedByThermoDocNameConverter::Shared().ToDisplayName(display, internal);
    return display.GetString();
}
} // namespace

// Takes one page through three stages: switched off, switched on without measurements, and
// complete. Only the last may start the recorder.
TEST_F(TrendRecorderPage, UncheckedItDisablesItsControlsValidatesAndStartsNothing)
{
    UnattendedTrendRecorderSetupDialog& p = OpenPage({"Hot"});
    EXPECT_EQ(CString("Trend Recorder"), p.GetTitle());
    EXPECT_FALSE(p.IsModified());
    for (UINT id : {417u, 418u, 469u, 470u, 788u, 836u, 793u, 471u, 791u, 196u, 197u, 382u, 387u})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(UnattendedTrendRecorderSetupDialog::kEnable));
    EXPECT_TRUE(p.Validate(*dialog->GetSession()));
    p.Apply(*dialog->GetSession());
    EXPECT_FALSE(Recorder().IsActive());

    // Checked but without measurements: nothing starts either.
    Enable();
    EXPECT_TRUE(p.IsModified());
    EXPECT_TRUE(Enabled(196));
    EXPECT_FALSE(Enabled(382)) << "the instant trigger has no options";
    EXPECT_EQ((std::vector<std::string>{"Instant", "Condition:Hot"}), ListTexts(196))
        << "the frame counter only stops a recording";
    // The stop list has one entry more than the start list: the two above and the frame counter.
    EXPECT_EQ(3u, ListTexts(197).size());
    p.Apply(*dialog->GetSession());
    EXPECT_FALSE(Recorder().IsActive());

    // With measurements the page starts the recorder, and what it commits the project keeps.
    fs::create_directories(Folder());
    p.SetLocation(new RecordingLocation(CString(Folder().c_str()), "t_<counter>", 0));
    p.SetMeasurementIds({{"spot S1", e_ThermoProbeValue}});
    EXPECT_TRUE(p.Validate(*dialog->GetSession()));
    // One measurement was chosen on the page, and it has to be in the session before Apply starts
    // the recorder.
    EXPECT_EQ(1u, dialog->GetSession()->GetMeasurements().GetCount()) << "the session samples what is recorded";
    p.Apply(*dialog->GetSession());
    EXPECT_TRUE(Recorder().IsActive());
    EXPECT_TRUE(p.Commit());
    EXPECT_FALSE(p.IsModified());
    UnattendedTrendRecorderSetup stored;
    // Read from the project section and not from the page, so this shows what would be found at
    // the next start.
    stored.Load(*Section());
    EXPECT_EQ(1, stored.recordingEnabled);
    EXPECT_EQ(CString("Instant"), stored.startTriggerId);
    EXPECT_EQ((std::vector<ThermoProbeMeasurementId>{{"spot S1", e_ThermoProbeValue}}), stored.measurements);
}

TEST_F(TrendRecorderPage, AnInvalidLocationWarnsOnThePage)
{
    UnattendedTrendRecorderSetupDialog& p = OpenPage();
    // An unchecked page validates without looking at its settings, so it has to be switched on for
    // the location to matter.
    Enable();
    p.SetLocation(new RecordingLocation(CString(Folder().c_str()), CString(), 0)); // no file name
    test::ModalScript script;
    // The answer is prepared before Validate, which would otherwise wait for someone to close the
    // message box.
    script.MessageBox(IDOK);
    EXPECT_FALSE(p.Validate(*dialog->GetSession()));
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CString("Storage location is invalid!"), script.Requests()[0].text);
}

TEST_F(TrendRecorderPage, TheMeasurementListNamesSourcesAndTheirMeasurementsInGrey)
{
    UnattendedTrendRecorderSetupDialog& p = OpenPage();
    p.SetMeasurementIds({{"spot S1", e_ThermoProbeValue}});
    CString text;
    p.GetMeasurementList().GetWindowText(text);
    EXPECT_EQ(TrendSourceDisplay("spot S1"), text.GetString()) << "a source's only value: its name alone";

    // The two measurements of area A1 are given with spot S1 between them. The list must gather
    // them under one name, at the place where A1 came first.
    p.SetMeasurementIds(
        {{"area A1", e_ThermoProbeMax}, {"spot S1", e_ThermoProbeValue}, {"area A1", e_ThermoProbeMin}});
    p.GetMeasurementList().GetWindowText(text);
    const std::string area = TrendSourceDisplay("area A1");
    const std::string expected = area + " (" + DisplayName(e_ThermoProbeMax, 0).GetString() + "; " +
                                 DisplayName(e_ThermoProbeMin, 0).GetString() + "); " + TrendSourceDisplay("spot S1");
    EXPECT_EQ(expected, text.GetString());

    // The source names are in the text colour, the rest in grey.
    CRichEditCtrlStyled& list = p.GetMeasurementList();
    CHARFORMAT format{};
    // One character only, so the format read back is that of a single run and not a mixture.
    list.SetSel(0, 1);
    list.GetSelectionCharFormat(format);
    EXPECT_NE(GetSysColor(COLOR_GRAYTEXT), format.crTextColor);
    // The source name fills positions 0 to size - 1 and a space follows, so size + 1 is the
    // opening bracket. With a name of 7 characters that is position 8.
    const long detail = static_cast<long>(area.size()) + 1;
    list.SetSel(detail, detail + 1);
    list.GetSelectionCharFormat(format);
    EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), format.crTextColor);

    Enable();
    // Removes the selection, so its highlight does not show in the saved picture.
    list.SetSel(-1, 0);
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-trend-recorder-page.png"));
}

TEST_F(TrendRecorderPage, ConditionChangesRefillTheListsAndTheUsedConditionIsReported)
{
    UnattendedTrendRecorderSetupDialog& p = OpenPage({"Hot", "Cold"});
    Enable();
    auto* start = static_cast<CComboBox*>(p.GetDlgItem(TriggerPairSelector::kStartList));
    // Entry 0 is Instant and entry 1 the first condition, Hot. SetCurSel sends no notification, so
    // the change message is sent by hand for the page to take the choice over.
    start->SetCurSel(1);
    p.SendMessage(WM_COMMAND, MAKEWPARAM(TriggerPairSelector::kStartList, CBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(start->GetSafeHwnd()));
    ASSERT_TRUE(p.GetTriggerSelector().GetTrigger(true));
    EXPECT_EQ(CString("Condition:Hot"), p.GetTriggerSelector().GetTrigger(true)->GetId());

    KorvalisActionSurrounding& surrounding = dialog->GetSession()->GetSurrounding();
    std::vector<CString> users;
    surrounding.FindUsers("Hot", &users);
    EXPECT_EQ((std::vector<CString>{"Recording trigger"}), users);
    // Emptied so that an entry found for Hot cannot be taken for a user of Cold.
    users.clear();
    surrounding.FindUsers("Cold", &users);
    EXPECT_TRUE(users.empty());

    // Starts the rest from an unmodified page, so that a later IsModified can only come from a
    // rename.
    p.Commit();
    ASSERT_FALSE(p.IsModified());
    ActionCondition* cold = dialog->GetSession()->GetConditions().FindCondition("Cold");
    // A rename takes two steps: the condition gets its new name first, then the users are told.
    // The page refills its lists from the conditions, so in the other order it would still find
    // the old name.
    cold->SetName("Colder");
    surrounding.NotifyFunctionRenamed("Cold", "Colder");
    EXPECT_FALSE(p.IsModified()) << "a condition the page does not use changes nothing stored";
    EXPECT_EQ((std::vector<std::string>{"Instant", "Condition:Hot", "Condition:Colder"}), ListTexts(196));
    ActionCondition* hot = dialog->GetSession()->GetConditions().FindCondition("Hot");
    hot->SetName("Hotter");
    surrounding.NotifyFunctionRenamed("Hot", "Hotter");
    // Unlike Cold, Hot was the chosen start trigger, so its rename alters what would be stored.
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ((std::vector<std::string>{"Instant", "Condition:Hotter", "Condition:Colder"}), ListTexts(196));
    // Instant, the two conditions and the frame counter.
    EXPECT_EQ(4u, ListTexts(197).size());
    ASSERT_TRUE(p.GetTriggerSelector().GetTrigger(true));
    EXPECT_EQ(CString("Instant"), p.GetTriggerSelector().GetTrigger(true)->GetId())
        << "the trigger of the old name is no longer offered: the shown entry is the one used";
}

TEST_F(TrendRecorderPage, StoredTriggersAreSelectedAgainWithTheirOptions)
{
    CRefcountPtr<SettingsProfile> section = Section();
    UnattendedTrendRecorderSetup setup;
    setup.recordingEnabled = 1;
    setup.startTriggerId = "Condition:Cold";
    setup.stopTriggerId = "Counter";
    setup.Save(*section);
    // A trigger's options lie in a sub-section named after the side and the trigger's identifier.
    // It is written before the page opens, since the page reads its setup then.
    section->WriteProfileString("StopTriggers\\Counter\\FrameCount", "25");

    UnattendedTrendRecorderSetupDialog& p = OpenPage({"Hot", "Cold"});
    // Filling the page from the stored setup must not count as an edit.
    EXPECT_FALSE(p.IsModified());
    ASSERT_TRUE(p.GetTriggerSelector().GetTrigger(true));
    EXPECT_EQ(CString("Condition:Cold"), p.GetTriggerSelector().GetTrigger(true)->GetId());
    // Checks the kind of the stop trigger as well: any other kind gives null and ends the test at
    // the next line.
    auto* counter = dynamic_cast<CRTLTriggerFrameCounter*>(p.GetTriggerSelector().GetTrigger(false));
    ASSERT_NE(nullptr, counter);
    EXPECT_EQ(25u, counter->GetTargetCount()) << "its options come from its sub-section";
}

// ---- the status pane

using TrendRecorderPane = test::AutomationPanelFixture;

// The pane is hidden until a recorder exists and goes away with it. In between, its text and
// colours follow the recording events.
TEST_F(TrendRecorderPane, ShowsTheRecordersStateInColour)
{
    UnattendedTrendRecorderStatusDialog* pane = panel.GetTrendRecorderPane();
    ASSERT_NE(nullptr, pane);
    EXPECT_FALSE(panel.IsPaneShown(7));
    UnattendedTrendRecorder& recorder = Mode().GetTrendRecorder();
    // Sent through the recorder's observers, so the panel's own subscription is tested too. The
    // recorder is wrapped in std::ref so that the sinks get this very object and no copy.
    recorder.Observers().Fire(&UnattendedTrendRecorderEventSink::OnRecorderCreated, std::ref(recorder));
    EXPECT_TRUE(panel.IsPaneShown(7));
    CString text;
    pane->GetDlgItemText(UnattendedTrendRecorderStatusDialog::kStatus, text);
    EXPECT_EQ(CString("Waiting"), text);

    // A stop with reason 1 reads as an error and one with reason 0 as waiting in the system
    // colours. The last step starts again, to show that the recording colours come back. COLORREF
    // holds blue in the high byte, so 0xAB5959 is a blue and 0x4040C1 a red.
    const struct
    {
        std::function<void()> event;
        const char* text;
        COLORREF color;
        COLORREF background;
    } steps[] = {
        {[&] { pane->OnRecordingStarted(recorder); }, "Recording", 0xFFFFFF, 0xAB5959},
        {[&] { pane->OnRecordingStopped(recorder, 1); }, "Error", 0xFFFFFF, 0x4040C1},
        {[&] { pane->OnRecordingStopped(recorder, 0); }, "Waiting", GetSysColor(COLOR_BTNTEXT),
         GetSysColor(COLOR_BTNFACE)},
        {[&] { pane->OnRecordingStarted(recorder); }, "Recording", 0xFFFFFF, 0xAB5959},
    };
    for (const auto& step : steps)
    {
        step.event();
        pane->GetDlgItemText(UnattendedTrendRecorderStatusDialog::kStatus, text);
        EXPECT_EQ(CString(step.text), text);
        EXPECT_EQ(step.color, pane->GetStatusTextColor()) << step.text;
        EXPECT_EQ(step.background, pane->GetStatusBackground()) << step.text;
    }
    pane->OnFileStarted(recorder, "/data/trends/Plant trend.irtrend");
    pane->GetDlgItemText(UnattendedTrendRecorderStatusDialog::kLocation, text);
    EXPECT_EQ(CString("/data/trends/Plant trend.irtrend"), text);
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-trend-recorder-pane.png"));
    // An empty path is shown as "--", so the location of the previous file does not stay on
    // display.
    pane->OnFileStarted(recorder, "");
    pane->GetDlgItemText(UnattendedTrendRecorderStatusDialog::kLocation, text);
    EXPECT_EQ(CString("--"), text);

    recorder.Observers().Fire(&UnattendedTrendRecorderEventSink::OnRecorderDestroyed, std::ref(recorder));
    EXPECT_FALSE(panel.IsPaneShown(7));
    // The last step left the pane at "Recording". Destroying the recorder must also reset that
    // state, or the next recorder would appear with it.
    EXPECT_EQ(UnattendedTrendRecorderStatusDialog::stateWaiting, pane->GetState());
}
} // namespace quarnet
