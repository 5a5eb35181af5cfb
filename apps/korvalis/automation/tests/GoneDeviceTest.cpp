// A project whose DAQ device or output ports are gone when the program starts it unattended: the
// start asks nothing and waits on nothing, the event log names what is missing, automation runs
// with the outputs that are still there, and the project file stays as it was saved.

#include "AutoStartFixture.h"
#include "RoutineTestFrames.h"

#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/DAQDevicePool.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "testsupport/SettableClock.h"

#include <fstream>
#include <sstream>

namespace
{
using namespace quarnet;

std::string GoneDeviceFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GoneDeviceFixture : public test::AutoStartFixture
{
protected:
    void SetUp() override
    {
        test::AutoStartFixture::SetUp();
        StartEventLogAndQueue();
    }
    void TearDown() override
    {
        EndModeLogAndDevices();
        test::AutoStartFixture::TearDown();
    }
    std::string ProjectPath() const { return Folder() + "/Line.pproj"; }

    // The project as the program saves it: the camera, automation started with the program, a DAQ
    // device with the outputs Bell, Horn and Valve, two alarms and a measurement output on them.
    void SaveLineProject()
    {
        WriteImage();
        MakeProject("Line", "", true,
                    "AutoStart\\StartImageAcquisition=1\nAutoStart\\StartProcessControlMode=1\n"
                    "DAQ\\Driver=Simulated\nDAQ\\Device=GoneTestDAQ\n"
                    "DAQ\\Outputs=Bell:digital;Horn:digital;Valve:analog:0:10:V\n");
        Open("Line");
        CRefcountPtr<AlarmActuatorSet> alarms(new AlarmActuatorSet);
        for (const char* port : {"Bell", "Horn"})
        {
            CRefcountPtr<AlarmActuator> alarm(new AlarmActuator);
            alarm->SetName(port);
            alarm->SetCondition("Hot");
            alarm->SetOutputPort(port);
            alarms->Add(alarm);
        }
        ProjectManager& projects = ProjectManager::Instance();
        projects.GetProjectSection(AlarmActuatorSet::kSectionName)
            ->WriteProfileString("ActuatorsList", FormatActuatorSet(*alarms));
        projects.GetProjectSection("DAQAnalogActuators")
            ->WriteProfileString("ActuatorsList", "{ AnalogActuator { name string {Kiln} measurement string "
                                                  "{area A1 :max} output_port string {Valve} range_max double {1} } }");
        ASSERT_TRUE(projects.Save());
        ProjectManager::ReleaseInstance();
    }
    // The saved project's DAQ line replaced, as when the equipment changed since it was saved.
    void ChangeEquipment(const std::string& from, const std::string& to)
    {
        std::string text = GoneDeviceFileText(ProjectPath());
        const size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << text;
        text.replace(at, from.size(), to);
        std::ofstream(ProjectPath(), std::ios::binary | std::ios::trunc) << text;
    }
    static AlarmActuatorController& Alarms() { return Mode().GetAlarmController(); }
    // Opens the saved project and starts as the program does at its start. Only the start's own
    // progress box may show: any other box waits for a user that unattended mode does not have, so
    // it is noted and cancelled (else a start waiting on it would never come back).
    ThermoDoc* StartUnattended()
    {
        Open("Line");
        auto* doc = new ThermoDoc;
        test::ScriptedClock clock;
        std::vector<std::string> waits;
        for (ULONGLONG at = 1000; at <= 600000; at += 1000)
            clock.At(at,
                     [&]
                     {
                         WaitBox* box = WaitBox::GetCurrent();
                         if (!box || box->GetText() == "Starting automation mode ...")
                             return;
                         waits.push_back(box->GetText().GetString());
                         box->Cancel();
                     });
        AutoStart().Run();
        EXPECT_EQ(std::vector<std::string>{}, waits);
        return doc;
    }
    // Stops automation, closes the document and the project: the file is still what was saved.
    void StopAndCheckTheProjectKept(ThermoDoc* doc, const std::string& saved)
    {
        Mode().Stop();
        EXPECT_FALSE(ProjectManager::Instance().IsModified());
        doc->SetRealtimeSupply(nullptr);
        delete doc;
        ProjectManager::ReleaseInstance();
        EXPECT_EQ(saved, GoneDeviceFileText(ProjectPath())) << "the project was rewritten";
        RealtimeFactory::Instance().FreeDAQDeviceCache();
    }
};
} // namespace

