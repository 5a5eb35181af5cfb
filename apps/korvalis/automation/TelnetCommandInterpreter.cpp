#include "korvalis/automation/TelnetCommandInterpreter.h"

#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/CallTrace.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
const char* const kTelnetSection = "TelnetServer";
// The id of the folded telnet error entries in the system log.
constexpr int kTelnetErrorId = 128;

FILETIME TelnetUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

CString TelnetFormat(const CString& format, const CString& value)
{
    CString text;
    text.Format(format.GetString(), value.GetString());
    return text;
}

CString TelnetSettingString(const char* key)
{
    return AppConfig::GetString(kTelnetSection, key, CString());
}

int TelnetSettingInt(const char* key, int defaultValue)
{
    return AppConfig::GetInt(kTelnetSection, key, defaultValue);
}

// The length of the UTF-8 sequence at text[at] when it is whole and well formed (no overlong form,
// no surrogate, nothing beyond U+10FFFF) and no control character; 0 otherwise.
size_t TelnetPrintableSequence(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned c = byte(at);
    if (c < 0x80)
        return c >= 0x20 && c != 0x7F ? 1 : 0;
    size_t length = 0;
    unsigned code = 0;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4, code = c & 0x07;
    else
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        const unsigned next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code >= 0x80 && code <= 0x9F)
        return 0; // the second set of control characters
    return length;
}

// Text from a peer as the log shows it: control characters and bytes that are no character of
// UTF-8 become '?', so that the log file stays text and nothing in it acts on a terminal.
CString TelnetShownText(const CString& text)
{
    const std::string in = text.str();
    std::string out;
    out.reserve(in.size());
    for (size_t at = 0; at < in.size();)
    {
        const size_t length = TelnetPrintableSequence(in, at);
        if (length == 0)
        {
            out += '?';
            ++at;
        }
        else
        {
            out.append(in, at, length);
            at += length;
        }
    }
    return CString(out);
}

// The first bytes of text, at most limit, not splitting a character.
CString TelnetCut(const CString& text, size_t limit)
{
    const std::string& in = text.str();
    if (in.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(in[end]) & 0xC0) == 0x80)
        --end;
    return CString(in.substr(0, end));
}

// A project name that would break the one-name-a-line answer or play tricks on a terminal.
bool TelnetNameHasControl(const CString& name)
{
    for (int i = 0; i < name.GetLength(); ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// One entry for the unknown lines that were counted but not logged; the count starts again.
void TelnetLogSkipped(int& skipped)
{
    if (skipped <= 0)
        return;
    CString text;
    text.Format("%d unknown telnet commands were not logged.", skipped);
    SystemLog::Instance().AddInfo(text, TelnetUtcNow());
    skipped = 0;
}

TelnetCommandInterpreter* TelnetJobTarget(const std::weak_ptr<TelnetCommandInterpreter*>& interpreter)
{
    std::shared_ptr<TelnetCommandInterpreter*> held = interpreter.lock();
    return held ? *held : nullptr;
}
} // namespace

TelnetCommandInterpreter::TelnetCommandInterpreter() : m_self(std::make_shared<TelnetCommandInterpreter*>(this)) {}

TelnetCommandInterpreter::~TelnetCommandInterpreter()
{
    *m_self = nullptr;
    if (m_started)
        Stop();
}

void TelnetCommandInterpreter::Start()
{
    TraceCall("TelnetCommandInterpreter::Start");
    m_started = true;
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled = TelnetSettingInt("Enabled", 0) != 0;
    if (m_daemon || !m_enabled)
        return;
    // A port the network cannot carry is refused, not cut to 16 bits into some other port.
    const int port = TelnetSettingInt("Port", 0);
    if (port < 1 || port > 65535)
    {
        // Named by its key: the settings file leaves Port at 0 until one is chosen.
        CString text;
        text.Format("The telnet server is enabled, but its setting TelnetServer\\Port = %d is not a port from 1 to "
                    "65535: the server does not start.",
                    port);
        SystemLog::Instance().AddWarning(text, TelnetUtcNow());
        return;
    }
    TelnetDaemonOptions options;
    const CString address = TelnetSettingString("Address").Trim();
    if (!address.IsEmpty())
    {
        options.address = address;
        options.restrictClients = true;
        options.allowedClients = SplitTelnetClientList(TelnetSettingString("AllowedClients"));
    }
    // A negative timeout is no setting (the settings file logs it): it must not turn the limit off.
    const int idle = TelnetSettingInt("IdleTimeoutS", kDefaultIdleTimeoutS);
    options.idleTimeoutSeconds = idle < 0 ? kDefaultIdleTimeoutS : idle;
    CString name = "Korvalis";
    if (CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo())
        name = info->GetProductName();
    m_daemon = std::make_unique<TelnetDaemon>(this, static_cast<uint16_t>(port), name, options);
}

void TelnetCommandInterpreter::Stop()
{
    TraceCall("TelnetCommandInterpreter::Stop");
    std::unique_ptr<TelnetDaemon> daemon;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        daemon = std::move(m_daemon);
    }
    // Destroyed outside the lock: its last events call back into this object.
    daemon.reset();
    LogSkippedUnknownCommands();
    LogSkippedCommands();
    m_started = false;
}

