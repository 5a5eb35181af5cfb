/*
 * Builds a whole document, frame and view through a single document template, as File New does,
 * and then shows a gradient image in it. The constructor fills the three pointers from the
 * application's main window, and the destructor closes the documents and empties the message queue
 * for the next test. Two small helpers take and save pictures of windows.
 */
#pragma once
// A frame with the thermogram view over a document that shows a gradient thermogram, for the
// panes that follow the document and its view.

#include "afx/FrameWnd.h"
#include "afx/Resource.h"
#include "afx/SingleDocTemplate.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempRoot.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>

namespace quarnet::testing
{
class FixtureThermoDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(FixtureThermoDoc)
};

// Meets the interface the view expects of its frame, but ignores each call.
class FixtureThermoFrame : public CFrameWnd, public IThermoViewFrame
{
    DECLARE_DYNCREATE(FixtureThermoFrame)
public:
    void ShowPixelInfo(ThermoDoc*, const CPoint&, bool) override {}
    void UpdatePixelInfoFromCursor(ThermoDoc*) override {}
    void PlaceInitially() override {}
};

class FixtureApp : public CWinApp
{
public:
    FixtureApp() : CWinApp("ShellViewTest") {}
};

struct ThermoViewFixture
{
    static constexpr UINT kTemplateId = 7311;
    // Declared before app, so it is set up first and outlives the application.
    quarnet::test::ScopedQuarnetRoot root;
    FixtureApp app;
    FixtureThermoFrame* frame = nullptr;
    ThermoView* view = nullptr;
    ThermoDoc* doc = nullptr;

    // Returns early if a part could not be created, leaving view or doc null, so tests should
    // check them before use.
    explicit ThermoViewFixture(int w = 320, int h = 240)
    {
        // A fixed 96 DPI keeps sizes independent of the machine's screen.
        CScreenDPIInfo::Instance().SetDPI(96, 96);
        // Registered before OnFileNew, which uses the template with this id.
        afx::RegisterStrings(nullptr, {{kTemplateId, "Thermo\nThermo\nThermo\n\n\n\n"}});
        app.AddDocTemplate(new CSingleDocTemplate(kTemplateId, RUNTIME_CLASS(FixtureThermoDoc),
                                                  RUNTIME_CLASS(FixtureThermoFrame), RUNTIME_CLASS(ThermoView)));
        app.OnFileNew();
        frame = dynamic_cast<FixtureThermoFrame*>(app.m_pMainWnd);
        if (!frame)
            return;
        view = dynamic_cast<ThermoView*>(frame->GetActiveView());
        doc = view ? view->GetThermoDocument() : nullptr;
        if (!view || !doc)
            return;
        view->SetFitToWindow(false);
        frame->MoveWindow(0, 0, 500, 400);
        frame->ShowWindow(SW_SHOW);
        doc->ShowLiveImage(GradientImage::Make(w, h), 1);
        afx::PumpPending();
    }
    ~ThermoViewFixture()
    {
        if (app.m_pMainWnd)
        {
            app.CloseAllDocuments(TRUE);
            // Looked up again, as closing the documents may already have destroyed the main
            // window.
            if (app.m_pMainWnd)
                app.m_pMainWnd->DestroyWindow();
        }
        afx::PumpPending();
        // Closing the main window asked the message loop to end; no loop runs here, and the quit
        // left queued would stop every later test's pumping at once.
        MSG quit;
        while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
        }
        afx::PumpPending();
    }
};

inline QImage GrabWindow(HWND h)
{
    // A handle without a widget gives a null image.
    QWidget* w = afx::detail::WidgetOf(h);
    return w ? w->grab().toImage() : QImage();
}

inline bool SaveGallery(const QImage& image, const char* name)
{
    return test::SaveGalleryImage(image, name);
}
} // namespace quarnet::testing
