/*
 * Turns condition triggerings into routine executions that live for one frame, and ties their life
 * to the leased devices and the live supply. A triggering appends to m_running; OnFrameAcquisition
 * drives the list through the frame's phases and empties it at phase 2, moving the executions that
 * need completion onto the frame, where OnFramePresented picks them up. m_mutex guards the
 * session, set, devices and running list across the threads, while the atomic m_onFrames counts
 * the executions still on frames and decides when the binding can be disabled. Start activates the
 * set before publishing it; Stop withdraws it before deactivating it.
 */
#include "korvalis/automation/ActionRoutineController.h"

#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/ActionRoutineSetPlainPersist.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/Python.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/KorvalisActionRoutine.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <utility>

namespace quarnet
{
namespace
{
const char* const kActionsSection = "Actions";

FILETIME RoutineControllerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// A lease of the mode's Python interpreter that goes back unless it was moved out.
class RoutinePythonHandle
{
public:
    ~RoutinePythonHandle()
    {
        // The mode can be gone before the handle, and then there is nobody to give the interpreter
        // back to.
        if (m_python && ProcessControlMode::HasInstance())
            ProcessControlMode::Instance().ReleasePython(m_python);
    }
    CRefcountPtr<Python>& Get() { return m_python; }
    // Leaves the handle empty, so its destructor gives nothing back and the lease belongs to the
    // caller.
    CRefcountPtr<Python> Detach() { return std::exchange(m_python, CRefcountPtr<Python>()); }

private:
    CRefcountPtr<Python> m_python;
};
} // namespace

ActionRoutineController::ActionRoutineController() : m_binding(new ThermoDocRealtimeSupply(this)) {}

ActionRoutineController::~ActionRoutineController()
{
    Stop();
}

// The leases stay in local handles while the set is being activated. An exception up to that point
// leaves the members untouched, IsRunning stays false and the interpreter goes back through its
// handle.
void ActionRoutineController::Start(bool keepTrying, ProcessControlSession& session, bool unattended)
{
    if (IsRunning())
        throw new CCustomException("Action routines are already running.");
    ProcessControlMode& mode = ProcessControlMode::Instance();
    CRefcountPtr<ActionRoutineSet> routines(&session.GetRoutines());

    PTZDeviceHandle ptz;
    // An unattended start goes on with an empty handle when the device is gone; the late-device
    // step further down makes up for it.
    if (routines->CheckTraitPresent(e_ActionRoutineTraitPTZ) && unattended)
        LeasePTZDeviceUnattended(ptz.Device(), "Action routines");
    else if (routines->CheckTraitPresent(e_ActionRoutineTraitPTZ))
        mode.ConnectPTZDevice(keepTrying, ptz.Device());
    RoutinePythonHandle python;
    if (routines->CheckTraitPresent(e_ActionRoutineTraitPython) && !mode.AcquireExistingPython(python.Get()))
        throw new CCustomException(TranslateText("QV002383", "Python interpreter is not available."));

    ActionIO io;
    io.panTilt = ptz.Device();
    io.python = python.Get();
    // Activated before the members are set, so a triggering cannot reach a routine that has not
    // had its devices yet.
    routines->Activate(io);

    {
        // Published under one lock: the acquisition thread sees either no set at all or the set
        // together with its session and leases.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session = &session;
        m_routines = routines;
        m_running.clear();
        m_ptz = ptz.Detach();
        m_python = python.Detach();
    }
    // HoldsPTZDevice takes m_mutex, which is not recursive, so this test has to stay outside the
    // block above. The callback holds a counted reference to the set, so the address it later
    // compares with m_routines cannot have been reused by another set.
    if (unattended && !HoldsPTZDevice() && routines->CheckTraitPresent(e_ActionRoutineTraitPTZ))
        mode.GetLateDevices().AwaitPTZ("Action routines", [this, routines] { return TakeLatePTZDevice(routines); });
    mode.GetConditionMonitor().AddSink(*this);
    // Anew: after a stop the binding may still follow an earlier supply for frames on their way.
    m_binding->Disable();
    m_binding->Enable(ThermoDoc::GetLastCreated());
    SystemLog::Instance().AddInfo(TranslateText("QV002272", "Action controller started."), RoutineControllerUtcNow());
}

// Everything is moved into locals under the mutex and taken apart outside it. From that moment
// triggerings find no set and make no new executions, although the sink is removed only later.
void ActionRoutineController::Stop()
{
    CRefcountPtr<ActionRoutineSet> routines;
    CRefcountPtr<ThreadSafePTZDevice> ptz;
    CRefcountPtr<Python> python;
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_routines)
            return;
        m_session = nullptr;
        routines = std::exchange(m_routines, CRefcountPtr<ActionRoutineSet>());
        running.swap(m_running);
        ptz = std::exchange(m_ptz, CRefcountPtr<ThreadSafePTZDevice>());
        python = std::exchange(m_python, CRefcountPtr<Python>());
    }
    // The executions go outside the mutex: their destructors may take a routine's own lock.
    running.clear();
    routines->Deactivate();
    // With executions still on frames the binding stays enabled, and OnFramePresented disables it
    // after the last one. With two frames carrying one execution each, the first presentation
    // brings the count to 1 and the second to 0, which ends the binding.
    if (m_onFrames.load() <= 0)
        m_binding->Disable();
    if (ProcessControlMode::HasInstance())
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        mode.GetConditionMonitor().RemoveSink(*this);
        // The leases go back only after Deactivate, so the routines are done with the devices by
        // then.
        if (ptz)
            mode.ReleasePTZDevice(ptz);
        if (python)
            mode.ReleasePython(python);
    }
    SystemLog::Instance().AddInfo(TranslateText("QV002273", "Action controller stopped."), RoutineControllerUtcNow());
}

