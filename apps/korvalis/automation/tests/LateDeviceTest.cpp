// DAQ and P&T devices that are not there yet when the program starts automation unattended (a
// device that enumerates late after a reboot, one that stays "not ready" a while): the start does
// not wait, the health light and the log show each device missing, and once it comes every part
// takes it into use without a restart.

#include "AutoStartFixture.h"
#include "RoutineTestFrames.h"

#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/ApplicationConfiguration.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "testsupport/SettableClock.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace
{
using namespace quarnet;

class LateDeviceFixture : public test::AutoStartFixture
{
protected:
    void SetUp() override
    {
        test::AutoStartFixture::SetUp();
        StartEventLogAndQueue();
        HealthMonitors::SetRestarter([] {});
    }
    void TearDown() override
    {
        if (m_doc)
        {
            Mode().Stop();
            m_doc->SetRealtimeSupply(nullptr);
            delete m_doc;
            m_doc = nullptr;
        }
        EndModeLogAndDevices();
        HealthMonitors::SetRestarter(nullptr);
        test::AutoStartFixture::TearDown();
    }
    // The settings file with a short reconnect period, read as the program reads it at its start.
    static void WriteSettingsFile(int reconnectMs)
    {
        const std::string path = GetApplicationConfigurationPath().GetString();
        {
            std::ofstream out(path);
            out << "[Health]\nDAQReconnectPeriodMs = " << reconnectMs << "\nPTZReconnectPeriodMs = " << reconnectMs
                << "\n";
        }
        ::chmod(path.c_str(), 0600);
        ASSERT_TRUE(LoadApplicationConfiguration());
    }
    // The project as the program saves it: the camera, automation started with the program, a DAQ
    // device and a P&T head with the given lines, a door switch on a DAQ input and a condition on
    // it, an alarm on DO1, a measurement output on AO1, the system-health output, a routine that
    // turns the head and the patrol.
    void SaveLineProject(const std::string& devices)
    {
        WriteImage();
        MakeProject("Line", "", true,
                    "AutoStart\\StartImageAcquisition=1\nAutoStart\\StartProcessControlMode=1\n"
                    "DAQ\\Driver=Simulated\nDAQ\\Device=LateDAQ\nDAQ\\Inputs=Door\n"
                    "DAQ\\Outputs=DO1:digital;SysOK:digital;AO1:analog:0:10:V\n"
                    "PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate\n"
                    "Health\\SysHealthDO=SysOK\n" +
                        devices);
        Open("Line");
        ProjectManager& projects = ProjectManager::Instance();
        CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
        auto* door = new ActionConditionDAQ("DoorOpen");
        door->SetPort("Door");
        conditions->Add(door);
        ASSERT_EQ(1, SaveConditionSet(*conditions, *projects.GetProjectSection("Conditions")));
        CRefcountPtr<AlarmActuatorSet> alarms(new AlarmActuatorSet);
        CRefcountPtr<AlarmActuator> alarm(new AlarmActuator);
        alarm->SetName("Door alarm");
        alarm->SetCondition("DoorOpen");
        alarm->SetOutputPort("DO1");
        alarms->Add(alarm);
        projects.GetProjectSection(AlarmActuatorSet::kSectionName)
            ->WriteProfileString("ActuatorsList", FormatActuatorSet(*alarms));
        projects.GetProjectSection("DAQAnalogActuators")
            ->WriteProfileString("ActuatorsList", "{ AnalogActuator { name string {Kiln} measurement string "
                                                  "{area A1 :max} output_port string {AO1} range_max double {1} } }");
        CRefcountPtr<ActionRoutineSet> routines(new ActionRoutineSet);
        CRefcountPtr<ActionRoutinePTZ> turn = ActionRoutinePTZ::Create();
        PTZActionRoutineParams params;
        params.preset = "Gate";
        turn->SetParams(params);
        routines->Add(turn);
        SaveActionRoutineSet(*routines, *projects.GetProjectSection("Actions"));
        ASSERT_TRUE(WriteProfileObject(*projects.GetProjectSection(PTZAutomationConfig::kSectionName), "Config",
                                       PTZAutomationConfig(ActionCondition::ConstTrueConditionName(), 30)));
        ASSERT_TRUE(projects.Save());
        ProjectManager::ReleaseInstance();
    }
    // Opens the saved project and starts as the program does at its start, noting (and closing)
    // any box other than the start's own progress box: nobody would close it unattended.
    void StartUnattended()
    {
        Open("Line");
        m_doc = new ThermoDoc;
        m_watchBoxes = true;
        AutoStart().Run();
        m_watchBoxes = false;
        EXPECT_EQ(std::vector<std::string>{}, m_waits);
    }
    // Time passes and the main thread serves its timers (the retries, the health ticks).
    void Pass(ULONGLONG milliseconds)
    {
        for (ULONGLONG step = 0; step < milliseconds; step += 100)
        {
            m_clock.Advance(100);
            MSG msg;
            while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
            CRunLaterQueue::RunPending();
        }
    }
    static CRefcountPtr<DAQDevicePool> LateDAQ() { return LeasedDAQDevice(); }
    static AlarmActuatorController& Alarms() { return Mode().GetAlarmController(); }
    static bool ShowsProblem(unsigned bit) { return (SystemLog::Instance().GetStateMask() & bit) != 0; }

    class WatchingClock : public test::ScriptedClock
    {
    public:
        explicit WatchingClock(LateDeviceFixture& owner) : m_owner(owner) {}
        void Sleep(DWORD milliseconds) override
        {
            test::ScriptedClock::Sleep(milliseconds);
            WaitBox* box = WaitBox::GetCurrent();
            // The start's own progress boxes close by themselves.
            if (!m_owner.m_watchBoxes || !box || box->GetText() == "Starting automation mode ..." ||
                box->GetText() == "Establishing connection with the camera ...")
                return;
            m_owner.m_waits.push_back(box->GetText().GetString());
            box->Cancel();
        }

    private:
        LateDeviceFixture& m_owner;
    };

    WatchingClock m_clock{*this};
    bool m_watchBoxes = false;
    std::vector<std::string> m_waits;
    ThermoDoc* m_doc = nullptr;
};
} // namespace

