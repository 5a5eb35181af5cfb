/*
 * Runs the organiser's window: an info view and two file panes in nested splitters, with the
 * temperature scale in a docking pane. SetFolder gives both panes the folder and makes this view
 * listen to it. A focus change in a pane or an event of the folder leaves the wanted item in
 * m_pending and posts a message, on which ReloadInfo loads it into the info view. Layouts come in
 * pairs, one per orientation; ApplyLayout lays stored settings over a layout's defaults, and
 * SaveLayoutState writes them back before the next layout and when the window goes.
 */
#include "olvex/ExplorerView.h"

#include "afx/CommonControls.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/CaptionedChildWnd.h"
#include "basalt/FlatSplitterWnd.h"
#include "basalt/RolloutContainer.h"
#include "basalt/RolloutState.h"
#include "basalt/TranslatorCSV.h"
#include "olvex/CaptionedExploreFolderView.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexResources.h"
#include "olvex/OvDialogTemperatureScale.h"
#include "olvex/OverviewLayout.h"
#include "ovlogic_desk/MeasurementSortedListByFolderView.h"
#include "ovlogic_desk/OvItemGroupMenuHandler.h"
#include "ovlogic_desk/OvSaveChanges.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"
#include "xtp/DockingPaneManager.h"
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/ThemeManager.h"

#include <algorithm>
#include <filesystem>

namespace quarnet
{
namespace
{
// Shell-item events of the current folder that concern the info view.
constexpr int kEventFocusItem = 10101;
constexpr int kEventUnfocusItem = 10102;
constexpr int kEventBeginTemporary = 10105;
constexpr int kEventEndTemporary = 10106;

constexpr UINT kMainPaneId = 0xE900; // AFX_IDW_PANE_FIRST
// Where the docking panes' layout is stored.
constexpr const char* kPanesLayoutName = "ExploreViewPanes";

// Values of the organiser's settings, one section per folder of them.
int ReadInt(const CString& section, const char* key, int defaultValue)
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(section, key, defaultValue)) : defaultValue;
}

bool ReadBool(const CString& section, const char* key, bool defaultValue)
{
    return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

void WriteInt(const CString& section, const char* key, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(section, key, value);
}

CString ReadString(const CString& section, const char* key)
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(section, key, "") : CString();
}

void WriteString(const CString& section, const char* key, const CString& value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(section, key, value);
}

CString SubSection(const CString& section, const CString& name)
{
    // Sections nest by path: the layouts' section holds one per group, and that one per layout, so
    // every layout keeps its own sizes.
    return section + "\\" + name;
}

// Applies a stored rollout state to a container; a missing or damaged one changes nothing.
void LoadRollouts(CRolloutContainer* container, const CString& section, const char* key)
{
    if (!container)
        return;
    CRolloutState state(key);
    if (state.Load(ReadString(section, key)))
        state.Apply(*container);
}

void SaveRollouts(CRolloutContainer* container, const CString& section, const char* key)
{
    if (container)
        WriteString(section, key, CRolloutState(key, *container).Save());
}
} // namespace

// Hears a file pane's folder view: a changed focus shows the item, and the first pane's changed
// best size comes as message 1025.
class CExplorerView::PaneSink : public IShellFolderViewMessageSink
{
public:
    PaneSink(CExplorerView& view, int pane) : m_view(view), m_pane(pane) {}
    // The sink only listens: it answers FALSE to every message, whether it acted on it or not.
    BOOL OnViewMessage(UINT message, WPARAM, LPARAM lParam, LRESULT*) override
    {
        if (message == kBestSizeChangedMessage && m_pane == 0)
            m_view.PostMessage(kBestSizeChangedMessage);
        if (message == WM_NOTIFY && lParam)
        {
            // Every notification begins with an NMHDR, so the code can be read through this type;
            // the other fields are used only once the code is LVN_ITEMCHANGED. The bit test passes
            // only for focus gained: old state 0 and new state focused plus selected passes, while
            // an item already focused that becomes selected does not.
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if (change->hdr.code == LVN_ITEMCHANGED && (change->uNewState & ~change->uOldState & LVIS_FOCUSED))
                m_view.OnPaneFocusChanged(m_pane, change->iItem);
        }
        return FALSE;
    }

private:
    CExplorerView& m_view;
    int m_pane;
};

// Owns the child windows and the two sinks. The sinks must be taken off the folder views before
// this struct is destroyed, which OnDestroy does.
struct CExplorerView::Panes
{
    Panes(CExplorerView& view, IOvBrowser* browser)
        : first(browser, "FirstFilesView"), second(browser, "SecondFilesView"), firstSink(view, 0), secondSink(view, 1)
    {
    }
    CFlatSplitterWnd mainSplitter;
    CFlatSplitterWnd shellSplitter;
    CCaptionedExploreFolderView first, second;
    PaneSink firstSink, secondSink;
    CXTPDockingPaneManager paneManager;
    // All five options of the scale.
    COvDialogTemperatureScale scale{31};
};

BEGIN_MESSAGE_MAP(CExplorerView, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CExplorerView::kReloadInfoMessage, OnReloadInfo)
ON_MESSAGE(CExplorerView::kBestSizeChangedMessage, OnBestSizeChanged)
ON_COMMAND(CExplorerView::kPreviewCommand, OnPreview)
ON_UPDATE_COMMAND_UI(CExplorerView::kPreviewCommand, OnUpdatePreview)
ON_COMMAND(CExplorerView::kInfoPartCommand, OnInfoPart)
ON_UPDATE_COMMAND_UI(CExplorerView::kInfoPartCommand, OnUpdateInfoPart)
ON_COMMAND_RANGE(CExplorerView::kFirstLayoutCommand, CExplorerView::kLastLayoutCommand, OnLayout)
ON_UPDATE_COMMAND_UI_RANGE(CExplorerView::kFirstLayoutCommand, CExplorerView::kLastLayoutCommand, OnUpdateLayout)
ON_COMMAND(CExplorerView::kVerticalCommand, OnVertical)
ON_UPDATE_COMMAND_UI(CExplorerView::kVerticalCommand, OnUpdateVertical)
ON_COMMAND(CExplorerView::kHorizontalCommand, OnHorizontal)
ON_UPDATE_COMMAND_UI(CExplorerView::kHorizontalCommand, OnUpdateHorizontal)
ON_COMMAND(CExplorerView::kCleanFolderCommand, OnCleanFolder)
ON_UPDATE_COMMAND_UI(CExplorerView::kCleanFolderCommand, OnUpdateCleanFolder)
ON_COMMAND(CExplorerView::kScaleCommand, OnScale)
ON_UPDATE_COMMAND_UI(CExplorerView::kScaleCommand, OnUpdateScale)
ON_MESSAGE(WM_XTP_DOCKINGPANE_NOTIFY, OnDockingPaneNotify)
END_MESSAGE_MAP()

