/*
 * Keeps the single automation mode object, which lends out one DAQ device, one P&T device and one
 * Python interpreter. Each is created on first demand and counted: a successful acquire adds one,
 * the matching release takes one off, and at zero the mode drops its reference. A start takes a
 * ticket through BeginStart, and OnStarted receives the session. Stop shuts down the parts in a
 * fixed order, then clears the session and tells the observers. Changes of the health and alarm
 * flags reach the observers through the run-later queue.
 */
#include "korvalis/automation/ProcessControlMode.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/OutputWindow.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/Python.h"
#include "feedcore/PythonConditionBindings.h"
#include "feedcore/PythonProbeBindings.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RawImageStreamer.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RtspImageStreamer.h"
#include "korvalis/acquisition/UnattendedImageRecorder.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/CameraShutterController.h"
#include "korvalis/automation/FrameTagController.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/PythonAutomationController.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeMeasurementCache.h"
#include "korvalis/probes/UnattendedTrendRecorder.h"
#include "korvalis/shell/KorvalisApp.h"

#include <memory>

namespace quarnet
{
namespace
{
// Created by the first Instance() call and deleted by DestroyInstance(). Null means there is no
// mode, which posted tasks and IsAutomationModeActive check before touching it.
ProcessControlMode* g_instance = nullptr;

// How often a readiness wait asks the device again.
constexpr DWORD kReadinessPollMs = 100;
constexpr int kDefaultReconnectPeriodMs = 5000;

FILETIME UtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

CString DAQInitFailedText()
{
    return TranslateText("QV001865", "DAQ initialization failed.");
}

CString PTZInitFailedText()
{
    return TranslateText("QV002417", "P&T device initialization failed.");
}

// The exception is thrown by pointer, as MFC does, so whoever catches it has to call Delete() on
// it.
[[noreturn]] void Throw(const CString& text)
{
    throw new CCustomException(text);
}

void AnnounceApplicationMode()
{
    // Does nothing when there is no application object or it is of another class.
    if (auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp()))
        app->GetApplicationMode().NotifyModeChanged();
}

// The master section of the project, or null when there is none to read.
CRefcountPtr<SettingsProfile> MasterSection(const char* name)
{
    return ProjectManager::Instance().GetMasterSection(name);
}
} // namespace

// Creates the mode on demand, so a call after DestroyInstance() would build a new one. Code that
// only wants to know whether a mode exists uses HasInstance().
ProcessControlMode& ProcessControlMode::Instance()
{
    if (!g_instance)
        g_instance = new ProcessControlMode;
    return *g_instance;
}

void ProcessControlMode::DestroyInstance()
{
    TraceCall("ProcessControlMode::DestroyInstance");
    if (!g_instance)
        return;
    // Stop runs while g_instance is still set, because the parts and observers it calls may ask
    // for the mode.
    g_instance->Stop();
    delete g_instance;
    g_instance = nullptr;
}

bool ProcessControlMode::HasInstance()
{
    return g_instance != nullptr;
}

// RawImageStreamer receives *m_monitor, so the monitor has to be built first; members are
// initialised in the order the class declares them, not in the order written here. Several parts
// receive the mode itself while it is still under construction, so their constructors must not
// call into it.
ProcessControlMode::ProcessControlMode()
    : m_measurementCache(std::make_unique<ThermoProbeMeasurementCache>()),
      m_recomposer(std::make_unique<RecomposerMonitor>()), m_projectLoading(std::make_unique<ProjectLoadingMonitor>()),
      m_monitor(std::make_unique<ActionFunctionMonitor>()),
      m_imageRecorder(std::make_unique<UnattendedImageRecorder>()),
      m_trendRecorder(std::make_unique<UnattendedTrendRecorder>()),
      m_rawStreamer(std::make_unique<RawImageStreamer>(*m_monitor)),
      m_rtspStreamer(std::make_unique<RtspImageStreamer>()),
      m_alarmController(std::make_unique<AlarmActuatorController>()),
      m_analogController(std::make_unique<AnalogActuatorController>()),
      m_routineController(std::make_unique<ActionRoutineController>()),
      m_shutterController(std::make_unique<CameraShutterController>()),
      m_ptzController(std::make_unique<PTZAutomationController>()),
      m_pythonController(std::make_unique<PythonAutomationController>(*this)), m_frameTag(new FrameTagController(this)),
      m_autoRecover(std::make_unique<HealthMonitors>(*this)), m_lateDevices(std::make_unique<LateDevices>(*this))
{
}

