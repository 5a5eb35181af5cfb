#pragma once
// The hidden window "Wave Wnd" through which a wave device's notifications (MM_WIM_DATA,
// MM_WOM_DONE) reach the user-interface thread: the devices are opened with CALLBACK_WINDOW, the
// notifications are posted to this window and arrive through the thread's message loop, so a
// notification is never handled inside the wave call that caused it, and the notifications of a
// window destroyed before they are delivered are dropped. The program's start-up call
// (InstallKorvalisIntoWindowLayer) lets the wave layer post to windows.

#include "afx/Wnd.h"

namespace quarnet
{
class CWaveWindow : public CWnd
{
public:
    CWaveWindow() = default;
    ~CWaveWindow() override;
    CWaveWindow(const CWaveWindow&) = delete;
    CWaveWindow& operator=(const CWaveWindow&) = delete;

    // Creates the hidden popup window when it does not exist yet; TRUE when it exists afterwards.
    BOOL CreateWaveWindow();

protected:
    virtual void OnWaveMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
} // namespace quarnet
