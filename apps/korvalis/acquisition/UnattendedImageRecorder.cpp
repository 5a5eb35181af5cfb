/*
 * Runs one image recorder without a user present, from stored settings to logged results.
 * AutoStartUnattendedImageRecorder loads the project's settings, turns them into recorder
 * parameters, adds the triggers and calls Start. The recorder then outlives single supplies:
 * application messages start it on a new supply and stop it when one goes, while Stop discards it.
 * UnattendedImageRecorder is the recorder's sink and hands the events on to its own observers,
 * adding its own reaction to errors.
 */
#include "korvalis/acquisition/UnattendedImageRecorder.h"

#include "afx/Cursor.h"
#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/TriggerPairSelector.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
// The setup page stores under the same section name; the two must stay equal, or the automatic
// start would not find the page's settings.
constexpr const char kImageRecorderSection[] = "UnattendedImageRecorder";

FILETIME ImageRecorderUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

void LogImageRecorderAutoStartFailure(const CString& error)
{
    SystemLog::Instance().AddAutoStartFailure(
        TranslateText("QV001878", "Image recorder auto-start failed. Error:\n'%s'"), error);
}
} // namespace

// ---- parameters

void UnattendedImageRecorderParameters::Load(SettingsProfile& section)
{
    recordingEnabled = section.GetProfileInt("RecordingEnabled", 0);
    storeFramesSeparately = section.GetProfileInt("StoreFramesSeparately", 0);
    location = section.GetProfileString("Location", CString());
    changeSpeed = section.GetProfileInt("ChangeSpeed", 0);
    const CString rate = section.GetProfileString("FrameRate", CString());
    double value = 0;
    // The rate is kept as text. The comparison of value with itself is false for NaN alone, so
    // "12.5" gives 12.5, while an empty text, one that does not parse and one that parses to NaN
    // give 25.
    frameRate = !rate.IsEmpty() && StringToDouble(rate.GetString(), &value) && value == value ? value : 25.0;
    frameRateUnit = section.GetProfileInt("FrameRateUnit", e_FrameRateUnit_FPS);
    startTriggerId = section.GetProfileString("StartTriggerId", CString());
    stopTriggerId = section.GetProfileString("StopTriggerId", CString());
    cycle = section.GetProfileInt("Cycle", 1);
    cyclesTogether = section.GetProfileInt("CyclesTogether", 0);
    framesBefore = section.GetProfileInt("FramesBefore", 0);
    framesAfter = section.GetProfileInt("FramesAfter", 0);
}

void UnattendedImageRecorderParameters::Save(SettingsProfile& section) const
{
    section.WriteProfileInt("RecordingEnabled", recordingEnabled);
    section.WriteProfileInt("StoreFramesSeparately", storeFramesSeparately);
    section.WriteProfileString("Location", location);
    section.WriteProfileInt("ChangeSpeed", changeSpeed);
    CString rate;
    // %g keeps six significant digits, so 29.970030 is stored as "29.97".
    rate.Format("%g", frameRate);
    section.WriteProfileString("FrameRate", rate);
    section.WriteProfileInt("FrameRateUnit", frameRateUnit);
    section.WriteProfileString("StartTriggerId", startTriggerId);
    section.WriteProfileString("StopTriggerId", stopTriggerId);
    section.WriteProfileInt("Cycle", cycle);
    section.WriteProfileInt("CyclesTogether", cyclesTogether);
    section.WriteProfileInt("FramesBefore", framesBefore);
    section.WriteProfileInt("FramesAfter", framesAfter);
}

