/*
 * Runs the conditions and measurements of one session against the frames of a live document. Start
 * activates both sets with the leased devices, AttachDocument hooks the monitor to the document's
 * supply, and after EnableEvaluation a frame goes from OnFrameAcquisition through
 * EvaluateFrameSafely to EvaluateFrame. Detach undoes the attachment but keeps the session, so a
 * restarted acquisition can attach again; Stop also gives up the session and the devices. m_lock
 * keeps changes of the sets apart from the evaluation of a frame, while observers hear of start,
 * attachment and stop outside it.
 */
#include "korvalis/automation/ActionFunctionMonitor.h"

#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterOutsideAccessProbedData.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <exception>

namespace quarnet
{
namespace
{
FILETIME MonitorUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The sources of the probed image as the measurement set looks them up; none without an image.
class MonitorProbedSources : public ThermoProbeSourceFinder
{
public:
    explicit MonitorProbedSources(ProbedThermoImage* image) : m_image(image) {}
    ThermoProbe* FindProbe(const CString& name) override { return m_image ? m_image->FindProbe(name) : nullptr; }

private:
    // Not owned; the finder lives only for one EvaluateFrame call, during which the caller holds
    // the image.
    ProbedThermoImage* m_image;
};
} // namespace

ActionFunctionMonitor::ActionFunctionMonitor() : AppMessageSubscriber(1) {}

ActionFunctionMonitor::~ActionFunctionMonitor()
{
    Stop();
}

bool ActionFunctionMonitor::IsRunning() const
{
    std::lock_guard guard(m_lock);
    return static_cast<bool>(m_session);
}

void ActionFunctionMonitor::GetSession(CRefcountPtr<ProcessControlSession>& session) const
{
    std::lock_guard guard(m_lock);
    // The caller gets a reference of its own, so the session outlives a Stop that follows.
    session = m_session;
}

bool ActionFunctionMonitor::IsEvaluationEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_evaluationEnabled != 0;
}

bool ActionFunctionMonitor::MeasuresAnalysisObjects() const
{
    // A trait in either set is enough. The result decides whether a frame gets a probed image and
    // whether the document's objects are locked.
    return m_session && (m_session->GetConditions().CheckTraitPresent(e_ActionTraitAnalysisObjects) ||
                         m_session->GetMeasurements().CheckTraitPresent(e_ActionTraitAnalysisObjects));
}

