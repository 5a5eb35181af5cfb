/*
 * Edits the parameters of a P&T routine and writes changes straight back to it, with no separate
 * confirm step. OnInitDialog copies the routine's parameters into the controls while
 * m_initialising is set. From then on the control notifications end in Store, which rebuilds the
 * parameters from the controls and passes them to SetParams. The checked radio button selects the
 * command and decides which of the other controls are enabled.
 */
#include "korvalis/automation/PTZActionDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/automation/ActionRoutinePTZ.h"
#include "win/Exception.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterPTZActionPanelTemplate()
{
    // Several panels may be constructed in one process, but the template needs registering just
    // once; call_once also covers construction on two threads.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = PTZActionDialog;
            constexpr DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
            // The order of the entries matters: UDS_AUTOBUDDY pairs the spin control with the
            // window created just before it, so the hold time edit must stay directly in front of
            // it. WS_GROUP on the first radio button starts the group in which the buttons clear
            // each other.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "",
                    0,
                    0,
                    190,
                    72,
                    WS_CHILD,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::kMoveRadio, "**(QV002406_Move to preset):", 3, 7, 102, 10, radio | WS_GROUP},
                        {"Button", D::kDwellRadio, "**(QV002407_Change hold time):", 3, 24, 102, 10, radio},
                        {"Button", D::kHoldRadio, "QV002408_Hold current preset", 3, 41, 180, 10, radio},
                        {"Button", D::kContinueRadio, "QV002409_Continue to next preset", 3, 58, 180, 10, radio},
                        {"ComboBox", D::kPresetCombo, "", 107, 5, 76, 30, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
                        {"Edit", D::kDwellEdit, "", 107, 23, 44, 12,
                         WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP},
                        {"msctls_updown32", D::kDwellSpin, "", 173, 21, 10, 14,
                         UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS},
                        {"Static", 0xFFFF, "QV000780_s", 154, 25, 20, 8, SS_LEFT},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(PTZActionDialog, ActionRoutinePanel)
ON_CONTROL_RANGE(BN_CLICKED, PTZActionDialog::kMoveRadio, PTZActionDialog::kContinueRadio, OnCommandClicked)
ON_CBN_EDITCHANGE(PTZActionDialog::kPresetCombo, OnPresetEdited)
ON_CBN_SELENDOK(PTZActionDialog::kPresetCombo, OnPresetSelected)
ON_EN_CHANGE(PTZActionDialog::kDwellEdit, OnDwellChanged)
END_MESSAGE_MAP()

PTZActionDialog::PTZActionDialog(ActionRoutinePTZ* routine, ThreadSafePTZDevice* device)
    : ActionRoutinePanel(IDD), m_routine(routine), m_device(device)
{
    RegisterPTZActionPanelTemplate();
}

PTZActionDialog::~PTZActionDialog() = default;

BOOL PTZActionDialog::OnInitDialog()
{
    // Filling the controls raises change notifications, for example when the spin control writes
    // its number into the edit field. With the flag set, Store ignores them and a half-filled
    // panel cannot overwrite the routine.
    m_initialising = true;
    ActionRoutinePanel::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const PTZActionRoutineParams params = m_routine ? m_routine->GetParams() : PTZActionRoutineParams();
    if (auto* presets = static_cast<CComboBox*>(GetDlgItem(kPresetCombo)))
    {
        presets->ResetContent();
        if (m_device)
        {
            try
            {
                for (const CString& preset : m_device->Presets())
                    presets->AddString(preset.GetString());
            }
            catch (CException* e)
            {
                // The list stays as far as it was filled; the preset can still be typed.
                e->Delete();
            }
        }
        presets->SetWindowText(params.preset.GetString());
    }
    // The command number is the button's offset from kMoveRadio, so the radio ids must stay
    // consecutive and in command order: command 2 checks 819 + 2 = 821, kHoldRadio.
    CheckRadioButton(kMoveRadio, kContinueRadio, kMoveRadio + params.command);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kDwellSpin)))
    {
        spin->SetRange32(1, kMaxDwellTime);
        // The control holds whole seconds, so the fraction is cut after clamping: 2.7 shows as 2,
        // and 0.4 is first raised to 1.
        const double seconds = std::clamp(params.dwellTime, 1.0, double(kMaxDwellTime));
        spin->SetPos32(static_cast<int>(seconds));
    }
    ApplyEnableRule();
    m_initialising = false;
    return TRUE;
}

// Reverses the mapping used in OnInitDialog: 822 checked gives 822 - 819 = 3. With no button
// checked, GetCheckedRadioButton returns 0, which lies outside the range and yields command 0.
int PTZActionDialog::GetCheckedCommand()
{
    const int checked = GetCheckedRadioButton(kMoveRadio, kContinueRadio);
    return checked >= kMoveRadio && checked <= kContinueRadio ? checked - kMoveRadio : 0;
}

void PTZActionDialog::ApplyEnableRule()
{
    const int command = GetCheckedCommand();
    if (CWnd* combo = GetDlgItem(kPresetCombo))
        combo->EnableWindow(command == PTZActionRoutineParams::kMoveToPreset);
    for (int id : {kDwellEdit, kDwellSpin})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(command == PTZActionRoutineParams::kSetDwellTime);
}

void PTZActionDialog::Store(bool fromSelection)
{
    if (!m_routine || m_initialising)
        return;
    // Starts from the routine's current parameters, so whatever the controls do not cover keeps
    // its value.
    PTZActionRoutineParams params = m_routine->GetParams();
    params.command = GetCheckedCommand();
    if (auto* presets = static_cast<CComboBox*>(GetDlgItem(kPresetCombo)))
    {
        // While CBN_SELENDOK is handled, the edit field still shows the previous text, so a pick
        // from the list has to be read from the list item. In the other cases the edit field
        // counts, since it may hold a typed name that is not in the list.
        const int selected = presets->GetCurSel();
        if (fromSelection && selected >= 0)
            presets->GetLBText(selected, params.preset);
        else
            presets->GetWindowText(params.preset);
    }
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kDwellSpin)))
        params.dwellTime = double(spin->GetPos32());
    m_routine->SetParams(params);
}

void PTZActionDialog::OnCommandClicked(UINT)
{
    ApplyEnableRule();
    Store(false);
}

void PTZActionDialog::OnPresetEdited()
{
    ApplyEnableRule();
    Store(false);
}

void PTZActionDialog::OnPresetSelected()
{
    Store(true);
}

void PTZActionDialog::OnDwellChanged()
{
    ApplyEnableRule();
    Store(false);
}
} // namespace quarnet
