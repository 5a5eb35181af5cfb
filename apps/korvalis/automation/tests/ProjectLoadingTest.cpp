// Project-loading automation: its settings, the once-a-second check, which entry wins, the switch
// it posts (and drops once automation stopped), the hold during a switch, unsaved changes; and the
// dialog that edits it.

#include "korvalis/automation/ProjectLoadingMonitor.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "basalt/EntryGrid.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WindowLayer.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/ConditionsListControlDataSource.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectLoadingAddDialog.h"
#include "korvalis/automation/ProjectLoadingConditionsPage.h"
#include "korvalis/automation/ProjectLoadingDialog.h"
#include "korvalis/automation/ProjectLoadingListPage.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/automation/tests/LogText.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quarnet
{
namespace
{
// A condition the test switches by name; evaluated without a thermogram like every condition of
// project loading.
class LoadingSwitchCondition : public ActionCondition
{
public:
    explicit LoadingSwitchCondition(const CString& name) : ActionCondition(name) {}
    // One map for the whole process, which is why SetUp clears it. The key is the name and not the
    // object, so a condition created anew by Load obeys the same switch as the one it replaces.
    static std::map<std::string, int>& States()
    {
        static std::map<std::string, int> states;
        return states;
    }
    // A name that was never set gives 0, and looking it up adds nothing to the map. The thermogram
    // is not touched, so it may be null.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override
    {
        const auto found = States().find(GetName().GetString());
        return found == States().end() ? 0 : found->second;
    }
    // The same text as LoadingSwitchType::GetTypeId; the two must stay equal so that the condition
    // and its type belong together.
    CString GetClassId() const override { return "loading_switch"; }
};

// Makes the switch condition known to the condition factory, so that conditions written to a
// project can be created again when the settings are read back.
class LoadingSwitchType : public ActionConditionType
{
public:
    CString GetTypeId() const override { return "loading_switch"; }
    CString GetTypeName() const override { return "Switch"; }
    CRefcountPtr<ActionCondition> Create(const CString& name) const override
    {
        return CRefcountPtr<ActionCondition>(new LoadingSwitchCondition(name));
    }
};

// Counts the monitor's notifications, which makes a check visible even when it logs nothing and
// switches nothing. A sink that is a local variable must be removed from the observers before it
// goes out of scope.
class LoadingUpdates : public ProjectLoadingMonitorEventSink
{
public:
    void OnConditionsUpdated(ProjectLoadingMonitor&) override { ++count; }
    int count = 0;
};

namespace fs = std::filesystem;

// Projects A (current), B and C, the system log in a file of the test's own, the run-later queue,
// a settable clock and the switch conditions.
class ProjectLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        // Drops a ProjectManager left by an earlier test, so that the next use starts afresh with
        // this test's folder.
        ProjectManager::ReleaseInstance();
        fs::create_directories(Folder());
        for (const char* name : {"A", "B", "C"})
            WriteProject(name, "");
        OpenA();
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // All state bits are cleared, so a bit found set later was set by the test itself.
        SystemLog::Instance().ClearStateBits(~0u);
        // The queue belongs to the process and may exist already. Only a queue created here is
        // disposed of in TearDown, and m_ownQueue remembers which case it was.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownQueue = true;
        }
        ClearCallTrace();
        LoadingSwitchCondition::States().clear();
        // The factory is given the address of a fixture member, so TearDown has to unregister it
        // before the fixture is destroyed.
        RealtimeFactory::Instance().GetActionConditionFactory().RegisterType(&m_switchType);
        ResetAutomationStartSteps();
    }
    void TearDown() override
    {
        // The order matters. The mode goes first, and its monitor with it, so no further switch
        // can be posted. What is still queued then runs while the queue, the condition type and
        // the ProjectManager exist, and only after that are they taken down.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        CRunLaterQueue::RunPending();
        if (m_ownQueue)
            CRunLaterQueue::Dispose();
        RealtimeFactory::Instance().GetActionConditionFactory().UnregisterType(&m_switchType);
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        ResetAutomationStartSteps();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }

    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // Replaces the file on disk only. A test that rewrites the open project has to open it again,
    // as those that rewrite A do with OpenA.
    void WriteProject(const std::string& name, const std::string& master, const std::string& lines = "")
    {
        std::ofstream(Folder() + "/" + name + ".pproj")
            << "; settings profile 1\nProject\\MasterProject=" << master << "\n"
            << lines;
    }
    void OpenA()
    {
        // Without the release the manager would still hold the project as it was read before.
        ProjectManager::ReleaseInstance();
        CString error;
        ProjectManager::Instance().OpenProject("A", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // The monitor belongs to the ProcessControlMode singleton, so a reference to it is good until
    // DestroyInstance. Releasing the ProjectManager does not end it.
    static ProjectLoadingMonitor& Monitor() { return ProcessControlMode::Instance().GetProjectLoadingMonitor(); }
    static CString Current() { return ProjectManager::Instance().GetProjectName(); }

    // Stores the settings in project A (saved) through the monitor: the entries, and one switch
    // condition of each name.
    void Configure(int enabled, const std::vector<ProjectLoadingEntry>& entries, const std::vector<CString>& conditions)
    {
        ProjectLoadingMonitor& monitor = Monitor();
        ActionConditionSet& set = *monitor.GetConditionSet()->ConditionSet();
        // Cleared first, so that a second Configure in the same test replaces the conditions
        // instead of adding to them.
        set.Clear();
        for (const CString& name : conditions)
            set.Add(new LoadingSwitchCondition(name));
        monitor.SetEntries(entries);
        monitor.SetEnabled(enabled);
        // Two saves are needed: the monitor writes its settings into the open project, and the
        // ProjectManager then writes the project to disk. With the first alone the project would
        // count as modified, and a started monitor would wait for a save instead of switching.
        monitor.Save();
        ASSERT_TRUE(ProjectManager::Instance().Save());
    }
    static void Set(const char* condition, int state) { LoadingSwitchCondition::States()[condition] = state; }
    // Returns what Start reports through its out-parameter: 0 when no project is about to be
    // loaded, which includes a disabled monitor. A result of -1 would mean that Start never set
    // it.
    int Start()
    {
        int loaded = -1;
        Monitor().Start(false, loaded);
        return loaded;
    }
    // Timers fire only here, when the messages are pumped after the clock has moved. A switch
    // posted by such a check does not run yet; that takes CRunLaterQueue::RunPending.
    void Tick(ULONGLONG ms)
    {
        clock.Advance(ms);
        afx::PumpPending();
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    static int Count(const std::string& text, const std::string& what) { return test::CountOf(text, what); }
    // Counts the trace entries that begin with the call's name, whatever project follows it. The
    // trace grows until ClearCallTrace, so the count covers everything since the last clearing.
    static int Switches()
    {
        int n = 0;
        for (const CString& call : GetCallTrace())
            if (call.Find("RealtimeAutoStart::StartProject") == 0)
                ++n;
        return n;
    }

    // Declared first and so destroyed last: the temporary folder outlives the other members.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    test::SettableClock clock;
    LoadingSwitchType m_switchType;
    bool m_ownQueue = false;
};

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ProjectLoadingEntry and not in the unnamed one, which is closed around it. Failed comparisons
// then show names instead of raw bytes.
void PrintTo(const ProjectLoadingEntry& entry, std::ostream* out)
{
    *out << "{" << entry.project.GetString() << ", " << entry.condition.GetString() << "}";
}

namespace
{
const ProjectLoadingEntry kLoadToB{"B", "Door"};
const ProjectLoadingEntry kLoadToC{"C", "Gate"};
} // namespace

TEST_F(ProjectLoading, SettingsKeepTheirPairsAndComeFromTheMaster)
{
    // Three projects and two conditions give two entries; an empty token drops its pair.
    WriteProject("A", "",
                 "ProjectLoading\\Enabled=1\nProjectLoading\\ProjectsList=B;;C;A;\n"
                 "ProjectLoading\\ConditionsList=Door;Gate;Gate;\n");
    OpenA();
    ProjectLoadingMonitor& monitor = Monitor();
    monitor.Load();
    std::vector<ProjectLoadingEntry> entries;
    monitor.GetEntries(entries);
    // The lists are paired by position: B with Door, the empty token with Gate, C with Gate. The
    // second pair is dropped, and A has no fourth condition to go with.
    EXPECT_EQ((std::vector<ProjectLoadingEntry>{{"B", "Door"}, {"C", "Gate"}}), entries);
    EXPECT_TRUE(monitor.IsEnabled());

    // Written as ";"-terminated lists; an entry with ";" in a name is never written, so the pairs
    // after it stay aligned.
    monitor.SetEntries({{"B", "Door"}, {"X;Y", "Gate"}, {"C", "Bad;Name"}, {"C", "Gate"}});
    monitor.Save();
    CRefcountPtr<SettingsProfile> own = ProjectManager::Instance().GetProjectSection("ProjectLoading");
    // Four entries were set and two are written. The whole pair is left out of both lists; leaving
    // out only the name with the ";" would shift C from its own Gate to another entry's condition.
    EXPECT_EQ(CString("B;C;"), own->GetProfileString("ProjectsList", ""));
    EXPECT_EQ(CString("Door;Gate;"), own->GetProfileString("ConditionsList", ""));
    // The monitor's Save changes the open project only; it is not on disk yet.
    EXPECT_TRUE(ProjectManager::Instance().IsModified());
    monitor.Load();
    monitor.GetEntries(entries);
    // The two entries that were not written are gone after the load, so Load replaces the list in
    // memory.
    EXPECT_EQ((std::vector<ProjectLoadingEntry>{{"B", "Door"}, {"C", "Gate"}}), entries);

    // The conditions round-trip; temperature and Python conditions are neither offered nor read.
    Configure(1, {kLoadToB}, {"Door"});
    std::vector<CString> types;
    monitor.GetConditionFactory()->GetTypeNames(types);
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), CString("temperature")));
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), CString("python")));
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), CString("loading_switch")));
    // The set is emptied first, so finding "Door" afterwards proves that Load created it from the
    // project.
    monitor.GetConditionSet()->ConditionSet()->Clear();
    monitor.Load();
    EXPECT_NE(nullptr, monitor.GetConditionSet()->ConditionSet()->Find("Door"));

    // A project with a master reads the master's settings.
    WriteProject("M", "",
                 "ProjectLoading\\Enabled=1\nProjectLoading\\ProjectsList=C;\n"
                 "ProjectLoading\\ConditionsList=Gate;\n");
    // S holds no project-loading lines of its own, so the entry read below can come only from M.
    WriteProject("S", "M");
    ProjectManager::ReleaseInstance();
    CString error;
    ProjectManager::Instance().OpenProject("S", &error);
    // The reference taken at the start of the test still holds, since the monitor does not belong
    // to the manager that was just released.
    monitor.Load();
    monitor.GetEntries(entries);
    EXPECT_EQ((std::vector<ProjectLoadingEntry>{{"C", "Gate"}}), entries);
}

