/*
 * Connects a frame to the placement memory. A finder sends out a census message with itself as the
 * source, and a WindowWithPlace of that kind whose frame is open and not minimized adds its
 * restored rectangle to it. PlaceWindow goes the other way: it applies a stored rectangle to the
 * frame and then has the window kept inside its bounds.
 */
#include "korvalis/shell/WindowWithPlace.h"

#include "afx/SysParams.h"
#include "afx/Wnd.h"
#include "basalt/Utils.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MdiChildFrame.h"
#include "korvalis/shell/WindowPlacementMemory.h"

#include <algorithm>

namespace quarnet
{
void WindowWithPlaceFinder::TakeCensus(int32_t kind)
{
    SendAppMessage(AppMsg::WindowCensus, kind, nullptr, this, 1);
}

WindowWithPlace::WindowWithPlace(MdiChildFrame* frame, int32_t kind)
    : AppMessageSubscriber(1), m_frame(frame), m_kind(kind)
{
}

WindowWithPlace::~WindowWithPlace() = default;

void WindowWithPlace::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::WindowCensus)
        AnswerCensus(message);
}

void WindowWithPlace::AnswerCensus(const AppMessage& message)
{
    // Other senders of the census code (such as the preview windows' own finder) are not ours.
    auto* finder = dynamic_cast<WindowWithPlaceFinder*>(message.source);
    if (!finder || !m_frame || !m_frame->GetSafeHwnd() || m_frame->IsIconic() || message.param != m_kind)
        return;
    WindowPlaceInfo place;
    GetNormalRect(place.position);
    finder->AddAnswer(m_frame, place);
}

// Gives the restored rectangle even while the frame is maximized, and an all-zero one when there
// is no window or the call fails.
void WindowWithPlace::GetNormalRect(RECT& rect) const
{
    rect = RECT{0, 0, 0, 0};
    if (!m_frame || !m_frame->GetSafeHwnd())
        return;
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement requires the length to be set beforehand.
    placement.length = sizeof placement;
    if (m_frame->GetWindowPlacement(&placement))
        rect = placement.rcNormalPosition;
}

void WindowWithPlace::PlaceWindow(const WindowPlaceInfo& place)
{
    if (!m_frame || !m_frame->GetSafeHwnd())
        return;
    RECT r = place.position;
    const bool child = (m_frame->GetStyle() & WS_CHILD) != 0;
    CWnd* parent = child ? m_frame->GetParent() : nullptr;
    // Without placeInParentCoordinates the place is taken as screen coordinates, so both corners
    // are converted for a child.
    if (child && parent && !placeInParentCoordinates)
    {
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        parent->ScreenToClient(&a);
        parent->ScreenToClient(&b);
        r = RECT{a.x, a.y, b.x, b.y};
    }

    // A child is bounded by its top-level window's rectangle, another window by the work area, or
    // by the whole screen when that query fails.
    RECT bounds{};
    if (child)
    {
        if (CWnd* main = m_frame->GetTopLevelParent())
            main->GetWindowRect(&bounds);
    }
    else if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &bounds, 0))
        bounds = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

    // A place never makes the window larger than what it is kept inside (places come from files).
    const long long boundsW = std::max<long long>(static_cast<long long>(bounds.right) - bounds.left, 1);
    // The minimum of 1 keeps the range given to clamp valid even for empty bounds.
    const long long boundsH = std::max<long long>(static_cast<long long>(bounds.bottom) - bounds.top, 1);
    // A stored width of 5000 in bounds 1920 wide becomes 1920; an inverted rectangle gets 0.
    const long long cx = std::clamp<long long>(static_cast<long long>(r.right) - r.left, 0, boundsW);
    const long long cy = std::clamp<long long>(static_cast<long long>(r.bottom) - r.top, 0, boundsH);
    m_frame->SetSnappedWindowPos(r.left, r.top, static_cast<int>(cx), static_cast<int>(cy),
                                 SWP_NOZORDER | SWP_NOACTIVATE | (applySize ? 0 : SWP_NOSIZE));
    EnsureWindowInRect(m_frame->GetSafeHwnd(), bounds);
}

bool WindowWithPlace::OnFrameMessage(UINT message)
{
    return WindowPlacementMemory::Instance().OnFrameMessage(m_kind, message);
}
} // namespace quarnet
