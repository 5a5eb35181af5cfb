#pragma once
// The one main window of the analysis program (resource 101): a toolkit MDI frame with the menu
// bar, the mode bars (Main, Offline, Real-time; one shown at a time), the Report bar, the status
// bar, the docking panes and the MDI client. It routes commands to the thermogram document first,
// restores and saves its layout, refuses to close while automation runs, reports progress for the
// libraries and lets observers follow it.

#include "basalt/EventSource.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/WaitBoxUserInfo.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/MainFrameEventSink.h"
#include "korvalis/shell/MainFramePanes.h"
#include "xtp/FrameWnd.h"
#include "xtp/StatusBar.h"

#include <memory>

class CXTPControlEdit;

namespace quarnet
{
class CApplicationMode;
class COvShell;
class NotationsBriefcase;
class ThermoProbeTrendUI;
class ToolbarFrameNameSentry;
class WorkspaceWindow;

class CMainFrame : public CXTPMDIFrameWnd,
                   public IUserInfo,
                   public EventSourceT<MainFrameEventSink>,
                   public AppMessageSubscriber
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    // Commands and ids the frame answers itself.
    static constexpr UINT kExitCommand = 403;
    static constexpr UINT kDirectPrintCommand = 57608;
    static constexpr UINT kReportApplyCommand = 1035;
    static constexpr UINT kReportCloseCommand = 1036;
    static constexpr UINT kShowMessagesMessage = 1127;
    static constexpr UINT_PTR kDirectPrintTimer = 112;
    // Command bars.
    static constexpr UINT kMainBar = 6;
    static constexpr UINT kOfflineBar = 7;
    static constexpr UINT kRealtimeBar = 8;
    static constexpr UINT kReportBar = 9;
    // Status panes.
    static constexpr UINT kWorkflowPane = 33442;
    static constexpr UINT kModePane = 33443;

    CMainFrame();
    ~CMainFrame() override;

    // Where the libraries' dialogs and panes dock.
    void* GetPaneSite() { return this; }

    // IUserInfo.
    void ShowText(const CString& text) override;
    void BeginProgress(const CString& text, int flags, int range) override;
    void SetProgress(int value) override;
    int Progress(double percent) override;
    WaitBoxUserInfo& GetWaitBox() { return m_waitBox; }

    void OnAppMessage(const AppMessage& message) override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState) override;
    BOOL DestroyWindow() override;
    CWnd* GetMessageBar() override { return &m_statusBar; }
    // The command's status text, translated (its resource is written as key and default).
    void GetMessageString(UINT nID, CString& rMessage) const override;

    CXTPStatusBar& GetStatusBar() { return m_statusBar; }
    CXTPToolBar* GetReportToolBar() const;
    MainFramePanes& GetPanes() { return m_panes; }
    ToolbarFrameNameSentry* GetFrameNameSentry() const { return m_frameNameSentry.get(); }
    int IsPreviewMode() const { return m_previewMode; }
    WorkspaceWindow* GetWorkspaceWindow() const { return m_workspace.get(); }

    // The application-wide command target, offered every command last (not owned).
    void SetAppCommandTarget(CCmdTarget* target) { m_appCommandTarget = target; }

    // Shows exactly one mode bar: Main without images, Real-time for images held in memory,
    // Offline for images from files.
    void ChooseToolBar();
    // While an open replaces the shown document, the bar waits for the new one instead of passing
    // through the bar of an empty window; releasing the hold chooses it.
    void HoldToolBarChoice(bool hold);
    // The workflow kind and the application mode in the status bar.
    void UpdateStatusPanes();
    void SaveLayout() { m_panes.SaveLayout(); }

    // Restores the active MDI child when it is maximised.
    void RestoreActiveChild();
    // Option bit 1 (no close) of the automation pane.
    void SetAutomationPaneNoClose(bool noClose);
    // The host of the trend windows in the trend panes.
    ThermoProbeTrendUI* GetTrendUI() const { return m_trendUI.get(); }
    // Attaches a window to a trend pane and shows it; null when there is no such pane.
    CXTPDockingPane* AttachTrendPane(int id, CWnd* window);
    void DetachTrendPane(int id, CWnd* window);
    void ShowAllWindows();
    void IconizeAllWindows();
    // Moves the keyboard focus to the next (or previous) of the places a user works in: the active
    // document window, then every docking pane that is open and pinned, in the panes' order, round
    // and round. From a place outside them the cycle starts at its beginning (its end going back).
    void ActivateNextPane(bool previous);
    // Closes the thermogram document's window; true when no document is left.
    bool CloseDocumentWindow();
    // A rectangle of that size centred in the client area.
    CRect CenteredRect(int cx, int cy) const;
    // SetWindowPos under a maximised child (HWND_BOTTOM), else on top.
    void SetWindowPosKeepingLayer(HWND hwnd, int x, int y, int cx, int cy, UINT flags);
    void ShowWindowKeepingLayer(HWND hwnd);

    // The organiser shell object and the notations briefcase over it, made on first use; null
    // while the organiser shell library does not offer them.
    COvShell* GetShell();
    NotationsBriefcase* GetNotationsBriefcase();
    // Hands the changes of the shell's watched folders to their listeners (when idle).
    void PollShell();

    // For the pane holder.
    void FirePaneClosing(PaneCloseQuery* query);
    void FirePaneAction(CWnd* window);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCreateControl(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDockingPaneNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPaneLayoutApplied(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnShowMessages(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDirectPrint();
    afx_msg void OnReportBarCommand(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // Titles the groups of the Analysis menu's area and drawing tools.
    static void TitleToolGroups(CXTPCommandBar& menuBar);
    BOOL CreateModeBar(UINT barId, const char* titleKey, const char* title, const UINT* buttons, int count);
    BOOL CreateReportBar();
    // The frame refuses to close while automation runs; otherwise the observers decide.
    bool QueryClose();
    CApplicationMode* GetApplicationMode() const;

    // The workspace window subclasses the MDI client (background picture, maximised-child query).
    void AttachWorkspaceWindow();
    // The window placement memory saves the places of the open windows.
    void SaveWindowPlaces();
    // Filled by the work that brings these parts; until then they do nothing.
    // The frame-name field of the shown mode bar goes to the toolbar frame-name sentry.
    void HandFrameNameEdit(CXTPControlEdit* edit);
    // Timer 112: the multi-page report of the current images.
    void RunDirectPrintReport();

    MainFramePanes m_panes;
    CCmdTarget* m_appCommandTarget = nullptr;
    // Freed after the briefcase, which listens to the shell.
    std::unique_ptr<COvShell> m_shell;
    std::unique_ptr<NotationsBriefcase> m_notationsBriefcase;
    std::unique_ptr<WorkspaceWindow> m_workspace;
    std::unique_ptr<ToolbarFrameNameSentry> m_frameNameSentry;
    std::unique_ptr<ThermoProbeTrendUI> m_trendUI;
    CXTPStatusBar m_statusBar;
    WaitBoxUserInfo m_waitBox{1};
    int m_previewMode = 0;
    int m_closing = 0;
    bool m_holdBarChoice = false;
    bool m_layoutRestored = false;
};
} // namespace quarnet
