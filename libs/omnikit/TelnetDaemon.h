#pragma once
// A small telnet server: it accepts clients on one TCP port, reads text lines from them on a
// thread of its own and hands each line to its handler; answers are sent back to one client.
//
// It speaks no telnet options: option sequences a client sends are read and dropped, and none
// are sent. It needs no login, so it listens on the loopback address unless told otherwise, and
// with another address it serves only the clients of its allowed list (addresses or networks);
// others are closed unanswered. Lines, clients and unsent answers are bounded: an overlong line is
// skipped, a client over the limit is closed, a client that does not read its answers is dropped.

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
    int maxClients = 8;
    // Answers waiting for a slow client; beyond this the client is dropped.
    size_t maxPendingOutput = 1 << 20;
};

// Splits bytes from a client into lines: telnet option sequences are dropped, a line ends at a
// line feed (a carriage return before it, or a lone one followed by NUL, is no part of it), other
// control characters but tab are dropped, and a line longer than the limit is skipped whole.
class TelnetLineReader
{
public:
    explicit TelnetLineReader(size_t maxLineLength) : m_maxLineLength(maxLineLength) {}
    // Feeds bytes; complete lines are appended to lines, and skipped counts overlong ones.
    void Feed(const char* data, size_t size, std::vector<std::string>& lines, int& skipped);

private:
    enum class State
    {
        Text,
        Iac,    // after IAC
        Option, // after IAC WILL/WONT/DO/DONT: the option byte
        Sub,    // inside IAC SB ... IAC SE
        SubIac, // IAC inside a subnegotiation
        CarriageReturn,
    };
    void Byte(unsigned char c, std::vector<std::string>& lines, int& skipped);
    void EndLine(std::vector<std::string>& lines, int& skipped);

    size_t m_maxLineLength;
    State m_state = State::Text;
    std::string m_line;
    bool m_overlong = false;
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

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    CString m_name;
};
} // namespace quarnet
