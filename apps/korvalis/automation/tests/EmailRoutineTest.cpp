// The e-mail routine: its record, the e-mail text built of the frame's sections, the server
// settings (the configuration's reversed password, the custom server when in use, the sealed
// stored password and its key file), validation, the outcomes in the system log, the panel, and
// e-mails that reach an SMTP server on loopback with their picture.
#include "LogText.h"
#include "RoutineTestFrames.h"
#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/WinAppRegistry.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ActionRoutineEmail.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/EmailActionDialog.h"
#include "korvalis/automation/EmailServerSettings.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "omnikit/CustomEmailServerDialog.h"
#include "omnikit/OverlappedMailAlarmSender.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SmtpTestServer.h"
#include "testsupport/TempRoot.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;
using EmailBits = EmailActionRoutineParams;

// One password serves the server's account, the configuration and the custom record, so a single
// search string covers the checks that no log entry holds it in clear. It reads differently
// backwards, so a missing reversal shows.
constexpr const char* kEmailTestPassword = "Pa55-w0rd!";

// The frame with an automation state holding the condition states.
CRefcountPtr<CThermo> EmailFrame(std::vector<KaloConditionState> conditions)
{
    // The width of 8 is also the least width that the picture test accepts.
    CRefcountPtr<CThermo> frame = test::RoutineFrame(8, 6, 3000);
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->GetConditionStates() = std::move(conditions);
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}

// In the e-mail text a state of 1 reads "True" and a state of 0 reads "False".
KaloConditionState EmailCondition(const char* name, int state)
{
    KaloConditionState condition;
    condition.name = name;
    condition.state = state;
    return condition;
}

// The base64 text after the message's attachment headers, decoded.
QImage EmailAttachedPicture(const std::string& message)
{
    // A message without an attachment gives a null image, so callers check isNull() instead of the
    // text.
    const size_t part = message.find("Content-Disposition: attachment");
    if (part == std::string::npos)
        return QImage();
    // The blank line that ends the part's headers is four characters long, and the picture's text
    // starts right after them.
    const size_t start = message.find("\r\n\r\n", part) + 4;
    // The next MIME boundary ends the picture. Base64 text contains no '-', so the search cannot
    // stop inside the data. If no boundary followed, substr would run to the end of the message.
    const size_t end = message.find("--=_", start);
    QByteArray text = QByteArray::fromStdString(message.substr(start, end - start));
    return QImage::fromData(QByteArray::fromBase64(text.replace("\r\n", "")), "JPEG");
}