void ActionFunctionMonitor::Start(bool interactive, ProcessControlSession* session, bool unattended)
{
    {
        std::lock_guard guard(m_lock);
        if (m_session)
            throw new CCustomException("Condition monitor is already running.");
        // A null session is no error: nothing is started, logged or announced. A running monitor
        // throws even then, because that check comes first.
        if (!session)
            return;
        ProcessControlMode& mode = ProcessControlMode::Instance();
        // Leases taken during the start go back unless the monitor keeps them.
        DAQDeviceHandle daq;
        // Both handles are declared before the activation guard and so destroyed after it: on a
        // failure the sets go inactive before their devices are returned.
        PTZDeviceHandle ptz;
        ActionConditionSet& conditions = session->GetConditions();
        ActionMeasurementSet& measurements = session->GetMeasurements();
        const bool readsDAQ = conditions.CheckTraitPresent(e_ActionTraitDAQInputs) ||
                              measurements.CheckTraitPresent(e_ActionTraitDAQInputs);
        // Only the conditions are asked about the PTZ device, whereas a DAQ device is leased when
        // either set reads its inputs.
        const bool readsPTZ = conditions.CheckTraitPresent(e_ActionTraitPTZDevice);
        if (readsDAQ && unattended)
            LeaseDAQDeviceUnattended(daq.Device(), true, false, "Condition monitoring");
        else if (readsDAQ)
            mode.AcquireDAQDevice(interactive, true, false, daq.Device());
        if (readsPTZ && unattended)
            LeasePTZDeviceUnattended(ptz.Device(), "Condition monitoring");
        else if (readsPTZ)
            mode.ConnectPTZDevice(interactive, ptz.Device());

        // A failure after this point leaves both sets inactive; the leases go back on the way out.
        struct ActivationGuard
        {
            ActionMeasurementSet& measurements;
            ActionConditionSet& conditions;
            bool done = false;
            ~ActivationGuard()
            {
                if (done)
                    return;
                measurements.Deactivate();
                conditions.Deactivate();
            }
        } activation{measurements, conditions};
        // The conditions add the measurements they need first, so that the activation below covers
        // these as well.
        conditions.CreateMeasurements(measurements);
        const ActionIO io{daq.Device(), ptz.Device(), nullptr};
        measurements.Activate(io);
        conditions.Activate(io);
        conditions.Events().AddSink(*this);
        activation.done = true;

        // Nothing after this point undoes the start. Detach takes the leases out of the handles,
        // and from now on Stop has to return them.
        m_session = session;
        m_daq = daq.Detach();
        m_ptz = ptz.Detach();
    }
    if (unattended)
    {
        // The callbacks hold this reference, so the session's address cannot be reused and their
        // comparison with m_session reliably tells whether the same session still runs.
        CRefcountPtr<ProcessControlSession> started(session);
        LateDevices& late = ProcessControlMode::Instance().GetLateDevices();
        // An unattended start goes on without a missing device: the sets were activated with a
        // null one, and the callback supplies it later.
        if (!m_daq && (session->GetConditions().CheckTraitPresent(e_ActionTraitDAQInputs) ||
                       session->GetMeasurements().CheckTraitPresent(e_ActionTraitDAQInputs)))
            late.AwaitDAQ("Condition monitoring", [this, started] { return TakeLateDAQDevice(started); });
        if (!m_ptz && session->GetConditions().CheckTraitPresent(e_ActionTraitPTZDevice))
            late.AwaitPTZ("Condition monitoring", [this, started] { return TakeLatePTZDevice(started); });
    }
    // A document that is already live is taken at once. One without a supply is ignored here and
    // picked up when OnAppMessage hears of it.
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
        AttachDocument(document);
    SystemLog::Instance().AddInfo(TranslateText("QV001807", "Condition monitoring started."), MonitorUtcNow());
    Fire(&ActionFunctionMonitorEventSink::OnMonitorStarted, std::ref(*this));
}

bool ActionFunctionMonitor::TakeLateDAQDevice(const CRefcountPtr<ProcessControlSession>& started)
{
    DAQDeviceHandle daq;
    // False means that no device could be had yet; true ends the matter, whether the device was
    // taken or is no longer wanted.
    if (!ProcessControlMode::Instance().AcquireExistingDAQDevice(daq.Device()))
        return false;
    // Frames are evaluated under the lock: the sets change between frames.
    std::lock_guard guard(m_lock);
    // The session was stopped or replaced, or a device is already held. The handle then gives the
    // new lease back on return.
    if (m_session != started || m_daq)
        return true;
    m_daq = daq.Detach();
    ActivateDeviceFunctions(e_ActionTraitDAQInputs);
    return true;
}

bool ActionFunctionMonitor::TakeLatePTZDevice(const CRefcountPtr<ProcessControlSession>& started)
{
    PTZDeviceHandle ptz;
    if (!ProcessControlMode::Instance().AcquirePTZDevice(ptz.Device()))
        return false;
    std::lock_guard guard(m_lock);
    if (m_session != started || m_ptz)
        return true;
    m_ptz = ptz.Detach();
    ActivateDeviceFunctions(e_ActionTraitPTZDevice);
    return true;
}

