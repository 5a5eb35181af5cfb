/*
 * Sends the idle command-UI update to this process's visible top-level windows and their
 * descendants, leaving out one window if asked, and returns how many top-level windows were
 * reached.
 */
#include "basalt/IdleUpdate.h"

#include "afx/Messages.h"
#include "afx/TopLevelWindows.h"
#include "afx/Wnd.h"

#include <unistd.h>

namespace quarnet
{
int SendIdleUpdateUIToTopWindows(CWnd* except)
{
    const DWORD self = static_cast<DWORD>(::getpid());
    const HWND skip = except ? except->GetSafeHwnd() : nullptr;
    int reached = 0;
    for (const afx::TopLevelWindow& window : afx::EnumTopLevelWindows())
    {
        if (window.processId != self || window.hwnd == skip)
            continue;
        // Only windows with a permanent CWnd count; no temporary wrapper is made for others.
        CWnd* wnd = CWnd::FromHandlePermanent(window.hwnd);
        if (!wnd || !wnd->IsWindowVisible())
            continue;
        wnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        ++reached;
    }
    return reached;
}
} // namespace quarnet
