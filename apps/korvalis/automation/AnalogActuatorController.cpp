/*
 * Drives the analog ports from live frames. Start takes the device, opens the ports, publishes the
 * set and then enables the frame binding; from there OnFrameAcquisitionDone has ProcessFrame
 * evaluate and write the outputs that are due and AttachToFrame store the results with the frame.
 * An unattended start without a device goes on, and TakeLateDevice adds the ports later. One mutex
 * guards the session, set, device, status and entries, and ports are written under it; Stop takes
 * these members away under the same lock before it releases ports and device.
 */
#include "korvalis/automation/AnalogActuatorController.h"

#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <utility>

namespace quarnet
{
namespace
{
// The repeated-entry id of failed port writes.
constexpr int kAnalogWriteFailedLogId = 64;

FILETIME AnalogControllerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

double AnalogControllerOleNow()
{
    double date = 0;
    FileTimeToOleDate(&date, AnalogControllerUtcNow());
    return date;
}

// Whether the frame's panel shows a live image (-1: any panel will do).
bool IsAnalogOutputPanelLive(const CThermo* thermo, int64_t panel)
{
    if (panel < 0)
        return true;
    const CompositeThermo composite = CompositeThermo::Of(thermo);
    return panel < composite.GetImageCount() && composite.Images()[static_cast<size_t>(panel)].inUse;
}

// An empty name means no condition. Otherwise the first state with that name decides, and a name
// found in no state counts as not met, so an output with an unknown condition is not updated.
bool IsAnalogConditionMet(const CString& name, const std::vector<KaloConditionState>& states)
{
    if (name.IsEmpty())
        return true;
    for (const KaloConditionState& state : states)
        if (IsSameActionFunction(state.name, name))
            return state.state == 1;
    return false;
}
} // namespace

AnalogActuatorController::AnalogActuatorController() : m_binding(std::make_unique<ThermoDocRealtimeSupply>(this)) {}

// Stop returns early when nothing is running, so the binding, which was given this object's
// pointer, is disabled here in either case.
AnalogActuatorController::~AnalogActuatorController()
{
    Stop();
    m_binding->Disable();
}

void AnalogActuatorController::Start(bool interactive, ProcessControlSession* session, AnalogActuatorSet* set,
                                     bool unattended)
{
    if (IsRunning())
        throw new CCustomException("Analog actuators are already running.");
    if (!set)
        return;
    CRefcountPtr<DAQDevicePool> device;
    UnattendedOutputs outputs;
    if (set->HasOutputPorts())
    {
        if (unattended)
            outputs.Lease(device);
        else
            ProcessControlMode::Instance().AcquireDAQDevice(interactive, false, true, device);
    }
    try
    {
        PrepareOutputs(*set, device, unattended ? &outputs : nullptr);
    }
    catch (CException*)
    {
        // Ports opened before the failure go first, then the device they came from, and the caller
        // gets the original exception.
        set->ReleasePorts();
        if (device)
            ProcessControlMode::Instance().ReleaseDAQDevice(device);
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session = session;
        m_device = device;
        m_set = set;
        m_status = 0;
        m_entries.clear();
        // One entry per output in the order of GetOutputs; ProcessFrame pairs the two lists by
        // index.
        for (AnalogActuator* output : set->GetOutputs())
            m_entries.push_back({output->GetName(), ActionMeasurement::Undef(), output->GetUnitText()});
    }
    if (unattended && set->HasOutputPorts() && !device)
    {
        // The counted pointer in the callback keeps this set alive and lets TakeLateDevice tell
        // whether it is still the running one.
        CRefcountPtr<AnalogActuatorSet> started(set);
        ProcessControlMode::Instance().GetLateDevices().AwaitDAQ("Measurement outputs",
                                                                 [this, started] { return TakeLateDevice(started); });
    }
    m_binding->Disable();
    m_binding->Enable(ThermoDoc::GetLastCreated());
    SystemLog::Instance().AddInfo(TranslateText("QV001834", "Analog actuator controller started."),
                                  AnalogControllerUtcNow());
    Fire(&AnalogActuatorControllerEventSink::OnAnalogActuatorControllerStarted, std::ref(*this));
}

// Answers true when the matter is settled and false while there is no device to take. A set that
// was stopped or replaced in the meantime also counts as settled.
bool AnalogActuatorController::TakeLateDevice(const CRefcountPtr<AnalogActuatorSet>& started)
{
    if (GetActuatorSet() != started)
        return true;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    CRefcountPtr<DAQDevicePool> device;
    if (!mode.AcquireExistingDAQDevice(device))
        return false;
    UnattendedOutputs outputs;
    const std::vector<AnalogActuator*> list = started->GetOutputs();
    // Ports are opened outside the lock, so frames are not held up, and kept here by index until
    // they can be handed over together.
    std::vector<CRefcountPtr<DAQOutputPort>> opened(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]->GetOutputPort().IsEmpty() && !list[i]->GetPort())
            opened[i] = outputs.Open(device, list[i]->GetName(), list[i]->GetOutputPort());
    {
        // Frames write the ports under the mutex: they change between frames.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked again under the lock, because Stop can run while the ports are being opened.
        if (m_set == started)
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (DAQOutputPort* port = opened[i])
                    list[i]->SetPort(port, port->GetOutputMin(), port->GetOutputMax(), port->GetUnit());
            // Moves the device to the controller and leaves the local pointer empty. If the set
            // had changed, the local pointer is still filled and the code below gives the device
            // back.
            m_device = std::exchange(device, CRefcountPtr<DAQDevicePool>());
        }
    }
    if (device)
        mode.ReleaseDAQDevice(device);
    return true;
}

