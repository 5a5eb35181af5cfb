/*
 * Edits a temperature offset as either a constant or a script and hands back the result only after
 * OK has accepted it. OnInitDialog fills the controls from the parameters held in Impl, and the
 * checked radio button then decides through UpdateLayout which input is usable and whether the
 * script area shows. The spin control holds the constant's value and reaches the edit through a
 * host object. OnOK gathers everything into a copy, has a chosen script validated and stores the
 * copy only if that succeeds, so a refused script leaves the dialog open and its parameters
 * unchanged.
 */
#include "korvalis/filters/FilterTempOffsetDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DialogPosition.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/ExtendedMessageBox.h"
#include "basalt_desk/WindowCollapser.h"
#include "kalo/core/TValue.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/FilterTempOffsetParams.h"
#include "korvalis/filters/TempOffsetScripts.h"

#include <mutex>

namespace quarnet
{
namespace
{
using D = FilterTempOffsetDialog;

const char kScriptArea[] = "script";

void RegisterTemplate()
{
    // Registration is needed once per process, however many dialogs are constructed.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "S0158_Temperature Offset",
                    0,
                    0,
                    230,
                    128,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", D::kConstantRadio, "QV002499_Constant:", 7, 9, 60, 10,
                         WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                        {"Edit", D::kConstantEdit, "", 70, 7, 60, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"msctls_updown32", D::kConstantSpin, "", 130, 7, 11, 14, UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                        {"Static", D::kUnitText, "", 146, 9, 77, 8, 0},
                        {"Button", D::kScriptRadio, "QV002500_Script:", 7, 27, 60, 10, BS_AUTORADIOBUTTON},
                        // Multi-line: Return starts a new line instead of pressing OK.
                        {"Edit", D::kScriptEdit, "", 7, 40, 216, 60,
                         WS_GROUP | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE},
                        {"Button", IDOK, "D0000_OK", 118, 107, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 173, 107, 50, 14, WS_TABSTOP},
                    }});
        });
}

// A control the dialog does not have is skipped.
void Enable(CWnd& dialog, UINT id, bool enable)
{
    if (CWnd* item = dialog.GetDlgItem(static_cast<int>(id)))
        item->EnableWindow(enable ? TRUE : FALSE);
}

// Focus to the edit with its whole text selected (the caret, at the end, in view).
void FocusAndSelectAll(CWnd& dialog, UINT id)
{
    if (auto* edit = static_cast<CEdit*>(dialog.GetDlgItem(static_cast<int>(id))))
    {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}
} // namespace

// Holds the edited copy of the parameters and the helpers bound to the dialog's controls. The
// access and position are plain pointers that are not deleted here, so both must outlive their use
// by the dialog.
struct FilterTempOffsetDialog::Impl
{
    Impl(CDialog& dialog, const FilterTempOffsetParams& params, bool mainOffset, bool locked,
         FilterOutsideAccess* access, IDialogPosition* position)
        : params(params), mainOffset(mainOffset), locked(locked), access(access), position(position),
          host(dialog, D::kConstantEdit, D::kConstantSpin)
    {
    }
    // Null without an access or when the access has no thermogram; value conversion and the unit
    // text are then asked with null.
    CThermo* Thermo() const { return access ? access->GetThermo() : nullptr; }

    FilterTempOffsetParams params;
    bool mainOffset;
    bool locked;
    FilterOutsideAccess* access;
    IDialogPosition* position;
    WindowCollapser collapser;
    // Declared before spin, so that it is destroyed after the control that points to it.
    CDialogItemSpinHost host;
    CDoubleSpinButtonCtrl spin;
};

BEGIN_MESSAGE_MAP(FilterTempOffsetDialog, CDialog)
ON_BN_CLICKED(FilterTempOffsetDialog::kConstantRadio, OnClickRadio)
ON_BN_CLICKED(FilterTempOffsetDialog::kScriptRadio, OnClickRadio)
ON_NOTIFY(UDN_DELTAPOS, FilterTempOffsetDialog::kConstantSpin, OnDeltaPos)
END_MESSAGE_MAP()

FilterTempOffsetDialog::FilterTempOffsetDialog(const FilterTempOffsetParams& params, bool mainOffset, bool locked,
                                               FilterOutsideAccess* access, IDialogPosition* position, CWnd* parent)
    : CDialog(IDD, parent), m_impl(std::make_unique<Impl>(*this, params, mainOffset, locked, access, position))
{
    RegisterTemplate();
}

FilterTempOffsetDialog::~FilterTempOffsetDialog()
{
    // The spin control lets go of its host while both still exist.
    m_impl->spin.SetHost(nullptr);
}

const FilterTempOffsetParams& FilterTempOffsetDialog::GetParams() const
{
    return m_impl->params;
}

