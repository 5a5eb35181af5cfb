/*
 * Keeps two sets of mail server parameters, the default one from the application configuration and
 * the user's custom one from the registry, and hands out the custom one when its use flag is set.
 * Both are read when the singleton is made and again on Reload; an edit replaces the custom set in
 * memory and then writes it to the registry. A lock guards the two sets, which callers get as
 * copies. The custom password is stored sealed with a key from a file of the user: saving makes
 * that file when it is missing, reading does not.
 */
#include "korvalis/automation/EmailServerSettings.h"

#include "afx/Resource.h"
#include "basalt/AppConfig.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/WinAppRegistry.h"
#include "korvalis/automation/SystemLog.h"
#include "omnikit/CustomEmailServerDialog.h"
#include "win/Folders.h"
#include "win/Time.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
constexpr size_t kMailKeySize = crypto_secretbox_KEYBYTES;

FILETIME MailSettingsUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

void LogMailSettingsError(const CString& text)
{
    SystemLog::Instance().AddError(text, MailSettingsUtcNow());
}

bool SodiumReadyForMail()
{
    // sodium_init returns 0 on the first call, 1 when it ran before and -1 on failure. The static
    // keeps the first answer for the whole process, a failure too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

CString MailKeyErrno(const char* what, int error)
{
    return CString(std::string(what) + ": " + std::strerror(error));
}

// Reads the key from an open file: a regular file of the user, closed to everybody else, of the
// key's size.
bool ReadMailKeyFile(int fd, unsigned char* key, CString* error)
{
    struct stat info
    {
    };
    // The checks use the open descriptor and not the path, so they hold for the very file that is
    // read below.
    if (fstat(fd, &info) != 0)
    {
        if (error)
            *error = MailKeyErrno("The key file cannot be examined", errno);
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid())
    {
        if (error)
            *error = "The key file is not a file of this user.";
        return false;
    }
    // 077 masks the group and other bits: 0640 & 077 = 040 is refused, 0600 & 077 = 0 passes.
    if ((info.st_mode & 077) != 0)
    {
        if (error)
            *error = "The key file may be read by other users; allow only its owner (mode 0600).";
        return false;
    }
    size_t got = 0;
    while (got < kMailKeySize)
    {
        const ssize_t n = read(fd, key + got, kMailKeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    unsigned char extra = 0;
    // The extra read must find the end of the file: a file with one byte more than the key is
    // refused just like a shorter one.
    if (got != kMailKeySize || read(fd, &extra, 1) != 0)
    {
        if (error)
            *error = "The key file is damaged.";
        return false;
    }
    return true;
}

// A new key written whole under a temporary name, then linked to the key's name: a file that is
// there already (made at the same time by another process) wins.
bool CreateMailKeyFile(const std::string& path, CString* error)
{
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!win::CreateFolderTree(CString(folder)))
    {
        if (error)
            *error = MailKeyErrno("The key file's folder cannot be made", errno);
        return false;
    }
    unsigned char key[kMailKeySize];
    randombytes_buf(key, sizeof(key));
    // The process number keeps two processes from using the same temporary name, and O_EXCL below
    // refuses a name that exists.
    const std::string temporary = path + ".new" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        sodium_memzero(key, sizeof(key));
        if (error)
            *error = MailKeyErrno("The key file cannot be made", errno);
        return false;
    }
    // The umask can take bits from the mode given to open, so fchmod sets it exactly. fsync comes
    // before the link, so the key's name is not given to contents that are still unwritten.
    bool written =
        fchmod(fd, 0600) == 0 && write(fd, key, sizeof(key)) == static_cast<ssize_t>(sizeof(key)) && fsync(fd) == 0;
    sodium_memzero(key, sizeof(key));
    // close stands first so that it runs even after a failed write.
    written = close(fd) == 0 && written;
    // link does not replace an existing file. EEXIST counts as success, and the caller then reads
    // the key that is already there.
    const bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    // Saved at once, because unlink may change errno.
    const int linkError = errno;
    unlink(temporary.c_str());
    if (!linked && error)
        *error = MailKeyErrno("The key file cannot be written", linkError);
    return linked;
}

// The user's key; made when missing and create is set.
bool LoadMailKey(bool create, unsigned char* key, CString* error)
{
    if (!SodiumReadyForMail())
    {
        if (error)
            *error = "The encryption library cannot be started.";
        return false;
    }
    const std::string path(EmailServerSettings::GetKeyFilePath().GetString());
    // On a first use, the first pass finds no file and makes one, and the second opens it. The key
    // is read back from the file and not taken from CreateMailKeyFile, since another process's
    // file may have won. A file missing again on the second pass ends in the error below.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
        {
            const bool read = ReadMailKeyFile(fd, key, error);
            close(fd);
            return read;
        }
        // Only a missing file leads on to making one; a symbolic link, refused through O_NOFOLLOW,
        // or a denied access ends here.
        if (errno != ENOENT)
        {
            if (error)
                *error = MailKeyErrno("The key file cannot be opened", errno);
            return false;
        }
        if (!create)
        {
            if (error)
                *error = "The key file is missing.";
            return false;
        }
        if (!CreateMailKeyFile(path, error))
            return false;
    }
    if (error)
        *error = "The key file cannot be opened.";
    return false;
}