// The configuration, the server settings and the system log are process-wide, so the fixture
// resets them on both sides of each test. The settings follow AppConfig only at a Reload(), so a
// test that changes the configuration must call it before it looks at the result. Tests that send
// e-mails run StartServer, ConfigureDefault with its port, Activate and Trigger in that order.
class EmailRoutineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        // The log goes to a file under the test's own root, so Log() sees the entries of this test
        // alone.
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        // Clears the bits an earlier test may have raised. The checks of bit 512 need to start
        // from zero.
        SystemLog::Instance().ClearStateBits(~0u);
        AppConfig::Clear();
        // Reload comes after Clear. In the other order the settings would still hold the server of
        // the test before.
        EmailServerSettings::Instance().Reload();
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the log is taken off its file while
        // m_root still exists.
        AppConfig::Clear();
        EmailServerSettings::Instance().Reload();
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // The configuration's server: the address with the port, its password reversed as the
    // configuration keeps it.
    void ConfigureDefault(int port, const char* login = "alarm", const char* password = kEmailTestPassword)
    {
        const CString section = EmailServerSettings::kConfigSection;
        AppConfig::SetString(section, "SMTP", "127.0.0.1");
        AppConfig::SetInt(section, "Port", port);
        AppConfig::SetString(section, "FromEmail", "camera@example.com");
        AppConfig::SetString(section, "Login", login);
        // Mirrors the stored form: a password "abc" is written as "cba", and the settings turn it
        // round again when they read it.
        std::string reversed(password);
        std::reverse(reversed.begin(), reversed.end());
        AppConfig::SetString(section, "Password", CString(reversed));
        // Reload is last so that it reads all the values set above, and also any key a test set
        // before calling this method.
        EmailServerSettings::Instance().Reload();
    }
    // The server with STARTTLS; the tests fail when it cannot start (scripts/setup installs it).
    bool StartServer(test::SmtpTestServer::Tls tls = test::SmtpTestServer::Tls::StartTls)
    {
        // The login and password are the defaults of ConfigureDefault, so a test that passes only
        // the port can log in.
        server = std::make_unique<test::SmtpTestServer>("alarm", kEmailTestPassword, tls);
        // The ASSERT macros need a function returning void, so the reason is reported here with
        // EXPECT and the result is returned for the caller to assert on.
        const bool started = server->Start();
        EXPECT_TRUE(started) << "the SMTP test server: " << server->Why();
        return started;
    }
    // Activates the routine; its sender trusts the test server's authority.
    void Activate(ActionRoutineEmail& routine)
    {
        // Activation comes first because the sender is fetched from the routine afterwards, and
        // the authority must be set before the first trigger. Tests call this at each start, so
        // the sender of a later start gets the authority too. Without a test server there is
        // nothing to set.
        routine.Activate(ActionIO{});
        if (CRefcountPtr<OverlappedMailAlarmSender> sender = routine.GetSender(); sender && server)
            sender->SetCaFile(server->CaFile().c_str());
    }
    CRefcountPtr<ActionRoutineEmail> Routine(int options, const char* subject = "Oven 3")
    {
        CRefcountPtr<ActionRoutineEmail> routine(new ActionRoutineEmail);
        EmailBits params;
        params.addresses = "ops@example.com";
        params.subject = subject;
        params.options = options;
        routine->SetParams(params);
        return routine;
    }
    // One triggering of the active routine on the frame, and the e-mail's outcome awaited.
    void Trigger(ActionRoutineEmail& routine, CThermo* frame)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the later
        // checks of the test still run.
        CRefcountPtr<KorvalisActionRoutineExe> exe;
        // CreateExe succeeds only between Activate and Deactivate.
        ASSERT_TRUE(routine.CreateExe(*session, exe));
        EXPECT_TRUE(exe->Requires(KorvalisActionRoutineExe::kRequiresComplete));
        EXPECT_TRUE(exe->Requires(KorvalisActionRoutineExe::kRequiresDisplay));
        exe->Complete(nullptr, &document, frame);
        CRefcountPtr<OverlappedMailAlarmSender> sender = routine.GetSender();
        ASSERT_TRUE(sender);
        // Waiting here lets the test check the log and the server's count straight away. It also
        // keeps two triggers in a row apart, since a second e-mail during a running one would be
        // skipped by the one-at-a-time rule.
        EXPECT_TRUE(sender->WaitIdle(30000));
    }
    // Returns a copy of the log as it stands now. A string taken earlier does not show later
    // entries, so tests fetch it after the last step they check.
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }

    // Members are destroyed in reverse order: the server goes first and the root folder last,
    // after everything that may use files in it. The server stays null until StartServer is
    // called.
    test::ScopedQuarnetRoot m_root;
    CWinApp app{"Korvalis"};
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
    std::unique_ptr<test::SmtpTestServer> server;
};
} // namespace

