#pragma once
// The command bars of one site window: the menu bar, tool bars with ids, their state saved in the
// profile, popup menus run as popup bars, and command-UI updates of their controls.

#include "afx/CmdTarget.h"
#include "xtp/CommandBar.h"
#include "xtp/Defines.h"

#include <utility>
#include <vector>

class CXTPImageManager;
class CXTPPaintManager;

struct CXTPCommandBarsOptions
{
    CSize szIcons{16, 16};      // tool-bar icons
    CSize szLargeIcons{32, 32}; // tool-bar icons when large icons are on
    CSize szPopupIcons{16, 16}; // icons of popup menus
    BOOL bLargeIcons = FALSE;
    BOOL bShowExpandButtonAlways = FALSE;
};

class CXTPCommandBars : public CCmdTarget
{
public:
    CXTPCommandBars();
    ~CXTPCommandBars() override;
    static CXTPCommandBars* CreateCommandBars();

    void SetSite(CWnd* site);
    CWnd* GetSite() const { return m_site; }
    void EnableDocking() { m_docking = TRUE; }

    // The menu bar made from a menu resource (replacing an earlier one); null when the menu is missing.
    CXTPMenuBar* SetMenu(const CString& title, UINT menuId);
    CXTPMenuBar* GetMenuBar() const { return m_menuBar; }
    // A new, empty tool bar at the position.
    CXTPToolBar* Add(const CString& title, XTPBarPosition position = xtpBarTop);
    // Every bar, the menu bar first.
    int GetCount() const { return static_cast<int>(m_bars.size()); }
    CXTPToolBar* GetAt(int index) const;
    // The tool bar with the id; null when none.
    CXTPToolBar* GetToolBar(UINT barId) const;
    void Remove(CXTPToolBar* bar);
    void RemoveAll();

    // Floats a tool bar in a frame of its own at the screen rectangle's top-left (null: where it
    // floated last, else where it is docked), kept on a screen; FALSE for the menu bar or before the
    // site exists.
    BOOL FloatCommandBar(CXTPCommandBar* bar, const RECT* screenRect = nullptr);
    // Docks a bar at the side (xtpBarFloating: back at the side and row it floated from).
    BOOL DockCommandBar(CXTPCommandBar* bar, XTPBarPosition position = xtpBarFloating);
    // Docks a bar beside another one, at its side and in its row: right of it when that side is the
    // top or the bottom, below it at the left or the right. A floating neighbour puts the bar at the
    // top. FALSE when either is missing or no tool bar of these bars.
    BOOL DockRightOf(CXTPToolBar* bar, CXTPToolBar* neighbour);
    // The bar the bar was docked beside (null when it starts a row of its own).
    CXTPToolBar* GetDockedBeside(const CXTPToolBar* bar) const;

    // The first control with the id over all bars in order; with `visible`, hidden bars and hidden controls
    // are skipped.
    CXTPControl* FindControl(XTPControlType type, UINT id, BOOL visible, BOOL recursive) const;

    // Shows a popup bar and answers as ::TrackPopupMenu does (the chosen command with TPM_RETURNCMD; else
    // the command goes to the owner as WM_COMMAND and the answer says whether one was chosen).
    static int TrackPopupMenu(CXTPPopupBar* bar, UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr,
                              CWnd* site = nullptr);
    static int TrackPopupMenu(CMenu* menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

    // Which bars are visible and where, under a profile section ("Settings\\CommandBars").
    void SaveBarState(LPCTSTR section) const;
    // FALSE when nothing usable is stored; bars the state does not name keep their state.
    BOOL LoadBarState(LPCTSTR section, BOOL silent = FALSE);

    CXTPCommandBarsOptions* GetCommandBarsOptions() { return &m_options; }
    const CXTPCommandBarsOptions* GetCommandBarsOptions() const { return &m_options; }
    CXTPImageManager* GetImageManager() const;
    // Takes over the caller's reference.
    void SetImageManager(CXTPImageManager* imageManager);
    CXTPPaintManager* GetPaintManager() const;

    // Places the visible bars along the edges of the rectangle (the site's client area) and leaves
    // in it what remains.
    void RepositionBars(CRect& client);
    // Asks the site to lay out again. While layout is deferred the request waits, and the last
    // EndDeferLayout lays out once for all requests made meanwhile (unless the caller lays out
    // itself: layOut FALSE).
    void RecalcFrameLayout();
    void BeginDeferLayout() { ++m_deferLayout; }
    void EndDeferLayout(BOOL layOut = TRUE);
    // Command-UI updates of every visible bar.
    void UpdateCommandBars();

private:
    CXTPToolBar* AddBar(CXTPToolBar* bar, const CString& title, XTPBarPosition position);
    CWnd* m_site = nullptr;
    BOOL m_docking = FALSE;
    CXTPMenuBar* m_menuBar = nullptr;
    std::vector<CXTPToolBar*> m_bars;
    // Bars docked beside another bar (DockRightOf): the bar and its neighbour.
    std::vector<std::pair<const CXTPToolBar*, CXTPToolBar*>> m_beside;
    CXTPCommandBarsOptions m_options;
    CXTPImageManager* m_images = nullptr;
    int m_deferLayout = 0;
    bool m_layoutWaiting = false;
};
