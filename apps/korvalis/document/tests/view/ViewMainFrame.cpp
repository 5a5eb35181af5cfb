/*
 * Builds and tears down the main window that the view tests share. The constructor prepares the
 * process first (resolution, resources, remembered places, document strings), then makes the main
 * frame and opens one document in it, and takes frame, view and document from what became active.
 * The destructor goes the other way and leaves no places or messages for the next test.
 */
#include "korvalis/document/tests/view/ViewMainFrame.h"

#include "afx/MDIFrameWnd.h"
#include "afx/MultiDocTemplate.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/WindowLayer.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
constexpr UINT IDR_VIEW_TEST = 7310;

class ViewTestDoc : public ThermoDoc
{
    DECLARE_DYNCREATE(ViewTestDoc)
};
IMPLEMENT_DYNCREATE(ViewTestDoc, CDocument)

// The process keeps one memory of thermogram frame places, which a window fills when its image set
// restarts or it is moved: a window of an earlier test would otherwise choose the first place and
// zoom of the next test's window.
void ForgetViewFramePlaces()
{
    // Writes an empty list for each count from 0 to 15; places stored under a higher count would
    // stay.
    for (uint64_t count = 0; count < 16; ++count)
        WindowPlacementMemory::Instance().SetPlaces(WindowKind::ThermogramFrame, count, {});
}
} // namespace

namespace test
{
ViewMainFrame::ViewMainFrame(CWinApp& application, const Options& options) : m_app(application)
{
    // Both installations are optional and must come before LoadFrame, so that the windows are
    // already made with them.
    if (options.basaltWindows)
        InstallBasaltIntoWindowLayer();
    CScreenDPIInfo::Instance().SetDPI(96, 96);
    if (options.programResources)
        RegisterKorvalisResources();
    ForgetViewFramePlaces();
    afx::RegisterStrings(nullptr, {{IDR_VIEW_TEST, "\nImage\nImage\n\n\n\n"}});
    m_app.AddDocTemplate(new CMultiDocTemplate(IDR_VIEW_TEST, RUNTIME_CLASS(ViewTestDoc), RUNTIME_CLASS(ThermoFrame),
                                               RUNTIME_CLASS(ThermoView)));
    main = new CMDIFrameWnd;
    EXPECT_TRUE(main->LoadFrame(IDR_VIEW_TEST));
    m_app.m_pMainWnd = main;
    main->MoveWindow(0, 0, options.width, options.height);
    main->ShowWindow(SW_SHOW);
    m_app.OnFileNew();
    frame = dynamic_cast<ThermoFrame*>(main->MDIGetActive());
    view = frame ? dynamic_cast<ThermoView*>(frame->GetActiveView()) : nullptr;
    doc = view ? view->GetThermoDocument() : nullptr;
    // The three pointers are valid together or all null, so a test needs to check just one.
    if (!doc)
        frame = nullptr, view = nullptr;
}

ViewMainFrame::~ViewMainFrame()
{
    if (m_app.m_pMainWnd)
    {
        m_app.CloseAllDocuments(TRUE);
        main->DestroyWindow();
    }
    ForgetViewFramePlaces();
    afx::PumpPending();
    MSG msg;
    // Takes the messages out without dispatching them, since the windows they were meant for are
    // gone.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

void ViewMainFrame::Pump()
{
    afx::PumpPending();
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}
} // namespace test
} // namespace quarnet