void AnalogActuatorController::PrepareOutputs(AnalogActuatorSet& set, DAQDevicePool* device,
                                              UnattendedOutputs* unattended)
{
    for (AnalogActuator* output : set.GetOutputs())
    {
        CRefcountPtr<DAQOutputPort> port;
        if (unattended && !output->GetOutputPort().IsEmpty())
            port = unattended->Open(device, output->GetName(), output->GetOutputPort());
        else if (device && !output->GetOutputPort().IsEmpty())
        {
            port = device->OpenOutput(output->GetOutputPort());
            port->SetLabel(output->GetName());
        }
        if (!port)
        {
            // The range 0 to -1 makes MapValue return display units, so an output without a port
            // still gets a value in the frame entries.
            output->SetPort(nullptr, 0, -1, CString());
            continue;
        }
        output->SetPort(port, port->GetOutputMin(), port->GetOutputMax(), port->GetUnit());
    }
}

void AnalogActuatorController::Stop()
{
    CRefcountPtr<AnalogActuatorSet> set;
    CRefcountPtr<DAQDevicePool> device;
    {
        // A frame being written holds the lock: the ports go only after it is done.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_set)
            return;
        m_session = nullptr;
        // Moving the set out marks the controller as stopped: a frame processed from now on finds
        // no set and returns.
        set = std::exchange(m_set, CRefcountPtr<AnalogActuatorSet>());
        device = std::exchange(m_device, CRefcountPtr<DAQDevicePool>());
        m_status = 0;
        m_entries.clear();
    }
    m_binding->Disable();
    set->ReleasePorts();
    // Stop also runs from the destructor, when the mode object may already be gone; the release is
    // skipped then.
    if (device && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().ReleaseDAQDevice(device);
    Fire(&AnalogActuatorControllerEventSink::OnAnalogActuatorControllerStopped, std::ref(*this));
    SystemLog::Instance().AddInfo(TranslateText("QV001835", "Analog actuator controller stopped."),
                                  AnalogControllerUtcNow());
}

bool AnalogActuatorController::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_set);
}

bool AnalogActuatorController::HoldsDAQDevice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_device);
}

CRefcountPtr<AnalogActuatorSet> AnalogActuatorController::GetActuatorSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

int AnalogActuatorController::GetUpdateStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

