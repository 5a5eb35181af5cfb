/*
 * Evaluates a set of conditions while it runs and switches the program to another project when one
 * of them becomes true. Start loads the settings, leases the devices the conditions read, and
 * makes a first check; if that finds no switch to make, a timer and the set's trigger events lead
 * to further calls of Check. Check updates the conditions, picks an entry and posts a
 * LoadProjectRoutine to the run-later queue. A RunToken ties posted work to the run that posted
 * it, so ending the run makes that work do nothing. A suspend guard delays the real shutdown while
 * a project switch is under way.
 */
#include "korvalis/automation/ProjectLoadingMonitor.h"

#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionFactory.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <map>

namespace quarnet
{
namespace
{
const char kProjectLoadingSection[] = "ProjectLoading";
const char kProjectLoadingEnabledKey[] = "Enabled";
const char kProjectLoadingProjectsKey[] = "ProjectsList";
const char kProjectLoadingConditionsKey[] = "ConditionsList";
const char kProjectLoadingConditionSetKey[] = "Conditions";
// The repeat identifier of failed condition updates in the system log.
constexpr int kProjectLoadingRepeatedUpdateId = 4;

FILETIME ProjectLoadingUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

CString ProjectLoadingFormat(const char* key, const char* text, const CString& value)
{
    // The translated text is used as the format string, so it has to hold exactly one %s.
    CString line;
    line.Format(TranslateText(key, text).GetString(), value.GetString());
    return line;
}

void ProjectLoadingInfo(const CString& text)
{
    SystemLog::Instance().AddInfo(text, ProjectLoadingUtcNow());
}

void ProjectLoadingError(const CString& text)
{
    SystemLog::Instance().AddError(text, ProjectLoadingUtcNow());
}

CString ProjectLoadingExceptionText(CException* e)
{
    // Only reads the message; the exception stays the caller's, which must delete it after this
    // call and not before.
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    return CString(text);
}

// The names of a ";"-terminated list (an empty name where two ";" follow each other).
std::vector<CString> SplitProjectLoadingList(const CString& text)
{
    // A final ";" adds no empty name: "A;B;" gives A at 0 to 1 and B at 2 to 3, and then start is
    // 4, the length. "A;;B;" gives A, an empty name and B, which keeps the positions of the
    // parallel list in step.
    std::vector<CString> names;
    int start = 0;
    const int length = text.GetLength();
    while (start < length)
    {
        int end = text.Find(';', start);
        if (end < 0)
            end = length;
        names.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    return names;
}

// The state of the named condition among the states of an update; undefined when it has none.
int ProjectLoadingStateOf(const CString& name, const std::vector<KaloConditionState>& states)
{
    for (const KaloConditionState& record : states)
        if (IsSameActionFunction(record.name, name))
            return record.state;
    return e_ActionConditionUndefined;
}

// The monitors' timers by identifier: the callback finds its monitor here, and a monitor gone or
// stopped is no longer found.
std::map<UINT_PTR, ProjectLoadingMonitor*>& ProjectLoadingTimers()
{
    static std::map<UINT_PTR, ProjectLoadingMonitor*> timers;
    return timers;
}

void ProjectLoadingTimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    // KillTimer does not take back a timer message that is already queued, so the identifier is
    // looked up instead of trusting that its monitor still exists. While a stop is held back the
    // timer lives on, but IsRunning is false and the check is left out.
    const auto& timers = ProjectLoadingTimers();
    const auto found = timers.find(id);
    if (found != timers.end() && found->second->IsRunning())
        found->second->Check();
}

// A project switch holds the running monitor's stop back until the switch ends, so that the
// restarted automation finds the monitor running as before; installed when this unit is part of
// the program.
struct ProjectLoadingHoldInstaller
{
    ProjectLoadingHoldInstaller()
    {
        RealtimeAutoStart::SetSwitchHoldMaker(
            []() -> std::shared_ptr<void>
            {
                // Asked when a switch begins, not when the maker is installed, so that a hold is
                // made only if the mode exists by then. The returned guard resumes the monitor
                // when its last owner drops it.
                if (!ProcessControlMode::HasInstance())
                    return nullptr;
                return std::make_shared<ProjectLoadingSuspendGuard>(
                    &ProcessControlMode::Instance().GetProjectLoadingMonitor());
            });
    }
} g_projectLoadingHoldInstaller;
} // namespace

// One run of the monitor, from a real start to the real stop; the work the run posted holds it
// weakly, so work posted before a stop (or by a monitor that is gone) finds it expired.
struct ProjectLoadingMonitor::RunToken
{
    ProjectLoadingMonitor* monitor;
    // A switch of this run waits in the queue: later checks post no second one.
    bool loadPending = false;
};

ProjectLoadingMonitor::ProjectLoadingMonitor() : m_conditions(new ActionConditionSelfSet(nullptr))
{
    // The same restricted factory reads the saved conditions in Load and is handed out by
    // GetConditionFactory, so both keep to the same kinds of condition.
    CRefcountPtr<ActionFunctionFilteredFactory> factory(
        new ActionFunctionFilteredFactory(&RealtimeFactory::Instance().GetActionConditionFactory(), CString()));
    // Its conditions are evaluated without a thermogram, and outside the Python host.
    factory->FilterOut(ActionConditionTemperature::StaticClassId());
    factory->FilterOut("python");
    m_factory = static_cast<ActionFunctionFilteredFactory*>(factory);
}

ProjectLoadingMonitor::~ProjectLoadingMonitor()
{
    // The timer map holds a plain pointer to this object, so its entry has to go before the object
    // does.
    KillCheckTimer();
    m_run.reset();
    // A run whose stop is held back has m_running 0 but is still attached to an active set, so
    // m_suspended counts as well.
    if (m_running || m_suspended)
    {
        m_conditions->ConditionSet()->Events().RemoveSink(*this);
        m_conditions->ConditionSet()->Deactivate();
    }
    // The leases go back with the mode, which owns the monitor and is going too.
    m_daq = nullptr;
    m_ptz = nullptr;
}

// Settings --------------------------------------------------------------------------------------

void ProjectLoadingMonitor::Load()
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetMasterSection(kProjectLoadingSection);
    m_enabled = section->GetProfileInt(kProjectLoadingEnabledKey, 0) ? 1 : 0;
    const std::vector<CString> projects =
        SplitProjectLoadingList(section->GetProfileString(kProjectLoadingProjectsKey, CString()));
    const std::vector<CString> conditions =
        SplitProjectLoadingList(section->GetProfileString(kProjectLoadingConditionsKey, CString()));
    m_entries.clear();
    // Names are paired by position; a name without a partner and a pair with an empty half are
    // dropped. Projects "A;B;" with conditions "x;" give the single entry A with x.
    for (size_t i = 0; i < std::min(projects.size(), conditions.size()); ++i)
        if (!projects[i].IsEmpty() && !conditions[i].IsEmpty())
            m_entries.push_back(ProjectLoadingEntry{projects[i], conditions[i]});

