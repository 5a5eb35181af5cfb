#pragma once
// Drives the measurement outputs while automation mode runs: on every processing frame it takes
// each output's measurement from the session's current values, maps it onto the port's signal
// range, writes it to the DAQ device and stores what it wrote with the frame, so that the status
// list and e-mail notifications can show it.
//
// Threads: Start and Stop on the main thread (observers are told there); frames on the acquisition
// thread. The mutex guards the session, set, device, status and entries.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class AnalogActuator;
class AnalogActuatorController;
class AnalogActuatorSet;
class CThermo;
class DAQDevicePool;
class UnattendedOutputs;
class KaloAutomationState;
class ProcessControlSession;
class ThermoDocRealtimeSupply;

class AnalogActuatorControllerEventSink
{
public:
    virtual ~AnalogActuatorControllerEventSink() = default;
    virtual void OnAnalogActuatorControllerStarted(AnalogActuatorController&) {}
    virtual void OnAnalogActuatorControllerStopped(AnalogActuatorController&) {}
};

class AnalogActuatorController : public EventSourceT<AnalogActuatorControllerEventSink>,
                                 public ThermoDocRealtimeSupplyEventSink
{
public:
    AnalogActuatorController();
    ~AnalogActuatorController() override;
    AnalogActuatorController(const AnalogActuatorController&) = delete;
    AnalogActuatorController& operator=(const AnalogActuatorController&) = delete;

    // Leases the DAQ device when an output names a port (interactive: the lease may wait for the
    // device), opens the ports and follows the live document's frames. Throws CCustomException
    // "Analog actuators are already running." when it runs; a failing lease or port throws its
    // exception with nothing left open or leased. unattended: the device is tried once and an output
    // whose device or port is gone is logged and left undriven (UnattendedOutputs), so the start
    // goes on; a device that is not there yet is taken into use when it comes (LateDevices).
    void Start(bool interactive, ProcessControlSession* session, AnalogActuatorSet* set, bool unattended = false);
    // Nothing when stopped.
    void Stop();
    bool IsRunning() const;
    // Whether it holds a lease of the DAQ device (an output names a port).
    bool HoldsDAQDevice() const;
    CRefcountPtr<AnalogActuatorSet> GetActuatorSet() const;
    // The status of the last processing frame (0 none updated, 1 all, 2 some) and the entries.
    int GetUpdateStatus() const;
    std::vector<MeasurementOutputEntry> GetEntries() const;

    void OnFrameAcquisitionDone(RealtimeSupply* supply, const FrameAcquisitionInfo& info) override;

    // One processing frame: evaluates and writes the outputs (public for the frame loop's tests).
    void ProcessFrame(const CThermo* thermo, const KaloAutomationState& state);
    // The status and a copy of the entries into the state's extra record.
    void AttachToFrame(KaloAutomationState& state);

private:
    // Leases the device that came after an unattended start and opens the ports of the set that is
    // still running; true when done (or nothing runs any more).
    bool TakeLateDevice(const CRefcountPtr<AnalogActuatorSet>& started);
    void PrepareOutputs(AnalogActuatorSet& set, DAQDevicePool* device, UnattendedOutputs* unattended);
    static void WriteOutput(AnalogActuator& output, double value, double time);

    mutable std::mutex m_mutex;
    CRefcountPtr<ProcessControlSession> m_session;
    CRefcountPtr<AnalogActuatorSet> m_set;
    std::unique_ptr<ThermoDocRealtimeSupply> m_binding;
    CRefcountPtr<DAQDevicePool> m_device;
    int m_status = 0;
    std::vector<MeasurementOutputEntry> m_entries;
};

// The automatic start's step: 1 at once for an empty set; otherwise starts the mode's controller
// (interactive) and answers 1, or logs the failure ("Measurement outputs: auto-start failed. ...")
// and answers 0.
int StartAnalogOutputs(ProcessControlSession& session, AnalogActuatorSet* set);
} // namespace quarnet
