// Alarm e-mails: the address check, the frequency rule and its limits over time, the message as it
// goes out, delivery to an SMTP server on loopback (login over STARTTLS, recipients, text and
// picture), a login never sent without TLS, the server's certificate verified, one e-mail at a
// time, the failures (refused port, silent server, wrong login, bad addresses, a server that drops
// the connection) and the custom server dialog. The SMTP server's tests fail when it cannot start:
// its packages are installed by scripts/setup.
#include "omnikit/MailAlarmSender.h"
#include "omnikit/CustomEmailServerDialog.h"
#include "omnikit/OverlappedMailAlarmSender.h"

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/SmtpTestServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
// What a sender reported, in order: "skipped", "sent" or the failure code.
class MailOutcomeRecorder : public IRefCounterT<CRefCountMultiThreadModel>, public OverlappedMailAlarmResultHandler
{
public:
    void OnMailSkipped(const CString& a, const CString& b) override { Add("skipped", a, b); }
    void OnMailSent(const CString& a, const CString& b) override { Add("sent", a, b); }
    void OnMailFailed(const CString& a, const CString& b, int code) override
    {
        // The code goes in as the plain decimal number the handler was given; libcurl failures are
        // compared through MailCode, the frequency rule's refusal as "failed 1".
        Add("failed " + std::to_string(code), a, b);
    }
    void OnMailFailureText(const CString&, const CString&, const CString& why) override
    {
        // Only the text is stored here: nothing is counted and no waiter is woken. A test that
        // reads texts after WaitFor relies on the explanation being reported before the outcome it
        // belongs to.
        std::lock_guard guard(m_lock);
        texts.emplace_back(why.GetString());
    }
    // Written under m_lock but read by the tests without it, so read it only after WaitFor has
    // returned the failure in question.
    std::vector<std::string> texts;
    // Waits until count outcomes arrived.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock guard(m_lock);
        // The predicate copes with outcomes that arrived before the call and with spurious
        // wakeups. After 30 seconds the wait gives up and whatever is there is returned, so a
        // missing outcome shows up as a failed comparison instead of a hanging test.
        m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_outcomes.size() >= count; });
        // A copy made while the lock is still held, so later callbacks cannot change what the test
        // compares. It can hold more than count entries.
        return m_outcomes;
    }

private:
    void Add(const std::string& what, const CString& a, const CString& b)
    {
        // Callbacks and the waiting test may run on different threads, so the list changes only
        // under the lock that WaitFor's predicate is evaluated with.
        std::lock_guard guard(m_lock);
        m_outcomes.push_back(what + " [" + a.GetString() + ", " + b.GetString() + "]");
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_outcomes;
};

std::string MailCode(CURLcode code)
{
    // Gives the number as the sender reports it: libcurl's code shifted by kMailCurlBase. Add
    // writes the same decimal form, so the two strings can be compared directly.
    return std::to_string(kMailCurlBase + int(code));
}

