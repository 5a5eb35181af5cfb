/*
 * Implements shapes that are either a rectangle with something inscribed in it or a polygon, and
 * most methods begin by choosing between the two. Polygons go to AnaLineObj, with additions for
 * hits inside the area and for staying within the image. For the others m_rect is the master and
 * m_points holds its two corner pixels, which SetShapeRect keeps in step. Drags arrive in view
 * coordinates, are converted to image pixels through the owner and are computed from the state at
 * their start. Drawing, hit tests and captions go the other way, from m_rect through GetViewRect.
 */
#include "korvalis/analysis/AnaRectObj.h"

#include "korvalis/analysis/AnaRectGeometry.h"

#include "afx/Cursor.h"
#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/GdiStyler.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quarnet
{
// SaveProperties writes this key and LoadProperty compares against it, so changing the text would
// leave the setting unread in data already stored.
const char* const AnaRectObj::key_vertical_scan = "vertical_scan";

namespace
{
// Sums are formed in 64 bits by the callers; a result outside the int range stays at the nearest
// limit instead of wrapping.
int Saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

CRect NormalizedRect(const CRect& r)
{
    CRect n = r;
    n.NormalizeRect();
    return n;
}

// A box of the size centred on the point.
CRect BoxAt(int64_t cx, int64_t cy, const CSize& size)
{
    const int64_t left = cx - size.cx / 2, top = cy - size.cy / 2;
    return CRect(Saturate(left), Saturate(top), Saturate(left + size.cx), Saturate(top + size.cy));
}

// The rectangle moved back into an image of the size where it reaches past an edge; one wider or
// taller than the image keeps its left or top edge on the image's.
CRect KeptInsideImage(const CRect& r, int width, int height)
{
    // The left and top checks come second and use the shift found so far, so they win for an
    // oversized rectangle. In an image 100 wide, 90..110 moves to 80..100, while -5..120 first
    // gets dx = -20, then 5, and ends at 0..125.
    int64_t dx = 0, dy = 0;
    if (r.right > width)
        dx = int64_t(width) - r.right;
    if (int64_t(r.left) + dx < 0)
        dx = -int64_t(r.left);
    if (r.bottom > height)
        dy = int64_t(height) - r.bottom;
    if (int64_t(r.top) + dy < 0)
        dy = -int64_t(r.top);
    return CRect(Saturate(r.left + dx), Saturate(r.top + dy), Saturate(r.right + dx), Saturate(r.bottom + dy));
}

bool Contains(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
} // namespace

AnaRectObj::AnaRectObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaLineObj(info, owner, index)
{
}

AnaRectObj::AnaRectObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : AnaLineObj(owner, index, typeId, rect)
{
    // Runs after the base constructor so that m_rect is normalised and m_points holds the two
    // corner pixels the other methods expect.
    SetShapeRect(rect);
}

AnaRectObj::AnaRectObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points)
    : AnaLineObj(owner, typeId, count, points)
{
}

AnaRectObj::~AnaRectObj() = default;

bool AnaRectObj::IsRectangleKind() const
{
    const int type = GetType();
    return type == e_HistRect || type == e_DrawRect || type == e_DrawText || type == e_ClipRect;
}

bool AnaRectObj::IsEllipseKind() const
{
    const int type = GetType();
    return type == e_HistEllipse || type == e_HistCircle || type == e_DrawEllipse;
}

void AnaRectObj::SetShapeRect(const CRect& rect)
{
    // The one place that sets rectangle and points together. Setting m_rect alone would leave old
    // corners in m_points.
    SetRect(NormalizedRect(rect));
    PointsFromRect();
}

void AnaRectObj::PointsFromRect()
{
    const CRect r = NormalizedRect(m_rect);
    // The points are inclusive pixels, the rectangle's right and bottom exclusive: (10, 10, 20,
    // 20) gives (10, 10) and (19, 19).
    m_points.assign({POINT{r.left, r.top}, POINT{Saturate(int64_t(r.right) - 1), Saturate(int64_t(r.bottom) - 1)}});
}

void AnaRectObj::RectFromPoints()
{
    // With fewer than two points there is nothing to derive a rectangle from, and m_rect stays as
    // it is.
    if (m_points.size() >= 2)
        UpdateRect();
}

CRect AnaRectObj::GetViewRect(bool square) const
{
    CRect r = NormalizedRect(m_rect);
    // Rectangle kinds map their full outer edge. For other shapes the last covered column and row
    // are mapped instead, which makes the image rectangle one smaller in both dimensions before
    // the conversion.
    if (!IsRectangleKind())
    {
        r.right = Saturate(int64_t(r.right) - 1);
        r.bottom = Saturate(int64_t(r.bottom) - 1);
    }
    CRect view = r;
    if (GetOwner())
        GetOwner()->ImageToViewRect(view, r);
    // A rotated or flipped view can swap the mapped edges; the arithmetic here and in the callers
    // expects them in order.
    view.NormalizeRect();
    if (square && GetType() == e_HistCircle)
    {
        // Takes the largest square centred in the mapped rectangle: a view of 30 x 20 gives side
        // 20, moved 5 to the right.
        const int64_t w = int64_t(view.right) - view.left, h = int64_t(view.bottom) - view.top;
        const int64_t side = std::min(w, h);
        const int64_t left = view.left + (w - side) / 2, top = view.top + (h - side) / 2;
        view = CRect(Saturate(left), Saturate(top), Saturate(left + side), Saturate(top + side));
    }
    return view;
}

int AnaRectObj::ToViewHandle(int handle) const
{
    // Handle numbers belong to the image rectangle; the view handle tells where that handle
    // appears on the screen. Without an owner or transform the number passes through unchanged.
    return RectHandleToView(GetOwner() ? GetOwner()->GetImageTransform() : nullptr, handle);
}

int AnaRectObj::FromViewHandle(int handle) const
{
    return RectHandleFromView(GetOwner() ? GetOwner()->GetImageTransform() : nullptr, handle);
}

bool AnaRectObj::HitTest(const CPoint& viewPoint, int& distance)
{
    if (IsPolygon())
    {
        const size_t n = m_points.size();
        if (n < 2)
            return false;
        // Vertices are converted first, so the tolerance is measured in view pixels whatever the
        // zoom. The index modulo n adds the closing edge from the last vertex to the first.
        std::vector<POINT> view(n);
        for (size_t i = 0; i < n; ++i)
            view[i] = PointToView(m_points[i]);
        double nearest = std::numeric_limits<double>::max();
        for (size_t i = 0; i < n; ++i)
            nearest = std::min(nearest, Distance(CGeoPoint(viewPoint), CGeoSegment(view[i], view[(i + 1) % n])));
        if (nearest <= GetHitTolerance())
        {
            distance = static_cast<int>(std::lround(nearest));
            return true;
        }
        // A hit in the interior, away from the outline, leaves distance as the caller set it. With
        // two vertices just the outline can be hit.
        return PointInPolygon(view, viewPoint);
    }
    const CRect view = WidenForHitTest(GetViewRect(false));
    return IsEllipseKind() ? HitTestEllipseShape(view, viewPoint, distance)
                           : HitTestRectShape(view, viewPoint, distance);
}

bool AnaRectObj::Move(const CRect& start, const CPoint& from, const CPoint& to)
{
    if (IsPolygon())
    {
        if (!AnaLineObj::Move(start, from, to))
            return false;
        // An area dragged past an edge of the image stops there.
        ShiftPolygonInsideImage();
        return true;
    }
    if (!GetOwner())
        return false;
    CPoint a, b;
    GetOwner()->ViewToImagePoint(a, from);
    GetOwner()->ViewToImagePoint(b, to);
    // The start rectangle is the one GetRect reported (areas widen ellipses by a pixel): the
    // object's own rectangle lies at the same offset from it.
    const CRect own = NormalizedRect(m_rect);
    const CRect reported = NormalizedRect(GetRect());
    const CRect s = NormalizedRect(start);
    // Adds the mouse's way to the start rectangle, corrected by the offset between own and
    // reported. If GetRect reports left 9 for an own left of 10, a start of 9 and a move of 5 give
    // 9 + 1 + 5 = 15. As the way is counted from the press, repeated calls do not add up.
    const int64_t left = int64_t(s.left) + (own.left - reported.left) + (int64_t(b.x) - a.x);
    const int64_t top = int64_t(s.top) + (own.top - reported.top) + (int64_t(b.y) - a.y);
    // Width and height come from the object's own rectangle, not from the reported one, so a move
    // keeps the size.
    CRect moved(Saturate(left), Saturate(top), Saturate(left + own.Width()), Saturate(top + own.Height()));
    CThermo* thermo = GetThermo();
    if (thermo)
        moved = KeptInsideImage(moved, thermo->m_width, thermo->m_height);
    // Kept so that a position IsOutside rejects can be undone completely, points included. The
    // caller then gets false and an unchanged shape.
    const CRect old = m_rect;
    SetShapeRect(moved);
    if (thermo && IsOutside(CRect(0, 0, thermo->m_width, thermo->m_height)))
    {
        SetShapeRect(old);
        return false;
    }
    return true;
}

void AnaRectObj::ShiftPolygonInsideImage()
{
    CThermo* thermo = GetThermo();
    if (!thermo || m_points.empty())
        return;
    // Pixel vertices reach the last pixel, grid corners the image's far edge.
    const int inner = IsPixelCenter() ? 1 : 0;
    CRect box(m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y);
    for (const POINT& p : m_points)
    {
        box.left = std::min<LONG>(box.left, p.x);
        box.top = std::min<LONG>(box.top, p.y);
        box.right = std::max<LONG>(box.right, p.x);
        box.bottom = std::max<LONG>(box.bottom, p.y);
    }
    // The box is spanned by the vertices themselves, without an added pixel. In an image 320 wide
    // the limit for pixel vertices is 319, so one at 325 shifts the polygon by -6.
    const CRect kept = KeptInsideImage(box, thermo->m_width - inner, thermo->m_height - inner);
    if (kept == box)
        return;
    // The same shift is applied to the whole list, so the form is preserved; UpdateRect must
    // follow because m_rect is derived from these points.
    for (POINT& p : m_points)
    {
        p.x = Saturate(int64_t(p.x) + kept.left - box.left);
        p.y = Saturate(int64_t(p.y) + kept.top - box.top);
    }
    UpdateRect();
}

void AnaRectObj::PrepareHandle(int handle)
{
    AnaLineObj::PrepareHandle(handle);
    // Forces the next MoveHandle to take a new start rectangle, even if the handle and both points
    // happen to equal those of the previous drag.
    m_dragging = false;
}

bool AnaRectObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown, const CPoint& mouseNow)
{
    if (IsPolygon())
        return AnaLineObj::MoveHandle(handle, handleStart, mouseDown, mouseNow);
    if (handle < 1 || handle > 8 || !GetOwner())
        return false;
    // The first call of a drag stores the rectangle, and later calls with the same handle, handle
    // point and press point reuse it. Working from the latest rectangle instead would add the full
    // mouse way again at each step, and an edge dragged across its opposite could not return to
    // where it began.
    if (!m_dragging || handle != m_dragStartHandle || handleStart != m_dragHandlePoint || mouseDown != m_dragPress)
    {
        m_dragging = true;
        m_dragStartHandle = handle;
        m_dragHandlePoint = handleStart;
        m_dragPress = mouseDown;
        m_dragStartRect = NormalizedRect(m_rect);
    }
    const CPoint viewPoint(Saturate(int64_t(handleStart.x) + mouseNow.x - mouseDown.x),
                           Saturate(int64_t(handleStart.y) + mouseNow.y - mouseDown.y));
    // The edges follow the mouse's way in image pixels from where the handle stood, so that a
    // press without a move leaves the shape as it is in every zoom and orientation.
    CPoint origin, moved;
    GetOwner()->ViewToImagePoint(origin, handleStart);
    GetOwner()->ViewToImagePoint(moved, viewPoint);
    CRect rect = m_dragStartRect;
    // The parameter handle remains the one grabbed at the start, while m_dragHandle receives the
    // mirrored one once an edge has crossed over. Both are image handles, matching the image pixel
    // distances passed here.
    m_dragHandle =
        DragRectHandle(rect, handle, Saturate(int64_t(moved.x) - origin.x), Saturate(int64_t(moved.y) - origin.y));
    SetShapeRect(rect);
    return true;
}

