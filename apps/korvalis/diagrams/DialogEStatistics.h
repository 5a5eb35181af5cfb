#pragma once
// The "Statistics Objects" dialog of the sequence statistics: one collapsible pane per object family
// (spots, lines, areas), each with a check list of the family's objects and one of the values the
// family offers. Confirming writes the checks into the groups; cancelling changes nothing.

#include "afx/Dialog.h"
#include "basalt/CheckListBoxNF.h"
#include "basalt/RefCount.h"
#include "korvalis/diagrams/EStatsData.h"

#include <array>
#include <memory>
#include <vector>

namespace quarnet
{
class CRolloutContainer;

class CDialogEStatsPane : public CDialog
{
public:
    static constexpr UINT IDD = 347;
    static constexpr UINT kObjects = 348;
    static constexpr UINT kProperties = 351;

    CDialogEStatsPane(ThermoDoc* doc, CEStatsGroupBase* group);
    ~CDialogEStatsPane() override;

    BOOL CreatePane(CWnd* parent);
    CEStatsGroupBase* GetGroup() const { return m_group; }
    void SetGroup(CEStatsGroupBase* group) { m_group = group; }
    // Every object of the family in the document, and the values the family marks as default.
    void SelectDefaults();
    // Writes the check marks into the group: new values are appended in list order, unchecked ones
    // removed, the others keep their order.
    void ApplyChecks();
    // Takes the height that shows every entry when that is at most one entry more than now.
    void FitHeight();

    CCheckListBoxNF& GetObjectList() { return m_objects; }
    CCheckListBoxNF& GetPropertyList() { return m_properties; }
    // The property id of a row of the property list.
    CString GetPropertyIdAt(int row) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx, int cy);
    int ItemHeight() const;

    ThermoDoc* m_doc;
    CRefcountPtr<CEStatsGroupBase> m_group;
    CCheckListBoxNF m_objects;
    CCheckListBoxNF m_properties;
    std::vector<CString> m_propertyIds;
    int m_margin = 0;
    int m_gap = 0;
};

class CDialogEStatistics : public CDialog
{
public:
    static constexpr UINT IDD = 346;
    static constexpr UINT kRolloutPlace = 584;
    static constexpr UINT kAddFrameInfo = 586;

    explicit CDialogEStatistics(ThermoDoc* doc, CWnd* parent = nullptr);
    ~CDialogEStatistics() override;

    // The dialog shows and edits that choice (its groups).
    void PresetFrom(const CEStatsData& data);
    // After IDOK, the new choice.
    const CEStatsData& GetData() const { return m_data; }
    CDialogEStatsPane* GetPane(int group) const;
    CRolloutContainer* GetContainer() const { return m_container.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    ThermoDoc* m_doc;
    CEStatsData m_data;
    std::array<std::unique_ptr<CDialogEStatsPane>, CEStatsData::kGroupCount> m_panes;
    std::unique_ptr<CRolloutContainer> m_container;
};
} // namespace quarnet