TEST(EmailRoutineRecord, KeysInOrderDefaultsBeforeReadingAndTheType)
{
    CRefcountPtr<ActionRoutineEmail> routine(new ActionRoutineEmail);
    // A new routine has options 3, and reading a record without options must give the same value.
    EXPECT_EQ(3, routine->GetParams().options);
    EmailBits params;
    params.addresses = "ops@example.com; boss@example.com";
    params.subject = "Oven 3 hot";
    params.options = EmailBits::kConditions | EmailBits::kSnapshot;
    routine->SetParams(params);
    COStreamText out;
    // SaveNoTag writes the fields without opening a record, so the test opens one around them.
    // Reading mirrors this, with BeginRecordIn before Load.
    out.BeginRecordOut("routine");
    routine->SaveNoTag(&out);
    const std::string text(out.GetString().GetString());
    const size_t addresses = text.find("addresses");
    const size_t subject = text.find("subject");
    const size_t options = text.find("options");
    // npos is the largest size_t, so once the order holds, only the last position needs the check
    // for npos: a missing earlier key would break the order.
    EXPECT_TRUE(addresses < subject && subject < options && options != std::string::npos) << text;

    // The cases are the record just written, a record without params, and params with a key that
    // fills no field and two fields absent. EmailBits is braced as subject, addresses, options,
    // which differs from the order in the record.
    for (const auto& [record, expected] : std::vector<std::pair<CString, EmailBits>>{
             {CString(text), params},
             {"routine { trigger string {Hot} }", EmailBits{}},
             {"routine { params { size int {3} subject string {S} } }", EmailBits{"S", "", 3}}})
    {
        CRefcountPtr<ActionRoutineEmail> read(new ActionRoutineEmail);
        // The target is filled with other values first, so a field that the record leaves out
        // proves that Load sets defaults and does not keep what was there.
        read->SetParams(params);
        CIStreamText in;
        in.OpenFromString(record, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        read->Load(&in);
        EXPECT_EQ(expected.addresses, read->GetParams().addresses) << record.GetString();
        EXPECT_EQ(expected.subject, read->GetParams().subject) << record.GetString();
        EXPECT_EQ(expected.options, read->GetParams().options) << record.GetString();
    }

    CRefcountPtr<KorvalisActionRoutine> made;
    // The factory finds the routine by this type name, so the name has to stay as it is for the
    // lookup to work.
    ASSERT_TRUE(KorvalisActionRoutineFactory().CreateRoutine("email_notification", made));
    EXPECT_EQ(CString("E-mail"), made->GetDisplayName());
    EXPECT_EQ(CString("E-mail: Oven 3 hot"), routine->GetDescription());
}

TEST(EmailBody, SectionsWithTextOnly)
{
    // Names that begin with an underscore stay out of the text, whatever their state. The others
    // keep the order of the list, and each line ends with CR LF.
    const auto hot = EmailFrame({EmailCondition("Hot", 1), EmailCondition("_hidden", 1), EmailCondition("Cold", 0)});
    EXPECT_EQ(CString("## Conditions ##\r\nHot: True\r\nCold: False\r\n"), BuildEmailBody(hot, EmailBits::kConditions));
    EXPECT_EQ(CString("## Conditions ##\r\nHot: True\r\nCold: False\r\n"), BuildEmailBody(hot, 0xF))
        << "sections without text are left out, header included";
    EXPECT_EQ(CString(), BuildEmailBody(hot, 0));
    // With only a hidden condition there is no line to show, so the header goes as well and the
    // text is empty.
    EXPECT_EQ(CString(), BuildEmailBody(EmailFrame({EmailCondition("_hidden", 1)}), EmailBits::kConditions));
    EXPECT_EQ(CString(), BuildEmailBody(test::RoutineFrame(4, 3, 3000), 0xF)) << "a frame without automation state";
    // A null frame is allowed and gives an empty text, even with all four option bits set.
    EXPECT_EQ(CString(), BuildEmailBody(nullptr, 0xF));
}

TEST(EmailBody, AlarmsAndOutputsComeBeforeTheConditionsEachUnderItsHeader)
{
    const auto frame = EmailFrame({EmailCondition("Hot", 1)});
    KaloAutomationExtra* extra = GetAutomationExtra(frame);
    // The entries below are written through this pointer, so the test stops here if the frame
    // gives none.
    ASSERT_NE(nullptr, extra);
    CRefcountPtr<AlarmActuator> kiln(new AlarmActuator);
    kiln->SetName("Kiln");
    kiln->SetCondition("Hot");
    kiln->SetActuatorType(e_AlarmActuatorAlarm);
    // A true condition on an actuator of the alarm type, active and abnormal, gives the line
    // "Kiln: ALARM".
    AlarmActuatorEntry entry;
    entry.actuator = kiln;
    entry.conditionState = 1;
    entry.active = entry.abnormal = true;
    // A status of 1 gives "Alarms updating: Yes", and likewise for the outputs below.
    extra->alarmUpdatingStatus = 1;
    extra->alarmEntries = {entry};
    extra->outputsUpdatingStatus = 1;
    // The value is written with two decimals and its unit, so 5.0 with "V" becomes "5.00 V".
    extra->measurementOutputEntries = {MeasurementOutputEntry{"Valve", 5.0, "V"}};

    // An empty line separates the sections: it stands before the second and the third header, but
    // not before the first.
    EXPECT_EQ(CString("## Alarms and Signals ##\r\nAlarms updating: Yes\r\nKiln: ALARM\r\n"
                      "\r\n## Measurement Outputs ##\r\nOutputs updating: Yes\r\nValve: 5.00 V\r\n"
                      "\r\n## Conditions ##\r\nHot: True\r\n"),
              BuildEmailBody(frame, 0xF));
    // The same section chosen alone starts with its header. The empty line depends on text coming
    // before it, not on the section itself.
    EXPECT_EQ(CString("## Measurement Outputs ##\r\nOutputs updating: Yes\r\nValve: 5.00 V\r\n"),
              BuildEmailBody(frame, EmailBits::kMeasurementOutputs));
}

TEST_F(EmailRoutineFixture, ServerSettingsComeFromTheConfigurationOrTheCustomRecord)
{
    ConfigureDefault(2525);
    CustomMailServerParams active = EmailServerSettings::GetActive();
    EXPECT_EQ(CString("127.0.0.1"), active.smtpServer);
    EXPECT_EQ(2525, active.port);
    EXPECT_EQ(CString(kEmailTestPassword), active.password) << "reversed back";
    // A use of 0 marks the configuration's server, and 1 marks the custom one.
    EXPECT_EQ(0, active.use);

    // A custom record kept but not in use leaves the configuration's server active.
    CustomMailServerParams custom;
    // The custom record differs from the configuration in address and port, so each check below
    // can tell which of the two is active.
    custom.smtpServer = "mail.example.com";
    custom.port = 587;
    custom.fromEmail = "plant@example.com";
    custom.login = "plant";
    custom.password = kEmailTestPassword;
    // SetCustom changes the settings in memory and SaveCustom writes them to the registry. The
    // Reload after it drops the memory copy, so the comparison below really reads what was stored.
    EmailServerSettings::Instance().SetCustom(custom);
    ASSERT_TRUE(EmailServerSettings::SaveCustom());
    EmailServerSettings::Instance().Reload();
    EXPECT_EQ(2525, EmailServerSettings::GetActive().port);
    EXPECT_EQ(custom, EmailServerSettings::Instance().GetCustom()) << "read back whole, the password opened";

    // Only the flag in the registry changes here, so the switch to the custom server comes from
    // Reload and the rest of the record stays as saved.
    WinAppRegistry registry(EmailServerSettings::kRegistrySection);
    EXPECT_TRUE(registry.WriteInt("UseCustomServer", 1));
    EmailServerSettings::Instance().Reload();
    EXPECT_EQ(CString("mail.example.com"), EmailServerSettings::GetActive().smtpServer);
    EXPECT_EQ(CString(kEmailTestPassword), EmailServerSettings::GetActive().password);

    // A port kept as text is not a number: it reads as none.
    EXPECT_TRUE(registry.WriteString("Port", "587"));
    EmailServerSettings::Instance().Reload();
    // The custom server stays active with port 0. There is no falling back to the configuration's
    // 2525.
    EXPECT_EQ(0, EmailServerSettings::GetActive().port);
}

TEST_F(EmailRoutineFixture, TheStoredPasswordIsSealedWithAKeyOnlyItsUserReads)
{
    CustomMailServerParams custom;
    // With the custom server in use, GetActive() shows directly whether its password could be
    // opened.
    custom.use = 1;
    custom.smtpServer = "mail.example.com";
    custom.port = 587;
    custom.password = kEmailTestPassword;
    EmailServerSettings::Instance().SetCustom(custom);
    ASSERT_TRUE(EmailServerSettings::SaveCustom());

    // Read through the registry and not through the settings, to see the value as stored and not
    // as opened.
    const CString stored = WinAppRegistry(EmailServerSettings::kRegistrySection).GetString("Password", CString());
    EXPECT_EQ(0, stored.Find(EmailServerSettings::kEncryptedPrefix)) << stored.GetString();
    EXPECT_EQ(-1, stored.Find(kEmailTestPassword));
    // Walks whatever files the root holds, so the password in clear is noticed wherever it was
    // written, not just under its registry key.
    for (const auto& entry : fs::recursive_directory_iterator(m_root.Path()))
        if (entry.is_regular_file())
        {
            EXPECT_EQ(std::string::npos, test::ReadFileText(entry.path()).find(kEmailTestPassword)) << entry.path();
        }
    const std::string key(EmailServerSettings::GetKeyFilePath().GetString());
    struct stat info
    {
    };
    ASSERT_EQ(0, stat(key.c_str(), &info));
    // The mask drops the file type bits that st_mode also carries, leaving read and write for the
    // owner alone.
    EXPECT_EQ(0600u, info.st_mode & 0777u);

    // Sealed anew each time: the same password is not stored twice the same way.
    CString again;
    // The second sealed text is used again below, where a damaged copy of it must be refused.
    ASSERT_TRUE(EmailServerSettings::EncryptPassword(kEmailTestPassword, again));
    EXPECT_NE(stored, again);

    // A key open to others is refused: the password is neither read nor written, and the log
    // says so without the password.
    ASSERT_EQ(0, chmod(key.c_str(), 0644));
    // Reload is the reading that meets the opened key. It leaves the password empty.
    EmailServerSettings::Instance().Reload();
    EXPECT_EQ(CString(), EmailServerSettings::GetActive().password);
    // Reload has emptied the password in memory, so the full record is put back. Otherwise the
    // save would have no password to seal.
    EmailServerSettings::Instance().SetCustom(custom);
    EXPECT_FALSE(EmailServerSettings::SaveCustom());
    // The failed save leaves the earlier sealed value in place, so the password can be read again
    // once the key's mode is put right.
    EXPECT_EQ(stored, WinAppRegistry(EmailServerSettings::kRegistrySection).GetString("Password", CString()));
    std::string log = Log();
    // One entry comes from the refused reading and one from the refused writing.
    EXPECT_EQ(2, test::CountOf(log, "mode 0600")) << log;
    EXPECT_EQ(std::string::npos, log.find(kEmailTestPassword));

    // A damaged value and a clear one from before sealing.
    CString password;
    EXPECT_FALSE(EmailServerSettings::DecryptPassword(CString(EmailServerSettings::kEncryptedPrefix) + "@@", password));
    // The mode is put back first, so that the refusal in the next line comes from the damaged
    // value and not from the key file.
    ASSERT_EQ(0, chmod(key.c_str(), 0600));
    // Replacing the last four characters, one base64 group, leaves a text that still has the
    // prefix and looks well formed. It must be refused and not opened to a wrong password.
    EXPECT_FALSE(EmailServerSettings::DecryptPassword(again.Left(again.GetLength() - 4) + "AAA=", password));
    // A value without the prefix counts as clear text and is returned unchanged.
    EXPECT_TRUE(EmailServerSettings::DecryptPassword("plain", password));
    EXPECT_EQ(CString("plain"), password);
}

TEST_F(EmailRoutineFixture, ValidationWantsAddressesASubjectAndAServer)
{
    ConfigureDefault(25);
    // The first row is valid and each of the others spoils one thing: a line break in the
    // addresses, no address, no subject, and port 0, which counts as no server.
    const struct
    {
        const char* addresses;
        const char* subject;
        int port;
        bool valid;
    } cases[] = {
        {"ops@example.com", "Hot", 25, true},
        {"ops@example.com\r\nx@example.com", "Hot", 25, false},
        {"", "Hot", 25, false},
        {"ops@example.com", "", 25, false},
        {"ops@example.com", "Hot", 0, false},
    };
    for (const auto& c : cases)
    {
        // Only the port changes from row to row. The other values come from ConfigureDefault
        // above, and Reload makes the new port count.
        AppConfig::SetInt(EmailServerSettings::kConfigSection, "Port", c.port);
        EmailServerSettings::Instance().Reload();
        CRefcountPtr<ActionRoutineEmail> routine = Routine(3, c.subject);
        EmailBits params = routine->GetParams();
        params.addresses = c.addresses;
        routine->SetParams(params);
        // Without a panel Validate only gives its answer. With a panel, a missing server also
        // opens the server settings.
        EXPECT_EQ(c.valid, routine->Validate(nullptr)) << c.addresses << "|" << c.subject << "|" << c.port;
    }
}

TEST_F(EmailRoutineFixture, OutcomesAreLoggedAndAnErrorRaisesTheStateBit)
{
    // The outcome methods are called directly, so neither a server nor an activation is needed.
    CRefcountPtr<ActionRoutineEmail> routine = Routine(0);
    routine->OnMailSkipped("a@example.com", "S");
    routine->OnMailSent("a@example.com", "S");
    routine->OnMailFailed("a@example.com", "S", kMailFrequencyRule);
    // Checked before the error below. A skipped e-mail, a sent one and one held back by the
    // frequency rule must leave the bit alone.
    EXPECT_EQ(0u, SystemLog::Instance().GetStateMask() & 512u);
    // Failure codes from curl are counted from kMailCurlBase, so the base itself is logged as
    // "curl:0".
    routine->OnMailFailed("a@example.com", "S", kMailCurlBase);
    EXPECT_EQ(512u, SystemLog::Instance().GetStateMask() & 512u);
    const std::string log = Log();
    // The letter in front gives the severity: a skip is a warning, a sent e-mail is information
    // and only the real failure is an error.
    for (const char* line : {
             "w: E-mail notification was skipped - more than one e-mail at a time. [a@example.com, S]",
             "i: E-mail notification was sent successfully. [a@example.com, S]",
             "w: E-mail notification was skipped by the frequency limit rule. [a@example.com, S]",
             "e: E-mail notification was not sent because of an error. [a@example.com, S, curl:0]",
         })
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
}

TEST_F(EmailRoutineFixture, TriggeredEmailsReachTheServerWithTheirTextAndPicture)
{
    ASSERT_TRUE(StartServer());
    ConfigureDefault(server->Port());
    // The executor requires a display, so the document shows a frame of its own. The frame with
    // the conditions is the one handed to Complete.
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineFrame(8, 6, 3000)));
    const auto frame = EmailFrame({EmailCondition("Hot", 1)});

    CRefcountPtr<ActionRoutineEmail> routine = Routine(EmailBits::kConditions | EmailBits::kSnapshot);
    CRefcountPtr<KorvalisActionRoutineExe> exe;
    EXPECT_FALSE(routine->CreateExe(*session, exe)) << "not active";
    Activate(*routine);
    // A server changed during the run reaches the next start only.
    CustomMailServerParams elsewhere = EmailServerSettings::GetActive();
    // The custom server is put in use on a loopback port where nothing listens. It is set in
    // memory only and stays there, as no Reload follows in this test.
    elsewhere.use = 1;
    elsewhere.port = test::FreeLoopbackPort();
    EmailServerSettings::Instance().SetCustom(elsewhere);
    // The routine keeps the server it was activated with, so this e-mail still reaches the test
    // server.
    Trigger(*routine, frame);
    ASSERT_TRUE(server->WaitFor(1));
    const std::string first = server->Message(1);
    // The search starts at the text part's own header, because the first empty line of a multipart
    // message ends the outer headers.
    const size_t text = first.find("\r\n\r\n", first.find("Content-Type: text/plain"));
    ASSERT_NE(std::string::npos, text) << first;
    const std::string body = "## Conditions ##\r\nHot: True\r\n";
    EXPECT_EQ(body, first.substr(text + 4, body.size())) << first;
    const QImage picture = EmailAttachedPicture(first);
    EXPECT_FALSE(picture.isNull()) << "a JPEG that decodes";
    EXPECT_GE(picture.width(), 8);
    // The line feed belongs to the search, so a longer login that starts with "alarm" would not
    // match.
    EXPECT_NE(std::string::npos, server->Meta(1).find("login=alarm\n"));
    EXPECT_NE(std::string::npos, Log().find("E-mail notification was sent successfully. [ops@example.com, Oven 3]"));

    // Options 0: an empty text and no picture.
    EmailBits params = routine->GetParams();
    // Unlike the server, new parameters count from the next trigger, without a restart of the
    // routine.
    params.options = 0;
    routine->SetParams(params);
    Trigger(*routine, frame);
    ASSERT_TRUE(server->WaitFor(2));
    const std::string second = server->Message(2);
    // Without a picture the message is a single part. It ends with the empty line after its
    // headers, which means that the text is empty.
    EXPECT_EQ(std::string::npos, second.find("multipart")) << second;
    EXPECT_EQ("\r\n\r\n", second.substr(second.size() - 4)) << second;
    routine->Deactivate();
    EXPECT_FALSE(routine->CreateExe(*session, exe));

    // The next start takes the custom server, which refuses the connection.
    Activate(*routine);
    Trigger(*routine, frame);
    routine->Deactivate();
    const std::string log = Log();
    // 7 is curl's code for a connection that could not be made.
    EXPECT_NE(std::string::npos,
              log.find("E-mail notification was not sent because of an error. [ops@example.com, Oven 3, curl:7]"))
        << log;
    EXPECT_EQ(512u, SystemLog::Instance().GetStateMask() & 512u);
    // Still the two e-mails from the first run: the third trigger never got to this server.
    EXPECT_EQ(2, server->Count());
    EXPECT_EQ(std::string::npos, log.find(kEmailTestPassword));
}

