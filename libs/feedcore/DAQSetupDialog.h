#pragma once
// The configuration of the DAQ device of automation: driver, device name, output and input ports
// of the settings section "DAQ" (see DAQDevicePool.h for the keys). OK checks the configuration
// by building a pool from it and keeps the dialog open with the faults while it does not build;
// a section kept in a master project is only shown.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class SettingsProfile;

class DAQSetupDialog : public CDialog
{
public:
    static constexpr UINT IDD = 3977;
    static constexpr UINT kDriver = 1001;
    static constexpr UINT kDevice = 1002;
    static constexpr UINT kOutputs = 1003;
    static constexpr UINT kInputs = 1004;
    static constexpr UINT kNote = 1005;

    // title is added to the caption; editable false shows the settings without changing them.
    DAQSetupDialog(SettingsProfile* section, const CString& title, bool editable, CWnd* parent);
    ~DAQSetupDialog() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString GetItemText(UINT id) const;

    CRefcountPtr<SettingsProfile> m_section;
    CString m_title;
    bool m_editable;
};
} // namespace quarnet
