// The telnet command server with a real daemon on loopback: the answer lines of every command, the
// loads and stops that run on the main thread and answer their own client, unsaved edits refused,
// where the server listens as configured, ports it refuses, project names it leaves out, silent
// clients closed after the idle timeout so that they cannot hold every slot, clients that half-close
// still answered in full, and floods of clients, long lines, junk lines and repeated commands that
// cannot fill the log, which stays text.

#include "AutoStartFixture.h"

#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/TelnetCommandInterpreter.h"
#include "testsupport/LineClient.h"
#include "testsupport/SettableClock.h"
#include "testsupport/SmtpTestServer.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
class TelnetFixture : public test::AutoStartFixture
{
protected:
    void SetUp() override
    {
        AutoStartFixture::SetUp();
        CRunLaterQueue::Create();
    }
    void TearDown() override
    {
        telnet.Stop();
        CRunLaterQueue::Dispose();
        AutoStartFixture::TearDown();
    }
    void Configure(int enabled, const char* address = nullptr, const char* allowed = nullptr)
    {
        AppConfig::SetInt("TelnetServer", "Enabled", enabled);
        AppConfig::SetInt("TelnetServer", "Port", test::FreeLoopbackPort());
        AppConfig::SetString("TelnetServer", "Address", address ? address : "");
        AppConfig::SetString("TelnetServer", "AllowedClients", allowed ? allowed : "");
    }
    // Project "A" open and the daemon listening on a free loopback port; the port, 0 when it does not listen.
    uint16_t StartWithProjectA()
    {
        MakeProject("A", "");
        Open("A");
        Configure(1);
        telnet.Start();
        return static_cast<uint16_t>(telnet.GetPort());
    }
    // Projects A and B on a master with the pattern camera, A open and live, and the daemon
    // listening; the live document.
    ThermoDoc* StartLiveWithProjectsAAndB()
    {
        WriteImage();
        MakeProject("Master", "", true);
        MakeProject("A", "Master");
        MakeProject("B", "Master");
        Open("A");
        ThermoDoc* doc = ConnectLive();
        Configure(1);
        telnet.Start();
        return doc;
    }
    // Errors of the daemon's thread reach the log file through the log's timer.
    std::string FlushedLog()
    {
        SystemLog::Instance().OnTimer(SystemLog::kFlushTimer);
        return Log();
    }
    // Runs the posted jobs until the client has read the text (five seconds at most).
    static std::string AnswerOfJob(test::LineClient& client, const std::string& until)
    {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (text.find(until) == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            CRunLaterQueue::RunPending();
            text += client.ReadUntil(until, 2);
        }
        return text;
    }
    static int RunJobsFor(int ms)
    {
        int ran = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            ran += CRunLaterQueue::RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ran;
    }

    TelnetCommandInterpreter telnet;
};
} // namespace

