#pragma once
// The hidden window "Wave Wnd" through which a wave device's notifications (MM_WIM_DATA,
// MM_WOM_DONE) reach the main thread. Until the shell is linked with the window layer, this
// stands in for a framework window: it has a handle that the wave functions post to
// (CALLBACK_WINDOW), and the posted messages wait in a queue that the main loop pumps, so a
// notification is never handled inside the wave call that caused it, and the notifications of a
// window destroyed before they are pumped are dropped, as Windows drops them.

#include "win/Types.h"

namespace quarnet
{
class CWaveWindow
{
public:
    CWaveWindow() = default;
    virtual ~CWaveWindow();
    CWaveWindow(const CWaveWindow&) = delete;
    CWaveWindow& operator=(const CWaveWindow&) = delete;

    // Creates the window when it does not exist yet; TRUE when it exists afterwards.
    BOOL CreateWaveWindow();
    void DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Delivers the messages posted so far, and those posted while delivering, in order. Main
    // thread only. Returns the number delivered.
    static int PumpMessages();

protected:
    virtual void OnWaveMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    HWND m_hWnd = nullptr;
};
} // namespace quarnet
