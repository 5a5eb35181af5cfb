#pragma once
// The connection tool: a line dragged from one analysis object to another connects the two.

#include "korvalis/document/AnaToolSelect.h"

namespace quarnet
{
class AnaToolDelta : public AnaToolSelect
{
public:
    static constexpr UINT kKind = 33515;

    UINT GetKind() const override { return kKind; }
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // The line being dragged, view coordinates.
    CPoint GetStartPoint() const { return m_start; }
    CPoint GetCurrentPoint() const { return m_current; }

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* window);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);

private:
    CRect LineRect() const { return CRect(m_start, m_current); }

    CPoint m_start;
    CPoint m_current;
};
} // namespace quarnet
