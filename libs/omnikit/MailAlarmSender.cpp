/*
 * Checks mail addresses and server names, builds a MIME message with an optional JPEG and sends it
 * over SMTP with libcurl. SendNow runs the whole path on the calling thread: it validates the
 * settings, sets up a fresh curl handle, lets ComposeMessage build the text and has curl pull it
 * through ReadMailUpload. The validation has to come first, because the addresses and the server
 * name go into the headers and the URL as they are. Failures come back as kMailCurlBase plus a
 * curl code, whether a check or curl found them.
 */
#include "omnikit/MailAlarmSender.h"

#include "win/Time.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>

namespace quarnet
{
namespace
{
// These characters have a meaning of their own in address headers and lists, so an address with
// one of them is refused; quoted local parts are therefore not accepted.
constexpr std::string_view kMailAddressSpecials = "<>()[]\\\":,;";

bool IsValidMailDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 253)
        return false;
    size_t start = 0;
    // The <= lets the empty label after a trailing dot be seen, so "a.b." is refused just as
    // "a..b" is. A single label without a dot passes.
    while (start <= domain.size())
    {
        size_t end = domain.find('.', start);
        if (end == std::string_view::npos)
            end = domain.size();
        const std::string_view label = domain.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label)
        {
            const auto u = static_cast<unsigned char>(c);
            // Letters, digits, hyphens; bytes of UTF-8 for international names.
            if (!(std::isalnum(u) || c == '-' || u >= 0x80))
                return false;
        }
        start = end + 1;
    }
    return true;
}

bool IsValidMailAddress(std::string_view address)
{
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at > 64 || address.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : address.substr(0, at))
    {
        // Blanks and control characters are refused, which keeps a line break in an address from
        // starting a new header line. Bytes from 0x80 up pass, for UTF-8 names.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7F || kMailAddressSpecials.find(c) != std::string_view::npos)
            return false;
    }
    const std::string_view local = address.substr(0, at);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    return IsValidMailDomain(address.substr(at + 1));
}

// All or nothing: one bad address empties the list and fails the call. Empty pieces are skipped,
// so doubled or trailing separators do no harm, but a list with no address at all fails too.
bool SplitMailAddressList(const CString& addresses, std::vector<CString>& out)
{
    out.clear();
    const std::string text(addresses.GetString());
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view item = std::string_view(text).substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (!item.empty())
        {
            if (!IsValidMailAddress(item))
            {
                out.clear();
                return false;
            }
            out.emplace_back(std::string(item));
        }
        start = end + 1;
    }
    return !out.empty();
}

bool HasMailLineBreak(const CString& text)
{
    const std::string_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
    return std::any_of(view.begin(), view.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Three bytes become four characters, and '=' stands in for missing bytes at the end: the single
// byte 0x41 gives "QQ==". A lineLength of 0 gives one unbroken line; 76 breaks after 19 groups,
// that is 57 bytes. The length is tested only after whole groups, so it should be a multiple of
// four.
std::string EncodeMailBase64(const uint8_t* data, size_t size, size_t lineLength)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(size / 3 * 4 + 4 + (lineLength ? size / lineLength * 2 : 0));
    size_t column = 0;
    for (size_t i = 0; i < size; i += 3)
    {
        const uint32_t n = (uint32_t(data[i]) << 16) | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0u) |
                           (i + 2 < size ? uint32_t(data[i + 2]) : 0u);
        const char quad[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63],
                              i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=', i + 2 < size ? kAlphabet[n & 63] : '='};
        out.append(quad, 4);
        column += 4;
        if (lineLength && column >= lineLength)
        {
            out += "\r\n";
            column = 0;
        }
    }
    if (lineLength && column)
        out += "\r\n";
    return out;
}

// The subject as one header line: control characters become blanks; text beyond ASCII is sent
// as a UTF-8 encoded word.
std::string EncodeMailSubject(const CString& subject)
{
    std::string text(subject.GetString());
    bool ascii = true;
    for (char& c : text)
    {
        // A line break left in the subject would end the header line and let the rest pass as
        // further headers.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
        else if (u >= 0x80)
            ascii = false;
    }
    if (ascii && text.size() <= 900)
        return text;
    return "=?UTF-8?B?" + EncodeMailBase64(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0) + "?=";
}

