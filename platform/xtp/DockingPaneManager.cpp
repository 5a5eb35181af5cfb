/*
 * Arranges docking panes in groups around a site window, draws their strips, handles the mouse on
 * them and stores layouts as text. Changes to panes and groups lead to RecalcFrameLayout. During a
 * layout RepositionPanes carves rectangles out of the client area, UpdateWindows turns them into
 * captions, tabs and child positions, and PlaceSlideOut lays the slid-out pane on top. Groups name
 * their neighbours by index in m_groups, so docking appends groups and leaves emptied ones in
 * place. While SetLayout has m_applying set, relayouts do nothing. Mouse input arrives from the
 * strip windows and, for splitters, through OnSiteMessage.
 */
#include "xtp/DockingPaneManager.h"

#include "afx/PaintDC.h"
#include "afx/WinApp.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/ImageManager.h"
#include "xtp/PaintManager.h"
#include "xtp/SiteLayout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
// FromText refuses text with more panes or groups than this, and a group that claims more tabs, so
// a damaged layout cannot make it build lists without bound.
constexpr int kMaxLayoutItems = 10000;
constexpr int kMaxPaneSize = 100000;
// Width of the close button and of the pin beside it. PinSlot, PaintCaption and the click handlers
// measure from the caption's right edge with this one value, so what is drawn and what reacts to a
// click move together.
constexpr int kCloseButton = 16;

// The caption or the tab strip of one group of panes, the strip of folded panes at one side of the
// site, or the caption of the pane slid out from it.
enum class StripKind
{
    caption,
    tabs,
    folded,
    slideCaption
};