    // The text is read into a new set that replaces m_conditions only when reading succeeded, so a
    // failure halfway leaves no partly filled set. After a successful Load, GetConditionSet
    // returns a different object than before.
    CRefcountPtr<ActionConditionSelfSet> fresh(new ActionConditionSelfSet(nullptr));
    try
    {
        ReadActionConditionSetText(
            *fresh->ConditionSet(), section->GetProfileString(kProjectLoadingConditionSetKey, CString()),
            CString(kProjectLoadingSection) + "\\" + kProjectLoadingConditionSetKey, fresh, m_factory);
        m_conditions = fresh;
    }
    catch (CException* e)
    {
        // A damaged text keeps the conditions read before.
        e->Delete();
    }
}

void ProjectLoadingMonitor::Save()
{
    // Both lists grow in the same pass, so equal positions belong together: entries (P1, C1) and
    // (P2, C2) become "P1;P2;" and "C1;C2;".
    CString projects;
    CString conditions;
    for (const ProjectLoadingEntry& entry : m_entries)
    {
        // A ";" in either name would split it in two when read back and shift every later pair.
        if (entry.project.Find(';') >= 0 || entry.condition.Find(';') >= 0)
            continue;
        projects += entry.project + ";";
        conditions += entry.condition + ";";
    }
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kProjectLoadingSection);
    section->WriteProfileInt(kProjectLoadingEnabledKey, m_enabled);
    section->WriteProfileString(kProjectLoadingProjectsKey, projects);
    section->WriteProfileString(kProjectLoadingConditionsKey, conditions);
    section->WriteProfileString(kProjectLoadingConditionSetKey,
                                WriteActionConditionSetText(*m_conditions->ConditionSet()));
}

// Start and stop ----------------------------------------------------------------------------------

