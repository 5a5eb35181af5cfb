/*
 * Shows the dew-point dialog as a real window and passes messages both ways between it and the
 * CDialogDewPointLogic it is given. Edits, clicks, spin steps and timer ticks arrive through the
 * message map and go on to the logic with the control's number; the logic acts on the controls
 * through the private view methods at the end. The view is attached at the start of OnInitDialog
 * and detached in OnDestroy. The window keeps a plain reference to the logic, so the logic must
 * outlive it.
 */
#include "kalo/core/DialogDewPointWindow.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"

#include <cstdlib>
#include <mutex>

namespace quarnet
{

namespace
{
using Logic = CDialogDewPointLogic;

void RegisterTemplate()
{
    // The constructor calls this for each dialog, but the template is registered once per process;
    // call_once also makes a second thread wait until the first has finished.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            // No UDS_AUTOBUDDY here, so each spin is tied to its edit in OnInitDialog. Only the
            // humidity spin adds UDS_SETBUDDYINT: on the other two the control would write its own
            // whole-number position over a decimal text.
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    Logic::IDD,
                    "DP001_Dew point",
                    0,
                    0,
                    196,
                    118,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", Logic::IDC_AIR_TEMPERATURE_CAPTION, "", 7, 9, 100, 8, 0},
                        {"Edit", Logic::IDC_AIR_TEMPERATURE, "", 110, 7, 66, 14, edit},
                        {"msctls_updown32", Logic::IDC_AIR_TEMPERATURE_SPIN, "", 176, 7, 11, 14, spin},
                        {"Static", Logic::IDC_HUMIDITY_CAPTION, "", 7, 27, 100, 8, 0},
                        {"Edit", Logic::IDC_HUMIDITY, "", 110, 25, 66, 14, edit},
                        {"msctls_updown32", Logic::IDC_HUMIDITY_SPIN, "", 176, 25, 11, 14, spin | UDS_SETBUDDYINT},
                        {"Static", Logic::IDC_DEW_POINT_CAPTION, "", 7, 45, 100, 8, 0},
                        {"Edit", Logic::IDC_DEW_POINT, "", 110, 43, 66, 14, edit},
                        {"msctls_updown32", Logic::IDC_DEW_POINT_SPIN, "", 176, 43, 11, 14, spin},
                        {"Button", Logic::IDC_OVERRIDE, "DP002_Dew point given by hand", 7, 63, 180, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", Logic::IDC_SHOW_ISOLINE, "DP003_Show the isoline", 7, 77, 180, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "DP004_OK", 84, 97, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "DP005_Cancel", 139, 97, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogDewPoint, CDialog)
ON_EN_CHANGE(CDialogDewPointLogic::IDC_AIR_TEMPERATURE, OnChangeAirTemperature)
ON_EN_CHANGE(CDialogDewPointLogic::IDC_HUMIDITY, OnChangeHumidity)
ON_EN_CHANGE(CDialogDewPointLogic::IDC_DEW_POINT, OnChangeDewPoint)
ON_BN_CLICKED(CDialogDewPointLogic::IDC_OVERRIDE, OnClickOverride)
ON_BN_CLICKED(CDialogDewPointLogic::IDC_SHOW_ISOLINE, OnClickShowIsoline)
ON_NOTIFY(UDN_DELTAPOS, CDialogDewPointLogic::IDC_DEW_POINT_SPIN, OnDeltaPosDewPoint)
ON_NOTIFY(UDN_DELTAPOS, CDialogDewPointLogic::IDC_AIR_TEMPERATURE_SPIN, OnDeltaPosAirTemperature)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogDewPoint::CDialogDewPoint(CDialogDewPointLogic& logic, CWnd* parent)
    : CDialog(CDialogDewPointLogic::IDD, parent), m_logic(logic)
{
    // The base class has been given just the template's number; the template itself must be
    // registered before DoModal looks it up.
    RegisterTemplate();
}

CDialogDewPoint::~CDialogDewPoint()
{
    // Covers a window that goes away without passing through OnDestroy. The flag keeps the logic
    // from being detached twice.
    if (m_attached)
        m_logic.Detach();
}

int CDialogDewPoint::Run(CDialogDewPointLogic& logic, CWnd* parent)
{
    CDialogDewPoint dialog(logic, parent);
    // Whatever DoModal returns besides IDOK, including its -1 for a dialog that could not be
    // created, counts as cancelled.
    return dialog.DoModal() == IDOK ? CDialogDewPointLogic::kResultOK : CDialogDewPointLogic::kResultCancel;
}

BOOL CDialogDewPoint::OnInitDialog()
{
    // The conversion to the view compiles only inside the class, because the interface is a
    // private base. Attaching comes before the base initialisation so that the logic already has
    // its view if a control sends a notification during the set-up.
    m_logic.Attach(this);
    m_attached = true;
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    if (m_logic.HasRequestedPosition())
    {
        const POINT corner = m_logic.GetRequestedPosition();
        SetWindowPos(nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EnsureWindowOnScreen(m_hWnd);
    }

    // The spins: the integer one counts in its buddy by itself; the floating-point ones are driven
    // by the logic through their buddies' texts.
    const struct
    {
        int spin, buddy;
    } spins[] = {{CDialogDewPointLogic::IDC_AIR_TEMPERATURE_SPIN, CDialogDewPointLogic::IDC_AIR_TEMPERATURE},
                 {CDialogDewPointLogic::IDC_HUMIDITY_SPIN, CDialogDewPointLogic::IDC_HUMIDITY},
                 {CDialogDewPointLogic::IDC_DEW_POINT_SPIN, CDialogDewPointLogic::IDC_DEW_POINT}};
    // Without a buddy the humidity spin would have no edit to write its number into.
    for (const auto& s : spins)
        if (CWnd* spin = GetDlgItem(s.spin))
            spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(s.buddy)->GetSafeHwnd()));
    // An up-down control starts with a range from 100 down to 0, in which the up arrow lowers the
    // number; setting 0 to 100 turns it the right way round.
    if (CWnd* humidity = GetDlgItem(CDialogDewPointLogic::IDC_HUMIDITY_SPIN))
        humidity->SendMessage(UDM_SETRANGE32, 0, 100);

    // The font belongs to the font manager and is not deleted here. When there is none, both items
    // keep the dialog's font.
    if (CFont* bold = CSystemFontManager::Instance().GetGUIFontTT(1.0, 1))
        for (const int id : {CDialogDewPointLogic::IDC_DEW_POINT_CAPTION, CDialogDewPointLogic::IDC_DEW_POINT})
            if (CWnd* item = GetDlgItem(id))
                item->SetFont(bold);

    const BOOL result = m_logic.OnInitDialog();
    if (CWnd* humidity = GetDlgItem(CDialogDewPointLogic::IDC_HUMIDITY_SPIN))
    {
        // The spin counts from its own position, so it is given the number the logic has just put
        // into the edit. With "45" there, the next step up gives 46; an empty text counts as 0,
        // and the control limits the position to its range.
        CString text;
        GetDlgItemText(CDialogDewPointLogic::IDC_HUMIDITY, text);
        humidity->SendMessage(UDM_SETPOS32, 0, std::atoi(text.GetString()));
    }
    return result;
}

void CDialogDewPoint::OnOK()
{
    // The base class is not called, because it would close the dialog at once. Closing is left to
    // the logic, which has the view's EndDialog for it; OnCancel works the same way.
    m_logic.OnOK();
}

void CDialogDewPoint::OnCancel()
{
    m_logic.OnCancel();
}

void CDialogDewPoint::OnChangeAirTemperature()
{
    m_logic.OnEditChange(CDialogDewPointLogic::IDC_AIR_TEMPERATURE);
}

void CDialogDewPoint::OnChangeHumidity()
{
    m_logic.OnEditChange(CDialogDewPointLogic::IDC_HUMIDITY);
}

void CDialogDewPoint::OnChangeDewPoint()
{
    m_logic.OnEditChange(CDialogDewPointLogic::IDC_DEW_POINT);
}

void CDialogDewPoint::OnClickOverride()
{
    m_logic.OnClicked(CDialogDewPointLogic::IDC_OVERRIDE);
}

void CDialogDewPoint::OnClickShowIsoline()
{
    m_logic.OnClicked(CDialogDewPointLogic::IDC_SHOW_ISOLINE);
}

void CDialogDewPoint::DeltaPos(int spinId, NMHDR* header, LRESULT* result)
{
    // NMUPDOWN begins with an NMHDR, which makes the cast valid. The logic gets a copy of the
    // step, so a change it makes there does not reach the control. A result of 1 tells the control
    // to leave its own position alone.
    auto* updown = reinterpret_cast<NMUPDOWN*>(header);
    int delta = updown ? updown->iDelta : 0;
    *result = m_logic.OnDeltaPos(spinId, &delta);
}

void CDialogDewPoint::OnDeltaPosDewPoint(NMHDR* header, LRESULT* result)
{
    DeltaPos(CDialogDewPointLogic::IDC_DEW_POINT_SPIN, header, result);
}

void CDialogDewPoint::OnDeltaPosAirTemperature(NMHDR* header, LRESULT* result)
{
    DeltaPos(CDialogDewPointLogic::IDC_AIR_TEMPERATURE_SPIN, header, result);
}

void CDialogDewPoint::OnTimer(UINT_PTR id)
{
    m_logic.OnTimer(id);
}

void CDialogDewPoint::OnDestroy()
{
    if (m_attached)
    {
        // WM_DESTROY reaches the dialog while its child controls still exist, so the logic is cut
        // off before they disappear.
        m_logic.Detach();
        m_attached = false;
    }
    CDialog::OnDestroy();
}

CString CDialogDewPoint::GetItemText(int id) const
{
    CString text;
    GetDlgItemText(id, text);
    return text;
}

void CDialogDewPoint::SetItemText(int id, const CString& text)
{
    SetDlgItemText(id, text.GetString());
}

int CDialogDewPoint::IsItemChecked(int id) const
{
    return IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
}

void CDialogDewPoint::CheckItem(int id, int checked)
{
    CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CDialogDewPoint::EnableItem(int id, int enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable ? TRUE : FALSE);
}

void CDialogDewPoint::SetItemReadOnly(int id, int readOnly)
{
    // A read-only edit, unlike a disabled one, can still take the focus and have its text selected
    // and copied.
    if (CWnd* item = GetDlgItem(id))
        item->SendMessage(EM_SETREADONLY, readOnly ? TRUE : FALSE);
}

void CDialogDewPoint::FocusItem(int id)
{
    if (CWnd* item = GetDlgItem(id))
        GotoDlgCtrl(item);
}

void CDialogDewPoint::StartTimer(UINT_PTR id, UINT elapse)
{
    SetTimer(id, elapse);
}

void CDialogDewPoint::StopTimer(UINT_PTR id)
{
    KillTimer(id);
}

void CDialogDewPoint::EndDialog(int result)
{
    // The class name is needed: an unqualified call would find this override and recurse without
    // end. The base version makes DoModal return the result to Run.
    CDialog::EndDialog(result);
}

} // namespace quarnet
