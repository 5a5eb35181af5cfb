/*
 * Turns processing frames into RTP images and registers the measurements whose values travel with
 * them. Start parses the settings text into a server configuration and a content choice, stores
 * the server and content together under the lock and then enables the document binding. After
 * that, each frame notification checks the server, builds records from the frame's automation
 * state without holding the lock, and takes the lock again to send. Stop takes the server away
 * under the same lock, so the frame handler has to look for it each time it locks.
 */
#include "korvalis/acquisition/RawImageStreamer.h"

#include "basalt/CustomException.h"
#include "basalt/IniFile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/ThermoProbe.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "omnikit/ImageServer.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <charconv>
#include <map>
#include <string>

namespace quarnet
{
namespace
{
constexpr char kRtpMessagePrefix[] = "RTP stream: ";
// Probe-object kinds 0 to 6; groups (4) and conditions (6) have no values of their own.
constexpr int kRtpProbeKindCount = 7;
constexpr int kRtpGroupKind = 4;
constexpr int kRtpConditionKind = 6;
// Measurement numbers 0 to 30 are tried on each probe and cast to e_ThermoProbeMeasurement, so the
// count must stay within that enumeration.
constexpr int kRtpMeasurementCount = 31;
// The probed view's options: sources shared with the document.
constexpr int kRtpProbedOptions = 4;

FILETIME RawStreamerUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The leading whole number of a setting ("1", " 2 "); 0 when there is none.
int RtpSettingInt(const CIniSection& section, const char* key)
{
    CString text;
    if (!section.GetValueString(key, text))
        return 0;
    // from_chars does not skip leading blanks, so " 2 " would read as 0 without the trim.
    text.Trim();
    const std::string& s = text.str();
    int value = 0;
    // On text without a leading number, or with one too large for an int, from_chars leaves value
    // alone and the 0 stands. Trailing text is ignored: "12abc" gives 12, while "+1" gives 0
    // because a plus sign is not accepted.
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Consumes the exception: the text is copied out first, then the object is deleted, so a caller
// must not touch e afterwards.
CString RawStreamerErrorText(CException* e)
{
    // Zero-filled, so the result is an empty text if no message gets written.
    char text[1024] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return text;
}

// The content keys of the unnamed section; false with the reason in error.
bool ParseRtpContent(const CString& text, RtpStreamContent& content, CString& error)
{
    // Starting from the defaults makes an absent key mean no measurements, no conditions and no
    // pixels, whatever content held before.
    content = RtpStreamContent{};
    // The system code page is UTF-8 here, so the text needs no conversion before reading.
    CIniFile ini;
    CIniReaderString reader(text);
    ini.Read(reader);
    // The empty name finds the keys that stand before the first section header. Text without such
    // keys is accepted and keeps the defaults.
    const auto it = ini.find(CString());
    if (it == ini.end())
        return true;
    const CIniSection& section = it->second;
    content.measurements = RtpSettingInt(section, "Measurements") != 0;
    content.conditions = RtpSettingInt(section, "Conditions") != 0;
    // Here exactly 1 counts, unlike the two switches above, which take any number but 0. With
    // "ImagePixels" at 2 no pixels are streamed and "PixelType" is not looked at, so a wrong type
    // there goes unreported.
    if (RtpSettingInt(section, "ImagePixels") != 1)
        return true;
    CString type;
    section.GetValueString("PixelType", type);
    type.Trim();
    if (type == "float")
        content.pixelType = e_StreamedImageFloat;
    else if (type == "word")
        content.pixelType = e_StreamedImageWord;
    else
    {
        error = "Required field 'PixelType' is missing or has a wrong value.";
        return false;
    }
    return true;
}

// The per-frame records of the frame's automation state.
std::vector<SIGroup> BuildRtpRecords(const KaloAutomationState* state, const RtpStreamContent& content)
{
    std::vector<SIGroup> groups;
    if (!state)
        return groups;
    // A group is added when the state has values at all, even if no source below can be parsed; it
    // then goes out without entries.
    if (content.measurements && !state->GetMeasurementValues().empty())
    {
        // Sources in ordinal order of their names; fields in the frame's order.
        std::map<std::string, SIEntry> sources;
        for (const KaloMeasurementValue& value : state->GetMeasurementValues())
        {
            ThermoProbeMeasurementId id;
            if (!ParseThermoProbeMeasurementSource(value.source, id))
                continue;
            // The first value of a source creates its entry and later ones find it again, so the
            // values of one source end up in one entry even when other sources' values lie between
            // them in the frame.
            SIEntry& entry = sources[id.source.str()];
            entry.name = id.source;
            SIField field;
            field.name = InternalName(id.measurement);
            field.value = value.value;
            entry.fields.push_back(field);
        }
        SIGroup group;
        group.name = "Measurements";
        for (auto& [name, entry] : sources)
            group.entries.push_back(std::move(entry));
        groups.push_back(std::move(group));
    }
    if (content.conditions && !state->GetConditionStates().empty())
    {
        SIGroup group;
        group.name = "Conditions";
        for (const KaloConditionState& condition : state->GetConditionStates())
        {
            if (IsConstCondition(condition.name))
                continue;
            SIEntry entry;
            entry.name = condition.name;
            SIField field;
            field.name = "state";
            field.value = condition.state;
            entry.fields.push_back(field);
            group.entries.push_back(std::move(entry));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Gives 2 as soon as one alarm entry is active, otherwise 0. A frame without a state, or whose
// extra data is of another type, also gives 0, because the cast then yields null.
int RtpFrameFlag(const KaloAutomationState* state)
{
    const auto* extra = state ? dynamic_cast<const KaloAutomationExtra*>(state->GetExtraData()) : nullptr;
    if (!extra)
        return 0;
    for (const AlarmActuatorEntry& entry : extra->alarmEntries)
        if (entry.active)
            return 2;
    return 0;
}
} // namespace

bool ParseRtpSettings(const CString& text, CString& message, ImageServerConfiguration* configuration,
                      RtpStreamContent* content)
{
    message.Empty();
    // Both halves are parsed into locals and copied out only at the end, so a refusal in the
    // second half cannot leave a caller with a new configuration and old content.
    ImageServerConfiguration parsedConfiguration;
    RtpStreamContent parsedContent;
    try
    {
        // The message doubles as the result: any text in it after the call means that the settings
        // were refused.
        parsedConfiguration.ReadConfigurationFromString(text, message);
        if (!message.IsEmpty())
        {
            message = kRtpMessagePrefix + message;
            return false;
        }
        CString error;
        if (!ParseRtpContent(text, parsedContent, error))
        {
            message = kRtpMessagePrefix + error;
            return false;
        }
    }
    catch (CException* e)
    {
        message = kRtpMessagePrefix + RawStreamerErrorText(e);
        return false;
    }
    catch (const std::exception& e)
    {
        // The prefix becomes a CString first, since two plain character pointers cannot be added.
        message = CString(kRtpMessagePrefix) + e.what();
        return false;
    }
    if (configuration)
        *configuration = parsedConfiguration;
    if (content)
        *content = parsedContent;
    return true;
}

bool ValidateRtpSettings(const CString& text, CString& message)
{
    return ParseRtpSettings(text, message, nullptr, nullptr);
}

RawImageStreamer::RawImageStreamer(ActionFunctionMonitor& monitor)
    : m_monitor(monitor), m_binding(std::make_unique<ThermoDocRealtimeSupply>(this))
{
    m_monitor.AddSink(*this);
}

// Leaves the monitor before stopping, so no attachment is announced to an object on its way out.
// Stop must run here, while the lock and the server still exist: the members are destroyed in
// reverse order, the lock before the binding.
RawImageStreamer::~RawImageStreamer()
{
    m_monitor.RemoveSink(*this);
    Stop();
}

bool RawImageStreamer::IsRunning() const
{
    std::lock_guard lock(m_lock);
    return static_cast<bool>(m_server);
}

void RawImageStreamer::Start(ProcessControlSession* session, const CString& settings)
{
    // Drops an earlier registration with this session first. This also happens when the settings
    // are then refused or the stream is disabled.
    if (session)
        session->RemoveFilterClient(this);
    ImageServerConfiguration configuration;
    RtpStreamContent content;
    CString message;
    if (!ParseRtpSettings(settings, message, &configuration, &content))
        throw new CCustomException(message);
    if (!configuration.enabled)
        return;
    // The server is built and tested as a local. If it has no destinations, the exception destroys
    // it and m_server stays as it was.
    auto server = std::make_unique<ImageServer>(configuration);
    if (!server->IsWithClients())
        throw new CCustomException(CString("There are no RTP stream destinations defined."));
    m_session = session;
    {
        // Content and server change under one lock, so the acquisition thread cannot pair the new
        // server with the old content.
        std::lock_guard lock(m_lock);
        m_content = content;
        m_server = std::move(server);
    }
    if (session)
        session->AddFilterClient(this);
    // Enabled last, once the server is in place; the frame handler ignores frames that come
    // without one.
    m_binding->Enable(ThermoDoc::GetLastCreated());
    SystemLog::Instance().AddInfo(TranslateText("QV002638", "RTP image stream started."), RawStreamerUtcNow());
}

void RawImageStreamer::Stop()
{
    bool running = false;
    {
        // Waits for a send in progress, which holds the same lock, before the server is destroyed.
        // The earlier state is kept so that stopping an idle streamer logs nothing.
        std::lock_guard lock(m_lock);
        running = static_cast<bool>(m_server);
        m_server.reset();
    }
    m_binding->Disable();
    if (running)
        SystemLog::Instance().AddInfo(TranslateText("QV002639", "RTP image stream stopped."), RawStreamerUtcNow());
    if (m_session)
    {
        // Clearing the pointer after leaving the session means that a second Stop finds nothing to
        // remove.
        m_session->RemoveFilterClient(this);
        m_session = nullptr;
    }
}

void RawImageStreamer::OnFrameAcquisitionDone(RealtimeSupply*, const FrameAcquisitionInfo& info)
{
    if (!info.frame)
        return;
    // Frames of the acquisition carry their automation state; one without it is streamed as it
    // is, without records.
    const KaloAutomationState* state = GetThermoAutomationState(info.frame);
    if (state && !state->IsProcessingFrame())
        return;
    RtpStreamContent content;
    {
        std::lock_guard lock(m_lock);
        // Tested before the costly work: without a server, without clients or with a busy server
        // the frame is skipped and no image is built. The content is copied so that the lock can
        // be released while the records and the image are made.
        if (!m_server || !m_server->IsWithClients() || m_server->IsBusy())
            return;
        content = m_content;
    }
    const std::vector<SIGroup> groups = BuildRtpRecords(state, content);
    std::unique_ptr<StreamedImage> image =
        CreateStreamedImage(*info.frame, content.pixelType, RtpFrameFlag(state), groups);
    CString error;
    {
        std::lock_guard lock(m_lock);
        // Stop may have removed the server while the image was built, so the earlier test no
        // longer counts.
        if (!m_server)
            return;
        try
        {
            m_server->StreamImage(*image);
        }
        catch (CException* e)
        {
            // The text is only kept here; logging follows after the lock is released.
            error = RawStreamerErrorText(e);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
    }
    SystemLog& log = SystemLog::Instance();
    if (error.IsEmpty())
    {
        // The first successful send after a failure clears the error state. Testing the bit first
        // spares the call on normal frames.
        if (log.GetStateMask() & kSendErrorLogId)
            log.ClearStateBits(kSendErrorLogId);
        return;
    }
    log.AddRepeated(kSendErrorLogId, error, RawStreamerUtcNow());
    log.SetStateBits(kSendErrorLogId);
}

void RawImageStreamer::OnMonitorAttached(ActionFunctionMonitor&, ActionFunctionMonitorAttachment& attachment)
{
    // Only attachments made while the stream runs get the extra measurements, so the streamer has
    // to be started before the monitor attaches the document.
    if (!IsRunning() || !attachment.document || !attachment.session)
        return;
    ThermoDoc* document = attachment.document;
    CRefcountPtr<ThermoDocProbedData> data = ThermoDocProbedDataRef::Create(document, true);
    CRefcountPtr<ProbedThermoDoc> probed = ProbedThermoDoc::Create(
        data, document->GetThermo(), attachment.session->GetEvaluationBuffer(), kRtpProbedOptions);
    if (!probed)
        return;
    const ThermoProbeNameConverter& names = probed->GetNameConverter();
    ActionMeasurementSet& measurements = attachment.session->GetMeasurements();
    for (int kind = 0; kind < kRtpProbeKindCount; ++kind)
    {
        if (kind == kRtpGroupKind || kind == kRtpConditionKind)
            continue;
        const int count = probed->GetProbeCount(kind);
        for (int position = 0; position < count; ++position)
        {
            ThermoProbe* probe = probed->GetProbeAt(kind, position);
            if (!probe)
                continue;
            // Measurements are registered under the internal name, converted from the display
            // name, and the names of the records come from the sources of the measured values.
            CString name;
            names.ToInternalName(name, probe->GetDisplayName());
            // Each valid measurement is added on its own: a probe with 3 valid ones out of 31 adds
            // three.
            for (int measurement = 0; measurement < kRtpMeasurementCount; ++measurement)
                if (probe->IsMeasurementValid(measurement))
                    measurements.Add(new ActionMeasurementThermoProbe(
                        CString(), ThermoProbeMeasurementId{name, static_cast<e_ThermoProbeMeasurement>(measurement)}));
        }
    }
}
} // namespace quarnet
