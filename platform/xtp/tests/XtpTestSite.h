/*
 * Gives toolkit tests a real window whose WindowProc takes the command bar and docking pane
 * notifications before the base class sees them. It records what arrives in public members that a
 * test reads afterwards, and two optional function hooks let a test choose the reply. Commands
 * take the other way, through the message map to small handlers that append their id in order of
 * arrival. Open comes first, since it creates the window and then the command bars on it.
 */
#pragma once
// A top-level window hosting command bars, a status bar and docking panes, recording what the toolkit
// tells it, for the toolkit's tests.

#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/DockingPaneManager.h"
#include "xtp/StatusBar.h"

#include <functional>
#include <vector>

namespace xtptest
{
enum : UINT
{
    TID_FILE_OPEN = 57601,
    TID_FILE_SAVE = 57603,
    TID_EXPLORE = 32905,
    TID_CONNECT = 33246,
    TID_REPORT = 32992,
    TID_ZOOM = 33508,
    TID_FRAME_NAME = 33521,
    TID_TITLE_LABEL = 32265,
    TID_NO_HANDLER = 33549,
    // The graph ids have to stay adjacent and in this order, as the message map covers them as one
    // range.
    TID_GRAPH_PROFILE = 33600,
    TID_GRAPH_HISTOGRAM = 33601,
    IDR_MAIN = 101,
    IDS_INDICATOR_KIND = 33442,
    IDS_INDICATOR_MODE = 33443,
};

class TestSite : public CXTPCommandBarsSiteBase<CWnd>
{
public:
    CXTPStatusBar statusBar;
    CXTPDockingPaneManager panes;
    std::vector<UINT> commands;
    std::vector<std::pair<WPARAM, int>> paneNotes; // code, pane id (0 when none)
    std::vector<UINT> createdControls;             // ids seen by the after-create notification
    int layoutAppliedCount = 0;
    std::function<BOOL(XTP_CREATECONTROL&)> onCreateControl;
    std::function<LRESULT(WPARAM, LPARAM)> onPaneNotify;

    // Fails when either step fails; the command bars are initialised last because they need the
    // window.
    BOOL Open(int width = 800, int height = 600)
    {
        if (!CreateEx(0, "AfxWnd", "site", WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height}, nullptr, 0))
            return FALSE;
        return InitCommandBars();
    }

    void OnFileOpen() { commands.push_back(TID_FILE_OPEN); }
    void OnExplore() { commands.push_back(TID_EXPLORE); }
    void OnConnect() { commands.push_back(TID_CONNECT); }
    void OnReport() { commands.push_back(TID_REPORT); }
    void OnGraph(UINT id) { commands.push_back(id); }
    // Reads the flag at each update, so a test changes connected and sees it at the next refresh.
    void OnUpdateConnect(CCmdUI* ui) { ui->SetCheck(connected ? 1 : 0); }
    bool connected = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The hook gets the structure by reference and can fill it in; without a hook the reply is
        // FALSE.
        if (message == WM_XTP_CREATECONTROL)
            return onCreateControl ? onCreateControl(*reinterpret_cast<XTP_CREATECONTROL*>(lParam)) : FALSE;
        if (message == WM_XTP_AFTERCREATECONTROL)
        {
            createdControls.push_back(reinterpret_cast<XTP_CREATECONTROL*>(lParam)->nID);
            return 0;
        }
        if (message == WM_XTP_DOCKINGPANE_NOTIFY)
        {
            int id = 0;
            // For these three codes lParam is read as a pane pointer. With other codes it is left
            // alone and the id stays 0.
            if (wParam == XTP_DPN_SHOWWINDOW || wParam == XTP_DPN_CLOSEPANE || wParam == XTP_DPN_PANECLOSED)
                id = reinterpret_cast<CXTPDockingPane*>(lParam)->GetID();
            // Noted before the hook runs, so notifications the hook itself causes are listed after
            // this one.
            paneNotes.emplace_back(wParam, id);
            return onPaneNotify ? onPaneNotify(wParam, lParam) : 0;
        }
        // Counted and then passed on to the base class, unlike the three messages above, which end
        // here.
        if (message == WM_XTP_DOCKINGPANE_LAYOUTAPPLIED)
            ++layoutAppliedCount;
        return CXTPCommandBarsSiteBase<CWnd>::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

// Menu 101 and the strings the tests use.
void RegisterTestResources();
} // namespace xtptest