int TelnetCommandInterpreter::GetPort() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_daemon ? m_daemon->GetPort() : 0;
}

void TelnetCommandInterpreter::Respond(const CString& text)
{
    Respond(0, text);
}

void TelnetCommandInterpreter::Respond(int client, const CString& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_daemon)
        m_daemon->Response(client, text);
}

void TelnetCommandInterpreter::SplitCommandLine(const CString& line, CString& verb, CString& argument)
{
    CString trimmed = line;
    trimmed.Trim();
    const int split = trimmed.FindOneOf(" \t\n");
    if (split < 0)
    {
        verb = trimmed;
        argument.Empty();
        return;
    }
    verb = trimmed.Left(split);
    argument = trimmed.Mid(split + 1);
    argument.Trim();
}

bool TelnetCommandInterpreter::PostJob(int client, std::function<void()> job)
{
    if (++m_pendingJobs > kMaxPendingJobs)
    {
        --m_pendingJobs;
        Respond(client, "500 Too many pending commands.\r\n");
        return false;
    }
    // Held before the job can run: a client that half-closes keeps its session for the answer.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_daemon)
            m_daemon->HoldClient(client);
    }
    if (!CRunLaterQueue::Post(std::move(job)))
    {
        JobDone(client);
        return false;
    }
    return true;
}

void TelnetCommandInterpreter::JobDone(int client)
{
    --m_pendingJobs;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_daemon)
        m_daemon->ReleaseClient(client);
}

void TelnetCommandInterpreter::LogUnknownCommand(const CString& line)
{
    std::lock_guard<std::mutex> guard(m_unknownLock);
    if (m_unknownMinute.Begins(GetTickCount64()))
    {
        TelnetLogSkipped(m_unknownSkipped);
        m_unknownLogged = 0;
        m_unknownBytes = 0;
    }
    // A minute's entries are bounded in number and in the bytes of the lines they show: a line
    // that does not fit whole is cut, one for which too little is left only counted.
    const size_t left = kMaxUnknownBytesPerMinute - std::min(m_unknownBytes, kMaxUnknownBytesPerMinute);
    if (m_unknownLogged >= kMaxUnknownLoggedPerMinute || left < kMinUnknownBytesShown)
    {
        ++m_unknownSkipped;
        return;
    }
    // Showing a byte takes one byte, so the line is cut before it is shown.
    CString shown = static_cast<size_t>(line.GetLength()) > left ? TelnetShownText(TelnetCut(line, left - 3)) + "..."
                                                                 : TelnetShownText(line);
    ++m_unknownLogged;
    m_unknownBytes += static_cast<size_t>(shown.GetLength());
    SystemLog::Instance().AddInfo(TelnetFormat(TranslateText("QV002180", "Unknown telnet command: %s."), shown),
                                  TelnetUtcNow());
}

