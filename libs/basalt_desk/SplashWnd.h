#pragma once
// The splash window shown while a program starts. It is destroyed with a delay, so that it stays on
// screen for a moment after the main window appeared; the delay runs on the system tick count
// (which tests replace with a clock of their own).

#include "win/Types.h"

namespace quarnet
{
class CSplashWnd
{
public:
    CSplashWnd() = default;
    CSplashWnd(const CSplashWnd&) = delete;
    CSplashWnd& operator=(const CSplashWnd&) = delete;

    void Create();
    // The window goes once delayMs milliseconds have passed.
    void DestroyDelayed(DWORD delayMs);
    // Whether the window is on screen now.
    bool IsShown() const;

private:
    bool m_created = false;
    bool m_closing = false;
    ULONGLONG m_deadline = 0;
};
} // namespace quarnet
