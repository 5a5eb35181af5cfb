// Floating command bars: a tool bar taken off the site stands in a small frame of its own with a
// caption to drag it by; a double click on the caption (or on the docked bar's gripper) docks it
// back at the side and row it came from, or floats it again where it floated last.
#include "afx/Monitor.h"
#include "afx/PaintDC.h"
#include "xtp/CommandBars.h"
#include "xtp/PaintManager.h"

#include <algorithm>

namespace
{
constexpr int kCaption = 16; // caption height of the floating frame
constexpr int kBorder = 2;
constexpr int kGripper = 8; // the docked bar's gripper, at its left

// The rectangle moved (and if need be shrunk) into the work area of the screen that shows most of it,
// or of the nearest screen when none shows any of it.
CRect OnScreen(CRect r)
{
    HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfo(monitor, &info))
        return r;
    const CRect work(info.rcWork);
    const int w = std::min<int>(r.Width(), work.Width());
    const int h = std::min<int>(r.Height(), work.Height());
    const int left = std::clamp<int>(r.left, work.left, work.right - w);
    const int top = std::clamp<int>(r.top, work.top, work.bottom - h);
    return CRect(left, top, left + w, top + h);
}

class FloatFrame : public CWnd
{
public:
    FloatFrame(CXTPCommandBars* bars, CXTPCommandBar* bar) : m_bars(bars), m_bar(bar) {}

    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        CXTPPaintManager* paint = XTPPaintManager();
        dc.FillSolidRect(&r, paint->GetBorderColor());
        CRect caption(r.left, r.top, r.right, r.top + kCaption);
        dc.FillSolidRect(&caption, RGB(106, 129, 173));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        caption.left += 4;
        dc.DrawText(m_bar->GetTitle(), &caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    }
    void OnLButtonDown(UINT, POINT point)
    {
        if (point.y >= kCaption)
            return;
        m_dragging = true;
        m_start = point;
        ClientToScreen(&m_start);
        GetWindowRect(&m_startRect);
        SetCapture();
        // The keyboard follows the drag, so that Escape reaches it.
        m_focusBefore = ::GetFocus();
        SetFocus();
    }
    void OnMouseMove(UINT, POINT point)
    {
        if (!m_dragging)
            return;
        CPoint at = point;
        ClientToScreen(&at);
        MoveWindow(m_startRect.left + at.x - m_start.x, m_startRect.top + at.y - m_start.y, m_startRect.Width(),
                   m_startRect.Height());
    }
    void OnLButtonUp(UINT, POINT) { EndDrag(true); }
    void OnKeyDown(UINT key, UINT, UINT)
    {
        if (key == VK_ESCAPE)
            EndDrag(false);
    }
    void OnCaptureChanged(CWnd* wnd)
    {
        // The mouse taken away half-way: the frame goes back.
        if (m_dragging && wnd != this)
            EndDrag(false);
    }
    void OnLButtonDblClk(UINT, POINT point)
    {
        if (point.y < kCaption)
            m_bars->DockCommandBar(m_bar);
    }
    DECLARE_MESSAGE_MAP()

private:
    void EndDrag(bool keep)
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        if (!keep)
            MoveWindow(&m_startRect);
        if (::GetCapture() == GetSafeHwnd())
            ::ReleaseCapture();
        const HWND focus = m_focusBefore;
        m_focusBefore = nullptr;
        if (focus && ::IsWindow(focus) && ::GetFocus() == GetSafeHwnd())
            ::SetFocus(focus);
    }
    CXTPCommandBars* m_bars;
    CXTPCommandBar* m_bar;
    bool m_dragging = false;
    CPoint m_start;
    CRect m_startRect;
    HWND m_focusBefore = nullptr;
};
BEGIN_MESSAGE_MAP(FloatFrame, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()
} // namespace

BOOL CXTPCommandBars::FloatCommandBar(CXTPCommandBar* bar, const RECT* screenRect)
{
    if (!bar || bar->GetType() != xtpBarTypeNormal || bar->m_commandBars != this || !m_site || !m_site->GetSafeHwnd() ||
        !bar->GetSafeHwnd())
        return FALSE;
    CClientDC dc(bar);
    const CSize size = bar->CalcSize(&dc);
    CPoint at;
    if (screenRect)
        at = CPoint(screenRect->left, screenRect->top);
    else if (!bar->m_floatRect.IsRectEmpty())
        at = bar->m_floatRect.TopLeft();
    else
    {
        CRect docked;
        bar->GetWindowRect(&docked);
        at = docked.TopLeft() + CSize(kCaption, kCaption);
    }
    const CRect frameRect = OnScreen(CRect(at, CSize(size.cx + 2 * kBorder, size.cy + kCaption + 2 * kBorder)));
    auto* frame = static_cast<FloatFrame*>(bar->m_floatFrame.get());
    if (!frame || !frame->GetSafeHwnd())
    {
        bar->m_floatFrame.reset();
        auto made = std::make_unique<FloatFrame>(this, bar);
        if (!made->CreateEx(WS_EX_TOOLWINDOW, "AfxWnd", bar->GetTitle(), WS_POPUP, frameRect, m_site, 0))
            return FALSE;
        bar->m_floatFrame = std::move(made);
        frame = static_cast<FloatFrame*>(bar->m_floatFrame.get());
    }
    frame->MoveWindow(&frameRect);
    if (bar->m_position != xtpBarFloating)
    {
        bar->m_dockedPosition = bar->m_position;
        bar->m_position = xtpBarFloating;
        bar->SetParent(frame);
    }
    bar->MoveWindow(kBorder, kCaption + kBorder, frameRect.Width() - 2 * kBorder,
                    frameRect.Height() - kCaption - 2 * kBorder);
    bar->m_floatRect = frameRect;
    if (bar->IsVisible())
    {
        bar->ShowWindow(SW_SHOWNA);
        frame->ShowWindow(SW_SHOWNA);
    }
    bar->Reposition();
    frame->Invalidate();
    RecalcFrameLayout();
    return TRUE;
}

BOOL CXTPCommandBars::DockCommandBar(CXTPCommandBar* bar, XTPBarPosition position)
{
    if (!bar || bar->GetType() == xtpBarTypePopup || bar->m_commandBars != this)
        return FALSE;
    if (position == xtpBarFloating || position == xtpBarPopup)
        position = bar->m_position == xtpBarFloating ? bar->m_dockedPosition : bar->m_position;
    if (bar->m_position == xtpBarFloating)
    {
        // The frame stays (hidden) for the next float: it may be the window whose click docks the bar.
        if (CWnd* frame = bar->m_floatFrame.get(); frame && frame->GetSafeHwnd())
        {
            frame->GetWindowRect(&bar->m_floatRect);
            if (m_site && m_site->GetSafeHwnd() && bar->GetSafeHwnd())
                bar->SetParent(m_site);
            frame->ShowWindow(SW_HIDE);
        }
    }
    bar->m_position = position;
    RecalcFrameLayout();
    return TRUE;
}

void CXTPCommandBar::OnLButtonDblClk(UINT, POINT point)
{
    // A double click on the docked bar's gripper floats it.
    if (m_commandBars && m_barType == xtpBarTypeNormal && m_gripper && m_position != xtpBarFloating &&
        point.x < kGripper)
        m_commandBars->FloatCommandBar(this);
}