void TelnetCommandInterpreter::LogSkippedUnknownCommands()
{
    std::lock_guard<std::mutex> guard(m_unknownLock);
    TelnetLogSkipped(m_unknownSkipped);
}

bool TelnetCommandInterpreter::LogsCommand(CommandKind kind, const CString& project)
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    if (m_commandMinute.Begins(GetTickCount64()))
    {
        LogSkippedCommandsLocked();
        std::fill(std::begin(m_commandsLogged), std::end(m_commandsLogged), 0);
    }
    if (m_commandsLogged[kind] < kMaxCommandsLoggedPerMinute)
    {
        ++m_commandsLogged[kind];
        return true;
    }
    ++m_commandsSkipped[kind];
    m_lastSkippedProject[kind] = project;
    return false;
}

void TelnetCommandInterpreter::LogSkippedCommands()
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    LogSkippedCommandsLocked();
}

void TelnetCommandInterpreter::LogSkippedCommandsLocked()
{
    // One entry for all kinds; an error when it counts failed loads.
    const bool failures = m_commandsSkipped[FailedLoad] > 0;
    CString text;
    for (int kind = 0; kind < CommandKinds; ++kind)
    {
        const int count = m_commandsSkipped[kind];
        if (count == 0)
            continue;
        const CString last = TelnetShownText(m_lastSkippedProject[kind]);
        CString part;
        switch (kind)
        {
        case LoadOfCurrentProject:
            part.Format("%d loads of the current project", count);
            break;
        case LoadOfOtherProject:
            part.Format("%d loads of another project (the last of '%s')", count, last.GetString());
            break;
        case FailedLoad:
            part.Format("%d failed loads (the last of '%s')", count, last.GetString());
            break;
        default:
            part.Format("%d stops of automation mode", count);
            break;
        }
        text += (text.IsEmpty() ? "" : "; ") + part;
    }
    std::fill(std::begin(m_commandsSkipped), std::end(m_commandsSkipped), 0);
    if (text.IsEmpty())
        return;
    text = "Telnet commands not logged one by one within a minute: " + text + ".";
    if (failures)
        SystemLog::Instance().AddError(text, TelnetUtcNow());
    else
        SystemLog::Instance().AddInfo(text, TelnetUtcNow());
}

void TelnetCommandInterpreter::OnCommand(int client, const CString& line)
{
    CString verb, argument;
    SplitCommandLine(line, verb, argument);
    if (verb == "list")
    {
        if (argument != "projects")
        {
            Respond(client, "400 Invalid list command args. Usage: list projects\r\n");
            return;
        }
        std::vector<CString> names;
        ProjectManager::Instance().ListProjects(names);
        for (const CString& name : names)
        {
            if (TelnetNameHasControl(name))
            {
                OnError("the project '" + TelnetShownText(name) +
                        "' was left out of the list: its name holds control characters.");
                continue;
            }
            Respond(client, name + "\r\n");
        }
        Respond(client, "200 OK.\r\n");
    }
    else if (verb == "load")
    {
        if (argument.IsEmpty())
        {
            Respond(client, "400 Invalid load command args. Usage: load <project name>\r\n");
            return;
        }
        // A name that is no plain base name names no project (it could reach outside the folder).
        if (!ProjectManager::IsValidProjectName(argument) || !ProjectManager::Instance().ProjectExists(argument))
        {
            Respond(client, "404 File Not Found\r\n");
            return;
        }
        auto job = std::make_shared<LoadProjectCommand>(m_self, client, argument);
        PostJob(client, [job] { job->Run(); });
    }
    else if (verb == "stop")
    {
        if (argument != "automation")
        {
            Respond(client, "400 Invalid stop command args. Usage: stop automation\r\n");
            return;
        }
        auto job = std::make_shared<StopAutomationCommand>(m_self, client);
        PostJob(client, [job] { job->Run(); });
    }
    else if (!line.IsEmpty())
    {
        Respond(client, "400 Unknown command: " + verb + "\r\n");
        LogUnknownCommand(line);
    }
}

