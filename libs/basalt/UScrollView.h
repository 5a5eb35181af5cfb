#pragma once
// A scroll view in MM_TEXT whose scroll position is the offset between client and view
// coordinates, with hooks around painting, after every scroll and for a rubber-band selection,
// and an auto-scroller that keeps a rectangle of the view in sight.

#include "afx/ScrollView.h"

#include <memory>

namespace quarnet
{
// Converts points and rectangles between a window's client area and the coordinates of what it
// shows.
class IClient2View
{
public:
    virtual ~IClient2View() = default;
    virtual void ClientToView(POINT& point) const = 0;
    virtual void ViewToClient(POINT& point) const = 0;
    virtual void ClientToView(RECT& rect) const = 0;
    virtual void ViewToClient(RECT& rect) const = 0;
};

// Keeps a rectangle (view coordinates) in sight: when the rectangle is not wholly visible the view
// scrolls so that it is centred, or, when larger than the client area, so that its top left shows.
class CUAutoScroller
{
public:
    explicit CUAutoScroller(const RECT& target) : m_target(target) {}
    const CRect& GetTarget() const { return m_target; }
    // The scroll position that shows the target in a client area of the given size, starting from
    // the current position.
    CPoint ScrollPositionFor(const CPoint& current, const CSize& client) const;

private:
    CRect m_target;
};

class CUScrollView : public CScrollView, public IClient2View
{
public:
    CUScrollView();
    ~CUScrollView() override;

    // Option 1: the view leaves mouse drags to its owner (no rubber band of its own); 0: a drag with
    // the left button draws a selection rectangle.
    void SetOption(int option) { m_option = option; }
    int GetOption() const { return m_option; }

    // Scrolls so that the view point is the top left of the client area (within the scroll range);
    // visible 0 only moves the position without repainting now.
    void ScrollToPosition(POINT point, int visible = 1);
    using CScrollView::GetScrollPosition;

    void ClientToView(POINT& point) const override;
    void ViewToClient(POINT& point) const override;
    void ClientToView(RECT& rect) const override;
    void ViewToClient(RECT& rect) const override;

    // Hands the auto-scroller (owned from now on) the job of keeping its rectangle in sight and
    // applies it; null stops auto-scrolling.
    void AutoScroll(CUAutoScroller* scroller);
    // Applies the auto-scroller again (after a size or zoom change).
    void AutoScrollUpdate();
    CUAutoScroller* GetAutoScroller() const { return m_autoScroller.get(); }

    // Fills the client area outside the scroll area with a colour (device coordinates of dc).
    void FillOutsideRect(CDC* dc, COLORREF color);
    using CScrollView::FillOutsideRect;

    // Whether a selection rectangle is being dragged, and its rectangle (view coordinates).
    bool IsSelecting() const { return m_selecting; }
    CRect GetSelectionRect() const;

    // The rubber band driven by the view's owner (a mouse tool): a rectangle (type 0) or a line
    // (type 1) from the rectangle's top left to its bottom right, view coordinates. The hooks
    // below run as for the view's own band, and the band is drawn over the view until it ends.
    void StartSelection(const CRect& viewRect, int type);
    void MoveSelection(const CRect& viewRect);
    void StopSelection();
    int GetSelectionType() const { return m_selectionType; }
    CPoint GetSelectionStart() const { return m_selectionStart; }
    CPoint GetSelectionEnd() const { return m_selectionEnd; }

    // Scrolls by at most a step so that the view point comes into sight when it lies outside the
    // client area (a drag past the window's edge); true when the view scrolled.
    bool EnsureVisible(const CPoint& viewPoint);

protected:
    // Called around each WM_PAINT of a derived view; PostPaint draws the owner's rubber band.
    virtual void PrePaint(CDC* dc);
    virtual void PostPaint(CDC* dc);
    // After the scroll position changed.
    virtual void AfterScroll();
    // The rubber band (option 0): started, moved and ended at view points.
    virtual void BeginSelection(const CPoint& viewPoint);
    virtual void ChangeSelection(const CPoint& viewPoint);
    virtual void EndSelection(const CPoint& viewPoint);

    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void InvalidateBand();

    int m_option = 0;
    bool m_selecting = false;
    CPoint m_selectionStart{0, 0};
    CPoint m_selectionEnd{0, 0};
    int m_selectionType = 0;
    bool m_ownerBand = false;
    std::unique_ptr<CUAutoScroller> m_autoScroller;
};
} // namespace quarnet
