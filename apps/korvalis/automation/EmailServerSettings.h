#pragma once
// The e-mail server settings of the process: the default server of the program's configuration
// (section "EmailServer"), the custom server the user edits, kept in the registry under
// "CONFIG\EmailServer", and the frequency rule that all alarm e-mails share. Made on first use,
// kept until the process ends.
//
// The configuration keeps its password with the characters in reverse order. The custom server's
// password is stored encrypted (libsodium's secret box), with a key of the user's own in a file
// beside the registry that only the user may read (mode 0600); a key file open to other users is
// refused, and the password is then neither read nor written. It is never logged.

#include "omnikit/MailAlarmSender.h"
#include "win/String.h"

#include <mutex>

class CWnd;

namespace quarnet
{
class EmailServerSettings
{
public:
    static constexpr const char* kConfigSection = "EmailServer";
    static constexpr const char* kRegistrySection = "CONFIG\\EmailServer";
    // The key file's name in the registry folder.
    static constexpr const char* kKeyFileName = "EmailServer.key";
    // The prefix of a stored encrypted password; a value without it is an older clear one.
    static constexpr const char* kEncryptedPrefix = "secretbox:";

    // The settings, read on the first call.
    static EmailServerSettings& Instance();

    // The custom record when its use flag is set, else the default record.
    static CustomMailServerParams GetActive();
    // Lets the user edit the custom record (the addresses are shown for reference); on OK the
    // record is taken and written. True on OK.
    static bool EditCustom(const CString& addresses, CWnd* parent);
    // Writes the custom record; false (with a log entry) when it could not be written whole.
    static bool SaveCustom();

    CustomMailServerParams GetDefault() const;
    CustomMailServerParams GetCustom() const;
    void SetCustom(const CustomMailServerParams& custom);
    // Reads the configuration and the registry again (the program reads them once, at first use).
    void Reload();

    // The key file's path (beside the registry files of the current user).
    static CString GetKeyFilePath();
    // The password as stored: the prefix and the base64 text of the nonce and the sealed bytes.
    // False with why in error when the key cannot be had.
    static bool EncryptPassword(const CString& password, CString& stored, CString* error = nullptr);
    // A stored password back; a value without the prefix is taken as it stands. False with why in
    // error when the key cannot be had or the value does not open with it.
    static bool DecryptPassword(const CString& stored, CString& password, CString* error = nullptr);

private:
    EmailServerSettings();
    void Read();

    mutable std::mutex m_lock;
    CustomMailServerParams m_default;
    CustomMailServerParams m_custom;
};
} // namespace quarnet
