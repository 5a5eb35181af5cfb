// Alarm and signal outputs: their records in the project, the grid texts, the output value rules,
// the evaluation per frame (undefined conditions, prolongation, update conditions, panels), the
// controller on the simulated DAQ device (writes, alarm flag, publishing, start failures, a stop
// during frames, a day of frames with flat memory), the automation start step, the status list and e-mail texts, the
// analysis-object marks, the setup page (a personal update condition deleted or renamed) and the status pane.

#include "AutomationFixture.h"
#include "LogText.h"
#include "RoutineTestFrames.h"

#include "StatusListRows.h"
#include "basalt/CSV.h"
#include "basalt/IStreamText.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/automation/ActuatorPropsDialog.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AlarmActuatorProps.h"
#include "korvalis/automation/AlarmActuatorSetupDialog.h"
#include "korvalis/automation/AlarmActuatorStatus.h"
#include "korvalis/automation/AlarmActuatorStatusDialog.h"
#include "korvalis/automation/AnaObjectActuatorStatusUpdater.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/ResidentSize.h"
#include "testsupport/SettableClock.h"
#include "win/Exception.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;

// Only condition, port and type are set, so the rest keeps the constructor's defaults, which the
// tests below lean on: alarm value true, no prolongation, panel index -1 and no name of its own.
// An empty port makes an alarm that is evaluated but writes to no output.
CRefcountPtr<AlarmActuator> MakeAlarm(const char* condition, const char* port = "", int type = e_AlarmActuatorAlarm)
{
    CRefcountPtr<AlarmActuator> alarm(new AlarmActuator);
    alarm->SetCondition(condition);
    alarm->SetOutputPort(port);
    alarm->SetActuatorType(type);
    return alarm;
}

// The state is 1 for met, 0 for not met and -1 for undefined. A condition that a frame's list does
// not mention at all is treated as undefined as well.
KaloConditionState AlarmCondition(const char* name, int state)
{
    KaloConditionState record;
    record.name = name;
    record.state = state;
    return record;
}

// A live frame carrying the condition states, as the condition monitor leaves it.
CRefcountPtr<CThermo> AlarmFrame(const std::vector<KaloConditionState>& conditions)
{
    // The pixel content plays no part in these tests, because the actuators look at the condition
    // states and at the number of panels.
    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 2900);
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetProcessingFrame(1);
    // ProcessFrame is given nothing but the frame, so the states have to sit in its automation
    // state. No extra data is attached here: FindAutomationExtra finds some only after the
    // controller or GetAutomationExtra has put it there.
    state->GetConditionStates() = conditions;
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}

// The text goes through a profile section and LoadActuatorSet, the way the project's own list is
// loaded, so the tests cover the section lookup along with the parsing. The full key written to
// the profile is the section name joined to the ActuatorsList entry.
CRefcountPtr<AlarmActuatorSet> ReadAlarmSet(const CString& text)
{
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(CString()));
    profile->WriteProfileString("DAQActuators\\ActuatorsList", text);
    CRefcountPtr<SettingsProfileSection> section(new SettingsProfileSection(profile, "DAQActuators"));
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    LoadActuatorSet(*section, *set);
    return set;
}

// The frame as the document's last frame, whose automation state the document reports.
bool PutAlarmFrame(ThermoDoc& document, const CRefcountPtr<CThermo>& frame)
{
    // The result must be checked by the caller: if the frame were not appended, an updater reading
    // the document would still see the earlier last frame and a test could compare stale rows.
    return document.GetImageSequence()->AppendFrames({CRefcountPtr<CPreloadImage>(CPreMemoryImage::Create(frame))}, 1);
}

// A condition of the edited session.
class AlarmTestCondition : public ActionCondition
{
public:
    // Evaluate hands back the stored state whatever the frame holds. The tests need these objects
    // only for their names, so that the property lists have conditions to offer and select.
    explicit AlarmTestCondition(const CString& name) : ActionCondition(name) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return GetState(); }
};

// Automation with a project whose DAQ device has the digital outputs Bell, Lamp and Horn.
class AlarmFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        test::AutomationFixture::SetUp();
        // The project manager is released before the project file is written, so that OpenProject
        // below works on an instance obtained after the file is in place.
        ProjectManager::ReleaseInstance();
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        // That matters because OpenProject reads the file right afterwards. The three port names
        // are the only ones the tests can open; any other name makes a start fail.
        std::ofstream(folder + "/Plant.pproj")
            << "; settings profile 1\nProject\\MasterProject=\n"
            << "DAQ\\Driver=Simulated\nDAQ\\Device=AlarmTestDAQ\nDAQ\\Outputs=Bell:digital;Lamp:digital;Horn:digital\n";
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
        StartEventLogAndQueue();
    }
    // The automation mode, the log and the devices are shut down first, while the folder and
    // services of the base fixture still exist.
    void TearDown() override
    {
        EndModeLogAndDevices();
        test::AutomationFixture::TearDown();
    }
    static AlarmActuatorController& Controller() { return Mode().GetAlarmController(); }
    // The device the controller leased (a lease of the test's own, given back at once).
    static CRefcountPtr<DAQDevicePool> Device() { return LeasedDAQDevice(); }
    // Gives the written values in the order of writing, dropping the second part of each record.
    // The device keeps a limited number of recent writes per port, so after a long run this is the
    // tail of the history and not the whole of it.
    static std::vector<double> Values(DAQDevicePool& device, const char* port)
    {
        std::vector<double> values;
        for (const auto& write : device.GetWrites(port))
            values.push_back(write.first);
        return values;
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    // Writes straight to the entry that StartAlarmActuators and the setup page load, so a test can
    // prepare a project without going through the dialog.
    static void StoreAlarms(const AlarmActuatorSet& set)
    {
        ProjectManager::Instance()
            .GetProjectSection("DAQActuators")
            ->WriteProfileString("ActuatorsList", FormatActuatorSet(set));
    }
};
} // namespace

// ---- records and grid

