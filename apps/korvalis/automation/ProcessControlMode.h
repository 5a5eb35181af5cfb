#pragma once
// Automation mode: the program-wide object of automation. It keeps the session of the running mode
// (from OnStarted to Stop), lends out the shared devices (DAQ, P&T, the Python interpreter) with use
// counts, so that the last holder's release drops a device and the next lease builds it anew from
// the project's master sections "DAQ" and "PTZ", hands out the one setup ticket that lets a single
// setup editor run at a time, and tells its observers about start, stop, health and alarm.
//
// Everything runs on the main thread except the health and alarm flags, which any thread may set:
// they change atomically, and the observers hear about a change through the run-later queue.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quarnet
{
class ActionFunctionMonitor;
class ActionRoutineController;
class AlarmActuatorController;
class AnalogActuatorController;
class CameraShutterController;
class DAQDevicePool;
class FrameTagController;
class HealthMonitors;
class LateDevices;
class ProcessControlMode;
class ProcessControlSession;
class ProjectLoadingMonitor;
class PTZAutomationController;
class Python;
class PythonAutomationController;
class RawImageStreamer;
class RtspImageStreamer;
struct RecomposerMonitor;
class ThermoProbeMeasurementCache;
class ThreadSafePTZDevice;
class UnattendedImageRecorder;
class UnattendedTrendRecorder;
class WaitBox;

// Observers of automation mode; every slot is empty unless an observer needs it.
class ProcessControlModeEventSink
{
public:
    virtual ~ProcessControlModeEventSink() = default;
    virtual void OnStarted(ProcessControlMode&) {}
    virtual void OnStopped(ProcessControlMode&) {}
    virtual void OnHealthChanged(ProcessControlMode&, bool /*failure*/) {}
    virtual void OnAlarmStateChanged(ProcessControlMode&, bool /*active*/) {}
};

class ProcessControlMode
{
public:
    // Created on first use (main thread).
    static ProcessControlMode& Instance();
    // Stops, then deletes the singleton (program exit); a later Instance() makes a new one.
    static void DestroyInstance();
    static bool HasInstance();

    const EventSourceT<ProcessControlModeEventSink>& Observers() const { return m_observers; }

    // A session is held (between OnStarted and Stop).
    bool IsRunning() const { return static_cast<bool>(m_session); }
    // Running, and the live document's supply acquires.
    bool IsRunningWithAcquisition() const;
    // The running session; null when idle.
    ProcessControlSession* GetSession() const { return m_session; }
    // Whether a running part holds a DAQ lease for inputs (recomposer, project loading, condition
    // monitor) or for outputs (alarm and analog outputs).
    bool NeedsDAQDevice(bool inputs, bool outputs) const;
    // Whether the P&T device is watched: a patrol runs or a part holds a P&T lease.
    bool NeedsHealthMonitor() const;

    // DAQ device leases: every device handed out is one lease, given back with ReleaseDAQDevice.
    // Built from the master section "DAQ"; construction errors are logged (unless report is false)
    // and refuse the lease.
    bool TryCreateDAQDevice(CRefcountPtr<DAQDevicePool>& device, bool report = true);
    // As TryCreateDAQDevice; throws CCustomException "DAQ initialization failed." on failure.
    void InitDAQDevice(CRefcountPtr<DAQDevicePool>& device);
    // Tries until a device is had: non-interactive throws at once, interactive retries every
    // reconnect period in a cancellable wait box. Throws "DAQ initialization failed.".
    void ConnectDAQDevice(bool interactive, CRefcountPtr<DAQDevicePool>& device);
    // Connects, then waits while the device's status is 3 (not ready yet) in a cancellable wait
    // box; a cancel gives the lease back and throws "DAQ device is not ready.".
    void AcquireDAQDevice(bool interactive, bool inputs, bool outputs, CRefcountPtr<DAQDevicePool>& device);
    // The existing device with one more lease; false (device null) when none exists.
    bool AcquireExistingDAQDevice(CRefcountPtr<DAQDevicePool>& device);
    // For setup pages: errors shown in a message box; on errors the failing pool is handed out all
    // the same (its configuration can be opened), not kept, no lease counted, and the answer is
    // false.
    bool GetDAQDeviceForSetup(CRefcountPtr<DAQDevicePool>& device);
    // Gives a lease back when device is the mode's device; device becomes null in every case.
    void ReleaseDAQDevice(CRefcountPtr<DAQDevicePool>& device);
    bool IsDAQDeviceInUse() const { return m_daqUseCount > 0; }
    int GetDAQUseCount() const { return m_daqUseCount; }
    // False without a device; otherwise the status for the inputs and outputs in use.
    bool GetDAQDeviceStatus(int& status) const;

    // P&T device leases, the same pattern over the master section "PTZ"; report logs a failure.
    bool TryCreatePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device, bool report);
    bool AcquirePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device);
    // Throws CCustomException "P&T device initialization failed.".
    void InitPTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device);
    void ConnectPTZDevice(bool interactive, CRefcountPtr<ThreadSafePTZDevice>& device);
    // For setup pages: a creation failure is shown in a message box.
    bool GetPTZDeviceForSetup(CRefcountPtr<ThreadSafePTZDevice>& device);
    void ReleasePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device);
    bool IsPTZDeviceInUse() const { return m_ptzUseCount > 0; }
    int GetPTZUseCount() const { return m_ptzUseCount; }
    bool GetPTZDeviceStatus(int& status) const;

    // The Python interpreter, made on the first lease with the extension modules of the program
    // ("korv_util" first, then the probe and condition modules); throws when it cannot start.
    void AcquirePython(CRefcountPtr<Python>& python);
    bool AcquireExistingPython(CRefcountPtr<Python>& python);
    void ReleasePython(CRefcountPtr<Python>& python);
    int GetPythonUseCount() const { return m_pythonUseCount; }

    // The setup ticket: one setup editor at a time. CanStart is true while no ticket is held.
    bool CanStart() const { return m_ticketHeld == 0; }
    // False with ticket 0 while a ticket is held.
    bool BeginStart(uint64_t& ticket);
    // Releases only the current ticket.
    void EndStart(uint64_t ticket);

    // Exchanged atomically from any thread; a change reaches the observers on the main thread.
    void SetHealthFailure(bool failure);
    void SetAlarmState(bool active);
    bool HasHealthFailure() const { return m_healthFailure.load() != 0; }
    bool IsAlarmActive() const { return m_alarmActive.load() != 0; }

    // Every part started: the mode keeps the session and runs.
    void OnStarted(ProcessControlSession* session);
    // Stops every part in order; safe in any state.
    void Stop();

    // The measurement histories of the projects.
    ThermoProbeMeasurementCache& GetMeasurementCache() { return *m_measurementCache; }
    // The alarm outputs of automation mode.
    AlarmActuatorController& GetAlarmController() { return *m_alarmController; }
    // The condition monitor of the program run.
    ActionFunctionMonitor& GetConditionMonitor() { return *m_monitor; }
    // The controller of the routines.
    ActionRoutineController& GetRoutineController() { return *m_routineController; }
    // The measurement outputs' controller of the program run.
    AnalogActuatorController& GetAnalogController() { return *m_analogController; }
    // The unattended trend recorder of the program run.
    UnattendedTrendRecorder& GetTrendRecorder() { return *m_trendRecorder; }
    // The unattended image recorder of the program run.
    UnattendedImageRecorder& GetImageRecorder() { return *m_imageRecorder; }
    // The project-loading automation of the program run.
    ProjectLoadingMonitor& GetProjectLoadingMonitor() { return *m_projectLoading; }
    // The Python automation of the program run.
    PythonAutomationController& GetPythonController() { return *m_pythonController; }
    // The image streams of automation mode (RTP and RTSP).
    RawImageStreamer& GetRawImageStreamer() { return *m_rawStreamer; }
    RtspImageStreamer& GetRtspImageStreamer() { return *m_rtspStreamer; }
    // The image composition of automation mode (its recomposer is null while it does not run).
    RecomposerMonitor& GetRecomposerMonitor() { return *m_recomposer; }
    // The P&T patrol automation and the camera-shutter automation of the program run.
    PTZAutomationController& GetPTZController() { return *m_ptzController; }
    CameraShutterController& GetShutterController() { return *m_shutterController; }
    // The watchers of the devices and the system health of automation mode.
    HealthMonitors& GetHealthMonitors() { return *m_autoRecover; }
    // What the unattended start is still waiting for of the devices.
    LateDevices& GetLateDevices() { return *m_lateDevices; }
    // The frame tag of the live frames (null until the frame-tag controller is built).
    FrameTagController* GetFrameTagController() const { return m_frameTag; }

    // How long an interactive connect waits before it tries again: "Health" / key in the
    // application configuration, default 5000 ms; pumps messages, ends early when cancelled.
    static void WaitReconnectPeriod(WaitBox& box, const char* key);

