/*
 * Runs a line-based TCP server on one thread of its own, where the accept, read, write and timer
 * handlers run one after another. Calls from other threads, such as Response, HoldClient and the
 * destructor's shutdown, are posted to that thread, so only the session map needs a lock. Received
 * bytes pass through the session's line reader to OnCommand; answers return through Response into
 * the session's queue, which is written one text at a time. Sessions end in Close, which cancels
 * their timer and socket work and takes them off the map.
 */
#include "omnikit/TelnetDaemon.h"

#include "win/Time.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quarnet
{
namespace
{
// The most bytes one read takes; longer lines are put together by the session's line reader over
// several reads.
constexpr size_t kTelnetReadChunk = 512;
// The window in which connections are told one by one up to the limit, in milliseconds.
constexpr ULONGLONG kTelnetReportWindowMs = 60000;

CString TelnetText(const std::string& text)
{
    return CString(text.data(), static_cast<int>(text.size()));
}

// The address as seen for matching: an IPv4 address carried in IPv6 becomes IPv4 again.
asio::ip::address TelnetPlainAddress(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

// Compares the first bits of two addresses in network byte order. With bits 0 the loop does not
// run and any two addresses match.
template <size_t N>
bool TelnetPrefixMatches(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b, int bits)
{
    for (size_t i = 0; i < N && bits > 0; ++i, bits -= 8)
    {
        // Whole bytes use the mask 0xFF, the last partial byte only its upper bits. For a /20 the
        // first two bytes are compared in full, the third has 4 bits left and gets 0xF0, and then
        // the loop ends.
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] & mask) != (b[i] & mask))
            return false;
    }
    return true;
}
} // namespace

// ---- allowed clients