TEST_F(TelnetFixture, AnswersEveryCommandLine)
{
    MakeProject("A", "");
    MakeProject("B", "");
    Open("A");
    std::ofstream(Folder() + "/../x.pproj") << "; settings profile 1\n"; // outside the projects folder
    Configure(1);
    telnet.Start();
    ASSERT_NE(0, telnet.GetPort());
    test::LineClient client(static_cast<uint16_t>(telnet.GetPort()));
    const struct
    {
        const char* line;
        const char* answer;
    } cases[] = {
        {"list projects\r\n", "A\r\nB\r\n200 OK.\r\n"},
        {"  list  projects \r\n", "A\r\nB\r\n200 OK.\r\n"},
        {"LIST\r\n", "400 Unknown command: LIST\r\n"},
        {"list all\r\n", "400 Invalid list command args. Usage: list projects\r\n"},
        {"load\r\n", "400 Invalid load command args. Usage: load <project name>\r\n"},
        {"load nope\r\n", "404 File Not Found\r\n"},
        {"load ../x\r\n", "404 File Not Found\r\n"},
        {"load /etc/passwd\r\n", "404 File Not Found\r\n"},
        {"stop now\r\n", "400 Invalid stop command args. Usage: stop automation\r\n"},
        {"   \r\n", "400 Unknown command: \r\n"},
        // An empty line is not answered: the next answer is the next command's.
        {"\r\nLIST\r\n", "400 Unknown command: LIST\r\n"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(client.Send(c.line));
        EXPECT_EQ(c.answer, client.ReadUntil(c.answer == std::string("A\r\nB\r\n200 OK.\r\n") ? "200 OK.\r\n" : "\r\n"))
            << c.line;
    }
    EXPECT_EQ("", client.ReadUntil("", 100));
    EXPECT_EQ(0, RunJobsFor(50)); // nothing was posted
    EXPECT_EQ(CString("A"), ProjectManager::Instance().GetProjectName());
    EXPECT_EQ(3, test::CountOf(Log(), "Unknown telnet command: ")); // LIST twice, the blanks once
    EXPECT_EQ(1, test::CountOf(Log(), "Telnet event: server started on port "));
}

TEST_F(TelnetFixture, LoadsAndStopsAnswerTheirOwnClient)
{
    ThermoDoc* doc = StartLiveWithProjectsAAndB();
    const auto port = static_cast<uint16_t>(telnet.GetPort());
    test::LineClient first(port);
    test::LineClient second(port);

    first.Send("load B\r\n");
    EXPECT_EQ("200 The File has been successfully loaded.\r\n", AnswerOfJob(first, "\r\n"));
    EXPECT_EQ(CString("B"), ProjectManager::Instance().GetProjectName());
    EXPECT_TRUE(Mode().IsRunning());
    const std::string log = Log();
    EXPECT_EQ(1, test::CountOf(log, "Loading project 'B' by external command."));
    EXPECT_EQ(1, test::CountOf(log, "Project 'B' was successfully started."));

    // The running current project: answered the same, nothing reloaded.
    RealtimeSupply* supply = doc->GetRealtimeSupply();
    first.Send("load B\r\n");
    EXPECT_EQ("200 The File has been successfully loaded.\r\n", AnswerOfJob(first, "\r\n"));
    EXPECT_EQ(supply, doc->GetRealtimeSupply());

    // With an unsaved edit the switch is refused and the client hears why.
    RealtimeAutoStart::Instance().SetStartImageAcquisition(false);
    first.Send("load A\r\n");
    EXPECT_EQ("500 Project loading failed.\r\nThe current project has unsaved changes.\r\n",
              AnswerOfJob(first, "changes.\r\n"));
    EXPECT_EQ(CString("B"), ProjectManager::Instance().GetProjectName());
    EXPECT_TRUE(ProjectManager::Instance().IsModified());
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_EQ(1, test::CountOf(Log(), "Project 'A' loading failed."));
    EXPECT_TRUE(ProjectManager::Instance().DiscardChanges());

    // A client that leaves before its job ran is answered by no one.
    {
        test::LineClient leaving(port);
        leaving.Send("stop automation\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1, RunJobsFor(100));
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_EQ(nullptr, doc->GetRealtimeSupply());
    second.Send("stop automation\r\n");
    EXPECT_EQ("200 Automation mode stopped.\r\n", AnswerOfJob(second, "\r\n"));
    EXPECT_EQ(2, test::CountOf(Log(), "Automation mode is stopped by external command."));
    // None of the answers went to anyone else.
    EXPECT_EQ("", first.ReadUntil("", 100));
    EXPECT_EQ("", second.ReadUntil("", 50));
}

TEST_F(TelnetFixture, ListensOnlyWhereConfiguredAndServesOnlyAllowedClients)
{
    MakeProject("A", "");
    Open("A");
    Configure(0);
    telnet.Start();
    EXPECT_FALSE(telnet.IsEnabled());
    EXPECT_EQ(0, telnet.GetPort());
    telnet.Stop();

    // Without an address only the loopback address listens.
    Configure(1);
    telnet.Start();
    const auto port = static_cast<uint16_t>(telnet.GetPort());
    ASSERT_NE(0, port);
    EXPECT_FALSE(test::LineClient(port, nullptr, "127.0.0.2").IsConnected());
    test::LineClient local(port, "127.0.0.2");
    local.Send("LIST\r\n");
    EXPECT_EQ("400 Unknown command: LIST\r\n", local.ReadUntil("\r\n"));
    telnet.Stop();

    // An address without allowed clients opens no port.
    Configure(1, "127.0.0.1");
    telnet.Start();
    EXPECT_EQ(0, telnet.GetPort());
    EXPECT_EQ(1, test::CountOf(Log(), "Telnet error: no allowed clients"));
    telnet.Stop();

    Configure(1, "127.0.0.1", "10.0.0.0/8; 127.0.0.1");
    telnet.Start();
    ASSERT_NE(0, telnet.GetPort());
    test::LineClient stranger(static_cast<uint16_t>(telnet.GetPort()), "127.0.0.2");
    stranger.Send("list projects\r\n");
    EXPECT_EQ("", stranger.ReadUntil("\r\n", 1000));
    EXPECT_TRUE(stranger.WasClosedByPeer());
    test::LineClient allowed(static_cast<uint16_t>(telnet.GetPort()), "127.0.0.1");
    allowed.Send("list projects\r\n");
    EXPECT_EQ("A\r\n200 OK.\r\n", allowed.ReadUntil("200 OK.\r\n"));
    // Errors of the daemon's thread are written by the log's timer when the log has its window.
    EXPECT_EQ(1, test::CountOf(FlushedLog(), "127.0.0.2 was refused"));
}

TEST_F(TelnetFixture, RefusesPortsOutsideTheRangeAndLeavesOutNamesWithControlCharacters)
{
    MakeProject("A", "");
    Open("A");
    std::ofstream(Folder() + "/B\x1b[2Jad.pproj") << "; settings profile 1\n";
    std::ofstream(Folder() + "/Two\nLines.pproj") << "; settings profile 1\n";
    for (int port : {0, -1, 65536, 70000 + 23})
    {
        Configure(1);
        AppConfig::SetInt("TelnetServer", "Port", port);
        telnet.Start();
        EXPECT_EQ(0, telnet.GetPort()) << port;
        telnet.Stop();
        CString expected;
        expected.Format("TelnetServer\\Port = %d is not a port from 1 to 65535", port);
        EXPECT_EQ(1, test::CountOf(FlushedLog(), expected.GetString())) << port;
    }

    Configure(1);
    telnet.Start();
    test::LineClient client(static_cast<uint16_t>(telnet.GetPort()));
    client.Send("list projects\r\n");
    EXPECT_EQ("A\r\n200 OK.\r\n", client.ReadUntil("200 OK.\r\n"));
    const std::string log = FlushedLog();
    EXPECT_EQ(1, test::CountOf(log, "the project 'B?[2Jad' was left out of the list")) << log;
    EXPECT_EQ(1, test::CountOf(log, "the project 'Two?Lines' was left out of the list")) << log;

    // Junk, a line of megabytes and a subnegotiation that never ends: refused or dropped, and the
    // client is still served.
    client.Send(std::string("\xff\xfa\x18") + std::string(4000, '\x01') + "\r\n");
    client.Send(std::string(3 << 20, 'x') + "\r\n");
    EXPECT_EQ("400 Line too long.\r\n", client.ReadUntil("\r\n", 20000));
    client.Send("LIST\r\n");
    EXPECT_EQ("400 Unknown command: LIST\r\n", client.ReadUntil("\r\n"));
}

TEST_F(TelnetFixture, SilentClientsAreClosedAfterTheIdleTimeoutSoTheNinthIsServed)
{
    AppConfig::SetInt("TelnetServer", "IdleTimeoutS", 1);
    const uint16_t port = StartWithProjectA();
    ASSERT_NE(0, port);
    std::vector<std::unique_ptr<test::LineClient>> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(std::make_unique<test::LineClient>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    test::LineClient refused(port);
    refused.Send("list projects\r\n");
    EXPECT_EQ("Too many clients; try again later.\r\n", refused.ReadUntil("\r\n", 1000));
    EXPECT_EQ("", refused.ReadUntil("\r\n", 300));
    EXPECT_TRUE(refused.WasClosedByPeer()) << "eight clients hold every slot";

    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    test::LineClient ninth(port);
    ninth.Send("list projects\r\n");
    EXPECT_EQ("A\r\n200 OK.\r\n", ninth.ReadUntil("200 OK.\r\n", 3000));
    for (auto& client : silent)
    {
        EXPECT_EQ("", client->ReadUntil("\r\n", 50));
        EXPECT_TRUE(client->WasClosedByPeer());
    }
    // One entry for the eight, which read alike.
    EXPECT_EQ(1, test::CountOf(FlushedLog(), "Telnet error: a client that completed no line for 1 s was closed."));
}

TEST_F(TelnetFixture, AClientThatHalfClosesGetsTheWholeAnswer)
{
    WriteImage();
    MakeProject("Master", "", true);
    MakeProject("Alpha", "Master");
    MakeProject("Beta", "Master");
    Open("Alpha");
    ConnectLive();
    Configure(1);
    telnet.Start();
    const auto port = static_cast<uint16_t>(telnet.GetPort());
    ASSERT_NE(0, port);
    // Answered on the daemon's thread: every line, then the close.
    for (int i = 0; i < 10; ++i)
    {
        test::LineClient client(port);
        client.Send("list projects\r\n");
        client.ShutdownSend();
        EXPECT_EQ("Master\r\nAlpha\r\nBeta\r\n200 OK.\r\n", client.ReadUntil("", 1000)) << i;
        EXPECT_TRUE(client.WasClosedByPeer()) << i;
    }
    // Answered from the main thread after the client has closed its side.
    test::LineClient loader(port);
    loader.Send("load Beta\r\n");
    loader.ShutdownSend();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ("200 The File has been successfully loaded.\r\n", AnswerOfJob(loader, "\r\n"));
    EXPECT_EQ("", loader.ReadUntil("", 500));
    EXPECT_TRUE(loader.WasClosedByPeer()) << "closed once the answer is out";
    EXPECT_EQ(CString("Beta"), ProjectManager::Instance().GetProjectName());
}

TEST_F(TelnetFixture, JunkFromManyClientsForAnHourAddsLittleToTheLog)
{
    test::SettableClock clock;
    const uint16_t port = StartWithProjectA();
    ASSERT_NE(0, port);
    const auto logSize = [this] { return FlushedLog().size(); };
    const size_t before = logSize();

    // 10 MB of lines of 200 bytes from 120 short-lived clients, one every 30 simulated seconds.
    const std::string filler(180, 'j');
    constexpr int kClients = 120;
    constexpr int kLinesEach = 10 * 1024 * 1024 / 200 / kClients;
    size_t sent = 0;
    for (int c = 0; c < kClients; ++c)
    {
        test::LineClient client(port);
        std::string batch;
        for (int i = 0; i < kLinesEach; ++i)
            batch += "junk" + std::to_string(c) + "_" + std::to_string(i) + " " + filler + "\r\n";
        const std::string last = "junk" + std::to_string(c) + "_" + std::to_string(kLinesEach - 1);
        sent += batch.size();
        ASSERT_TRUE(client.Send(batch)) << c;
        // Every line answered before the next client comes.
        const std::string answers = client.ReadUntil("400 Unknown command: " + last + "\r\n", 20000);
        ASSERT_EQ(static_cast<int>(kLinesEach), test::CountOf(answers, "400 Unknown command: ")) << c;
        clock.Advance(30 * 1000);
    }
    telnet.Stop();
    const std::string log = FlushedLog();
    EXPECT_GE(sent, 10u * 1000 * 1000);
    EXPECT_LE(log.size() - before, 1u << 20) << "bytes added to events.txt";

    // The first twenty lines are kept whole; the others are counted.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: junk0_" + std::to_string(i) + " " + filler + "."))
            << i;
    const int logged = test::CountOf(log, "Unknown telnet command: ");
    EXPECT_EQ(60 * 20, logged) << "twenty a minute for an hour";
    int counted = 0;
    for (size_t at = log.find(" unknown telnet commands were not logged."); at != std::string::npos;
         at = log.find(" unknown telnet commands were not logged.", at + 1))
    {
        size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(log[start - 1])))
            --start;
        counted += std::stoi(log.substr(start, at - start));
    }
    EXPECT_EQ(kClients * kLinesEach, logged + counted);
}

// Thousands of clients that connect and go, and hundreds that each send one line too long, add a
// few connection entries, one count of the rest and one folded refusal to the log.
TEST_F(TelnetFixture, FloodsOfClientsAndOfLongLinesAddAFewEntriesToTheLog)
{
    test::SettableClock clock;
    const uint16_t port = StartWithProjectA();
    ASSERT_NE(0, port);
    const size_t before = FlushedLog().size();
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(test::LineClient(port).IsConnected()) << i;
    const std::string line(1100, 'L');
    for (int i = 0; i < 500; ++i)
    {
        test::LineClient client(port);
        ASSERT_TRUE(client.Send(line + "\r\n")) << i;
        // Answered, or refused while the daemon still holds clients that have gone.
        const std::string answer = client.ReadUntil("\r\n");
        ASSERT_TRUE(answer == "400 Line too long.\r\n" || answer == "Too many clients; try again later.\r\n")
            << i << ": " << answer;
    }
    telnet.Stop();
    const std::string log = FlushedLog();
    EXPECT_LE(log.size() - before, 4096u) << log.substr(before);
    EXPECT_EQ(5, test::CountOf(log, "Telnet event: client connected."));
    EXPECT_EQ(1, test::CountOf(log, "more client connections within a minute were not told one by one."));
    EXPECT_EQ(1, test::CountOf(log, "Telnet error: a line longer than 1024 characters was refused."));
}

// Two clients that load the current project and stop automation mode again and again, each answer
// awaited, add a few entries and one count of the rest to the log; a switch to another project in
// between is logged by name.
TEST_F(TelnetFixture, RepeatedLoadsAndStopsAddAFewEntriesAndOneCountToTheLog)
{
    test::SettableClock clock; // all in one minute
    StartLiveWithProjectsAAndB();
    const auto port = static_cast<uint16_t>(telnet.GetPort());
    ASSERT_NE(0, port);
    test::LineClient first(port);
    test::LineClient second(port);
    const size_t before = FlushedLog().size();
    const std::string loaded = "200 The File has been successfully loaded.\r\n";
    const std::string stopped = "200 Automation mode stopped.\r\n";
    for (const std::string project : {"A", "B"})
    {
        if (project == "B")
        {
            ASSERT_TRUE(first.Send("load B\r\n"));
            ASSERT_EQ(loaded, AnswerOfJob(first, "\r\n"));
        }
        for (int i = 0; i < 1000; ++i)
        {
            test::LineClient& client = i % 2 ? second : first;
            ASSERT_TRUE(client.Send("load " + project + "\r\n"));
            ASSERT_EQ(loaded, AnswerOfJob(client, "\r\n")) << project << " " << i;
        }
        for (int i = 0; i < 250; ++i)
        {
            test::LineClient& client = i % 2 ? second : first;
            ASSERT_TRUE(client.Send("stop automation\r\n"));
            ASSERT_EQ(stopped, AnswerOfJob(client, "\r\n")) << project << " " << i;
        }
    }
    EXPECT_EQ(CString("B"), ProjectManager::Instance().GetProjectName());
    telnet.Stop();
    const std::string log = FlushedLog();
    EXPECT_LE(log.size() - before, 4096u) << log.substr(before);
    EXPECT_EQ(1, test::CountOf(log, "Loading project 'B' by external command."));
    EXPECT_EQ(1, test::CountOf(log, "Project 'B' was successfully started."));
    EXPECT_EQ(5, test::CountOf(log, "Project 'A' was successfully started."));
    EXPECT_EQ(5, test::CountOf(log, "Automation mode is stopped by external command."));
    EXPECT_EQ(1, test::CountOf(log, "Telnet commands not logged one by one within a minute: "));
    EXPECT_EQ(1, test::CountOf(log, "1995 loads of the current project; 495 stops of automation mode."));
}

// Switches and failed loads beyond a few a minute are counted, the last project named; a count of
// failures is an error.
TEST_F(TelnetFixture, SwitchesAndFailedLoadsBeyondAFewAMinuteAreCountedWithTheLastProject)
{
    test::SettableClock clock;
    StartLiveWithProjectsAAndB();
    test::LineClient client(static_cast<uint16_t>(telnet.GetPort()));
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(client.Send(i % 2 ? "load A\r\n" : "load B\r\n"));
        ASSERT_EQ("200 The File has been successfully loaded.\r\n", AnswerOfJob(client, "\r\n")) << i;
    }
    RealtimeAutoStart::Instance().SetStartImageAcquisition(false); // an unsaved edit
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE(client.Send("load B\r\n"));
        ASSERT_EQ("500 Project loading failed.\r\nThe current project has unsaved changes.\r\n",
                  AnswerOfJob(client, "changes.\r\n"))
            << i;
    }
    telnet.Stop();
    const std::string log = FlushedLog();
    EXPECT_EQ(3, test::CountOf(log, "Loading project 'B' by external command."));
    EXPECT_EQ(2, test::CountOf(log, "Loading project 'A' by external command."));
    EXPECT_EQ(5, test::CountOf(log, "Project 'B' loading failed."));
    EXPECT_EQ(1, test::CountOf(log, "e: Telnet commands not logged one by one within a minute: 10 loads of another "
                                    "project (the last of 'B'); 2 failed loads (the last of 'B')."))
        << log;
    EXPECT_TRUE(ProjectManager::Instance().DiscardChanges());
}

