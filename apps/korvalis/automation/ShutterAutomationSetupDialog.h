#pragma once
// The "Shutter Control" page of the automation setup dialog (template 412): one pane (template 413)
// per imager of the connected camera, then one for every stored record of an imager that is not
// connected ("not present"), so that settings of a camera that is away are kept. Each pane chooses a
// condition that prevents automatic NUC while true and a trigger that runs a NUC.

#include "afx/Dialog.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/automation/CameraShutterController.h"
#include "korvalis/automation/ProcessControlSetupPage.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ActionConditionSet;
class CRolloutContainer;

// One imager's pane.
class ShutterAutomationSetupPage : public CDialog
{
public:
    static constexpr UINT IDD = 413;
    static constexpr int kPreventCheck = 781;
    static constexpr int kPreventList = 778;
    static constexpr int kTriggerCheck = 780;
    static constexpr int kTriggerList = 779;
    static constexpr int kNotSupportedText = 782;

    ShutterAutomationSetupPage(const ImagerKey& key, bool supported, const CameraShutterConditions& record,
                               ActionConditionSet* conditions);
    ~ShutterAutomationSetupPage() override;

    BOOL CreatePane(CWnd* parent);
    BOOL OnInitDialog() override;

    // The pane's settings; false for an imager without shutter control.
    bool GetConditions(CameraShutterConditions& record);
    // The lists again after the conditions changed (a condition that is gone loses its choice).
    void Refresh();
    void Rename(const CString& oldName, const CString& newName);
    bool IsModified() const { return m_modified != 0; }
    bool IsSupported() const { return m_supported; }
    const ImagerKey& GetKey() const { return m_key; }

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnCheckClicked();
    afx_msg void OnListChanged();

private:
    void Fill();
    void EnableLists();

    ImagerKey m_key;
    bool m_supported;
    CameraShutterConditions m_record;
    CRefcountPtr<ActionConditionSet> m_conditions;
    int m_modified = 0;
};

class ShutterAutomationSetupDialog : public ProcessControlSetupPage,
                                     public AppMessageSubscriber,
                                     public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 412;
    static constexpr int kDescription = 472;
    static constexpr int kPlaceholder = 753;

    explicit ShutterAutomationSetupDialog(ProcessControlSetupDialog* owner);
    ~ShutterAutomationSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    bool Validate(ProcessControlSession&) override { return true; }
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override;
    bool Commit() override;

    // Panes for the connected camera's imagers, then for the records left over.
    void Populate(const CameraShutterConditionsList& records);
    // The records of the panes, in pane order (unsupported imagers give none).
    void Collect(CameraShutterConditionsList& records);

    // The panes in order, with their titles (tests look at them).
    int GetPaneCount() const;
    ShutterAutomationSetupPage* GetPane(int position) const;
    CString GetPaneTitle(int position) const;
    CRolloutContainer* GetContainer() const { return m_container.get(); }

    // AppMessageSubscriber
    void OnAppMessage(const AppMessage& message) override;
    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&) override { RefreshPanes(); }
    void OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString&) override { RefreshPanes(); }
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding&) override { RefreshPanes(); }

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnDestroy();

private:
    void AddPane(const ImagerKey& key, bool supported, bool present, CameraShutterConditionsList& copy);
    void ClearPanes();
    void RefreshPanes();
    void StopObserving();
    ActionConditionSet* GetConditionSet() const;

    CRefcountPtr<SettingsProfile> m_section;
    std::unique_ptr<CRolloutContainer> m_container;
    std::vector<std::unique_ptr<ShutterAutomationSetupPage>> m_panes;
    int m_paneCount = 0;
    bool m_observing = false;
    // A repopulation is waiting in the run-later queue.
    bool m_repopulatePosted = false;
    // Lives as long as the page: posted work that outlives it does nothing.
    std::shared_ptr<ShutterAutomationSetupDialog*> m_alive;
};
} // namespace quarnet
