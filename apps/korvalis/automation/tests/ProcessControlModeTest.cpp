// Automation mode and its session: the naming context of conditions and measurements, clearing
// and the measurement history with its capacity warning; leases of the DAQ, P&T and Python
// devices with their connection and readiness waits and damaged sections; the setup ticket; the
// health and alarm flags; start and the order of stopping.
#include "korvalis/automation/ProcessControlMode.h"

#include "LogText.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/ActionRoutineDialog.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/Python.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationCache.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeMeasurementCache.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

using test::MessageOf;
using test::Throws;

// A condition over one measurement by name, so that it is a user of that name.
class UsingCondition : public ActionCondition, public ActionFunctionNameReferences
{
public:
    // The condition's own name and the name it refers to are kept apart. In the first test it is
    // called "Hot" and uses "Level", so a search for "Hot" finds the condition while a search for
    // users of "Level" reports it.
    UsingCondition(const CString& name, const CString& uses) : ActionCondition(name), m_uses(uses) {}
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
    // Hands out the object itself as its reference interface, so the returned pointer is good for
    // as long as the condition lives and must not be deleted by the caller.
    ActionFunctionNameReferences* GetNameReferences() override { return this; }
    bool UsesName(const CString& name) const override { return name == m_uses; }
    // A visible marker replaces the name, so a test can tell a delivered notice from an untouched
    // value. Notices about other names leave the condition as it is, and afterwards UsesName() no
    // longer answers for the deleted name.
    void OnNameDeleted(const CString& name) override
    {
        if (name == m_uses)
            m_uses = "(deleted)";
    }
    void OnNameRenamed(const CString& oldName, const CString& newName) override
    {
        if (oldName == m_uses)
            m_uses = newName;
    }
    CString m_uses;
};

// The least a routine can be: it has no panel, since CreateDialog returns null, so it suits tests
// that never open its setup. Its presence in a session is enough to check that clearing the
// session leaves routines alone.
class Routine : public ActionRoutine
{
public:
    CString GetTypeName() const override { return "mail"; }
    CString GetDisplayName() const override { return "Mail"; }
    ActionRoutinePanel* CreateDialog(CWnd*, const ActionConstIO&) override { return nullptr; }
    bool Validate(ActionRoutinePanel*) override { return true; }
    CString GetDescription() const override { return "mail"; }
};

// A setup page that uses a name and records the notices.
class PageObserver : public ActionFunctionSurroundingEventSink
{
public:
    // Appends to the query and leaves what is already there, because the list is shared by those
    // who answer it. While the field uses is empty, a query for a real name gets no entry from
    // here.
    void OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query) override
    {
        if (query.name == uses)
            query.users.push_back("Alarm output 'DO1'");
    }
    // The old name is expected at index 0 and the new one at index 1, so a rename of "Level" to
    // "Height" is recorded as "renamed Level Height". The indexing is unchecked: the list must
    // hold at least two names.
    void OnActionFunctionRenamed(ActionFunctionSurrounding&, const std::vector<CString>& names) override
    {
        notices.push_back("renamed " + names[0] + " " + names[1]);
    }
    void OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name) override
    {
        notices.push_back("deleted " + name);
    }
    CString uses;
    std::vector<CString> notices;
};

// Start and stop are recorded together with what IsRunning() says during the notice. "started
// running" and "stopped idle" therefore show that the mode changes its state before it tells its
// observers; telling them first would give "started idle" or "stopped running".
class ModeObserver : public ProcessControlModeEventSink
{
public:
    void OnStarted(ProcessControlMode& mode) override
    {
        events.push_back(mode.IsRunning() ? "started running" : "started idle");
    }
    void OnStopped(ProcessControlMode& mode) override
    {
        events.push_back(mode.IsRunning() ? "stopped running" : "stopped idle");
    }
    void OnHealthChanged(ProcessControlMode&, bool failure) override
    {
        events.push_back(failure ? "health failure" : "health ok");
    }
    void OnAlarmStateChanged(ProcessControlMode&, bool active) override
    {
        events.push_back(active ? "alarm on" : "alarm off");
    }
    std::vector<std::string> events;
};

// Adds nothing to the base but a public constructor. The history test needs a supply only for the
// frame rate in its settings, and no image is ever delivered.
class StandInSupply : public RealtimeSupply
{
public:
    explicit StandInSupply(const RealtimeSupplySettings& settings) : RealtimeSupply(settings) {}
};

