/*
 * Keeps a view's scroll position, its selection band and its auto-scroll target working together.
 * View coordinates are client coordinates plus the scroll position, and the selection points are
 * stored in view coordinates so that they stay put while the view scrolls. A selection is driven
 * either by mouse messages in OnWndMsg (option 0) or by the owner through StartSelection,
 * MoveSelection and StopSelection. Both ways run the same Begin, Change and EndSelection hooks and
 * share their state, but only the owner's band is invalidated and painted here.
 */
#include "basalt/UScrollView.h"

#include "afx/Messages.h"

#include <algorithm>

namespace quarnet
{
CPoint CUAutoScroller::ScrollPositionFor(const CPoint& current, const CSize& client) const
{
    CPoint pos = current;
    // Works on each axis by itself, so one that already shows the target does not move. A target
    // larger than the client area never passes the first test and is shown from its start.
    const auto axis = [](LONG& p, LONG lo, LONG hi, LONG extent)
    {
        if (lo >= p && hi <= p + extent)
            return; // in sight already
        // A target from 500 to 600 in an extent of 300 gives 500 - (300 - 100) / 2 = 400, with 100
        // free on either side. The result may be negative or past the range; limiting it is left
        // to the scrolling.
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
    // OnScrollBy takes a distance, not a position.
    OnScrollBy(CSize(point.x - now.x, point.y - now.y), visible ? TRUE : FALSE);
    if (!visible)
    {
        // Only the position moves; the caller repaints.
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        GetScrollRange(SB_HORZ, &minX, &maxX);
        GetScrollRange(SB_VERT, &minY, &maxY);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. AfterScroll does not run for a position set this way.
        SetScrollPos(SB_HORZ, std::clamp(static_cast<int>(point.x), minX, std::max(minX, maxX)), FALSE);
        SetScrollPos(SB_VERT, std::clamp(static_cast<int>(point.y), minY, std::max(minY, maxY)), FALSE);
    }
}

// With the view scrolled to y = 200, client y 15 is view y 215; ViewToClient is the exact reverse.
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
    // Frees the scroller held before, so the argument must be another object or null, never the
    // pointer that GetAutoScroller returns.
    m_autoScroller.reset(scroller);
    AutoScrollUpdate();
}

void CUScrollView::AutoScrollUpdate()
{
    // A scroller handed over before the window exists is kept and takes effect at the next
    // AutoScrollUpdate.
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
    // A drag up or to the left leaves the end before the start; (50,80) to (20,30) becomes 20, 30,
    // 50, 80.
    r.NormalizeRect();
    return r;
}

void CUScrollView::PrePaint(CDC*) {}

void CUScrollView::PostPaint(CDC* dc)
{
    if (!m_ownerBand || !m_selecting || !dc)
        return;
    POINT a = m_selectionStart;
    POINT b = m_selectionEnd;
    ViewToClient(a);
    ViewToClient(b);
    CPen pen(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    // With an opaque white background the gaps of the dotted pen are drawn white, so the band
    // shows on dark content too.
    const int oldMode = dc->SetBkMode(OPAQUE);
    const COLORREF oldBack = dc->SetBkColor(RGB(255, 255, 255));
    if (m_selectionType == 1)
    {
        dc->MoveTo(a);
        dc->LineTo(b);
    }
    else
    {
        // The null brush leaves the content inside the band visible.
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        CRect r(a, b);
        r.NormalizeRect();
        dc->Rectangle(&r);
        dc->SelectObject(oldBrush);
    }
    dc->SetBkColor(oldBack);
    dc->SetBkMode(oldMode);
    // The pen must be out of the device context before it is destroyed at the end of this
    // function.
    dc->SelectObject(oldPen);
}

void CUScrollView::AfterScroll() {}

void CUScrollView::InvalidateBand()
{
    if (!m_hWnd)
        return;
    CRect r(m_selectionStart, m_selectionEnd);
    r.NormalizeRect();
    // The margin covers the pen's line on the edges and gives a level or upright line, whose
    // rectangle is empty, an area to repaint.
    r.InflateRect(2, 2);
    ViewToClient(static_cast<RECT&>(r));
    InvalidateRect(&r, FALSE);
}

void CUScrollView::StartSelection(const CRect& viewRect, int type)
{
    // A band still showing is invalidated first, while its points are known.
    if (m_ownerBand && m_selecting)
        InvalidateBand();
    m_ownerBand = true;
    m_selectionType = type;
    BeginSelection(viewRect.TopLeft());
    ChangeSelection(viewRect.BottomRight());
    InvalidateBand();
}

void CUScrollView::MoveSelection(const CRect& viewRect)
{
    if (!m_ownerBand || !m_selecting)
        return;
    // Invalidates the old place before the points change and the new one after, so no trace of the
    // band stays behind.
    InvalidateBand();
    // The owner may move the start too (a preview rectangle that follows the mouse).
    m_selectionStart = viewRect.TopLeft();
    ChangeSelection(viewRect.BottomRight());
    InvalidateBand();
}

void CUScrollView::StopSelection()
{
    if (!m_ownerBand)
        return;
    if (m_selecting)
        InvalidateBand();
    // Ends at the last point, so the selection can still be read afterwards.
    EndSelection(m_selectionEnd);
    m_ownerBand = false;
}

bool CUScrollView::EnsureVisible(const CPoint& viewPoint)
{
    if (!m_hWnd)
        return false;
    CRect client;
    GetClientRect(&client);
    ClientToView(static_cast<RECT&>(client));
    CSize step(0, 0);
    // right and bottom lie just outside the client area, hence the + 1: with 200 to 300 in sight,
    // x = 305 gives a step of 6 and becomes the last visible column.
    if (viewPoint.x < client.left)
        step.cx = viewPoint.x - client.left;
    else if (viewPoint.x >= client.right)
        step.cx = viewPoint.x - client.right + 1;
    if (viewPoint.y < client.top)
        step.cy = viewPoint.y - client.top;
    else if (viewPoint.y >= client.bottom)
        step.cy = viewPoint.y - client.bottom + 1;
    if (step.cx == 0 && step.cy == 0)
        return false;
    const CPoint before = GetDeviceScrollPosition();
    ScrollToPosition(CPoint(before.x + step.cx, before.y + step.cy), 1);
    // Compares positions because at the end of the scroll range a step may move nothing.
    return GetDeviceScrollPosition() != before;
}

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
    // Runs after the base class has scrolled, so an override of AfterScroll reads the new
    // position.
    if (moved && bDoScroll)
        AfterScroll();
    return moved;
}

BOOL CUScrollView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_option == 0)
    {
        // The coordinates are signed: with the mouse captured, a drag can go left of or above the
        // client area, where 0xFFFB means -5.
        CPoint p(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        switch (message)
        {
        case WM_LBUTTONDOWN:
            ClientToView(p);
            // Capture keeps the move and button-up messages coming when the drag leaves the
            // window.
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
    // The base class gets every message, those used for the band included, so mapped handlers
    // still run.
    return CScrollView::OnWndMsg(message, wParam, lParam, pResult);
}
} // namespace quarnet