// A thin child window that keeps no pane of its own: it holds an index and a kind, and asks the
// manager at each paint or click what lies behind them. m_group is a group index for captions and
// tabs, a side from 0 to 3 for the folded strip, and -1 for the slide caption.
class PaneStripWnd : public CWnd
{
public:
    PaneStripWnd(CXTPDockingPaneManager* manager, int group, StripKind kind)
        : m_manager(manager), m_group(group), m_kind(kind)
    {
    }
    void SetGroup(int group) { m_group = group; }
    // Takes what the strip is to draw; true when that differs from what it drew last.
    bool TakeContent(const CString& content)
    {
        // m_hasContent makes the first call report a change whatever the content is, since a new
        // strip has drawn nothing yet.
        if (m_hasContent && content == m_content)
            return false;
        m_content = content;
        m_hasContent = true;
        return true;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        switch (m_kind)
        {
        case StripKind::caption:
            m_manager->PaintGroupCaption(m_group, &dc, r);
            break;
        case StripKind::tabs:
            m_manager->PaintGroupTabs(m_group, &dc, r);
            break;
        case StripKind::folded:
            m_manager->PaintAutoHideStrip(m_group, &dc, r);
            break;
        case StripKind::slideCaption:
            m_manager->PaintSlideCaption(&dc, r);
            break;
        }
    }
    // A caption pressed and moved drags its pane to another side of the site; pressed and released
    // in place it is a click.
    void OnLButtonDown(UINT, POINT point)
    {
        if (m_kind != StripKind::caption)
            return;
        m_pressed = true;
        m_manager->BeginCaptionDrag(ToSite(point));
        // Capture keeps the moves and the release coming to this window once the pointer has left
        // the narrow caption. Without it a drag towards another side of the site would be lost at
        // the caption's edge.
        SetCapture();
        // Escape reaches the drag through the focus, which goes back when it ends.
        m_focusBefore = ::GetFocus();
        SetFocus();
    }
    void OnMouseMove(UINT, POINT point)
    {
        if (m_pressed && ::GetCapture() == m_hWnd)
            m_manager->MoveCaptionDrag(ToSite(point));
    }
    void OnKeyDown(UINT key, UINT, UINT)
    {
        if (m_pressed && key == VK_ESCAPE)
            EndPress(false, CPoint());
    }
    void OnCaptureChanged(CWnd*)
    {
        // The mouse was taken away half-way: nothing moves.
        if (m_pressed)
            EndPress(false, CPoint());
    }
    void OnLButtonUp(UINT, POINT point)
    {
        if (m_kind == StripKind::caption && m_pressed)
        {
            // Asked before EndPress, which clears the manager's drag state. Afterwards a drop
            // could no longer be told apart from a click.
            const bool dragged = m_manager->IsCaptionDragging();
            if (dragged)
            {
                EndPress(true, ToSite(point));
                return;
            }
            // The press ends without a drop before the click is handled, so capture and focus are
            // already back when the click closes, folds or shows a pane.
            EndPress(false, CPoint());
        }
        switch (m_kind)
        {
        case StripKind::caption:
            m_manager->OnCaptionClick(m_group, point);
            break;
        case StripKind::tabs:
            m_manager->OnTabClick(m_group, point);
            break;
        case StripKind::folded:
            m_manager->OnAutoHideClick(m_group, point);
            break;
        case StripKind::slideCaption:
            m_manager->OnSlideCaptionClick(point);
            break;
        }
    }
    DECLARE_MESSAGE_MAP()

private:
    // The drag methods compare with rectangles in the site's client coordinates, so the point
    // travels through screen coordinates to the parent. The click handlers get the strip's own
    // coordinates instead and translate them themselves.
    CPoint ToSite(POINT point) const
    {
        CPoint at(point);
        ClientToScreen(&at);
        if (CWnd* site = GetParent())
            site->ScreenToClient(&at);
        return at;
    }
    void EndPress(bool drop, CPoint at)
    {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. OnCaptureChanged
        // would otherwise find the press still on and end it again as cancelled, losing the drop.
        m_pressed = false;
        const HWND focus = m_focusBefore;
        m_focusBefore = nullptr;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        // Focus returns only if this strip still has it; if something else took the focus during
        // the press, it stays there.
        if (focus && ::IsWindow(focus) && ::GetFocus() == m_hWnd)
            ::SetFocus(focus);
        // Last: docking may rebuild the strips.
        m_manager->EndCaptionDrag(drop, at);
    }
    CXTPDockingPaneManager* m_manager;
    int m_group;
    StripKind m_kind;
    CString m_content;
    bool m_hasContent = false;
    bool m_pressed = false;
    HWND m_focusBefore = nullptr;
};
BEGIN_MESSAGE_MAP(PaneStripWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

// How far the mouse moves with a caption pressed before the press becomes a drag.
constexpr int kDragThreshold = 4;

// Thickness of the strip of folded panes, and the smallest length of a tab in it.
constexpr int kFoldStrip = 22;
constexpr int kFoldTabMin = 48;

// Where the pin button sits in a caption: left of the close button when the pane has one.
CRect PinSlot(const CRect& caption, DWORD options)
{
    // An empty rectangle means no pin, and callers rely on it matching no point. For a caption
    // from 0 to 200 with a close button, right is 200 - 4 - 16 = 180 and the pin spans 164 to 180;
    // without a close button it spans 180 to 196.
    if (options & xtpPaneNoHideable)
        return CRect();
    const int right = caption.right - 4 - ((options & xtpPaneNoCloseable) ? 0 : kCloseButton);
    return CRect(right - kCloseButton, caption.top, right, caption.bottom);
}

// Cuts a piece off one side of `area` and returns it. `keep` is what the piece must leave behind,
// counted before the gap is taken off. With an area 1000 wide, size 200, keep 60 and gap 4 on the
// left, the piece is 0 to 200 and the rest 204 to 1000; an area only 100 wide gives a piece of 40.
// With `take` false the piece is computed but `area` stays whole, which is how groups showing
// nothing use no room.
CRect Carve(CRect& area, XTPDockingPaneDirection direction, CSize size, int keep, int gap, bool take)
{
    CRect piece = area;
    CRect rest = area;
    switch (direction)
    {
    case xtpPaneDockLeft:
    case xtpPaneDockRight:
    {
        const int w = std::max(0, std::min<int>(size.cx, area.Width() - keep));
        if (direction == xtpPaneDockLeft)
        {
            piece.right = piece.left + w;
            // The gap may be wider than what is left, so the rest is stopped at its far edge; it
            // can become empty but not inverted.
            rest.left = std::min<int>(piece.right + gap, rest.right);
        }
        else
        {
            piece.left = piece.right - w;
            rest.right = std::max<int>(piece.left - gap, rest.left);
        }
        break;
    }
    default:
    {
        const int h = std::max(0, std::min<int>(size.cy, area.Height() - keep));
        if (direction == xtpPaneDockTop)
        {
            piece.bottom = piece.top + h;
            rest.top = std::min<int>(piece.bottom + gap, rest.bottom);
        }
        else
        {
            piece.top = piece.bottom - h;
            rest.bottom = std::max<int>(piece.top - gap, rest.top);
        }
        break;
    }
    }
    if (take)
        area = rest;
    return piece;
}

// Moves the edge between a group and the group it was carved from towards `side`: `far` lies
// beyond `near` on that side; a positive delta grows `far` into `near`, a negative one gives `near`
// back part of `far`. Nothing moves unless the two lie edge to edge.
void ShiftEdge(CRect& far, CRect& near, XTPDockingPaneDirection side, int delta, int gap)
{
    switch (side)
    {
    case xtpPaneDockBottom:
        // Both edges move by the same delta, so the gap survives. With near.bottom 300, gap 4 and
        // far.top 304, a delta of 50 gives 250 and 254. If the two are not exactly one gap apart,
        // another group lies between them or was cut from them, and moving the edge would make
        // rectangles overlap.
        if (far.top != near.bottom + gap)
            return;
        far.top -= delta;
        near.bottom -= delta;
        break;
    case xtpPaneDockTop:
        if (far.bottom + gap != near.top)
            return;
        far.bottom += delta;
        near.top += delta;
        break;
    case xtpPaneDockRight:
        if (far.left != near.right + gap)
            return;
        far.left -= delta;
        near.right -= delta;
        break;
    case xtpPaneDockLeft:
        if (far.right + gap != near.left)
            return;
        far.right += delta;
        near.left += delta;
        break;
    default:
        break;
    }
}

int ExtentAlong(const CRect& r, XTPDockingPaneDirection side)
{
    return side == xtpPaneDockLeft || side == xtpPaneDockRight ? r.Width() : r.Height();
}

// A group that another group docks beside along the same side grows back into the group it was
// carved from, so that it keeps its own size beside the newcomer (a pane below the pane below
// the tools panel does not halve the middle one); the giving group keeps a third of its extent,
// and never less than `least` (its minimum track size).
void GrowIntoParent(std::vector<CRect>& rects, int host, int parent, XTPDockingPaneDirection hostSide,
                    XTPDockingPaneDirection newcomerSide, int needed, int gap, int least)
{
    // Growing works along one axis, so the host must have been carved from its parent towards the
    // same side the newcomer now takes. A host at the site's edge has no parent group to take
    // from.
    if (parent < 0 || hostSide != newcomerSide)
        return;
    CRect& grow = rects[static_cast<size_t>(host)];
    CRect& give = rects[static_cast<size_t>(parent)];
    const int extent = ExtentAlong(grow, hostSide);
    const int from = ExtentAlong(give, hostSide);
    // The host takes what it lacks, but no more than the parent can spare. With a host of 100, a
    // parent of 300 and 204 needed, the parent may drop to 100, so delta is min(104, 200) = 104.
    // With a parent of 120 the limit is 40, and delta is min(104, 80) = 80. Adding 2 rounds the
    // third up.
    const int delta = std::min(needed - extent, from - std::max((from + 2) / 3, least));
    if (delta > 0)
        ShiftEdge(grow, give, hostSide, delta, gap);
}

// When the host cannot leave a newcomer what it wants (the column is crowded and the host is down
// to what it keeps), the group carved from the same host towards the same side before it shares
// its room with the newcomer in proportion to what the two want, keeping at least `siblingLeast`:
// two panes below the analysis objects split what is left instead of the later one getting nothing.
void ShareWithSibling(std::vector<CRect>& rects, int host, int sibling, XTPDockingPaneDirection side, int available,
                      int wantedNewcomer, int wantedSibling, int siblingLeast, int gap)
{
    // Enough room for the newcomer means the sibling is left alone. The second test keeps the
    // division below from dividing by zero when neither wants anything.
    if (available >= wantedNewcomer || wantedNewcomer + wantedSibling <= 0)
        return;
    CRect& far = rects[static_cast<size_t>(sibling)];
    const int extent = ExtentAlong(far, side);
    // The pool is the room the host can still give plus what the sibling already has. With 30
    // available, a sibling of 100 and both wanting 100, the pool is 130 and the sibling's share
    // 65, so 35 goes back to the host, which can then offer the newcomer 65. The product is taken
    // in long long because two large extents can exceed an int.
    const long long pool = std::max(0, available) + extent;
    const int share = static_cast<int>(pool * wantedSibling / (wantedNewcomer + wantedSibling));
    const int delta = extent - std::max(share, siblingLeast);
    // The negative delta makes the sibling shrink and the host grow: the room passes through the
    // host, and Carve then takes it for the newcomer.
    if (delta > 0)
        ShiftEdge(far, rects[static_cast<size_t>(host)], side, -delta, gap);
}

// A layout holds one pane per line, so line breaks in a title must not reach the text as such. The
// backslash is doubled as well; otherwise a title containing a backslash followed by n would come
// back as a line break.
std::string EscapeTitle(const CString& title)
{
    std::string out;
    for (char c : std::string(title.GetString()))
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

CString UnescapeTitle(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A backslash at the very end has nothing to escape and is kept as it is. Before a
        // character other than n or r it simply yields that character, which is also how a doubled
        // backslash becomes one again.
        if (text[i] == '\\' && i + 1 < text.size())
        {
            const char n = text[++i];
            out += n == 'n' ? '\n' : (n == 'r' ? '\r' : n);
        }
        else
            out += text[i];
    }
    return CString(out.c_str());
}

// Reads whitespace-separated integers from the front of a line.
class Fields
{
public:
    // Keeps pointers into the caller's string, which must therefore outlive this object and stay
    // unchanged; FromText holds the line body in a local variable for that reason.
    explicit Fields(const std::string& line) : m_p(line.data()), m_end(line.data() + line.size()) {}
    bool Int(long long& v)
    {
        while (m_p < m_end && *m_p == ' ')
            ++m_p;
        // from_chars reports a value that does not fit as an error, so an overflowing number is
        // refused and not wrapped. It accepts a minus sign but no plus sign.
        auto [next, ec] = std::from_chars(m_p, m_end, v);
        if (ec != std::errc() || next == m_p)
            return false;
        m_p = next;
        // A number must end at a space or at the end of the line, so 12x is refused instead of
        // being read as 12 with x left over for the next field.
        return m_p == m_end || *m_p == ' ';
    }
    bool Int(long long& v, long long lo, long long hi) { return Int(v) && v >= lo && v <= hi; }
    std::string Rest()
    {
        // Skips just the one separating space. Further spaces belong to the title, so a title that
        // begins with spaces comes back unchanged, and an empty title gives an empty string.
        if (m_p < m_end && *m_p == ' ')
            ++m_p;
        return std::string(m_p, m_end);
    }
    bool AtEnd()
    {
        while (m_p < m_end && *m_p == ' ')
            ++m_p;
        return m_p == m_end;
    }

private:
    const char* m_p;
    const char* m_end;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Layouts

CXTPDockingPaneLayout::CXTPDockingPaneLayout(CXTPDockingPaneManager*) {}
CXTPDockingPaneLayout::~CXTPDockingPaneLayout() = default;

// Writes a version line, then a P line per pane and a G line per group. FromText reads the fields
// back in the same order, so the two must change together. The title comes last because it may
// contain spaces. A group line such as G 0 -1 200 300 5 2 5 6 means direction 0 at the site's
// edge, 200 by 300, pane 5 selected, and two tabs, 5 and 6.
CString CXTPDockingPaneLayout::ToText() const
{
    std::ostringstream out;
    out << "DockingPaneLayout 1\n";
    for (const PaneState& p : m_panes)
        out << "P " << p.id << ' ' << p.options << ' ' << (p.closed ? 1 : 0) << ' ' << (p.hidden ? 1 : 0) << ' '
            << p.iconId << ' ' << p.group << ' ' << EscapeTitle(p.title) << '\n';
    for (const GroupState& g : m_groups)
    {
        out << "G " << static_cast<int>(g.direction) << ' ' << g.neighbour << ' ' << g.size.cx << ' ' << g.size.cy
            << ' ' << g.selected << ' ' << g.panes.size();
        for (int id : g.panes)
            out << ' ' << id;
        out << '\n';
    }
    return CString(out.str().c_str());
}

// Parses into local lists and moves them into the object only after all checks have passed, so
// text that is refused leaves the layout as it was. Blank lines are skipped; an unknown line kind,
// a value out of range or a broken reference refuses the whole text.
BOOL CXTPDockingPaneLayout::FromText(const CString& text)
{
    std::istringstream in(std::string(text.GetString()));
    std::string line;
    if (!std::getline(in, line) || line != "DockingPaneLayout 1")
        return FALSE;
    std::vector<PaneState> panes;
    std::vector<GroupState> groups;
    std::set<int> ids;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        if (line.size() < 2 || line[1] != ' ' || (line[0] != 'P' && line[0] != 'G'))
            return FALSE;
        const std::string body = line.substr(2);
        Fields f(body);
        if (line[0] == 'P')
        {
            if (panes.size() >= kMaxLayoutItems)
                return FALSE;
            long long id, options, closed, hidden, icon, group;
            if (!f.Int(id, INT32_MIN, INT32_MAX) || !f.Int(options, 0, UINT32_MAX) || !f.Int(closed, 0, 1) ||
                !f.Int(hidden, 0, 1) || !f.Int(icon, 0, UINT32_MAX) || !f.Int(group, -1, kMaxLayoutItems))
                return FALSE;
            // insert reports false for an id already seen. Ids are how SetLayout finds panes, so
            // two lines for one id would overwrite each other.
            if (!ids.insert(static_cast<int>(id)).second)
                return FALSE;
            PaneState p;
            p.id = static_cast<int>(id);
            p.options = static_cast<DWORD>(options);
            p.closed = closed ? TRUE : FALSE;
            p.hidden = hidden ? TRUE : FALSE;
            p.iconId = static_cast<UINT>(icon);
            p.group = static_cast<int>(group);
            p.title = UnescapeTitle(f.Rest());
            panes.push_back(p);
        }
        else
        {
            if (groups.size() >= kMaxLayoutItems)
                return FALSE;
            long long dir, neighbour, cx, cy, selected, count;
            if (!f.Int(dir, 0, 3) || !f.Int(neighbour, -1, kMaxLayoutItems) || !f.Int(cx, 0, kMaxPaneSize) ||
                !f.Int(cy, 0, kMaxPaneSize) || !f.Int(selected, INT32_MIN, INT32_MAX) ||
                !f.Int(count, 0, kMaxLayoutItems))
                return FALSE;
            GroupState g;
            g.direction = static_cast<XTPDockingPaneDirection>(dir);
            g.neighbour = static_cast<int>(neighbour);
            g.size = CSize(static_cast<int>(cx), static_cast<int>(cy));
            g.selected = static_cast<int>(selected);
            for (long long i = 0; i < count; ++i)
            {
                // Ids are only collected here. Whether they name panes is checked once all lines
                // are read, so P and G lines may come in either order.
                long long id;
                if (!f.Int(id, INT32_MIN, INT32_MAX))
                    return FALSE;
                g.panes.push_back(static_cast<int>(id));
            }
            // Anything after the announced number of ids refuses the text: a count that does not
            // match the list points to a damaged line.
            if (!f.AtEnd())
                return FALSE;
            groups.push_back(std::move(g));
        }
    }
    // Every reference must lead somewhere: groups to earlier-or-later groups, panes to groups that list them.
    const int nGroups = static_cast<int>(groups.size());
    std::set<int> listed;
    for (int gi = 0; gi < nGroups; ++gi)
    {
        const GroupState& g = groups[gi];
        // An index past the end or a group beside itself is refused. Longer loops, such as group 0
        // beside 1 and 1 beside 0, pass this check and are broken up in RepositionPanes.
        if (g.neighbour >= nGroups || g.neighbour == gi)
            return FALSE;
        for (int id : g.panes)
            if (!ids.count(id) || !listed.insert(id).second)
                return FALSE;
    }
    for (const PaneState& p : panes)
    {
        if (p.group >= nGroups)
            return FALSE;
        const bool inList =
            p.group >= 0 && std::count(groups[p.group].panes.begin(), groups[p.group].panes.end(), p.id);
        // The two directions must agree: a pane naming group 2 has to be in that group's list, and
        // a pane with group -1 may not be in a list at all. SetLayout rebuilds the indices from
        // the lists and can then rely on them.
        if ((p.group >= 0) != inList || (p.group < 0 && listed.count(p.id)))
            return FALSE;
    }
    if (panes.empty())
        return FALSE;
    m_panes = std::move(panes);
    m_groups = std::move(groups);
    return TRUE;
}

// Writes the text to the application's profile, with `name` as the section and Layout as the
// entry. Without an application object or a name it returns without writing.
void CXTPDockingPaneLayout::Save(LPCTSTR name) const
{
    CWinApp* app = AfxGetApp();
    if (!app || !name || !*name)
        return;
    app->WriteProfileString(name, "Layout", ToText());
}

BOOL CXTPDockingPaneLayout::Load(LPCTSTR name)
{
    CWinApp* app = AfxGetApp();
    if (!app || !name || !*name)
        return FALSE;
    const CString text = app->GetProfileString(name, "Layout", "");
    // An absent entry reads as empty text and counts as no layout. Text longer than 4194304
    // characters is turned down before parsing starts. In both cases the object keeps what it
    // held.
    if (text.IsEmpty() || text.GetLength() > (1 << 22))
        return FALSE;
    return FromText(text);
}

// ---------------------------------------------------------------------------------------------------------------
// The manager

CXTPDockingPaneManager::CXTPDockingPaneManager() = default;

// The strip windows hold a raw pointer to this manager and call it when they paint, so they are
// destroyed here, before its members go.
CXTPDockingPaneManager::~CXTPDockingPaneManager()
{
    quarnet::xtp::detail::ForgetSitePart(this);
    DestroyGroupWindows();
    if (m_images)
        m_images->InternalRelease();
}

BOOL CXTPDockingPaneManager::InstallDockingPanes(CWnd* site, BOOL clipChildren)
{
    // The site window must already exist, since its handle is used below. Panes may be created
    // earlier: RecalcFrameLayout does nothing until m_site is set, and the layout at the end of
    // this method then places them.
    if (!site || !site->GetSafeHwnd())
        return FALSE;
    m_site = site;
    if (clipChildren)
        site->ModifyStyle(0, WS_CLIPCHILDREN);
    quarnet::xtp::detail::SetSitePanes(site->GetSafeHwnd(), this);
    RecalcFrameLayout();
    return TRUE;
}

// Appends a group and returns its index; neighbour -1 means the edge of the site. Appending keeps
// existing indices valid, but it may move the vector's storage, so a Group reference held across
// this call is no longer usable.
int CXTPDockingPaneManager::NewGroup(XTPDockingPaneDirection direction, int neighbour, CSize size)
{
    Group g;
    g.direction = direction;
    g.neighbour = neighbour;
    g.size = size;
    m_groups.push_back(g);
    return static_cast<int>(m_groups.size()) - 1;
}

void CXTPDockingPaneManager::RemoveFromGroup(CXTPDockingPane* pane)
{
    // An index outside m_groups is treated as no group, so a stale value is reset and not
    // followed.
    if (pane->m_group < 0 || pane->m_group >= static_cast<int>(m_groups.size()))
    {
        pane->m_group = -1;
        return;
    }
    Group& g = m_groups[pane->m_group];
    g.panes.erase(std::remove(g.panes.begin(), g.panes.end(), pane), g.panes.end());
    // The first remaining tab comes to the front when the selected pane leaves. Leaving the old
    // pointer would keep a pane selected that the group no longer lists, and DestroyPane is about
    // to free it.
    if (g.selected == pane)
        g.selected = g.panes.empty() ? nullptr : g.panes.front();
    // An emptied group stays as a place that groups docked beside it keep referring to.
    pane->m_group = -1;
}

// An id that already exists returns the existing pane unmoved, with `rect`, `direction` and
// `neighbour` ignored. For a new pane only the extent of `rect` counts: a rectangle from (10, 10)
// to (210, 310) asks for 200 by 300, while the position follows from the direction and neighbour.
// The manager owns the pane through m_panes; the returned pointer stays valid until DestroyPane or
// DestroyAll.
CXTPDockingPane* CXTPDockingPaneManager::CreatePane(int id, CRect rect, XTPDockingPaneDirection direction,
                                                    CXTPDockingPane* neighbour)
{
    if (CXTPDockingPane* existing = FindPane(id))
        return existing;
    auto pane = std::make_unique<CXTPDockingPane>(this, id);
    CXTPDockingPane* p = pane.get();
    m_panes.push_back(std::move(pane));
    const int group = NewGroup(direction, neighbour ? neighbour->m_group : -1,
                               CSize(std::max<int>(0, rect.Width()), std::max<int>(0, rect.Height())));
    m_groups[group].panes.push_back(p);
    m_groups[group].selected = p;
    p->m_group = group;
    RecalcFrameLayout();
    return p;
}

BOOL CXTPDockingPaneManager::DockPane(CXTPDockingPane* pane, XTPDockingPaneDirection direction,
                                      CXTPDockingPane* neighbour)
{
    if (!pane || pane == neighbour)
        return FALSE;
    XTP_DOCKINGPANE_ACTION action;
    action.action = xtpPaneActionDocking;
    action.pPane = pane;
    action.pNeighbour = neighbour;
    action.direction = direction;
    // The site is asked before anything has changed, so a refusal has nothing to undo. The action
    // is a local variable passed by address, which works because Notify sends the message and
    // waits; a handler must not keep the pointer.
    if (!m_applying)
    {
        Notify(XTP_DPN_ACTION, reinterpret_cast<LPARAM>(&action));
        if (action.bCancel)
            return FALSE;
    }
    // The size is read before RemoveFromGroup, which resets the pane's group index. A pane moved
    // to another side thus keeps its old group's size; one without a group starts at 200 by 200.
    CSize size(200, 200);
    if (pane->m_group >= 0)
        size = m_groups[pane->m_group].size;
    RemoveFromGroup(pane);
    // The neighbour's index is still good here even if `pane` has just left that same group,
    // because an emptied group is not erased.
    const int group = NewGroup(direction, neighbour ? neighbour->m_group : -1, size);
    m_groups[group].panes.push_back(pane);
    m_groups[group].selected = pane;
    pane->m_group = group;
    RecalcFrameLayout();
    return TRUE;
}

// Puts the pane into the neighbour's group as its last tab. If it is already in that group, it is
// taken out and added again, so it moves to the end. The neighbour must have a group, since there
// would be no tabs to join.
BOOL CXTPDockingPaneManager::AttachPane(CXTPDockingPane* pane, CXTPDockingPane* neighbour)
{
    if (!pane || !neighbour || pane == neighbour || neighbour->m_group < 0)
        return FALSE;
    XTP_DOCKINGPANE_ACTION action;
    action.action = xtpPaneActionAttaching;
    action.pPane = pane;
    action.pNeighbour = neighbour;
    if (!m_applying)
    {
        Notify(XTP_DPN_ACTION, reinterpret_cast<LPARAM>(&action));
        if (action.bCancel)
            return FALSE;
    }
    RemoveFromGroup(pane);
    Group& g = m_groups[neighbour->m_group];
    g.panes.push_back(pane);
    pane->m_group = neighbour->m_group;
    // A closed pane joins silently; making it the selected one would displace the tab that is on
    // show.
    if (!pane->m_closed)
        g.selected = pane;
    RecalcFrameLayout();
    return TRUE;
}

void CXTPDockingPaneManager::ShowPane(int id, BOOL setFocus)
{
    ShowPane(FindPane(id), setFocus);
}

void CXTPDockingPaneManager::ShowPane(CXTPDockingPane* pane, BOOL setFocus)
{
    if (!pane)
        return;
    // A pane already on show in front of its group leaves the frame's layout as it is (the frame
    // is not laid out again for every file that asks for a pane it already shows).
    const bool group = pane->m_group >= 0 && pane->m_group < static_cast<int>(m_groups.size());
    // Evaluated before the flags below change, because it compares with the state the user sees
    // now. A slid-out pane counts as not shown: it is still marked hidden, and showing it pins it
    // back into its group.
    const bool shown =
        !pane->m_closed && !pane->m_hidden && m_slid != pane && (!group || m_groups[pane->m_group].selected == pane);
    pane->m_closed = FALSE;
    pane->m_hidden = FALSE;
    if (m_slid == pane)
        m_slid = nullptr;
    if (group)
        m_groups[pane->m_group].selected = pane;
    CWnd* const child = pane->GetChild();
    // Sent even for a pane already on show, so the site can attach or exchange its window. The
    // child is compared afterwards, as a new window must be moved into the pane's rectangle even
    // when the layout itself is the same.
    Notify(XTP_DPN_SHOWWINDOW, reinterpret_cast<LPARAM>(pane));
    if (!shown || pane->GetChild() != child)
        RecalcFrameLayout();
    if (setFocus)
    {
        m_active = pane;
        // The child is read again, since the site may have attached it during the notification
        // above. Focus comes last, once the layout had its chance to make the window visible.
        if (CWnd* child = pane->GetChild(); child && child->GetSafeHwnd())
            child->SetFocus();
    }
}

bool CXTPDockingPaneManager::CloseAsked(CXTPDockingPane* pane)
{
    // Zero means consent. Notify also gives zero when there is no site, so without one a pane
    // closes unasked.
    return Notify(XTP_DPN_CLOSEPANE, reinterpret_cast<LPARAM>(pane)) == 0;
}

BOOL CXTPDockingPaneManager::ClosePane(int id)
{
    return ClosePane(FindPane(id));
}

BOOL CXTPDockingPaneManager::ClosePane(CXTPDockingPane* pane)
{
    if (!pane)
        return FALSE;
    // Closing a closed pane succeeds without asking the site again or sending a second closed
    // notice.
    if (pane->m_closed)
        return TRUE;
    if (!m_applying && !CloseAsked(pane))
        return FALSE;
    // The flag is set before XTP_DPN_PANECLOSED goes out, so a handler that queries the pane finds
    // it closed. The child is hidden but stays attached, ready for the pane to be shown again.
    pane->m_closed = TRUE;
    if (m_slid == pane)
        m_slid = nullptr;
    if (CWnd* child = pane->GetChild(); child && child->GetSafeHwnd())
        child->ShowWindow(SW_HIDE);
    if (m_active == pane)
        m_active = nullptr;
    if (!m_applying)
        Notify(XTP_DPN_PANECLOSED, reinterpret_cast<LPARAM>(pane));
    RecalcFrameLayout();
    return TRUE;
}

// Flips between docked and folded. A closed pane is left alone. The slide-out is dropped first
// because it exists for a folded pane only; the pane then goes either back to its group or back to
// a plain tab in the strip.
void CXTPDockingPaneManager::ToggleAutoHide(CXTPDockingPane* pane)
{
    if (!pane || pane->m_closed)
        return;
    if (m_slid == pane)
        m_slid = nullptr;
    pane->m_hidden = !pane->m_hidden;
    // Pinned again, it comes back in front of its group, where it was.
    if (!pane->m_hidden && pane->m_group >= 0 && pane->m_group < static_cast<int>(m_groups.size()))
        m_groups[pane->m_group].selected = pane;
    RecalcFrameLayout();
}

void CXTPDockingPaneManager::HidePane(CXTPDockingPane* pane)
{
    if (pane && !pane->m_hidden)
        ToggleAutoHide(pane);
}

void CXTPDockingPaneManager::DestroyPane(CXTPDockingPane* pane)
{
    // The pointer is only compared until it has been found, so one that this manager does not own
    // is ignored without being read.
    auto it = std::find_if(m_panes.begin(), m_panes.end(), [&](const auto& p) { return p.get() == pane; });
    if (it == m_panes.end())
        return;
    RemoveFromGroup(pane);
    if (m_active == pane)
        m_active = nullptr;
    if (m_slid == pane)
        m_slid = nullptr;
    // Group lists, the active pane, the slid-out pane and the caption drag hold raw pointers. They
    // are all cleared before the erase below frees the pane, since the layout that follows walks
    // through them.
    if (m_captionDrag.pane == pane)
        m_captionDrag = CaptionDrag();
    pane->Detach();
    m_panes.erase(it);
    RecalcFrameLayout();
}

void CXTPDockingPaneManager::DestroyAll()
{
    // Must come before m_groups is cleared: the groups hold the only pointers to their strip
    // windows, which would then stay on the site with nothing left to delete them.
    DestroyGroupWindows();
    for (auto& p : m_panes)
        p->Detach();
    m_panes.clear();
    m_groups.clear();
    m_captionDrag = CaptionDrag();
    m_active = nullptr;
    m_slid = nullptr;
    RecalcFrameLayout();
}

CXTPDockingPane* CXTPDockingPaneManager::FindPane(int id) const
{
    for (const auto& p : m_panes)
        if (p->GetID() == id)
            return p.get();
    return nullptr;
}

BOOL CXTPDockingPaneManager::IsPaneClosed(int id) const
{
    const CXTPDockingPane* p = FindPane(id);
    // An unknown id counts as closed, so callers need not check first that the pane exists.
    return p ? p->IsClosed() : TRUE;
}

BOOL CXTPDockingPaneManager::IsPaneHidden(int id) const
{
    const CXTPDockingPane* p = FindPane(id);
    return p ? p->IsHidden() : FALSE;
}

CXTPDockingPane* CXTPDockingPaneManager::GetPaneAt(int index) const
{
    return index >= 0 && index < GetPaneCount() ? m_panes[index].get() : nullptr;
}

std::vector<CXTPDockingPane*> CXTPDockingPaneManager::GetPaneList() const
{
    std::vector<CXTPDockingPane*> list;
    for (const auto& p : m_panes)
        list.push_back(p.get());
    return list;
}

// Returns a copy in tab order, including closed and folded panes, so a caller may dock or close
// panes while walking through it.
std::vector<CXTPDockingPane*> CXTPDockingPaneManager::GetTabs(const CXTPDockingPane* pane) const
{
    if (!pane || pane->m_group < 0)
        return {};
    return m_groups[pane->m_group].panes;
}

void CXTPDockingPaneManager::GetLayout(CXTPDockingPaneLayout* layout) const
{
    if (!layout)
        return;
    layout->m_panes.clear();
    layout->m_groups.clear();
    for (const auto& p : m_panes)
    {
        CXTPDockingPaneLayout::PaneState s;
        s.id = p->m_id;
        s.title = p->m_title;
        s.options = p->m_options;
        s.closed = p->m_closed;
        s.hidden = p->m_hidden;
        s.iconId = p->m_iconId;
        s.group = p->m_group;
        layout->m_panes.push_back(s);
    }
    for (const Group& g : m_groups)
    {
        CXTPDockingPaneLayout::GroupState s;
        s.direction = g.direction;
        s.neighbour = g.neighbour;
        s.size = g.size;
        // 0 stands for no selected pane. When the layout is applied, an id that is not among the
        // group's tabs falls back to the first tab, so the placeholder needs no case of its own.
        s.selected = g.selected ? g.selected->m_id : 0;
        for (const CXTPDockingPane* p : g.panes)
            s.panes.push_back(p->m_id);
        layout->m_groups.push_back(std::move(s));
    }
}

BOOL CXTPDockingPaneManager::SetLayout(const CXTPDockingPaneLayout* layout)
{
    if (!layout || !layout->IsValid())
        return FALSE;
    // From here until it is cleared, RecalcFrameLayout returns at once, so no layout runs on
    // half-rebuilt groups, and docking or closing does not ask the site for permission.
    m_applying = true;
    // Done while the old groups still exist. It also sets their window pointers to null, so the
    // copies of old groups made further down do not carry strips that belong to someone else.
    DestroyGroupWindows();
    m_slid = nullptr;
    std::set<int> named;
    for (const auto& s : layout->m_panes)
    {
        named.insert(s.id);
        // Panes are matched by id and reused, so attached windows survive the change. For an id
        // not yet known a pane is created without a window; the site is asked for one when the
        // pane is first shown.
        CXTPDockingPane* p = FindPane(s.id);
        if (!p)
        {
            m_panes.push_back(std::make_unique<CXTPDockingPane>(this, s.id));
            p = m_panes.back().get();
        }
        p->m_title = s.title;
        p->m_options = s.options;
        p->m_iconId = s.iconId;
        p->m_hidden = s.hidden;
        p->m_closed = s.closed;
        if (s.closed && p->GetChild() && p->GetChild()->GetSafeHwnd())
            p->GetChild()->ShowWindow(SW_HIDE);
        if (s.closed && m_active == p)
            m_active = nullptr;
    }
    // Groups of the layout first, then the old groups still holding panes the layout does not name.
    std::vector<Group> groups;
    for (const auto& s : layout->m_groups)
    {
        Group g;
        g.direction = s.direction;
        g.neighbour = s.neighbour;
        g.size = s.size;
        for (int id : s.panes)
            if (CXTPDockingPane* p = FindPane(id))
                g.panes.push_back(p);
        g.selected = FindPane(s.selected);
        // The selected pane must be one of the group's own tabs, or null for an empty group.
        if (std::find(g.panes.begin(), g.panes.end(), g.selected) == g.panes.end())
            g.selected = g.panes.empty() ? nullptr : g.panes.front();
        groups.push_back(g);
    }
    // Maps an old group index to its new one. With two groups in the layout and old groups 0, 1
    // and 2, of which 1 ends up empty, the map holds 0 to 2 and 2 to 3.
    std::map<int, int> kept;
    std::vector<int> oldIndex;
    for (int i = 0; i < static_cast<int>(m_groups.size()); ++i)
    {
        Group g = m_groups[i];
        g.panes.erase(std::remove_if(g.panes.begin(), g.panes.end(),
                                     [&](CXTPDockingPane* p) { return named.count(p->m_id) > 0; }),
                      g.panes.end());
        if (g.panes.empty())
            continue;
        if (std::find(g.panes.begin(), g.panes.end(), g.selected) == g.panes.end())
            g.selected = g.panes.front();
        kept[i] = static_cast<int>(groups.size());
        oldIndex.push_back(i);
        groups.push_back(g);
    }
    // A second pass, because a neighbour may come later in the list and has no new index until the
    // first pass is over. Continuing the example, old group 2 beside old group 0 now names index
    // 2; beside the dropped group 1 it would dock at the site's edge, with -1.
    for (int i : oldIndex)
    {
        Group& g = groups[kept[i]];
        auto it = kept.find(g.neighbour);
        g.neighbour = it == kept.end() ? -1 : it->second;
    }
    m_groups = std::move(groups);
    // All indices are cleared before they are set from the lists, so a pane that no group lists
    // shows up as -1 in the loop after it.
    for (auto& p : m_panes)
        p->m_group = -1;
    for (int gi = 0; gi < static_cast<int>(m_groups.size()); ++gi)
        for (CXTPDockingPane* p : m_groups[gi].panes)
            p->m_group = gi;
    // A pane the layout names without a group gets a place of its own at the left.
    for (auto& p : m_panes)
        if (p->m_group < 0)
        {
            const int g = NewGroup(xtpPaneDockLeft, -1, CSize(200, 200));
            m_groups[g].panes.push_back(p.get());
            m_groups[g].selected = p.get();
            p->m_group = g;
        }
    // Has to be cleared before the call below, which would otherwise return without laying
    // anything out.
    m_applying = false;
    RecalcFrameLayout();
    // Sent after the layout has run, so a handler sees panes in their new places.
    if (m_site && m_site->GetSafeHwnd())
        m_site->SendMessage(WM_XTP_DOCKINGPANE_LAYOUTAPPLIED, 0, 0);
    return TRUE;
}

void CXTPDockingPaneManager::SetTheme(XTPDockingPanePaintTheme theme)
{
    m_theme = theme;
    RecalcFrameLayout();
}

void CXTPDockingPaneManager::SetAnimationDelay(double delay, int steps, int stepTime)
{
    m_animationDelay = delay;
    m_animationSteps = steps;
    m_animationStepTime = stepTime;
}

void CXTPDockingPaneManager::SetClientMargin(int margin)
{
    m_clientMargin = std::max(0, margin);
    RecalcFrameLayout();
}

void CXTPDockingPaneManager::SetImageManager(CXTPImageManager* imageManager)
{
    // The manager gives up one reference when the image manager is replaced or the manager is
    // destroyed, and adds none here, so the caller hands over a reference of its own.
    if (m_images)
        m_images->InternalRelease();
    m_images = imageManager;
}

CXTPImageManager* CXTPDockingPaneManager::GetImageManager() const
{
    return m_images ? m_images : XTPImageManager();
}

LRESULT CXTPDockingPaneManager::Notify(WPARAM code, LPARAM lParam) const
{
    if (!m_site || !m_site->GetSafeHwnd())
        return 0;
    // SendMessage waits for the handler, which may call back into this manager before it returns.
    // Callers therefore read state such as the child or m_slid again afterwards.
    return m_site->SendMessage(WM_XTP_DOCKINGPANE_NOTIFY, code, lParam);
}

bool CXTPDockingPaneManager::GroupShown(const Group& g) const
{
    return FrontPane(g) != nullptr;
}

// The selected pane if it is open, otherwise the first open tab, otherwise null. g.selected is
// left as it is, so a group whose selected pane is folded shows another tab meanwhile. Painting,
// hit testing and placing go through here and so agree on which pane is in front.
CXTPDockingPane* CXTPDockingPaneManager::FrontPane(const Group& g) const
{
    if (g.selected && !g.selected->m_closed && !g.selected->m_hidden)
        return g.selected;
    for (CXTPDockingPane* p : g.panes)
        if (!p->m_closed && !p->m_hidden)
            return p;
    return nullptr;
}

// Strip windows are created with new when a layout first needs them, and this is where they are
// deleted. The pointers become null, which makes UpdateWindows and PlaceSlideOut create fresh
// ones.
void CXTPDockingPaneManager::DestroyGroupWindows()
{
    for (CWnd** w : {&m_stripWnds[0], &m_stripWnds[1], &m_stripWnds[2], &m_stripWnds[3], &m_slideCaptionWnd})
    {
        if (*w)
        {
            if ((*w)->GetSafeHwnd())
                (*w)->DestroyWindow();
            delete *w;
            *w = nullptr;
        }
    }
    for (Group& g : m_groups)
    {
        for (CWnd** w : {&g.captionWnd, &g.tabsWnd})
        {
            if (*w)
            {
                if ((*w)->GetSafeHwnd())
                    (*w)->DestroyWindow();
                delete *w;
                *w = nullptr;
            }
        }
    }
}

// Takes the area to share out in `client` and leaves in it what the panes do not use. Folded
// strips come first, then the groups in index order, each after the group it docks beside. Earlier
// groups therefore lie further out, and later ones fit between them and the middle.
void CXTPDockingPaneManager::RepositionPanes(CRect& client)
{
    const int n = static_cast<int>(m_groups.size());
    const int gap = m_paint.m_nSplitterSize;
    std::vector<CRect> rects(n);
    std::vector<int> state(n, 0); // 0 not placed, 1 placing, 2 placed
    // Where each group was carved from (its anchor, -1 for the site's edge), to which side, and the
    // extent it asked for along that side's axis.
    std::vector<int> carvedFrom(n, -1), wanted(n, 0);
    // The last shown group carved from each group towards each side, and how many were carved from
    // each (a group with none of its own can give room back without moving others).
    std::vector<std::array<int, 4>> lastCarved(n, {-1, -1, -1, -1});
    std::vector<int> carvedCount(n, 0);
    std::vector<XTPDockingPaneDirection> carvedTo(n, xtpPaneDockLeft);
    CRect area = client;
    // The strips of folded panes take the site's edges first.
    for (int side = 0; side < 4; ++side)
        m_strips[side] = FoldedAt(side).empty() ? CRect()
                                                : Carve(area, static_cast<XTPDockingPaneDirection>(side),
                                                        CSize(kFoldStrip, kFoldStrip), 0, 0, true);
    // The area inside the strips but before groups are carved. The slid-out pane is placed in it,
    // which is why it covers docked groups and moves none of them.
    const CRect inner = area;
    // The least extent of a group along an axis: its front pane's minimum track size with the
    // caption and tabs drawn around it. A crowded column squeezes newcomers first, so the tools
    // panel keeps its first page and the analysis objects their rows.
    auto least = [&](int i, bool horizontal)
    {
        const Group& g = m_groups[static_cast<size_t>(i)];
        const CXTPDockingPane* front = FrontPane(g);
        if (!front)
            return 0;
        if (horizontal)
            return static_cast<int>(front->m_minTrack.cx);
        if (front->m_minTrack.cy <= 0)
            return 0;
        // Counts open panes because the tab strip appears from two on. With a minimum height of
        // 100, a caption of 18 and tabs of 20, a group of two open panes needs 138, a single one
        // 118.
        int open = 0;
        for (const CXTPDockingPane* p : g.panes)
            open += !p->m_closed && !p->m_hidden;
        const bool caption = !(front->m_options & xtpPaneNoCaption);
        return static_cast<int>(front->m_minTrack.cy) + (caption ? m_paint.m_nCaptionHeight : 0) +
               (open > 1 ? m_paint.m_nTabHeight : 0);
    };
    std::function<void(int)> place = [&](int i)
    {
        if (state[i] != 0)
            return;
        // Marks the group as in progress, so a chain of neighbours that leads back to it is
        // noticed below instead of recursing without end.
        state[i] = 1;
        Group& g = m_groups[i];
        const bool shown = GroupShown(g);
        // The front pane's track sizes bound the group's size.
        CSize size = g.size;
        if (CXTPDockingPane* front = FrontPane(g))
        {
            const CSize lo = front->m_minTrack, hi = front->m_maxTrack;
            // std::clamp is undefined when the lower bound exceeds the upper, so contradictory
            // track sizes leave the stored size as it is. The clamped value is local; g.size keeps
            // what was asked for.
            if (lo.cx <= hi.cx)
                size.cx = std::clamp<int>(size.cx, lo.cx, hi.cx);
            if (lo.cy <= hi.cy)
                size.cy = std::clamp<int>(size.cy, lo.cy, hi.cy);
        }
        XTPDockingPaneDirection direction = g.direction;
        int anchor = g.neighbour;
        // A group beside one that shows nothing takes that group's place.
        for (int guard = 0; anchor >= 0 && anchor < n && guard < n; ++guard)
        {
            if (state[anchor] == 1)
            {
                anchor = -1; // a loop of neighbours: dock at the edge
                break;
            }
            // Walks on until a shown group or the site's edge is reached, taking over the
            // direction of each empty group on the way. If C lies below B, B at the right of A,
            // and B is closed, C is placed at the right of A. The guard allows n steps, enough for
            // a chain that visits no group twice.
            if (GroupShown(m_groups[anchor]))
                break;
            direction = m_groups[anchor].direction;
            anchor = m_groups[anchor].neighbour;
        }
        if (anchor >= n)
            anchor = -1;
        const bool horizontal = direction == xtpPaneDockLeft || direction == xtpPaneDockRight;
        carvedTo[i] = direction;
        wanted[i] = horizontal ? size.cx : size.cy;
        if (anchor < 0)
            rects[i] = Carve(area, direction, size, 60, gap, shown);
        else
        {
            // The host needs its rectangle before a piece can be cut from it, and it may come
            // later in m_groups. A host already placed returns at once.
            place(anchor);
            carvedFrom[i] = anchor;
            // What Carve leaves the host (with the gap between the two): at least its minimum
            // track size, but a shown newcomer gets its caption.
            const auto keepOf = [&](const CRect& host)
            {
                const int extent = ExtentAlong(host, direction);
                // With a host of 300, a minimum of 138 and a gap of 4, the host keeps min(142,
                // 282) = 142. With a host of 150 it would keep min(142, 132) = 132, so the
                // newcomer still gets the 18 of its caption. A third of the extent is the floor in
                // both cases.
                return std::min(std::max(extent / 3, least(anchor, horizontal) + gap),
                                std::max(extent / 3, extent - (shown ? m_paint.m_nCaptionHeight : 0)));
            };
            if (shown)
            {
                // Room is looked for in two steps: first from the group the host was carved from,
                // then, if the newcomer would still be short, from the last sibling on the same
                // side. Both move edges of rectangles already placed, so they run before Carve,
                // and keepOf is worked out again from the host's new extent.
                GrowIntoParent(rects, anchor, carvedFrom[anchor], carvedTo[anchor], direction,
                               wanted[anchor] + gap + wanted[i], gap,
                               carvedFrom[anchor] < 0 ? 0 : least(carvedFrom[anchor], horizontal));
                // A sibling that has had groups carved from it is passed over: moving its edge
                // would not move those groups with it.
                if (const int sibling = lastCarved[anchor][direction]; sibling >= 0 && carvedCount[sibling] == 0)
                    ShareWithSibling(rects, anchor, sibling, direction,
                                     ExtentAlong(rects[anchor], direction) - keepOf(rects[anchor]), wanted[i],
                                     wanted[sibling], least(sibling, horizontal), gap);
                lastCarved[anchor][direction] = i;
                ++carvedCount[anchor];
            }
            rects[i] = Carve(rects[anchor], direction, size, keepOf(rects[anchor]), gap, shown);
        }
        state[i] = 2;
    };
    for (int i = 0; i < n; ++i)
        place(i);
    // Groups that show nothing were given a rectangle by Carve without using room. It is emptied
    // here, so that splitters, captions and hit tests ignore them.
    for (int i = 0; i < n; ++i)
        m_groups[i].rect = GroupShown(m_groups[i]) ? rects[i] : CRect();
    if (m_clientMargin > 0)
        area.DeflateRect(m_clientMargin, m_clientMargin);
    // The result is stored before windows are moved, because the calls below can notify the site
    // and so run its code.
    client = area;
    UpdateWindows();
    PlaceSlideOut(inner);
}

// Splits each group's rectangle into caption, content and tabs, and moves the strip and child
// windows there. For a group 300 high, with a caption of 18 and tabs of 20, the caption is 0 to
// 18, the content 18 to 280 and the tabs 280 to 300. Strips are created at first need and
// afterwards hidden, not destroyed.
void CXTPDockingPaneManager::UpdateWindows()
{
    if (!m_site || !m_site->GetSafeHwnd())
        return;
    std::vector<CXTPDockingPane*> wanting;
    for (int gi = 0; gi < static_cast<int>(m_groups.size()); ++gi)
    {
        Group& g = m_groups[gi];
        CXTPDockingPane* front = FrontPane(g);
        int open = 0;
        bool caption = false;
        for (CXTPDockingPane* p : g.panes)
            if (!p->m_closed && !p->m_hidden)
            {
                ++open;
                // One open pane that wants a caption is enough for the group to have one.
                caption = caption || !(p->m_options & xtpPaneNoCaption);
            }
        CRect content = g.rect;
        g.caption = g.tabs = CRect();
        if (front && caption)
        {
            g.caption = CRect(content.left, content.top, content.right,
                              std::min<int>(content.bottom, content.top + m_paint.m_nCaptionHeight));
            content.top = g.caption.bottom;
        }
        if (front && open > 1)
        {
            // In a group too low for both strips the caption wins: at a height of 30 the tabs get
            // 18 to 30 and the content is empty.
            g.tabs = CRect(content.left, std::max<int>(content.top, content.bottom - m_paint.m_nTabHeight),
                           content.right, content.bottom);
            content.bottom = g.tabs.top;
        }
        for (auto [wnd, rect, tabs] :
             {std::tuple{&g.captionWnd, g.caption, false}, std::tuple{&g.tabsWnd, g.tabs, true}})
        {
            if (rect.IsRectEmpty())
            {
                if (*wnd && (*wnd)->GetSafeHwnd())
                    (*wnd)->ShowWindow(SW_HIDE);
                continue;
            }
            if (!*wnd)
            {
                auto* strip = new PaneStripWnd(this, gi, tabs ? StripKind::tabs : StripKind::caption);
                strip->CreateEx(0, "XTPPaneStrip", "", WS_CHILD | WS_CLIPSIBLINGS, rect, m_site, 0);
                *wnd = strip;
            }
            auto* strip = static_cast<PaneStripWnd*>(*wnd);
            strip->SetGroup(gi);
            (*wnd)->MoveWindow(&rect);
            (*wnd)->ShowWindow(SW_SHOWNA);
            // A strip whose size changed repaints anyway; the site lays its panes out at every
            // frame layout, mostly leaving the strips as they are.
            if (strip->TakeContent(GroupStripContent(gi, tabs)))
                (*wnd)->Invalidate();
        }
        for (CXTPDockingPane* p : g.panes)
        {
            if (p == front)
            {
                p->m_contentRect = content;
                if (CWnd* child = p->GetChild(); child && child->GetSafeHwnd())
                {
                    child->MoveWindow(&content);
                    // Already visible windows are not shown again, and SW_SHOWNA shows a window
                    // without activating it, so a layout does not take the focus from where the
                    // user is typing.
                    if (!child->IsWindowVisible())
                        child->ShowWindow(SW_SHOWNA);
                }
                else if (!p->GetChild())
                    wanting.push_back(p);
            }
            else
            {
                p->m_contentRect = CRect();
                if (CWnd* child = p->GetChild(); child && child->GetSafeHwnd() && child->IsWindowVisible())
                    child->ShowWindow(SW_HIDE);
            }
        }
    }
    // Panes shown without a window ask the site for one.
    for (CXTPDockingPane* p : wanting)
    {
        Notify(XTP_DPN_SHOWWINDOW, reinterpret_cast<LPARAM>(p));
        // Everything is checked again after the notification: the site may have attached nothing,
        // or closed or moved the pane, which leaves its content rectangle empty.
        if (CWnd* child = p->GetChild(); child && child->GetSafeHwnd() && !p->m_contentRect.IsRectEmpty())
        {
            child->MoveWindow(&p->m_contentRect);
            child->ShowWindow(SW_SHOWNA);
        }
    }
}

void CXTPDockingPaneManager::RecalcFrameLayout()
{
    // The common gate for relayouts: without a living site window, or while a layout is being
    // applied, the request is dropped. SetLayout and InstallDockingPanes make their own request
    // once they are ready.
    if (m_applying || !m_site || !m_site->GetSafeHwnd())
        return;
    quarnet::xtp::RelayoutSite(m_site);
}

void CXTPDockingPaneManager::PaintGroupCaption(int group, CDC* dc, const CRect& rect)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return;
    PaintCaption(FrontPane(m_groups[group]), dc, rect, false);
}