// The factory.
CString CExplorerView::CFactory::GetShortName()
{
    return TranslateText("QV000140", "Organizer");
}

void CExplorerView::CFactory::GetModeInfo(ModeInfo& info)
{
    info = ModeInfo{3,          "QV000141",  "Data Organizer",
                    "QV000140", "Organizer", TranslateText("QV000142", "Opens data organizer mode.")};
}

// Makes only the object; its window comes later from CreateViewWindow.
IOvView* CExplorerView::CFactory::CreateView(IOvBrowser* browser)
{
    return new CExplorerView(browser);
}

CExplorerView::CFactory& CExplorerView::GetFactoryInstance()
{
    static CFactory factory;
    return factory;
}

// The panes' sinks receive this view while it is still being constructed; they may only store the
// reference here.
CExplorerView::CExplorerView(IOvBrowser* browser)
    : m_browser(browser), m_infoView(this), m_panes(std::make_unique<Panes>(*this, browser)),
      m_layouts(std::make_unique<COverviewLayoutSet>())
{
}

// The window goes first, while the panes and the info view still exist, because OnDestroy reads
// their sizes and states to store them. The folder was given this view as a plain pointer, so the
// sink must come off before the object is gone.
CExplorerView::~CExplorerView()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_folder)
    {
        DropSorter();
        m_folder->RemoveSink(this);
    }
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
}

CFlatSplitterWnd& CExplorerView::GetMainSplitter()
{
    return m_panes->mainSplitter;
}

CFlatSplitterWnd& CExplorerView::GetShellSplitter()
{
    return m_panes->shellSplitter;
}

CCaptionedExploreFolderView& CExplorerView::GetFilePane(int pane)
{
    return pane == 0 ? m_panes->first : m_panes->second;
}

COvDialogTemperatureScale& CExplorerView::GetScale()
{
    return m_panes->scale;
}

CXTPDockingPaneManager& CExplorerView::GetPaneManager()
{
    return m_panes->paneManager;
}

// Null as long as no layout was applied, that is while m_pair is negative. LayoutSection
// dereferences the result unchecked, so it may be called only after m_pair is set.
const IOverviewLayout* CExplorerView::GetCurrentLayout() const
{
    return m_pair < 0 ? nullptr : &m_layouts->GetLayout(m_pair, m_orientation);
}

// A second call keeps the existing window and ignores the style, parent and id it is given.
CWnd* CExplorerView::CreateViewWindow(DWORD style, DWORD exStyle, CWnd* parent, UINT id)
{
    if (!m_hWnd &&
        !CreateEx(exStyle, "OlvexExplorerView", "", style | WS_CLIPCHILDREN, CRect(0, 0, 100, 100), parent, id))
        return nullptr;
    return this;
}

// Builds the children from the outside in, since each window needs its parent's: the main
// splitter, then the info view and the shell splitter in it, then the two file panes. Any -1 makes
// the creation of the whole window fail.
int CExplorerView::OnCreate(LPCREATESTRUCT create)
{
    // 1. Default creation and the accelerators.
    if (CWnd::OnCreate(create) == -1)
        return -1;
    // May be null when the resource is missing; PreTranslateMessage then skips the accelerators.
    m_accelerators = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(kExploreViewAccelerators));
    Panes& p = *m_panes;
    // 2-3. The splitters and their panes.
    p.mainSplitter.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
    p.shellSplitter.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
    m_infoView.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
    const CRect small(0, 0, 100, 100);
    if (!p.mainSplitter.CreateEx(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, small, this, kMainPaneId) ||
        !m_infoView.Create(WS_CHILD | WS_VISIBLE, small, &p.mainSplitter, 1) ||
        !p.shellSplitter.CreateEx(0, WS_CHILD | WS_VISIBLE, small, &p.mainSplitter, 2) ||
        !p.first.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, small, &p.shellSplitter, 1) ||
        !p.second.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, small, &p.shellSplitter, 2))
        return -1;
    p.mainSplitter.SetPane(1, &m_infoView);
    p.mainSplitter.SetPane(2, &p.shellSplitter);
    p.shellSplitter.SetPane(1, &p.first);
    p.shellSplitter.SetPane(2, &p.second);
    // 4. The panes' messages come here first.
    p.first.GetFolderView().SetMessageSink(&p.firstSink);
    p.second.GetFolderView().SetMessageSink(&p.secondSink);
    // 5. The temperature scale.
    if (!p.scale.Create(this))
        return -1;
    p.scale.ModifyStyle(0, WS_CLIPSIBLINGS);
    p.scale.ModifyStyleEx(0, WS_EX_STATICEDGE);
    // Its width as made: a stored pane layout attaches the scale at once and sizes it to the pane.
    CRect scaleRect;
    p.scale.GetWindowRect(&scaleRect);
    // 6. The preview's caption button hides the preview.
    m_infoView.GetCaption().ShowCaptionButton(1, TRUE);
    m_infoView.GetCaption().SetCaptionButtonCommand(1, kPreviewCommand, this);
    // 7. Default view types.
    for (CCaptionedExploreFolderView* pane : {&p.first, &p.second})
        pane->GetFolderView().SetViewType(pane->GetFolderView().GetDefaultViewType());
    // 8. The docking panes, with their stored layout when a usable one is there.
    p.paneManager.InstallDockingPanes(this, TRUE);
    CThemeManager().PreparePaneManager(p.paneManager, TRUE);
    {
        // The scale must exist by now: setting a stored layout can show its pane, and
        // OnDockingPaneNotify then attaches the scale window. If loading fails, the manager keeps
        // its default arrangement and the pane is created below.
        std::unique_ptr<CXTPDockingPaneLayout> stored(p.paneManager.CreateLayout());
        if (stored->Load(kPanesLayoutName))
            p.paneManager.SetLayout(stored.get());
    }
    // 9.
    SetWindowText("ExplorerView");
    // 10. The scale pane, docked at the right, as wide as the scale.
    CXTPDockingPane* pane = p.paneManager.FindPane(kScalePane);
    // A restored layout already holds the scale pane; a second one with the same id must not be
    // made.
    if (!pane)
        pane = p.paneManager.CreatePane(kScalePane, CRect(0, 0, 250, 250), xtpPaneDockRight);
    if (!pane)
        return -1;
    pane->SetOptions(xtpPaneNoCloseable | xtpPaneNoFloatable);
    pane->SetTitle(TranslateText("OV0195", "Scale"));

    // Equal minimum and maximum widths fix the pane's width: a scale 92 wide gives 100 for both.
    // The rectangle was measured before any docking, as an attached scale would report the pane's
    // size instead.
    pane->SetMinTrackSize(CSize(scaleRect.Width() + 8, 0));
    pane->SetMaxTrackSize(CSize(scaleRect.Width() + 8, 0));
    return 0;
}