ProcessControlMode::~ProcessControlMode()
{
    // The controller asks the mode whether it runs on every frame: it goes first.
    delete m_frameTag;
    m_frameTag = nullptr;
}

// Looks at the document created last. A missing document or a missing realtime supply counts as
// not acquiring.
bool ProcessControlMode::IsRunningWithAcquisition() const
{
    if (!IsRunning())
        return false;
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    return supply && supply->IsAcquiring();
}

// Outputs are needed by the alarm and analog controllers, inputs by the condition monitor, the
// project loading and the recomposer. Each direction is looked at only if its flag is set, so
// passing false twice gives false.
bool ProcessControlMode::NeedsDAQDevice(bool inputs, bool outputs) const
{
    if (outputs && (m_alarmController->HoldsDAQDevice() || m_analogController->HoldsDAQDevice()))
        return true;
    return inputs && (m_monitor->HoldsDAQDevice() || m_projectLoading->HoldsDAQDevice() || m_recomposer->daq);
}

// The answer depends on the P&T device alone: a patrol in the session, any part that holds the
// device, or a late device still being awaited. The last case counts although nobody holds the
// device yet.
bool ProcessControlMode::NeedsHealthMonitor() const
{
    return (m_session && m_session->Patrol()) || m_monitor->HoldsPTZDevice() || m_projectLoading->HoldsPTZDevice() ||
           m_routineController->HoldsPTZDevice() || m_recomposer->ptz || m_lateDevices->IsPTZAwaited();
}

// DAQ device -----------------------------------------------------------------------------------

bool ProcessControlMode::TryCreateDAQDevice(CRefcountPtr<DAQDevicePool>& device, bool report)
{
    if (!m_daq)
    {
        CRefcountPtr<SettingsProfile> section = MasterSection("DAQ");
        std::vector<CString> errors;
        CRefcountPtr<DAQDevicePool> pool(new DAQDevicePool(section, errors));
        // A pool with errors is dropped and not stored in m_daq, so the next call builds a new
        // one. The retry loop in ConnectDAQDevice depends on this.
        if (!errors.empty())
        {
            if (report)
                SystemLog::Instance().AddErrors(errors, UtcNow());
            return false;
        }
        m_daq = pool;
    }
    // The count and the reference are handed out together. Each success must be matched by one
    // ReleaseDAQDevice call, or the device stays open.
    ++m_daqUseCount;
    device = m_daq;
    return true;
}

void ProcessControlMode::InitDAQDevice(CRefcountPtr<DAQDevicePool>& device)
{
    if (!TryCreateDAQDevice(device))
        Throw(DAQInitFailedText());
}

// Waits between two connection attempts. A negative configured period falls back to the default,
// so -1 gives 5000 ms, while 0 is accepted and means no pause. Messages are pumped meanwhile so
// that the wait box can react to Cancel.
void ProcessControlMode::WaitReconnectPeriod(WaitBox& box, const char* key)
{
    int period = AppConfig::GetInt("Health", key, kDefaultReconnectPeriodMs);
    if (period < 0)
        period = kDefaultReconnectPeriodMs;
    box.PumpWaitingMessages(static_cast<DWORD>(period));
}

// Repeats until a device is obtained. Without interaction there is one attempt and then an
// exception; with it, the wait box appears only after the first failure, so a quick success shows
// nothing. A caller that passes a device it already holds returns at once, and no further use is
// counted.
void ProcessControlMode::ConnectDAQDevice(bool interactive, CRefcountPtr<DAQDevicePool>& device)
{
    std::unique_ptr<WaitBox> box;
    while (!device)
    {
        // A cancel during the pause is noticed here, before another attempt is made.
        if (box && box->IsCancelled())
            Throw(DAQInitFailedText());
        if (TryCreateDAQDevice(device))
            break;
        if (!interactive)
            Throw(DAQInitFailedText());
        if (!box)
            box = std::make_unique<WaitBox>(TranslateText("QV002416", "Connecting to DAQ device..."));
        WaitReconnectPeriod(*box, "DAQReconnectPeriodMs");
    }
}