void CXTPDockingPaneManager::PaintSlideCaption(CDC* dc, const CRect& rect)
{
    PaintCaption(m_slid, dc, rect, true);
}

// Draws the captions of docked groups and of the slid-out pane; `folded` only changes how the pin
// is drawn. With no pane in front just the background is painted.
void CXTPDockingPaneManager::PaintCaption(CXTPDockingPane* front, CDC* dc, const CRect& rect, bool folded)
{
    const bool office = m_theme == xtpPaneThemeOffice2007;
    dc->FillSolidRect(&rect, office ? RGB(191, 219, 255) : RGB(204, 213, 240));
    if (!front)
        return;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(office ? RGB(21, 66, 139) : RGB(0, 0, 0));
    const CRect pin = PinSlot(rect, front->GetOptions());
    // The title ends 4 pixels before the pin, or before the close button's place when there is no
    // pin, so a long title is cut with an ellipsis and does not run under the buttons.
    CRect text(rect.left + 4, rect.top, (pin.IsRectEmpty() ? rect.right - kCloseButton : pin.left) - 4, rect.bottom);
    dc->DrawText(front->GetTitle(), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    const COLORREF ink = RGB(60, 60, 60);
    if (!(front->GetOptions() & xtpPaneNoCloseable))
    {
        // The cross is 7 pixels wide. In a caption ending at 200 its centre is 200 - 8 - 3 = 189,
        // inside the part from 180 on that OnCaptionClick takes as the close button.
        const int cx = rect.right - kCloseButton / 2 - 3, cy = rect.top + rect.Height() / 2;
        for (int k = -3; k <= 3; ++k)
        {
            dc->SetPixelV(cx + k, cy + k, ink);
            dc->SetPixelV(cx + k, cy - k, ink);
        }
    }
    if (!pin.IsRectEmpty())
    {
        // A pin standing up while docked, lying down while folded away.
        const int cx = pin.CenterPoint().x, cy = pin.CenterPoint().y;
        for (int k = -4; k <= 4; ++k)
        {
            if (folded)
                dc->SetPixelV(cx + k, cy, ink);
            else
                dc->SetPixelV(cx, cy + k, ink);
        }
        for (int k = -2; k <= 2; ++k)
            for (int j = -1; j <= 1; ++j)
            {
                if (folded)
                    dc->SetPixelV(cx + 2 + j, cy + k, ink);
                else
                    dc->SetPixelV(cx + k, cy - 2 + j, ink);
            }
    }
}

// Builds a text that stands for what a strip shows: theme, kind, and for each pane drawn its
// address, whether it is in front, its options and its title. UpdateWindows repaints a strip only
// when this text changes, so anything new that PaintCaption or PaintGroupTabs draws must be added
// here, or the strip keeps its old picture.
CString CXTPDockingPaneManager::GroupStripContent(int group, bool tabs) const
{
    CString content;
    content.Format("%d|%d|", static_cast<int>(m_theme), tabs ? 1 : 0);
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return content;
    const Group& g = m_groups[group];
    const CXTPDockingPane* front = FrontPane(g);
    for (const CXTPDockingPane* p : g.panes)
    {
        // A tab strip depends on all open panes, a caption only on the one in front.
        if (tabs ? (p->m_closed || p->m_hidden) : p != front)
            continue;
        CString item;
        item.Format("%p|%d|%lu|", static_cast<const void*>(p), p == front ? 1 : 0,
                    static_cast<unsigned long>(p->GetOptions()));
        content += item + p->GetTitle() + "\n";
    }
    return content;
}

void CXTPDockingPaneManager::PaintGroupTabs(int group, CDC* dc, const CRect& rect)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return;
    const Group& g = m_groups[group];
    CXTPDockingPane* front = FrontPane(g);
    dc->FillSolidRect(&rect, RGB(228, 228, 228));
    std::vector<CXTPDockingPane*> open;
    for (CXTPDockingPane* p : g.panes)
        if (!p->m_closed && !p->m_hidden)
            open.push_back(p);
    if (open.empty())
        return;
    // All tabs get the same whole width, so up to one pixel less than their number stays as
    // background at the right: 100 pixels for 3 tabs make 33 each and leave 1.
    const int w = rect.Width() / static_cast<int>(open.size());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    for (size_t i = 0; i < open.size(); ++i)
    {
        CRect tab(rect.left + static_cast<int>(i) * w, rect.top, rect.left + static_cast<int>(i + 1) * w, rect.bottom);
        if (open[i] == front)
            dc->FillSolidRect(&tab, RGB(255, 255, 255));
        dc->FrameRect(&tab, CBrush::FromHandle((HBRUSH)GetStockObject(GRAY_BRUSH)));
        CRect text(tab.left + 3, tab.top, tab.right - 3, tab.bottom);
        dc->DrawText(open[i]->GetTitle(), &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
    }
}

void CXTPDockingPaneManager::OnCaptionClick(int group, POINT point)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return;
    CXTPDockingPane* front = FrontPane(m_groups[group]);
    if (!front)
        return;
    const CRect& caption = m_groups[group].caption;
    CRect pin = PinSlot(caption, front->GetOptions());
    // PinSlot answers in the site's coordinates, while the click is relative to the strip, so the
    // slot is moved to the strip's origin.
    pin.OffsetRect(-caption.left, -caption.top);
    if (pin.PtInRect(point))
    {
        // Folds the group (or only the pane in front) away at its side.
        std::vector<CXTPDockingPane*> fold{front};
        if (m_hideGroup)
        {
            fold.clear();
            // The panes are collected first and folded afterwards, since each ToggleAutoHide
            // changes which pane is in front and runs a layout. Open panes that may not be folded
            // stay docked.
            for (CXTPDockingPane* p : m_groups[group].panes)
                if (!p->m_closed && !p->m_hidden && !(p->GetOptions() & xtpPaneNoHideable))
                    fold.push_back(p);
        }
        for (CXTPDockingPane* p : fold)
            ToggleAutoHide(p);
    }
    else if (!(front->GetOptions() & xtpPaneNoCloseable) && point.x >= caption.Width() - kCloseButton - 4)
        ClosePane(front);
    else
        ShowPane(front);
}

