/*
 * Runs the application's main MDI window: it builds the menu, tool bars, status bar and docking
 * panes, then keeps them in step with the open document. The document is not held here but asked
 * for through a registered lookup each time, and it may be absent. Application messages lead to a
 * fresh choice of mode bar and new status texts, while closing, print preview or a hold suspends
 * the bar choice. Closing the window passes a chain of questions, and a refusal at one of them
 * keeps it open; only then are the layout saved and the subscribers told.
 */
#include "korvalis/shell/MainFrame.h"

#include "afx/MDIChildWnd.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Ole.h"
#include "afx/PreviewView.h"
#include "afx/View.h"
#include "basalt/AcceleratorsState.h"
#include "basalt/CallTrace.h"
#include "basalt/OutputWindow.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/diagrams/ZpDiagramFactory.h"
#include "korvalis/reports/ReportJob.h"
#include "korvalis/document/NotationsBriefcase.h"
#include "korvalis/probes/ThermoProbeTrendUI.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/MainFrameDocument.h"
#include "korvalis/shell/ToolbarFrameNameSentry.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WorkspaceWindow.h"
#include "ovlogic_desk/OvShell.h"
#include "xtp/DockingPane.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/Translator.h"

#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
namespace
{
// Null until SetThermoDocumentLookup is called; GetThermoDocument then reports no document, a case
// its callers have to handle.
ThermoDocumentLookup g_documentLookup = nullptr;

// The bar label that names its bar, the Graphs popup and the frame-name field.
constexpr UINT kBarTitleLabel = 32265;
constexpr UINT kGraphsButton = 33520;
constexpr UINT kFrameNameEdit = 33521;
// Position of the Analysis popup in menu 101; its first sub-menu is the Graphs menu.
constexpr int kAnalysisPopup = 6;

// The arrays give the buttons in bar order, and a 0 is ID_SEPARATOR. Bars that list kBarTitleLabel
// or kFrameNameEdit get those special controls from OnCreateControl.
const UINT kMainButtons[] = {32905, 57601, 0, 33569, 0, 33246, 0, 33549};
const UINT kOfflineButtons[] = {kBarTitleLabel, 0,     32905, 57601,         0,     33549, 0,    32858, 32857,
                                kFrameNameEdit, 32859, 0,     kGraphsButton, 33646, 0,     32992};
const UINT kRealtimeButtons[] = {kBarTitleLabel, 0,     33569,          33246, 0,     33549, 0,
                                 32858,          32857, kFrameNameEdit, 32859, 0,     33589, 0,
                                 kGraphsButton,  0,     33542,          0,     33570, 0,     33556};

// Buttons shown with icon and caption, and their captions.
struct CaptionedButton
{
    UINT id;
    const char* key;
    const char* text;
};
// A button missing from this table shows its icon alone. The kGraphsButton entry must stay,
// because OnCreateControl uses its caption without a null check.
constexpr CaptionedButton kCaptionedButtons[] = {
    {57601, "M0002", "Open"},
    {kGraphsButton, "QV000962", "Graphs"},
    {33589, "QV001202", "Trend"},
    {33569, "QV002006A", "Project"},
    {32992, "S0017", "Report"},
    {33246, "QV001575", "Connect"},
    {33570, "QV001795", "Automation Mode"},
};
// Kept apart from the table because the caption depends on the bar: 32905 reads "Explore" on the
// main bar but is a bare icon on the offline bar.
constexpr CaptionedButton kExploreOnMain{32905, "M0001", "Explore"};

// Returns a pointer into the constant tables, or null when the button is to be icon only. For
// 32905 the bar decides: kMainBar gives kExploreOnMain, kOfflineBar falls through the table and
// gives null.
const CaptionedButton* FindCaptioned(UINT barId, UINT id)
{
    if (barId == CMainFrame::kMainBar && id == kExploreOnMain.id)
        return &kExploreOnMain;
    for (const CaptionedButton& button : kCaptionedButtons)
        if (button.id == id)
            return &button;
    return nullptr;
}
} // namespace

void SetThermoDocumentLookup(ThermoDocumentLookup lookup)
{
    g_documentLookup = lookup;
}

IMainFrameDocument* GetThermoDocument()
{
    return g_documentLookup ? g_documentLookup() : nullptr;
}