TEST_F(ProjectLoading, DisabledStaysStoppedAndMissingConditionsFailTheStart)
{
    Configure(0, {kLoadToB}, {"Door"});
    // The condition is true on purpose: an enabled monitor would switch to B, so the silence below
    // is due to the setting alone.
    Set("Door", 1);
    EXPECT_EQ(0, Start());
    Tick(3000);
    CRunLaterQueue::RunPending();
    EXPECT_FALSE(Monitor().IsRunning());
    EXPECT_EQ(0, Switches());
    EXPECT_EQ("", Log()) << "silent";

    // Each entry names its missing condition.
    Configure(1, {kLoadToB, {"C", "Gone"}, {"A", "Gone"}}, {"Door"});
    int loaded = 0;
    // An enabled monitor that lacks a condition refuses to start, whereas the disabled one above
    // simply stayed stopped.
    EXPECT_FALSE(Monitor().AutoStart(loaded));
    EXPECT_FALSE(Monitor().IsRunning());
    EXPECT_EQ(1, Count(Log(), "Project loading automation auto-start failed. Error:"));
    // The names are listed for each entry and not merged: the entries for C and A both miss
    // "Gone", so it appears twice. Door exists, so the entry for B adds nothing.
    EXPECT_EQ(1, Count(Log(), "Project loading conditions are missing: Gone, Gone."));
    // The unattended start of automation then starts nothing else.
    ClearCallTrace();
    EXPECT_FALSE(StartAutomationMode());
    EXPECT_FALSE(ProcessControlMode::Instance().IsRunning());
    const std::vector<CString>& calls = GetCallTrace();
    // The trace shows how far the start came: it gave up before condition monitoring began.
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), CString("StartConditionMonitoring")));
}

