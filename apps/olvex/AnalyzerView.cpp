/*
 * Runs the analyser window: an analysis frame fills the main pane, with the file list, scale,
 * inspector, diagram and trend docked around it. SetFolder hands a folder to the list and the
 * frame, then ShowMeasurement and ShowMeasurementList fill the other panes; later changes arrive
 * through sinks on the measurement list, the folder and the file list. Work that should wait until
 * a sink call is over is posted to the window as a message. The child objects exist from
 * construction but get their windows in OnCreate, which is why many methods test a handle first.
 */
#include "olvex/AnalyzerView.h"

#include "afx/CommonControls.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "olvex/AnaDiagramWnd.h"
#include "olvex/AnaFolderView.h"
#include "olvex/AnaPropertyInspector.h"
#include "olvex/AnaToolManager.h"
#include "olvex/AnaTrendWnd.h"
#include "olvex/AnalyzerResources.h"
#include "olvex/MainFrame.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "ovlogic/MeasurementFiles.h"
#include "ovlogic/MeasurementListProperties.h"
#include "ovlogic_desk/MeasurementSortedListByFolderView.h"
#include "ovlogic_desk/OvAnalysisViewUI.h"
#include "ovlogic_desk/OvSaveChanges.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/ThemeManager.h"

#include <sys/stat.h>

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr UINT kMainPaneId = 0xE900; // AFX_IDW_PANE_FIRST
// A pane that can be neither closed nor floated.
constexpr DWORD kPaneOptions = xtpPaneNoCloseable | xtpPaneNoFloatable;
// Greatest height of the scale pane, large enough that in practice its width alone is held.
constexpr int kUnlimited = 32000;
// Commands that print go to the frame first even while the file list has the focus.
constexpr UINT kPrintCommands[] = {57607, 57609, 33046, 33047};
// The main menu's popups the view merges into, and the command the View items follow.
constexpr int kMenuBarEdit = 1, kMenuBarView = 2, kMenuBarAnalysis = 3;
constexpr UINT kFoldersCommand = 32783, kCutCommand = 57635, kCopyCommand = 57634, kPasteCommand = 57637;

// Starting height for the bottom panes, never under 150: a full-screen client height of 1040 gives
// 260, while 500 would give 125 and so becomes 150.
int QuarterScreenHeight()
{
    return std::max(150, GetSystemMetrics(SM_CYFULLSCREEN) / 4);
}

// Null when the browser is null, is not a CMainFrame or has no command bars; the menu merge is
// then left out.
CXTPMenuBar* MainMenuBar(IOvBrowser* browser)
{
    auto* frame = dynamic_cast<CMainFrame*>(browser);
    CXTPCommandBars* bars = frame ? frame->GetCommandBars() : nullptr;
    return bars ? bars->GetMenuBar() : nullptr;
}

// Null for a missing menu bar or an index outside 0 to count - 1, so callers can test the result
// instead of the range.
CXTPCommandBar* PopupBarAt(CXTPMenuBar* menuBar, int index)
{
    CXTPControls* top = menuBar ? menuBar->GetControls() : nullptr;
    return top && index >= 0 && index < top->GetCount() ? top->GetAt(index)->GetCommandBar() : nullptr;
}
} // namespace

// Hears the file list: its changed best size comes as message 1025.
class CAnalyzerView::FileListSink : public IShellFolderViewMessageSink
{
public:
    explicit FileListSink(CAnalyzerView& view) : m_view(view) {}
    BOOL OnViewMessage(UINT message, WPARAM, LPARAM lParam, LRESULT*) override
    {
        // Posted, not handled here, so that the pane is laid out after the list has finished its
        // own sizing.
        if (message == kBestSizeChangedMessage && m_view.GetSafeHwnd())
            m_view.PostMessage(kBestSizeChangedMessage);
        // The image focused in the list is the one the frame shows.
        if (message == WM_NOTIFY && lParam)
        {
            // Only the header is read until its code proves to be LVN_ITEMCHANGED, since other
            // notifications carry other structures.
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // True only when the item gains the focus. With focused as 1 and selected as 2, going
            // from 2 to 3 leaves 1 and passes, while going from 1 to 3 leaves 0: that item had the
            // focus already and was merely selected.
            if (change->hdr.code == LVN_ITEMCHANGED && (change->uNewState & ~change->uOldState & LVIS_FOCUSED))
                m_view.FocusListedImage(change->iItem);
        }
        return FALSE;
    }

private:
    CAnalyzerView& m_view;
};

// The folder's changes on disk: the view notices when the image on screen has gone.
class CAnalyzerView::FolderSink : public IEventSink2<CShellItem, CShellItemEvent>
{
public:
    explicit FolderSink(CAnalyzerView& view) : m_view(view) {}
    int OnEvent(const CShellItem*, CShellItemEvent* event) override
    {
        m_view.NoticeGoneImage();
        // Once the file list has heard too (its order sorts the images).
        if (event && event->kind != CShellItemEvent::e_SelectRequest && m_view.GetSafeHwnd() &&
            !m_view.m_folderChangePosted)
        {
            // A burst of folder events leads to one message: the flag stays set until
            // OnFolderChanged clears it, and events in between post nothing.
            m_view.m_folderChangePosted = true;
            m_view.PostMessage(kFolderChangedMessage);
        }
        // The folder read anew (F5, new settings): the Inspector's values again, in the unit and
        // with the digits the settings give now.
        if (event && event->kind == CShellItemEvent::e_Refreshed)
            m_view.GetInspector().RefreshShown();
        return 1;
    }

private:
    CAnalyzerView& m_view;
};

