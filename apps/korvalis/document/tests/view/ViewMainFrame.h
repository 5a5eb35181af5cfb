#pragma once
// The main window of the view tests: a multi-document frame holding one thermogram document window
// made as File New makes it (child frame, view and document). The destructor closes the documents,
// destroys the window and drops what is left in the message queue. The process's memory of
// thermogram frame places is emptied before the window is made and after it is gone.
//
// A fixture derives from ViewTestApp<App> first (the temporary settings root, then the
// application object, both made before the window) and from ViewMainFrame second.

#include "testsupport/TempRoot.h"

#include "win/Types.h"

class CMDIFrameWnd;
class CWinApp;

namespace quarnet
{
class ThermoDoc;
class ThermoFrame;
class ThermoView;

namespace test
{
template <class App>
struct ViewTestApp
{
    ScopedQuarnetRoot root;
    App app;
};

class ViewMainFrame
{
public:
    struct Options
    {
        // The program's menus, bars and strings, registered before the window is made.
        bool programResources = false;
        // The base library's translations and window helpers, installed before the window is made.
        bool basaltWindows = false;
        int width = 1000;
        int height = 800;
    };

    explicit ViewMainFrame(CWinApp& application) : ViewMainFrame(application, Options{}) {}
    ViewMainFrame(CWinApp& application, const Options& options);
    ~ViewMainFrame();
    ViewMainFrame(const ViewMainFrame&) = delete;
    ViewMainFrame& operator=(const ViewMainFrame&) = delete;

    // Runs what is pending and delivers every queued message.
    static void Pump();

    CMDIFrameWnd* main = nullptr;
    // All null when the document window could not be made.
    ThermoFrame* frame = nullptr;
    ThermoView* view = nullptr;
    ThermoDoc* doc = nullptr;

private:
    CWinApp& m_app;
};
} // namespace test
} // namespace quarnet