TEST_F(ProjectLoading, AGoneDeviceLeavesItsConditionsUndefinedAndTheUnattendedStartGoesOn)
{
    // Saved with a door switch on a DAQ input and a P&T preset; neither driver is there any more.
    WriteProject("A", "", "DAQ\\Driver=AcmeDAQ\nDAQ\\Inputs=Door\nPTZ\\Driver=NoSuchHead\n");
    OpenA();
    ActionConditionSet& set = *Monitor().GetConditionSet()->ConditionSet();
    set.Clear();
    auto* door = new ActionConditionDAQ("Door");
    door->SetPort("Door");
    set.Add(door);
    auto* gate = new ActionConditionPTZ("Gate");
    gate->SetPreset("Gate");
    set.Add(gate);
    // Entries refer to conditions by name. Door and Gate must match the two conditions added
    // above, or the start would fail for missing conditions instead of testing the missing
    // devices.
    Monitor().SetEntries({kLoadToB, kLoadToC});
    Monitor().SetEnabled(1);
    Monitor().Save();
    ASSERT_TRUE(ProjectManager::Instance().Save());

    int loaded = -1;
    // A missing device is logged and the start goes on, in contrast to a missing condition, which
    // makes AutoStart return false.
    EXPECT_TRUE(Monitor().AutoStart(loaded));
    EXPECT_EQ(0, loaded);
    EXPECT_TRUE(Monitor().IsRunning());
    // No wait box may be left over from the two attempts to reach a device.
    EXPECT_EQ(nullptr, WaitBox::GetCurrent());
    EXPECT_EQ(1, Count(Log(), "Unknown DAQ driver 'AcmeDAQ'."));
    EXPECT_EQ(1, Count(Log(), "Project loading automation started without the DAQ device: DAQ initialization failed."));
    EXPECT_EQ(1, Count(Log(),
                       "Project loading automation started without the P&T device: P&T device initialization failed."));
    EXPECT_EQ(0, Count(Log(), "auto-start failed"));
    // Undefined conditions switch to nothing.
    Tick(3000);
    CRunLaterQueue::RunPending();
    EXPECT_EQ(0, Switches());
    EXPECT_EQ(CString("A"), Current());
    Monitor().Stop();
}

