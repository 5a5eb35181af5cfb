/*
 * Paints a progress bar over one pane of a status bar and sends the bar's text to another pane.
 * SetProgress only stores the position and invalidates the window; the fill is drawn in WM_PAINT,
 * after the base class has painted.
 */
#include "basalt_desk/ProgressStatusBar.h"

#include "afx/Messages.h"
#include "afx/PaintDC.h"

#include <algorithm>

namespace quarnet
{
CProgressStatusBar::CProgressStatusBar(int progressPane, int progressWidth)
    : m_progressPane(progressPane), m_progressWidth(progressWidth)
{
}

int CProgressStatusBar::TextPane() const
{
    const int count = GetCount();
    if (count <= 1)
        return 0;
    // Progress in pane 0 moves the text to pane 1; otherwise the text has pane 0.
    return m_progressPane == 0 ? 1 : 0;
}

void CProgressStatusBar::SetProgress(int position)
{
    position = std::clamp(position, 0, 100);
    if (position == m_position)
        return;
    m_position = position;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CProgressStatusBar::SetStatusText(const CString& text)
{
    SetPaneText(TextPane(), text);
}

CString CProgressStatusBar::GetStatusText() const
{
    return GetPaneText(TextPane());
}

LRESULT CProgressStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT)
    {
        SetStatusText(lParam ? CString(reinterpret_cast<LPCTSTR>(lParam)) : CString());
        return TRUE;
    }
    if (message == WM_PAINT)
    {
        const LRESULT result = CXTPStatusBar::WindowProc(message, wParam, lParam);
        if (m_position > 0 && m_progressPane < GetCount())
        {
            // The base class has already handled the paint, so a client DC draws on top.
            CClientDC dc(this);
            CRect pane = GetItemRect(m_progressPane);
            pane.DeflateRect(2, 3);
            if (pane.Width() > m_progressWidth)
                pane.right = pane.left + m_progressWidth;
            // A pane 104 wide deflates to 100; at position 25 the fill is 25 pixels wide.
            pane.right = pane.left + pane.Width() * m_position / 100;
            dc.FillSolidRect(&pane, RGB(0x3C, 0x8D, 0x2F));
        }
        return result;
    }
    return CXTPStatusBar::WindowProc(message, wParam, lParam);
}
} // namespace quarnet