TEST(AlarmActuatorRecords, WrittenInTheirOrderAndReadBackWithDefaultsForMissingRecords)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    // The values set here differ from the defaults checked at the end of this test, for instance
    // panel 2 against -1 and 2.5 s against 0, so a record lost on the way would show up as a
    // default.
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot", "Bell", e_AlarmActuatorSignal);
    alarm->SetName("Kiln");
    alarm->SetPanelIndex(2);
    alarm->SetUpdateCondition("Running");
    alarm->SetAlarmValue(false);
    alarm->SetValueWhenUndefined(true);
    alarm->SetProlongation(2.5);
    alarm->SetAlarmObjectId(AnaObjectId{e_HistRect, 3});
    alarm->SetAlarmObjectName("Area 3");
    alarm->SetIgnoreUpdateCondition(true);
    set->Add(alarm);
    const std::string text = FormatActuatorSet(*set).GetString();
    const char* keys[] = {"condition",
                          "name",
                          "panel_index",
                          "update_condition",
                          "alarm_value",
                          "value_when_condition_undefined",
                          "prolong_alarm_seconds",
                          "output_port",
                          "alarm_ana_object_id",
                          "alarm_ana_object_name",
                          "actuator_type",
                          "ignore_update_condition"};
    size_t at = 0;
    for (const char* key : keys)
    {
        // Each search starts where the last key was found, so a key written too early is missed
        // and the test fails. The tab in front and the space behind keep short keys from matching
        // inside longer ones: "name" must not be found in "alarm_ana_object_name", nor "condition"
        // in "update_condition".
        const size_t found = text.find(std::string("\t") + key + " ", at);
        ASSERT_NE(std::string::npos, found) << key << " in order in\n" << text;
        at = found;
    }
    CRefcountPtr<AlarmActuatorSet> again = ReadAlarmSet(FormatActuatorSet(*set));
    ASSERT_EQ(1u, again->GetCount());
    AlarmActuator* read = again->GetAlarm(0);
    ASSERT_NE(nullptr, read) << "\"Actuator\" records read as alarms";
    EXPECT_EQ(CString("Kiln"), read->GetName());
    EXPECT_EQ(2, read->GetPanelIndex());
    EXPECT_EQ(CString("Running"), read->GetUpdateCondition());
    EXPECT_FALSE(read->GetAlarmValue());
    EXPECT_TRUE(read->GetValueWhenUndefined());
    EXPECT_DOUBLE_EQ(2.5, read->GetProlongation());
    EXPECT_EQ(e_HistRect, read->GetAlarmObjectId().type);
    EXPECT_EQ(3, read->GetAlarmObjectId().index);
    EXPECT_EQ(CString("Area 3"), read->GetAlarmObjectName());
    EXPECT_EQ(e_AlarmActuatorSignal, read->GetActuatorType());
    EXPECT_TRUE(read->IgnoresUpdateCondition());
    // Formatting the set that was read back compares every written record at once, including the
    // condition and the output port, which are not checked one by one above.
    EXPECT_EQ(FormatActuatorSet(*set), FormatActuatorSet(*again));

    // Missing records keep the defaults; a type of another name is an alarm; damaged numbers are
    // no prolongation.
    again = ReadAlarmSet("{ Actuator { condition string {Hot} actuator_type string {Siren} "
                         "prolong_alarm_seconds double {-5} } AlterOutputsCondition string {} }");
    read = again->GetAlarm(0);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(e_AlarmActuatorAlarm, read->GetActuatorType());
    // GetOwnName gives what was stored, GetName falls back to the condition. The grid shows such
    // an alarm as plain "Hot" and not as "Hot / Hot".
    EXPECT_TRUE(read->GetOwnName().IsEmpty());
    EXPECT_EQ(CString("Hot"), read->GetName());
    EXPECT_EQ(CString("Hot"), read->GetColumnText(1, {}));
    EXPECT_TRUE(read->GetAlarmValue());
    // The -5 in the text is taken as 0 on reading, and the rest of the record is still used.
    EXPECT_EQ(0.0, read->GetProlongation());
    // An index of -1 ties the alarm to no panel, so it is evaluated on plain frames too.
    EXPECT_EQ(-1, read->GetPanelIndex());
}

TEST(AlarmActuatorRecords, GridShowsTypeNameConditionPortInUseAndVisibleProlongation)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    EXPECT_EQ(CString("Type"), set->GetColumnTitle(0));
    EXPECT_EQ(CString("Name / Condition"), set->GetColumnTitle(1));
    EXPECT_EQ(CString("Output"), set->GetColumnTitle(2));
    EXPECT_EQ((std::vector<int>{80, 140, 140, 50}), (std::vector<int>{set->GetColumnWidth(0), set->GetColumnWidth(1),
                                                                      set->GetColumnWidth(2), set->GetColumnWidth(3)}));
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot", "Bell", e_AlarmActuatorInvisible);
    alarm->SetName("Kiln");
    // A port found in this map gets the "(in use)" mark. With a map that lacks it the text is just
    // the port name, as the setup page test shows with "Bell +2.000 s".
    const ActuatorPortUseMap ports{{"Bell", 1}};
    // The prolongation is shown with three decimals and left out when it would read as zero:
    // 0.0004 s would print as +0.000 s. The stored value is not rounded by this, and such a tiny
    // time still prolongs in the evaluation.
    const struct
    {
        double seconds;
        const char* output;
    } cases[] = {{0, "Bell (in use)"}, {0.0004, "Bell (in use)"}, {2, "Bell (in use) +2.000 s"}};
    for (const auto& c : cases)
    {
        alarm->SetProlongation(c.seconds);
        EXPECT_EQ(CString(c.output), alarm->GetColumnText(2, ports)) << c.seconds;
    }
    EXPECT_EQ(CString("Invisible"), alarm->GetColumnText(0, ports));
    EXPECT_EQ(CString("Kiln / Hot"), alarm->GetColumnText(1, ports));
    EXPECT_EQ(CString(""), alarm->GetColumnText(3, ports));
    // A type number outside the known ones gives an empty cell instead of an error.
    alarm->SetActuatorType(7);
    EXPECT_EQ(CString(""), alarm->GetColumnText(0, ports));
}

TEST(AlarmActuatorRecords, OutputValueFollowsStateProlongationAndInversion)
{
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot");
    // The order of precedence is prolongation, then undefined, then met or not met. In the last
    // case the state is -1 and the value for undefined is true, yet the output is false, because
    // prolonging counts as alarm on and the alarm value is false. Only state 1 is met: state 5
    // with alarm value false gives true, the same as state 0.
    const struct
    {
        bool alarmValue;
        bool undefinedValue;
        int state;
        bool prolonging;
        bool output;
    } cases[] = {
        {true, false, 1, false, true},  {true, false, 0, false, false}, {true, false, -1, false, false},
        {true, true, -1, false, true},  {true, false, 0, true, true},   {false, false, 1, false, false},
        {false, false, 0, false, true}, {false, false, 5, false, true}, {false, true, -1, true, false},
    };
    for (const auto& c : cases)
    {
        alarm->SetAlarmValue(c.alarmValue);
        alarm->SetValueWhenUndefined(c.undefinedValue);
        EXPECT_EQ(c.output, alarm->OutputValue(c.state, c.prolonging))
            << c.alarmValue << c.undefinedValue << " state " << c.state << " prolonging " << c.prolonging;
    }
}

// ---- evaluation

TEST(AlarmActuatorEvaluation, ProlongationKeepsAOneFrameAlarmOnForItsTime)
{
    test::SettableClock clock;
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot");
    alarm->SetProlongation(2);
    set->Add(alarm);
    std::vector<AlarmActuatorState> states;
    int status = -1;
    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 2900);
    // The states vector is handed back in on each call, and it is what remembers when the alarm
    // began. A fresh vector per step would lose the prolongation.
    const auto step = [&](int hot)
    {
        set->Evaluate(frame, {AlarmCondition("Hot", hot)}, status, states);
        return states[0].IsActive();
    };
    EXPECT_TRUE(step(1));
    clock.Advance(100);
    EXPECT_TRUE(step(0)) << "prolonged";
    clock.Advance(1850);
    EXPECT_TRUE(step(0));
    // The steps add up to 100 + 1850 + 50 = 2000 ms since the frame that met the condition. At
    // 1950 ms the alarm is still on, and at exactly 2000 ms it is off, so the end of the
    // prolongation is exclusive.
    clock.Advance(50);
    EXPECT_FALSE(step(0)) << "2 s reached";
    // A condition met longer keeps the alarm on beyond the prolongation.
    EXPECT_TRUE(step(1));
    clock.Advance(3000);
    EXPECT_TRUE(step(1));
    // The time runs from the start of the alarm and not from the last frame that met the
    // condition. After 3000 ms the 2 s are used up, so the next frame with the condition off ends
    // the alarm without any clock advance. The prolongation is a minimum duration, not an added
    // tail.
    EXPECT_FALSE(states[0].prolonging);
    EXPECT_FALSE(step(0));
    EXPECT_EQ(1, status);

    // A tiny prolongation still prolongs; none never does.
    CRefcountPtr<AlarmActuator> tiny = MakeAlarm("Hot");
    tiny->SetProlongation(0.0004);
    // The set grows to three actuators while the states vector still has one entry. The next
    // Evaluate has to bring the vector to the size of the set, since entries 1 and 2 are read
    // below.
    set->Add(tiny);
    set->Add(MakeAlarm("Hot"));
    step(1);
    step(0);
    EXPECT_TRUE(states[1].IsActive());
    EXPECT_FALSE(states[2].IsActive());
    // The clock has stood still between the two steps, so 0 ms had passed and 0.4 ms was not yet
    // reached. One millisecond is enough to pass it.
    clock.Advance(1);
    step(0);
    EXPECT_FALSE(states[1].IsActive());
}

