#pragma once
// Alarm e-mails over SMTP (libcurl): the server record, the address check and the sender that
// delivers one e-mail on the calling thread. Port 465 speaks TLS from the first byte; on other ports
// the connection upgrades with STARTTLS. With a login TLS is required: a server (or anyone on the
// way) that offers no STARTTLS fails the e-mail before the login is sent. Without a login the
// upgrade is taken when offered. The server's certificate is always verified, against the system's
// authorities or the sender's own CA file. Every wait is bounded by the sender's timeouts, so a
// server that never answers ends in an error.

#include "basalt/RefCount.h"
#include "omnikit/MailAlarmFrequencyLimiter.h"
#include "win/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{
// One mail server's settings.
struct CustomMailServerParams
{
    int32_t use = 0;
    CString smtpServer;
    int32_t port = 0;
    CString fromEmail;
    CString login;
    CString password;

    bool operator==(const CustomMailServerParams&) const = default;
};

// Non-zero when the text holds one or more addresses "local@domain", separated by ',' or ';'
// (blanks around them allowed, an empty item between separators skipped). Control characters
// (line breaks among them), blanks inside an address and the characters of address syntax
// ("<>()[]\\\":") are refused.
int IsValidEmailAddresses(const CString& addresses);
// The addresses of a valid list in order; empty when the list is not valid.
std::vector<CString> SplitEmailAddresses(const CString& addresses);
// Whether the text is a host name, an IPv4 address or a bracketed IPv6 address.
bool IsValidMailServerName(const CString& server);

// The outcome codes of a sending.
enum : int
{
    kMailSent = 0,
    // Refused by the frequency rule.
    kMailFrequencyRule = 1,
    // Codes from here on are this value plus libcurl's error code.
    kMailCurlBase = 3,
};

class CMailAlarmSender
{
public:
    explicit CMailAlarmSender(const CustomMailServerParams& server);

    // The rule shared by all mail senders of the process.
    static MailAlarmFrequencyLimiter& FrequencyLimiter();

    // Seconds to connect and for the whole e-mail (defaults 20 and 120).
    void SetTimeouts(long connectSeconds, long totalSeconds);
    // A file of the authorities (PEM) that the server's certificate is verified against instead
    // of the system's; empty: the system's.
    void SetCaFile(const CString& path) { m_caFile = path; }

    // Delivers the e-mail on the calling thread, without asking the frequency rule: kMailSent, or
    // kMailCurlBase plus libcurl's code with a description in error. Addresses that are not valid
    // and a server record that cannot be used fail with libcurl's "bad argument" code.
    int SendNow(const CString& addresses, const CString& subject, const CString& body, const std::vector<uint8_t>& jpeg,
                CString* error = nullptr) const;

    // The message as it goes to the server: headers (the subject's line breaks become blanks),
    // the text, and the JPEG picture as an attachment when there is one.
    static std::string ComposeMessage(const CString& from, const std::vector<CString>& to, const CString& subject,
                                      const CString& body, const std::vector<uint8_t>& jpeg);

    const CustomMailServerParams& GetServer() const { return m_server; }

private:
    CustomMailServerParams m_server;
    long m_connectSeconds = 20;
    long m_totalSeconds = 120;
    CString m_caFile;
};

// Where an overlapped sender reports each e-mail's outcome; a and b are the addresses and the
// subject of the e-mail. May be called on the sender's own thread.
class OverlappedMailAlarmResultHandler : public virtual IRefCounterBase
{
public:
    // Another e-mail was still being sent.
    virtual void OnMailSkipped(const CString& a, const CString& b) = 0;
    virtual void OnMailSent(const CString& a, const CString& b) = 0;
    // code: kMailFrequencyRule, or kMailCurlBase plus libcurl's code.
    virtual void OnMailFailed(const CString& a, const CString& b, int code) = 0;
    // Why a sending failed, in words, told just before OnMailFailed for a failure of the transfer.
    virtual void OnMailFailureText(const CString& /*a*/, const CString& /*b*/, const CString& /*why*/) {}
};
} // namespace quarnet