// A project of the test's own, the system log in a file of the test's own, the run-later queue.
class AutomationModeTest : public ::testing::Test
{
protected:
    // The mode already exists when this runs, because the fixture's member creates it during
    // construction. Settings that the mode reads at its creation can therefore not be changed here
    // or in a test without creating the mode again.
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        fs::create_directories(Folder());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // The log is one object for the whole process, so state bits set by an earlier test would
        // still be there. The stop test compares the mask with 0 and needs a known beginning.
        SystemLog::Instance().ClearStateBits(~0u);
        AppConfig::Clear();
        // The queue belongs to the process and may have been created elsewhere. The flag remembers
        // whether this fixture made it, so that TearDown disposes of its own queue and leaves one
        // that it merely found.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        ClearCallTrace();
        Project("");
    }
    void TearDown() override
    {
        // The mode goes first, while the queue, the log and the project are still there for the
        // work its end causes. The check is needed because some tests have destroyed the mode
        // themselves.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        // Runs what the tests and the end of the mode left waiting, before the queue may be
        // disposed of, so that no call queued by this test is run during the next one.
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        RealtimeFactory::Instance().FreeDAQDeviceCache();
        AppConfig::Clear();
        // The log outlives the fixture, so it must not go on writing to a file under this test's
        // own root.
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // Opens a project "Plant" whose settings are the "section\key=value" lines.
    void Project(const std::string& lines)
    {
        // Drops the project manager with whatever it had read, so a second call within one test
        // opens the rewritten file and not the earlier settings.
        ProjectManager::ReleaseInstance();
        {
            // The stream lives in a block of its own: its end flushes and closes the file before
            // OpenProject reads it.
            std::ofstream out(Folder() + "/Plant.pproj");
            out << "; settings profile 1\nProject\\MasterProject=\n" << lines << "\n";
        }
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        // A failed ASSERT leaves this function only. The calling test goes on, though it is marked
        // as failed, so its later messages may merely follow from the project that did not open.
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Reads the whole file on each call. Counts taken from it add up over a test: a later check
    // must include the lines of the earlier steps, as in 1 + 3 attempts in the connection test.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static int Count(const std::string& text, const std::string& what) { return test::CountOf(text, what); }
    // A second pool over the project's section: the simulated device is shared, so the test can
    // change its status as the hardware would.
    CRefcountPtr<DAQDevicePool> DeviceHand()
    {
        std::vector<CString> errors;
        CRefcountPtr<DAQDevicePool> hand(new DAQDevicePool(ProjectManager::Instance().GetMasterSection("DAQ"), errors));
        EXPECT_TRUE(errors.empty());
        return hand;
    }

    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    bool m_ownQueue = false;
    // Bound once, when the fixture is constructed. After a test calls DestroyInstance() this
    // reference must not be used again; a test that goes on with a new mode takes its own
    // reference from Instance().
    ProcessControlMode& mode = ProcessControlMode::Instance();
};

// Outputs are separated by semicolons and their fields by colons: AO1 is an analog output from 0
// to 10 with the unit V. The text ends without a line break, so a test that appends a key must
// begin it with one.
const char kDAQ[] = "DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital;AO1:analog:0:10:V";
const char kPTZ[] = "PTZ\\Driver=Simulated\nPTZ\\Presets=Home;Gate";

// The session ------------------------------------------------------------------------------------

TEST_F(AutomationModeTest, NamesAreFoundCheckedAndTheirUsersCollected)
{
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    session->GetMeasurements().Add(new ActionMeasurementThermoProbe("Hot", {"area A1", e_ThermoProbeMax}));
    session->GetMeasurements().Add(new ActionMeasurementThermoProbe("Level", {"area A1", e_ThermoProbeAverage}));
    session->GetConditions().Add(new UsingCondition("Hot", "Level"));
    KorvalisActionSurrounding& surrounding = session->GetSurrounding();

    // A condition wins over a measurement of its name; all functions list conditions first.
    CRefcountPtr<ActionFunction> found;
    ASSERT_TRUE(surrounding.FindFunction("Hot", found));
    EXPECT_NE(nullptr, dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(found)));
    ASSERT_TRUE(surrounding.FindFunction("Level", found));
    EXPECT_NE(nullptr, dynamic_cast<ActionMeasurement*>(static_cast<ActionFunction*>(found)));
    EXPECT_FALSE(surrounding.FindFunction("Cold", found));
    std::vector<CRefcountPtr<ActionFunction>> all;
    surrounding.GetAllFunctions(all);
    // Three functions were added but five are expected: the other two come with the session
    // itself. That is why positions 2 and 4 are checked and not 0 and 2.
    ASSERT_EQ(5u, all.size());
    EXPECT_EQ(CString("Hot"), all[2]->GetName());
    EXPECT_EQ(CString("Level"), all[4]->GetName());

    CString error;
    EXPECT_TRUE(surrounding.CheckNewName("Cold", &error));
    EXPECT_TRUE(error.IsEmpty());
    // The leading blank is part of the test. The name is compared without it, so " Hot" collides
    // with "Hot", and the message quotes the trimmed name. The next check passes null for the
    // text, which is allowed when only the answer matters.
    EXPECT_FALSE(surrounding.CheckNewName(" Hot", &error));
    EXPECT_EQ(CString("Name is already used 'Hot'."), error);
    EXPECT_FALSE(surrounding.CheckNewName("Level", nullptr));

    // Users: the observers' texts replace the caller's list, then the functions that refer to
    // the name follow.
    PageObserver page;
    surrounding.Observers().AddSink(page);
    // The list starts with a stale entry to show that a search without result empties it too. A
    // caller can reuse one list for several searches and need not clear it.
    std::vector<CString> users{"left over"};
    EXPECT_FALSE(surrounding.FindUsers("Cold", &users));
    EXPECT_TRUE(users.empty());
    page.uses = "Cold";
    EXPECT_TRUE(surrounding.FindUsers("Cold", nullptr)) << "an observer's use alone is a use";
    page.uses = "Level";
    EXPECT_TRUE(surrounding.FindUsers("Level", &users));
    EXPECT_EQ((std::vector<CString>{"Alarm output 'DO1'", "Condition 'Hot'"}), users);

    // Renames and deletions reach the observers, then the functions.
    auto* condition = static_cast<UsingCondition*>(session->GetConditions().FindCondition("Hot"));
    surrounding.NotifyFunctionRenamed("Level", "Height");
    EXPECT_EQ(CString("Height"), condition->m_uses);
    // The deletion names "Height", not "Level". The condition recognises it only because it
    // followed the rename just before; had that notice been lost, m_uses would still be "Level"
    // and no marker would appear.
    surrounding.NotifyFunctionDeleted("Height");
    EXPECT_EQ(CString("(deleted)"), condition->m_uses);
    EXPECT_EQ((std::vector<CString>{"renamed Level Height", "deleted Height"}), page.notices);
    // The observer is a local of this test and is registered by reference, so it has to be taken
    // out before it goes out of scope.
    surrounding.Observers().RemoveSink(page);

    // The surrounding's references are the session's.
    {
        CRefcountPtr<ActionFunctionSurrounding> held(&surrounding);
        // Gives up the test's own reference, so that the held surrounding alone keeps the session
        // alive. When the block ends, the session goes too, and the plain reference taken at the
        // top of the test must not be used after that.
        session = nullptr;
        EXPECT_TRUE(held->CheckNewName("Anything", nullptr)) << "the session lives while its surrounding is held";
    }
}