void UnattendedImageRecorderParameters::ToRecorderParameters(ImageRecorderParameters& out) const
{
    CRefcountPtr<RecordingLocation> where;
    if (!location.IsEmpty())
    {
        // The two settings become bits of one flag word: frames not stored separately and cycles
        // together give kFramesInOneFile | kCyclesTogether, and separate frames with single cycles
        // give 0.
        int flags = storeFramesSeparately ? 0 : RecordingLocation::kFramesInOneFile;
        if (cyclesTogether)
            flags |= RecordingLocation::kCyclesTogether;
        where = new RecordingLocation(location, flags);
    }
    else
        where = RecordingLocation::InitDefault("<project>");
    out.location = new RunningRecordingLocation(where);
    // The rate is converted here, so the unit handed on is frames per second whatever unit was
    // stored. Without a speed change the rate is 0 and the stored number is ignored.
    out.frameRate = changeSpeed ? FrameRateWithUnitToFPS(frameRate, frameRateUnit) : 0;
    out.frameRateUnit = e_FrameRateUnit_FPS;
    out.cycle = cycle;
    out.framesBefore = framesBefore;
    out.framesAfter = framesAfter;
}

// ---- recorder

UnattendedImageRecorder::UnattendedImageRecorder() : AppMessageSubscriber(1) {}

UnattendedImageRecorder::~UnattendedImageRecorder()
{
    if (m_recorder)
    {
        // The sink is removed before the recorder goes, so its destruction cannot call back into
        // an object that is itself being destroyed. Unlike Stop, this neither tells the observers
        // nor writes to the log.
        m_recorder->RemoveSink(*this);
        m_recorder.reset();
    }
}

void UnattendedImageRecorder::Start(const ImageRecorderParameters& parameters)
{
    if (m_recorder)
        throw new CCustomException("Image recorder is already running.");
    m_recorder = std::make_unique<ImageRecorder>(parameters);
    // Nobody watches: a target that cannot take a recording is looked at before each start, not
    // written at every frame, and the first signal after it takes files again records.
    m_recorder->SetLookBeforeTriggeredStart(true);
    m_recorder->AddSink(*this);
    // Observers hear of the recorder before it is attached, so they know it when the events of its
    // start arrive.
    Fire(&UnattendedImageRecorderEventSink::OnImageRecorderCreated, m_recorder.get());
    // Without a document or supply this is no failure: the recorder exists unattached, and
    // OnAppMessage starts it when a supply comes.
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr)
        if (!m_recorder->Start(document, supply))
        {
            // The text is fetched while the recorder still exists, because the exception is thrown
            // after the reset.
            const CString error = m_recorder->GetLastError();
            m_recorder->RemoveSink(*this);
            m_recorder.reset();
            Fire(&UnattendedImageRecorderEventSink::OnImageRecorderDestroyed, static_cast<ImageRecorder*>(nullptr));
            throw new CCustomException(error);
        }
    SystemLog::Instance().AddInfo(TranslateText("QV001875", "Unattended image recorder started."),
                                  ImageRecorderUtcNow());
}

void UnattendedImageRecorder::Stop()
{
    if (!m_recorder)
        return;
    // Stopped while still observed: what its last writes found reaches the pane and the log.
    m_recorder->Stop();
    m_recorder->RemoveSink(*this);
    // The observers get a pointer that is still valid, so they can let go of the recorder before
    // the reset deletes it.
    Fire(&UnattendedImageRecorderEventSink::OnImageRecorderDestroyed, m_recorder.get());
    m_recorder.reset();
    SystemLog::Instance().AddInfo(TranslateText("QV001876", "Unattended image recorder stopped."),
                                  ImageRecorderUtcNow());
}

void UnattendedImageRecorder::OnAppMessage(const AppMessage& message)
{
    if (!m_recorder)
        return;
    switch (message.code)
    {
    case AppMsg::FirstFramePresented:
    case AppMsg::LiveSupplyAttached:
    {
        auto* document = dynamic_cast<ThermoDoc*>(message.source);
        RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
        // Both messages can arrive for one supply, so the second finds the recorder started and is
        // ignored.
        if (!supply || m_recorder->IsStarted())
            break;
        // A supply that cannot take the recorder is logged; the recorder waits for the next one.
        if (!m_recorder->Start(document, supply))
            SystemLog::Instance().AddError(m_recorder->GetLastError(), ImageRecorderUtcNow());
        break;
    }
    case AppMsg::ImageSetRestarted:
    case AppMsg::LiveSupplyDetaching:
        // This ends the attachment and keeps the recorder object, so a later supply can start it
        // again with the same parameters and triggers.
        m_recorder->Stop();
        break;
    default:
        break;
    }
}

