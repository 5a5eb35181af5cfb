#pragma once
// A small modeless window that tells the user a long command is running (building or updating a
// summary table). It lives exactly as long as its object, shows itself at once, and Enter and
// Escape do not close it.

#include "afx/Dialog.h"

namespace quarnet
{
class CDialogProgressIndicator : public CDialog
{
public:
    enum : UINT
    {
        IDD = 121,
        IDC_MESSAGE = 127,
        IDC_ICON = 128
    };

    // windowToRepaint (may be null) is repainted first, so what the message will cover is current.
    // When the window cannot be made nothing is shown.
    CDialogProgressIndicator(const CString& message, CWnd* windowToRepaint);
    ~CDialogProgressIndicator() override;
    CDialogProgressIndicator(const CDialogProgressIndicator&) = delete;
    CDialogProgressIndicator& operator=(const CDialogProgressIndicator&) = delete;

    void SetMessage(const CString& text);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
};
} // namespace quarnet