TEST_F(EmailRoutineFixture, ALoginToAServerWithoutTlsIsRefusedWithAClearEntryAndNoPasswordSent)
{
    ASSERT_TRUE(StartServer(test::SmtpTestServer::Tls::None));
    ConfigureDefault(server->Port());
    CRefcountPtr<ActionRoutineEmail> routine = Routine(EmailBits::kConditions);
    Activate(*routine);
    Trigger(*routine, EmailFrame({EmailCondition("Hot", 1)}));
    routine->Deactivate();
    const std::string log = Log();
    // Two entries are expected: this one tells the user the cause, and the general one below
    // carries curl's code.
    EXPECT_NE(std::string::npos, log.find("e: The mail server offers no encrypted connection (STARTTLS); the login "
                                          "is not sent without it. [ops@example.com, Oven 3]"))
        << log;
    CString failed;
    // The number is taken from curl's own constant, so the expected line follows the library.
    failed.Format("e: E-mail notification was not sent because of an error. [ops@example.com, Oven 3, curl:%d]",
                  int(CURLE_USE_SSL_FAILED));
    EXPECT_NE(std::string::npos, log.find(failed.GetString())) << log;
    // The refusal comes before any login is tried, so neither the login nor the password goes over
    // the open connection.
    EXPECT_EQ(0, server->LoginAttempts());
    EXPECT_EQ(0, server->Count());
    EXPECT_EQ(std::string::npos, log.find(kEmailTestPassword));
}

