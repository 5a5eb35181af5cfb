/*
 * Builds the main window and keeps the folder on show, its view, the tree, the address box and the
 * history in step. Moves from the tree, the address box or the history first ask whether the
 * current view may be left, then go through ShowItem, which records the place and lets SwitchView
 * keep or replace the view. Commands fetch their items from the current view each time they run.
 * OnCreate makes the bars, panes and shell that RestoreLayout and OpenStartFolder work on, and
 * OnDestroy stores the state those two read at the next start.
 */
#include "olvex/MainFrame.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/Ole.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/IdleUpdate.h"
#include "basalt/ProgramSettings.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/DialogLanguage.h"
#include "basalt_desk/ProfilePidl.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/WindowPlacement.h"
#include "com/ComError.h"
#include "olvex/Analyzer.h"
#include "olvex/BackForwardButtonPopup.h"
#include "olvex/ComErrorBox.h"
#include "olvex/DialogSettings.h"
#include "olvex/InplaceEditorWnd.h"
#include "olvex/OlvexReportDataProvider.h"
#include "olvex/OlvexResources.h"
#include "olvex/ReportFrameEditor.h"
#include "ovlogic_desk/NotationsBriefcase.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvConvertManager.h"
#include "ovlogic_desk/OvFrameAnnoEditor.h"
#include "ovlogic_desk/OvKaloImageInfoMenuHandler.h"
#include "ovlogic_desk/OvLogicDesk.h"
#include "ovlogic_desk/OvReportTemplateDialog.h"
#include "ovlogic_desk/OvShellItemRotate.h"
#include "ovlogic_desk/OvShellItemSoundPlayer.h"
#include "shell/ItemIdList.h"
#include "shell/ShellExecute.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/StaticReportFrameEditor.h"
#include "win/Sync.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"
#include "xtp/ImageManager.h"
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/Translator.h"
#include "xtp_addons/XTPMenuDisplayImpl.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace quarnet
{
namespace
{
constexpr const char* kSettings = "Settings";
constexpr const char* kCommandBarsSection = "Settings\\CommandBars";
constexpr const char* kPanesLayout = "Panes";
constexpr UINT kTreeAccelerators = 140;
// Counted from 0, so this is the third popup of the menu bar. AddViewEntriesToMenu finds its menu
// by this position alone; a popup put before it in the menu resource calls for a new value here.
constexpr UINT kViewPopupIndex = 2;
constexpr UINT kUndo = 57643, kRedo = 57644;
// The main frame's own commands.
enum : UINT
{
    // Some of these ids are repeated as plain numbers: 32901 and 33118 in FillMainBar, 32920 and
    // 32921 in ShowReportBar, 32783 as the icon of the folders pane. A value changed here has to
    // change there too, or the button sends a command that has no handler.
    kFrameCmdSave = 57603,
    kFrameCmdSaveAll = 32969,
    kFrameCmdWindowsExplorer = 32923,
    kFrameCmdFolders = 32783,
    // The two rotate ids must stay neighbours, left first: the message map treats them as the ends
    // of one range, and OnRotate takes anything other than the left id as right.
    kFrameCmdRotateLeft = 53371,
    kFrameCmdRotateRight = 53372,
    kFrameCmdSharedNotations = 33034,
    kFrameCmdNotationsBriefcase = 33089,
    kFrameCmdReportTemplates = 32918,
    kFrameCmdReportForFolder = 32901,
    kFrameCmdReportForImage = 33026,
    kFrameCmdExport = 32919,
    kFrameCmdConvertToZvki = 33077,
    kFrameCmdImageInfoForFolder = 33109,
    kFrameCmdPlaySound = 33118,
    kFrameCmdSettings = 32970,
    kFrameCmdLanguage = 33048,
    kFrameCmdReloadLanguage = 33128,
    kFrameCmdApplyToReport = 32920,
    kFrameCmdCancelReportFrame = 32921
};

bool FrameItemsHaveMeasurement(const std::vector<COvShellItemRef>& items)
{
    // One infrared item is enough. Null entries are skipped, and an empty list gives false, which
    // is what keeps the report commands disabled without a view.
    const CShiCriterionItemWithMeasurement infrared;
    for (const COvShellItemRef& item : items)
        if (item && infrared.Check(*item))
            return true;
    return false;
}

// Where the notation sets of the briefcase lie: the organiser's common application data.
CString NotationsFolder()
{
    CString folder;
    // When the full path is not available, the parent folder is asked for instead and the last
    // part is appended by hand.
    if (!GetCommonAppDataFolder(folder, "Vantrel", "Olvex", "Notations", 0) || folder.IsEmpty())
        if (GetCommonAppDataFolder(folder, "Vantrel", "Olvex", CString(), 1))
            folder += "/Notations";
    return folder;
}

CXTPMenuDisplayImpl& MenuDisplay()
{
    // Never destroyed: the register points at it to the end.
    static CXTPMenuDisplayImpl* display = new CXTPMenuDisplayImpl;
    return *display;
}

// Whether an edit field has the keyboard focus (and with it the thread's caret).
bool ThreadHasCaret()
{
    CWnd* focus = CWnd::GetFocus();
    if (!focus)
        return false;
    if (dynamic_cast<CEdit*>(focus))
        return true;
    // The low two style bits hold the kind of combo box. A box with an editable line has 2 there
    // and counts; a pure drop-down list has 3 and does not, so shortcuts keep working while it has
    // the focus.
    if (auto* combo = dynamic_cast<CComboBox*>(focus))
        return (combo->GetStyle() & 0x3) == CBS_DROPDOWN;
    return false;
}
} // namespace

// The view, Back and Forward ranges hold ten ids each, base to base + 9, and their handlers
// subtract the base to get a view index or a step count. That is why at most ten views get a
// button or a menu entry. The navigate and shell-open messages carry a heap object in wParam that
// the handler takes over and deletes.
BEGIN_MESSAGE_MAP(CMainFrame, CXTPFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_XTP_CREATECONTROL, OnCreateControl)
ON_MESSAGE(WM_XTP_AFTERCREATECONTROL, OnAfterCreateControl)
ON_MESSAGE(WM_XTP_DOCKINGPANE_NOTIFY, OnDockingPaneNotify)
ON_MESSAGE(CMainFrame::kNavigateMessage, OnNavigate)
ON_MESSAGE(CMainFrame::kShellOpenMessage, OnShellOpen)
ON_MESSAGE(CMainFrame::kRunLaterMessage, OnRunLater)
ON_MESSAGE(CMainFrame::kShowPlaceMessage, OnShowPlace)
ON_COMMAND_RANGE(CMainFrame::kFirstViewCommand, CMainFrame::kFirstViewCommand + 9, OnViewCommand)
ON_UPDATE_COMMAND_UI_RANGE(CMainFrame::kFirstViewCommand, CMainFrame::kFirstViewCommand + 9, OnUpdateViewCommand)
ON_COMMAND_RANGE(CMainFrame::kBackCommand, CMainFrame::kBackCommand + 9, OnBackCommand)
ON_COMMAND_RANGE(CMainFrame::kForwardCommand, CMainFrame::kForwardCommand + 9, OnForwardCommand)
ON_UPDATE_COMMAND_UI(CMainFrame::kBackCommand, OnUpdateBack)
ON_UPDATE_COMMAND_UI(CMainFrame::kForwardCommand, OnUpdateForward)
ON_COMMAND(kUndo, OnUndo)
ON_COMMAND(kRedo, OnRedo)
ON_UPDATE_COMMAND_UI(kUndo, OnUpdateUndo)
ON_UPDATE_COMMAND_UI(kRedo, OnUpdateRedo)
ON_COMMAND(kFrameCmdSave, OnSave)
ON_UPDATE_COMMAND_UI(kFrameCmdSave, OnUpdateSave)
ON_COMMAND(kFrameCmdSaveAll, OnSaveAll)
ON_UPDATE_COMMAND_UI(kFrameCmdSaveAll, OnUpdateSaveAll)
ON_COMMAND(kFrameCmdWindowsExplorer, OnWindowsExplorer)
ON_UPDATE_COMMAND_UI(kFrameCmdWindowsExplorer, OnUpdateWindowsExplorer)
ON_COMMAND(kFrameCmdFolders, OnFolders)
ON_UPDATE_COMMAND_UI(kFrameCmdFolders, OnUpdateFolders)
ON_COMMAND_RANGE(kFrameCmdRotateLeft, kFrameCmdRotateRight, OnRotate)
ON_UPDATE_COMMAND_UI_RANGE(kFrameCmdRotateLeft, kFrameCmdRotateRight, OnUpdateRotate)
ON_COMMAND(kFrameCmdSharedNotations, OnSharedNotations)
ON_COMMAND(kFrameCmdNotationsBriefcase, OnNotationsBriefcase)
ON_COMMAND(kFrameCmdReportTemplates, OnReportTemplates)
ON_COMMAND(kFrameCmdReportForFolder, OnCreateReportForFolder)
ON_UPDATE_COMMAND_UI(kFrameCmdReportForFolder, OnUpdateCreateReportForFolder)
ON_COMMAND(kFrameCmdReportForImage, OnCreateReportForImage)
ON_UPDATE_COMMAND_UI(kFrameCmdReportForImage, OnUpdateCreateReportForImage)
ON_COMMAND(kFrameCmdExport, OnExport)
ON_UPDATE_COMMAND_UI(kFrameCmdExport, OnUpdateExport)
ON_COMMAND(kFrameCmdConvertToZvki, OnConvertToZvki)
ON_UPDATE_COMMAND_UI(kFrameCmdConvertToZvki, OnUpdateConvertToZvki)
ON_COMMAND(kFrameCmdImageInfoForFolder, OnImageInfoForFolder)
ON_UPDATE_COMMAND_UI(kFrameCmdImageInfoForFolder, OnUpdateImageInfoForFolder)
ON_COMMAND(kFrameCmdPlaySound, OnPlaySound)
ON_UPDATE_COMMAND_UI(kFrameCmdPlaySound, OnUpdatePlaySound)
ON_COMMAND(kFrameCmdSettings, OnSettings)
ON_COMMAND(kFrameCmdLanguage, OnLanguage)
ON_COMMAND(kFrameCmdReloadLanguage, OnReloadLanguage)
ON_COMMAND(kFrameCmdApplyToReport, OnApplyToReport)
ON_UPDATE_COMMAND_UI(kFrameCmdApplyToReport, OnUpdateApplyToReport)
ON_COMMAND(kFrameCmdCancelReportFrame, OnCancelReportFrame)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_factories(GetViewFactories()), m_userCtrl(AfxOleGetUserCtrl()), m_undo(this)
{
    RegisterOlvexResources();
    // The creating thread counts as the main thread from here on. SetStatusText,
    // SetProgressCaption and Progress compare against this id, so the frame has to be constructed
    // on the thread that runs its message loop.
    m_threadId = GetCurrentThreadId();
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::OnMainThread() const
{
    return GetCurrentThreadId() == m_threadId;
}

// ---- creation

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CXTPFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Removed after the base call, because the frame class of MFC sets this style itself in
    // PreCreateWindow.
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

void CMainFrame::RegisterIcons()
{
    CXTPImageManager* images = GetCommandBars() ? GetCommandBars()->GetImageManager() : nullptr;
    if (!images)
        return;
    // The list runs parallel to the pictures of the icon strip: the id at position n gets picture
    // n. One list serves all three sizes, so the strips must keep the same order.
    std::vector<UINT> ids = MainFrameIconIds();
    for (IOvViewFactory* factory : m_factories)
        factory->RegisterIcons(images);
    // A view names its picture by position, and that position is given the view's own command id,
    // so its button and menu entry find the icon. If the second factory reports icon 30, ids[30]
    // becomes kFirstViewCommand + 1. Positions outside the list are ignored. With a single view
    // there is nothing to switch, and the list stays as it was.
    if (m_factories.size() >= 2)
        for (size_t i = 0; i < m_factories.size(); ++i)
        {
            ModeInfo info;
            m_factories[i]->GetModeInfo(info);
            if (info.iconIndex >= 0 && info.iconIndex < static_cast<int>(ids.size()))
                ids[static_cast<size_t>(info.iconIndex)] = kFirstViewCommand + static_cast<UINT>(i);
        }
    const int count = static_cast<int>(ids.size());
    images->SetIcons(kIcons32, ids.data(), count, CSize(32, 32));
    images->SetIcons(kIcons24, ids.data(), count, CSize(24, 24));
    images->SetIcons(kIcons16, ids.data(), count, CSize(16, 16));
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // 1. The frame.
    if (CXTPFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // 2. The status bar: the progress indicator and the text.
    const UINT indicators[] = {kProgressIndicator, ID_SEPARATOR};
    // Each return of -1 in this method makes Windows give up creating the frame. Pane 0 holds the
    // progress indicator and pane 1 the text, which stretches over the remaining width.
    if (!m_statusBar.Create(this, 0x50008200, AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(indicators, static_cast<int>(std::size(indicators))))
        return -1;
    m_statusBar.FitProgressPane();
    m_statusBar.SetPaneText(0, "");
    m_statusBar.SetPaneStyle(1, m_statusBar.GetPaneStyle(1) | SBPS_STRETCH);
    // 3. The command bars.
    if (!InitCommandBars())
        return -1;
    CXTPCommandBars* bars = GetCommandBars();
    bars->EnableDocking();
    // 4. Icons.
    RegisterIcons();
    // 5. The menu bar.
    CXTPMenuBar* menuBar = bars->SetMenu(TranslateText("QV000159", "Menu Bar"), kOlvexMainResource);
    if (!menuBar)
        return -1;
    menuBar->SetBarID(kMenuBar);
    menuBar->SetIconSize(CScreenDPIInfo::Instance().ToScreenDPI(CSize(16, 16)));
    // 6-8. The address bar and the main tool bar.
    CXTPToolBar* address = bars->Add(TranslateText("ES032", "Address"), xtpBarTop);
    if (!address)
        return -1;
    address->SetBarID(kAddressBar);
    CXTPToolBar* main = bars->Add(TranslateText("S0014", "Main"), xtpBarTop);
    if (!main)
        return -1;
    main->SetBarID(kMainBar);
    // FillAddressBar also creates the address box, which step 17 below connects to the shell. The
    // bars are looked up by the ids set just above, so those must be set first.
    if (!FillAddressBar(bars->GetToolBar(kAddressBar)) || !FillMainBar(bars->GetToolBar(kMainBar)))
        return -1;
    // 9. The view entries of the View menu (the analyzers add theirs with their views).
    AddViewEntriesToMenu();
    // 10. The analyzers' buttons and Tools entries.
    AddAnalyzersToCommandBars(FALSE);
    // 11. Bars laid out.
    RecalcLayout();
    // 12. Popup menus as toolkit popup bars.
    CDisplayMenuRegister::Instance().SetImplementation(&MenuDisplay());
    // 13-14. Theme and panes.
    m_themeManager.SetAppTheme(StringToAppTheme("AppTheme_Auralis"));
    // The panes are installed after the theme is chosen and before the pane manager is prepared
    // for it. RestoreLayout later needs the manager installed here.
    m_paneManager.InstallDockingPanes(this, TRUE);
    m_themeManager.PreparePaneManager(m_paneManager, TRUE);
    // 15. The client view.
    if (!m_clientView.Create(nullptr, "ClientView", 0x54000000, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST))
        return -1;
    // 16. The shell and its root, the desktop.
    LPITEMIDLIST desktopList = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopList);
    CPidl desktop;
    // The CPidl takes over the list that the shell allocated, so it is not freed by hand here.
    desktop.Attach(desktopList);
    auto shell = std::make_unique<COvShell>(NotationsFolder());
    COvShellItemRef root = shell->BindToObject(desktop, TRUE);
    // The plain pointer is taken before the history becomes the owner of the shell; after the move
    // the local unique_ptr is empty.
    COvShell* shellPtr = shell.get();
    m_history.Init(std::move(shell), root);
    // 17. The address box.
    if (m_addressCombo.GetSafeHwnd() && root)
    {
        m_addressCombo.SetAutoExpandedItems(GetDefaultAutoExpandedItems(*shellPtr));
        m_addressCombo.SetRoot(root);
    }
    // 18. The folder tree (an accelerator table only when some module supplies one).
    if (m_folderTree.Create(WS_CHILD, CRect(0, 0, 100, 100), this, kFoldersPane))
    {
        m_folderTree.ModifyStyleEx(0, WS_EX_STATICEDGE);
        m_folderTree.SetAccelerators(::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kTreeAccelerators)));
        m_folderTree.SetChangeSink(this);
        m_folderTree.SetRoot(root);
    }
    return 0;
}

BOOL CMainFrame::FillAddressBar(CXTPToolBar* bar)
{
    if (!bar)
        return FALSE;
    bar->SetIconSize(CScreenDPIInfo::Instance().ToScreenDPI(CSize(24, 24)));
    bar->SetFlags(0x100000);
    bar->ShowGripper(FALSE);
    CXTPControls* controls = bar->GetControls();
    controls->Add(new CBackForwardButtonPopup(this), static_cast<int>(kBackCommand));
    controls->Add(new CBackForwardButtonPopup(this), static_cast<int>(kForwardCommand));
    // 200 wide; the box's window is its edit line, the drop-down list gets the height it was made
    // with (250).
    if (m_addressCombo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 200, 22), bar, 1))
    {
        m_addressCombo.SetSink(this);
        CXTPControlCustom* custom = CXTPControlCustom::CreateControlCustom(&m_addressCombo);
        controls->Add(custom, 1);
        custom->SetFlags(32);
    }
    controls->Add(xtpControlButton, 53365);
    CTranslator::instance().TranslateControls(controls);
    return TRUE;
}

