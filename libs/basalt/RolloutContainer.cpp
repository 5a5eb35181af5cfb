/*
 * Keeps a stack of panes in one vector and lets a single layout pass decide where captions and
 * child windows go. Changes of state, style or styler record the new value and call RecalcLayout,
 * which limits the scroll offset, sets each pane's caption rectangle and places, shows or hides
 * its window; painting and clicks then read those rectangles. While the hold count is above zero
 * the pass is just marked as wanted, and the last release runs it. PaneExtent walks the same stack
 * without scrolling, for scroll limits and the minimum height, so both walks must add the same
 * heights and gaps.
 */
#include "basalt/RolloutContainer.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr int kDefaultCaptionHeight = 20;
constexpr int kDefaultGap = 2;
constexpr int kDefaultPageHeight = 120;
} // namespace

BEGIN_MESSAGE_MAP(CRolloutContainer, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(CRolloutContainer::kMsgChildResized, OnChildResized)
ON_MESSAGE(CRolloutContainer::kMsgReleaseIdleHold, OnReleaseIdleHold)
END_MESSAGE_MAP()

LRESULT CRolloutContainer::OnChildResized(WPARAM, LPARAM)
{
    // A page changed its own height: every page keeps the height it now has, also one that is
    // closed or disabled meanwhile, so that it opens at that height.
    for (Pane& pane : m_panes)
        if (pane.window && pane.window->m_hWnd)
        {
            // The rectangle is in screen coordinates, which does no harm because just its height
            // is used. A height of zero leaves the stored one, so the pane does not open empty
            // later.
            CRect rect;
            pane.window->GetWindowRect(&rect);
            if (rect.Height() > 0)
                pane.height = rect.Height();
        }
    RecalcLayout();
    return 0;
}

CRolloutContainer::CRolloutContainer(int flags) : m_flags(flags) {}

CRolloutContainer::~CRolloutContainer() = default;

BOOL CRolloutContainer::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // WS_CLIPCHILDREN keeps OnPaint, which fills the whole client area, from painting over the
    // pages.
    return CWnd::CreateEx(0, "BasaltRolloutContainer", "", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

void CRolloutContainer::SetStyler(CRefcountPtr<IRolloutStyler> styler)
{
    // Emptying m_drawn makes the next layout find a difference whenever there are panes, even if
    // no caption moved.
    m_styler = std::move(styler);
    m_drawn.clear(); // new colours: the captions are repainted
    RecalcLayout();
}

// The pointer leads into m_panes, so it must not be used after a pane was added or removed. Ids
// are unique because AddPane refuses one that is taken.
CRolloutContainer::Pane* CRolloutContainer::Find(int id)
{
    for (Pane& pane : m_panes)
        if (pane.id == id)
            return &pane;
    return nullptr;
}

const CRolloutContainer::Pane* CRolloutContainer::Find(int id) const
{
    return const_cast<CRolloutContainer*>(this)->Find(id);
}

// Zero or a negative metric counts as not given and yields the fallback.
int CRolloutContainer::Metric(int index, int fallback) const
{
    if (!m_styler)
        return fallback;
    const int value = m_styler->GetMetric(index);
    return value > 0 ? value : fallback;
}

// Unlike a metric, a colour of 0 is valid (black), so the styler's answer is taken as it is.
COLORREF CRolloutContainer::Color(int index, COLORREF fallback) const
{
    return m_styler ? m_styler->GetColor(index) : fallback;
}

BOOL CRolloutContainer::AddPane(CWnd* window, int id, const char* caption, DWORD style)
{
    if (!window || Find(id))
        return FALSE;
    Pane pane;
    pane.id = id;
    pane.window = window;
    pane.caption = caption ? caption : "";
    pane.style = style;
    // Without a caption there is nothing to click, so such a pane starts open whatever
    // kPaneExpanded says.
    pane.expanded = !(style & kPaneCaption) || (style & kPaneExpanded);
    if (window->m_hWnd)
    {
        CRect rect;
        window->GetWindowRect(&rect);
        pane.height = rect.Height() > 0 ? rect.Height() : kDefaultPageHeight;
        // A pane without a caption of its own is captioned with its window's text.
        if (caption)
            window->SetWindowText(caption);
        else
            window->GetWindowText(pane.caption);
    }
    else
        pane.height = kDefaultPageHeight;
    m_panes.push_back(pane);
    RecalcLayout();
    return TRUE;
}

BOOL CRolloutContainer::RemovePane(int id)
{
    auto it = std::find_if(m_panes.begin(), m_panes.end(), [id](const Pane& p) { return p.id == id; });
    if (it == m_panes.end())
        return FALSE;
    // The window is not owned: it is hidden and not destroyed. This happens here, even during a
    // hold, because no later layout will know the window.
    if (it->window && it->window->m_hWnd)
        it->window->ShowWindow(SW_HIDE);
    m_panes.erase(it);
    RecalcLayout();
    return TRUE;
}

void CRolloutContainer::EnablePane(int id, BOOL enable)
{
    Pane* pane = Find(id);
    if (!pane || pane->enabled == (enable != FALSE))
        return;
    pane->enabled = enable != FALSE;
    // During a hold the window keeps its old enabled state; ReleaseLayout brings it into line
    // through ApplyEnabledStates. Disabling and enabling again meanwhile therefore never touches
    // the window.
    if (m_holds > 0)
    {
        m_layoutWanted = true;
        return;
    }
    if (pane->window && pane->window->m_hWnd)
        pane->window->EnableWindow(enable);
    RecalcLayout();
}

// Compares each window's real state with the recorded one, so windows that already agree get no
// EnableWindow call.
void CRolloutContainer::ApplyEnabledStates()
{
    for (Pane& pane : m_panes)
        if (pane.window && pane.window->m_hWnd && (pane.window->IsWindowEnabled() != FALSE) != pane.enabled)
            pane.window->EnableWindow(pane.enabled);
}

void CRolloutContainer::HoldLayout()
{
    ++m_holds;
}

void CRolloutContainer::ReleaseLayout()
{
    // The order of the tests matters: a release without a hold returns before the count is
    // lowered, so it cannot go negative, and an inner release lowers it and stops there.
    if (m_holds <= 0 || --m_holds > 0 || !m_layoutWanted)
        return;
    // By now the count is 0, so the RecalcLayout below does its work instead of setting this flag
    // again.
    m_layoutWanted = false;
    ApplyEnabledStates();
    RecalcLayout();
}

void CRolloutContainer::HoldLayoutUntilIdle()
{
    if (m_idleHold)
        return;
    m_idleHold = true;
    HoldLayout();
    // The posted message waits behind those already in the queue, which can thus change panes
    // under one hold. Without a window or when posting fails no message would come, so the hold is
    // let go at once.
    if (!m_hWnd || !PostMessage(kMsgReleaseIdleHold, 0, 0))
        ReleaseIdleHold();
}

void CRolloutContainer::ReleaseIdleHold()
{
    // The flag ties this to one HoldLayout call: a second release, by the owner or by the message,
    // does not take away a hold someone else has.
    if (!m_idleHold)
        return;
    m_idleHold = false;
    ReleaseLayout();
}

LRESULT CRolloutContainer::OnReleaseIdleHold(WPARAM, LPARAM)
{
    ReleaseIdleHold();
    return 0;
}

void CRolloutContainer::ShowPane(int id, BOOL show)
{
    Pane* pane = Find(id);
    if (!pane || pane->shown == (show != FALSE))
        return;
    pane->shown = show != FALSE;
    RecalcLayout();
}

void CRolloutContainer::ExpandPane(int id, BOOL expand)
{
    Pane* pane = Find(id);
    // A pane without a caption is refused, since the user could not open it again. For a disabled
    // pane the state is recorded and shows once it is enabled.
    if (!pane || !(pane->style & kPaneCaption) || pane->expanded == (expand != FALSE))
        return;
    pane->expanded = expand != FALSE;
    RecalcLayout();
}

void CRolloutContainer::PopupPane(int id, BOOL bringIntoView, BOOL expand)
{
    if (!Find(id))
        return;
    // Expanding comes first so that PaneExtent below measures the pane with its page.
    if (expand)
        ExpandPane(id, TRUE);
    if (!bringIntoView)
        return;
    int top = 0, bottom = 0;
    if (m_hWnd && PaneExtent(id, top, bottom))
    {
        CRect client;
        GetClientRect(&client);
        // The page's end comes into view as far as the caption stays in view.
        int scroll = m_scroll;
        // The caption wins because its test comes second. With a client height of 150, a scroll of
        // 0 and a pane from 122 to 322, the first test gives 172 and the second brings it back to
        // 122.
        if (bottom - scroll > client.Height())
            scroll = bottom - client.Height();
        if (top < scroll)
            scroll = top;
        if (scroll != m_scroll)
        {
            m_scroll = scroll;
            RecalcLayout();
        }
    }
    OnPanePopup(id, expand);
}

// With captions of 20, a gap of 2 and an open first page of 100, the first pane spans 0 to 120 and
// a collapsed second one 122 to 142. Top and bottom are left untouched when the result is false.
bool CRolloutContainer::PaneExtent(int id, int& top, int& bottom) const
{
    const int captionHeight = Metric(0, kDefaultCaptionHeight);
    const int gap = Metric(4, kDefaultGap);
    int y = 0;
    for (const Pane& pane : m_panes)
    {
        if (!pane.shown)
            continue;
        const int start = y;
        if (pane.style & kPaneCaption)
            y += captionHeight;
        if (pane.enabled && pane.expanded && pane.window && pane.window->m_hWnd)
            y += pane.height;
        if (pane.id == id)
        {
            top = start;
            bottom = y;
            return true;
        }
        y += gap;
    }
    return false;
}

// The bottom of the last pane on show, found from the end; the gap after it is not counted. An
// empty stack gives 0.
int CRolloutContainer::StackHeight() const
{
    int top = 0, bottom = 0;
    for (auto it = m_panes.rbegin(); it != m_panes.rend(); ++it)
        if (PaneExtent(it->id, top, bottom))
            return bottom;
    return 0;
}

int CRolloutContainer::GetMinTrackHeight() const
{
    for (const Pane& pane : m_panes)
        if (pane.shown && pane.enabled && (pane.style & kPaneCaption))
        {
            int top = 0, bottom = 0;
            return PaneExtent(pane.id, top, bottom) ? bottom : 0;
        }
    return 0;
}

void CRolloutContainer::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CWnd::OnGetMinMaxInfo(info);
    // The track size is the window's: its border comes on top of the stack.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Never lowers what the base class asked for. A least height of 120 in a window 4 pixels
    // taller than its client area gives 124.
    info->ptMinTrackSize.y =
        std::max<LONG>(info->ptMinTrackSize.y, GetMinTrackHeight() + std::max(0, window.Height() - client.Height()));
}

BOOL CRolloutContainer::OnMouseWheel(UINT, short delta, POINT)
{
    CRect client;
    GetClientRect(&client);
    const int step = Metric(0, kDefaultCaptionHeight) * 2;
    // One wheel notch is a delta of 120 and moves two caption heights: at a height of 20, turning
    // up from 100 gives 60. The upper limit is 0 when the whole stack fits, so nothing scrolls
    // then.
    const int scroll = std::clamp(m_scroll - delta * step / WHEEL_DELTA, 0,
                                  std::max(0, StackHeight() - static_cast<int>(client.Height())));
    if (scroll != m_scroll)
    {
        m_scroll = scroll;
        RecalcLayout();
        Invalidate(TRUE);
    }
    return TRUE;
}

void CRolloutContainer::OnPanePopup(int, BOOL) {}

void CRolloutContainer::SetPaneStyle(int id, DWORD style)
{
    Pane* pane = Find(id);
    if (!pane || pane->style == style)
        return;
    pane->style = style;
    RecalcLayout();
}

void CRolloutContainer::SetPaneCaption(int id, const char* caption)
{
    Pane* pane = Find(id);
    if (!pane)
        return;
    pane->caption = caption ? caption : "";
    if (m_hWnd)
        Invalidate(TRUE);
}

CRect CRolloutContainer::GetRemoveMarkRect(int id) const
{
    const Pane* pane = Find(id);
    if (!pane || !(pane->style & kPaneRemovable) || pane->captionRect.IsRectEmpty())
        return CRect();
    const CRect& caption = pane->captionRect;
    // A box 16 pixels wide that ends 2 pixels before the caption's right edge: 182 to 198 for an
    // edge at 200. OnPaint and OnLButtonDown both use it, so the mark drawn is the mark clicked.
    return CRect(caption.right - 18, caption.top, caption.right - 2, caption.bottom);
}

int CRolloutContainer::GetPaneId(int position) const
{
    return position >= 0 && position < GetPaneCount() ? m_panes[static_cast<size_t>(position)].id : -1;
}

DWORD CRolloutContainer::GetPaneStyle(int id) const
{
    const Pane* pane = Find(id);
    return pane ? pane->style : 0;
}

CString CRolloutContainer::GetPaneCaption(int id) const
{
    const Pane* pane = Find(id);
    return pane ? pane->caption : CString();
}

CWnd* CRolloutContainer::GetPaneWindow(int id) const
{
    const Pane* pane = Find(id);
    return pane ? pane->window : nullptr;
}

BOOL CRolloutContainer::IsPaneEnabled(int id) const
{
    const Pane* pane = Find(id);
    return pane && pane->enabled;
}

BOOL CRolloutContainer::IsPaneShown(int id) const
{
    const Pane* pane = Find(id);
    return pane && pane->shown;
}

BOOL CRolloutContainer::IsPaneExpanded(int id) const
{
    const Pane* pane = Find(id);
    return pane && pane->expanded;
}

CRect CRolloutContainer::GetCaptionRect(int id) const
{
    const Pane* pane = Find(id);
    return pane ? pane->captionRect : CRect();
}

void CRolloutContainer::RecalcLayout()
{
    // The caption rectangles stay as the last layout left them, so painting and clicks during a
    // hold still match the old places.
    if (m_holds > 0)
    {
        m_layoutWanted = true;
        return;
    }
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    const int captionHeight = Metric(0, kDefaultCaptionHeight);
    const int gap = Metric(4, kDefaultGap);
    // Half of the metric goes to each side: a value of 10 insets a page by 5 left and right,
    // making it 190 wide in a client width of 200.
    const int margin = m_styler ? std::max(0, m_styler->GetMetric(6) / 2) : 0;
    // A stack that shrank or a container that grew leaves no empty space below the last pane.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, StackHeight() - static_cast<int>(client.Height())));
    // Starting above the client area scrolls captions and pages together; those scrolled out at
    // the top get negative coordinates.
    int y = -m_scroll;
    std::vector<Drawn> drawn;
    drawn.reserve(m_panes.size());
    for (Pane& pane : m_panes)
    {
        pane.captionRect.SetRectEmpty();
        const bool onShow = pane.shown;
        const bool open = onShow && pane.enabled && pane.expanded;
        if (onShow && (pane.style & kPaneCaption))
        {
            pane.captionRect.SetRect(0, y, client.Width(), y + captionHeight);
            y += captionHeight;
        }
        if (pane.window && pane.window->m_hWnd)
        {
            if (open)
            {
                // Placed before it is shown, so that the page does not appear at its old position
                // first. A closed page is not moved.
                pane.window->MoveWindow(margin, y, std::max(0, client.Width() - 2 * margin), pane.height, FALSE);
                y += pane.height;
            }
            // SW_SHOWNA shows the page without activating it, so a layout does not take the focus.
            pane.window->ShowWindow(open ? SW_SHOWNA : SW_HIDE);
        }
        if (onShow)
            y += gap;
        drawn.push_back(Drawn{pane.captionRect, pane.style, pane.enabled, pane.expanded});
    }
    // The captions are repainted when one of them moved or changed its look; the pages repaint
    // themselves, and a resized container repaints anyway.
    if (m_hWnd && drawn != m_drawn)
        Invalidate(TRUE);
    m_drawn = std::move(drawn);
    const int least = GetMinTrackHeight();
    // Without a window the old value is kept, so the first layout that has one still reports the
    // change. The message is posted, so the parent handles it after this layout has ended and may
    // resize the container then.
    if (least != m_minTrackHeight && m_hWnd)
    {
        m_minTrackHeight = least;
        if (CWnd* parent = GetParent())
            parent->PostMessage(kMsgTrackSizeChanged, 0, 0);
    }
}

void CRolloutContainer::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

BOOL CRolloutContainer::OnEraseBkgnd(CDC*)
{
    // Reported as done because OnPaint fills the whole client area itself; erasing first would
    // flicker.
    return TRUE;
}

void CRolloutContainer::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, Color(0, GetSysColor(COLOR_BTNFACE)));
    const COLORREF captionFace = Color(1, GetSysColor(COLOR_BTNFACE));
    const COLORREF edge = Color(2, GetSysColor(COLOR_BTNSHADOW));
    dc.SetBkMode(TRANSPARENT);
    for (const Pane& pane : m_panes)
    {
        if (pane.captionRect.IsRectEmpty())
            continue;
        CRect rect = pane.captionRect;
        // The edge colour fills the whole bar and the face covers all but one pixel around, which
        // leaves a frame.
        dc.FillSolidRect(&rect, edge);
        rect.DeflateRect(1, 1);
        dc.FillSolidRect(&rect, captionFace);
        dc.SetTextColor(GetSysColor(pane.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        CRect mark(rect.left + 4, rect.top, rect.left + 16, rect.bottom);
        dc.DrawText(CString(pane.expanded && pane.enabled ? "-" : "+"), &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        CRect text(rect.left + 20, rect.top, rect.right - 4, rect.bottom);
        const CRect remove = GetRemoveMarkRect(pane.id);
        if (!remove.IsRectEmpty())
        {
            // The caption text ends where the close mark begins, so a long one gets its ellipsis
            // before the mark.
            text.right = remove.left;
            CRect mark = remove;
            dc.DrawText(CString("x"), &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        dc.DrawText(pane.caption, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
}

void CRolloutContainer::OnLButtonDown(UINT, POINT point)
{
    for (Pane& pane : m_panes)
        if (pane.captionRect.PtInRect(point))
        {
            // Tested before the toggle below, as the mark lies inside the caption and a click on
            // it must not also collapse the pane. On a disabled pane neither happens.
            if (pane.enabled && GetRemoveMarkRect(pane.id).PtInRect(point))
            {
                // The owner decides; the pane may be gone when the message returns.
                if (CWnd* parent = GetParent())
                    parent->SendMessage(kMsgPaneRemove, static_cast<WPARAM>(pane.id), 0);
                return;
            }
            if (pane.enabled)
            {
                pane.expanded = !pane.expanded;
                RecalcLayout();
            }
            return;
        }
}
} // namespace quarnet