TEST(AlarmActuatorEvaluation, UpdateConditionsAndPanelsDecideWhichActuatorsChange)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    set->SetUpdateCondition("Running");
    CRefcountPtr<AlarmActuator> plain = MakeAlarm("Hot");
    CRefcountPtr<AlarmActuator> ignoring = MakeAlarm("Hot");
    ignoring->SetIgnoreUpdateCondition(true);
    set->Add(plain);
    set->Add(ignoring);
    std::vector<AlarmActuatorState> states;
    int status = -1;
    // Resetting gives one entry per actuator with an undefined condition and no update, the state
    // a set has before its first frame.
    set->ResetStates(states);
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(-1, states[0].conditionState);
    EXPECT_FALSE(states[0].updated);

    CRefcountPtr<CThermo> frame = test::RoutineFrame(4, 3, 2900);
    // The status tells how many actuators followed the frame: 0 for none, 1 for all of them, 2 for
    // some. Here the general condition is off, so the plain actuator is frozen and the one
    // ignoring the condition is evaluated, which gives 2.
    set->Evaluate(frame, {AlarmCondition("Running", 0), AlarmCondition("Hot", 1)}, status, states);
    EXPECT_EQ(2, status) << "only the ignoring one";
    EXPECT_EQ(-1, states[0].conditionState) << "kept";
    EXPECT_EQ(1, states[1].conditionState);

    ignoring->SetIgnoreUpdateCondition(false);
    // Hot has gone to 0, but nobody is updated, so the second actuator still reports the 1 from
    // the frame before. Suspended actuators hold their last state and do not fall back to
    // undefined.
    set->Evaluate(frame, {AlarmCondition("Running", 0), AlarmCondition("Hot", 0)}, status, states);
    EXPECT_EQ(0, status);
    EXPECT_EQ(1, states[1].conditionState);

    set->Evaluate(frame, {AlarmCondition("Running", 1), AlarmCondition("Hot", 0)}, status, states);
    EXPECT_EQ(1, status);
    EXPECT_EQ(0, states[0].conditionState);

    // A personal update condition that does not hold, and a panel the frame lacks.
    plain->SetUpdateCondition("Door");
    // Panel indexes count from 0, so index 3 asks for a fourth panel and this frame has no such
    // panel. The actuator is then skipped just as if its update condition were off.
    ignoring->SetPanelIndex(3);
    // Running holds and Hot is met, yet neither state changes: the general condition does not make
    // up for a personal one that is off, nor for an absent panel.
    set->Evaluate(frame, {AlarmCondition("Running", 1), AlarmCondition("Hot", 1), AlarmCondition("Door", 0)}, status,
                  states);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, states[0].conditionState);
    ignoring->SetPanelIndex(1);
    CRefcountPtr<CThermo> composite = test::RoutineCompositeFrame(2);
    set->Evaluate(composite, {AlarmCondition("Running", 1), AlarmCondition("Hot", 1), AlarmCondition("Door", 1)},
                  status, states);
    EXPECT_EQ(1, status) << "panel 2 of two is live";
    EXPECT_EQ(1, states[0].conditionState);
    EXPECT_EQ(1, states[1].conditionState);
}

// ---- the controller

TEST_F(AlarmFixture, OutputsAreWrittenEveryFrameAndTheStatesTravelWithTheFrame)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    CRefcountPtr<AlarmActuator> bell = MakeAlarm("Hot", "Bell");
    // With this setting Bell is switched on while Hot is undefined, which lets the first frame
    // tell the value for undefined apart from a plain "not met".
    bell->SetValueWhenUndefined(true);
    CRefcountPtr<AlarmActuator> lamp = MakeAlarm("Hot", "Lamp", e_AlarmActuatorSignal);
    lamp->SetAlarmValue(false); // inverted
    CRefcountPtr<AlarmActuator> horn = MakeAlarm("Cold", "Horn");
    horn->SetIgnoreUpdateCondition(true);
    set->Add(bell);
    set->Add(lamp);
    set->Add(horn);
    set->SetUpdateCondition("Running");
    Controller().Start(false, set);
    EXPECT_TRUE(Controller().IsRunning());
    // Three ports share a single lease, so the use count is 1 and not 3.
    EXPECT_EQ(1, Mode().GetDAQUseCount());
    EXPECT_TRUE(Mode().NeedsDAQDevice(false, true));
    CRefcountPtr<DAQDevicePool> device = Device();
    ASSERT_TRUE(device);

    // Undefined conditions: the value for undefined.
    CRefcountPtr<CThermo> frame = AlarmFrame({AlarmCondition("Running", 1)});
    Controller().ProcessFrame(frame);
    // The first frame names only Running, so Hot and Cold are undefined. Bell gets its value for
    // undefined, which is 1.
    EXPECT_EQ((std::vector<double>{1}), Values(*device, "Bell"));
    EXPECT_EQ((std::vector<double>{0}), Values(*device, "Lamp"));
    // Bell's output is 1 at this point, but the flag follows the state of the alarms and not the
    // values written, so it stays off.
    EXPECT_FALSE(Mode().IsAlarmActive());

    frame = AlarmFrame({AlarmCondition("Running", 1), AlarmCondition("Hot", 1), AlarmCondition("Cold", 0)});
    Controller().ProcessFrame(frame);
    EXPECT_EQ((std::vector<double>{1, 1}), Values(*device, "Bell"));
    EXPECT_EQ((std::vector<double>{0, 0}), Values(*device, "Lamp")) << "inverted: 0 while met";
    EXPECT_EQ((std::vector<double>{0, 0}), Values(*device, "Horn"));
    EXPECT_TRUE(Mode().IsAlarmActive());
    const KaloAutomationExtra* extra = FindAutomationExtra(frame);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(1, extra->alarmUpdatingStatus);
    // There is one entry per actuator in the order of the set, whether or not it has been updated
    // in this frame.
    ASSERT_EQ(3u, extra->alarmEntries.size());
    EXPECT_TRUE(extra->alarmEntries[0].abnormal);
    EXPECT_TRUE(extra->alarmEntries[1].active);
    EXPECT_FALSE(extra->alarmEntries[1].abnormal) << "a signal is not abnormal";
    // Active tells whether the signal is on, outputValue what was sent to the port. For an
    // inverted output the two are opposite, so one must not be derived from the other.
    EXPECT_EQ(0, extra->alarmEntries[1].outputValue);

    // General condition off: only the one ignoring it changes, the others are rewritten unchanged.
    frame = AlarmFrame({AlarmCondition("Running", 0), AlarmCondition("Hot", 0), AlarmCondition("Cold", 1)});
    Controller().ProcessFrame(frame);
    // Bell holds its 1 although Hot is now 0, because the general condition froze it. The value is
    // written again all the same, so the number of writes grows by one with each frame on every
    // port.
    EXPECT_EQ((std::vector<double>{1, 1, 1}), Values(*device, "Bell"));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), Values(*device, "Lamp"));
    EXPECT_EQ((std::vector<double>{0, 0, 1}), Values(*device, "Horn"));
    EXPECT_EQ(2, FindAutomationExtra(frame)->alarmUpdatingStatus);

    frame = AlarmFrame({AlarmCondition("Running", 1), AlarmCondition("Hot", 0), AlarmCondition("Cold", 0)});
    Controller().ProcessFrame(frame);
    EXPECT_EQ(0.0, Values(*device, "Bell").back());
    EXPECT_EQ(1.0, Values(*device, "Lamp").back()) << "inverted: 1 while not met";
    EXPECT_FALSE(Mode().IsAlarmActive());

    // Extra data of another kind is left alone.
    class OtherExtra : public KaloAutomationStateExtraData
    {
    };
    frame = AlarmFrame({AlarmCondition("Running", 1)});
    // The extra data slot is already taken by a foreign type. FindAutomationExtra checks the type
    // and so returns null here, which means code that reads the entries has to allow for null.
    GetThermoAutomationState(frame)->SetExtraData(CRefcountPtr<KaloAutomationStateExtraData>(new OtherExtra));
    Controller().ProcessFrame(frame);
    EXPECT_EQ(nullptr, FindAutomationExtra(frame));

    // Stopping the mode also stops the controller, which gives back the lease and clears the
    // output pointer in each actuator. The set itself lives on in the test and could be started
    // again.
    Mode().Stop();
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    EXPECT_EQ(nullptr, bell->GetOutput());
    EXPECT_NE(std::string::npos, Log().find("Alarm actuator controller stopped."));
}