BOOL FilterTempOffsetDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    Impl& d = *m_impl;
    // The positions are recorded while the script area is still expanded, before UpdateLayout may
    // collapse it.
    d.collapser.RegisterInitialPositions(this);
    d.collapser.AddArea(kScriptArea, kScriptEdit);
    if (d.position)
        d.position->PlaceDialog(this);
    else
        CenterWindow(m_pParentWnd);

    if (CWnd* spin = GetDlgItem(kConstantSpin))
        spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(kConstantEdit)->GetSafeHwnd()));
    // The host must be set before the range, decimals and position, so that the spin control has
    // the edit to work with.
    d.spin.SetHost(&d.host);
    // The stored offset is converted for the current thermogram, so that the number shown agrees
    // with the unit text set below.
    const t_value offset = d.params.offset.ConvertTo(d.Thermo());
    d.spin.SetRange(-10000, 10000);
    // As the other value dialogs: the value's own decimals for both the steps and the text.
    d.spin.SetDecimals(offset.Precision(), offset.Precision());
    d.spin.SetPosition(offset.GetValue());
    d.spin.SetDefaultValue(0);
    SetDlgItemText(kScriptEdit, d.params.script);
    // The radio button has to be checked before UpdateLayout, which reads the choice from the
    // button and not from the parameters.
    CheckRadioButton(kConstantRadio, kScriptRadio, d.params.use_script ? kScriptRadio : kConstantRadio);
    UpdateLayout();
    SetDlgItemText(kUnitText, ValueUnit(d.Thermo()));
    // Runs after UpdateLayout so that a locked dialog ends with its inputs disabled, including the
    // script edit, which UpdateLayout does not disable.
    UpdateEnabling();
    return FALSE; // the focus is set
}

bool FilterTempOffsetDialog::ScriptChosen() const
{
    return IsDlgButtonChecked(kScriptRadio) == BST_CHECKED;
}

// Brings the inputs in line with the checked radio button, at start and after a click on either
// button. The script area is shown before its edit gets the focus, and the constant's controls are
// enabled before theirs does, because a hidden or disabled window cannot take keyboard input.
void FilterTempOffsetDialog::UpdateLayout()
{
    Impl& d = *m_impl;
    if (ScriptChosen())
    {
        Enable(*this, kConstantEdit, false);
        Enable(*this, kConstantSpin, false);
        d.collapser.ShowArea(kScriptArea, true);
        d.collapser.Layout();
        FocusAndSelectAll(*this, kScriptEdit);
    }
    else
    {
        // A locked dialog keeps the constant's controls disabled even when the constant is chosen.
        Enable(*this, kConstantEdit, !d.locked);
        Enable(*this, kConstantSpin, !d.locked);
        d.collapser.CollapseArea(kScriptArea);
        FocusAndSelectAll(*this, kConstantEdit);
        d.collapser.Layout();
    }
}

void FilterTempOffsetDialog::UpdateEnabling()
{
    const bool enable = !m_impl->locked;
    for (UINT id : {UINT(kConstantRadio), UINT(kScriptRadio), UINT(kScriptEdit), UINT(IDOK)})
        Enable(*this, id, enable);
    // In an unlocked dialog the constant's edit and spin button stay as UpdateLayout left them,
    // since they depend on the chosen radio button.
    if (!enable)
    {
        Enable(*this, kConstantEdit, false);
        Enable(*this, kConstantSpin, false);
    }
}

void FilterTempOffsetDialog::OnClickRadio()
{
    UpdateLayout();
}

void FilterTempOffsetDialog::OnDeltaPos(NMHDR* header, LRESULT* result)
{
    // The spin control may change the step through the pointer, so the result is written back to
    // the notification for the up-down control to use. Without a header the step counts as 0.
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    int delta = updown ? updown->iDelta : 0;
    *result = m_impl->spin.OnDeltaPos(&delta);
    if (updown)
        updown->iDelta = delta;
}

void FilterTempOffsetDialog::OnOK()
{
    Impl& d = *m_impl;
    // Return can still lead here although the OK button is disabled, so a locked dialog leaves by
    // the cancel path and stores nothing.
    if (d.locked)
    {
        OnCancel();
        return;
    }
    // Works on a copy, so that the early return below cannot leave half-changed parameters for
    // GetParams.
    FilterTempOffsetParams params = d.params;
    params.use_script = ScriptChosen() ? 1 : 0;
    // The flag marks the value as a temperature difference, not an absolute temperature. The
    // number comes from the spin control, not straight from the edit's text.
    params.offset = t_value(d.spin.GetPosition(), d.Thermo(), true);
    // The script is kept even when the constant is chosen, but it is validated only when it
    // decides the offset.
    GetDlgItemText(kScriptEdit, params.script);
    if (params.use_script)
    {
        CString error;
        const bool accepted = ValidateOffsetScript(params.script, d.mainOffset, d.access, error);
        // An accepted script may still come with a message, which is then shown as information; a
        // refused one shows an error icon. The message appears before the decision to stay open.
        if (!error.IsEmpty())
            ExtendedMessageBox(this, error, accepted ? MB_ICONINFORMATION : MB_ICONERROR, {{IDOK, CString()}}, IDOK);
        if (!accepted)
            return;
    }
    // Stored before the base call closes the dialog, so that GetParams returns the new values
    // afterwards.
    d.params = params;
    CDialog::OnOK();
}
} // namespace quarnet
