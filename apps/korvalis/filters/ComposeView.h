#pragma once
// The view of the image composition mode: the work area with every picture at its place, shown at
// 100, 50 or 25 percent. Pictures are chosen and dragged with the mouse and moved with the keys;
// the view brings the mode's menu bar and tool bar (with the zoom box) to the main frame.

#include "kalo/core/PalScale.h"
#include "korvalis/filters/PreviewModeView.h"
#include "win/Geometry.h"

class CXTPControlComboBox;

namespace quarnet
{
class CComposeDoc;
class ComposedPicture;

class CComposeView : public CSDIPreviewView, public PalScaleEventSink
{
    DECLARE_DYNCREATE(CComposeView)
public:
    static constexpr UINT kMenuId = 150;
    static constexpr UINT kToolBarId = 150;
    static constexpr UINT kZoomCommand = 33531;

    CComposeView();
    ~CComposeView() override;

    CComposeDoc* GetDocument() const;
    ComposedPicture* GetActivePicture() const;
    // The topmost picture whose rectangle holds the work-area point (right and bottom edges out).
    ComposedPicture* HitTest(CPoint point) const;
    // The active picture goes to the work-area point under the view point plus the drag offset.
    void MovePicture(CPoint viewPoint);
    void SetZoom(int percent);
    int GetZoom() const { return m_zoom; }
    void UpdateScrollSizes();
    CPoint ViewToComposition(CPoint point) const;
    CPoint CompositionToView(CPoint point) const;
    CRect CompositionRectToView(CRect rect) const;
    CXTPControlComboBox* GetZoomBox() const { return m_zoomBox; }
    const PreviewBars& GetBars() const { return m_bars; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    void ClosePreview() override;
    PalScaleFrontEnd* GetPalScaleFrontEnd() override;

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnZoomBox();
    DECLARE_MESSAGE_MAP()

private:
    // Picks the picture under the view point; with drag, it follows the mouse until release.
    void PickAt(CPoint point, bool drag);
    void RepaintNow(const CRect& viewRect);
    void CreateZoomBox();
    void Unsubscribe();

    int32_t m_zoom = 100;
    ComposedPicture* m_dragged = nullptr;
    CPoint m_dragOffset{0, 0};
    PreviewBars m_bars;
    CXTPControlComboBox* m_zoomBox = nullptr;
    bool m_subscribed = false;
};
} // namespace quarnet
