#pragma once
// The selection tool, base of every mouse tool of the thermogram view: selects objects by click and
// rubber band, moves them and drags their handles with the left button, copies an object with a
// Ctrl-drag, moves the selection with the arrow keys, pans with the middle button, zooms with the
// wheel around the mouse and shows the values of the object under a resting mouse in a tooltip.
// Its edit commands and context menu are the selection commands.

#include "afx/CommonControls.h"
#include "korvalis/document/AnaTool.h"
#include "korvalis/document/DirtyArea.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaObject;
struct SelectionCommandContext;

class AnaToolSelect : public AnaTool
{
public:
    static constexpr UINT kKind = 42;
    // Timers of the view's window: autoscroll while the left button is down, and the tooltip's delay.
    static constexpr UINT_PTR kAutoScrollTimer = 101;
    static constexpr UINT kAutoScrollMs = 50;
    static constexpr UINT_PTR kToolTipTimer = 102;
    static constexpr UINT kToolTipDelayMs = 1000;
    static constexpr int kToolTipMaxWidth = 300;
    // Cursor resources: connection, move, copy, zoom, pan.
    static constexpr UINT kCursorConnect = 333;
    static constexpr UINT kCursorMove = 334;
    static constexpr UINT kCursorCopy = 335;
    static constexpr UINT kCursorZoom = 339;
    static constexpr UINT kCursorPan = 340;
    // A rubber band selects an object whose caption box it covers by more than this share.
    static constexpr double kRubberBandShare = 0.75;

    // The mouse buttons, as indexes of the button tracks.
    enum Button : int
    {
        e_Left = 0,
        e_Middle = 1,
        e_Right = 2
    };

    // What a button's gesture holds from its press on.
    struct ButtonTrack
    {
        int pressed = 0;
        // Left button: a label is made for the copy at the release.
        int labelCopy = 0;
        // Left button: something was moved or resized.
        int changed = 0;
        CPoint pressPoint;  // view coordinates
        int handle = 0;     // the handle hit at the press (1-based), 0 for none
        CPoint handlePoint; // the handle's position at the press, view coordinates
        AnaObject* object = nullptr;
        // The image rectangle of every tracked object at the press.
        std::vector<CRect> startRects;
    };

    AnaToolSelect();
    ~AnaToolSelect() override;

    UINT GetKind() const override { return kKind; }
    // Also creates the tooltip anew for the view's window.
    void SetView(ThermoView* view) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // --- the tools' own virtual operations, in their fixed order ---
    // Escape: the gesture in progress is undone and ends.
    virtual void CancelTracking();
    // An arrow key (VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN) moves the selection; true when it consumed
    // the key (the selection is not empty).
    virtual bool MoveSelectionByKey(UINT key);
    // Whether the value tooltip may be armed.
    virtual bool IsIdle() const;
    // The tooltip text for the object under the client point; false when there is none.
    virtual bool GetToolTipText(CPoint clientPoint, CString& text);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);

    // For tests and the derived tools.
    const ButtonTrack& GetTrack(int button) const { return m_tracks[button]; }
    bool IsAnyButtonPressed() const;
    bool IsCancelled() const { return m_cancelled != 0; }
    bool IsCopyMade() const { return m_copyMade != 0; }
    UINT GetKeyFlags() const { return m_keyFlags; }
    int GetWheelSum() const { return m_wheelSum; }
    CPoint GetLastToolTipPoint() const { return m_lastToolTipPoint; }
    CToolTipCtrl& GetToolTip() { return m_toolTip; }
    bool IsToolTipShown() const { return m_toolTipShown; }
    // What the selection commands and the context menu work on (the view hands the current tool's
    // to its own handling too, so that a context point is one for both).
    SelectionCommandContext& GetCommandContext();
    // One of the tools' cursors (kCursorConnect ... kCursorPan); the arrow for other ids.
    static HCURSOR LoadToolCursor(UINT id);

    DECLARE_MESSAGE_MAP()

protected:
    // The press of every button (all tools): tooltip hidden, capture and the autoscroll timer, the
    // button's track filled with the object and handle under the point.
    void Press(int button, UINT flags, CPoint point);
    // The selection after a left or right press on the track's object.
    void SelectOnPress(int button);
    // The button's gesture ends; the capture and the autoscroll timer go with the last button.
    void ReleaseButton(int button);
    // The objects a left drag moves: the object with its label for a handle drag, else the selection.
    std::vector<AnaObject*> GetTrackedObjects() const;
    // The client point of the cursor now.
    CPoint CursorClientPoint() const;
    ButtonTrack& Track(int button) { return m_tracks[button]; }
    void HideToolTip();

    // Client and view coordinates of the view.
    CPoint ClientToViewPoint(CPoint clientPoint) const;
    CPoint ViewToClientPoint(CPoint viewPoint) const;
    // The view's rubber band: a rectangle (type 0) or a line (type 1) from the rectangle's top left
    // to its bottom right, view coordinates.
    void BeginViewSelection(const CRect& viewRect, int type);
    void ChangeViewSelection(const CRect& viewRect);
    void EndViewSelection();
    // Zooms to the percent level keeping the image point under the client point where it is.
    void ZoomAroundPoint(int percent, CPoint clientPoint);

    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCaptureChanged(CWnd* window);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnContextMenu(CWnd* window, CPoint point);
    afx_msg LRESULT OnHelp(WPARAM, LPARAM);

    // Properties whose flags hold this bit are listed in the tooltip.
    static constexpr unsigned kShownInToolTip = 1;

    // Selects the objects whose caption box the band (view coordinates) covers by more than the
    // share, labels left out; the last becomes the active object.
    void SelectInRubberBand(CRect band);
    // Whether the tracked objects may refresh the document's results while they are dragged.
    bool AreLiveUpdatesAllowed(const std::vector<AnaObject*>& tracked) const;
    // Makes the tip for the view the tool works on, the first time it is to show; false without one.
    bool EnsureToolTip();

    ButtonTrack m_tracks[3];
    int m_cancelled = 0;
    int m_copyMade = 0;
    CPoint m_lastToolTipPoint;
    UINT m_keyFlags = 0;
    int m_wheelSum = 0;
    CToolTipCtrl m_toolTip;
    bool m_toolTipShown = false;
    std::unique_ptr<SelectionCommandContext> m_context;
    // What the drag touched so far, refreshed while dragging and at the release.
    DirtyArea m_updateArea;
};
} // namespace quarnet
