// The health monitors of automation mode over the simulated DAQ and P&T devices: what Start leases
// and creates, the combined health on the output and the failure flag, the watchdog keeper, the DAQ
// and P&T recovery, a device reset with automation auto-start (stop and restart after the tick), a
// device that throws on every call, and the health step of the automation start.
#include "korvalis/automation/HealthMonitors.h"

#include "LogText.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/CallTrace.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/HealthSettings.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/SettableClock.h"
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
// Counts the restarts asked for through the restarter that SetUp installs. It lives at namespace
// scope because the lambda there captures nothing, and SetUp sets it back to 0 so that each test
// counts from its own start.
int g_healthRestarts = 0;

// A project of the test's own, the system log in a file of its own, the run-later queue, a clock
// the test moves and automation mode running (the watchers read the devices only then).
class HealthMonitorsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        // The project manager, the system log and the application settings are shared by the whole
        // process, so what an earlier test left in them is dropped before this test opens its own
        // project.
        ProjectManager::ReleaseInstance();
        // Project() writes Plant.pproj into this folder, and an ofstream does not create missing
        // directories.
        std::filesystem::create_directories(Folder());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // Clears all state bits at once. Some tests set the camera's bit and leave it set, and one
        // left over would make the next test's system unhealthy from its first tick.
        SystemLog::Instance().ClearStateBits(~0u);
        AppConfig::Clear();
        // A queue that already exists is used as it is. m_ownQueue records whether this fixture
        // created it, so TearDown disposes only of its own.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        g_healthRestarts = 0;
        // A restart that the monitors ask for only raises the counter, so a test can check how
        // often it happened without starting automation again.
        HealthMonitors::SetRestarter([] { ++g_healthRestarts; });
        ClearCallTrace();
    }
    // The order matters. Automation mode goes first, then the work still queued is run while the
    // queue exists and the counting restarter is still installed. Only after that are the
    // restarter, the device cache and the settings taken away.
    void TearDown() override
    {
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        HealthMonitors::SetRestarter(nullptr);
        // Several tests open the same kHealthDAQ settings and compare exact write lists and
        // counters. A simulated device kept from an earlier test would bring its old writes and
        // counts along.
        RealtimeFactory::Instance().FreeDAQDeviceCache();
        AppConfig::Clear();
        SystemLog::Instance().ClearStateBits(~0u);
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    // The folder under the temporary root where OpenProject("Plant") finds the file that Project()
    // has written.
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // Opens a project "Plant" whose settings are the "section\key=value" lines, and starts
    // automation mode.
    void Project(const std::string& lines)
    {
        {
            // The inner block closes the stream, and so flushes it, before OpenProject reads the
            // file.
            std::ofstream out(Folder() + "/Plant.pproj");
            out << "; settings profile 1\nProject\\MasterProject=\n" << lines << "\n";
        }
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        // A fatal assertion in a helper returns from the helper only, so a test whose project does
        // not open still runs on and fails at its later checks too.
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
        // Puts the mode into its running state directly. The tests then start by hand the watchers
        // and controllers that they need, which keeps the log lines and device writes down to
        // those under test.
        Mode().OnStarted(new ProcessControlSession);
    }
    static ProcessControlMode& Mode() { return ProcessControlMode::Instance(); }
    static HealthMonitors& Health() { return Mode().GetHealthMonitors(); }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static int Count(const std::string& text, const std::string& what) { return test::CountOf(text, what); }
    // A second pool over the project's section: the simulated device is shared, so the test acts
    // as the hardware.
    static CRefcountPtr<DAQDevicePool> DeviceHand()
    {
        std::vector<CString> errors;
        CRefcountPtr<DAQDevicePool> hand(new DAQDevicePool(ProjectManager::Instance().GetMasterSection("DAQ"), errors));
        EXPECT_TRUE(errors.empty());
        return hand;
    }
    // Lists the values written to a port in the order of writing and drops the times, so a test
    // can check a sequence such as 0 and then 1.
    static std::vector<double> Values(DAQDevicePool& device, const char* port)
    {
        std::vector<double> values;
        for (const auto& write : device.GetWrites(port))
            values.push_back(write.first);
        return values;
    }
    // Gives -1 for a port without a write. The digital ports here take 0 or 1 and AO1 ranges from
    // 0 to 10, so a missing write fails a comparison with 0 instead of passing for an output that
    // is off.
    static double Last(DAQDevicePool& device, const char* port)
    {
        double value = -1, time = 0;
        return device.GetLastWrite(port, value, time) ? value : -1;
    }

    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    // Time moves only when a test advances it, so start delays and watchdog timeouts are met to
    // the millisecond without real waiting.
    test::SettableClock m_clock;
    bool m_ownQueue = false;
};

