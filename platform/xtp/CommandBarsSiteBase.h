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
// Lays out the site's client area (see above).
void LayoutSite(CWnd* site);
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
        const LRESULT result = TBase::WindowProc(message, wParam, lParam);
        if (message == WM_SIZE && LOWORD(lParam) != 0 && HIWORD(lParam) != 0)
            RepositionSite();
        else if (message == WM_IDLEUPDATECMDUI && m_pCommandBars)
            m_pCommandBars->UpdateCommandBars();
        else if (message == WM_DESTROY && m_pCommandBars)
            m_pCommandBars->RemoveAll();
        return result;
    }

protected:
    CXTPCommandBars* m_pCommandBars = nullptr;
};