TEST_F(AutomationModeTest, ClearKeepsRoutinesAndFilterClientsAndTheNextHistoryIsTakenAnew)
{
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    session->GetConditions().Add(new UsingCondition("Hot", "Level"));
    session->GetMeasurements().Add(new ActionMeasurementThermoProbe("Level", {"area A1", e_ThermoProbeMax}, 2));
    session->GetRoutines().Add(new Routine);
    int client = 0;
    session->AddFilterClient(&client);
    // The same client is added twice and removed once at the end of the test, after which no
    // client is left. Clients are thus told apart by address and not counted; the value of the
    // integer plays no part.
    session->AddFilterClient(&client);
    ThermoDocProbeTempBuffer* buffer = session->GetEvaluationBuffer();
    EXPECT_EQ(buffer, session->GetEvaluationBuffer());
    CRefcountPtr<KaloAutomationCache> cache;
    session->GetAutomationCache(cache);
    ASSERT_TRUE(cache);
    EXPECT_NEAR(2.2, cache->GetPastTime(), 1e-9) << "the longest time shift, with a tenth to spare";
    CRefcountPtr<KaloAutomationCache> again;
    session->GetAutomationCache(again);
    // A repeated request gives back the kept cache and does not compute a new one. The capacity
    // warning depends on this, as it is to appear once for each cache and not once for each
    // request.
    EXPECT_EQ(static_cast<KaloAutomationCache*>(cache), static_cast<KaloAutomationCache*>(again));
    session->GetUserData().SetData("x", nullptr);

    session->Clear();
    EXPECT_TRUE(session->GetConditions().IsEmpty());
    EXPECT_EQ(0u, session->GetMeasurements().GetCount());
    EXPECT_FALSE(session->GetRoutines().IsEmpty());
    EXPECT_TRUE(session->HasFilterClients());
    EXPECT_EQ(nullptr, session->ValueSource());
    // The next history is asked for again with the time shifts of the refilled sets.
    session->GetMeasurements().Add(new ActionMeasurementThermoProbe("Level", {"area A1", e_ThermoProbeMax}, 10));
    // The variable still holds the cache from before Clear(). The new shift of 10 s with its tenth
    // gives 11 s, where the old shift of 2 s gave 2.2 s, so a cache that survived the clearing
    // would be noticed here.
    session->GetAutomationCache(again);
    EXPECT_NEAR(11, again->GetPastTime(), 1e-9);
    session->RemoveFilterClient(&client);
    EXPECT_FALSE(session->HasFilterClients());
}

