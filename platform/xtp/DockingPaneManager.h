#pragma once
// The docking panes of one site window: panes by id in groups docked at the sides of the site or
// beside other groups, tabs, closing (which the site may refuse), folding away, layouts saved and
// loaded by name, and the notifications the site handles (WM_XTP_DOCKINGPANE_NOTIFY).

#include "xtp/DockingPane.h"

#include <memory>
#include <vector>

class CWnd;
class CXTPImageManager;

// How pane captions and tabs are drawn.
class CXTPDockingPanePaintManager
{
public:
    int m_nCaptionHeight = 18; // caption height in pixels
    int m_nSplitterSize = 4;   // gap between docked groups
    int m_nTabHeight = 20;
};

class CXTPDockingPaneManager;

// A saved arrangement of the panes: which exist, their titles, options and states, and how their
// groups are docked. Kept in memory, written to and read from the profile under a name.
class CXTPDockingPaneLayout
{
public:
    // The manager whose panes the layout is for; a layout keeps no tie to it (the manager copies
    // from and into the layout).
    explicit CXTPDockingPaneLayout(CXTPDockingPaneManager* manager);
    ~CXTPDockingPaneLayout();

    // Written under the profile section of that name.
    void Save(LPCTSTR name) const;
    // FALSE (the layout unchanged) when nothing is stored under the name or what is stored is not a
    // usable layout.
    BOOL Load(LPCTSTR name);
    BOOL IsValid() const { return !m_panes.empty(); }
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }

    // The text form of the layout (what Save writes) and back.
    CString ToText() const;
    BOOL FromText(const CString& text);

private:
    friend class CXTPDockingPaneManager;
    struct PaneState
    {
        int id = 0;
        CString title;
        DWORD options = 0;
        BOOL closed = FALSE;
        BOOL hidden = FALSE;
        UINT iconId = 0;
        int group = -1;
    };
    struct GroupState
    {
        XTPDockingPaneDirection direction = xtpPaneDockLeft;
        int neighbour = -1; // group index, -1 for the site's edge
        CSize size{200, 200};
        int selected = 0; // pane id shown in front
        std::vector<int> panes;
    };
    std::vector<PaneState> m_panes;
    std::vector<GroupState> m_groups;
};

class CXTPDockingPaneManager
{
public:
    CXTPDockingPaneManager();
    ~CXTPDockingPaneManager();
    CXTPDockingPaneManager(const CXTPDockingPaneManager&) = delete;
    CXTPDockingPaneManager& operator=(const CXTPDockingPaneManager&) = delete;

    // The window whose client area the panes share and which gets their notifications.
    BOOL InstallDockingPanes(CWnd* site, BOOL clipChildren = TRUE);
    CWnd* GetSite() const { return m_site; }

    // A new pane in a new group at the site's side (no neighbour) or beside the neighbour's group; the
    // rectangle's width (left, right) or height (top, bottom) is the group's size. A pane of that id
    // that exists already is answered unchanged.
    CXTPDockingPane* CreatePane(int id, CRect rect, XTPDockingPaneDirection direction,
                                CXTPDockingPane* neighbour = nullptr);
    // Moves the pane into a new group docked at the side or beside the neighbour; the site may cancel
    // (XTP_DPN_ACTION with xtpPaneActionDocking).
    BOOL DockPane(CXTPDockingPane* pane, XTPDockingPaneDirection direction, CXTPDockingPane* neighbour = nullptr);
    // Moves the pane into the neighbour's group as another tab (xtpPaneActionAttaching).
    BOOL AttachPane(CXTPDockingPane* pane, CXTPDockingPane* neighbour);
    // Opens the pane (and unfolds it) and brings it to the front of its group.
    void ShowPane(int id, BOOL setFocus = TRUE);
    void ShowPane(CXTPDockingPane* pane, BOOL setFocus = TRUE);
    // Asks the site, then closes; FALSE when refused or no such pane.
    BOOL ClosePane(int id);
    BOOL ClosePane(CXTPDockingPane* pane);
    // Folds the pane away at its side, or unfolds it.
    void ToggleAutoHide(CXTPDockingPane* pane);
    void HidePane(CXTPDockingPane* pane);
    void DestroyPane(CXTPDockingPane* pane);
    void DestroyAll();