void CExplorerView::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // The scale pane takes its side; the main splitter fills the rest.
    if (m_panes->mainSplitter.GetSafeHwnd())
        xtp::LayoutSite(this);
}

void CExplorerView::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    if (!show || !m_firstShow)
        return;
    // Only the first showing applies the stored layout. The orientation 0 leaves the choice to
    // ApplyLayout, which takes the group's stored one or judges by the screen.
    m_firstShow = false;
    ApplyLayout(ReadInt(kLayoutsSection, "last_layout", 0), 0, kPartAll);
}

void CExplorerView::OnDestroy()
{
    // The sinks come off first, so that the file panes' notifications during the teardown no
    // longer reach this view. The layouts are stored next, while the child windows still exist;
    // they are destroyed only after this message.
    m_panes->first.GetFolderView().SetMessageSink(nullptr);
    m_panes->second.GetFolderView().SetMessageSink(nullptr);
    {
        std::unique_ptr<CXTPDockingPaneLayout> layout(m_panes->paneManager.CreateLayout());
        m_panes->paneManager.GetLayout(layout.get());
        layout->Save(kPanesLayoutName);
    }
    SaveLayoutState();
    m_pending.reset();
    m_infoView.Clear();
    CWnd::OnDestroy();
}

void CExplorerView::DropSorter()
{
    // Only the sorter this view installed is taken off (it refers to this view's pane).
    if (m_folder && m_sorter && m_folder->GetMeasurementList().GetSorter() == m_sorter)
        m_folder->GetMeasurementList().SetSorter(nullptr);
    m_sorter.reset();
}

// Folder.
void CExplorerView::SetFolder(COvFolderItem* folder)
{
    // 1.
    if (folder == m_folder.get())
        return;
    CWaitCursor wait;
    // 2.
    if (m_folder)
    {
        // The old sorter and sink leave the old folder before the new one is taken; otherwise its
        // events would go on arriving here.
        DropSorter();
        m_folder->RemoveSink(this);
    }
    // 3.
    m_pending.reset();
    // With m_pending empty, this takes the old folder's item out of the info view and also removes
    // reload requests still queued for it.
    if (m_hWnd)
        ReloadInfo();
    // 4.
    COvFolderItemRef next;
    // shared_from_this needs a folder that a shared pointer already owns; one on the stack or held
    // by a plain pointer must not be passed.
    if (folder)
        next = std::dynamic_pointer_cast<COvFolderItem>(folder->shared_from_this());
    m_folder = std::move(next);
    // 5.
    if (m_folder)
    {
        // The folder's measurements in the order the first pane shows them.
        m_sorter = std::make_shared<MeasurementSortedListByFolderView>(m_panes->first.GetFolderView());
        // The sorter reads the first pane, whichever pane has the focus. If that pane has no
        // window yet, it is not given the folder here; ApplyLayout compares the folders later and
        // makes up for it.
        m_folder->GetMeasurementList().SetSorter(m_sorter);
        m_folder->AddSink(this);
        RebuildNewPopup();
    }
    // 6.
    if (m_panes->first.GetSafeHwnd())
        SetPaneFolders();
}

// Puts the folder's New menu at the top of the main menu's first popup. Any missing link on the
// way, such as a browser that is no main frame or a menu bar without entries, ends the method with
// nothing changed.
void CExplorerView::RebuildNewPopup()
{
    auto* frame = dynamic_cast<CMainFrame*>(m_browser);
    CXTPCommandBars* bars = frame ? frame->GetCommandBars() : nullptr;
    CXTPMenuBar* menuBar = bars ? bars->GetMenuBar() : nullptr;
    CXTPControls* top = menuBar ? menuBar->GetControls() : nullptr;
    CXTPCommandBar* first = top && top->GetCount() > 0 ? top->GetAt(0)->GetCommandBar() : nullptr;
    if (!first)
        return;
    CXTPControls* entries = first->GetControls();
    // Only the popup this view put there goes (a rebuilt menu bar no longer has it).
    if (m_newPopup && entries->GetCount() > 0)
        if (CXTPCommandBar* made = entries->GetAt(0)->GetCommandBar();
            made && made->GetControls()->FindControl(CExploreFolderView::kNewFolderCommand))
            entries->Remove(0);
    // Cleared before the new menu is built: a folder without a New menu returns below, and the
    // next call must not then remove an entry that belongs to someone else.
    m_newPopup = false;
    CMenu menu;
    if (!CExploreFolderView::BuildNewMenu(m_folder, menu))
        return;
    // Index 0 is where the next call looks for this popup in order to remove it.
    auto* popup = dynamic_cast<CXTPControlPopup*>(entries->Add(xtpControlPopup, 0, CString(), 0));
    if (!popup)
        return;
    popup->SetCaption(TranslateText("OV0002", "&New"));
    popup->SetCommandBar(&menu);
    m_newPopup = true;
}

void CExplorerView::SetPaneFolders()
{
    // The scale shows the palette of the image the info view shows (none without a folder).
    if (m_panes->scale.GetSafeHwnd())
        m_panes->scale.SetPalScaleFrontEnd(m_folder ? m_folder->GetMeasurementList().GetPalScaleFrontEnd() : nullptr);
    // Both panes show the same folder under the same name; what tells them apart is the filter
    // each gets from the layout.
    const CString name = m_folder ? m_folder->GetDisplayName() : CString();
    for (CCaptionedExploreFolderView* pane : {&m_panes->first, &m_panes->second})
    {
        pane->SetFolderCaption(name);
        pane->RecomposeCaption();
        pane->GetFolderView().SetFolder(m_folder);
    }
}

BOOL CExplorerView::GetFolder(COvFolderItemRef& folder)
{
    folder = m_folder;
    return folder != nullptr;
}

// The focused item comes from the info view, the selected and all items from the first file pane
// alone. The focused kind appends to what the caller's list holds, while the other two empty it
// first. The result is the size of the whole list, so a list of two that gains the focused item
// answers 3. Entries that are no COvShellItem are left out.
BOOL CExplorerView::GetItems(int kind, std::vector<COvShellItemRef>& items)
{
    CExploreFolderView& view = m_panes->first.GetFolderView();
    const auto append = [&items](const CShellItemPtr& item)
    {
        if (auto typed = std::dynamic_pointer_cast<COvShellItem>(item))
            items.push_back(std::move(typed));
    };
    if (kind == kItemsFocused)
    {
        if (COvShellItemRef item = m_infoView.GetItem())
            items.push_back(std::move(item));
    }
    else if (kind == kItemsSelected)
    {
        items.clear();
        for (const CShellItemPtr& item : view.GetSelectedItems())
            append(item);
    }
    else if (kind == kItemsAll)
    {
        items.clear();
        for (int i = 0; i < view.GetItemCount(); ++i)
            append(view.GetItemPtr(i));
    }
    return static_cast<BOOL>(items.size());
}

