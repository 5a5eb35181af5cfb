/*
 * Keeps one cached copy of the profile value, and reads go through it: the first use loads it,
 * storing a password replaces both the cache and the profile value, and forgetting empties it.
 * Values without the form of an Argon2id text are filtered out on the way to callers, so the check
 * works with either a hash text or the empty string.
 */
#include "korvalis/shell/ProgramPassword.h"

#include "afx/WinApp.h"

#include <sodium.h>

#include <cstring>
#include <optional>

namespace quarnet
{
namespace
{
constexpr char kSection[] = "CONFIG";
constexpr char kEntry[] = "Password";
constexpr char kHashPrefix[] = "$argon2id$";

// The profile's value as read or last stored; nullopt until first use.
std::optional<CString>& Stored()
{
    static std::optional<CString> stored;
    return stored;
}

bool SodiumReady()
{
    // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The
    // result is kept, so a failure is not tried again.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// An Argon2id text as libsodium writes it: its prefix, shorter than the library's buffer.
bool IsPasswordHash(const CString& text)
{
    const size_t length = static_cast<size_t>(text.GetLength());
    return length < crypto_pwhash_STRBYTES && length > sizeof(kHashPrefix) - 1 &&
           std::strncmp(text.GetString(), kHashPrefix, sizeof(kHashPrefix) - 1) == 0;
}

const CString& LoadProgramPassword()
{
    std::optional<CString>& stored = Stored();
    if (!stored)
    {
        CWinApp* app = AfxGetApp();
        stored = app ? app->GetProfileString(kSection, kEntry, "") : CString();
    }
    return *stored;
}
} // namespace

CString GetProgramPassword()
{
    const CString& stored = LoadProgramPassword();
    return IsPasswordHash(stored) ? stored : CString();
}

bool IsProgramPasswordSet()
{
    return !GetProgramPassword().IsEmpty();
}

bool CheckProgramPassword(const CString& typed)
{
    const CString hash = GetProgramPassword();
    if (hash.IsEmpty())
        return typed.IsEmpty();
    // Without the library nothing can be verified, so every typed text is refused while a password
    // is set.
    if (!SodiumReady())
        return false;
    return crypto_pwhash_str_verify(hash.GetString(), typed.GetString(),
                                    static_cast<unsigned long long>(typed.GetLength())) == 0;
}

bool SetProgramPassword(const CString& password)
{
    CString hash;
    if (!password.IsEmpty())
    {
        char text[crypto_pwhash_STRBYTES] = {};
        if (!SodiumReady() ||
            crypto_pwhash_str(text, password.GetString(), static_cast<unsigned long long>(password.GetLength()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            return false;
        hash = text;
    }
    // Reached only once the hash is made, so a failure above leaves cache and profile untouched.
    Stored() = hash;
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(kSection, kEntry, hash);
    return true;
}

void ForgetProgramPassword()
{
    Stored().reset();
}
} // namespace quarnet