void ActionFunctionMonitor::ActivateDeviceFunctions(int traits)
{
    // The caller holds m_lock. The other device may still be null, so traits limits the activation
    // to the functions of the device that just arrived.
    const ActionIO io{m_daq, m_ptz, nullptr};
    m_session->GetMeasurements().ActivateDevices(io, traits);
    m_session->GetConditions().ActivateDevices(io, traits);
}

void ActionFunctionMonitor::Stop()
{
    if (!IsRunning())
        return;
    // Must come before the session is cleared, since Detach needs it to deactivate the sets and
    // unlock the document's objects.
    Detach();
    {
        std::lock_guard guard(m_lock);
        // Cleared before the leases go back: a late device callback then sees a different session
        // and leaves m_daq and m_ptz alone.
        m_session = nullptr;
        m_evaluationEnabled = 0;
    }
    // When the monitor is destroyed with or after the mode, there may be no instance left to take
    // the leases.
    if (ProcessControlMode::HasInstance())
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        if (m_daq)
            mode.ReleaseDAQDevice(m_daq);
        if (m_ptz)
            mode.ReleasePTZDevice(m_ptz);
    }
    m_daq = nullptr;
    m_ptz = nullptr;
    SystemLog::Instance().AddInfo(TranslateText("QV001808", "Condition monitoring stopped."), MonitorUtcNow());
    Fire(&ActionFunctionMonitorEventSink::OnMonitorStopped, std::ref(*this));
}

void ActionFunctionMonitor::EnableEvaluation()
{
    bool announce = false;
    {
        std::lock_guard guard(m_lock);
        // A second call announces nothing. Without a supply there is nothing to announce yet
        // either, and AttachDocument does it once the document comes.
        announce = !m_evaluationEnabled && m_supply;
    }
    // Observers are told outside the lock: one that registers with the supply would otherwise wait
    // for the supply's observer list while the acquisition thread holds it and waits for this lock.
    if (announce)
        AnnounceAttachment();
    // Set after the announcement, so the observers know the document before its first frame is
    // evaluated.
    std::lock_guard guard(m_lock);
    m_evaluationEnabled = 1;
}

void ActionFunctionMonitor::AnnounceAttachment()
{
    ActionFunctionMonitorAttachment attachment{m_document, nullptr};
    CRefcountPtr<ProcessControlSession> session = m_session;
    // Each observer gets a reference of its own, released after its call.
    Fire(
        [&attachment, &session](ActionFunctionMonitorEventSink* sink, ActionFunctionMonitor& monitor)
        {
            ActionFunctionMonitorAttachment own{attachment.document, session};
            sink->OnMonitorAttached(monitor, own);
        },
        std::ref(*this));
    LockDocumentObjects(true);
}

void ActionFunctionMonitor::AttachDocument(ThermoDoc* document)
{
    RealtimeSupply* supply = nullptr;
    bool announce = false;
    {
        std::lock_guard guard(m_lock);
        // FirstFramePresented and LiveSupplyAttached may both arrive for one document; the second
        // finds m_supply set and changes nothing.
        if (!m_session || m_supply || !document)
            return;
        supply = document->GetRealtimeSupply();
        if (!supply)
            return;
        m_document = document;
        m_supply = supply;
        RebuildProbedData();
        ReactivateSets();
        announce = m_evaluationEnabled != 0;
    }
    if (announce)
        AnnounceAttachment();
    // Done without m_lock, because the acquisition thread may hold the supply's observer list
    // while it waits for that lock. Registering last also means that the data and the sets are
    // ready when frames arrive.
    supply->AddSink(*this);
    supply->ClearQueuedFrames();
}