TEST_F(AlarmFixture, ADayOfFramesKeepsTheMemoryFlat)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    set->Add(MakeAlarm("Hot", "Bell"));
    set->Add(MakeAlarm("Hot", "Lamp", e_AlarmActuatorSignal));
    set->Add(MakeAlarm("Cold", "Horn"));
    Controller().Start(false, set);
    // The same two frames are used throughout, so the test adds no frames of its own to the heap,
    // and any growth comes from the processing.
    const CRefcountPtr<CThermo> frames[] = {AlarmFrame({AlarmCondition("Hot", 1), AlarmCondition("Cold", 0)}),
                                            AlarmFrame({AlarmCondition("Hot", 0), AlarmCondition("Cold", 1)})};
    // Ten frames a second for a day, every output written each frame.
    constexpr int kFrames = 10 * 86400;
    size_t warm = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // The frame changes every 50 passes, that is every 5 seconds at ten frames a second, so
        // alarms keep going on and off and the paths for both changes are exercised.
        Controller().ProcessFrame(frames[(frame / 50) % 2]);
        // The baseline is taken at frame 86400 of 864000, when the bounded write history and other
        // buffers filled on first use have reached their size. Measuring from the start would
        // count that filling as growth.
        if (frame == kFrames / 10)
            warm = test::HeapInUseBytes();
    }
    const size_t end = test::HeapInUseBytes();
    ASSERT_NE(0u, warm);
    // The allowance is 256 * 1024 = 262144 bytes. Some 777600 frames lie between the two
    // measurements, so even one byte lost per frame would go over it.
    EXPECT_EQ("", test::HeapGrowthOver(warm, end, 256u << 10));
    CRefcountPtr<DAQDevicePool> device = Device();
    ASSERT_TRUE(device);
    // Horn was written 864000 times, but the device keeps only the latest kRecentWrites. This
    // bound is part of what keeps the memory flat.
    EXPECT_EQ(DAQDevicePool::kRecentWrites, device->GetWrites("Horn").size());
    Mode().Stop();
}

TEST_F(AlarmFixture, APortlessSetLeasesNoDeviceYetRaisesTheAlarmFlag)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    set->Add(MakeAlarm("Hot"));
    Controller().Start(false, set);
    // With no port in the set there is nothing to open, so monitoring runs without taking a device
    // from others. The alarm flag and the published entries do not depend on one.
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    EXPECT_FALSE(Controller().HoldsDAQDevice());
    Controller().ProcessFrame(AlarmFrame({AlarmCondition("Hot", 1)}));
    EXPECT_TRUE(Mode().IsAlarmActive());

    try
    {
        Controller().Start(false, set);
        ADD_FAILURE() << "a second start";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("Alarm actuators are already running."), GetErrorString(e));
        // An MFC exception caught by pointer belongs to the catcher and has to be deleted here, or
        // it leaks.
        e->Delete();
    }
    Controller().Stop();
    // The second call finds nothing running and must do nothing, since several places may stop the
    // controller.
    Controller().Stop();
    EXPECT_FALSE(Controller().IsRunning());
}

TEST_F(AlarmFixture, AnOutputThatCannotBeOpenedLeavesNoOutputOpenAndNoLease)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    CRefcountPtr<AlarmActuator> bell = MakeAlarm("Hot", "Bell");
    set->Add(bell);
    // The device has no port called Siren, and this actuator stands second on purpose: Bell is
    // opened first, so the failure happens with one output already open and the controller has to
    // undo it.
    set->Add(MakeAlarm("Hot", "Siren"));
    // The flag proves that the catch block was entered. Without it a start that wrongly succeeded
    // would skip the checks inside the block unnoticed.
    bool threw = false;
    try
    {
        Controller().Start(false, set);
    }
    catch (CException* e)
    {
        threw = true;
        EXPECT_NE(-1, GetErrorString(e).Find("Siren"));
        e->Delete();
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(Controller().IsRunning());
    // A failed start must leave the same state as no start: no output pointer in the set and a use
    // count of 0, so that a later start can lease the device again.
    EXPECT_EQ(nullptr, bell->GetOutput());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
}

TEST_F(AlarmFixture, StopDuringFramesReleasesNoOutputStillBeingWritten)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    set->Add(MakeAlarm("Hot", "Bell"));
    set->Add(MakeAlarm("Hot", "Lamp"));
    Controller().Start(false, set);
    CRefcountPtr<DAQDevicePool> device = Device();
    ASSERT_TRUE(device);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread acquisition(
        [&]
        {
            while (!done)
            {
                // The condition alternates with the frame count, so that the written values keep
                // changing while Stop comes in from the other thread.
                Controller().ProcessFrame(AlarmFrame({AlarmCondition("Hot", frames % 2)}));
                // The count goes up only after ProcessFrame has returned, so it counts finished
                // frames. The waits below depend on that.
                ++frames;
            }
        });
    while (frames < 20)
        std::this_thread::yield();
    Controller().Stop();
    // The writes are counted after Stop has returned. A frame in progress when Stop was called may
    // still have written before that, which is allowed.
    const size_t written = device->GetWrites("Bell").size() + device->GetWrites("Lamp").size();
    const int stoppedAt = frames;
    // The thread goes on calling ProcessFrame on the stopped controller for 20 more frames. These
    // calls must return without writing, and they give a late write the time to show up in the
    // count.
    while (frames < stoppedAt + 20)
        std::this_thread::yield();
    done = true;
    acquisition.join();
    EXPECT_EQ(written, device->GetWrites("Bell").size() + device->GetWrites("Lamp").size())
        << "nothing is written once Stop returned";
    // Equal counts show that Stop did not cut a frame in two, with Bell written and Lamp not.
    EXPECT_EQ(device->GetWrites("Bell").size(), device->GetWrites("Lamp").size()) << "each frame wrote both";
    EXPECT_EQ(nullptr, set->GetAlarm(0)->GetOutput());
}

