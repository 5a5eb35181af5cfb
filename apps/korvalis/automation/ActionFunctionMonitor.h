#pragma once
// The condition monitor: evaluates the measurements and conditions of the running automation
// session on every live processing frame, on the acquisition thread, and passes the condition
// set's events on to the automation's controllers.
//
// Automation mode owns one monitor for the whole program run. The conditions page's start step
// starts it, the mode enables evaluation once every part has started, and the mode's stop stops
// it. Between start and enabling, frames arrive but nothing is evaluated or announced.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionSet.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <mutex>

namespace quarnet
{
class ActionFunctionMonitor;
class DAQDevicePool;
class KaloAutomationCache;
class ProcessControlSession;
class ThermoDoc;
class ProbedThermoImage;
class ThreadSafePTZDevice;

// What observers get when evaluation begins on a document: each observer gets its own counted
// reference to the session, released after the call.
struct ActionFunctionMonitorAttachment
{
    ThermoDoc* document = nullptr;
    CRefcountPtr<ProcessControlSession> session;
};

// Observers of the monitor, in slot order; every slot is empty unless an observer needs it.
// Slots 3 and 4 run on the acquisition thread while the monitor's lock is held.
class ActionFunctionMonitorEventSink
{
public:
    virtual ~ActionFunctionMonitorEventSink() = default;
    virtual void OnMonitorStarted(ActionFunctionMonitor&) {}
    virtual void OnMonitorStopped(ActionFunctionMonitor&) {}
    virtual void OnMonitorAttached(ActionFunctionMonitor&, ActionFunctionMonitorAttachment&) {}
    virtual void OnConditionTriggered(ActionCondition&) {}
    virtual void OnConditionStateChanged(ActionCondition&) {}
};

class ActionFunctionMonitor : public EventSourceT<ActionFunctionMonitorEventSink>,
                              public AppMessageSubscriber,
                              public RealtimeSupplyEventSink,
                              public ActionConditionEventSink
{
public:
    // The repeated system-log id under which evaluation errors are folded.
    static constexpr int kEvaluationErrorLogId = 64;

    ActionFunctionMonitor();
    ~ActionFunctionMonitor() override;
    ActionFunctionMonitor(const ActionFunctionMonitor&) = delete;
    ActionFunctionMonitor& operator=(const ActionFunctionMonitor&) = delete;

    // Takes the devices the sets need, activates the sets and keeps the session; attaches the live
    // document when there is one. interactive lets the device connection wait in wait boxes.
    // unattended: each device is tried once, and one that is gone is logged and left out (the
    // conditions reading it are undefined) instead of failing the start; when it comes, the
    // conditions and measurements reading it are given it (LateDevices).
    // Throws CCustomException (a second start: "Condition monitor is already running.").
    void Start(bool interactive, ProcessControlSession* session, bool unattended = false);
    // Detaches, drops the session and gives the devices back; nothing when not running.
    void Stop();
    bool IsRunning() const;
    void GetSession(CRefcountPtr<ProcessControlSession>& session) const;
    // Frames are evaluated from now on; an attached supply is announced once.
    void EnableEvaluation();
    bool IsEvaluationEnabled() const;

    // The attached document (null when none) and whether the monitor holds device leases.
    ThermoDoc* GetAttachedDocument() const { return m_document; }
    bool HoldsDAQDevice() const { return static_cast<bool>(m_daq); }
    bool HoldsPTZDevice() const { return static_cast<bool>(m_ptz); }

    void AttachDocument(ThermoDoc* document);
    void Detach();

    // AppMessageSubscriber
    void OnAppMessage(const AppMessage& message) override;
    // RealtimeSupplyEventSink: phase 1 of every frame, on the acquisition thread.
    void OnFrameAcquisition(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;
    // ActionConditionEventSink
    void OnConditionTriggered(ActionConditionSet& set, ActionCondition& condition) override;
    void OnConditionStateChanged(ActionConditionSet& set, ActionCondition& condition, int state) override;

private:
    // The session's functions that use a device just taken (traits) take it into use; under m_lock.
    void ActivateDeviceFunctions(int traits);
    // Gives the sets of the session still monitored the device that came late; true when done.
    bool TakeLateDAQDevice(const CRefcountPtr<ProcessControlSession>& started);
    bool TakeLatePTZDevice(const CRefcountPtr<ProcessControlSession>& started);
    void RebuildProbedData();
    void ReactivateSets();
    void LockDocumentObjects(bool lock);
    void AnnounceAttachment();
    bool MeasuresAnalysisObjects() const;
    void EvaluateFrame(double time, ProbedThermoImage* image, double interval, CThermo& frame);
    // Catches whatever one frame's evaluation throws and folds it into the system log.
    void EvaluateFrameSafely(CThermo& frame, double interval);

    CRefcountPtr<ProcessControlSession> m_session;
    int m_evaluationEnabled = 0;
    ThermoDoc* m_document = nullptr;
    CRefcountPtr<DAQDevicePool> m_daq;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    RealtimeSupply* m_supply = nullptr;
    CRefcountPtr<KaloAutomationCache> m_cache;
    mutable std::recursive_mutex m_lock;
};
} // namespace quarnet
