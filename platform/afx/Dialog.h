#pragma once
// CDialog from a dialog template (dialog units from the dialog font), modal through the modal hook or modeless,
// and data exchange with validation (CDataExchange, DDX_ and DDV_ functions).

#include "afx/Wnd.h"

class CDialog : public CWnd
{
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Modal: the dialog is created, initialised, and then answered by the modal hook or the user.
    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Dialog units to pixels, from the dialog font.
    void MapDialogRect(LPRECT lpRect) const;
    void NextDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    // While the dialog runs modally, Enter and Escape are its dialog keys (TranslateDialogKey).
    BOOL PreTranslateMessage(MSG* pMsg) override;

    UINT m_nIDHelp = 0;
    UINT m_lpszTemplateName = 0;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    afx_msg void OnOKCommand() { OnOK(); }
    afx_msg void OnCancelCommand() { OnCancel(); }
    BOOL CreateFromTemplate(UINT nIDTemplate, CWnd* pParentWnd, bool modal, bool child = false);
    // A dialog inside another window (a property page), hidden until shown.
    BOOL CreateChildFromTemplate(UINT nIDTemplate, CWnd* pParentWnd)
    {
        return CreateFromTemplate(nIDTemplate, pParentWnd, false, true);
    }
    int m_baseX = 6;
    int m_baseY = 13;
    bool m_modalRunning = false;
};

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus on the last prepared control and ends the exchange (throws the framework's user exception).
    [[noreturn]] void Fail();
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

namespace quarnet::afx
{
// The dialog keys of a modal dialog, as the dialog manager gives them: Enter pressed in the dialog
// presses the push button that has the focus, else the default push button (the first with
// BS_DEFPUSHBUTTON, IDOK without one), and does nothing while that button is disabled; Escape is
// IDCANCEL. A control that answers WM_GETDLGCODE with DLGC_WANTALLKEYS keeps the key. True when
// the message was a dialog key of `dialog`.
bool TranslateDialogKey(HWND dialog, MSG* msg);
// Delivers the messages waiting now as a modal loop does (the thread's PreTranslateMessage first),
// until the dialog ends (its result is no longer -1): one step of a modal dialog answered through
// the modal hook.
void PumpModalStep(const int& modalResult);
} // namespace quarnet::afx