std::vector<MeasurementOutputEntry> AnalogActuatorController::GetEntries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

void AnalogActuatorController::OnFrameAcquisitionDone(RealtimeSupply*, const FrameAcquisitionInfo& info)
{
    KaloAutomationState* state = GetThermoAutomationState(info.frame);
    if (!state || !state->IsProcessingFrame())
        return;
    // Each of the two calls locks the mutex for itself, as one thread must not lock a std::mutex
    // twice. If Stop gets in between, the frame receives status 0 and no entries.
    ProcessFrame(info.frame, *state);
    AttachToFrame(*state);
}

void AnalogActuatorController::ProcessFrame(const CThermo* thermo, const KaloAutomationState& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_set || !m_session || !m_session->ValueSource())
        return;
    const std::vector<AnalogActuator*> outputs = m_set->GetOutputs();
    // The entries were counted at Start. If the set has a different number of outputs by now,
    // pairing by index would mix them up or run past the end.
    if (outputs.size() != m_entries.size())
        return;
    // Returning after this point leaves the entries with their last values; only the status says
    // that this frame updated none.
    m_status = 0;
    const std::vector<KaloConditionState>& conditions = state.GetConditionStates();
    if (!m_set->IsUpdateConditionMet(conditions))
        return;
    ThermoProbeValueSource& source = *m_session->ValueSource();
    size_t updated = 0;
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        AnalogActuator& output = *outputs[i];
        // A skipped output keeps its earlier entry, and its port is not written.
        if (!IsAnalogOutputPanelLive(thermo, output.GetPanelIndex()) ||
            !IsAnalogConditionMet(output.GetUpdateCondition(), conditions))
            continue;
        ++updated;
        MeasurementOutputEntry& entry = m_entries[i];
        double value = 0;
        double time = 0;
        if (output.GetValue(source, value, time))
            entry.value = output.MapValue(value);
        else
        {
            entry.value = ActionMeasurement::Undef();
            time = AnalogControllerOleNow();
        }
        WriteOutput(output, entry.value, time);
    }
    // Of three outputs, three updated give 1, one or two give 2, and none leaves 0. A set without
    // outputs gives 1, since 0 equals 0.
    if (updated == outputs.size())
        m_status = 1;
    else if (updated > 0)
        m_status = 2;
}

// A CException from the port is logged and not passed on, so the remaining outputs of the frame
// are still written. An undefined value is not sent to the port.
void AnalogActuatorController::WriteOutput(AnalogActuator& output, double value, double time)
{
    DAQOutputPort* port = output.GetPort();
    if (!port || value == ActionMeasurement::Undef())
        return;
    try
    {
        port->Write(value, time);
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        SystemLog::Instance().AddRepeated(kAnalogWriteFailedLogId, error, AnalogControllerUtcNow());
    }
}

void AnalogActuatorController::AttachToFrame(KaloAutomationState& state)
{
    if (!state.GetExtraData())
        state.SetExtraData(CRefcountPtr<KaloAutomationExtra>(new KaloAutomationExtra));
    // Extra data of another type is left as it is, and the frame then gets no output record.
    auto* extra = dynamic_cast<KaloAutomationExtra*>(state.GetExtraData());
    if (!extra)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    extra->outputsUpdatingStatus = m_status;
    extra->measurementOutputEntries = m_entries;
}

// Nothing to start counts as success. A CException from Start is logged and turned into 0, so the
// caller has to look at the result to notice a failure.
int StartAnalogOutputs(ProcessControlSession& session, AnalogActuatorSet* set)
{
    if (!set || set->GetCount() == 0)
        return 1;
    try
    {
        ProcessControlMode::Instance().GetAnalogController().Start(false, &session, set, true);
        return 1;
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        CString text;
        text.Format(TranslateText("QV001846", "Measurement outputs: auto-start failed. Error:\n'%s'").GetString(),
                    error.GetString());
        SystemLog::Instance().AddError(text, AnalogControllerUtcNow());
        return 0;
    }
}
} // namespace quarnet