// Decodes base64, skipping line breaks.
std::vector<uint8_t> DecodeMailBase64(const std::string& text)
{
    std::vector<uint8_t> out;
    // Collects six bits per character, first character highest. Four characters make 24 bits, that
    // is three bytes: "TWFu" has the values 19, 22, 5, 46 and gives 0x4D 0x61 0x6E.
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text)
    {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        // Besides line breaks this passes over the "=" padding, so count holds only real
        // characters and tells after the loop how many bytes are left over.
        if (value < 0)
            continue;
        bits = (bits << 6) | uint32_t(value);
        if (++count == 4)
        {
            // The casts keep the low eight bits of each shifted value, so no masks are needed.
            out.push_back(uint8_t(bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
            // Both must restart together: count says how many six-bit groups are valid in bits,
            // and the tail handling below shifts by that.
            bits = 0;
            count = 0;
        }
    }
    // Three leftover characters hold 18 bits: two bytes and two padding bits, hence the shifts by
    // 10 and 2. Two characters hold 12 bits: one byte and four padding bits. For example "AQ" has
    // the values 0 and 16, and 16 >> 4 gives the byte 0x01.
    if (count == 3)
    {
        out.push_back(uint8_t(bits >> 10));
        out.push_back(uint8_t(bits >> 2));
    }
    else if (count == 2)
        out.push_back(uint8_t(bits >> 4));
    return out;
}

// The base64 text of the message's attachment part.
std::string MailAttachmentText(const std::string& message)
{
    // The search starts at the attachment's own header, so the blank line found next ends that
    // part's headers and not those of the message or of the text part.
    const size_t part = message.find("Content-Disposition: attachment");
    if (part == std::string::npos)
        return std::string();
    const size_t start = message.find("\r\n\r\n", part);
    // The boundary marker cannot occur inside the data, because "-" and "_" are not in the base64
    // alphabet that DecodeMailBase64 reads.
    const size_t end = message.find("--=_", start);
    // The 4 is the length of the blank line's "\r\n\r\n". The line break before the boundary stays
    // in the result, which the decoder skips. Without a closing boundary the length becomes huge
    // and substr takes everything to the end of the message.
    return start == std::string::npos ? std::string() : message.substr(start + 4, end - start - 4);
}

// Without login and password the parameters describe a server that needs no authentication, which
// the silent and dropping ports below use. The use flag is left as the struct sets it.
CustomMailServerParams LoopbackMailServer(int port, const char* login = "", const char* password = "")
{
    CustomMailServerParams server;
    server.smtpServer = "127.0.0.1";
    server.port = port;
    server.fromEmail = "camera@example.com";
    server.login = login;
    server.password = password;
    return server;
}

// A port that accepts connections and never says a word.
class SilentMailPort
{
public:
    SilentMailPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so sin_port is 0 and the system picks a free port when binding;
        // getsockname then reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // Each step runs only if the one before succeeded; otherwise m_port stays 0, which a test
        // can check for. Nobody has to call accept for a client to connect: the system completes
        // connections for a listening socket on its own, up to the backlog, and the client then
        // waits in vain for a greeting.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_fd, 4) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentMailPort() { close(m_fd); }
    int Port() const { return m_port; }
    // Lets DroppingMailPort accept on this socket; the descriptor still belongs to this object,
    // which closes it.
    int Socket() const { return m_fd; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A server that greets, reads the client's first command and then drops the connection.
class DroppingMailPort
{
public:
    DroppingMailPort()
        : m_thread(
              [this]
              {
                  // Blocks without a time limit until a client connects. As the destructor joins
                  // this thread, a test that creates the object must also let something connect to
                  // it.
                  const int client = accept(m_port.Socket(), nullptr, nullptr);
                  if (client < 0)
                      return;
                  // An SMTP server speaks first, so the client sends its first command only after
                  // this 220 line. The write leaves out the array's terminating zero.
                  const char greeting[] = "220 mail.example.com ESMTP\r\n";
                  (void)!write(client, greeting, sizeof greeting - 1);
                  // Waiting for the client's command before closing puts the break in the middle
                  // of the dialog, not at connecting.
                  char buffer[256];
                  (void)!read(client, buffer, sizeof buffer);
                  close(client);
              })
    {
    }
    ~DroppingMailPort() { m_thread.join(); }
    int Port() const { return m_port.Port(); }

private:
    // Declared before the thread on purpose: members are built in this order, so the socket is
    // listening before the thread accepts on it, and it is closed only after the thread is gone.
    SilentMailPort m_port;
    std::thread m_thread;
};

class MailSenderFixture : public ::testing::Test
{
protected:
    // The limiter is shared by all senders in the process, so a rule set by one test would refuse
    // the e-mails of the next. An empty rule limits nothing; it is set before and after each test
    // so that neither earlier nor later tests matter.
    void SetUp() override { CMailAlarmSender::FrequencyLimiter().SetRule(CString()); }
    void TearDown() override { CMailAlarmSender::FrequencyLimiter().SetRule(CString()); }
    // The server with STARTTLS unless told otherwise.
    bool StartServer(test::SmtpTestServer::Tls tls = test::SmtpTestServer::Tls::StartTls)
    {
        // A second call in the same test replaces the server and destroys the former one, so
        // ports, counts and logs must be read again from the new object.
        server = std::make_unique<test::SmtpTestServer>("alarm", "s3cret pass", tls);
        const bool started = server->Start();
        // A non-fatal check, because googletest's fatal ones cannot be used in a function that
        // returns a value. The caller wraps the call in ASSERT_TRUE to end the test.
        EXPECT_TRUE(started) << "the SMTP test server: " << server->Why();
        return started;
    }
    // A sender that trusts the test server's authority.
    CRefcountPtr<OverlappedMailAlarmSender> TrustingSender(const CustomMailServerParams& params,
                                                           OverlappedMailAlarmResultHandler* handler)
    {
        CRefcountPtr<OverlappedMailAlarmSender> sender(new OverlappedMailAlarmSender(params, handler));
        // Needs StartServer to have run, since server is null before that. The authority is set
        // before the sender is handed out, so it is in place for the first Send.
        sender->SetCaFile(server->CaFile().c_str());
        return sender;
    }
    std::unique_ptr<test::SmtpTestServer> server;
    CRefcountPtr<MailOutcomeRecorder> outcomes{new MailOutcomeRecorder};
};
} // namespace

TEST(MailAddresses, ListsAreCheckedWhole)
{
    const struct
    {
        const char* text;
        size_t count;
    } cases[] = {
        {"ops@example.com", 1},
        {" ops@example.com ; night.shift@plant-7.example.org,boss@intranet ", 3},
        {"ops@example.com;", 1},
        {"", 0},
        {" ; , ", 0},
        {"ops@example.com\r\nBcc: all@example.com", 0},
        {"ops@example.com\nx@example.com", 0},
        {"ops", 0},
        {"@example.com", 0},
        {"ops@", 0},
        {"ops@@example.com", 0},
        {"o ps@example.com", 0},
        {"Ops <ops@example.com>", 0},
        {"ops@example..com", 0},
        {"ops@-example.com", 0},
        {".ops@example.com", 0},
        {"ops@example.com, bad", 0},
    };
    for (const auto& c : cases)
    {
        // Validity follows from the count, so a list without an address, such as "" or " ; , ", is
        // expected to be invalid too.
        EXPECT_EQ(c.count ? 1 : 0, IsValidEmailAddresses(c.text)) << c.text;
        EXPECT_EQ(c.count, SplitEmailAddresses(c.text).size()) << c.text;
    }
    // The name has to stand alone: "host:25" is refused because the port is a setting of its own,
    // whereas the colons of an IPv6 address are accepted inside brackets.
    for (const auto& [name, valid] : std::vector<std::pair<const char*, bool>>{{"smtp.example.com", true},
                                                                               {"127.0.0.1", true},
                                                                               {"[::1]", true},
                                                                               {"mail", true},
                                                                               {"", false},
                                                                               {"smtp.example.com/x?", false},
                                                                               {"smtp example", false},
                                                                               {"a@b", false},
                                                                               {"host:25", false}})
        EXPECT_EQ(valid, IsValidMailServerName(name)) << name;
}

TEST(MailFrequencyRule, ParsesItsSyntaxAndRefusesTheRest)
{
    // Periods are expected in milliseconds: "50 / 2 d" is 2 * 86400 * 1000 = 172800000. A number
    // without a unit means seconds, and "m" and "min" both mean minutes.
    const struct
    {
        const char* rule;
        bool valid;
        std::vector<std::pair<uint32_t, uint64_t>> limits;
    } cases[] = {
        {"", true, {}},
        {"  ", true, {}},
        {"1/30", true, {{1, 30000}}},
        {"1/30s, 10/1h; 50 / 2 d", true, {{1, 30000}, {10, 3600000}, {50, 172800000}}},
        {"3/5min,4/5m", true, {{3, 300000}, {4, 300000}}},
        {"5", false, {}},
        {"0/10s", false, {}},
        {"-1/10s", false, {}},
        {"2/0s", false, {}},
        {"2/10w", false, {}},
        {"2/s", false, {}},
        {"two/10s", false, {}},
        {"2/400d", false, {}},
        {"100001/1h", false, {}},
        {"1/30s, junk", false, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<MailAlarmFrequencyLimiter::Limit> limits;
        CString error;
        // A rule is taken whole or not at all: "1/30s, junk" must leave no limits although its
        // first part is valid.
        EXPECT_EQ(c.valid, MailAlarmFrequencyLimiter::ParseRule(c.rule, limits, &error)) << c.rule;
        EXPECT_EQ(c.valid, error.IsEmpty()) << c.rule << ": " << error.GetString();
        // Copied into pairs because these can be compared and printed by the test macros as they
        // are.
        std::vector<std::pair<uint32_t, uint64_t>> got;
        for (const auto& limit : limits)
            got.emplace_back(limit.count, limit.periodMilliseconds);
        EXPECT_EQ(c.limits, got) << c.rule;
    }
}

TEST(MailFrequencyRule, EveryLimitHoldsOverItsOwnPeriod)
{
    test::SettableClock clock;
    MailAlarmFrequencyLimiter limiter;
    ASSERT_TRUE(limiter.SetRule("2/10s, 3/1min"));
    // Advances are relative, in milliseconds. The calls below therefore happen at 0, 1000, 2000,
    // 9999, 10000, 30000 and 60000.
    const auto step = [&](ULONGLONG advance)
    {
        clock.Advance(advance);
        return limiter.Allow();
    };
    EXPECT_TRUE(step(0));
    EXPECT_TRUE(step(1000));
    EXPECT_FALSE(step(1000)) << "two within 10 s";
    EXPECT_FALSE(step(7999)) << "the first is 9.999 s old";
    // Two rules show here. An e-mail exactly as old as the period no longer counts, and refused
    // attempts are not counted: had those at 2000 and 9999 been, this one would be refused as
    // well.
    EXPECT_TRUE(step(1)) << "the first is 10 s old";
    // The ten-second limit is free again by now, but the e-mails at 0, 1000 and 10000 use up
    // "3/1min".
    EXPECT_FALSE(step(20000)) << "three within a minute";
    EXPECT_TRUE(step(30000)) << "the first is a minute old";

    // A rule that is not valid limits nothing and says why.
    CString error;
    // The earlier rule goes as well: the clock stands still from here on, and under "2/10s" the
    // five calls below could not all be allowed.
    EXPECT_FALSE(limiter.SetRule("1/1x", &error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(limiter.GetRule().IsEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(limiter.Allow());
}

TEST(MailMessage, HeadersTextAndPictureAreWellFormed)
{
    // Includes a zero byte and bytes above 0x7F, which only survive in encoded form. Ten bytes are
    // three full groups and one byte, so the decoder's two-character tail is used too.
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0x00, 0x10, 0x7F, 0x80, 0xFF, 0xD9, 0x01};
    const std::string message =
        CMailAlarmSender::ComposeMessage("camera@example.com", {"a@example.com", "b@example.com"},
                                         "Oven 3\r\nBcc: x@example.com", "line 1\nline 2", jpeg);
    // The CR and the LF each turn into a space, hence the two spaces before "Bcc:", which stays
    // part of the subject.
    EXPECT_NE(std::string::npos, message.find("\r\nSubject: Oven 3  Bcc: x@example.com\r\n")) << message;
    EXPECT_EQ(std::string::npos, message.find("\r\nBcc:")) << "a line break cannot start a header";
    EXPECT_NE(std::string::npos, message.find("\r\nTo: a@example.com, b@example.com\r\n"));
    // The bare "\n" of the text must go out as "\r\n", the line end that SMTP requires.
    EXPECT_NE(std::string::npos, message.find("\r\n\r\nline 1\r\nline 2\r\n--=_")) << message;
    EXPECT_EQ(jpeg, DecodeMailBase64(MailAttachmentText(message)));

    // Without a picture: one text part; text beyond ASCII in the subject is encoded.
    const std::string plain = CMailAlarmSender::ComposeMessage("camera@example.com", {"a@example.com"},
                                                               "Ofen 3 \xC3\xBC"
                                                               "ber 80 \xC2\xB0"
                                                               "C",
                                                               "", {});
    EXPECT_EQ(std::string::npos, plain.find("multipart"));
    // The subject's literal is split after its UTF-8 bytes because a following "b", "e" or "C"
    // would be read as more digits of the hex escape.
    EXPECT_NE(std::string::npos, plain.find("Subject: =?UTF-8?B?"));
    EXPECT_EQ("\r\n\r\n", plain.substr(plain.size() - 4)) << "an empty text after the headers";
}

TEST_F(MailSenderFixture, DeliversWithTheLoginTheRecipientsTheTextAndThePicture)
{
    ASSERT_TRUE(StartServer());
    // 3000 bytes become 4000 base64 characters, enough to test a long attachment. The length is
    // divisible by three, so no padding is involved.
    const std::vector<uint8_t> jpeg(3000, 0xAB);
    CRefcountPtr<OverlappedMailAlarmSender> sender =
        TrustingSender(LoopbackMailServer(server->Port(), "alarm", "s3cret pass"), outcomes);
    sender->Send("ops@example.com; boss@example.com", "Oven 3", "## Conditions ##\r\nHot: True\r\n", jpeg);
    // The result handler gets the address list exactly as it was passed to Send; the split into
    // single recipients shows only in what the server recorded below.
    EXPECT_EQ((std::vector<std::string>{"sent [ops@example.com; boss@example.com, Oven 3]"}), outcomes->WaitFor(1));
    // The server keeps its own record, so the test waits for it separately before reading message
    // 1; messages are numbered from 1.
    ASSERT_TRUE(server->WaitFor(1));
    EXPECT_EQ("from=camera@example.com\nto=ops@example.com,boss@example.com\nlogin=alarm\n", server->Meta(1));
    const std::string message = server->Message(1);
    EXPECT_NE(std::string::npos, message.find("Subject: Oven 3\r\n")) << message;
    EXPECT_NE(std::string::npos, message.find("\r\n\r\n## Conditions ##\r\nHot: True\r\n")) << message;
    EXPECT_EQ(jpeg, DecodeMailBase64(MailAttachmentText(message)));
    EXPECT_EQ(std::string::npos, message.find("s3cret")) << "the password is not in the message";
    EXPECT_EQ(1, server->LoginAttempts());
}

TEST_F(MailSenderFixture, ALoginGoesOnlyOverTlsToAServerWhoseCertificateIsTrusted)
{
    // A server that offers no STARTTLS: the e-mail fails before the login, with words that say why.
    ASSERT_TRUE(StartServer(test::SmtpTestServer::Tls::None));
    CRefcountPtr<OverlappedMailAlarmSender> sender =
        TrustingSender(LoopbackMailServer(server->Port(), "alarm", "s3cret pass"), outcomes);
    sender->Send("ops@example.com", "s", "text", {});
    EXPECT_EQ((std::vector<std::string>{"failed " + MailCode(CURLE_USE_SSL_FAILED) + " [ops@example.com, s]"}),
              outcomes->WaitFor(1));
    // Checked fatally because the next line reads the first element.
    ASSERT_EQ(1u, outcomes->texts.size());
    EXPECT_NE(std::string::npos, outcomes->texts[0].find("no encrypted connection")) << outcomes->texts[0];
    EXPECT_EQ(0, server->LoginAttempts()) << "the password never left";
    EXPECT_EQ(0, server->Count());

    // With STARTTLS a sender that does not trust the server's authority refuses it; one that does
    // logs in over TLS.
    ASSERT_TRUE(StartServer());
    // A fresh recorder for each sender: outcomes already holds the first failure, so WaitFor(1) on
    // it would return at once with the old result.
    CRefcountPtr<MailOutcomeRecorder> untrusting(new MailOutcomeRecorder);
    // Built without SetCaFile, unlike TrustingSender, so nothing tells it to accept the test
    // server's authority.
    CRefcountPtr<OverlappedMailAlarmSender> system(
        new OverlappedMailAlarmSender(LoopbackMailServer(server->Port(), "alarm", "s3cret pass"), untrusting));
    system->Send("ops@example.com", "u", "text", {});
    EXPECT_EQ(
        (std::vector<std::string>{"failed " + MailCode(CURLE_PEER_FAILED_VERIFICATION) + " [ops@example.com, u]"}),
        untrusting->WaitFor(1));
    CRefcountPtr<MailOutcomeRecorder> trusting(new MailOutcomeRecorder);
    // The test gives up its reference to the sender at the end of this statement, while the e-mail
    // may still be under way; the outcome must arrive all the same.
    TrustingSender(LoopbackMailServer(server->Port(), "alarm", "s3cret pass"), trusting)
        ->Send("ops@example.com", "t", "text", {});
    EXPECT_EQ((std::vector<std::string>{"sent [ops@example.com, t]"}), trusting->WaitFor(1));
    // A single line, although two senders tried: the untrusting one stopped at the certificate and
    // did not reach the login.
    EXPECT_EQ("tls=1\n", server->LoginLog());
    EXPECT_EQ(1, server->Count());
}

TEST_F(MailSenderFixture, FailuresCarryLibcurlsCodeAndTheServerIsNotAsked)
{
    ASSERT_TRUE(StartServer());
    // The wrong password and the closed port fail on the network. The address with a line break
    // and port 0 are expected to fail as bad arguments, and the outcome repeats the address text
    // unchanged.
    const struct
    {
        CustomMailServerParams server;
        const char* addresses;
        std::string outcome;
    } cases[] = {
        {LoopbackMailServer(server->Port(), "alarm", "wrong"), "ops@example.com",
         "failed " + MailCode(CURLE_LOGIN_DENIED) + " [ops@example.com, s]"},
        {LoopbackMailServer(test::FreeLoopbackPort(), "alarm", "s3cret pass"), "ops@example.com",
         "failed " + MailCode(CURLE_COULDNT_CONNECT) + " [ops@example.com, s]"},
        {LoopbackMailServer(server->Port(), "alarm", "s3cret pass"), "ops@example.com\r\nRCPT TO:<x@example.com>",
         "failed " + MailCode(CURLE_BAD_FUNCTION_ARGUMENT) + " [ops@example.com\r\nRCPT TO:<x@example.com>, s]"},
        {LoopbackMailServer(0), "ops@example.com",
         "failed " + MailCode(CURLE_BAD_FUNCTION_ARGUMENT) + " [ops@example.com, s]"},
    };
    for (const auto& c : cases)
    {
        CRefcountPtr<MailOutcomeRecorder> recorder(new MailOutcomeRecorder);
        CRefcountPtr<OverlappedMailAlarmSender> sender = TrustingSender(c.server, recorder);
        sender->Send(c.addresses, "s", "text", {});
        EXPECT_EQ((std::vector<std::string>{c.outcome}), recorder->WaitFor(1));
    }
    // Counts accepted messages, not connections: the wrong login does reach the server but must
    // not lead to a delivery.
    EXPECT_EQ(0, server->Count());

    // A server that drops the connection in the middle: a failure, at once.
    DroppingMailPort dropping;
    CRefcountPtr<MailOutcomeRecorder> dropped(new MailOutcomeRecorder);
    TrustingSender(LoopbackMailServer(dropping.Port()), dropped)->Send("ops@example.com", "d", "text", {});
    const std::vector<std::string> outcome = dropped->WaitFor(1);
    ASSERT_EQ(1u, outcome.size());
    // rfind with position 0 tests for a prefix. Which libcurl code a dropped connection yields is
    // left open; it only has to be a failure.
    EXPECT_EQ(0u, outcome[0].rfind("failed ", 0)) << outcome[0];
}

TEST_F(MailSenderFixture, OneAtATimeTheSilentServerTimesOutAndTheRuleHoldsForAllSenders)
{
    SilentMailPort silent;
    ASSERT_NE(0, silent.Port());
    // Made directly, as this test starts no SMTP server and TrustingSender would read the
    // authority file from a null pointer.
    CRefcountPtr<OverlappedMailAlarmSender> sender(
        new OverlappedMailAlarmSender(LoopbackMailServer(silent.Port()), outcomes));
    // Short limits, so that the attempt on the silent port ends well within the recorder's
    // 30-second wait.
    sender->SetTimeouts(1, 2);
    sender->Send("ops@example.com", "first", "", {});
    // The first e-mail is still waiting for a greeting, so this one is skipped immediately. That
    // is why its outcome is listed ahead of the first one's.
    sender->Send("ops@example.com", "second", "", {});
    EXPECT_EQ((std::vector<std::string>{"skipped [ops@example.com, second]",
                                        "failed " + MailCode(CURLE_OPERATION_TIMEDOUT) + " [ops@example.com, first]"}),
              outcomes->WaitFor(2));
    // The outcome alone does not prove that the sender is free again. Without this wait the third
    // e-mail could be skipped as the second was, and the rule would go untested.
    EXPECT_TRUE(sender->WaitIdle(5000));

    // The rule is shared: a second sender is refused within the same period.
    ASSERT_TRUE(CMailAlarmSender::FrequencyLimiter().SetRule("1/1h"));
    // Uses up the hour's single e-mail although it cannot be delivered: the rule counts attempts,
    // not successes.
    sender->Send("ops@example.com", "third", "", {});
    outcomes->WaitFor(3);
    EXPECT_TRUE(sender->WaitIdle(5000));
    CRefcountPtr<MailOutcomeRecorder> other(new MailOutcomeRecorder);
    CRefcountPtr<OverlappedMailAlarmSender> second(
        new OverlappedMailAlarmSender(LoopbackMailServer(silent.Port()), other));
    second->Send("ops@example.com", "fourth", "", {});
    // Code 1 stands without kMailCurlBase because the refusal comes from the frequency rule and
    // not from libcurl.
    EXPECT_EQ((std::vector<std::string>{"failed 1 [ops@example.com, fourth]"}), other->WaitFor(1));
    // A refused e-mail must not leave the sender marked as working, or later ones would be
    // skipped.
    EXPECT_FALSE(second->IsBusy());
}

TEST(CustomEmailServerDialog, ChecksAServerInUseAndMasksThePassword)
{
    InstallBasaltIntoWindowLayer();
    CWinApp app("omnikit");
    CustomEmailServerDialog dialog;
    // Only the login and password matter here; port 0 and the empty server name leave the settings
    // unusable until the script fills them in.
    dialog.m_custom = LoopbackMailServer(0, "alarm", "s3cret");
    dialog.m_custom.smtpServer = "";
    dialog.m_addresses = "ops@example.com";
    dialog.m_default = LoopbackMailServer(25);
    dialog.m_default.smtpServer = "smtp.example.com";
    const auto type = [](CWnd& window, UINT id, const char* text) { window.SetDlgItemText(id, text); };
    // Answers the modal windows in the order listed: dialog, message box, dialog, message box,
    // dialog. A refused OK leaves the dialog open, so the later steps act on the same window with
    // its earlier input.
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& open)
                {
                    CString text;
                    open.GetDlgItemText(CustomEmailServerDialog::IDC_DEFAULT_SERVER, text);
                    EXPECT_EQ(CString("Default server: smtp.example.com:25"), text);
                    // The echo mode can only be seen on the Qt widget behind the control, so the
                    // window handle is resolved to it.
                    auto* password = qobject_cast<QLineEdit*>(
                        afx::detail::WidgetOf(open.GetDlgItem(CustomEmailServerDialog::IDC_PASSWORD)->m_hWnd));
                    ASSERT_NE(nullptr, password);
                    EXPECT_EQ(QLineEdit::Password, password->echoMode());
                    EXPECT_FALSE(open.GetDlgItem(CustomEmailServerDialog::IDC_SERVER)->IsWindowEnabled());
                    open.CheckDlgButton(CustomEmailServerDialog::IDC_USE_CUSTOM, BST_CHECKED);
                    // As in Win32, CheckDlgButton changes the mark without a notification. The
                    // click is sent by hand so that the dialog enables its fields.
                    open.SendMessage(WM_COMMAND, MAKEWPARAM(CustomEmailServerDialog::IDC_USE_CUSTOM, BN_CLICKED), 0);
                    EXPECT_TRUE(open.GetDlgItem(CustomEmailServerDialog::IDC_SERVER)->IsWindowEnabled());
                    type(open, CustomEmailServerDialog::IDC_SERVER, "mail.example.com");
                    // Above 65535, the highest TCP port, so OK must be answered with the message
                    // about the port.
                    type(open, CustomEmailServerDialog::IDC_PORT, "70000");
                    EXPECT_TRUE(test::SaveGalleryWindow(open, "omnikit-custom-email-server-dialog.png"));
                })
        .MessageBox(IDOK)
        .Dialog(IDOK,
                [&](CWnd& open)
                {
                    type(open, CustomEmailServerDialog::IDC_PORT, "587");
                    // A valid recipient list, but the sender has to be a single address, so OK is
                    // refused a second time.
                    type(open, CustomEmailServerDialog::IDC_FROM, "a@example.com, b@example.com");
                })
        .MessageBox(IDOK)
        .Dialog(IDOK, [&](CWnd& open) { type(open, CustomEmailServerDialog::IDC_FROM, "camera@example.com"); });
    ASSERT_EQ(IDOK, dialog.DoModal());
    // Three dialog steps and two message boxes. Indexes 1 and 3 below are the boxes, and this
    // fatal check keeps those accesses in range.
    ASSERT_EQ(5u, script.Requests().size());
    EXPECT_NE(-1, script.Requests()[1].text.Find("port"));
    EXPECT_NE(-1, script.Requests()[3].text.Find("sender address"));
    EXPECT_EQ(1, dialog.m_custom.use);
    EXPECT_EQ(CString("mail.example.com"), dialog.m_custom.smtpServer);
    EXPECT_EQ(587, dialog.m_custom.port);
    EXPECT_EQ(CString("camera@example.com"), dialog.m_custom.fromEmail);
    // The script did not touch the password field, so the masked value must come back unchanged
    // and not as mask characters or empty.
    EXPECT_EQ(CString("s3cret"), dialog.m_custom.password);
}
} // namespace quarnet