std::vector<CString> SplitTelnetClientList(const CString& list)
{
    std::vector<CString> entries;
    int start = 0;
    // The start may equal the length, which covers the empty item after a closing ';'. It is
    // dropped below like other blank items, so "a; ;b;" gives "a" and "b", and an empty list gives
    // no entries.
    while (start <= list.GetLength())
    {
        int end = list.Find(';', start);
        if (end < 0)
            end = list.GetLength();
        CString entry = list.Mid(start, end - start);
        entry.Trim();
        if (!entry.IsEmpty())
            entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

bool TelnetAddressMatches(const CString& address, const CString& entry)
{
    asio::error_code ec;
    const asio::ip::address peer = TelnetPlainAddress(asio::ip::make_address(address.GetString(), ec));
    if (ec)
        return false;
    CString host = entry;
    // -1 stands for an entry without a slash; it becomes 32 or 128 below, so that the entry
    // matches exactly one address.
    int bits = -1;
    if (const int slash = entry.Find('/'); slash >= 0)
    {
        host = entry.Left(slash);
        const CString length = entry.Mid(slash + 1);
        // Only one to three digits are let through, so atoi meets neither a sign nor an overflow:
        // "/24" passes, while "/", "/+8" and "/0024" make the entry match nothing.
        if (length.IsEmpty() || length.GetLength() > 3 || length.SpanIncluding("0123456789") != length)
            return false;
        bits = std::atoi(length.GetString());
    }
    const asio::ip::address allowed = TelnetPlainAddress(asio::ip::make_address(host.GetString(), ec));
    if (ec || allowed.is_v4() != peer.is_v4())
        return false;
    if (allowed.is_v4())
    {
        if (bits < 0)
            bits = 32;
        return bits <= 32 && TelnetPrefixMatches(allowed.to_v4().to_bytes(), peer.to_v4().to_bytes(), bits);
    }
    if (bits < 0)
        bits = 128;
    return bits <= 128 && TelnetPrefixMatches(allowed.to_v6().to_bytes(), peer.to_v6().to_bytes(), bits);
}

// ---- daemon

namespace
{
// One client's connection, used on the daemon's thread. The map and the pending handlers share its
// ownership, so after Close has erased it from the map the buffer and the queue stay valid until
// the last cancelled handler has run.
struct TelnetSession
{
    TelnetSession(asio::io_context& io, asio::ip::tcp::socket s, int client, size_t maxLine)
        : socket(std::move(s)), idle(io), id(client), reader(maxLine)
    {
    }
    asio::ip::tcp::socket socket;
    asio::steady_timer idle;
    int id;
    TelnetLineReader reader;
    std::array<char, kTelnetReadChunk> buffer{};
    // The front text is the one being written and must stay in place until its write completes,
    // since the write refers to its bytes. Appending to a deque does not move the elements already
    // there.
    std::deque<std::string> out;
    // Bytes of all the texts in the queue, including the one being written; Send checks it against
    // the output limit.
    size_t outBytes = 0;
    bool writing = false;
    // Set once by Close. Handlers that were already under way look at it first and do nothing
    // more.
    bool closed = false;
    // The client closed its sending side: nothing more is read, and the session closes once its
    // answers are out.
    bool readDone = false;
    int holds = 0; // work under way that will answer this client
    // Its connection was told to the handler: its disconnection is told as well.
    bool reported = false;
};
} // namespace

// The daemon's state, which its handlers reach through a plain pointer. That pointer stays valid
// because the destructor of TelnetDaemon joins the thread before this object is destroyed.
struct TelnetDaemon::Impl
{
    Impl(TelnetDaemonDataHandler* h, const TelnetDaemonOptions& o) : handler(h), options(o) {}

    void Open(uint16_t wanted);
    void Accept();
    void Read(const std::shared_ptr<TelnetSession>& session);
    // (Re)starts the client's idle timer.
    void WatchIdle(const std::shared_ptr<TelnetSession>& session);
    void Send(const std::shared_ptr<TelnetSession>& session, const std::string& text);
    void WriteNext(const std::shared_ptr<TelnetSession>& session);
    void Close(const std::shared_ptr<TelnetSession>& session, bool notify);
    // Closes a half-closed session that has nothing more to send or wait for.
    void CloseWhenAnswered(const std::shared_ptr<TelnetSession>& session);
    void Refuse(asio::ip::tcp::socket& socket, const CString& answer);
    void ChangeHold(int client, int change);
    void Error(const CString& text)
    {
        if (handler)
            handler->OnError(text);
    }
    // Whether a new connection (or a refused one) is told one by one; counts it otherwise.
    bool ReportConnection(bool refused = false);
    // Tells the connections counted in a window that has ended (or, with force, in the current one).
    void TellUnreportedConnections(bool force);
    // Wakes up when the current window ends, to tell its count without waiting for a connection.
    void WatchReportWindow();

    TelnetDaemonDataHandler* handler;
    TelnetDaemonOptions options;
    // Declared before the acceptor, the sessions and the report timer, which are built on it and
    // are therefore destroyed ahead of it.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
    // This and the port are atomic because other threads read them while the daemon's thread runs.
    std::atomic<bool> listening{false};
    std::atomic<uint16_t> port{0};
    mutable std::mutex lock; // the sessions, changed on the daemon's thread only
    std::map<int, std::shared_ptr<TelnetSession>> sessions;
    // Raised before use, so the first client gets 1 and 0 stays free to mean all clients in
    // Response.
    int lastClient = 0;
    // Connections of the current window: told one by one, and counted beyond the limit.
    bool windowOpen = false;
    ULONGLONG windowStart = 0;
    int reportedInWindow = 0;
    int unreported = 0;
    int unreportedRefusals = 0;
    asio::steady_timer reportTimer{io};
};

// A window opens with the first connection after the previous one ended, and accepted and refused
// connections share its limit. With a limit of 5, the first five return true and the sixth is only
// counted, for the summary at the window's end.
bool TelnetDaemon::Impl::ReportConnection(bool refused)
{
    // Ends a window that has run out first, so this connection is not counted into the old one.
    TellUnreportedConnections(false);
    const ULONGLONG now = ::GetTickCount64();
    if (!windowOpen)
    {
        windowOpen = true;
        windowStart = now;
        reportedInWindow = 0;
    }
    if (reportedInWindow < options.reportedConnectionsPerMinute)
    {
        ++reportedInWindow;
        return true;
    }
    // The timer is started by the first connection that is only counted; until then there would be
    // nothing to tell at the window's end.
    if (unreported + unreportedRefusals == 0)
        WatchReportWindow();
    ++(refused ? unreportedRefusals : unreported);
    return false;
}

// Does nothing while the window still runs, unless forced, as at shutdown. Otherwise it closes the
// window, tells each count that is above zero in a line of its own and resets both.
void TelnetDaemon::Impl::TellUnreportedConnections(bool force)
{
    if (!windowOpen || (!force && ::GetTickCount64() - windowStart < kTelnetReportWindowMs))
        return;
    windowOpen = false;
    CString text;
    if (unreported > 0)
    {
        text.Format("%d more client connections within a minute were not told one by one.", unreported);
        Error(text);
    }
    if (unreportedRefusals > 0)
    {
        text.Format("%d more connections within a minute were refused.", unreportedRefusals);
        Error(text);
    }
    unreported = unreportedRefusals = 0;
}

void TelnetDaemon::Impl::WatchReportWindow()
{
    const ULONGLONG elapsed = ::GetTickCount64() - windowStart;
    const ULONGLONG left = elapsed < kTelnetReportWindowMs ? kTelnetReportWindowMs - elapsed : 0;
    // With 45000 ms of the window gone the timer fires after 15010 ms. The extra 10 ms allow for
    // the tick count advancing in coarse steps; if it is still short of the end, the handler
    // starts the timer again.
    reportTimer.expires_after(std::chrono::milliseconds(left + 10));
    reportTimer.async_wait(
        [this](const asio::error_code& ec)
        {
            if (ec || !acceptor.is_open())
                return;
            TellUnreportedConnections(false);
            if (windowOpen && unreported + unreportedRefusals > 0)
                WatchReportWindow(); // the clock has not reached the window's end yet
        });
}

// Runs on the constructor's thread before the daemon's thread exists, so its errors reach the
// handler before the constructor returns. On failure listening stays false, and no thread is
// started.
void TelnetDaemon::Impl::Open(uint16_t wanted)
{
    // With restriction on and an empty list every client would be refused, so the port is not
    // opened at all.
    if (options.restrictClients && options.allowedClients.empty())
    {
        Error("no allowed clients are set for the address " + options.address + ": the server does not listen.");
        return;
    }
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(options.address.GetString(), ec);
    if (ec)
    {
        Error("the address '" + options.address + "' is not valid.");
        return;
    }
    const asio::ip::tcp::endpoint endpoint(address, wanted);
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure
    // when the message is made.
    if (!ec)
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
    {
        CString text;
        text.Format("cannot listen on %s port %u: %s", options.address.GetString(), static_cast<unsigned>(wanted),
                    ec.message().c_str());
        Error(text);
        acceptor.close(ec);
        return;
    }
    // Read back from the socket, because a wanted port of 0 lets the system choose one.
    port = acceptor.local_endpoint(ec).port();
    listening = true;
}

// Keeps one accept pending: the handler deals with the new socket and then calls Accept again,
// after a failed accept as well. The chain ends once the acceptor is closed.
void TelnetDaemon::Impl::Accept()
{
    acceptor.async_accept(
        [this](const asio::error_code& ec, asio::ip::tcp::socket socket)
        {
            // An accept that completed just before the acceptor was closed can still arrive here
            // without an error, hence the second test.
            if (ec == asio::error::operation_aborted || !acceptor.is_open())
                return;
            if (!ec)
            {
                asio::error_code peerError;
                const asio::ip::tcp::endpoint peer = socket.remote_endpoint(peerError);
                const CString from = peerError ? CString("?") : CString(peer.address().to_string().c_str());
                bool allowed = !options.restrictClients;
                // The loop stops at the first entry that matches, and without restriction it does
                // not run at all.
                for (size_t i = 0; !allowed && i < options.allowedClients.size(); ++i)
                    allowed = TelnetAddressMatches(from, options.allowedClients[i]);
                asio::error_code ignored;
                // Refusals name their address a few times a minute, and are counted beyond that, so
                // that peers of ever new addresses cannot flood the log.
                if (!allowed)
                {
                    if (ReportConnection(true))
                        Error("a connection from " + from + " was refused: the address is not allowed.");
                    socket.close(ignored);
                }
                else if (static_cast<int>(sessions.size()) >= options.maxClients)
                {
                    if (ReportConnection(true))
                        Error("a connection from " + from + " was closed: too many clients.");
                    Refuse(socket, options.tooManyClientsAnswer);
                }
                else
                {
                    auto session =
                        std::make_shared<TelnetSession>(io, std::move(socket), ++lastClient, options.maxLineLength);
                    {
                        // The lock is for threads that look into the map, as IsClientConnected
                        // does. The size test above goes without it, because only this thread
                        // changes the map.
                        std::lock_guard<std::mutex> guard(lock);
                        sessions[session->id] = session;
                    }
                    session->reported = ReportConnection();
                    // Told before the first read starts, so ClientConnected comes ahead of the
                    // client's commands. A client beyond the reporting limit is served all the
                    // same, without this event.
                    if (session->reported && handler)
                        handler->OnEvent(TelnetDaemonDataHandler::ClientConnected, session->id);
                    WatchIdle(session);
                    Read(session);
                }
            }
            else
                Error(CString("accepting a connection failed: ") + ec.message().c_str());
            Accept();
        });
}

// One read is pending at a time, and the next starts when the lines of this one have been handed
// on. Holding the session in the handler keeps its buffer alive for the read.
void TelnetDaemon::Impl::Read(const std::shared_ptr<TelnetSession>& session)
{
    session->socket.async_read_some(asio::buffer(session->buffer),
                                    [this, session](const asio::error_code& ec, size_t size)
                                    {
                                        if (session->closed)
                                            return;
                                        if (ec == asio::error::eof)
                                        {
                                            // Half-closed: the answers still go out.
                                            session->readDone = true;
                                            CloseWhenAnswered(session);
                                            return;
                                        }
                                        if (ec)
                                        {
                                            // Errors other than the end of input close the session
                                            // at once, and answers still in the queue are dropped.
                                            Close(session, true);
                                            return;
                                        }
                                        std::vector<std::string> lines;
                                        int skipped = 0;
                                        // One chunk may complete several lines or none; the start
                                        // of an unfinished line waits in the reader for the next
                                        // chunk.
                                        session->reader.Feed(session->buffer.data(), size, lines, skipped);
                                        // Only a whole line keeps a client: bytes that make none do not.
                                        if (!lines.empty() || skipped > 0)
                                            WatchIdle(session);
                                        for (int i = 0; i < skipped; ++i)
                                        {
                                            CString text;
                                            text.Format("a line longer than %d characters was refused.",
                                                        static_cast<int>(options.maxLineLength));
                                            Error(text);
                                            Send(session, std::string(options.overlongLineAnswer.GetString()));
                                        }
                                        for (const std::string& line : lines)
                                        {
                                            // Sending the overlong-line answers above can close
                                            // the session through the output limit; its remaining
                                            // lines are then not handed on.
                                            if (session->closed)
                                                return;
                                            // Runs on the daemon's thread, so a handler that takes
                                            // long here holds up all clients, the timers and the
                                            // accepting of new connections.
                                            if (handler)
                                                handler->OnCommand(session->id, TelnetText(line));
                                        }
                                        if (!session->closed)
                                            Read(session);
                                    });
}

// A timeout of 0 or less turns the idle check off. Holds do not stop the timer: a client waiting
// for a long answer is still closed when it completes no line in time.
void TelnetDaemon::Impl::WatchIdle(const std::shared_ptr<TelnetSession>& session)
{
    if (options.idleTimeoutSeconds <= 0)
        return;
    // Setting a new expiry cancels the wait already pending; its handler then gets an error and
    // returns without closing the session.
    session->idle.expires_after(std::chrono::seconds(options.idleTimeoutSeconds));
    session->idle.async_wait(
        [this, session](const asio::error_code& ec)
        {
            if (ec || session->closed)
                return; // cancelled by a new line or by the close
            CString text;
            text.Format("a client that completed no line for %d s was closed.", options.idleTimeoutSeconds);
            Error(text);
            Close(session, true);
        });
}

void TelnetDaemon::Impl::Send(const std::shared_ptr<TelnetSession>& session, const std::string& text)
{
    if (session->closed || text.empty())
        return;
    session->outBytes += text.size();
    session->out.push_back(text);
    // The new text is counted before the test: with a limit of 1000 and 900 bytes pending, a text
    // of 200 makes 1100 and closes the session. This bounds the memory that a client which does
    // not read can take up.
    if (session->outBytes > options.maxPendingOutput)
    {
        Error("a client that did not read its answers was dropped.");
        Close(session, true);
        return;
    }
    // While a write is under way the text only joins the queue, and the completion handler goes on
    // with it. Two writes at once could mix their bytes on the connection.
    if (!session->writing)
        WriteNext(session);
}

void TelnetDaemon::Impl::WriteNext(const std::shared_ptr<TelnetSession>& session)
{
    session->writing = true;
    asio::async_write(session->socket, asio::buffer(session->out.front()),
                      [this, session](const asio::error_code& ec, size_t)
                      {
                          session->writing = false;
                          if (session->closed)
                              return;
                          if (ec)
                          {
                              Close(session, true);
                              return;
                          }
                          // The text is taken off only now, because the write used its bytes until
                          // this point.
                          session->outBytes -= session->out.front().size();
                          session->out.pop_front();
                          if (!session->out.empty())
                              WriteNext(session);
                          else
                              CloseWhenAnswered(session);
                      });
}

// Called whenever one of its conditions may have become true: at the end of input, after the last
// write and on a change of the holds. The session closes only when input has ended, the queue is
// empty, no write runs and no hold is left.
void TelnetDaemon::Impl::CloseWhenAnswered(const std::shared_ptr<TelnetSession>& session)
{
    if (session->readDone && !session->closed && !session->writing && session->out.empty() && session->holds <= 0)
        Close(session, true);
}

void TelnetDaemon::Impl::Refuse(asio::ip::tcp::socket& socket, const CString& answer)
{
    // One short line into a fresh connection's empty send buffer: written without waiting, and
    // dropped if the peer cannot take it, so a refused client never holds the daemon's thread.
    asio::error_code ignored;
    socket.non_blocking(true, ignored);
    if (!answer.IsEmpty())
        socket.write_some(asio::buffer(answer.GetString(), static_cast<size_t>(answer.GetLength())), ignored);
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

void TelnetDaemon::Impl::ChangeHold(int client, int change)
{
    // The session is used after the lock is released, because CloseWhenAnswered can reach Close,
    // which takes the same non-recursive lock.
    std::shared_ptr<TelnetSession> session;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = sessions.find(client); it != sessions.end())
            session = it->second;
    }
    // The client may have gone before the posted change ran; then there is nothing left to count.
    if (!session)
        return;
    session->holds += change;
    CloseWhenAnswered(session);
}

// Further calls for the same session do nothing. Callers pass a shared pointer other than the
// map's own entry, since erasing that entry here would otherwise end the session while it is in
// use.
void TelnetDaemon::Impl::Close(const std::shared_ptr<TelnetSession>& session, bool notify)
{
    if (session->closed)
        return;
    session->closed = true;
    session->idle.cancel();
    asio::error_code ignored;
    session->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    session->socket.close(ignored);
    {
        std::lock_guard<std::mutex> guard(lock);
        sessions.erase(session->id);
    }
    // Told after the map entry is gone and the lock released, so the handler can call
    // IsClientConnected from here and gets false.
    if (notify && session->reported && handler)
        handler->OnEvent(TelnetDaemonDataHandler::ClientDisconnected, session->id);
}

TelnetDaemon::TelnetDaemon(TelnetDaemonDataHandler* handler, uint16_t port, const CString& name,
                           const TelnetDaemonOptions& options)
    : m_impl(std::make_unique<Impl>(handler, options)), m_name(name)
{
    Impl* impl = m_impl.get();
    impl->Open(port);
    if (!impl->listening)
        return;
    // Posted before the thread starts, so that the event comes on the daemon's thread, like the
    // later ones.
    asio::post(impl->io,
               [impl]
               {
                   if (impl->handler)
                       impl->handler->OnEvent(TelnetDaemonDataHandler::ServerStarted, impl->port);
               });
    // The accept must be pending before run starts, since run returns as soon as the io_context
    // has no work left.
    impl->Accept();
    impl->thread = std::thread([impl] { impl->io.run(); });
}

// Does the shutdown on the daemon's thread and waits for it, so it must itself be called from
// another thread. Without a thread, when opening had failed, there is nothing to stop.
TelnetDaemon::~TelnetDaemon()
{
    Impl* impl = m_impl.get();
    if (!impl->thread.joinable())
        return;
    asio::post(impl->io,
               [impl]
               {
                   asio::error_code ignored;
                   impl->acceptor.close(ignored);
                   // A copy to loop over, because Close erases each session from the original map
                   // and takes the lock itself.
                   std::map<int, std::shared_ptr<TelnetSession>> sessions;
                   {
                       std::lock_guard<std::mutex> guard(impl->lock);
                       sessions = impl->sessions;
                   }
                   // Clients closed by the shutdown are not told one by one; ServerStopped below
                   // stands for all of them.
                   for (auto& [id, session] : sessions)
                       impl->Close(session, false);
                   impl->reportTimer.cancel();
                   impl->TellUnreportedConnections(true);
                   impl->listening = false;
                   if (impl->handler)
                       impl->handler->OnEvent(TelnetDaemonDataHandler::ServerStopped, impl->port);
                   // Comes last, after the handler has had its final event: run then returns, and
                   // handlers still waiting are not called.
                   impl->io.stop();
               });
    impl->thread.join();
}

bool TelnetDaemon::IsListening() const
{
    return m_impl->listening;
}

uint16_t TelnetDaemon::GetPort() const
{
    return m_impl->listening ? m_impl->port.load() : 0;
}

// Copies the text and posts it, so it can be called from any thread, also from within OnCommand,
// and returns before anything is sent. Client 0 addresses all sessions; the number of a client
// that has gone is ignored.
void TelnetDaemon::Response(int client, const CString& text)
{
    Impl* impl = m_impl.get();
    if (!impl->listening)
        return;
    asio::post(impl->io,
               [impl, client, bytes = std::string(text.GetString(), static_cast<size_t>(text.GetLength()))]
               {
                   // Collected under the lock and served after its release, because Send may close
                   // a session, and that needs the lock.
                   std::vector<std::shared_ptr<TelnetSession>> targets;
                   {
                       std::lock_guard<std::mutex> guard(impl->lock);
                       if (client == 0)
                           for (auto& entry : impl->sessions)
                               targets.push_back(entry.second);
                       else if (auto it = impl->sessions.find(client); it != impl->sessions.end())
                           targets.push_back(it->second);
                   }
                   for (auto& session : targets)
                       impl->Send(session, bytes);
               });
}

// Keeps a half-closed client's session open while an answer is being prepared. Each call needs a
// ReleaseClient of its own, or the session stays until an error, the idle timer or the shutdown
// closes it.
void TelnetDaemon::HoldClient(int client)
{
    Impl* impl = m_impl.get();
    if (impl->listening)
        asio::post(impl->io, [impl, client] { impl->ChangeHold(client, +1); });
}

// Call it after the Response it was held for: dropping the last hold closes a half-closed session
// whose queue is empty.
void TelnetDaemon::ReleaseClient(int client)
{
    Impl* impl = m_impl.get();
    if (impl->listening)
        asio::post(impl->io, [impl, client] { impl->ChangeHold(client, -1); });
}

// A snapshot: the client can disconnect right after the lock is released.
bool TelnetDaemon::IsClientConnected(int client) const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->sessions.count(client) != 0;
}
} // namespace quarnet