// Two digital outputs and an analog one from 0 to 10 V. The tests expect AO1 to go to its last
// field, 4, when the outputs are reset. The Watchdog line gives the device a watchdog; a project
// without it gets the "has no watchdog" error when arming is tried.
const char kHealthDAQ[] = "DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital;DO2:digital;AO1:analog:0:10:V:4\n"
                          "DAQ\\Watchdog=1";

// The project configures a DAQ device, but nothing uses it and no health output is named, so Start
// leaves it alone: no lease, no DAQ monitor and no watchdog keeper.
TEST_F(HealthMonitorsFixture, WithoutDAQUseOrOutputOnlyTheCameraIsWatched)
{
    Project(kHealthDAQ);
    Health().Start("", 0);
    EXPECT_TRUE(Health().IsRunning());
    EXPECT_TRUE(Health().IsTicking());
    EXPECT_NE(nullptr, Health().GetImageAcquisitionMonitor());
    EXPECT_EQ(nullptr, Health().GetDAQDevice());
    EXPECT_EQ(nullptr, Health().GetDAQMonitor());
    EXPECT_EQ(nullptr, Health().GetWatchdogKeeper());
    EXPECT_EQ(nullptr, Health().GetHealthOutput());
    EXPECT_EQ(nullptr, Health().GetPTZMonitor());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    EXPECT_EQ(1, Count(Log(), " i: Image acquisition health monitor started."));

    Health().Tick();
    EXPECT_FALSE(Mode().HasHealthFailure());
    SystemLog::Instance().SetStateBits(kHealthBitImageAcquisition);
    Health().Tick();
    EXPECT_TRUE(Mode().HasHealthFailure()) << "the camera's bit alone makes the system unhealthy";

    // Framework exceptions are thrown as pointers, hence the catch by CException*. The failure
    // line is reached only if the second Start returns.
    try
    {
        Health().Start("", 0);
        ADD_FAILURE() << "a second start ran";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("Auto-recovering is already running."), test::MessageOf(e));
    }
    Health().Stop();
    EXPECT_FALSE(Health().IsRunning());
    EXPECT_FALSE(Health().IsTicking());
    EXPECT_EQ(1, Count(Log(), " i: Image acquisition health monitor stopped."));
    Health().Stop();
    // The shorter text leaves out the monitor's name, so a stop line from any other monitor would
    // raise the count as well.
    EXPECT_EQ(1, Count(Log(), "monitor stopped.")) << "a second stop has nothing to stop";
}

