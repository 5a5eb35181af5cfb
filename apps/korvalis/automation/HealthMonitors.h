#pragma once
// The watchers of the devices automation depends on, while automation mode runs: the camera (through
// the realtime supply's own health monitor, which they vote to reconnect), the DAQ device and the
// P&T device. Each watcher marks its trouble with a state bit of the system log (2 camera, 64 DAQ,
// 256 P&T) and tries to bring its device back by itself; every tick the owner combines the watchers
// into one health state, writes it to the optional system-health output of the DAQ device and to
// automation mode's health-failure flag, and keeps the DAQ device's optional hardware watchdog.
//
// Everything runs on the main thread: the tick and recovery timers are thread timers, and the
// supply's notifications come from the supply's window. Device calls that throw are logged and never
// stop the watchers.
//
// Application settings, section "Health" (milliseconds): "CheckPeriodMs" (1000), the tick;
// "DAQReconnectPeriodMs" and "PTZReconnectPeriodMs" (5000), the recovery attempts;
// "DAQWatchdogStartDelayMs" (3000), how long after the start the watchdog is armed.

#include "basalt/RefCount.h"
#include "basalt/TickCounter.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/DeviceStatusWatchers.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>

namespace quarnet
{
class DAQDevicePool;
class DAQOutputPort;
class HealthMonitors;
class ProcessControlMode;
class ThermoDocRealtimeSupply;

// The system-log state bits of the watchers.
enum : unsigned
{
    kHealthBitImageAcquisition = 2,
    kHealthBitDAQ = 64,
    kHealthBitPTZ = 256,
};

// A window-less timer of the main thread that calls its owner back; stopped when destroyed.
class HealthTimer
{
public:
    using Callback = void (*)(void* owner);
    HealthTimer(Callback callback, void* owner) : m_callback(callback), m_owner(owner) {}
    ~HealthTimer() { Stop(); }
    HealthTimer(const HealthTimer&) = delete;
    HealthTimer& operator=(const HealthTimer&) = delete;
    void Start(int periodMs);
    void Stop();
    bool IsRunning() const { return m_id != 0; }
    // The timer's call (for the timer procedure).
    void Fire() const { m_callback(m_owner); }

private:
    Callback m_callback;
    void* m_owner;
    UINT_PTR m_id = 0;
};

// The camera's watcher: bound to the last created document's supply, it marks a lost connection and
// votes for the supply's reconnects.
class ImageAcquisitionAutoRecover : public ThermoDocRealtimeSupplyEventSink
{
public:
    explicit ImageAcquisitionAutoRecover(HealthMonitors& owner);
    ~ImageAcquisitionAutoRecover() override;
    ImageAcquisitionAutoRecover(const ImageAcquisitionAutoRecover&) = delete;
    ImageAcquisitionAutoRecover& operator=(const ImageAcquisitionAutoRecover&) = delete;

    void OnConnectionLost(RealtimeSupply* supply) override;
    void OnReconnecting(RealtimeSupply* supply, const std::vector<ThermoImageSourceId>& cameras, int& vote) override;
    void OnConnectionRestored(RealtimeSupply* supply) override;
    bool IsBound() const;

private:
    HealthMonitors& m_owner;
    std::unique_ptr<ThermoDocRealtimeSupply> m_binding;
};

// Keeps the DAQ device's hardware watchdog: armed after the start delay with the timeout, kept alive
// every tick; with no timeout it is disarmed once.
class DAQWatchdogKeeper
{
public:
    DAQWatchdogKeeper(DAQDevicePool* device, double timeoutSeconds);
    ~DAQWatchdogKeeper();
    DAQWatchdogKeeper(const DAQWatchdogKeeper&) = delete;
    DAQWatchdogKeeper& operator=(const DAQWatchdogKeeper&) = delete;
    void Tick();
    // After the device came back: a watchdog that is no longer armed is armed again after the start
    // delay.
    void Rearm();
    bool IsArmed() const { return m_armed != 0; }
    double GetTimeout() const { return m_timeout; }

private:
    CRefcountPtr<DAQDevicePool> m_device;
    double m_timeout;
    int m_startDelayMs;
    int m_armed = 0;
    CTickCounter m_startTimer;
};

// The DAQ device's watcher: a problem status marks bit 64 and starts reconnect attempts.
class DAQHealthMonitor
{
public:
    DAQHealthMonitor(HealthMonitors& owner, DAQDevicePool* device);
    ~DAQHealthMonitor();
    DAQHealthMonitor(const DAQHealthMonitor&) = delete;
    DAQHealthMonitor& operator=(const DAQHealthMonitor&) = delete;
    // True when healthy.
    bool Check();
    void OnRecoveryTimer();
    bool IsRecovering() const { return m_recoveryTimer.IsRunning(); }
    // Started without the device (an unattended start that could not have it): a DAQ problem
    // until SetDevice, logged once.
    void MarkMissing();
    bool IsMissing() const { return m_missing; }
    // The device came: watched from now on, and the problem logged as restored.
    void SetDevice(DAQDevicePool* device);
    // The device was found reset: automation stops and the program restarts after this tick.
    bool IsRestartPending() const { return m_restartPending; }

private:
    HealthMonitors& m_owner;
    DAQDeviceStatusWatcher m_watcher;
    CRefcountPtr<DAQDevicePool> m_device;
    int m_reconnectPeriodMs;
    HealthTimer m_recoveryTimer;
    bool m_restartPending = false;
    bool m_missing = false;
};

// The P&T device's watcher: a failed device marks bit 256 and starts reconnect attempts.
class PTZHealthMonitor
{
public:
    explicit PTZHealthMonitor(HealthMonitors& owner);
    ~PTZHealthMonitor();
    PTZHealthMonitor(const PTZHealthMonitor&) = delete;
    PTZHealthMonitor& operator=(const PTZHealthMonitor&) = delete;
    // A P&T device that the unattended start could not have counts as a problem until it comes.
    bool Check();
    void OnRecoveryTimer();
    bool IsRecovering() const { return m_recoveryTimer.IsRunning(); }
    bool IsMissing() const { return m_missing; }

private:
    HealthMonitors& m_owner;
    PTZDeviceStatusWatcher m_watcher;
    int m_reconnectPeriodMs;
    HealthTimer m_recoveryTimer;
    bool m_missing = false;
};

// The system-health digital output (none when the name is empty) and the device's health signal.
class HealthOutput
{
public:
    // Throws CCustomException when the named output does not exist.
    HealthOutput(DAQDevicePool* device, const CString& outputName);
    // Writes 0, then resets every output of the device.
    ~HealthOutput();
    HealthOutput(const HealthOutput&) = delete;
    HealthOutput& operator=(const HealthOutput&) = delete;
    void Write(bool ok, bool withDeviceSignal);

private:
    CRefcountPtr<DAQDevicePool> m_device;
    CRefcountPtr<DAQOutputPort> m_output;
};

class HealthMonitors
{
public:
    explicit HealthMonitors(ProcessControlMode& owner);
    ~HealthMonitors();
    HealthMonitors(const HealthMonitors&) = delete;
    HealthMonitors& operator=(const HealthMonitors&) = delete;