    CXTPDockingPane* FindPane(int id) const;
    BOOL IsPaneClosed(int id) const;
    BOOL IsPaneHidden(int id) const;
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    CXTPDockingPane* GetPaneAt(int index) const;
    // The panes in creation order.
    std::vector<CXTPDockingPane*> GetPaneList() const;
    // The panes sharing the pane's group (tabs), in tab order.
    std::vector<CXTPDockingPane*> GetTabs(const CXTPDockingPane* pane) const;
    CXTPDockingPane* GetActivePane() const { return m_active; }

    // Layouts.
    CXTPDockingPaneLayout* CreateLayout() { return new CXTPDockingPaneLayout(this); }
    void GetLayout(CXTPDockingPaneLayout* layout) const;
    // Applies a layout: its panes are made when missing, get their titles, options and states and
    // are grouped and docked as saved; panes it does not name keep their place. FALSE for an empty layout.
    BOOL SetLayout(const CXTPDockingPaneLayout* layout);

    // Look and behaviour.
    void SetTheme(XTPDockingPanePaintTheme theme);
    XTPDockingPanePaintTheme GetCurrentTheme() const { return m_theme; }
    CXTPDockingPanePaintManager* GetPaintManager() { return &m_paint; }
    void SetAlphaDockingContext(BOOL on) { m_alphaContext = on; }
    BOOL IsAlphaDockingContext() const { return m_alphaContext; }
    void SetShowDockingContextStickers(BOOL on) { m_stickers = on; }
    BOOL IsShowDockingContextStickers() const { return m_stickers; }
    void SetShowContentsWhileDragging(BOOL on) { m_contentsWhileDragging = on; }
    BOOL GetShowContentsWhileDragging() const { return m_contentsWhileDragging; }
    void SetThemedFloatingFrames(BOOL on) { m_themedFloating = on; }
    BOOL IsThemedFloatingFrames() const { return m_themedFloating; }
    void SetCloseGroupOnButtonClick(BOOL on) { m_closeGroup = on; }
    BOOL IsCloseGroupOnButtonClick() const { return m_closeGroup; }
    void SetHideGroupOnButtonClick(BOOL on) { m_hideGroup = on; }
    BOOL IsHideGroupOnButtonClick() const { return m_hideGroup; }
    void EnableKeyboardNavigate(DWORD options) { m_keyboardNavigate = options; }
    DWORD IsKeyboardNavigateEnabled() const { return m_keyboardNavigate; }
    // Delay of the fold-out animation (-1: none), its steps and step time.
    void SetAnimationDelay(double delay = -1, int steps = 16, int stepTime = 10);
    double GetAnimationDelay() const { return m_animationDelay; }
    void SetClientMargin(int margin);
    int GetClientMargin() const { return m_clientMargin; }
    // Takes over the caller's reference (null: the shared image manager).
    void SetImageManager(CXTPImageManager* imageManager);
    CXTPImageManager* GetImageManager() const;

    // Lays the panes out in the rectangle (the site's client area left by bars and status bar) and
    // leaves the rest in it.
    void RepositionPanes(CRect& client);
    // Asks the site to lay out again.
    void RecalcFrameLayout();

    // Sends a pane notification to the site; its answer.
    LRESULT Notify(WPARAM code, LPARAM lParam) const;

    // For the caption and tab windows: a click.
    // The splitter beside the docked group of a pane, in site client coordinates (dragging it
    // resizes the group); empty when the pane is not shown docked.
    CRect GetSplitterRect(int paneId) const;
    // Splitter dragging: the site offers its mouse and key messages here first; TRUE when taken.
    // Escape or losing the mouse half-way puts the size back.
    BOOL OnSiteMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void OnCaptionClick(int group, POINT point);
    // Dragging a pane by its caption (points in site client coordinates): pressed on a group's
    // caption (nothing starts elsewhere), moved a few pixels, and released inside the site, the pane in front docks at
    // the site's side nearest to the point; the site may refuse (XTP_DPN_ACTION, xtpPaneActionDocking). Released
    // outside the site, over the pane's own group or cancelled (drop FALSE), nothing moves. EndCaptionDrag answers
    // whether the pane moved.
    void BeginCaptionDrag(POINT point);
    void MoveCaptionDrag(POINT point);
    BOOL IsCaptionDragging() const { return m_captionDrag.dragging; }
    BOOL EndCaptionDrag(BOOL drop, POINT point);
    // The caption of the pane's group while the pane shows in front of it docked, in site client
    // coordinates; empty otherwise.
    CRect GetCaptionRect(int paneId) const;
    // The site's side (XTPDockingPaneDirection) a pane dropped at the point docks at; -1 outside.
    int DropSideAt(POINT point) const;
    void OnTabClick(int group, POINT point);
    void PaintGroupCaption(int group, class CDC* dc, const CRect& rect);
    void PaintGroupTabs(int group, class CDC* dc, const CRect& rect);