void AnaRectObj::GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor)
{
    if (IsPolygon())
    {
        AnaLineObj::GetNearestPoint(imagePoint, anchor);
        return;
    }
    // The anchor is given in grid coordinates, where a pixel's corner and not its centre lies on
    // whole numbers.
    anchor.pixelCenter = false;
    CRect r = NormalizedRect(m_rect);
    if (IsRectangleKind())
    {
        const CGeoPoint tl(r.left, r.top), tr(r.right, r.top), br(r.right, r.bottom), bl(r.left, r.bottom);
        const CGeoSegment edges[4] = {{tl, tr}, {tr, br}, {br, bl}, {bl, tl}};
        // The search starts with the first edge's point and replaces it just for a strictly
        // smaller distance, so on a tie the earlier edge in the list wins.
        CGeoPoint best = TheNearestPoint(edges[0], imagePoint);
        for (const CGeoSegment& edge : edges)
        {
            const CGeoPoint p = TheNearestPoint(edge, imagePoint);
            if (Distance(p, imagePoint) < Distance(best, imagePoint))
                best = p;
        }
        anchor.point = best;
        return;
    }
    r.right = Saturate(int64_t(r.right) - 1);
    r.bottom = Saturate(int64_t(r.bottom) - 1);
    const double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
    const double a = (double(r.right) - r.left) / 2, b = (double(r.bottom) - r.top) / 2;
    // Takes the point where the ray from the centre through imagePoint meets the ellipse. With a =
    // 4, b = 2 and theta = 0, the denominator is 2 and the radius 4, the end of the horizontal
    // axis. A request at the centre itself also gives theta = 0; if both axes are 0 the radius is
    // 0 and the centre is returned.
    const double theta = std::atan2(imagePoint.y - cy, imagePoint.x - cx);
    const double as = a * std::sin(theta), bc = b * std::cos(theta);
    const double denominator = std::sqrt(as * as + bc * bc);
    const double radius = denominator > 0 ? a * b / denominator : 0.0;
    anchor.point = CGeoPoint(cx + radius * std::cos(theta), cy + radius * std::sin(theta));
}

