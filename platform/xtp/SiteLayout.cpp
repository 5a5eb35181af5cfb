/*
 * Records which command bars, status bar and pane manager each site window has, and places them in
 * turn. The parts register under the site's handle and the table does not own them, so
 * ForgetSitePart must run before a part dies. LayoutSiteParts returns the area left over, which
 * LayoutSite gives to the main child window. RelayoutSite is the entry that suits both frames and
 * other windows.
 */
#include "xtp/SiteLayout.h"

#include "afx/FrameWnd.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/StatusBar.h"

#include <map>

namespace
{
struct SiteParts
{
    CXTPCommandBars* bars = nullptr;
    CXTPStatusBar* status = nullptr;
    CXTPDockingPaneManager* panes = nullptr;
};
// Windows belong to the main thread; so does this table.
std::map<HWND, SiteParts>& Sites()
{
    static std::map<HWND, SiteParts> sites;
    return sites;
}
} // namespace

namespace quarnet::xtp::detail
{
void SetSiteCommandBars(HWND site, CXTPCommandBars* bars)
{
    // Creates the site's entry when it has none; a null part clears that slot and leaves the
    // others.
    if (site)
        Sites()[site].bars = bars;
}
void SetSiteStatusBar(HWND site, CXTPStatusBar* statusBar)
{
    if (site)
        Sites()[site].status = statusBar;
}
void SetSitePanes(HWND site, CXTPDockingPaneManager* panes)
{
    if (site)
        Sites()[site].panes = panes;
}
bool OfferSitePanes(HWND site, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = Sites().find(site);
    return it != Sites().end() && it->second.panes && it->second.panes->OnSiteMessage(message, wParam, lParam);
}
CXTPStatusBar* SiteStatusBar(HWND site)
{
    auto it = Sites().find(site);
    return it == Sites().end() ? nullptr : it->second.status;
}
void ForgetSitePart(const void* part)
{
    for (auto it = Sites().begin(); it != Sites().end();)
    {
        SiteParts& p = it->second;
        // Compared by address, so the caller must pass the object as the class it was registered
        // as.
        if (p.bars == part)
            p.bars = nullptr;
        if (p.status == part)
            p.status = nullptr;
        if (p.panes == part)
            p.panes = nullptr;
        // The entry goes with its last part. erase returns the next position, because the erased
        // iterator can no longer be advanced.
        if (!p.bars && !p.status && !p.panes)
            it = Sites().erase(it);
        else
            ++it;
    }
}
} // namespace quarnet::xtp::detail

namespace quarnet::xtp
{
void ForgetSite(HWND site)
{
    Sites().erase(site);
}

CRect LayoutSiteParts(CWnd* site)
{
    if (!site || !site->GetSafeHwnd())
        return CRect();
    auto it = Sites().find(site->GetSafeHwnd());
    CRect client;
    site->GetClientRect(&client);
    if (it != Sites().end())
    {
        SiteParts parts = it->second; // the table may change while windows move
        // The order sets who gets the space: the bars are placed first, the status bar then takes
        // the bottom strip, and the panes are given the area without it.
        if (parts.bars)
            parts.bars->RepositionBars(client);
        if (parts.status && parts.status->GetSafeHwnd())
        {
            // IsWindowVisible is false while the site itself is hidden, so the bar's own style is
            // tested too and its strip is reserved before the site is shown.
            if (parts.status->IsWindowVisible() || (parts.status->GetStyle() & WS_VISIBLE))
            {
                // With only 15 pixels left, a bar of height 22 gets 15; a negative height counts
                // as 0.
                const int h = std::min<int>(parts.status->GetHeight(), std::max<int>(0, client.Height()));
                parts.status->MoveWindow(client.left, client.bottom - h, client.Width(), h);
                client.bottom -= h;
            }
        }
        if (parts.panes)
            parts.panes->RepositionPanes(client);
    }
    return client;
}

void LayoutSite(CWnd* site)
{
    const CRect client = LayoutSiteParts(site);
    if (!site || !site->GetSafeHwnd())
        return;
    if (CWnd* main = site->GetDlgItem(AFX_IDW_PANE_FIRST))
        main->MoveWindow(client.left, client.top, std::max<int>(0, client.Width()), std::max<int>(0, client.Height()));
}

void RelayoutSite(CWnd* site)
{
    if (!site || !site->GetSafeHwnd())
        return;
    // IsFrameWnd vouches for the cast. A frame goes through its own RecalcLayout, other windows
    // straight to LayoutSite.
    if (site->IsFrameWnd())
        static_cast<CFrameWnd*>(site)->RecalcLayout();
    else
        LayoutSite(site);
}

void UpdateSiteCommandUI(CWnd* site)
{
    if (!site || !site->GetSafeHwnd())
        return;
    auto it = Sites().find(site->GetSafeHwnd());
    if (it == Sites().end())
        return;
    // Copied so that the iterator is not needed again after the bars' update, which might change
    // the table.
    SiteParts parts = it->second;
    if (parts.bars)
        parts.bars->UpdateCommandBars();
    if (parts.status && parts.status->GetSafeHwnd())
        parts.status->UpdateIndicators(site);
}
} // namespace quarnet::xtp