CustomMailServerParams ReadDefaultMailServer()
{
    const CString section = EmailServerSettings::kConfigSection;
    CustomMailServerParams server;
    server.use = 0;
    server.smtpServer = AppConfig::GetString(section, "SMTP", CString());
    server.port = AppConfig::GetInt(section, "Port", 0);
    server.fromEmail = AppConfig::GetString(section, "FromEmail", CString());
    server.login = AppConfig::GetString(section, "Login", CString());
    // The configuration keeps the password with its characters in reverse order.
    std::string password(AppConfig::GetString(section, "Password", CString()).GetString());
    // A configured "cba" becomes "abc"; the reversal goes byte by byte.
    std::reverse(password.begin(), password.end());
    server.password = CString(password);
    return server;
}

CustomMailServerParams ReadCustomMailServer()
{
    const WinAppRegistry registry(EmailServerSettings::kRegistrySection);
    CustomMailServerParams server;
    server.use = registry.GetInt("UseCustomServer", 0);
    server.smtpServer = registry.GetString("SMTP", CString());
    server.port = registry.GetInt("Port", 0);
    server.fromEmail = registry.GetString("FromEmail", CString());
    server.login = registry.GetString("Login", CString());
    const CString stored = registry.GetString("Password", CString());
    CString error;
    if (!EmailServerSettings::DecryptPassword(stored, server.password, &error))
    {
        server.password.Empty();
        LogMailSettingsError(
            TranslateText("The stored password of the custom e-mail server cannot be read; enter it again.") + " " +
            error);
    }
    return server;
}
} // namespace

EmailServerSettings::EmailServerSettings()
{
    // Runs inside the initialisation of the static in Instance(), so nothing reached from Read may
    // call Instance().
    Read();
}

EmailServerSettings& EmailServerSettings::Instance()
{
    // Never destroyed: routines may still ask it while the process ends.
    static EmailServerSettings* settings = new EmailServerSettings;
    return *settings;
}

void EmailServerSettings::Read()
{
    const CString rule = AppConfig::GetString(kConfigSection, "FrequencyRule", CString());
    CString why;
    if (!CMailAlarmSender::FrequencyLimiter().SetRule(rule, &why))
        SystemLog::Instance().AddWarning(TranslateText("The e-mail frequency rule is not valid; e-mails are not "
                                                       "limited.") +
                                             " [" + rule + ": " + why + "]",
                                         MailSettingsUtcNow());
    // Configuration, registry and key file are read before the lock is taken, so the getters wait
    // only for the two assignments.
    const CustomMailServerParams defaultServer = ReadDefaultMailServer();
    const CustomMailServerParams custom = ReadCustomMailServer();
    std::lock_guard guard(m_lock);
    m_default = defaultServer;
    m_custom = custom;
}

void EmailServerSettings::Reload()
{
    Read();
}

CustomMailServerParams EmailServerSettings::GetDefault() const
{
    std::lock_guard guard(m_lock);
    return m_default;
}

CustomMailServerParams EmailServerSettings::GetCustom() const
{
    std::lock_guard guard(m_lock);
    return m_custom;
}

void EmailServerSettings::SetCustom(const CustomMailServerParams& custom)
{
    std::lock_guard guard(m_lock);
    m_custom = custom;
}

CustomMailServerParams EmailServerSettings::GetActive()
{
    const EmailServerSettings& settings = Instance();
    std::lock_guard guard(settings.m_lock);
    // Flag and parameters are read under one lock, so they belong together even while another
    // thread replaces the set.
    return settings.m_custom.use ? settings.m_custom : settings.m_default;
}