TEST_F(EmailRoutineFixture, TheFrequencyRuleOfTheConfigurationHoldsBackTheSecondEmail)
{
    ASSERT_TRUE(StartServer());
    // The rule is set before ConfigureDefault, whose Reload reads it. "1/1h" lets the first e-mail
    // through and holds back the second one within the hour.
    AppConfig::SetString(EmailServerSettings::kConfigSection, "FrequencyRule", "1/1h");
    ConfigureDefault(server->Port());
    CRefcountPtr<ActionRoutineEmail> routine = Routine(EmailBits::kConditions);
    Activate(*routine);
    const auto frame = EmailFrame({EmailCondition("Hot", 1)});
    Trigger(*routine, frame);
    // Trigger has waited for the first e-mail, so the skip comes from the frequency rule and not
    // from the one-at-a-time rule.
    Trigger(*routine, frame);
    routine->Deactivate();
    EXPECT_EQ(1, server->Count());
    EXPECT_NE(std::string::npos,
              Log().find("E-mail notification was skipped by the frequency limit rule. [ops@example.com, Oven 3]"));

    // A rule that cannot be read is reported and limits nothing.
    AppConfig::SetString(EmailServerSettings::kConfigSection, "FrequencyRule", "often");
    EmailServerSettings::Instance().Reload();
    EXPECT_NE(std::string::npos, Log().find("The e-mail frequency rule is not valid; e-mails are not limited."));
    // The limiter is reached through the class and not through one sender, so its rule can be
    // checked after the routine has stopped. The earlier "1/1h" must be gone.
    EXPECT_TRUE(CMailAlarmSender::FrequencyLimiter().GetRule().IsEmpty());
}

