/*
 * Moves and stretches anchored child windows when their parent changes size. AddAnchor stores a
 * child's rectangle with the client size of that moment, and UpdateLayout, run on WM_SIZE or
 * called directly, shifts each edge by its percentage of the growth since then. Entries hold plain
 * pointers, so a child must be removed before its CWnd object goes away.
 */
#include "basalt_desk/ClientResizeWnd.h"

#include <algorithm>

namespace quarnet
{
BEGIN_MESSAGE_MAP(CClientResizeWnd, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CClientResizeWnd::AddAnchor(CWnd* child, Anchor anchor)
{
    if (!child || !child->GetSafeHwnd() || !GetSafeHwnd())
        return;
    // Dropping the earlier entry keeps one entry per child, measured from its present place.
    RemoveAnchor(child);
    RECT client{};
    GetClientRect(&client);
    RECT rect{};
    child->GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_entries.push_back(Entry{child, anchor, rect, SIZE{client.right - client.left, client.bottom - client.top}});
}

void CClientResizeWnd::RemoveAnchor(CWnd* child)
{
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [child](const Entry& e) { return e.child == child; }),
        m_entries.end());
}

bool CClientResizeWnd::IsAnchored(const CWnd* child) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [child](const Entry& e) { return e.child == child; });
}

void CClientResizeWnd::UpdateLayout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int dx = client.right - client.left;
    const int dy = client.bottom - client.top;
    for (const Entry& e : m_entries)
    {
        if (!e.child->GetSafeHwnd())
            continue;
        // Growth is taken per entry, as children may be anchored at different client sizes. From
        // width 400 to 500, gx is 100, and an edge at 50 percent moves by 50.
        const int gx = dx - e.client.cx, gy = dy - e.client.cy;
        RECT r = e.rect;
        r.left += gx * e.anchor.left / 100;
        r.right += gx * e.anchor.right / 100;
        r.top += gy * e.anchor.top / 100;
        r.bottom += gy * e.anchor.bottom / 100;
        // Shrinking can push the right edge past the left; the size then stops at zero.
        r.right = std::max(r.left, r.right);
        r.bottom = std::max(r.top, r.bottom);
        e.child->MoveWindow(&r, TRUE);
    }
}

void CClientResizeWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED)
        UpdateLayout();
}
} // namespace quarnet
