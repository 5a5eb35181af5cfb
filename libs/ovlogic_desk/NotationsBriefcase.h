#pragma once
// The briefcase of notation sets on the user's machine: whether the delivered sets have been
// installed into it, and their installation (HKEY_CURRENT_USER\Software\OvLogic, value
// "NotationsInstalled"), and the briefcase folder as an item of the organiser's shell.

#include "ovlogic_desk/OvShell.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class CNotationsBriefcase
{
public:
    explicit CNotationsBriefcase(const CString& folder) : m_folder(folder) {}
    // The briefcase of the shell's notations folder.
    explicit CNotationsBriefcase(COvShell& shell) : m_folder(shell.GetNotationsFolder()), m_shell(&shell) {}
    static BOOL AreNotationsInstalled();
    const CString& GetFolderPath() const { return m_folder; }
    // The briefcase folder as a shell item; null without a shell or when the folder does not exist.
    COvShellItemRef GetBriefcaseFolder() const { return m_shell ? m_shell->GetItem(m_folder) : nullptr; }
    // Creates the briefcase folder and marks the notations installed; FALSE when either fails.
    BOOL Install();
    // The start-up's installation of the delivered notations: Install.
    BOOL InstallNotations() { return Install(); }

private:
    CString m_folder;
    COvShell* m_shell = nullptr;
};
} // namespace quarnet
