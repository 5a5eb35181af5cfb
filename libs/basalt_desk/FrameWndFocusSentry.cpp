/*
 * Saves the focused child's handle when a frame is deactivated and uses it once, on the next
 * activation.
 */
#include "basalt_desk/FrameWndFocusSentry.h"

#include "afx/Messages.h"
#include "afx/Wnd.h"

namespace quarnet
{
void CFrameWndFocusSentry::HandleOnActivate(CWnd* frame, UINT state)
{
    if (!frame || !frame->GetSafeHwnd())
        return;
    if (state == WA_INACTIVE)
    {
        HWND focus = ::GetFocus();
        m_focus = focus && ::IsChild(frame->GetSafeHwnd(), focus) ? focus : nullptr;
        return;
    }
    // The child may have been destroyed or moved elsewhere meanwhile.
    if (m_focus && ::IsWindow(m_focus) && ::IsChild(frame->GetSafeHwnd(), m_focus))
        ::SetFocus(m_focus);
    m_focus = nullptr;
}
} // namespace quarnet