// Connects first and then waits for readiness in the directions asked for. Only the "not ready
// yet" status is waited for; any other status, a failure included, returns with the device, and
// the caller has to judge it.
void ProcessControlMode::AcquireDAQDevice(bool interactive, bool inputs, bool outputs,
                                          CRefcountPtr<DAQDevicePool>& device)
{
    ConnectDAQDevice(interactive, device);
    if (!device || device->GetStatus(inputs, outputs) != e_DAQStatusNotReadyYet)
        return;
    WaitBox box(TranslateText("QV002296", "Waiting for DAQ device readiness..."));
    while (device->GetStatus(inputs, outputs) == e_DAQStatusNotReadyYet)
    {
        box.PumpWaitingMessages(kReadinessPollMs);
        if (box.IsCancelled())
        {
            // The use counted by ConnectDAQDevice is given back before throwing, since the caller
            // ends up without a device and would not release it.
            ReleaseDAQDevice(device);
            Throw(TranslateText("QV002297", "DAQ device is not ready."));
        }
    }
}

// Joins a device that is already open and never opens one. On success the caller owes a release
// like any other user.
bool ProcessControlMode::AcquireExistingDAQDevice(CRefcountPtr<DAQDevicePool>& device)
{
    if (!m_daq)
    {
        device = nullptr;
        return false;
    }
    ++m_daqUseCount;
    device = m_daq;
    return true;
}

// The setup variant of TryCreateDAQDevice: errors go to a message box instead of the system log.
bool ProcessControlMode::GetDAQDeviceForSetup(CRefcountPtr<DAQDevicePool>& device)
{
    if (!m_daq)
    {
        CWaitCursor wait;
        std::vector<CString> errors;
        CRefcountPtr<DAQDevicePool> pool(new DAQDevicePool(MasterSection("DAQ"), errors));
        if (!errors.empty())
        {
            CString text = DAQInitFailedText() + "\n";
            // The line break goes before each error except the first, so two errors "A" and "B"
            // become "A", a break and "B", with no break left at the end.
            for (size_t i = 0; i < errors.size(); ++i)
                text += (i ? "\n" : "") + errors[i];
            text += "\n\n" + TranslateText("QV001866", "Please open DAQ configuration for details.");
            AfxMessageBox(text, MB_OK | MB_ICONWARNING);
            // The caller may open the failing configuration; the mode keeps nothing of it.
            device = pool;
            return false;
        }
        m_daq = pool;
    }
    ++m_daqUseCount;
    device = m_daq;
    return true;
}

// Gives back one use and clears the caller's pointer. With two users the count goes from 2 to 1
// and the device stays; the next release brings it to 0 and m_daq is dropped. A pool that is not
// the mode's own, such as the failed one from GetDAQDeviceForSetup, was never counted and is only
// let go.
void ProcessControlMode::ReleaseDAQDevice(CRefcountPtr<DAQDevicePool>& device)
{
    if (device && device == m_daq && m_daqUseCount > 0 && --m_daqUseCount == 0)
        m_daq = nullptr;
    device = nullptr;
}

bool ProcessControlMode::GetDAQDeviceStatus(int& status) const
{
    if (!m_daq)
        return false;
    // Each direction is asked for only if some part uses it at present. When the function returns
    // false, status is left untouched.
    status = m_daq->GetStatus(NeedsDAQDevice(true, false), NeedsDAQDevice(false, true));
    return true;
}

// P&T device -----------------------------------------------------------------------------------

bool ProcessControlMode::TryCreatePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device, bool report)
{
    if (!m_ptz)
    {
        // The factory reports failure by exception, unlike the DAQ pool with its error list. After
        // a failure m_ptz is still null, so AcquirePTZDevice below returns false and a later call
        // can try again.
        try
        {
            RealtimeFactoryPTZ factory(MasterSection("PTZ"));
            CRefcountPtr<PTZDevice> created = factory.CreateDevice();
            m_ptz = new ThreadSafePTZDevice(created);
        }
        catch (CException* e)
        {
            if (report)
                SystemLog::Instance().AddError(TranslateText("**(QV002389_P&T Control) - ") + GetErrorString(e),
                                               UtcNow());
            // The text has to be taken from the exception before this call frees it.
            e->Delete();
        }
    }
    return AcquirePTZDevice(device);
}

// Counts a use of an existing device. On failure the caller's pointer keeps its old value, whereas
// AcquireExistingDAQDevice sets it to null.
bool ProcessControlMode::AcquirePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device)
{
    if (!m_ptz)
        return false;
    ++m_ptzUseCount;
    device = m_ptz;
    return true;
}

// Makes one attempt and keeps the reason out of the system log; the caller learns of the failure
// through the exception.
void ProcessControlMode::InitPTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device)
{
    if (!TryCreatePTZDevice(device, false))
        Throw(PTZInitFailedText());
}

