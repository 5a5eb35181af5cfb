#pragma once
// The lock over the running program: a modal dialog that ends only when the password is typed.
// It has no Cancel button and no close box, and the cancel command (Escape) and a close request
// leave it open.

#include "afx/Dialog.h"

namespace quarnet
{
class PasswordLockDialog : public CDialog
{
public:
    enum
    {
        IDD = 391,
        kPassword = 560
    };

    explicit PasswordLockDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // The lock stays: only the right password ends it.
    void OnCancel() override {}

protected:
    afx_msg void OnClose() {}
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// Shows the lock over the main window until the password is typed; returns at once when no
// password is set. Used by the Lock command and by an automatic start that asks for the lock.
INT_PTR RunPasswordLockDialog();
} // namespace quarnet
