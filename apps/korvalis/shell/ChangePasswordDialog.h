#pragma once
// Sets, changes or removes the password of the program lock. The old password is asked only when
// one is set; an empty new password turns the lock off.

#include "afx/Dialog.h"

namespace quarnet
{
class ChangePasswordDialog : public CDialog
{
public:
    enum
    {
        IDD = 392,
        kOldPassword = 693,
        kNewPassword = 694,
        kConfirmPassword = 695
    };

    explicit ChangePasswordDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
};
} // namespace quarnet