// A line that does not fit whole into what is left of the minute's bytes is shown cut, ending in
// "...".
TEST_F(TelnetFixture, AnUnknownLineThatDoesNotFitTheMinuteIsShownCutWithDots)
{
    test::SettableClock clock;
    ASSERT_NE(0, StartWithProjectA());
    for (char first = 'a'; first <= 'i'; ++first)
        telnet.OnCommand(1, CString((first + std::string(999, 'x')).c_str()));
    const std::string log = FlushedLog();
    EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: h" + std::string(999, 'x') + "."));
    // 8,192 bytes a minute less eight lines of 1,000: 192, three of them for the dots.
    EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: i" + std::string(188, 'x') + "...."));
}

// Unknown lines of the longest kind, as fast as they are answered, for an hour of the clock: the log
// takes a bounded share of each minute, under 1 MB in all, and shows every line as text.
TEST_F(TelnetFixture, UnknownLinesAtTheMostAddUnderAMegabyteAnHourAndAreLoggedAsText)
{
    test::SettableClock clock;
    const uint16_t port = StartWithProjectA();
    ASSERT_NE(0, port);
    const size_t before = FlushedLog().size();

    // Control and high bytes: a tab, bytes that are no UTF-8 (0xFF sent as telnet's escaped 255),
    // a character of the second control set and a surrogate; "é" is text and stays.
    const std::string odd = "bad\t\x80\xfe\xc3\xa9\xc2\x85\xed\xa0\x80"
                            "end\xff\xff";
    {
        test::LineClient client(port);
        client.Send(odd + "\r\n");
        EXPECT_EQ("400 Unknown command: bad\r\n", client.ReadUntil("\r\n"));
    }
    // What the daemon's reader drops never reaches the log either when a line comes another way.
    telnet.OnCommand(1, "\x1b[2J\x07"
                        "beep");
    std::string log = FlushedLog();
    EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: bad???\xc3\xa9?????end?.")) << log.substr(before);
    EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: ?[2J?beep."));

    size_t sent = 0;
    for (int minute = 0; minute < 60; ++minute)
    {
        test::LineClient client(port);
        std::string batch;
        for (int i = 0; i < 40; ++i)
            batch += "m" + std::to_string(minute) + "_" + std::to_string(i) + std::string(1024 - 8, 'q') + "\r\n";
        sent += batch.size();
        ASSERT_TRUE(client.Send(batch));
        ASSERT_NE(std::string::npos, client.ReadUntil("Unknown command: m" + std::to_string(minute) + "_39", 20000)
                                         .find("m" + std::to_string(minute) + "_39"))
            << minute;
        clock.Advance(60 * 1000);
    }
    telnet.Stop();
    log = FlushedLog();
    EXPECT_GE(sent, 2u * 1000 * 1000);
    EXPECT_LT(log.size() - before, 1u << 20) << "bytes added to events.txt in an hour";
    // Every minute shows lines whole while its bytes last.
    EXPECT_EQ(1, test::CountOf(log, "Unknown telnet command: m59_0" + std::string(1024 - 8, 'q') + "."));
    EXPECT_EQ(0, test::CountOf(log, "Unknown telnet command: m59_39"));
}
