#pragma once
// The setup page of one kind of actuator: a grid of the page's actuators with Add, Edit, Delete,
// Up and Down, and the general update condition. It edits its own copy of the set, stores it in the
// project's section on Commit, follows the session's conditions (a deleted condition takes the
// actuators it drives with it, a renamed one is renamed in them) and tells the other pages which
// output ports it uses.

#include "afx/Controls.h"
#include "basalt/EntryGrid.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

namespace quarnet
{
class KorvalisActionSurrounding;
class SettingsProfile;

class ActuatorSetupDialog : public ProcessControlSetupPage, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT kGrid = 1152;
    static constexpr UINT kAdd = 589;
    static constexpr UINT kEdit = 609;
    static constexpr UINT kDelete = 415;
    static constexpr UINT kUp = 686;
    static constexpr UINT kDown = 687;
    static constexpr UINT kUpdateCondition = 724;
    static constexpr UINT kUpdateConditionLabel = 725;
    static constexpr UINT kListLabel = 726;
    // The grid's notifications: a cell was chosen, a row is to be edited.
    static constexpr UINT kGridSelected = 62522;
    static constexpr UINT kGridEdit = 62523;

    // outputKind: 0 digital (alarm page), 1 analog; the set is the page's to edit.
    ActuatorSetupDialog(ProcessControlSetupDialog* owner, UINT templateId, int outputKind, ActuatorSet* set);
    ~ActuatorSetupDialog() override;

    void RefreshDevice() override;
    bool Validate(ProcessControlSession&) override { return true; }
    bool IsModified() override { return m_modified; }
    bool Commit() override;
    void OnPageNotification(int code, void* data) override;

    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionAdded(ActionFunctionSurrounding&, const CString& name) override;
    void OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;
    void OnActionFunctionOrderChanged(ActionFunctionSurrounding&) override;

    ActuatorSet& GetSet() const { return *m_set; }
    int GetOutputKind() const { return m_outputKind; }
    CEntryGrid& GetGrid() { return m_grid; }
    // The selected row when it lies within the set, else -1.
    int GetSelectedIndex() const;
    void SelectRow(int row);

protected:
    BOOL OnInitDialog() override;
    // Sets the update condition's label and makes room for it; called before this class's
    // OnInitDialog records where the controls stand, so resizing keeps the new places.
    void SetUpdateConditionLabel(const CString& label);
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnUpdateConditionChanged();
    afx_msg void OnGridSelected(NMHDR* header, LRESULT* result);
    afx_msg void OnGridEdit(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // The conditions and naming context of the session being edited (null without an owner).
    ProcessControlSession* GetEditedSession() const;
    KorvalisActionSurrounding* GetSurrounding() const;

private:
    // The property dialog for the actuator; null when the edit gave nothing.
    CRefcountPtr<Actuator> EditActuator(Actuator& actuator, int editedIndex);
    // Ports of the other pages of the page's kind; with own, also this page's actuators but one.
    void CollectPorts(ActuatorPortUseMap& ports, bool own, int except);
    void FillRows(size_t from);
    void RefreshRow(size_t index, const ActuatorPortUseMap& ports);
    void UpdateButtons();
    void FillUpdateConditions();
    void Subscribe();
    void Unsubscribe();
    void MoveSelected(int step);

    int m_outputKind;
    CRefcountPtr<ActuatorSet> m_set;
    CRefcountPtr<SettingsProfile> m_section;
    bool m_modified = false;
    CEntryGrid m_grid;
    CComboBox m_updateConditions;
    KorvalisActionSurrounding* m_subscribed = nullptr;
};
} // namespace quarnet
