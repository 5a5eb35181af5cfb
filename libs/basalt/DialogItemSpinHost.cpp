/*
 * Reaches a dialog's edit and spin by control id afresh on each call and keeps no child window
 * pointers; HasBuddy answers false while the dialog has no window.
 */
#include "basalt/DialogItemSpinHost.h"

#include "afx/Controls.h"
#include "afx/Wnd.h"

namespace quarnet
{
bool CDialogItemSpinHost::HasBuddy() const
{
    return m_dialog.GetSafeHwnd() != nullptr && m_dialog.GetDlgItem(static_cast<int>(m_buddy)) != nullptr;
}

CString CDialogItemSpinHost::GetBuddyText() const
{
    CString text;
    m_dialog.GetDlgItemText(static_cast<int>(m_buddy), text);
    return text;
}

void CDialogItemSpinHost::SetBuddyText(const CString& text)
{
    m_dialog.SetDlgItemText(static_cast<int>(m_buddy), text);
}

void CDialogItemSpinHost::SetIntegerRange(int lower, int upper)
{
    // UDM_SETRANGE32 carries both bounds as full ints; without the spin control the range is
    // dropped.
    if (CWnd* item = m_dialog.GetDlgItem(static_cast<int>(m_spin)))
        item->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}
} // namespace quarnet
