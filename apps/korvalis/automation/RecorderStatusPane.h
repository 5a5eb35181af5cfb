#pragma once
// What the recorder panes of the automation panel share: a state label drawn in the state's text
// colour on its background, a width that follows the panel, and showing or hiding the pane.

#include "basalt_desk/ClientResizeDlg.h"

namespace quarnet
{
class RecorderStatusPane : public CClientResizeDlg
{
public:
    // The template, the state label's control and the panel's pane that holds the window.
    RecorderStatusPane(UINT templateId, UINT statusId, int paneId);

    COLORREF GetStatusTextColor() const { return m_textColor; }
    COLORREF GetStatusBackground() const { return m_background; }

protected:
    // The label's colours; the caller repaints.
    void SetStatusColors(COLORREF text, COLORREF background);
    // Shows the pane (expanded unless the user collapsed it) or hides it.
    void ShowPane(bool show);
    // Repaints the window and its state label.
    void RepaintStatus();

    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_statusId;
    int m_paneId;
    COLORREF m_textColor;
    COLORREF m_background;
    CBrush m_brush;
};
} // namespace quarnet