// Follows the same loop as ConnectDAQDevice. Each failed attempt is written to the system log.
void ProcessControlMode::ConnectPTZDevice(bool interactive, CRefcountPtr<ThreadSafePTZDevice>& device)
{
    std::unique_ptr<WaitBox> box;
    while (!device)
    {
        if (box && box->IsCancelled())
            Throw(PTZInitFailedText());
        if (TryCreatePTZDevice(device, true))
            break;
        if (!interactive)
            Throw(PTZInitFailedText());
        if (!box)
        {
            CString text = TranslateText("QV002418", "Connecting to P&T device...");
            // Windows takes a single "&" in a label as the mark of a shortcut key, so "P&T" would
            // appear as "PT" with the T underlined. Doubled to "P&&T", it is shown as "P&T".
            text.Replace("&", "&&");
            box = std::make_unique<WaitBox>(text);
        }
        WaitReconnectPeriod(*box, "PTZReconnectPeriodMs");
    }
}

bool ProcessControlMode::GetPTZDeviceForSetup(CRefcountPtr<ThreadSafePTZDevice>& device)
{
    if (!m_ptz)
    {
        CWaitCursor wait;
        try
        {
            RealtimeFactoryPTZ factory(MasterSection("PTZ"));
            CRefcountPtr<PTZDevice> created = factory.CreateDevice();
            m_ptz = new ThreadSafePTZDevice(created);
        }
        catch (CException* e)
        {
            AfxMessageBox(PTZInitFailedText() + "\n" + GetErrorString(e), MB_OK | MB_ICONERROR);
            e->Delete();
        }
    }
    return AcquirePTZDevice(device);
}

// Uses the same counting rule as ReleaseDAQDevice: only the mode's own device is counted down, and
// the caller's pointer is cleared in every case.
void ProcessControlMode::ReleasePTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device)
{
    if (device && device == m_ptz && m_ptzUseCount > 0 && --m_ptzUseCount == 0)
        m_ptz = nullptr;
    device = nullptr;
}

bool ProcessControlMode::GetPTZDeviceStatus(int& status) const
{
    if (!m_ptz)
        return false;
    status = m_ptz->GetStatus();
    return true;
}

// Python ---------------------------------------------------------------------------------------

void ProcessControlMode::AcquirePython(CRefcountPtr<Python>& python)
{
    if (!m_python)
    {
        // All extension modules are collected before the interpreter is constructed, because it
        // takes the list over at that point. Later users share this interpreter and its set of
        // modules.
        std::vector<const PythonExtensionModule*> modules{GetKorvUtilModule()};
        for (const PythonExtensionModule* module : GetThermoProbePythonExtensionModules())
            modules.push_back(module);
        for (const PythonExtensionModule* module : PythonConditionBindings::GetExtensionModules())
            modules.push_back(module);
        m_python = new Python(OutputWindow::GetCurrent(), std::move(modules), GetPythonScriptsFolder());
    }
    ++m_pythonUseCount;
    python = m_python;
}

bool ProcessControlMode::AcquireExistingPython(CRefcountPtr<Python>& python)
{
    if (!m_python)
    {
        python = nullptr;
        return false;
    }
    ++m_pythonUseCount;
    python = m_python;
    return true;
}

void ProcessControlMode::ReleasePython(CRefcountPtr<Python>& python)
{
    if (python && python == m_python && m_pythonUseCount > 0 && --m_pythonUseCount == 0)
        m_python = nullptr;
    python = nullptr;
}

// Setup ticket and flags -----------------------------------------------------------------------

bool ProcessControlMode::BeginStart(uint64_t& ticket)
{
    // Only one start may be under way at a time. A second caller gets false and ticket 0 until the
    // holder calls EndStart.
    if (m_ticketHeld)
    {
        ticket = 0;
        return false;
    }
    m_ticketHeld = 1;
    ticket = ++m_ticketCounter;
    return true;
}

// Only the latest ticket ends the start. If ticket 5 was ended and 6 is now held, a late
// EndStart(5) changes nothing.
void ProcessControlMode::EndStart(uint64_t ticket)
{
    if (m_ticketHeld && ticket == m_ticketCounter)
        m_ticketHeld = 0;
}

void ProcessControlMode::SetHealthFailure(bool failure)
{
    // exchange stores the new value and returns the old one in a single step, so only a call that
    // really changes the flag goes on to post. If failure is reported twice in a row, the first
    // call sees 0 and posts, the second sees 1 and returns.
    if ((m_healthFailure.exchange(failure ? 1 : 0) != 0) == failure)
        return;
    // The observers run on the main thread; a mode destroyed meanwhile has none to tell.
    CRunLaterQueue::Post(
        [failure]
        {
            if (g_instance)
                g_instance->NotifyHealthChanged(failure);
        });
}

