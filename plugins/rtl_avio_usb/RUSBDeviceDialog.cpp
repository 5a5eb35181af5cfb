/*
 * Shows a modeless window that turns the user's choices into calls on one shared camera device.
 * OnInitDialog fills the controls from the device; the handlers for mode, visual video and range
 * pass changes back and raise status 0. While m_updating is set, a control is being changed by the
 * code and not by the user. Focus works through timers: a pause in typing sends the position, and
 * a later timer reads back what the camera reports.
 */
#include "rtl_avio_usb/RUSBDeviceDialog.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "rtl_avio_usb/RUSBCommandsDialog.h"
#include "rtl_avio_usb/RUSBDevice.h"

#include <mutex>

#ifndef EM_SCROLLCARET
#define EM_SCROLLCARET 0x00B7
#endif

namespace quarnet
{
namespace
{
const char kPlacementSection[] = "Realtime Settings\\RtlAvioUsb";
const char kPlacementEntry[] = "RUSBDeviceDialogWindowPlacement";

// Registers the template once per process; the constructor calls this so that Create finds
// kTemplateId.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // Without CBS_SORT the items keep the order in which they are added, so a position in
            // the range list is also the range index.
            const DWORD list = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            // UDS_AUTOBUDDY pairs the spin control with the control before it, so the focus edit
            // has to stay directly ahead of it in the list. UDS_NOTHOUSANDS keeps 1023 from
            // showing with a separator.
            const DWORD spin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            using D = RUSBDeviceDialog;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::kTemplateId,
                             "NEC-Avio R-series",
                             0,
                             0,
                             95,
                             155,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Static", static_cast<UINT>(IDC_STATIC), "**(QV002654_Mode):", 7, 7, 81, 8, 0},
                                 {"ComboBox", D::kModeId, "", 7, 17, 81, 80, list},
                                 {"Button", D::kVisualId, "QV001298_Enable visual video", 7, 35, 81, 10,
                                  WS_TABSTOP | BS_AUTOCHECKBOX},
                                 {"Static", static_cast<UINT>(IDC_STATIC), "QV001509_Range:", 7, 51, 81, 8, 0},
                                 {"ComboBox", D::kRangeId, "", 7, 61, 81, 80, list},
                                 {"Static", static_cast<UINT>(IDC_STATIC), "QV001510_Focus:", 7, 79, 81, 8, 0},
                                 {"Edit", D::kFocusEditId, "", 7, 89, 40, 14,
                                  WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER},
                                 {"msctls_updown32", D::kFocusSpinId, "", 47, 89, 11, 14, spin},
                                 {"Button", D::kAutoFocusId, "QV001513_Auto", 60, 89, 28, 14, WS_TABSTOP},
                                 {"Button", D::kNucId, "QV001304_NUC", 7, 111, 81, 14, WS_TABSTOP},
                                 {"Button", D::kCommandId, "**(QV001306_Command) ...", 7, 133, 81, 14, WS_TABSTOP},
                             }});
        });
}

CComboBox* Combo(CWnd& dialog, UINT id)
{
    return static_cast<CComboBox*>(dialog.GetDlgItem(id));
}

CSpinButtonCtrl* Spin(CWnd& dialog)
{
    return static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(RUSBDeviceDialog::kFocusSpinId));
}
} // namespace

BEGIN_MESSAGE_MAP(RUSBDeviceDialog, CDialog)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_CBN_SELCHANGE(RUSBDeviceDialog::kModeId, OnModeChanged)
ON_BN_CLICKED(RUSBDeviceDialog::kVisualId, OnVisualClicked)
ON_CBN_SELCHANGE(RUSBDeviceDialog::kRangeId, OnRangeChanged)
ON_EN_CHANGE(RUSBDeviceDialog::kFocusEditId, OnFocusChanged)
ON_BN_CLICKED(RUSBDeviceDialog::kAutoFocusId, OnAutoFocus)
ON_BN_CLICKED(RUSBDeviceDialog::kNucId, OnNuc)
ON_BN_CLICKED(RUSBDeviceDialog::kCommandId, OnCommands)
END_MESSAGE_MAP()

