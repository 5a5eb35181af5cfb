#pragma once
// The password that locks the running program. The profile keeps only a salted slow hash of it
// (Argon2id through libsodium, "CONFIG" "Password"); an empty value means that no password is set.
// A stored value that is not such a hash counts as no password and stays as it is until a new
// password is stored. Main thread only.

#include "win/String.h"

namespace quarnet
{
// The stored hash, read from the profile on first use; empty when no password is set.
CString GetProgramPassword();
bool IsProgramPasswordSet();
// Whether the typed text is the password (letter case counts). Without a password only the
// empty text is right.
bool CheckProgramPassword(const CString& typed);
// Stores the hash of a new password (the empty password turns the lock off). False, with nothing
// stored, when the hash cannot be made (out of memory).
bool SetProgramPassword(const CString& password);
// Makes the next use read the profile again (a test changes the profile under the program).
void ForgetProgramPassword();
} // namespace quarnet
