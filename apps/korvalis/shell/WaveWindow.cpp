/*
 * Owns the window that receives wave notifications and hands the two it knows to the derived
 * class's OnWaveMessage.
 */
#include "korvalis/shell/WaveWindow.h"

#include "win/WaveDevice.h"

namespace quarnet
{
CWaveWindow::~CWaveWindow()
{
    // The derived part is gone by now, so derived classes destroy the window in their own
    // destructors.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CWaveWindow::CreateWaveWindow()
{
    if (GetSafeHwnd())
        return TRUE;
    // A plain window class: no cursor, background brush or icon.
    return CreateEx(0, nullptr, "Wave Wnd", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

LRESULT CWaveWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_WIM_DATA || message == MM_WOM_DONE)
    {
        OnWaveMessage(message, wParam, lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
} // namespace quarnet