TEST_F(HealthMonitorsFixture, TheOutputLeasesAndResetsTheDeviceAndTimeoutZeroDisarmsOnceSilently)
{
    Project(kHealthDAQ);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 0);
    EXPECT_EQ(1, Mode().GetDAQUseCount());
    ASSERT_NE(nullptr, Health().GetDAQMonitor());
    ASSERT_NE(nullptr, Health().GetWatchdogKeeper());
    EXPECT_EQ(0, Health().GetWatchdogKeeper()->GetTimeout());
    EXPECT_EQ(1, Count(Log(), " i: DAQ health monitor started."));
    // Made safe first (every digital output 0, the analog one its default), then healthy.
    EXPECT_EQ((std::vector<double>{0, 1}), Values(*hand, "DO1"));
    EXPECT_EQ(0, Last(*hand, "DO2"));
    EXPECT_EQ(4, Last(*hand, "AO1"));
    EXPECT_EQ(1, hand->GetStatusSignal(1));
    EXPECT_EQ(1, hand->GetStatusSignal(4));

    // Only the change from this point is compared, so a disarm made during Start does not matter.
    // The log is kept for the same reason: the ticks below must leave it exactly as it is.
    const int disarmsBefore = hand->GetWatchdogRecord().disarms;
    const std::string logBefore = Log();
    Health().Tick();
    EXPECT_EQ(disarmsBefore + 1, hand->GetWatchdogRecord().disarms);
    m_clock.Advance(10000);
    Health().Tick();
    Health().Tick();
    EXPECT_EQ(disarmsBefore + 1, hand->GetWatchdogRecord().disarms) << "disarmed once";
    EXPECT_EQ(0, hand->GetWatchdogRecord().arms);
    EXPECT_EQ(logBefore, Log()) << "a successful disarm logs nothing";
    EXPECT_EQ(1, Last(*hand, "DO1"));

    // Stop puts the outputs into the same state as the reset at the start: DO1 goes from 1 to 0
    // and AO1 to its default of 4.
    Health().Stop();
    EXPECT_EQ(0, hand->GetStatusSignal(1));
    EXPECT_EQ(0, Last(*hand, "DO1"));
    EXPECT_EQ(4, Last(*hand, "AO1"));
    EXPECT_EQ(1, Count(Log(), " i: DAQ health monitor stopped."));
    EXPECT_EQ(0, Count(Log(), "DAQ watchdog is deactivated.")) << "it was never armed";
    EXPECT_EQ(1, Mode().GetDAQUseCount()) << "the lease goes back with the release";
    // Health().Stop() ends the watching but keeps the device leased. Stopping the mode gives the
    // lease back, which takes the use count from 1 to 0.
    Mode().Stop();
    EXPECT_EQ(0, Mode().GetDAQUseCount());
}

TEST_F(HealthMonitorsFixture, TheWatchdogArmsAfterTheStartDelayIsKeptAliveAndDisarmedAtTheEnd)
{
    Project(kHealthDAQ);
    // Set before Start, so that the keeper runs with this delay rather than the default one.
    AppConfig::SetInt("Health", "DAQWatchdogStartDelayMs", 2000);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 2.5);
    Health().Tick();
    EXPECT_EQ(0, hand->GetWatchdogRecord().arms) << "not before the start delay";
    // The delay is inclusive: at exactly 2000 ms the tick arms the watchdog.
    m_clock.Advance(2000);
    Health().Tick();
    EXPECT_EQ(1, hand->GetWatchdogRecord().arms);
    EXPECT_EQ(2.5, hand->GetWatchdogRecord().timeout);
    EXPECT_EQ(1, Count(Log(), " i: DAQ watchdog is activated."));
    Health().Tick();
    Health().Tick();
    EXPECT_EQ(1, hand->GetWatchdogRecord().arms);
    // Each tick after the arming one sends a keep-alive, even with no time passed between them.
    // The arming tick itself is not counted, so two more ticks make 2.
    EXPECT_EQ(2, hand->GetWatchdogRecord().keepAlives);

    // Restored after a problem: a watchdog that expired meanwhile is armed again after the delay.
    hand->ExpireSimulatedWatchdog(45000);
    hand->SetSimulatedStatus(e_DAQStatusRecovering);
    Health().Tick();
    // The test calls the recovery timer's handler itself instead of waiting for the timer. The
    // tick before it must come first, because it is the tick that notices the bad status and
    // begins the recovery.
    Health().GetDAQMonitor()->OnRecoveryTimer();
    EXPECT_FALSE(Health().GetWatchdogKeeper()->IsArmed());
    // The start delay counts anew after the recovery, so another 2000 ms must pass before the
    // second arming.
    m_clock.Advance(2000);
    Health().Tick();
    EXPECT_EQ(2, hand->GetWatchdogRecord().arms);

    Health().Stop();
    EXPECT_EQ(1, Count(Log(), " i: DAQ watchdog is deactivated."));
}