bool ProjectLoadingMonitor::AutoStart(int& loaded)
{
    TraceCall("ProjectLoadingMonitor::AutoStart");
    loaded = 0;
    try
    {
        // True means only that nothing failed. The monitor may still not be running, because
        // automation is switched off or because a switch was posted at once.
        Start(false, loaded, true);
        return true;
    }
    catch (CException* e)
    {
        const CString text = ProjectLoadingExceptionText(e);
        e->Delete();
        ProjectLoadingError(
            ProjectLoadingFormat("QV002337", "Project loading automation auto-start failed. Error:\n'%s'", text));
        return false;
    }
}

void ProjectLoadingMonitor::CheckConditionsPresent() const
{
    // Gathers the missing names first, so that one message lists them together instead of stopping
    // at the first. The exception is thrown as a pointer, and whoever catches it has to delete it.
    CString missing;
    const ActionConditionSet& set = *m_conditions->ConditionSet();
    for (const ProjectLoadingEntry& entry : m_entries)
        if (!set.Find(entry.condition))
        {
            if (!missing.IsEmpty())
                missing += ", ";
            missing += entry.condition;
        }
    if (!missing.IsEmpty())
        throw new CCustomException(
            ProjectLoadingFormat("QV002340", "Project loading conditions are missing: %s.", missing));
}

void ProjectLoadingMonitor::Start(bool waitForDevices, int& loaded, bool unattended)
{
    loaded = 0;
    if (m_running || m_suspended)
    {
        // A stop that a switch held back is cancelled: timer, leases and settings stay.
        m_running = 1;
        return;
    }
    // Replaces the enable flag and the entries held in memory with those of the master section.
    Load();
    if (!m_enabled)
        return;
    // Done before any device is leased, so a missing condition ends the start with nothing to give
    // back.
    CheckConditionsPresent();

    ProcessControlMode& mode = ProcessControlMode::Instance();
    // Fetched after Load, which may have put a new set in place of the old one.
    ActionConditionSet& set = *m_conditions->ConditionSet();
    DAQDeviceHandle daq;
    PTZDeviceHandle ptz;
    // A device is leased only when some condition in the set needs it. The unattended branch is
    // taken by AutoStart; otherwise the mode acquires the device and waitForDevices is passed on.
    if (set.CheckTraitPresent(e_ActionTraitDAQInputs) && unattended)
        LeaseDAQDeviceUnattended(daq.Device(), true, false, "Project loading automation");
    else if (set.CheckTraitPresent(e_ActionTraitDAQInputs))
        mode.AcquireDAQDevice(waitForDevices, true, false, daq.Device());
    if (set.CheckTraitPresent(e_ActionTraitPTZDevice) && unattended)
        LeasePTZDeviceUnattended(ptz.Device(), "Project loading automation");
    else if (set.CheckTraitPresent(e_ActionTraitPTZDevice))
        mode.ConnectPTZDevice(waitForDevices, ptz.Device());
    ActionIO io;
    io.dataAcquisition = daq.Device();
    io.panTilt = ptz.Device();
    // The set has to be active, with its devices, before the first Check updates it.
    set.Activate(io);

    // A switch found now runs whatever happens to the monitor meanwhile: the monitor never runs.
    m_run.reset();
    // With no RunToken, Check posts the switch as not belonging to a run, so it is not tied to
    // this monitor's state. The set is then deactivated, and no timer, sink or token is left
    // behind.
    if (Check())
    {
        set.Deactivate();
        loaded = 1;
        return;
    }

    // From here the members hold the leases instead of the local handles, and Shutdown gives them
    // back.
    m_daq = daq.Detach();
    m_ptz = ptz.Detach();
    m_running = 1;
    // The token must exist before the timer or a trigger can lead to a Check, because its presence
    // marks a switch as posted by a run.
    m_run = std::make_shared<RunToken>(RunToken{this});
    set.Events().AddSink(*this);
    KillCheckTimer();
    // Without a window the system chooses the identifier, which becomes the key for finding this
    // monitor. The callback comes through this thread's message loop, so the thread must keep
    // pumping messages. A result of 0 means no timer and is not registered.
    m_timer = ::SetTimer(nullptr, 0, kCheckPeriodMs, &ProjectLoadingTimerProc);
    if (m_timer)
        ProjectLoadingTimers()[m_timer] = this;
    ProjectLoadingInfo(TranslateText("QV002338", "Project loading automation started."));
    // Looked at once per start: changes made to the project later do not set the waiting flag.
    CheckProjectSaved();
}