TEST_F(ProjectLoading, EverySecondTheFirstTrueEntryDecidesAndTheCurrentProjectStays)
{
    // The order of the entries is their priority: A first, then B, then C.
    Configure(1, {{"A", "Home"}, kLoadToB, kLoadToC}, {"Home", "Door", "Gate"});
    LoadingUpdates updates;
    Monitor().Observers().AddSink(updates);
    ASSERT_EQ(0, Start());
    ASSERT_TRUE(Monitor().IsRunning());
    EXPECT_EQ(1, Count(Log(), "Project loading automation started."));
    // The start itself may notify, so the later counts are taken relative to this value.
    const int afterStart = updates.count;

    // The current project's own entry comes first: nothing happens, every second, although later
    // entries are true too.
    Set("Home", 1);
    Set("Door", 1);
    Set("Gate", 1);
    // 999 ms bring no check and one more millisecond brings the first, which puts the interval at
    // exactly 1000 ms.
    Tick(999);
    EXPECT_EQ(afterStart, updates.count);
    Tick(1);
    EXPECT_EQ(afterStart + 1, updates.count);
    for (int i = 0; i < 3; ++i)
        Tick(1000);
    // One check at the first full second and three more from the loop make four.
    EXPECT_EQ(afterStart + 4, updates.count);
    CRunLaterQueue::RunPending();
    EXPECT_EQ(0, Switches());
    // Kept for comparison, to show later that checks which post a switch log nothing by
    // themselves.
    const std::string quiet = Log();

    // The status list shows the monitor's conditions beside the frame's.
    ConditionsListControlDataSource source;
    source.UpdateFromDocument(nullptr);
    EXPECT_EQ(3, source.GetCount());
    CString name, value;
    int state = 0;
    // Index 1 is the second condition of the set Home, Door, Gate. The "P:" in front of the name
    // marks it as one of the monitor's.
    source.GetItem(1, name, value, state);
    EXPECT_EQ(CString("P:Door"), name);
    EXPECT_EQ(CString("True"), value);

    // Of the two true entries after it, only the first counts; one switch is posted however often
    // the conditions are checked before it runs.
    Set("Home", 0);
    // Home is off now, so Door is the first true condition and B the target. Gate is true as well,
    // but C comes later in the list. Both checks see the same state, yet a single switch is
    // queued.
    Tick(1000);
    Tick(1000);
    EXPECT_EQ(quiet, Log()) << "nothing logged before the switch runs";
    CRunLaterQueue::RunPending();
    const std::vector<CString>& calls = GetCallTrace();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), CString("RealtimeAutoStart::StartProject B")));
    EXPECT_EQ(1, Switches());
    EXPECT_EQ(1, Count(Log(), "Loading project 'B' by external command."));
    // The sink is a local variable while the monitor lives on until TearDown, so it has to be
    // removed here.
    Monitor().Observers().RemoveSink(updates);
}

