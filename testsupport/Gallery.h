#pragma once
// Gallery pictures of the tests that draw through Qt: a window or an image saved as PNG under the
// build folder's gallery, QUARNET_GALLERY_DIR, which each test program that writes pictures
// defines. Header-only: only programs that link the window layer and Qt include it.

#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <string>

namespace quarnet::test
{
inline bool SaveGalleryImage(const QImage& image, const std::string& name)
{
    if (image.isNull())
        return false;
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    return image.save(QString::fromStdString(std::string(QUARNET_GALLERY_DIR) + "/" + name), "PNG");
}

// The window as it shows after its pending paints: false when it has no widget or the picture was
// not written.
inline bool SaveGalleryWindow(CWnd& window, const std::string& name)
{
    window.UpdateWindow();
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(window.m_hWnd);
    return widget && SaveGalleryImage(widget->grab().toImage(), name);
}
} // namespace quarnet::test
