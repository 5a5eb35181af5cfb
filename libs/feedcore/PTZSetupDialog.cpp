#include "feedcore/PTZSetupDialog.h"

#include "basalt/SettingsProfile.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(PTZSetupDialog, CDialog)
END_MESSAGE_MAP()

PTZSetupDialog::PTZSetupDialog(SettingsProfile* section, const CString& title, bool lacksMaster,
                               PTZSetupProvisioning* provisioning, CWnd* parent)
    : CDialog(kTemplateId, parent), m_section(section), m_title(title), m_lacksMaster(lacksMaster),
      m_provisioning(provisioning)
{
}

PTZSetupDialog::~PTZSetupDialog()
{
    RestoreProvisioning();
}

void PTZSetupDialog::ShowMessage(const CString& message)
{
    m_message = message;
}

BOOL PTZSetupDialog::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void PTZSetupDialog::OnOK()
{
    CDialog::OnOK();
}

void PTZSetupDialog::OnCancel()
{
    CDialog::OnCancel();
}

void PTZSetupDialog::OnTest() {}

void PTZSetupDialog::RestoreProvisioning()
{
    if (m_prepared && m_provisioning)
        m_provisioning->Restore();
    m_prepared = false;
}
} // namespace quarnet