BOOL CMainFrame::FillMainBar(CXTPToolBar* bar)
{
    if (!bar)
        return FALSE;
    bar->SetIconSize(CScreenDPIInfo::Instance().ToScreenDPI(CSize(24, 24)));
    bar->SetFlags(0x100000);
    bar->ShowGripper(FALSE);
    CXTPControls* controls = bar->GetControls();
    // Views get buttons only when there is a choice. The limit of 10 matches the command range in
    // the message map: an eleventh button would send an id that OnViewCommand does not receive.
    if (m_factories.size() >= 2)
        for (size_t i = 0; i < m_factories.size() && i < 10; ++i)
        {
            ModeInfo info;
            m_factories[i]->GetModeInfo(info);
            CXTPControl* button = controls->Add(xtpControlButton, static_cast<int>(kFirstViewCommand + i));
            button->SetStyle(xtpButtonIconAndCaption);
            button->SetCaption(TranslateText(info.shortKey, info.shortName));
            button->SetTooltip(info.description);
            button->SetDescription(info.description);
            if (i == 0)
                button->SetBeginGroup(TRUE);
        }
    struct Button
    {
        UINT id;
        BOOL group;
    };
    // The second value starts a new group, which puts a separator before the button. 32901 and
    // 33118 are the report-for-folder and play-sound commands of the enumeration above.
    const Button buttons[] = {{kUndo, TRUE}, {57635, TRUE}, {57634, FALSE}, {57637, FALSE},
                              {53358, TRUE}, {32901, TRUE}, {57609, FALSE}, {33118, TRUE}};
    for (const Button& b : buttons)
        controls->Add(xtpControlButton, static_cast<int>(b.id))->SetBeginGroup(b.group);
    CTranslator::instance().TranslateControls(controls);
    return TRUE;
}

