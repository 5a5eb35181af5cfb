#pragma once
// The "Layout" tab of the image composition dialog: the enable switch, the panel count, the
// panels in one row, the test run of the update conditions, and one collapsible pane per panel
// (its name, camera, update condition and, on the first panel only, "Clear other panels"). Every
// change goes into the recomposer at once, so the live image follows while the dialog is open.

#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/automation/RecomposerLayout.h"
#include "win/String.h"

#include <memory>
#include <vector>

class CComboBox;

namespace quarnet
{
class ActionConditionSelfSet;
class CRolloutContainer;
class ImageRecomposer;
class ImageRecomposerLayoutPage;
class ImageRecomposerSetupDialog;
class SetupDAQDevice;
class SetupPTZDevice;

// One pane of the layout page: the settings of one panel.
class ImageRecomposerPanelDialog : public CDialog
{
public:
    static constexpr UINT IDD = 409;
    enum : UINT
    {
        kName = 354,
        kSource = 102,
        kCondition = 755,
        kClearOthers = 526,
    };

    ImageRecomposerPanelDialog(ImageRecomposerLayoutPage* page, int firstPanel);
    // Makes the pane's window inside the container.
    int Create(CWnd* container);

    // Camera i of the list is offered as the imaging library names it; the panel's camera,
    // condition and clear flag are selected.
    void FillSources(const std::vector<CString>& cameraNames, const ImageRecomposerPanel& panel);
    // The conditions of the set after item 0, "every frame"; the current choice stays selected.
    void FillConditions(const ActionConditionSelfSet& conditions);
    // Empty or the constant-true name selects item 0; a name the list lacks is added.
    void SelectCondition(const CString& name);
    // Item 0: the constant-true name; no selection: empty.
    CString GetCondition() const;
    void ReadPanel(ImageRecomposerPanel& panel) const;
    void RemoveCondition(const CString& name);
    void RenameCondition(const CString& oldName, const CString& newName);
    const CString& GetPanelName() const { return m_name; }

    afx_msg void OnEditName();
    afx_msg void OnChanged();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    CComboBox* Combo(UINT id) const;

    ImageRecomposerLayoutPage* m_page;
    int m_firstPanel;
    CString m_name;
};

class ImageRecomposerLayoutPage : public CClientResizeDlg, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 408;
    enum : UINT
    {
        kEnable = 432,
        kCountLabel = 756,
        kCount = 691,
        kCountSpin = 700,
        kInRowLabel = 757,
        kInRow = 692,
        kInRowSpin = 701,
        kTestRun = 755,
        kPanes = 753,
    };
    static constexpr int kMaxPanels = 36;

    ImageRecomposerLayoutPage(ImageRecomposerSetupDialog* dialog, ImageRecomposer* recomposer);
    ~ImageRecomposerLayoutPage() override;

    int Create(CWnd* parent);

    // The working layout from the controls, applied to the recomposer.
    void ApplyControls();
    void UpdateControls();
    // OK: false (with a warning box) while the working layout does not validate.
    bool CommitPage();
    // Cancel: the layout as it was when the page opened.
    void CancelPage();

    void SetPaneCount(int count);
    void RestylePanes();
    void EnablePanes(bool enable);
    // The caption of the given pane, or of every pane for null.
    void RecaptionPanes(ImageRecomposerPanelDialog* panel);

    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    ImageRecomposerPanelDialog* GetPane(int index) const;
    int GetPaneId(int index) const;
    CRolloutContainer* GetContainer() const { return m_container.get(); }
    const ImageRecomposerLayout& GetWorkingLayout() const { return m_working; }

    afx_msg void OnEnable();
    afx_msg void OnTestRun();
    afx_msg void OnCountChanged();
    afx_msg void OnInRowChanged();
    afx_msg LRESULT OnRemovePane(WPARAM id, LPARAM);
    afx_msg void OnDestroy();

    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionDeleted(ActionFunctionSurrounding& surrounding, const CString& name) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding& surrounding) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    struct Pane
    {
        std::unique_ptr<ImageRecomposerPanelDialog> dialog;
        int id = 0;
    };

    int SpinPos(UINT id) const;
    void SetSpin(UINT id, int lower, int upper, int pos);
    void RemovePaneAt(size_t index);
    void StopObserving();

    ImageRecomposerSetupDialog* m_dialog;
    CRefcountPtr<ImageRecomposer> m_recomposer;
    std::unique_ptr<SetupDAQDevice> m_daqSetup;
    std::unique_ptr<SetupPTZDevice> m_ptzSetup;
    std::vector<CString> m_cameraNames;
    ImageRecomposerLayout m_working;
    ImageRecomposerLayout m_initial;
    std::unique_ptr<CRolloutContainer> m_container;
    std::vector<Pane> m_panes;
    int m_nextPaneId = 0;
    int m_initialising = 1;
    CRefcountPtr<ActionConditionSelfSet> m_conditions;
    bool m_observing = false;
};
} // namespace quarnet
