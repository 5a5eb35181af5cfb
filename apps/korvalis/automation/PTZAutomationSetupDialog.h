#pragma once
// The "P&T Control" page of the automation setup dialog (template 431): the condition under which
// the patrol runs and the hold time of each preset. It follows the setup session's naming context,
// so that a condition deleted or renamed on the conditions page is reflected here.

#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

namespace quarnet
{
class PTZAutomationConfig;

class PTZAutomationSetupDialog : public ProcessControlSetupPage, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 431;
    static constexpr int kGroup = 6001;
    static constexpr int kConditionLabel = 725;
    static constexpr int kConditionList = 724;
    static constexpr int kDwellEdit = 817;
    static constexpr int kDwellSpin = 792;

    explicit PTZAutomationSetupDialog(ProcessControlSetupDialog* owner);
    ~PTZAutomationSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    bool Validate(ProcessControlSession&) override { return true; }
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified != 0; }
    bool Commit() override;

    // The page's settings as they stand.
    PTZAutomationConfig GetConfig();

    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&) override;
    void OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding&) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnModified();
    afx_msg void OnDestroy();

private:
    CString GetSelectedConditionName();
    void FillConditions(const CString& selected);
    void StopObserving();

    CRefcountPtr<SettingsProfile> m_section;
    int m_modified = 0;
    bool m_observing = false;
    bool m_initialising = false;
};
} // namespace quarnet