// Adds the view's buttons and menus to the main frame and gives the first pane's list the focus.
// Each addition is made only if its command is not found yet, so a repeated call adds nothing
// twice. OnHide is the counterpart that takes them away.
void CExplorerView::Focus()
{
    auto* frame = dynamic_cast<CMainFrame*>(m_browser);
    CXTPCommandBars* bars = frame ? frame->GetCommandBars() : nullptr;
    CMenu menu;
    if (bars && menu.LoadMenu(kExploreViewResource))
    {
        // The code counts on the resource's order: the first submenu holds the View entries, with
        // the icon arrangement as its last entry, and the second holds the layouts. Moving entries
        // in the resource breaks this lookup.
        CMenu* viewMenu = menu.GetSubMenu(0);
        CMenu* layoutsMenu = menu.GetSubMenu(1);
        // The View entries arrange the first pane's icons.
        if (CMenu* arrange =
                viewMenu ? viewMenu->GetSubMenu(static_cast<int>(viewMenu->GetMenuItemCount()) - 1) : nullptr)
            m_panes->first.GetFolderView().FillSortMenu(*arrange);
        // 2. The buttons of the main bar.
        if (CXTPToolBar* mainBar = bars->GetToolBar(CMainFrame::kMainBar))
        {
            CXTPControls* controls = mainBar->GetControls();
            if (!controls->FindControl(kPreviewCommand))
                if (CXTPControl* preview = controls->Add(xtpControlButton, kPreviewCommand))
                    preview->SetBeginGroup(TRUE);
            if (!controls->FindControl(kViewSettingsCommand))
            {
                CXTPControl* settings = controls->Add(xtpControlButtonPopup, kViewSettingsCommand);
                // Leaves the whole method, so the menus are not added and the focus is not set
                // either.
                if (!settings)
                    return;
                const CString text = TranslateText("QV000157", "View display settings.");
                settings->SetTooltip(text);
                settings->SetDescription(text);
                if (auto* popup = dynamic_cast<CXTPControlPopup*>(settings); popup && viewMenu)
                    popup->SetCommandBar(viewMenu);
            }
        }
        // 3-4. The main menu's View entries and the Layouts popup.
        if (CXTPMenuBar* menuBar = bars->GetMenuBar())
        {
            CXTPControls* top = menuBar->GetControls();
            if (CXTPControl* viewPopup = top->GetCount() > 2 ? top->GetAt(2) : nullptr;
                viewPopup && viewPopup->GetCommandBar() && viewMenu &&
                !viewPopup->GetCommandBar()->GetControls()->FindControl(kPreviewCommand))
            {
                CXTPControls* entries = viewPopup->GetCommandBar()->GetControls();
                // The View entries follow this command's entry if the popup has it; without it
                // they go to the top.
                CXTPControl* folders = entries->FindControl(32783);
                LoadMenuAt(viewMenu, entries, folders ? folders->GetIndex() + 1 : 0);
            }
            if (!top->FindControl(xtpControlError, kFirstLayoutCommand, FALSE, TRUE) && layoutsMenu)
            {
                auto* layouts = dynamic_cast<CXTPControlPopup*>(top->Add(xtpControlPopup, 0, CString(), 3));
                if (!layouts)
                    return;
                layouts->SetCaption(UnderlineMenuItem("OV0201", "Layouts", top));
                layouts->SetCommandBar(layoutsMenu);
                if (!layouts->GetCommandBar())
                    return;
                CXTPControls* entries = layouts->GetCommandBar()->GetControls();
                for (int i = 0; i < m_layouts->GetPairCount(); ++i)
                {
                    // The texts are taken from the layout of orientation 1 and stand for the whole
                    // pair, since the menu offers pairs and the orientation has commands of its
                    // own.
                    CString key, name, description;
                    m_layouts->GetLayout(i, 1).GetTexts(key, name, description);
                    CXTPControl* entry =
                        entries->Add(xtpControlButton, static_cast<int>(kFirstLayoutCommand) + i, CString(), i);
                    CString caption = UnderlineMenuItem(key, name, entries);
                    if (i < 3)
                    {
                        CString shortcut;
                        // The first three layouts show F7, F8 and F9: i = 0 gives 7 and i = 2
                        // gives 9. This is only the text after the tab; the keys themselves work
                        // through the accelerator table, so the two have to agree.
                        shortcut.Format("\tF%d", i + 7);
                        caption += shortcut;
                    }
                    entry->SetCaption(caption);
                    entry->SetTooltip(description);
                    entry->SetDescription(description);
                    if (i == 0)
                        entry->SetBeginGroup(TRUE);
                }
            }
        }
        frame->RecalcLayout();
    }
    if (m_panes->first.GetFolderView().GetSafeHwnd())
        m_panes->first.GetFolderView().GetListCtrl().SetFocus();
}

void CExplorerView::OnHide()
{
    // From here on focus changes in the panes and events of the folder are ignored, so that a view
    // out of sight loads no items.
    m_hidden = true;
    auto* frame = dynamic_cast<CMainFrame*>(m_browser);
    CXTPCommandBars* bars = frame ? frame->GetCommandBars() : nullptr;
    if (!bars)
        return;
    if (CXTPToolBar* mainBar = bars->GetToolBar(CMainFrame::kMainBar))
        for (UINT id : {kPreviewCommand, 32945u, kViewSettingsCommand})
            if (CXTPControl* control = mainBar->GetControls()->FindControl(id))
                mainBar->GetControls()->Remove(control);
    // Rebuilding the menu bar drops the entries that Focus and RebuildNewPopup put in, so they
    // need no removal one by one.
    frame->RebuildMenuBar();
}

BOOL CExplorerView::IsModified(const std::vector<COvShellItemRef>& items)
{
    // Changes can sit in two places: typed into the info view but not yet accepted, or accepted
    // and kept by the folder's items.
    return m_infoView.HasChanges(items) || (m_folder && m_folder->IsChildrenDirty(items));
}

BOOL CExplorerView::SaveChanges(const std::vector<COvShellItemRef>& items, int flag)
{
    // What the user typed into the info view has to reach its item before the folder saves. An
    // empty list stands for all items and so includes the shown one; with a list that lacks the
    // shown item, its edits stay in the info view. Without a folder there is nothing to save and
    // the answer is TRUE.
    const COvShellItemRef current = m_infoView.GetItem();
    if (items.empty() || (current && std::find(items.begin(), items.end(), current) != items.end()))
        m_infoView.AcceptChanges();
    return m_folder ? SaveFolderChangesUI(*m_folder, items, flag) : TRUE;
}

void CExplorerView::GetUndoManagers(std::vector<IUndoManager*>& managers)
{
    m_infoView.GetUndoManagers(managers);
    if (m_folder)
        managers.push_back(&m_folder->GetUndoManager());
}

