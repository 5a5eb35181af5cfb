// The program's settings file: the template a first start writes, values read from a written file
// reaching the e-mail routine, the telnet server, the trend collector and the health settings, the
// file narrowed to its owner, and damaged files (junk lines, numbers that are none, binary data, a
// huge file) logged while the defaults stay.

#include "korvalis/automation/ApplicationConfiguration.h"
#include "LogText.h"
#include "RoutineTestFrames.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ActionRoutineEmail.h"
#include "korvalis/automation/EmailServerSettings.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/automation/TelnetCommandInterpreter.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeTrendCollector.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "omnikit/MailAlarmSender.h"
#include "omnikit/OverlappedMailAlarmSender.h"
#include "testsupport/LineClient.h"
#include "testsupport/SmtpTestServer.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
// Fixture for tests of LoadApplicationConfiguration. Each test gets a temporary root, a log file
// inside it and an emptied AppConfig, puts something at m_path, loads it, and then checks
// AppConfig, the log and the objects that take their settings from there. AppConfig,
// EmailServerSettings, the frequency limiter and SystemLog are shared by the whole process, so
// SetUp and TearDown must reset whatever a test can change in them.
class ConfigurationFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        AppConfig::Clear();
        m_path = GetApplicationConfigurationPath().GetString();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes to an
        // empty path. TearDown still runs.
        ASSERT_FALSE(m_path.empty());
    }
    void TearDown() override
    {
        // AppConfig is emptied before Reload, so that the e-mail settings are taken from an empty
        // configuration and not from the file of the test that just ended. The limiter keeps its
        // rule separately and is reset by itself.
        AppConfig::Clear();
        EmailServerSettings::Instance().Reload();
        CMailAlarmSender::FrequencyLimiter().SetRule(CString());
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // Replaces the whole settings file. The temporary stream is flushed and closed at the end of
    // its statement, before chmod runs. The explicit chmod is needed because the umask affects the
    // mode of a new file and truncating an existing one keeps its old mode. The default 0600 is
    // already narrow, so only a test that passes a wider mode sees the file narrowed.
    void Write(const std::string& text, mode_t mode = 0600)
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
        ::chmod(m_path.c_str(), mode);
    }
    // Only the permission bits, without the file type. A file that cannot be examined gives 0,
    // which no test expects, so a missing file fails the comparison.
    mode_t Mode() const
    {
        struct stat st
        {
        };
        return ::stat(m_path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    // Returns the log from its beginning, so counts taken after a second load in the same test
    // include the entries of the first.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }

    // Members are built in this order and destroyed in reverse, so the temporary root exists
    // before the application object and outlives it.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    std::string m_path;
};
} // namespace