TEST_F(AlarmFixture, TheStartStepLoadsTheProjectsSetAndLogsFailures)
{
    // A project without alarms counts as success, so the automation start is not reported as
    // failed merely because nobody has set up an alarm.
    EXPECT_TRUE(StartAlarmActuators()) << "no alarms: nothing starts";
    EXPECT_FALSE(Controller().IsRunning());

    CRefcountPtr<AlarmActuatorSet> stored(new AlarmActuatorSet);
    stored->Add(MakeAlarm("Hot", "Bell"));
    StoreAlarms(*stored);
    EXPECT_TRUE(StartAlarmActuators());
    ASSERT_TRUE(Controller().IsRunning());
    EXPECT_EQ(CString("Bell"), Controller().GetSet()->Get(0)->GetOutputPort());
    // Where the controller's own Start throws on a second start, the start step returns false and
    // leaves a line in the log.
    EXPECT_FALSE(StartAlarmActuators()) << "already running";
    EXPECT_NE(std::string::npos, Log().find("Alarm monitoring auto-start failed.")) << Log();
    Controller().Stop();

    // The list breaks off inside a string, so loading fails before anything is started. It has its
    // own log text, which tells a damaged project apart from a set that could not be started.
    ProjectManager::Instance()
        .GetProjectSection("DAQActuators")
        ->WriteProfileString("ActuatorsList", "{ Actuator { condition string {Hot");
    EXPECT_FALSE(StartAlarmActuators());
    EXPECT_FALSE(Controller().IsRunning());
    EXPECT_NE(std::string::npos, Log().find("Loading alarm settings failed.")) << Log();
}