void AnaRectObj::PlaceLabelRect(CRect& rect)
{
    // Owner, view and window may each be absent, and a window without a handle is treated like
    // none.
    CWnd* window = GetOwner() && GetOwner()->GetView() ? GetOwner()->GetView()->GetWindow() : nullptr;
    CRect box;
    {
        CClientDC dc(window && window->m_hWnd ? window : nullptr);
        box = GetCaptionBox(&dc);
    }
    box.NormalizeRect();
    const int width = rect.Width(), height = rect.Height();
    // Centres the label under the caption box with a gap of 20; the width and height passed in by
    // the caller are kept.
    const int64_t left = (int64_t(box.left) + box.right) / 2 - width / 2;
    const int64_t top = int64_t(box.bottom) + 20;
    rect = CRect(Saturate(left), Saturate(top), Saturate(left + width), Saturate(top + height));
}

int AnaRectObj::GetHandleCount() const
{
    return IsPolygon() ? AnaLineObj::GetHandleCount() : 8;
}

CPoint AnaRectObj::GetHandlePoint(int handle) const
{
    if (IsPolygon())
        return AnaLineObj::GetHandlePoint(handle);
    if (handle < 1 || handle > 8)
        return CPoint(0, 0);
    // A handle keeps its number when the view is rotated or flipped; just its place on the screen
    // changes through ToViewHandle. Its cursor is chosen by the same mapping.
    return RectHandlePosition(GetViewRect(false), ToViewHandle(handle));
}

