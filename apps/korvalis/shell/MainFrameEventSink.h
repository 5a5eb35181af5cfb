#pragma once
// Observers of the main window: Report bar buttons, panes closing or acting, and the main window
// closing and going away. Every operation has an empty default.

#include "win/Types.h"

class CWnd;
class CXTPDockingPane;

namespace quarnet
{
class CMainFrame;

// A pane is about to close; an observer clears `allow` to keep it open.
struct PaneCloseQuery
{
    CXTPDockingPane* pane = nullptr;
    int allow = 1;
};

class MainFrameEventSink
{
public:
    virtual ~MainFrameEventSink() = default;
    // A button of the Report bar (1035 Apply, 1036 Close) was pressed.
    virtual void OnReportBarCommand(CMainFrame*, UINT) {}
    virtual void OnPaneClosing(CMainFrame*, PaneCloseQuery*) {}
    // A pane's action notification with the window it names.
    virtual void OnPaneAction(CMainFrame*, CWnd*) {}
    // The user asks to close the main window; `allow` starts at 1.
    virtual void OnMainFrameClosing(CMainFrame*, int*) {}
    virtual void OnMainFrameClose(CMainFrame*) {}
    virtual void OnMainFrameDestroy(CMainFrame*) {}
};
} // namespace quarnet