// Navigation between the items of the file panes.
void CExplorerView::Navigate(int direction)
{
    // Moves the selection to the neighbour of the shown item, in the first pane that lists it. The
    // item is not loaded here: the new focus reaches PaneSink, and OnPaneFocusChanged asks for the
    // reload.
    if (direction != kPrevious && direction != kNext)
        return;
    const COvShellItemRef item = m_infoView.GetItem();
    if (!item)
        return;
    for (CCaptionedExploreFolderView* pane : {&m_panes->first, &m_panes->second})
    {
        CExploreFolderView& view = pane->GetFolderView();
        const int index = view.FindItem(*item);
        if (index < 0)
            continue;
        const int next = index + (direction == kNext ? 1 : -1);
        // No wrapping round: the item at index 4 of 5 has the next index 5, and nothing happens.
        if (next < 0 || next >= view.GetItemCount())
            return;
        CListCtrl& list = view.GetListCtrl();
        // Every item loses selection and focus first, so that exactly one is selected afterwards
        // even if several were before.
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.EnsureVisible(next, FALSE);
        return;
    }
}

void CExplorerView::CanNavigate(int direction, BOOL& enabled, BOOL& second)
{
    // Follows the same search as Navigate, so a button enabled here leads to a move there; the two
    // must be changed together. The flag second is FALSE on every path.
    enabled = FALSE;
    second = FALSE;
    const COvShellItemRef item = m_infoView.GetItem();
    if (!item || (direction != kPrevious && direction != kNext))
        return;
    for (CCaptionedExploreFolderView* pane : {&m_panes->first, &m_panes->second})
    {
        CExploreFolderView& view = pane->GetFolderView();
        const int index = view.FindItem(*item);
        if (index < 0)
            continue;
        const int next = index + (direction == kNext ? 1 : -1);
        enabled = next >= 0 && next < view.GetItemCount();
        return;
    }
}

// The focus may land on an entry that is no COvShellItem; the shown item then stays. An item that
// is already waiting is not asked for again.
void CExplorerView::OnPaneFocusChanged(int pane, int index)
{
    if (m_hidden)
        return;
    CExploreFolderView& view = GetFilePane(pane).GetFolderView();
    auto item = std::dynamic_pointer_cast<COvShellItem>(view.GetItemPtr(index));
    if (!item || item == m_pending)
        return;
    // The item shown already (its pane read anew keeps its focus) is not loaded again: what the
    // user types into the info view stays.
    if (const COvShellItemRef shown = m_infoView.GetItem();
        !m_pending && shown && (shown == item || shown->GetPath() == item->GetPath()))
        return;
    // The message is posted, not handled at once, so a quick run over the list stays cheap: if the
    // focus passes A, B and C before the message is handled, m_pending ends as C and only C is
    // loaded.
    m_pending = std::move(item);
    PostMessage(kReloadInfoMessage);
}

int CExplorerView::OnEvent(const CShellItem* source, CShellItemEvent* event)
{
    // Every answer lets the event go on: the file panes listen to the same folder after this view
    // and must hear its changes and selection requests too.
    if (m_hidden || !event || event->items.empty() || source != m_folder.get())
        return 1;
    // The shown item was deleted, renamed or moved away: the info view shows nothing of it any more;
    // written anew (another file under its name, its organiser files written by another program):
    // it shows what the files hold now.
    if (event->kind == CShellItemEvent::e_ItemList || event->kind == CShellItemEvent::e_ItemChanged)
    {
        const COvShellItemRef shown = m_infoView.GetItem();
        // With an error code the existence check does not throw; a path that cannot be examined
        // counts as gone, and the info view is emptied.
        std::error_code ec;
        // A change counts if its path is the shown one or begins with it plus \".ov\": with x.jpg
        // shown, x.jpg.ov1 matches and x.jpg2 does not. Several matches post several messages,
        // which ReloadInfo answers with one load.
        for (const CShellItemPtr& changed : event->items)
            if (shown && changed &&
                (changed->GetPath() == shown->GetPath() || changed->GetPath().Find(shown->GetPath() + ".ov") == 0))
            {
                if (std::filesystem::exists(shown->GetPath().GetString(), ec))
                    m_pending = shown;
                else
                    m_pending.reset();
                PostMessage(kReloadInfoMessage);
            }
        return 1;
    }
    // The focus and temporary events carry their item in first place; further items are not looked
    // at. The folder itself is never shown in the info view.
    auto item = std::dynamic_pointer_cast<COvShellItem>(event->items.front());
    if (!item || item.get() == m_folder.get())
        return 1;
    switch (event->kind)
    {
    case kEventFocusItem:
        if (item != m_pending)
        {
            m_pending = item;
            PostMessage(kReloadInfoMessage);
        }
        break;
    case kEventUnfocusItem:
        // Takes back only a request still waiting. Once the item is loaded, m_pending is empty and
        // the event changes nothing, so the info view keeps showing it.
        if (item == m_pending)
        {
            m_pending.reset();
            PostMessage(kReloadInfoMessage);
        }
        break;
    case kEventBeginTemporary:
        m_infoView.BeginTemporaryItem(item);
        break;
    case kEventEndTemporary:
        m_infoView.EndTemporaryItem();
        break;
    default:
        break;
    }
    return 1;
}

LRESULT CExplorerView::OnReloadInfo(WPARAM, LPARAM)
{
    ReloadInfo();
    return 0;
}

void CExplorerView::ReloadInfo()
{
    // Requests that piled up are answered by this one reload.
    MSG queued;
    while (::PeekMessage(&queued, m_hWnd, kReloadInfoMessage, kReloadInfoMessage, PM_REMOVE))
    {
    }
    // A hidden info view loads nothing, but m_pending stays set on purpose: OnPreview loads it
    // when the view is shown again.
    if (m_panes->mainSplitter.IsPaneVisible(1))
    {
        m_infoView.LoadItem(m_pending);
        m_pending.reset();
    }
    else
        m_infoView.Clear();
}

LRESULT CExplorerView::OnBestSizeChanged(WPARAM, LPARAM)
{
    // Setting a timer that is already running starts its 500 ms anew, so a burst of size changes
    // leads to one new layout after the last of them.
    SetTimer(kBestSizeTimer, 500);
    return 0;
}

void CExplorerView::OnTimer(UINT_PTR id)
{
    if (id != kBestSizeTimer)
    {
        CWnd::OnTimer(id);
        return;
    }
    KillTimer(kBestSizeTimer);
    // Only a filmstrip takes its file area's size from the thumbnails. The orientation is passed
    // on as it is, and only the main splitter is applied, so the other panes keep their state.
    if (const IOverviewLayout* layout = GetCurrentLayout(); layout && layout->IsFilmstrip())
        ApplyLayout(m_pair, m_orientation, kPartMainSplitter);
}

// Layouts.
CString CExplorerView::GroupSection() const
{
    // The group id is read from the layout of orientation 1 whatever the current one is: the
    // choice of orientation is stored in this section, so finding the section must not depend on
    // it. m_pair has to be valid.
    return SubSection(kLayoutsSection, m_layouts->GetLayout(m_pair, 1).GetGroupId());
}