TEST_F(HealthMonitorsFixture, AWatchdogThatCannotBeArmedIsLogged)
{
    // The same kind of device without the Watchdog line, so the attempt to arm it fails.
    Project("DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital");
    AppConfig::SetInt("Health", "DAQWatchdogStartDelayMs", 1);
    Health().Start("DO1", 3);
    m_clock.Advance(5);
    Health().Tick();
    // The second tick checks that the failed arming is not logged again: the count below stays at
    // 1.
    Health().Tick();
    EXPECT_EQ(1, Count(Log(), " e: DAQ watchdog activation failed. The DAQ device has no watchdog.")) << Log();
    EXPECT_FALSE(Mode().HasHealthFailure()) << "the watchdog is not part of the health";
}

TEST_F(HealthMonitorsFixture, DAQStatusThreeStartsRecoveryOnlyFourReconnectsAndBelowThreeRestores)
{
    Project(kHealthDAQ);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 0);
    DAQHealthMonitor& monitor = *Health().GetDAQMonitor();

    // The statuses are tried in rising order. Status 2 leaves the output healthy, status 3 begins
    // a recovery that only waits, and the Recovering status makes the timer reconnect.
    hand->SetSimulatedStatus(e_DAQStatusNotReady);
    Health().Tick();
    EXPECT_FALSE(monitor.IsRecovering()) << "status 2 is not a problem of the device";
    EXPECT_EQ(1, Last(*hand, "DO1"));

    hand->SetSimulatedStatus(e_DAQStatusNotReadyYet);
    Health().Tick();
    EXPECT_TRUE(monitor.IsRecovering());
    EXPECT_TRUE(SystemLog::Instance().GetStateMask() & kHealthBitDAQ);
    EXPECT_EQ(1, Count(Log(), " e: There are problems with the DAQ device."));
    EXPECT_EQ(0, Last(*hand, "DO1"));
    EXPECT_TRUE(Mode().HasHealthFailure());
    // The whole log is kept and compared, so a new line of any kind during the next two ticks
    // would show.
    const std::string during = Log();
    Health().Tick();
    Health().Tick();
    EXPECT_EQ(during, Log()) << "no new lines while recovering";
    EXPECT_TRUE(Mode().HasHealthFailure());

    monitor.OnRecoveryTimer();
    EXPECT_EQ(0, hand->GetReconnectCount()) << "status 3 is waited out";
    hand->SetSimulatedStatus(e_DAQStatusRecovering);
    // The attempt is made to fail first. It still counts as a reconnect, and the monitor has to
    // stay in recovery so that the next timer call can try again.
    hand->SetSimulatedReconnectFailure(true);
    monitor.OnRecoveryTimer();
    EXPECT_EQ(1, hand->GetReconnectCount());
    EXPECT_EQ(1, Count(Log(), " e: DAQ device 'DAQ1' cannot be reached.")) << Log();
    EXPECT_TRUE(monitor.IsRecovering());
    hand->SetSimulatedReconnectFailure(false);
    monitor.OnRecoveryTimer();
    // Three timer calls have been made, but the first met status 3 and logged no attempt. The
    // failed and the successful reconnect give the 2 lines.
    EXPECT_EQ(2, Count(Log(), " i: Recovering DAQ device..."));
    EXPECT_EQ(1, Count(Log(), " i: DAQ device has been restored."));
    EXPECT_FALSE(monitor.IsRecovering());
    EXPECT_FALSE(SystemLog::Instance().GetStateMask() & kHealthBitDAQ);
    Health().Tick();
    EXPECT_EQ(1, Last(*hand, "DO1"));
    EXPECT_FALSE(Mode().HasHealthFailure());

    // A device that comes back by itself is restored without a reconnect.
    hand->SetSimulatedStatus(e_DAQStatusFailed);
    Health().Tick();
    hand->SetSimulatedStatus(e_DAQStatusOk);
    monitor.OnRecoveryTimer();
    // Still 2, as after the first recovery: the timer found the status good again and restored the
    // device without a third attempt.
    EXPECT_EQ(2, hand->GetReconnectCount());
    EXPECT_EQ(2, Count(Log(), "DAQ device has been restored."));
}

