/*
 * Lets the user choose a source image and a pattern size, working on a copy of the caller's
 * record. The template is built in code and registered before the dialog is shown. Opening fills
 * the controls from the record, browsing changes only the path, and OK copies the path and both
 * sizes into the record, which the caller then reads. OK stays disabled while there is no path.
 */
#include "rtl_synthetic/ConnectDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/types/KaloSaveFilter.h"
#include "kalo/types/KaloSq.h"

#include <mutex>

namespace quarnet
{
namespace
{
// These limits bind only the spin buttons; sizes that reach the source through stored settings do
// not pass through them.
constexpr int kMinSize = 32;
constexpr int kMaxSize = 8192;

// Every dialog constructed calls this, but the flag lets the registration run once per process.
void RegisterConnectDialogTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // UDS_AUTOBUDDY pairs a spin button with the control just before it, so each one must
            // directly follow its edit box in the list below. UDS_NOTHOUSANDS shows 1024 without a
            // separator.
            const DWORD spin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    ConnectDialog::kTemplateId,
                    "QV001427_Test Pattern",
                    0,
                    0,
                    250,
                    86,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", static_cast<UINT>(IDC_STATIC), "**(QV001708_Source image):", 7, 9, 70, 8, 0},
                        {"Edit", ConnectDialog::kPathId, "", 80, 7, 138, 14, WS_BORDER | ES_AUTOHSCROLL | ES_READONLY},
                        {"Button", ConnectDialog::kBrowseId, "...", 222, 7, 21, 14, WS_TABSTOP},
                        {"Static", static_cast<UINT>(IDC_STATIC), "**(QV001709_Image width/height):", 7, 31, 70, 8, 0},
                        {"Edit", ConnectDialog::kWidthEditId, "", 80, 29, 50, 14, edit},
                        {"msctls_updown32", ConnectDialog::kWidthSpinId, "", 130, 29, 11, 14, spin},
                        {"Edit", ConnectDialog::kHeightEditId, "", 150, 29, 50, 14, edit},
                        {"msctls_updown32", ConnectDialog::kHeightSpinId, "", 200, 29, 11, 14, spin},
                        {"Button", IDOK, "D0000_OK", 139, 65, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 193, 65, 50, 14, WS_TABSTOP},
                    }});
        });
}

// The cast is unchecked, so the id must be that of a spin button; callers test the result for
// null.
CSpinButtonCtrl* Spin(CWnd& dialog, UINT id)
{
    return static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(id));
}
} // namespace

BEGIN_MESSAGE_MAP(ConnectDialog, CDialog)
ON_BN_CLICKED(ConnectDialog::kBrowseId, OnBrowse)
END_MESSAGE_MAP()

ConnectDialog::ConnectDialog(const CRealtimePattern::Record& record, CWnd* parent)
    : CDialog(kTemplateId, parent), m_record(record), m_path(record.path)
{
    RegisterConnectDialogTemplate();
}

CString ConnectDialog::BrowseFilter()
{
    CTranslatorCSV& t = CTranslatorCSV::Instance();
    // Descriptions and patterns alternate, separated by "|", and "||" ends the list. The picture
    // and sequence patterns are joined by ";" into one entry.
    return t.Translate(CString("S0070"), CString("All supported files")) + "|" + GetKaloOpenFilter(0) + ";" +
           CKaloSqManager::EnumExtensions() + "|" + t.Translate(CString("**(S0071_All files) (*.*)")) + "|*.*||";
}

BOOL ConnectDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translating comes before the path is filled in, so the path is not among the texts
    // translated.
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(kPathId, m_path);
    const std::pair<UINT, int> spins[] = {{kWidthSpinId, m_record.width}, {kHeightSpinId, m_record.height}};
    for (const auto& [id, value] : spins)
        if (CSpinButtonCtrl* spin = Spin(*this, id))
        {
            // The range must be set before the position, which is clamped to it: a stored width of
            // 20 shows as 32.
            spin->SetRange32(kMinSize, kMaxSize);
            spin->SetPos32(value);
        }
    UpdateOk();
    return TRUE;
}

void ConnectDialog::UpdateOk()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_path.IsEmpty() ? FALSE : TRUE);
}

void ConnectDialog::OnBrowse()
{
    CFileDialog dialog(TRUE, nullptr, m_path, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER, BrowseFilter(),
                       this);
    // Cancelling keeps the earlier path.
    if (dialog.DoModal() != IDOK)
        return;
    m_path = dialog.GetPathName();
    SetDlgItemText(kPathId, m_path);
    UpdateOk();
}

void ConnectDialog::OnOK()
{
    // Keeps the dialog open without a path, whatever the state of the button.
    if (m_path.IsEmpty())
        return;
    m_record.path = m_path;
    if (CSpinButtonCtrl* spin = Spin(*this, kWidthSpinId))
        m_record.width = spin->GetPos32();
    if (CSpinButtonCtrl* spin = Spin(*this, kHeightSpinId))
        m_record.height = spin->GetPos32();
    CDialog::OnOK();
}
} // namespace quarnet
