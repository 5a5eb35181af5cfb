#pragma once
// Runs the routines of automation mode: started with the session's routine set, it hears the
// condition monitor's triggerings and makes the triggered routines' executions, drives them
// through the acquisition phases of their frame and hands those with user-interface work to the
// frame, which completes them when it is presented.
//
// Threads: Start and Stop on the user-interface thread; triggerings and frame arrival on the
// acquisition thread; presentation on the user-interface thread. Lock order: the condition
// monitor's lock, then the controller's mutex, then a routine's own.

#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionFunctionMonitor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class ActionRoutineSet;
class KorvalisActionRoutineExe;
class ProcessControlSession;
class Python;
class SettingsProfile;
class ThermoDocRealtimeSupply;
class ThreadSafePTZDevice;

class ActionRoutineController : public ActionFunctionMonitorEventSink, public ThermoDocRealtimeSupplyEventSink
{
public:
    ActionRoutineController();
    ~ActionRoutineController() override;
    ActionRoutineController(const ActionRoutineController&) = delete;
    ActionRoutineController& operator=(const ActionRoutineController&) = delete;

    // Starts the session's routine set: leases the P&T device (when a routine needs it; keepTrying
    // is the connect's interactive flag) and the Python interpreter (when a routine needs it),
    // activates the set, listens to the condition monitor and to the live document's supply.
    // Throws CCustomException (allocated) on failure; nothing stays started then. unattended: the
    // P&T device is tried once, and when it is gone that is logged and its routines do nothing
    // until it comes (LateDevices).
    void Start(bool keepTrying, ProcessControlSession& session, bool unattended = false);
    // Nothing when stopped.
    void Stop();
    bool IsRunning() const;
    // Whether it holds a lease of the P&T device (a routine moves the camera).
    bool HoldsPTZDevice() const;

    // Condition monitor (acquisition thread, monitor lock held).
    void OnConditionTriggered(ActionCondition& condition) override;
    // Realtime supply.
    void OnFrameAcquisition(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;
    void OnFramePresented(RealtimeSupply* supply, const PresentedFrameInfo& info) override;

    // The running executions (tests).
    size_t GetRunningCount() const;

private:
    // Gives the routines of the set still running the P&T device that came late; true when done.
    bool TakeLatePTZDevice(const CRefcountPtr<ActionRoutineSet>& started);

    mutable std::mutex m_mutex;
    CRefcountPtr<ProcessControlSession> m_session;
    CRefcountPtr<ActionRoutineSet> m_routines;
    std::unique_ptr<ThermoDocRealtimeSupply> m_binding;
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> m_running;
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> m_pending;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    CRefcountPtr<Python> m_python;
    // Executions handed to frames and not completed yet: after a stop, the controller stays with
    // the supply until they are, so that frames already queued still complete theirs.
    std::atomic<long> m_onFrames{0};
};

// The routines step of starting automation mode from the project: reads the project's routine set
// into the session and starts the mode's controller when the set is not empty (keep trying).
// False after logging the failure.
bool StartActionRoutines(ProcessControlSession& session);

// The project's routine set (section "Actions", key "ActionsList") into the set, which is cleared
// first; the exceptions of reading pass to the caller.
void LoadActionRoutineSet(ActionRoutineSet& set);
// The set into the section under "ActionsList"; the exceptions of writing pass to the caller.
void SaveActionRoutineSet(const ActionRoutineSet& set, SettingsProfile& section);
} // namespace quarnet