HCURSOR AnaRectObj::GetHandleCursor(int handle) const
{
    if (IsPolygon())
        return AnaLineObj::GetHandleCursor(handle);
    return ::LoadCursor(nullptr, MAKEINTRESOURCE(RectHandleCursorId(ToViewHandle(handle))));
}

bool AnaRectObj::TestState(int state) const
{
    if (state == e_StateDegenerate)
    {
        if (IsPolygon())
            return m_points.size() < 3 || AnaLineObj::TestState(state);
        // Rectangles and ellipses skip the line class's rule for this state and use the one of
        // AnaObject. A polygon is degenerate with fewer than three vertices or when the line class
        // says so.
        return AnaObject::TestState(state);
    }
    return AnaLineObj::TestState(state);
}

void AnaRectObj::SaveProperties(IOStream* stream) const
{
    // A non-polygon shape is stored as its two corner pixels.
    if (!IsPolygon())
        const_cast<AnaRectObj*>(this)->PointsFromRect();
    // The points were brought up to date from m_rect just before, because the rectangle is rebuilt
    // from them in EndLoad. The const_cast is needed as that refresh writes m_points from a const
    // method.
    AnaLineObj::SaveProperties(stream);
    stream->BeginRecordOut(key_vertical_scan);
    stream->WriteBool(m_verticalScan);
}

