/*
 * Watches the camera connection, the DAQ device and the P&T device, and retries the last two when
 * they fail. Start builds the parts and a periodic tick then serves the watchdog, checks each
 * monitor, writes the combined result to the health output and reports it to the
 * ProcessControlMode. Failures are kept as bits in the SystemLog's state mask, which camera events
 * set and clear and which the recovery timers consult to know whether to go on. Timers arrive
 * through the thread's message loop. Stop must precede ReleaseDevice, because the parts use the
 * device until they are destroyed.
 */
#include "korvalis/automation/HealthMonitors.h"

#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ModuleReloader.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocFileCommands.h"
#include "win/Time.h"

#include <map>
#include <vector>

namespace quarnet
{
namespace
{
constexpr const char* kHealthSection = "Health";
constexpr int kDefaultCheckPeriodMs = 1000;
constexpr int kDefaultReconnectPeriodMs = 5000;
constexpr int kDefaultWatchdogStartDelayMs = 3000;
// The DAQ device's status indicators.
constexpr int kSignalWatchersRunning = 1;
constexpr int kSignalSystemHealth = 4;

// While this is null, RestartProgram uses DefaultRestart.
HealthMonitors::Restarter g_restarter = nullptr;

FILETIME HealthUtcNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return now;
}

double HealthOleNow()
{
    double date = 0;
    FileTimeToOleDate(&date, HealthUtcNow());
    return date;
}

int HealthSettingMs(const char* key, int fallback)
{
    const int value = AppConfig::GetInt(kHealthSection, key, fallback);
    // Zero and negative settings count as unset: a CheckPeriodMs of 0 gives the default 1000, so a
    // bad entry cannot make a timer run without pause.
    return value > 0 ? value : fallback;
}

void HealthInfo(const char* key, const char* text)
{
    SystemLog::Instance().AddInfo(key ? TranslateText(key, text) : CString(text), HealthUtcNow());
}

void HealthError(const char* key, const char* text)
{
    SystemLog::Instance().AddError(TranslateText(key, text), HealthUtcNow());
}

// The message, a blank and the exception's text, as an error; the exception is deleted.
void HealthErrorWith(const char* key, const char* text, CException* e)
{
    // The text has to be read before Delete ends the exception. With a null key the exception's
    // text is logged alone and the text argument is ignored.
    const CString line = key ? TranslateText(key, text) + " " + GetErrorString(e) : GetErrorString(e);
    e->Delete();
    SystemLog::Instance().AddError(line, HealthUtcNow());
}

// The timers of the watchers by identifier, so that the thread timers find their owners.
std::map<UINT_PTR, HealthTimer*>& HealthTimerMap()
{
    // The map has no lock, so the health timers have to be started, stopped and fired on one
    // thread.
    static std::map<UINT_PTR, HealthTimer*> map;
    return map;
}

void OnHealthTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    // KillTimer does not remove a WM_TIMER message already in the queue, so a call can still come
    // for a stopped timer. Its identifier is no longer in the map then and the call is ignored.
    const auto found = HealthTimerMap().find(id);
    if (found != HealthTimerMap().end())
        found->second->Fire();
}

// The restart runs unattended: nothing it does may wait for an answer.
void DefaultRestart()
{
    ProjectManager& projects = ProjectManager::Instance();
    const CString project = projects.GetProjectName();
    CString recovery, error;
    // There are three outcomes: a saved copy is logged with its path, a failure with a reason is
    // logged as an error, and false with an empty error adds no entry.
    if (projects.SaveRecoveryCopy(recovery, error))
        SystemLog::Instance().AddInfo("The unsaved changes of project '" + project + "' were kept in '" + recovery +
                                          "'; the project file is unchanged.",
                                      HealthUtcNow());
    else if (!error.IsEmpty())
        SystemLog::Instance().AddError("The unsaved changes of project '" + project + "' could not be kept: " + error,
                                       HealthUtcNow());
    // Kept or not, the changes would make the close ask.
    projects.DiscardChanges();
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        ThermoDocFileCommands(document).CloseWithoutSaving();
    HealthInfo(nullptr, "The program restarts.");
    CModuleReloader::ForRestart().Restart();
}
} // namespace