void CXTPDockingPaneManager::OnTabClick(int group, POINT point)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return;
    std::vector<CXTPDockingPane*> open;
    for (CXTPDockingPane* p : m_groups[group].panes)
        if (!p->m_closed && !p->m_hidden)
            open.push_back(p);
    const int width = m_groups[group].tabs.Width();
    if (open.empty() || width <= 0)
        return;
    // Turns the position into a tab number by proportion: at x 150 in a strip of 300 with 3 tabs,
    // 150 * 3 / 300 gives tab 1. The clamp keeps a point outside the strip on the first or last
    // tab.
    const int index =
        std::clamp<int>(point.x * static_cast<int>(open.size()) / width, 0, static_cast<int>(open.size()) - 1);
    ShowPane(open[index]);
}

// Invalidates the strips directly, without the comparison UpdateWindows makes. A pane without a
// group has no strip, and setting a title before the first layout simply finds no windows.
void CXTPDockingPane::RedrawPane()
{
    if (!m_manager || m_group < 0 || m_group >= static_cast<int>(m_manager->m_groups.size()))
        return;
    auto& g = m_manager->m_groups[m_group];
    for (CWnd* w : {g.captionWnd, g.tabsWnd})
        if (w && w->GetSafeHwnd())
            w->Invalidate();
}

