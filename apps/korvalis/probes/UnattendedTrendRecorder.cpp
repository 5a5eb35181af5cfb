/*
 * Runs a trend recorder without a user, switched by a start and a stop trigger. Start keeps the
 * parameters and builds the recorder at once if the last created document has a live supply;
 * otherwise an application message builds it later, and messages also tear it down and rebuild it
 * as the supply goes and comes. The recorder passes its frames to the triggers, a firing trigger
 * comes back through OnTrigger, and HandleTrigger starts or stops the recording and arms the
 * opposite trigger. Observers are told of each of these steps. The setup at the end stores the
 * settings in a profile and turns them into parameters.
 */
#include "korvalis/probes/UnattendedTrendRecorder.h"

#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeMeasurementId.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
// Names under which settings are stored: after renaming one, Load no longer finds the saved value
// and falls back to its default.
constexpr const char kTrendSetupEnabledKey[] = "RecordingEnabled";
constexpr const char kTrendSetupLocationKey[] = "Location";
constexpr const char kTrendSetupFormatKey[] = "FileFormat";
constexpr const char kTrendSetupAppendKey[] = "Append";
constexpr const char kTrendSetupMeasurementsKey[] = "Measurements";
constexpr const char kTrendSetupAggregateKey[] = "AggregateTimeS";
constexpr const char kTrendSetupStartKey[] = "StartTriggerId";
constexpr const char kTrendSetupStopKey[] = "StopTriggerId";

FILETIME TrendRecorderUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}
} // namespace

// The constructing thread is taken as the main thread, so the object has to be created there.
// m_alive lets work posted from other threads find out whether this object still exists.
UnattendedTrendRecorder::UnattendedTrendRecorder()
    : AppMessageSubscriber(1), m_mainThread(std::this_thread::get_id()),
      m_alive(std::make_shared<UnattendedTrendRecorder*>(this))
{
}

// Clearing the pointer behind m_alive first turns trigger work still in the queue into a no-op.
// The sink and listeners are removed because the recorder and triggers would otherwise keep
// pointers to this object.
UnattendedTrendRecorder::~UnattendedTrendRecorder()
{
    *m_alive = nullptr;
    if (m_recorder)
    {
        m_recorder->RemoveSink(*this);
        m_recorder.reset();
    }
    for (ActionTrigger* trigger : {static_cast<ActionTrigger*>(m_parameters.startTrigger),
                                   static_cast<ActionTrigger*>(m_parameters.stopTrigger)})
        if (trigger)
        {
            trigger->Deactivate();
            trigger->AlterListener(this, false);
        }
}

bool UnattendedTrendRecorder::IsRecording() const
{
    return m_recorder && m_recorder->IsRecording();
}

void UnattendedTrendRecorder::Start(const UnattendedTrendRecorderParameters& parameters)
{
    if (m_recorder)
        throw new CCustomException("Trend recorder is already running.");
    m_active = 1;
    // Arming the start trigger may fire it at once; while this flag is set, StartRecording passes
    // a failure on to the caller instead of only logging it.
    m_starting = 1;
    m_parameters = parameters;
    try
    {
        CreateRecorder(ThermoDoc::GetLastCreated());
    }
    catch (...)
    {
        // m_active and any recorder already built stay as they are after a failure; Stop clears
        // them.
        m_starting = 0;
        throw;
    }
    m_starting = 0;
    SystemLog::Instance().AddInfo(TranslateText("QV002275", "Unattended trend recorder started."),
                                  TrendRecorderUtcNow());
}

void UnattendedTrendRecorder::Stop()
{
    if (!m_active && !m_recorder)
        return;
    // Cleared first so that no later message builds a new recorder. The parameters go only after
    // DestroyRecorder, which still needs their triggers.
    m_active = 0;
    DestroyRecorder();
    m_parameters = UnattendedTrendRecorderParameters();
    SystemLog::Instance().AddInfo(TranslateText("QV002276", "Unattended trend recorder stopped."),
                                  TrendRecorderUtcNow());
}