TEST_F(AutomationModeTest, TooSmallAHistoryIsReportedOncePerCacheAndOnlyWithALiveSupply)
{
    // The capacity is read when the mode is created, so the order matters: destroy the fixture's
    // mode, write the setting, create a new one. From here on the test uses small, and TearDown
    // destroys that instance.
    ProcessControlMode::DestroyInstance();
    AppConfig::SetInt("ProcessControl", "MeasurementCacheMaxBufferSize", 20);
    ProcessControlMode& small = ProcessControlMode::Instance();
    ASSERT_EQ(20, small.GetMeasurementCache().GetMaxBufferSize());
    const std::string warning = " w: Measurement history capacity is not big enough to keep data for the time "
                                "shifts used in this project.";
    // Each call makes a new session with a 10 s shift, which has no cache yet. The warning can
    // therefore come again for each session, and a later silence is not just the silence of a kept
    // cache.
    auto shifted = []
    {
        CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
        session->GetMeasurements().Add(new ActionMeasurementThermoProbe("Level", {"area A1", e_ThermoProbeMax}, 10));
        return session;
    };
    CRefcountPtr<KaloAutomationCache> cache;
    shifted()->GetAutomationCache(cache);
    EXPECT_EQ(0, Count(Log(), warning)) << "no live document";

    ThermoDoc doc;
    RealtimeSupplySettings settings;
    settings.ProcessingFrameRate = 5;
    doc.SetRealtimeSupply(new StandInSupply(settings));
    CRefcountPtr<ProcessControlSession> session = shifted();
    session->GetAutomationCache(cache);
    // The second request on the same session is deliberate: it returns the kept cache, and the
    // count of 1 below shows that the warning was not repeated.
    session->GetAutomationCache(cache);
    const std::string log = Log();
    // The 56 records in the message come from 11 s at 5 frames a second, which is 55 intervals,
    // and one record more for the first end. That is above the configured 20.
    EXPECT_EQ(1, Count(log, warning)) << log;
    // 11 s kept at 5 frames a second.
    EXPECT_EQ(1, Count(log, " i: Current maximum record count is 20 and 56 records are needed.")) << log;
    EXPECT_EQ(1, Count(log, " i: Please use shorter time shifts or increase history capacity in the application "
                            "ini file (MeasurementCacheMaxBufferSize)."))
        << log;
    EXPECT_LT(log.find(warning), log.find("Current maximum record count"));

    // A rate the history holds says nothing.
    doc.SetRealtimeSupply(nullptr);
    // At 1 frame a second the same 11 s need 11 + 1 = 12 records, which fit into 20. The session
    // is a new one, so the count staying at 1 is due to the rate.
    settings.ProcessingFrameRate = 1;
    doc.SetRealtimeSupply(new StandInSupply(settings));
    shifted()->GetAutomationCache(cache);
    EXPECT_EQ(1, Count(Log(), warning));
    doc.SetRealtimeSupply(nullptr);
}

// Devices ----------------------------------------------------------------------------------------

