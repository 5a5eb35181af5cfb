#pragma once
// A window that hosts command bars (and, when installed, a status bar and docking panes): its client
// area is laid out as bars along the edges, the status bar at the bottom, the panes at the sides and
// the window with id AFX_IDW_PANE_FIRST (a view or the MDI client) in what remains.

#include "afx/Wnd.h"
#include "xtp/CommandBars.h"

#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST 0xE900
#endif
#ifndef AFX_IDW_STATUS_BAR
#define AFX_IDW_STATUS_BAR 0xE801
#endif

namespace quarnet::xtp
{
// Places the site's bars, status bar and panes; answers the client rectangle they leave.
CRect LayoutSiteParts(CWnd* site);
// Lays out the site's client area (see above).
void LayoutSite(CWnd* site);
// Forgets what the site hosted (its window is gone).
void ForgetSite(HWND site);
// Lays the site out again: a frame through its RecalcLayout, another window through LayoutSite.
void RelayoutSite(CWnd* site);
// Command-UI updates of the site's bars and status-bar indicators.
void UpdateSiteCommandUI(CWnd* site);
namespace detail
{
// Offers a site's mouse or key message to its docking panes (splitter dragging); true when taken.
bool OfferSitePanes(HWND site, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace detail
} // namespace quarnet::xtp

template <class TBase> class CXTPCommandBarsSiteBase : public TBase
{
public:
    CXTPCommandBarsSiteBase() = default;
    ~CXTPCommandBarsSiteBase() override { delete m_pCommandBars; }

    // Creates the command bars of the site (once).
    BOOL InitCommandBars()
    {
        if (!m_pCommandBars)
        {
            m_pCommandBars = CXTPCommandBars::CreateCommandBars();
            m_pCommandBars->SetSite(this);
        }
        return TRUE;
    }
    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars; }

    virtual void RepositionSite() { quarnet::xtp::LayoutSite(this); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const HWND hwnd = this->m_hWnd;
        // The command bars show the window's menu: the window layer draws no menu bar of its own.
        if (message == WM_OWNSMENUBAR)
            return TRUE;
        // Keyboard access to the menu (Alt, F10, Alt and a mnemonic) goes to the menu bar.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU && m_pCommandBars)
            if (CXTPMenuBar* menuBar = m_pCommandBars->GetMenuBar())
            {
                menuBar->KeyboardAccess(static_cast<UINT>(lParam));
                return 0;
            }
        if ((message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP || message == WM_KEYDOWN ||
             message == WM_CAPTURECHANGED) &&
            quarnet::xtp::detail::OfferSitePanes(hwnd, message, wParam, lParam))
            return 0;
        const LRESULT result = TBase::WindowProc(message, wParam, lParam);
        if (message == WM_SIZE && LOWORD(lParam) != 0 && HIWORD(lParam) != 0)
            RepositionSite();
        else if (message == WM_IDLEUPDATECMDUI)
            quarnet::xtp::UpdateSiteCommandUI(this);
        else if (message == WM_DESTROY && m_pCommandBars)
            m_pCommandBars->RemoveAll();
        else if (message == WM_NCDESTROY)
            quarnet::xtp::ForgetSite(hwnd);
        return result;
    }

protected:
    CXTPCommandBars* m_pCommandBars = nullptr;
};