// The exit command is mapped to the same OnClose as WM_CLOSE, so leaving through the menu asks the
// same questions as the window's close button.
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CXTPMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_XTP_CREATECONTROL, OnCreateControl)
ON_MESSAGE(WM_XTP_DOCKINGPANE_NOTIFY, OnDockingPaneNotify)
ON_MESSAGE(WM_XTP_DOCKINGPANE_LAYOUTAPPLIED, OnPaneLayoutApplied)
ON_WM_GETMINMAXINFO()
ON_WM_TIMER()
ON_MESSAGE(CMainFrame::kShowMessagesMessage, OnShowMessages)
ON_COMMAND(CMainFrame::kDirectPrintCommand, OnDirectPrint)
ON_COMMAND(CMainFrame::kExitCommand, OnClose)
ON_COMMAND_RANGE(CMainFrame::kReportApplyCommand, CMainFrame::kReportCloseCommand, OnReportBarCommand)
END_MESSAGE_MAP()

namespace
{
// The keeper of the diagram windows lives as long as the main frame.
std::map<CMainFrame*, std::unique_ptr<CZpDiagramFactory>>& DiagramFactories()
{
    // Keyed by frame, so each frame has its own factory. The constructor adds the entry and the
    // destructor erases it; otherwise the static map would keep the factory until the program
    // ends.
    static std::map<CMainFrame*, std::unique_ptr<CZpDiagramFactory>> factories;
    return factories;
}
} // namespace

CMainFrame::CMainFrame()
    : AppMessageSubscriber(1), m_panes(this), m_workspace(std::make_unique<WorkspaceWindow>()),
      m_frameNameSentry(std::make_unique<ToolbarFrameNameSentry>())
{
    TraceCall("CMainFrame");
    // Has to come before the window is created, since OnCreate loads menu 101 and the button
    // pictures from these resources.
    RegisterKorvalisResources();
    DiagramFactories()[this] = std::make_unique<CZpDiagramFactory>();
    m_trendUI = std::make_unique<ThermoProbeTrendUI>(this);
}

CMainFrame::~CMainFrame()
{
    // Taken down in the reverse of the order the constructor built them: the trend UI holds a
    // pointer to this frame and goes first, while the diagram factory and the other members still
    // exist.
    m_trendUI.reset();
    DiagramFactories().erase(this);
}

// ---- creation

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CXTPMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The document sets the title.
    cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
    return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (!CXTPMDIFrameWnd::OnCreateClient(lpcs, pContext))
        return FALSE;
    // The base call has to come first, as it creates the MDI client window whose handle is
    // subclassed here.
    AttachWorkspaceWindow();
    return TRUE;
}

