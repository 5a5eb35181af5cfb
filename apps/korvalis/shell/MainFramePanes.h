#pragma once
// The docking panes of the main window: the fixed tool and information windows with their panes,
// the trend panes 8 to 23 whose windows are attached on demand, the stored layout, and the layout
// put aside while the print preview shows.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"
#include "xtp/DockingPaneManager.h"
#include "xtp_addons/ThemeManager.h"

#include <map>
#include <memory>

class CWnd;

namespace quarnet
{
class CMainFrame;
class OutputWindow;
class TemperatureScaleSentry;

// One fixed pane: id, title key and default, size at 96 DPI, option bits.
struct MainFramePaneInfo
{
    int id;
    const char* titleKey;
    const char* title;
    int width, height;
    DWORD options;
};

class MainFramePanes
{
public:
    // Pane ids.
    enum : int
    {
        paneTools = 1,
        paneAnalysisObjects = 2,
        paneScale = 3,
        paneViewFinder = 4,
        paneMessages = 5,
        paneComments = 6,
        paneAutomation = 7,
        paneFirstTrend = 8,
        paneLastTrend = 23,
        paneNotations = 24,
    };
    // What the Scale pane offers (DialogTemperatureScale's option bits).
    static constexpr int kScaleOptions = 29;
    // The user cannot close a pane with this option bit.
    static constexpr DWORD kOptionNoClose = 1;
    static constexpr DWORD kTrendOptions = 22;

    explicit MainFramePanes(CMainFrame* frame);
    ~MainFramePanes();
    MainFramePanes(const MainFramePanes&) = delete;
    MainFramePanes& operator=(const MainFramePanes&) = delete;

    // The pane's row of the table (a trend pane's for 8..23); null for another id.
    static const MainFramePaneInfo* FindPaneInfo(int id);

    // Makes the windows of the fixed panes and installs the panes in the frame.
    BOOL CreatePaneWindows();
    // The stored placement (showCmd SW_SHOWMAXIMIZED without one), bars and pane layout, then the
    // default panes.
    void RestoreLayout(int& showCmd);
    void SaveLayout();
    void BuildDefaultPanes();
    // WM_XTP_DOCKINGPANE_NOTIFY.
    LRESULT OnPaneNotify(WPARAM code, LPARAM lParam);
    void ApplyTrackSizes(int id, CWnd* window);
    // Entering puts the pane layout aside and closes every pane but the scale; leaving puts it back.
    void SetPreviewMode(BOOL preview);
    BOOL IsLayoutSavedForPreview() const { return m_previewLayout != nullptr; }
    // Shows the messages pane without activating it, its last line in view.
    void ShowMessagesPane();

    // A window attached on demand (trend panes); null when none.
    CWnd* GetAttachedWindow(int id) const;
    void SetAttachedWindow(int id, CWnd* window);
    // The window of a fixed pane; null for another id.
    CWnd* GetFixedWindow(int id) const;

    CXTPDockingPaneManager& GetManager() { return m_manager; }
    OutputWindow* GetOutputWindow() const { return m_output; }
    int IsLayoutReady() const { return m_layoutReady; }

private:
    CXTPDockingPane* CreateMissing(int id, XTPDockingPaneDirection direction, CXTPDockingPane* neighbour);
    void SetTitleAndOptions(CXTPDockingPane* pane);

    CThemeManager m_theme;
    CXTPDockingPaneManager m_manager;
    CMainFrame* m_frame;
    int m_layoutReady = 0;
    CWnd* m_toolsPanel = nullptr;
    CWnd* m_automationPanel = nullptr;
    CWnd* m_scale = nullptr;
    std::unique_ptr<TemperatureScaleSentry> m_scaleSentry;
    CWnd* m_analysisView = nullptr;
    CWnd* m_zoomPreview = nullptr;
    OutputWindow* m_output = nullptr;
    CWnd* m_comments = nullptr;
    CWnd* m_notations = nullptr;
    std::map<int, CWnd*> m_attached;
    CXTPDockingPaneLayout* m_previewLayout = nullptr;
};
} // namespace quarnet
