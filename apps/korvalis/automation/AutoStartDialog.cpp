/*
 * Edits the start settings held by RealtimeAutoStart through a dialog whose template is built in
 * code. OnInitDialog copies the settings into the controls, the click handlers keep the check
 * boxes consistent with each other, and OnOK writes the values back, so Cancel leaves those
 * settings alone. The password is the exception: it is handled by its own dialog, apart from OK
 * and Cancel here. A master project disables the two start boxes and also keeps OnOK from storing
 * them.
 */
#include "korvalis/automation/AutoStartDialog.h"

#include "afx/Resource.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/shell/ChangePasswordDialog.h"
#include "korvalis/shell/ProgramPassword.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterAutoStartTemplate()
{
    // The constructor calls this for each dialog object; the flag lets only the first call
    // register the template.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = AutoStartDialog;
            constexpr DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV001950_Autostart",
                    0,
                    0,
                    200,
                    146,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xffff, "QV001951_When program starts", 7, 7, 186, 66, BS_GROUPBOX},
                        {"Button", D::IDC_START_ACQUISITION, "QV001952_Start image acquisition", 15, 20, 170, 10,
                         check},
                        {"Button", D::IDC_START_AUTOMATION, "QV001953_Run automation mode", 15, 34, 170, 10, check},
                        {"Button", D::IDC_PASSWORD_LOCK, "QV001954_Lock program with password", 15, 48, 110, 10, check},
                        {"Button", D::IDC_PASSWORD, "**(QV001955_Password) ...", 128, 46, 58, 14, WS_TABSTOP},
                        {"Button", 0xffff, "QV001956_Run several program instances", 7, 79, 186, 36, BS_GROUPBOX},
                        {"Edit", D::IDC_INSTANCE_COUNT, "", 15, 94, 40, 14,
                         WS_TABSTOP | WS_BORDER | ES_NUMBER | ES_AUTOHSCROLL},
                        {"msctls_updown32", D::IDC_INSTANCE_SPIN, "", 55, 94, 10, 14,
                         UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_AUTOBUDDY},
                        {"Button", IDOK, "D0000_OK", 89, 125, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 143, 125, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(AutoStartDialog, CDialog)
ON_BN_CLICKED(IDC_START_AUTOMATION, OnStartAutomationClicked)
ON_BN_CLICKED(IDC_PASSWORD_LOCK, OnPasswordLockClicked)
ON_BN_CLICKED(IDC_PASSWORD, OnPasswordButton)
END_MESSAGE_MAP()

AutoStartDialog::AutoStartDialog(CWnd* parent) : CDialog(IDD, parent), m_autoStart(&RealtimeAutoStart::Instance())
{
    // The base has only been given the IDD so far; the template must be registered before the
    // dialog is shown.
    RegisterAutoStartTemplate();
}

int AutoStartDialog::GetMaxInstanceCount()
{
    const ProgramMultiInstance* instances = ProgramMultiInstance::Current();
    // With no multi-instance object the spin range becomes 1 to 1, leaving a single copy as the
    // only choice.
    return instances ? instances->GetMaxInstances() : 1;
}

BOOL AutoStartDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    ProjectManager& projects = ProjectManager::Instance();
    SetWindowText(projects.AppendProjectToWindowTitle(this, false));
    // Must be known before SyncChecks below, which enables or disables the start boxes by it.
    m_masterLocked = !projects.LacksMasterProject();
    CheckDlgButton(IDC_START_ACQUISITION, m_autoStart->GetStartImageAcquisition() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_START_AUTOMATION, m_autoStart->GetStartProcessControlMode() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_PASSWORD_LOCK, m_autoStart->GetPasswordLock() ? BST_CHECKED : BST_UNCHECKED);
    m_spin.SubclassDlgItem(IDC_INSTANCE_SPIN, this);
    m_spin.SetBuddy(GetDlgItem(IDC_INSTANCE_COUNT));
    // The range is set before the position because the control limits a position to its range:
    // with a maximum of 4, a stored count of 6 is shown as 4, and OK then stores 4.
    m_spin.SetRange32(1, GetMaxInstanceCount());
    m_spin.SetPos32(m_autoStart->GetProgramInstanceCount());
    SyncChecks();
    return TRUE;
}

// Derives the state of both start boxes from the automation box and the master lock. Ticking
// automation ticks acquisition and greys it; unticking automation frees acquisition again but
// leaves it ticked, as its earlier state is not remembered.
void AutoStartDialog::SyncChecks()
{
    CWnd* acquisition = GetDlgItem(IDC_START_ACQUISITION);
    if (IsDlgButtonChecked(IDC_START_AUTOMATION) == BST_CHECKED)
    {
        // Automation mode needs the camera: the acquisition start goes with it.
        CheckDlgButton(IDC_START_ACQUISITION, BST_CHECKED);
        acquisition->EnableWindow(FALSE);
    }
    else
        acquisition->EnableWindow(!m_masterLocked);
    GetDlgItem(IDC_START_AUTOMATION)->EnableWindow(!m_masterLocked);
}

void AutoStartDialog::OnStartAutomationClicked()
{
    SyncChecks();
}

void AutoStartDialog::OnPasswordLockClicked()
{
    // Only ticking the lock while no password exists needs action; unticking it, or having a
    // password already, ends here.
    if (IsDlgButtonChecked(IDC_PASSWORD_LOCK) != BST_CHECKED || !GetProgramPassword().IsEmpty())
        return;
    OnPasswordButton();
    // A lock without a password could never be opened again.
    if (GetProgramPassword().IsEmpty())
        CheckDlgButton(IDC_PASSWORD_LOCK, BST_UNCHECKED);
}

void AutoStartDialog::OnPasswordButton()
{
    ChangePasswordDialog dialog(this);
    dialog.DoModal();
}

void AutoStartDialog::OnOK()
{
    // Under a master project the boxes may show a tick that SyncChecks forced, so they are not
    // written back.
    if (!m_masterLocked)
    {
        m_autoStart->SetStartImageAcquisition(IsDlgButtonChecked(IDC_START_ACQUISITION) == BST_CHECKED);
        m_autoStart->SetStartProcessControlMode(IsDlgButtonChecked(IDC_START_AUTOMATION) == BST_CHECKED);
    }
    m_autoStart->SetPasswordLock(IsDlgButtonChecked(IDC_PASSWORD_LOCK) == BST_CHECKED);
    m_autoStart->SetProgramInstanceCount(m_spin.GetPos32());
    CDialog::OnOK();
}
} // namespace quarnet
