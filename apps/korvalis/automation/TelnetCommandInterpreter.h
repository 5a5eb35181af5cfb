#pragma once
// The telnet command server through which other programs drive the program: a client lists the
// projects ("list projects"), has one loaded ("load <name>": acquisition and automation restart
// with it) and stops automation mode ("stop automation"). Lines arrive on the daemon's thread;
// there only the line is split, the project folder read and log entries written. What changes the
// program runs later on the main thread as posted jobs, which answer the client that asked (no one
// once it has gone).
//
// The server runs only when the application configuration's section "TelnetServer" has "Enabled"
// set, on "Port" (1 to 65535; another value is logged and opens nothing). It needs no login, so it
// listens on 127.0.0.1 alone; an "Address" opens it to other machines, and then only clients in
// "AllowedClients" (addresses or networks, ";" between) are served. A client that completes no line
// for "IdleTimeoutS" seconds (300; 0 for no limit) is closed. Start and stop are recorded (CallTrace.h).
// What clients cause in the log stays small whatever they do: a few connections, loads and stops a
// minute are logged one by one, the others counted; unknown lines are bounded in entries and bytes.

#include "omnikit/TelnetDaemon.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace quarnet
{
// The minute in which entries caused by clients are counted: it begins with the first entry after
// the previous minute is over.
struct TelnetLogMinute
{
    bool open = false;
    unsigned long long start = 0; // tick of the minute's first entry
    // True when a new minute begins with an entry at this tick (the counts start again).
    bool Begins(unsigned long long now)
    {
        if (open && now - start < 60000)
            return false;
        open = true;
        start = now;
        return true;
    }
};

class TelnetCommandInterpreter : public TelnetDaemonDataHandler
{
public:
    // Jobs waiting on the main thread; commands beyond this are refused.
    static constexpr int kMaxPendingJobs = 16;
    static constexpr int kDefaultIdleTimeoutS = 300;
    // Unknown lines logged in one minute, all clients together, and the bytes of them shown; the
    // rest are only counted, so a peer sending junk cannot fill the disk with the log (under 1 MB
    // an hour). Control characters and bytes that are no UTF-8 are shown as '?'.
    static constexpr int kMaxUnknownLoggedPerMinute = 20;
    static constexpr size_t kMaxUnknownBytesPerMinute = 8192;
    // A line shown cut is shown with at least this much of it, and ends in "...".
    static constexpr size_t kMinUnknownBytesShown = 64;
    // Commands of each kind (loads of the current project, loads of another project, failed loads,
    // stops of automation mode) whose entries are logged one by one in a minute, all clients
    // together; the others are counted, and the counts logged in one entry once the minute is
    // over (or the server stops), with the last project named.
    static constexpr int kMaxCommandsLoggedPerMinute = 5;

    // What a command job logs (see kMaxCommandsLoggedPerMinute).
    enum CommandKind
    {
        LoadOfCurrentProject,
        LoadOfOtherProject,
        FailedLoad,
        StopOfAutomation,
        CommandKinds
    };
    // Whether a command's entries are logged one by one; false when it was counted instead (with
    // the project's name, for loads). Jobs on the main thread call it.
    bool LogsCommand(CommandKind kind, const CString& project = CString());

    TelnetCommandInterpreter();
    ~TelnetCommandInterpreter() override;
    TelnetCommandInterpreter(const TelnetCommandInterpreter&) = delete;
    TelnetCommandInterpreter& operator=(const TelnetCommandInterpreter&) = delete;

    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    // Whether the settings ask for the server (read by Start).
    bool IsEnabled() const { return m_enabled; }
    // The port listened on; 0 while not listening.
    int GetPort() const;

    // Sends text to every connected client.
    void Respond(const CString& text);
    // Sends text to one client; nothing when it has gone.
    void Respond(int client, const CString& text);

    void OnCommand(int client, const CString& line) override;
    void OnEvent(int kind, int number) override;
    void OnError(const CString& message) override;

    // The verb (up to the first blank, tab or line feed of the trimmed line) and the argument
    // (the rest, trimmed).
    static void SplitCommandLine(const CString& line, CString& verb, CString& argument);

    // A posted job for the client ended, after its last answer (the jobs call it).
    void JobDone(int client);

private:
    bool PostJob(int client, std::function<void()> job);
    void LogUnknownCommand(const CString& line);
    // Logs how many unknown lines were left out, if any.
    void LogSkippedUnknownCommands();
    // Logs how many commands of each kind were counted instead of logged, if any.
    void LogSkippedCommands();
    void LogSkippedCommandsLocked();

    mutable std::mutex m_lock; // the daemon, used from the daemon's thread and the main thread
    std::unique_ptr<TelnetDaemon> m_daemon;
    // Held by posted jobs: they do nothing once the interpreter has gone.
    std::shared_ptr<TelnetCommandInterpreter*> m_self;
    std::atomic<int> m_pendingJobs{0};
    bool m_started = false;
    bool m_enabled = false;

    std::mutex m_unknownLock; // the unknown-line counts: the daemon's thread and Stop
    TelnetLogMinute m_unknownMinute;
    int m_unknownLogged = 0;
    size_t m_unknownBytes = 0;
    int m_unknownSkipped = 0;

    std::mutex m_commandLock; // the command counts: the jobs and Stop
    TelnetLogMinute m_commandMinute;
    int m_commandsLogged[CommandKinds] = {};
    int m_commandsSkipped[CommandKinds] = {};
    CString m_lastSkippedProject[CommandKinds];
};

// Main-thread job of "load <name>": the project is made current and acquisition and automation
// restart with it; the client hears the outcome.
class LoadProjectCommand
{
public:
    LoadProjectCommand(std::weak_ptr<TelnetCommandInterpreter*> interpreter, int client, const CString& name)
        : m_interpreter(std::move(interpreter)), m_client(client), m_name(name)
    {
    }
    void Run();

private:
    std::weak_ptr<TelnetCommandInterpreter*> m_interpreter;
    int m_client;
    CString m_name;
};

// Main-thread job of "stop automation": automation mode stops and the camera is disconnected.
class StopAutomationCommand
{
public:
    StopAutomationCommand(std::weak_ptr<TelnetCommandInterpreter*> interpreter, int client)
        : m_interpreter(std::move(interpreter)), m_client(client)
    {
    }
    void Run();

private:
    std::weak_ptr<TelnetCommandInterpreter*> m_interpreter;
    int m_client;
};
} // namespace quarnet