void UnattendedImageRecorder::OnStarted(ImageRecorder* recorder)
{
    Fire(&UnattendedImageRecorderEventSink::OnStarted, recorder);
}

void UnattendedImageRecorder::OnStopped(ImageRecorder* recorder)
{
    Fire(&UnattendedImageRecorderEventSink::OnStopped, recorder);
}

void UnattendedImageRecorder::OnRecordingStarted(ImageRecorder* recorder)
{
    Fire(&UnattendedImageRecorderEventSink::OnRecordingStarted, recorder);
}

void UnattendedImageRecorder::OnRecordingStopped(ImageRecorder* recorder, int framesAfterPending)
{
    Fire(&UnattendedImageRecorderEventSink::OnRecordingStopped, recorder, framesAfterPending);
}

void UnattendedImageRecorder::OnRecordingAfterStopFinished(ImageRecorder* recorder)
{
    Fire(&UnattendedImageRecorderEventSink::OnRecordingAfterStopFinished, recorder);
}

void UnattendedImageRecorder::OnFileChanged(ImageRecorder* recorder, const CString& path)
{
    Fire(&UnattendedImageRecorderEventSink::OnFileChanged, recorder, path);
}

void UnattendedImageRecorder::OnFrameRate(ImageRecorder* recorder, double fps)
{
    Fire(&UnattendedImageRecorderEventSink::OnFrameRate, recorder, fps);
}

void UnattendedImageRecorder::OnError(ImageRecorder* recorder, const CString& message)
{
    // An observer may discard the recorder while it handles the error. The check after this call
    // therefore compares the pointer with m_recorder before it asks the recorder anything.
    Fire(&UnattendedImageRecorderEventSink::OnError, recorder, message);
    // The errors of a recorder's stop come while it detaches: nothing is left to stop then.
    if (!recorder || recorder != m_recorder.get() || !recorder->IsStarted())
        return;
    recorder->StopRecording(false);
}

bool AutoStartUnattendedImageRecorder(ProcessControlSession&)
{
    // Without a section the defaults apply, recordingEnabled stays 0 and the function reports
    // success without starting anything.
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kImageRecorderSection);
    UnattendedImageRecorderParameters stored;
    if (section)
        stored.Load(*section);
    if (!stored.recordingEnabled)
        return true;
    ImageRecorderParameters parameters;
    stored.ToRecorderParameters(parameters);
    // An unattended start must not wait for a click on a warning box: the invalid location is
    // logged, and the start fails.
    CString invalid;
    // Validate fills in the reason without showing a box, in contrast to the setup page, which
    // warns the user through ValidateOrWarn.
    if (!parameters.location->GetLocation() || !parameters.location->GetLocation()->Validate(&invalid))
    {
        LogImageRecorderAutoStartFailure(invalid);
        return false;
    }
    try
    {
        CWaitCursor wait;
        parameters.location->FindNextIndex(false);
        // The triggers are made anew from the stored identifiers and options, as there is no page
        // whose trigger objects could be used. A missing one throws and ends in the handler below.
        CreateTriggerPair(section, stored.startTriggerId, stored.stopTriggerId, parameters.startTrigger,
                          parameters.stopTrigger);
        ProcessControlMode::Instance().GetImageRecorder().Start(parameters);
        return true;
    }
    catch (CException* e)
    {
        // The text is copied before Delete, which frees the exception; exceptions thrown as
        // pointers are the handler's to delete.
        const CString error = GetErrorString(e);
        e->Delete();
        LogImageRecorderAutoStartFailure(error);
        return false;
    }
}
} // namespace quarnet