// Returning -1 makes window creation fail, so a missing status bar, menu, tool bar or pane window
// stops the frame from opening at all.
int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CXTPMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    // Pane 0 is the stretching text pane that ShowText writes to. The other two are found again by
    // their ids in UpdateStatusPanes, so their order here may change without touching that method.
    const UINT indicators[] = {ID_SEPARATOR, kWorkflowPane, kModePane};
    if (!m_statusBar.Create(this, 0x50008200, AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return -1;
    m_statusBar.SetPaneStyle(0, m_statusBar.GetPaneStyle(0) | SBPS_STRETCH);

    if (!InitCommandBars())
        return -1;
    CXTPCommandBars* bars = GetCommandBars();
    bars->EnableDocking();
    CXTPMenuBar* menuBar = bars->SetMenu("QV000159_Menu Bar", kMainMenuId);
    if (!menuBar)
        return -1;
    menuBar->ShowGripper(FALSE);
    menuBar->SetIconSize(CSize(16, 16));
    TitleToolGroups(*menuBar);
    if (CXTPImageManager* images = bars->GetImageManager())
    {
        // The ids must be in the same order as the pictures in the strip, because the first id
        // takes the first picture, the second id the next, and so on.
        const std::vector<UINT> modeIds = ModeBarPictureIds(), reportIds = ReportBarPictureIds();
        images->SetIcons(kModeBarBitmapId, modeIds.data(), static_cast<int>(modeIds.size()), CSize(24, 24));
        images->SetIcons(kReportBarBitmapId, reportIds.data(), static_cast<int>(reportIds.size()), CSize(16, 16));
    }
    if (!CreateModeBar(kMainBar, "S0014", "Main", kMainButtons, static_cast<int>(std::size(kMainButtons))) ||
        !CreateModeBar(kOfflineBar, "QV002269", "Offline", kOfflineButtons,
                       static_cast<int>(std::size(kOfflineButtons))) ||
        !CreateModeBar(kRealtimeBar, "QV002270", "Real-time", kRealtimeButtons,
                       static_cast<int>(std::size(kRealtimeButtons))) ||
        !CreateReportBar())
        return -1;

    // CreateModeBar leaves each bar hidden, so this call is what first puts one of them on show.
    ChooseToolBar();
    UpdateStatusPanes();
    // Comes after the menu and all the bars are built, since some captions, such as the label of
    // the report bar, are set with their text key still inside them.
    CTranslator::instance().TranslateCommandBars(bars);

    if (!m_panes.CreatePaneWindows())
        return -1;
    return 0;
}

void CMainFrame::TitleToolGroups(CXTPCommandBar& menuBar)
{
    // The Analysis menu offers "Rectangle" and "Ellipse" twice, as measurement areas and as
    // drawings: their groups carry the titles the picture's tool bar gives the same tools.
    const struct
    {
        int firstTool;
        const char* key;
        const char* title;
    } groups[] = {{38, "QV002013", "Areas"}, {228, "QV002015", "Drawings"}};
    for (const auto& group : groups)
    {
        // The last argument makes the search go down into the sub-menus. The control found then
        // yields the list it sits in, which is where the title must be added; a tool that is not
        // in the menu just leaves its group without a title.
        CXTPControl* first = menuBar.GetControls()->FindControl(xtpControlError, group.firstTool, FALSE, TRUE);
        CXTPControls* controls = first ? first->GetControls() : nullptr;
        if (!controls)
            continue;
        // Inserting at the index of the first tool puts the title directly above it, and the group
        // start set on the title draws the separator above the title rather than below it.
        CXTPControl* title = controls->Add(xtpControlLabel, 0, CString(), controls->IndexOf(first));
        if (title)
        {
            title->SetCaption(TranslateText(group.key, group.title));
            title->SetBeginGroup(TRUE);
        }
    }
}

// The bar id must be set before the buttons are added: OnCreateControl reads it to decide whether
// the bar is one of the mode bars and which captions apply. The bar stays hidden until
// ChooseToolBar picks it.
BOOL CMainFrame::CreateModeBar(UINT barId, const char* titleKey, const char* title, const UINT* buttons, int count)
{
    CXTPToolBar* bar = GetCommandBars()->Add(TranslateText(titleKey, title), xtpBarTop);
    if (!bar)
        return FALSE;
    bar->SetBarID(barId);
    bar->ShowGripper(FALSE);
    bar->SetIconSize(CSize(24, 24));
    bar->SetVisible(FALSE);
    return bar->SetButtons(buttons, count);
}

BOOL CMainFrame::CreateReportBar()
{
    CXTPToolBar* bar = GetCommandBars()->Add(TranslateText("S0017", "Report"), xtpBarTop);
    if (!bar)
        return FALSE;
    bar->SetBarID(kReportBar);
    bar->SetFlags(64, 16);
    bar->SetIconSize(CScreenDPIInfo::Instance().ToScreenDPI(CSize(16, 16)));
    CXTPControls* controls = bar->GetControls();
    controls->Add(xtpControlLabel, 0, CString())->SetCaption("**(S0185_Switch to Report) :");
    const CaptionedButton buttons[] = {{kReportApplyCommand, "D0004", "Apply"},
                                       {kReportCloseCommand, "D0003", "Close"}};
    for (const CaptionedButton& b : buttons)
    {
        CXTPControl* control = controls->Add(xtpControlButton, static_cast<int>(b.id));
        control->SetCaption(TranslateText(b.key, b.text));
        control->SetStyle(xtpButtonIconAndCaption);
    }
    bar->SetVisible(FALSE);
    return TRUE;
}

// Asked by the toolkit for each control it is about to create. FALSE leaves the control to the
// toolkit; TRUE means the request has been filled in, either with a ready control in pControl or
// just with a button style.
LRESULT CMainFrame::OnCreateControl(WPARAM, LPARAM lParam)
{
    auto* request = reinterpret_cast<XTP_CREATECONTROL*>(lParam);
    if (!request || !request->bToolBar || !request->pCommandBar)
        return FALSE;
    CXTPCommandBar* bar = request->pCommandBar;
    const UINT barId = bar->GetBarID();
    // Relies on the ids of the mode bars being consecutive from kMainBar to kRealtimeBar, as do
    // the loops in ChooseToolBar. A new mode bar has to fall inside this range to get its captions
    // and special controls.
    if (barId < kMainBar || barId > kRealtimeBar)
        return FALSE;
    switch (request->nID)
    {
    case kBarTitleLabel:
    {
        auto* label = new CXTPControlLabel;
        label->SetCaption(bar->GetTitle());
        label->SetItemDefault(TRUE);
        request->pControl = label;
        return TRUE;
    }
    case kFrameNameEdit:
    {
        // A display field only: disabled and read-only, so the user cannot type into it.
        // ChooseToolBar hands it to the frame-name sentry when its bar comes on show.
        auto* edit = new CXTPControlEdit;
        edit->SetEnabled(FALSE);
        edit->SetReadOnly(TRUE);
        // 100 dialog units of the GUI font (a dialog unit is a quarter of its average character width).
        edit->SetWidth(CScreenDPIInfo::Instance().ToScreenDPI(100 * 6 / 4));
        request->pControl = edit;
        return TRUE;
    }
    case kGraphsButton:
    {
        // The drop-down is filled from the first sub-menu of the Analysis popup in menu 101, so
        // the button offers the same commands as the menu. If the menu order changes,
        // kAnalysisPopup has to follow; when a step of the lookup fails, the button is still made
        // but without a menu.
        auto* popup = CXTPControlPopup::CreateControlPopup(xtpControlButtonPopup);
        CMenu menu;
        if (menu.LoadMenu(kMainMenuId))
            if (CMenu* analysis = menu.GetSubMenu(kAnalysisPopup))
                if (CMenu* graphs = analysis->GetSubMenu(0))
                    popup->SetCommandBar(graphs);
        const CaptionedButton* captioned = FindCaptioned(barId, request->nID);
        popup->SetCaption(TranslateText(captioned->key, captioned->text));
        popup->SetStyle(xtpButtonIconAndCaption);
        request->pControl = popup;
        return TRUE;
    }
    default:
        break;
    }
    if (const CaptionedButton* captioned = FindCaptioned(barId, request->nID))
    {
        auto* button = new CXTPControlButton;
        button->SetCaption(TranslateText(captioned->key, captioned->text));
        button->SetStyle(xtpButtonIconAndCaption);
        request->pControl = button;
        return TRUE;
    }
    request->buttonStyle = xtpButtonIcon;
    return TRUE;
}

// ---- layout and bars

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const
{
    CXTPMDIFrameWnd::GetMessageString(nID, rMessage);
    rMessage = TranslateText(rMessage);
}

// Only the first showing restores the saved layout, and the restored show command then replaces
// the caller's. It starts as maximised, which stands if RestoreLayout leaves it alone.
void CMainFrame::ActivateFrame(int nCmdShow)
{
    if (!m_layoutRestored && !IsWindowVisible())
    {
        m_layoutRestored = true;
        int showCmd = SW_SHOWMAXIMIZED;
        m_panes.RestoreLayout(showCmd);
        // A restored layout can bring back bars that were visible when it was saved, so the report
        // bar is hidden again and the mode bar chosen anew for the present document.
        if (CXTPToolBar* report = GetReportToolBar())
            report->SetVisible(FALSE);
        ChooseToolBar();
        nCmdShow = showCmd;
    }
    CXTPMDIFrameWnd::ActivateFrame(nCmdShow);
}

// The hold is a flag, not a count, so one release ends it however often it was set. Releasing runs
// the choice at once, to catch up with changes that were ignored meanwhile.
void CMainFrame::HoldToolBarChoice(bool hold)
{
    if (m_holdBarChoice == hold)
        return;
    m_holdBarChoice = hold;
    if (!hold)
        ChooseToolBar();
}

CXTPToolBar* CMainFrame::GetReportToolBar() const
{
    return GetCommandBars() ? GetCommandBars()->GetToolBar(kReportBar) : nullptr;
}

// Shows exactly the mode bar that fits the document: the main bar without a document or with an
// empty image set, the real-time bar when the images are in memory, the offline bar otherwise. It
// can be called at any time and does nothing while closing, in preview or on hold.
void CMainFrame::ChooseToolBar()
{
    CXTPCommandBars* bars = GetCommandBars();
    if (m_closing || m_previewMode || !bars || m_holdBarChoice)
        return;
    UINT wanted = kMainBar;
    if (IMainFrameDocument* doc = GetThermoDocument(); doc && !doc->IsImageSetEmpty())
        wanted = doc->HasImagesInMemory() ? kRealtimeBar : kOfflineBar;
    CXTPToolBar* visible = nullptr;
    for (UINT id = kMainBar; id <= kRealtimeBar && !visible; ++id)
        if (CXTPToolBar* bar = bars->GetToolBar(id); bar && bar->IsVisible())
            visible = bar;
    CXTPToolBar* target = bars->GetToolBar(wanted);
    // Looked for separately because the search above stops at the first visible bar. If the main
    // and offline bars are both on show and the main bar is wanted, that search alone would report
    // everything in place and leave the offline bar visible.
    bool others = false;
    for (UINT id = kMainBar; id <= kRealtimeBar && !others; ++id)
        if (CXTPToolBar* bar = bars->GetToolBar(id); bar && id != wanted && bar->IsVisible())
            others = true;
    const bool redraw = m_hWnd && IsWindowVisible();
    // On show with the wanted bar already alone in place, the frame keeps its layout and picture:
    // each frame change of a document asks for its bar again.
    if (redraw && (!target || visible == target) && !others)
        return;
    if (redraw)
        SetRedraw(FALSE);
    // The bars change places in one layout, not one for each bar shown or hidden.
    bars->BeginDeferLayout();
    if (target && visible != target)
    {
        if (visible)
            visible->SetVisible(FALSE);
        // The sentry is switched to the field of the bar about to appear, before it is shown. The
        // main bar has no such field, and the cast then passes on null.
        HandFrameNameEdit(
            dynamic_cast<CXTPControlEdit*>(target->GetControls()->FindControl(static_cast<int>(kFrameNameEdit))));
        target->SetVisible(TRUE);
    }
    for (UINT id = kMainBar; id <= kRealtimeBar; ++id)
        if (CXTPToolBar* bar = bars->GetToolBar(id); bar && id != wanted)
            bar->SetVisible(FALSE);
    bars->EndDeferLayout(FALSE);
    if (redraw)
    {
        // Drawing was off during the swap, so the frame must lay itself out and repaint as a
        // whole; without this, remains of the old bar could stay on the screen.
        SetRedraw(TRUE);
        RecalcLayout();
        Invalidate();
    }
    else if (m_hWnd)
        RecalcLayout();
}

CApplicationMode* CMainFrame::GetApplicationMode() const
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? &app->GetApplicationMode() : nullptr;
}

