/*
 * Paints a recorder pane's state label in its state colours and shows or hides the pane through
 * the window that hosts it. SetStatusColors stores the colours and the brush, RepaintStatus then
 * triggers the drawing, and OnPaint and OnCtlColor use the stored values.
 */
#include "korvalis/automation/RecorderStatusPane.h"

#include "afx/CtlColor.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/RolloutContainer.h"
#include "korvalis/automation/ProcessControlPanel.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(RecorderStatusPane, CClientResizeDlg)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

RecorderStatusPane::RecorderStatusPane(UINT templateId, UINT statusId, int paneId)
    : CClientResizeDlg(templateId, nullptr), m_statusId(statusId), m_paneId(paneId),
      m_textColor(GetSysColor(COLOR_BTNTEXT)), m_background(GetSysColor(COLOR_BTNFACE))
{
}

void RecorderStatusPane::SetStatusColors(COLORREF text, COLORREF background)
{
    m_textColor = text;
    m_background = background;
    // The old brush is released first, as a CBrush owns one handle at a time.
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_background);
}

void RecorderStatusPane::RepaintStatus()
{
    if (!GetSafeHwnd())
        return;
    Invalidate();
    if (CWnd* status = GetDlgItem(static_cast<int>(m_statusId)))
        status->Invalidate();
}

void RecorderStatusPane::OnPaint()
{
    // The state is drawn on its background.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (CWnd* status = GetDlgItem(static_cast<int>(m_statusId)))
    {
        CRect rect;
        status->GetWindowRect(&rect);
        ScreenToClient(&rect);
        dc.FillSolidRect(&rect, m_background);
    }
}

HBRUSH RecorderStatusPane::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (!control || control->GetDlgCtrlID() != static_cast<int>(m_statusId))
        return nullptr;
    dc->SetTextColor(m_textColor);
    // Transparent text lets the state's background show between the letters.
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void RecorderStatusPane::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CClientResizeDlg::OnGetMinMaxInfo(info);
    // Set after the base class, so that its limit does not keep the pane from following a wide
    // panel.
    info->ptMaxTrackSize.x = 20000;
}

void RecorderStatusPane::ShowPane(bool show)
{
    CWnd* parent = GetSafeHwnd() ? GetParent() : nullptr;
    // Tested first because a ProcessControlPanel is a CRolloutContainer too and would also match
    // the second branch. Hiding calls the container's ShowPane by its qualified name, past the
    // panel's own. Without a window or a fitting parent nothing happens.
    if (auto* panel = dynamic_cast<ProcessControlPanel*>(parent))
    {
        if (show)
            panel->ShowPane(m_paneId);
        else
            panel->CRolloutContainer::ShowPane(m_paneId, FALSE);
    }
    else if (auto* container = dynamic_cast<CRolloutContainer*>(parent))
        container->ShowPane(m_paneId, show ? TRUE : FALSE);
}
} // namespace quarnet