void CMainFrame::AddViewEntriesToMenu()
{
    if (m_factories.size() < 2 || !GetCommandBars())
        return;
    CXTPMenuBar* menuBar = GetCommandBars()->GetMenuBar();
    CXTPControls* top = menuBar ? menuBar->GetControls() : nullptr;
    CXTPControl* viewPopup =
        top && top->GetCount() > static_cast<int>(kViewPopupIndex) ? top->GetAt(kViewPopupIndex) : nullptr;
    CXTPCommandBar* popupBar = viewPopup ? viewPopup->GetCommandBar() : nullptr;
    if (!popupBar)
        return;
    CXTPControls* controls = popupBar->GetControls();
    for (size_t i = 0; i < m_factories.size() && i < 10; ++i)
    {
        ModeInfo info;
        m_factories[i]->GetModeInfo(info);
        // Inserted at position i, so the views come first in the menu in factory order and push
        // the entries from the resource down.
        CXTPControl* entry =
            controls->Add(xtpControlButton, static_cast<int>(kFirstViewCommand + i), CString(), static_cast<int>(i));
        entry->SetCaption(UnderlineMenuItem(info.nameKey, info.name, controls));
        entry->SetTooltip(info.description);
        entry->SetDescription(info.description);
        if (i == 0)
            entry->SetBeginGroup(TRUE);
    }
}

void CMainFrame::RebuildMenuBar()
{
    CXTPCommandBars* bars = GetCommandBars();
    CXTPMenuBar* menuBar = bars ? bars->GetMenuBar() : nullptr;
    if (!menuBar)
        return;
    CMenu menu;
    if (!menu.LoadMenu(kOlvexMainResource))
        return;
    // Loading the menu again discards what was added at run time, so the view entries and the
    // analyzers' entries are put back afterwards. The analyzers are told to fill the menu only,
    // because their tool bar buttons were not touched.
    menuBar->LoadMenu(&menu, TRUE);
    AddViewEntriesToMenu();
    AddAnalyzersToCommandBars(TRUE);
}

void CMainFrame::AddAnalyzersToCommandBars(BOOL menuOnly)
{
    // The first analyzer that adds anything begins a group; the others join it.
    BOOL beginGroup = TRUE;
    // The flag drops at the first analyzer that reports having added something. If the first adds
    // nothing and the second does, the group begins at the second.
    for (IAnalyzer* analyzer : GetAnalyzerList())
        if (analyzer->AddToCommandBars(menuOnly, GetCommandBars(), beginGroup))
            beginGroup = FALSE;
}

void CMainFrame::ShowReportBar(BOOL show)
{
    // Both values are negated so that any non-zero BOOL compares as true. Asking for the state
    // already in force does nothing, which prevents a second report bar with the same id.
    if (!show == !m_reportBarShown || !GetCommandBars())
        return;
    CXTPCommandBars* bars = GetCommandBars();
    if (!show)
    {
        if (CXTPToolBar* bar = bars->GetToolBar(kReportBar))
            bars->Remove(bar);
        m_reportBarShown = FALSE;
        RecalcLayout();
        return;
    }
    CXTPToolBar* bar = bars->Add(TranslateText("QV000158", "Report"), xtpBarTop);
    // The shown flag is still FALSE here, so a bar that could not be made can be asked for again.
    if (!bar)
        return;
    bar->SetBarID(kReportBar);
    bar->SetIconSize(CScreenDPIInfo::Instance().ToScreenDPI(CSize(24, 24)));
    bar->SetFlags(0x100000);
    bar->ShowGripper(FALSE);
    CXTPControls* controls = bar->GetControls();
    controls->Add(xtpControlLabel, 0)->SetCaption(TranslateText("S0185", "Switch to Report"));
    // The numbers are kFrameCmdApplyToReport and kFrameCmdCancelReportFrame, handled by
    // OnApplyToReport and OnCancelReportFrame.
    CXTPControl* apply = controls->Add(xtpControlButton, 32920);
    apply->SetStyle(xtpButtonIconAndCaption);
    apply->SetCaption(TranslateText("OV0206", "Apply to Report"));
    CXTPControl* cancel = controls->Add(xtpControlButton, 32921);
    cancel->SetStyle(xtpButtonIconAndCaption);
    cancel->SetCaption(TranslateText("D0001", "Cancel"));
    m_reportBarShown = TRUE;
    RecalcLayout();
}

