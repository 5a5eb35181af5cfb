// The telnet daemon: its line reader (option bytes, line ends, control bytes, overlong lines), the
// allowed-clients matching, and a real daemon on loopback with clients that come and go, floods of
// clients told to the handler in bounded measure, and clients that trickle bytes without a line.
#include "omnikit/TelnetDaemon.h"

#include "testsupport/LineClient.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
std::vector<std::string> ReadTelnetLines(const std::string& bytes, int& skipped, size_t maxLine = 16)
{
    TelnetLineReader reader(maxLine);
    std::vector<std::string> lines;
    skipped = 0;
    // Byte by byte: a sequence split across reads must read as when whole.
    for (char c : bytes)
        reader.Feed(&c, 1, lines, skipped);
    return lines;
}

// Records what the daemon tells and answers every line with "got <line>".
class TelnetEchoHandler : public TelnetDaemonDataHandler
{
public:
    void OnCommand(int client, const CString& line) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            lines.emplace_back(line.GetString());
        }
        if (daemon)
            daemon->Response(client, "got " + line + "\r\n");
    }
    void OnEvent(int kind, int number) override
    {
        std::lock_guard<std::mutex> guard(lock);
        events.emplace_back(kind, number);
        changed.notify_all();
    }
    void OnError(const CString& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        errors.emplace_back(message.GetString());
        changed.notify_all();
    }
    // Waits until count events of the kind were told.
    bool WaitForEvents(int kind, size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5),
                                [&]
                                {
                                    size_t n = 0;
                                    for (auto& e : events)
                                        n += e.first == kind ? 1 : 0;
                                    return n >= count;
                                });
    }
    bool WaitForErrors(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return errors.size() >= count; });
    }
    size_t CountEvents(int kind)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (auto& e : events)
            n += e.first == kind ? 1 : 0;
        return n;
    }
    size_t CountErrors(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (auto& e : errors)
            n += e == text ? 1 : 0;
        return n;
    }

    TelnetDaemon* daemon = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> events;
    std::vector<std::string> errors;
};
} // namespace

TEST(TelnetLineReader, SplitsLinesAndDropsOptionsAndControlBytes)
{
    const std::string iac = "\xff";
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        int skipped;
    } cases[] = {
        {"line feed", "list projects\n", {"list projects"}, 0},
        {"carriage return and line feed", "a\r\nb\r\n", {"a", "b"}, 0},
        {"carriage return and NUL", std::string("a\r\0b\r\n", 6), {"a", "b"}, 0},
        {"lone carriage return", "a\rb\n", {"a", "b"}, 0},
        {"empty lines stay", "\n\r\n", {"", ""}, 0},
        {"no line end yet", "partial", {}, 0},
        {"option negotiation", iac + "\xfb\x01" + "ab" + iac + "\xfd\x03" + "c\n", {"abc"}, 0},
        {"subnegotiation",
         "x" + iac +
             std::string("\xfa\x18\x00"
                         "abc",
                         6) +
             iac + "\xf0" + "y\n",
         {"xy"},
         0},
        {"escaped 255",
         "a" + iac + iac + "b\n",
         {"a\xff"
          "b"},
         0},
        {"two-byte command", "a" + iac + "\xf1" + "b\n", {"ab"}, 0},
        {"control bytes dropped, tab kept", std::string("a\x01\tb\x7f\x1b\n"), {"a\tb"}, 0},
        {"line at the limit", std::string(16, 'x') + "\n", {std::string(16, 'x')}, 0},
        {"overlong line skipped whole", std::string(17, 'x') + "\nok\n", {"ok"}, 1},
        // A subnegotiation that never ends is given up after its bound: the lines after it count.
        {"endless subnegotiation",
         iac + "\xfa\x18" + std::string(TelnetLineReader::kMaxSubnegotiation, 'z') + "\nok\n",
         {"", "ok"},
         0},
        {"subnegotiation at its bound",
         iac + "\xfa" + std::string(TelnetLineReader::kMaxSubnegotiation - 2, 'z') + iac + "\xf0" + "ok\n",
         {"ok"},
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int skipped = 0;
        EXPECT_EQ(c.lines, ReadTelnetLines(c.bytes, skipped));
        EXPECT_EQ(c.skipped, skipped);
    }
}

