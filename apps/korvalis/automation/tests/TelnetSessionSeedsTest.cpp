// Client sessions in the form the telnet fuzz target takes them (a byte for the number of clients,
// then for each client its manner, a 16-bit length and its bytes), played against the server as
// the program starts it: a client that half-closes hears the answer of every line it sent, posted
// commands included, before the server closes its connection. They are that target's seeds.
#include "AutoStartFixture.h"

#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "korvalis/automation/TelnetCommandInterpreter.h"
#include "testsupport/LineClient.h"
#include "testsupport/Seeds.h"
#include "testsupport/SmtpTestServer.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// The manners of the fuzz target: half-close and read to the end, send in two halves, drop at
// once, read a moment.
enum Manner
{
    HalfClose = 0,
    SplitSend = 1,
    Drop = 2,
    ReadSome = 3,
};

struct Client
{
    Manner manner;
    std::string bytes;
    std::string answers; // what a client that reads to the end hears
};

std::string Encode(const std::vector<Client>& clients)
{
    std::string input(1, static_cast<char>(clients.size() - 1));
    for (const Client& c : clients)
    {
        input += static_cast<char>(c.manner);
        input += static_cast<char>(c.bytes.size() & 0xFF);
        input += static_cast<char>(c.bytes.size() >> 8);
        input += c.bytes;
    }
    return input;
}

// The lines of the text in order of their bytes: a posted command answers after the lines behind it.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class TelnetSessionFixture : public test::AutoStartFixture
{
protected:
    void SetUp() override
    {
        AutoStartFixture::SetUp();
        CRunLaterQueue::Create();
        AppConfig::SetInt("TelnetServer", "Enabled", 1);
        AppConfig::SetInt("TelnetServer", "Port", test::FreeLoopbackPort());
        AppConfig::SetInt("TelnetServer", "IdleTimeoutS", 5);
        telnet.Start();
    }
    void TearDown() override
    {
        telnet.Stop();
        CRunLaterQueue::Dispose();
        AutoStartFixture::TearDown();
    }
    // Everything the client hears until the server closes, running the posted commands meanwhile.
    static std::string ReadToClose(test::LineClient& client)
    {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client.WasClosedByPeer() && std::chrono::steady_clock::now() < end)
        {
            CRunLaterQueue::RunPending();
            text += client.ReadUntil("", 20);
        }
        return text;
    }

    TelnetCommandInterpreter telnet;
};
} // namespace

TEST_F(TelnetSessionFixture, HalfClosedClientsHearEveryAnswerBeforeTheServerCloses)
{
    ASSERT_NE(0, telnet.GetPort());
    const auto port = static_cast<uint16_t>(telnet.GetPort());
    std::string junk;
    for (int i = 0; i < 30; ++i)
        junk += "junk " + std::to_string(i) + "\r\n";
    const struct
    {
        const char* name;
        std::vector<Client> clients;
    } sessions[] = {
        {"commands",
         {{HalfClose, "list projects\r\nLIST\r\n\r\nstop automation\r\nload nope\r\n",
           "200 OK.\r\n400 Unknown command: LIST\r\n200 Automation mode stopped.\r\n404 File Not Found\r\n"}}},
        {"overlong",
         {{HalfClose, std::string(1100, 'x') + "\r\nlist projects\r\n", "400 Line too long.\r\n200 OK.\r\n"}}},
        {"options", {{HalfClose, "\xff\xfd\x18list\xff\xfb\x01 projects\r\n", "200 OK.\r\n"}}},
        {"split_send",
         {{SplitSend, "stop automation\nlist projects\r\n", "200 Automation mode stopped.\r\n200 OK.\r\n"}}},
        {"junk", {{HalfClose, junk, ""}}},
        {"three_clients",
         {{Drop, "list projects\r\n", ""},
          {HalfClose, "stop automation\r\n", "200 Automation mode stopped.\r\n"},
          {ReadSome, "list projects\r\n", ""}}},
    };
    for (const auto& session : sessions)
    {
        SCOPED_TRACE(session.name);
        test::SaveFuzzSeed("apps/korvalis/automation/fuzz/corpus/telnet_sessions", session.name,
                           Encode(session.clients));
        std::vector<std::unique_ptr<test::LineClient>> clients;
        while (clients.size() < session.clients.size())
        {
            clients.push_back(std::make_unique<test::LineClient>(port));
            ASSERT_TRUE(clients.back()->IsConnected());
        }
        for (size_t i = 0; i < clients.size(); ++i)
        {
            const Client& c = session.clients[i];
            if (c.manner == SplitSend)
            {
                ASSERT_TRUE(clients[i]->Send(c.bytes.substr(0, c.bytes.size() / 2)));
                ASSERT_TRUE(clients[i]->Send(c.bytes.substr(c.bytes.size() / 2)));
            }
            else
                ASSERT_TRUE(clients[i]->Send(c.bytes));
            if (c.manner == Drop)
                clients[i]->Close();
            else if (c.manner != ReadSome)
                clients[i]->ShutdownSend();
        }
        for (size_t i = 0; i < clients.size(); ++i)
        {
            const Client& c = session.clients[i];
            if (c.manner != HalfClose && c.manner != SplitSend)
                continue;
            const std::string heard = ReadToClose(*clients[i]);
            EXPECT_TRUE(clients[i]->WasClosedByPeer());
            if (session.name == std::string("junk"))
                EXPECT_EQ(30, test::CountOf(heard, "400 Unknown command: junk\r\n"));
            else
                EXPECT_EQ(Lines(c.answers), Lines(heard)); // posted commands answer when they have run
        }
    }
}
