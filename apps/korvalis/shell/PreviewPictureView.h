#pragma once
// The client of a preview picture window: it paints the window's picture on the visual theme's
// background and passes double-clicks and context-menu requests to its window.

#include "afx/Wnd.h"

namespace quarnet
{
class PreviewPictureWindow;

class PreviewPictureView : public CWnd
{
public:
    explicit PreviewPictureView(PreviewPictureWindow* window) : m_window(window) {}

    DECLARE_MESSAGE_MAP()

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The view goes with its window.
    void PostNcDestroy() override { delete this; }
    afx_msg void OnPaint();
    afx_msg void OnLButtonDblClk(UINT nFlags, POINT point);
    afx_msg void OnContextMenu(CWnd* pWnd, POINT point);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

private:
    PreviewPictureWindow* m_window;
};
} // namespace quarnet
