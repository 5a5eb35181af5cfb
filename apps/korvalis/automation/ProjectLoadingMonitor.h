#pragma once
// Project-loading automation: while automation mode runs, a condition set of its own is evaluated
// once a second on the main thread (without any thermogram: no temperature and no Python
// conditions), and the first entry (project, condition) in list order whose condition is true
// switches the program to that project (LoadProjectRoutine, posted to the run-later queue).
//
// The settings live in the project section "ProjectLoading": read from the master project, so a
// master that loads other projects keeps control over the switching, and written into the current
// project's own section. Names are joined by ";" in two parallel lists; project and condition
// names cannot hold ";", and an entry whose name does anyway is never written, so the lists stay
// aligned.
//
// A switch posted by a running monitor is dropped when the monitor was stopped before the switch
// ran; the switch that Start posts at once (the monitor never ran) always runs.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionSet.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ActionConditionSelfSet;
class ActionFunctionFactory;
class DAQDevicePool;
class ProjectLoadingMonitor;
class ThreadSafePTZDevice;

struct ProjectLoadingEntry
{
    CString project;
    CString condition;
    bool operator==(const ProjectLoadingEntry&) const = default;
};

class ProjectLoadingMonitorEventSink
{
public:
    virtual ~ProjectLoadingMonitorEventSink() = default;
    // After every update of the monitor's conditions (main thread).
    virtual void OnConditionsUpdated(ProjectLoadingMonitor&) {}
};

class ProjectLoadingMonitor : public ActionConditionEventSink
{
public:
    static constexpr unsigned kCheckPeriodMs = 1000;

    ProjectLoadingMonitor();
    ~ProjectLoadingMonitor() override;
    ProjectLoadingMonitor(const ProjectLoadingMonitor&) = delete;
    ProjectLoadingMonitor& operator=(const ProjectLoadingMonitor&) = delete;

    const EventSourceT<ProjectLoadingMonitorEventSink>& Observers() const { return m_observers; }

    // Start(true); a failure is logged ("Project loading automation auto-start failed. ...") and
    // answers false. loaded is 1 when a switch to another project was posted at once.
    bool AutoStart(int& loaded);
    // Reads the settings and, when enabled, leases the devices its conditions need and runs. Throws
    // CCustomException when an entry names a missing condition, and passes device failures on.
    // loaded becomes 1 when a switch was posted at once; the monitor then does not run.
    // unattended: each device is tried once, and one that is gone is logged and left out (the
    // conditions reading it are undefined).
    void Start(bool waitForDevices, int& loaded, bool unattended = false);
    // Stops; while a switch holds the monitor (Suspend) the real stop waits for Resume.
    void Stop();
    // False (nothing changes) unless running.
    bool Suspend();
    void Resume();

    // The settings: read from the master section, written into the project's own (which becomes
    // modified).
    void Load();
    void Save();

    ActionConditionSelfSet* GetConditionSet() const { return m_conditions; }
    ActionFunctionFactory* GetConditionFactory() const { return m_factory; }
    void GetEntries(std::vector<ProjectLoadingEntry>& entries) const { entries = m_entries; }
    void SetEntries(const std::vector<ProjectLoadingEntry>& entries) { m_entries = entries; }
    bool IsEnabled() const { return m_enabled != 0; }
    void SetEnabled(int enabled) { m_enabled = enabled ? 1 : 0; }

    bool IsRunning() const { return m_running != 0; }
    bool IsSuspended() const { return m_suspended != 0; }
    bool IsWaitingForSave() const { return m_waitingForSave != 0; }
    bool HoldsDAQDevice() const { return static_cast<bool>(m_daq); }
    bool HoldsPTZDevice() const { return static_cast<bool>(m_ptz); }
    // The states of the last update of the conditions.
    const std::vector<KaloConditionState>& GetConditionStates() const { return m_states; }

    // One periodic check: updates the conditions and posts a switch for the first true entry that
    // names another project; true when it posted one.
    bool Check();
    // Whether the project and the live document's image set hold no unsaved changes.
    static bool IsProjectSaved();

    // ActionConditionEventSink
    void OnConditionTriggered(ActionConditionSet& set, ActionCondition& condition) override;

private:
    struct RunToken;

    void CheckConditionsPresent() const;
    bool UpdateConditions();
    bool ReenableWhenSaved();
    void CheckProjectSaved();
    void Shutdown();
    void KillCheckTimer();
    void PostLoad(const CString& project, bool fromRun);

    EventSourceT<ProjectLoadingMonitorEventSink> m_observers;
    CRefcountPtr<DAQDevicePool> m_daq;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    UINT_PTR m_timer = 0;
    CRefcountPtr<ActionFunctionFactory> m_factory;
    CRefcountPtr<ActionConditionSelfSet> m_conditions;
    std::vector<ProjectLoadingEntry> m_entries;
    int m_enabled = 0;
    int m_running = 0;
    int m_suspended = 0;
    int m_waitingForSave = 0;
    std::vector<KaloConditionState> m_states;
    // Shared with the switches and checks posted while running; replaced by every real stop, so a
    // switch posted before the stop finds its run ended.
    std::shared_ptr<RunToken> m_run;
    bool m_checkPending = false;
};

// Holds a running monitor's stop back while a project switch runs (Suspend), and lets it go at its
// end (Resume).
class ProjectLoadingSuspendGuard
{
public:
    explicit ProjectLoadingSuspendGuard(ProjectLoadingMonitor* monitor);
    ~ProjectLoadingSuspendGuard() { End(); }
    ProjectLoadingSuspendGuard(const ProjectLoadingSuspendGuard&) = delete;
    ProjectLoadingSuspendGuard& operator=(const ProjectLoadingSuspendGuard&) = delete;
    void End();

private:
    ProjectLoadingMonitor* m_monitor = nullptr;
};

// The switch to a project, run once by the run-later queue on the main thread: nothing when the
// project is current already; otherwise logged, and RealtimeAutoStart::StartProject. A failure is
// logged with the project's name and sets every state bit of the system log.
class LoadProjectRoutine
{
public:
    explicit LoadProjectRoutine(const CString& project) : m_project(project) {}
    const CString& GetProject() const { return m_project; }
    void Run();

private:
    CString m_project;
};
} // namespace quarnet
