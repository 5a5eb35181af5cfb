#pragma once
// The program auto-start settings: what the program starts by itself (acquisition, automation
// mode), the password lock and how many program copies run. In a project with a master project the
// two start settings are the master's and cannot be changed here.

#include "afx/Controls.h"
#include "afx/Dialog.h"

namespace quarnet
{
class RealtimeAutoStart;

class AutoStartDialog : public CDialog
{
public:
    static constexpr UINT IDD = 390;
    static constexpr UINT IDC_START_ACQUISITION = 696;
    static constexpr UINT IDC_START_AUTOMATION = 697;
    static constexpr UINT IDC_PASSWORD_LOCK = 698;
    static constexpr UINT IDC_PASSWORD = 702;
    static constexpr UINT IDC_INSTANCE_COUNT = 692;
    static constexpr UINT IDC_INSTANCE_SPIN = 701;

    explicit AutoStartDialog(CWnd* parent = nullptr);

    bool IsMasterLocked() const { return m_masterLocked; }
    // The largest program copy count the dialog offers.
    static int GetMaxInstanceCount();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnStartAutomationClicked();
    afx_msg void OnPasswordLockClicked();
    afx_msg void OnPasswordButton();
    DECLARE_MESSAGE_MAP()

private:
    void SyncChecks();

    RealtimeAutoStart* m_autoStart;
    bool m_masterLocked = false;
    CSpinButtonCtrl m_spin;
};
} // namespace quarnet
