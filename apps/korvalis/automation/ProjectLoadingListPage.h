#pragma once
// The "Projects" tab of the project-loading dialog: the ordered entries (project, condition) and
// the enable switch. The entries are edited on a copy that reaches the monitor only through the
// dialog's OK; renamed conditions are followed at once, and the conditions page's question about
// a condition's users names the entries that use it.

#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "feedcore/ActionFunctionSurrounding.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"

#include <memory>
#include <vector>

namespace quarnet
{
class ActionFunctionSet;
class CEntryGrid;
class ProjectLoadingDialog;

class ProjectLoadingListPage : public CClientResizeDlg, public ActionFunctionSurroundingEventSink
{
public:
    static constexpr UINT IDD = 427;
    enum : UINT
    {
        kEnable = 432,
        kList = 806,
        kAdd = 589,
        kEdit = 609,
        kDelete = 415,
        kUp = 686,
        kDown = 687,
    };

    ProjectLoadingListPage(ProjectLoadingDialog* dialog, ProjectLoadingMonitor* monitor);
    ~ProjectLoadingListPage() override;

    int Create(CWnd* parent, bool editable);
    // The working entries become the monitor's, and its enable flag the check box's state.
    void StoreToMonitor();
    void UpdateControls();
    bool IsModified() const { return m_modified != 0; }
    const std::vector<ProjectLoadingEntry>& GetEntries() const { return m_entries; }
    CEntryGrid& GetList() const { return *m_list; }

    afx_msg void OnEnable();
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnUp();
    afx_msg void OnDown();

    // ActionFunctionSurroundingEventSink
    void OnQueryFunctionUsers(ActionFunctionSurrounding& surrounding, ActionFunctionUsersQuery& query) override;
    void OnActionFunctionRenamed(ActionFunctionSurrounding& surrounding, const std::vector<CString>& names) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int SelectedRow() const;
    void FillRows(int from);
    void RefreshRow(int row);
    void SelectRow(int row);
    void SwapRows(int first, int second);
    bool RunAddDialog(ProjectLoadingEntry& entry);

    ProjectLoadingDialog* m_dialog;
    ProjectLoadingMonitor* m_monitor;
    CRefcountPtr<ActionFunctionSet> m_functions;
    std::vector<ProjectLoadingEntry> m_entries;
    std::vector<CString> m_projects;
    bool m_editable = true;
    int m_modified = 0;
    bool m_observing = false;
    std::unique_ptr<CEntryGrid> m_list;
};
} // namespace quarnet
