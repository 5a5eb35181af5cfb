#pragma once
// The host of the trend windows in the main frame's sixteen trend panes (ids 8 to 23): it finds a
// free pane, opens trend files into it, keeps pane captions and close buttons in step with the
// windows, asks before the user closes a trend, closes all trends when the document's collection or
// image set changes or the frame goes away, and saves and restores the open trend windows with the
// analysis collection (record "thermo_probe_trends").

#include "basalt/Persistent.h"
#include "korvalis/probes/ThermoProbeTrendMeWindow.h"
#include "korvalis/shell/MainFrameEventSink.h"

class CXTPDockingPane;

namespace quarnet
{
class CMainFrame;

class ThermoProbeTrendUI : public MainFrameEventSink,
                           public ThermoProbeTrendMeWindowEventSink,
                           public AppMessageSubscriber
{
public:
    enum : int
    {
        kFirstPane = 8,
        kLastPane = 23,
        kCmdLiveTrend = 33589,
    };

    explicit ThermoProbeTrendUI(CMainFrame* frame);
    ~ThermoProbeTrendUI() override;
    ThermoProbeTrendUI(const ThermoProbeTrendUI&) = delete;
    ThermoProbeTrendUI& operator=(const ThermoProbeTrendUI&) = delete;

    // A live trend needs the current document's realtime supply and a free pane.
    bool CanNewLiveTrend() const;
    bool NewLiveTrend();
    bool OpenTrendFile(const CString& path);
    ThermoProbeTrendMeWindow* RestoreTrendWindow(const CString& tag, IIStream* stream);

    bool AttachWindowToPane(ThermoProbeTrendMeWindow* window, int id);
    int FindFreePaneId() const;
    CXTPDockingPane* FindPaneOfWindow(ThermoProbeTrendMeWindow* window) const;
    bool IsTrendPane(CXTPDockingPane* pane) const;
    ThermoProbeTrendMeWindow* GetTrendWindow(int id) const;
    bool CloseTrendPane(CXTPDockingPane* pane);
    void CloseAllTrends();
    CMainFrame* GetFrame() const { return m_frame; }

    void OnPaneClosing(CMainFrame* frame, PaneCloseQuery* query) override;
    void OnMainFrameDestroy(CMainFrame* frame) override;
    void OnTitleChanged(ThermoProbeTrendMeWindow* window) override;
    void OnClosableChanged(ThermoProbeTrendMeWindow* window) override;
    void OnCloseRequested(ThermoProbeTrendMeWindow* window) override;
    void OnAppMessage(const AppMessage& message) override;
    // A pane's context-menu request: the trend window's own menu.
    void OnPaneAction(CMainFrame* frame, CWnd* window) override;

    // The host of the program's main frame, or null.
    static ThermoProbeTrendUI* Of(CWnd* mainWindow);

private:
    CMainFrame* m_frame;
    int m_ask = 1;
};

// The empty description of a trend window kind ("thermo_probe_trend_collector_window",
// "thermo_probe_file_trend_window"); false for any other tag.
bool CreateTrendWindowPersist(const CString& tag, CRefcountPtr<ThermoProbeTrendMeWindowPersist>& out);
bool IsTrendWindowTag(const CString& tag, bool live);

// The collection record of the open trend windows.
class ThermoProbeTrendPersistent : public IPersistent
{
public:
    static constexpr const char* kTag = "thermo_probe_trends";
    static IPersistentFactory& Factory();

    ThermoProbeTrendPersistent();
    int IsComposite() const override { return 1; }
    // Nothing at all when no trend window is saved.
    void Save(IOStream* stream) const override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& key) override;

private:
    ThermoProbeTrendUI* m_ui;
};
} // namespace quarnet