TEST_F(ProjectLoading, AnEntryTrueAtStartLoadsAtOnceEvenAfterAStop)
{
    Configure(1, {kLoadToB}, {"Door"});
    // Set before the start, so the check made by the start itself already finds B and no Tick is
    // needed.
    Set("Door", 1);
    // Automation does not start: another project is about to be loaded.
    EXPECT_EQ(ProjectLoadingStart::LoadPending, GetAutomationStartSteps().startProjectLoading(true));
    EXPECT_FALSE(Monitor().IsRunning());
    // This does not call off the switch: the monitor was never running, so the load belongs to the
    // start and not to a run that is now being stopped. A switch posted by a running monitor is
    // dropped instead, as the next test shows.
    Monitor().Stop();
    CRunLaterQueue::RunPending();
    EXPECT_EQ(1, Switches());
    // The project changes only now, when the queued routine runs; the start merely announced it.
    EXPECT_EQ(CString("B"), Current());
    // Without a camera the switch fails after the project changed: logged with the project's name
    // and every state bit set.
    const std::string log = Log();
    EXPECT_EQ(1, Count(log, std::string(40, '=')));
    EXPECT_EQ(1, Count(log, "Loading project 'B' by external command."));
    EXPECT_EQ(1, Count(log, "Project 'B' loading failed."));
    EXPECT_EQ(0, Count(log, "was successfully started"));
    EXPECT_NE(0u, SystemLog::Instance().GetStateMask());

    // A routine for the current project does nothing.
    ClearCallTrace();
    // The current project is 'B', so the lower-case name shows that the comparison ignores case.
    LoadProjectRoutine("b").Run();
    EXPECT_EQ(0, Switches());
}

TEST_F(ProjectLoading, ASwitchPostedBeforeAStopLoadsNothing)
{
    Configure(1, {kLoadToB}, {"Door"});
    ASSERT_EQ(0, Start());
    Set("Door", 1);
    // This check posts the switch to B, which stays in the queue while automation is stopped.
    Tick(1000);
    // Stopping the mode stops its monitor too, as the next lines check.
    ProcessControlMode::Instance().Stop();
    EXPECT_FALSE(Monitor().IsRunning());
    EXPECT_EQ(1, Count(Log(), "Project loading automation stopped."));
    // The routine is still in the queue and does run here, but it finds its run ended and loads
    // nothing.
    CRunLaterQueue::RunPending();
    EXPECT_EQ(0, Switches());
    EXPECT_EQ(CString("A"), Current());

    // A new run does not revive the old switch either, and checks on its own.
    Set("Door", 0);
    // Door is off, so the new run has no reason of its own to switch, and a switch seen now could
    // only be the old one.
    ASSERT_EQ(0, Start());
    CRunLaterQueue::RunPending();
    EXPECT_EQ(0, Switches());
}

TEST_F(ProjectLoading, AStopDuringASwitchWaitsForItsEnd)
{
    Configure(1, {kLoadToB}, {"Door"});
    ASSERT_EQ(0, Start());
    {
        // The guard stands for a switch in progress: it holds the monitor suspended until the end
        // of the block.
        ProjectLoadingSuspendGuard guard(&Monitor());
        ProcessControlMode::Instance().Stop();
        EXPECT_TRUE(Monitor().IsSuspended());
        // The stop has only been noted; it is neither carried out nor logged while the guard
        // lives.
        EXPECT_EQ(0, Count(Log(), "Project loading automation stopped."));
        // Automation starting again meanwhile cancels the stop.
        EXPECT_EQ(0, Start());
    }
    EXPECT_TRUE(Monitor().IsRunning());
    // Still one line: the start inside the guard cancelled the noted stop and let the same run go
    // on, so it did not log a second start.
    EXPECT_EQ(1, Count(Log(), "Project loading automation started."));
    {
        // The same again without a new start: now the stop takes effect when the guard is
        // destroyed at the end of the block.
        ProjectLoadingSuspendGuard guard(&Monitor());
        Monitor().Stop();
        EXPECT_EQ(0, Count(Log(), "Project loading automation stopped."));
    }
    EXPECT_FALSE(Monitor().IsRunning());
    EXPECT_FALSE(Monitor().IsSuspended());
    EXPECT_EQ(1, Count(Log(), "Project loading automation stopped."));

    // A guard on a stopped monitor holds nothing.
    ProjectLoadingSuspendGuard idle(&Monitor());
    EXPECT_FALSE(Monitor().IsSuspended());
}

