/*
 * A dialog template built in code is registered on first construction, and the modal dialog made
 * from it ends with IDOK when the typed password passes CheckProgramPassword.
 * RunPasswordLockDialog is the entry point and skips the dialog when no password is set.
 */
#include "korvalis/shell/PasswordLockDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/shell/ProgramPassword.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    // The constructor runs for every dialog, but the template is registered a single time per
    // process.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               PasswordLockDialog::IDD,
                               "QV001957_Locked",
                               0,
                               0,
                               200,
                               70,
                               WS_POPUP | WS_CAPTION | WS_DLGFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", 0xFFFF, "QV001958_Program is locked. Please enter password to unlock it.",
                                    7, 7, 186, 16, SS_CENTER},
                                   {"Edit", PasswordLockDialog::kPassword, "", 7, 28, 186, 14,
                                    WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL},
                                   {"Button", IDOK, "QV001959_Unlock", 75, 49, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                               }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(PasswordLockDialog, CDialog)
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

PasswordLockDialog::PasswordLockDialog(CWnd* parent) : CDialog(IDD, parent)
{
    // The base class has just the template's ID so far; the template must exist before DoModal
    // creates the window.
    RegisterTemplate();
}

BOOL PasswordLockDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (!IsProgramPasswordSet())
    {
        // Nothing to unlock.
        EndDialog(IDOK);
        return TRUE;
    }
    if (CWnd* field = GetDlgItem(kPassword))
        field->SetFocus();
    // FALSE tells the dialog manager that the focus has already been set, so it does not move it.
    return FALSE;
}

void PasswordLockDialog::OnOK()
{
    CString typed;
    GetDlgItemText(kPassword, typed);
    if (CheckProgramPassword(typed))
    {
        EndDialog(IDOK);
        return;
    }
    // The base class's OnOK is not called, as it would close the dialog; after a wrong password
    // the user stays in the field.
    AfxMessageBox(TranslateText("L0125", "Password is invalid."), MB_OK | MB_ICONERROR);
    if (CWnd* field = GetDlgItem(kPassword))
        field->SetFocus();
}

// Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
// counts as SC_CLOSE (0xF060).
void PasswordLockDialog::OnSysCommand(UINT id, LPARAM lParam)
{
    // The close command of the window menu or Alt+F4 does not open the lock.
    if ((id & 0xFFF0) == SC_CLOSE)
        return;
    CDialog::OnSysCommand(id, lParam);
}

INT_PTR RunPasswordLockDialog()
{
    // No password gives the same result as a successful unlock, so callers need not tell the two
    // apart.
    if (!IsProgramPasswordSet())
        return IDOK;
    PasswordLockDialog dialog(AfxGetMainWnd());
    return dialog.DoModal();
}
} // namespace quarnet
