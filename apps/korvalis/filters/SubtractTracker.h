#pragma once
// One of the two linked rectangles of the subtraction's area mode. Each lies in its own picture
// cell; resizing one resizes its partner the same way, while each can be moved on its own, so the
// two always cover regions of the same size.

#include "win/Geometry.h"
#include "afx/Cursor.h"

#include <cstdint>

class CDC;

namespace quarnet
{
class SubtractTracker
{
public:
    // Active handle: 0 ... 7 a resize handle, kMove the whole rectangle, kNone nothing.
    static constexpr int kMove = -2;
    static constexpr int kNone = -1;

    SubtractTracker* partner = nullptr;
    CRect rect{0, 0, 0, 0};
    CRect cell{0, 0, 0, 0};
    int32_t activeHandle = kNone;
    CPoint grabOffset{0, 0};
    CPoint partnerOffset{0, 0};

    // The handle point in view coordinates (0 top-left, clockwise to 7 left).
    CPoint GetHandlePoint(int handle) const;
    // 1 ... 8: handle + 1 (only when handles are tested); -1 inside; 0 a miss.
    int HitTest(CPoint point, bool withHandles) const;
    void BeginTrack(CPoint point);
    void TrackTo(int handle, CPoint point);
    void Normalize();
    void SyncPartner();
    void Draw(CDC* dc, bool hollow) const;
    void DrawHandles(CDC* dc) const;
    // The rectangle relative to its cell's top-left corner.
    CRect GetLocalRect() const;
    // The normalised rectangle grown by 4 pixels on every side.
    CRect GetInvalidRect() const;
};

// The cursor for a handle (kMove: the move cursor); null for anything else.
HCURSOR GetTrackerCursor(int handle);
} // namespace quarnet