TEST_F(HealthMonitorsFixture, ALostCameraWritesTheOutputZeroAtOnceAndVotesToReconnect)
{
    Project(kHealthDAQ);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 0);
    ImageAcquisitionAutoRecover& camera = *Health().GetImageAcquisitionMonitor();
    // The camera's callbacks are called directly, with no tick in between, so the output and the
    // failure flag can only have changed inside the callbacks themselves.
    camera.OnConnectionLost(nullptr);
    EXPECT_EQ(0, Last(*hand, "DO1")) << "not only at the next tick";
    EXPECT_EQ(0, hand->GetStatusSignal(4));
    EXPECT_TRUE(Mode().HasHealthFailure());
    // Starts at 0, so the 1 checked below can only come from the monitor's vote.
    int vote = 0;
    camera.OnReconnecting(nullptr, {}, vote);
    EXPECT_EQ(1, vote);
    camera.OnConnectionRestored(nullptr);
    EXPECT_EQ(1, Last(*hand, "DO1"));
    EXPECT_FALSE(Mode().HasHealthFailure());
}

TEST_F(HealthMonitorsFixture, AResetDeviceWithAutoStartStopsAndRestartsOnceAfterTheTick)
{
    Project(kHealthDAQ);
    // The switch belongs to a singleton, so it is set explicitly for the first half of the test
    // instead of relying on what it was before.
    RealtimeAutoStart::Instance().SetStartProcessControlMode(false);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 0);
    // Without auto-start a reset device is only queried.
    hand->SetSimulatedStates({0});
    Health().Tick();
    EXPECT_EQ(1, Last(*hand, "DO1"));
    CRunLaterQueue::RunPending();
    EXPECT_TRUE(Mode().IsRunning());

    RealtimeAutoStart::Instance().SetStartProcessControlMode(true);
    // The device still reports the reset state. With auto-start on, this tick queues the stop and
    // restart instead of doing them, since stopping the mode here would destroy the monitor whose
    // tick is running.
    Health().Tick();
    EXPECT_TRUE(Mode().IsRunning()) << "the watchers are not destroyed inside their own tick";
    EXPECT_TRUE(Health().GetDAQMonitor()->IsRestartPending());
    EXPECT_EQ(0, Last(*hand, "DO1")) << "unhealthy until the restart";
    EXPECT_TRUE(Mode().HasHealthFailure());
    Health().Tick();
    // The two queries are those of the tick without auto-start and the tick that asked for the
    // restart. The third tick adds none.
    EXPECT_EQ(2, hand->GetStateQueryCount()) << "no query while the restart is pending";
    EXPECT_EQ(0, g_healthRestarts);

    CRunLaterQueue::RunPending();
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_EQ(1, g_healthRestarts);
    EXPECT_EQ(1, Count(Log(), "Automation mode stopped."));
    EXPECT_EQ(0, Mode().GetDAQUseCount());
    // A second run of the queue shows that the pending restart was queued once, although two ticks
    // passed before it ran.
    CRunLaterQueue::RunPending();
    EXPECT_EQ(1, g_healthRestarts);
    // Put back because the singleton outlives this test.
    RealtimeAutoStart::Instance().SetStartProcessControlMode(false);
}

