/*
 * Starts a small application around one document template, whose frame holds a real thermogram
 * view, and grabs that view as a picture. The constructor opens a new document, fixes the frame's
 * size and shows a gradient image; only then are the public view and document pointers set. Show
 * repaints, lets pending messages run, and saves and returns the grab. The destructor closes the
 * documents before the frame and the application go.
 */
#include "korvalis/document/tests/view/GalleryViewScene.h"

#include "afx/FrameWnd.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QWidget>

#include <filesystem>

namespace quarnet
{
namespace
{
constexpr UINT IDR_GALLERY_VIEW = 7311;

class GalleryDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(GalleryDoc)
};
IMPLEMENT_DYNCREATE(GalleryDoc, CDocument)

class GalleryFrame : public CFrameWnd, public IThermoViewFrame
{
    DECLARE_DYNCREATE(GalleryFrame)
public:
    // The view's frame interface is met with empty bodies, since the scene has no pixel display
    // and places its frame itself.
    void ShowPixelInfo(ThermoDoc*, const CPoint&, bool) override {}
    void UpdatePixelInfoFromCursor(ThermoDoc*) override {}
    void PlaceInitially() override {}
};
IMPLEMENT_DYNCREATE(GalleryFrame, CFrameWnd)
} // namespace

namespace test
{
// The temporary root is built before the application and, as the members are destroyed in reverse,
// outlives it.
GalleryViewScene::GalleryViewScene(const char* appName)
    : m_root(std::make_unique<ScopedQuarnetRoot>()), m_app(std::make_unique<CWinApp>(appName))
{
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    afx::RegisterStrings(nullptr, {{IDR_GALLERY_VIEW, "Gallery\nGallery\nGallery\n\n\n\n"}});
    m_app->AddDocTemplate(new CSingleDocTemplate(IDR_GALLERY_VIEW, RUNTIME_CLASS(GalleryDoc),
                                                 RUNTIME_CLASS(GalleryFrame), RUNTIME_CLASS(ThermoView)));
    m_app->OnFileNew();
    auto* frame = dynamic_cast<GalleryFrame*>(m_app->m_pMainWnd);
    ThermoView* shown = frame ? dynamic_cast<ThermoView*>(frame->GetActiveView()) : nullptr;
    ThermoDoc* document = shown ? shown->GetThermoDocument() : nullptr;
    if (!document)
        return;
    // Without fitting, the picture's scale does not follow the frame's size.
    shown->SetFitToWindow(false);
    frame->MoveWindow(0, 0, 420, 340);
    frame->ShowWindow(SW_SHOW);
    document->ShowLiveImage(quarnet::testing::GradientImage::Make(320, 240), 1);
    afx::PumpPending();
    view = shown;
    doc = document;
}

GalleryViewScene::~GalleryViewScene()
{
    m_app->CloseAllDocuments(TRUE);
    if (m_app->m_pMainWnd)
        m_app->m_pMainWnd->DestroyWindow();
    afx::PumpPending();
}

QImage GalleryViewScene::Show(const char* pictureName)
{
    if (!view)
        return QImage();
    // The whole view is marked for repainting, so objects a test has just added are in the grab.
    view->Invalidate();
    afx::PumpPending();
    QWidget* widget = afx::detail::WidgetOf(view->m_hWnd);
    if (!widget)
        return QImage();
    const QImage shown = widget->grab().toImage();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    shown.save(QString(QUARNET_GALLERY_DIR) + "/" + pictureName, "PNG");
    return shown;
}
} // namespace test
} // namespace quarnet
