/*
 * Runs a set of alarm actuators against live frames, from leasing the DAQ device to switching the
 * outputs. Start opens the outputs, publishes the set and then enables the frame supply; Stop
 * undoes this in reverse, beginning with the set, whose presence is what counts as running. In
 * between, each delivered frame is evaluated, written to the outputs and given a copy of the
 * resulting states. Two mutexes keep the threads apart: the frame lock spans a whole frame, the
 * other guards the shared members for short moments, and where both are held the frame lock is
 * taken first.
 */
#include "korvalis/automation/AlarmActuatorController.h"

#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <exception>

namespace quarnet
{
namespace
{
// The repeat id of failed output writes in the system log.
constexpr int kAlarmWriteRepeatId = 64;

FILETIME AlarmControllerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

CString AlarmExceptionText(CException* e)
{
    // The text has to be read before Delete, which ends the exception's life; callers must not
    // touch the exception after this call.
    const CString text = GetErrorString(e);
    e->Delete();
    return text;
}

void ReleaseAlarmOutputs(const AlarmActuatorSet& set)
{
    for (size_t i = 0; i < set.GetCount(); ++i)
        if (AlarmActuator* alarm = set.GetAlarm(i))
            alarm->ReleaseOutput();
}
} // namespace

AlarmActuatorController::AlarmActuatorController() : m_supply(std::make_unique<ThermoDocRealtimeSupply>(this)) {}

AlarmActuatorController::~AlarmActuatorController()
{
    // The supply was given a pointer to this object, so it is disabled here before any member is
    // destroyed.
    Stop();
}

bool AlarmActuatorController::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_set);
}

CRefcountPtr<AlarmActuatorSet> AlarmActuatorController::GetSet() const
{
    // The counted reference is copied under the lock, so the caller's set stays alive even if Stop
    // drops the controller's own reference right afterwards.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

bool AlarmActuatorController::HoldsDAQDevice() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_device);
}

int AlarmActuatorController::GetUpdatingStatus() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_updatingStatus;
}

void AlarmActuatorController::Start(bool retry, AlarmActuatorSet* set, bool unattended)
{
    // This check comes before the null check, so a running controller throws even when it is given
    // no set.
    if (IsRunning())
        throw new CCustomException("Alarm actuators are already running.");
    if (!set)
        return;
    DAQDeviceHandle handle;
    // A set without output ports leases nothing: the handle stays empty, yet the set is still
    // evaluated and its states still reach the frames.
    if (set->HasOutputPorts())
    {
        UnattendedOutputs outputs;
        if (unattended)
            outputs.Lease(handle.Device());
        else
            ProcessControlMode::Instance().AcquireDAQDevice(retry, false, true, handle.Device());
        try
        {
            for (size_t i = 0; i < set->GetCount(); ++i)
            {
                AlarmActuator* alarm = set->GetAlarm(i);
                if (!alarm || alarm->GetOutputPort().IsEmpty())
                    continue;
                if (unattended)
                {
                    alarm->SetOutput(outputs.Open(handle.Device(), alarm->GetName(), alarm->GetOutputPort()));
                    continue;
                }
                // In an attended start an error from opening leaves the loop, and the handler
                // below undoes the outputs opened so far.
                CRefcountPtr<DAQOutputPort> output = handle.Device()->OpenOutput(alarm->GetOutputPort());
                output->SetLabel(alarm->GetName());
                alarm->SetOutput(output);
            }
        }
        catch (...)
        {
            // No output stays open; the handle gives the lease back.
            ReleaseAlarmOutputs(*set);
            throw;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_updatingStatus = 0;
        m_states.clear();
        // Detach moves the lease from the local handle to the controller; from here on Stop has to
        // give it back.
        m_device = handle.Detach();
        m_set = set;
    }
    if (unattended && set->HasOutputPorts() && !HoldsDAQDevice())
    {
        // The callback owns a reference to the set, so its address cannot be reused by a later set
        // and the pointer comparison in TakeLateDevice stays reliable.
        CRefcountPtr<AlarmActuatorSet> started(set);
        ProcessControlMode::Instance().GetLateDevices().AwaitDAQ("Alarm outputs",
                                                                 [this, started] { return TakeLateDevice(started); });
    }
    // Frames are let in only after the set is published; ProcessFrame drops any frame that finds
    // no set.
    m_supply->Enable(ThermoDoc::GetLastCreated());
    SystemLog::Instance().AddInfo(TranslateText("QV001818", "Alarm actuator controller started."),
                                  AlarmControllerUtcNow());
    m_observers.Fire(&AlarmActuatorControllerEventSink::OnStarted, std::ref(*this));
}

bool AlarmActuatorController::TakeLateDevice(const CRefcountPtr<AlarmActuatorSet>& started)
{
    // True ends the waiting: the set was stopped or replaced, so the device is no longer wanted
    // for it. False further down means the device is still not there.
    if (GetSet() != started)
        return true;
    DAQDeviceHandle handle;
    if (!ProcessControlMode::Instance().AcquireExistingDAQDevice(handle.Device()))
        return false;
    UnattendedOutputs outputs;
    // Parallel to the set by index; an entry stays null where there is no port or an output is
    // already open. Opening happens before the locks are taken, so frames are not held up by it.
    std::vector<CRefcountPtr<DAQOutputPort>> opened(started->GetCount());
    for (size_t i = 0; i < started->GetCount(); ++i)
    {
        AlarmActuator* alarm = started->GetAlarm(i);
        if (alarm && !alarm->GetOutputPort().IsEmpty() && !alarm->GetOutput())
            opened[i] = outputs.Open(handle.Device(), alarm->GetName(), alarm->GetOutputPort());
    }
    // The acquisition thread writes the outputs under the frame lock: they change between frames.
    std::lock_guard<std::mutex> frame(m_frameLock);
    // Same order as in ProcessFrame, frame lock first; the reverse order could deadlock with a
    // frame in progress.
    std::lock_guard<std::mutex> guard(m_lock);
    // Asked again because Stop may have run while the outputs were being opened.
    if (m_set != started)
        return true;
    for (size_t i = 0; i < opened.size(); ++i)
        if (opened[i])
            started->GetAlarm(i)->SetOutput(opened[i]);
    m_device = handle.Detach();
    return true;
}

void AlarmActuatorController::Stop()
{
    CRefcountPtr<AlarmActuatorSet> set;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        set = m_set;
        // Clearing the set first turns away frames that arrive from now on, and makes a second
        // Stop return early.
        m_set = nullptr;
    }
    if (!set)
        return;
    m_supply->Disable();
    {
        // A frame still in progress writes its outputs before they go.
        std::lock_guard<std::mutex> frame(m_frameLock);
    }
    // The device is given back only after its outputs are released.
    ReleaseAlarmOutputs(*set);
    CRefcountPtr<DAQDevicePool> device;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        device = m_device;
        m_device = nullptr;
    }
    if (device && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().ReleaseDAQDevice(device);
    m_observers.Fire(&AlarmActuatorControllerEventSink::OnStopped, std::ref(*this));
    SystemLog::Instance().AddInfo(TranslateText("QV001819", "Alarm actuator controller stopped."),
                                  AlarmControllerUtcNow());
}