TEST_F(HealthMonitorsFixture, ADeviceThatThrowsOnEveryCallIsLoggedAndTheWatchersGoOn)
{
    Project(kHealthDAQ);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    AppConfig::SetInt("Health", "DAQWatchdogStartDelayMs", 1);
    Health().Start("DO1", 2);
    // The fault is switched on after Start, so the monitors and the lease exist before the device
    // begins to throw. The hand shares the simulated device, so this reaches the one being
    // watched.
    hand->SetSimulatedFault(true);
    m_clock.Advance(5);
    // The first tick tries to arm and fails. The other two must neither let an exception out nor
    // log the failure again.
    for (int i = 0; i < 3; ++i)
        Health().Tick();
    EXPECT_EQ(1, Count(Log(), " e: DAQ watchdog activation failed. The DAQ device does not answer."));
    SystemLog::Instance().SetStateBits(kHealthBitImageAcquisition);
    Health().Tick();
    EXPECT_TRUE(Mode().HasHealthFailure()) << "the flag follows although the output cannot be written";
    // Stop resets the outputs, which fails here too. It logs the error and still returns normally.
    Health().Stop();
    EXPECT_EQ(1, Count(Log(), " e: Resetting all DAQ outputs to 0 failed. The DAQ device does not answer."));
    // The device answers again before TearDown stops the mode and frees the cache.
    hand->SetSimulatedFault(false);
}

TEST_F(HealthMonitorsFixture, ThePTZDeviceIsWatchedWhileAPartHoldsItAndReconnected)
{
    Project("PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate");
    CRefcountPtr<ThreadSafePTZDevice> held;
    Mode().InitPTZDevice(held);
    // Handing the device to the recomposer monitor makes a part of automation its holder. That is
    // why Start creates a P&T monitor although no output is named.
    Mode().GetRecomposerMonitor().ptz = held;
    // The cast holds only because the project names the simulated driver.
    auto* device = static_cast<SimulatedPTZDevice*>(held->GetDevice());
    Health().Start("", 0);
    ASSERT_NE(nullptr, Health().GetPTZMonitor());
    EXPECT_EQ(1, Count(Log(), " i: P&T health monitor started."));
    PTZHealthMonitor& monitor = *Health().GetPTZMonitor();

    Health().Tick();
    EXPECT_FALSE(Mode().HasHealthFailure());
    device->SetStatus(1);
    Health().Tick();
    EXPECT_TRUE(monitor.IsRecovering());
    EXPECT_TRUE(Mode().HasHealthFailure());
    EXPECT_EQ(1, Count(Log(), " e: There are problems with the P&T device."));
    device->SetReconnectFailure(true);
    monitor.OnRecoveryTimer();
    EXPECT_TRUE(monitor.IsRecovering());
    EXPECT_EQ(1, Count(Log(), " e: P&T device cannot be reached."));
    device->SetReconnectFailure(false);
    monitor.OnRecoveryTimer();
    // The failed attempt and the successful one both count.
    EXPECT_EQ(2, device->GetReconnectCount());
    EXPECT_EQ(2, Count(Log(), " i: Recovering P&T device..."));
    EXPECT_EQ(1, Count(Log(), " i: P&T device has been restored."));
    EXPECT_FALSE(monitor.IsRecovering());
    EXPECT_FALSE(SystemLog::Instance().GetStateMask() & kHealthBitPTZ);
    Health().Tick();
    EXPECT_FALSE(Mode().HasHealthFailure());
    Health().Stop();
    EXPECT_EQ(1, Count(Log(), " i: P&T health monitor stopped."));
    // The test took this device itself with InitPTZDevice, so it also gives it back; stopping the
    // monitors does not do that for it.
    Mode().ReleasePTZDevice(Mode().GetRecomposerMonitor().ptz);
}