TEST_F(ProjectLoading, UnsavedChangesHoldSwitchingBackUntilSaved)
{
    Configure(1, {kLoadToB}, {"Door"});
    // Any unsaved change will do, even in a section that has nothing to do with project loading.
    // It has to come after Configure, which saves the project.
    ProjectManager::Instance().GetProjectSection("Health")->WriteProfileString("Tag", "edited");
    ASSERT_EQ(0, Start());
    // The start succeeds although the project is modified; the monitor runs but holds its switches
    // back.
    ASSERT_TRUE(Monitor().IsWaitingForSave());
    Set("Door", 1);
    // Door is true at each of the three checks, yet nothing is posted, and the reason is logged
    // once and not once a second.
    for (int i = 0; i < 3; ++i)
        Tick(1000);
    CRunLaterQueue::RunPending();
    EXPECT_EQ(0, Switches());
    EXPECT_EQ(1, Count(Log(), "Project loading automation is disabled until project changes are saved."));
    EXPECT_EQ(0, Count(Log(), "Project loading automation is enabled."));

    ASSERT_TRUE(ProjectManager::Instance().Save());
    // After the save the monitor finds by itself, at its next checks, that it may switch again.
    // Door is still true, so no new change of the condition is needed. The second tick shows that
    // the release is logged only once.
    Tick(1000);
    Tick(1000);
    EXPECT_EQ(1, Count(Log(), "Project loading automation is enabled."));
    CRunLaterQueue::RunPending();
    EXPECT_EQ(1, Switches());
}

// The dialog -------------------------------------------------------------------------------------

