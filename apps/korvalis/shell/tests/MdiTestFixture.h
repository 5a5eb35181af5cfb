#pragma once
// A plain MDI main window for the shell's window tests, shown offscreen, with the base library's
// window services installed. Child frames created in it go with it.

#include "afx/MDIFrameWnd.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "basalt/WindowLayer.h"
#include "testsupport/Gallery.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <string>

namespace quarnet::test
{
struct MdiTestFrame
{
    CWinApp app{"ShellWindowTest"};
    CMDIFrameWnd* main = new CMDIFrameWnd; // deletes itself with its window

    MdiTestFrame()
    {
        InstallBasaltIntoWindowLayer();
        main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700));
        app.m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        quarnet::afx::PumpPending();
    }
    ~MdiTestFrame()
    {
        if (::IsWindow(main->GetSafeHwnd()))
            main->DestroyWindow();
        app.m_pMainWnd = nullptr;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) // the quit the main window posted
        {
        }
    }
    MdiTestFrame(const MdiTestFrame&) = delete;
    MdiTestFrame& operator=(const MdiTestFrame&) = delete;

    HWND Client() const { return main->m_hWndMDIClient; }
};

// What the window shows now, its frame included.
inline QImage Picture(HWND hwnd)
{
    ::UpdateWindow(hwnd);
    quarnet::afx::PumpPending();
    QWidget* widget = quarnet::afx::detail::WidgetOf(hwnd);
    return widget ? widget->grab().toImage() : QImage();
}

inline bool SaveGallery(const QImage& image, const std::string& name)
{
    return test::SaveGalleryImage(image, name);
}

inline COLORREF PixelAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}
} // namespace quarnet::test
