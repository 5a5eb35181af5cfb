#pragma once
// The custom e-mail server dialog: whether the custom server is used, its SMTP server and port, the
// sender address and the login with its password (masked). The default server of the program's
// configuration and the notification's recipients are shown for reference. OK checks a custom
// server that is to be used before the dialog closes.

#include "afx/Dialog.h"
#include "omnikit/MailAlarmSender.h"
#include "win/String.h"

namespace quarnet
{
class CustomEmailServerDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11060,
        IDC_USE_CUSTOM = 7501,
        IDC_SERVER = 7502,
        IDC_PORT = 7503,
        IDC_FROM = 7504,
        IDC_LOGIN = 7505,
        IDC_PASSWORD = 7506,
        IDC_DEFAULT_SERVER = 7507,
        IDC_RECIPIENTS = 7508,
    };

    explicit CustomEmailServerDialog(CWnd* parent = nullptr);

    // Filled before DoModal; m_custom holds the entries after IDOK.
    CustomMailServerParams m_custom;
    CString m_addresses;
    CustomMailServerParams m_default;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateCustomEnabled();
    // Refuses with a message and the focus on the field: false.
    bool RefuseCustomField(UINT id, const char* message);
};
} // namespace quarnet
