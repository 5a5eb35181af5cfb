#pragma once
// The zoom tool: a left click zooms one step in around the clicked point, showing beforehand the
// part of the image that will fill the window; a right click zooms one step out.

#include "korvalis/document/AnaToolSelect.h"

namespace quarnet
{
class AnaToolZoom : public AnaToolSelect
{
public:
    static constexpr UINT kKind = 33516;

    UINT GetKind() const override { return kKind; }
    void CancelTracking() override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // The zoom percent a left release goes to; 0 while no zoom gesture runs.
    int GetTargetZoom() const { return m_targetZoom; }
    // The part of the view (view coordinates) that fills the window at the target zoom when zoomed
    // around the client point: moved inside the view where it fits, empty where it does not.
    CRect GetPreviewRect(CPoint clientPoint) const;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);

private:
    int m_targetZoom = 0;
};
} // namespace quarnet
