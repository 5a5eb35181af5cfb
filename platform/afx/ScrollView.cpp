/*
 * Scrolls a view whose content may be larger than its window. SetScrollSizes converts the logical
 * sizes to device units, and UpdateBars derives the scroll ranges from them, again after each
 * WM_SIZE. Scroll bar messages, the wheel and ScrollToPosition all become a device-unit distance
 * for OnScrollBy, which limits it, moves the bars and repaints. The bars themselves hold the
 * position; OnPrepareDC reads it back to shift the drawing. Sizes must be set before scrolling has
 * any effect, since the totals start at zero.
 */
#include "afx/ScrollView.h"

#include "afx/PrintInfo.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

CSize CScrollView::ToDevice(SIZE logical) const
{
    if (m_nMapMode == MM_TEXT)
        return CSize(logical.cx, logical.cy);
    // The other mapping modes depend on the device resolution, so a screen DC does the conversion.
    // Without one, the logical size is used unchanged.
    HDC screen = ::GetDC(nullptr);
    if (!screen)
        return CSize(logical.cx, logical.cy);
    ::SetMapMode(screen, m_nMapMode);
    POINT p[2] = {{0, 0}, {logical.cx, logical.cy}};
    ::LPtoDP(screen, p, 2);
    ::ReleaseDC(nullptr, screen);
    // The difference of two mapped points cancels any origin offset. The metric and English modes
    // have y pointing up, so abs is needed to get a positive height.
    return CSize(std::abs(p[1].x - p[0].x), std::abs(p[1].y - p[0].y));
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = CSize(std::max<LONG>(sizeTotal.cx, 0), std::max<LONG>(sizeTotal.cy, 0));
    m_totalDev = ToDevice(m_totalLog);
    m_pageDev = ToDevice(sizePage);
    m_lineDev = ToDevice(sizeLine);
    // Zero asks for a default: a page is a tenth of the total and a line a tenth of a page. A
    // total of 2000 gives 200 and 20; a total of 50 gives 5 and, by the lower limit, 1.
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = std::max<LONG>(m_pageDev.cx / 10, 1);
    if (m_lineDev.cy == 0)
        m_lineDev.cy = std::max<LONG>(m_pageDev.cy / 10, 1);
    // Without a window the sizes are only stored; OnSize applies them to the bars later.
    if (m_hWnd)
    {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::UpdateBars()
{
    // Showing or hiding a bar changes the client area and can send WM_SIZE, which leads back here
    // through OnSize. The flag stops that recursion.
    if (m_bInsideUpdate || !m_hWnd)
        return;
    m_bInsideUpdate = TRUE;
    CRect client;
    GetClientRect(&client);
    const int bars[2] = {SB_HORZ, SB_VERT};
    const LONG total[2] = {m_totalDev.cx, m_totalDev.cy};
    const LONG view[2] = {client.Width(), client.Height()};
    for (int i = 0; i < 2; ++i)
    {
        // The furthest position at which the content still fills the window: a total of 1000 in a
        // view of 300 gives 700. Zero or less means that everything fits and no bar is needed.
        const LONG maxPos = std::max<LONG>(total[i] - view[i], 0);
        if (maxPos > 0)
        {
            SetScrollRange(bars[i], 0, static_cast<int>(maxPos), FALSE);
            // Set after the range, so a position beyond a range that has just shrunk is pulled
            // back to the new end.
            SetScrollPos(bars[i], std::min(GetScrollPos(bars[i]), static_cast<int>(maxPos)), TRUE);
            ShowScrollBar(static_cast<UINT>(bars[i]), TRUE);
        }
        else
        {
            SetScrollPos(bars[i], 0, FALSE);
            SetScrollRange(bars[i], 0, 0, FALSE);
            ShowScrollBar(static_cast<UINT>(bars[i]), FALSE);
        }
    }
    m_bInsideUpdate = FALSE;
}

CPoint CScrollView::GetDeviceScrollPosition() const
{
    // No member keeps a copy of the position, so whatever moves the bars moves the view's origin
    // as well.
    return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const
{
    CPoint p = GetDeviceScrollPosition();
    // In modes with y pointing up, a view scrolled down reports a negative y. ScrollToPosition
    // expects the same convention, so a value from here can be passed back to it.
    if (m_nMapMode != MM_TEXT)
    {
        HDC screen = ::GetDC(nullptr);
        if (screen)
        {
            ::SetMapMode(screen, m_nMapMode);
            ::DPtoLP(screen, &p, 1);
            ::ReleaseDC(nullptr, screen);
        }
    }
    return p;
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const
{
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

void CScrollView::ScrollToPosition(POINT pt)
{
    CPoint dev(pt);
    if (m_nMapMode != MM_TEXT)
    {
        HDC screen = ::GetDC(nullptr);
        if (screen)
        {
            ::SetMapMode(screen, m_nMapMode);
            ::LPtoDP(screen, &dev, 1);
            ::ReleaseDC(nullptr, screen);
        }
    }
    const CPoint now = GetDeviceScrollPosition();
    // Passed on as a distance so that OnScrollBy applies the limits; a point outside the range
    // ends at the nearest edge.
    OnScrollBy(CSize(dev.x - now.x, dev.y - now.y), TRUE);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    GetScrollRange(SB_HORZ, &minX, &maxX);
    GetScrollRange(SB_VERT, &minY, &maxY);
    const CPoint now = GetDeviceScrollPosition();
    // With a range of 0 to 700 and a position of 680, a request for 50 stops at 700. The inner max
    // keeps the upper limit from falling below the lower one, which std::clamp requires.
    const int x = std::clamp(static_cast<int>(now.x + sizeScroll.cx), minX, std::max(minX, maxX));
    const int y = std::clamp(static_cast<int>(now.y + sizeScroll.cy), minY, std::max(minY, maxY));
    if (x == now.x && y == now.y)
        return FALSE;
    // With bDoScroll FALSE nothing moves; the result only tells whether the request would change
    // the position.
    if (bDoScroll)
    {
        SetScrollPos(SB_HORZ, x, TRUE);
        SetScrollPos(SB_VERT, y, TRUE);
        Invalidate(TRUE);
    }
    return TRUE;
}

BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    // Turns a scroll code into a distance from the current position. The left and right codes
    // share their values with up and down, so one switch serves both bars. Results may overshoot,
    // because OnScrollBy limits them.
    auto amount = [&](UINT code, int bar, LONG page, LONG line) -> LONG
    {
        int lo = 0, hi = 0;
        GetScrollRange(bar, &lo, &hi);
        const int cur = GetScrollPos(bar);
        switch (code)
        {
        case SB_TOP:
            return lo - cur;
        case SB_BOTTOM:
            return hi - cur;
        case SB_LINEUP:
            return -line;
        case SB_LINEDOWN:
            return line;
        case SB_PAGEUP:
            return -page;
        case SB_PAGEDOWN:
            return page;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // Thumb codes carry an absolute position, so the current one is subtracted to get a
            // distance.
            return static_cast<int>(nPos) - cur;
        default:
            return 0;
        }
    };
    const UINT h = nScrollCode & 0xFF, v = (nScrollCode >> 8) & 0xFF;
    CSize delta(h == 0xFF ? 0 : amount(h, SB_HORZ, m_pageDev.cx, m_lineDev.cx),
                v == 0xFF ? 0 : amount(v, SB_VERT, m_pageDev.cy, m_lineDev.cy));
    return OnScrollBy(delta, bDoScroll);
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    // 0xFF in the high byte marks the vertical direction as not requested; OnVScroll does the
    // reverse.
    OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, POINT)
{
    // One notch forward (120) gives -3 lines, that is, upwards. Multiplying before dividing keeps
    // part of a notch: 60 gives -180 / 120 = -1, where dividing first would give 0.
    const LONG lines = -static_cast<LONG>(zDelta) * 3 / WHEEL_DELTA;
    return OnScrollBy(CSize(0, lines * m_lineDev.cy), TRUE);
}

void CScrollView::OnSize(UINT, int, int)
{
    UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    pDC->SetMapMode(m_nMapMode);
    if (!pDC->IsPrinting())
    {
        CPoint origin = GetDeviceScrollPosition();
        // The negative position moves the content up and left: at position 40, the content's pixel
        // 40 lands on the window's pixel 0.
        CPoint offset(-origin.x, -origin.y);
        if (m_bCenter)
        {
            CRect client;
            GetClientRect(&client);
            // Centring applies to each direction separately and only where the content is smaller:
            // 200 wide in a client of 500 starts at 150.
            if (m_totalDev.cx < client.Width())
                offset.x = (client.Width() - m_totalDev.cx) / 2;
            if (m_totalDev.cy < client.Height())
                offset.y = (client.Height() - m_totalDev.cy) / 2;
        }
        // The viewport origin is in device units, as the scroll position is, so no conversion is
        // needed in any mapping mode.
        pDC->SetViewportOrg(offset.x, offset.y);
    }
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::FillOutsideRect(CDC* pDC, CBrush* pBrush)
{
    // In device units: the client area right of and below the scroll area.
    const int saved = pDC->SaveDC();
    // Resets mode and origins because OnPrepareDC may have shifted them; RestoreDC gives the
    // caller its settings back.
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(0, 0);
    pDC->SetWindowOrg(0, 0);
    CRect client;
    GetClientRect(&client);
    const CPoint pos = GetDeviceScrollPosition();
    const int right = m_totalDev.cx - pos.x;
    const int bottom = m_totalDev.cy - pos.y;
    if (right < client.right)
    {
        CRect r(std::max(right, 0), 0, client.right, client.bottom);
        pDC->FillRect(&r, pBrush);
    }
    if (bottom < client.bottom)
    {
        // Ends where the right strip begins, so the corner is not filled twice. The rectangle is
        // empty when the right strip already covers the whole width.
        CRect r(0, std::max(bottom, 0), std::min<int>(right, client.right), client.bottom);
        if (r.right > r.left)
            pDC->FillRect(&r, pBrush);
    }
    pDC->RestoreDC(saved);
}

void CScrollView::ResizeParentToFit(BOOL bShrinkOnly)
{
    CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    CRect client, frameRect;
    GetClientRect(&client);
    frame->GetWindowRect(&frameRect);
    // Negative when the window is larger than the content: 300 in a client of 400 gives -100.
    const int dx = m_totalDev.cx - client.Width();
    const int dy = m_totalDev.cy - client.Height();
    if (bShrinkOnly && dx >= 0 && dy >= 0)
        return;
    // The borders are assumed to stay the same, so the client's difference is added to the frame's
    // size. When only shrinking, a positive difference counts as 0 and that direction keeps its
    // size.
    const int w = frameRect.Width() + (bShrinkOnly ? std::min(dx, 0) : dx);
    const int h = frameRect.Height() + (bShrinkOnly ? std::min(dy, 0) : dy);
    frame->SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
