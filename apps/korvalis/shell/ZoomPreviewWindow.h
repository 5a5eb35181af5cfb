#pragma once
// The "View Finder" pane: the whole image of the thermogram document fitted into the window, with
// a frame around the part that the document's view shows when it is zoomed in. Dragging the
// frame scrolls the view. Changes (frames played back, objects edited, palette changes) repaint
// the window through one delayed repaint, at most one every 500 ms.

#include "afx/Wnd.h"
#include "basalt/ImageTransform.h"
#include "kalo/core/PalScale.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <map>
#include <memory>

namespace quarnet
{
class ThermoDoc;
class ThermoDocPicturePalScaleEventRelay;
class ZoomPreviewWindow;

// The process-wide table of delayed repaints: timer id to the window waiting for it (null once the
// timer was killed).
class DelayedRepaintTimers
{
public:
    static std::map<UINT_PTR, ZoomPreviewWindow*>& Map();
    // The timer callback: the waiting window repaints now.
    static void OnTimer(HWND, UINT, UINT_PTR id, DWORD);
};

class ZoomPreviewWindow : public CWnd, public AppMessageSubscriber, public PalScaleEventSink
{
public:
    static constexpr UINT kRepaintDelayMs = 500;
    // The program's drag cursor over the frame.
    static constexpr UINT kDragCursorId = 334;

    ZoomPreviewWindow();
    ~ZoomPreviewWindow() override;

    // A hidden child of the pane host with the given id.
    BOOL Create(CWnd* parent, UINT id, DWORD exStyle);

    ThermoDoc* GetDocument() const { return m_document; }
    // Shows a document (null: none); the delayed repaint follows.
    void SetDocument(ThermoDoc* document);

    // The whole image fitted into the client area; empty without a document.
    CRect GetPictureRect() const;
    // The part of the image that the view shows, in window coordinates; empty when the view shows
    // the whole image, and without a document or view.
    CRect GetVisibleRect() const;

    void ScheduleRepaint();
    void RepaintNow();
    bool IsRepaintScheduled() const { return m_timer != 0; }
    bool IsDragging() const { return m_dragging; }
    // How often the window was painted (tests and benchmarks).
    int GetPaintCount() const { return m_paints; }

    void OnAppMessage(const AppMessage& message) override;
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale& scale) override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* window);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void KillRepaintTimer();

    ThermoDoc* m_document = nullptr;
    UINT_PTR m_timer = 0;
    bool m_dragging = false;
    CPoint m_dragStart;
    CPoint m_scrollStart;
    ImageTransform m_previewTransform{1000, 1000};
    std::unique_ptr<ThermoDocPicturePalScaleEventRelay> m_relay;
    int m_paints = 0;
};
} // namespace quarnet
