#pragma once
// The MDI child frame most child windows of the analysis program derive from. It draws its own
// caption, border and caption buttons in the colours of the visual theme (visual styles are off
// for it), does their hit testing and mouse handling itself, and snaps to the workspace grid while
// it is moved or sized.

#include "afx/MDIChildWnd.h"
#include "win/Geometry.h"

#include <memory>
#include <vector>

namespace quarnet
{
struct MdiChildFrameState;

class MdiChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(MdiChildFrame)
public:
    // Hit codes of the caption buttons; only these are caption buttons.
    enum : int
    {
        HitMinimize = 8, // HTMINBUTTON
        HitMaximize = 9, // HTMAXBUTTON
        HitClose = 20,   // HTCLOSE
    };

    // A caption button: its rectangle in window coordinates (the window's top-left is 0, 0), its
    // DrawFrameControl state and its hit code.
    struct CaptionButton
    {
        CRect rect;
        UINT state = 0;
        int hit = 0;
    };

    // The rectangles of a window rectangle, in that rectangle's coordinates: the border inside the
    // outer frame, the inner rectangle inside the inner border, the caption at the top of the inner
    // rectangle and the client area below it.
    struct FrameRects
    {
        CRect window, border, inner, caption, client;
    };

    MdiChildFrame();
    ~MdiChildFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Draws the close button disabled (or enabled again) and greys SC_CLOSE in the system menu.
    void EnableCloseButton(bool enable);
    bool IsCloseButtonEnabled() const;

    // SetWindowPos with the position and size snapped to the grid (see the source for which corners
    // snap), keeping the frame below a maximised active child.
    void SetSnappedWindowPos(int x, int y, int cx, int cy, UINT flags);
    // SetWindowPlacement with both corners of the normal position snapped; null does nothing.
    void SetSnappedWindowPlacement(WINDOWPLACEMENT* placement);

    // Geometry, for painting, hit testing and derived windows.
    FrameRects CalcFrameRects(const RECT& windowRect) const;
    // Right to left: close, maximise or restore, minimise or restore, as the style has them.
    std::vector<CaptionButton> GetCaptionButtons(const RECT& windowRect) const;
    // The hit code of a point in screen coordinates.
    int HitTest(POINT screenPoint) const;

    bool IsActiveCaption() const;
    int GetHotHit() const;
    int GetPressedHit() const;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
    afx_msg void OnMoving(UINT fwSide, LPRECT pRect);
    afx_msg void OnEnterSizeMove();
    afx_msg void OnExitSizeMove();
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnNcPaint();
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg LRESULT OnNcHitTest(POINT point);
    afx_msg void OnNcMouseMove(UINT nHitTest, POINT point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, POINT point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, POINT point);
    afx_msg void OnNcMouseLeave();
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

    // Paints the frame again (nothing while maximised), at once unless `now` is false: then with
    // the next paint.
    void RedrawFrame(bool now = true);

private:
    std::unique_ptr<MdiChildFrameState> m_state;
};
} // namespace quarnet
