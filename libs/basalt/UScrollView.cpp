#include "basalt/UScrollView.h"

#include "afx/Messages.h"

#include <algorithm>

namespace quarnet
{
CPoint CUAutoScroller::ScrollPositionFor(const CPoint& current, const CSize& client) const
{
    CPoint pos = current;
    const auto axis = [](LONG& p, LONG lo, LONG hi, LONG extent)
    {
        if (lo >= p && hi <= p + extent)
            return; // in sight already
        p = (hi - lo > extent) ? lo : lo - (extent - (hi - lo)) / 2;
    };
    axis(pos.x, m_target.left, m_target.right, client.cx);
    axis(pos.y, m_target.top, m_target.bottom, client.cy);
    return pos;
}

CUScrollView::CUScrollView() = default;
CUScrollView::~CUScrollView() = default;

void CUScrollView::ScrollToPosition(POINT point, int visible)
{
    const CPoint now = GetDeviceScrollPosition();
    OnScrollBy(CSize(point.x - now.x, point.y - now.y), visible ? TRUE : FALSE);
    if (!visible)
    {
        // Only the position moves; the caller repaints.
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        GetScrollRange(SB_HORZ, &minX, &maxX);
        GetScrollRange(SB_VERT, &minY, &maxY);
        SetScrollPos(SB_HORZ, std::clamp(static_cast<int>(point.x), minX, std::max(minX, maxX)), FALSE);
        SetScrollPos(SB_VERT, std::clamp(static_cast<int>(point.y), minY, std::max(minY, maxY)), FALSE);
    }
}

void CUScrollView::ClientToView(POINT& point) const
{
    const CPoint s = GetDeviceScrollPosition();
    point.x += s.x;
    point.y += s.y;
}

void CUScrollView::ViewToClient(POINT& point) const
{
    const CPoint s = GetDeviceScrollPosition();
    point.x -= s.x;
    point.y -= s.y;
}

void CUScrollView::ClientToView(RECT& rect) const
{
    const CPoint s = GetDeviceScrollPosition();
    ::OffsetRect(&rect, s.x, s.y);
}

void CUScrollView::ViewToClient(RECT& rect) const
{
    const CPoint s = GetDeviceScrollPosition();
    ::OffsetRect(&rect, -s.x, -s.y);
}

void CUScrollView::AutoScroll(CUAutoScroller* scroller)
{
    m_autoScroller.reset(scroller);
    AutoScrollUpdate();
}

void CUScrollView::AutoScrollUpdate()
{
    if (!m_autoScroller || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    ScrollToPosition(m_autoScroller->ScrollPositionFor(GetDeviceScrollPosition(), client.Size()), 1);
}

void CUScrollView::FillOutsideRect(CDC* dc, COLORREF color)
{
    CBrush brush(color);
    CScrollView::FillOutsideRect(dc, &brush);
}

CRect CUScrollView::GetSelectionRect() const
{
    CRect r(m_selectionStart, m_selectionEnd);
    r.NormalizeRect();
    return r;
}

void CUScrollView::PrePaint(CDC*) {}
void CUScrollView::PostPaint(CDC*) {}
void CUScrollView::AfterScroll() {}

void CUScrollView::BeginSelection(const CPoint& viewPoint)
{
    m_selecting = true;
    m_selectionStart = m_selectionEnd = viewPoint;
}

void CUScrollView::ChangeSelection(const CPoint& viewPoint)
{
    m_selectionEnd = viewPoint;
}

void CUScrollView::EndSelection(const CPoint& viewPoint)
{
    m_selectionEnd = viewPoint;
    m_selecting = false;
}

BOOL CUScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const BOOL moved = CScrollView::OnScrollBy(sizeScroll, bDoScroll);
    if (moved && bDoScroll)
        AfterScroll();
    return moved;
}

BOOL CUScrollView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_option == 0)
    {
        CPoint p(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        switch (message)
        {
        case WM_LBUTTONDOWN:
            ClientToView(p);
            SetCapture();
            BeginSelection(p);
            break;
        case WM_MOUSEMOVE:
            if (m_selecting)
            {
                ClientToView(p);
                ChangeSelection(p);
            }
            break;
        case WM_LBUTTONUP:
            if (m_selecting)
            {
                ClientToView(p);
                ReleaseCapture();
                EndSelection(p);
            }
            break;
        default:
            break;
        }
    }
    return CScrollView::OnWndMsg(message, wParam, lParam, pResult);
}
} // namespace quarnet
