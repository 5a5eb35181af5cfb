/*
 * Keeps the bars of one site window in the ordered list m_bars, creates and destroys their
 * windows, and cuts the docked ones out of the site's client rectangle. Order matters:
 * RepositionBars hands out space from the front of the list, so the menu bar goes first and a bar
 * docked beside another follows it. Adding, removing, docking beside and loading a saved state end
 * in RecalcFrameLayout, which can be put off and gathered into one layout by the m_deferLayout
 * count. The list owns one reference to each bar, given back on removal. Popup bars stay out of
 * the list and are shown as system menus built from their controls.
 */
#include "xtp/CommandBars.h"

#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/ImageManager.h"
#include "xtp/PaintManager.h"
#include "xtp/SiteLayout.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace
{
// The base is 0xE820. AddBar adds the list's size after the insertion, so the first bar gets
// 0xE821; RepositionBars uses the base itself for windows it creates late.
constexpr UINT kFirstBarWindowId = 0xE800 + 0x20; // window ids of bars without their own id

// Succeeds only if the text holds exactly count integers and nothing else but spaces. LoadBarState
// relies on this to tell a docked entry of three numbers from a floating one of eight. After a
// failure some of the values may already be overwritten.
bool ParseInts(const CString& text, int* values, int count)
{
    const char* p = text.GetString();
    const char* end = p + text.GetLength();
    for (int i = 0; i < count; ++i)
    {
        // from_chars skips no leading blanks, so they are passed over here. A number too large for
        // an int comes back as an error and fails the whole text.
        while (p < end && *p == ' ')
            ++p;
        auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc() || next == p)
            return false;
        p = next;
    }
    while (p < end && *p == ' ')
        ++p;
    return p == end;
}

// Builds a menu handle from a popup bar's visible controls.
HMENU MenuOfBar(CXTPCommandBar* bar, int depth)
{
    HMENU menu = CreatePopupMenu();
    // Depths 0 to 16 are filled and a bar at depth 17 gives an empty menu, which ends the
    // recursion even if a popup contains itself.
    if (!bar || depth > 16)
        return menu;
    CXTPControls* controls = bar->GetControls();
    // True while no separator may come next: at the top of the menu and right after a label, which
    // has already added one of its own.
    bool first = true;
    for (int i = 0; i < controls->GetCount(); ++i)
    {
        CXTPControl* c = controls->GetAt(i);
        if (!c->IsVisible())
            continue;
        if (c->GetType() == xtpControlLabel)
        {
            // A label in a popup is the title of the group below it, in place of its separator.
            AppendMenu(menu, MF_SEPARATOR, 0, c->GetCaption());
            first = true;
            continue;
        }
        if (c->GetBeginGroup() && !first)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        first = false;
        UINT flags = MF_STRING;
        if (!c->GetEnabled())
            flags |= MF_GRAYED;
        if (c->GetChecked())
            flags |= MF_CHECKED;
        // A control with a bar of its own becomes a submenu, and its command id is not passed on.
        // MF_POPUP ties the submenu to its parent, so destroying the root handle frees the whole
        // tree.
        if (CXTPCommandBar* sub = c->GetCommandBar())
            AppendMenu(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(MenuOfBar(sub, depth + 1)), c->GetCaption());
        else
            AppendMenu(menu, flags, static_cast<UINT_PTR>(c->GetID()), c->GetCaption());
    }
    return menu;
}
} // namespace

CXTPCommandBars::CXTPCommandBars() = default;

CXTPCommandBars::~CXTPCommandBars()
{
    quarnet::xtp::detail::ForgetSitePart(this);
    RemoveAll();
    if (m_images)
        m_images->InternalRelease();
}

CXTPCommandBars* CXTPCommandBars::CreateCommandBars()
{
    return new CXTPCommandBars;
}

// Bars already in the list get no window here; RepositionBars creates it at the next layout. A
// null site only detaches.
void CXTPCommandBars::SetSite(CWnd* site)
{
    quarnet::xtp::detail::ForgetSitePart(this);
    m_site = site;
    if (site)
        quarnet::xtp::detail::SetSiteCommandBars(site->GetSafeHwnd(), this);
}