// Does nothing until the status bar has a window. Without a document the workflow text is emptied,
// and without an application object of the expected type the name of a default CApplicationMode is
// shown.
void CMainFrame::UpdateStatusPanes()
{
    if (!m_statusBar.m_hWnd)
        return;
    IMainFrameDocument* doc = GetThermoDocument();
    const int workflow = m_statusBar.CommandToIndex(kWorkflowPane);
    const int mode = m_statusBar.CommandToIndex(kModePane);
    if (workflow >= 0)
        m_statusBar.SetPaneText(workflow, doc ? doc->GetWorkflowKindText().GetString() : "");
    if (mode >= 0)
    {
        CApplicationMode* appMode = GetApplicationMode();
        m_statusBar.SetPaneText(mode,
                                (appMode ? appMode->GetModeName() : CApplicationMode().GetModeName()).GetString());
    }
}

void CMainFrame::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::WorkflowChanged:
        UpdateStatusPanes();
        break;
    case AppMsg::ImageSetCleared:
    case AppMsg::ModeChanged:
    case AppMsg::FirstFramePresented:
        ChooseToolBar();
        UpdateStatusPanes();
        break;
    case AppMsg::Idle:
        // Idle messages come often, so the shell's folders are polled only for those whose
        // parameter is 0.
        if (message.param == 0)
            PollShell();
        break;
    default:
        break;
    }
}

