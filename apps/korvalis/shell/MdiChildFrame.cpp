/*
 * An MDI child frame that gives up the system caption and handles its non-client area itself: size
 * calculation, painting, hit testing and button clicks. CalcFrameRects and GetCaptionButtons are
 * the shared source of geometry, so OnNcCalcSize, OnNcPaint and HitTest agree on where things lie.
 * Mouse and activation handlers record their state in MdiChildFrameState and call RedrawFrame,
 * which leads back to OnNcPaint; releasing the mouse on a caption button ends in a posted
 * WM_SYSCOMMAND. While maximised, the frame paints nothing and counts as all client area.
 * Interactive moving and sizing also pass through the snapper while snapping is enabled.
 */
#include "korvalis/shell/MdiChildFrame.h"

#include "afx/FrameControl.h"
#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "afx/UxTheme.h"
#include "basalt/GdiHelpers.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SnapToGridWindow.h"
#include "basalt/SystemFontManager.h"
#include "korvalis/shell/VisualTheme.h"

#include <algorithm>

namespace quarnet
{
struct MdiChildFrameState
{
    // The frame passes itself while it is still being constructed, so there is no window handle
    // yet at this point.
    explicit MdiChildFrameState(CWnd* frame) : snapper(frame), frame(frame) {}

    int active = 0;
    int closeDisabled = 0;
    int hotHit = 0;     // while mouse-leave tracking is on
    int pressedHit = 0; // caption button held pressed
    int snapEnabled = 1;
    SnapToGridWindowImpl snapper;
    CWnd* frame;
    bool tracking = false; // mouse-leave tracking of the non-client area is on
};

namespace
{
// 96-DPI sizes at the screen's DPI; the gap is fixed at the first use, as the program's metrics are.
int ButtonGap()
{
    static const int gap = CScreenDPIInfo::Instance().ToScreenDPI(3);
    return gap;
}
int TextIndent()
{
    return CScreenDPIInfo::Instance().ToScreenDPI(4);
}
int ZoneWidth()
{
    return CScreenDPIInfo::Instance().ToScreenDPI(3);
}
int GripSize()
{
    return CScreenDPIInfo::Instance().ToScreenDPI(10);
}

// Half-open test: the left and top edges belong to the rectangle, the right and bottom ones do
// not, so two adjoining rectangles never both claim a point.
bool In(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool IsCaptionButton(int hit)
{
    return hit == MdiChildFrame::HitClose || hit == MdiChildFrame::HitMaximize || hit == MdiChildFrame::HitMinimize;
}

CRect Deflated(const RECT& r, int by)
{
    CRect out(r);
    out.DeflateRect(by, by);
    return out;
}

// Whether the MDI client around the window has a maximised active child.
bool ActiveChildMaximized(const CWnd* window)
{
    // The parent of an MDI child is the MDI client, which answers WM_MDIGETACTIVE with the active
    // child and writes its maximised state through lParam.
    const HWND client = ::GetParent(window->GetSafeHwnd());
    if (!client)
        return false;
    BOOL maximized = FALSE;
    const HWND active =
        reinterpret_cast<HWND>(::SendMessage(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
    return active && maximized;
}
} // namespace

IMPLEMENT_DYNCREATE(MdiChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(MdiChildFrame, CMDIChildWnd)
ON_WM_CREATE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_SIZING()
ON_WM_MOVING()
ON_WM_ENTERSIZEMOVE()
ON_WM_EXITSIZEMOVE()
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_NCACTIVATE()
ON_WM_NCHITTEST()
ON_WM_NCMOUSEMOVE()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONUP()
ON_WM_NCMOUSELEAVE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

MdiChildFrame::MdiChildFrame() : m_state(std::make_unique<MdiChildFrameState>(this)) {}

// Defined here, where MdiChildFrameState is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
MdiChildFrame::~MdiChildFrame() = default;

BOOL MdiChildFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CMDIChildWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~WS_CAPTION; // the frame draws its caption itself
    return TRUE;
}

// ---- geometry

MdiChildFrame::FrameRects MdiChildFrame::CalcFrameRects(const RECT& windowRect) const
{
    IVisualTheme* theme = GetVisualTheme();
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
    FrameRects f;
    f.window = windowRect;
    // Each rectangle is the previous one shrunk on all sides. For a window of 300 by 200 at 0, 0
    // with frame width 4, inner border 1 and caption height 23, the border is 4, 4, 296, 196, the
    // inner rectangle 5, 5, 295, 195, the caption runs from 5 to 28 and the client area from 28 to
    // 195.
    f.border = Deflated(f.window, theme->GetFrameWidth());
    f.inner = Deflated(f.border, theme->GetInnerBorderWidth());
    f.caption = f.inner;
    f.caption.bottom = f.inner.top + captionHeight;
    f.client = f.inner;
    f.client.top += captionHeight;
    // A window too short for its caption gets an empty client area, not one of negative height.
    if (f.client.bottom < f.client.top)
        f.client.bottom = f.client.top;
    // Minimised, the frame is its caption alone: no client area below it.
    if (GetSafeHwnd() && IsIconic())
    {
        f.caption.bottom = std::max(f.caption.bottom, f.inner.bottom);
        f.client = CRect(f.inner.left, f.caption.bottom, f.inner.right, f.caption.bottom);
    }
    return f;
}

// Lays square buttons, as wide as the caption is high, from the caption's right edge leftwards.
// With a right edge of 295, a side of 23 and a gap of 3, the first button spans 272 to 295 and the
// second 246 to 269. Painting and hit testing both use this list, so a button missing here is
// neither drawn nor clickable.
std::vector<MdiChildFrame::CaptionButton> MdiChildFrame::GetCaptionButtons(const RECT& windowRect) const
{
    std::vector<CaptionButton> buttons;
    const DWORD style = GetStyle();
    CRect caption = CalcFrameRects(windowRect).caption;
    const int side = caption.Height();
    const auto add = [&](UINT state, int hit)
    {
        buttons.push_back(
            CaptionButton{CRect(caption.right - side, caption.top, caption.right, caption.bottom), state, hit});
        caption.right -= side + ButtonGap();
    };
    if (style & WS_SYSMENU)
        add(DFCS_CAPTIONCLOSE | (m_state->closeDisabled ? DFCS_INACTIVE : 0), HitClose);
    // One restore button at most: a minimised frame drops the maximise button and shows restore in
    // the minimise button's place, a maximised one the other way round. OnNcLButtonUp picks its
    // commands to match.
    if ((style & WS_MAXIMIZEBOX) && !(style & WS_MINIMIZE))
        add((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HitMaximize);
    if ((style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZE))
        add((style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN, HitMinimize);
    return buttons;
}

int MdiChildFrame::HitTest(POINT p) const
{
    if (IsZoomed())
        return HTCLIENT;
    CRect w;
    GetWindowRect(&w);
    // The buttons are in window coordinates.
    const POINT local{p.x - w.left, p.y - w.top};
    // The buttons are tested before the sizing zones, so where a button and a zone overlap the
    // button wins.
    for (const CaptionButton& b : GetCaptionButtons(CRect(0, 0, w.Width(), w.Height())))
        if (In(b.rect, local))
            return b.hit;
    // A minimised frame is all caption: a click on it anywhere brings it back, a drag moves it, nothing
    // sizes it.
    if (IsIconic())
        return In(w, p) ? HTCAPTION : HTNOWHERE;

    const FrameRects f = CalcFrameRects(w);
    // The sizing zones: the top one as thick as the bottom border, all reaching the zone width into
    // the client area.
    CRect r = f.client;
    // With a window of 300 by 200 and a client area of 5, 28, 295, 195, the bottom border is 5
    // thick, so r starts as 5, 5, 295, 195. A zone width of 3 shrinks it to 8, 8, 292, 192; what
    // lies outside r but inside the window sizes the frame.
    r.top = w.top + (w.bottom - f.client.bottom);
    r.DeflateRect(ZoneWidth(), ZoneWidth());
    const bool left = w.left <= p.x && p.x < r.left;
    const bool right = r.right <= p.x && p.x < w.right;
    const bool top = w.top <= p.y && p.y < r.top;
    const bool bottom = r.bottom <= p.y && p.y < w.bottom;
    const bool inWindow = In(w, p);

    if (GetStyle() & WS_THICKFRAME)
    {
        const int g = GripSize();
        // A square in the client area's bottom right corner, tested ahead of the zones so that it
        // sizes diagonally even where only one edge zone would match.
        const CRect grip(f.client.right - g, f.client.bottom - g, f.client.right, f.client.bottom);
        if (In(grip, p))
            return HTBOTTOMRIGHT;
        if (inWindow)
        {
            // Corners come before edges, because a point in a corner satisfies both edge tests as
            // well.
            if (left && top)
                return HTTOPLEFT;
            if (left && bottom)
                return HTBOTTOMLEFT;
            if (right && top)
                return HTTOPRIGHT;
            if (right && bottom)
                return HTBOTTOMRIGHT;
            if (left)
                return HTLEFT;
            if (right)
                return HTRIGHT;
            if (top)
                return HTTOP;
            if (bottom)
                return HTBOTTOM;
        }
    }
    else if (inWindow && (left || right || top || bottom))
        return HTBORDER;
    // Reached only by points outside the sizing zones, so the topmost strip of the caption sizes a
    // WS_THICKFRAME window and the rest moves it.
    if (In(f.caption, p))
        return HTCAPTION;
    if (In(f.client, p))
        return HTCLIENT;
    return HTNOWHERE;
}

bool MdiChildFrame::IsActiveCaption() const
{
    return m_state->active != 0;
}
int MdiChildFrame::GetHotHit() const
{
    return m_state->hotHit;
}
int MdiChildFrame::GetPressedHit() const
{
    return m_state->pressedHit;
}

// ---- operations

void MdiChildFrame::EnableCloseButton(bool enable)
{
    const int disabled = enable ? 0 : 1;
    // Setting the state it already has touches neither the menu nor the screen.
    if (m_state->closeDisabled == disabled)
        return;
    m_state->closeDisabled = disabled;
    if (CMenu* menu = GetSystemMenu(FALSE))
        menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
    RedrawFrame();
}

bool MdiChildFrame::IsCloseButtonEnabled() const
{
    return m_state->closeDisabled == 0;
}

void MdiChildFrame::SetSnappedWindowPos(int x, int y, int cx, int cy, UINT flags)
{
    if (m_state->snapEnabled)
    {
        const bool move = !(flags & SWP_NOMOVE), size = !(flags & SWP_NOSIZE);
        if (move && size)
        {
            // Both corners to the grid: the size is what lies between them.
            const POINT a = SnapToGridWindowImpl::RoundToGrid(POINT{x, y});
            // If the grid takes 12 to 10 and 46 to 50, x = 12 with cx = 34 becomes x = 10 with cx
            // = 40, and the right edge lies on the grid too.
            const POINT b = SnapToGridWindowImpl::RoundToGrid(POINT{x + cx, y + cy});
            x = a.x, y = a.y, cx = b.x - a.x, cy = b.y - a.y;
        }
        else if (move)
        {
            const POINT a = SnapToGridWindowImpl::RoundToGrid(POINT{x, y});
            x = a.x, y = a.y;
        }
        else if (size)
        {
            // The passed x and y do not count under SWP_NOMOVE, so the size is rounded by itself
            // instead of through the corners.
            const POINT s = SnapToGridWindowImpl::RoundToGrid(POINT{cx, cy});
            cx = s.x, cy = s.y;
        }
    }
    // Below a maximised active child, on top otherwise.
    ::SetWindowPos(m_hWnd, ActiveChildMaximized(this) ? HWND_BOTTOM : HWND_TOP, x, y, cx, cy, flags);
}

void MdiChildFrame::SetSnappedWindowPlacement(WINDOWPLACEMENT* placement)
{
    if (!placement)
        return;
    if (m_state->snapEnabled)
    {
        // A reference into the caller's structure: the snapped corners are written back to it.
        RECT& r = placement->rcNormalPosition;
        const POINT a = SnapToGridWindowImpl::RoundToGrid(POINT{r.left, r.top});
        const POINT b = SnapToGridWindowImpl::RoundToGrid(POINT{r.right, r.bottom});
        r = RECT{a.x, a.y, b.x, b.y};
    }
    SetWindowPlacement(placement);
}

void MdiChildFrame::RedrawFrame(bool now)
{
    if (!GetSafeHwnd() || IsZoomed())
        return;
    // Only the frame is painted again; the client area keeps what it shows.
    const RECT none{0, 0, 0, 0};
    UINT flags = RDW_FRAME | RDW_INVALIDATE;
    // With an update region already pending, RDW_UPDATENOW would force that client paint out as
    // well, so the frame then waits for the regular paint.
    if (now && !GetUpdateRect(nullptr, FALSE))
        flags |= RDW_UPDATENOW;
    RedrawWindow(&none, nullptr, flags);
}

// ---- messages

int MdiChildFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMDIChildWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetWindowTheme(m_hWnd, u"", u""); // the frame draws everything itself
    return 0;
}

void MdiChildFrame::OnWindowPosChanging(WINDOWPOS* lpwndpos)
{
    // The base class goes first, so the comparisons below see the position as it leaves it.
    CMDIChildWnd::OnWindowPosChanging(lpwndpos);
    CWnd* client = GetParent();
    if (!client)
        return;
    // The workspace behind the frame is painted again where the frame leaves it: when the frame
    // moves, changes its size, its stacking or its visibility, not when it is placed where it is.
    CRect now;
    GetWindowRect(&now);
    // WINDOWPOS gives a child's position in its parent's client coordinates, while GetWindowRect
    // answers in screen coordinates; without the conversion nearly every call would look like a
    // move.
    client->ScreenToClient(&now);
    const UINT flags = lpwndpos->flags;
    const bool moves = !(flags & SWP_NOMOVE) && (lpwndpos->x != now.left || lpwndpos->y != now.top);
    const bool sizes = !(flags & SWP_NOSIZE) && (lpwndpos->cx != now.Width() || lpwndpos->cy != now.Height());
    const bool visible = IsWindowVisible() != FALSE;
    const bool shows = ((flags & SWP_SHOWWINDOW) && !visible) || ((flags & SWP_HIDEWINDOW) && visible);
    if (moves || sizes || shows || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))
        client->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void MdiChildFrame::OnSizing(UINT fwSide, LPRECT pRect)
{
    CMDIChildWnd::OnSizing(fwSide, pRect);
    if (m_state->snapEnabled)
        m_state->snapper.OnSizing(fwSide, pRect);
}

void MdiChildFrame::OnMoving(UINT fwSide, LPRECT pRect)
{
    CMDIChildWnd::OnMoving(fwSide, pRect);
    if (m_state->snapEnabled)
        m_state->snapper.OnMoving(fwSide, pRect);
}

void MdiChildFrame::OnEnterSizeMove()
{
    CMDIChildWnd::OnEnterSizeMove();
    if (m_state->snapEnabled)
        m_state->snapper.OnEnterSizeMove();
}

void MdiChildFrame::OnExitSizeMove()
{
    CMDIChildWnd::OnExitSizeMove();
    if (m_state->snapEnabled)
        m_state->snapper.OnExitSizeMove();
}

void MdiChildFrame::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    // On entry rgrc[0] is the proposed window rectangle. The base class overwrites it with its own
    // client area, so it is copied first.
    const RECT proposed = lpncsp ? lpncsp->rgrc[0] : RECT{};
    CMDIChildWnd::OnNcCalcSize(bCalcValidRects, lpncsp);
    // While maximised the base class's result stands; otherwise the client area comes from the
    // same geometry the painting uses.
    if (lpncsp && !IsZoomed())
        lpncsp->rgrc[0] = CalcFrameRects(proposed).client;
}

void MdiChildFrame::OnNcPaint()
{
    if (IsZoomed())
        return;
    IVisualTheme* theme = GetVisualTheme();
    CRect w;
    GetWindowRect(&w);
    // A window DC has its origin at the window's top-left corner, hence the rectangle starting at
    // 0, 0.
    const FrameRects f = CalcFrameRects(CRect(0, 0, w.Width(), w.Height()));
    const bool active = m_state->active != 0;
    const COLORREF captionBack = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const COLORREF captionText = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);

    CWindowDC dc(this);
    FillFrame(&dc, f.window, f.border, theme->GetWorkspaceColor());
    FillFrame(&dc, f.border, f.inner, GetSysColor(COLOR_WINDOWFRAME));

    CRect text = f.caption;
    for (const CaptionButton& b : GetCaptionButtons(f.window))
    {
        CRect r = b.rect;
        DrawFrameControl(dc, &r, DFC_CAPTION, b.state | DFCS_FLAT | (b.hit == m_state->pressedHit ? DFCS_PUSHED : 0));
        // Each drawn button is taken out of the clip region, so the caption fill and the title
        // that follow cannot paint over it or make it flicker.
        dc.ExcludeClipRect(&b.rect);
        text.right = std::min<LONG>(text.right, b.rect.left - ButtonGap());
    }
    // When the buttons leave no room, the text rectangle becomes empty and the fill below covers
    // the whole caption.
    if (text.right < text.left)
        text.right = text.left;
    // Fills only the strip around the buttons; the opaque text output fills the rest. With a
    // caption from 5 to 295, the leftmost button at 246 and a gap of 3, the strip runs from 243 to
    // 295.
    dc.FillSolidRect(CRect(text.right, f.caption.top, f.caption.right, f.caption.bottom), captionBack);

    CString title;
    GetWindowText(title);
    CFont* font = CSystemFontManager::Instance().GetGUIFont();
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    dc.SetBkColor(captionBack);
    dc.SetTextColor(captionText);
    dc.ExtTextOut(text.left + TextIndent(), text.top + (text.Height() - tm.tmHeight) / 2, ETO_OPAQUE | ETO_CLIPPED,
                  &text, title, nullptr);
    if (oldFont)
        dc.SelectObject(oldFont);
}

BOOL MdiChildFrame::OnNcActivate(BOOL bActive)
{
    m_state->active = bActive ? 1 : 0;
    RedrawFrame();
    // The base class is not called, since default processing would draw the system's own caption.
    // TRUE lets the activation change go ahead.
    return TRUE;
}

LRESULT MdiChildFrame::OnNcHitTest(POINT point)
{
    return HitTest(point);
}

void MdiChildFrame::OnNcMouseMove(UINT nHitTest, POINT point)
{
    // A negative key state means the button is down. A press released outside the frame brings no
    // WM_NCLBUTTONUP here, so the pressed button is let go at the next move.
    if (GetKeyState(VK_LBUTTON) >= 0)
        m_state->pressedHit = 0;
    int hit = static_cast<int>(nHitTest);
    if (!m_state->tracking)
    {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_NONCLIENT | TME_LEAVE, m_hWnd, 0};
        // Without tracking no leave message would come to clear the hot code, so it stays 0 when
        // the request fails.
        if (TrackMouseEvent(&track))
            m_state->tracking = true;
        else
            hit = 0;
        RedrawFrame();
    }
    m_state->hotHit = hit;
    CMDIChildWnd::OnNcMouseMove(nHitTest, point);
}

void MdiChildFrame::OnNcLButtonDown(UINT nHitTest, POINT point)
{
    if (IsCaptionButton(static_cast<int>(nHitTest)))
    {
        // Held until the release; the system does not see the press.
        m_state->pressedHit = static_cast<int>(nHitTest);
        RedrawFrame();
        return;
    }
    CMDIChildWnd::OnNcLButtonDown(nHitTest, point);
}

void MdiChildFrame::OnNcLButtonUp(UINT nHitTest, POINT point)
{
    m_state->pressedHit = 0;
    RedrawFrame();
    const int hit = static_cast<int>(nHitTest);
    if (!IsCaptionButton(hit))
    {
        CMDIChildWnd::OnNcLButtonUp(nHitTest, point);
        return;
    }
    UINT command = SC_CLOSE;
    if (hit == HitMinimize)
        command = IsIconic() ? SC_RESTORE : SC_MINIMIZE;
    else if (hit == HitMaximize)
        command = IsZoomed() ? SC_RESTORE : SC_MAXIMIZE;
    // Posted, not sent, so that this handler has returned before the command closes or resizes the
    // window.
    PostMessage(WM_SYSCOMMAND, command, MAKELPARAM(point.x, point.y));
}

void MdiChildFrame::OnNcMouseLeave()
{
    // A leave message ends the tracking request, so the next mouse move must ask for it again.
    m_state->tracking = false;
    m_state->hotHit = 0;
    RedrawFrame();
}

LRESULT MdiChildFrame::OnSetText(WPARAM, LPARAM)
{
    CString before;
    GetWindowText(before);
    // Default passes on the message being handled with its original parameters, which is why they
    // are unnamed here; the title is stored during this call.
    const LRESULT result = Default();
    CString after;
    GetWindowText(after);
    // A title set again as it was leaves the caption as it is; a new one shows with the next paint
    // (opening a file sets the title more than once).
    if (after != before)
        RedrawFrame(false);
    return result;
}
} // namespace quarnet
