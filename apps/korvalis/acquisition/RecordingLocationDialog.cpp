#include "korvalis/acquisition/RecordingLocationDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/acquisition/RecordingLocation.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = RecordingLocationDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "D0285_Save Sequence",
                    0,
                    0,
                    260,
                    104,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "QV001929_Storage location", 7, 4, 246, 56, BS_GROUPBOX},
                        {"Edit", D::kDirectory, "", 14, 16, 232, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Edit", D::kSampleName, "", 14, 36, 150, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                        {"Button", D::kChange, "**(D0259_Change) ...", 168, 36, 56, 14, WS_TABSTOP},
                        {"Button", D::kAdvanced, "::", 228, 36, 18, 14, WS_TABSTOP},
                        {"Button", D::kStoreSeparately, "D0288_Store frames separately", 7, 66, 160, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 149, 83, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 203, 83, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

bool ChooseLocationFile(CWnd* parent, const RecordingLocation& current, CRefcountPtr<RecordingLocation>& chosen)
{
    CString filter;
    filter.Format("%s (*.*)|*.*||", TranslateText("S0071", "All files").GetString());
    CString suggested = current.GetPatternWithoutTags();
    if (suggested.IsEmpty())
        suggested = TranslateText("QV001788", "record");
    const CString initial = current.GetDirectory() + "\\" + suggested;
    CFileDialog dialog(FALSE, nullptr, initial.GetString(), 0, filter.GetString(), parent);
    if (dialog.DoModal() != IDOK)
        return false;
    CString folder, name, base;
    SplitPath2(dialog.GetPathName(), &folder, &name, 0);
    SplitName2(name, &base, nullptr);
    if (folder.IsEmpty() || base.IsEmpty())
        return false;
    chosen = CRefcountPtr<RecordingLocation>(new RecordingLocation(folder, base + "<counter>", current.GetFlags()));
    return true;
}

RecordingLocationDialog::RecordingLocationDialog(const RecordingLocation& location, CWnd* parent)
    : CDialog(IDD, parent), m_location(new RecordingLocation(location))
{
    RegisterTemplate();
}

RecordingLocationDialog::~RecordingLocationDialog() = default;

void RecordingLocationDialog::SetLocation(const CRefcountPtr<RecordingLocation>& location)
{
    if (!location)
        return;
    // The dialog edits a copy of its own; the caller's location stays as it was.
    m_location = CRefcountPtr<RecordingLocation>(new RecordingLocation(*location));
    ShowLocation();
}

void RecordingLocationDialog::ShowLocation()
{
    if (!m_hWnd)
        return;
    SetDlgItemText(kDirectory, m_location->GetDirectory().GetString());
    SetDlgItemText(kSampleName, m_location->GetSampleFileName().GetString());
}

BOOL RecordingLocationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    ShowLocation();
    CheckDlgButton(kStoreSeparately,
                   m_location->HasFlag(RecordingLocation::kFramesInOneFile) ? BST_UNCHECKED : BST_CHECKED);
    // The full location editor is not offered here; the change button picks folder and name.
    if (CWnd* advanced = GetDlgItem(kAdvanced))
        advanced->EnableWindow(FALSE);
    return TRUE;
}

void RecordingLocationDialog::OnChange()
{
    CRefcountPtr<RecordingLocation> chosen;
    if (ChooseLocationFile(this, *m_location, chosen))
        SetLocation(chosen);
}

void RecordingLocationDialog::OnOK()
{
    m_location->SetFramesInOneFile(IsDlgButtonChecked(kStoreSeparately) != BST_CHECKED);
    CDialog::OnOK();
}

BOOL RecordingLocationDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case kStoreSeparately:
            m_location->SetFramesInOneFile(IsDlgButtonChecked(kStoreSeparately) != BST_CHECKED);
            return TRUE;
        case kChange:
            OnChange();
            return TRUE;
        default:
            break;
        }
    return CDialog::OnCommand(wParam, lParam);
}
} // namespace quarnet