// ---- routing and keys

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (IMainFrameDocument* doc = GetThermoDocument())
    {
        CFrameWnd* docFrame = doc->GetFrame();
        // If the document's frame is the active child, the base class already routes the command
        // there, and offering it here too would ask the same targets twice. Otherwise the view and
        // then its frame are asked first, so document commands keep working while another child
        // window is active.
        if (m_hWnd && static_cast<CFrameWnd*>(MDIGetActive()) != docFrame)
        {
            if (CView* view = doc->GetView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
            if (docFrame && docFrame->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
        }
    }
    if (CXTPMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_appCommandTarget && m_appCommandTarget->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    if (!m_previewMode && !IsAcceleratorsDisabled())
        return CXTPMDIFrameWnd::PreTranslateMessage(pMsg);
    // The preview and modeless tools that take the keys themselves: no shortcuts meanwhile.
    HACCEL saved = m_hAccelTable;
    // Clearing the table for this one call switches off the frame's own shortcuts while the rest
    // of the base handling still runs. It has to be put back before returning, or the shortcuts
    // would stay off for good.
    m_hAccelTable = nullptr;
    const BOOL result = CXTPMDIFrameWnd::PreTranslateMessage(pMsg);
    m_hAccelTable = saved;
    return result;
}

// ---- print preview and direct print

void CMainFrame::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState)
{
    // Set before the panes and the base class change the window, so that a ChooseToolBar call
    // during the switch already sees the new state.
    m_previewMode = bPreview ? 1 : 0;
    m_panes.SetPreviewMode(bPreview);
    CXTPMDIFrameWnd::OnSetPreviewMode(bPreview, pState);
}

void CMainFrame::OnDirectPrint()
{
    // The report starts a second later from OnTimer, after this command has returned. Repeating
    // the command within that second restarts the same timer instead of queuing a second report.
    SetTimer(kDirectPrintTimer, 1000);
    AfxOleSetUserCtrl(TRUE);
    if (IMainFrameDocument* doc = GetThermoDocument())
        doc->SetSkipClose(true);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id != kDirectPrintTimer)
    {
        Default();
        return;
    }
    // A Windows timer keeps firing until it is killed. Stopping it first prevents a second start
    // should the report take longer than a second and process messages meanwhile.
    KillTimer(kDirectPrintTimer);
    RunDirectPrintReport();
}

