/*
 * Keeps an analysis shape as a list of image-pixel vertices and derives the rest from it: bounding
 * rectangle, hit distance, nearest point, handles, pixels under the line, caption place and
 * drawing. Edits turn view points into image points through the owner, change m_points and then
 * bring the rectangle back in step. A drag applies the new vertices first and puts the old ones
 * back when the shape would lie wholly off the thermogram. Hit testing, captions and drawing go
 * the other way, through PointToView. IsClosed and IsPixelCenter are virtual, so a derived class
 * can change the closing segment and the vertex position without replacing these methods.
 */
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaObjectPosition.h"

#include "afx/Cursor.h"
#include "basalt/GdiStyler.h"
#include "basalt/KeyState.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/Stream.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "gdi/Region.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quarnet
{
namespace
{

struct Vec
{
    double x = 0, y = 0;
};

Vec ToVec(const POINT& p)
{
    return Vec{static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Projects p onto the line as the fraction t of the way from a to b and clamps t to 0..1, so past
// an end the distance is the one to that end. With a = (0, 0), b = (10, 0) and p = (13, 4), t is
// 1.3, clamped to 1, and the result is hypot(3, 4) = 5.
double DistanceToSegment(const Vec& p, const Vec& a, const Vec& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    // A segment of zero length keeps t at 0 and counts as the point a; the division would give NaN
    // there.
    if (len2 > 0)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Same clamped projection as DistanceToSegment, but returns the point itself, in fractions of a
// pixel.
Vec NearestOnSegment(const Vec& p, const Vec& a, const Vec& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return Vec{a.x + t * dx, a.y + t * dy};
}

// The side of p relative to the straight line through a and b: -1, 0 or 1.
int SideOf(const Vec& p, const Vec& a, const Vec& b)
{
    // With a = (0, 0), b = (10, 0) and p = (5, 3) the product is 30, so the side is 1. A segment
    // of zero length gives 0, which HitTest skips as having no side.
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// Whether the segment meets the closed rectangle [x0, x1] x [y0, y1] (Liang-Barsky clipping).
bool SegmentMeetsRect(const Vec& a, const Vec& b, double x0, double y0, double x1, double y1)
{
    if (x1 < x0 || y1 < y0)
        return false;
    // The part of the segment still inside is [t0, t1], as fractions from a to b, and each
    // rectangle edge can only shorten it. From (-5, 5) to (5, 5) against 0..10 the left edge
    // raises t0 to 0.5 and the right edge (1.5) leaves t1 at 1, so they meet.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i)
    {
        if (p[i] == 0)
        {
            // The segment runs parallel to this edge: it is either wholly beyond it or not limited
            // by it, and dividing by p would be meaningless. A segment of zero length takes this
            // path four times, which makes it a plain point-in-rectangle test.
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast
// because converting a double outside the int range is undefined.
int RoundHalfAway(double v)
{
    const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Callers add and subtract coordinates in 64 bits and come here to store the result, so a vertex
// near the int limits sticks at the limit instead of wrapping round.
int Saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The thermogram must not be null. Right and bottom are exclusive; IsOutside takes off the last
// pixel itself where vertices are pixels.
CRect ImageRect(const CThermo* thermo)
{
    return CRect(0, 0, thermo->m_width, thermo->m_height);
}

// The points the line DDA gives from a to b (b excluded) that lie inside the clip, in the same
// order. Both coordinates move monotonically along the segment, so the points inside form one run
// of indexes, found by bisection: a segment from a vertex far outside the image costs no walk
// through the points outside.
void WalkSegmentInside(POINT a, POINT b, const CRect& clip, std::vector<POINT>& out)
{
    // The line DDA's own coordinate limit.
    const auto limit = [](LONG v)
    { return static_cast<int>(std::clamp<LONG>(v, -gdi::Region::kMaxCoordinate, gdi::Region::kMaxCoordinate)); };
    const int x1 = limit(a.x), y1 = limit(a.y), dx = limit(b.x) - x1, dy = limit(b.y) - y1;
    // One step per pixel along the longer axis. From (0, 0) to (4, 2) there are 4 steps, and
    // MulDiv rounds y to 0, 1, 1, 2, giving (0, 0), (1, 1), (2, 1), (3, 2).
    const int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0)
        return;
    const auto px = [&](int i) { return x1 + MulDiv(i, dx, n); };
    const auto py = [&](int i) { return y1 + MulDiv(i, dy, n); };
    int first = 0, last = n; // [first, last)
    // The first index of [first, last) where pred holds; pred is false up to some index and true after it.
    const auto firstWhere = [&](auto pred)
    {
        // Searches only the range left by earlier narrowing and returns its end when pred holds
        // nowhere. The predicate must not switch back to false, or the bisection finds a wrong
        // index.
        int lo = first, hi = last;
        while (lo < hi)
        {
            const int m = lo + (hi - lo) / 2;
            if (pred(m))
                hi = m;
            else
                lo = m + 1;
        }
        return lo;
    };
    const auto narrow = [&](auto coordinate, int low, int high, bool rising)
    {
        // On a falling coordinate the high bound is crossed first, so the run starts where the
        // value drops below high and ends where it drops below low. Either way low is included and
        // high is not, as in a CRect.
        const int from = rising ? firstWhere([&](int i) { return coordinate(i) >= low; })
                                : firstWhere([&](int i) { return coordinate(i) < high; });
        const int to = rising ? firstWhere([&](int i) { return coordinate(i) >= high; })
                              : firstWhere([&](int i) { return coordinate(i) < low; });
        first = from;
        // With an inverted clip the end could come before the start; the maximum makes that an
        // empty run.
        last = std::max(from, to);
    };
    narrow(px, clip.left, clip.right, dx >= 0);
    if (first < last)
        narrow(py, clip.top, clip.bottom, dy >= 0);
    for (int i = first; i < last; ++i)
        out.push_back(POINT{px(i), py(i)});
}
} // namespace

AnaBaseLineObj::AnaBaseLineObj(const AnaObjectClassInfo* info, AnaObjectOwner* owner, int index)
    : AnaObject(info, owner, index)
{
}

AnaBaseLineObj::AnaBaseLineObj(AnaObjectOwner* owner, int index, int typeId, const CRect& rect)
    : AnaObject(owner, index, typeId, rect)
{
    m_points.push_back(POINT{rect.left, rect.top});
    m_points.push_back(POINT{rect.right - 1, rect.bottom - 1});
    UpdateRect();
}

AnaBaseLineObj::AnaBaseLineObj(AnaObjectOwner* owner, int typeId, int count, const POINT* points)
    : AnaObject(owner, -1, typeId, CRect())
{
    if (points && count > 0)
        m_points.assign(points, points + count);
    UpdateRect();
}

AnaBaseLineObj::~AnaBaseLineObj() = default;

// Must run after each change of m_points, since hit areas and moves read the stored rectangle. The
// added 1 makes right and bottom exclusive: a single vertex at (5, 7) gives (5, 7, 6, 8). The sum
// is done in 64 bits so that a vertex at the int maximum cannot overflow.
void AnaBaseLineObj::UpdateRect()
{
    if (m_points.empty())
    {
        SetRect(CRect(0, 0, 0, 0));
        return;
    }
    int64_t l = m_points[0].x, t = m_points[0].y, r = l, b = t;
    for (const POINT& p : m_points)
    {
        l = std::min<int64_t>(l, p.x);
        t = std::min<int64_t>(t, p.y);
        r = std::max<int64_t>(r, p.x);
        b = std::max<int64_t>(b, p.y);
    }
    SetRect(CRect(Saturate(l), Saturate(t), Saturate(r + 1), Saturate(b + 1)));
}

// Without an owner there is no zoom or scroll to apply, and the vertex comes back unchanged.
CPoint AnaBaseLineObj::PointToView(const POINT& vertex) const
{
    CPoint out(vertex);
    if (!GetOwner())
        return out;
    if (IsPixelCenter())
        GetOwner()->ImageToViewPixelCenter(out, vertex);
    else
        GetOwner()->ImageToViewPoint(out, vertex);
    return out;
}

CPoint AnaBaseLineObj::PointFromView(const POINT& viewPoint) const
{
    CPoint out(viewPoint);
    if (!GetOwner())
        return out;
    if (IsPixelCenter())
        GetOwner()->ViewToImagePixelCenter(out, viewPoint);
    else
        GetOwner()->ViewToImagePoint(out, viewPoint);
    return out;
}

bool AnaBaseLineObj::IsVerticalConstrained() const
{
    return IsControlDown();
}

bool AnaBaseLineObj::IsHorizontalConstrained() const
{
    return IsShiftDown();
}

void AnaBaseLineObj::SetEndPoints(const POINT& first, const POINT& second)
{
    m_points.clear();
    m_points.push_back(first);
    m_points.push_back(second);
    UpdateRect();
}

int AnaBaseLineObj::AddPoint(const POINT& viewPoint)
{
    CPoint p(viewPoint);
    if (GetOwner())
        GetOwner()->ViewToImagePoint(p, viewPoint);
    if (!m_points.empty())
    {
        // The two tests are independent: with both keys held the new vertex equals the last one
        // and is still appended.
        if (IsHorizontalConstrained())
            p.y = m_points.back().y;
        if (IsVerticalConstrained())
            p.x = m_points.back().x;
    }
    m_points.push_back(p);
    UpdateRect();
    return static_cast<int>(m_points.size());
}

// Each walk leaves out its end vertex, which the next walk starts with, so a shared vertex is not
// listed twice. Only the very last vertex has to be added by hand, and a lone vertex yields
// itself. The closing segment is not walked, even when IsClosed is true.
void AnaBaseLineObj::GetPixels(const CRect& clip, std::vector<POINT>& out) const
{
    out.clear();
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        WalkSegmentInside(m_points[i], m_points[i + 1], clip, out);
    if (!m_points.empty() && clip.PtInRect(m_points.back()))
        out.push_back(m_points.back());
}

// For each segment the box centre is put beside the segment's midpoint, and the results are
// averaged. From three vertices on, the segment from last to first is included whether or not the
// line is closed. For a segment running right in view coordinates, side 1 lies below it, because y
// grows downwards.
CPoint AnaBaseLineObj::PlaceBoxBesidePolyline(const std::vector<POINT>& viewVertices, const CSize& box, int side)
{
    const size_t n = viewVertices.size();
    if (n == 0)
        return CPoint(0, 0);
    if (n == 1)
        return CPoint(viewVertices[0]);
    // The 6 added to each dimension leaves a gap of 3 on every side. A 34 x 14 box becomes 40 x
    // 20, so the offset is 10 beside a horizontal segment and 20 beside a vertical one.
    const double w = box.cx + 6.0, h = box.cy + 6.0;
    const double d = std::sqrt(w * w + h * h);
    const double diagonal = std::atan2(h / d, w / d);
    const size_t segments = n == 2 ? 1 : n;
    double sumX = 0, sumY = 0;
    for (size_t i = 0; i < segments; ++i)
    {
        const Vec a = ToVec(viewVertices[i]);
        const Vec b = ToVec(viewVertices[(i + 1) % n]);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        // The segment's direction folded into the first quadrant, turned by the box diagonal: the
        // distance from the segment at which the box's nearest corner just clears it.
        const double folded = std::atan2(std::fabs(dy), std::fabs(dx));
        const double offset = std::fabs(d * 0.5 * std::sin(folded + diagonal)) * side;
        Vec c{(a.x + b.x) / 2, (a.y + b.y) / 2};
        // A segment of zero length has no normal, so its midpoint is used without an offset.
        if (len > 0)
        {
            c.x += -dy / len * offset;
            c.y += dx / len * offset;
        }
        sumX += RoundHalfAway(c.x);
        sumY += RoundHalfAway(c.y);
    }
    return CPoint(RoundHalfAway(sumX / static_cast<double>(segments)),
                  RoundHalfAway(sumY / static_cast<double>(segments)));
}

bool AnaBaseLineObj::GetObjectEmissivityAtPoint(const CPoint& viewPoint, const std::vector<AnaObject*>& objects,
                                                double* emissivity, double* ambient)
{
    // Null entries are skipped. The first hit ends the search even if that object has no
    // correction, so an object hidden beneath it is never consulted.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    {
        int distance = 0;
        if (!*it || !(*it)->HitTest(viewPoint, distance))
            continue;
        // An object without any correction (neither its own nor the image's) leaves the outputs.
        double e = 0, a = 0;
        if ((*it)->GetEmissivityAndAmbient(e, a))
        {
            if (emissivity)
                *emissivity = e;
            if (ambient)
                *ambient = a;
        }
        return true;
    }
    return false;
}

// Works in view coordinates, so the tolerance stays the same on screen at any zoom. With fewer
// than two vertices distance is left untouched; otherwise it is set on a miss too.
bool AnaBaseLineObj::HitTest(const CPoint& viewPoint, int& distance)
{
    const size_t n = m_points.size();
    if (n < 2)
        return false;
    std::vector<Vec> view(n);
    for (size_t i = 0; i < n; ++i)
        view[i] = ToVec(PointToView(m_points[i]));
    const Vec p = ToVec(viewPoint);
    double nearest = 2147483647.0;
    const size_t segments = IsClosed() ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
        nearest = std::min(nearest, DistanceToSegment(p, view[i], view[(i + 1) % n]));
    // Inside: the point lies on the same side of every segment's line (the closing one included).
    int firstSide = 0;
    bool inside = true;
    for (size_t i = 0; i < n; ++i)
    {
        const int side = SideOf(p, view[i], view[(i + 1) % n]);
        if (side == 0)
            continue;
        if (firstSide == 0)
            firstSide = side;
        else if (side != firstSide)
            inside = false;
    }
    // The decision uses the unrounded distance: at 5.4 the caller is told 5, yet a tolerance of 5
    // does not count it as a hit.
    distance = RoundHalfAway(nearest);
    return nearest <= GetHitTolerance() || (IsClosed() && inside);
}

// Works in image coordinates, unlike HitTest. With no vertices only pixelCenter is set and the
// anchor's point keeps its value. Of two equally near segments the earlier one wins, because the
// comparison is strict.
void AnaBaseLineObj::GetNearestPoint(const CGeoPoint& imagePoint, AnaObjectAnchor& anchor)
{
    anchor.pixelCenter = IsPixelCenter();
    if (m_points.empty())
        return;
    if (m_points.size() < 2)
    {
        anchor.point = CGeoPoint(m_points[0].x, m_points[0].y);
        return;
    }
    const Vec p{imagePoint.x, imagePoint.y};
    const size_t n = m_points.size();
    const size_t segments = IsClosed() ? n : n - 1;
    Vec best{};
    double bestDistance = 0;
    for (size_t i = 0; i < segments; ++i)
    {
        const Vec c = NearestOnSegment(p, ToVec(m_points[i]), ToVec(m_points[(i + 1) % n]));
        const double dist = std::hypot(c.x - p.x, c.y - p.y);
        if (i == 0 || dist < bestDistance)
        {
            best = c;
            bestDistance = dist;
        }
    }
    anchor.point = CGeoPoint(best.x, best.y);
}

bool AnaBaseLineObj::Move(const CRect& startRect, const CPoint& from, const CPoint& to)
{
    if (from == to)
        return true;
    if (!GetOwner())
        return false;
    CPoint imageFrom, imageTo;
    GetOwner()->ViewToImagePoint(imageFrom, from);
    GetOwner()->ViewToImagePoint(imageTo, to);
    const int64_t deltaX = static_cast<int64_t>(imageTo.x) - imageFrom.x;
    const int64_t deltaY = static_cast<int64_t>(imageTo.y) - imageFrom.y;
    const CRect current = GetRect();
    // The shift is measured from the rectangle at the start of the drag, not from the last step,
    // so repeated calls do not add up. If left started at 10, stands at 13 and the mouse has gone
    // 5 pixels, the shift is 10 - 13 + 5 = 2 and left becomes 15.
    const int64_t shiftX = std::min(startRect.left, startRect.right) - std::min(current.left, current.right) + deltaX;
    const int64_t shiftY = std::min(startRect.top, startRect.bottom) - std::min(current.top, current.bottom) + deltaY;
    const std::vector<POINT> saved = m_points;
    for (POINT& p : m_points)
    {
        p.x = Saturate(p.x + shiftX);
        p.y = Saturate(p.y + shiftY);
    }
    CThermo* thermo = GetThermo();
    // The vertices are already shifted when IsOutside looks at them. Without a thermogram there is
    // no image to leave, so only the base class can refuse.
    if (AnaObject::Move(startRect, from, to) && !(thermo && IsOutside(ImageRect(thermo))))
        return true;
    m_points = saved;
    return false;
}

// Handles count from 1, so handle h moves vertex h - 1. The point follows the mouse displacement
// rather than the mouse: a handle at (100, 100) grabbed at (102, 101) and dragged to (110, 101)
// goes to (108, 100) without jumping.
bool AnaBaseLineObj::MoveHandle(int handle, const CPoint& handleStart, const CPoint& mouseDown,
                                const CPoint& mouseNow)
{
    if (handle < 1 || handle > static_cast<int>(m_points.size()))
        return false;
    const CPoint viewPoint(Saturate(static_cast<int64_t>(handleStart.x) + mouseNow.x - mouseDown.x),
                           Saturate(static_cast<int64_t>(handleStart.y) + mouseNow.y - mouseDown.y));
    CPoint p(viewPoint);
    if (GetOwner())
        GetOwner()->ViewToImagePoint(p, viewPoint);
    const size_t index = static_cast<size_t>(handle - 1);
    if (m_points.size() > 1)
    {
        // The neighbour is the vertex before, or the second one for the first handle, where index
        // - 1 would wrap round.
        const POINT& neighbour = m_points[handle == 1 ? 1 : index - 1];
        if (IsHorizontalConstrained())
            p.y = neighbour.y;
        if (IsVerticalConstrained())
            p.x = neighbour.x;
    }
    const POINT old = m_points[index];
    m_points[index] = p;
    CThermo* thermo = GetThermo();
    // The rectangle is updated only after this test, so a refused drag has just the one vertex to
    // restore.
    if (thermo && IsOutside(ImageRect(thermo)))
    {
        m_points[index] = old;
        return false;
    }
    UpdateRect();
    return true;
}

// True only when no segment touches the rectangle, so a line crossing the image with both ends off
// it is still inside. In an image 640 wide, pixel vertices may reach x = 639 and grid corners x =
// 640. Fewer than two vertices count as outside.
bool AnaBaseLineObj::IsOutside(const CRect& rect) const
{
    const size_t n = m_points.size();
    if (n < 2)
        return true;
    CRect r = rect;
    r.NormalizeRect();
    // Pixel vertices lie in the image up to the last pixel; grid corners up to its far edge.
    const double inner = IsPixelCenter() ? 1.0 : 0.0;
    const double x0 = r.left, y0 = r.top, x1 = r.right - inner, y1 = r.bottom - inner;
    const size_t segments = IsClosed() ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
        if (SegmentMeetsRect(ToVec(m_points[i]), ToVec(m_points[(i + 1) % n]), x0, y0, x1, y1))
            return false;
    return true;
}

// The label goes right and down from the centre, straight down with Shift, or straight right with
// Ctrl. With both keys held Shift wins, as it is tested first.
void AnaBaseLineObj::PlaceLabelRect(CRect& rect)
{
    const CPoint centre = GetCenter();
    const int offset = CScreenDPIInfo::Instance().ToScreenDPI(20);
    CPoint topLeft = centre;
    if (IsHorizontalConstrained())
        topLeft.y += offset;
    else
    {
        topLeft.x += offset;
        if (!IsVerticalConstrained())
            topLeft.y += offset;
    }
    rect.MoveToXY(topLeft.x, topLeft.y);
}

int AnaBaseLineObj::GetHandleCount() const
{
    return static_cast<int>(m_points.size());
}

CPoint AnaBaseLineObj::GetHandlePoint(int handle) const
{
    if (handle < 1 || handle > static_cast<int>(m_points.size()))
        return CPoint(0, 0);
    return PointToView(m_points[static_cast<size_t>(handle - 1)]);
}

HCURSOR AnaBaseLineObj::GetHandleCursor(int /*handle*/) const
{
    return LoadCursor(nullptr, IDC_SIZENWSE);
}

// State 0 asks whether the shape is degenerate, with all vertices on one pixel; an empty list
// answers true as well. Other states go to the base class.
bool AnaBaseLineObj::TestState(int state) const
{
    if (state != 0)
        return AnaObject::TestState(state);
    for (const POINT& p : m_points)
        if (p.x != m_points[0].x || p.y != m_points[0].y)
            return false;
    return true;
}

// The mean of the vertices in view coordinates, not the middle of the rectangle. The sums are
// 64-bit, and the integer division drops the fraction.
CPoint AnaBaseLineObj::GetCenter() const
{
    if (m_points.empty())
        return AnaObject::GetCenter();
    int64_t sx = 0, sy = 0;
    for (const POINT& p : m_points)
    {
        const CPoint v = PointToView(p);
        sx += v.x;
        sy += v.y;
    }
    const int64_t n = static_cast<int64_t>(m_points.size());
    return CPoint(Saturate(sx / n), Saturate(sy / n));
}

void AnaBaseLineObj::SaveProperties(IOStream* stream) const
{
    AnaObject::SaveProperties(stream);
    WritePositionRecord(stream, m_points);
}

bool AnaBaseLineObj::LoadProperty(IIStream* stream, const CString& key)
{
    if (AnaObject::LoadProperty(stream, key))
        return true;
    // The base class has had its chance at the key; false tells the caller that nobody here knows
    // it either.
    if (key != "position")
        return false;
    std::vector<POINT> points = ReadPositionValue(stream);
    stream->Check(points.size() >= 2);
    m_points = std::move(points);
    UpdateRect();
    return true;
}

void AnaBaseLineObj::EndLoad(IIStream* stream)
{
    AnaObject::EndLoad(stream);
    // Covers a record with no "position" entry at all, for which the check in LoadProperty never
    // ran.
    stream->Check(m_points.size() >= 2);
}

CRect AnaBaseLineObj::GetCaptionRect(CDC* dc)
{
    if (m_points.empty())
        return CRect(0, 0, 0, 0);
    std::vector<POINT> view(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i)
        view[i] = PointToView(m_points[i]);
    const CSize size = GetCaptionSize(dc, CString());
    const int halfW = size.cx / 2 + 1, halfH = size.cy / 2 + 1;
    CPoint position = PlaceBoxBesidePolyline(view, size, 1);
    CSize total(0, 0);
    if (AnaObjectView* objectView = GetOwner() ? GetOwner()->GetView() : nullptr)
        total = objectView->GetTotalSize();
    CRect free(0, 0, total.cx, total.cy);
    // What remains is where the caption's centre may stand with the whole box still in the view. A
    // view 100 wide and a half width of 21 leave 21 to 78.
    free.DeflateRect(halfW, halfH);
    if (!free.PtInRect(position))
    {
        // The other side is taken only if its centre lies nearer the middle of the view; a tie
        // keeps side 1. Shrinking both edges equally left that middle in place.
        const CPoint other = PlaceBoxBesidePolyline(view, size, -1);
        const int64_t cx = (static_cast<int64_t>(free.left) + free.right) / 2;
        const int64_t cy = (static_cast<int64_t>(free.top) + free.bottom) / 2;
        const auto dist2 = [&](const CPoint& p)
        { return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy); };
        if (dist2(other) < dist2(position))
            position = other;
    }
    return CRect(position.x - halfW, position.y - halfH, position.x + 1 + halfW, position.y + 1 + halfH);
}

void AnaBaseLineObj::DrawShape(CDC* dc, bool /*highlighted*/, bool /*fast*/)
{
    const size_t n = m_points.size();
    if (n < 2 || !dc || !GetOwner())
        return;
    std::vector<POINT> view(n + 1);
    for (size_t i = 0; i < n; ++i)
        view[i] = PointToView(m_points[i]);
    // The first vertex is repeated at the end of the array, but count takes it in only for a
    // closed shape.
    view[n] = view[0];
    const int count = static_cast<int>(n) + (IsClosed() ? 1 : 0);
    const double standard = GetOwner()->GetStandardZoom();
    const double scale = standard > 0 ? GetOwner()->GetZoom() / standard : 1.0;
    CPen contour;
    CGdiStyler* styler = CGdiStyler::Instance();
    styler->CreateSolidPen(contour, styler->GetContourPenWidth(scale), RGB(0, 0, 0));
    CPen* previous = dc->SelectObject(&contour);
    dc->Polyline(view.data(), count);
    // The caller's pen must be back before the second pass, which draws the line itself over the
    // black contour, and before contour is destroyed at the end of the method.
    dc->SelectObject(previous);
    dc->Polyline(view.data(), count);
}
} // namespace quarnet
