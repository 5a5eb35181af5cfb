/*
 * Shares a window's client area between two panes and a bar. The setters change the ideals,
 * visibility, style or mode and then call RecalcLayout, which turns them into the current extents
 * and moves the child windows. Painting and hit testing take the bar's place from those extents
 * through GetBarRect. A drag writes new ideals and runs through the same layout, so the ideals
 * remain the source and the extents the result. Panes are numbered 1 and 2 outside, and stored at
 * index 0 and 1.
 */
#include "basalt/FlatSplitterWnd.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
BEGIN_MESSAGE_MAP(CFlatSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CFlatSplitterWnd::CFlatSplitterWnd() = default;
CFlatSplitterWnd::~CFlatSplitterWnd() = default;

BOOL CFlatSplitterWnd::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(exStyle, "BasaltFlatSplitter", "", style | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

void CFlatSplitterWnd::SetPane(int pane, CWnd* window)
{
    if (!ValidPane(pane))
        return;
    // A window that held this place before is only forgotten, neither hidden nor destroyed; that
    // is left to the owner.
    m_panes[pane - 1] = window;
    RecalcLayout();
}

CWnd* CFlatSplitterWnd::GetPane(int pane) const
{
    return ValidPane(pane) ? m_panes[pane - 1] : nullptr;
}

void CFlatSplitterWnd::ModifySplitterStyle(DWORD remove, DWORD add)
{
    // Removal comes before adding, so a flag given in both ends up set.
    const DWORD style = (m_style & ~remove) | add;
    if (style == m_style)
        return;
    m_style = style;
    RecalcLayout();
}

void CFlatSplitterWnd::SetSizingMode(int mode)
{
    if ((mode != kSizingKeepSecond && mode != kSizingProportional) || mode == m_sizingMode)
        return;
    m_sizingMode = mode;
    RecalcLayout();
}

void CFlatSplitterWnd::SetIdeals(int first, int second)
{
    m_ideals[0] = std::max(0, first);
    m_ideals[1] = std::max(0, second);
    RecalcLayout();
}

void CFlatSplitterWnd::SetPaneIdeal(int pane, int ideal)
{
    if (!ValidPane(pane))
        return;
    m_ideals[pane - 1] = std::max(0, ideal);
    RecalcLayout();
}

int CFlatSplitterWnd::GetPaneIdeal(int pane) const
{
    return ValidPane(pane) ? m_ideals[pane - 1] : 0;
}

void CFlatSplitterWnd::ShowPane(int pane, BOOL show)
{
    // Comparing with show != FALSE lets every non-zero BOOL count as shown, and an unchanged state
    // costs no new layout.
    if (!ValidPane(pane) || m_visible[pane - 1] == (show != FALSE))
        return;
    m_visible[pane - 1] = show != FALSE;
    RecalcLayout();
}

BOOL CFlatSplitterWnd::IsPaneVisible(int pane) const
{
    return ValidPane(pane) && m_visible[pane - 1];
}

int CFlatSplitterWnd::GetPaneExtent(int pane) const
{
    return ValidPane(pane) ? m_extents[pane - 1] : 0;
}

int CFlatSplitterWnd::CalcPanesSummWidth() const
{
    return m_extents[0] + m_extents[1];
}

int CFlatSplitterWnd::Length() const
{
    // The setters may run before the window exists; the extents are then 0 until OnSize lays the
    // panes out.
    if (!m_hWnd)
        return 0;
    CRect client;
    GetClientRect(&client);
    return std::max(0, static_cast<int>(Stacked() ? client.Height() : client.Width()));
}

int CFlatSplitterWnd::FirstExtent(int available) const
{
    // Pane 1 gives way first: with 396 available and an ideal of 100 for pane 2, pane 1 gets 296;
    // with 60 available it gets 0 and pane 2 takes all 60.
    if (m_sizingMode == kSizingKeepSecond)
        return std::max(0, available - std::min(available, m_ideals[1]));
    // Added as double, so that two large ideals cannot overflow an int. Ideals of 100 and 300 with
    // 396 available give pane 1 a quarter, 99; two zero ideals have no ratio, so the space is
    // halved.
    const double sum = static_cast<double>(m_ideals[0]) + m_ideals[1];
    if (sum <= 0)
        return available / 2;
    return std::clamp(static_cast<int>(std::lround(available * (m_ideals[0] / sum))), 0, available);
}

CRect CFlatSplitterWnd::GetBarRect() const
{
    if (!m_visible[0] || !m_visible[1] || !m_hWnd)
        return CRect(0, 0, 0, 0);
    CRect client;
    GetClientRect(&client);
    if (Stacked())
        return CRect(client.left, m_extents[0], client.right, m_extents[0] + kBarWidth);
    return CRect(m_extents[0], client.top, m_extents[0] + kBarWidth, client.bottom);
}

void CFlatSplitterWnd::RecalcLayout()
{
    const int length = Length();
    if (m_visible[0] && m_visible[1])
    {
        const int available = std::max(0, length - kBarWidth);
        m_extents[0] = FirstExtent(available);
        // Taken as the remainder, so rounding in FirstExtent leaves no gap: 396 - 99 = 297.
        m_extents[1] = available - m_extents[0];
    }
    else
    {
        m_extents[0] = m_visible[0] ? length : 0;
        m_extents[1] = m_visible[0] ? 0 : (m_visible[1] ? length : 0);
    }
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    for (int i = 0; i < 2; ++i)
    {
        CWnd* window = m_panes[i];
        if (!window || !window->GetSafeHwnd())
            continue;
        if (!m_visible[i])
        {
            window->ShowWindow(SW_HIDE);
            continue;
        }
        // Pane 2 starts behind the bar only when pane 1 shows, for example at 99 + 4 = 103;
        // otherwise it starts at 0.
        const int start = i == 0 || !m_visible[0] ? 0 : m_extents[0] + kBarWidth;
        CRect rect = client;
        if (Stacked())
            rect.SetRect(client.left, start, client.right, start + m_extents[i]);
        else
            rect.SetRect(start, client.top, start + m_extents[i], client.bottom);
        window->MoveWindow(&rect, TRUE);
        // Shows the pane without activating it, so a new layout does not take the activation from
        // another window.
        window->ShowWindow(SW_SHOWNA);
    }
    Invalidate(TRUE);
}

void CFlatSplitterWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CFlatSplitterWnd::OnPaint()
{
    // Constructed even when there is no bar to draw, because it validates the update region;
    // without that WM_PAINT would keep coming.
    CPaintDC dc(this);
    const CRect bar = GetBarRect();
    if (!bar.IsRectEmpty())
        dc.FillSolidRect(&bar, GetSysColor(COLOR_BTNFACE));
}

void CFlatSplitterWnd::OnLButtonDown(UINT, POINT point)
{
    if (m_style & kStyleFixedBar)
        return;
    const CRect bar = GetBarRect();
    if (bar.IsRectEmpty() || !bar.PtInRect(point))
        return;
    m_dragging = true;
    // Remembers where on the bar the user gripped it, so the bar does not jump: a press at 101 on
    // a bar starting at 99 gives 2, and a move to 151 puts the bar at 149.
    m_dragOffset = (Stacked() ? point.y : point.x) - m_extents[0];
    SetCapture();
}

void CFlatSplitterWnd::OnMouseMove(UINT, POINT point)
{
    if (!m_dragging)
        return;
    const int available = std::max(0, Length() - kBarWidth);
    const int first = std::clamp((Stacked() ? point.y : point.x) - m_dragOffset, 0, available);
    // What the user chose becomes the ideal, so that it is what the owner stores.
    m_ideals[0] = first;
    // The two ideals add up to the available space, so both sizing modes give back exactly the
    // dragged position.
    m_ideals[1] = available - first;
    RecalcLayout();
}

void CFlatSplitterWnd::OnLButtonUp(UINT, POINT)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ReleaseCapture();
}
} // namespace quarnet