// The splitter has no window: it is the gap next to the group, on the side facing the middle of
// the site. A left group spanning 0 to 200 with a gap of 4 has its splitter at 200 to 204. Groups
// that show nothing have none.
CRect CXTPDockingPaneManager::SplitterOf(int group) const
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return CRect();
    const Group& g = m_groups[group];
    const CRect& r = g.rect;
    if (!GroupShown(g) || r.IsRectEmpty())
        return CRect();
    const int gap = m_paint.m_nSplitterSize;
    switch (g.direction)
    {
    case xtpPaneDockLeft:
        return CRect(r.right, r.top, r.right + gap, r.bottom);
    case xtpPaneDockRight:
        return CRect(r.left - gap, r.top, r.left, r.bottom);
    case xtpPaneDockTop:
        return CRect(r.left, r.bottom, r.right, r.bottom + gap);
    default:
        return CRect(r.left, r.top - gap, r.right, r.top);
    }
}

CRect CXTPDockingPaneManager::GetSplitterRect(int paneId) const
{
    const CXTPDockingPane* pane = FindPane(paneId);
    return pane ? SplitterOf(pane->m_group) : CRect();
}

void CXTPDockingPaneManager::EndSplitterDrag(bool keep)
{
    const int group = m_dragGroup;
    if (group < 0)
        return;
    // Cleared before ReleaseCapture below, whose WM_CAPTURECHANGED comes back through
    // OnSiteMessage at once. With the drag still marked as running, that message would undo a size
    // the user has just accepted.
    m_dragGroup = -1;
    if (!keep && group < static_cast<int>(m_groups.size()))
    {
        m_groups[group].size = m_dragStartSize;
        RecalcFrameLayout();
    }
    if (m_site && m_site->GetSafeHwnd() && ::GetCapture() == m_site->GetSafeHwnd())
        ::ReleaseCapture();
    const HWND focus = m_dragFocus;
    m_dragFocus = nullptr;
    // Focus goes back only while the site still holds it, so a window that took it during the drag
    // is not robbed of it.
    if (focus && ::IsWindow(focus) && m_site && ::GetFocus() == m_site->GetSafeHwnd())
        ::SetFocus(focus);
}

