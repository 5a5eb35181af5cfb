#pragma once
// The splash window a program shows while it starts: a top-level window without a frame, centred
// on the screen, with the product's name, its version line and its maker over a band of a thermal
// palette's colours. It takes the activation from no window of the program. Destroy lets it go after
// a delay that runs on the system tick count (which tests replace with a clock of their own); the
// window deletes itself when it is gone.

#include "afx/Wnd.h"
#include "basalt_desk/AboutWindow.h"

namespace quarnet
{
class CSplashWindow : public CWnd
{
public:
    // The window class of every splash window.
    static constexpr const char* kClassName = "QuarnetSplash";
    static constexpr int kWidth = 460, kHeight = 260;

    // Shows the product's splash (topmost: kept above other windows); null when no window can be
    // made.
    static CSplashWindow* Create(const CAboutWindow::ProductInfo& info, BOOL topmost);
    // The window goes once delayMs milliseconds have passed (at once for 0), and the object with it.
    void Destroy(DWORD delayMs);
    // Closes every splash window still waiting for its delay (a program that ends within it).
    static void CloseAll();

protected:
    void PostNcDestroy() override;
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    explicit CSplashWindow(const CAboutWindow::ProductInfo& info) : m_info(info) {}

    CAboutWindow::ProductInfo m_info;
};
} // namespace quarnet
