#include "korvalis/reports/DialogClipFormat.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
// The program's settings, shared with the picture copies of the thermogram.
constexpr const char* kSection = "Clipboard";
constexpr const char* kFormatKey = "ClipFormat";
constexpr const char* kShowKey = "ShowClipDialog";

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{CDialogClipFormat::IDD,
                                               "D0160_Select copy format",
                                               0,
                                               0,
                                               212,
                                               78,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Button", CDialogClipFormat::kBitmap, "D0141_Bitmap", 7, 7, 120, 10,
                                                    WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                                                   {"Button", CDialogClipFormat::kMetafile, "D0142_Metafile picture", 7,
                                                    20, 120, 10, BS_AUTORADIOBUTTON},
                                                   {"Button", CDialogClipFormat::kShowOnlyWithShift,
                                                    "D0143_Only show this dialog when the Shift key is down", 7, 38,
                                                    198, 10, WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
                                                   {"Button", IDOK, "D0000_OK", 101, 57, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "D0001_Cancel", 155, 57, 50, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

CDialogClipFormat::CDialogClipFormat(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
    if (CWinApp* app = AfxGetApp())
    {
        m_format = static_cast<int>(app->GetProfileInt(kSection, kFormatKey, 0));
        m_show = app->GetProfileInt(kSection, kShowKey, 1) != 0;
    }
}

INT_PTR CDialogClipFormat::DoModal()
{
    if (!m_show && ::GetKeyState(VK_SHIFT) >= 0)
        return IDOK;
    return CDialog::DoModal();
}

BOOL CDialogClipFormat::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CheckRadioButton(kBitmap, kMetafile, m_format == 1 ? kMetafile : kBitmap);
    CheckDlgButton(kShowOnlyWithShift, m_show ? BST_UNCHECKED : BST_CHECKED);
    return TRUE;
}

void CDialogClipFormat::OnOK()
{
    m_format = IsDlgButtonChecked(kMetafile) == BST_CHECKED ? 1 : 0;
    m_show = IsDlgButtonChecked(kShowOnlyWithShift) != BST_CHECKED;
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileInt(kSection, kFormatKey, m_format);
        app->WriteProfileInt(kSection, kShowKey, m_show ? 1 : 0);
    }
    CDialog::OnOK();
}
} // namespace quarnet