// Lets the manager look at the site's messages; TRUE means it used the message for a splitter
// drag. The point is taken from lParam for all messages but has a meaning only for the mouse
// cases.
BOOL CXTPDockingPaneManager::OnSiteMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_site || !m_site->GetSafeHwnd())
        return FALSE;
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_LBUTTONDOWN:
        // A click on the site outside the slid-out pane folds it back.
        if (m_slid && !m_slid->m_contentRect.PtInRect(point) && !m_slideCaption.PtInRect(point))
            SlideIn();
        // SlideIn may just have run a layout, so the splitters are tested against the rectangles
        // as they are now.
        for (int i = 0; i < static_cast<int>(m_groups.size()); ++i)
            if (SplitterOf(i).PtInRect(point))
            {
                m_dragGroup = i;
                m_dragStart = point;
                m_dragStartSize = m_groups[i].size;
                // Start from the size shown (the track sizes may have bounded the stored one).
                const CRect& r = m_groups[i].rect;
                m_dragStartSize = CSize(r.Width(), r.Height());
                m_site->SetCapture();
                // The keyboard follows the drag, so that Escape reaches it; it goes back at the end.
                m_dragFocus = ::GetFocus();
                m_site->SetFocus();
                return TRUE;
            }
        return FALSE;
    case WM_MOUSEMOVE:
    {
        if (m_dragGroup < 0 || m_dragGroup >= static_cast<int>(m_groups.size()))
            return FALSE;
        Group& g = m_groups[m_dragGroup];
        const int dx = point.x - m_dragStart.x, dy = point.y - m_dragStart.y;
        // Worked out from the size at the start of the drag and the whole distance moved, not step
        // by step, so stopping at zero or at a track size does not shift the edge away from the
        // pointer. For a right or bottom group the sign turns round: from width 200, moving 30 to
        // the left gives 230.
        CSize size = m_dragStartSize;
        switch (g.direction)
        {
        case xtpPaneDockLeft:
            size.cx += dx;
            break;
        case xtpPaneDockRight:
            size.cx -= dx;
            break;
        case xtpPaneDockTop:
            size.cy += dy;
            break;
        default:
            size.cy -= dy;
            break;
        }
        size.cx = std::max<int>(size.cx, 0);
        size.cy = std::max<int>(size.cy, 0);
        // Moves along the splitter change nothing and would otherwise cost a full layout each.
        if (size != g.size)
        {
            g.size = size;
            RecalcFrameLayout();
        }
        return TRUE;
    }
    case WM_LBUTTONUP:
        if (m_dragGroup < 0)
            return FALSE;
        EndSplitterDrag(true);
        return TRUE;
    case WM_KEYDOWN:
        if (m_dragGroup < 0 || wParam != VK_ESCAPE)
            return FALSE;
        EndSplitterDrag(false);
        return TRUE;
    case WM_CAPTURECHANGED:
        // The mouse was taken away half-way: the size goes back.
        if (m_dragGroup >= 0 && reinterpret_cast<HWND>(lParam) != m_site->GetSafeHwnd())
            EndSplitterDrag(false);
        return FALSE;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Auto-hide

