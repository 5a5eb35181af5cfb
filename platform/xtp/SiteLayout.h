#pragma once
// What each site window hosts, so that one layout places them all. Not part of the toolkit's
// interface: the bars, status bar and pane manager register themselves.

#include "afx/Wnd.h"

class CXTPCommandBars;
class CXTPStatusBar;
class CXTPDockingPaneManager;

namespace quarnet::xtp::detail
{
void SetSiteCommandBars(HWND site, CXTPCommandBars* bars);
void SetSiteStatusBar(HWND site, CXTPStatusBar* statusBar);
void SetSitePanes(HWND site, CXTPDockingPaneManager* panes);
// Offers a site's message to its docking panes; true when they took it.
bool OfferSitePanes(HWND site, UINT message, WPARAM wParam, LPARAM lParam);
// The status bar the site registered; null when none.
CXTPStatusBar* SiteStatusBar(HWND site);
// Forgets every registration of the object (on its destruction).
void ForgetSitePart(const void* part);
} // namespace quarnet::xtp::detail