namespace
{
using LoadingListIds = ProjectLoadingListPage;
using LoadingAddIds = ProjectLoadingAddDialog;

// Sends the notification alone: a check box does not change its state, and a disabled button is
// not spared. Tests use the latter to show that a handler itself refuses.
void LoadingClick(CWnd* window, UINT id)
{
    window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Also false for an id the window does not have, so only a true result proves that the control
// exists.
bool LoadingEnabled(CWnd* window, UINT id)
{
    CWnd* item = window->GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

// The id must name a combo box of this dialog, since the result of the cast is used without a
// check.
CComboBox& LoadingCombo(CWnd& dialog, UINT id)
{
    return *dynamic_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
}

// The texts in the combo's own order, so that an index into the result is also an index for
// SetCurSel.
std::vector<CString> LoadingComboItems(CWnd& dialog, UINT id)
{
    std::vector<CString> items;
    CComboBox& combo = LoadingCombo(dialog, id);
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        CString text;
        combo.GetLBText(i, text);
        items.push_back(text);
    }
    return items;
}
} // namespace

TEST_F(ProjectLoading, DialogAddsEditsAndSavesEntries)
{
    // Neither the project "Gone" nor the condition "Vanished" exists, while Door and Gate do. The
    // monitor is off at first, so the dialog has to enable it.
    Configure(0, {{"Gone", "Vanished"}}, {"Door", "Gate"});
    test::ModalScript script;
    // Three answers are queued: this dialog, then the window opened by Edit, then the one opened
    // by Add. The last two run inside this callback, at the clicks on those buttons, so the order
    // of the clicks must not change.
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<ProjectLoadingDialog&>(window);
                      ProjectLoadingListPage* page = dialog.GetListPage();
                      EXPECT_FALSE(dialog.GetDlgItem(ProjectLoadingDialog::kMasterLabel)->IsWindowVisible());
                      // Everything but the switch waits for it.
                      EXPECT_FALSE(LoadingEnabled(page, LoadingListIds::kAdd));
                      LoadingClick(page, LoadingListIds::kEnable);
                      // The click sent no more than a notification, so the check mark is set by
                      // hand and the page is told to work out its controls again.
                      page->CheckDlgButton(LoadingListIds::kEnable, BST_CHECKED);
                      page->UpdateControls();
                      EXPECT_TRUE(LoadingEnabled(page, LoadingListIds::kAdd));
                      EXPECT_FALSE(LoadingEnabled(page, LoadingListIds::kUp)) << "the first row";
                      EXPECT_FALSE(LoadingEnabled(page, LoadingListIds::kDown)) << "the last row";

                      // The entry whose project and condition are gone keeps both on OK.
                      LoadingClick(page, LoadingListIds::kEdit);
                      // A new entry: C on Gate.
                      LoadingClick(page, LoadingListIds::kAdd);
                      ASSERT_EQ(2u, page->GetEntries().size());
                      EXPECT_EQ((ProjectLoadingEntry{"Gone", "Vanished"}), page->GetEntries()[0]);
                      EXPECT_EQ((ProjectLoadingEntry{"C", "Gate"}), page->GetEntries()[1]);
                      // Row 1 is the new entry and column 1 shows its condition.
                      EXPECT_EQ(CString("Gate"), page->GetList().GetCellText(1, 1));
                      // Up is enabled now because the added entry is the current row and has
                      // another above it.
                      EXPECT_TRUE(LoadingEnabled(page, LoadingListIds::kUp));
                      LoadingClick(page, LoadingListIds::kDown);
                      EXPECT_EQ((ProjectLoadingEntry{"C", "Gate"}), page->GetEntries()[1]) << "nothing below";
                      LoadingClick(page, LoadingListIds::kUp);
                      EXPECT_EQ((ProjectLoadingEntry{"C", "Gate"}), page->GetEntries()[0]);
                      EXPECT_TRUE(page->IsModified());

                      // A rename on the Conditions tab shows at once.
                      Monitor().GetConditionSet()->NotifyFunctionRenamed("Gate", "Gate2");
                      // Entries hold conditions by name, so the renaming has to reach them;
                      // otherwise the entry would point to a condition that no longer exists. The
                      // settings checked at the end hold "Gate2" too.
                      EXPECT_EQ(CString("Gate2"), page->GetList().GetCellText(0, 1));
                      ASSERT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-project-loading-projects.png"));
                      dialog.ShowPage(1);
                      ASSERT_TRUE(
                          test::SaveGalleryWindow(dialog, "korvalis-automation-project-loading-conditions.png"));
                  });
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      // Editing: the entry's gone project and condition are extra items.
                      EXPECT_EQ(CString("Gone"), LoadingComboItems(window, LoadingAddIds::kProjects).back());
                      EXPECT_EQ((std::vector<CString>{"Door", "Gate", "Vanished"}),
                                LoadingComboItems(window, LoadingAddIds::kConditions));
                      // Door is 0, Gate 1 and the extra item 2. Because it is already selected, OK
                      // without a change gives back the entry as it was.
                      EXPECT_EQ(2, LoadingCombo(window, LoadingAddIds::kConditions).GetCurSel());
                  });
    script.Dialog(
        IDOK,
        [](CWnd& window)
        {
            // Adding: every project is offered, and OK waits for both choices.
            std::vector<CString> projects = LoadingComboItems(window, LoadingAddIds::kProjects);
            // Sorted only for the comparison, as the order in which the projects are offered is
            // not fixed here.
            std::sort(projects.begin(), projects.end());
            EXPECT_EQ((std::vector<CString>{"A", "B", "C"}), projects);
            EXPECT_FALSE(LoadingEnabled(&window, IDOK));
            // Read again unsorted, because the position searched for must be the one in the combo
            // and not in the sorted copy.
            const std::vector<CString> offered = LoadingComboItems(window, LoadingAddIds::kProjects);
            LoadingCombo(window, LoadingAddIds::kProjects)
                .SetCurSel(static_cast<int>(std::find(offered.begin(), offered.end(), CString("C")) - offered.begin()));
            // SetCurSel sends no notification, so the button is updated by hand. With a project
            // but no condition OK stays disabled.
            dynamic_cast<ProjectLoadingAddDialog&>(window).UpdateOkButton();
            EXPECT_FALSE(LoadingEnabled(&window, IDOK));
            // Index 1 is Gate. There is no extra item this time, since a new entry has no lost
            // condition to keep.
            LoadingCombo(window, LoadingAddIds::kConditions).SetCurSel(1);
            dynamic_cast<ProjectLoadingAddDialog&>(window).UpdateOkButton();
            EXPECT_TRUE(LoadingEnabled(&window, IDOK));
            ASSERT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-project-loading-add.png"));
        });
    {
        // The block ends the dialog's life before the checks below, the last of which needs
        // automation to be free to start again.
        ProjectLoadingDialog dialog(nullptr);
        EXPECT_EQ(IDOK, dialog.DoModal());
    }

    CRefcountPtr<SettingsProfile> own = ProjectManager::Instance().GetProjectSection("ProjectLoading");
    EXPECT_EQ(1, own->GetProfileInt("Enabled", 0));
    // C stands first because Up moved it above the old entry; both lists have the same order,
    // which keeps the pairs together.
    EXPECT_EQ(CString("C;Gone;"), own->GetProfileString("ProjectsList", ""));
    EXPECT_EQ(CString("Gate2;Vanished;"), own->GetProfileString("ConditionsList", ""));
    EXPECT_TRUE(ProcessControlMode::Instance().CanStart()) << "the ticket went back";
}