bool EmailServerSettings::EditCustom(const CString& addresses, CWnd* parent)
{
    EmailServerSettings& settings = Instance();
    CustomEmailServerDialog dialog(parent);
    dialog.m_custom = settings.GetCustom();
    dialog.m_addresses = addresses;
    dialog.m_default = settings.GetDefault();
    if (dialog.DoModal() != IDOK)
        return false;
    // Memory comes first, because SaveCustom writes what GetCustom returns.
    settings.SetCustom(dialog.m_custom);
    SaveCustom();
    return true;
}

bool EmailServerSettings::SaveCustom()
{
    const CustomMailServerParams custom = Instance().GetCustom();
    WinAppRegistry registry(kRegistrySection);
    bool written = registry.WriteInt("UseCustomServer", custom.use);
    // From here on each write stands before the && so that an earlier failure does not skip the
    // later ones.
    written = registry.WriteString("SMTP", custom.smtpServer) && written;
    written = registry.WriteInt("Port", custom.port) && written;
    written = registry.WriteString("FromEmail", custom.fromEmail) && written;
    written = registry.WriteString("Login", custom.login) && written;
    CString stored, error;
    if (EncryptPassword(custom.password, stored, &error))
        written = registry.WriteString("Password", stored) && written;
    else
    {
        // Never in the clear: the stored value stays as it was.
        LogMailSettingsError(TranslateText("The password of the custom e-mail server was not saved.") + " " + error);
        written = false;
    }
    return written;
}

CString EmailServerSettings::GetKeyFilePath()
{
    return win::QuarnetRoot() + "/registry/" + kKeyFileName;
}

bool EmailServerSettings::EncryptPassword(const CString& password, CString& stored, CString* error)
{
    // An empty password is stored as empty text and needs no key file.
    if (password.IsEmpty())
    {
        stored.Empty();
        return true;
    }
    unsigned char key[kMailKeySize];
    if (!LoadMailKey(true, key, error))
        return false;
    const size_t length = static_cast<size_t>(password.GetLength());
    // Layout: nonce, authentication tag, ciphertext. An 8-byte password gives 24 + 16 + 8 = 48
    // bytes, which become 64 base64 characters behind the prefix.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + length);
    // A new nonce for every call: it must not repeat under one key, and it is stored in front
    // because opening needs it again.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.GetString()), length, sealed.data(), key);
    sodium_memzero(key, sizeof(key));
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating zero, 65 for the 8-byte example; the resize drops
    // it.
    text.resize(std::strlen(text.c_str()));
    stored = CString(std::string(kEncryptedPrefix) + text);
    return true;
}

bool EmailServerSettings::DecryptPassword(const CString& stored, CString& password, CString* error)
{
    const std::string text(stored.GetString());
    const std::string prefix(kEncryptedPrefix);
    if (text.compare(0, prefix.size(), prefix) != 0)
    {
        // Written before passwords were encrypted; sealed at the next save.
        password = stored;
        return true;
    }
    if (!SodiumReadyForMail())
    {
        if (error)
            *error = "The encryption library cannot be started.";
        return false;
    }
    std::vector<unsigned char> sealed(text.size());
    size_t length = 0;
    // With no end pointer given, characters left over after the base64 text are an error too. The
    // length test also guards the subtractions below: 48 decoded bytes leave 8 for the password,
    // while fewer than 40 would wrap around.
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data() + prefix.size(), text.size() - prefix.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    {
        if (error)
            *error = "The stored value is damaged.";
        return false;
    }
    unsigned char key[kMailKeySize];
    // A newly made key could not open a value sealed with the old one, so a missing key file is an
    // error here and none is created.
    if (!LoadMailKey(false, key, error))
        return false;
    std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The authentication tag is checked as part of opening, so a wrong key or a changed value
    // fails here and the caller's password stays as it was.
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                   sealed.data() + crypto_secretbox_NONCEBYTES,
                                                   length - crypto_secretbox_NONCEBYTES, sealed.data(), key) == 0;
    sodium_memzero(key, sizeof(key));
    if (!opened)
    {
        if (error)
            *error = "The stored value does not open with the key file.";
        return false;
    }
    password = CString(plain);
    sodium_memzero(plain.data(), plain.size());
    return true;
}
} // namespace quarnet