void ActionFunctionMonitor::ReactivateSets()
{
    // A supply that went away took the sets' activation and the forwarding of condition events
    // with it; without this a restarted acquisition would evaluate inactive sets and no routine,
    // trigger or output would hear of a condition again.
    ActionConditionSet& conditions = m_session->GetConditions();
    // On the first attachment after Start the sets are still active, and adding the sink again is
    // avoided.
    if (conditions.IsActive())
        return;
    ActionMeasurementSet& measurements = m_session->GetMeasurements();
    try
    {
        const ActionIO io{m_daq, m_ptz, nullptr};
        measurements.Activate(io);
        conditions.Activate(io);
        conditions.Events().AddSink(*this);
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        // The attachment goes on with inactive sets; the failure is only logged, and a later
        // attachment tries again.
        measurements.Deactivate();
        conditions.Deactivate();
        SystemLog::Instance().AddError(error, MonitorUtcNow());
    }
}

void ActionFunctionMonitor::RebuildProbedData()
{
    // AttachDocument calls this while it holds m_lock, so the lock must be one that the same
    // thread can take twice.
    std::lock_guard guard(m_lock);
    if (!m_document || !m_session)
        return;
    m_session->SetProbedData(CRefcountPtr<ThermoDocProbedData>(new ThermoDocProbedDataCopy(m_document)));
    // The value source is made once per attachment and survives a rebuild of the probed data.
    // ValueSource gives access to a plain pointer, which Detach deletes.
    if (!m_session->ValueSource())
    {
        m_session->GetAutomationCache(m_cache);
        m_session->ValueSource() = new KaloMeasurementWithCacheThermoProbeValueSource(m_cache);
    }
}

void ActionFunctionMonitor::LockDocumentObjects(bool lock)
{
    if (!m_document || !MeasuresAnalysisObjects())
        return;
    for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
        if (object && object->GetType() != e_Label)
            object->SetLocked(lock);
}

void ActionFunctionMonitor::Detach()
{
    RealtimeSupply* supply = nullptr;
    {
        // Under the lock: the acquisition thread may be evaluating the sets right now.
        std::lock_guard guard(m_lock);
        if (m_session)
        {
            m_session->GetMeasurements().Deactivate();
            m_session->GetConditions().Deactivate();
            m_session->GetConditions().Events().RemoveSink(*this);
        }
        // Taken out under the lock but unregistered after it, for the same reason as in
        // AttachDocument: waiting for the supply's list with m_lock held could block both threads.
        supply = m_supply;
        m_supply = nullptr;
    }
    if (supply)
        supply->RemoveSink(*this);
    // Has to run while m_document and m_session are still set; without either, LockDocumentObjects
    // returns and the objects would stay locked.
    LockDocumentObjects(false);

    std::lock_guard guard(m_lock);
    if (m_session)
    {
        m_session->SetProbedData(nullptr);
        // Deleted under the lock, so no frame is using it. A frame evaluated afterwards finds null
        // and takes the empty source.
        delete m_session->ValueSource();
        m_session->ValueSource() = nullptr;
    }
    m_document = nullptr;
    m_cache = nullptr;
}

void ActionFunctionMonitor::OnAppMessage(const AppMessage& message)
{
    if (!IsRunning())
        return;
    switch (message.code)
    {
    case AppMsg::CollectionRead:
        RebuildProbedData();
        break;
    case AppMsg::FirstFramePresented:
    case AppMsg::LiveSupplyAttached:
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            AttachDocument(document);
        break;
    case AppMsg::ImageSetRestarted:
    case AppMsg::LiveSupplyDetaching:
        // Only the watched document counts. Detach leaves the session and m_evaluationEnabled as
        // they are, so the next attachment is announced and evaluated without another
        // EnableEvaluation.
        if (message.source && dynamic_cast<ThermoDoc*>(message.source) == m_document && m_document)
            Detach();
        break;
    default:
        break;
    }
}

void ActionFunctionMonitor::OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo& info)
{
    if (info.phase != 1 || !info.frame)
        return;
    KaloAutomationState* state = GetThermoAutomationState(info.frame);
    if (!state || !state->IsProcessingFrame())
        return;
    // Held for the whole evaluation, so Detach, Stop and late devices wait until the frame is
    // finished.
    std::lock_guard guard(m_lock);
    if (!m_session || !m_evaluationEnabled)
        return;
    EvaluateFrameSafely(*info.frame, info.delay);
}