TEST_F(ConfigurationFile, AFirstStartWritesTheTemplateForItsOwnerAlone)
{
    EXPECT_EQ(m_root.Path() + "/ProgramData/Vantrel/Korvalis/Korvalis.ini", m_path);
    // False means that no settings were read, even though the call has just created the file. The
    // same call further down finds that file and returns true.
    EXPECT_FALSE(LoadApplicationConfiguration());
    EXPECT_EQ(0600u, Mode());
    std::ifstream in(m_path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"[EmailServer]\n; the default mail server (host name or address)\n;SMTP = ",
                             ";Password = ", "[TelnetServer]\n; 1 runs the telnet command server\n;Enabled = 0",
                             ";IdleTimeoutS = 300", "[RealtimeSupply]\n;TrendUpdateRateMs = 1000",
                             "[Health]\n;CheckPeriodMs = 1000", ";DAQReconnectPeriodMs = 5000"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

    // Every note stands on a comment line of its own: removing the ';' before a key leaves a clean line.
    EXPECT_NE(std::string::npos, text.find("; 1 runs the telnet command server\n;Enabled = 0\n")) << text;
    EXPECT_NE(std::string::npos, text.find("a port from 1 to 65535 must be set for the server to start\n;Port = 0\n"))
        << text;
    // Each match is a line break followed by ';'. For "\n;Port = 0\n" with the match at 0, the
    // next line break is at 10, so 10 - 0 - 2 = 8 characters are taken from position 2: "Port =
    // 0". Searching on from at + 1 lets the break that ends one line begin the next match, so
    // neighbouring comment lines are all visited.
    for (size_t at = text.find("\n;"); at != std::string::npos; at = text.find("\n;", at + 1))
    {
        const std::string line = text.substr(at + 2, text.find('\n', at + 1) - at - 2);
        // A note has a blank after its ';' and a commented-out key has none, which tells the two
        // apart even when a note contains " = ". Testing for " = " first also guarantees that
        // line[0] exists.
        if (line.find(" = ") != std::string::npos && line[0] != ' ')
        {
            EXPECT_EQ(std::string::npos, line.find(';')) << "a key line carries a note: " << line;
        }
    }

    // Read as it is, the template changes nothing.
    EXPECT_TRUE(LoadApplicationConfiguration());
    EXPECT_EQ(0, AppConfig::GetInt("TelnetServer", "Enabled", 0));
    EXPECT_EQ(300, AppConfig::GetInt("TelnetServer", "IdleTimeoutS", 300));
    EXPECT_EQ(0, test::CountOf(Log(), " w: "));
}

TEST_F(ConfigurationFile, ValuesOfTheFileReachTheEmailRoutineTheTelnetServerAndTheTrendCollector)
{
    // The server accepts the password in its plain order, while the file written below holds its
    // characters reversed. The login succeeds only if loading turns them round.
    test::SmtpTestServer server("alarm", "pa55 w0rd", test::SmtpTestServer::Tls::StartTls);
    ASSERT_TRUE(server.Start()) << "the SMTP test server: " << server.Why();
    const int telnetPort = test::FreeLoopbackPort();
    // The key "port" and the section "[telnetserver]" are in lower case on purpose: the checks
    // below find their values under the usual spelling, so names must match regardless of case.
    // Mode 0644 gives the load something to narrow.
    Write("; written by the administrator\n"
          "[EmailServer]\n"
          "SMTP = 127.0.0.1\n"
          "port = " +
              std::to_string(server.Port()) +
              "\n"
              "FromEmail = camera@example.com\n"
              "Login = alarm\n"
              "Password = dr0w 55ap\n"
              "FrequencyRule = 5/1h\n"
              "[telnetserver]\n"
              "Enabled = 1\n"
              "Port = " +
              std::to_string(telnetPort) +
              "\n"
              "IdleTimeoutS = 1\n"
              "[RealtimeSupply]\n"
              "TrendUpdateRateMs = 2500\n"
              "[Health]\n"
              "DAQReconnectPeriodMs = 1234\n",
          0644);
    ASSERT_TRUE(LoadApplicationConfiguration());
    EXPECT_EQ(0600u, Mode()) << "a file holding a password is narrowed to its owner";
    EXPECT_EQ(1, test::CountOf(Log(), "was readable by other users; now only its owner can read it."));

    // The e-mail server: the password read back in its order, the rule in force, an e-mail sent.
    EmailServerSettings::Instance().Reload();
    const CustomMailServerParams active = EmailServerSettings::GetActive();
    EXPECT_EQ(CString("127.0.0.1"), active.smtpServer);
    EXPECT_EQ(server.Port(), active.port);
    EXPECT_EQ(CString("alarm"), active.login);
    EXPECT_EQ(CString("pa55 w0rd"), active.password);
    EXPECT_EQ(CString("5/1h"), CMailAlarmSender::FrequencyLimiter().GetRule());
    CRefcountPtr<ActionRoutineEmail> routine(new ActionRoutineEmail);
    EmailActionRoutineParams params;
    params.addresses = "ops@example.com";
    params.subject = "Kiln";
    params.options = 0;
    routine->SetParams(params);
    routine->Activate(ActionIO{});
    // The server's own CA file has to be set before Complete starts the sending, so that the
    // certificate shown during STARTTLS can be verified.
    routine->GetSender()->SetCaFile(server.CaFile().c_str());
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    CRefcountPtr<KorvalisActionRoutineExe> exe;
    ASSERT_TRUE(routine->CreateExe(*session, exe));
    ThermoDoc document;
    exe->Complete(nullptr, &document, test::RoutineFrame(4, 3, 3000));
    // Sending goes on beside the test, so the sender must run empty before the routine is
    // deactivated; only then is the server asked for the message.
    EXPECT_TRUE(routine->GetSender()->WaitIdle(30000));
    routine->Deactivate();
    ASSERT_TRUE(server.WaitFor(1));
    EXPECT_NE(std::string::npos, server.Meta(1).find("login=alarm\n"));
    EXPECT_EQ(std::string::npos, Log().find("pa55 w0rd"));

    // The telnet server: on the port of the file, closing a client silent for the second it says.
    TelnetCommandInterpreter telnet;
    telnet.Start();
    EXPECT_EQ(telnetPort, telnet.GetPort());
    test::LineClient silent(static_cast<uint16_t>(telnetPort));
    ASSERT_TRUE(silent.IsConnected());
    // The file allows one idle second and the client waits up to 2.5, which leaves 1.5 seconds of
    // margin. An empty result could also be a plain timeout, so the next check makes sure that the
    // server closed the connection.
    EXPECT_EQ("", silent.ReadUntil("\r\n", 2500));
    EXPECT_TRUE(silent.WasClosedByPeer());
    telnet.Stop();

    // The trend collector and the health watchers.
    EXPECT_EQ(2.5, GetTrendUpdateInterval());
    // The fallback passed here differs from the value in the file, so getting 1234 proves that the
    // file was read.
    EXPECT_EQ(1234, AppConfig::GetInt("Health", "DAQReconnectPeriodMs", 5000));
}

TEST_F(ConfigurationFile, DamagedFilesAreLoggedAndLeaveTheDefaults)
{
    // Lines that are no settings and numbers that are none: named in the log, the rest read.
    Write("[TelnetServer]\nEnabled = yes\nPort = 23x\nthis is no setting\n[Drawing\nTrendDrawNodeCount = 42\n"
          "[RealtimeSupply]\nTrendUpdateRateMs = fast\n");
    // Bad lines do not make the load fail: it returns true as long as the file itself could be
    // read.
    EXPECT_TRUE(LoadApplicationConfiguration());
    const std::string log = Log();
    for (const char* entry : {"The setting TelnetServer\\Enabled = 'yes' is not a number; its default 0 is used.",
                              "The setting TelnetServer\\Port = '23x' is not a number; its default 0 is used.",
                              "The setting RealtimeSupply\\TrendUpdateRateMs = 'fast' is not a number",
                              "has a line that is not understood (line 4)", "(line 5)"})
        EXPECT_EQ(1, test::CountOf(log, entry)) << entry << "\n" << log;
    EXPECT_EQ(0, AppConfig::GetInt("TelnetServer", "Enabled", 0));
    EXPECT_EQ(1.0, GetTrendUpdateInterval());
    EXPECT_EQ(42, AppConfig::GetInt("TelnetServer", "TrendDrawNodeCount", 500)) << "under the last good section";
    TelnetCommandInterpreter telnet;
    telnet.Start();
    // With Enabled back at its default 0, Start opens no port, and GetPort reports that as 0.
    EXPECT_EQ(0, telnet.GetPort());

    // Binary junk: a few lines named, the count of the others, nothing read.
    std::string junk;
    // 131 is odd, so 256 consecutive steps produce each byte value once: 7, 138, 13 and so on. The
    // 4000 bytes therefore hold NUL bytes and at least 15 line breaks, enough bad lines to reach
    // the summarising entry.
    for (int i = 0; i < 4000; ++i)
        junk += static_cast<char>((i * 131 + 7) % 256);
    junk += "\n\x01\x02\n\xff\xfe\n\x80=\n\n\x03\n\x04\n\x05\n";
    Write(junk);
    EXPECT_TRUE(LoadApplicationConfiguration());
    EXPECT_NE(std::string::npos, Log().find("more lines that are not understood."));

    // A file far too large is refused whole; what was read before stays.
    AppConfig::SetInt("Health", "CheckPeriodMs", 700);
    // One byte over the limit, and made of ';' only: the content would pass as a single comment
    // line, which leaves the size as the reason for the refusal.
    Write(std::string(AppConfig::kMaxFileSize + 1, ';'));
    EXPECT_FALSE(LoadApplicationConfiguration());
    EXPECT_EQ(1, test::CountOf(Log(), "is too large to be a settings file; it is not read."));
    EXPECT_EQ(700, AppConfig::GetInt("Health", "CheckPeriodMs", 1000));
}

namespace
{
// The bytes this thread has read so far, as the kernel counts every read call.
long long ConfigThreadBytesRead()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}
} // namespace

