#pragma once
// The dew-point dialog as a window: the template 11012 with its controls, whose notifications go
// to CDialogDewPointLogic and which the logic reaches through IDialogDewPointView. Opened on the
// requested corner and kept on the screen, translated, with the emphasised labels in bold.

#include "afx/Dialog.h"
#include "kalo/core/DialogDewPoint.h"

namespace quarnet
{

class CDialogDewPoint : public CDialog, private IDialogDewPointView
{
public:
    CDialogDewPoint(CDialogDewPointLogic& logic, CWnd* parent);
    ~CDialogDewPoint() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Runs the dialog modally for CPropDewPoint::Edit; the runner the window layer installs.
    static int Run(CDialogDewPointLogic& logic, CWnd* parent);

protected:
    afx_msg void OnChangeAirTemperature();
    afx_msg void OnChangeHumidity();
    afx_msg void OnChangeDewPoint();
    afx_msg void OnClickOverride();
    afx_msg void OnClickShowIsoline();
    afx_msg void OnDeltaPosDewPoint(NMHDR* header, LRESULT* result);
    afx_msg void OnDeltaPosAirTemperature(NMHDR* header, LRESULT* result);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CString GetItemText(int id) const override;
    void SetItemText(int id, const CString& text) override;
    int IsItemChecked(int id) const override;
    void CheckItem(int id, int checked) override;
    void EnableItem(int id, int enable) override;
    void SetItemReadOnly(int id, int readOnly) override;
    void FocusItem(int id) override;
    void StartTimer(UINT_PTR id, UINT elapse) override;
    void StopTimer(UINT_PTR id) override;
    void EndDialog(int result) override;

    void DeltaPos(int spinId, NMHDR* header, LRESULT* result);

    CDialogDewPointLogic& m_logic;
    bool m_attached = false;
};

} // namespace quarnet
