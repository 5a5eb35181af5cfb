#pragma once
// The briefcase of notation sets on the user's machine: whether the delivered sets have been
// installed into it, and their installation (HKEY_CURRENT_USER\Software\OvLogic, value
// "NotationsInstalled"). The notation sets themselves come with the notations work.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CNotationsBriefcase
{
public:
    explicit CNotationsBriefcase(const CString& folder) : m_folder(folder) {}
    static BOOL AreNotationsInstalled();
    const CString& GetBriefcaseFolder() const { return m_folder; }
    // Creates the briefcase folder and marks the notations installed; FALSE when either fails.
    BOOL Install();

private:
    CString m_folder;
};
} // namespace quarnet
