// The program lock: what the profile keeps, the lock that only the password opens, and the dialog
// that sets, changes and removes the password.

#include "afx/Controls.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/shell/ChangePasswordDialog.h"
#include "korvalis/shell/PasswordLockDialog.h"
#include "korvalis/shell/ProgramPassword.h"
#include "korvalis/shell/WindowLayer.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace quarnet;

namespace
{
// The hash lives in the profile and the program keeps its own copy of it. ForgetProgramPassword
// drops that copy, so no test sees the password of the one before it, and the next question is
// answered from the profile.
struct PasswordFixture : ::testing::Test
{
    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        InstallKorvalisIntoWindowLayer(); // the dialogs' texts are translated
        ForgetProgramPassword();
    }
    void TearDown() override { ForgetProgramPassword(); }

    // Reads the stored text directly, past the password functions, so a test can compare what they
    // say with what is really kept.
    CString Profile() { return app.GetProfileString("CONFIG", "Password", ""); }
};

bool SaveGallery(CWnd& window, const char* name)
{
    return test::SaveGalleryWindow(window, name);
}

// Fills the three fields of the change dialog.
std::function<void(CWnd&)> Fill(const char* oldPassword, const char* newPassword, const char* confirmation)
{
    // The lambda runs later, when the scripted dialog is open. It copies only the pointers, so the
    // texts passed in must live until then, as string literals do.
    return [=](CWnd& dialog)
    {
        dialog.SetDlgItemText(ChangePasswordDialog::kOldPassword, oldPassword);
        dialog.SetDlgItemText(ChangePasswordDialog::kNewPassword, newPassword);
        dialog.SetDlgItemText(ChangePasswordDialog::kConfirmPassword, confirmation);
    };
}
} // namespace

using ProgramPasswordStore = PasswordFixture;

// The same password is stored twice, which must give two different texts that both check it.
TEST_F(ProgramPasswordStore, KeepsASaltedHashThatChecksOnlyTheSameText)
{
    ASSERT_TRUE(SetProgramPassword("Sesame 1"));
    const CString first = Profile();
    EXPECT_EQ(first, GetProgramPassword());
    ASSERT_TRUE(SetProgramPassword("Sesame 1"));
    const CString second = Profile();
    for (const CString& stored : {first, second})
    {
        EXPECT_EQ(0, stored.Find("$argon2id$")) << stored.GetString();
        // The stored text must stay shorter than 128 characters; the next test shows that a longer
        // one is not taken as a hash.
        EXPECT_LT(stored.GetLength(), 128);
        // Find gives -1 when the text is absent, so a negative result means the password does not
        // appear in readable form.
        EXPECT_LT(stored.Find("Sesame"), 0);
    }
    EXPECT_NE(first, second) << "each hash has its own salt";

    // Both stored texts check the password, read back from the profile as at the next start.
    for (const CString& stored : {first, second})
    {
        app.WriteProfileString("CONFIG", "Password", stored);
        // Dropping the copy in memory makes the checks below use the text just written, so the
        // first hash is tested as well as the second.
        ForgetProgramPassword();
        EXPECT_TRUE(IsProgramPasswordSet());
        EXPECT_TRUE(CheckProgramPassword("Sesame 1"));
        EXPECT_FALSE(CheckProgramPassword("sesame 1")) << "letter case counts";
        EXPECT_FALSE(CheckProgramPassword("Sesame 1 "));
        EXPECT_FALSE(CheckProgramPassword(""));
    }

    // The empty password stores the empty text: no lock.
    ASSERT_TRUE(SetProgramPassword(""));
    EXPECT_EQ(CString(), Profile());
    EXPECT_FALSE(IsProgramPasswordSet());
    EXPECT_TRUE(CheckProgramPassword(""));
    EXPECT_FALSE(CheckProgramPassword("Sesame 1"));
}

TEST_F(ProgramPasswordStore, AStoredTextThatIsNoHashCountsAsNoPasswordAndStays)
{
    // The right prefix but 10 + 130 = 140 characters, so it is refused for its length alone. The
    // other texts fail on their prefix: none at all, another variant, or the wrong letter case.
    const CString longHash = CString("$argon2id$") + CString(std::string(130, 'a'));
    for (const CString& stored :
         {CString("abc"), CString("$argon2i$v=19$m=65536,t=2,p=1$x$y"), longHash, CString("$ARGON2ID$v=19")})
    {
        app.WriteProfileString("CONFIG", "Password", stored);
        ForgetProgramPassword();
        EXPECT_FALSE(IsProgramPasswordSet()) << stored.GetString();
        EXPECT_EQ(CString(), GetProgramPassword());
        EXPECT_TRUE(CheckProgramPassword(""));
        // The stored text itself must not work as a password either.
        EXPECT_FALSE(CheckProgramPassword(stored));
        EXPECT_EQ(stored, Profile()) << "kept until a new password is stored";
    }
    // The lock has nothing to open.
    EXPECT_EQ(IDOK, RunPasswordLockDialog());
}

