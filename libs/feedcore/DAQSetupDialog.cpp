/*
 * Lets the user edit the four DAQ settings of a profile section in a dialog whose template is
 * built in code. OnInitDialog fills the controls from the section, and GetItemText reads them back
 * in trimmed form for OnOK. OnOK first writes the entries to a temporary profile and builds a
 * device pool from it; the real section changes when that pool reports no errors. Loading and
 * saving use the same key names, so a change to one must be made in the other.
 */
#include "feedcore/DAQSetupDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"

#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
// The names are shown in the list and also stored as the "Driver" value, so they are not passed
// through translation.
constexpr const char* kDAQDriverNames[] = {"", "Simulated"};

void RegisterDAQSetupTemplate()
{
    static std::once_flag once;
    // Each dialog constructed asks for the registration; call_once lets the first one do it and
    // makes concurrent callers wait until it is finished.
    std::call_once(
        once,
        []
        {
            using D = DAQSetupDialog;
            constexpr DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "FC060_DAQ Configuration",
                    0,
                    0,
                    260,
                    130,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0, "FC061_Driver:", 7, 9, 60, 10, 0},
                        {"ComboBox", D::kDriver, "", 70, 7, 110, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
                        {"Static", 0, "FC062_Device:", 7, 27, 60, 10, 0},
                        {"Edit", D::kDevice, "", 70, 25, 183, 13, edit},
                        {"Static", 0, "FC063_Outputs:", 7, 45, 60, 10, 0},
                        {"Edit", D::kOutputs, "", 70, 43, 183, 13, edit},
                        {"Static", 0, "FC064_Inputs:", 7, 63, 60, 10, 0},
                        {"Edit", D::kInputs, "", 70, 61, 183, 13, edit},
                        {"Static", D::kNote, "", 7, 82, 246, 20, 0},
                        {"Button", IDOK, "D0000_OK", 146, 109, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                        {"Button", IDCANCEL, "D0001_Cancel", 203, 109, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

DAQSetupDialog::DAQSetupDialog(SettingsProfile* section, const CString& title, bool editable, CWnd* parent)
    : CDialog(IDD, parent), m_section(section), m_title(title), m_editable(editable)
{
    RegisterDAQSetupTemplate();
}

DAQSetupDialog::~DAQSetupDialog() = default;

BOOL DAQSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CString caption;
    GetWindowText(caption);
    // The title is appended after TranslateWindow has run, so the translator sees the template's
    // caption alone and not one mixed with the caller's title.
    SetWindowText(caption + m_title);
    auto* drivers = static_cast<CComboBox*>(GetDlgItem(kDriver));
    CString driver = m_section ? m_section->GetProfileString("Driver", "") : CString();
    driver.Trim();
    if (drivers)
    {
        for (const char* name : kDAQDriverNames)
            drivers->AddString(name);
        int selected = drivers->FindStringExact(-1, driver);
        if (selected < 0)
        {
            // A driver this version lacks stays visible, so that OK names it in its fault.
            drivers->AddString(driver);
            // The index is looked up again instead of being assumed to be the last one.
            selected = drivers->FindStringExact(-1, driver);
        }
        drivers->SetCurSel(selected);
    }
    if (m_section)
    {
        SetDlgItemText(kDevice, m_section->GetProfileString("Device", ""));
        SetDlgItemText(kOutputs, m_section->GetProfileString("Outputs", ""));
        SetDlgItemText(kInputs, m_section->GetProfileString("Inputs", ""));
    }
    if (!m_editable)
    {
        SetDlgItemText(kNote, TranslateText("QV002977", "Configured in the master project."));
        // The cast gives the list one element type, UINT. IDCANCEL is left out so that the dialog
        // can still be closed.
        for (UINT id : {kDriver, kDevice, kOutputs, kInputs, static_cast<UINT>(IDOK)})
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(FALSE);
    }
    return TRUE;
}

CString DAQSetupDialog::GetItemText(UINT id) const
{
    CString text;
    if (id == kDriver)
    {
        // With no selection GetCurSel is negative and the text stays empty, so GetLBText never
        // gets an invalid index.
        if (auto* drivers = static_cast<CComboBox*>(GetDlgItem(kDriver)); drivers && drivers->GetCurSel() >= 0)
            drivers->GetLBText(drivers->GetCurSel(), text);
    }
    else
        GetDlgItemText(id, text);
    return text.Trim();
}

void DAQSetupDialog::OnOK()
{
    // There is nothing that may be written here, so the dialog ends with IDCANCEL and the caller
    // sees it as not confirmed.
    if (!m_editable || !m_section)
    {
        EndDialog(IDCANCEL);
        return;
    }
    // The configuration is checked on a copy before the project's section changes.
    CRefcountPtr<SettingsProfile> trial(new SettingsProfileFile(CString()));
    // ids and keys are paired by index, and both loops run over exactly four entries. A new
    // setting needs an entry in each array, a new loop bound and a line in OnInitDialog.
    const UINT ids[] = {kDriver, kDevice, kOutputs, kInputs};
    const char* const keys[] = {"Driver", "Device", "Outputs", "Inputs"};
    for (size_t i = 0; i < 4; ++i)
        trial->WriteProfileString(keys[i], GetItemText(ids[i]));
    // "Status" has no control here but is copied so that the trial pool is built with the
    // section's own value, or "0" if it has none. It is not written back.
    trial->WriteProfileString("Status", m_section->GetProfileString("Status", "0"));
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> pool(new DAQDevicePool(trial, errors));
    if (!errors.empty())
    {
        CString text;
        for (const CString& error : errors)
            text += error + "\n";
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        return;
    }
    for (size_t i = 0; i < 4; ++i)
        m_section->WriteProfileString(keys[i], GetItemText(ids[i]));
    CDialog::OnOK();
}
} // namespace quarnet
