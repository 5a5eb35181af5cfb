/*
 * Asks for a low and a high limit in a modal dialog and keeps OK disabled until the two form a
 * usable range. The constructor registers the template that the dialog is opened from by its id;
 * opening then translates the texts. Each change of an edit, and OK itself, goes through
 * ReadInput, which overwrites m_low and m_high even when the input is refused. The two members are
 * therefore meaningful only after DoModal has returned IDOK.
 */
#include "kalo/types/DialogGray2Temp.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"

#include <mutex>

namespace quarnet
{

namespace
{
// Every constructor calls this, but call_once lets a single registration through, also when
// dialogs are created on several threads.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{CDialogGray2Temp::IDD,
                                               "GD001_Temperatures of the picture",
                                               0,
                                               0,
                                               220,
                                               150,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", CDialogGray2Temp::IDC_PICTURE, "", 7, 7, 128, 96, 0},
                                                   {"Static", 0xFFFF, "GD002_Darkest pixel:", 142, 7, 70, 8, 0},
                                                   {"Edit", CDialogGray2Temp::IDC_LOW, "", 142, 18, 70, 14,
                                                    WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                                   {"Static", 0xFFFF, "GD003_Brightest pixel:", 142, 38, 70, 8, 0},
                                                   {"Edit", CDialogGray2Temp::IDC_HIGH, "", 142, 49, 70, 14,
                                                    WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                                   {"Button", IDOK, "GD004_OK", 108, 129, 50, 14,
                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "GD005_Cancel", 163, 129, 50, 14, WS_TABSTOP},
                                               }});
                   });
}
} // namespace

// Both edits share one handler because validity depends on the pair, not on either text alone.
BEGIN_MESSAGE_MAP(CDialogGray2Temp, CDialog)
ON_EN_CHANGE(CDialogGray2Temp::IDC_LOW, OnChangeLimit)
ON_EN_CHANGE(CDialogGray2Temp::IDC_HIGH, OnChangeLimit)
END_MESSAGE_MAP()

CDialogGray2Temp::CDialogGray2Temp(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

bool CDialogGray2Temp::IsValidInput(const CString& lowText, const CString& highText, double* low, double* high)
{
    // Parsed in a statement of its own so that a bad low text does not keep the high one from
    // being parsed.
    const bool parsed = StringToDouble(lowText.GetString(), low) != 0;
    // The difference is read only after both texts have parsed. 20 and 21 are refused, since 1 is
    // not greater than 1; 20 and 21.5 pass; 30 and 20 give -10 and are refused.
    return StringToDouble(highText.GetString(), high) != 0 && parsed && *high - *low > 1;
}

BOOL CDialogGray2Temp::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Both edits start empty, so there is no range yet; OnChangeLimit enables the button later.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(FALSE);
    return TRUE;
}

bool CDialogGray2Temp::ReadInput()
{
    CString lowText, highText;
    GetDlgItemText(IDC_LOW, lowText);
    GetDlgItemText(IDC_HIGH, highText);
    return IsValidInput(lowText, highText, &m_low, &m_high);
}

void CDialogGray2Temp::OnChangeLimit()
{
    const bool valid = ReadInput();
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(valid ? TRUE : FALSE);
}

void CDialogGray2Temp::OnOK()
{
    // The texts are parsed once more, so the members match what is on display at closing. Refused
    // input leaves the dialog open.
    if (ReadInput())
        CDialog::OnOK();
}

} // namespace quarnet
