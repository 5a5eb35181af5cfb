#pragma once
// The "Python Script" page of the automation setup dialog (template 437): the project's start and
// exit scripts in two fixed-pitch edits, with a hint on what they are for. OK stores them as the
// section's "Config" and starts the Python automation with them.

#include "basalt/RefCount.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

namespace quarnet
{
class SettingsProfile;

class PythonAutomationSetupDialog : public ProcessControlSetupPage
{
public:
    static constexpr UINT IDD = 437;
    static constexpr UINT kStartLabel = 6001;
    static constexpr UINT kStartScript = 824;
    static constexpr UINT kExitLabel = 601;
    static constexpr UINT kExitScript = 825;
    static constexpr UINT kHint = 265;

    explicit PythonAutomationSetupDialog(ProcessControlSetupDialog* owner);
    ~PythonAutomationSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CString GetTitle() override;
    bool Validate(ProcessControlSession&) override { return true; }
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified; }
    bool Commit() override;

    // The hint text, with Windows line ends.
    static CString GetHintText();

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnScriptChanged();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);

private:
    CString GetEditText(UINT id);

    CRefcountPtr<SettingsProfile> m_section;
    bool m_modified = false;
};
} // namespace quarnet