XTPDockingPaneDirection CXTPDockingPaneManager::SideOf(const CXTPDockingPane* pane) const
{
    const int n = static_cast<int>(m_groups.size());
    int g = pane ? pane->m_group : -1;
    if (g < 0 || g >= n)
        return xtpPaneDockLeft;
    // Follows the neighbours out to the group at the site's edge, whose direction decides. A pane
    // docked below a group at the left therefore folds to the left. At most n steps are taken, so
    // a loop of neighbours ends as well. Without a group the answer is left.
    for (int guard = 0; guard < n && m_groups[g].neighbour >= 0 && m_groups[g].neighbour < n; ++guard)
        g = m_groups[g].neighbour;
    return m_groups[g].direction;
}

// The result follows the order of m_panes. FoldedTabs walks through the same list, and callers
// pair the two by index, so both must keep that order.
std::vector<CXTPDockingPane*> CXTPDockingPaneManager::FoldedAt(int side) const
{
    std::vector<CXTPDockingPane*> folded;
    for (const auto& p : m_panes)
        if (p->m_hidden && !p->m_closed && p->m_group >= 0 && SideOf(p.get()) == side)
            folded.push_back(p.get());
    return folded;
}

std::vector<CRect> CXTPDockingPaneManager::FoldedTabs(int side) const
{
    std::vector<CRect> tabs;
    const CRect& strip = m_strips[side];
    if (strip.IsRectEmpty())
        return tabs;
    const bool across = side == xtpPaneDockTop || side == xtpPaneDockBottom;
    int at = (across ? strip.left : strip.top) + 2;
    for (const CXTPDockingPane* p : FoldedAt(side))
    {
        // The length is estimated from the number of characters, without a device context, so hit
        // tests and painting get the same value. Three characters give 37 and are raised to 48;
        // ten give 86. The first tab starts 2 pixels in, and 2 pixels separate the tabs.
        const int length = std::max(kFoldTabMin, 7 * p->GetTitle().GetLength() + 16);
        tabs.push_back(across ? CRect(at, strip.top + 1, at + length, strip.bottom - 1)
                              : CRect(strip.left + 1, at, strip.right - 1, at + length));
        at += length + 2;
    }
    return tabs;
}

CRect CXTPDockingPaneManager::GetAutoHideTabRect(int paneId) const
{
    const CXTPDockingPane* pane = FindPane(paneId);
    if (!pane || !pane->m_hidden || pane->m_closed)
        return CRect();
    const int side = SideOf(pane);
    const auto folded = FoldedAt(side);
    const auto tabs = FoldedTabs(side);
    for (size_t i = 0; i < folded.size() && i < tabs.size(); ++i)
        if (folded[i] == pane)
            return tabs[i];
    return CRect();
}

CRect CXTPDockingPaneManager::GetPinButtonRect(int paneId) const
{
    const CXTPDockingPane* pane = FindPane(paneId);
    if (!pane || pane->m_closed)
        return CRect();
    // Tested before m_hidden, because a slid-out pane is still marked hidden, yet it has a pin in
    // its slide caption.
    if (pane == m_slid)
        return PinSlot(m_slideCaption, pane->GetOptions());
    if (pane->m_hidden || pane->m_group < 0 || pane->m_group >= static_cast<int>(m_groups.size()))
        return CRect();
    const Group& g = m_groups[pane->m_group];
    return FrontPane(g) == pane ? PinSlot(g.caption, pane->GetOptions()) : CRect();
}

// Shows a folded pane over the site without docking it: m_hidden stays set, so its tab remains in
// the strip and the groups keep their places.
void CXTPDockingPaneManager::SlideOut(CXTPDockingPane* pane)
{
    if (!pane || !pane->m_hidden || pane->m_closed || pane == m_slid)
        return;
    // One pane at a time can be out, and SlideIn hides the window of the previous one, which a
    // layout alone would leave where it was.
    SlideIn();
    m_slid = pane;
    RecalcFrameLayout();
    m_active = pane;
    // After the layout, which may have made the site attach the window and which makes it visible;
    // a hidden window would be no use as the focus.
    if (CWnd* child = pane->GetChild(); child && child->GetSafeHwnd())
        child->SetFocus();
}

void CXTPDockingPaneManager::SlideIn()
{
    CXTPDockingPane* pane = m_slid;
    if (!pane)
        return;
    // Cleared first, so that the layout at the end finds nothing slid out and does not place the
    // pane again.
    m_slid = nullptr;
    pane->m_contentRect = CRect();
    if (CWnd* child = pane->GetChild(); child && child->GetSafeHwnd())
        child->ShowWindow(SW_HIDE);
    if (m_slideCaptionWnd && m_slideCaptionWnd->GetSafeHwnd())
        m_slideCaptionWnd->ShowWindow(SW_HIDE);
    m_slideCaption = CRect();
    RecalcFrameLayout();
}