TEST_F(HealthMonitorsFixture, AWatchdogLeftUnservedExpiresResetsTheOutputsAndIsRecovered)
{
    Project(kHealthDAQ);
    AppConfig::SetInt("Health", "DAQWatchdogStartDelayMs", 1000);
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    Health().Start("DO1", 2);
    m_clock.Advance(1000);
    Health().Tick();
    ASSERT_EQ(e_DAQWatchdogArmed, hand->GetWatchdog()->GetState());
    // Moves both outputs away from their reset values, DO2 to 1 and AO1 to 8. Otherwise the 0 and
    // 4 expected after the expiry would prove nothing.
    hand->OpenOutput("DO2")->Write(1, 45000);
    hand->OpenOutput("AO1")->Write(8, 45000);
    // One millisecond short of the 2 second timeout. The tick then sends a keep-alive, and the
    // timeout runs anew from there.
    m_clock.Advance(1999);
    Health().Tick();
    EXPECT_EQ(e_DAQWatchdogArmed, hand->GetWatchdog()->GetState()) << "kept alive in time";

    // The program's ticks stop for longer than the timeout: the device resets its outputs by itself
    // and its status shows it needs recovering.
    m_clock.Advance(2500);
    EXPECT_EQ(e_DAQWatchdogExpired, hand->GetWatchdog()->GetState());
    EXPECT_EQ(0, Last(*hand, "DO1"));
    EXPECT_EQ(0, Last(*hand, "DO2"));
    EXPECT_EQ(4, Last(*hand, "AO1"));
    int status = -1;
    ASSERT_TRUE(Mode().GetDAQDeviceStatus(status));
    EXPECT_EQ(e_DAQStatusRecovering, status);

    // The next tick finds the problem, the recovery reconnects and the watchdog is armed again.
    Health().Tick();
    EXPECT_TRUE(Mode().HasHealthFailure());
    EXPECT_EQ(1, Count(Log(), " e: There are problems with the DAQ device."));
    Health().GetDAQMonitor()->OnRecoveryTimer();
    EXPECT_EQ(1, Count(Log(), " i: DAQ device has been restored."));
    m_clock.Advance(1000);
    Health().Tick();
    EXPECT_EQ(e_DAQWatchdogArmed, hand->GetWatchdog()->GetState());
    EXPECT_FALSE(Mode().HasHealthFailure());
    Health().Stop();
}

TEST_F(HealthMonitorsFixture, MeasurementOutputsAloneGetTheDAQWatchersAndPTZRoutinesAloneThePTZWatch)
{
    Project(std::string(kHealthDAQ) + "\nPTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate");
    // Only measurement outputs use the DAQ device.
    CRefcountPtr<AnalogActuatorSet> outputs(new AnalogActuatorSet);
    CRefcountPtr<AnalogActuator> output(new AnalogActuator);
    output->SetName("Kiln");
    output->SetMeasurement("area A1 :max");
    output->SetRange(20, 120);
    output->SetOutputPort("AO1");
    outputs->Add(output);
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    Mode().GetAnalogController().Start(false, session, outputs);
    // The two flags choose which users of the device are asked about. With only a measurement
    // output running, the second flag alone gives true and the first alone gives false.
    EXPECT_TRUE(Mode().NeedsDAQDevice(false, true));
    EXPECT_FALSE(Mode().NeedsDAQDevice(true, false));
    // Only a routine moves the camera.
    PTZActionRoutineParams params;
    params.preset = "Gate";
    CRefcountPtr<ActionRoutinePTZ> move = ActionRoutinePTZ::Create();
    move->SetParams(params);
    session->GetRoutines().Add(move);
    Mode().GetRoutineController().Start(false, *session);
    EXPECT_TRUE(Mode().NeedsHealthMonitor());

    // No health output is named, yet the DAQ monitor and the watchdog keeper must appear, because
    // the running measurement output already uses the device.
    Health().Start("", 3);
    EXPECT_NE(nullptr, Health().GetDAQMonitor());
    EXPECT_NE(nullptr, Health().GetWatchdogKeeper());
    EXPECT_NE(nullptr, Health().GetPTZMonitor());
    EXPECT_EQ(1, Count(Log(), " i: DAQ health monitor started."));
    EXPECT_EQ(1, Count(Log(), " i: P&T health monitor started."));
    Health().Stop();
    Mode().GetRoutineController().Stop();
    Mode().GetAnalogController().Stop();
    // The controllers have to stop first: the need for the device and for the monitors follows
    // from what is running, not from what the project configures.
    EXPECT_FALSE(Mode().NeedsDAQDevice(false, true));
    EXPECT_FALSE(Mode().NeedsHealthMonitor());
}