// ---- closing

bool CMainFrame::QueryClose()
{
    if (IsAutomationModeActive())
    {
        AfxMessageBox(TranslateText("QV001796", "Please stop automation mode before closing program."),
                      MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // Starts as allowed, so with no subscriber the close goes ahead; a subscriber refuses by
    // writing 0 through the pointer.
    int allow = 1;
    Fire(&MainFrameEventSink::OnMainFrameClosing, this, &allow);
    return allow != 0;
}

void CMainFrame::OnClose()
{
    AfxOleSetUserCtrl(TRUE);
    if (m_previewMode)
    {
        // Only the preview ends.
        CFrameWnd* active = GetActiveFrame();
        CView* view = active ? active->GetActiveView() : GetActiveView();
        if (view && view->IsKindOf(RUNTIME_CLASS(CPreviewView)))
            view->PostMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
        else if (m_lpfnCloseProc)
            m_lpfnCloseProc(this);
        return;
    }
    // Set before the document goes, because messages sent while it closes would otherwise make
    // ChooseToolBar swap bars in a window that is about to vanish. It is cleared again if the
    // close is refused. The questions run from left to right and stop at the first refusal, so the
    // project is not asked about while the document is still open.
    m_closing = 1;
    if (!QueryClose() || !CloseDocumentWindow() || !ProjectManager::Instance().QuerySaveChanges())
    {
        m_closing = 0;
        return;
    }
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().Stop();
    // The stored layout is read only when the frame is first shown. A frame that was never shown
    // would overwrite it with the default arrangement.
    if (IsWindowVisible())
        m_panes.SaveLayout();
    Fire(&MainFrameEventSink::OnMainFrameClose, this);
    CXTPMDIFrameWnd::OnClose();
}

BOOL CMainFrame::DestroyWindow()
{
    // Covers destruction that did not come through OnClose. The result is ignored because the
    // window goes in any case; after a normal close there is no document left and the call returns
    // at once.
    CloseDocumentWindow();
    return CXTPMDIFrameWnd::DestroyWindow();
}

void CMainFrame::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children are destroyed, so the child windows still
    // exist while the places are saved and the subscribers are told.
    SaveWindowPlaces();
    Fire(&MainFrameEventSink::OnMainFrameDestroy, this);
    CXTPMDIFrameWnd::OnDestroy();
}

bool CMainFrame::CloseDocumentWindow()
{
    IMainFrameDocument* doc = GetThermoDocument();
    if (!doc)
        return true;
    // Sent rather than posted, so the frame has dealt with the request, including any refusal,
    // when the call returns. Success is then judged by whether the lookup still finds a document.
    if (CFrameWnd* frame = doc->GetFrame(); frame && frame->m_hWnd)
        frame->SendMessage(WM_CLOSE);
    return GetThermoDocument() == nullptr;
}

// ---- panes

LRESULT CMainFrame::OnDockingPaneNotify(WPARAM wParam, LPARAM lParam)
{
    return m_panes.OnPaneNotify(wParam, lParam);
}

LRESULT CMainFrame::OnPaneLayoutApplied(WPARAM, LPARAM)
{
    m_panes.ApplyTrackSizes(MainFramePanes::paneTools, m_panes.GetFixedWindow(MainFramePanes::paneTools));
    m_panes.ApplyTrackSizes(MainFramePanes::paneAutomation, m_panes.GetFixedWindow(MainFramePanes::paneAutomation));
    return 0;
}

LRESULT CMainFrame::OnShowMessages(WPARAM, LPARAM)
{
    m_panes.ShowMessagesPane();
    return 0;
}

void CMainFrame::FirePaneClosing(PaneCloseQuery* query)
{
    Fire(&MainFrameEventSink::OnPaneClosing, this, query);
}

void CMainFrame::FirePaneAction(CWnd* window)
{
    Fire(&MainFrameEventSink::OnPaneAction, this, window);
}

void CMainFrame::OnReportBarCommand(UINT id)
{
    Fire(&MainFrameEventSink::OnReportBarCommand, this, id);
}

void CMainFrame::SetAutomationPaneNoClose(bool noClose)
{
    if (CXTPDockingPane* pane = m_panes.GetManager().FindPane(MainFramePanes::paneAutomation))
    {
        const DWORD options = pane->GetOptions();
        // Only the no-close bit is set or cleared; the pane's other options stay as they were.
        pane->SetOptions(noClose ? (options | MainFramePanes::kOptionNoClose)
                                 : (options & ~MainFramePanes::kOptionNoClose));
        pane->RedrawPane();
    }
}

// Returns null and leaves the window alone if no pane has this id. The window is recorded at the
// end so that DetachTrendPane can later tell whether it is still the one attached.
CXTPDockingPane* CMainFrame::AttachTrendPane(int id, CWnd* window)
{
    CXTPDockingPane* pane = m_panes.GetManager().FindPane(id);
    if (!pane)
        return nullptr;
    pane->Attach(window);
    m_panes.ApplyTrackSizes(id, window);
    if (window && window->m_hWnd)
        window->ShowWindow(SW_SHOWNOACTIVATE);
    m_panes.GetManager().ShowPane(pane, TRUE);
    m_panes.SetAttachedWindow(id, window);
    return pane;
}

void CMainFrame::DetachTrendPane(int id, CWnd* window)
{
    // A request from a window that has since been replaced is ignored, so a late detach cannot
    // empty a pane that already shows its successor.
    if (!window || m_panes.GetAttachedWindow(id) != window)
        return;
    m_panes.SetAttachedWindow(id, nullptr);
    if (CXTPDockingPane* pane = m_panes.GetManager().FindPane(id); pane && pane->GetChild() == window)
        pane->Detach();
}

// ---- child windows

void CMainFrame::RestoreActiveChild()
{
    BOOL maximised = FALSE;
    if (CMDIChildWnd* child = MDIGetActive(&maximised); child && maximised)
        ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

void CMainFrame::ShowAllWindows()
{
    CMDIChildWnd* first = MDIGetActive();
    // WM_MDINEXT moves the activation on by one child, and the walk ends when it is back at the
    // window it began with. A single child is therefore handled once, and with none the loop does
    // not run.
    for (CMDIChildWnd* child = first; child;)
    {
        child->ShowWindow(SW_RESTORE);
        ::SendMessage(m_hWndMDIClient, WM_MDINEXT, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
        child = MDIGetActive();
        if (child == first)
            break;
    }
}

void CMainFrame::ActivateNextPane(bool previous)
{
    // The stops of the cycle: the active document window, then the panes a user can type into.
    struct Stop
    {
        CWnd* window;
        CXTPDockingPane* pane; // null for the document window
    };
    std::vector<Stop> stops;
    if (CMDIChildWnd* child = MDIGetActive())
        stops.push_back({child, nullptr});
    CXTPDockingPaneManager& manager = m_panes.GetManager();
    for (CXTPDockingPane* pane : manager.GetPaneList())
        if (!pane->IsClosed() && !pane->IsHidden() && pane->GetChild() && pane->GetChild()->GetSafeHwnd())
            stops.push_back({pane->GetChild(), pane});
    if (stops.empty())
        return;
    const int count = static_cast<int>(stops.size());
    int current = -1;
    if (CWnd* focus = CWnd::GetFocus())
        for (int i = 0; i < count && current < 0; ++i)
            if (focus == stops[i].window || stops[i].window->IsChild(focus))
                current = i;
    // Adding count - 1 steps back without a negative remainder. With three stops, going back from
    // 0 gives (0 + 2) % 3 = 2 and going forward from 2 gives (2 + 1) % 3 = 0. If no stop has the
    // focus, the cycle starts at the last or the first one.
    const int next = current < 0 ? (previous ? count - 1 : 0) : (current + (previous ? count - 1 : 1)) % count;
    const Stop& stop = stops[static_cast<size_t>(next)];
    if (stop.pane)
    {
        manager.ShowPane(stop.pane, TRUE);
        return;
    }
    auto* child = static_cast<CMDIChildWnd*>(stop.window);
    MDIActivate(child);
    if (CView* view = child->GetActiveView())
        view->SetFocus();
    else
        child->SetFocus();
}

void CMainFrame::IconizeAllWindows()
{
    CMDIChildWnd* first = MDIGetActive();
    for (CMDIChildWnd* child = first; child;)
    {
        child->ShowWindow(SW_MINIMIZE);
        ::SendMessage(m_hWndMDIClient, WM_MDINEXT, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
        child = MDIGetActive();
        if (child == first)
            break;
    }
}

CRect CMainFrame::CenteredRect(int cx, int cy) const
{
    CRect client;
    GetClientRect(&client);
    // In a client area 1000 wide, a width of 400 gives x = 300 and a right edge of 700. A
    // rectangle wider than the client area is not clipped: 1100 gives x = -50.
    const int x = client.left + (client.Width() - cx) / 2;
    const int y = client.top + (client.Height() - cy) / 2;
    return CRect(x, y, x + cx, y + cy);
}

void CMainFrame::SetWindowPosKeepingLayer(HWND hwnd, int x, int y, int cx, int cy, UINT flags)
{
    ::SetWindowPos(hwnd, m_workspace->IsActiveChildMaximized() ? HWND_BOTTOM : HWND_TOP, x, y, cx, cy, flags);
}

void CMainFrame::ShowWindowKeepingLayer(HWND hwnd)
{
    // The zeros are ignored because of the no-move and no-size flags. SWP_NOZORDER is left out on
    // purpose, as it would cancel the layer chosen by SetWindowPosKeepingLayer.
    SetWindowPosKeepingLayer(hwnd, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // Default processing fills in the structure first; only the largest size is then raised, so
    // the window can be dragged larger than the screen.
    Default();
    if (info)
        info->ptMaxTrackSize = POINT{10000, 10000};
}

// ---- progress for the libraries

void CMainFrame::ShowText(const CString& text)
{
    if (m_statusBar.m_hWnd)
        m_statusBar.SetPaneText(0, text.GetString());
}

void CMainFrame::BeginProgress(const CString& text, int flags, int range)
{
    m_waitBox.Begin(text + "...", flags, range);
}

void CMainFrame::SetProgress(int value)
{
    m_waitBox.SetProgress(value);
}

// Returns 1 to go on and 0 once the user has cancelled. Fractions are cut off, so 99.9 is shown as
// 99.
int CMainFrame::Progress(double percent)
{
    // The value first: it lets the box take a click on its Cancel button, answered at once.
    m_waitBox.SetProgress(static_cast<int>(percent));
    return m_waitBox.IsCancelled() ? 0 : 1;
}

// ---- the organiser shell, the notations briefcase and the workspace

COvShell* CMainFrame::GetShell()
{
    // Made on first request and owned by the frame, so the returned pointer must not be deleted or
    // kept beyond the frame's life.
    if (!m_shell)
        m_shell = std::make_unique<COvShell>(GetNotationsBriefcaseFolder());
    return m_shell.get();
}

void CMainFrame::PollShell()
{
    // Only a shell someone asked for has folders to watch.
    if (m_shell)
        m_shell->Poll();
}

NotationsBriefcase* CMainFrame::GetNotationsBriefcase()
{
    // Asking for the briefcase also creates the shell, and from then on PollShell has folders to
    // watch.
    if (!m_notationsBriefcase)
        m_notationsBriefcase = std::make_unique<NotationsBriefcase>(GetShell());
    return m_notationsBriefcase.get();
}

void CMainFrame::AttachWorkspaceWindow()
{
    m_workspace->SubclassWorkspace(m_hWndMDIClient);
}

void CMainFrame::SaveWindowPlaces()
{
    WindowPlacementMemory::Instance().Save();
}

void CMainFrame::HandFrameNameEdit(CXTPControlEdit* edit)
{
    m_frameNameSentry->Attach(edit);
}

void CMainFrame::RunDirectPrintReport()
{
    RunMultiPageReport();
}
} // namespace quarnet