TEST_F(AlarmFixture, AnAlarmWithTheOfferedPersonalConditionFollowsItsConditionHoweverItStarts)
{
    // Added as the property dialog's OK makes it: condition and port chosen, every other choice left
    // as offered, the personal update condition at the list's "---".
    CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
    conditions->Add(new AlarmTestCondition("Hot"));
    conditions->Add(new AlarmTestCondition("Door"));
    CRefcountPtr<DAQDevicePool> setupDevice;
    // The output port choice is filled from a device, so one is leased for the length of the
    // setup, apart from the controller's lease. It has to be given back before the set is started
    // below.
    ASSERT_TRUE(Mode().GetDAQDeviceForSetup(setupDevice));
    CRefcountPtr<AlarmActuatorSet> edited(new AlarmActuatorSet);
    // CreateActuator only makes the object and does not add it. The set gets its member further
    // down, and that is the actuator CreateFromProps returns and not this one.
    CRefcountPtr<Actuator> fresh = edited->CreateActuator();
    std::shared_ptr<ActuatorProps> props = fresh->CreateProps(nullptr, conditions, setupDevice, {});
    auto* alarmProps = dynamic_cast<AlarmActuatorProps*>(props.get());
    ASSERT_NE(nullptr, alarmProps);
    EXPECT_EQ(CString("---"), alarmProps->UpdateConditionProp().GetSelectedText());
    ASSERT_TRUE(alarmProps->ConditionProp().SelectText("Hot"));
    ASSERT_TRUE(alarmProps->OutputPortProp().SelectText("Bell"));
    int failing = -1;
    CString error;
    CRefcountPtr<Actuator> made = fresh->CreateFromProps(*props, nullptr, failing, error);
    ASSERT_TRUE(made) << error.GetString();
    EXPECT_EQ(CString(), made->GetUpdateCondition()) << "\"---\" is no condition";
    Mode().ReleaseDAQDevice(setupDevice);
    edited->Add(made);

    struct Case
    {
        const char* what;
        CString stored;
        bool byStartStep;
    };
    const CString fromDialog = FormatActuatorSet(*edited);
    // As this version stored the same alarm before.
    const CString olderProject = "{ Actuator { name string {Hot} condition string {Hot} output_port string {Bell} "
                                 "update_condition string {---} } }";
    // Two stored forms times two ways of starting. The dialog's form has an empty update
    // condition, the older one carries the literal "---", and both have to end up as an alarm
    // without a personal update condition.
    const Case cases[] = {{"added, started by the automation start", fromDialog, true},
                          {"added, started by the setup dialog", fromDialog, false},
                          {"stored with ---, started by the automation start", olderProject, true},
                          {"stored with ---, started by the setup dialog", olderProject, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProjectManager::Instance().GetProjectSection("DAQActuators")->WriteProfileString("ActuatorsList", c.stored);
        if (c.byStartStep)
            ASSERT_TRUE(StartAlarmActuators()) << Log();
        else
        {
            // This is the other way in: the set is loaded by the caller and handed to the
            // controller directly, so the cleaning up of "---" has to happen in loading and not in
            // the start step alone.
            CRefcountPtr<AlarmActuatorSet> loaded(new AlarmActuatorSet);
            LoadActuatorSet(*ProjectManager::Instance().GetProjectSection("DAQActuators"), *loaded);
            Controller().Start(false, loaded);
        }
        ASSERT_EQ(CString(), Controller().GetSet()->Get(0)->GetUpdateCondition());
        CRefcountPtr<DAQDevicePool> device = Device();
        ASSERT_TRUE(device);
        // The write history may still hold values of the cases before, so the present length is
        // noted and only what comes after it is compared.
        const size_t before = device->GetWrites("Bell").size();
        std::vector<double> expected;
        for (int hot : {1, 0, 1, 0})
        {
            CRefcountPtr<CThermo> frame = AlarmFrame({AlarmCondition("Door", 0), AlarmCondition("Hot", hot)});
            Controller().ProcessFrame(frame);
            expected.push_back(hot);
            // Door is 0 in every frame here, and the status still has to be 1. If "---" were taken
            // as a condition name, it would be undefined in each frame and the alarm would stay
            // frozen.
            EXPECT_EQ(1, Controller().GetUpdatingStatus()) << "Alarms updating: Yes";
            const KaloAutomationExtra* extra = FindAutomationExtra(frame);
            ASSERT_NE(nullptr, extra);
            ASSERT_EQ(1u, extra->alarmEntries.size());
            EXPECT_EQ(hot, extra->alarmEntries[0].conditionState);
        }
        const std::vector<double> written = Values(*device, "Bell");
        EXPECT_EQ(expected, std::vector<double>(written.begin() + static_cast<long>(before), written.end()));
        // The next case starts the controller again, which is refused while it is running.
        Controller().Stop();
    }
}

// ---- status texts and the list

namespace
{
// The analysis objects keep a pointer to this class info, so it is kept at namespace scope, where
// it outlives them. With it, an object numbered 4 answers to the id {e_HistRect, 4}.
AnaObjectClassInfoImpl<AnaObject> g_alarmMarkArea{"alarm_mark_test_area", e_HistRect, nullptr};

// Builds an entry by hand without the controller. An entry is abnormal only when it is active and
// of the alarm type, so signals and invisible ones do not count, and a null actuator is allowed
// and gives a normal entry.
AlarmActuatorEntry AlarmEntry(AlarmActuator* alarm, int state, bool active)
{
    AlarmActuatorEntry entry;
    entry.actuator = alarm;
    entry.conditionState = state;
    entry.active = active;
    entry.abnormal = active && alarm && alarm->GetActuatorType() == e_AlarmActuatorAlarm;
    return entry;
}
} // namespace

TEST(AlarmStatusTexts, StateTextsAndStylesFollowTypeActivityAndUpdating)
{
    const AlarmStateTexts texts;
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot");
    CRefcountPtr<AlarmActuator> signal = MakeAlarm("Hot", "", e_AlarmActuatorSignal);
    // The text depends on type and activity, the style also on the updating status. An active
    // alarm has style 6 while some or all actuators are updated, but style 3 when the status is 0,
    // though the text stays ALARM. A signal reads On or Off where an alarm reads ALARM or OK.
    const struct
    {
        AlarmActuator* actuator;
        int state;
        bool active;
        int updating;
        const char* text;
        int style;
    } cases[] = {
        {alarm, -1, false, 1, "Undef.", 5}, {signal, 1, true, 1, "On", 3},   {signal, 0, false, 1, "Off", 4},
        {alarm, 0, false, 1, "OK", 2},      {alarm, 1, true, 2, "ALARM", 6}, {alarm, 0, true, 0, "ALARM", 3},
    };
    for (const auto& c : cases)
    {
        int style = 0;
        EXPECT_EQ(CString(c.text), AlarmStateText(AlarmEntry(c.actuator, c.state, c.active), c.updating, texts, style))
            << c.text;
        EXPECT_EQ(c.style, style) << c.text;
    }
}

TEST(AlarmStatusTexts, EmailTextListsInvisibleOnesAndSaysYesForPartialUpdating)
{
    CRefcountPtr<AlarmActuator> kiln = MakeAlarm("Hot");
    kiln->SetName("Kiln");
    CRefcountPtr<AlarmActuator> hidden = MakeAlarm("Cold", "", e_AlarmActuatorInvisible);
    KaloAutomationExtra extra;
    // The old content makes visible that the text is cleared even when there is nothing to list
    // and the function returns false.
    CString text = "old";
    EXPECT_FALSE(FormatAlarmEntries(&extra, ": ", "\r\n", text));
    EXPECT_TRUE(text.IsEmpty());
    extra.alarmUpdatingStatus = 2;
    // The three entries part the two outputs: the e-mail text lists the invisible one and leaves
    // out the entry without an actuator, while the list does the opposite.
    extra.alarmEntries = {AlarmEntry(kiln, 1, true), AlarmEntry(hidden, 0, false), AlarmEntry(nullptr, 0, false)};
    ASSERT_TRUE(FormatAlarmEntries(&extra, ": ", "\r\n", text));
    EXPECT_EQ(CString("Alarms updating: Yes\r\nKiln: ALARM\r\nCold: Off\r\n"), text);

    // The list leaves the invisible one out and shows "Partial".
    AlarmActuatorStateUpdater updater;
    AlarmActuatorListControlDataSource source(updater);
    ThermoDoc document;
    CRefcountPtr<CThermo> frame = AlarmFrame({});
    // GetAutomationExtra attaches the extra data when the frame has none, unlike
    // FindAutomationExtra, which only looks. AlarmFrame leaves it out, so the attaching form is
    // needed here.
    GetAutomationExtra(frame)->alarmUpdatingStatus = extra.alarmUpdatingStatus;
    GetAutomationExtra(frame)->alarmEntries = extra.alarmEntries;
    ASSERT_TRUE(PutAlarmFrame(document, frame));
    updater.UpdateFromDocument(&document);
    // The entry without an actuator stays, with no name.
    ASSERT_EQ(3u, test::StatusListRows(source).size());
    // Row 0 is the updating status and not an actuator, so the first alarm stands in row 1.
    EXPECT_EQ((test::StatusListRow{"Alarms updating", "Partial", 3}), test::StatusListRows(source)[0]);
    EXPECT_EQ((test::StatusListRow{"Kiln", "ALARM", 6}), test::StatusListRows(source)[1]);
    EXPECT_TRUE(updater.HasAbnormalEntry());
}

TEST(AlarmStatusList, StartShowsUndefinedStatesAndFramesReportChangedRowsOrTheWholeList)
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    set->Add(MakeAlarm("Hot"));
    set->Add(MakeAlarm("Cold", "", e_AlarmActuatorInvisible));
    set->Add(MakeAlarm("Door", "", e_AlarmActuatorSignal));
    AlarmActuatorStateUpdater updater;
    AlarmActuatorListControlDataSource source(updater);
    struct ListEvents : AlarmListControlDataSourceEventSink
    {
        // A change of the whole list is noted as -1 and a single row by its index, so one vector
        // shows both the kind and the order of the notifications.
        void OnAlarmListChange(AlarmListControlDataSource&) override { events.push_back(-1); }
        void OnAlarmListItemChange(AlarmListControlDataSource&, int index) override { events.push_back(index); }
        std::vector<int> events;
    } events;
    source.AddSink(events);
    updater.SetSet(set);
    // These rows come from the set alone, before any frame. Cold is invisible and has no row, so
    // Door follows Hot directly and row numbers differ from positions in the set.
    EXPECT_EQ(
        (std::vector<test::StatusListRow>{{"Alarms updating", "No", 4}, {"Hot", "Undef.", 5}, {"Door", "Undef.", 5}}),
        test::StatusListRows(source));
    EXPECT_EQ((std::vector<int>{-1}), events.events);

    // Frames as the controller publishes them.
    std::vector<AlarmActuatorState> states;
    int status = 0;
    ThermoDoc document;
    // Stands in for the controller: it evaluates the set, copies status and entries into the
    // frame, makes the frame the last one of the document and lets the updater read it from there.
    // The states vector lives outside, so it carries over from call to call.
    const auto show = [&](std::vector<KaloConditionState> conditions)
    {
        CRefcountPtr<CThermo> frame = AlarmFrame(conditions);
        set->Evaluate(frame, conditions, status, states);
        KaloAutomationExtra* extra = GetAutomationExtra(frame);
        extra->alarmUpdatingStatus = status;
        extra->alarmEntries.clear();
        for (const AlarmActuatorState& state : states)
            extra->alarmEntries.push_back(MakeAlarmActuatorEntry(state));
        ASSERT_TRUE(PutAlarmFrame(document, frame));
        updater.UpdateFromDocument(&document);
    };
    events.events.clear();
    show({AlarmCondition("Hot", 0), AlarmCondition("Door", -1)});
    // Hot also changed from undefined to 0, but a changed status brings one notification for the
    // whole list and none for the row on top of it.
    EXPECT_EQ((std::vector<int>{-1}), events.events) << "the status changed from 0 to 1";
    events.events.clear();
    show({AlarmCondition("Hot", 1), AlarmCondition("Door", -1)});
    // The status stayed at 1 and Door stayed undefined, so only Hot's row is reported. Its index
    // is 1 because the status row is row 0.
    EXPECT_EQ((std::vector<int>{1}), events.events) << "one row";
    EXPECT_EQ((test::StatusListRow{"Hot", "ALARM", 6}), test::StatusListRows(source)[1]);

    // A frame without alarm data empties the list once.
    events.events.clear();
    ThermoDoc empty;
    updater.UpdateFromDocument(&empty);
    // The second update finds the list already empty and must stay silent, otherwise a view would
    // redraw on each refresh without alarm data.
    updater.UpdateFromDocument(&empty);
    EXPECT_EQ((std::vector<int>{-1}), events.events);
    // The status row remains when the actuator rows are gone, so an empty list has a count of 1.
    EXPECT_EQ(1, source.GetCount());
    // The sink is declared after the source and is therefore destroyed before it, so it has to be
    // taken off the source while both exist.
    source.RemoveSink(events);
}