TEST_F(GoneDeviceFixture, AProjectWhoseDeviceIsGoneStartsUnattendedLogsItAndKeepsItsFile)
{
    struct Case
    {
        const char* what;
        std::string from, to;
        // Log lines the start must write.
        std::vector<std::string> logged;
        // The outputs still driven once the start is done.
        std::vector<const char*> driven;
    };
    const std::vector<Case> cases{
        {"a port the device no longer has",
         "Bell:digital;Horn:digital;",
         "Bell:digital;",
         {"The output 'Horn' (DAQ port 'Horn') is not driven: DAQ output port 'Horn' does not exist."},
         {"Bell", "Valve"}},
        {"a driver that is not installed",
         "DAQ\\Driver=Simulated",
         "DAQ\\Driver=AcmeDAQ",
         {"Unknown DAQ driver 'AcmeDAQ'.",
          "The output 'Bell' (DAQ port 'Bell') is not driven: DAQ initialization failed.",
          "The output 'Horn' (DAQ port 'Horn') is not driven: DAQ initialization failed.",
          "The output 'Kiln' (DAQ port 'Valve') is not driven: DAQ initialization failed."},
         {}},
        {"a device whose configuration no longer reads",
         "Valve:analog:0:10:V",
         "Valve:analog:10:0:V",
         {"DAQ output 'Valve:analog:10:0:V' is not valid.",
          "The output 'Kiln' (DAQ port 'Valve') is not driven: DAQ initialization failed."},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SaveLineProject();
        ChangeEquipment(c.from, c.to);
        const std::string saved = GoneDeviceFileText(ProjectPath());
        ThermoDoc* doc = StartUnattended();
        EXPECT_TRUE(Mode().IsRunning()) << Log();
        ASSERT_TRUE(Alarms().IsRunning()) << Log();
        EXPECT_TRUE(Mode().GetAnalogController().IsRunning()) << Log();
        for (const std::string& line : c.logged)
            EXPECT_NE(std::string::npos, Log().find(line)) << line << "\n" << Log();
        EXPECT_EQ(std::string::npos, Log().find("auto-start failed")) << Log();

        // Frames go on: the alarms still evaluate (the alarm flag follows the condition) and the
        // outputs still there are written.
        for (int hot : {1, 0, 1})
            Alarms().ProcessFrame(test::ConditionStateFrame("Hot", hot));
        EXPECT_TRUE(Mode().IsAlarmActive());
        CRefcountPtr<DAQDevicePool> device = LeasedDAQDevice();
        EXPECT_EQ(!c.driven.empty(), static_cast<bool>(device));
        if (device)
        {
            // The live camera's frames may have written too.
            EXPECT_LE(3u, device->GetWrites("Bell").size());
            double value = 0, time = 0;
            EXPECT_TRUE(device->GetLastWrite("Bell", value, time));
            EXPECT_EQ(1.0, value);
        }
        // The project records still name every output: a later start with the device back
        // drives them all again.
        CRefcountPtr<AlarmActuatorSet> running = Alarms().GetSet();
        ASSERT_TRUE(running);
        ASSERT_EQ(2u, running->GetCount());
        EXPECT_EQ(CString("Horn"), running->GetAlarm(1)->GetOutputPort());
        EXPECT_EQ(nullptr, running->GetAlarm(1)->GetOutput());
        EXPECT_EQ(!c.driven.empty(), running->GetAlarm(0)->GetOutput() != nullptr);

        StopAndCheckTheProjectKept(doc, saved);
    }
}

TEST_F(GoneDeviceFixture, ADeviceThatStopsAnsweringIsLoggedOnceAndAutomationGoesOn)
{
    SaveLineProject();
    const std::string saved = GoneDeviceFileText(ProjectPath());
    ThermoDoc* doc = StartUnattended();
    ASSERT_TRUE(Mode().IsRunning()) << Log();
    CRefcountPtr<DAQDevicePool> device = LeasedDAQDevice();
    ASSERT_TRUE(device);
    // Unplugged while automation runs: every write fails.
    device->SetSimulatedStatus(e_DAQStatusFailed);
    for (int frame = 0; frame < 50; ++frame)
        Alarms().ProcessFrame(test::ConditionStateFrame("Hot", frame % 2));
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_TRUE(Alarms().IsRunning());
    const std::string failed = "DAQ output 'Bell' cannot be written: the device failed.";
    EXPECT_NE(std::string::npos, Log().find(failed)) << Log();
    // Folded as a repeated entry: fifty failing frames do not make fifty lines.
    EXPECT_GE(2, test::CountOf(Log(), failed)) << Log();
    // Plugged in again: the writes go on.
    device->SetSimulatedStatus(e_DAQStatusOk);
    Alarms().ProcessFrame(test::ConditionStateFrame("Hot", 1));
    double value = 0, time = 0;
    EXPECT_TRUE(device->GetLastWrite("Bell", value, time));
    EXPECT_EQ(1.0, value);
    StopAndCheckTheProjectKept(doc, saved);
}

TEST_F(GoneDeviceFixture, ConditionsRoutinesAndThePatrolGoOnWithoutAGoneDevice)
{
    struct Case
    {
        const char* what;
        std::string from, to;
        std::vector<std::string> logged;
        bool patrols;
    };
    const std::vector<Case> cases{
        {"the DAQ device that a condition reads",
         "DAQ\\Driver=Simulated",
         "DAQ\\Driver=AcmeDAQ",
         {"Unknown DAQ driver 'AcmeDAQ'.",
          "Condition monitoring started without the DAQ device: DAQ initialization failed."},
         true},
        {"the P&T head that a condition, a routine and the patrol use",
         "PTZ\\Driver=Simulated",
         "PTZ\\Driver=NoSuchHead",
         {"Condition monitoring started without the P&T device: P&T device initialization failed.",
          "Action routines started without the P&T device: P&T device initialization failed.",
          "P&T Control auto-start failed. Error:\n'P&T device initialization failed.'"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Saved by the program: a door switch on a DAQ input, a P&T head, conditions on both, a
        // routine that turns the head and the patrol.
        WriteImage();
        MakeProject("Line", "", true,
                    "AutoStart\\StartImageAcquisition=1\nAutoStart\\StartProcessControlMode=1\n"
                    "DAQ\\Driver=Simulated\nDAQ\\Device=GoneInputDAQ\nDAQ\\Inputs=Door\n"
                    "PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate\n");
        Open("Line");
        {
            ProjectManager& projects = ProjectManager::Instance();
            CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
            auto* door = new ActionConditionDAQ("DoorOpen");
            door->SetPort("Door");
            conditions->Add(door);
            auto* gate = new ActionConditionPTZ("AtGate");
            gate->SetPreset("Gate");
            conditions->Add(gate);
            ASSERT_EQ(1, SaveConditionSet(*conditions, *projects.GetProjectSection("Conditions")));
            CRefcountPtr<ActionRoutineSet> routines(new ActionRoutineSet);
            CRefcountPtr<ActionRoutinePTZ> turn = ActionRoutinePTZ::Create();
            PTZActionRoutineParams params;
            params.preset = "Gate";
            turn->SetParams(params);
            routines->Add(turn);
            SaveActionRoutineSet(*routines, *projects.GetProjectSection("Actions"));
            ASSERT_TRUE(WriteProfileObject(*projects.GetProjectSection(PTZAutomationConfig::kSectionName), "Config",
                                           PTZAutomationConfig("DoorOpen", 30)));
            ASSERT_TRUE(projects.Save());
            ProjectManager::ReleaseInstance();
        }
        ChangeEquipment(c.from, c.to);
        const std::string saved = GoneDeviceFileText(ProjectPath());
        ThermoDoc* doc = StartUnattended();
        EXPECT_TRUE(Mode().IsRunning()) << Log();
        EXPECT_TRUE(Mode().GetConditionMonitor().IsRunning()) << Log();
        EXPECT_TRUE(Mode().GetRoutineController().IsRunning()) << Log();
        EXPECT_EQ(c.patrols, Mode().GetPTZController().IsRunning()) << Log();
        for (const std::string& line : c.logged)
            EXPECT_NE(std::string::npos, Log().find(line)) << line << "\n" << Log();

        StopAndCheckTheProjectKept(doc, saved);
    }
}