// The list takes over the reference the bar was created with, so the caller must not release it.
CXTPToolBar* CXTPCommandBars::AddBar(CXTPToolBar* bar, const CString& title, XTPBarPosition position)
{
    bar->m_commandBars = this;
    bar->m_title = title;
    bar->m_position = position;
    // The front of the list is laid out first, which gives the menu bar the outermost row on its
    // side.
    if (bar->GetType() == xtpBarTypeMenuBar)
        m_bars.insert(m_bars.begin(), bar);
    else
        m_bars.push_back(bar);
    if (m_site && m_site->GetSafeHwnd())
    {
        const UINT windowId = kFirstBarWindowId + static_cast<UINT>(m_bars.size());
        bar->CreateEx(0, "XTPCommandBar", title, WS_CHILD | WS_CLIPSIBLINGS | (bar->m_visible ? WS_VISIBLE : 0),
                      CRect(0, 0, 10, 10), m_site, windowId);
        RecalcFrameLayout();
    }
    return bar;
}

CXTPMenuBar* CXTPCommandBars::SetMenu(const CString& title, UINT menuId)
{
    // The resource is loaded before the old menu bar goes, so a missing menu returns null and
    // leaves the present one standing.
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        return nullptr;
    if (m_menuBar)
        Remove(m_menuBar);
    auto* bar = new CXTPMenuBar;
    bar->m_barId = 0xE81A; // the framework's menu-bar id
    bar->m_commandBars = this;
    bar->LoadMenu(&menu);
    // Set before AddBar, because AddBar may lay out the site at once.
    m_menuBar = bar;
    AddBar(bar, title, xtpBarTop);
    return bar;
}

CXTPToolBar* CXTPCommandBars::Add(const CString& title, XTPBarPosition position)
{
    return AddBar(new CXTPToolBar, title, position);
}

CXTPToolBar* CXTPCommandBars::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_bars[index] : nullptr;
}

CXTPToolBar* CXTPCommandBars::GetToolBar(UINT barId) const
{
    for (CXTPToolBar* bar : m_bars)
        if (bar->GetBarID() == barId)
            return bar;
    return nullptr;
}

// A bar that is not in the list is ignored. Otherwise the list's reference is released, so the
// caller may not use the pointer afterwards unless it holds a reference too.
void CXTPCommandBars::Remove(CXTPToolBar* bar)
{
    auto it = std::find(m_bars.begin(), m_bars.end(), bar);
    if (it == m_bars.end())
        return;
    m_bars.erase(it);
    // Pairs are dropped whichever side the bar stands on, since a pointer left in m_beside would
    // outlive the bar.
    std::erase_if(m_beside, [bar](const auto& entry) { return entry.first == bar || entry.second == bar; });
    if (bar == m_menuBar)
        m_menuBar = nullptr;
    // Cleared before the window is destroyed, so that messages handled during the destruction no
    // longer reach this object through the bar.
    bar->m_commandBars = nullptr;
    if (bar->GetSafeHwnd())
        bar->DestroyWindow();
    bar->InternalRelease();
    RecalcFrameLayout();
}

// Each bar leaves the list before its window is destroyed, so code running meanwhile finds only
// whole bars there. Unlike Remove, this asks for no layout.
void CXTPCommandBars::RemoveAll()
{
    while (!m_bars.empty())
    {
        CXTPToolBar* bar = m_bars.back();
        m_bars.pop_back();
        bar->m_commandBars = nullptr;
        if (bar->GetSafeHwnd())
            bar->DestroyWindow();
        bar->InternalRelease();
    }
    m_menuBar = nullptr;
    m_beside.clear();
}

// The bars are searched in list order and the first hit wins. With visible set, a hidden bar is
// passed over with all its controls.
CXTPControl* CXTPCommandBars::FindControl(XTPControlType type, UINT id, BOOL visible, BOOL recursive) const
{
    for (CXTPToolBar* bar : m_bars)
    {
        if (visible && !bar->IsVisible())
            continue;
        if (CXTPControl* c = bar->GetControls()->FindControl(type, static_cast<int>(id), visible, recursive))
            return c;
    }
    return nullptr;
}