// False means the device is still not there. True ends the waiting, also when the controller was
// stopped or started with another set meanwhile; the device then stays in the local handle, which
// is destroyed after the mutex is released because it was declared first.
bool ActionRoutineController::TakeLatePTZDevice(const CRefcountPtr<ActionRoutineSet>& started)
{
    PTZDeviceHandle ptz;
    if (!ProcessControlMode::Instance().AcquirePTZDevice(ptz.Device()))
        return false;
    // Routines run from the condition monitor's events under the mutex: they see the device
    // between two events.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_routines != started || m_ptz)
        return true;
    m_ptz = ptz.Detach();
    ActionIO io;
    io.panTilt = m_ptz;
    // The interpreter is passed again because Activate takes the whole ActionIO, and a routine may
    // use both devices.
    io.python = m_python;
    // Only the routines with the P&T trait are activated again; the others keep the state they got
    // in Start.
    for (const CRefcountPtr<ActionRoutine>& routine : started->GetRoutines())
        if (routine->GetTraits() & e_ActionRoutineTraitPTZ)
            routine->Activate(io);
    return true;
}

bool ActionRoutineController::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_routines);
}

bool ActionRoutineController::HoldsPTZDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_ptz);
}

void ActionRoutineController::OnConditionTriggered(ActionCondition& condition)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A triggering can still arrive while Stop is between clearing the members and removing the
    // sink.
    if (!m_routines || !m_session)
        return;
    const CString& name = condition.GetName();
    // A copy: a routine's execution may not change the set, but the list must not move under us.
    const std::vector<CRefcountPtr<ActionRoutine>> routines = m_routines->GetRoutines();
    for (const auto& routine : routines)
    {
        // Routines of another kind have no trigger condition to compare and are passed over.
        // Several routines may name the same condition, so the loop does not end at the first
        // match.
        auto* own = dynamic_cast<KorvalisActionRoutine*>(static_cast<ActionRoutine*>(routine));
        if (!own || !IsSameActionFunction(own->GetTriggerCondition(), name))
            continue;
        CRefcountPtr<KorvalisActionRoutineExe> exe;
        // A routine may succeed without leaving an execution; only a real one is kept for the
        // frame's later phases.
        if (own->Execute(*m_session, exe) && exe)
            m_running.push_back(exe);
    }
}

