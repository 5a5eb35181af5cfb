/*
 * Creates the tool windows of the main frame as hidden children, keeps a docking pane for each,
 * and joins the two only when the docking manager reports that a pane is being shown.
 * CreatePaneWindows has to succeed first, because it installs the manager; RestoreLayout then
 * loads the saved arrangement and adds whatever panes it lacks. From then on OnPaneNotify passes
 * pane clicks and close requests to the frame's observers. Fixed windows belong to this object,
 * while trend windows are only borrowed through m_attached. A print preview puts the whole
 * arrangement aside and brings it back afterwards.
 */
#include "korvalis/shell/MainFramePanes.h"

#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/NotationsWindow.h"

#include "basalt/OutputWindow.h"
#include "basalt/ScreenDPIInfo.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "korvalis/document/TemperatureScaleSentry.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "korvalis/shell/CommentsWindow.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/ToolsPanel.h"
#include "korvalis/shell/ZoomPreviewWindow.h"
#include "xtp/DockingPane.h"

namespace quarnet
{
namespace
{
// Each row holds the pane id, the translation key with its default title, the width and height
// before DPI scaling, and the option bits handed to SetOptions. A new fixed pane needs a row here,
// a case in GetFixedWindow and a step in BuildDefaultPanes.
constexpr MainFramePaneInfo kPanes[] = {
    {MainFramePanes::paneTools, "QV001798", "Tools Panel", 250, 500, 5},
    {MainFramePanes::paneAnalysisObjects, "QV001800", "Analysis Objects", 250, 250, 5},
    {MainFramePanes::paneScale, "OV0195", "Scale", 150, 500, 5},
    {MainFramePanes::paneViewFinder, "S0117", "View Finder", 250, 250, 1},
    {MainFramePanes::paneMessages, "QV000516", "Messages Window", 250, 200, 6},
    {MainFramePanes::paneComments, "OV0218", "Comments", 250, 150, 5},
    {MainFramePanes::paneAutomation, "QV001799", "Automation", 250, 500, 6},
    {MainFramePanes::paneNotations, "OV0227", "Notations", 250, 200, 5},
};
// One entry serves the whole trend range, so its id is that of the first trend pane only; callers
// must keep using the id they asked with.
constexpr MainFramePaneInfo kTrendPane{MainFramePanes::paneFirstTrend, "QV001202", "Trend", 400, 275,
                                       MainFramePanes::kTrendOptions};

// Loading and saving share these names; changing one makes the layout a user has already stored
// unfindable.
const char kPanesSection[] = "PanesA";
const char kBarsSection[] = "Settings\\CommandBars";
const char kPlacementEntry[] = "MainWindow";
const char kPlacementSection[] = "Placement";

bool IsTrendPane(int id)
{
    return id >= MainFramePanes::paneFirstTrend && id <= MainFramePanes::paneLastTrend;
}
} // namespace

// Only the frame pointer is kept here, so the frame needs no window yet. The output object exists
// from now on, but CreatePaneWindows gives it its window.
MainFramePanes::MainFramePanes(CMainFrame* frame) : m_frame(frame)
{
    m_theme.SetAppTheme(AppTheme_Standard);
    m_output = new OutputWindow;
}

MainFramePanes::~MainFramePanes()
{
    // The panes let go of their windows before the windows go.
    m_manager.DestroyAll();
    // The sentry was built on the scale dialog, so it goes before the dialog does.
    m_scaleSentry.reset();
    delete m_toolsPanel;
    delete m_automationPanel;
    delete m_scale;
    delete m_analysisView;
    delete m_zoomPreview;
    delete m_output;
    delete m_comments;
    delete m_notations;
    delete m_previewLayout;
    // Only the entries are dropped; the trend windows themselves are not deleted here.
    m_attached.clear();
}

// Returns null for an id that is neither in the table nor in the trend range.
const MainFramePaneInfo* MainFramePanes::FindPaneInfo(int id)
{
    if (IsTrendPane(id))
        return &kTrendPane;
    for (const MainFramePaneInfo& info : kPanes)
        if (info.id == id)
            return &info;
    return nullptr;
}

// Needs the frame's window, since every tool window becomes its child. They start with an empty
// rectangle and without WS_VISIBLE; size and visibility come when a pane takes them. On FALSE the
// windows already made stay in their members, and the destructor frees them.
BOOL MainFramePanes::CreatePaneWindows()
{
    const RECT none{0, 0, 0, 0};
    // The temperature scale: hidden until its pane shows it.
    // Palette, range mode, the limits and isotherms; the inverted switch is in the palette dialog.
    auto* scale = new DialogTemperatureScale(kScaleOptions, 0);
    if (scale->CreateEx(WS_EX_STATICEDGE, "KorvalisPaneWindow", "", WS_CHILD | WS_CLIPSIBLINGS, none, m_frame,
                        paneScale))
    {
        m_scale = scale;
        // The pane follows the document on show, or shows the palette defaults without one.
        m_scaleSentry = std::make_unique<TemperatureScaleSentry>(scale);
    }
    else
        delete scale;
    {
        auto* tools = new ToolsPanel;
        if (tools->CreateEx(0x20000, "KorvalisToolsPanel", "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none,
                            m_frame, paneTools))
            m_toolsPanel = tools;
        else
            delete tools;
    }
    {
        auto* automation = new ProcessControlPanel;
        if (automation->CreateEx(0x20000, "KorvalisAutomationPanel", "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 none, m_frame, paneAutomation))
            m_automationPanel = automation;
        else
            delete automation;
    }
    {
        // The view is made through its runtime class, which can yield null, hence the extra test
        // before CreateEx.
        auto* analysis = static_cast<CWnd*>(RUNTIME_CLASS(CAnalysisView)->CreateObject());
        if (analysis && analysis->CreateEx(0, "KorvalisAnalysisView", "", WS_CHILD | WS_CLIPSIBLINGS, none, m_frame,
                                           paneAnalysisObjects))
            m_analysisView = analysis;
        else
            delete analysis;
    }
    {
        auto* finder = new ZoomPreviewWindow;
        if (finder->Create(m_frame, paneViewFinder, 0x2020000))
            m_zoomPreview = finder;
        else
            delete finder;
    }
    if (!m_scale || !m_toolsPanel || !m_automationPanel || !m_analysisView || !m_zoomPreview)
        return FALSE;
    // An output window that already has its handle is kept as it is.
    if (!m_output->m_hWnd &&
        !m_output->CreateEx(0, "KorvalisOutputWindow", "", WS_CHILD | WS_CLIPSIBLINGS, none, m_frame, paneMessages))
        return FALSE;
    m_output->SetNotificationTarget(m_frame->m_hWnd);
    {
        auto* comments = new CommentsWindow;
        if (comments->Create(m_frame))
            m_comments = comments;
        else
            delete comments;
    }
    {
        auto* notations = new NotationsWindow;
        if (CreateNotationsWindow(notations, m_frame))
            m_notations = notations;
        else
            delete notations;
    }
    if (!m_comments || !m_notations)
        return FALSE;
    m_manager.SetAnimationDelay(-1, 0, 16);
    if (!m_manager.InstallDockingPanes(m_frame))
        return FALSE;
    m_theme.PreparePaneManager(m_manager, 1);
    return TRUE;
}

// Null means the id has no window of its own; OnPaneNotify then looks in m_attached instead.
CWnd* MainFramePanes::GetFixedWindow(int id) const
{
    switch (id)
    {
    case paneTools:
        return m_toolsPanel;
    case paneAnalysisObjects:
        return m_analysisView;
    case paneScale:
        return m_scale;
    case paneViewFinder:
        return m_zoomPreview;
    case paneMessages:
        return m_output;
    case paneComments:
        return m_comments;
    case paneAutomation:
        return m_automationPanel;
    case paneNotations:
        return m_notations;
    default:
        return nullptr;
    }
}

CWnd* MainFramePanes::GetAttachedWindow(int id) const
{
    const auto it = m_attached.find(id);
    return it == m_attached.end() ? nullptr : it->second;
}

// Only records the window. It enters the pane at the next show notification, so this call has to
// come before the pane is shown.
void MainFramePanes::SetAttachedWindow(int id, CWnd* window)
{
    m_attached[id] = window;
}

// The order matters: the stored arrangement goes in first, then BuildDefaultPanes fills the gaps
// without moving panes that were restored. With no stored layout it builds all of them.
// m_layoutReady is set last, so clicks and closes caused by the restoring itself do not reach the
// observers.
void MainFramePanes::RestoreLayout(int& showCmd)
{
    if (!RestoreWindowPlacement(m_frame, kPlacementEntry, kPlacementSection, showCmd))
        showCmd = SW_SHOWMAXIMIZED;
    if (CXTPCommandBars* bars = m_frame->GetCommandBars())
        bars->LoadBarState(kBarsSection, TRUE);
    CXTPDockingPaneLayout* layout = m_manager.CreateLayout();
    if (layout->Load(kPanesSection))
        m_manager.SetLayout(layout);
    delete layout;
    BuildDefaultPanes();
    m_layoutReady = 1;
}

void MainFramePanes::SaveLayout()
{
    if (CXTPCommandBars* bars = m_frame->GetCommandBars())
        bars->SaveBarState(kBarsSection);
    CXTPDockingPaneLayout* layout = m_manager.CreateLayout();
    m_manager.GetLayout(layout);
    layout->Save(kPanesSection);
    delete layout;
    RememberWindowPlacement(m_frame, kPlacementEntry, kPlacementSection);
}

// A pane that already exists is returned untouched, and direction and neighbour are then ignored.
// The id must be one FindPaneInfo knows, because its result is used without a test.
CXTPDockingPane* MainFramePanes::CreateMissing(int id, XTPDockingPaneDirection direction, CXTPDockingPane* neighbour)
{
    if (CXTPDockingPane* pane = m_manager.FindPane(id))
        return pane;
    const MainFramePaneInfo* info = FindPaneInfo(id);
    const CSize size = CScreenDPIInfo::Instance().ToScreenDPI(CSize(info->width, info->height));
    return m_manager.CreatePane(id, CRect(0, 0, size.cx, size.cy), direction, neighbour);
}

// Runs for restored panes too, so the title follows the current translation and the options come
// from the table rather than from the stored layout. A null pane is ignored.
void MainFramePanes::SetTitleAndOptions(CXTPDockingPane* pane)
{
    if (const MainFramePaneInfo* info = pane ? FindPaneInfo(pane->GetID()) : nullptr)
    {
        pane->SetTitle(TranslateText(info->titleKey, info->title));
        pane->SetOptions(info->options);
    }
}

// Works both on an empty manager and on top of a restored layout. Trend, messages, automation and
// notations panes end up closed either way, even if the stored layout had them open.
void MainFramePanes::BuildDefaultPanes()
{
    // Trend panes: 8 at the bottom with 9 beside it, 10 to 23 as tabs of their predecessors.
    CXTPDockingPane* trend8 = m_manager.FindPane(paneFirstTrend);
    if (!trend8)
        trend8 = CreateMissing(paneFirstTrend, xtpPaneDockBottom, nullptr);
    if (!m_manager.FindPane(paneFirstTrend + 1))
        if (CXTPDockingPane* trend9 = CreateMissing(paneFirstTrend + 1, xtpPaneDockBottom, nullptr))
            m_manager.DockPane(trend9, xtpPaneDockRight, trend8);
    // Ascending order is required, as each pane is tabbed onto the one before it: 10 joins 9, 11
    // joins 10, and so on up to 23, which puts newly made panes in one tab group with 9.
    for (int id = paneFirstTrend + 2; id <= paneLastTrend; ++id)
        if (!m_manager.FindPane(id))
            if (CXTPDockingPane* pane = CreateMissing(id, xtpPaneDockRight, nullptr))
                if (CXTPDockingPane* previous = m_manager.FindPane(id - 1))
                    m_manager.AttachPane(pane, previous);
    for (int id = paneFirstTrend; id <= paneLastTrend; ++id)
        if (CXTPDockingPane* pane = m_manager.FindPane(id))
        {
            SetTitleAndOptions(pane);
            m_manager.ClosePane(pane);
        }

    CXTPDockingPane* messages = CreateMissing(paneMessages, xtpPaneDockBottom, nullptr);
    SetTitleAndOptions(messages);
    m_manager.ClosePane(messages);

    CXTPDockingPane* tools = CreateMissing(paneTools, xtpPaneDockLeft, nullptr);
    SetTitleAndOptions(tools);

    CXTPDockingPane* automation = CreateMissing(paneAutomation, xtpPaneDockRight, nullptr);
    SetTitleAndOptions(automation);
    m_manager.ClosePane(automation);

    // Looked up first because DockPane would otherwise pull a restored pane back under the tools
    // pane at every start. The view finder below is treated the same way.
    CXTPDockingPane* objects = m_manager.FindPane(paneAnalysisObjects);
    if (!objects)
    {
        objects = CreateMissing(paneAnalysisObjects, xtpPaneDockLeft, nullptr);
        m_manager.DockPane(objects, xtpPaneDockBottom, tools);
    }
    SetTitleAndOptions(objects);

    CXTPDockingPane* comments = CreateMissing(paneComments, xtpPaneDockBottom, objects);
    SetTitleAndOptions(comments);
    // Opened without taking the keyboard focus.
    m_manager.ShowPane(comments, FALSE);

    CXTPDockingPane* notations = CreateMissing(paneNotations, xtpPaneDockBottom, objects);
    SetTitleAndOptions(notations);
    m_manager.ClosePane(notations);

    CXTPDockingPane* scale = CreateMissing(paneScale, xtpPaneDockRight, nullptr);
    SetTitleAndOptions(scale);

    CXTPDockingPane* finder = m_manager.FindPane(paneViewFinder);
    if (!finder)
    {
        finder = CreateMissing(paneViewFinder, xtpPaneDockRight, nullptr);
        m_manager.DockPane(finder, xtpPaneDockBottom, scale);
    }
    SetTitleAndOptions(finder);
}

// The window itself states its limits by answering WM_GETMINMAXINFO; a result of 0 means it
// handled the message. The structure starts zeroed, so an answer of minimum 200 x 100 and maximum
// 0 x 0 sets the minimum and leaves the pane's maximum alone. The frame is laid out again in every
// case.
void MainFramePanes::ApplyTrackSizes(int id, CWnd* window)
{
    CXTPDockingPane* pane = m_manager.FindPane(id);
    if (pane && window && window->m_hWnd)
    {
        MINMAXINFO info{};
        if (window->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)) == 0)
        {
            pane->SetMinTrackSize(CSize(info.ptMinTrackSize.x, info.ptMinTrackSize.y));
            if (info.ptMaxTrackSize.x || info.ptMaxTrackSize.y)
                pane->SetMaxTrackSize(CSize(info.ptMaxTrackSize.x, info.ptMaxTrackSize.y));
        }
    }
    m_frame->RecalcLayout();
}

// What lParam points to depends on the code: a pane for show and close, a click record for the
// context menu. Showing is handled before the m_layoutReady test because restoring a layout shows
// panes too, and they need their windows by then.
LRESULT MainFramePanes::OnPaneNotify(WPARAM code, LPARAM lParam)
{
    if (code == XTP_DPN_SHOWWINDOW)
    {
        auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
        if (!pane)
            return 0;
        const int id = pane->GetID();
        if (CWnd* fixed = GetFixedWindow(id))
        {
            // A fixed window is attached once; later shows find the child in place and skip the
            // track sizes as well.
            if (!pane->GetChild())
            {
                pane->Attach(fixed);
                if (id == paneTools || id == paneAutomation || id == paneAnalysisObjects || id == paneScale ||
                    id == paneViewFinder)
                    ApplyTrackSizes(id, fixed);
                fixed->ShowWindow(SW_SHOWNOACTIVATE);
            }
            if (id == paneMessages)
                m_output->ScrollToEnd();
            return 0;
        }
        // A reference into the map: an unknown id gets a null entry, and its pane stays empty.
        // Comparing with the current child lets a newly recorded window replace the former one.
        CWnd*& window = m_attached[id];
        if (window && pane->GetChild() != window)
        {
            pane->Attach(window);
            window->ShowWindow(SW_SHOWNOACTIVATE);
        }
        return 0;
    }
    if (!m_layoutReady)
        return 0;
    if (code == XTP_DPN_CONTEXTMENU)
    {
        if (auto* click = reinterpret_cast<XTP_DOCKINGPANE_CLICK*>(lParam))
            m_frame->FirePaneAction(click->pWnd);
        return 0;
    }
    // Observers can veto a close: allow starts at 1 and gives 0, and an observer that clears it
    // makes the result -1, which keeps the pane open. During a preview nobody is asked, since
    // SetPreviewMode does the closing.
    if (code == XTP_DPN_CLOSEPANE && !m_previewLayout)
    {
        PaneCloseQuery query;
        query.pane = reinterpret_cast<CXTPDockingPane*>(lParam);
        m_frame->FirePaneClosing(&query);
        return query.allow ? 0 : -1;
    }
    return 0;
}

// m_previewLayout doubles as the preview flag. It is set before the panes are closed, so that
// OnPaneNotify does not put those closes to the observers. A second call to enter returns at once
// and keeps the first snapshot; otherwise the arrangement with closed panes would overwrite it.
void MainFramePanes::SetPreviewMode(BOOL preview)
{
    if (preview)
    {
        if (m_previewLayout)
            return;
        m_previewLayout = m_manager.CreateLayout();
        m_manager.GetLayout(m_previewLayout);
        for (CXTPDockingPane* pane : m_manager.GetPaneList())
            if (pane->GetID() != paneScale && !pane->IsClosed())
                m_manager.ClosePane(pane);
    }
    else if (m_previewLayout)
    {
        m_manager.SetLayout(m_previewLayout);
        delete m_previewLayout;
        m_previewLayout = nullptr;
    }
    // The scale stays on the previewed document and goes back to the one on show afterwards.
    if (m_scaleSentry)
        m_scaleSentry->SetPreviewMode(preview ? 1 : 0);
}

// Scrolls here as well, because a pane that is already open need not send another show
// notification.
void MainFramePanes::ShowMessagesPane()
{
    m_manager.ShowPane(paneMessages, FALSE);
    m_output->ScrollToEnd();
}
} // namespace quarnet
