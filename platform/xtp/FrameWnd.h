#pragma once
// Frames that host the toolkit's command bars, status bar and docking panes: a single-document frame
// and the frame of a multiple-document interface. Their client area is laid out by the toolkit; what
// is left goes to the view or the MDI client (and to any framework control bar).

#include "afx/FrameWnd.h"
#include "afx/MDIFrameWnd.h"
#include "xtp/CommandBarsSiteBase.h"

namespace quarnet::xtp
{
// The toolkit's layout of a frame, then the framework's bars and the child AFX_IDW_PANE_FIRST in what remains.
void RecalcFrameLayout(CFrameWnd* frame);
} // namespace quarnet::xtp

class CXTPFrameWnd : public CXTPCommandBarsSiteBase<CFrameWnd>
{
public:
    void RecalcLayout(BOOL bNotify = TRUE) override;
    void RepositionSite() override { RecalcLayout(); }

private:
    bool m_inLayout = false;
};

class CXTPMDIFrameWnd : public CXTPCommandBarsSiteBase<CMDIFrameWnd>
{
public:
    void RecalcLayout(BOOL bNotify = TRUE) override;
    void RepositionSite() override { RecalcLayout(); }

private:
    bool m_inLayout = false;
};