TEST_F(AutomationModeTest, DAQLeasesShareOneDeviceUntilTheLastRelease)
{
    Project(kDAQ);
    CRefcountPtr<DAQDevicePool> first, second;
    // Acquiring an existing device never creates one: without a running device it returns false
    // and counts no lease. TryCreateDAQDevice and InitDAQDevice do create it; they differ in how
    // failure is told, the first by false and the second by an exception.
    EXPECT_FALSE(mode.AcquireExistingDAQDevice(first));
    ASSERT_TRUE(mode.TryCreateDAQDevice(first));
    mode.InitDAQDevice(second);
    EXPECT_EQ(static_cast<DAQDevicePool*>(first), static_cast<DAQDevicePool*>(second));
    EXPECT_EQ(2, mode.GetDAQUseCount());
    int status = -1;
    ASSERT_TRUE(mode.GetDAQDeviceStatus(status));
    EXPECT_EQ(0, status);

    // A reference that is not the mode's device is only cleared.
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> foreign(new DAQDevicePool(nullptr, errors));
    mode.ReleaseDAQDevice(foreign);
    EXPECT_FALSE(foreign);
    EXPECT_EQ(2, mode.GetDAQUseCount());

    mode.ReleaseDAQDevice(first);
    EXPECT_FALSE(first);
    EXPECT_TRUE(mode.IsDAQDeviceInUse());
    ASSERT_TRUE(mode.AcquireExistingDAQDevice(first));
    EXPECT_EQ(static_cast<DAQDevicePool*>(first), static_cast<DAQDevicePool*>(second));
    mode.ReleaseDAQDevice(first);
    mode.ReleaseDAQDevice(second);
    EXPECT_FALSE(mode.IsDAQDeviceInUse());
    EXPECT_FALSE(mode.GetDAQDeviceStatus(status)) << "the last release dropped the device";
    EXPECT_FALSE(mode.AcquireExistingDAQDevice(first));
    // The reference is empty here, since the acquisition just failed. Releasing it must leave the
    // count at 0; a count that went below would upset the next lease.
    mode.ReleaseDAQDevice(first);
    EXPECT_EQ(0, mode.GetDAQUseCount());
    EXPECT_EQ(std::string::npos, Log().find(" e: "));
}

TEST_F(AutomationModeTest, ADamagedDAQSectionIsLoggedAndRefusesTheLease)
{
    // Three separate faults: an unknown kind of output, an analog range that runs from 9 down to
    // 1, and a status that is no number. Reading goes on after the first one, so each is reported
    // in a line of its own.
    Project("DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:relay;AO1:analog:9:1\nDAQ\\Status=x");
    CRefcountPtr<DAQDevicePool> device;
    EXPECT_FALSE(mode.TryCreateDAQDevice(device));
    EXPECT_FALSE(device);
    std::string log = Log();
    EXPECT_EQ(1, Count(log, " e: DAQ output 'DO1:relay' is not valid.")) << log;
    EXPECT_EQ(1, Count(log, " e: DAQ output 'AO1:analog:9:1' is not valid.")) << log;
    EXPECT_EQ(1, Count(log, " e: DAQ status 'x' is not valid.")) << log;
    try
    {
        mode.InitDAQDevice(device);
        ADD_FAILURE() << "a damaged section gave a device";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("DAQ initialization failed."), MessageOf(e));
    }
    EXPECT_FALSE(mode.IsDAQDeviceInUse());

    // A setup page sees the failure in a box and gets the failing pool to open its configuration;
    // the mode keeps nothing and counts no lease.
    test::ModalScript script;
    // The answer has to be scripted before the call that opens the box, because that call does not
    // return until the box is answered.
    script.MessageBox(IDOK);
    EXPECT_FALSE(mode.GetDAQDeviceForSetup(device));
    EXPECT_TRUE(device);
    EXPECT_EQ(0, mode.GetDAQUseCount());
    EXPECT_FALSE(mode.AcquireExistingDAQDevice(device));
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CString("DAQ initialization failed.\nDAQ output 'DO1:relay' is not valid.\nDAQ output 'AO1:analog:9:1' "
                      "is not valid.\nDAQ status 'x' is not valid.\n\nPlease open DAQ configuration for details."),
              script.Requests()[0].text);
    EXPECT_TRUE(script.Requests()[0].type & MB_ICONWARNING);
}

TEST_F(AutomationModeTest, SetupPagesShareTheRunningDevice)
{
    Project(kDAQ);
    CRefcountPtr<DAQDevicePool> running, setup;
    mode.InitDAQDevice(running);
    // With a good device the setup page gets a counted lease like any other user and must release
    // it. This differs from the failing case, where the page receives a pool but the mode counts
    // nothing.
    EXPECT_TRUE(mode.GetDAQDeviceForSetup(setup));
    EXPECT_EQ(static_cast<DAQDevicePool*>(running), static_cast<DAQDevicePool*>(setup));
    EXPECT_EQ(2, mode.GetDAQUseCount());
    mode.ReleaseDAQDevice(setup);
    mode.ReleaseDAQDevice(running);
    EXPECT_FALSE(mode.IsDAQDeviceInUse());
}