LRESULT CMainFrame::OnCreateControl(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnAfterCreateControl(WPARAM, LPARAM lParam)
{
    auto* request = reinterpret_cast<XTP_CREATECONTROL*>(lParam);
    if (request && request->pControl)
        CTranslator::instance().TranslateControl(request->pControl);
    return 0;
}

LRESULT CMainFrame::OnDockingPaneNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam != XTP_DPN_SHOWWINDOW)
        return 0;
    auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
    // The tree is attached the first time the folders pane is shown. Later notices find a child in
    // the pane and change nothing, so hiding and showing the pane keeps the same tree.
    if (pane && pane->GetID() == kFoldersPane && !pane->GetChild() && m_folderTree.GetSafeHwnd())
    {
        pane->Attach(&m_folderTree);
        pane->SetIconId(32783);
        m_folderTree.ShowWindow(SW_SHOW);
    }
    return 1;
}

// ---- layout and the start folder

void CMainFrame::RestoreLayout(int& showCmd)
{
    // 1. Placement; a window left minimised comes back maximised.
    showCmd = SW_SHOWMAXIMIZED;
    int restored = SW_SHOWMAXIMIZED;
    if (RestoreWindowPlacement(this, "Placement", "MainWindow", restored))
    {
        showCmd = restored;
        const CString stored = AfxGetApp()->GetProfileString("MainWindow", "Placement", "");
        // The stored text starts with the show command, and atoi reads just that leading number. A
        // text that begins with 2, SW_SHOWMINIMIZED, therefore makes the window open maximised.
        if (std::atoi(stored.GetString()) == SW_SHOWMINIMIZED)
            showCmd = SW_SHOWMAXIMIZED;
    }
    // 2. Bars; the address bar and the main tool bar always show.
    if (CXTPCommandBars* bars = GetCommandBars())
    {
        // The stored state may have either bar hidden, which is why both are made visible after it
        // is loaded and not before.
        bars->LoadBarState(kCommandBarsSection, TRUE);
        for (UINT id : {kAddressBar, kMainBar})
            if (CXTPToolBar* bar = bars->GetToolBar(id))
                bar->SetVisible(TRUE);
    }
    // 3. The panes' layout, when a usable one is stored.
    {
        std::unique_ptr<CXTPDockingPaneLayout> layout(m_paneManager.CreateLayout());
        // Applied only when loading succeeds; otherwise the panes stay as they are and the folders
        // pane is created below.
        if (layout->Load(kPanesLayout))
            m_paneManager.SetLayout(layout.get());
    }
    // 4-5. The folders pane is always there.
    CXTPDockingPane* folders = m_paneManager.FindPane(kFoldersPane);
    if (!folders)
        folders = m_paneManager.CreatePane(kFoldersPane, CRect(0, 0, 250, 250), xtpPaneDockLeft);
    if (folders)
    {
        folders->SetTitle(TranslateText("OV0205", "Folders"));
        folders->SetOptions(xtpPaneNoCloseable | xtpPaneNoFloatable);
    }
    m_startShowCmd = showCmd;
    RecalcLayout();
}

void CMainFrame::OpenStartFolder()
{
    COvShell* shell = GetShell();
    // The history holds the root set by OnCreate at this point. It is the start for a frame the
    // user did not start, and the last resort when neither a stored place nor the documents folder
    // can be bound.
    COvShellItemRef start = m_history.GetCurrent();
    CString tag;
    if (m_userCtrl && shell)
    {
        CPidl stored;
        COvShellItemRef last;
        // A stored place is only bound: a damaged or vanished one leaves the default.
        if (GetProfilePidl(kSettings, "CurDir", stored))
            last = shell->BindToObject(stored, TRUE);
        if (last)
            start = last;
        else
        {
            LPITEMIDLIST documentsList = nullptr;
            if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documentsList)))
            {
                CPidl documentsPidl;
                documentsPidl.Attach(documentsList);
                if (COvShellItemRef documents = shell->BindToObject(documentsPidl, TRUE))
                {
                    auto samples =
                        std::dynamic_pointer_cast<COvShellItem>(documents->FindChildBySysName("Infrared Samples"));
                    // The order of choice is the stored place, then the samples folder inside the
                    // documents, then the documents folder itself.
                    start = samples ? samples : documents;
                }
            }
        }
        tag = AfxGetApp()->GetProfileString(kSettings, "CurViewTag", "");
    }
    ShowItem(start, tag);
    // Cleared after ShowItem, because showing the start folder adds to the history, and Back
    // should not lead to the root the user did not visit.
    m_history.ClearDeques();
}

// ---- user information

void CMainFrame::SetStatusText(const CString& text)
{
    // A call from another thread is dropped without a message, so worker code that wants text on
    // the status line has to bring the call to the main thread itself.
    if (!OnMainThread())
        return;
    if (m_statusBar.GetSafeHwnd())
        m_statusBar.SetStatusText(text);
}

void CMainFrame::SetProgressCaption(const CString& text)
{
    if (!OnMainThread())
        return;
    // Kept because Progress builds its text from it on every step. The caption should be set
    // before the first Progress call of a task, or the text of the previous task appears.
    m_progressCaption = text;
    SetStatusText(text);
}

BOOL CMainFrame::Progress(double percent)
{
    // TRUE comes back on every path, so a worker that reports progress directly gets the same
    // answer as the main thread, though nothing is drawn.
    if (!OnMainThread())
        return TRUE;
    // At 100 or more the bar goes back to 0 and the line says Ready. Below that the fraction is
    // cut off: 42.7 shows as 42 and 99.9 as 99.
    if (percent >= 100)
    {
        m_statusBar.SetProgress(0);
        SetStatusText(TranslateText("OV0203", "Ready"));
    }
    else
    {
        const int whole = static_cast<int>(percent);
        m_statusBar.SetProgress(whole);
        CString text;
        // The format is the translated text, so each translation must keep %s before %d and the
        // doubled percent sign.
        text.Format(TranslateText("%s, **(S0020_completed) - %d%%").GetString(), m_progressCaption.GetString(), whole);
        SetStatusText(text);
    }
    // Repaint during long work; what the user does meanwhile waits for its end.
    afx::PaintWhileBusy();
    return TRUE;
}

void CMainFrame::GetUndoManagers(std::vector<IUndoManager*>& managers)
{
    // An image edited in place over a report is undone from here, before the view's images.
    if (CInplaceEditorWnd* inplace = GetOpenInplaceEditor())
        inplace->GetUndoManagers(managers);
    if (m_currentView)
        m_currentView->GetUndoManagers(managers);
}

// ---- the tree and the address box

