#pragma once
// The image subtraction mode's view: it takes the main frame's workspace, shows the two source
// pictures side by side with the result below the first, and lets the user place the two linked
// rectangles of the area mode with mouse and keys.

#include "kalo/core/PalScale.h"
#include "korvalis/filters/PreviewModeView.h"
#include "win/Geometry.h"

#include <cstdint>

class CBitmap;

namespace quarnet
{
class CSubtractDoc;
class SubtractTracker;
class ThermoPicture;

class CSubtractView : public CSDIPreviewView, public PalScaleEventSink
{
    DECLARE_DYNCREATE(CSubtractView)
public:
    // Drag states.
    static constexpr int kDragNone = 2;

    CSubtractView();
    ~CSubtractView() override;
    CSubtractView(const CSubtractView&) = delete;
    CSubtractView& operator=(const CSubtractView&) = delete;

    CSubtractDoc* GetDocument() const;

    // Tracker 0, then tracker 1; the active tracker is tested with its handles.
    SubtractTracker* HitTestTrackers(CPoint point) const;
    SubtractTracker* GetActiveTracker() const { return m_activeTracker; }
    int GetDragState() const { return m_dragState; }

    void DrawTitles(CDC* dc, COLORREF background);
    void DrawTrackerOverlay(CDC* dc, SubtractTracker* tracker, ThermoPicture* own, ThermoPicture* partner,
                            CSize cellSize);
    void ShowSourceScale();
    void ShowResultScale();

    // CView / CSDIPreviewView
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    void ClosePreview() override;
    PalScaleFrontEnd* GetPalScaleFrontEnd() override;

    // PalScaleEventSink: any change of either scale repaints the view.
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnOpenFirst();
    afx_msg void OnOpenSecond();
    afx_msg void OnClear();
    afx_msg void OnUpdateClear(CCmdUI* ui);
    afx_msg void OnSubtractImage();
    afx_msg void OnUpdateSubtractImage(CCmdUI* ui);
    afx_msg void OnSubtractArea();
    afx_msg void OnUpdateSubtractArea(CCmdUI* ui);
    afx_msg void OnSourceScale();
    afx_msg void OnUpdateSourceScale(CCmdUI* ui);
    afx_msg void OnResultScale();
    afx_msg void OnUpdateResultScale(CCmdUI* ui);
    afx_msg void OnAlignHorizontal();
    afx_msg void OnAlignVertical();
    afx_msg void OnAlignBoth();

private:
    void Align(bool horizontal, bool vertical);
    void SubscribeScales(bool subscribe);
    void UpdateScrollSize();

    PreviewBars m_bars;
    int32_t m_dragState = kDragNone;
    SubtractTracker* m_activeTracker = nullptr;
    CBitmap* m_pattern = nullptr;
    bool m_subscribed = false;
};
} // namespace quarnet