CString CExplorerView::LayoutSection() const
{
    return SubSection(GroupSection(), GetCurrentLayout()->GetId());
}

void CExplorerView::ApplyLayout(int pair, int orientation, int parts)
{
    // Applies the chosen parts of a layout; the bits in parts select the steps. An orientation of
    // 1 or 2 is taken as given, any other value is looked up.
    if (!m_hWnd)
        return;
    // 1-2.
    SaveLayoutState();
    // The state has to be saved before this line: the sections it is written to are named after
    // m_pair and m_orientation, and a later save would store the old layout's sizes under the new
    // one. A pair out of range is brought into range, so an outdated stored number does no harm.
    m_pair = m_layouts->ClampPairIndex(pair);
    // 3. A screen higher than wide puts the panes side by side, a wide one stacks them.
    if (orientation == 1 || orientation == 2)
        m_orientation = orientation;
    else
    {
        const bool portrait = GetSystemMetrics(SM_CXFULLSCREEN) < GetSystemMetrics(SM_CYFULLSCREEN);
        // The group's stored choice wins over the screen's shape. Without one, a work area of 1920
        // x 1040 gives orientation 2 and one of 1080 x 1880 gives 1.
        m_orientation = ReadBool(GroupSection(), "horizontal", portrait) ? 1 : 2;
    }
    // 4.
    const IOverviewLayout& layout = *GetCurrentLayout();
    // Taken only after both members are final, since the section's name contains the layout's id.
    const CString section = LayoutSection();
    Panes& p = *m_panes;
    // Redrawing stays off until step 12, so the user does not see the steps in between; a return
    // added before that would leave the window frozen.
    SetRedraw(FALSE);
    // 5. The scale pane.
    if (parts & kPartScale)
        ShowScalePane(ReadBool(section, "scale_visible", layout.IsPaneVisible(kPaneScale)));
    // 6. The file panes.
    if (parts & kPartFilePanes)
    {
        // A layout without a filter for a pane passes null, which also empties the filter part of
        // that pane's caption.
        for (int i = 0; i < 2; ++i)
        {
            CCaptionedExploreFolderView& pane = GetFilePane(i);
            IOvFolderViewFilter* filter = layout.GetFilter(i);
            pane.GetFolderView().SetFilter(filter);
            pane.SetFilterCaption(filter ? filter->GetDisplayName() : CString());
            pane.RecomposeCaption();
        }
        const int defaultType = p.first.GetFolderView().GetDefaultViewType();
        p.first.GetFolderView().SetViewType(ReadInt(section, "first_view_type", defaultType));
        p.second.GetFolderView().SetViewType(ReadInt(section, "second_view_type", defaultType));
        // Makes up for a SetFolder call that came before the panes had windows.
        if (m_folder && p.first.GetFolderView().GetFolder() != m_folder)
            SetPaneFolders();
    }
    // 7. The main splitter.
    if (parts & kPartMainSplitter)
    {
        // The outer splitter goes before the two inside it: their sizes follow from it, and
        // ApplySplitter checks stored sizes against the room a splitter has at that moment.
        ApplySplitter(section, p.mainSplitter, "infoview_size", "shell_msize", "infoview_visible", nullptr, layout,
                      kSplitterMain, kPaneInfoView, kPaneFileArea);
        if (layout.IsFilmstrip())
            ApplyFilmstrip(layout);
        else
        {
            // Undoes what ApplyFilmstrip sets, in case the layout before this one was a filmstrip:
            // the fixed bar, the kept second size and the missing caption button.
            p.mainSplitter.ModifySplitterStyle(CFlatSplitterWnd::kStyleFixedBar, 0);
            p.mainSplitter.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
            m_infoView.GetCaption().ShowCaptionButton(1, TRUE);
        }
    }
    // 8. The info view.
    if (parts & kPartInfoView)
    {
        m_infoView.SetSizingMode(CFlatSplitterWnd::kSizingProportional);
        ApplySplitter(section, m_infoView, "preview_size", "info_size", nullptr, "info_visible", layout,
                      kSplitterInfoView, kPanePreview, kPaneInformation);
        m_infoView.SetVisibleTab(ReadInt(section, "info_view_tab", COvInfoView::kTabImageInfo));
    }
    // 9.
    if (parts & kPartNotationsRollouts)
        LoadRollouts(m_infoView.GetNotationsRollouts(), section, "notations_state");
    // 10. The shell splitter.
    if (parts & kPartFilePanes)
        ApplySplitter(section, p.shellSplitter, "1st_shell_size", "2nd_shell_size", nullptr, nullptr, layout,
                      kSplitterShell, kPaneFirstFiles, kPaneSecondFiles);
    // 11.
    if (parts & kPartImageInfoRollouts)
        LoadRollouts(m_infoView.GetImageInfoRollouts(), section, "image_info_state");
    // 12.
    SetRedraw(TRUE);
    // The layout is worked out after redrawing is on again, then the whole window is painted,
    // since nothing was drawn in the meantime.
    xtp::LayoutSite(this);
    Invalidate(TRUE);
}

// Gives one splitter its direction, sizes and visible panes. A stored value wins if it is usable,
// otherwise the layout decides. A null visibility key means that the state is not stored for that
// pane, and the layout's own is used.
void CExplorerView::ApplySplitter(const CString& section, CFlatSplitterWnd& splitter, const char* firstKey,
                                  const char* secondKey, const char* firstVisibleKey, const char* secondVisibleKey,
                                  const IOverviewLayout& layout, int splitterNumber, int firstPane, int secondPane)
{
    // 1-2.
    splitter.ModifySplitterStyle(layout.IsStacked(splitterNumber) ? 0 : CFlatSplitterWnd::kStyleStacked,
                                 layout.IsStacked(splitterNumber) ? CFlatSplitterWnd::kStyleStacked : 0);
    // Both panes are shown while sizes are worked out, so that the total covers both and a pane
    // that ends hidden still gets a proper size for when it is shown. The real visibility is set
    // last.
    splitter.ShowPane(1, TRUE);
    splitter.ShowPane(2, TRUE);
    splitter.RecalcLayout();
    // 3-5. A size that is missing, negative or larger than the splitter takes the layout's share.
    const int total = splitter.CalcPanesSummWidth();
    const auto size = [&](const char* key, int pane)
    {
        // With a total of 1000, a stored 300 is used as it is, while 1200 from a larger window, or
        // the -1 of a missing key, gives way to the layout's share.
        const int stored = ReadInt(section, key, -1);
        return stored < 0 || stored > total ? ProportionalPaneSize(layout, pane, total) : stored;
    };
    splitter.SetIdeals(size(firstKey, firstPane), size(secondKey, secondPane));
    // 6.
    const bool firstVisible = firstVisibleKey ? ReadBool(section, firstVisibleKey, layout.IsPaneVisible(firstPane))
                                              : layout.IsPaneVisible(firstPane);
    const bool secondVisible = secondVisibleKey ? ReadBool(section, secondVisibleKey, layout.IsPaneVisible(secondPane))
                                                : layout.IsPaneVisible(secondPane);
    splitter.ShowPane(1, firstVisible);
    splitter.ShowPane(2, secondVisible);
}