BOOL CMainFrame::OnSelChanging(const CShellItemPtr& item)
{
    auto ov = std::dynamic_pointer_cast<COvShellItem>(item);
    // The return value is TRUE to refuse the move and FALSE to allow it. A refused departure
    // clears ov, so the later branches are skipped and the item is neither shown nor opened. An
    // item that is no COvShellItem takes the same way. An item that no view can show is opened by
    // the shell through a posted message, after the control has finished with the click.
    if (!CanLeaveCurrentView())
        ov.reset();
    else if (ov && CanShowItem(ov))
        return FALSE;
    else if (ov)
        PostMessage(kShellOpenMessage, reinterpret_cast<WPARAM>(new COvShellItemRef(ov)), 0);
    // Nothing else is shown here (the move was refused, or the item opens elsewhere): the address
    // box and the tree show the place shown again, the tree once it is done with the click.
    if (m_addressCombo.GetSafeHwnd() && m_history.GetCurrent())
        m_addressCombo.SetCurrent(m_history.GetCurrent());
    PostMessage(kShowPlaceMessage, 0, 0);
    return TRUE;
}

void CMainFrame::OnSelChanged(const CShellItemPtr& item)
{
    if (auto ov = std::dynamic_pointer_cast<COvShellItem>(item))
        ShowItem(ov, CString());
}

void CMainFrame::OnShellComboSelect(const CShellItemPtr& item)
{
    // The address box follows the protocol of the tree, asking first and moving only when the
    // answer is FALSE, so unsaved changes are handled the same way for both.
    if (!OnSelChanging(item))
        OnSelChanged(item);
}

BOOL CMainFrame::Execute(const CString& text)
{
    // The structure is zeroed and its size filled in because ShellExecuteEx checks cbSize. The
    // result is the shell's own verdict on the text.
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    info.lpFile = text.GetString();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteEx(&info);
}

void CMainFrame::Browse(const COvShellItemRef& item)
{
    if (!item || !CanLeaveCurrentView())
        return;
    // The same choice as in OnSelChanging: shown here if some view can, otherwise handed to the
    // shell by a message that owns the copied reference.
    if (CanShowItem(item))
        ShowItem(item, CString());
    else
        PostMessage(kShellOpenMessage, reinterpret_cast<WPARAM>(new COvShellItemRef(item)), 0);
}

// ---- views

IOvViewFactory* CMainFrame::ChooseViewFactory(IOvView* currentView, const COvShellItemRef& item) const
{
    // The factory of the current view is preferred, so the user keeps the same kind of view from
    // folder to folder. It must be able to show the new item and be in this frame's list.
    // Otherwise the first factory in list order that can show the item wins, and null means that
    // none can.
    if (currentView)
    {
        IOvViewFactory* factory = currentView->GetFactory();
        if (factory && factory->CanShow(item) &&
            std::find(m_factories.begin(), m_factories.end(), factory) != m_factories.end())
            return factory;
    }
    for (IOvViewFactory* factory : m_factories)
        if (factory->CanShow(item))
            return factory;
    return nullptr;
}

BOOL CMainFrame::CanShowItem(const COvShellItemRef& item) const
{
    for (IOvViewFactory* factory : m_factories)
        if (factory->CanShow(item))
            return TRUE;
    return FALSE;
}

void CMainFrame::ShowItem(const COvShellItemRef& item, const CString& tag)
{
    if (!item)
        return;
    // Which views can show a folder depends on what it holds now: a folder read while nobody
    // watched it (the tree reads the folders it lists) may have been filled since.
    if (item->IsFolder())
        item->DropChildren();
    IOvViewFactory* chosen = nullptr;
    // A requested tag is a wish. The search ends at the first factory with that tag, and if that
    // one cannot show the item, ChooseViewFactory decides as it does without a tag.
    if (!tag.IsEmpty())
        for (IOvViewFactory* factory : m_factories)
            if (factory->GetTag() == tag)
            {
                if (factory->CanShow(item))
                    chosen = factory;
                break;
            }
    if (!chosen)
        chosen = ChooseViewFactory(m_currentView, item);
    // The tag stored is that of the view really chosen, not the one requested, so Back and Forward
    // return to the view the user saw.
    m_history.Add(item, chosen ? chosen->GetTag() : CString());
    if (m_addressCombo.GetSafeHwnd())
        m_addressCombo.SetCurrent(item);
    // Selected quietly, as the tree is following here and should not start another move through
    // OnSelChanged.
    if (m_folderTree.GetSafeHwnd())
        m_folderTree.SelectItemQuietly(item);
    // The cast gives null for an item that is not a folder, and chosen may be null too. SwitchView
    // accepts both.
    SwitchView(chosen, std::dynamic_pointer_cast<COvFolderItem>(item));
}

void CMainFrame::SwitchView(IOvViewFactory* factory, const COvFolderItemRef& folder)
{
    // What the status line still says of an image of the folder left holds nowhere else.
    if (m_currentFolder && m_currentFolder != folder && !m_currentFolder->GetLastingNotice().IsEmpty() &&
        m_statusBar.GetSafeHwnd() && m_statusBar.GetStatusText() == m_currentFolder->GetLastingNotice())
        SetStatusText(TranslateText("OV0203", "Ready"));
    // 1. The same view: only the folder changes.
    if (m_currentView && factory && m_currentView->GetFactory() == factory)
    {
        // The member is set before the view is told, so code that the view calls back during
        // SetFolder already sees the new folder.
        m_currentFolder = folder;
        m_currentView->SetFolder(folder.get());
        return;
    }
    // 2. The new view and its window; a view without a window is dropped and the old one stays.
    IOvView* view = factory ? factory->CreateView(this) : nullptr;
    CWnd* window = nullptr;
    CWnd* oldWindow = m_clientView.GetViewWindow();
    if (view)
    {
        window = view->CreateViewWindow(WS_CHILD, 0, &m_clientView, 1);
        if (!window)
        {
            delete view;
            return;
        }
        // The new window is sized and shown before the old one is hidden, so the client area is
        // covered throughout the change. The old window gives up its anchor first, so the layout
        // update moves the new window and not the old one.
        if (oldWindow)
            m_clientView.RemoveAnchor(oldWindow);
        CRect client;
        m_clientView.GetClientRect(&client);
        window->MoveWindow(&client, FALSE);
        m_clientView.AddAnchor(window, CClientResizeWnd::Anchor{0, 0, 100, 100});
        m_clientView.UpdateLayout();
        window->ShowWindow(SW_SHOW);
        if (oldWindow && oldWindow->GetSafeHwnd())
            oldWindow->ShowWindow(SW_HIDE);
        window->UpdateWindow();
    }
    // 3. The old view goes.
    DestroyCurrentView();
    // 4-5. The new one is current.
    m_currentView = view;
    m_clientView.SetViewWindow(window);
    // A view hears OnShow first, then SetFolder, then Focus; by SetFolder it is already
    // m_currentView.
    if (view)
        view->OnShow();
    m_currentFolder = folder;
    if (view)
    {
        view->SetFolder(folder.get());
        view->Focus();
    }
}

void CMainFrame::DestroyCurrentView()
{
    IOvView* old = m_currentView;
    CWnd* oldWindow = m_clientView.GetViewWindow();
    // Both pointers are cleared before the teardown starts. Messages sent while the window is
    // being destroyed pass through OnCmdMsg and GetViewItems, which must not reach a view that is
    // half gone.
    m_currentView = nullptr;
    m_clientView.SetViewWindow(nullptr);
    if (old)
        old->OnHide();
    if (oldWindow)
    {
        m_clientView.RemoveAnchor(oldWindow);
        if (oldWindow->GetSafeHwnd())
            oldWindow->DestroyWindow();
    }
    // The view object goes last, after its window, because the window may still use it while it is
    // being destroyed. Without a current view every step here is a no-op.
    delete old;
}

BOOL CMainFrame::CanLeaveCurrentView()
{
    // An empty list stands for the whole view, as in OnSaveAll. A FALSE from SaveChanges means the
    // view must stay, and the callers drop the move.
    return !m_currentView || m_currentView->SaveChanges({}, 0);
}