TEST_F(LateDeviceFixture, DevicesThatComeLateAreTakenIntoUseWithoutARestart)
{
    // The devices enumerate ten minutes after the system started: well after the start, whatever
    // time the camera's connection took.
    const ULONGLONG present = 600000;
    WriteSettingsFile(1000);
    SaveLineProject("DAQ\\PresentFromMs=600000\nPTZ\\PresentFromMs=600000\n");
    StartUnattended();
    ASSERT_TRUE(Mode().IsRunning()) << Log();
    ASSERT_GT(present - 3000, ::GetTickCount64());
    EXPECT_NE(std::string::npos, Log().find("DAQ device 'LateDAQ' is not connected.")) << Log();
    LateDevices& late = Mode().GetLateDevices();
    EXPECT_EQ((std::vector<CString>{"Condition monitoring", "Alarm outputs", "Measurement outputs", "Health monitors"}),
              late.GetDAQParts());
    EXPECT_EQ((std::vector<CString>{"Action routines", "P&T Control"}), late.GetPTZParts());

    // Missing: the health light shows both devices; the alarms run without their output.
    Pass(2000);
    EXPECT_TRUE(Mode().HasHealthFailure());
    EXPECT_TRUE(ShowsProblem(kHealthBitDAQ));
    EXPECT_TRUE(ShowsProblem(kHealthBitPTZ));
    EXPECT_FALSE(Alarms().HoldsDAQDevice());
    EXPECT_FALSE(Mode().GetPTZController().IsRunning());
    EXPECT_TRUE(Alarms().IsRunning());
    const std::string quiet = Log();

    // Both come, and are taken within a reconnect period.
    m_clock.SetTickCount(present - 100);
    Pass(1500);
    EXPECT_FALSE(late.IsDAQAwaited());
    EXPECT_FALSE(late.IsPTZAwaited());
    EXPECT_FALSE(late.IsRetrying());
    EXPECT_EQ(std::string::npos, Log().find("not connected", quiet.size())) << "the retries are silent\n" << Log();
    CRefcountPtr<DAQDevicePool> daq = LateDAQ();
    ASSERT_TRUE(daq);

    // The alarm output follows its condition. The live camera's frames write it too (0: the door is
    // undefined until its input has a value): the frames handed over here are found in order.
    // Only these frames have the door open: every 1 on DO1 is theirs.
    for (int open : {1, 0, 1})
        Alarms().ProcessFrame(test::ConditionStateFrame("DoorOpen", open));
    std::vector<double> expected{1, 0, 1};
    for (const auto& write : daq->GetWrites("DO1"))
        if (!expected.empty() && write.first == expected.front())
            expected.erase(expected.begin());
    EXPECT_EQ(std::vector<double>{}, expected) << "DO1 followed the condition";
    // The measurement output has its port.
    CRefcountPtr<AnalogActuatorSet> outputs = Mode().GetAnalogController().GetActuatorSet();
    ASSERT_TRUE(outputs);
    EXPECT_NE(nullptr, outputs->GetOutputs()[0]->GetPort());
    EXPECT_TRUE(Mode().GetAnalogController().HoldsDAQDevice());
    // The DAQ-input condition reads the door.
    ASSERT_TRUE(daq->SetSimulatedInput("Door", 1));
    ActionCondition* door = Mode().GetSession()->GetConditions().FindCondition("DoorOpen");
    ASSERT_NE(nullptr, door);
    KaloMeasurementWithCacheThermoProbeValueSource values{nullptr};
    EXPECT_EQ(1, door->Evaluate(nullptr, values, 0));
    // The system-health output says healthy once the health light does.
    Pass(2000);
    EXPECT_FALSE(ShowsProblem(kHealthBitDAQ));
    EXPECT_FALSE(ShowsProblem(kHealthBitPTZ));
    EXPECT_FALSE(Mode().HasHealthFailure()) << Log();
    double value = 0, time = 0;
    ASSERT_TRUE(daq->GetLastWrite("SysOK", value, time));
    EXPECT_EQ(1.0, value);

    // The P&T routine moves the head; the patrol runs.
    EXPECT_TRUE(Mode().GetPTZController().IsRunning());
    EXPECT_TRUE(Mode().GetSession()->Patrol());
    auto* routine = dynamic_cast<ActionRoutinePTZ*>(Mode().GetSession()->GetRoutines().GetAt(0));
    ASSERT_NE(nullptr, routine);
    EXPECT_TRUE(routine->HasDevice());
    CRefcountPtr<ThreadSafePTZDevice> head;
    ASSERT_TRUE(Mode().AcquirePTZDevice(head));
    CRefcountPtr<KorvalisActionRoutineExe> exe;
    // While the patrol drives the head the routine's move waits for it; the routine holds the head.
    routine->CreateExe(*Mode().GetSession(), exe);
    Mode().ReleasePTZDevice(head);

    // One entry for each loss and each return.
    for (const char* line : {"There are problems with the DAQ device.", "DAQ device has been restored.",
                             "There are problems with the P&T device.", "P&T device has been restored."})
        EXPECT_EQ(1, test::CountOf(Log(), line)) << line << "\n" << Log();
}

