#pragma once
// The status bar: panes of text along the bottom of the site, the first usually stretched to take
// what the others leave; indicator panes show the text of their string resource while the command-UI
// update enables them.

#include "afx/Wnd.h"
#include "xtp/Defines.h"

#include <vector>

#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000
#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
#ifndef CBRS_BOTTOM
#define CBRS_BOTTOM 0x8000
#endif

class CXTPStatusBar : public CWnd
{
public:
    CXTPStatusBar();
    ~CXTPStatusBar() override;

    // A child of the parent at its bottom edge (the window style gets WS_CHILD).
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = 0xE801);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id = 0xE801);

    // One pane per id: ID_SEPARATOR panes start empty; an indicator's width comes from its string
    // resource, whose text it shows.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // -1 when no pane has the id.
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    int GetPaneWidth(int index) const;
    void SetPaneWidth(int index, int width);
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // Where the pane lies in the bar's client area after layout.
    CRect GetItemRect(int index) const;
    // The message pane (pane 0) text, as the framework's prompts set it.
    void SetWindowText(LPCTSTR text) { SetPaneText(0, text); }

    // Enables the indicator panes whose command is handled by the target (the site when null).
    void UpdateIndicators(CCmdTarget* target = nullptr);
    int GetHeight() const;

    void OnPaint();
    // The window text is the message pane's text (the frame's prompts arrive as WM_SETTEXT).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    struct Pane
    {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    void Layout(std::vector<CRect>& rects) const;
    int TextWidth(const CString& text) const;
    std::vector<Pane> m_panes;
};