void ActionFunctionMonitor::EvaluateFrameSafely(CThermo& frame, double interval)
{
    // Whatever one frame's evaluation throws is folded into the log, and the next frame is
    // evaluated as usual: an escaping exception would end the acquisition thread.
    CString error;
    try
    {
        const double time = frame.UTCDateTime();
        ProcessControlSession& session = *m_session;
        // Held for the frame: a routine may replace the session's data meanwhile.
        const CRefcountPtr<ThermoDocProbedData> held = session.GetProbedDataRef();
        ThermoDocProbedData* data = held;
        // The filters change the frame itself before any value is read from it. They are skipped
        // when no client needs them or the temporary buffers cannot be allocated.
        if (data && session.HasFilterClients() && frame.AllocTemps(1, 1, nullptr))
        {
            FilterOutsideAccessProbedData access(data, &frame, session.GetEvaluationBuffer(), 0);
            data->GetFilterList()->ApplyToImage(frame, &access);
        }
        if (data && MeasuresAnalysisObjects())
        {
            CRefcountPtr<ProbedThermoDoc> image =
                ProbedThermoDoc::Create(data, &frame, session.GetEvaluationBuffer(), 0);
            EvaluateFrame(time, image, interval, frame);
            // Added after the evaluation, when the frame's state holds its measurement values.
            // Frames without analysis objects to measure are not cached.
            if (m_cache)
                m_cache->Add(time, GetThermoAutomationState(&frame));
        }
        else
            EvaluateFrame(time, nullptr, interval, frame);
        return;
    }
    catch (CException* e)
    {
        error = GetErrorString(e);
        e->Delete();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = "Unknown error.";
    }
    // An exception may carry no text; the log entry still needs some.
    if (error.IsEmpty())
        error = "Unknown error.";
    SystemLog::Instance().AddRepeated(kEvaluationErrorLogId, error, MonitorUtcNow());
}

void ActionFunctionMonitor::EvaluateFrame(double time, ProbedThermoImage* image, double interval, CThermo& frame)
{
    KaloAutomationState* state = GetThermoAutomationState(&frame);
    if (!state)
        return;
    ProcessControlSession& session = *m_session;
    MonitorProbedSources sources(image);
    ThermoProbeSourceFinder* finder = image ? &sources : nullptr;
    std::vector<KaloMeasurementValue>& values = state->GetMeasurementValues();
    // The measurements run in two passes around the conditions, and both write into the vector in
    // the frame's own state. The first pass must come first, because the conditions read its
    // values through the source.
    session.GetMeasurements().Update(0, finder, interval, values);
    EmptyThermoProbeValueSource empty;
    ThermoProbeValueSource* source = &empty;
    if (KaloMeasurementWithCacheThermoProbeValueSource* actual = session.ValueSource())
    {
        // Hands over this frame's time, mark and values; a source left with the previous frame's
        // values would let the conditions judge old data.
        actual->SetActualValues(time, (frame.m_valueFlags & CThermo::vfMarkedFrame) ? 1 : 0, values);
        source = actual;
    }
    session.GetConditions().Update(&frame, *source, interval, state->GetConditionStates());
    session.GetMeasurements().Update(1, finder, interval, values);
}

void ActionFunctionMonitor::OnConditionTriggered(ActionConditionSet&, ActionCondition& condition)
{
    Fire(&ActionFunctionMonitorEventSink::OnConditionTriggered, std::ref(condition));
}

void ActionFunctionMonitor::OnConditionStateChanged(ActionConditionSet&, ActionCondition& condition, int)
{
    // The state passed by the set is dropped, so observers have to ask the condition itself.
    Fire(&ActionFunctionMonitorEventSink::OnConditionStateChanged, std::ref(condition));
}
} // namespace quarnet