TEST_F(HealthMonitorsFixture, TheStartStepReadsTheProjectAndLogsItsFailure)
{
    // Watchdog off: the monitors start with timeout 0 whatever the stored timeout is.
    Project(std::string(kHealthDAQ) + "\nHealth\\SysHealthDO=DO2\nHealth\\EnableDAQWatchdog=0\n"
                                      "Health\\DAQWatchdogTimeoutS=5");
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    ASSERT_TRUE(ApplyProjectHealthSettings(*session));
    ASSERT_NE(nullptr, Health().GetWatchdogKeeper());
    EXPECT_EQ(0, Health().GetWatchdogKeeper()->GetTimeout());
    // DO2 is the output named in the project's Health section, so the 1 shows that the step read
    // it from there.
    EXPECT_EQ(1, Last(*DeviceHand(), "DO2"));
    Health().Stop();
    // Stop keeps the lease, so it is released here. The use count of 0 at the end then speaks for
    // the failed start alone.
    Health().ReleaseDevice();

    // An output the device does not have: logged, nothing left running, the lease given back.
    ProjectManager::Instance().GetProjectSection("Health")->WriteProfileString("SysHealthDO", "DX");
    // The missing port is reported by the return value and the log, not by an exception, so an
    // automation start can go on without the health monitors.
    EXPECT_FALSE(ApplyProjectHealthSettings(*session));
    EXPECT_EQ(1, Count(Log(), " e: System health monitor auto-start failed. Error:\n'DAQ output port 'DX' does not "
                              "exist.'"))
        << Log();
    EXPECT_FALSE(Health().IsRunning());
    EXPECT_EQ(0, Mode().GetDAQUseCount());
}

TEST_F(HealthMonitorsFixture, HealthSettingsHaveDefaultsAndKeepTheTimeoutInRange)
{
    Project("");
    const HealthSettings none = LoadHealthSettings(nullptr);
    EXPECT_TRUE(none.outputName.IsEmpty());
    EXPECT_FALSE(none.watchdogEnabled);
    EXPECT_EQ(1.0, none.watchdogTimeout);
    // The effective timeout is 0 while the watchdog is disabled, although the stored timeout falls
    // back to 1. The monitors take 0 as "disarm".
    EXPECT_EQ(0.0, none.EffectiveTimeout());
    // The timeout is kept between 1 and 1000 seconds: "0" and "-3" rise to 1, and "5000" drops to
    // 1000. Text that is not a number gives 1. "nan" has a case of its own because every ordering
    // comparison with NaN is false, so a plain range check could let it through.
    const struct
    {
        const char* stored;
        double timeout;
    } cases[] = {{"2.5", 2.5}, {"0", 1}, {"-3", 1}, {"5000", 1000}, {"abc", 1}, {"nan", 1}};
    for (const auto& c : cases)
    {
        CRefcountPtr<SettingsProfile> profile = ProjectManager::Instance().GetProjectSection("Health");
        profile->WriteProfileString("DAQWatchdogTimeoutS", c.stored);
        // Enabled here so that EffectiveTimeout() returns the limited timeout; with the watchdog
        // off it would be 0 for every case.
        profile->WriteProfileString("EnableDAQWatchdog", "1");
        const HealthSettings settings = LoadHealthSettings(profile);
        EXPECT_EQ(c.timeout, settings.watchdogTimeout) << c.stored;
        EXPECT_EQ(c.timeout, settings.EffectiveTimeout()) << c.stored;
    }
}
} // namespace
} // namespace quarnet
