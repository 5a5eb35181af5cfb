/*
 * Shows a reference temperature in the current unit and writes the edited state back in Kelvin.
 * Opening copies flag and value from the object into the members and controls. From then on
 * UpdateReference is the one way back, run on each click of the box and on OK, and EnableValue
 * makes edit and spin follow the flag. Stepping or typing a value alone does not touch the object
 * until one of these happens.
 */
#include "korvalis/analysis/DialogReferenceTemperature.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/DialogPosition.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/TemperatureUnit.h"

#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogReferenceTemperature;

void RegisterTemplate()
{
    // The constructor calls this for every dialog, yet the template is registered only once.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV001278_Reference Temperature",
                    0,
                    0,
                    145,
                    97,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", static_cast<UINT>(IDC_STATIC),
                         "QV001919_Temperature measurements will show difference to this reference value.", 7, 10, 134,
                         30, SS_EDITCONTROL},
                        {"Button", D::kEnableCheck, "D0015_Enable", 7, 44, 70, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Edit", D::kValueEdit, "", 80, 44, 42, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"msctls_updown32", D::kValueSpin, "", 125, 42, 11, 14, UDS_ARROWKEYS},
                        {"Button", IDOK, "D0000_OK", 39, 79, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 91, 79, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReferenceTemperature, CDialog)
ON_BN_CLICKED(CDialogReferenceTemperature::kEnableCheck, OnClickEnable)
ON_NOTIFY(UDN_DELTAPOS, CDialogReferenceTemperature::kValueSpin, OnDeltaPosValue)
END_MESSAGE_MAP()

CDialogReferenceTemperature::CDialogReferenceTemperature(CWnd* parent, CReferenceTemperature* reference)
    : CDialog(IDD, parent), m_reference(reference)
{
    RegisterTemplate();
}

CDialogReferenceTemperature::~CDialogReferenceTemperature()
{
    // The host refers to this dialog, so the spin is detached while both are still whole.
    m_spin.SetHost(nullptr);
}

BOOL CDialogReferenceTemperature::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Without an object the dialog still opens, switched off and with the value 0.
    if (m_reference)
    {
        m_enabled = m_reference->GetEnabled();
        m_value = KelvinToCurrentUnit(m_reference->GetTemperature());
    }
    CheckDlgButton(kEnableCheck, m_enabled ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* spin = GetDlgItem(kValueSpin))
        spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(kValueEdit)->GetSafeHwnd()));
    m_spin.SetHost(&m_spinHost);
    const int precision = TemperaturePrecision();
    m_spin.SetDecimals(precision, precision);
    // The limits are converted like the value, so with Celsius as the unit the spin starts at
    // -273.15.
    m_spin.SetRange(KelvinToCurrentUnit(kLowestKelvin), KelvinToCurrentUnit(kHighestKelvin));
    m_spin.SetPosition(m_value);
    // When enabled, the value gets the focus here; when not, the edit is disabled and cannot take
    // it, so the box gets it below.
    EnableValue(m_enabled != 0);
    if (!m_enabled)
        if (CWnd* box = GetDlgItem(kEnableCheck))
            box->SetFocus();
    if (m_position)
        m_position->PlaceDialog(this);
    // The focus was set here.
    return FALSE;
}

void CDialogReferenceTemperature::EnableValue(bool focus)
{
    CWnd* edit = GetDlgItem(kValueEdit);
    for (UINT id : {kValueEdit, kValueSpin})
        if (CWnd* item = GetDlgItem(static_cast<int>(id)))
            item->EnableWindow(m_enabled ? TRUE : FALSE);
    // The selection from 0 to -1 covers the whole text, so typing replaces the old value.
    if (focus && m_enabled && edit)
    {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
}

void CDialogReferenceTemperature::UpdateReference()
{
    // The members take the control state first, so EnableValue works with the new flag even when
    // there is no object to write to.
    m_enabled = IsDlgButtonChecked(kEnableCheck) == BST_CHECKED ? 1 : 0;
    m_value = m_spin.GetPosition();
    if (!m_reference)
        return;
    m_reference->SetEnabled(m_enabled);
    m_reference->SetTemperature(CurrentUnitToKelvin(m_value));
}

void CDialogReferenceTemperature::OnClickEnable()
{
    // The update must come first because EnableValue reads m_enabled. A click also writes the
    // current value, and Cancel does not take that back; this is why the dialog works on a copy.
    UpdateReference();
    EnableValue(true);
    // Switched off, the focus stays with the box rather than leaving with the disabled value.
    if (!m_enabled)
        if (CWnd* box = GetDlgItem(kEnableCheck))
            box->SetFocus();
}

void CDialogReferenceTemperature::OnDeltaPosValue(NMHDR* header, LRESULT* result)
{
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    // The spin works on a copy of the step and its return value answers the notification.
    int delta = updown ? updown->iDelta : 0;
    *result = m_spin.OnDeltaPos(&delta);
}

void CDialogReferenceTemperature::OnOK()
{
    // Fetches a value typed or stepped since the last click before the dialog closes.
    UpdateReference();
    CDialog::OnOK();
}
} // namespace quarnet
