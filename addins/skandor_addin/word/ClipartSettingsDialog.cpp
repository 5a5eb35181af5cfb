/*
 * Shows one clipart's traits in a dialog and writes them back on OK. The constructor registers the
 * dialog template, OnInitDialog fills the controls from the clipart's current traits, and OnOK
 * reads the controls into a copy of the traits and gives it to the clipart. The allowed options
 * decide both which boxes can be used and which option bits OnOK may change. Without a clipart or
 * traits the dialog still opens, with number 1 and both boxes disabled, and OK just closes it.
 */
#include "ClipartSettingsDialog.h"

#include "AddinResources.h"
#include "IrImageNumber.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_logic/ReportClipartScheme.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterClipartSettingsTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = ClipartSettingsDialog;
                       afx::RegisterDialog(
                           RegisterAddinResources(),
                           afx::DialogTemplate{
                               D::IDD,
                               "QV001540_Placeholder Settings",
                               0,
                               0,
                               200,
                               86,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", UINT(-1), "QV001532_Source IR image:", 7, 10, 90, 10, 0},
                                   {"Edit", D::IDC_IR_IMAGE, "", 100, 7, 40, 14, WS_TABSTOP | WS_BORDER | ES_NUMBER},
                                   {"msctls_updown32", D::IDC_IR_SPIN, "", 140, 7, 10, 14,
                                    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                                   {"Button", D::IDC_SCALE, "OV0183_Include temperature scale", 7, 28, 186, 10,
                                    WS_TABSTOP | BS_AUTOCHECKBOX},
                                   {"Button", D::IDC_PICTURE_IN_PICTURE, "QV001519_Picture in Picture", 7, 42, 186, 10,
                                    WS_TABSTOP | BS_AUTOCHECKBOX},
                                   {"Button", IDOK, "D0000_OK", 89, 65, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   {"Button", IDCANCEL, "D0001_Cancel", 143, 65, 50, 14, WS_TABSTOP},
                               }});
                   });
}
} // namespace

ClipartSettingsDialog::ClipartSettingsDialog(IComNativeReportClipart* clipart, CWnd* parent)
    : CDialog(IDD, parent), m_clipart(clipart)
{
    // Registered here so the template exists before a window is made from it; later dialogs find
    // the once flag already set.
    RegisterClipartSettingsTemplate();
}

ClipartSettingsDialog::~ClipartSettingsDialog() = default;

BOOL ClipartSettingsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetUpIrImageNumber(*this, m_spin, IDC_IR_IMAGE, IDC_IR_SPIN);
    const CReportClipartTraits* traits = m_clipart ? m_clipart->GetTraits() : nullptr;
    // The range comes before the position, because an up-down control limits a new position to its
    // range. Index 0 shows as 1 and index 999 as 1000.
    m_spin.SetRange(1, 1000);
    const DWORD options = traits ? traits->GetOptions() : 0;
    const DWORD allowed = traits ? traits->GetAllowedOptions() : 0;
    m_spin.SetPos(traits ? traits->GetImageIndex() + 1 : 1);
    // The bit means no scale while the box says include scale, so a set bit leaves the box
    // unchecked.
    if (allowed & kOptionNoScale)
        CheckDlgButton(IDC_SCALE, (options & kOptionNoScale) ? BST_UNCHECKED : BST_CHECKED);
    else if (CWnd* box = GetDlgItem(IDC_SCALE))
        box->EnableWindow(FALSE);
    if (allowed & kOptionPictureInPicture)
        CheckDlgButton(IDC_PICTURE_IN_PICTURE, (options & kOptionPictureInPicture) ? BST_CHECKED : BST_UNCHECKED);
    else if (CWnd* box = GetDlgItem(IDC_PICTURE_IN_PICTURE))
        box->EnableWindow(FALSE);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void ClipartSettingsDialog::OnOK()
{
    const CReportClipartTraits* current = m_clipart ? m_clipart->GetTraits() : nullptr;
    if (current)
    {
        // Changes go into a copy, so the clipart gets them all at once through SetTraits.
        CReportClipartTraits traits(*current);
        // A 16-bit position: what the user typed beyond the range falls back to the last good one.
        traits.SetImageIndex(static_cast<short>(LOWORD(m_spin.GetPos())) - 1);
        DWORD options = traits.GetOptions();
        const DWORD allowed = traits.GetAllowedOptions();
        // A bit that is not allowed keeps its old value, whatever its box shows. With options
        // 0x30, allowed 0x10 and the scale box checked, the result is 0x20: the no-scale bit is
        // cleared and picture in picture stays set.
        if (allowed & kOptionNoScale)
            options = IsDlgButtonChecked(IDC_SCALE) ? (options & ~kOptionNoScale) : (options | kOptionNoScale);
        if (allowed & kOptionPictureInPicture)
            options = IsDlgButtonChecked(IDC_PICTURE_IN_PICTURE) ? (options | kOptionPictureInPicture)
                                                                 : (options & ~kOptionPictureInPicture);
        traits.SetOptions(options);
        m_clipart->SetTraits(traits);
    }
    CDialog::OnOK();
}
} // namespace quarnet