// The windows and sinks the view owns. Both sinks hold a plain reference to the view, so they must
// be taken off the file list and the folder before the view goes; OnDestroy does the first and
// LeaveFolder the second.
struct CAnalyzerView::Parts
{
    Parts(CAnalyzerView& view, IOvBrowser* browser) : files(browser, "FirstFilesView"), sink(view), folderSink(view) {}
    CXTPDockingPaneManager panes;
    CAnaFolderView files;
    FileListSink sink;
    FolderSink folderSink;
    COvAnalysisFrame frame;
    // All five options of the scale.
    COvDialogTemperatureScale scale{31};
    CAnaPropertyInspector inspector;
    CAnaDiagramWnd diagram;
    CAnaTrendWnd trend;
};

BEGIN_MESSAGE_MAP(CAnalyzerView, CXTPCommandBarsSiteBase<CWnd>)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_XTP_DOCKINGPANE_NOTIFY, OnDockingPaneNotify)
ON_MESSAGE(CAnalyzerView::kBestSizeChangedMessage, OnBestSizeChanged)
ON_MESSAGE(CAnalyzerView::kFolderChangedMessage, OnFolderChanged)
ON_COMMAND(CAnalyzerView::kScaleCommand, OnScale)
ON_COMMAND(CAnalyzerView::kThumbnailsCommand, OnThumbnails)
ON_COMMAND(CAnalyzerView::kDetailsCommand, OnDetails)
ON_UPDATE_COMMAND_UI(CAnalyzerView::kScaleCommand, OnUpdateScale)
ON_UPDATE_COMMAND_UI(CAnalyzerView::kThumbnailsCommand, OnUpdateThumbnails)
ON_UPDATE_COMMAND_UI(CAnalyzerView::kDetailsCommand, OnUpdateDetails)
END_MESSAGE_MAP()

// The factory.
CString CAnalyzerView::CFactory::GetShortName()
{
    return TranslateText("OV0190", "Analyzer");
}

void CAnalyzerView::CFactory::GetModeInfo(ModeInfo& info)
{
    info = ModeInfo{4,        "OV0191",   "Infrared Analyzer",
                    "OV0190", "Analyzer", TranslateText("OV0191-1", "Opens infrared analysis mode.")};
}

// Gives the image manager two sets of commands for the tool strips: first the tools themselves,
// then the group buttons that borrow pictures from the same strips.
void CAnalyzerView::CFactory::RegisterIcons(CXTPImageManager* images)
{
    if (!images)
        return;
    // The strips must be registered before SetIcons refers to them by id, and no view need have
    // been made yet.
    RegisterAnalyzerResources();
    const std::vector<UINT>& commands = AnalyzerIconIds();
    const int count = static_cast<int>(commands.size());
    images->SetIcons(kAnalyzerIcons32, commands.data(), count, CSize(32, 32));
    images->SetIcons(kAnalyzerIcons24, commands.data(), count, CSize(24, 24));
    images->SetIcons(kAnalyzerIcons16, commands.data(), count, CSize(16, 16));
    const std::vector<UINT>& tools = AnalyzerToolIconIds();
    const int toolCount = static_cast<int>(tools.size());
    images->SetIcons(kAnalyzerToolIcons16, tools.data(), toolCount, CSize(16, 16));
    images->SetIcons(kAnalyzerToolIcons24, tools.data(), toolCount, CSize(24, 24));
    // The tool groups' buttons start with the icons of their default tools.
    std::vector<UINT> groups(tools.size(), 0);
    // The index is the place in the strip. Places 3 and 11 lend the pictures of 32890 and 33053 to
    // the group buttons 32862 and 33054; places 4 and 16 hold pictures drawn for 32860 and 32861
    // themselves. The remaining places stay 0, with no command.
    groups[3] = 32862;
    groups[4] = 32860;
    groups[11] = 33054;
    groups[16] = 32861;
    images->SetIcons(kAnalyzerToolIcons16, groups.data(), toolCount, CSize(16, 16));
    images->SetIcons(kAnalyzerToolIcons24, groups.data(), toolCount, CSize(24, 24));
}

IOvView* CAnalyzerView::CFactory::CreateView(IOvBrowser* browser)
{
    // Handed over as a bare pointer; nothing here keeps or deletes the view.
    return new CAnalyzerView(browser);
}

CAnalyzerView::CFactory& CAnalyzerView::GetFactoryInstance()
{
    static CFactory factory;
    return factory;
}

CAnalyzerView::CAnalyzerView(IOvBrowser* browser) : m_browser(browser), m_parts(std::make_unique<Parts>(*this, browser))
{
    // Has to come before OnCreate, which loads the accelerators from these resources.
    RegisterAnalyzerResources();
    m_parts->frame.SetMenuExtender(this);
}

// The window goes first, while the object is still a whole CAnalyzerView: OnDestroy needs m_parts
// to save the layout, and would not be reached from a base class destructor. LeaveFolder follows
// because the folder may outlive the view and must not keep its sinks or its sorter.
CAnalyzerView::~CAnalyzerView()
{
    if (m_hWnd)
        DestroyWindow();
    LeaveFolder();
    m_shown.reset();
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
}

COvAnalysisFrame& CAnalyzerView::GetFrame()
{
    return m_parts->frame;
}

CAnaFolderView& CAnalyzerView::GetFileList()
{
    return m_parts->files;
}

COvDialogTemperatureScale& CAnalyzerView::GetScale()
{
    return m_parts->scale;
}

CAnaPropertyInspector& CAnalyzerView::GetInspector()
{
    return m_parts->inspector;
}

CAnaDiagramWnd& CAnalyzerView::GetDiagram()
{
    return m_parts->diagram;
}

CAnaTrendWnd& CAnalyzerView::GetTrend()
{
    return m_parts->trend;
}

CXTPDockingPaneManager& CAnalyzerView::GetPaneManager()
{
    return m_parts->panes;
}

// WS_CLIPCHILDREN keeps the view from painting over its panes, and the border styles go because
// the panes bring edges of their own.
BOOL CAnalyzerView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~WS_BORDER;
    cs.style |= WS_CLIPCHILDREN;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return CWnd::PreCreateWindow(cs);
}

