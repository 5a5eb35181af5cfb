#pragma once
// The one main window of the analysis program (resource 101). This is its start-up shape: a
// toolkit MDI frame that closes the program on WM_CLOSE and on the Exit command (403). Its bars,
// panes and the rest of its behaviour come with the main frame work.

#include "xtp/FrameWnd.h"

namespace quarnet
{
class CMainFrame : public CXTPMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    // The Exit command.
    static constexpr UINT kExitCommand = 403;

    CMainFrame();
    ~CMainFrame() override;

    // Where the libraries' dialogs and panes dock.
    void* GetPaneSite() { return this; }

protected:
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};
} // namespace quarnet
