/*
 * Lets the user edit an optional mail server of their own in a modal dialog built from a template
 * in memory. The constructor registers the template, OnInitDialog copies m_custom, m_default and
 * m_addresses into the controls, and OnOK reads the controls back into a local copy that replaces
 * m_custom only once it is accepted. The members must therefore be filled before the dialog runs,
 * and a refused or cancelled dialog leaves m_custom unchanged. The check box decides both whether
 * the fields are enabled and whether OnOK checks them.
 */
#include "omnikit/CustomEmailServerDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <charconv>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterCustomEmailServerTemplate()
{
    // Later dialogs reuse the first registration, and a second thread waits here until the first
    // has finished it.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CustomEmailServerDialog;
            // Shared by the labels that no code looks up, so GetDlgItem cannot tell them apart.
            constexpr UINT none = static_cast<UINT>(-1);
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "E-mail server",
                    0,
                    0,
                    260,
                    178,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", D::IDC_DEFAULT_SERVER, "", 7, 7, 246, 8, 0},
                        {"Static", D::IDC_RECIPIENTS, "", 7, 19, 246, 8, SS_LEFT},
                        {"Button", D::IDC_USE_CUSTOM, "Use this server:", 7, 35, 200, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", none, "SMTP server:", 17, 53, 70, 8, 0},
                        {"Edit", D::IDC_SERVER, "", 90, 51, 163, 14, edit},
                        {"Static", none, "Port:", 17, 71, 70, 8, 0},
                        {"Edit", D::IDC_PORT, "", 90, 69, 50, 14, edit | ES_NUMBER},
                        {"Static", none, "Sender address:", 17, 89, 70, 8, 0},
                        {"Edit", D::IDC_FROM, "", 90, 87, 163, 14, edit},
                        {"Static", none, "Login:", 17, 107, 70, 8, 0},
                        {"Edit", D::IDC_LOGIN, "", 90, 105, 163, 14, edit},
                        {"Static", none, "Password:", 17, 125, 70, 8, 0},
                        {"Edit", D::IDC_PASSWORD, "", 90, 123, 163, 14, edit | ES_PASSWORD},
                        {"Button", IDOK, "OK", 148, 155, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 203, 155, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Joins name and port, so "mail" with 587 gives "mail:587". Without a name the port is ignored.
CString MailServerText(const CustomMailServerParams& server)
{
    if (server.smtpServer.IsEmpty())
        return "(none)";
    CString text = server.smtpServer;
    text += ":";
    text += CString(std::to_string(server.port));
    return text;
}

// UpdateCustomEnabled walks this list, so a new field for the custom server has to be added here
// or it stays enabled while the box is clear.
constexpr UINT kCustomServerFields[] = {CustomEmailServerDialog::IDC_SERVER, CustomEmailServerDialog::IDC_PORT,
                                        CustomEmailServerDialog::IDC_FROM, CustomEmailServerDialog::IDC_LOGIN,
                                        CustomEmailServerDialog::IDC_PASSWORD};
} // namespace

CustomEmailServerDialog::CustomEmailServerDialog(CWnd* parent) : CDialog(IDD, parent)
{
    // The base class has received only the id so far; the template behind it must be registered
    // before the dialog is run.
    RegisterCustomEmailServerTemplate();
}

BOOL CustomEmailServerDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation comes before the texts below are set, so it meets the captions of the template
    // and not the user's entries.
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(IDC_DEFAULT_SERVER, ("Default server: " + MailServerText(m_default)).GetString());
    SetDlgItemText(IDC_RECIPIENTS, ("Recipients: " + m_addresses).GetString());
    CheckDlgButton(IDC_USE_CUSTOM, m_custom.use ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_SERVER, m_custom.smtpServer.GetString());
    // An unset port appears as an empty field instead of 0, the value OnOK stores for a port it
    // cannot accept.
    SetDlgItemText(IDC_PORT, m_custom.port > 0 ? std::to_string(m_custom.port).c_str() : "");
    SetDlgItemText(IDC_FROM, m_custom.fromEmail.GetString());
    SetDlgItemText(IDC_LOGIN, m_custom.login.GetString());
    SetDlgItemText(IDC_PASSWORD, m_custom.password.GetString());
    UpdateCustomEnabled();
    return TRUE;
}

void CustomEmailServerDialog::UpdateCustomEnabled()
{
    // The state comes from the box, not from m_custom.use, which stays at its old value until OK.
    // Disabled fields keep their text, and OnOK still reads it.
    const BOOL enable = IsDlgButtonChecked(IDC_USE_CUSTOM) == BST_CHECKED ? TRUE : FALSE;
    for (const UINT id : kCustomServerFields)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
}

// Only shows the message and moves the focus. The caller must itself return before CDialog::OnOK,
// since that is what keeps the dialog open.
bool CustomEmailServerDialog::RefuseCustomField(UINT id, const char* message)
{
    AfxMessageBox(TranslateText(message).GetString(), MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* control = GetDlgItem(id))
        GotoDlgCtrl(control);
    return false;
}

void CustomEmailServerDialog::OnOK()
{
    CustomMailServerParams entered;
    entered.use = IsDlgButtonChecked(IDC_USE_CUSTOM) == BST_CHECKED ? 1 : 0;
    GetDlgItemText(IDC_SERVER, entered.smtpServer);
    entered.smtpServer.Trim();
    CString port;
    GetDlgItemText(IDC_PORT, port);
    port.Trim();
    int portNumber = 0;
    const std::string portText(port.GetString());
    const auto parsed = std::from_chars(portText.data(), portText.data() + portText.size(), portNumber);
    // from_chars stops at the first character that is no digit, so the end pointer must be
    // compared: "80a" yields 80 but is refused. "70000" fails the range and "99999999999" sets ec.
    const bool portValid = !portText.empty() && parsed.ec == std::errc() &&
                           parsed.ptr == portText.data() + portText.size() && portNumber > 0 && portNumber <= 65535;
    // With the box clear, a bad port is not reported but kept as 0.
    entered.port = portValid ? portNumber : 0;
    GetDlgItemText(IDC_FROM, entered.fromEmail);
    entered.fromEmail.Trim();
    // Login and password are not trimmed, because spaces may belong to them.
    GetDlgItemText(IDC_LOGIN, entered.login);
    GetDlgItemText(IDC_PASSWORD, entered.password);

    // A server that is to be used must be usable; one kept aside may stay unfinished.
    if (entered.use)
    {
        // The checks follow the order of the fields on screen, and the first failure ends OnOK, so
        // one message appears at a time.
        if (!IsValidMailServerName(entered.smtpServer))
        {
            RefuseCustomField(IDC_SERVER, "Enter the name or address of the SMTP server.");
            return;
        }
        if (!portValid)
        {
            RefuseCustomField(IDC_PORT, "Enter a port from 1 to 65535.");
            return;
        }
        // The count refuses an entry that splits into several addresses, as a message has a single
        // sender here.
        if (!IsValidEmailAddresses(entered.fromEmail) || SplitEmailAddresses(entered.fromEmail).size() != 1)
        {
            RefuseCustomField(IDC_FROM, "Enter one valid sender address.");
            return;
        }
    }
    m_custom = entered;
    CDialog::OnOK();
}

BOOL CustomEmailServerDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An automatic check box has already changed its state when BN_CLICKED arrives, so
    // UpdateCustomEnabled reads the new one. Other commands go on to the base class.
    if (LOWORD(wParam) == IDC_USE_CUSTOM && HIWORD(wParam) == BN_CLICKED)
    {
        UpdateCustomEnabled();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
} // namespace quarnet
