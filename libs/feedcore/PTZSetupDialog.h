#pragma once
// The setup dialog of the P&T device: the driver (of the available P&T factories) and its presets,
// kept in the given settings section (keys as PTZDevice.h tells). "Test" connects a device over
// the settings as entered and shows its status and presets; the camera connection may have to be
// given up for that, which the provisioning object does (Prepare) and undoes (Restore) when the
// dialog closes.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class SettingsProfile;

class PTZSetupProvisioning
{
public:
    virtual ~PTZSetupProvisioning() = default;
    // Frees what the device test needs; non-zero when something was freed (Restore puts it back).
    virtual int Prepare() = 0;
    virtual void Restore() = 0;
};

class PTZSetupDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 30412;
    static constexpr UINT kDriverId = 1001;
    static constexpr UINT kPresetsId = 1002;
    static constexpr UINT kTestId = 1003;
    static constexpr UINT kStatusId = 1004;
    static constexpr UINT kMessageId = 1005;

    // title is appended to the caption; the provisioning object may be null.
    PTZSetupDialog(SettingsProfile* section, const CString& title, bool lacksMaster,
                   PTZSetupProvisioning* provisioning, CWnd* parent = nullptr);
    ~PTZSetupDialog() override;

    // A line shown above the settings ("Configured in the master project.").
    void ShowMessage(const CString& message);
    // The status line of the last test.
    const CString& GetTestResult() const { return m_testResult; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTest();
    DECLARE_MESSAGE_MAP()

private:
    void RestoreProvisioning();

    CRefcountPtr<SettingsProfile> m_section;
    CString m_title;
    bool m_lacksMaster;
    PTZSetupProvisioning* m_provisioning;
    bool m_prepared = false;
    CString m_message;
    CString m_testResult;
};
} // namespace quarnet