// The text with every line ended by CR LF.
std::string MailTextWithCrLf(const CString& body)
{
    const std::string_view text(body.GetString(), static_cast<size_t>(body.GetLength()));
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r')
        {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Text lines longer than SMTP allows go base64-encoded.
bool MailTextNeedsBase64(const std::string& text)
{
    size_t line = 0;
    for (const char c : text)
    {
        // The CR before each LF is counted, so a line of 989 characters still goes as text and one
        // of 990 switches to base64. That stays below the 998 characters a mail line may have.
        line = c == '\n' ? 0 : line + 1;
        if (line > 990)
            return true;
    }
    return false;
}

std::string MailDateHeader()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The month counts from 1, so January gives (1 + 11) % 12 = 0. GetSystemTime returns UTC,
    // hence the fixed +0000.
    std::snprintf(text, sizeof(text), "%s, %02u %s %04u %02u:%02u:%02u +0000", kDays[now.wDayOfWeek % 7],
                  unsigned(now.wDay), kMonths[(now.wMonth + 11) % 12], unsigned(now.wYear), unsigned(now.wHour),
                  unsigned(now.wMinute), unsigned(now.wSecond));
    return text;
}

std::string MailBoundary()
{
    std::random_device random;
    char text[40];
    // '_' is not in the base64 alphabet, so the boundary cannot turn up in an encoded part; in
    // plain text the 64 random bits make a clash very unlikely.
    std::snprintf(text, sizeof(text), "=_alarm_%08x%08x", unsigned(random()), unsigned(random()));
    return text;
}

struct MailUpload
{
    std::string data;
    size_t offset = 0;
};

// curl calls this for more data until it returns 0, which marks the end of the message. With room
// for 16384 bytes, a message of 40000 is handed over as 16384, 16384, 7232 and then 0.
size_t ReadMailUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<MailUpload*>(user);
    const size_t room = size * count;
    const size_t left = upload->data.size() - upload->offset;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

void InitMailCurlOnce()
{
    static std::once_flag once;
    // curl's global setup has to be done before the first handle is made, and senders on several
    // threads may get here together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

int FailMailArgument(CString* error, const char* why)
{
    if (error)
        *error = why;
    return kMailCurlBase + int(CURLE_BAD_FUNCTION_ARGUMENT);
}

struct MailCurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MailListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
} // namespace

int IsValidEmailAddresses(const CString& addresses)
{
    std::vector<CString> list;
    return SplitMailAddressList(addresses, list) ? 1 : 0;
}

std::vector<CString> SplitEmailAddresses(const CString& addresses)
{
    std::vector<CString> list;
    SplitMailAddressList(addresses, list);
    return list;
}

bool IsValidMailServerName(const CString& server)
{
    const std::string_view name(server.GetString(), static_cast<size_t>(server.GetLength()));
    // Brackets enclose an IPv6 address, as in a URL; only its characters are checked. The name
    // goes into the URL unchanged, so '/', '@' and a ':' outside brackets have to be refused, or
    // they would alter the host or port.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    {
        const std::string_view inner = name.substr(1, name.size() - 2);
        return std::all_of(inner.begin(), inner.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    return !name.empty() && name.size() <= 253 && name.find('.') != 0 &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
}

CMailAlarmSender::CMailAlarmSender(const CustomMailServerParams& server) : m_server(server) {}

// One limiter serves the whole process and is built on the first call. SendNow does not ask it, so
// a caller that wants the limit calls Allow before sending.
MailAlarmFrequencyLimiter& CMailAlarmSender::FrequencyLimiter()
{
    // Never destroyed: senders may still ask it while the process ends.
    static auto* limiter = new MailAlarmFrequencyLimiter;
    return *limiter;
}

void CMailAlarmSender::SetTimeouts(long connectSeconds, long totalSeconds)
{
    // curl takes 0 as its default connect time and as no total limit at all, so both are kept at 1
    // or more. The total is never below the connect time: 30 and 10 become 30 and 30.
    m_connectSeconds = std::max(1L, connectSeconds);
    m_totalSeconds = std::max(m_connectSeconds, totalSeconds);
}

// Puts from and to into the headers as they are, so they must have passed the address checks
// before. Without a picture the text is the whole body; with one, text and JPEG become two parts
// of a multipart message.
std::string CMailAlarmSender::ComposeMessage(const CString& from, const std::vector<CString>& to,
                                             const CString& subject, const CString& body,
                                             const std::vector<uint8_t>& jpeg)
{
    std::string message = "Date: " + MailDateHeader() + "\r\n";
    message += "From: " + std::string(from.GetString()) + "\r\n";
    message += "To: ";
    for (size_t i = 0; i < to.size(); ++i)
        message += (i ? ", " : "") + std::string(to[i].GetString());
    message += "\r\nSubject: " + EncodeMailSubject(subject) + "\r\nMIME-Version: 1.0\r\n";

    const std::string text = MailTextWithCrLf(body);
    const bool base64 = MailTextNeedsBase64(text);
    const std::string textHeaders = std::string("Content-Type: text/plain; charset=UTF-8\r\n") +
                                    "Content-Transfer-Encoding: " + (base64 ? "base64" : "8bit") + "\r\n";
    const std::string textBody =
        base64 ? EncodeMailBase64(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 76) : text;
    if (jpeg.empty())
        return message + textHeaders + "\r\n" + textBody;

    const std::string boundary = MailBoundary();
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n" + textHeaders + "\r\n" + textBody;
    // A boundary counts only at the start of a line, so text without a final line end gets one.
    if (!textBody.empty() && textBody.back() != '\n')
        message += "\r\n";
    message += "--" + boundary + "\r\n";
    message += "Content-Type: image/jpeg; name=\"snapshot.jpg\"\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "Content-Disposition: attachment; filename=\"snapshot.jpg\"\r\n\r\n";
    message += EncodeMailBase64(jpeg.data(), jpeg.size(), 76);
    message += "--" + boundary + "--\r\n";
    return message;
}

int CMailAlarmSender::SendNow(const CString& addresses, const CString& subject, const CString& body,
                              const std::vector<uint8_t>& jpeg, CString* error) const
{
    const std::vector<CString> to = SplitEmailAddresses(addresses);
    if (to.empty())
        return FailMailArgument(error, "The recipient addresses are not valid.");
    if (!IsValidMailServerName(m_server.smtpServer) || m_server.port <= 0 || m_server.port > 65535)
        return FailMailArgument(error, "The mail server or its port is not valid.");
    if (!m_server.fromEmail.IsEmpty() && !IsValidEmailAddresses(m_server.fromEmail))
        return FailMailArgument(error, "The sender address is not valid.");
    if (HasMailLineBreak(m_server.login))
        return FailMailArgument(error, "The login is not valid.");

    InitMailCurlOnce();
    std::unique_ptr<CURL, MailCurlDeleter> curl(curl_easy_init());
    if (!curl)
        return FailMailArgument(error, "The mail transfer could not be prepared.");
    CURL* handle = curl.get();
    // Port 465 is SMTP over TLS from the first byte; every other port upgrades with STARTTLS, which
    // a login requires: without it the password would cross the network in the clear.
    const bool implicitTls = m_server.port == 465;
    const bool withLogin = !m_server.login.IsEmpty();
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + m_server.smtpServer.GetString() + ":" +
                            std::to_string(m_server.port);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL ends the transfer when TLS cannot be had. CURLUSESSL_TRY goes on unencrypted,
    // which is accepted only when there is no login to protect.
    if (!implicitTls)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, long(withLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // The certificate must chain to a known authority and match the server name; m_caFile, when
    // set, names the file of authorities to use.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.IsEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.GetString());
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_connectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, m_totalSeconds);
    // A server that stops answering in the middle: under 1 byte a second for the connect timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_connectSeconds);
    if (withLogin)
    {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_server.login.GetString());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_server.password.GetString());
    }
    // An empty sender gives "<>", which SMTP takes as the null return path.
    const std::string from = "<" + std::string(m_server.fromEmail.GetString()) + ">";
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    std::unique_ptr<curl_slist, MailListDeleter> recipients;
    for (const CString& address : to)
    {
        const std::string item = "<" + std::string(address.GetString()) + ">";
        curl_slist* grown = curl_slist_append(recipients.get(), item.c_str());
        if (!grown)
            return FailMailArgument(error, "The mail transfer could not be prepared.");
        // Once the list has an entry, appending returns the same head, so reset alone would free
        // the very list it is about to hold; release first gives up the old pointer without
        // freeing. If the append fails, recipients still owns the earlier entries and frees them.
        recipients.release();
        recipients.reset(grown);
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    MailUpload upload;
    upload.data = ComposeMessage(m_server.fromEmail, to, subject, body, jpeg);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadMailUpload);
    // curl keeps only pointers to upload, the recipient list and detail, so these must stay in
    // place while curl_easy_perform runs.
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return kMailSent;
    if (error)
    {
        if (result == CURLE_USE_SSL_FAILED)
            *error = "The mail server offers no encrypted connection (STARTTLS); the login is not sent without it.";
        else
            *error = CString(detail[0] ? detail : curl_easy_strerror(result));
    }
    // A timeout, CURLE_OPERATION_TIMEDOUT with code 28, thus comes back as kMailCurlBase + 28.
    return kMailCurlBase + int(result);
}
} // namespace quarnet