TEST_F(LateDeviceFixture, ADeviceNotReadyHoldsTheStartOneReconnectPeriodAtMost)
{
    WriteSettingsFile(1000);
    SaveLineProject("DAQ\\Status=3\n");

    // One part's attempt waits one period, without a box, and gives the lease back.
    Open("Line");
    m_watchBoxes = true;
    const ULONGLONG before = ::GetTickCount64();
    CRefcountPtr<DAQDevicePool> device;
    CString reason;
    EXPECT_FALSE(TryLeaseDAQDevice(device, false, true, reason));
    EXPECT_EQ(CString("DAQ device is not ready."), reason);
    EXPECT_LE(1000u, ::GetTickCount64() - before);
    EXPECT_GT(1200u, ::GetTickCount64() - before);
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    m_watchBoxes = false;
    EXPECT_EQ(std::vector<std::string>{}, m_waits);

    // Through the start: the parts go on without it, and take it once it is ready.
    StartUnattended();
    ASSERT_TRUE(Mode().IsRunning()) << Log();
    EXPECT_FALSE(Alarms().HoldsDAQDevice());
    EXPECT_TRUE(Mode().GetLateDevices().IsDAQAwaited());
    Pass(3000);
    EXPECT_TRUE(Mode().HasHealthFailure());
    EXPECT_FALSE(Alarms().HoldsDAQDevice()) << "still not ready: not taken";

    CRefcountPtr<DAQDevicePool> daq = LateDAQ();
    ASSERT_TRUE(daq) << "the health monitors watch it";
    daq->SetSimulatedStatus(e_DAQStatusOk);
    Pass(2000);
    EXPECT_TRUE(Alarms().HoldsDAQDevice());
    EXPECT_FALSE(Mode().GetLateDevices().IsDAQAwaited());
    Alarms().ProcessFrame(test::ConditionStateFrame("DoorOpen", 1));
    const auto writes = daq->GetWrites("DO1");
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const auto& write) { return write.first == 1.0; }))
        << "the open door's frame drove DO1";
}

TEST_F(LateDeviceFixture, StoppingAutomationEndsTheRetries)
{
    WriteSettingsFile(1000);
    SaveLineProject("DAQ\\PresentFromMs=600000\nPTZ\\PresentFromMs=600000\n");
    StartUnattended();
    ASSERT_TRUE(Mode().GetLateDevices().IsRetrying());
    Mode().Stop();
    EXPECT_FALSE(Mode().GetLateDevices().IsRetrying());
    EXPECT_FALSE(Mode().GetLateDevices().IsDAQAwaited());
    m_clock.SetTickCount(600000);
    Pass(2000);
    EXPECT_EQ(0, Mode().GetDAQUseCount()) << "nothing took the device after the stop";
    EXPECT_EQ(0, Mode().GetPTZUseCount());
    EXPECT_FALSE(Alarms().IsRunning());
}