void CExplorerView::ApplyFilmstrip(const IOverviewLayout& layout)
{
    Panes& p = *m_panes;
    CExploreFolderView& view = p.first.GetFolderView();
    // Overrides the stored view type that ApplyLayout may just have set, because the size of the
    // strip is worked out from the default view.
    view.SetViewType(view.GetDefaultViewType());
    p.mainSplitter.ModifySplitterStyle(0, CFlatSplitterWnd::kStyleFixedBar);
    // The second pane, the strip, keeps its size when the window grows, and the info view takes
    // the rest.
    p.mainSplitter.SetSizingMode(CFlatSplitterWnd::kSizingKeepSecond);
    p.shellSplitter.ShowPane(2, layout.IsPaneVisible(kPaneSecondFiles));
    // The file area is as high (or wide) as one row of thumbnails with the pane's caption.
    const auto best = [&]
    {
        CSize size = view.GetBestSize();
        // The caption adds to the height only; with the panes side by side just the width is used,
        // and this line has no effect on it.
        size.cy += CCaptionedChildWnd::kCaptionHeight;
        return size;
    };
    const bool stacked = layout.IsStacked(kSplitterMain);
    const CSize first = best();
    p.mainSplitter.SetIdeals(0, stacked ? first.cy : first.cx);
    // The new size can itself change what the view reports as best, so it is asked once more and
    // corrected once. A loop here might never settle.
    const CSize again = best();
    if (again != first)
        p.mainSplitter.SetPaneIdeal(2, stacked ? again.cy : again.cx);
    // A filmstrip keeps its preview: the button that hides it goes, and OnUpdatePreview disables
    // the command as well.
    m_infoView.GetCaption().ShowCaptionButton(1, FALSE);
}

// Does nothing before the first layout, so the defaults of a new window cannot overwrite stored
// values. It also needs the window, because sizes and visibility are read from live children.
void CExplorerView::SaveLayoutState()
{
    if (m_pair < 0 || !m_hWnd)
        return;
    Panes& p = *m_panes;
    // 1-2.
    WriteInt(kLayoutsSection, "last_layout", m_pair);
    // Three levels are written: the last pair for all layouts, the orientation for the group, and
    // the rest for the single layout. The keys have to match those ApplyLayout reads, or a setting
    // is silently lost.
    WriteInt(GroupSection(), "horizontal", m_orientation == 1 ? 1 : 0);
    // 3.
    const CString section = LayoutSection();
    WriteInt(section, "infoview_size", p.mainSplitter.GetPaneIdeal(1));
    WriteInt(section, "shell_msize", p.mainSplitter.GetPaneIdeal(2));
    WriteInt(section, "infoview_visible", p.mainSplitter.IsPaneVisible(1));
    WriteInt(section, "preview_size", m_infoView.GetPaneIdeal(1));
    WriteInt(section, "info_size", m_infoView.GetPaneIdeal(2));
    WriteInt(section, "1st_shell_size", p.shellSplitter.GetPaneIdeal(1));
    WriteInt(section, "2nd_shell_size", p.shellSplitter.GetPaneIdeal(2));
    SaveRollouts(m_infoView.GetNotationsRollouts(), section, "notations_state");
    SaveRollouts(m_infoView.GetImageInfoRollouts(), section, "image_info_state");
    WriteInt(section, "first_view_type", p.first.GetFolderView().GetViewType());
    WriteInt(section, "second_view_type", p.second.GetFolderView().GetViewType());
    WriteInt(section, "info_visible", m_infoView.IsPaneVisible(2));
    WriteInt(section, "scale_visible", !m_panes->paneManager.IsPaneHidden(kScalePane));
    WriteInt(section, "info_view_tab", m_infoView.GetVisibleTab());
}

void CExplorerView::ShowScalePane(bool show)
{
    CXTPDockingPaneManager& manager = m_panes->paneManager;
    CXTPDockingPane* pane = manager.FindPane(kScalePane);
    if (!pane)
        return;
    if (!show)
    {
        // Both branches test the present state first. ToggleAutoHide switches back and forth, so
        // calling it on a pane already in view would tuck that pane away.
        if (!manager.IsPaneHidden(kScalePane))
            manager.HidePane(pane);
    }
    else if (manager.IsPaneHidden(kScalePane))
        manager.ToggleAutoHide(pane);
}

void CExplorerView::OnScale()
{
    // The hidden state now is the visible state wanted, so the command toggles.
    ShowScalePane(m_panes->paneManager.IsPaneHidden(kScalePane));
}

void CExplorerView::OnUpdateScale(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(!m_panes->paneManager.IsPaneHidden(kScalePane));
}

// Answers 1 for what it handled and 0 for the rest. The scale is attached when its pane is first
// shown; a pane that already has a child is left alone, as the message comes again with later
// showings.
LRESULT CExplorerView::OnDockingPaneNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == XTP_DPN_SHOWWINDOW)
    {
        auto* pane = reinterpret_cast<CXTPDockingPane*>(lParam);
        if (!pane || pane->GetID() != kScalePane || pane->GetChild())
            return 0;
        pane->Attach(&m_panes->scale);
        pane->SetIconId(kScaleCommand);
        return 1;
    }
    if (wParam == XTP_DPN_ACTION)
    {
        // The scale is a column: it stays at a side.
        auto* action = reinterpret_cast<XTP_DOCKINGPANE_ACTION*>(lParam);
        if (!action || !action->pPane || action->pPane->GetID() != kScalePane || action->action != xtpPaneActionDocking)
            return 0;
        // Only docking at the top or bottom is cancelled; left and right go through.
        if (action->direction == xtpPaneDockTop || action->direction == xtpPaneDockBottom)
            action->bCancel = TRUE;
        return 1;
    }
    return 0;
}

// Commands.
void CExplorerView::OnPreview()
{
    CFlatSplitterWnd& main = m_panes->mainSplitter;
    if (main.IsPaneVisible(1))
    {
        // The shown item is remembered before Clear drops it, so that showing the preview again
        // brings it back. A newer request already waiting has precedence. While the preview is
        // hidden, focus changes go on replacing m_pending, so the latest item appears.
        if (!m_pending)
            m_pending = m_infoView.GetItem();
        m_infoView.Clear();
        main.ShowPane(1, FALSE);
    }
    else
    {
        main.ShowPane(1, TRUE);
        m_infoView.LoadItem(m_pending);
        m_pending.reset();
    }
}

