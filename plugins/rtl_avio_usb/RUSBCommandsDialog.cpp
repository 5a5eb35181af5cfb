/*
 * Shows a small console dialog that sends typed text to the camera and prints the answer. The
 * constructor registers the dialog's template, OnInitDialog translates the finished window, and
 * each press of Read runs one exchange through RUSBDevice::QueryCommand under a wait cursor. The
 * device is held by a counted pointer for the life of the dialog.
 */
#include "rtl_avio_usb/RUSBCommandsDialog.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "rtl_avio_usb/RUSBDevice.h"

#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
constexpr size_t kReplyBuffer = 1024;

void RegisterTemplate()
{
    // Every dialog constructed comes through here, so the flag keeps the registration to one per
    // process, also across threads.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = RUSBCommandsDialog;
            // Read is the default button, so Enter in the command field triggers it.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::kTemplateId,
                    "QV001306_Command",
                    0,
                    0,
                    220,
                    130,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Edit", D::kCommandId, "", 7, 7, 150, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"Button", D::kSetId, "Set", 163, 7, 50, 14, WS_TABSTOP},
                        {"Button", D::kReadId, "Read", 163, 25, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Edit", D::kResultId, "", 7, 43, 206, 62, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
                        {"Button", IDCANCEL, "D0003_Close", 163, 109, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(RUSBCommandsDialog, CDialog)
ON_BN_CLICKED(RUSBCommandsDialog::kReadId, OnRead)
END_MESSAGE_MAP()

RUSBCommandsDialog::RUSBCommandsDialog(RUSBDevice* device, CWnd* parent)
    : CDialog(kTemplateId, parent), m_device(device)
{
    // Has to happen before the window is created from kTemplateId.
    RegisterTemplate();
}

BOOL RUSBCommandsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CWnd* set = GetDlgItem(kSetId))
        set->ShowWindow(SW_HIDE);
    // TRUE leaves the initial focus to the dialog manager.
    return TRUE;
}

void RUSBCommandsDialog::OnRead()
{
    // Cleared before the empty check, so an old reply never stands beside a blank command.
    SetDlgItemText(kResultId, "");
    CString command;
    GetDlgItemText(kCommandId, command);
    command.Trim();
    if (command.IsEmpty())
        return;
    CWaitCursor wait;
    std::vector<uint8_t> reply(kReplyBuffer);
    CTranslatorCSV& translator = CTranslatorCSV::Instance();
    // The vector's size serves as the text length, so QueryCommand has to cut the 1024 bytes down
    // to what arrived, as RUSBConnection::Query does.
    if (m_device->QueryCommand(command, reply))
        SetDlgItemText(kResultId,
                       translator.Translate(CString("QV002661"), CString("Command result")) + ":\r\n" +
                           CString(reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size())));
    else
        SetDlgItemText(kResultId, translator.Translate(CString("QV002660"), CString("Command failed.")));
}
} // namespace quarnet
