#pragma once
// A status bar with a progress bar in one of its panes: the pane shows the position (0 to 100) as a
// filled part, and the bar's window text goes to the first stretching pane beside it.

#include "xtp/StatusBar.h"

namespace quarnet
{
class CProgressStatusBar : public CXTPStatusBar
{
public:
    // progressPane: the index of the pane that shows the progress; progressWidth: its width.
    CProgressStatusBar(int progressPane, int progressWidth);

    // Clamped to 0 ... 100; 0 empties the bar.
    void SetProgress(int position);
    int GetProgress() const { return m_position; }
    int GetProgressPane() const { return m_progressPane; }
    // Gives the progress pane its width (after the indicators are set).
    void FitProgressPane()
    {
        if (m_progressPane < GetCount())
            SetPaneWidth(m_progressPane, m_progressWidth);
    }
    // The status text (the pane next to the progress pane).
    void SetStatusText(const CString& text);
    CString GetStatusText() const;
    // The bar's window text is the status text.
    void SetWindowText(LPCTSTR text) { SetStatusText(text ? CString(text) : CString()); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int TextPane() const;
    int m_progressPane;
    int m_progressWidth;
    int m_position = 0;
};
} // namespace quarnet
