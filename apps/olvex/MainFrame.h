#pragma once
// The organiser's one main window: the toolkit's command bars (menu bar, address bar, main tool bar
// and, while a report frame is edited, the report bar), the status bar with its progress, the
// "Folders" pane with the folder tree and the client window with the current view. It owns the
// organiser's shell and the navigation history, is the views' browser and the libraries'
// user-information sink, chooses and switches views, routes commands, and keeps its layout and its
// last place in the profile.

#include "basalt/UndoSuperviser.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/FrameWndFocusSentry.h"
#include "basalt_desk/ProgressStatusBar.h"
#include "basalt_desk/ShellComboBox.h"
#include "olvex/ClientView.h"
#include "olvex/FolderTree.h"
#include "olvex/NavigationHistory.h"
#include "olvex/OvView.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/FrameWnd.h"
#include "xtp_addons/ThemeManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnet
{
class IReportFactory;

// The parameter of a navigation request (message 1225); the frame frees it.
struct NavigationRequest
{
    enum
    {
        e_Path = 0,
        e_Pidl = 1,
        e_Item = 2
    };
    int kind = e_Item;
    CString path;
    CPidl pidl;
    COvShellItemRef item;
    CString viewTag;
};

class CMainFrame : public CXTPFrameWnd,
                   public IOvBrowser,
                   public IUserInfo,
                   public IUndoManagersProvider,
                   public IShellTreeChangeSink,
                   public IShellComboBoxSink
{
public:
    // Messages the frame posts to itself.
    static constexpr UINT kNavigateMessage = 1225;
    static constexpr UINT kShellOpenMessage = 1226;
    // Runs the work waiting in the program's run-later queue.
    static constexpr UINT kRunLaterMessage = WM_APP + 0x42;
    // The address box and the folder tree show the place shown again (after a refused move).
    static constexpr UINT kShowPlaceMessage = WM_APP + 0x43;
    // Hands work to the main thread, run once the messages before it are handled; FALSE (the work
    // dropped) without a main window.
    static BOOL RunLater(std::function<void()> work);
    // Bars and panes.
    static constexpr UINT kMenuBar = 1, kAddressBar = 2, kMainBar = 3, kReportBar = 4;
    static constexpr int kFoldersPane = 5;
    // Commands.
    static constexpr UINT kFirstViewCommand = 32798, kBackCommand = 32808, kForwardCommand = 32818;
    static constexpr int kMaxPopupEntries = 10;

    CMainFrame();
    ~CMainFrame() override;

    // IOvBrowser.
    COvShell* GetShell() override { return m_history.GetShell(); }
    COvShellItemRef GetRootItem() override { return m_history.GetRoot(); }
    void Browse(const COvShellItemRef& item) override;

    // The status and progress of long work (main thread only; calls from others are ignored).
    void SetStatusText(const CString& text);
    void SetProgressCaption(const CString& text);
    BOOL Progress(double percent) override;
    // IUserInfo of the libraries, onto the three above.
    void ShowText(const CString& text) override { SetStatusText(text); }
    void BeginProgress(const CString& text, int, int) override { SetProgressCaption(text); }
    void SetProgress(int value) override { Progress(value); }

    // IUndoManagersProvider: the current view's.
    void GetUndoManagers(std::vector<IUndoManager*>& managers) override;

    // IShellTreeChangeSink (the tree) and the address box.
    BOOL OnSelChanging(const CShellItemPtr& item) override;
    void OnSelChanged(const CShellItemPtr& item) override;
    void OnShellComboSelect(const CShellItemPtr& item) override;
    BOOL Execute(const CString& text) override;

    // Views and navigation.
    const std::vector<IOvViewFactory*>& GetViewFactoryList() const { return m_factories; }
    IOvViewFactory* ChooseViewFactory(IOvView* currentView, const COvShellItemRef& item) const;
    BOOL CanShowItem(const COvShellItemRef& item) const;
    void ShowItem(const COvShellItemRef& item, const CString& tag);
    void SwitchView(IOvViewFactory* factory, const COvFolderItemRef& folder);
    BOOL CanLeaveCurrentView();
    BOOL OpenItemInParent(const COvShellItemRef& item, const CString& tag);
    void PostOpenItem(const COvShellItemRef& item, const CString& tag);
    BOOL GoBack(int n);
    BOOL GoForward(int n);

    // Start-up and layout.
    void RestoreLayout(int& showCmd);
    void OpenStartFolder();
    void ShowReportBar(BOOL show);
    BOOL IsReportBarShown() const { return m_reportBarShown; }
    void RebuildMenuBar();
    // Each analyzer adds its entries (menuOnly: to the menu bar only).
    void AddAnalyzersToCommandBars(BOOL menuOnly);
    BOOL GetUserCtrl() const { return m_userCtrl; }
    void SetUserCtrl(BOOL user) { m_userCtrl = user; }
    // The show command of the first showing, stored at start-up.
    int GetStartShowCmd() const { return m_startShowCmd; }
    void SetStartShowCmd(int showCmd) { m_startShowCmd = showCmd; }

    IOvView* GetCurrentView() const { return m_currentView; }
    CWnd* GetCurrentViewWindow() const { return m_clientView.GetViewWindow(); }
    const COvFolderItemRef& GetCurrentFolder() const { return m_currentFolder; }
    NavigationHistory& GetHistory() { return m_history; }
    CProgressStatusBar& GetStatusBar() { return m_statusBar; }
    CFolderTree& GetFolderTree() { return m_folderTree; }
    CShellComboBox& GetAddressCombo() { return m_addressCombo; }
    CXTPDockingPaneManager& GetPaneManager() { return m_paneManager; }
    CClientView& GetClientView() { return m_clientView; }
    CUndoSuperviser& GetUndoSuperviser() { return m_undo; }
    // The current view's items of a kind (empty without a view) and its folder (null without one).
    std::vector<COvShellItemRef> GetViewItems(int kind) const;
    COvFolderItemRef GetViewFolder() const;
    // The items the rotation commands turn: the selected ones, or the focused one when exactly one
    // is selected.
    std::vector<COvShellItemRef> GetRotationItems() const;
    // The report over the items of a kind (3 all, 2 selected): template chooser, then the report.
    void CreateReportOverItems(int kind);
    // The report add-in's factory the report commands use (null: the running word processor's).
    void SetReportFactory(IReportFactory* factory);
    const CString& GetProgressCaption() const { return m_progressCaption; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void GetMessageString(UINT nID, CString& rMessage) const override;
    void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCreateControl(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAfterCreateControl(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDockingPaneNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRunLater(WPARAM, LPARAM);
    afx_msg LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShellOpen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowPlace(WPARAM wParam, LPARAM lParam);
    afx_msg void OnViewCommand(UINT id);
    afx_msg void OnUpdateViewCommand(CCmdUI* pCmdUI);
    afx_msg void OnBackCommand(UINT id);
    afx_msg void OnForwardCommand(UINT id);
    afx_msg void OnUpdateBack(CCmdUI* pCmdUI);
    afx_msg void OnUpdateForward(CCmdUI* pCmdUI);
    afx_msg void OnUndo();
    afx_msg void OnRedo();
    afx_msg void OnUpdateUndo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRedo(CCmdUI* pCmdUI);
    afx_msg void OnSave();
    afx_msg void OnUpdateSave(CCmdUI* pCmdUI);
    afx_msg void OnSaveAll();
    afx_msg void OnUpdateSaveAll(CCmdUI* pCmdUI);
    afx_msg void OnWindowsExplorer();
    afx_msg void OnUpdateWindowsExplorer(CCmdUI* pCmdUI);
    afx_msg void OnFolders();
    afx_msg void OnUpdateFolders(CCmdUI* pCmdUI);
    afx_msg void OnRotate(UINT id);
    afx_msg void OnUpdateRotate(CCmdUI* pCmdUI);
    afx_msg void OnSharedNotations();
    afx_msg void OnNotationsBriefcase();
    afx_msg void OnReportTemplates();
    afx_msg void OnCreateReportForFolder();
    afx_msg void OnUpdateCreateReportForFolder(CCmdUI* pCmdUI);
    afx_msg void OnCreateReportForImage();
    afx_msg void OnUpdateCreateReportForImage(CCmdUI* pCmdUI);
    afx_msg void OnExport();
    afx_msg void OnUpdateExport(CCmdUI* pCmdUI);
    afx_msg void OnConvertToZvki();
    afx_msg void OnUpdateConvertToZvki(CCmdUI* pCmdUI);
    afx_msg void OnImageInfoForFolder();
    afx_msg void OnUpdateImageInfoForFolder(CCmdUI* pCmdUI);
    afx_msg void OnPlaySound();
    afx_msg void OnUpdatePlaySound(CCmdUI* pCmdUI);
    afx_msg void OnSettings();
    afx_msg void OnLanguage();
    afx_msg void OnReloadLanguage();
    afx_msg void OnApplyToReport();
    afx_msg void OnUpdateApplyToReport(CCmdUI* pCmdUI);
    afx_msg void OnCancelReportFrame();
    DECLARE_MESSAGE_MAP()

private:
    BOOL FillAddressBar(CXTPToolBar* bar);
    BOOL FillMainBar(CXTPToolBar* bar);
    void AddViewEntriesToMenu();
    void RegisterIcons();
    void DestroyCurrentView();
    bool OnMainThread() const;

    std::vector<IOvViewFactory*> m_factories;
    CThemeManager m_themeManager;
    CXTPDockingPaneManager m_paneManager;
    CFrameWndFocusSentry m_focusSentry;
    CShellComboBox m_addressCombo{250};
    CFolderTree m_folderTree;
    CProgressStatusBar m_statusBar{0, 150};
    CString m_progressCaption;
    CClientView m_clientView;
    IOvView* m_currentView = nullptr;
    COvFolderItemRef m_currentFolder;
    NavigationHistory m_history;
    BOOL m_userCtrl;
    int m_startShowCmd = SW_SHOWMAXIMIZED;
    BOOL m_reportBarShown = FALSE;
    CUndoSuperviser m_undo;
    BOOL m_previewMode = FALSE;
    std::unique_ptr<CXTPDockingPaneLayout> m_previewLayout;
    DWORD m_threadId = 0;
    CRefcountPtr<IReportFactory> m_reportFactory;
};
} // namespace quarnet