TEST(AlarmStatusList, AnObjectIsHighlightedByItsLaterAlarmAndOnlyWhileProlongedWhenSuspended)
{
    AlarmActuatorStateUpdater updater;
    AnaObjectActuatorStatusUpdater marker(updater);
    AnaObject object(&g_alarmMarkArea, nullptr, 4);
    CRefcountPtr<AlarmActuator> first = MakeAlarm("Hot");
    CRefcountPtr<AlarmActuator> second = MakeAlarm("Smoke");
    CRefcountPtr<AlarmActuator> signal = MakeAlarm("Door", "", e_AlarmActuatorSignal);
    // The casts turn the smart pointers into plain pointers of one type, which the braced list
    // needs to be a range. All three actuators name the same object, so they compete for its
    // single mark.
    for (AlarmActuator* alarm :
         {static_cast<AlarmActuator*>(first), static_cast<AlarmActuator*>(second), static_cast<AlarmActuator*>(signal)})
        alarm->SetAlarmObjectId(AnaObjectId{e_HistRect, 4});
    const AlarmStateTexts texts;

    // The entries are gone through in order and the last alarm attached to the object wins, even
    // when it is off and an earlier one is on. Turning the order round, as done next, turns the
    // result round.
    AnaObjectActuatorStatus mark = marker.MarkOf(object, {AlarmEntry(first, 1, true), AlarmEntry(second, 0, false)}, 1);
    EXPECT_EQ(1, mark.attached);
    EXPECT_EQ(0, mark.active) << "the later alarm is off";
    EXPECT_EQ(CString("Smoke"), mark.actuatorName);
    EXPECT_EQ(CString("OK"), mark.stateText);
    mark = marker.MarkOf(object, {AlarmEntry(second, 0, false), AlarmEntry(first, 1, true)}, 1);
    EXPECT_EQ(1, mark.active);
    EXPECT_EQ(static_cast<int32_t>(texts.alarmColors.background), mark.value1);
    EXPECT_EQ(CString("Hot"), mark.actuatorName);

    // Suspended updates: highlighted only while the alarm is prolonged.
    EXPECT_EQ(0, marker.MarkOf(object, {AlarmEntry(first, 1, true)}, 0).active);
    // State 0 together with active means that the alarm is on by prolongation alone. With updates
    // suspended this one still highlights, while state 1 with active, checked just above, does
    // not.
    EXPECT_EQ(1, marker.MarkOf(object, {AlarmEntry(first, 0, true)}, 0).active);

    // A signal fills in only what is still off.
    mark = marker.MarkOf(object, {AlarmEntry(signal, 1, true), AlarmEntry(first, 0, false)}, 1);
    EXPECT_EQ(0, mark.active) << "the later alarm decides";
    mark = marker.MarkOf(object, {AlarmEntry(first, 0, false), AlarmEntry(signal, 1, true)}, 1);
    EXPECT_EQ(1, mark.active);
    EXPECT_EQ(static_cast<int32_t>(texts.signalColors.background), mark.value1);
    // The signal supplies colour and state text because the alarm is off, but the name remains
    // that of the alarm.
    EXPECT_EQ(CString("Hot"), mark.actuatorName) << "the label stays the alarm's";
    EXPECT_EQ(CString("On"), mark.stateText);
}

// ---- properties

TEST(AlarmActuatorProperties, NameFollowsTheConditionUntilTypedAndApplyReadsEveryChoice)
{
    CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
    conditions->Add(new AlarmTestCondition("Hot"));
    conditions->Add(new AlarmTestCondition("Cold"));
    CRefcountPtr<AlarmActuator> alarm = MakeAlarm("Hot");
    alarm->SetAlarmObjectName("Area 1");
    alarm->SetAlarmObjectId(AnaObjectId{e_HistRect, 1});
    // The null arguments stand for no document and no device, so lists that depend on them can
    // offer only what the actuator itself brings along.
    AlarmActuatorProps props(nullptr, conditions, nullptr, {}, *alarm);
    EXPECT_EQ(AlarmActuatorProps::propCount, props.GetSubPropCount());
    EXPECT_EQ(nullptr, props.GetSubProp(AlarmActuatorProps::propCount));
    EXPECT_EQ(CString("Hot"), props.NameProp().GetEditValue());
    // With no document to list objects from, the stored name is the only item. It has to be
    // offered, as applying the properties would otherwise drop the link to the object.
    EXPECT_EQ((std::vector<CString>{"Area 1"}), props.AlarmObjectProp().GetItemList()) << "no document";
    EXPECT_EQ(1, props.AlarmObjectProp().GetState());

    // The name equals the condition's and was not typed, so it moves along with the choice. Once
    // it has been typed below, a further change of the condition leaves it alone.
    ASSERT_TRUE(props.ConditionProp().SelectText("Cold"));
    EXPECT_EQ(CString("Cold"), props.NameProp().GetEditValue()) << "follows";
    props.NameProp().SetEditValue("Freezer", nullptr);
    ASSERT_TRUE(props.ConditionProp().SelectText("Hot"));
    EXPECT_EQ(CString("Freezer"), props.NameProp().GetEditValue()) << "typed by the user";

    props.SignalTypeProp().SelectIndex(1, nullptr);
    props.InvertOutputProp().SetBool(1, nullptr);
    props.DefaultOutputProp().SetBool(1, nullptr);
    props.ProlongationProp().SetEditValue("1.25", nullptr);
    // A day has 86400 seconds, so 90000 is refused with 0 and the 1.25 set before stays, as the
    // applied value further down confirms.
    EXPECT_EQ(0, props.ProlongationProp().SetDouble(90000, nullptr)) << "beyond a day";
    props.IgnoreUpdateConditionProp().SetBool(1, nullptr);
    CRefcountPtr<AlarmActuator> made(new AlarmActuator);
    int failing = -1;
    CString error;
    ASSERT_TRUE(props.ApplyTo(*made, failing, error)) << error.GetString();
    EXPECT_EQ(CString("Hot"), made->GetCondition());
    EXPECT_EQ(CString("Freezer"), made->GetName());
    EXPECT_EQ(e_AlarmActuatorSignal, made->GetActuatorType());
    EXPECT_FALSE(made->GetAlarmValue());
    EXPECT_TRUE(made->GetValueWhenUndefined());
    EXPECT_DOUBLE_EQ(1.25, made->GetProlongation());
    EXPECT_TRUE(made->IgnoresUpdateCondition());
    EXPECT_EQ(e_HistRect, made->GetAlarmObjectId().type) << "kept without a document";
    EXPECT_EQ(CString("Area 1"), made->GetAlarmObjectName());

    // A name no condition could carry is refused on the name.
    props.NameProp().SetEditValue("a;b", nullptr);
    // On refusal the index of the offending property comes back along with the text, so the dialog
    // can point to the right row.
    EXPECT_FALSE(props.ApplyTo(*made, failing, error));
    EXPECT_EQ(AlarmActuatorProps::propName, failing);
    EXPECT_FALSE(error.IsEmpty());
}

// ---- the setup page and the status pane

