/*
 * Edits the length a ruler stands for and the unit it is given in. Opening fills the unit list
 * from the coordinate system of the ruler's owner and remembers the ruler's unit. Nothing reaches
 * the ruler before OK, which checks the length, compares both values with the ruler's and wraps a
 * real change in one object change of the owner. Cancel therefore has nothing to restore.
 */
#include "korvalis/analysis/DialogRulerObj.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaRulerObj.h"

#include <cmath>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CDialogRulerObj;

void RegisterTemplate()
{
    // Every dialog constructed calls this, but the registration runs once per process.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               D::IDD,
                               "D0336_Ruler Properties",
                               0,
                               0,
                               164,
                               70,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", static_cast<UINT>(IDC_STATIC), "D0337_Length:", 7, 9, 50, 8, 0},
                                   {"Edit", D::kLengthEdit, "", 60, 7, 97, 14,
                                    WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                   {"Static", static_cast<UINT>(IDC_STATIC), "D0338_Unit:", 7, 28, 50, 8, 0},
                                   {"ComboBox", D::kUnitCombo, "", 60, 26, 97, 80,
                                    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                                   {"Button", IDOK, "D0000_OK", 52, 49, 50, 14,
                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   {"Button", IDCANCEL, "D0001_Cancel", 107, 49, 50, 14, WS_TABSTOP},
                               }});
                   });
}

// Gives the owner's coordinate system, or a default-constructed one when ruler, owner or system is
// missing. The fallback is static, so the returned reference stays valid after the call.
const CCoordinateSystem& SystemOf(AnaRulerObj* ruler)
{
    static const CCoordinateSystem pixels;
    CCoordinateSystem* system = ruler && ruler->GetOwner() ? ruler->GetOwner()->GetCoordinateSystem() : nullptr;
    return system ? *system : pixels;
}
} // namespace

CDialogRulerObj::CDialogRulerObj(AnaRulerObj* ruler, CWnd* parent) : CDialog(IDD, parent), m_ruler(ruler)
{
    RegisterTemplate();
}

BOOL CDialogRulerObj::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Without a ruler the value is -1, which matches no unit, so the list opens with nothing
    // selected.
    m_initialUnit = m_ruler ? m_ruler->GetUnit() : -1;
    const CCoordinateSystem& system = SystemOf(m_ruler);
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kUnitCombo)))
    {
        for (int i = 0; i < system.GetUnitCount(); ++i)
        {
            const CUnit unit = system.GetUnit(i);
            if (!unit.IsUsable())
                continue;
            const int item = combo->AddString(unit.GetText(0));
            // Skipped units shift the list positions, so each item carries its unit index. If unit
            // 1 of 0, 1 and 2 is not usable, unit 2 stands at position 1 with item data 2.
            combo->SetItemData(item, static_cast<DWORD_PTR>(i));
            if (i == m_initialUnit)
                combo->SetCurSel(item);
        }
    }
    if (m_ruler)
    {
        CString text;
        // The %g format drops trailing zeros, so a length of 2.50 appears as 2.5.
        text.Format("%g", m_ruler->GetLength());
        SetDlgItemText(kLengthEdit, text);
    }
    CenterWindow(GetParent());
    return TRUE;
}

void CDialogRulerObj::OnOK()
{
    CString text;
    GetDlgItemText(kLengthEdit, text);
    double value = 0;
    // Only a positive length stands for something: 0, a negative or an endless one is refused
    // like text that is no number.
    if (!StringToDouble(text, &value) || !std::isfinite(value) || value <= 0)
    {
        // Returning without CDialog::OnOK keeps the dialog open, and the focus goes back to the
        // length for correction.
        AfxMessageBox(TranslateText("S0064", "Invalid input."), MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* edit = GetDlgItem(kLengthEdit))
            edit->SetFocus();
        return;
    }
    // With nothing selected in the list the unit found at opening is kept.
    int unit = m_initialUnit;
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kUnitCombo)))
    {
        const int item = combo->GetCurSel();
        if (item >= 0)
            unit = static_cast<int>(combo->GetItemData(item));
    }
    AnaObjectOwner* owner = m_ruler ? m_ruler->GetOwner() : nullptr;
    // Confirming without a change leaves the ruler alone and begins no object change.
    if (m_ruler && (value != m_ruler->GetLength() || unit != m_ruler->GetUnit()))
    {
        const CCoordinateSystem& system = SystemOf(m_ruler);
        AnaObjectChange change;
        // The change has to begin before the setters, while the ruler still has its old values,
        // and ends after both, so length and unit form one step. A ruler without an owner is
        // changed directly.
        if (owner)
            change = owner->BeginObjectChange(m_ruler);
        m_ruler->SetLength(value);
        m_ruler->SetUnit(system.GetUnitIndex(system.GetUnit(unit)));
        if (owner)
            owner->EndObjectChange(change, true, m_ruler, kChangeParameter);
    }
    CDialog::OnOK();
}
} // namespace quarnet