void CExplorerView::OnUpdatePreview(CCmdUI* cmdUI)
{
    const IOverviewLayout* layout = GetCurrentLayout();
    // Before any layout is applied the command is enabled.
    cmdUI->Enable(!layout || !layout->IsFilmstrip());
    cmdUI->SetCheck(m_panes->mainSplitter.IsPaneVisible(1));
}

void CExplorerView::OnInfoPart()
{
    m_infoView.SetShowInfoPart(!m_infoView.IsInfoPartShown());
}

void CExplorerView::OnUpdateInfoPart(CCmdUI* cmdUI)
{
    const bool visible = m_panes->mainSplitter.IsPaneVisible(1) != FALSE;
    cmdUI->Enable(visible);
    cmdUI->SetCheck(visible && m_infoView.IsInfoPartShown());
}

void CExplorerView::OnLayout(UINT id)
{
    const int pair = static_cast<int>(id - kFirstLayoutCommand);
    // The command range may be longer than the list of pairs: an id past the end does nothing here
    // and is greyed by OnUpdateLayout. The first id is pair 0, the third pair 2.
    if (pair < m_layouts->GetPairCount())
        ApplyLayout(pair, 0, kPartAll);
}

void CExplorerView::OnUpdateLayout(CCmdUI* cmdUI)
{
    const int pair = static_cast<int>(cmdUI->m_nID - kFirstLayoutCommand);
    cmdUI->Enable(pair < m_layouts->GetPairCount());
    cmdUI->SetCheck(pair == m_pair);
}

void CExplorerView::OnVertical()
{
    // Choosing the orientation already in use is ignored, and so is the command before a layout
    // exists.
    if (m_orientation != 2 && m_pair >= 0)
        ApplyLayout(m_pair, 2, kPartAll);
}

void CExplorerView::OnUpdateVertical(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_orientation == 2);
}

void CExplorerView::OnHorizontal()
{
    if (m_orientation != 1 && m_pair >= 0)
        ApplyLayout(m_pair, 1, kPartAll);
}

void CExplorerView::OnUpdateHorizontal(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(m_orientation == 1);
}

// Wipes the organiser's data of the folder and all folders below it after one question. The order
// matters: the info view lets go and changes are saved before anything is deleted, so no open edit
// can write data back afterwards; the undo lists are emptied because their steps refer to data
// that is about to go.
void CExplorerView::OnCleanFolder()
{
    if (!m_folder)
        return;
    // 1. The question names the folder; the translated text is no format string of its own, so a
    // stray '%' in a language file cannot misread the name.
    // The folder is named by its path, and the folders in it, which are cleaned too, by their names.
    CString path;
    // A folder without a path in the file system is named by its display name instead.
    if (!m_folder->GetSystemPath(path))
        path = m_folder->GetDisplayName();
    CString message = FillTextPlaces(TranslateText("**(OV0402_%s folder will be cleaned:)"), {"\"" + path + "\""});
    // Symbolic links to folders are not named among the inner folders. The check uses an error
    // code, so an unreadable entry raises no exception and is listed like an ordinary folder.
    std::vector<CString> inner;
    for (const CShellItemPtr& child : m_folder->GetChildren())
        if (std::error_code error;
            child && child->IsFolder() && !std::filesystem::is_symlink(child->GetPath().GetString(), error))
            inner.push_back(child->GetDisplayName());
    if (!inner.empty())
    {
        // At most eight names are listed, to keep the message box readable: eight folders are all
        // named, ten give the first eight and \", ...\".
        constexpr size_t kNamed = 8;
        CString names;
        for (size_t i = 0; i < inner.size() && i < kNamed; ++i)
            names += (i ? ", " : "") + inner[i];
        if (inner.size() > kNamed)
            names += ", ...";
        message += "\n" + TranslateText("OVL0350", "The folders in it are cleaned too, with every folder below them:") +
                   "\n  " + names;
    }
    message += TranslateText(
        "\n\n  - **(OV0403_infrared and visual images will be disconnected;)\n"
        "  - **(OV0404_analysis data and notations will be deleted;)\n  - **(OV0405_palette adjustments, "
        "temperature scale adjustments and other settings will be dropped.)\n\n    **(OV0406_After you click OK, "
        "you will not be able to undo the action!)");
    if (AfxMessageBox(message, MB_ICONWARNING | MB_OKCANCEL) != IDOK)
        return;
    // 2. The info view lets its item go.
    CWaitCursor wait;
    m_infoView.Clear();
    // 3. Pending changes are saved, then the folder forgets what it kept of its measurements.
    SaveChanges({}, 1);
    m_folder->DropPendingState(1);
    // 4. Nothing done before can be undone any more.
    std::vector<IUndoManager*> managers;
    // Collects the managers of the info view and of the folder; only those that are a CUndoManager
    // can be emptied, and others are passed over.
    GetUndoManagers(managers);
    for (IUndoManager* manager : managers)
        if (auto* plain = dynamic_cast<CUndoManager*>(manager))
            plain->Clear();
    // 5. Notation sets, palette adjustments and analysis data go, in the sub-folders too.
    m_folder->RemoveChildren(CShiCriterionOrganiserData(), 1, TRUE);
    // 6. Infrared and visual images are disconnected.
    COvItemGroupMenuHandler::DisconnectIV(GetChildrenRecursive(*m_folder));
    for (CCaptionedExploreFolderView* pane : {&m_panes->first, &m_panes->second})
        if (pane->GetFolderView().GetSafeHwnd())
            pane->GetFolderView().SetFolder(m_folder);
}

void CExplorerView::OnUpdateCleanFolder(CCmdUI* cmdUI)
{
    cmdUI->Enable(m_folder != nullptr);
}

BOOL CExplorerView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The window with the focus first, then the first file pane, then the view itself: the second
    // pane and the info view see commands only while they have the focus.
    CWnd* candidates[] = {&m_panes->first.GetFolderView(), &m_panes->second.GetFolderView(), &m_infoView};
    // The focus often lies in a child, such as the list inside a folder view, so a candidate
    // counts as focused if it contains the focus window. With the focus elsewhere, focused stays
    // null.
    CWnd* focus = CWnd::GetFocus();
    CWnd* focused = nullptr;
    for (CWnd* candidate : candidates)
        if (focus && candidate->GetSafeHwnd() && (focus == candidate || candidate->IsChild(focus)))
            focused = candidate;
    if (focused && focused->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    for (CWnd* candidate : candidates)
        if (candidate != focused && candidate->GetSafeHwnd())
        {
            if (candidate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
            break;
        }
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CExplorerView::PreTranslateMessage(MSG* pMsg)
{
    // The view's accelerators are tried first; a key they use up goes no further and never reaches
    // the control with the focus.
    if (m_accelerators && pMsg && TranslateAccelerator(m_hWnd, m_accelerators, pMsg))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}
} // namespace quarnet
