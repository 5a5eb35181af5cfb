#pragma once
// A thermogram view of a 320 × 240 gradient image in a 420 × 340 frame, shown offscreen, for tests
// that draw objects over the view and save what it shows as a gallery picture.

#include <QtGui/QImage>

#include <memory>

class CWinApp;

namespace quarnet
{
class ThermoDoc;
class ThermoView;

namespace test
{
class ScopedQuarnetRoot;

class GalleryViewScene
{
public:
    explicit GalleryViewScene(const char* appName);
    ~GalleryViewScene();
    GalleryViewScene(const GalleryViewScene&) = delete;
    GalleryViewScene& operator=(const GalleryViewScene&) = delete;

    // Both null when the view could not be made.
    ThermoView* view = nullptr;
    ThermoDoc* doc = nullptr;

    // The view redrawn and grabbed as shown, saved under the name in the gallery folder.
    QImage Show(const char* pictureName);

private:
    std::unique_ptr<ScopedQuarnetRoot> m_root;
    std::unique_ptr<CWinApp> m_app;
};
} // namespace test
} // namespace quarnet