TEST(TelnetLineReader, AddressListsAndMatching)
{
    EXPECT_EQ((std::vector<CString>{"127.0.0.1", "10.0.0.0/8"}), SplitTelnetClientList(" 127.0.0.1 ;; 10.0.0.0/8;"));
    EXPECT_TRUE(SplitTelnetClientList("").empty());
    const struct
    {
        const char* address;
        const char* entry;
        bool matches;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.2", "127.0.0.1", false},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"192.168.1.77", "192.168.1.64/26", true},
        {"192.168.1.1", "192.168.1.64/26", false},
        {"1.2.3.4", "0.0.0.0/0", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"fe80::1", "fe80::/10", true},
        {"::1", "127.0.0.1", false},
        {"1.2.3.4", "1.2.3.4/33", false},
        {"1.2.3.4", "1.2.3.4/", false},
        {"1.2.3.4", "1.2.3.4/x", false},
        {"1.2.3.4", "host.example", false},
        {"not an address", "0.0.0.0/0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, TelnetAddressMatches(c.address, c.entry)) << c.address << " " << c.entry;
}

TEST(TelnetDaemon, ServesLinesToTheirOwnClientAndTellsEvents)
{
    TelnetEchoHandler handler;
    uint16_t port = 0;
    {
        TelnetDaemon daemon(&handler, 0, "Test");
        handler.daemon = &daemon;
        ASSERT_TRUE(daemon.IsListening());
        port = daemon.GetPort();
        ASSERT_NE(0, port);
        test::LineClient first(port);
        test::LineClient second(port);
        ASSERT_TRUE(first.IsConnected());
        ASSERT_TRUE(handler.WaitForEvents(TelnetDaemonDataHandler::ClientConnected, 2));
        // Options a telnet client sends first are dropped; the line arrives whole across two sends.
        ASSERT_TRUE(first.Send("\xff\xfd\x01\xff\xfb\x1fhel"));
        ASSERT_TRUE(first.Send("lo\r\n"));
        EXPECT_EQ("got hello\r\n", first.ReadUntil("\r\n"));
        ASSERT_TRUE(second.Send("two\n"));
        EXPECT_EQ("got two\r\n", second.ReadUntil("\r\n"));
        // Neither saw the other's answer.
        EXPECT_EQ("", first.ReadUntil("", 100));
        // An answer for everyone, then a client that has gone gets nothing (and nothing breaks).
        daemon.Response("all\r\n");
        EXPECT_EQ("all\r\n", first.ReadUntil("\r\n"));
        EXPECT_EQ("all\r\n", second.ReadUntil("\r\n"));
        second.Close();
        ASSERT_TRUE(handler.WaitForEvents(TelnetDaemonDataHandler::ClientDisconnected, 1));
        EXPECT_FALSE(daemon.IsClientConnected(2));
        EXPECT_TRUE(daemon.IsClientConnected(1));
        daemon.Response(2, "late\r\n");
        // Overlong and binary input: refused or cleaned, and the client stays served.
        ASSERT_TRUE(first.Send(std::string(5000, 'x') + "\n" + std::string("\x00\x01ok\x02\n", 6)));
        EXPECT_EQ("400 Line too long.\r\ngot ok\r\n", first.ReadUntil("got ok\r\n"));
        EXPECT_TRUE(handler.WaitForErrors(1));
        handler.daemon = nullptr;
    }
    std::lock_guard<std::mutex> guard(handler.lock);
    ASSERT_GE(handler.events.size(), 4u);
    EXPECT_EQ(std::make_pair(int(TelnetDaemonDataHandler::ServerStarted), int(port)), handler.events.front());
    EXPECT_EQ(TelnetDaemonDataHandler::ServerStopped, handler.events.back().first);
    EXPECT_EQ((std::vector<std::string>{"hello", "two", "ok"}), handler.lines);
}

TEST(TelnetDaemon, RefusesClientsOutsideTheAllowedListAndOverTheLimit)
{
    TelnetEchoHandler handler;
    TelnetDaemonOptions options;
    options.restrictClients = true;
    options.allowedClients = {"127.0.0.1"};
    options.maxClients = 1;
    TelnetDaemon daemon(&handler, 0, "Test", options);
    handler.daemon = &daemon;
    ASSERT_TRUE(daemon.IsListening());

    test::LineClient stranger(daemon.GetPort(), "127.0.0.2");
    ASSERT_TRUE(stranger.IsConnected());
    stranger.Send("hello\n");
    EXPECT_EQ("", stranger.ReadUntil("\r\n", 2000));
    EXPECT_TRUE(stranger.WasClosedByPeer());

    test::LineClient allowed(daemon.GetPort(), "127.0.0.1");
    allowed.Send("hello\n");
    EXPECT_EQ("got hello\r\n", allowed.ReadUntil("\r\n"));
    test::LineClient extra(daemon.GetPort(), "127.0.0.1");
    extra.Send("hello\n");
    EXPECT_EQ("Too many clients; try again later.\r\n", extra.ReadUntil("\r\n", 2000));
    EXPECT_EQ("", extra.ReadUntil("\r\n", 500));
    EXPECT_TRUE(extra.WasClosedByPeer());
    handler.daemon = nullptr;

    std::lock_guard<std::mutex> guard(handler.lock);
    ASSERT_EQ(2u, handler.errors.size());
    EXPECT_NE(std::string::npos, handler.errors[0].find("127.0.0.2")) << handler.errors[0];
    EXPECT_EQ((std::vector<std::string>{"hello"}), handler.lines);
}

TEST(TelnetDaemon, OpensNoPortWithoutAllowedClientsOrOnABadAddressOrABusyPort)
{
    TelnetEchoHandler handler;
    TelnetDaemonOptions none;
    none.address = "0.0.0.0";
    none.restrictClients = true;
    TelnetDaemonOptions bad;
    bad.address = "not an address";
    for (const TelnetDaemonOptions& options : {none, bad})
    {
        TelnetDaemon daemon(&handler, 0, "Test", options);
        EXPECT_FALSE(daemon.IsListening());
        EXPECT_EQ(0, daemon.GetPort());
        daemon.Response(0, "nobody\r\n");
    }
    TelnetDaemon first(&handler, 0, "Test");
    ASSERT_TRUE(first.IsListening());
    TelnetDaemon second(&handler, first.GetPort(), "Test");
    EXPECT_FALSE(second.IsListening());
    std::lock_guard<std::mutex> guard(handler.lock);
    EXPECT_EQ(3u, handler.errors.size());
}

// A flood of clients, each with one line too long: a few connections a minute are told one by one
// (with their disconnections), the rest as one count once the minute is over; the refusals all
// read alike, naming no client, so that a log folds them.
TEST(TelnetDaemon, TellsAFewConnectionsAMinuteOneByOneAndTheRestAsOneCount)
{
    test::SettableClock clock;
    TelnetEchoHandler handler;
    TelnetDaemon daemon(&handler, 0, "Test");
    handler.daemon = &daemon;
    ASSERT_TRUE(daemon.IsListening());
    const int told = TelnetDaemonOptions().reportedConnectionsPerMinute;
    constexpr int kClients = 60;
    for (int i = 0; i < kClients; ++i)
    {
        test::LineClient client(daemon.GetPort());
        ASSERT_TRUE(client.Send(std::string(2000, 'x') + "\r\n")) << i;
        ASSERT_EQ("400 Line too long.\r\n", client.ReadUntil("\r\n")) << i;
    }
    ASSERT_TRUE(handler.WaitForEvents(TelnetDaemonDataHandler::ClientDisconnected, told));
    EXPECT_EQ(size_t(told), handler.CountEvents(TelnetDaemonDataHandler::ClientConnected));
    EXPECT_EQ(size_t(kClients), handler.CountErrors("a line longer than 1024 characters was refused."));

    // A minute later the count of the others is told, and the next connections one by one again.
    clock.Advance(60 * 1000);
    test::LineClient next(daemon.GetPort());
    next.Send("hi\n");
    EXPECT_EQ("got hi\r\n", next.ReadUntil("\r\n"));
    EXPECT_EQ(size_t(told + 1), handler.CountEvents(TelnetDaemonDataHandler::ClientConnected));
    const std::string count =
        std::to_string(kClients - told) + " more client connections within a minute were not told one by one.";
    EXPECT_EQ(1u, handler.CountErrors(count));
    std::lock_guard<std::mutex> guard(handler.lock);
    EXPECT_EQ(size_t(kClients + 1), handler.errors.size());
    handler.daemon = nullptr;
}

// Bytes that never make a line do not keep a client: it is closed after the idle time, while a
// client that sends whole lines stays.
TEST(TelnetDaemon, AClientThatCompletesNoLineIsClosedAfterTheIdleTime)
{
    TelnetEchoHandler handler;
    TelnetDaemonOptions options;
    options.idleTimeoutSeconds = 1;
    TelnetDaemon daemon(&handler, 0, "Test", options);
    handler.daemon = &daemon;
    ASSERT_TRUE(daemon.IsListening());
    test::LineClient trickling(daemon.GetPort());
    test::LineClient talking(daemon.GetPort());
    ASSERT_TRUE(handler.WaitForEvents(TelnetDaemonDataHandler::ClientConnected, 2));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i)
    {
        trickling.Send("x");
        talking.Send("ping\n");
        EXPECT_EQ("got ping\r\n", talking.ReadUntil("\r\n")) << i;
        trickling.ReadUntil("", 80);
        closed = trickling.WasClosedByPeer();
    }
    EXPECT_TRUE(closed) << "a byte every 100 ms without a line keeps no client";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    talking.Send("still\n");
    EXPECT_EQ("got still\r\n", talking.ReadUntil("\r\n"));
    EXPECT_EQ(1u, handler.CountErrors("a client that completed no line for 1 s was closed."));
    handler.daemon = nullptr;
}