private:
    ProcessControlMode();
    ~ProcessControlMode();
    ProcessControlMode(const ProcessControlMode&) = delete;
    ProcessControlMode& operator=(const ProcessControlMode&) = delete;

    void NotifyHealthChanged(bool failure);
    void NotifyAlarmChanged(bool active);

    // 1-7
    EventSourceT<ProcessControlModeEventSink> m_observers;
    CRefcountPtr<DAQDevicePool> m_daq;
    int m_daqUseCount = 0;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    int m_ptzUseCount = 0;
    CRefcountPtr<Python> m_python;
    int m_pythonUseCount = 0;
    int m_ticketHeld = 0;
    uint64_t m_ticketCounter = 0;
    CRefcountPtr<ProcessControlSession> m_session;
    std::atomic<char> m_healthFailure{0};
    std::atomic<char> m_alarmActive{0};
    // 8
    std::unique_ptr<ThermoProbeMeasurementCache> m_measurementCache;
    // 9-14 and 16
    std::unique_ptr<RecomposerMonitor> m_recomposer;
    std::unique_ptr<ProjectLoadingMonitor> m_projectLoading;
    std::unique_ptr<ActionFunctionMonitor> m_monitor;
    std::unique_ptr<UnattendedImageRecorder> m_imageRecorder;
    std::unique_ptr<UnattendedTrendRecorder> m_trendRecorder;
    std::unique_ptr<RawImageStreamer> m_rawStreamer;
    std::unique_ptr<RtspImageStreamer> m_rtspStreamer;
    std::unique_ptr<AlarmActuatorController> m_alarmController;
    std::unique_ptr<AnalogActuatorController> m_analogController;
    std::unique_ptr<ActionRoutineController> m_routineController;
    std::unique_ptr<CameraShutterController> m_shutterController;
    std::unique_ptr<PTZAutomationController> m_ptzController;
    std::unique_ptr<PythonAutomationController> m_pythonController;
    // 15
    FrameTagController* m_frameTag = nullptr;
    std::unique_ptr<HealthMonitors> m_autoRecover;
    std::unique_ptr<LateDevices> m_lateDevices;
};

// Whether automation mode runs (without creating the singleton).
bool IsAutomationModeActive();
} // namespace quarnet