void ProjectLoadingMonitor::Stop()
{
    TraceCall("ProjectLoadingMonitor::Stop");
    if (!m_running)
        return;
    // Cleared even when the stop is held back, so checks cease at once. Suspend, Stop, Resume ends
    // in Shutdown at Resume, while Suspend, Stop, Start, Resume leaves the monitor running with
    // the same leases.
    m_running = 0;
    if (!m_suspended)
        Shutdown();
}

bool ProjectLoadingMonitor::Suspend()
{
    if (!m_running)
        return false;
    // A flag and not a counter: a single Resume ends the hold, however many times Suspend was
    // called.
    m_suspended = 1;
    return true;
}

void ProjectLoadingMonitor::Resume()
{
    if (!m_suspended)
        return;
    m_suspended = 0;
    if (!m_running)
        Shutdown();
}

void ProjectLoadingMonitor::KillCheckTimer()
{
    // Does nothing without a timer, so Start, Shutdown and the destructor can call it in any
    // state.
    if (!m_timer)
        return;
    ::KillTimer(nullptr, m_timer);
    ProjectLoadingTimers().erase(m_timer);
    m_timer = 0;
}

void ProjectLoadingMonitor::Shutdown()
{
    // The timer and the token go first, so neither a late tick nor work already queued acts on a
    // set that is being taken down.
    KillCheckTimer();
    m_run.reset();
    m_waitingForSave = 0;
    ActionConditionSet& set = *m_conditions->ConditionSet();
    set.Events().RemoveSink(*this);
    // The conditions are deactivated before the devices they read from are released below.
    set.Deactivate();
    // The mode may already be gone; the leases are then dropped without handing them back to it.
    if (ProcessControlMode::HasInstance())
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        if (m_daq)
            mode.ReleaseDAQDevice(m_daq);
        if (m_ptz)
            mode.ReleasePTZDevice(m_ptz);
    }
    m_daq = nullptr;
    m_ptz = nullptr;
    ProjectLoadingInfo(TranslateText("QV002339", "Project loading automation stopped."));
}

// Checks ------------------------------------------------------------------------------------------

bool ProjectLoadingMonitor::IsProjectSaved()
{
    // Both the project settings and the images of the last created document must be unchanged. A
    // missing document or workflow has nothing to save and counts as saved.
    if (ProjectManager::Instance().IsModified())
        return false;
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (!document)
        return true;
    ImageWorkflow* workflow = document->GetWorkflow();
    return !workflow || !workflow->IsModified(document);
}

void ProjectLoadingMonitor::CheckProjectSaved()
{
    m_waitingForSave = IsProjectSaved() ? 0 : 1;
    if (m_waitingForSave)
        SystemLog::Instance().AddWarning(
            TranslateText("QV002426", "Project loading automation is disabled until project changes are saved."),
            ProjectLoadingUtcNow());
}

bool ProjectLoadingMonitor::ReenableWhenSaved()
{
    // True means checks may go on. The flag is cleared on the first check that finds everything
    // saved, so the message that automation is enabled is logged once per wait.
    if (!m_waitingForSave)
        return true;
    if (!IsProjectSaved())
        return false;
    m_waitingForSave = 0;
    ProjectLoadingInfo(TranslateText("QV002427", "Project loading automation is enabled."));
    return true;
}

bool ProjectLoadingMonitor::UpdateConditions()
{
    // Cleared first, so that states from an earlier update cannot pass for current ones when this
    // update fails.
    m_states.clear();
    try
    {
        EmptyThermoProbeValueSource values;
        m_conditions->ConditionSet()->Update(nullptr, values, 0.0, m_states);
    }
    catch (CException* e)
    {
        const CString text = ProjectLoadingExceptionText(e);
        e->Delete();
        // A failing condition can fail again at every check, once a second, so it is logged under
        // a fixed repeat identifier. Observers are not told about a failed update.
        SystemLog::Instance().AddRepeated(kProjectLoadingRepeatedUpdateId, text, ProjectLoadingUtcNow());
        return false;
    }
    catch (const std::exception& e)
    {
        SystemLog::Instance().AddRepeated(kProjectLoadingRepeatedUpdateId, CString(e.what()), ProjectLoadingUtcNow());
        return false;
    }
    m_observers.Fire(&ProjectLoadingMonitorEventSink::OnConditionsUpdated, std::ref(*this));
    return true;
}