TEST_F(ProjectLoading, DialogWithAMasterIsReadOnlyAndSavesNothing)
{
    WriteProject("M", "",
                 "ProjectLoading\\Enabled=1\nProjectLoading\\ProjectsList=C;\n"
                 "ProjectLoading\\ConditionsList=Gate;\n");
    // S has no project-loading settings of its own, so the dialog shows those of its master M.
    WriteProject("S", "M");
    ProjectManager::ReleaseInstance();
    CString error;
    ProjectManager::Instance().OpenProject("S", &error);
    test::ModalScript script;
    script.Dialog(
        IDOK,
        [](CWnd& window)
        {
            auto& dialog = dynamic_cast<ProjectLoadingDialog&>(window);
            EXPECT_TRUE(dialog.GetDlgItem(ProjectLoadingDialog::kMasterLabel)->IsWindowVisible());
            ProjectLoadingListPage* page = dialog.GetListPage();
            for (UINT id : {LoadingListIds::kEnable, LoadingListIds::kList, LoadingListIds::kAdd, LoadingListIds::kEdit,
                            LoadingListIds::kDelete, LoadingListIds::kUp, LoadingListIds::kDown})
                EXPECT_FALSE(LoadingEnabled(page, id)) << id;
            EXPECT_FALSE(LoadingEnabled(dialog.GetConditionsPage(), ActionConditionsEditor::kFirstTypeButton));
            // The button is disabled, but the message reaches the handler all the same. The one
            // entry, C on Gate, must survive, so the handler has to refuse by itself.
            LoadingClick(page, LoadingListIds::kDelete);
            EXPECT_EQ(1u, page->GetEntries().size());
            EXPECT_FALSE(page->IsModified());
        });
    ProjectLoadingDialog dialog(nullptr);
    EXPECT_EQ(IDOK, dialog.DoModal());
    // Even OK writes nothing into S; otherwise the project would count as modified.
    EXPECT_FALSE(ProjectManager::Instance().IsModified());
}

TEST_F(ProjectLoading, DialogAsksForConditionsFirstAndCancelBringsADeletedOneBack)
{
    Configure(1, {}, {});
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& window)
                      {
                          auto& dialog = dynamic_cast<ProjectLoadingDialog&>(window);
                          // There is no condition to choose from, so instead of the window for a
                          // new entry the message box appears, and the dialog then turns to the
                          // conditions page.
                          LoadingClick(dialog.GetListPage(), LoadingListIds::kAdd);
                          EXPECT_EQ(1, dialog.GetCurrentPage());
                          EXPECT_TRUE(dialog.GetListPage()->GetEntries().empty());
                      });
        script.MessageBox(IDOK);
        ProjectLoadingDialog dialog(nullptr);
        dialog.DoModal();
        // One request for the dialog and one for the message box; a window for adding would have
        // made a third.
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_EQ(CString("Please create conditions first."), script.Requests()[1].text);
        EXPECT_TRUE(script.Requests()[1].type & MB_ICONINFORMATION);
    }

    // Configure saves the project, so the check at the end for an unmodified project concerns only
    // the cancelled dialog.
    Configure(1, {kLoadToB}, {"Door"});
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& window)
                      {
                          auto& dialog = dynamic_cast<ProjectLoadingDialog&>(window);
                          dialog.ShowPage(1);
                          // Deleting works on the current row, so the only condition is made
                          // current first.
                          dialog.GetConditionsPage()->GetGrid().SetCurrentCell(0, 0);
                          LoadingClick(dialog.GetConditionsPage(), ActionConditionsEditor::kDelete);
                          // The dialog edits the monitor's own set and not a copy: the condition
                          // is gone at once, before OK or Cancel. That is why Cancel has to bring
                          // it back.
                          EXPECT_TRUE(Monitor().GetConditionSet()->ConditionSet()->IsEmpty());
                      });
        script.MessageBox(IDYES);
        ProjectLoadingDialog dialog(nullptr);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        // The question names the entry that uses the condition.
        ASSERT_EQ(2u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[1].text.Find("Project Loading: B")) << script.Requests()[1].text.GetString();
    }
    // Cancel restored the condition, so the entry for B still finds it by name.
    EXPECT_NE(nullptr, Monitor().GetConditionSet()->ConditionSet()->Find("Door"));
    EXPECT_FALSE(ProjectManager::Instance().IsModified());

    // While automation runs the dialog closes at once.
    ProcessControlMode::Instance().OnStarted(new ProcessControlSession);
    ProjectLoadingDialog dialog(nullptr);
    // No script is active here, so the IDCANCEL comes from the dialog itself and not from a
    // prepared answer.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}
} // namespace quarnet