void AlarmActuatorController::OnFrameAcquisitionDone(RealtimeSupply*, const FrameAcquisitionInfo& info)
{
    ProcessFrame(info.frame);
}

void AlarmActuatorController::ProcessFrame(CThermo* frame)
{
    KaloAutomationState* state = GetThermoAutomationState(frame);
    if (!state)
        return;
    std::lock_guard<std::mutex> frameGuard(m_frameLock);
    int status = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_set)
            return;
        // The states carry over from frame to frame, which is how an on-time can outlast its
        // condition.
        m_set->Evaluate(frame, state->GetConditionStates(), m_updatingStatus, m_states);
        status = m_updatingStatus;
    }
    // Only this thread changes the states while the controller runs.
    const double time = frame->UTCDateTime();
    bool alarm = false;
    for (const AlarmActuatorState& record : m_states)
    {
        AlarmActuator* actuator = record.actuator;
        if (!actuator)
            continue;
        if (DAQOutputPort* output = actuator->GetOutput())
        {
            // Caught per output, so one failing write does not keep the remaining outputs from
            // being written.
            try
            {
                // With an alarm value of false, condition state 1 writes 0.0 and state 0 writes
                // 1.0; while prolonging, 0.0 is written in either state.
                output->Write(actuator->OutputValue(record.conditionState, record.prolonging) ? 1.0 : 0.0, time);
            }
            catch (CException* e)
            {
                SystemLog::Instance().AddRepeated(kAlarmWriteRepeatId, AlarmExceptionText(e), AlarmControllerUtcNow());
            }
            catch (const std::exception& e)
            {
                SystemLog::Instance().AddRepeated(kAlarmWriteRepeatId, CString(e.what()), AlarmControllerUtcNow());
            }
        }
        // A prolonged alarm still counts with its condition back at 0; signals and invisible
        // actuators never raise the flag.
        if (record.IsActive() && actuator->GetActuatorType() == e_AlarmActuatorAlarm)
            alarm = true;
    }
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().SetAlarmState(alarm);

    if (!state->GetExtraData())
    {
        CRefcountPtr<KaloAutomationExtra> created(new KaloAutomationExtra);
        state->SetExtraData(created);
    }
    // Extra data of another type is left alone, and the frame then carries no alarm entries.
    auto* extra = dynamic_cast<KaloAutomationExtra*>(state->GetExtraData());
    if (!extra)
        return;
    extra->alarmUpdatingStatus = status;
    extra->alarmEntries.clear();
    extra->alarmEntries.reserve(m_states.size());
    for (const AlarmActuatorState& record : m_states)
        extra->alarmEntries.push_back(MakeAlarmActuatorEntry(record));
}

bool StartAlarmActuators()
{
    CRefcountPtr<AlarmActuatorSet> set(new AlarmActuatorSet);
    try
    {
        CRefcountPtr<SettingsProfile> section =
            ProjectManager::Instance().GetProjectSection(AlarmActuatorSet::kSectionName);
        // A project without the section leaves the set empty, which counts as success below
        // without starting the controller.
        if (section)
            LoadActuatorSet(*section, *set);
    }
    catch (CException* e)
    {
        CString text;
        text.Format("Loading alarm settings failed. Error:\n'%s'", AlarmExceptionText(e).GetString());
        SystemLog::Instance().AddError(text, AlarmControllerUtcNow());
        return false;
    }
    if (set->GetCount() == 0)
        return true;
    try
    {
        ProcessControlMode::Instance().GetAlarmController().Start(false, set, true);
    }
    catch (CException* e)
    {
        CString text;
        text.Format(TranslateText("QV001831", "Alarm monitoring auto-start failed. Error:\n'%s'").GetString(),
                    AlarmExceptionText(e).GetString());
        SystemLog::Instance().AddError(text, AlarmControllerUtcNow());
        return false;
    }
    return true;
}
} // namespace quarnet