// ---- timer

void HealthTimer::Start(int periodMs)
{
    // Starting a running timer replaces it; otherwise the old one would go on firing and its map
    // entry would outlive the new identifier.
    Stop();
    // Without a window SetTimer ignores the identifier passed in and returns a new one, which is
    // why the owner is looked up through the map. A period below 1 is raised to 1.
    m_id = ::SetTimer(nullptr, 0, static_cast<UINT>(periodMs > 0 ? periodMs : 1), &OnHealthTimer);
    if (m_id)
        HealthTimerMap()[m_id] = this;
}

void HealthTimer::Stop()
{
    if (!m_id)
        return;
    ::KillTimer(nullptr, m_id);
    // Erased together with the timer, so the map never leads a late message to an owner that has
    // been destroyed.
    HealthTimerMap().erase(m_id);
    m_id = 0;
}

// ---- device reset

void ResetDAQDeviceOutputs(DAQDevicePool* device, bool disarmWatchdog, bool rethrow)
{
    if (!device)
        return;
    // With rethrow set, the first exception is held back and later ones are deleted; without it,
    // each one caught is deleted. Either way the work goes on to the next port.
    CException* first = nullptr;
    auto keep = [&](CException* e)
    {
        if (rethrow && !first)
            first = e;
        else
            e->Delete();
    };
    if (disarmWatchdog && device->HasWatchdog())
    {
        try
        {
            device->GetWatchdog()->Disarm();
        }
        catch (CException* e)
        {
            keep(e);
        }
    }
    const double now = HealthOleNow();
    for (int kind : {e_DAQPortDigital, e_DAQPortAnalog})
    {
        std::vector<CString> names;
        device->GetOutputPorts(kind, names);
        for (const CString& name : names)
        {
            // Each port has its own try block, so one that fails to open or write does not keep
            // the others from their default values.
            try
            {
                CRefcountPtr<DAQOutputPort> port = device->OpenOutput(name);
                port->Write(port->GetDefaultValue(), now);
            }
            catch (CException* e)
            {
                keep(e);
            }
        }
    }
    // Thrown only after every listed port was tried. The exception now belongs to the caller, who
    // has to delete it.
    if (first)
        throw first;
}

// ---- camera

ImageAcquisitionAutoRecover::ImageAcquisitionAutoRecover(HealthMonitors& owner)
    : m_owner(owner), m_binding(std::make_unique<ThermoDocRealtimeSupply>(this))
{
    // A bit left from an earlier run would make the first tick report a failure, so it is cleared
    // before the binding is enabled and events can set it again.
    SystemLog::Instance().ClearStateBits(kHealthBitImageAcquisition);
    HealthInfo("QV001852", "Image acquisition health monitor started.");
    m_binding->Enable(ThermoDoc::GetLastCreated());
}

ImageAcquisitionAutoRecover::~ImageAcquisitionAutoRecover()
{
    m_binding->Disable();
    HealthInfo("QV001853", "Image acquisition health monitor stopped.");
}

bool ImageAcquisitionAutoRecover::IsBound() const
{
    return m_binding->IsAttached();
}

void ImageAcquisitionAutoRecover::OnConnectionLost(RealtimeSupply*)
{
    SystemLog::Instance().SetStateBits(kHealthBitImageAcquisition);
    // An extra tick outside the timer's rhythm, so the output and the failure flag follow the lost
    // connection at once instead of at the next period.
    m_owner.Tick();
}

void ImageAcquisitionAutoRecover::OnReconnecting(RealtimeSupply*, const std::vector<ThermoImageSourceId>&, int& vote)
{
    vote = 1;
    // No immediate tick here; the next one reads the bit.
    SystemLog::Instance().SetStateBits(kHealthBitImageAcquisition);
}

void ImageAcquisitionAutoRecover::OnConnectionRestored(RealtimeSupply*)
{
    SystemLog::Instance().ClearStateBits(kHealthBitImageAcquisition);
    m_owner.Tick();
}

// ---- watchdog