    // Auto-hide. A folded pane shows as a tab in a strip along the site's side where its group is
    // docked; clicking the tab slides the pane out over the site, clicking it again (or the site, or
    // another tab) slides it back. Its group keeps its place, so pinning it again puts it back there.
    void SlideOut(CXTPDockingPane* pane);
    void SlideIn();
    // The folded pane slid out now, or null.
    CXTPDockingPane* GetSlidingPane() const { return m_slid; }
    // The tab of a folded pane in its side's strip, in site client coordinates (empty when not folded).
    CRect GetAutoHideTabRect(int paneId) const;
    // The pin button in the caption that shows the pane (docked, or slid out), in site client
    // coordinates; empty when the pane shows no such caption.
    CRect GetPinButtonRect(int paneId) const;
    void PaintAutoHideStrip(int side, class CDC* dc, const CRect& rect);
    void PaintSlideCaption(class CDC* dc, const CRect& rect);
    void OnAutoHideClick(int side, POINT point);
    void OnSlideCaptionClick(POINT point);

private:
    friend class CXTPDockingPane;
    friend class CXTPDockingPaneLayout;
    struct Group
    {
        XTPDockingPaneDirection direction = xtpPaneDockLeft;
        int neighbour = -1;
        CSize size{200, 200};
        std::vector<CXTPDockingPane*> panes;
        CXTPDockingPane* selected = nullptr;
        CRect rect; // placed rectangle in site client coordinates
        CRect caption, tabs;
        class CWnd* captionWnd = nullptr;
        class CWnd* tabsWnd = nullptr;
    };
    bool GroupShown(const Group& g) const;
    CXTPDockingPane* FrontPane(const Group& g) const;
    int NewGroup(XTPDockingPaneDirection direction, int neighbour, CSize size);
    CRect SplitterOf(int group) const;
    void EndSplitterDrag(bool keep);
    struct CaptionDrag
    {
        CXTPDockingPane* pane = nullptr;
        CPoint start;
        bool dragging = false;
    };
    CaptionDrag m_captionDrag;
    int m_dragGroup = -1;
    CPoint m_dragStart;
    CSize m_dragStartSize;
    HWND m_dragFocus = nullptr;
    void RemoveFromGroup(CXTPDockingPane* pane);
    void UpdateWindows();
    void DestroyGroupWindows();
    bool CloseAsked(CXTPDockingPane* pane);
    // The site's side a pane's group ends up at (following its neighbours to the edge).
    XTPDockingPaneDirection SideOf(const CXTPDockingPane* pane) const;
    std::vector<CXTPDockingPane*> FoldedAt(int side) const;
    std::vector<CRect> FoldedTabs(int side) const;
    void PlaceSlideOut(const CRect& inner);
    void PaintCaption(CXTPDockingPane* pane, class CDC* dc, const CRect& rect, bool folded);
    // What a group's caption or tab strip draws besides its size (the panes, their titles and
    // options, the one in front, the theme): a strip is repainted when this changes.
    CString GroupStripContent(int group, bool tabs) const;
    CRect m_strips[4];
    class CWnd* m_stripWnds[4] = {};
    CXTPDockingPane* m_slid = nullptr;
    CRect m_slideCaption;
    class CWnd* m_slideCaptionWnd = nullptr;

    CWnd* m_site = nullptr;
    std::vector<std::unique_ptr<CXTPDockingPane>> m_panes;
    std::vector<Group> m_groups;
    CXTPDockingPane* m_active = nullptr;
    XTPDockingPanePaintTheme m_theme = xtpPaneThemeDefault;
    CXTPDockingPanePaintManager m_paint;
    BOOL m_alphaContext = FALSE, m_stickers = FALSE, m_contentsWhileDragging = FALSE, m_themedFloating = FALSE;
    BOOL m_closeGroup = TRUE, m_hideGroup = TRUE;
    DWORD m_keyboardNavigate = 1;
    double m_animationDelay = 0;
    int m_animationSteps = 16, m_animationStepTime = 10;
    int m_clientMargin = 0;
    CXTPImageManager* m_images = nullptr;
    bool m_applying = false;
};
