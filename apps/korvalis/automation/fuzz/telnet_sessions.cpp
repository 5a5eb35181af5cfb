// Feeds arbitrary bytes as the sessions of a few telnet clients to the program's telnet command
// server, started as the program starts it (from its settings, on loopback). The input gives each
// client its bytes and its manner: half-close its side after sending and read every answer until
// the server closes, send in two halves with a pause between, or drop the connection at once. The
// posted commands run on this thread as the program's idle time runs them.
//
// What must hold: a client that half-closes is closed by the server within the idle time (it is not
// kept waiting for ever), and before that it has heard an answer for every line it completed (the
// lines as the product's line reader splits them), when it sent only a few.
//
// Input: one byte for the number of clients (1 to 3), then for each client a byte of manner and a
// 16-bit length (little-endian) followed by that many bytes to send (cut short by the input's end).
#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/automation/TelnetCommandInterpreter.h"
#include "omnikit/TelnetLineReader.h"
#include "testsupport/FuzzRuntimeFolder.h"
#include "testsupport/LineClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;

// Seconds a client may stay silent; a half-closed client is closed at the latest after it.
constexpr int kIdleSeconds = 1;
// Lines a client may send and still count on one answer each (well below any flood bound).
constexpr size_t kAnsweredLines = 8;
// What the daemon takes as one line at most (its default).
constexpr size_t kMaxLine = 1024;

enum Manner
{
    HalfClose = 0, // send, half-close, read until the server closes
    SplitSend = 1, // send in two halves with a pause between, then as HalfClose
    Drop = 2,      // send and close at once without reading
    ReadSome = 3,  // send, read for a moment, close
};

struct Session
{
    Manner manner = HalfClose;
    std::string bytes;
};

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

struct Server
{
    std::string folder;
    std::string log;
    std::unique_ptr<TelnetCommandInterpreter> telnet;
    int inputs = 0;

    Server()
    {
        // As the program runs: the user's locale (Qt sets it from the environment).
        std::setlocale(LC_ALL, "");
        test::EnsureFuzzRuntimeFolder("telnet-sessions-fuzz");
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/telnet_sessions_fuzz_XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        setenv("QUARNET_ROOT", folder.c_str(), 1);
        log = folder + "/events.txt";
        SystemLog::Instance().SetLogFilePath(CString(log.c_str()));
        CRunLaterQueue::Create();
        AppConfig::SetInt("TelnetServer", "Enabled", 1);
        AppConfig::SetInt("TelnetServer", "IdleTimeoutS", kIdleSeconds);
        // The port is free when asked; another process may take it before the server binds it.
        for (int attempt = 0; attempt < 20 && (!telnet || telnet->GetPort() == 0); ++attempt)
        {
            if (telnet)
                telnet->Stop();
            AppConfig::SetInt("TelnetServer", "Port", FreePort());
            telnet = std::make_unique<TelnetCommandInterpreter>();
            telnet->Start();
        }
        if (!telnet || telnet->GetPort() == 0)
            std::abort();
    }
    // At the end of the run, before the log and the queue go: the server stops, its folder goes.
    void Stop()
    {
        telnet.reset();
        CRunLaterQueue::Dispose();
        SystemLog::Instance().SetLogFilePath(CString());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The log is started afresh now and then, so a long run keeps the disk as it found it.
    void KeepLogSmall()
    {
        if (++inputs % 256 != 0)
            return;
        SystemLog::Instance().SetLogFilePath(CString());
        std::remove(log.c_str());
        SystemLog::Instance().SetLogFilePath(CString(log.c_str()));
    }
};

Server& TheServer()
{
    static Server* server = []
    {
        auto* made = new Server;
        std::atexit([] { TheServer().Stop(); });
        return made;
    }();
    return *server;
}

std::vector<Session> Sessions(const uint8_t* data, size_t size)
{
    std::vector<Session> sessions;
    if (size == 0)
        return sessions;
    const size_t count = 1 + data[0] % 3;
    size_t at = 1;
    for (size_t i = 0; i < count && at + 3 <= size; ++i)
    {
        Session session;
        session.manner = static_cast<Manner>(data[at] % 4);
        const size_t length = data[at + 1] | (size_t{data[at + 2]} << 8);
        at += 3;
        const size_t take = std::min(length, size - at);
        session.bytes.assign(reinterpret_cast<const char*>(data) + at, take);
        at += take;
        sessions.push_back(std::move(session));
    }
    return sessions;
}

// The answers a client is owed: one for every non-empty line it completed and every overlong one.
size_t OwedAnswers(const std::string& bytes)
{
    TelnetLineReader reader(kMaxLine);
    std::vector<std::string> lines;
    int skipped = 0;
    reader.Feed(bytes.data(), bytes.size(), lines, skipped);
    size_t owed = static_cast<size_t>(skipped);
    for (const std::string& line : lines)
        owed += line.empty() ? 0 : 1;
    return owed;
}

size_t AnswerLines(const std::string& text)
{
    size_t lines = 0;
    for (const char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// Reads what arrives until the server closes or the time is up, running the posted commands in
// between; whether the server closed.
bool ReadToClose(test::LineClient& client, std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        CRunLaterQueue::RunPending();
        text += client.ReadUntil("", 10);
        if (client.WasClosedByPeer())
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Server& server = TheServer();
    const uint16_t port = static_cast<uint16_t>(server.telnet->GetPort());
    const std::vector<Session> sessions = Sessions(data, size);
    std::vector<std::unique_ptr<test::LineClient>> clients;
    while (clients.size() < sessions.size())
    {
        clients.push_back(std::make_unique<test::LineClient>(port));
        if (!clients.back()->IsConnected())
            std::abort();
    }
    for (size_t i = 0; i < sessions.size(); ++i)
    {
        const Session& session = sessions[i];
        test::LineClient& client = *clients[i];
        if (session.manner == SplitSend)
        {
            const size_t half = session.bytes.size() / 2;
            client.Send(session.bytes.substr(0, half));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            client.Send(session.bytes.substr(half));
        }
        else
            client.Send(session.bytes);
        if (session.manner == Drop)
            client.Close();
        else if (session.manner != ReadSome)
            client.ShutdownSend();
    }
    for (size_t i = 0; i < sessions.size(); ++i)
    {
        const Session& session = sessions[i];
        test::LineClient& client = *clients[i];
        if (session.manner == Drop)
            continue;
        std::string text;
        if (session.manner == ReadSome)
        {
            ReadToClose(client, text, std::chrono::milliseconds(5));
            continue;
        }
        // Closed within the idle time (and a margin for a loaded machine), having heard its answers.
        if (!ReadToClose(client, text, std::chrono::seconds(kIdleSeconds + 4)))
            std::abort();
        // A client over the limit of clients (those of the inputs before may not all be gone) is
        // told so and closed; any other is owed its answers.
        const bool refused = text.find("Too many clients") != std::string::npos;
        const size_t owed = OwedAnswers(session.bytes);
        if (!refused && owed <= kAnsweredLines && AnswerLines(text) < owed)
            std::abort();
    }
    clients.clear();
    server.KeepLogSmall();
    return 0;
}