TEST_F(AutomationModeTest, ConnectingRetriesEveryReconnectPeriodUntilCancelled)
{
    Project("DAQ\\Driver=Acme");
    // Written after the mode was created and still effective, unlike the history capacity. The
    // period is therefore looked up later than the mode's construction.
    AppConfig::SetInt("Health", "DAQReconnectPeriodMs", 2000);
    test::ScriptedClock clock;
    CRefcountPtr<DAQDevicePool> device;
    // Not interactive: one attempt, no wait box.
    EXPECT_TRUE(Throws([&] { mode.ConnectDAQDevice(false, device); }));
    EXPECT_EQ(1, Count(Log(), "Unknown DAQ driver 'Acme'."));
    EXPECT_EQ(0u, clock.TickCount64());

    CString shown;
    // Must be scheduled before the connect, which does not return until it is cancelled. 4100 ms
    // lies after the third attempt at 4000 and before a fourth would be due at 6000, so the number
    // of attempts is exact. The text is copied because the box is gone when the call ends.
    clock.At(4100,
             [&]
             {
                 ASSERT_NE(nullptr, WaitBox::GetCurrent());
                 shown = WaitBox::GetCurrent()->GetText();
                 WaitBox::GetCurrent()->Cancel();
             });
    try
    {
        mode.ConnectDAQDevice(true, device);
        ADD_FAILURE() << "a cancelled connect gave a device";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("DAQ initialization failed."), MessageOf(e));
    }
    EXPECT_EQ(CString("Connecting to DAQ device..."), shown);
    // Attempts at 0, 2000 and 4000 ms; the cancel during the third wait ends it.
    EXPECT_EQ(1 + 3, Count(Log(), "Unknown DAQ driver 'Acme'."));
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());
    EXPECT_FALSE(mode.IsDAQDeviceInUse());
}

TEST_F(AutomationModeTest, ADeviceNotReadyYetIsAwaitedAndCancellingGivesTheLeaseBack)
{
    Project(std::string(kDAQ) + "\nDAQ\\Status=3");
    test::ScriptedClock clock;
    CString shown;
    clock.At(300,
             [&]
             {
                 ASSERT_NE(nullptr, WaitBox::GetCurrent());
                 shown = WaitBox::GetCurrent()->GetText();
                 WaitBox::GetCurrent()->Cancel();
             });
    CRefcountPtr<DAQDevicePool> device;
    try
    {
        mode.AcquireDAQDevice(true, true, false, device);
        ADD_FAILURE() << "a device that was never ready was handed out";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("DAQ device is not ready."), MessageOf(e));
    }
    EXPECT_EQ(CString("Waiting for DAQ device readiness..."), shown);
    // The cancelled wait ends in an exception, yet the caller has nothing to release: the
    // reference is empty and the lease is already given back. Code that catches the exception must
    // not release a second time.
    EXPECT_FALSE(device);
    EXPECT_FALSE(mode.IsDAQDeviceInUse());
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());

    // The device becomes ready while the box waits: the lease is kept.
    CRefcountPtr<DAQDevicePool> hand = DeviceHand();
    hand->SetSimulatedStatus(e_DAQStatusNotReadyYet);
    // The scripted time is absolute and has moved on during the first wait, so the moment is given
    // relative to the present count. The lambda uses hand by reference, which holds because hand
    // outlives the call below.
    clock.At(clock.TickCount64() + 500, [&] { hand->SetSimulatedStatus(e_DAQStatusOk); });
    mode.AcquireDAQDevice(false, true, false, device);
    EXPECT_TRUE(device);
    EXPECT_EQ(1, mode.GetDAQUseCount());
    mode.ReleaseDAQDevice(device);
}