DAQWatchdogKeeper::DAQWatchdogKeeper(DAQDevicePool* device, double timeoutSeconds)
    : m_device(device), m_timeout(timeoutSeconds),
      m_startDelayMs(HealthSettingMs("DAQWatchdogStartDelayMs", kDefaultWatchdogStartDelayMs))
{
    // A watchdog still armed from before would get no KeepAlive until Tick has armed it anew, so
    // it is disarmed first. A failure is dropped without a log entry.
    if (m_device && m_device->HasWatchdog())
    {
        try
        {
            m_device->GetWatchdog()->Disarm();
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
    // The delay before arming counts from this point.
    m_startTimer.Reset();
}

DAQWatchdogKeeper::~DAQWatchdogKeeper()
{
    if (!m_device || (!(m_timeout > 0) && !m_device->HasWatchdog()))
        return;
    try
    {
        m_device->GetWatchdog()->Disarm();
        if (m_timeout > 0 && m_armed)
            HealthInfo("QV001863", "DAQ watchdog is deactivated.");
    }
    catch (CException* e)
    {
        HealthErrorWith("QV001861", "DAQ watchdog deactivation failed.", e);
    }
}

void DAQWatchdogKeeper::Tick()
{
    if (!m_device)
        return;
    // m_armed says that the first step was taken, not that the watchdog is on: it is also set
    // after a failed Arm and after the switch-off done when there is no timeout.
    if (m_armed)
    {
        // An armed watchdog resets the outputs unless the program shows it is alive in time.
        if (m_timeout > 0)
        {
            try
            {
                m_device->GetWatchdog()->KeepAlive();
            }
            catch (CException* e)
            {
                const CString text = TranslateText("QV001862", "DAQ watchdog error.") + " " + GetErrorString(e);
                e->Delete();
                SystemLog::Instance().AddRepeated(kHealthBitDAQ, text, HealthUtcNow());
            }
        }
        return;
    }
    if (m_timeout > 0)
    {
        // With the default delay of 3000 and a tick each 1000 ms, the ticks near 1000 and 2000
        // return here and the first one at 3000 or later arms the watchdog.
        if (m_startTimer.GetElapsed() < m_startDelayMs)
            return;
        // Set before the attempt, so a failing Arm is tried and logged once and not again on every
        // tick.
        m_armed = 1;
        try
        {
            m_device->GetWatchdog()->Arm(m_timeout);
            HealthInfo("QV001859", "DAQ watchdog is activated.");
        }
        catch (CException* e)
        {
            HealthErrorWith("QV001860", "DAQ watchdog activation failed.", e);
        }
        return;
    }
    // Without a timeout the flag makes the switch-off below a single action of the first tick.
    m_armed = 1;
    // A device without a watchdog has nothing to switch off.
    if (!m_device->HasWatchdog())
        return;
    try
    {
        m_device->GetWatchdog()->Disarm();
    }
    catch (CException* e)
    {
        HealthErrorWith("QV001861", "DAQ watchdog deactivation failed.", e);
    }
}

void DAQWatchdogKeeper::Rearm()
{
    if (!m_armed || !m_device || !(m_timeout > 0))
        return;
    try
    {
        // After a reconnect the watchdog may no longer be armed. Clearing the flag and restarting
        // the delay lets Tick arm it again in the usual way; one that is still armed is left alone
        // and goes on being served.
        if (m_device->GetWatchdog()->GetState() != e_DAQWatchdogArmed)
        {
            m_startTimer.Reset();
            m_armed = 0;
        }
    }
    catch (CException* e)
    {
        HealthErrorWith("QV001862", "DAQ watchdog error.", e);
    }
}

// ---- DAQ

DAQHealthMonitor::DAQHealthMonitor(HealthMonitors& owner, DAQDevicePool* device)
    : m_owner(owner), m_device(device),
      m_reconnectPeriodMs(HealthSettingMs("DAQReconnectPeriodMs", kDefaultReconnectPeriodMs)),
      m_recoveryTimer([](void* self) { static_cast<DAQHealthMonitor*>(self)->OnRecoveryTimer(); }, this)
{
    SystemLog::Instance().ClearStateBits(kHealthBitDAQ);
    HealthInfo("QV001854", "DAQ health monitor started.");
}

DAQHealthMonitor::~DAQHealthMonitor()
{
    // The timer's callback holds a bare pointer to this monitor, so it must be stopped before the
    // object goes.
    m_recoveryTimer.Stop();
    HealthInfo("QV001855", "DAQ health monitor stopped.");
}

void DAQHealthMonitor::MarkMissing()
{
    // Repeated calls add no second log entry. From here on Check reports a failure until SetDevice
    // is called.
    if (m_missing)
        return;
    m_missing = true;
    SystemLog::Instance().SetStateBits(kHealthBitDAQ);
    HealthError("QV001856", "There are problems with the DAQ device.");
}

void DAQHealthMonitor::SetDevice(DAQDevicePool* device)
{
    m_device = device;
    // The bit is cleared only when this monitor was marked missing, so changing the device does
    // not wipe out a failure found in another way.
    if (!m_missing)
        return;
    m_missing = false;
    SystemLog::Instance().ClearStateBits(kHealthBitDAQ);
    HealthInfo("QV001858", "DAQ device has been restored.");
}

bool DAQHealthMonitor::Check()
{
    // A restart is on its way: the system is not healthy until then.
    if (m_restartPending)
        return false;
    // Not there since the start: the retry brings it.
    if (m_missing)
        return false;
    int state = -1;
    bool answered = false;
    try
    {
        // No device, a false answer or an exception all leave answered false, so none of them can
        // be taken for state 0 and start the program restart below.
        answered = m_device && m_device->QueryState(state);
    }
    catch (CException* e)
    {
        const CString text = GetErrorString(e);
        e->Delete();
        SystemLog::Instance().AddRepeated(kHealthBitDAQ, text, HealthUtcNow());
    }
    if (answered && state == 0 && RealtimeAutoStart::Instance().GetStartProcessControlMode())
    {
        // The device lost what the program set up. Stopping automation here would destroy the
        // watchers while this tick still runs, so the stop and the restart run after it.
        m_restartPending = true;
        CRunLaterQueue::Post(
            []
            {
                // The queued call runs later, when automation may have been stopped or its
                // instance be gone; the program is not restarted then.
                if (!ProcessControlMode::HasInstance() || !ProcessControlMode::Instance().IsRunning())
                    return;
                ProcessControlMode::Instance().Stop();
                HealthMonitors::RestartProgram();
            });
        return false;
    }
    // While the recovery timer runs the failure is already logged and being handled, so the tick
    // just reports it.
    if (m_recoveryTimer.IsRunning())
        return false;
    bool ready = false;
    int status = 0;
    m_watcher.Update(ready, status);
    // Only a ready watcher with a status at or above e_DAQStatusNotReadyYet counts as a failure; a
    // watcher with no result yet counts as healthy.
    if (!ready || status < e_DAQStatusNotReadyYet)
        return true;
    // The bit must be set before the timer runs, because OnRecoveryTimer gives up as soon as it
    // finds the bit clear.
    SystemLog::Instance().SetStateBits(kHealthBitDAQ);
    HealthError("QV001856", "There are problems with the DAQ device.");
    m_recoveryTimer.Start(m_reconnectPeriodMs);
    return false;
}

void DAQHealthMonitor::OnRecoveryTimer()
{
    SystemLog& log = SystemLog::Instance();
    // The bit can be cleared elsewhere, for example by SetDevice; there is nothing left to recover
    // then.
    if (!(log.GetStateMask() & kHealthBitDAQ))
    {
        m_recoveryTimer.Stop();
        return;
    }
    bool ready = false;
    int status = 0;
    m_watcher.Update(ready, status);
    // Reconnect is called only in the recovering status. In other failure states this pass just
    // looks again, and the timer comes back after the reconnect period.
    if (status == e_DAQStatusRecovering && m_device)
    {
        HealthInfo("QV001857", "Recovering DAQ device...");
        try
        {
            m_device->Reconnect();
        }
        catch (CException* e)
        {
            const CString text = GetErrorString(e);
            e->Delete();
            log.AddError(text, HealthUtcNow());
        }
    }
    // Read a second time so that a successful reconnect is noticed in this pass and not one period
    // later. A failed one leaves the timer running for the next attempt.
    m_watcher.Update(ready, status);
    if (ready && status < e_DAQStatusNotReadyYet)
    {
        m_recoveryTimer.Stop();
        log.ClearStateBits(kHealthBitDAQ);
        HealthInfo("QV001858", "DAQ device has been restored.");
        // Lets the owner arm the watchdog again if the reconnect left it unarmed.
        m_owner.OnDAQRestored();
    }
}

// ---- P&T

PTZHealthMonitor::PTZHealthMonitor(HealthMonitors& owner)
    : m_owner(owner), m_reconnectPeriodMs(HealthSettingMs("PTZReconnectPeriodMs", kDefaultReconnectPeriodMs)),
      m_recoveryTimer([](void* self) { static_cast<PTZHealthMonitor*>(self)->OnRecoveryTimer(); }, this)
{
    SystemLog::Instance().ClearStateBits(kHealthBitPTZ);
    HealthInfo("QV001854A", "P&T health monitor started.");
}

PTZHealthMonitor::~PTZHealthMonitor()
{
    m_recoveryTimer.Stop();
    HealthInfo("QV001855A", "P&T health monitor stopped.");
}

// The P&T device's status is 0 while it works; any other status is a failure.
bool PTZHealthMonitor::Check()
{
    PTZDeviceStatusWatcher::AcknowledgePatrolError();
    SystemLog& log = SystemLog::Instance();
    if (m_owner.GetOwner().GetLateDevices().IsPTZAwaited())
    {
        // The failure is logged once when the waiting begins; later ticks only report it until the
        // device is no longer awaited.
        if (!m_missing)
        {
            m_missing = true;
            log.SetStateBits(kHealthBitPTZ);
            HealthError("QV001856A", "There are problems with the P&T device.");
        }
        return false;
    }
    if (m_missing)
    {
        // The device came and every part waiting for it took it.
        m_missing = false;
        log.ClearStateBits(kHealthBitPTZ);
        HealthInfo("QV001858A", "P&T device has been restored.");
    }
    // As with the DAQ monitor, a running recovery has already logged the failure and only has to
    // be reported.
    if (m_recoveryTimer.IsRunning())
        return false;
    bool ready = false;
    int status = 0;
    m_watcher.Update(ready, status);
    if (!ready || status == 0)
        return true;
    SystemLog::Instance().SetStateBits(kHealthBitPTZ);
    HealthError("QV001856A", "There are problems with the P&T device.");
    m_recoveryTimer.Start(m_reconnectPeriodMs);
    return false;
}

void PTZHealthMonitor::OnRecoveryTimer()
{
    SystemLog& log = SystemLog::Instance();
    if (!(log.GetStateMask() & kHealthBitPTZ))
    {
        m_recoveryTimer.Stop();
        return;
    }
    bool ready = false;
    int status = 0;
    m_watcher.Update(ready, status);
    ProcessControlMode& mode = m_owner.GetOwner();
    if (ready && status != 0)
    {
        CRefcountPtr<ThreadSafePTZDevice> device;
        // If the device cannot be acquired, this pass makes no attempt to reconnect.
        if (mode.AcquirePTZDevice(device))
        {
            HealthInfo("QV001857A", "Recovering P&T device...");
            try
            {
                device->Reconnect();
            }
            catch (CException* e)
            {
                const CString text = GetErrorString(e);
                e->Delete();
                log.AddError(text, HealthUtcNow());
            }
            // Reached after a failed Reconnect too, because its CException is handled above; each
            // acquire is thus paired with a release.
            mode.ReleasePTZDevice(device);
        }
    }
    m_watcher.Update(ready, status);
    if (ready && status != 0)
        return;
    m_recoveryTimer.Stop();
    if (status == 0)
    {
        log.ClearStateBits(kHealthBitPTZ);
        HealthInfo("QV001858A", "P&T device has been restored.");
    }
}

// ---- output

HealthOutput::HealthOutput(DAQDevicePool* device, const CString& outputName) : m_device(device)
{
    // An exception from OpenOutput is not caught here: it leaves the constructor and the caller
    // decides what to do without the output.
    if (m_device && !outputName.IsEmpty())
        m_output = m_device->OpenOutput(outputName);
    // The output starts as healthy, before any monitor has been checked; the first tick puts the
    // real result in its place.
    Write(true, true);
}

HealthOutput::~HealthOutput()
{
    Write(false, false);
    try
    {
        // The watchdog is left out, as its keeper disarms it when Stop destroys it next.
        // Rethrowing is asked for so that a port that could not be reset gets into the log.
        ResetDAQDeviceOutputs(m_device, false, true);
    }
    catch (CException* e)
    {
        HealthErrorWith("QV001864", "Resetting all DAQ outputs to 0 failed.", e);
    }
}

void HealthOutput::Write(bool ok, bool withDeviceSignal)
{
    // Device errors end here as log entries, because a tick has to finish its other work and the
    // destructor must not throw.
    try
    {
        if (withDeviceSignal && m_device)
            m_device->SetStatusSignal(kSignalSystemHealth, ok);
        if (m_output)
            m_output->Write(ok ? 1 : 0, HealthOleNow());
    }
    catch (CException* e)
    {
        const CString text = GetErrorString(e);
        e->Delete();
        SystemLog::Instance().AddRepeated(kHealthBitDAQ, text, HealthUtcNow());
    }
}

// ---- owner

HealthMonitors::HealthMonitors(ProcessControlMode& owner)
    : m_owner(owner), m_checkPeriodMs(HealthSettingMs("CheckPeriodMs", kDefaultCheckPeriodMs)),
      m_tickTimer([](void* self) { static_cast<HealthMonitors*>(self)->Tick(); }, this)
{
}

HealthMonitors::~HealthMonitors()
{
    // The parts hold bare pointers to the device and write to it while being destroyed, so they go
    // before the device is released.
    Stop();
    ReleaseDevice();
}

bool HealthMonitors::IsRunning() const
{
    // Any one part is enough, so Stop also cleans up after a Start that failed halfway.
    return m_imageAcquisition || m_daqMonitor || m_watchdog || m_ptzMonitor || m_output;
}

void HealthMonitors::StartDAQWatch(const CString& outputName, double watchdogTimeoutSeconds)
{
    // The outputs go to their defaults before HealthOutput writes its 1; in the reverse order the
    // reset would overwrite it.
    ResetDAQDeviceOutputs(m_daq, true, false);
    m_output = std::make_unique<HealthOutput>(m_daq, outputName);
    // Also without a timeout: the first tick makes sure the watchdog is off.
    m_watchdog = std::make_unique<DAQWatchdogKeeper>(m_daq, watchdogTimeoutSeconds > 0 ? watchdogTimeoutSeconds : 0);
    try
    {
        m_daq->SetStatusSignal(kSignalWatchersRunning, true);
    }
    catch (CException* e)
    {
        HealthErrorWith(nullptr, "", e);
    }
}

bool HealthMonitors::TakeLateDAQDevice(const CString& outputName, double watchdogTimeoutSeconds)
{
    // True means nothing is left to take: either the monitors were stopped while the device was
    // awaited or a device is already held.
    if (!m_daqMonitor || m_daq)
        return true;
    if (!m_owner.AcquireExistingDAQDevice(m_daq))
        return false;
    m_daqMonitor->SetDevice(m_daq);
    try
    {
        StartDAQWatch(outputName, watchdogTimeoutSeconds);
    }
    catch (CException* e)
    {
        // An output the device does not have: the device is watched all the same.
        HealthErrorWith(nullptr, "", e);
        // An empty name opens no port, so health is shown through the device's own status signal
        // alone.
        m_output = std::make_unique<HealthOutput>(m_daq, CString());
        // StartDAQWatch makes the keeper after the output, so it is still missing when opening the
        // output was what failed.
        if (!m_watchdog)
            m_watchdog =
                std::make_unique<DAQWatchdogKeeper>(m_daq, watchdogTimeoutSeconds > 0 ? watchdogTimeoutSeconds : 0);
    }
    // Shows the new state at once and begins the keeper's work without waiting for the timer.
    Tick();
    return true;
}

void HealthMonitors::Start(const CString& outputName, double watchdogTimeoutSeconds, bool unattended)
{
    if (IsRunning())
        throw new CCustomException("Auto-recovering is already running.");
    try
    {
        m_imageAcquisition = std::make_unique<ImageAcquisitionAutoRecover>(*this);
        LateDevices& late = m_owner.GetLateDevices();
        if (m_owner.NeedsDAQDevice(true, true) || !outputName.IsEmpty() || late.IsDAQAwaited())
        {
            // An attended start lets a missing device fail the whole start through the catch
            // below. An unattended one goes on with a monitor marked missing and leaves a callback
            // that takes the device later.
            if (!unattended)
                m_owner.InitDAQDevice(m_daq);
            else if (!m_owner.TryCreateDAQDevice(m_daq, false))
            {
                // What the start could not have was logged by the part that wanted it.
                m_daqMonitor = std::make_unique<DAQHealthMonitor>(*this, nullptr);
                m_daqMonitor->MarkMissing();
                // The name and the timeout are captured by value, since the callback can run long
                // after Start has returned.
                late.AwaitDAQ("Health monitors", [this, outputName, watchdogTimeoutSeconds]
                              { return TakeLateDAQDevice(outputName, watchdogTimeoutSeconds); });
            }
            if (m_daq)
            {
                m_daqMonitor = std::make_unique<DAQHealthMonitor>(*this, m_daq);
                StartDAQWatch(outputName, watchdogTimeoutSeconds);
            }
        }
        if (m_owner.NeedsHealthMonitor())
            m_ptzMonitor = std::make_unique<PTZHealthMonitor>(*this);
    }
    catch (CException*)
    {
        // Nothing may stay running: a later start would find the watchers already there.
        Stop();
        ReleaseDevice();
        // Passes the same exception on without deleting it, so it stays the caller's to handle.
        throw;
    }
    m_owner.SetHealthFailure(false);
    // Started last, when all parts are in place, so the periodic tick never meets a half-built
    // set.
    m_tickTimer.Start(m_checkPeriodMs);
}

void HealthMonitors::Stop()
{
    if (!IsRunning())
        return;
    // The ticks end first, so none comes while the parts are being taken down.
    m_tickTimer.Stop();
    if (m_daq)
    {
        try
        {
            m_daq->SetStatusSignal(kSignalWatchersRunning, false);
        }
        catch (CException* e)
        {
            HealthErrorWith(nullptr, "", e);
        }
    }
    m_imageAcquisition.reset();
    m_daqMonitor.reset();
    // Its destructor still writes to the device and resets the ports, so m_daq must be held until
    // after this.
    m_output.reset();
    m_watchdog.reset();
    m_ptzMonitor.reset();
}

void HealthMonitors::ReleaseDevice()
{
    if (!m_daq)
        return;
    // Errors in disarming or writing a port are dropped, so they do not keep the device from being
    // given back.
    ResetDAQDeviceOutputs(m_daq, true, false);
    m_owner.ReleaseDAQDevice(m_daq);
    m_owner.SetHealthFailure(false);
}

void HealthMonitors::Tick()
{
    if (m_watchdog)
        m_watchdog->Tick();
    // The camera has no Check of its own; its state is the bit that the connection events set and
    // clear.
    bool ok = !m_imageAcquisition || !(SystemLog::Instance().GetStateMask() & kHealthBitImageAcquisition);
    // Check stands to the left of && so that it runs even when ok is already false; the other way
    // round, a camera failure would stop the device from being checked and recovered.
    if (m_daqMonitor)
        ok = m_daqMonitor->Check() && ok;
    if (m_ptzMonitor)
        ok = m_ptzMonitor->Check() && ok;
    if (m_output)
        m_output->Write(ok, true);
    m_owner.SetHealthFailure(!ok);
}

void HealthMonitors::OnDAQRestored()
{
    if (m_watchdog)
        m_watchdog->Rearm();
}

void HealthMonitors::SetRestarter(Restarter restarter)
{
    // Passing null brings DefaultRestart back.
    g_restarter = restarter;
}

void HealthMonitors::RestartProgram()
{
    TraceCall("HealthMonitors::RestartProgram");
    (g_restarter ? g_restarter : DefaultRestart)();
}
} // namespace quarnet
