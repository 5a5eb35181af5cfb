/*
 * Replaces the program password after checking the old one and comparing the two new entries.
 * OnInitDialog disables the old field when no password is set. OnOK tests the old password, then
 * the match, and stores last; the first failure picks the message and the field to focus, and the
 * dialog stays open.
 */
#include "korvalis/shell/ChangePasswordDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/shell/ProgramPassword.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // Shared by the three edits, so that each of them masks what is typed.
            constexpr DWORD kField = WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{ChangePasswordDialog::IDD,
                                    "QV001960_Change Password",
                                    0,
                                    0,
                                    220,
                                    82,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"Static", 0xFFFF, "**(QV001961_Old password):", 7, 9, 88, 8, 0},
                                        {"Edit", ChangePasswordDialog::kOldPassword, "", 100, 7, 113, 14, kField},
                                        {"Static", 0xFFFF, "**(QV001962_New password):", 7, 26, 88, 8, 0},
                                        {"Edit", ChangePasswordDialog::kNewPassword, "", 100, 24, 113, 14, kField},
                                        {"Static", 0xFFFF, "**(QV001963_Confirm password):", 7, 43, 88, 8, 0},
                                        {"Edit", ChangePasswordDialog::kConfirmPassword, "", 100, 41, 113, 14, kField},
                                        {"Button", IDOK, "D0000_OK", 109, 61, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                        {"Button", IDCANCEL, "D0001_Cancel", 163, 61, 50, 14, WS_TABSTOP},
                                    }});
        });
}
} // namespace

ChangePasswordDialog::ChangePasswordDialog(CWnd* parent) : CDialog(IDD, parent)
{
    // The template has to be registered before the dialog window is created from IDD.
    RegisterTemplate();
}

BOOL ChangePasswordDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (!IsProgramPasswordSet())
        if (CWnd* old = GetDlgItem(kOldPassword))
            old->EnableWindow(FALSE);
    return TRUE;
}

void ChangePasswordDialog::OnOK()
{
    CString oldPassword, newPassword, confirmation;
    GetDlgItemText(kOldPassword, oldPassword);
    GetDlgItemText(kNewPassword, newPassword);
    GetDlgItemText(kConfirmPassword, confirmation);
    CString message;
    int focus = 0;
    // Without a password in force the old field is disabled and its text does not count. A wrong
    // old password is reported ahead of a mismatch, and both tests run before anything is changed.
    // Two empty new entries match and go on to SetProgramPassword.
    if (IsProgramPasswordSet() && !CheckProgramPassword(oldPassword))
    {
        message = TranslateText("QV001775", "Old password is wrong.");
        focus = kOldPassword;
    }
    else if (newPassword != confirmation)
    {
        message = TranslateText("QV001776", "Passwords do not match.");
        focus = kNewPassword;
    }
    else if (!SetProgramPassword(newPassword))
    {
        // The hash could not be made: the old password stays in force.
        message = "The password could not be stored.";
        focus = kNewPassword;
    }
    // Storing is the last condition of the chain above, so an empty message means that
    // SetProgramPassword has already succeeded.
    if (message.IsEmpty())
    {
        EndDialog(IDOK);
        return;
    }
    // The fields keep their text, so the user can correct one entry without typing the others
    // again.
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    if (CWnd* field = GetDlgItem(focus))
        field->SetFocus();
}
} // namespace quarnet