BOOL CMainFrame::OpenItemInParent(const COvShellItemRef& item, const CString& tag)
{
    if (!item)
        return FALSE;
    auto parent = std::dynamic_pointer_cast<COvShellItem>(item->GetParent());
    if (!parent)
        return FALSE;
    // The parent is already shown in the requested view, so only the selection moves and no
    // changes need to be settled.
    if (m_currentView && m_currentView->GetFactory() && m_currentView->GetFactory()->GetTag() == tag &&
        m_currentFolder && m_currentFolder == parent)
    {
        item->RequestSelection(TRUE, nullptr);
        return TRUE;
    }
    if (!CanLeaveCurrentView())
        return FALSE;
    if (CShiCriterionFolder().Check(*parent))
    {
        // An item directly in a folder: the folder is shown and the item selected in it. If no
        // view can show the folder, the shell is asked to open it.
        item->RequestSelection(TRUE, this);
        if (CanLeaveCurrentView())
        {
            if (CanShowItem(parent))
            {
                ShowItem(parent, tag);
                // A view made just now did not hear the request above: it is asked again once the
                // view shows the folder.
                if (m_currentView && m_currentFolder == parent)
                    item->RequestSelection(TRUE, this);
            }
            else
                PostMessage(kShellOpenMessage, reinterpret_cast<WPARAM>(new COvShellItemRef(parent)), 0);
        }
    }
    else
    {
        // The parent is itself an item inside something else, so it is opened first in the same
        // way. For an item x in a container c in folder F, the inner call shows F and selects c,
        // and then x is selected. The recursion ends at the first real folder or where no parent
        // is left.
        OpenItemInParent(parent, tag);
        item->RequestSelection(TRUE, this);
    }
    return TRUE;
}

BOOL CMainFrame::RunLater(std::function<void()> work)
{
    // The frame is looked up through the application because the method works without a frame of
    // its own. With no main window there is nothing to wake, and the work is refused.
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame || !frame->GetSafeHwnd())
        return FALSE;
    if (!CRunLaterQueue::Exists())
        CRunLaterQueue::Create();
    // The work enters the queue before the message is posted, so it is there when OnRunLater runs.
    // The message itself carries nothing.
    return CRunLaterQueue::Post(std::move(work)) && frame->PostMessage(kRunLaterMessage, 0, 0);
}

LRESULT CMainFrame::OnRunLater(WPARAM, LPARAM)
{
    CRunLaterQueue::RunPending();
    return 0;
}

void CMainFrame::PostOpenItem(const COvShellItemRef& item, const CString& tag)
{
    auto* request = new NavigationRequest;
    request->kind = NavigationRequest::e_Item;
    request->item = item;
    request->viewTag = tag;
    // A posted request belongs to OnNavigate. If it could not be posted, nobody else will free it,
    // so it is deleted here.
    if (!PostMessage(kNavigateMessage, reinterpret_cast<WPARAM>(request), 0))
        delete request;
}

LRESULT CMainFrame::OnNavigate(WPARAM wParam, LPARAM)
{
    // Taken over at once, so the request is freed on every way out, including the early return
    // without a shell.
    std::unique_ptr<NavigationRequest> request(reinterpret_cast<NavigationRequest*>(wParam));
    if (!request || !GetShell())
        return 0;
    COvShellItemRef item;
    switch (request->kind)
    {
    case NavigationRequest::e_Path:
        item = GetShell()->BindToSystemPath(request->path, TRUE);
        break;
    case NavigationRequest::e_Pidl:
        item = GetShell()->BindToObject(request->pidl, TRUE);
        break;
    case NavigationRequest::e_Item:
        item = request->item;
        break;
    default:
        break;
    }
    // A path or list that could not be bound leaves the item null, and the request ends with the
    // display unchanged.
    if (item)
        OpenItemInParent(item, request->viewTag);
    return 0;
}

LRESULT CMainFrame::OnShowPlace(WPARAM, LPARAM)
{
    // Posted by OnSelChanging after a refused move, so it runs once the tree has finished with the
    // click and puts both selectors back on the place really shown.
    if (const COvShellItemRef& place = m_history.GetCurrent())
    {
        if (m_addressCombo.GetSafeHwnd())
            m_addressCombo.SetCurrent(place);
        if (m_folderTree.GetSafeHwnd())
            m_folderTree.SelectItemQuietly(place);
    }
    return 0;
}

LRESULT CMainFrame::OnShellOpen(WPARAM wParam, LPARAM)
{
    // Owns the reference that the sender copied to the heap, which keeps the item alive between
    // posting and opening.
    std::unique_ptr<COvShellItemRef> item(reinterpret_cast<COvShellItemRef*>(wParam));
    if (item && *item)
        (*item)->Open(0);
    return 0;
}

BOOL CMainFrame::GoBack(int n)
{
    // The view is asked before the history moves. In the other order a refusal would leave the
    // history pointing at a place that is not shown.
    if (!CanLeaveCurrentView() || !m_history.Back(n))
        return FALSE;
    ShowItem(m_history.GetCurrent(), m_history.GetCurrentTag());
    return TRUE;
}

BOOL CMainFrame::GoForward(int n)
{
    if (!CanLeaveCurrentView() || !m_history.Forward(n))
        return FALSE;
    ShowItem(m_history.GetCurrent(), m_history.GetCurrentTag());
    return TRUE;
}

// ---- commands

void CMainFrame::OnViewCommand(UINT id)
{
    // The command id gives the factory directly: kFirstViewCommand + 1 is m_factories[1]. An id
    // past the last factory is ignored.
    const size_t index = id - kFirstViewCommand;
    if (index >= m_factories.size() || !CanLeaveCurrentView())
        return;
    // The image chosen in the view being left is the one the next view starts on.
    COvShellItemRef chosen;
    if (m_currentView)
    {
        std::vector<COvShellItemRef> selected, focused;
        m_currentView->GetItems(kItemsSelected, selected);
        m_currentView->GetItems(kItemsFocused, focused);
        // The focused item is taken if it is part of the selection or nothing is selected;
        // otherwise the first selected one is. With A and B selected, focus on B gives B, while
        // focus on C gives A.
        if (!focused.empty() &&
            (selected.empty() || std::find(selected.begin(), selected.end(), focused.front()) != selected.end()))
            chosen = focused.front();
        else if (!selected.empty())
            chosen = selected.front();
    }
    const COvFolderItemRef folder = m_currentFolder;
    ShowItem(m_history.GetCurrent(), m_factories[index]->GetTag());
    // The selection is carried over only if the new view shows the same folder; the item would
    // mean nothing in another one.
    if (chosen && m_currentView && m_currentFolder && m_currentFolder == folder)
        chosen->RequestSelection(TRUE, this);
}

void CMainFrame::OnUpdateViewCommand(CCmdUI* pCmdUI)
{
    const size_t index = pCmdUI->m_nID - kFirstViewCommand;
    IOvViewFactory* factory = index < m_factories.size() ? m_factories[index] : nullptr;
    // An id without a factory gives null here, which disables the entry. The check mark follows
    // the view really in use, not the last command given.
    pCmdUI->Enable(factory && factory->CanShow(m_history.GetCurrent()));
    pCmdUI->SetCheck(factory && m_currentView && m_currentView->GetFactory() == factory ? 1 : 0);
}

void CMainFrame::OnBackCommand(UINT id)
{
    // The id's distance from the base is the number handed to the history, 0 to 9: kBackCommand +
    // 2 gives 2.
    GoBack(static_cast<int>(id - kBackCommand));
}

void CMainFrame::OnForwardCommand(UINT id)
{
    GoForward(static_cast<int>(id - kForwardCommand));
}

void CMainFrame::OnUpdateBack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_history.GetBackList().empty());
}

void CMainFrame::OnUpdateForward(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_history.GetForwardList().empty());
}

void CMainFrame::OnUndo()
{
    m_undo.Do(FALSE);
}

