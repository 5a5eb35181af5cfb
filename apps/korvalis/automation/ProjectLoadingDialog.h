#pragma once
// The project-loading dialog: the entries and the enable switch on the "Projects" tab, the
// monitor's own conditions on the "Conditions" tab. OK saves the settings into the current
// project's section when anything changed; Cancel drops the edited entries and puts the
// conditions back. With a master project the master's settings are shown read-only. While the
// dialog is open automation mode cannot start (it holds the setup ticket); when automation runs
// or another setup editor is open, it closes at once.

#include "basalt_desk/ClientResizeDlg.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class ProjectLoadingConditionsPage;
class ProjectLoadingListPage;
class ProjectLoadingMonitor;

class ProjectLoadingDialog : public CClientResizeDlg
{
public:
    static constexpr UINT IDD = 428;
    enum : UINT
    {
        kTabs = 711,
        kMasterLabel = 839,
    };

    explicit ProjectLoadingDialog(CWnd* parent);
    ~ProjectLoadingDialog() override;

    // Shows the page of the index (nothing for an index past the pages).
    void ShowPage(int index);
    int GetCurrentPage() const { return m_current; }
    ProjectLoadingListPage* GetListPage() const { return m_listPage.get(); }
    ProjectLoadingConditionsPage* GetConditionsPage() const { return m_conditionsPage.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LayOutPage();

    ProjectLoadingMonitor* m_monitor;
    std::unique_ptr<ProjectLoadingListPage> m_listPage;
    std::unique_ptr<ProjectLoadingConditionsPage> m_conditionsPage;
    std::vector<CWnd*> m_pages;
    int m_current = -1;
    uint64_t m_ticket = 0;
};
} // namespace quarnet
