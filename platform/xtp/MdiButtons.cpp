/*
 * Paints the child's buttons in the menu bar and turns a press and release on one into a system
 * command. A table keyed by the bar's address remembers the child painted last and the button
 * held; the child to act on is looked up afresh each time. PressMdiButton records the button and
 * takes the capture, then ReleaseMdiButton or DropMdiButtonPress ends the hold. DrawMdiButtons
 * records the child it painted, and CheckMdiButtons compares that with the present one.
 */
#include "xtp/MdiButtons.h"

#include "afx/MDIChildWnd.h"
#include "afx/MDIFrameWnd.h"
#include "xtp/CommandBar.h"
#include "xtp/PaintManager.h"

#include <algorithm>
#include <map>

namespace quarnet::xtp::detail
{
namespace
{
constexpr int kMdiButtonWidth = 16;
constexpr int kMdiButtonHeight = 14;
constexpr int kMdiButtonGap = 2;

struct MdiButtonState
{
    HWND shownFor = nullptr; // the child whose buttons were painted last
    // Index of the button held down, or -1 when none is.
    int pressed = -1;
};

// The state of each menu bar that has shown the buttons (window thread only).
std::map<const CXTPCommandBar*, MdiButtonState>& MdiButtonStates()
{
    static std::map<const CXTPCommandBar*, MdiButtonState> states;
    return states;
}

// The four one-pixel strips lie inside the cx by cy box, so the frame adds nothing to its size.
void FrameMdiBox(CDC& dc, int x, int y, int cx, int cy, COLORREF color)
{
    dc.FillSolidRect(x, y, cx, 1, color);
    dc.FillSolidRect(x, y + cy - 1, cx, 1, color);
    dc.FillSolidRect(x, y, 1, cy, color);
    dc.FillSolidRect(x + cx - 1, y, 1, cy, color);
}

UINT MdiSystemCommand(int button)
{
    return button == kMdiMinimize ? SC_MINIMIZE : button == kMdiRestore ? SC_RESTORE : SC_CLOSE;
}
} // namespace

HWND MaximizedMdiChild(const CXTPCommandBar& bar)
{
    if (bar.GetType() != xtpBarTypeMenuBar || !bar.GetSafeHwnd())
        return nullptr;
    // Null when the bar's site is not an MDI frame, which then has no child to offer.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(bar.GetSite());
    if (!frame || !frame->GetSafeHwnd())
        return nullptr;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = frame->MDIGetActive(&maximized);
    const HWND active = child && maximized ? child->GetSafeHwnd() : nullptr;
    if (!active)
        return nullptr;
    // Only while nothing stands in front of it: under a window shown above it (a photo shown over a
    // maximised image, or a minimised one's icon), the buttons would act on a child the user does not see
    // there.
    for (HWND c = ::GetWindow(::GetParent(active), GW_CHILD); c && c != active; c = ::GetWindow(c, GW_HWNDNEXT))
        if ((::GetWindowLong(c, GWL_EXSTYLE) & WS_EX_MDICHILD) && ::IsWindowVisible(c))
            return nullptr;
    // The walk went down the Z order from the top and met no visible MDI child before this one.
    return active;
}

RECT MdiButtonRect(const CXTPCommandBar& bar, int button)
{
    CRect client;
    bar.GetClientRect(&client);
    // Places are counted from the right end, with an extra gap before the close button. In a
    // client 400 wide, close spans 382-398, restore 362-378 and minimise 344-360.
    const int right = client.right - 2 - (kMdiButtonCount - 1 - button) * (kMdiButtonWidth + kMdiButtonGap) -
                      (button == kMdiClose ? 0 : kMdiButtonGap);
    // Centred in the height less one row: a bar 25 high gives (25 - 1 - 14) / 2 = 5. A bar too low
    // for the button starts it at the top edge.
    const int top = client.top + std::max(0, (client.Height() - 1 - kMdiButtonHeight) / 2);
    return RECT{right - kMdiButtonWidth, top, right, top + kMdiButtonHeight};
}

int MdiButtonAt(const CXTPCommandBar& bar, POINT point)
{
    if (!MaximizedMdiChild(bar))
        return -1;
    // The right and bottom edges lie outside a button, and a point in a gap hits none.
    for (int b = 0; b < kMdiButtonCount; ++b)
        if (CRect(MdiButtonRect(bar, b)).PtInRect(point))
            return b;
    return -1;
}

void DrawMdiButtons(const CXTPCommandBar& bar, CDC& dc)
{
    const HWND child = MaximizedMdiChild(bar);
    auto& states = MdiButtonStates();
    if (!child)
    {
        // Clearing the record tells CheckMdiButtons that the buttons are gone from the screen;
        // without it each check would ask for another repaint. A bar with no entry gets none here.
        if (auto it = states.find(&bar); it != states.end())
            it->second.shownFor = nullptr;
        return;
    }
    MdiButtonState& state = states[&bar];
    state.shownFor = child;
    CXTPPaintManager* paint = XTPPaintManager();
    const COLORREF ink = paint->GetTextColor();
    const COLORREF border = paint->GetBorderColor();
    for (int b = 0; b < kMdiButtonCount; ++b)
    {
        const CRect r = MdiButtonRect(bar, b);
        dc.FillSolidRect(&r, state.pressed == b ? border : paint->GetBackgroundColor());
        FrameMdiBox(dc, r.left, r.top, r.Width(), r.Height(), border);
        const int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
        switch (b)
        {
        case kMdiMinimize:
            dc.FillSolidRect(cx - 4, cy + 2, 8, 2, ink);
            break;
        case kMdiRestore:
            // Two windows, one behind the other.
            FrameMdiBox(dc, cx - 2, cy - 5, 7, 6, ink);
            // Covers the part of the rear window that the front one overlaps, so it must come
            // between the two frames.
            dc.FillSolidRect(cx - 4, cy - 2, 7, 6, paint->GetBackgroundColor());
            FrameMdiBox(dc, cx - 4, cy - 2, 7, 6, ink);
            dc.FillSolidRect(cx - 4, cy - 2, 7, 2, ink);
            break;
        default:
            // Seven rows with two short runs each, which start six pixels apart, meet in the
            // middle row and part again.
            for (int i = -3; i <= 3; ++i)
            {
                dc.FillSolidRect(cx + i - 1, cy + i, 2, 1, ink);
                dc.FillSolidRect(cx - i - 1, cy + i, 2, 1, ink);
            }
            break;
        }
    }
}

bool PressMdiButton(CXTPCommandBar& bar, POINT point)
{
    const int button = MdiButtonAt(bar, point);
    if (button < 0)
        return false;
    MdiButtonStates()[&bar].pressed = button;
    // With the capture the bar also hears of a release outside its window, so the hold can end
    // there.
    bar.SetCapture();
    bar.Invalidate();
    return true;
}

bool ReleaseMdiButton(CXTPCommandBar& bar, POINT point)
{
    auto& states = MdiButtonStates();
    auto it = states.find(&bar);
    if (it == states.end() || it->second.pressed < 0)
        return false;
    const int pressed = it->second.pressed;
    // Copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; by then the
    // table must show no press.
    it->second.pressed = -1;
    if (CWnd::GetCapture() == &bar)
        ReleaseCapture();
    bar.Invalidate();
    // A click is a press and a release over the same button.
    const HWND child = MaximizedMdiChild(bar);
    // The child is the one maximised now, and the command has run when SendMessage returns. It may
    // have closed or restored the child, hence the check of the buttons below.
    if (child && MdiButtonAt(bar, point) == pressed)
        ::SendMessage(child, WM_SYSCOMMAND, MdiSystemCommand(pressed), 0);
    if (bar.GetSafeHwnd())
        CheckMdiButtons(bar);
    return true;
}

void DropMdiButtonPress(const CXTPCommandBar& bar)
{
    auto& states = MdiButtonStates();
    if (auto it = states.find(&bar); it != states.end())
        it->second.pressed = -1;
}

void CheckMdiButtons(CXTPCommandBar& bar)
{
    if (bar.GetType() != xtpBarTypeMenuBar || !bar.GetSafeHwnd())
        return;
    const HWND child = MaximizedMdiChild(bar);
    auto& states = MdiButtonStates();
    auto it = states.find(&bar);
    // A bar without an entry counts as showing no child, so a bar that never had buttons is not
    // repainted for nothing.
    const HWND shown = it == states.end() ? nullptr : it->second.shownFor;
    if (child != shown)
        bar.Invalidate();
}

void ForgetMdiButtons(const CXTPCommandBar& bar)
{
    // The key is an address: an entry left behind would pass to a later bar created at the same
    // place.
    MdiButtonStates().erase(&bar);
}
} // namespace quarnet::xtp::detail
