#pragma once
// Keeps the focused child of a frame across deactivation: when the frame loses activation the
// focused descendant is remembered, and when it is activated again that child gets the focus back
// (while it still exists and belongs to the frame).

#include "win/Types.h"

class CWnd;

namespace quarnet
{
class CFrameWndFocusSentry
{
public:
    // From the frame's WM_ACTIVATE (state WA_INACTIVE or an active state).
    void HandleOnActivate(CWnd* frame, UINT state);
    HWND GetRemembered() const { return m_focus; }

private:
    HWND m_focus = nullptr;
};
} // namespace quarnet
