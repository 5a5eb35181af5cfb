#pragma once
// The automation setup dialog: the project's automation settings on a list of pages (conditions,
// outputs, routines, recorders, streaming, shutter, P&T, Python, general). OK checks and stores
// every page and starts automation mode with the dialog's own session; failures keep the dialog
// open on the failing page. Only one setup editor is open at a time (the mode's setup ticket).

#include "afx/CommonControls.h"
#include "basalt/RefCount.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "korvalis/automation/ProcessControlSetupPage.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/MainFrameEventSink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class DAQDevicePool;
class ProcessControlSession;
class SetupDAQDevice;
class SetupPTZDevice;
class ThreadSafePTZDevice;

// Output name to use count, filled by the actuator pages on page notifications 0 and 1.
using OutputUseMap = std::map<CString, int>;

class ProcessControlSetupDialog : public CClientResizeDlg, public MainFrameEventSink, public ProjectEventSink
{
public:
    static constexpr UINT IDD = 397;
    static constexpr UINT kTabList = 711;
    static constexpr UINT kCaption = 472;

    // The pages, in the order they are constructed.
    enum PageKind : int
    {
        pageGeneral,
        pageConditions,
        pageAlarmActuators,
        pageAnalogActuators,
        pageActions,
        pageImageRecorder,
        pageTrendRecorder,
        pageImageStreamer,
        pageShutter,
        pagePTZ,
        pagePython,
        kPageCount
    };
    // Makes the page of a kind in place of the standard one (nullptr: the standard page again).
    using PageFactory = std::function<std::unique_ptr<ProcessControlSetupPage>(ProcessControlSetupDialog*)>;
    static void SetPageFactory(PageKind kind, PageFactory factory);
    // The resource id and title of a page kind.
    static UINT GetPageTemplate(PageKind kind);
    static CString GetDefaultTitle(PageKind kind);

    // The owner-drawn list of page titles.
    class TabListBox : public CListBox
    {
    public:
        void DrawItem(LPDRAWITEMSTRUCT item) override;
        void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    };

    explicit ProcessControlSetupDialog(CWnd* parent = nullptr);
    ~ProcessControlSetupDialog() override;

    // The most recently constructed dialog while it exists.
    static ProcessControlSetupDialog* GetLatest();

    ProcessControlSession* GetSession() const { return m_session; }
    bool HasTicket() const { return m_ticket != 0; }
    ProcessControlSetupPage* GetPage(PageKind kind) const { return m_pages[kind].get(); }
    // The tab pages in tab order, and the one on show.
    const std::vector<ProcessControlSetupPage*>& GetTabs() const { return m_tabs; }
    ProcessControlSetupPage* GetCurrentPage() const { return m_current; }
    int GetCurrentIndex() const;
    CString GetCaptionText() const;

    // For the pages: the shared devices as the setup sees them (made on the first request).
    bool GetSetupDAQDevice(CRefcountPtr<DAQDevicePool>& device);
    bool GetSetupPTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device, bool report);
    // Tells every tab page but the sender, in tab order.
    void BroadcastToPages(ProcessControlSetupPage* sender, int code, void* data);
    // Shows the page when it is a tab.
    void SelectPage(ProcessControlSetupPage* page);
    void SelectTab(int index);
    // The outputs used more than once by the pages, as "Multiple use of ..." (throws).
    void CheckOutputs();

    // The main window is about to close: refused while this dialog is open.
    void OnMainFrameClosing(CMainFrame*, int* allow) override;
    void QueryModified(ProjectManager&, int& modified) override;
    void StoreBeforeSave(ProjectManager&, int& cancel) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnTabChanged();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<ProcessControlSetupPage> MakeStandardPage(PageKind kind);
    void AddTab(PageKind kind);
    // Grows the dialog until the largest page fits its area.
    void FitLargestPage();
    void LayoutPage();
    void GiveDevicesBack();
    bool AnyTabModified() const;
    bool IsTab(const ProcessControlSetupPage* page) const;
    // The tab pages in the order of validating, storing and applying.
    std::vector<ProcessControlSetupPage*> PagesInPageOrder() const;

    CRefcountPtr<ProcessControlSession> m_session;
    std::unique_ptr<ProcessControlSetupPage> m_pages[kPageCount];
    // The devices of the setup, leased on the first request; each is asked for once.
    std::unique_ptr<SetupDAQDevice> m_setupDAQ;
    bool m_daqAsked = false;
    std::unique_ptr<SetupPTZDevice> m_setupPTZ;
    bool m_ptzAsked = false;
    TabListBox m_tabList;
    std::vector<ProcessControlSetupPage*> m_tabs;
    ProcessControlSetupPage* m_current = nullptr;
    uint64_t m_ticket = 0;
    bool m_observing = false;
};
} // namespace quarnet
