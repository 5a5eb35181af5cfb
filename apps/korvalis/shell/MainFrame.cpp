#include "korvalis/shell/MainFrame.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CXTPMDIFrameWnd)
ON_WM_CLOSE()
ON_COMMAND(CMainFrame::kExitCommand, OnClose)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
    TraceCall("CMainFrame");
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::OnClose()
{
    CXTPMDIFrameWnd::OnClose();
}
} // namespace quarnet