// Each row puts something else at m_path and checks the result of the load, its duration, its log
// entry, the mode of the target and the bytes read. The last row is the counterpart: a link to a
// regular file is read, but the file behind it keeps its mode.
TEST_F(ConfigurationFile, ANameThatIsNoRegularFileIsNamedAtOnceAndNothingElseIsNarrowed)
{
    const std::string elsewhere = m_root.Path() + "/elsewhere.ini";
    std::ofstream(elsewhere) << "[Health]\nCheckPeriodMs = 777\n";
    ::chmod(elsewhere.c_str(), 0644);
    const std::string fifoText = "[Health]\nCheckPeriodMs = 4321\n";
    // Declared outside the rows because the descriptor must outlive them. Removing the FIFO's name
    // for the next row does not discard its content while this stays open, so the content can be
    // checked after the loop.
    int fifoWriter = -1;
    struct Row
    {
        const char* what;
        // Returns void because the ASSERT macros inside need that. They leave only the lambda, not
        // the test.
        std::function<void()> make;
        std::string target; // whose mode must stay as it was
        // The end of the expected message, starting with the quote that closes the path.
        const char* logged;
        // Whether the load should succeed, and with it whether CheckPeriodMs becomes 777 or stays
        // at the fallback 1000.
        bool read;
    };
    const Row rows[] = {
        {"a FIFO holding settings",
         [&]
         {
             ASSERT_EQ(0, ::mkfifo(m_path.c_str(), 0644));
             // A writer keeps it open: a reader that opened it would find the settings and wait for more.
             fifoWriter = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(fifoWriter, 0);
             ASSERT_EQ(static_cast<ssize_t>(fifoText.size()), ::write(fifoWriter, fifoText.data(), fifoText.size()));
         },
         m_path, "' is not a regular file; it is not read.", false},
        {"a link to /dev/zero", [&] { ASSERT_EQ(0, ::symlink("/dev/zero", m_path.c_str())); }, "/dev/zero",
         "' is not a regular file; it is not read.", false},
        {"a folder", [&] { ASSERT_EQ(0, ::mkdir(m_path.c_str(), 0755)); }, m_path, "' is a folder; it is not read.",
         false},
        {"a link to a file others can read", [&] { ASSERT_EQ(0, ::symlink(elsewhere.c_str(), m_path.c_str())); },
         elsewhere, "' is a link to a file that other users can read; the file it links to is not narrowed.", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Removes a link itself and not what it points to, so /dev/zero and elsewhere.ini are left
        // alone. On the first pass there is nothing to remove, which is no error.
        std::filesystem::remove_all(m_path);
        AppConfig::Clear();
        row.make();
        struct stat before
        {
        };
        // stat follows links, so the mode compared is that of the file behind the name.
        ASSERT_EQ(0, ::stat(row.target.c_str(), &before));
        const std::string logBefore = Log();

        // Taken after the log was read, and the second count is taken before it is read again,
        // because reading the log would add to this thread's bytes.
        const long long readBefore = ConfigThreadBytesRead();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(row.read, LoadApplicationConfiguration());
        // A load that waited for the FIFO's writer to finish would not return in time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const long long read = ConfigThreadBytesRead() - readBefore;

        // The log only grows, so cutting off its earlier length leaves the entries of this row.
        const std::string logged = Log().substr(logBefore.size());
        EXPECT_EQ(1, test::CountOf(logged, "The settings file '" + m_path + row.logged)) << logged;
        EXPECT_EQ(0, test::CountOf(logged, "too large")) << logged;
        EXPECT_EQ(0, test::CountOf(logged, "now only its owner can read it")) << logged;
        struct stat after
        {
        };
        ASSERT_EQ(0, ::stat(row.target.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode) << row.target;
        EXPECT_EQ(row.read ? 777 : 1000, AppConfig::GetInt("Health", "CheckPeriodMs", 1000));
        if (!row.read)
            EXPECT_LT(read, 4096) << "bytes read";
    }
    // Nothing was taken from the FIFO: what its writer put in is still there.
    std::string left(fifoText.size() + 1, '\0');
    EXPECT_EQ(static_cast<ssize_t>(fifoText.size()), ::read(fifoWriter, left.data(), left.size()));
    EXPECT_EQ(fifoText, left.substr(0, fifoText.size()));
    ::close(fifoWriter);
}

TEST_F(ConfigurationFile, TheFirstStartFileStartsTheServerOnceItsKeysAreUncommented)
{
    EXPECT_FALSE(LoadApplicationConfiguration());
    std::ifstream in(m_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before Write truncates and refills the same file.
    in.close();
    const int port = test::FreeLoopbackPort();
    // As an administrator edits it: the ';' removed before the keys and the values set.
    const auto set = [&text](const std::string& key, const std::string& value)
    {
        // The search starts at the section header, because EmailServer has a Port key too and an
        // earlier section must not be edited by mistake.
        const size_t section = text.find("[TelnetServer]");
        // The line break in the pattern ties the key to the start of a line. The form without ';'
        // is tried second, for a key that an earlier call has already uncommented, as happens with
        // Port at the end of this test.
        size_t at = text.find("\n;" + key + " = ", section);
        if (at == std::string::npos)
            at = text.find("\n" + key + " = ", section); // set before
        ASSERT_NE(std::string::npos, at) << key;
        // Replaces from the character after the line break up to the next one, which stays. In
        // "\n;Port = 0\n" with at = 0 and end = 10, the nine characters ";Port = 0" are exchanged.
        const size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key + " = " + value);
    };
    set("Enabled", "1");
    set("Port", std::to_string(port));
    set("Address", "127.0.0.1");
    set("AllowedClients", "127.0.0.2;127.0.0.3");
    Write(text);
    ASSERT_TRUE(LoadApplicationConfiguration());
    EXPECT_EQ(0, test::CountOf(Log(), " w: ")) << Log();

    TelnetCommandInterpreter telnet;
    telnet.Start();
    ASSERT_EQ(port, telnet.GetPort());
    // Both entries of the list are served; an address on neither is not.
    for (const char* from : {"127.0.0.2", "127.0.0.3"})
    {
        test::LineClient client(static_cast<uint16_t>(port), from);
        client.Send("LIST\r\n");
        // The command is unknown on purpose: the 400 reply shows that the line reached the
        // interpreter, without depending on what any real command does.
        EXPECT_EQ("400 Unknown command: LIST\r\n", client.ReadUntil("\r\n")) << from;
    }
    test::LineClient stranger(static_cast<uint16_t>(port), "127.0.0.4");
    stranger.Send("LIST\r\n");
    EXPECT_EQ("", stranger.ReadUntil("\r\n", 1000));
    telnet.Stop();

    // Enabled without a usable port: a warning that names the key.
    set("Port", "0");
    Write(text);
    ASSERT_TRUE(LoadApplicationConfiguration());
    // The same object is started again after Stop and must take the port from the configuration
    // just loaded, not keep the earlier one.
    telnet.Start();
    EXPECT_EQ(0, telnet.GetPort());
    EXPECT_EQ(1, test::CountOf(Log(), "TelnetServer\\Port = 0 is not a port from 1 to 65535")) << Log();
}

TEST_F(ConfigurationFile, NumbersOutsideTheirRangeAreLoggedAndTheirDefaultsUsed)
{
    // Several values sit right at the edge: 0 where 1 is the least allowed, and 1 where 2 is. The
    // least value differs by key, as an idle timeout may be 0 but a period may not.
    Write("[TelnetServer]\nEnabled = 1\nPort = " + std::to_string(test::FreeLoopbackPort()) +
          "\nIdleTimeoutS = -5\n[Health]\nCheckPeriodMs = -1\nDAQReconnectPeriodMs = 0\nPTZReconnectPeriodMs = 250\n"
          "[RealtimeSupply]\nTrendUpdateRateMs = -1000\n[Drawing]\nTrendDrawNodeCount = 1\n"
          "[EmailServer]\nPort = 99999\n");
    ASSERT_TRUE(LoadApplicationConfiguration());
    const std::string log = Log();
    for (const char* entry :
         {"The setting TelnetServer\\IdleTimeoutS = '-5' is outside its range (0 to 2147483647); its default 300 is "
          "used.",
          "The setting Health\\CheckPeriodMs = '-1' is outside its range (1 to 2147483647); its default 1000 is used.",
          "The setting Health\\DAQReconnectPeriodMs = '0' is outside its range (1 to 2147483647); its default 5000 is "
          "used.",
          "The setting RealtimeSupply\\TrendUpdateRateMs = '-1000' is outside its range (at least 1); its default 1000 "
          "is used.",
          "The setting Drawing\\TrendDrawNodeCount = '1' is outside its range (2 to 2147483647)",
          "The setting EmailServer\\Port = '99999' is outside its range (0 to 65535); its default 0 is used."})
        EXPECT_EQ(1, test::CountOf(log, entry)) << entry << "\n" << log;
    EXPECT_EQ(0, test::CountOf(log, "PTZReconnectPeriodMs")) << "a number in range is not logged";
    // The fallback passed here is 0, yet 300 comes back: the load stores the default in place of a
    // rejected number, so readers get it whatever fallback they pass.
    EXPECT_EQ(300, AppConfig::GetInt("TelnetServer", "IdleTimeoutS", 0));
    EXPECT_EQ(1000, AppConfig::GetInt("Health", "CheckPeriodMs", 0));
    EXPECT_EQ(250, AppConfig::GetInt("Health", "PTZReconnectPeriodMs", 0));
    EXPECT_EQ(1.0, GetTrendUpdateInterval());
}
} // namespace quarnet

namespace quarnet
{
// Integer keys are read as integers, as their readers read them: a number written another way is
// logged instead of silently giving way to the default, and one beyond an int is out of range.
TEST_F(ConfigurationFile, IntegerSettingsWrittenAsOtherNumbersAreLogged)
{
    // 2147483648 and -2147483649 lie one beyond either end of a 32-bit int, the row of nines does
    // not fit 64 bits either, and 1e400 exceeds the largest double. All of these must be reported
    // as out of range, whereas 1e9 and 5000.0 are refused for their notation, although their
    // values would fit.
    Write("[Health]\nCheckPeriodMs = 1e9\nDAQReconnectPeriodMs = 5000.0\nPTZReconnectPeriodMs = +2500 \n"
          "DAQWatchdogStartDelayMs = 99999999999999999999999\n[TelnetServer]\nIdleTimeoutS = 2147483648\n"
          "Enabled = -2147483649\n[RealtimeSupply]\nTrendUpdateRateMs = 1e400\nTrendMaxFileSizeMB = 5e2\n");
    ASSERT_TRUE(LoadApplicationConfiguration());
    const std::string log = Log();
    for (const char* entry :
         {"The setting Health\\CheckPeriodMs = '1e9' is not a whole number; its default 1000 is used.",
          "The setting Health\\DAQReconnectPeriodMs = '5000.0' is not a whole number; its default 5000 is used.",
          "The setting Health\\DAQWatchdogStartDelayMs = '99999999999999999999999' is outside its range (1 to "
          "2147483647); its default 3000 is used.",
          "The setting TelnetServer\\IdleTimeoutS = '2147483648' is outside its range (0 to 2147483647); its default "
          "300 is used.",
          "The setting TelnetServer\\Enabled = '-2147483649' is outside its range (-2147483648 to 2147483647); its "
          "default 0 is used.",
          "The setting RealtimeSupply\\TrendUpdateRateMs = '1e400' is outside its range (at least 1); its default "
          "1000 is used."})
        EXPECT_EQ(1, test::CountOf(log, entry)) << entry << "\n" << log;
    EXPECT_EQ(0, test::CountOf(log, "PTZReconnectPeriodMs")) << "a whole number with a sign and blanks is one";
    EXPECT_EQ(0, test::CountOf(log, "TrendMaxFileSizeMB")) << "a real number may be written with an exponent";
    // This text is not contained in "is not a whole number", so the entries expected above do not
    // count here.
    EXPECT_EQ(0, test::CountOf(log, "is not a number"));
    EXPECT_EQ(1000, AppConfig::GetInt("Health", "CheckPeriodMs", 1000));
    EXPECT_EQ(2500, AppConfig::GetInt("Health", "PTZReconnectPeriodMs", 5000));
    EXPECT_EQ(300, AppConfig::GetInt("TelnetServer", "IdleTimeoutS", 300));
    // 5e2 is 500, held exactly by a double, and differs from the fallback 256, so the value must
    // come from the file.
    EXPECT_EQ(500.0, AppConfig::GetDouble("RealtimeSupply", "TrendMaxFileSizeMB", 256));
}
} // namespace quarnet