// Does nothing when inactive, when a recorder exists or when the document is null or has no live
// supply, so repeated messages are harmless.
void UnattendedTrendRecorder::CreateRecorder(ThermoDoc* document)
{
    if (!m_active || m_recorder || !document || !document->GetRealtimeSupply())
        return;
    m_recorder = std::make_unique<ThermoProbeTrendRecorder>(document, m_parameters);
    m_recorder->AddSink(*this);
    m_observers.Fire(&UnattendedTrendRecorderEventSink::OnRecorderCreated, std::ref(*this));
    // The stop trigger is prepared before the start trigger is armed. If the start trigger fires
    // during Activate, StartRecording arms the stop trigger, and a later Deactivate would undo
    // that.
    if (ActionTrigger* stop = m_parameters.stopTrigger)
    {
        stop->AlterListener(this, true);
        stop->Deactivate();
    }
    if (ActionTrigger* start = m_parameters.startTrigger)
    {
        start->AlterListener(this, true);
        start->Activate(nullptr);
    }
}

// Keeps m_active and the parameters, so the next attached supply gets a new recorder with the same
// triggers.
void UnattendedTrendRecorder::DestroyRecorder()
{
    if (!m_recorder)
        return;
    for (ActionTrigger* trigger : {static_cast<ActionTrigger*>(m_parameters.startTrigger),
                                   static_cast<ActionTrigger*>(m_parameters.stopTrigger)})
        if (trigger)
        {
            trigger->Deactivate();
            trigger->AlterListener(this, false);
        }
    // Stopped while this object is still a sink, so that an OnStopped report can reach the
    // observers.
    m_recorder->Stop(0);
    m_recorder->RemoveSink(*this);
    m_recorder.reset();
    m_observers.Fire(&UnattendedTrendRecorderEventSink::OnRecorderDestroyed, std::ref(*this));
}

void UnattendedTrendRecorder::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FirstFramePresented:
    case AppMsg::LiveSupplyAttached:
        // A source of another type becomes null here, which CreateRecorder ignores.
        CreateRecorder(dynamic_cast<ThermoDoc*>(message.source));
        break;
    case AppMsg::ImageSetRestarted:
    case AppMsg::LiveSupplyDetaching:
        DestroyRecorder();
        break;
    default:
        break;
    }
}

void UnattendedTrendRecorder::OnTrigger(ActionTrigger* trigger, void*)
{
    if (std::this_thread::get_id() == m_mainThread)
    {
        HandleTrigger(trigger);
        return;
    }
    // The recorder is touched on the main thread only; it may be gone when the work runs.
    std::weak_ptr<UnattendedTrendRecorder*> alive = m_alive;
    // Holds a reference so that the trigger outlives the wait in the queue.
    CRefcountPtr<ActionTrigger> keep(trigger);
    CRunLaterQueue::Post(
        [alive, keep]
        {
            if (const std::shared_ptr<UnattendedTrendRecorder*> self = alive.lock(); self && *self)
                (*self)->HandleTrigger(keep);
        });
}

void UnattendedTrendRecorder::OnTriggerError(ActionTrigger* trigger, void*, const CString& message)
{
    CString text;
    text.Format("%s trigger error: %s", trigger ? trigger->GetName().GetString() : "", message.GetString());
    SystemLog::Instance().AddError(text, TrendRecorderUtcNow());
}

void UnattendedTrendRecorder::HandleTrigger(ActionTrigger* trigger)
{
    // Checked again here because posted work can run after Stop or after the recorder was
    // destroyed.
    if (!m_active || !m_recorder || !trigger)
        return;
    if (trigger == static_cast<ActionTrigger*>(m_parameters.startTrigger))
        StartRecording();
    else if (trigger == static_cast<ActionTrigger*>(m_parameters.stopTrigger))
        StopRecording();
}

// The triggers switch even when nothing was started, be it for missing measurements or a logged
// error; the next attempt then comes only after the stop trigger has fired.
void UnattendedTrendRecorder::StartRecording()
{
    if (m_recorder && m_parameters.measurements)
    {
        try
        {
            m_recorder->Start(m_parameters.measurements);
            m_observers.Fire(&UnattendedTrendRecorderEventSink::OnRecordingStarted, std::ref(*this));
        }
        catch (CException* e)
        {
            if (m_starting)
            {
                // The caller gets the error; the triggers still switch, so the stop trigger ends the
                // attempt and the start trigger is armed again.
                if (m_parameters.startTrigger)
                    m_parameters.startTrigger->Deactivate();
                if (m_parameters.stopTrigger)
                    m_parameters.stopTrigger->Activate(nullptr);
                throw;
            }
            // The text is read before Delete frees the exception.
            SystemLog::Instance().AddError(GetErrorString(e), TrendRecorderUtcNow());
            e->Delete();
        }
    }
    if (m_parameters.startTrigger)
        m_parameters.startTrigger->Deactivate();
    // Armed last, so that a stop trigger firing at once finds the recording already begun.
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->Activate(nullptr);
}

