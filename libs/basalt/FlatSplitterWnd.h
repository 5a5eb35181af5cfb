#pragma once
// A window split in two panes, side by side or one above the other, with a thin bar between them
// that the user drags. Each pane shows one child window (not owned). The splitter keeps an ideal
// extent for each pane; how the client area is shared out follows the sizing mode, and the ideals
// are what an owner stores and gives back to restore an arrangement. A hidden pane leaves the
// whole area to the other one and keeps its ideal.

#include "afx/Wnd.h"

namespace quarnet
{
class CFlatSplitterWnd : public CWnd
{
public:
    // Style flags.
    static constexpr DWORD kStyleStacked = 1;  // pane 1 above pane 2 (else pane 1 left of pane 2)
    static constexpr DWORD kStyleFixedBar = 2; // the bar cannot be dragged
    // Sizing modes: how a change of the splitter's extent is shared out.
    static constexpr int kSizingKeepSecond = 1;   // pane 2 keeps its ideal, pane 1 takes the rest
    static constexpr int kSizingProportional = 2; // the panes keep the ratio of their ideals
    static constexpr int kBarWidth = 4;

    CFlatSplitterWnd();
    ~CFlatSplitterWnd() override;

    using CWnd::CreateEx;
    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // pane 1 or 2; the window should be a child of the splitter.
    void SetPane(int pane, CWnd* window);
    CWnd* GetPane(int pane) const;

    void ModifySplitterStyle(DWORD remove, DWORD add);
    DWORD GetSplitterStyle() const { return m_style; }
    void SetSizingMode(int mode);
    int GetSizingMode() const { return m_sizingMode; }

    // Negative ideals count as 0.
    void SetIdeals(int first, int second);
    void SetPaneIdeal(int pane, int ideal);
    int GetPaneIdeal(int pane) const;

    void ShowPane(int pane, BOOL show);
    BOOL IsPaneVisible(int pane) const;
    // The extent a pane has now along the split direction (0 when hidden).
    int GetPaneExtent(int pane) const;
    // The sum of the panes' extents along the split direction.
    int CalcPanesSummWidth() const;
    // The bar's rectangle in client coordinates; empty unless both panes show.
    CRect GetBarRect() const;

    // Places the panes again.
    void RecalcLayout();

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    DECLARE_MESSAGE_MAP()

private:
    bool Stacked() const { return (m_style & kStyleStacked) != 0; }
    int Length() const;
    // Extent of pane 1 when both panes show.
    int FirstExtent(int available) const;
    static bool ValidPane(int pane) { return pane == 1 || pane == 2; }

    CWnd* m_panes[2] = {nullptr, nullptr};
    bool m_visible[2] = {true, true};
    int m_ideals[2] = {0, 0};
    int m_extents[2] = {0, 0};
    DWORD m_style = 0;
    int m_sizingMode = kSizingProportional;
    bool m_dragging = false;
    int m_dragOffset = 0;
};
} // namespace quarnet
