/*
 * Runs the preset patrol of the P&T device from the project's settings. StartPTZAutomation loads
 * the settings and calls Start, which connects the device, creates the patrol and subscribes to
 * the live document and the condition monitor. Their notifications lead to Update, which starts or
 * suspends the patrol. Stop unsubscribes, suspends the patrol and gives the device back. The
 * patrol pointer doubles as the running flag; it and the rest of the running state are guarded by
 * m_lock, because events arrive on different threads.
 */
#include "korvalis/automation/PTZAutomationController.h"

#include "afx/Cursor.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Keeps hold times within 1 to 86400 seconds: 0 becomes 1 and 100000 becomes 86400.
int ClampPatrolDwellTime(int seconds)
{
    return std::clamp(seconds, PTZAutomationConfig::kMinDwellTime, PTZAutomationConfig::kMaxDwellTime);
}

// Copies the text out, so the result stays valid after the caller deletes the exception. The
// zeroed buffer gives an empty string if no message is written.
CString PTZExceptionText(CException* e)
{
    char text[2048] = {};
    e->GetErrorMessage(text, sizeof text);
    return text;
}
} // namespace

// ---- settings

PTZAutomationConfig::PTZAutomationConfig() : condition(ActionCondition::ConstFalseConditionName()) {}

PTZAutomationConfig::PTZAutomationConfig(const CString& conditionName, int dwell)
    : condition(conditionName), dwellTime(ClampPatrolDwellTime(dwell))
{
}

// An empty name counts as disabled just like the constant-false condition, so a selection that
// could not be read starts nothing.
bool PTZAutomationConfig::IsEnabled() const
{
    return !condition.IsEmpty() && !IsSameActionFunction(condition, ActionCondition::ConstFalseConditionName());
}

void PTZAutomationConfig::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut(kConditionKey);
    stream->WriteStr(condition);
    stream->BeginRecordOut(kDwellTimeKey);
    stream->WriteInt(dwellTime);
}

// Handles one named record per call and returns 1 when it was consumed, 0 for an unknown name. A
// record that is absent from the stream leaves the member at its default.
int PTZAutomationConfig::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == kConditionKey)
    {
        condition = stream->ReadStr();
        return 1;
    }
    if (name == kDwellTimeKey)
    {
        // A stored time outside what the page allows would drive the head without pause or never.
        dwellTime = ClampPatrolDwellTime(stream->ReadInt());
        return 1;
    }
    return 0;
}

// Without a project section the defaults are returned, and their constant-false condition makes
// IsEnabled false, so no patrol starts.
PTZAutomationConfig LoadPTZAutomationConfig()
{
    PTZAutomationConfig config;
    if (CRefcountPtr<SettingsProfile> section =
            ProjectManager::Instance().GetProjectSection(PTZAutomationConfig::kSectionName))
        ReadProfileObject(*section, PTZAutomationConfig::kObjectKey, config);
    return config;
}

bool StartPTZAutomation(ProcessControlSession& session)
{
    const PTZAutomationConfig config = LoadPTZAutomationConfig();
    if (!config.IsEnabled())
        return true;
    PTZAutomationController& controller = ProcessControlMode::Instance().GetPTZController();
    // Read before Start, because the catch block must tell a patrol that was already running,
    // which is reported as false, from a device that could not be connected, which is retried
    // later.
    const bool running = controller.IsRunning();
    try
    {
        // Unattended: one attempt at the device, no wait box that nobody would close.
        controller.Start(false, session, config);
    }
    catch (CException* e)
    {
        const CString error = PTZExceptionText(e);
        e->Delete();
        SystemLog::Instance().AddAutoStartFailure(
            TranslateText("QV002428", "P&T Control auto-start failed. Error:\n'%s'"), error);
        if (running)
            return false;
        // A P&T device that is gone leaves only the patrol out: the rest of automation goes on, and
        // the patrol starts once the device comes.
        CRefcountPtr<ProcessControlSession> started(&session);
        // The callback returns true when the wait is over and false to be tried again. It holds a
        // counted reference to the session, so the comparison with the mode's current session
        // stays valid; if automation has since moved to another session or the patrol already
        // runs, it ends without starting anything.
        ProcessControlMode::Instance().GetLateDevices().AwaitPTZ(
            "P&T Control",
            [started, config]
            {
                ProcessControlMode& mode = ProcessControlMode::Instance();
                PTZAutomationController& patrol = mode.GetPTZController();
                if (mode.GetSession() != started || patrol.IsRunning())
                    return true;
                try
                {
                    patrol.Start(false, *started, config);
                }
                catch (CException* e)
                {
                    // Gone again before it could be used: the next period tries anew.
                    e->Delete();
                    return false;
                }
                return true;
            });
        return true;
    }
    return true;
}

// ---- controller

PTZAutomationController::PTZAutomationController() : m_follower(std::make_unique<ThermoDocRealtimeSupply>(this)) {}

PTZAutomationController::~PTZAutomationController()
{
    Stop();
}

