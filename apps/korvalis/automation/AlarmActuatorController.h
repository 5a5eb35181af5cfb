#pragma once
// Drives the alarm outputs while automation runs: on every processing frame (acquisition thread)
// the set is evaluated against the frame's condition states, every output is written, the mode's
// alarm flag follows the alarms that are on, and the states travel with the frame (its automation
// extra data) to the status pane, the analysis-object marks and the e-mail routine.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/AlarmActuator.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class AlarmActuatorController;
class DAQDevicePool;
class ThermoDocRealtimeSupply;

class AlarmActuatorControllerEventSink
{
public:
    virtual ~AlarmActuatorControllerEventSink() = default;
    virtual void OnStarted(AlarmActuatorController&) {}
    virtual void OnStopped(AlarmActuatorController&) {}
};

class AlarmActuatorController : public ThermoDocRealtimeSupplyEventSink
{
public:
    AlarmActuatorController();
    ~AlarmActuatorController() override;
    AlarmActuatorController(const AlarmActuatorController&) = delete;
    AlarmActuatorController& operator=(const AlarmActuatorController&) = delete;

    const EventSourceT<AlarmActuatorControllerEventSink>& Observers() const { return m_observers; }

    // Starts driving the set (main thread); throws "Alarm actuators are already running." when
    // running, and the device's errors. retry: the DAQ connection is retried under a wait box.
    // When an output cannot be opened, none stays open and no lease stays taken. unattended: the
    // device is tried once and an output whose device or port is gone is logged and left undriven
    // (UnattendedOutputs), so the start goes on; a device that is not there yet is taken into use
    // when it comes (LateDevices).
    void Start(bool retry, AlarmActuatorSet* set, bool unattended = false);
    // Stops; outputs are released only after the frame in progress wrote them. Harmless when idle.
    void Stop();
    bool IsRunning() const;
    // The running set (null when idle).
    CRefcountPtr<AlarmActuatorSet> GetSet() const;
    // The device is leased (some actuator has an output port).
    bool HoldsDAQDevice() const;
    // The "Alarms updating" status of the last frame.
    int GetUpdatingStatus() const;

    // The frame passed its acquisition phases (acquisition thread).
    void OnFrameAcquisitionDone(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;
    // The same for a frame handed over directly.
    void ProcessFrame(CThermo* frame);

private:
    // Leases the device that came after an unattended start and opens the outputs of the set that
    // is still running; true when done (or nothing runs any more).
    bool TakeLateDevice(const CRefcountPtr<AlarmActuatorSet>& started);

    EventSourceT<AlarmActuatorControllerEventSink> m_observers;
    // Guards the set, the status and the states between the threads.
    mutable std::mutex m_lock;
    // Held by the acquisition thread over a whole frame, so Stop can wait for the frame in progress
    // before it releases the outputs the frame writes.
    std::mutex m_frameLock;
    CRefcountPtr<AlarmActuatorSet> m_set;
    std::unique_ptr<ThermoDocRealtimeSupply> m_supply;
    CRefcountPtr<DAQDevicePool> m_device;
    int m_updatingStatus = 0;
    std::vector<AlarmActuatorState> m_states;
};

// The automation start's alarm step: the project's set is loaded and, when it has actuators,
// started (retrying the DAQ connection). Failures are logged and answer false.
bool StartAlarmActuators();
} // namespace quarnet