// A window that exists already is returned as it is, and the arguments are then ignored. Null
// means that creation failed, which includes OnCreate returning -1.
CWnd* CAnalyzerView::CreateViewWindow(DWORD style, DWORD exStyle, CWnd* parent, UINT id)
{
    if (!m_hWnd && !CreateEx(exStyle, "AfxWnd", "", style, CRect(0, 0, 0, 0), parent, id))
        return nullptr;
    return this;
}

int CAnalyzerView::OnCreate(LPCREATESTRUCT create)
{
    // 1.
    if (CWnd::OnCreate(create) == -1)
        return -1;
    // May stay null; PreTranslateMessage then skips the accelerators and the view still works.
    m_accelerators = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kAnalyzerViewResource));
    Parts& p = *m_parts;
    const CRect start(0, 0, 200, 200);
    // 2. The analysis frame.
    if (!p.frame.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, start, this, kMainPaneId))
        return -1;
    // 3. The file list.
    p.files.SetFilter(this);
    if (!p.files.Create(WS_CHILD | 0x208, start, this, kFilesPane))
        return -1;
    p.files.ModifyStyleEx(0, WS_EX_STATICEDGE);
    p.files.SetViewType(p.files.GetDefaultViewType());
    // The sink works from here on and is removed in OnDestroy, before the child windows are
    // destroyed.
    p.files.SetMessageSink(&p.sink);
    // A cell of the multi view shows the file's thumbnail from the list until its image is read.
    p.frame.GetAnalysisView().SetPlaceholderSource(
        [&files = p.files](const PersistMeasurement& image, std::vector<uint32_t>& square, int& side)
        {
            side = files.GetThumbnailSize();
            return files.GetMadeThumbnail(image.GetPath(), square);
        });
    // 4. The pane windows.
    if (!p.scale.Create(this))
        return -1;
    // Its width as made: the pane that shows it sizes it later.
    {
        CRect made;
        p.scale.GetWindowRect(&made);
        m_scaleWidth = made.Width();
    }
    p.scale.ShowWindow(SW_HIDE);
    p.scale.ModifyStyle(0, WS_CLIPSIBLINGS);
    p.scale.ModifyStyleEx(0, WS_EX_STATICEDGE);
    // The caption sinks are set before the windows are made. SetCaption drops a caption whose pane
    // does not exist yet, so one sent this early does no harm.
    p.inspector.SetCaptionSink(this);
    p.diagram.SetCaptionSink(this);
    p.trend.SetCaptionSink(this);
    if (!p.inspector.Create(WS_CHILD, start, this, kInspectorPane) ||
        !p.diagram.Create(WS_EX_STATICEDGE, WS_CHILD, start, this, kDiagramPane) ||
        !p.trend.Create(WS_EX_STATICEDGE, WS_CHILD, start, this, kTrendPane))
        return -1;
    p.inspector.ModifyStyleEx(0, WS_EX_STATICEDGE);
    // 5.
    if (m_folder)
    {
        // SetFolder stops after its registrations while the child windows are missing, so a folder
        // given before now is set again to reach the list and the frame. The local reference keeps
        // it alive while m_folder is empty.
        COvFolderItemRef folder = m_folder;
        m_folder.reset();
        SetFolder(folder.get());
    }
    // 6. The panes.
    p.panes.InstallDockingPanes(this, TRUE);
    CThemeManager().PreparePaneManager(p.panes, FALSE);
    // 7. The stored layout; panes of another version of it are dropped.
    {
        std::unique_ptr<CXTPDockingPaneLayout> stored(p.panes.CreateLayout());
        // With nothing stored, or a layout the manager refuses, the loop further down creates the
        // panes at their default places.
        if (stored->Load(kPanesLayoutName) && p.panes.SetLayout(stored.get()))
        {
            // The pane ids form one run from kScalePane to kTrendPane; a pane outside it has no
            // window here to show.
            for (CXTPDockingPane* pane : p.panes.GetPaneList())
                if (pane->GetID() < kScalePane || pane->GetID() > kTrendPane)
                    p.panes.DestroyPane(pane);
        }
    }
    // 8-9. Every pane exists and is open.
    for (int id = kScalePane; id <= kTrendPane; ++id)
    {
        // The ascending order matters for the trend, the last id: EnsurePane docks it beside the
        // inspector's pane and joins it to the diagram's, so both should exist by then.
        EnsurePane(id);
        // Panes up to the inspector's are required and their absence fails the creation; without
        // the diagram or the trend the view still opens.
        if (id <= kInspectorPane && !p.panes.FindPane(id))
            return -1;
    }
    ApplyPaneLimits();
    return 0;
}

