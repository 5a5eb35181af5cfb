/*
 * Shows a routine's e-mail parameters in a child panel and writes them back on every edit or
 * click, so there is no OK step. The constructor registers the dialog template, OnInitDialog fills
 * the controls from the routine, and from then on OnCommand calls StoreParams for each change. One
 * table ties each check box to its option bit and serves filling, storing and click handling
 * alike. Without a routine the panel shows default parameters and stores nothing.
 */
#include "korvalis/automation/EmailActionDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ActionRoutineEmail.h"
#include "korvalis/automation/EmailServerSettings.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterEmailPanelTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = EmailActionDialog;
            // Controls that are never looked up by number, here the captions, share the identifier
            // -1.
            constexpr UINT none = static_cast<UINT>(-1);
            const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "",
                    0,
                    0,
                    240,
                    128,
                    WS_CHILD,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", none, "QV002400_Send notification e-mail To:", 0, 7, 233, 8, 0},
                        {"Edit", D::kAddresses, "", 0, 17, 233, 14, edit},
                        {"Static", none, "**(QV002401_Subject):", 0, 34, 233, 8, 0},
                        {"Edit", D::kSubject, "", 0, 44, 233, 14, edit},
                        {"Static", none, "QV002497_E-mail contents:", 0, 65, 147, 8, 0},
                        // One line holds the caption: the controls do not wrap button texts.
                        {"Button", D::kSnapshot, "QV002220_Snapshot", 8, 77, 141, 10, check},
                        {"Button", D::kAlarms, "QV001870_Alarms and Signals", 8, 89, 149, 10, check},
                        {"Button", D::kMeasurementOutputs, "QV001259_Measurement Outputs", 8, 102, 149, 10, check},
                        {"Button", D::kConditions, "RT017_Conditions", 8, 115, 149, 10, check},
                        {"Button", D::kServerSettings, "QV002402_Server settings", 149, 65, 84, 14, WS_TABSTOP},
                    }});
        });
}

// A new option needs a row in the table below and a check box with the same identifier in the
// template; the loops then pick it up.
struct EmailOptionBox
{
    int id;
    int bit;
};
constexpr EmailOptionBox kEmailOptionBoxes[] = {
    {EmailActionDialog::kSnapshot, EmailActionRoutineParams::kSnapshot},
    {EmailActionDialog::kAlarms, EmailActionRoutineParams::kAlarms},
    {EmailActionDialog::kMeasurementOutputs, EmailActionRoutineParams::kMeasurementOutputs},
    {EmailActionDialog::kConditions, EmailActionRoutineParams::kConditions},
};
} // namespace

EmailActionDialog::EmailActionDialog(ActionRoutineEmail* routine) : ActionRoutinePanel(IDD), m_routine(routine)
{
    RegisterEmailPanelTemplate();
}

EmailActionDialog::~EmailActionDialog() = default;

BOOL EmailActionDialog::OnInitDialog()
{
    ActionRoutinePanel::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Filling the edits sends EN_CHANGE, which reaches StoreParams through OnCommand. Without the
    // flag the first one would store an empty subject and clear the four option bits while the
    // boxes are still unchecked, and CheckDlgButton sends no click that would put the bits back.
    m_initialising = true;
    const EmailActionRoutineParams params = m_routine ? m_routine->GetParams() : EmailActionRoutineParams();
    SetDlgItemText(kAddresses, params.addresses.GetString());
    SetDlgItemText(kSubject, params.subject.GetString());
    for (const EmailOptionBox& box : kEmailOptionBoxes)
        CheckDlgButton(box.id, (params.options & box.bit) ? BST_CHECKED : BST_UNCHECKED);
    m_initialising = false;
    return TRUE;
}

void EmailActionDialog::StoreParams()
{
    if (m_initialising || !m_routine)
        return;
    // Starting from the routine's own parameters keeps whatever this panel does not show.
    EmailActionRoutineParams params = m_routine->GetParams();
    GetDlgItemText(kAddresses, params.addresses);
    GetDlgItemText(kSubject, params.subject);
    for (const EmailOptionBox& box : kEmailOptionBoxes)
    {
        // Example: options 5 with the box of a bit 4 unchecked gives 5 & ~4 = 1; the bit 1 is left
        // alone.
        if (IsDlgButtonChecked(box.id) == BST_CHECKED)
            params.options |= box.bit;
        else
            params.options &= ~box.bit;
    }
    m_routine->SetParams(params);
}

BOOL EmailActionDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == kAddresses || id == kSubject))
    {
        StoreParams();
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        for (const EmailOptionBox& box : kEmailOptionBoxes)
            if (box.id == id)
            {
                StoreParams();
                return TRUE;
            }
        if (id == kServerSettings)
        {
            // The dialog gets the addresses as they stand in the edit. Its result is not needed,
            // as the server settings are kept outside the routine.
            CString addresses;
            GetDlgItemText(kAddresses, addresses);
            EmailServerSettings::EditCustom(addresses, this);
            return TRUE;
        }
    }
    return ActionRoutinePanel::OnCommand(wParam, lParam);
}
} // namespace quarnet