using PasswordLock = PasswordFixture;

// Walks through a wrong password, attempts to close the lock, and the right password, all in one
// run of the dialog function.
TEST_F(PasswordLock, OnlyTheRightPasswordOpensIt)
{
    ASSERT_TRUE(SetProgramPassword("Sesame"));
    // The script must exist before the dialog is run, since it answers each modal request in the
    // order given here. A callback works on the open dialog before its answer is applied.
    test::ModalScript script;
    bool galleryDone = false;
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    EXPECT_EQ(nullptr, dialog.GetDlgItem(IDCANCEL)) << "no Cancel button";
                    EXPECT_FALSE(dialog.GetStyle() & WS_SYSMENU) << "no close box";
                    galleryDone = SaveGallery(dialog, "korvalis-password-lock.png");
                    // Differs from the password only in letter case, so the message box scripted
                    // next must appear.
                    dialog.SetDlgItemText(PasswordLockDialog::kPassword, "SESAME");
                })
        .MessageBox(IDOK)
        // Escape (the cancel command), the window's close command and a close request: still locked.
        .Dialog(IDCANCEL,
                [](CWnd& dialog)
                {
                    dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
                    dialog.SendMessage(WM_CLOSE);
                    // Both close messages have been handled by now, and the window must still
                    // exist.
                    EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
                })
        .Dialog(IDOK, [](CWnd& dialog) { dialog.SetDlgItemText(PasswordLockDialog::kPassword, "Sesame"); });
    EXPECT_EQ(IDOK, RunPasswordLockDialog());
    EXPECT_TRUE(galleryDone);
    const auto& requests = script.Requests();
    // Four requests in order: the lock, the error message, the lock that refuses to close, and the
    // lock that opens. That puts the message at index 1.
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ(CString("Password is invalid."), requests[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), requests[1].type & MB_ICONMASK);
    EXPECT_EQ(CString("Locked"), requests[0].text);
}

using ChangePassword = PasswordFixture;

// The three blocks build on each other: the password set in the first is the old password in the
// second and the third. Each block has its own script, so its request count starts at zero.
TEST_F(ChangePassword, SetsChangesAndRemovesThePassword)
{
    {
        // The first password: no old password is asked.
        test::ModalScript script;
        script.Dialog(IDOK,
                      [](CWnd& dialog)
                      {
                          EXPECT_FALSE(dialog.GetDlgItem(ChangePasswordDialog::kOldPassword)->IsWindowEnabled());
                          Fill("", "first", "first")(dialog);
                      });
        ChangePasswordDialog dialog;
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_TRUE(CheckProgramPassword("first"));

    {
        // A wrong old password, then new texts that differ; nothing is stored before both are right.
        test::ModalScript script;
        script
            .Dialog(IDOK,
                    [](CWnd& dialog)
                    {
                        EXPECT_TRUE(dialog.GetDlgItem(ChangePasswordDialog::kOldPassword)->IsWindowEnabled());
                        // The old password is wrong only in its letter case, while the two new
                        // texts agree, so only the first check can fail.
                        Fill("First", "second", "second")(dialog);
                    })
            .MessageBox(IDOK)
            .Dialog(IDOK, Fill("first", "second", "Second"))
            .MessageBox(IDOK)
            .Dialog(IDCANCEL);
        ChangePasswordDialog dialog;
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        // Dialog, message, dialog, message, dialog: the two messages are at indexes 1 and 3.
        ASSERT_EQ(5u, script.Requests().size());
        EXPECT_EQ(CString("Old password is wrong."), script.Requests()[1].text);
        EXPECT_EQ(CString("Passwords do not match."), script.Requests()[3].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), script.Requests()[3].type & MB_ICONMASK);
    }
    // Neither failed attempt nor the cancel may have replaced the password from the first block.
    EXPECT_TRUE(CheckProgramPassword("first"));

    {
        // An empty new password turns the lock off.
        test::ModalScript script;
        // The old password is still needed to remove the lock; only the new one and its
        // confirmation are empty.
        script.Dialog(IDOK, Fill("first", "", ""));
        ChangePasswordDialog dialog;
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_FALSE(IsProgramPasswordSet());
    EXPECT_EQ(CString(), Profile());
    EXPECT_EQ(IDOK, RunPasswordLockDialog()) << "the lock ends at once";
}