void UnattendedTrendRecorder::StopRecording()
{
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->Deactivate();
    // The recorder may have ended the recording by itself, for which no second stop is needed.
    if (m_recorder && m_recorder->IsRecording())
        m_recorder->Stop(0);
    // Armed after the stop, so that a start trigger firing at once begins a new recording instead
    // of meeting the old one.
    if (m_parameters.startTrigger)
        m_parameters.startTrigger->Activate(nullptr);
}

void UnattendedTrendRecorder::OnFileStarted(ThermoProbeTrendRecorder*, const CString& path)
{
    m_observers.Fire(&UnattendedTrendRecorderEventSink::OnFileStarted, std::ref(*this), path);
}

void UnattendedTrendRecorder::OnStopped(ThermoProbeTrendRecorder*, int reason)
{
    m_observers.Fire(&UnattendedTrendRecorderEventSink::OnRecordingStopped, std::ref(*this), reason);
}

void UnattendedTrendRecorder::OnFrame(ThermoProbeTrendRecorder*, const CRefcountPtr<CThermo>& frame, int sampled)
{
    // The triggers see every frame the recorder sees.
    if (m_parameters.startTrigger)
        m_parameters.startTrigger->ProcessFrame(sampled, frame);
    if (m_parameters.stopTrigger)
        m_parameters.stopTrigger->ProcessFrame(sampled, frame);
}

// ---- setup

UnattendedTrendRecorderSetup::UnattendedTrendRecorderSetup()
    : aggregateTimeS(ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0))
{
}

void UnattendedTrendRecorderSetup::Save(SettingsProfile& section) const
{
    section.WriteProfileInt(kTrendSetupEnabledKey, recordingEnabled);
    section.WriteProfileString(kTrendSetupLocationKey, location);
    section.WriteProfileInt(kTrendSetupFormatKey, fileFormat);
    section.WriteProfileInt(kTrendSetupAppendKey, append);
    section.WriteProfileString(kTrendSetupMeasurementsKey, ToString(measurements));
    section.WriteProfileDouble(kTrendSetupAggregateKey, aggregateTimeS);
    section.WriteProfileString(kTrendSetupStartKey, startTriggerId);
    section.WriteProfileString(kTrendSetupStopKey, stopTriggerId);
}

void UnattendedTrendRecorderSetup::Load(SettingsProfile& section)
{
    recordingEnabled = section.GetProfileInt(kTrendSetupEnabledKey, 0);
    location = section.GetProfileString(kTrendSetupLocationKey, CString());
    // Without a stored location the default one is used, and it appends.
    fileFormat = section.GetProfileInt(kTrendSetupFormatKey, 0);
    if (fileFormat != 0 && fileFormat != 1)
        fileFormat = 0;
    append = section.GetProfileInt(kTrendSetupAppendKey, location.IsEmpty() ? 1 : 0);
    // Parsed into a separate list, so that unreadable text leaves the measurements empty rather
    // than partly filled.
    std::vector<ThermoProbeMeasurementId> ids;
    measurements.clear();
    if (FromString(section.GetProfileString(kTrendSetupMeasurementsKey, CString()), ids))
        measurements = std::move(ids);
    const double minimum = ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0);
    aggregateTimeS = section.GetProfileDouble(kTrendSetupAggregateKey, minimum);
    // Written as a negated comparison so that NaN, which fails every comparison, is also replaced
    // by the minimum.
    if (!(aggregateTimeS >= minimum))
        aggregateTimeS = minimum;
    startTriggerId = section.GetProfileString(kTrendSetupStartKey, CString());
    stopTriggerId = section.GetProfileString(kTrendSetupStopKey, CString());
}

// The trigger identifiers and the enabled flag are not carried over. Without a surrounding the
// measurements in out stay untouched; if they are null, StartRecording records nothing.
void UnattendedTrendRecorderSetup::ToParameters(ActionFunctionSurrounding* surrounding,
                                                UnattendedTrendRecorderParameters& out) const
{
    if (!location.IsEmpty())
        out.location = new RecordingLocation(location, 0);
    else
        out.location = RecordingLocation::InitDefault("<project> " + TranslateText("QV002255", "trend"));
    out.fileFormat = fileFormat;
    out.append = append;
    out.aggregateTimeS = aggregateTimeS;
    if (surrounding)
        out.measurements = CreateActionMeasurementSet(measurements);
}
} // namespace quarnet