    // Starts the watchers with the system-health output (empty: none) and the watchdog timeout in
    // seconds (0: no watchdog). Throws CCustomException "Auto-recovering is already running." while
    // any watcher exists, and the device's error when the DAQ device or the output cannot be had
    // (nothing is left running then). unattended: a DAQ device that cannot be had is no failure:
    // the watchers start without it, count it as a DAQ problem, and take it, the system-health
    // output and the watchdog into use when it comes (LateDevices).
    void Start(const CString& outputName, double watchdogTimeoutSeconds, bool unattended = false);
    // Stops and destroys every watcher; the DAQ lease stays until ReleaseDevice.
    void Stop();
    // Makes the DAQ device safe and gives the lease back (the last step of stopping automation).
    void ReleaseDevice();
    // Combines the watchers into the health output and the mode's failure flag.
    void Tick();
    bool IsRunning() const;

    ProcessControlMode& GetOwner() const { return m_owner; }
    DAQDevicePool* GetDAQDevice() const { return m_daq; }
    ImageAcquisitionAutoRecover* GetImageAcquisitionMonitor() const { return m_imageAcquisition.get(); }
    DAQHealthMonitor* GetDAQMonitor() const { return m_daqMonitor.get(); }
    DAQWatchdogKeeper* GetWatchdogKeeper() const { return m_watchdog.get(); }
    PTZHealthMonitor* GetPTZMonitor() const { return m_ptzMonitor.get(); }
    HealthOutput* GetHealthOutput() const { return m_output.get(); }
    bool IsTicking() const { return m_tickTimer.IsRunning(); }
    int GetCheckPeriod() const { return m_checkPeriodMs; }

    // The watchdog keeper re-arms after the DAQ device came back.
    void OnDAQRestored();

    // The program's restart when the DAQ device was found reset with automation auto-start on;
    // tests replace it (null puts the default back).
    using Restarter = void (*)();
    static void SetRestarter(Restarter restarter);
    static void RestartProgram();

private:
    // The DAQ watch over the leased device: outputs made safe, the health output, the watchdog.
    void StartDAQWatch(const CString& outputName, double watchdogTimeoutSeconds);
    // The device that came after an unattended start; true when taken (or no longer watched).
    bool TakeLateDAQDevice(const CString& outputName, double watchdogTimeoutSeconds);

    ProcessControlMode& m_owner;
    int m_checkPeriodMs;
    CRefcountPtr<DAQDevicePool> m_daq;
    std::unique_ptr<ImageAcquisitionAutoRecover> m_imageAcquisition;
    std::unique_ptr<DAQHealthMonitor> m_daqMonitor;
    std::unique_ptr<DAQWatchdogKeeper> m_watchdog;
    std::unique_ptr<PTZHealthMonitor> m_ptzMonitor;
    std::unique_ptr<HealthOutput> m_output;
    HealthTimer m_tickTimer;
};

// Makes the device safe: watchdog disarmed, every digital output 0 and every analog output its
// default; a step that fails is skipped. Throws the first failure only when rethrow is set.
void ResetDAQDeviceOutputs(DAQDevicePool* device, bool disarmWatchdog, bool rethrow);
} // namespace quarnet