void TelnetCommandInterpreter::OnEvent(int kind, int number)
{
    CString text;
    switch (kind)
    {
    case ServerStarted:
        text.Format(TranslateText("QV002173", "server started on port %d.").GetString(), number);
        break;
    case ServerStopped:
        text = TranslateText("QV002174", "server stopped.");
        break;
    case ClientConnected:
        text = TranslateText("QV002175", "client connected.");
        break;
    case ClientDisconnected:
        text = TranslateText("QV002176", "client disconnected.");
        break;
    default:
        break;
    }
    SystemLog::Instance().AddInfo(TranslateText("QV002171", "Telnet event") + ": " + text, TelnetUtcNow());
}

void TelnetCommandInterpreter::OnError(const CString& message)
{
    SystemLog::Instance().AddRepeated(kTelnetErrorId, TranslateText("QV002172", "Telnet error") + ": " + message,
                                      TelnetUtcNow());
}

void LoadProjectCommand::Run()
{
    TelnetCommandInterpreter* interpreter = TelnetJobTarget(m_interpreter);
    if (!interpreter)
        return;
    // A client may repeat a load for hours: a few a minute are logged one by one, the others
    // counted (with the last project's name).
    const bool switches = m_name != ProjectManager::Instance().GetProjectName();
    const bool logged = interpreter->LogsCommand(switches ? TelnetCommandInterpreter::LoadOfOtherProject
                                                          : TelnetCommandInterpreter::LoadOfCurrentProject,
                                                 m_name);
    SystemLog& log = SystemLog::Instance();
    if (logged)
        log.AddInfo(TelnetFormat(TranslateText("QV002177", "Loading project '%s' by external command."), m_name),
                    TelnetUtcNow());
    CString failure;
    bool failed = false;
    try
    {
        RealtimeAutoStart::Instance().StartProject(m_name);
    }
    catch (CException* e)
    {
        failed = true;
        failure = GetErrorString(e);
        e->Delete();
    }
    catch (const std::exception& e)
    {
        failed = true;
        failure = e.what();
    }
    // The switch may have pumped messages: the interpreter is asked for again.
    interpreter = TelnetJobTarget(m_interpreter);
    if (!failed)
    {
        if (logged)
            log.AddInfo(TelnetFormat(TranslateText("QV002341", "Project '%s' was successfully started."), m_name),
                        TelnetUtcNow());
        if (interpreter)
            interpreter->Respond(m_client, "200 The File has been successfully loaded.\r\n");
    }
    else
    {
        if (!interpreter || interpreter->LogsCommand(TelnetCommandInterpreter::FailedLoad, m_name))
            log.AddError(TelnetFormat(TranslateText("QV002178", "Project '%s' loading failed."), m_name),
                         TelnetUtcNow());
        log.SetStateBits(~0u);
        if (interpreter)
        {
            interpreter->Respond(m_client, "500 Project loading failed.\r\n");
            interpreter->Respond(m_client, failure + "\r\n");
        }
    }
    if (interpreter)
        interpreter->JobDone(m_client);
}

void StopAutomationCommand::Run()
{
    TelnetCommandInterpreter* interpreter = TelnetJobTarget(m_interpreter);
    if (!interpreter)
        return;
    StopAutomationAndAcquisition();
    interpreter = TelnetJobTarget(m_interpreter);
    if (!interpreter || interpreter->LogsCommand(TelnetCommandInterpreter::StopOfAutomation))
        SystemLog::Instance().AddInfo(TranslateText("QV002179", "Automation mode is stopped by external command."),
                                      TelnetUtcNow());
    if (interpreter)
    {
        interpreter->Respond(m_client, "200 Automation mode stopped.\r\n");
        interpreter->JobDone(m_client);
    }
}
} // namespace quarnet