// Last step of a layout: it places the folded strips and then the slid-out pane above the docked
// windows. It runs after UpdateWindows, which has just emptied or set the content rectangles of
// panes in groups, so the slid-out pane's rectangle has to be set here each time.
void CXTPDockingPaneManager::PlaceSlideOut(const CRect& inner)
{
    if (!m_site || !m_site->GetSafeHwnd())
        return;
    for (int side = 0; side < 4; ++side)
    {
        CWnd*& wnd = m_stripWnds[side];
        if (m_strips[side].IsRectEmpty())
        {
            if (wnd && wnd->GetSafeHwnd())
                wnd->ShowWindow(SW_HIDE);
            continue;
        }
        if (!wnd)
        {
            auto* strip = new PaneStripWnd(this, side, StripKind::folded);
            strip->CreateEx(0, "XTPPaneStrip", "", WS_CHILD | WS_CLIPSIBLINGS, m_strips[side], m_site, 0);
            wnd = strip;
        }
        wnd->MoveWindow(&m_strips[side]);
        wnd->ShowWindow(SW_SHOWNA);
        wnd->Invalidate();
    }
    // The pane may have been pinned, closed or taken from its group since it slid out. It is then
    // no longer treated as out, and its caption is hidden below.
    if (m_slid && (!m_slid->m_hidden || m_slid->m_closed || m_slid->m_group < 0 ||
                   m_slid->m_group >= static_cast<int>(m_groups.size())))
        m_slid = nullptr;
    if (!m_slid)
    {
        m_slideCaption = CRect();
        if (m_slideCaptionWnd && m_slideCaptionWnd->GetSafeHwnd())
            m_slideCaptionWnd->ShowWindow(SW_HIDE);
        return;
    }
    // Out from its strip over the site, as wide (or high) as its group is docked.
    CSize size = m_groups[m_slid->m_group].size;
    // The stored group size is raised to the pane's minimum and then cut to the room there is.
    // With a group width of 200, a minimum of 250 and 1000 pixels inside the strips, the pane
    // comes out 250 wide.
    size.cx = std::max<int>(size.cx, m_slid->m_minTrack.cx);
    size.cy = std::max<int>(size.cy, m_slid->m_minTrack.cy);
    CRect r = inner;
    switch (SideOf(m_slid))
    {
    case xtpPaneDockLeft:
        r.right = std::min<int>(r.right, r.left + size.cx);
        break;
    case xtpPaneDockRight:
        r.left = std::max<int>(r.left, r.right - size.cx);
        break;
    case xtpPaneDockTop:
        r.bottom = std::min<int>(r.bottom, r.top + size.cy);
        break;
    default:
        r.top = std::max<int>(r.top, r.bottom - size.cy);
        break;
    }
    m_slideCaption = CRect(r.left, r.top, r.right, std::min<int>(r.bottom, r.top + m_paint.m_nCaptionHeight));
    m_slid->m_contentRect = CRect(r.left, m_slideCaption.bottom, r.right, r.bottom);
    if (!m_slideCaptionWnd)
    {
        auto* caption = new PaneStripWnd(this, -1, StripKind::slideCaption);
        caption->CreateEx(0, "XTPPaneStrip", "", WS_CHILD | WS_CLIPSIBLINGS, m_slideCaption, m_site, 0);
        m_slideCaptionWnd = caption;
    }
    m_slideCaptionWnd->MoveWindow(&m_slideCaption);
    m_slideCaptionWnd->ShowWindow(SW_SHOWNA);
    ::SetWindowPos(m_slideCaptionWnd->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_slideCaptionWnd->Invalidate();
    if (!m_slid->GetChild())
        Notify(XTP_DPN_SHOWWINDOW, reinterpret_cast<LPARAM>(m_slid));
    // Checked again because the site may have closed or pinned the pane while answering the
    // notification.
    if (m_slid)
        if (CWnd* child = m_slid->GetChild(); child && child->GetSafeHwnd())
        {
            child->MoveWindow(&m_slid->m_contentRect);
            child->ShowWindow(SW_SHOWNA);
            ::SetWindowPos(child->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
}

void CXTPDockingPaneManager::PaintAutoHideStrip(int side, CDC* dc, const CRect& rect)
{
    dc->FillSolidRect(&rect, RGB(228, 228, 228));
    if (side < 0 || side >= 4)
        return;
    const auto folded = FoldedAt(side);
    const auto tabs = FoldedTabs(side);
    const bool across = side == xtpPaneDockTop || side == xtpPaneDockBottom;
    // Tabs along a left or right strip read from top to bottom.
    CFont turned;
    LOGFONTA lf{};
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // Angles are in tenths of a degree, counterclockwise, so 2700 turns the text to run downwards.
    // Both fields get the same value, so that each letter turns together with the line.
    lf.lfEscapement = lf.lfOrientation = 2700;
    turned.CreateFontIndirect(&lf);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    for (size_t i = 0; i < folded.size() && i < tabs.size(); ++i)
    {
        CRect tab = tabs[i];
        // Tab rectangles are in the site's coordinates, but the device context belongs to the
        // strip, whose origin is the strip's corner.
        tab.OffsetRect(-m_strips[side].left, -m_strips[side].top);
        dc->FillSolidRect(&tab, folded[i] == m_slid ? RGB(255, 255, 255) : RGB(245, 245, 245));
        dc->FrameRect(&tab, CBrush::FromHandle((HBRUSH)GetStockObject(GRAY_BRUSH)));
        if (across)
        {
            CRect text(tab.left + 3, tab.top, tab.right - 3, tab.bottom);
            dc->DrawText(folded[i]->GetTitle(), &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
        }
        else
        {
            CFont* old = dc->SelectObject(&turned);
            // Turned text extends to the left of its starting point, so it starts near the right
            // edge of the tab.
            dc->TextOut(tab.right - 4, tab.top + 6, folded[i]->GetTitle());
            // The old font is put back before `turned` is destroyed at the end of the method,
            // since a font must not be deleted while selected into a device context.
            dc->SelectObject(old);
        }
    }
}

// A click on a tab slides its pane out, and a second click folds it back. The point is moved into
// the site's coordinates to match FoldedTabs; a click between the tabs does nothing.
void CXTPDockingPaneManager::OnAutoHideClick(int side, POINT point)
{
    if (side < 0 || side >= 4)
        return;
    const CPoint at(point.x + m_strips[side].left, point.y + m_strips[side].top);
    const auto folded = FoldedAt(side);
    const auto tabs = FoldedTabs(side);
    for (size_t i = 0; i < folded.size() && i < tabs.size(); ++i)
        if (tabs[i].PtInRect(at))
        {
            if (folded[i] == m_slid)
                SlideIn();
            else
                SlideOut(folded[i]);
            return;
        }
}

void CXTPDockingPaneManager::OnSlideCaptionClick(POINT point)
{
    CXTPDockingPane* pane = m_slid;
    if (!pane)
        return;
    const CPoint at(point.x + m_slideCaption.left, point.y + m_slideCaption.top);
    // The pin is tested before the close button. Other clicks on this caption do nothing, and it
    // cannot be dragged, since a press is followed only on docked captions.
    if (PinSlot(m_slideCaption, pane->GetOptions()).PtInRect(at))
        ShowPane(pane); // pinned back where its group is docked
    else if (!(pane->GetOptions() & xtpPaneNoCloseable) && at.x >= m_slideCaption.right - kCloseButton - 4)
        ClosePane(pane);
}

// ---------------------------------------------------------------------------------------------------------------
// Dragging a pane by its caption

void CXTPDockingPaneManager::BeginCaptionDrag(POINT point)
{
    // Each press starts from an empty state. If the point hits no caption, or the pane may not be
    // docked elsewhere, `pane` stays null and the moves that follow cannot turn the press into a
    // drag.
    m_captionDrag = CaptionDrag();
    for (const Group& g : m_groups)
    {
        if (!g.caption.PtInRect(point))
            continue;
        CXTPDockingPane* front = FrontPane(g);
        if (!front || (front->GetOptions() & xtpPaneNoDockable))
            return;
        m_captionDrag.pane = front;
        m_captionDrag.start = point;
        return;
    }
}

void CXTPDockingPaneManager::MoveCaptionDrag(POINT point)
{
    if (!m_captionDrag.pane || m_captionDrag.dragging)
        return;
    // The pointer must move more than 4 pixels along one axis: 4 is still a click, 5 a drag. Once
    // set, the drag stays on even if the pointer returns to where it began.
    if (std::abs(point.x - m_captionDrag.start.x) > kDragThreshold ||
        std::abs(point.y - m_captionDrag.start.y) > kDragThreshold)
        m_captionDrag.dragging = true;
}

// Gives 0 to 3 in the order of the array below, or -1 outside the site. EndCaptionDrag casts the
// result to a direction, so that order must match the enumeration. In a client area of 1000 by 600
// the point (900, 300) has the distances 900, 99, 300 and 299, so the answer is 1. On a tie the
// earlier entry wins.
int CXTPDockingPaneManager::DropSideAt(POINT point) const
{
    if (!m_site || !m_site->GetSafeHwnd())
        return -1;
    CRect client;
    m_site->GetClientRect(&client);
    if (!client.PtInRect(point))
        return -1;
    // The nearest edge of the site.
    const int distance[4] = {point.x - client.left, client.right - 1 - point.x, point.y - client.top,
                             client.bottom - 1 - point.y};
    int side = 0;
    for (int i = 1; i < 4; ++i)
        if (distance[i] < distance[side])
            side = i;
    return side;
}

BOOL CXTPDockingPaneManager::EndCaptionDrag(BOOL drop, POINT point)
{
    // The state is copied and cleared first, because DockPane notifies the site and runs a layout,
    // and neither should find a drag still going on.
    const CaptionDrag drag = m_captionDrag;
    m_captionDrag = CaptionDrag();
    if (!drop || !drag.dragging || !drag.pane)
        return FALSE;
    if (drag.pane->m_closed)
        return FALSE;
    // Released outside the site, or back over the pane's own group: nothing moves.
    const int side = DropSideAt(point);
    if (side < 0)
        return FALSE;
    if (drag.pane->m_group >= 0 && drag.pane->m_group < static_cast<int>(m_groups.size()) &&
        m_groups[drag.pane->m_group].rect.PtInRect(point))
        return FALSE;
    return DockPane(drag.pane, static_cast<XTPDockingPaneDirection>(side));
}

// A pane behind another tab has no caption of its own on show, so it gets an empty rectangle, as
// do closed, folded and unknown panes.
CRect CXTPDockingPaneManager::GetCaptionRect(int paneId) const
{
    const CXTPDockingPane* pane = FindPane(paneId);
    if (!pane || pane->m_closed || pane->m_hidden || pane->m_group < 0 ||
        pane->m_group >= static_cast<int>(m_groups.size()))
        return CRect();
    const Group& g = m_groups[pane->m_group];
    return FrontPane(g) == pane ? g.caption : CRect();
}
