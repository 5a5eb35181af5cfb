#pragma once
// The tree in which the user picks a report field: the groups of a field scheme as nodes (their
// fields first, then their subgroups), the fields as leaves. The tree tells its change sink which
// group or field is selected and when a field is activated (double-click). It must be attached
// to its dialog item (SubclassDlgItem) to hear its own notifications.

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"

#include <vector>

namespace quarnet
{
class CReportFieldGroup;
class CReportFieldScheme;
class CReportFieldTraits;

class IReportFieldTreeChangeSink
{
public:
    virtual ~IReportFieldTreeChangeSink() = default;
    // A group node or a field leaf became selected; the other is null (both for no selection).
    virtual void OnFieldTreeSelectionChanged(CReportFieldGroup* group, CReportFieldTraits* field) = 0;
    // The selected item was double-clicked.
    virtual void OnFieldTreeActivated() = 0;
};

class CReportFieldTree : public CTreeCtrl
{
public:
    // The sink is not counted; it must outlive the tree's use or be reset to null.
    void SetChangeSink(IReportFieldTreeChangeSink* sink) { m_sink = sink; }
    // Replaces the items with the scheme's groups and fields (null: empty tree).
    void LoadReportFieldScheme(const CReportFieldScheme* scheme);
    // Selects the leaf of the field of that id (its group expanded); false when the tree has none.
    bool SelectFieldTraits(const CReportFieldTraits* field);
    CReportFieldGroup* GetSelectedGroup() const;
    CReportFieldTraits* GetSelectedField() const;
    // The item that shows the field of that id, or null.
    HTREEITEM FindFieldItem(const CString& fieldId) const;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct Node
    {
        CRefcountPtr<CReportFieldGroup> group;
        CRefcountPtr<CReportFieldTraits> field;
        HTREEITEM item = nullptr;
    };
    void InsertGroup(CReportFieldGroup* group, HTREEITEM parent);
    const Node* NodeOf(HTREEITEM item) const;

    IReportFieldTreeChangeSink* m_sink = nullptr;
    std::vector<Node> m_nodes; // item data is the index into this list
};
} // namespace quarnet
