/*
 * Feeds a collector's output into trend files and reports the progress to event sinks. Start
 * creates the file state and hands the measurement set to the collector, which answers through
 * SetFormat, where a file begins, and AddRecords, where rows are written. A non-null m_state is
 * what counts as recording, so dropping it turns later deliveries away. Errors take two ways: one
 * from beginning a file is parked for Start to throw, one from writing rows is logged and ends the
 * recording.
 */
#include "korvalis/probes/ThermoProbeTrendRecorder.h"

#include "basalt/Stream.h"
#include "feedcore/ActionMeasurementSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/probes/TrendFileState.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <cmath>

namespace quarnet
{
namespace
{
CString ExceptionText(CException* e)
{
    // Zeroed so that an exception without a message yields an empty text.
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof(text));
    return CString(text);
}
} // namespace

ThermoProbeTrendRecorderParameters::ThermoProbeTrendRecorderParameters() = default;
ThermoProbeTrendRecorderParameters::ThermoProbeTrendRecorderParameters(
    const ThermoProbeTrendRecorderParameters& other) = default;
ThermoProbeTrendRecorderParameters&
ThermoProbeTrendRecorderParameters::operator=(const ThermoProbeTrendRecorderParameters& other) = default;
ThermoProbeTrendRecorderParameters::~ThermoProbeTrendRecorderParameters() = default;

void ThermoProbeTrendRecorderParameters::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("file_format");
    stream->WriteInt(fileFormat);
    // A missing location is written as no record at all; Load resets the fields first, so it comes
    // back as null.
    if (location)
    {
        stream->BeginRecordOut("location");
        stream->WriteStr(location->GetPathPattern());
    }
    stream->BeginRecordOut("append");
    stream->WriteInt(append);
    stream->BeginRecordOut("aggregate_time");
    stream->WriteDbl(aggregateTimeS);
}

// Returns 1 when the value was read and 0 for an unknown name, whose value is still unread. An
// aggregate time that is not finite counts as read too, though it is not taken over.
int ThermoProbeTrendRecorderParameters::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "file_format")
        fileFormat = stream->ReadInt();
    else if (name == "location")
        location = new RecordingLocation(stream->ReadStr(), 0);
    else if (name == "append")
        append = stream->ReadInt();
    else if (name == "aggregate_time")
    {
        const double seconds = stream->ReadDbl();
        // A stored time that is no number keeps the default.
        if (std::isfinite(seconds))
            aggregateTimeS = seconds;
    }
    else
        return 0;
    return 1;
}

void ThermoProbeTrendRecorderParameters::Load(IIStream* stream)
{
    *this = ThermoProbeTrendRecorderParameters();
    // The reset before this keeps fields without a record from holding on to their earlier values.
    PlainPersist::Load(stream);
}

ThermoProbeTrendRecorder::ThermoProbeTrendRecorder(ThermoDoc* document,
                                                   const ThermoProbeTrendRecorderParameters& parameters,
                                                   ThermoDocProbedData* data)
    : m_document(document), m_collector(document, this, data), m_parameters(parameters)
{
}

ThermoProbeTrendRecorder::~ThermoProbeTrendRecorder()
{
    Stop(0);
    // A parked exception that no Start has rethrown still belongs to the recorder.
    if (m_pending)
        m_pending->Delete();
}

void ThermoProbeTrendRecorder::SetParameters(const ThermoProbeTrendRecorderParameters& parameters)
{
    m_parameters.fileFormat = parameters.fileFormat;
    m_parameters.location = parameters.location;
    m_parameters.append = parameters.append;
    m_parameters.aggregateTimeS = parameters.aggregateTimeS;
}

bool ThermoProbeTrendRecorder::IsRecording() const
{
    return m_state != nullptr;
}

CString ThermoProbeTrendRecorder::GetFilePath() const
{
    return m_state ? m_state->GetPath() : CString();
}