TEST_F(AutomationModeTest, PTZLeasesAndFailuresReportedOrShown)
{
    Project(kPTZ);
    CRefcountPtr<ThreadSafePTZDevice> first, second;
    EXPECT_FALSE(mode.AcquirePTZDevice(first));
    mode.InitPTZDevice(first);
    ASSERT_TRUE(mode.TryCreatePTZDevice(second, true));
    EXPECT_EQ(static_cast<ThreadSafePTZDevice*>(first), static_cast<ThreadSafePTZDevice*>(second));
    EXPECT_EQ((std::vector<CString>{"Home", "Gate"}), first->Presets());
    int status = -1;
    ASSERT_TRUE(mode.GetPTZDeviceStatus(status));
    EXPECT_EQ(0, status);
    mode.ReleasePTZDevice(first);
    EXPECT_TRUE(mode.IsPTZDeviceInUse());
    mode.ReleasePTZDevice(second);
    EXPECT_FALSE(mode.IsPTZDeviceInUse());
    EXPECT_FALSE(mode.GetPTZDeviceStatus(status));

    // The project is exchanged after both leases are released. While a device was in use, a
    // request would share it, as above, and the new driver name would not be tried.
    Project("PTZ\\Driver=Pelco");
    // The last argument decides whether a failure goes to the log; the result is false either way.
    // The silent attempt comes first, so that the one line counted afterwards can only stem from
    // the second.
    EXPECT_FALSE(mode.TryCreatePTZDevice(first, false));
    EXPECT_EQ(0, Count(Log(), "Pelco")) << "unreported";
    EXPECT_FALSE(mode.TryCreatePTZDevice(first, true));
    EXPECT_EQ(1, Count(Log(), " e: P&T Control - P&T driver 'Pelco' is not available.")) << Log();
    try
    {
        mode.ConnectPTZDevice(false, first);
        ADD_FAILURE();
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("P&T device initialization failed."), MessageOf(e));
    }
    test::ModalScript script;
    script.MessageBox(IDOK);
    EXPECT_FALSE(mode.GetPTZDeviceForSetup(first));
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(CString("P&T device initialization failed.\nP&T driver 'Pelco' is not available."),
              script.Requests()[0].text);
    EXPECT_EQ(0, mode.GetPTZUseCount());
}

TEST_F(AutomationModeTest, ThePythonInterpreterIsLentLikeTheDevices)
{
    CRefcountPtr<Python> first, second;
    EXPECT_FALSE(mode.AcquireExistingPython(first));
    // AcquirePython creates the interpreter if there is none, while AcquireExistingPython only
    // joins one that is running. The first call of the test therefore fails and the same call
    // succeeds after this line.
    mode.AcquirePython(first);
    ASSERT_TRUE(mode.AcquireExistingPython(second));
    EXPECT_EQ(static_cast<Python*>(first), static_cast<Python*>(second));
    mode.ReleasePython(first);
    EXPECT_EQ(1, mode.GetPythonUseCount());
    mode.ReleasePython(second);
    EXPECT_FALSE(mode.AcquireExistingPython(first));
}

// Ticket, flags, start and stop -------------------------------------------------------------------

TEST_F(AutomationModeTest, OneSetupTicketAtATime)
{
    // The second variable starts at 99 so that the refusal can be seen to write 0 into it. 0
    // stands for no ticket, which is why a granted ticket must differ from it.
    uint64_t ticket = 0, other = 99;
    EXPECT_TRUE(mode.CanStart());
    ASSERT_TRUE(mode.BeginStart(ticket));
    EXPECT_NE(0u, ticket);
    EXPECT_FALSE(mode.CanStart());
    EXPECT_FALSE(mode.BeginStart(other));
    EXPECT_EQ(0u, other);
    mode.EndStart(ticket);
    EXPECT_TRUE(mode.CanStart());
    ASSERT_TRUE(mode.BeginStart(other));
    // By now the first ticket is spent and a second one is out. Giving back the old one must not
    // free the start for a third party while the holder of the new one is still setting up.
    mode.EndStart(ticket);
    EXPECT_FALSE(mode.CanStart()) << "an old ticket releases nothing";
    mode.EndStart(other);
    EXPECT_TRUE(mode.CanStart());
}

TEST_F(AutomationModeTest, FlagChangesReachTheObserversOnceThroughTheMainThread)
{
    ModeObserver observer;
    mode.Observers().AddSink(observer);
    mode.SetHealthFailure(true);
    // Sets the value that is already set, now from another thread, and must cause no second
    // notice. Joining each thread before the next step fixes the order in which the notices are
    // queued: health first, then alarm.
    std::thread([&] { mode.SetHealthFailure(true); }).join();
    std::thread([&] { mode.SetAlarmState(true); }).join();
    EXPECT_TRUE(mode.HasHealthFailure());
    EXPECT_TRUE(mode.IsAlarmActive());
    EXPECT_TRUE(observer.events.empty()) << "observers hear about changes on the main thread only";
    CRunLaterQueue::RunPending();
    EXPECT_EQ((std::vector<std::string>{"health failure", "alarm on"}), observer.events);
    mode.SetAlarmState(false);
    mode.SetAlarmState(false);
    CRunLaterQueue::RunPending();
    EXPECT_EQ("alarm off", observer.events.back());
    EXPECT_EQ(3u, observer.events.size());
    mode.Observers().RemoveSink(observer);

    // A notice still waiting when the mode goes is dropped.
    mode.SetHealthFailure(false);
    ProcessControlMode::DestroyInstance();
    CRunLaterQueue::RunPending();
}