bool AnaRectObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (key == key_vertical_scan)
    {
        m_verticalScan = stream->ReadBool() != 0;
        return true;
    }
    return AnaLineObj::LoadProperty(stream, key);
}

void AnaRectObj::EndLoad(IIStream* stream)
{
    // The base class finishes first, since the rectangle is derived from the points that were
    // loaded. Stored corners (10, 10) and (19, 19) give (10, 10, 20, 20).
    AnaLineObj::EndLoad(stream);
    if (!IsPolygon())
    {
        // The two stored corner pixels give the rectangle that covers them both.
        RectFromPoints();
        PointsFromRect();
    }
}

CRect AnaRectObj::GetCaptionRect(CDC* dc)
{
    if (IsPolygon())
        return AnaLineObj::GetCaptionRect(dc);
    // Places are tried in order: centred in the object, above or below it, beside it, and finally
    // diagonally off a corner, which is returned without a check.
    const CSize size = GetCaptionSize(dc, CString());
    const int m = CScreenDPIInfo::Instance().ToScreenDPI(4);
    const CRect object = GetViewRect(false);
    CSize total(0, 0);
    if (AnaObjectView* view = GetOwner() ? GetOwner()->GetView() : nullptr)
        total = view->GetTotalSize();
    // Without a known view size every place fits.
    const CRect client = total.cx > 0 && total.cy > 0
                             ? CRect(0, 0, total.cx, total.cy)
                             : CRect(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2,
                                     std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
    // A place fits when the view also holds a margin of m around the box. The halved int limits
    // used for an unknown size leave room for this widening.
    const auto fits = [&](const CRect& box)
    {
        CRect widened = box;
        widened.InflateRect(m, m);
        return Contains(client, widened);
    };
    const int64_t cx = (int64_t(object.left) + object.right) / 2, cy = (int64_t(object.top) + object.bottom) / 2;
    const CRect centred = BoxAt(cx, cy, size);
    if (int64_t(size.cx) + 2 * m <= object.Width() && int64_t(size.cy) + 2 * m <= object.Height() && fits(centred))
        return centred;
    const int64_t roomAbove = int64_t(object.top) - client.top, roomBelow = int64_t(client.bottom) - object.bottom;
    // y is the centre of the box, so half its height and the margin are added. With the top at
    // 100, a height of 20 and m = 4, y is 86 and the box spans 76..96, leaving a gap of 4. Equal
    // room above and below chooses below.
    const int64_t y =
        roomAbove > roomBelow ? int64_t(object.top) - size.cy / 2 - m : int64_t(object.bottom) + size.cy / 2 + m;
    const CRect vertical = BoxAt(cx, y, size);
    if (fits(vertical))
        return vertical;
    const int64_t roomLeft = int64_t(object.left) - client.left, roomRight = int64_t(client.right) - object.right;
    const int64_t x =
        roomLeft > roomRight ? int64_t(object.left) - size.cx / 2 - m : int64_t(object.right) + size.cx / 2 + m;
    const CRect side = BoxAt(x, cy, size);
    if (fits(side))
        return side;
    return BoxAt(x, y, size);
}

bool AnaRectObj::IsOutside(const CRect& rect) const
{
    return IsPolygon() ? AnaLineObj::IsOutside(rect) : AnaObject::IsOutside(rect);
}

void AnaRectObj::GetScanLines(const CRect& imageBounds, std::vector<std::pair<POINT, POINT>>& out) const
{
    out.clear();
    // Marker positions count from the left or top edge of the rectangle after clipping, not of the
    // shape itself, for a shape reaching past the image. Empty bounds mean no clipping.
    CRect r = NormalizedRect(m_rect);
    if (!imageBounds.IsRectEmpty() && !r.IntersectRect(r, imageBounds))
        return;
    const int64_t extent = m_verticalScan ? int64_t(r.bottom) - r.top : int64_t(r.right) - r.left;
    for (int i = 0; i < GetMarkerCount(); ++i)
    {
        const MarkerRef marker = GetMarker(i);
        if (!marker)
            continue;
        const int64_t offset = marker->GetPosition();
        // Positions at or past the extent are skipped, so a marker left over from a larger shape
        // draws nothing.
        if (offset < 0 || offset >= extent)
            continue;
        // A vertical scan steps down the rows and so yields horizontal lines; otherwise the lines
        // are vertical. For (10, 20, 50, 60) and position 5 the line runs from (15, 20) to (15,
        // 59), both ends being covered pixels.
        if (m_verticalScan)
        {
            const int y = Saturate(r.top + offset);
            out.push_back({POINT{r.left, y}, POINT{r.right - 1, y}});
        }
        else
        {
            const int x = Saturate(r.left + offset);
            out.push_back({POINT{x, r.top}, POINT{x, r.bottom - 1}});
        }
    }
}

void AnaRectObj::DrawScanLines(CDC* dc)
{
    if (!dc || GetMarkerCount() == 0)
        return;
    const CThermo* thermo = GetThermo();
    // Without a thermogram the bounds are empty, which GetScanLines takes as no clipping.
    const CRect bounds = thermo ? CRect(0, 0, thermo->m_width, thermo->m_height) : CRect();
    std::vector<std::pair<POINT, POINT>> lines;
    GetScanLines(bounds, lines);
    for (const auto& [a, b] : lines)
        DrawMarkerPair(dc, a, b);
}

void AnaRectObj::DrawRectShape(CDC* dc)
{
    const CRect view = GetViewRect(true);
    const bool ellipse = GetType() == e_HistEllipse || GetType() == e_HistCircle;
    double ratio = 1.0;
    // The ratio stays 1 without an owner or a positive standard zoom, which also avoids a division
    // by zero.
    if (GetOwner() && GetOwner()->GetStandardZoom() > 0)
        ratio = GetOwner()->GetZoom() / GetOwner()->GetStandardZoom();
    CGdiStyler* styler = CGdiStyler::Instance();
    CPen contour;
    styler->CreateSolidPen(contour, styler->GetContourPenWidth(ratio), RGB(0, 0, 0));
    // The first pass draws with the black contour pen, the second with the pen the caller had
    // selected, so the shape's colour lies on top of its contour.
    for (int pass = 0; pass < 2; ++pass)
    {
        CPen* previous = pass == 0 ? dc->SelectObject(&contour) : nullptr;
        if (ellipse)
            dc->Ellipse(view);
        else
            dc->Rectangle(view);
        // The caller's pen has to be back before the second pass uses it, and before contour goes
        // out of scope while still selected.
        if (previous)
            dc->SelectObject(previous);
    }
}

void AnaRectObj::DrawShape(CDC* dc, bool highlighted, bool fast)
{
    if (!dc || !GetOwner())
        return;
    // Scan lines come first so that the outline drawn afterwards stays on top of them.
    DrawScanLines(dc);
    if (IsPolygon())
        AnaLineObj::DrawShape(dc, highlighted, fast);
    else
        DrawRectShape(dc);
}
} // namespace quarnet
