/*
 * Does the geometry and drawing of a rectangle that the mouse drags inside a picture cell,
 * together with a linked partner. BeginTrack turns a hit into a handle and a grab offset; TrackTo
 * then either moves the rectangle alone or moves single edges and has SyncPartner rebuild the
 * partner from the result. Rectangles are kept in view coordinates, but Draw and DrawHandles
 * subtract the cell's corner, so they expect a device context whose origin is that corner. Edges
 * may cross during a resize, so the rectangle can be inverted until Normalize is called.
 */
#include "korvalis/filters/SubtractTracker.h"

#include "afx/Cursor.h"
#include "afx/WinApp.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Halves of the rectangle per handle: top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left.
constexpr int kHandleHalves[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
constexpr UINT kMoveCursorId = 334;

CRect Normalized(const CRect& r)
{
    CRect n = r;
    n.NormalizeRect();
    return n;
}

CPoint Clamp(CPoint p, const CRect& area)
{
    // std::clamp needs a low bound not above the high one; std::max ensures that for an inverted
    // area, where the left or top edge wins.
    p.x = std::clamp<LONG>(p.x, area.left, std::max(area.left, area.right));
    p.y = std::clamp<LONG>(p.y, area.top, std::max(area.top, area.bottom));
    return p;
}
} // namespace

CPoint SubtractTracker::GetHandlePoint(int handle) const
{
    const int hx = kHandleHalves[handle][0];
    const int hy = kHandleHalves[handle][1];
    // With left 10, right 31 and hx 1 this gives 10 + 21 / 2 = 20.
    return CPoint(rect.left + (rect.right - rect.left) * hx / 2, rect.top + (rect.bottom - rect.top) * hy / 2);
}

int SubtractTracker::HitTest(CPoint point, bool withHandles) const
{
    if (withHandles)
        for (int h = 0; h < 8; ++h)
        {
            // Handles are tested before the inside, so a handle wins where both match, and the
            // lowest index wins where boxes overlap.
            const CPoint c = GetHandlePoint(h);
            // The 5 x 5 handle square grown by 5 on every side.
            const CRect box(c.x - 2 - 5, c.y - 2 - 5, c.x + 3 + 5, c.y + 3 + 5);
            if (box.PtInRect(point))
                return h + 1;
        }
    return Normalized(rect).PtInRect(point) ? -1 : 0;
}

void SubtractTracker::BeginTrack(CPoint point)
{
    const int hit = HitTest(point, true);
    activeHandle = hit > 0 ? hit - 1 : (hit < 0 ? kMove : kNone);
    if (activeHandle == kMove)
        grabOffset = CPoint(point.x - rect.left, point.y - rect.top);
    if (partner)
    {
        partner->activeHandle = activeHandle;
        partner->grabOffset = grabOffset;
    }
}

void SubtractTracker::TrackTo(int handle, CPoint point)
{
    CRect allowed = cell;
    if (partner)
    {
        // How much further the partner lies inside its cell than this rectangle does. With 30 in a
        // cell starting at 10 and 250 in one starting at 200, x is 50 - 20 = 30.
        partnerOffset = CPoint((partner->rect.left - partner->cell.left) - (rect.left - cell.left),
                               (partner->rect.top - partner->cell.top) - (rect.top - cell.top));
        // Where this rectangle's edges may go so that the partner, moved alike, stays in its cell.
        CRect back = cell;
        // For that offset of 30, a cell from 10 to 110 shifts to -20 to 80, leaving 10 to 80
        // allowed. This relies on both cells having the same size.
        back.OffsetRect(-partnerOffset.x, -partnerOffset.y);
        allowed.IntersectRect(cell, back);
    }
    if (handle == kMove)
    {
        const CSize size(rect.Width(), rect.Height());
        const CRect n = Normalized(rect);
        CPoint topLeft(point.x - grabOffset.x, point.y - grabOffset.y);
        topLeft.x = std::clamp<LONG>(topLeft.x, cell.left, std::max(cell.left, cell.right - n.Width()));
        topLeft.y = std::clamp<LONG>(topLeft.y, cell.top, std::max(cell.top, cell.bottom - n.Height()));
        rect = CRect(topLeft, size);
        return;
    }
    if (handle < 0 || handle > 7)
        return;
    point = Clamp(point, allowed);
    const int hx = kHandleHalves[handle][0];
    const int hy = kHandleHalves[handle][1];
    if (hx == 0)
        rect.left = point.x;
    else if (hx == 2)
        rect.right = point.x;
    if (hy == 0)
        rect.top = point.y;
    else if (hy == 2)
        rect.bottom = point.y;
    SyncPartner();
}

void SubtractTracker::Normalize()
{
    rect.NormalizeRect();
    if (partner)
        partner->rect.NormalizeRect();
}

void SubtractTracker::SyncPartner()
{
    if (!partner)
        return;
    // Same place relative to the cell, plus the offset TrackTo has just stored: a left edge at 40
    // lands at 40 + 190 + 30 = 260.
    CRect moved = rect;
    moved.OffsetRect(partner->cell.left - cell.left + partnerOffset.x, partner->cell.top - cell.top + partnerOffset.y);
    moved.NormalizeRect();
    partner->rect = moved;
}

void SubtractTracker::Draw(CDC* dc, bool hollow) const
{
    if (!dc)
        return;
    CRect local = Normalized(GetLocalRect());
    CPen pen(PS_DASHDOT, 1, RGB(255, 255, 255));
    CBrush white(RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = hollow ? dc->SelectStockObject(NULL_BRUSH) : dc->SelectObject(&white);
    const int oldMode = dc->SetBkMode(OPAQUE);
    // In opaque mode the gaps of the dash-dot pen take this black, so the white line shows on
    // light and dark pictures.
    const COLORREF oldBack = dc->SetBkColor(RGB(0, 0, 0));
    const int oldRop = dc->SetROP2(R2_COPYPEN);
    dc->Rectangle(&local);
    dc->SetROP2(oldRop);
    dc->SetBkColor(oldBack);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

void SubtractTracker::DrawHandles(CDC* dc) const
{
    if (!dc)
        return;
    for (int h = 0; h < 8; ++h)
    {
        const CPoint c = GetHandlePoint(h);
        dc->FillSolidRect(c.x - cell.left - 2, c.y - cell.top - 2, 5, 5, RGB(0, 0, 0));
    }
}

CRect SubtractTracker::GetLocalRect() const
{
    CRect local = rect;
    local.OffsetRect(-cell.left, -cell.top);
    return local;
}

CRect SubtractTracker::GetInvalidRect() const
{
    CRect r = Normalized(rect);
    // The handle squares reach past the edges, so the margin keeps them inside the repainted area.
    r.InflateRect(4, 4);
    return r;
}

HCURSOR GetTrackerCursor(int handle)
{
    switch (handle)
    {
    case 0:
    case 4:
        return LoadCursor(nullptr, IDC_SIZENWSE);
    case 1:
    case 5:
        return LoadCursor(nullptr, IDC_SIZENS);
    case 2:
    case 6:
        return LoadCursor(nullptr, IDC_SIZENESW);
    case 3:
    case 7:
        return LoadCursor(nullptr, IDC_SIZEWE);
    case SubtractTracker::kMove:
        if (HCURSOR cursor = AfxGetApp() ? AfxGetApp()->LoadCursor(kMoveCursorId) : nullptr)
            return cursor;
        return LoadCursor(nullptr, IDC_SIZEALL);
    default:
        return nullptr;
    }
}
} // namespace quarnet
