#pragma once
// The page on which the user builds the conditions of an automation: adds conditions of the types
// the condition factory offers, edits them in their own dialogs, puts filters around them,
// reorders and deletes them. It changes the condition set at once and tells the surrounding in
// which the conditions are named of every addition, deletion, rename and reorder, so that
// whatever refers to a condition follows it.

#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ActionCondition;
class ActionConditionSelfSet;
class ActionConditionSet;
class ActionFunctionFactory;
class ActionFunctionSurrounding;
class CEntryGrid;
class DAQDevicePool;
class ThreadSafePTZDevice;
class SetupDAQDevice;
class SetupPTZDevice;

class ActionConditionsEditor : public CClientResizeDlg
{
public:
    static constexpr UINT IDD = 410;
    enum : UINT
    {
        kGrid = 1152,
        kEdit = 609,
        kDelete = 415,
        kSetFilter = 689,
        kUp = 686,
        kDown = 687,
        kFirstTypeButton = 718,
        kOthersButton = 722,
        kAddLabel = 726,
        // Menu commands: 825 plus the type's position in the factory's list.
        kTypeMenuBase = 825,
        kFirstTypeMenuCommand = 829,
        kLastTypeMenuCommand = 838,
    };

    ActionConditionsEditor(ActionFunctionFactory* factory, ActionFunctionSurrounding* surrounding,
                           ActionConditionSet* set);
    ActionConditionsEditor(ActionFunctionFactory* factory, ActionConditionSelfSet* selfSet);
    ~ActionConditionsEditor() override;

    // Makes the page as a child of the parent; editable 0 shows the conditions without changing them.
    int Create(CWnd* parent, bool editable);
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    // The condition's own dialog; true when the user confirmed.
    bool EditCondition(ActionCondition* condition);
    // The filter's dialog: around the condition, or the condition's filter when it has one; the
    // condition to keep in the set (the new filter, or the condition itself) goes to result.
    bool EditDecoration(ActionCondition* condition, CRefcountPtr<ActionCondition>& result);

    // The selected row; -1 when none.
    int GetSelectedIndex() const;
    CEntryGrid& GetGrid() const { return *m_grid; }
    const std::vector<CString>& GetTypeNames() const { return m_typeNames; }

    // The name a type is shown by on the buttons and in the menu.
    static CString TypeDisplayName(const CString& type);

    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnSetFilter();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnTypeButton(UINT id);
    afx_msg void OnTypeMenu(UINT id);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DECLARE_MESSAGE_MAP()

private:
    ActionCondition* ConditionAt(int index) const;
    int ConditionCount() const;
    void AddType(const CString& type);
    void InsertRow(int index);
    void UpdateRow(int index);
    void UpdateAllDescriptions();
    void UpdateButtons();
    void MoveSelected(int step);
    void SelectRow(int index);

    CRefcountPtr<ActionFunctionFactory> m_factory;
    std::vector<CString> m_typeNames;
    CRefcountPtr<ActionFunctionSurrounding> m_surrounding;
    CRefcountPtr<ActionConditionSet> m_set;
    // The setup devices, asked for once, when a condition that needs one is first edited.
    std::unique_ptr<SetupDAQDevice> m_daqSetup;
    CRefcountPtr<DAQDevicePool> m_setupDAQ;
    std::unique_ptr<SetupPTZDevice> m_ptzSetup;
    CRefcountPtr<ThreadSafePTZDevice> m_setupPTZ;
    bool m_selfSet = false;
    bool m_editable = true;
    bool m_modified = false;
    std::unique_ptr<CEntryGrid> m_grid;
};
} // namespace quarnet