TEST_F(EmailRoutineFixture, PanelStoresEveryChangeAndOpensTheServerSettings)
{
    // Port 0 means no usable server, which the later validation with the panel needs.
    ConfigureDefault(0);
    // No checkbox stands for 64. It shows that the panel changes only the bits it knows.
    CRefcountPtr<ActionRoutineEmail> routine = Routine(EmailBits::kSnapshot | EmailBits::kConditions | 64);
    CWnd parent;
    parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 440, 230), nullptr, 0);
    parent.ShowWindow(SW_SHOW);
    auto* panel = static_cast<EmailActionDialog*>(routine->CreateDialog(&parent, ActionConstIO{}));
    ASSERT_NE(nullptr, panel);
    panel->ShowWindow(SW_SHOW);
    EXPECT_EQ(BST_CHECKED, panel->IsDlgButtonChecked(EmailActionDialog::kSnapshot));
    EXPECT_EQ(BST_UNCHECKED, panel->IsDlgButtonChecked(EmailActionDialog::kAlarms));
    EXPECT_EQ(BST_CHECKED, panel->IsDlgButtonChecked(EmailActionDialog::kConditions));
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-routine-email.png"));

    panel->SetDlgItemText(EmailActionDialog::kSubject, "Kiln alarm");
    // The change is announced by hand, as the parent window would receive it. The panel stores the
    // fields on this message.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(EmailActionDialog::kSubject, EN_CHANGE), 0);
    panel->CheckDlgButton(EmailActionDialog::kSnapshot, BST_UNCHECKED);
    panel->CheckDlgButton(EmailActionDialog::kMeasurementOutputs, BST_CHECKED);
    // One click message follows two changed boxes, and both changes arrive in the options: the
    // panel reads all its boxes at each notification.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(EmailActionDialog::kSnapshot, BN_CLICKED), 0);
    EXPECT_EQ(CString("Kiln alarm"), routine->GetParams().subject);
    EXPECT_EQ(EmailBits::kMeasurementOutputs | EmailBits::kConditions | 64, routine->GetParams().options)
        << "the other option bits stay";

    // Without a server the panel sends the user to the server settings; an address with a line
    // break keeps the focus on the addresses.
    {
        // The block ends this script before the next one is set up further down.
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [](CWnd& open)
                      {
                          CString recipients;
                          open.GetDlgItemText(CustomEmailServerDialog::IDC_RECIPIENTS, recipients);
                          EXPECT_EQ(CString("Recipients: ops@example.com"), recipients);
                      });
        // The dialog is cancelled, so there is still no server and validation fails.
        EXPECT_FALSE(routine->Validate(panel));
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(UINT(CustomEmailServerDialog::IDD), script.Requests()[0].templateId);
    }
    panel->SetDlgItemText(EmailActionDialog::kAddresses, "ops@example.com\r\nboss@example.com");
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(EmailActionDialog::kAddresses, EN_CHANGE), 0);
    EXPECT_FALSE(routine->Validate(panel));

    // The button edits the custom server and keeps it.
    test::ModalScript script;
    // The script fills in the fields and then closes the dialog with OK, so the values take the
    // same way as a user's entry.
    script.Dialog(IDOK,
                  [](CWnd& open)
                  {
                      open.CheckDlgButton(CustomEmailServerDialog::IDC_USE_CUSTOM, BST_CHECKED);
                      open.SetDlgItemText(CustomEmailServerDialog::IDC_SERVER, "mail.example.com");
                      open.SetDlgItemText(CustomEmailServerDialog::IDC_PORT, "587");
                      open.SetDlgItemText(CustomEmailServerDialog::IDC_FROM, "camera@example.com");
                      open.SetDlgItemText(CustomEmailServerDialog::IDC_PASSWORD, kEmailTestPassword);
                  });
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(EmailActionDialog::kServerSettings, BN_CLICKED), 0);
    // OK stores the record in the registry and makes it active at once. No Reload is needed before
    // the port reads 587.
    EXPECT_EQ(1, WinAppRegistry(EmailServerSettings::kRegistrySection).GetInt("UseCustomServer", 0));
    EXPECT_EQ(587, EmailServerSettings::GetActive().port);
    EXPECT_EQ(std::string::npos, Log().find(kEmailTestPassword));
    // The panel goes before its parent, whose destruction would take the child window with it.
    // DestroyWindow ends the window only, so the object is deleted separately.
    panel->DestroyWindow();
    delete panel;
    parent.DestroyWindow();
}
} // namespace quarnet