int CXTPCommandBars::TrackPopupMenu(CXTPPopupBar* bar, UINT flags, int x, int y, CWnd* owner, const RECT* rect,
                                    CWnd* site)
{
    if (!bar)
        return 0;
    if (!owner)
        owner = site ? site : bar->GetSite();
    HMENU menu = MenuOfBar(bar, 0);
    // Messages are handled while the menu is up and their handlers may release the bar, so a
    // reference is held until the modal state has ended.
    bar->InternalAddRef();
    bar->BeginModalState();
    // With TPM_RETURNCMD in the flags the result is the chosen command's id, or 0 if none was
    // chosen; without it, it only tells success from failure.
    const int result = ::TrackPopupMenu(menu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
    bar->EndModalState();
    bar->InternalRelease();
    DestroyMenu(menu);
    return result;
}

int CXTPCommandBars::TrackPopupMenu(CMenu* menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
    if (!menu || !menu->GetSafeHmenu())
        return 0;
    // A temporary bar carries the menu's items through the overload above and is released
    // afterwards. The CMenu stays the caller's.
    CXTPPopupBar* bar = CXTPPopupBar::CreatePopupBar(nullptr);
    bar->SetOwner(owner);
    bar->LoadMenu(menu);
    const int result = TrackPopupMenu(bar, flags, x, y, owner, rect);
    bar->InternalRelease();
    return result;
}

void CXTPCommandBars::SaveBarState(LPCTSTR section) const
{
    CWinApp* app = AfxGetApp();
    if (!app || !section)
        return;
    int n = 0;
    for (CXTPToolBar* bar : m_bars)
    {
        CString value;
        // A docked bar is stored as three numbers: id, shown or not, position. A floating one has
        // five more: left, top, right, bottom and the docking side.
        value.Format("%u %d %d", bar->GetBarID(), bar->IsVisible() ? 1 : 0, static_cast<int>(bar->GetPosition()));
        if (bar->GetPosition() == xtpBarFloating)
        {
            // Where it floats, and the side it docks back at.
            const CRect r = bar->m_floatRect;
            CString more;
            more.Format(" %d %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                        static_cast<int>(r.bottom), static_cast<int>(bar->m_dockedPosition));
            value += more;
        }
        CString key;
        key.Format("Bar%d", n++);
        app->WriteProfileString(section, key, value);
    }
    // Two bars give Bar0, Bar1 and a BarCount of 2. Higher keys left from an earlier, longer save
    // do no harm, because loading stops at the count.
    app->WriteProfileInt(section, "BarCount", n);
}

BOOL CXTPCommandBars::LoadBarState(LPCTSTR section, BOOL)
{
    CWinApp* app = AfxGetApp();
    if (!app || !section)
        return FALSE;
    const int n = static_cast<int>(app->GetProfileInt(section, "BarCount", 0));
    if (n <= 0 || n > 1000)
        return FALSE;
    BOOL applied = FALSE;
    for (int i = 0; i < n; ++i)
    {
        CString key;
        key.Format("Bar%d", i);
        const CString text = app->GetProfileString(section, key, "");
        int v[8] = {};
        // The two forms exclude each other by their length. A floating entry also needs a
        // rectangle with width and height and a real docking side; a missing key reads as empty
        // text and fits neither.
        const bool docked = ParseInts(text, v, 3) && v[2] >= xtpBarTop && v[2] <= xtpBarRight;
        const bool floating = !docked && ParseInts(text, v, 8) && v[2] == xtpBarFloating && v[3] < v[5] &&
                              v[4] < v[6] && v[7] >= xtpBarTop && v[7] <= xtpBarRight;
        if ((!docked && !floating) || v[0] <= 0)
            continue; // an entry that is not ours is left out
        CXTPToolBar* bar = GetToolBar(static_cast<UINT>(v[0]));
        if (!bar || bar->GetType() != xtpBarTypeNormal)
            continue;
        if (floating)
        {
            // Saved on a screen that is gone (or smaller) now: FloatCommandBar brings it back on one.
            const RECT r{v[3], v[4], v[5], v[6]};
            // The bar is first put at its docking side, so that FloatCommandBar starts from a
            // docked bar. If floating fails, the rectangle is kept in m_floatRect.
            if (bar->m_position != xtpBarFloating)
                bar->m_position = static_cast<XTPBarPosition>(v[7]);
            bar->m_dockedPosition = static_cast<XTPBarPosition>(v[7]);
            if (!FloatCommandBar(bar, &r))
                bar->m_floatRect = r;
        }
        else if (bar->m_position == xtpBarFloating)
            DockCommandBar(bar, static_cast<XTPBarPosition>(v[2]));
        else
            bar->m_position = static_cast<XTPBarPosition>(v[2]);
        bar->SetVisible(v[1] != 0);
        applied = TRUE;
    }
    RecalcFrameLayout();
    return applied;
}

CXTPImageManager* CXTPCommandBars::GetImageManager() const
{
    return m_images ? m_images : XTPImageManager();
}

// No reference is added: the caller's own passes to this object, which releases it when the
// manager is replaced or in the destructor.
void CXTPCommandBars::SetImageManager(CXTPImageManager* imageManager)
{
    if (m_images)
        m_images->InternalRelease();
    m_images = imageManager;
}

CXTPPaintManager* CXTPCommandBars::GetPaintManager() const
{
    return XTPPaintManager();
}

BOOL CXTPCommandBars::DockRightOf(CXTPToolBar* bar, CXTPToolBar* neighbour)
{
    const auto ours = [this](CXTPToolBar* b)
    { return b && b->GetType() == xtpBarTypeNormal && std::find(m_bars.begin(), m_bars.end(), b) != m_bars.end(); };
    if (!ours(bar) || !ours(neighbour) || bar == neighbour)
        return FALSE;
    XTPBarPosition side = neighbour->GetPosition();
    if (side != xtpBarTop && side != xtpBarBottom && side != xtpBarLeft && side != xtpBarRight)
        side = xtpBarTop;
    if (bar->GetPosition() == xtpBarFloating)
        DockCommandBar(bar, side);
    bar->m_position = side;
    // A bar has at most one neighbour, so its old link goes before the chain is walked. If A
    // already stands beside B, docking B beside A walks from A to B, meets the bar itself and is
    // refused.
    std::erase_if(m_beside, [bar](const auto& entry) { return entry.first == bar; });
    // A bar never ends up beside itself through a chain of neighbours.
    for (CXTPToolBar* b = neighbour; b; b = GetDockedBeside(b))
        if (b == bar)
            return FALSE;
    m_beside.emplace_back(bar, neighbour);
    // In the bars' order it follows its neighbour, so that the row is laid out from the neighbour on.
    auto it = std::find(m_bars.begin(), m_bars.end(), bar);
    m_bars.erase(it);
    // The neighbour is looked up again because the erase may have shifted it. From A, B, C,
    // docking A beside C gives B, C, A.
    m_bars.insert(std::find(m_bars.begin(), m_bars.end(), neighbour) + 1, bar);
    RecalcFrameLayout();
    return TRUE;
}

CXTPToolBar* CXTPCommandBars::GetDockedBeside(const CXTPToolBar* bar) const
{
    for (const auto& [b, neighbour] : m_beside)
        if (b == bar)
            return neighbour;
    return nullptr;
}

// The rectangle is both input and output: each docked row or column is cut off it and what remains
// is left to the caller. Two top bars 26 high in a client starting at 0 stand at 0 and 26, and
// client.top ends at 52.
void CXTPCommandBars::RepositionBars(CRect& client)
{
    if (!m_site || !m_site->GetSafeHwnd())
        return;
    // The bars placed so far and where, so that a bar docked beside one shares its row or column.
    std::vector<std::pair<CXTPToolBar*, CRect>> placed;
    // The pointer leads into the vector and is good only until the next emplace_back.
    const auto placedRect = [&placed](CXTPToolBar* bar) -> const CRect*
    {
        for (const auto& [b, r] : placed)
            if (b == bar)
                return &r;
        return nullptr;
    };
    const auto besideOf = [this](CXTPToolBar* bar)
    {
        CXTPToolBar* neighbour = GetDockedBeside(bar);
        // A link counts only while the neighbour is visible and on the same side. Otherwise the
        // bar gets a row of its own, but the link stays in m_beside for later.
        return neighbour && neighbour->IsVisible() && neighbour->GetPosition() == bar->GetPosition() ? neighbour
                                                                                                     : nullptr;
    };
    // A bar with a follower takes just its own length and leaves the rest of the row; one without
    // stretches to the end.
    const auto hasFollower = [&](CXTPToolBar* bar)
    {
        for (CXTPToolBar* other : m_bars)
            if (other != bar && other->IsVisible() && besideOf(other) == bar)
                return true;
        return false;
    };
    for (CXTPToolBar* bar : m_bars)
    {
        // Catches bars added before the site had a window. They are created hidden and shown
        // further down, once they have their place.
        if (!bar->GetSafeHwnd())
            bar->CreateEx(0, "XTPCommandBar", bar->m_title, WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 10, 10), m_site,
                          kFirstBarWindowId);
        if (CWnd* frame = bar->GetFloatingFrame(); bar->GetPosition() == xtpBarFloating && frame)
        {
            // A floating bar stands in its own frame and takes nothing from the site.
            const bool show = bar->IsVisible() != FALSE;
            if (frame->GetSafeHwnd() && (frame->IsWindowVisible() != FALSE) != show)
                frame->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
            continue;
        }
        if (!bar->IsVisible())
        {
            if (bar->IsWindowVisible())
                bar->ShowWindow(SW_HIDE);
            continue;
        }
        CClientDC dc(bar);
        const CSize size = bar->CalcSize(&dc);
        const XTPBarPosition side = bar->GetPosition();
        const bool vertical = side == xtpBarLeft || side == xtpBarRight;
        CRect r;
        // The client is not cut here, because the neighbour already took the row. Beside a
        // neighbour ending at 200, a bar 150 wide spans 200 to 350, or 200 to 300 if the client
        // ends at 300.
        if (CXTPToolBar* neighbour = besideOf(bar); neighbour && placedRect(neighbour))
        {
            // In the neighbour's row (or column), after it, as long as the row lets it be.
            const CRect& n = *placedRect(neighbour);
            if (vertical)
                r = CRect(n.left, n.bottom, n.right, std::min<int>(n.bottom + size.cy, client.bottom));
            else
                r = CRect(n.right, n.top, std::min<int>(n.right + size.cx, client.right), n.bottom);
            // If the client now ends before the neighbour does, the right edge falls left of the
            // left one; swapping them keeps the width from going negative.
            r.NormalizeRect();
        }
        else if (vertical)
        {
            const int w = std::min<int>(size.cx, std::max<int>(0, client.Width()));
            const int length = hasFollower(bar) ? std::min<int>(size.cy, client.Height()) : client.Height();
            r = side == xtpBarLeft ? CRect(client.left, client.top, client.left + w, client.top + length)
                                   : CRect(client.right - w, client.top, client.right, client.top + length);
            if (side == xtpBarLeft)
                client.left += w;
            else
                client.right -= w;
        }
        else
        {
            // Limited to what is left: a bar wanting 26 with 20 remaining gets 20, and with
            // nothing remaining 0, so the client never turns inside out.
            const int h = std::min<int>(size.cy, std::max<int>(0, client.Height()));
            const int length = hasFollower(bar) ? std::min<int>(size.cx, client.Width()) : client.Width();
            r = side == xtpBarBottom ? CRect(client.left, client.bottom - h, client.left + length, client.bottom)
                                     : CRect(client.left, client.top, client.left + length, client.top + h);
            if (side == xtpBarBottom)
                client.bottom -= h;
            else
                client.top += h;
        }
        placed.emplace_back(bar, r);
        bar->MoveWindow(r.left, r.top, r.Width(), r.Height());
        if (!bar->IsWindowVisible())
            bar->ShowWindow(SW_SHOWNA);
        bar->RepositionForLayout();
    }
}

void CXTPCommandBars::RecalcFrameLayout()
{
    // While layouts are deferred the request is only noted; any number of them becomes one layout
    // in EndDeferLayout.
    if (m_deferLayout > 0)
    {
        m_layoutWaiting = true;
        return;
    }
    m_layoutWaiting = false;
    if (m_site && m_site->GetSafeHwnd())
    {
        // Registered again each time, since SetSite may have run before the site had a window
        // handle.
        quarnet::xtp::detail::SetSiteCommandBars(m_site->GetSafeHwnd(), this);
        quarnet::xtp::RelayoutSite(m_site);
    }
}

void CXTPCommandBars::EndDeferLayout(BOOL layOut)
{
    // Only the outermost end lays out: with two deferrals open the first call takes the count from
    // 2 to 1 and returns. A call with none open does nothing.
    if (m_deferLayout <= 0 || --m_deferLayout > 0)
        return;
    if (layOut && m_layoutWaiting)
        RecalcFrameLayout();
    // With layOut false a waiting request is dropped.
    m_layoutWaiting = false;
}

void CXTPCommandBars::UpdateCommandBars()
{
    // Nothing called from this loop may add or remove bars, as that would invalidate the iteration
    // over m_bars.
    for (CXTPToolBar* bar : m_bars)
        if (bar->IsVisible())
            bar->UpdateCommandUI();
}