void CMainFrame::OnRedo()
{
    m_undo.Do(TRUE);
}

void CMainFrame::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_undo.CanDo(FALSE));
}

void CMainFrame::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_undo.CanDo(TRUE));
}

// ---- the frame's own commands over the current view

void CMainFrame::SetReportFactory(IReportFactory* factory)
{
    m_reportFactory = factory;
}

std::vector<COvShellItemRef> CMainFrame::GetViewItems(int kind) const
{
    std::vector<COvShellItemRef> items;
    // A list that the view filled partly before reporting failure is thrown away, so callers see
    // either a valid answer or an empty list. No view gives an empty list as well.
    if (m_currentView && !m_currentView->GetItems(kind, items))
        items.clear();
    return items;
}

COvFolderItemRef CMainFrame::GetViewFolder() const
{
    COvFolderItemRef folder;
    if (!m_currentView || !m_currentView->GetFolder(folder))
        folder.reset();
    return folder;
}

std::vector<COvShellItemRef> CMainFrame::GetRotationItems() const
{
    std::vector<COvShellItemRef> items = GetViewItems(kItemsSelected);
    // With one item selected the focused item is rotated instead, and with several the whole
    // selection is. Both OnRotate and OnUpdateRotate use this method, so the button's state
    // matches what would be turned.
    if (items.size() == 1)
        items = GetViewItems(kItemsFocused);
    return items;
}

void CMainFrame::OnSave()
{
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsFocused);
    // The test for an empty list matters: SaveChanges takes an empty list as the whole view, and
    // Save would then act as Save All.
    if (m_currentView && !items.empty())
        m_currentView->SaveChanges(items, 1);
}

void CMainFrame::OnUpdateSave(CCmdUI* pCmdUI)
{
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsFocused);
    // IsModified also reads an empty list as the whole view, so without focused items the command
    // is disabled instead of answering for every image.
    pCmdUI->Enable(m_currentView && !items.empty() && m_currentView->IsModified(items));
}

void CMainFrame::OnSaveAll()
{
    if (m_currentView)
        m_currentView->SaveChanges({}, 1);
}

void CMainFrame::OnUpdateSaveAll(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_currentView && m_currentView->IsModified({}));
}

void CMainFrame::OnWindowsExplorer()
{
    // The desktop's file manager on the folder; when none starts or it reports a failure, the
    // user hears it as the shell says it of any item it cannot open.
    if (COvFolderItemRef folder = GetViewFolder(); folder && !folder->Open(0))
        AfxMessageBox("\"" + folder->GetDisplayName() + "\" cannot be opened.", MB_OK | MB_ICONERROR);
}

void CMainFrame::OnUpdateWindowsExplorer(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(GetViewFolder() != nullptr);
}

void CMainFrame::OnFolders()
{
    CXTPDockingPane* pane = m_paneManager.FindPane(kFoldersPane);
    if (!pane)
        return;
    // The three states are kept apart: a folded pane is pinned and shown, a closed one is shown,
    // and a pane in plain sight is hidden. Folded is tested first, as such a pane needs the extra
    // step of pinning.
    if (pane->IsHidden())
    {
        // Folded away at the side: pinned again and shown.
        m_paneManager.ToggleAutoHide(pane);
        m_paneManager.ShowPane(pane);
    }
    else if (pane->IsClosed())
        m_paneManager.ShowPane(pane);
    else
        m_paneManager.HidePane(pane);
}

void CMainFrame::OnUpdateFolders(CCmdUI* pCmdUI)
{
    CXTPDockingPane* pane = m_paneManager.FindPane(kFoldersPane);
    pCmdUI->Enable(pane != nullptr);
    // Checked only while the pane is open and pinned; a folded pane counts as not shown, in line
    // with what OnFolders does next.
    pCmdUI->SetCheck(pane && !pane->IsHidden() && !pane->IsClosed() ? 1 : 0);
}

void CMainFrame::OnRotate(UINT id)
{
    OvShellItemRotate::Rotate(GetRotationItems(), id == kFrameCmdRotateLeft ? TRUE : FALSE);
    // The view is repainted whatever the rotation did, so it draws the pictures in their present
    // position.
    if (CWnd* view = m_clientView.GetViewWindow(); view && view->GetSafeHwnd())
        view->Invalidate();
}

void CMainFrame::OnUpdateRotate(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(OvShellItemRotate::CanRotate(GetRotationItems()));
}

void CMainFrame::OnSharedNotations()
{
    COvShell* shell = GetShell();
    if (!shell)
        return;
    if (COvShellItemRef folder = CNotationsBriefcase(*shell).GetBriefcaseFolder())
    {
        COvFrameAnnoEditor editor(folder, this);
        editor.DoModal();
    }
}

void CMainFrame::OnNotationsBriefcase()
{
    CNotationsBriefcaseDialog dialog(GetShell(), 0, this);
    dialog.DoModal();
}

void CMainFrame::OnReportTemplates()
{
    if (COvFolderItemRef folder = GetViewFolder())
    {
        CRefcountPtr<IReportDataProvider> provider;
        COlvexReportDataProvider::CreateProvider(provider);
        COvReportTemplateDialogMsl::Show(folder, provider, this);
    }
}

void CMainFrame::CreateReportOverItems(int kind)
{
    if (!m_currentView)
        return;
    COvFolderItemRef folder = GetViewFolder();
    if (!folder)
        return;
    const std::vector<COvShellItemRef> items = GetViewItems(kind);
    // Checked before anything is asked of the user, so a list without infrared images raises
    // neither a save question nor the template dialog.
    if (!FrameItemsHaveMeasurement(items))
        return;
    // Changes are settled before the template is chosen, and a refusal ends the command. Items is
    // not empty here, so only these images are concerned.
    if (!m_currentView->SaveChanges(items, 0))
        return;
    CRefcountPtr<IReportDataProvider> provider;
    COlvexReportDataProvider::CreateProvider(provider);
    COvReportTemplateDialog chooser(folder, provider, TRUE, this);
    if (chooser.DoModal() != IDOK)
        return;
    CRefcountPtr<CReportTemplate> reportTemplate;
    try
    {
        // A template that cannot be loaded raises a COM error. It is shown and the command ends
        // before any task is created.
        reportTemplate = CReportTemplate::CreateObject(chooser.GetSelectedTemplatePath());
    }
    catch (const _com_error& error)
    {
        ShowComErrorBox(error, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Every item goes to the task; those without a measurement are left out there.
    CreateReportTask(reportTemplate, items, m_reportFactory);
}

void CMainFrame::OnCreateReportForFolder()
{
    CreateReportOverItems(kItemsAll);
}

void CMainFrame::OnUpdateCreateReportForFolder(CCmdUI* pCmdUI)
{
    // Uses the same test as CreateReportOverItems on the same kind of items, so an enabled command
    // does not stop at that check.
    pCmdUI->Enable(FrameItemsHaveMeasurement(GetViewItems(kItemsAll)));
}

void CMainFrame::OnCreateReportForImage()
{
    CreateReportOverItems(kItemsSelected);
}

void CMainFrame::OnUpdateCreateReportForImage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FrameItemsHaveMeasurement(GetViewItems(kItemsSelected)));
}

void CMainFrame::OnExport()
{
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsSelected);
    // Changes to the images are settled before the conversion, and it does not start if
    // SaveChanges refuses.
    if (!m_currentView || !m_currentView->SaveChanges(items, 0))
        return;
    if (COvFolderItemRef folder = GetViewFolder())
        COvConvertManager::Convert(items, folder, this);
}

void CMainFrame::OnUpdateExport(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(COvConvertManager::CanConvert(GetViewItems(kItemsSelected)));
}

void CMainFrame::OnConvertToZvki()
{
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsSelected);
    if (!m_currentView || !m_currentView->SaveChanges(items, 0))
        return;
    if (COvFolderItemRef folder = GetViewFolder())
        COvConvertZVKManager::ConvertUI(items, folder, this);
}