RUSBDeviceDialog::RUSBDeviceDialog(RUSBDevice* device, int placementMode)
    : m_device(device), m_placementMode(placementMode)
{
    RegisterTemplate();
}

// Defined here, where RUSBDevice is a complete type, because destroying m_device releases the
// device.
RUSBDeviceDialog::~RUSBDeviceDialog() = default;

BOOL RUSBDeviceDialog::CreateModeless(CWnd* parent)
{
    if (!Create(kTemplateId, parent))
        return FALSE;
    if (m_placementMode != kNoPlacement)
    {
        CRect own;
        GetWindowRect(&own);
        CenterWindow();
        int showCmd = SW_SHOWNORMAL;
        if (RestoreWindowPlacement(this, kPlacementEntry, kPlacementSection, showCmd))
        {
            // Just the stored position is used: the size measured before the restore is put back,
            // so a stored size cannot stretch or cut the window.
            CRect placed;
            GetWindowRect(&placed);
            SetWindowPos(nullptr, placed.left, placed.top, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        ShowWindow(SW_SHOWNOACTIVATE);
    }
    return TRUE;
}

BOOL RUSBDeviceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Set while the controls are filled: SetPos32 writes the number into the focus edit, whose
    // change notification would otherwise start the timer that sends a focus command.
    m_updating = 1;
    CWaitCursor wait;
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetWindowText(m_device->GetCameraName());
    // The models append their modes to the vector, so it has to be empty first.
    m_frameModes.clear();
    int defaultIndex = 0;
    m_device->GetFrameModes(m_frameModes, defaultIndex);
    if (CComboBox* modes = Combo(*this, kModeId))
        for (size_t i = 0; i < m_frameModes.size(); ++i)
        {
            const int item = modes->AddString(m_frameModes[i].name);
            modes->SetItemData(item, i);
            if (m_frameModes[i].SameAs(m_device->GetFrameMode()))
                modes->SetCurSel(item);
        }
    std::vector<CString> ranges;
    m_device->GetRanges(ranges);
    m_selectedRange = m_device->GetRange();
    if (CComboBox* list = Combo(*this, kRangeId))
    {
        for (const CString& range : ranges)
            list->AddString(range);
        list->SetCurSel(m_selectedRange);
    }
    if (CSpinButtonCtrl* spin = Spin(*this))
    {
        int low = 0, high = 0;
        m_device->GetFocusRange(low, high);
        spin->SetRange32(low, high);
        spin->SetPos32(m_device->GetFocus());
    }
    RefreshVisual();
    m_updating = 0;
    return TRUE;
}

void RUSBDeviceDialog::OnDestroy()
{
    if (m_placementMode != kNoPlacement)
        RememberWindowPlacement(this, kPlacementEntry, kPlacementSection);
    CDialog::OnDestroy();
}

// Follows the mode the device holds, not the selection in the list. Without a visual stream the
// box is both disabled and unchecked.
void RUSBDeviceDialog::RefreshVisual()
{
    CButton* box = static_cast<CButton*>(GetDlgItem(kVisualId));
    if (!box)
        return;
    const bool streams = m_device->GetFrameMode().visual != 0;
    box->EnableWindow(streams ? TRUE : FALSE);
    box->SetCheck(streams && m_device->IsVisualEnabled() ? BST_CHECKED : BST_UNCHECKED);
}

void RUSBDeviceDialog::OnModeChanged()
{
    CComboBox* modes = Combo(*this, kModeId);
    if (m_updating || !modes || modes->GetCurSel() < 0)
        return;
    const size_t index = modes->GetItemData(modes->GetCurSel());
    if (index >= m_frameModes.size())
        return;
    CWaitCursor wait;
    const RUSBFrameMode& mode = m_frameModes[index];
    m_device->SetFrameMode(mode);
    // Needed for modes with visual video, because SetFrameMode switches it off but not on.
    m_device->SetVisualEnabled(mode.visual != 0);
    RefreshVisual();
    m_device->FireStatus(0);
}

void RUSBDeviceDialog::OnVisualClicked()
{
    CButton* box = static_cast<CButton*>(GetDlgItem(kVisualId));
    if (m_updating || !box)
        return;
    m_device->SetVisualEnabled(box->GetCheck() == BST_CHECKED);
    m_device->FireStatus(0);
}

void RUSBDeviceDialog::OnRangeChanged()
{
    CComboBox* list = Combo(*this, kRangeId);
    if (m_updating || !list)
        return;
    CWaitCursor wait;
    const int index = list->GetCurSel();
    // On failure the list goes back to the range the device still holds. SetCurSel sends no
    // CBN_SELCHANGE, so this does not enter the handler again.
    if (m_device->SetRange(index))
    {
        m_selectedRange = index;
        m_device->FireStatus(0);
    }
    else
        list->SetCurSel(m_device->GetRange());
}

void RUSBDeviceDialog::OnFocusChanged()
{
    if (m_updating)
        return;
    // Typing and spinning send one focus command once the user pauses.
    KillTimer(kReadFocusTimer);
    // SetTimer with an id in use restarts that timer: keystrokes at 0, 200 and 400 ms lead to one
    // command at about 900 ms. The pending read-back is cancelled first, since it would overwrite
    // the number being typed.
    SetTimer(kSendFocusTimer, 500);
}

void RUSBDeviceDialog::OnAutoFocus()
{
    {
        CWaitCursor wait;
        m_device->AutoFocus();
    }
    // The camera finds the position by itself, so it is read back a second later.
    SetTimer(kAutoFocusTimer, 1000);
}

void RUSBDeviceDialog::OnNuc()
{
    CWaitCursor wait;
    m_device->Nuc();
}

void RUSBDeviceDialog::OnCommands()
{
    RUSBCommandsDialog console(m_device, this);
    console.DoModal();
}

void RUSBDeviceDialog::ReadFocus()
{
    // Writing the position changes the edit text; with m_updating set, OnFocusChanged ignores this
    // and the value just read is not sent back as a command.
    m_updating = 1;
    if (CSpinButtonCtrl* spin = Spin(*this))
        spin->SetPos32(m_device->GetFocus());
    CWnd* edit = GetDlgItem(kFocusEditId);
    if (edit && CWnd::GetFocus() == edit)
    {
        // If the user is in the edit, the whole number is selected so that the next digit typed
        // replaces it.
        static_cast<CEdit*>(edit)->SetSel(0, -1);
        edit->SendMessage(EM_SCROLLCARET);
    }
    m_updating = 0;
}

void RUSBDeviceDialog::OnTimer(UINT_PTR id)
{
    switch (id)
    {
    case kSendFocusTimer:
        // Win32 timers repeat until killed, so each one is stopped before its work to make it act
        // once.
        KillTimer(kSendFocusTimer);
        if (CSpinButtonCtrl* spin = Spin(*this))
            m_device->SetFocus(spin->GetPos32());
        m_device->FireStatus(0);
        // Gives the camera two seconds, after which its reported position replaces the requested
        // one in the control.
        SetTimer(kReadFocusTimer, 2000);
        break;
    case kReadFocusTimer:
    case kAutoFocusTimer:
        KillTimer(id);
        ReadFocus();
        // A manual change raised status 0 when it was sent; after autofocus the new position is
        // known only now.
        if (id == kAutoFocusTimer)
            m_device->FireStatus(0);
        break;
    default:
        CDialog::OnTimer(id);
        break;
    }
}
} // namespace quarnet
