#pragma once
// A small telnet server: it accepts clients on one TCP port, reads text lines from them on a
// thread of its own and hands each line to its handler; answers are sent back to one client.
//
// It speaks no telnet options: option sequences a client sends are read and dropped, and none
// are sent. It needs no login, so it listens on the loopback address unless told otherwise, and
// with another address it serves only the clients of its allowed list (addresses or networks);
// others are closed unanswered. Lines, clients, time and unsent answers are bounded: an overlong
// line is refused (answered and not handed on), a client over the limit is closed, a client that
// completes no line within the idle timeout is closed (bytes that make no line do not keep it),
// a client that does not read its answers is dropped.
//
// What it tells its handler is bounded too, so that a flood of clients cannot flood a log: a few
// connections a minute are told one by one (connected and disconnected), the others as one count
// a minute through OnError; error texts name no client, so that repeats read alike.
// A client that half-closes its side after its commands still gets their answers: the session
// stays open for writing until what is queued for it has gone and the work its commands started
// has answered (HoldClient/ReleaseClient), at most until the idle timeout.

#include "omnikit/TelnetLineReader.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
// What the daemon tells its owner, on the daemon's thread (slot order kept).
class TelnetDaemonDataHandler
{
public:
    enum EventKind
    {
        ServerStarted = 0, // number: the port
        ServerStopped = 1,
        ClientConnected = 2, // number: the client
        ClientDisconnected = 3,
    };

    virtual ~TelnetDaemonDataHandler() = default;
    // A line a client sent, without its line end or option bytes; client names it for Response.
    virtual void OnCommand(int client, const CString& line) = 0;
    virtual void OnEvent(int kind, int number) = 0;
    virtual void OnError(const CString& message) = 0;
};

struct TelnetDaemonOptions
{
    // Where it listens: an IPv4 or IPv6 address.
    CString address = "127.0.0.1";
    // With restrictClients only peers on this list are served; entries are addresses or networks
    // ("192.168.1.0/24"). An empty list then opens no port at all.
    bool restrictClients = false;
    std::vector<CString> allowedClients;
    size_t maxLineLength = 1024;
    // What a client hears for a line over maxLineLength.
    CString overlongLineAnswer = "400 Line too long.\r\n";
    int maxClients = 8;
    // Seconds a client may go without completing a line before it is closed (0: no limit), so that
    // silent or trickling clients cannot hold every slot.
    int idleTimeoutSeconds = 300;
    // Connections a minute told one by one through OnEvent; the others are counted, and the count
    // is told once a minute through OnError.
    int reportedConnectionsPerMinute = 5;
    // What a client over maxClients hears before it is closed.
    CString tooManyClientsAnswer = "Too many clients; try again later.\r\n";
    // Answers waiting for a slow client; beyond this the client is dropped.
    size_t maxPendingOutput = 1 << 20;
};

// Whether an address matches an allowed-clients entry (an address, or a network with a prefix
// length); false for entries that are neither.
bool TelnetAddressMatches(const CString& address, const CString& entry);
// The entries of a list with ";" between (blanks around them dropped, empty ones left out).
std::vector<CString> SplitTelnetClientList(const CString& list);

class TelnetDaemon
{
public:
    // Starts listening at once on port (0: a free port the system picks); failures go to the
    // handler's OnError and leave it not listening. The handler must outlive the daemon.
    TelnetDaemon(TelnetDaemonDataHandler* handler, uint16_t port, const CString& name,
                 const TelnetDaemonOptions& options = TelnetDaemonOptions());
    // Closes every client and the port, tells ServerStopped, and ends the thread.
    ~TelnetDaemon();
    TelnetDaemon(const TelnetDaemon&) = delete;
    TelnetDaemon& operator=(const TelnetDaemon&) = delete;

    bool IsListening() const;
    // The port listened on (the system's choice for port 0); 0 when not listening.
    uint16_t GetPort() const;
    const CString& GetName() const { return m_name; }

    // Sends text to the client; client 0 sends it to every connected client. Text for a client
    // that has gone is dropped. Any thread.
    void Response(int client, const CString& text);
    void Response(const CString& text) { Response(0, text); }
    // Whether the client is still connected. Any thread.
    bool IsClientConnected(int client) const;
    // Work started for the client that will answer later (on another thread): while any is held,
    // a client that has closed its sending side is kept open for the answers. Every HoldClient is
    // matched by one ReleaseClient, after the work's last Response. Any thread.
    void HoldClient(int client);
    void ReleaseClient(int client);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    CString m_name;
};
} // namespace quarnet