void CMainFrame::OnUpdateConvertToZvki(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(COvConvertZVKManager::CanConvert(GetViewItems(kItemsSelected)));
}

void CMainFrame::OnImageInfoForFolder()
{
    COvKaloImageInfoMenuHandler::DoImageInfoMulti(GetViewItems(kItemsAll), this);
}

void CMainFrame::OnUpdateImageInfoForFolder(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(COvKaloImageInfoMenuHandler::TestKaloImageInfoItems(GetViewItems(kItemsAll), 0));
}

void CMainFrame::OnPlaySound()
{
    // One command both starts and stops. While anything plays it stops everything, whichever image
    // has the focus.
    if (OvShellItemSoundPlayer::IsPlaying())
    {
        OvShellItemSoundPlayer::StopAll();
        return;
    }
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsFocused);
    if (items.empty())
        return;
    CString error;
    // A failure without a text is passed over in silence, so no empty message box appears.
    if (!OvShellItemSoundPlayer(items.front()).PlaySoundAsync(&error) && !error.IsEmpty())
        AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

void CMainFrame::OnUpdatePlaySound(CCmdUI* pCmdUI)
{
    const BOOL playing = OvShellItemSoundPlayer::IsPlaying();
    pCmdUI->SetCheck(playing ? 1 : 0);
    // While a sound plays the command stays enabled even if the focus moves to an image without
    // sound; otherwise the user could not stop it.
    if (playing)
    {
        pCmdUI->Enable(TRUE);
        return;
    }
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsFocused);
    pCmdUI->Enable(!items.empty() && OvShellItemSoundPlayer(items.front()).IsWithSound());
}

void CMainFrame::OnSettings()
{
    CDialogSettings dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    // The wait cursor lasts until the method returns, over both the refresh and the redraw
    // request.
    CWaitCursor wait;
    if (COvShell* shell = GetShell())
        shell->Refresh();
    // Images never adjusted take a new default palette: every picture of them is drawn again.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CMainFrame::OnLanguage()
{
    CDialogLanguage dialog(&GetProgramReloader(), this);
    dialog.DoModal();
}

void CMainFrame::OnReloadLanguage()
{
    UpdateCurrentLanguageUI(&GetProgramReloader(), this);
}

void CMainFrame::OnApplyToReport()
{
    CStaticReportFrameEditorBridge::FinishRunning(true);
}

void CMainFrame::OnUpdateApplyToReport(CCmdUI* pCmdUI)
{
    // The frame id is the focused image's: a folder or nothing focused gives none.
    const std::vector<COvShellItemRef> items = GetViewItems(kItemsFocused);
    pCmdUI->Enable(CStaticReportFrameEditorBridge::GetRunning() && !items.empty() && items.front() &&
                   !items.front()->IsFolder());
}

void CMainFrame::OnCancelReportFrame()
{
    CStaticReportFrameEditorBridge::FinishRunning(false);
}

// ---- routing, keyboard, prompts

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // 1. The folder tree while it has the focus.
    if (m_folderTree.GetSafeHwnd())
    {
        // The tree gets commands first only while it or one of its children has the focus, so a
        // command such as copy goes to the place the user is working in. MFC sends the enable and
        // check queries of buttons through this method too, so their state comes from the same
        // target that would carry out the command.
        CWnd* focus = CWnd::GetFocus();
        if (focus && (focus == &m_folderTree || m_folderTree.IsChild(focus)) &&
            m_folderTree.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    // 2. The current view's window.
    if (CWnd* view = m_clientView.GetViewWindow();
        view && view->GetSafeHwnd() && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // 3. The frame, then the application.
    return CXTPFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    const bool key = pMsg && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST;
    // Tab, Enter and Escape keep the normal path even in an edit field. The comparison also fits
    // character messages, where these keys arrive with the same values 9, 13 and 27.
    const bool dialogKey = key && (pMsg->wParam == VK_TAB || pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE);
    if (key && !dialogKey && (m_previewMode || ThreadHasCaret()))
    {
        // No shortcuts while an edit field has the caret or the preview runs.
        HACCEL saved = m_hAccelTable;
        // MFC translates shortcuts with this table, so a null table lets the keystroke reach the
        // edit field as text. The table is put back right after the base call.
        m_hAccelTable = nullptr;
        const BOOL result = CXTPFrameWnd::PreTranslateMessage(pMsg);
        m_hAccelTable = saved;
        return result;
    }
    return CXTPFrameWnd::PreTranslateMessage(pMsg);
}

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const
{
    // The base class fetches the text from the resources, and the translation is applied to what
    // it found.
    CXTPFrameWnd::GetMessageString(nID, rMessage);
    rMessage = TranslateText(rMessage);
}

void CMainFrame::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState)
{
    if (bPreview && !m_previewMode)
    {
        // The layout is saved before the panes are closed, and only on entering: a second call
        // during the preview would save the closed state over the real one.
        m_previewLayout.reset(m_paneManager.CreateLayout());
        m_paneManager.GetLayout(m_previewLayout.get());
        for (CXTPDockingPane* pane : m_paneManager.GetPaneList())
            m_paneManager.ClosePane(pane);
    }
    else if (!bPreview && m_previewMode && m_previewLayout)
    {
        m_paneManager.SetLayout(m_previewLayout.get());
        m_previewLayout.reset();
    }
    m_previewMode = bPreview;
    CXTPFrameWnd::OnSetPreviewMode(bPreview, pState);
}

// ---- other messages

void CMainFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    m_focusSentry.HandleOnActivate(this, nState);
    CXTPFrameWnd::OnActivate(nState, pWndOther, bMinimized);
}

LRESULT CMainFrame::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CXTPFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
    SendIdleUpdateUIToTopWindows(this);
    return result;
}

void CMainFrame::OnClose()
{
    // In preview the base class closes the preview and keeps the frame, so neither the save
    // question nor the end of a report edit belongs there.
    if (!m_previewMode && !CanLeaveCurrentView())
        return;
    // A report frame being edited here ends unapplied: the report hears Cancel, not silence.
    if (!m_previewMode && !CStaticReportFrameEditorBridge::FinishRunning(false))
        if (CStaticReportFrameEditorBridge* running = CStaticReportFrameEditorBridge::GetRunning())
            running->Stop();
    CXTPFrameWnd::OnClose();
}

void CMainFrame::OnDestroy()
{
    // 1. Layout and place, for a frame the user started only.
    if (m_userCtrl)
    {
        CWinApp* app = AfxGetApp();
        if (CXTPCommandBars* bars = GetCommandBars())
            bars->SaveBarState(kCommandBarsSection);
        {
            std::unique_ptr<CXTPDockingPaneLayout> layout(m_paneManager.CreateLayout());
            m_paneManager.GetLayout(layout.get());
            layout->Save(kPanesLayout);
        }
        RememberWindowPlacement(this, "Placement", "MainWindow");
        if (const COvShellItemRef& current = m_history.GetCurrent())
            WriteProfilePidl(kSettings, "CurDir", current->CreateFullPidl());
        if (app)
            app->WriteProfileString(kSettings, "CurViewTag", m_history.GetCurrentTag());
    }
    // 2. The view and the folder.
    DestroyCurrentView();
    m_currentFolder.reset();
    // 3. Tree and address box.
    if (m_folderTree.GetSafeHwnd())
        m_folderTree.DestroyWindow();
    if (m_addressCombo.GetSafeHwnd())
        m_addressCombo.DestroyWindow();
    // 4. The history and the shell.
    COvReportParser::Remove(GetShell());
    m_history.Release();
    // 5. The frame.
    CXTPFrameWnd::OnDestroy();
}
} // namespace quarnet