// Frames outside automation processing are ignored, so they neither drive nor end an execution.
void ActionRoutineController::OnFrameAcquisition(RealtimeSupply* supply, const FrameAcquisitionInfo& info)
{
    CThermo* frame = info.frame;
    const KaloAutomationState* state = GetThermoAutomationState(frame);
    if (!state || !state->IsProcessingFrame())
        return;
    // Declared outside the locked block so that the last references are dropped after the mutex is
    // released; an execution's destructor may take its routine's lock.
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& exe : m_running)
            if (exe)
                exe->ProcessFrame(info.phase, supply, frame);
        // Phase 2 is the last one for these executions: they have just been given it, and now they
        // leave m_running whether or not they need completion.
        if (info.phase != 2)
            return;
        m_pending.clear();
        for (const auto& exe : m_running)
            if (exe && exe->Requires(KorvalisActionRoutineExe::kRequiresComplete))
                m_pending.push_back(exe);
        // With three executions of which two need completion, released takes all three, the
        // frame's extra data gets two and m_onFrames grows by 2. The third is destroyed at the end
        // of the method, while the two live on through the frame.
        released.swap(m_running);
        if (!m_pending.empty())
            if (KaloAutomationExtra* extra = GetAutomationExtra(frame))
            {
                // Appended: executions the frame may already carry are kept too.
                extra->pendingExecutions.insert(extra->pendingExecutions.end(), m_pending.begin(), m_pending.end());
                m_onFrames += static_cast<long>(m_pending.size());
                m_pending.clear();
            }
        // Whatever the frame did not take (its extra data is of another kind).
        released.insert(released.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
    }
}

void ActionRoutineController::OnFramePresented(RealtimeSupply* supply, const PresentedFrameInfo& info)
{
    const KaloAutomationState* state = GetThermoAutomationState(info.frame);
    auto* extra = state ? dynamic_cast<KaloAutomationExtra*>(state->GetExtraData()) : nullptr;
    if (!extra || extra->pendingExecutions.empty())
        return;
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> executions;
    // Swapping empties the frame's list, so presenting the same frame again completes nothing
    // twice.
    executions.swap(extra->pendingExecutions);
    // Counted down by the whole list, null entries and failing executions included, to match what
    // was added when the frame took them.
    m_onFrames -= static_cast<long>(executions.size());
    ThermoDoc* document = m_binding->GetDocument();
    for (const auto& exe : executions)
    {
        if (!exe)
            continue;
        // One routine's failure must not keep the others from completing nor end the presentation.
        try
        {
            exe->Complete(supply, document, info.frame);
        }
        catch (CException* e)
        {
            // The text is taken before Delete, which destroys the exception object.
            const CString error = GetErrorString(e);
            e->Delete();
            SystemLog::Instance().AddError(error, RoutineControllerUtcNow());
        }
    }
    // The last execution that was on its way when the controller stopped.
    if (m_onFrames.load() <= 0 && !IsRunning())
        m_binding->Disable();
}

size_t ActionRoutineController::GetRunningCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running.size();
}

// The set is cleared before anything is read, so a project without routines gives an empty set and
// not the previous project's.
void LoadActionRoutineSet(ActionRoutineSet& set)
{
    set.Clear();
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kActionsSection);
    // A project that never stored routines has none; that is no failure.
    if (section->GetProfileString(names::ActionsList, CString()).IsEmpty())
        return;
    CRefcountPtr<ActionRoutineFactory> factory(new KorvalisActionRoutineFactory);
    ActionRoutineSetPlainPersist persist(&set, factory);
    ReadProfileObject_Throw(*section, names::ActionsList, persist);
}

void SaveActionRoutineSet(const ActionRoutineSet& set, SettingsProfile& section)
{
    CRefcountPtr<ActionRoutineFactory> factory(new KorvalisActionRoutineFactory);
    // The persist object serves reading as well and takes a pointer to a non-const set, hence the
    // cast.
    ActionRoutineSetPlainPersist persist(const_cast<ActionRoutineSet*>(&set), factory);
    WriteProfileObject_Throw(section, names::ActionsList, persist);
}

// Loading and starting have separate handlers so that the log tells which of them failed. Neither
// failure leaves as an exception; the caller learns of it by the result.
bool StartActionRoutines(ProcessControlSession& session)
{
    try
    {
        LoadActionRoutineSet(session.GetRoutines());
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        CString text;
        text.Format("Loading actions failed. Error:\n'%s'", error.GetString());
        SystemLog::Instance().AddError(text, RoutineControllerUtcNow());
        return false;
    }
    // An empty set counts as success, and the controller is then not started at all.
    if (session.GetRoutines().IsEmpty())
        return true;
    try
    {
        // Not interactive and unattended: a missing P&T device does not fail the start, but a
        // missing Python interpreter still does.
        ProcessControlMode::Instance().GetRoutineController().Start(false, session, true);
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        CString text;
        text.Format(TranslateText("QV002211", "Actions controller auto-start failed. Error:\n'%s'"), error.GetString());
        SystemLog::Instance().AddError(text, RoutineControllerUtcNow());
        return false;
    }
    return true;
}
} // namespace quarnet
