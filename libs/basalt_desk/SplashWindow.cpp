#include "basalt_desk/SplashWindow.h"

#include "afx/Messages.h"
#include "afx/OnScreen.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/CallTrace.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quarnet
{
namespace
{
constexpr UINT_PTR kCloseTimer = 1;

// The splash windows that exist (the window's thread only).
std::vector<CSplashWindow*>& LiveSplashWindows()
{
    static std::vector<CSplashWindow*> windows;
    return windows;
}

// The colour of a point 0..1 of an iron-like palette: black, violet, red, orange, yellow, white.
COLORREF SplashPaletteColour(double t)
{
    static const COLORREF stops[] = {RGB(0, 0, 0),     RGB(60, 0, 110),    RGB(160, 0, 140),  RGB(225, 60, 40),
                                     RGB(250, 160, 0), RGB(255, 235, 120), RGB(255, 255, 255)};
    constexpr int last = static_cast<int>(std::size(stops)) - 1;
    const double at = std::clamp(t, 0.0, 1.0) * last;
    const int i = std::min(static_cast<int>(at), last - 1);
    const double f = at - i;
    const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return RGB(mix(GetRValue(stops[i]), GetRValue(stops[i + 1])), mix(GetGValue(stops[i]), GetGValue(stops[i + 1])),
               mix(GetBValue(stops[i]), GetBValue(stops[i + 1])));
}
} // namespace

BEGIN_MESSAGE_MAP(CSplashWindow, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

CSplashWindow* CSplashWindow::Create(const CAboutWindow::ProductInfo& info, BOOL topmost)
{
    TraceCall("CSplashWindow::Create");
    auto* splash = new CSplashWindow(info);
    const DWORD exStyle = WS_EX_TOOLWINDOW | (topmost ? WS_EX_TOPMOST : 0);
    if (!splash->CreateEx(exStyle, kClassName, info.name, WS_POPUP | WS_BORDER, 0, 0, kWidth, kHeight, nullptr,
                          nullptr))
    {
        delete splash;
        return nullptr;
    }
    LiveSplashWindows().push_back(splash);
    // Centred in the work area of the screen it comes up on (known once a window exists).
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    const int x = area.left + std::max(0, static_cast<int>(area.right - area.left - kWidth) / 2);
    const int y = area.top + std::max(0, static_cast<int>(area.bottom - area.top - kHeight) / 2);
    splash->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    splash->ShowWindow(SW_SHOWNOACTIVATE);
    // The start goes on loading before any message loop runs: the splash is put on the screen now.
    afx::PaintOnScreenNow(splash->GetSafeHwnd());
    return splash;
}

void CSplashWindow::Destroy(DWORD delayMs)
{
    CString entry;
    entry.Format("CSplashWindow::Destroy %u", static_cast<unsigned>(delayMs));
    TraceCall(entry);
    if (delayMs == 0 || !SetTimer(kCloseTimer, delayMs, nullptr))
    {
        DestroyWindow();
        return;
    }
    // Above the windows the start showed meanwhile, for the time it has left.
    if (GetExStyle() & WS_EX_TOPMOST)
        ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CSplashWindow::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer)
        return;
    KillTimer(kCloseTimer);
    DestroyWindow();
}

void CSplashWindow::CloseAll()
{
    const std::vector<CSplashWindow*> windows = LiveSplashWindows();
    for (CSplashWindow* splash : windows)
        splash->DestroyWindow();
}

void CSplashWindow::PostNcDestroy()
{
    std::vector<CSplashWindow*>& windows = LiveSplashWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    delete this;
}

void CSplashWindow::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(24, 26, 34));
    // A band of the palette across the lower part, as a thermogram's scale.
    const int bandTop = client.bottom - 56, bandBottom = client.bottom - 24;
    const int left = client.left + 24, right = client.right - 24;
    for (int x = left; x < right; ++x)
        dc.FillSolidRect(x, bandTop, 1, bandBottom - bandTop, SplashPaletteColour(1.0 * (x - left) / (right - left)));
    dc.SetBkMode(TRANSPARENT);
    CFont title, text;
    title.CreateFont(-40, 0, 0, 0, FW_BOLD, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans Serif");
    text.CreateFont(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans Serif");
    CFont* old = dc.SelectObject(&title);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(left, client.top + 36, m_info.name);
    dc.SelectObject(&text);
    dc.SetTextColor(RGB(200, 204, 214));
    dc.TextOut(left, client.top + 96, m_info.versionLine);
    dc.TextOut(left, client.top + 118, m_info.company);
    dc.SetTextColor(RGB(150, 156, 170));
    dc.TextOut(left, client.top + 140, m_info.homePage);
    dc.SelectObject(old);
}
} // namespace quarnet