void ProcessControlMode::SetAlarmState(bool active)
{
    if ((m_alarmActive.exchange(active ? 1 : 0) != 0) == active)
        return;
    // The task captures the value and not the mode's pointer, since the mode may be gone by the
    // time it runs.
    CRunLaterQueue::Post(
        [active]
        {
            if (g_instance)
                g_instance->NotifyAlarmChanged(active);
        });
}

void ProcessControlMode::NotifyHealthChanged(bool failure)
{
    // std::ref hands the observers this very object even where arguments are stored by value.
    m_observers.Fire(&ProcessControlModeEventSink::OnHealthChanged, std::ref(*this), failure);
}

void ProcessControlMode::NotifyAlarmChanged(bool active)
{
    m_observers.Fire(&ProcessControlModeEventSink::OnAlarmStateChanged, std::ref(*this), active);
}

// Start and stop -------------------------------------------------------------------------------

void ProcessControlMode::OnStarted(ProcessControlSession* session)
{
    SystemLog::Instance().AddInfo(TranslateText("QV001867", "Automation mode started."), UtcNow());
    // Set before evaluation, the start script and the observers, all of which may ask the mode
    // about its session.
    m_session = session;
    // Frames are evaluated from now on; the Python automation runs its start script.
    m_monitor->EnableEvaluation();
    TraceCall("PythonAutomationController::OnStarted");
    m_pythonController->RunStartScript();
    m_observers.Fire(&ProcessControlModeEventSink::OnStarted, std::ref(*this));
    AnnounceApplicationMode();
}

// Can be called without a session, for example to undo a start that did not get as far as
// OnStarted: all parts are stopped and both flags cleared, and only the log entry and the
// notifications are left out.
void ProcessControlMode::Stop()
{
    // Nothing that stops may be taken into use again by a late device.
    m_lateDevices->Clear();
    TraceCall("ImageAcquisitionAutoRecover::Stop");
    m_autoRecover->Stop();
    TraceCall("AlarmActuatorController::Stop");
    m_alarmController->Stop();
    TraceCall("AnalogActuatorController::Stop");
    m_analogController->Stop();
    TraceCall("ActionRoutineController::Stop");
    m_routineController->Stop();
    TraceCall("CameraShutterController::Stop");
    m_shutterController->Stop();
    TraceCall("PTZAutomationController::Stop");
    m_ptzController->Stop();
    TraceCall("UnattendedImageRecorder::Stop");
    m_imageRecorder->Stop();
    TraceCall("UnattendedTrendRecorder::Stop");
    m_trendRecorder->Stop();
    TraceCall("RawImageStreamer::Stop");
    m_rawStreamer->Stop();
    TraceCall("RtspImageStreamer::Stop");
    m_rtspStreamer->Stop();
    TraceCall("PythonAutomationController::Stop");
    m_pythonController->Stop();
    TraceCall("ActionFunctionMonitor::Stop");
    m_monitor->Stop();
    m_projectLoading->Stop();
    TraceCall("ImageRecomposer::Stop");
    StopImageRecomposer(*m_recomposer);
    // The recovery's second step: its DAQ lease goes back and the health flag clears.
    TraceCall("ImageAcquisitionAutoRecover::Release");
    m_autoRecover->ReleaseDevice();
    // Both setters post to the observers only if the flag was set, so stopping a healthy mode
    // without an alarm causes no extra notifications.
    SetHealthFailure(false);
    SetAlarmState(false);
    if (!m_session)
        return;
    // The local reference keeps the session alive while the member is already null. A nested
    // Stop() during Clear() or from an observer therefore returns at the check above and does not
    // report the stop twice.
    CRefcountPtr<ProcessControlSession> session = m_session;
    m_session = nullptr;
    session->Clear();
    SystemLog& log = SystemLog::Instance();
    log.AddInfo(TranslateText("QV001868", "Automation mode stopped."), UtcNow());
    log.ClearStateBits(~0u);
    // Fired after the session is gone, so observers that query the mode find it stopped.
    m_observers.Fire(&ProcessControlModeEventSink::OnStopped, std::ref(*this));
    AnnounceApplicationMode();
}

// Tests the pointer directly because Instance() would create a mode just to answer the question.
bool IsAutomationModeActive()
{
    return g_instance && g_instance->IsRunning();
}
} // namespace quarnet