TEST_F(AutomationModeTest, StopWhenIdleDoesNothingVisible)
{
    ModeObserver observer;
    mode.Observers().AddSink(observer);
    mode.Stop();
    // The queue is run before the check, because flag notices arrive through it. Without this step
    // a notice wrongly queued by Stop() would go unseen.
    CRunLaterQueue::RunPending();
    EXPECT_TRUE(observer.events.empty());
    EXPECT_TRUE(Log().empty()) << Log();
    EXPECT_FALSE(mode.IsRunning());
    mode.Observers().RemoveSink(observer);
}

TEST_F(AutomationModeTest, StartKeepsTheSessionAndStopEndsEveryPartInOrder)
{
    ModeObserver observer;
    mode.Observers().AddSink(observer);
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    session->GetConditions().Add(new UsingCondition("Hot", "Level"));
    session->GetRoutines().Add(new Routine);
    mode.OnStarted(session);
    EXPECT_TRUE(mode.IsRunning());
    EXPECT_TRUE(IsAutomationModeActive());
    EXPECT_FALSE(mode.IsRunningWithAcquisition()) << "no live document";
    EXPECT_EQ(static_cast<ProcessControlSession*>(session), mode.GetSession());
    EXPECT_EQ(std::vector<std::string>{"started running"}, observer.events);
    EXPECT_EQ(1, Count(Log(), " i: Automation mode started."));

    // Both flags and a state bit are set so that Stop() has something to reset. Their notices are
    // left in the queue on purpose; the order checked at the end depends on it.
    mode.SetHealthFailure(true);
    mode.SetAlarmState(true);
    SystemLog::Instance().SetStateBits(4);
    // Empties the trace so that the list below holds the calls of Stop() and nothing from the
    // start.
    ClearCallTrace();
    mode.Stop();
    // The whole list is compared, with order and number, so a part added to Stop() or moved within
    // it needs its place here. ImageAcquisitionAutoRecover appears twice: it is stopped before the
    // other parts and released after them.
    const std::vector<CString> expected{"ImageAcquisitionAutoRecover::Stop",
                                        "AlarmActuatorController::Stop",
                                        "AnalogActuatorController::Stop",
                                        "ActionRoutineController::Stop",
                                        "CameraShutterController::Stop",
                                        "PTZAutomationController::Stop",
                                        "UnattendedImageRecorder::Stop",
                                        "UnattendedTrendRecorder::Stop",
                                        "RawImageStreamer::Stop",
                                        "RtspImageStreamer::Stop",
                                        "PythonAutomationController::Stop",
                                        "ActionFunctionMonitor::Stop",
                                        "ProjectLoadingMonitor::Stop",
                                        "ImageRecomposer::Stop",
                                        "ImageAcquisitionAutoRecover::Release"};
    EXPECT_EQ(expected, GetCallTrace());
    EXPECT_FALSE(mode.IsRunning());
    EXPECT_FALSE(mode.HasHealthFailure());
    EXPECT_FALSE(mode.IsAlarmActive());
    EXPECT_EQ(0u, SystemLog::Instance().GetStateMask());
    EXPECT_TRUE(session->GetConditions().IsEmpty()) << "the session was cleared";
    EXPECT_FALSE(session->GetRoutines().IsEmpty());
    EXPECT_EQ(1, Count(Log(), " i: Automation mode stopped."));
    CRunLaterQueue::RunPending();
    // Start and stop are told at once, flag changes through the queue. "health failure" and "alarm
    // on" were queued before the stop but arrive after "stopped idle", followed by the two resets
    // that Stop() itself made.
    EXPECT_EQ((std::vector<std::string>{"started running", "stopped idle", "health failure", "alarm on", "health ok",
                                        "alarm off"}),
              observer.events);

    // A second stop says nothing more; the program's exit stops too.
    mode.Stop();
    EXPECT_EQ(1, Count(Log(), "Automation mode stopped."));
    mode.OnStarted(new ProcessControlSession);
    mode.Observers().RemoveSink(observer);
    // Destroying a running mode stops it, which brings the count of stop lines from 1 to 2. The
    // observer is removed first, as no reference to the mode is left to do it afterwards.
    ProcessControlMode::DestroyInstance();
    EXPECT_FALSE(IsAutomationModeActive());
    EXPECT_EQ(2, Count(Log(), "Automation mode stopped."));
}
} // namespace
} // namespace quarnet
