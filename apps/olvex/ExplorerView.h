#pragma once
// The organiser's "Data Organizer" view: a folder's items in two file panes, the focused item in
// an info view, arranged by one of the organiser layouts in a horizontal or vertical orientation.
// Sizes and visibility of every pane are remembered per layout in the organiser's settings. The
// view puts its buttons and its Layouts menu into the main frame while it is current.

#include "afx/Menu.h"
#include "afx/Wnd.h"
#include "basalt_desk/ShellFolderView.h"
#include "olvex/OvView.h"
#include "ovlogic_desk/OvInfoView.h"

#include <memory>

class CXTPDockingPaneManager;

namespace quarnet
{
class CCaptionedExploreFolderView;
class CFlatSplitterWnd;
class COvDialogTemperatureScale;
class COverviewLayoutSet;
class IOverviewLayout;

class CExplorerView : public CWnd,
                      public IOvView,
                      public IPreviewNavigator,
                      public IEventSink2<CShellItem, CShellItemEvent>
{
public:
    // Messages and timer.
    static constexpr UINT kReloadInfoMessage = 1036;
    static constexpr UINT kBestSizeChangedMessage = 1025;
    static constexpr UINT_PTR kBestSizeTimer = 1;
    // Commands.
    static constexpr UINT kPreviewCommand = 32831, kInfoPartCommand = 32948, kVerticalCommand = 32896,
                          kHorizontalCommand = 32897, kViewSettingsCommand = 53367, kCleanFolderCommand = 33076;
    static constexpr UINT kFirstLayoutCommand = 32924, kLastLayoutCommand = 32944;
    static constexpr UINT kScaleCommand = 32945;
    // The docking pane of the temperature scale.
    static constexpr int kScalePane = 1;
    // Parts of a layout that an apply covers.
    enum : int
    {
        kPartMainSplitter = 1,
        kPartInfoView = 2,
        kPartFilePanes = 4,
        kPartScale = 8,
        kPartNotationsRollouts = 16,
        kPartImageInfoRollouts = 32,
        kPartAll = -1
    };
    // The settings section of the layouts.
    static constexpr const char* kLayoutsSection = "explore_view\\layouts";

    class CFactory : public IOvViewFactory
    {
    public:
        CString GetTag() override { return kExploreViewTag; }
        BOOL CanShow(const COvShellItemRef& item) override { return CanExploreItem(item); }
        CString GetShortName() override;
        void GetModeInfo(ModeInfo& info) override;
        void RegisterIcons(CXTPImageManager*) override {}
        IOvView* CreateView(IOvBrowser* browser) override;
    };
    static CFactory& GetFactoryInstance();

    explicit CExplorerView(IOvBrowser* browser);
    ~CExplorerView() override;

    // IOvView.
    IOvViewFactory* GetFactory() override { return &GetFactoryInstance(); }
    CWnd* CreateViewWindow(DWORD style, DWORD exStyle, CWnd* parent, UINT id) override;
    void SetFolder(COvFolderItem* folder) override;
    BOOL GetFolder(COvFolderItemRef& folder) override;
    BOOL GetItems(int kind, std::vector<COvShellItemRef>& items) override;
    void OnShow() override { m_hidden = false; }
    void Focus() override;
    void OnHide() override;
    BOOL IsModified(const std::vector<COvShellItemRef>& items) override;
    BOOL SaveChanges(const std::vector<COvShellItemRef>& items, int flag) override;
    void GetUndoManagers(std::vector<IUndoManager*>& managers) override;

    // IPreviewNavigator.
    void Navigate(int direction) override;
    void CanNavigate(int direction, BOOL& enabled, BOOL& second) override;

    // Events of the current folder.
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override;

    // Layouts: the pair at an index (clamped), orientation 1 horizontal, 2 vertical, 0 the stored
    // one; parts as the flags above.
    void ApplyLayout(int pair, int orientation, int parts);
    void SaveLayoutState();
    int GetCurrentPair() const { return m_pair; }
    int GetOrientation() const { return m_orientation; }
    const IOverviewLayout* GetCurrentLayout() const;
    const COverviewLayoutSet& GetLayoutSet() const { return *m_layouts; }

    COvInfoView& GetInfoView() { return m_infoView; }
    CFlatSplitterWnd& GetMainSplitter();
    CFlatSplitterWnd& GetShellSplitter();
    // file pane 0 or 1.
    CCaptionedExploreFolderView& GetFilePane(int pane);
    COvDialogTemperatureScale& GetScale();
    CXTPDockingPaneManager& GetPaneManager();
    const COvShellItemRef& GetPendingItem() const { return m_pending; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnReloadInfo(WPARAM, LPARAM);
    afx_msg LRESULT OnBestSizeChanged(WPARAM, LPARAM);
    afx_msg void OnPreview();
    afx_msg void OnUpdatePreview(CCmdUI* cmdUI);
    afx_msg void OnInfoPart();
    afx_msg void OnUpdateInfoPart(CCmdUI* cmdUI);
    afx_msg void OnLayout(UINT id);
    afx_msg void OnUpdateLayout(CCmdUI* cmdUI);
    afx_msg void OnVertical();
    afx_msg void OnUpdateVertical(CCmdUI* cmdUI);
    afx_msg void OnHorizontal();
    afx_msg void OnUpdateHorizontal(CCmdUI* cmdUI);
    afx_msg void OnCleanFolder();
    afx_msg void OnUpdateCleanFolder(CCmdUI* cmdUI);
    afx_msg void OnScale();
    afx_msg void OnUpdateScale(CCmdUI* cmdUI);
    afx_msg LRESULT OnDockingPaneNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Panes;
    class PaneSink;
    void ReloadInfo();
    void SetPaneFolders();
    // The item at an index of a file pane took the focus: it is the one to show.
    void OnPaneFocusChanged(int pane, int index);
    void ApplySplitter(const CString& section, CFlatSplitterWnd& splitter, const char* firstKey, const char* secondKey,
                       const char* firstVisibleKey, const char* secondVisibleKey, const IOverviewLayout& layout,
                       int splitterNumber, int firstPane, int secondPane);
    void ApplyFilmstrip(const IOverviewLayout& layout);
    // Shows or hides the scale pane (shown again through the auto-hide toggle).
    void ShowScalePane(bool show);
    // Takes this view's sorter off the current folder's measurement list.
    void DropSorter();
    // The main menu's "New" popup for the current folder, at the start of its first popup.
    void RebuildNewPopup();
    CString LayoutSection() const;
    CString GroupSection() const;

    IOvBrowser* m_browser;
    COvInfoView m_infoView;
    std::unique_ptr<Panes> m_panes;
    COvFolderItemRef m_folder;
    // Orders the current folder's measurements as the first file pane lists them.
    IMeasurementSorterPtr m_sorter;
    COvShellItemRef m_pending;
    bool m_hidden = false;
    bool m_firstShow = true;
    std::unique_ptr<COverviewLayoutSet> m_layouts;
    int m_pair = -1;
    int m_orientation = 1;
    HACCEL m_accelerators = nullptr;
    // This view put a "New" popup into the main menu.
    bool m_newPopup = false;
};
} // namespace quarnet