// Finds the pane or creates it at its default place, then reopens it if it is closed, as a stored
// layout may have left it. A pane that exists keeps its place and title. The pane's window is not
// attached here but in OnDockingPaneNotify, when the pane asks for it.
void CAnalyzerView::EnsurePane(int id)
{
    CXTPDockingPaneManager& m = m_parts->panes;
    CXTPDockingPane* pane = m.FindPane(id);
    if (!pane)
    {
        const int quarter = QuarterScreenHeight();
        switch (id)
        {
        case kScalePane:
            pane = m.CreatePane(id, CRect(0, 0, 250, 250), xtpPaneDockRight);
            if (pane)
            {
                pane->SetTitle(TranslateText("OV0195", "Scale"));
                pane->SetIconId(kScaleCommand);
            }
            break;
        case kFilesPane:
        {
            // The list's own best size is used, so that the pane starts at the width
            // ApplyPaneLimits later sets as its minimum.
            const CSize best = m_parts->files.GetBestSize();
            pane = m.CreatePane(id, CRect(0, 0, best.cx, best.cy), xtpPaneDockLeft);
            if (pane)
                pane->SetTitle("Files");
            break;
        }
        case kInspectorPane:
            pane = m.CreatePane(id, CRect(0, 0, 200, quarter), xtpPaneDockBottom);
            if (pane)
                pane->SetTitle("Inspector");
            break;
        case kDiagramPane:
            // The inspector's pane is the neighbour, so the diagram splits the bottom row with it
            // and does not take the right side of the whole window.
            pane = m.CreatePane(id, CRect(0, 0, 400, quarter), xtpPaneDockRight, m.FindPane(kInspectorPane));
            if (pane)
                pane->SetTitle(TranslateText("OV0400", "Diagram"));
            break;
        case kTrendPane:
        {
            CXTPDockingPane* diagram = m.FindPane(kDiagramPane);
            // Docked beside the inspector first; that place remains if there is no diagram to join
            // as a tab.
            pane = m.CreatePane(id, CRect(0, 0, 400, quarter), xtpPaneDockRight, m.FindPane(kInspectorPane));
            if (pane)
            {
                pane->SetTitle(TranslateText("QV001202", "Trend"));
                // Beside the diagram as a tab, the diagram in front.
                if (diagram && !m.GetTabs(diagram).empty())
                {
                    m.AttachPane(pane, diagram);
                    m.ShowPane(diagram, FALSE);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Applies to panes from a stored layout as well as to new ones, so no pane starts out closed.
    if (pane && pane->IsClosed())
        m.ShowPane(pane, FALSE);
}

void CAnalyzerView::ApplyPaneLimits()
{
    CXTPDockingPaneManager& m = m_parts->panes;
    for (CXTPDockingPane* pane : m.GetPaneList())
    {
        pane->SetOptions(kPaneOptions);
        switch (pane->GetID())
        {
        case kScalePane:
            // Equal least and greatest widths fix the scale's width: a dialog made 190 wide gives
            // a pane of 198, the 8 being added around it. The height can still change, from 300
            // upwards.
            pane->SetMinTrackSize(CSize(m_scaleWidth + 8, 300));
            pane->SetMaxTrackSize(CSize(m_scaleWidth + 8, kUnlimited));
            break;
        case kFilesPane:
            pane->SetMinTrackSize(m_parts->files.GetBestSize());
            break;
        default:
            pane->SetMinTrackSize(CSize(150, 150));
            break;
        }
    }
    // New limits are applied to panes already laid out, so the layout is computed again once all
    // are set.
    m.RecalcFrameLayout();
}

// Needed whenever the list's best size may have changed, since the pane keeps the size it was
// given and does not ask the list again.
void CAnalyzerView::RenewFilesMinimum()
{
    if (CXTPDockingPane* pane = m_parts->panes.FindPane(kFilesPane))
        pane->SetMinTrackSize(m_parts->files.GetBestSize());
    RepositionSite();
}

LRESULT CAnalyzerView::OnBestSizeChanged(WPARAM, LPARAM)
{
    // A change while the list is not visible is passed over; SetFolder renews the minimum without
    // regard to visibility.
    if (m_parts->scale.GetSafeHwnd() && m_parts->files.GetSafeHwnd() && m_parts->files.IsWindowVisible())
        RenewFilesMinimum();
    return 0;
}

void CAnalyzerView::OnDestroy()
{
    Parts& p = *m_parts;
    {
        // Saved before any child window is destroyed, while the panes are still in the state the
        // user left them. OnCreate reads it back under the same name.
        std::unique_ptr<CXTPDockingPaneLayout> layout(p.panes.CreateLayout());
        p.panes.GetLayout(layout.get());
        layout->Save(kPanesLayoutName);
    }
    // From here on, messages the list sends while closing no longer reach the view.
    p.files.SetMessageSink(nullptr);
    for (CWnd* window :
         {static_cast<CWnd*>(&p.frame), static_cast<CWnd*>(&p.inspector), static_cast<CWnd*>(&p.diagram)})
        if (window->GetSafeHwnd())
            window->DestroyWindow();
    CWnd::OnDestroy();
}

// The pane manager calls this when a pane is about to show without a window and when the user
// moves one. Returning 1 says the notification was handled.
LRESULT CAnalyzerView::OnDockingPaneNotify(WPARAM wParam, LPARAM lParam)
{
    Parts& p = *m_parts;
    if (wParam == XTP_DPN_SHOWWINDOW)
    {
        auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
        // A pane that already has its window needs nothing; attaching again would also overwrite
        // its title.
        if (!pane || pane->GetChild())
            return 0;
        switch (pane->GetID())
        {
        case kScalePane:
            pane->Attach(&p.scale);
            pane->SetTitle(TranslateText("OV0195", "Scale"));
            pane->SetIconId(kScaleCommand);
            break;
        case kFilesPane:
            pane->Attach(&p.files);
            // Panes are often shown after the folder is set, so the title is taken from the folder
            // here; SetFolder changes it afterwards.
            pane->SetTitle(m_folder ? m_folder->GetDisplayName() : CString("Files"));
            break;
        case kInspectorPane:
            pane->Attach(&p.inspector);
            // The title is kept if there is one, since SetCaption may have put the inspector's own
            // caption there. The diagram's title is left alone altogether.
            if (pane->GetTitle().IsEmpty())
                pane->SetTitle("Inspector");
            break;
        case kDiagramPane:
            pane->Attach(&p.diagram);
            break;
        case kTrendPane:
            pane->Attach(&p.trend);
            pane->SetTitle(TranslateText("QV001202", "Trend"));
            break;
        default:
            return 0;
        }
        return 1;
    }
    if (wParam == XTP_DPN_ACTION)
    {
        // The scale is a column: it stays at a side.
        auto* action = reinterpret_cast<XTP_DOCKINGPANE_ACTION*>(lParam);
        if (action && action->pPane && action->pPane->GetID() == kScalePane && action->action == xtpPaneActionDocking &&
            (action->direction == xtpPaneDockTop || action->direction == xtpPaneDockBottom))
        {
            // Cancelling leaves the pane where it was; docking to the left or right passes
            // through.
            action->bCancel = TRUE;
            return 1;
        }
    }
    return 0;
}

// The folder.
void CAnalyzerView::LeaveFolder()
{
    // Takes back what SetFolder registered: the folder's sink, the list's sink and the sorter.
    // m_folder itself stays set, for SetFolder to replace or the destructor to release.
    if (!m_folder)
        return;
    m_folder->RemoveSink(&m_parts->folderSink);
    // What the status line says of an image of this folder no longer holds where the user goes.
    if (auto* frame = dynamic_cast<CMainFrame*>(m_browser);
        frame && !m_goneText.IsEmpty() && frame->GetStatusBar().GetStatusText() == m_goneText)
        frame->SetStatusText(TranslateText("OV0203", "Ready"));
    // Both texts belong to the folder being left; kept on, m_goneSaid could suppress a message due
    // later for the same path.
    m_goneSaid.Empty();
    m_goneText.Empty();
    MeasurementList& list = m_folder->GetMeasurementList();
    list.RemoveSink(this);
    // Only the sorter this view installed is taken off (it refers to this view's file list).
    if (m_sorter && list.GetSorter() == m_sorter)
        list.SetSorter(nullptr);
    m_sorter.reset();
}

void CAnalyzerView::SetFolder(COvFolderItem* folder)
{
    // 1.
    CWaitCursor wait;
    // 2.
    LeaveFolder();
    // 3.
    COvFolderItemRef next;
    // The folder must already be owned by a shared pointer. The reference is taken before m_folder
    // is replaced, so setting the current folder again does not release it halfway.
    if (folder)
        next = std::dynamic_pointer_cast<COvFolderItem>(folder->shared_from_this());
    m_folder = std::move(next);
    if (m_folder)
    {
        MeasurementList& list = m_folder->GetMeasurementList();
        // The sorter orders the images as the file list shows them. The view keeps its own
        // reference, by which LeaveFolder can tell this sorter from one set by somebody else.
        m_sorter = std::make_shared<MeasurementSortedListByFolderView>(m_parts->files);
        list.SetSorter(m_sorter);
        list.AddSink(this);
        m_folder->AddSink(&m_parts->folderSink);
    }
    // 4.
    Parts& p = *m_parts;
    // Before OnCreate has made the windows the folder is merely remembered and registered;
    // OnCreate calls again for the rest.
    if (!p.files.GetSafeHwnd() || !p.frame.GetSafeHwnd())
        return;
    // The file list comes before the frame, because the sorter takes the order of the images from
    // that list.
    p.files.SetFolder(m_folder);
    RenewFilesMinimum();
    p.frame.SetFolder(m_folder.get());
    if (CXTPDockingPane* pane = p.panes.FindPane(kFilesPane))
        pane->SetTitle(m_folder ? m_folder->GetDisplayName() : CString());
    // 5.
    COvAnalysisView& view = p.frame.GetAnalysisView();
    PersistMeasurement* image = view.GetFocusedImage();
    // The panes are filled directly, without waiting for an event. With no image both arguments
    // are null: the inspector is emptied, and the null list below makes ShowMeasurementList use
    // the folder's own.
    ShowMeasurement(image, view.GetFocusedMeasurement());
    ShowMeasurementList(FindMeasurementList(image));
}

BOOL CAnalyzerView::GetFolder(COvFolderItemRef& folder)
{
    folder = m_folder;
    return folder != nullptr;
}

// Asks the order which list an image belongs to instead of assuming the folder's. Null when there
// is no image or no order.
MeasurementList* CAnalyzerView::FindMeasurementList(PersistMeasurement* image) const
{
    const MeasurementOrderPtr& order = m_parts->frame.GetOrder();
    if (!image || !order)
        return nullptr;
    return order->GetParent(image);
}

// Makes one measurement the subject of the inspector, diagram and trend. A repeated call for the
// one already shown returns at once, but a null measurement always goes through, because the image
// beside it may have changed and with it the list properties and the preview.
void CAnalyzerView::ShowMeasurement(PersistMeasurement* image, CMeasurement* measurement)
{
    if (!m_folder || (measurement && measurement == m_shown.get()))
        return;
    const MeasurementOrderPtr& order = m_parts->frame.GetOrder();
    // Turns a bare pointer into the shared one held by the order. Anything the order does not
    // contain becomes null, so the panes never hold a measurement the frame no longer has.
    const auto pointer = [&order](const PersistMeasurement* m) -> CMeasurementPtr
    {
        const int index = order && m ? order->IndexOf(m) : -1;
        return index >= 0 ? order->GetPtrAt(index) : nullptr;
    };
    // 1.
    m_shown = pointer(measurement);
    Parts& p = *m_parts;
    if (!p.inspector.GetSafeHwnd())
        return;
    // 2.
    p.inspector.SetMeasurement(m_shown);
    // With no measurement the inspector describes the image's list instead, provided the image has
    // one.
    if (!m_shown)
        if (MeasurementList* list = FindMeasurementList(image))
            p.inspector.SetMeasurementListProperties(std::make_unique<MeasurementListProperties>(list));
    // 3. Without a measurement the diagram previews the image's neighbour in the order.
    CMeasurementPtr diagram = m_shown;
    // An image missing from the order has index -1, which max turns into 0, so the preview is then
    // sought from the first place.
    if (!diagram && order && image)
        diagram = pointer(order->GetPreviewMeasurement(std::max(0, order->IndexOf(image))));
    p.diagram.SetMeasurement(diagram);
    // The trend gets m_shown and not the preview, so without a measurement it watches nothing.
    p.trend.WatchMeasurement(m_shown);
}

// A null list stands for the folder's own. It stays null only without a folder; the scale is then
// emptied and the trend keeps what it had.
void CAnalyzerView::ShowMeasurementList(MeasurementList* list)
{
    if (!list && m_folder)
        list = &m_folder->GetMeasurementList();
    Parts& p = *m_parts;
    // 1. The scale shows the palette of the list's shown image.
    if (p.scale.GetSafeHwnd())
        p.scale.SetPalScaleFrontEnd(list ? list->GetPalScaleFrontEnd() : nullptr);
    // 2-3. The trend keeps a list given while it is hidden until it shows.
    if (list && p.trend.GetSafeHwnd())
        p.trend.ShowMeasurementList(list);
}

// The list's events.
int CAnalyzerView::OnListChanged(MeasurementList*)
{
    // Images added, deleted or replaced: the frame shows what the folder holds.
    if (m_hWnd && m_folder)
        m_parts->frame.RefreshOrder();
    return 1;
}

LRESULT CAnalyzerView::OnFolderChanged(WPARAM, LPARAM)
{
    // Cleared before the work, so that an event arriving while the folder is being followed posts
    // a new message and is not lost.
    m_folderChangePosted = false;
    FollowFolder();
    return 0;
}

void CAnalyzerView::FollowFolder()
{
    if (!m_folder || !m_hWnd)
        return;
    COvAnalysisView& view = m_parts->frame.GetAnalysisView();
    // Held while the list follows the disk, to tell what became of it.
    const MeasurementOrderPtr& order = m_parts->frame.GetOrder();
    PersistMeasurement* focused = view.GetFocusedImage();
    // A shared reference, because the refresh below can drop the measurement from the order while
    // its state is still to be asked.
    const CMeasurementPtr before = focused && order ? order->GetPtrAt(order->IndexOf(focused)) : nullptr;
    // Called for its effect, not its result: it brings the list in line with the disk, and
    // RefreshOrder then takes over what the list holds.
    m_folder->GetMeasurementList();
    m_parts->frame.RefreshOrder();
    // Another file came under the name of the image on screen while it held unsaved changes: they
    // cannot be saved beside that file, as for an image that went away.
    if (before && before->IsReplaced() && before->IsModified() && m_goneSaid != before->GetPath())
    {
        // The path prevents the same message from being given twice. The text is kept so that the
        // status line is later reset only if it still shows this message.
        m_goneSaid = before->GetPath();
        m_goneText = FormatImageReplacedError(before->GetPath());
        if (auto* frame = dynamic_cast<CMainFrame*>(m_browser))
            frame->SetStatusText(m_goneText);
    }
}

int CAnalyzerView::OnMeasurementShown(MeasurementList*, PersistMeasurement* image, CMeasurement* measurement, int flag)
{
    // Other flags are ignored; NoticeGoneImage passes 0 when it wants the panes filled again
    // through here.
    if (flag == 0)
    {
        ShowMeasurement(image, measurement);
        ShowMeasurementList(FindMeasurementList(image));
    }
    return 1;
}

int CAnalyzerView::OnObjectsEvent(MeasurementList*, int kind, const std::vector<PersistMeasurement*>& objects)
{
    // The shown measurement went from the list: the panes show nothing.
    if (kind == 1 && m_shown && std::find(objects.begin(), objects.end(), m_shown.get()) != objects.end())
        ShowMeasurement(nullptr, nullptr);
    // Runs after the panes were emptied, and the order counts: if the file is in fact still on
    // disk and the list holds the image, NoticeGoneImage finds m_shown null and shows it again.
    if (kind == 1)
        NoticeGoneImage();
    return 1;
}

// Compares the focused image with the disk and ends in one of three ways: no image, so earlier
// messages are forgotten; file present, so a message is withdrawn and the panes refilled; file
// absent, so unsaved changes are reported once. It runs for every folder event, so it must do
// nothing when nothing has changed.
void CAnalyzerView::NoticeGoneImage()
{
    COvAnalysisView* view = m_hWnd ? &m_parts->frame.GetAnalysisView() : nullptr;
    PersistMeasurement* image = view ? view->GetFocusedImage() : nullptr;
    const CString path = image ? image->GetPath() : CString();
    auto* frame = dynamic_cast<CMainFrame*>(m_browser);
    struct stat info
    {
    };
    if (!m_folder || path.IsEmpty())
    {
        m_goneSaid.Empty();
        m_goneText.Empty();
        return;
    }
    if (::stat(path.GetString(), &info) == 0)
    {
        // Back under its name: what the status line said of it is no longer so, and the panes
        // that let it go show it again.
        const CString said = m_goneText;
        // Emptied before anything is signalled, so that a nested call finds the message already
        // withdrawn. The copy above is what the status line is compared with.
        m_goneSaid.Empty();
        m_goneText.Empty();
        if (frame && !said.IsEmpty() && frame->GetStatusBar().GetStatusText() == said)
            frame->SetStatusText(TranslateText("OV0203", "Ready"));
        if (!m_shown)
            if (CMeasurement* measurement = view->GetFocusedMeasurement())
            {
                // The folder's list takes the image back first, so that every pane finds it there
                // (reading it may tell of other images that left, and bring us back here first).
                MeasurementList& list = m_folder->GetMeasurementList();
                if (!m_shown && list.Contains(image))
                    list.SignalShown(image, measurement, 0);
            }
        return;
    }
    // Said once for each time it goes; an image gone without unsaved changes loses nothing.
    const CMeasurementPtr kept = m_folder->FindMeasurement(path);
    // Silent when this path was already reported, when the folder no longer keeps a measurement
    // for it, when the one it keeps is not the image on screen, or when nothing is unsaved.
    if (path == m_goneSaid || !kept || kept.get() != image || !kept->IsModified())
        return;
    m_goneSaid = path;
    m_goneText = FormatImageGoneError(path);
    if (frame)
        frame->SetStatusText(m_goneText);
}

// Moves the frame to the image focused in the file list. An item without a measurement, such as
// one of another class, changes nothing.
void CAnalyzerView::FocusListedImage(int index)
{
    auto item = std::dynamic_pointer_cast<COvShellItem>(m_parts->files.GetItemPtr(index));
    CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr;
    COvAnalysisView& view = m_parts->frame.GetAnalysisView();
    const MeasurementOrderPtr& order = m_parts->frame.GetOrder();
    if (!measurement || !order || !view.GetSafeHwnd())
        return;
    int at = order->IndexOf(measurement.get());
    // Listed, but not in the order yet (added behind the program, or another file now): the
    // folder is followed first.
    if (at < 0)
    {
        FollowFolder();
        // Asked again, since following the folder may have given the item a different measurement
        // from the one fetched above.
        measurement = item->GetMeasurement();
        at = measurement ? order->IndexOf(measurement.get()) : -1;
    }
    // An image that already has the focus is not focused a second time.
    if (at >= 0 && order->GetAt(at) != view.GetFocusedImage())
        view.SetFocusedImage(order->GetAt(at));
}

// Appends to the vector without emptying it, and the result says whether it holds anything at the
// end. Pass an empty one: items already in it would make the result TRUE and stop the selected
// kind from falling back to the image on screen. An unknown kind adds nothing.
BOOL CAnalyzerView::GetItems(int kind, std::vector<COvShellItemRef>& items)
{
    CAnaFolderView& files = m_parts->files;
    const auto append = [&items](const CShellItemPtr& item)
    {
        // Items of other classes are left out, so a selection made up of those alone also falls
        // back to the image on screen.
        if (auto typed = std::dynamic_pointer_cast<COvShellItem>(item))
            items.push_back(std::move(typed));
    };
    if (!m_folder)
        return FALSE;
    const auto focusedImage = [this, &items]
    {
        if (COvShellItemRef item =
                GetMeasurementShellItem(m_folder.get(), m_parts->frame.GetAnalysisView().GetFocusedImage()))
            items.push_back(std::move(item));
    };
    if (kind == kItemsFocused)
    {
        // An image renamed or removed behind the program is still the one on screen: its kept
        // changes are saved, or said to be unsavable, through it.
        if (COvShellItemRef item =
                GetKeptMeasurementShellItem(m_folder.get(), m_parts->frame.GetAnalysisView().GetFocusedImage()))
            items.push_back(std::move(item));
    }
    else if (kind == kItemsSelected)
    {
        if (files.GetSafeHwnd())
            for (const CShellItemPtr& item : files.GetSelectedItems())
                append(item);
        // Nothing chosen in the list: the image on screen is the one the commands are for.
        if (items.empty())
            focusedImage();
    }
    else if (kind == kItemsAll && files.GetSafeHwnd())
    {
        for (int i = 0; i < files.GetItemCount(); ++i)
            append(files.GetItemPtr(i));
    }
    return items.empty() ? FALSE : TRUE;
}

// Pending work counts whatever items are asked about, because it is not yet recorded in any of
// them. SaveChanges finishes it first for the same reason.
BOOL CAnalyzerView::IsModified(const std::vector<COvShellItemRef>& items)
{
    if (!m_folder)
        return FALSE;
    // Changes still being made over the images (a connection's spots) are changes already.
    if (m_hWnd && m_parts->frame.GetAnalysisView().HasPendingWork())
        return TRUE;
    return m_folder->IsChildrenDirty(items);
}

BOOL CAnalyzerView::SaveChanges(const std::vector<COvShellItemRef>& items, int flag)
{
    if (!m_folder)
        return FALSE;
    // What is still being changed over the images is finished first, so that it is saved with the rest.
    if (m_hWnd)
        m_parts->frame.GetAnalysisView().FinishPendingWork();
    return SaveFolderChangesUI(*m_folder, items, flag);
}

void CAnalyzerView::GetUndoManagers(std::vector<IUndoManager*>& managers)
{
    // The folder's manager comes first, then that of the focused measurement if there is one. The
    // pointers stay owned by the folder and the measurement, so they should not be kept beyond
    // this use.
    if (m_folder)
        managers.push_back(&m_folder->GetUndoManager());
    if (m_hWnd)
        if (CMeasurement* measurement = m_parts->frame.GetAnalysisView().GetFocusedMeasurement())
            managers.push_back(&measurement->GetUndoManager());
}

// The file list's filter. Items with a measurement are always shown, folders only while
// m_showFolders is set, and everything else is hidden. The measurement test comes first, so an
// item meeting both tests does not depend on the setting.
BOOL CAnalyzerView::IsItemHidden(const CShellItem& item) const
{
    if (CShiCriterionItemWithMeasurement().Check(item))
        return FALSE;
    return !(m_showFolders && CShiCriterionFolder().Check(item));
}

void CAnalyzerView::SetCaption(UINT paneId, const CString& text)
{
    if (CXTPDockingPane* pane = m_parts->panes.FindPane(static_cast<int>(paneId)))
        pane->SetTitle(text);
}

// In the multi view the images follow the file list, so its sort commands are offered; otherwise
// they come from the frame's own UI, if it has one. A menu without a submenu at position 1 is left
// as it is.
void CAnalyzerView::ExtendMenu(CMenu* menu)
{
    CMenu* sort = menu ? menu->GetSubMenu(1) : nullptr;
    if (!sort)
        return;
    if (m_parts->frame.GetAnalysisView().IsMultiView())
        m_parts->files.FillSortMenu(*sort);
    else if (COvAnalysisViewUI* ui = m_parts->frame.GetUI())
        ui->FillSortMenu(sort, 1);
}

// Menus.
void CAnalyzerView::Focus()
{
    // The menu is merged straight into the main menu bar, and OnHide undoes it. Without a main
    // menu bar the merge is skipped, but the frame below still gets the focus.
    CXTPMenuBar* menuBar = MainMenuBar(m_browser);
    CMenu menu;
    if (menuBar && menu.LoadMenu(kAnalyzerViewResource))
    {
        // 1. "Edit": the copies of the image in place of cut, copy and paste.
        if (CXTPCommandBar* edit = PopupBarAt(menuBar, kMenuBarEdit))
        {
            CXTPControls* controls = edit->GetControls();
            CXTPControl* cut = controls->FindControl(kCutCommand);
            // Noted before the removal, so that the copy commands land where cut stood; without
            // cut they go to the end.
            const int position = cut ? cut->GetIndex() : controls->GetCount();
            // The inner loop runs until a command is not found, so repeated entries of it go as
            // well.
            for (UINT id : {kCutCommand, kCopyCommand, kPasteCommand})
                while (CXTPControl* c = controls->FindControl(id))
                    controls->Remove(c);
            // The removal can leave fewer controls than the noted position: 6 controls holding
            // copy and paste but no cut note 6 and leave 4, so the items go in at 4.
            if (CMenu* items = menu.GetSubMenu(2))
                LoadMenuAt(items, controls, std::min(position, controls->GetCount()));
        }
        // 2. "View": after "Folders", with the sort commands in its "Arrange Icons By".
        if (CXTPCommandBar* view = PopupBarAt(menuBar, kMenuBarView))
            if (CMenu* items = menu.GetSubMenu(1))
            {
                for (int i = 0; i < static_cast<int>(items->GetMenuItemCount()); ++i)
                    if (CMenu* sub = items->GetSubMenu(i))
                        m_parts->files.FillSortMenu(*sub);
                CXTPControls* controls = view->GetControls();
                CXTPControl* folders = controls->FindControl(kFoldersCommand);
                // Without a "Folders" command the items go to the top of the popup.
                LoadMenuAt(items, controls, folders ? folders->GetIndex() + 1 : 0);
            }
        // 3. "Analysis", before the fourth popup.
        if (CMenu* analysis = menu.GetSubMenu(0))
        {
            if (CAnaToolManager* tools = m_parts->frame.GetToolManager())
                tools->PrepareAnalysisMenu(analysis);
            CXTPControls* top = menuBar->GetControls();
            // Edit and View were found by their positions 1 and 2, which an insertion at 3 does
            // not move. A shorter bar gets the popup at its end.
            const int before = std::min(kMenuBarAnalysis, top->GetCount());
            if (auto* popup = dynamic_cast<CXTPControlPopup*>(top->Add(xtpControlPopup, 0, CString(), before)))
            {
                popup->SetCaption(UnderlineMenuItem("OV0192", "Analysis", top));
                popup->SetCommandBar(analysis);
            }
        }
        menu.DestroyMenu();
    }
    if (m_parts->frame.GetSafeHwnd())
        m_parts->frame.SetFocus();
}

void CAnalyzerView::OnHide()
{
    // Focus changes the bar in place and keeps no record of what it removed, so the whole bar is
    // rebuilt instead of being put back item by item.
    if (auto* frame = dynamic_cast<CMainFrame*>(m_browser))
        frame->RebuildMenuBar();
}

// Panes.
BOOL CAnalyzerView::ArePanesShown(std::initializer_list<int> panes) const
{
    for (int id : panes)
        if (m_parts->panes.IsPaneHidden(id))
            return FALSE;
    return TRUE;
}

// Each pane is switched by its own state. Hidden here means folded away at the edge, so
// ToggleAutoHide first docks it again and ShowPane then brings it to the front; an id without a
// pane is skipped.
void CAnalyzerView::TogglePanes(std::initializer_list<int> panes)
{
    CXTPDockingPaneManager& m = m_parts->panes;
    for (int id : panes)
    {
        CXTPDockingPane* pane = m.FindPane(id);
        if (!pane)
            continue;
        if (pane->IsHidden())
        {
            m.ToggleAutoHide(pane);
            m.ShowPane(pane, TRUE);
        }
        else
            m.HidePane(pane);
    }
}

void CAnalyzerView::OnScale()
{
    TogglePanes({kScalePane});
}

void CAnalyzerView::OnThumbnails()
{
    TogglePanes({kFilesPane});
}

void CAnalyzerView::OnDetails()
{
    TogglePanes({kInspectorPane, kDiagramPane});
}

void CAnalyzerView::OnUpdateScale(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(ArePanesShown({kScalePane}) ? 1 : 0);
}

void CAnalyzerView::OnUpdateThumbnails(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(ArePanesShown({kFilesPane}) ? 1 : 0);
}

void CAnalyzerView::OnUpdateDetails(CCmdUI* cmdUI)
{
    // The check mark needs both panes: one of them hidden is enough to clear it.
    cmdUI->SetCheck(ArePanesShown({kInspectorPane, kDiagramPane}) ? 1 : 0);
}

// Routing.
bool CAnalyzerView::FocusInFileList() const
{
    // The focus counts when it is on the list's window or on a child window inside it.
    CWnd* focus = CWnd::GetFocus();
    const CAnaFolderView& files = m_parts->files;
    return focus && files.GetSafeHwnd() && (focus->GetSafeHwnd() == files.GetSafeHwnd() || files.IsChild(focus));
}

// Offers a command to the frame and the file list before the view's own map, stopping at the first
// that takes it. The list goes first while it has the focus, so copy (57634) then means the files,
// while the print command 57607 still goes to the frame.
BOOL CAnalyzerView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    Parts& p = *m_parts;
    const bool printing =
        std::find(std::begin(kPrintCommands), std::end(kPrintCommands), nID) != std::end(kPrintCommands);
    CWnd* order[2] = {&p.frame, &p.files};
    if (FocusInFileList() && !printing)
        std::swap(order[0], order[1]);
    // The second target is tried when the first does not handle the command, so the focus decides
    // only who is asked first.
    for (CWnd* target : order)
        if (target->GetSafeHwnd() && target->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CAnalyzerView::PreTranslateMessage(MSG* pMsg)
{
    // The accelerators come before the base class sees the message. Their commands are sent to
    // this window, where OnCmdMsg routes them like menu commands.
    if (m_accelerators && pMsg && TranslateAccelerator(m_hWnd, m_accelerators, pMsg))
        return TRUE;
    return CXTPCommandBarsSiteBase<CWnd>::PreTranslateMessage(pMsg);
}
} // namespace quarnet