TEST_F(AlarmFixture, APersonalUpdateConditionCountsAsAUseOnThePageAndRenamesFollow)
{
    CRefcountPtr<AlarmActuatorSet> stored(new AlarmActuatorSet);
    CRefcountPtr<AlarmActuator> kiln = MakeAlarm("Hot", "Bell");
    kiln->SetName("Kiln");
    kiln->SetUpdateCondition("Door");
    kiln->SetProlongation(2);
    stored->Add(kiln);
    stored->Add(MakeAlarm("Cold", "Lamp", e_AlarmActuatorSignal));
    StoreAlarms(*stored);
    // The page pointer is set inside the scripted handler. Checking it after DoModal proves that
    // the handler ran and found the page.
    ActuatorSetupDialog* page = nullptr;
    test::ModalScript script;
    // The answers are lined up in advance because DoModal blocks until the window closes. They are
    // used in the order given: setup dialog, property dialog, message box. The result code closes
    // a window once its handler is done.
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = static_cast<ProcessControlSetupDialog&>(window);
                      page = dynamic_cast<AlarmActuatorSetupDialog*>(
                          dialog.GetPage(ProcessControlSetupDialog::pageAlarmActuators));
                      ASSERT_NE(nullptr, page);
                      dialog.SelectPage(page);
                      EXPECT_EQ(CString("Alarms and Signals"), page->GetTitle());
                      EXPECT_EQ(CString("Kiln / Hot"), page->GetGrid().GetCellText(0, 1));
                      EXPECT_EQ(CString("Bell +2.000 s"), page->GetGrid().GetCellText(0, 2));
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-alarms-page.png"));
                      // "Add an alarm or signal:" reads first, its button follows on the same line.
                      CRect label, add;
                      page->GetDlgItem(ActuatorSetupDialog::kListLabel)->GetWindowRect(&label);
                      page->GetDlgItem(ActuatorSetupDialog::kAdd)->GetWindowRect(&add);
                      // Being on one line is tested as overlap: the label ends before the button
                      // begins, and their vertical ranges cross, so differing heights do no harm.
                      EXPECT_LE(label.right, add.left);
                      EXPECT_LT(add.top, label.bottom);
                      EXPECT_LT(label.top, add.bottom);
                      KorvalisActionSurrounding& surrounding = dialog.GetSession()->GetSurrounding();
                      ActionFunctionUsersQuery query{"Door", {}};
                      // Kiln uses Door only as its personal update condition and has Hot as its
                      // own, so the answer shows that this kind of use is reported too.
                      page->OnQueryFunctionUsers(surrounding, query);
                      EXPECT_EQ((std::vector<CString>{"Alarm / Signal"}), query.users);

                      surrounding.NotifyFunctionRenamed("Door", "Gate");
                      EXPECT_EQ(CString("Gate"), page->GetSet().Get(0)->GetUpdateCondition());
                      EXPECT_TRUE(page->IsModified());
                      // The condition goes by its new name now. Deleting it removes the whole
                      // alarm instead of leaving one that would be updated without the restriction
                      // it was given.
                      surrounding.NotifyFunctionDeleted("Gate");
                      ASSERT_EQ(1u, page->GetSet().GetCount()) << "the alarm went with its update condition";
                      EXPECT_EQ(CString("Cold"), page->GetSet().Get(0)->GetName());

                      // The property dialog of the remaining signal, its condition in the session.
                      dialog.GetSession()->GetConditions().Add(new AlarmTestCondition("Cold"));
                      page->SelectRow(0);
                      // SendMessage returns only after the property dialog has closed, so the
                      // second scripted handler runs nested inside this one, while the setup
                      // dialog is still open.
                      page->SendMessage(WM_COMMAND, MAKEWPARAM(ActuatorSetupDialog::kEdit, BN_CLICKED), 0);
                  });
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& props = static_cast<ActuatorPropsDialog&>(window);
                      auto* own = dynamic_cast<AlarmActuatorProps*>(&props.GetProps());
                      ASSERT_NE(nullptr, own);
                      EXPECT_EQ(CString("Cold"), own->ConditionProp().GetSelectedText());
                      EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-alarm-properties.png"));
                  });
    script.MessageBox(IDNO); // the changes are not kept
    ProcessControlSetupDialog dialog;
    dialog.DoModal();
    ASSERT_NE(nullptr, page);
    // Three windows were asked for: the setup dialog, the property dialog and the question about
    // unsaved changes. Another count would mean that one failed to open or an unexpected one
    // appeared.
    EXPECT_EQ(3u, script.Requests().size());
}

TEST_F(AlarmFixture, StatusPaneShowsWhileTheControllerRunsAndTheCaptionTurnsRedOnAnAlarm)
{
    CWnd parent;
    parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 320, 640), nullptr, 0);
    ProcessControlPanel panel;
    ASSERT_TRUE(
        panel.CreateEx(0, "KorvalisAutomationPanel", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 640), &parent, 7));
    parent.ShowWindow(SW_SHOW);
    ASSERT_NE(nullptr, panel.GetAlarmsPane());
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneAlarms));

    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    CRefcountPtr<AlarmActuator> kiln = MakeAlarm("Hot");
    kiln->SetName("Kiln");
    set->Add(kiln);
    set->Add(MakeAlarm("Door", "", e_AlarmActuatorSignal));
    Controller().Start(false, set);
    // The pane appears as a result of the start itself; the test does not ask the panel to
    // refresh.
    EXPECT_TRUE(panel.IsPaneShown(ProcessControlPanel::paneAlarms));
    AlarmActuatorStatusDialog& pane = *panel.GetAlarmsPane();
    // The status row and one row for each of the two actuators.
    EXPECT_EQ(3, pane.GetSource().GetCount());
    EXPECT_FALSE(panel.HasAbnormalEntry());

    // The alarm names an object of the document: the object is marked, its alarm limits stay.
    ThermoDoc document;
    auto* object = new AnaObject(&g_alarmMarkArea, document.GetAnaObjectOwner(), 4);
    document.GetAnalysisObjects()->AddObject(object);
    // The limits are copied before the alarm is shown, to be compared afterwards: marking an
    // object may change its actuator status but not the range set for it.
    const CAlarmRange limits = object->GetAlarmRange();
    // The controller is already running and shares this actuator with the test, so the link to the
    // object takes effect with the next frame. Type and number match the object created above.
    kiln->SetAlarmObjectId(AnaObjectId{e_HistRect, 4});
    CRefcountPtr<CThermo> frame = AlarmFrame({AlarmCondition("Hot", 1), AlarmCondition("Door", 1)});
    // The frame is processed before it goes into the document, because the updater takes the
    // entries from the document's last frame and would otherwise find none.
    Controller().ProcessFrame(frame);
    ASSERT_TRUE(PutAlarmFrame(document, frame));
    pane.GetUpdater().UpdateFromDocument(&document);
    EXPECT_TRUE(panel.HasAbnormalEntry());
    EXPECT_EQ(1, object->GetActuatorStatus().attached);
    EXPECT_EQ(1, object->GetActuatorStatus().active);
    EXPECT_EQ(CString("ALARM"), object->GetActuatorStatus().stateText);
    EXPECT_TRUE(limits == object->GetAlarmRange());
    EXPECT_TRUE(pane.IsFaded()) << "not live";
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-alarm-status.png"));

    Controller().Stop();
    EXPECT_FALSE(panel.IsPaneShown(ProcessControlPanel::paneAlarms));
    // Stopping must also clear the abnormal state, or the caption would stay red with nothing
    // being monitored.
    EXPECT_FALSE(panel.HasAbnormalEntry());
    panel.DestroyWindow();
    parent.DestroyWindow();
}