void PTZAutomationController::Start(bool wait, ProcessControlSession& session, const PTZAutomationConfig& config)
{
    if (IsRunning())
        throw new CCustomException("PTZ controller is already running.");
    if (!config.IsEnabled())
        return;

    ProcessControlMode& mode = ProcessControlMode::Instance();
    PTZDeviceHandle handle;
    {
        // Connecting may throw. No member has been assigned by then, so IsRunning stays false and
        // Start can be called again.
        CWaitCursor cursor;
        mode.ConnectPTZDevice(wait, handle.Device());
    }
    // The patrol starts suspended: the first Update decides.
    CRefcountPtr<PTZPatrol> patrol(new PTZPatrol(handle.Device(), PTZPatrolParameters{config.dwellTime}));
    {
        std::lock_guard guard(m_lock);
        m_patrol = patrol;
        {
            // The session's data lock is taken inside m_lock; code that needs both must keep this
            // order, or two threads can block each other.
            std::lock_guard data(session.GetDataLock());
            session.Patrol() = patrol;
        }
        m_config.condition = config.condition;
        m_config.dwellTime = config.dwellTime;
        m_ptz = handle.Detach();
        m_session = &session;
    }
    // Subscribing comes last and outside m_lock: the handlers do nothing while m_patrol is null,
    // so an event arriving before the state above is set would be lost.
    m_follower->Enable(ThermoDoc::GetLastCreated());
    mode.GetConditionMonitor().AddSink(*this);
}

void PTZAutomationController::Stop()
{
    if (!IsRunning())
        return;
    // The follower is disabled before m_lock is taken, so this thread does not hold the lock while
    // the follower shuts down.
    m_follower->Disable();
    CRefcountPtr<ThreadSafePTZDevice> ptz;
    CRefcountPtr<PTZPatrol> patrol;
    {
        std::lock_guard guard(m_lock);
        // Emptying the members under the lock makes IsRunning false at once, and a condition event
        // still under way on another thread then finds no patrol to start. The local references
        // keep both objects alive for the steps below.
        patrol = std::exchange(m_patrol, CRefcountPtr<PTZPatrol>());
        ptz = std::exchange(m_ptz, CRefcountPtr<ThreadSafePTZDevice>());
        m_session = nullptr;
    }
    // The session keeps its own reference to the patrol until it goes; suspended, the patrol
    // stops driving the device that is given back now.
    if (patrol)
        patrol->Suspend();
    // The destructor also calls Stop, possibly when the mode no longer exists; Instance is then
    // not touched.
    if (ProcessControlMode::HasInstance())
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        if (ptz)
            mode.ReleasePTZDevice(ptz);
        mode.GetConditionMonitor().RemoveSink(*this);
    }
}

bool PTZAutomationController::IsRunning() const
{
    std::lock_guard guard(m_lock);
    return static_cast<bool>(m_patrol);
}

bool PTZAutomationController::IsLive() const
{
    std::lock_guard guard(m_lock);
    if (!m_patrol)
        return false;
    RealtimeSupply* supply = m_follower->GetSupply();
    return supply && supply != m_detaching && supply->IsAcquiring() && supply->IsHealthy();
}

// Decides from the present state, not from an event, so it can be called at any time. The
// constant-true condition needs no lookup; another one is looked up by name in the session, and if
// it is not found or its state is not 1, the patrol is suspended.
void PTZAutomationController::Update()
{
    std::lock_guard guard(m_lock);
    bool active = false;
    if (IsLive())
    {
        if (IsSameActionFunction(m_config.condition, ActionCondition::ConstTrueConditionName()))
            active = true;
        else if (m_session)
            if (ActionCondition* condition = m_session->GetConditions().FindCondition(m_config.condition))
                active = condition->GetState() == 1;
    }
    if (!m_patrol)
        return;
    if (active)
        m_patrol->Start(0);
    else
        m_patrol->Suspend();
}

void PTZAutomationController::OnConditionStateChanged(ActionCondition& condition)
{
    std::lock_guard guard(m_lock);
    if (!m_patrol || !IsSameActionFunction(condition.GetName(), m_config.condition))
        return;
    Update();
    // The event's own state: a true condition starts the patrol only while acquisition is live and
    // healthy, so a camera that is not delivering never sets the head moving.
    const int state = condition.GetState();
    // A state other than 0 or 1 leaves in place what Update has just decided.
    if (state == 0)
        m_patrol->Suspend();
    else if (state == 1 && IsLive())
        m_patrol->Start(0);
}

void PTZAutomationController::OnDetachSupply(RealtimeSupply* supply)
{
    std::lock_guard guard(m_lock);
    // The supply may still report that it is acquiring while it is being detached. Marking it
    // makes IsLive false, so Update suspends the patrol. The mark is cleared before the lock is
    // released, so other threads never see it.
    m_detaching = supply;
    Update();
    m_detaching = nullptr;
}

// Returns a counted reference, so the patrol stays valid for the caller even if Stop runs
// meanwhile.
CRefcountPtr<PTZPatrol> PTZAutomationController::GetPatrol() const
{
    std::lock_guard guard(m_lock);
    return m_patrol;
}

PTZAutomationConfig PTZAutomationController::GetConfig() const
{
    std::lock_guard guard(m_lock);
    return PTZAutomationConfig(m_config.condition, m_config.dwellTime);
}
} // namespace quarnet
