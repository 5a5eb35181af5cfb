#pragma once
// What the document tests need of preview picture windows: a plain MDI main window, shown
// offscreen, for them to live in, and photos of one colour encoded as picture files.

#include "afx/MDIFrameWnd.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "basalt/WindowLayer.h"
#include "gdi/Picture.h"
#include "win/String.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet::testing
{
struct PreviewMainWindow
{
    CWinApp app{"PreviewDocumentTest"};
    CMDIFrameWnd* main = new CMDIFrameWnd; // deletes itself with its window

    PreviewMainWindow()
    {
        InstallBasaltIntoWindowLayer();
        main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700));
        app.m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        quarnet::afx::PumpPending();
    }
    ~PreviewMainWindow()
    {
        if (::IsWindow(main->GetSafeHwnd()))
            main->DestroyWindow();
        app.m_pMainWnd = nullptr;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    PreviewMainWindow(const PreviewMainWindow&) = delete;
    PreviewMainWindow& operator=(const PreviewMainWindow&) = delete;
};

// A width x height photo of one colour, encoded (PNG keeps the colour exact).
inline std::vector<uint8_t> PhotoBytes(int width, int height, COLORREF color,
                                       gdi::PictureType type = gdi::PictureType::Png)
{
    gdi::Picture picture;
    picture.Allocate(width, height, gdi::PictureFormat::Bgr24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3;
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
        }
    std::vector<uint8_t> out;
    gdi::EncodePicture(picture, type, out);
    return out;
}

inline CString WritePhoto(const std::string& path, int width, int height, COLORREF color)
{
    const std::vector<uint8_t> bytes = PhotoBytes(width, height, color);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return CString(path.c_str());
}
} // namespace quarnet::testing
