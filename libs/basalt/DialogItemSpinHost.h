#pragma once
// The usual host of a dialog's floating-point spin: its buddy is an edit of the dialog, reached by
// id, and its integer range goes to the spin control of the dialog.

#include "basalt/DoubleSpinButtonCtrl.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class CDialogItemSpinHost : public IDoubleSpinButtonHost
{
public:
    CDialogItemSpinHost(CWnd& dialog, UINT buddy, UINT spin) : m_dialog(dialog), m_buddy(buddy), m_spin(spin) {}
    bool HasBuddy() const override;
    CString GetBuddyText() const override;
    void SetBuddyText(const CString& text) override;
    void SetIntegerRange(int lower, int upper) override;

private:
    CWnd& m_dialog;
    UINT m_buddy;
    UINT m_spin;
};
} // namespace quarnet
