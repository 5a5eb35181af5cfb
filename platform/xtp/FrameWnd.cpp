/*
 * Both frame classes lay out through one helper, and each holds a flag while it runs, so a layout
 * request arriving meanwhile returns at once instead of recursing.
 */
#include "xtp/FrameWnd.h"

namespace quarnet::xtp
{
void RecalcFrameLayout(CFrameWnd* frame)
{
    if (!frame || !frame->GetSafeHwnd())
        return;
    CRect client = LayoutSiteParts(frame);
    frame->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, CWnd::reposDefault, nullptr, &client);
}
} // namespace quarnet::xtp

void CXTPFrameWnd::RecalcLayout(BOOL)
{
    if (m_inLayout || !m_hWnd)
        return;
    m_inLayout = true;
    quarnet::xtp::RecalcFrameLayout(this);
    m_inLayout = false;
}

void CXTPMDIFrameWnd::RecalcLayout(BOOL)
{
    if (m_inLayout || !m_hWnd)
        return;
    m_inLayout = true;
    quarnet::xtp::RecalcFrameLayout(this);
    m_inLayout = false;
}