bool ProjectLoadingMonitor::Check()
{
    // The conditions are updated before the wait for saving is looked at, so observers keep
    // getting current states while switching is on hold.
    if (!UpdateConditions())
        return false;
    if (!ReenableWhenSaved())
        return false;
    const ProjectLoadingEntry* chosen = nullptr;
    // List order is priority. With (A, c1) and (B, c2) both true, A is chosen; B gets its turn
    // only when c1 is not true. An undefined condition does not count as true.
    for (const ProjectLoadingEntry& entry : m_entries)
        if (ProjectLoadingStateOf(entry.condition, m_states) == e_ActionConditionTrue)
        {
            chosen = &entry;
            break;
        }
    if (!chosen)
        return false;
    // If the chosen project is already loaded, the search does not go on to later entries.
    // Otherwise two true conditions would make the program switch back and forth between their
    // projects. Case is ignored in the comparison.
    if (chosen->project.CompareNoCase(ProjectManager::Instance().GetProjectName()) == 0)
        return false;
    PostLoad(chosen->project, m_run != nullptr);
    return true;
}

void ProjectLoadingMonitor::PostLoad(const CString& project, bool fromRun)
{
    // The condition usually stays true until the switch happens, so without this test each check
    // would queue another one.
    if (fromRun && m_run->loadPending)
        return;
    // Held weakly, so that queued work does not keep a run alive after Shutdown has reset m_run.
    std::weak_ptr<RunToken> run = m_run;
    const CString name = project;
    if (CRunLaterQueue::Post(
            [run, fromRun, name]
            {
                if (fromRun)
                {
                    // Posted by a run that has ended since: the user or a remote stop ended
                    // automation, and no project is loaded behind their back.
                    const std::shared_ptr<RunToken> token = run.lock();
                    if (!token)
                        return;
                    // Cleared before the project is loaded, so a later check can post a new switch
                    // if this one fails. The flag is set only after Post has succeeded, which lets
                    // the next check try again after a refused post.
                    token->loadPending = false;
                }
                LoadProjectRoutine(name).Run();
            }) &&
        fromRun)
        m_run->loadPending = true;
}

void ProjectLoadingMonitor::OnConditionTriggered(ActionConditionSet&, ActionCondition&)
{
    // Several triggers before the queue gets to run lead to one check, not one each.
    if (!m_running || m_checkPending)
        return;
    std::weak_ptr<RunToken> run = m_run;
    // Posted instead of called directly, because Check updates the very set whose event is being
    // handled here.
    if (CRunLaterQueue::Post(
            [run]
            {
                const std::shared_ptr<RunToken> token = run.lock();
                if (!token)
                    return;
                token->monitor->m_checkPending = false;
                // The run may still exist while its stop is held back, so a live token alone is
                // not enough to check.
                if (token->monitor->IsRunning())
                    token->monitor->Check();
            }))
        m_checkPending = true;
}

// Suspension guard --------------------------------------------------------------------------------

ProjectLoadingSuspendGuard::ProjectLoadingSuspendGuard(ProjectLoadingMonitor* monitor)
{
    // Remembers the monitor only if it really was suspended, so a guard made for an idle monitor
    // never resumes anything.
    if (monitor && monitor->Suspend())
        m_monitor = monitor;
}

void ProjectLoadingSuspendGuard::End()
{
    if (!m_monitor)
        return;
    ProjectLoadingMonitor* monitor = m_monitor;
    // Cleared before Resume, so a second End, such as the destructor's after an explicit call,
    // does nothing.
    m_monitor = nullptr;
    monitor->Resume();
}

// The switch ------------------------------------------------------------------------------------

void LoadProjectRoutine::Run()
{
    // Check compared the names when it posted the switch, but the project may have become current
    // while the work waited in the queue.
    if (m_project.CompareNoCase(ProjectManager::Instance().GetProjectName()) == 0)
        return;
    try
    {
        // A line of forty "=" signs sets the switch apart in the log.
        ProjectLoadingInfo(CString('=', 40));
        ProjectLoadingInfo(ProjectLoadingFormat("QV002177", "Loading project '%s' by external command.", m_project));
        RealtimeAutoStart::Instance().StartProject(m_project);
        ProjectLoadingInfo(ProjectLoadingFormat("QV002341", "Project '%s' was successfully started.", m_project));
    }
    catch (CException* e)
    {
        // The reason is copied out before the exception is deleted and logged ahead of the line
        // that names the project. The failure ends here and does not reach the queue that runs
        // this routine.
        const CString text = ProjectLoadingExceptionText(e);
        e->Delete();
        ProjectLoadingError(text);
        ProjectLoadingError(ProjectLoadingFormat("QV002178", "Project '%s' loading failed.", m_project));
        SystemLog::Instance().SetStateBits(~0u);
    }
}
} // namespace quarnet