void ThermoProbeTrendRecorder::Start(ActionMeasurementSet* set)
{
    // A restart ends the running recording as a requested stop, so observers see OnStopped before
    // the new file.
    if (IsRecording())
        Stop(0);
    if (!m_parameters.location)
        AfxThrowInvalidArgException();
    // While this is set AddRecords drops what it is given, so no rows are written during the setup
    // of the collector.
    m_starting = 1;
    // Must exist before the collector gets the set, because SetFormat does nothing without it.
    m_state = std::make_unique<TrendFileState>(m_parameters.location, m_parameters.append);
    m_collector.SetMeasurementSet(set, m_parameters.aggregateTimeS, kDeliveryIntervalS);
    m_starting = 0;
    if (m_pending)
    {
        // Thrown as it was caught, so that callers catch it by its own class.
        const std::exception_ptr pending = m_pendingThrow;
        // Both members are cleared before the throw: from then on the catcher owns the exception,
        // and the destructor would otherwise delete it a second time.
        m_pending = nullptr;
        m_pendingThrow = nullptr;
        std::rethrow_exception(pending);
    }
}

void ThermoProbeTrendRecorder::Stop(int reason)
{
    // The collector lets go of the set while m_state still exists, so rows it may deliver during
    // this call still find their file.
    m_collector.ClearMeasurementSet();
    // Read only after the collector is cleared. AddRecords drops m_state before it calls Stop(1),
    // so this is false after a write error and the reason alone makes the event fire.
    const bool wasRecording = IsRecording();
    m_state.reset();
    // A destructor may stop a recorder that never ran; only a recording ends with an event.
    if (wasRecording || reason != 0)
        Fire(&ThermoProbeTrendRecorderEventSink::OnStopped, this, reason);
}

// The tag is the message text of the document's current frame, empty without a document or frame.
CString ThermoProbeTrendRecorder::CurrentFrameTag() const
{
    const CThermo* current = m_document ? m_document->GetThermo() : nullptr;
    return current ? current->GetMessageText() : CString();
}

void ThermoProbeTrendRecorder::SetFormat(const std::vector<KaloMeasurementValue>& format)
{
    if (!m_state)
        return;
    try
    {
        CString path;
        m_state->StartFile(CurrentFrameTag(), format, m_parameters.fileFormat, &path);
        Fire(&ThermoProbeTrendRecorderEventSink::OnFileStarted, this, path);
    }
    catch (CException* e)
    {
        // Ends the recording state at once, so IsRecording is false and later rows are dropped.
        m_state.reset();
        if (m_pending)
            m_pending->Delete();
        // Two handles on one exception: the pointer allows it to be deleted if it is never thrown,
        // the exception_ptr keeps its exact class for the rethrow. An older parked one is deleted
        // first, since only one is held.
        m_pending = e;
        m_pendingThrow = std::current_exception();
    }
}

void ThermoProbeTrendRecorder::AddRecords(const CString& sourceName, const ThermoProbeTrendDataBuffer& buffer,
                                          size_t first, size_t count)
{
    if (!m_state || m_starting)
        return;
    try
    {
        CString path;
        // Checked before the rows are written, so the rows that cause a change of file go into the
        // new one.
        if (m_state->CheckRollover(sourceName, &path))
            Fire(&ThermoProbeTrendRecorderEventSink::OnFileStarted, this, path);
        m_state->AddRecords(buffer, first, count);
    }
    catch (CException* e)
    {
        // The failed file is given up first, so nothing more is written to it while the collector
        // is cleared in Stop. The error text has to be read before the exception is deleted.
        m_state.reset();
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        SystemLog::Instance().AddError(ExceptionText(e), now);
        e->Delete();
        Stop(1);
    }
}

void ThermoProbeTrendRecorder::OnFrame(const PresentedFrameInfo& frame, int sampled)
{
    Fire(&ThermoProbeTrendRecorderEventSink::OnFrame, this, frame.frame, sampled);
}
} // namespace quarnet
