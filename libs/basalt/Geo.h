#pragma once
// Plane geometry in doubles, plain Euclidean: points, segments, rectangles, straight lines and
// directions, with the distances, nearest points and intersections drawing code needs.

#include "win/Geometry.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
class CGeoPoint
{
public:
    double x = 0;
    double y = 0;

    CGeoPoint() = default;
    CGeoPoint(double px, double py) : x(px), y(py) {}
    CGeoPoint(const POINT& p) : x(p.x), y(p.y) {}

    CGeoPoint operator+(const CGeoPoint& o) const { return {x + o.x, y + o.y}; }
    CGeoPoint operator-(const CGeoPoint& o) const { return {x - o.x, y - o.y}; }
    CGeoPoint operator*(double f) const { return {x * f, y * f}; }
    bool operator==(const CGeoPoint& o) const { return x == o.x && y == o.y; }
    double Dot(const CGeoPoint& o) const { return x * o.x + y * o.y; }
    double Cross(const CGeoPoint& o) const { return x * o.y - y * o.x; }
    double Length() const { return std::hypot(x, y); }
    // Nearest integers, halves away from zero.
    CPoint Round() const { return CPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))); }
    // Rounded down.
    CPoint Floor() const
    {
        return CPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
};

// A direction, kept as the pair (cosine, sine).
class CGeoAngle
{
public:
    CGeoAngle() = default;
    // From the pair of components (normalised; a zero pair is direction 0).
    CGeoAngle(double c, double s)
    {
        const double length = std::hypot(c, s);
        if (length > 0)
        {
            m_cos = c / length;
            m_sin = s / length;
        }
    }
    // The direction from one point to another.
    CGeoAngle(const CGeoPoint& from, const CGeoPoint& to) : CGeoAngle(to.x - from.x, to.y - from.y) {}
    static CGeoAngle FromDegrees(double degrees)
    {
        const double r = degrees * M_PI / 180.0;
        return CGeoAngle(std::cos(r), std::sin(r));
    }
    double GetCos() const { return m_cos; }
    double GetSin() const { return m_sin; }
    // Degrees in (-180, 180].
    double GetValueD() const { return std::atan2(m_sin, m_cos) * 180.0 / M_PI; }
    // The same direction reflected into 0 to 90 degrees.
    CGeoAngle& MapToFirstQuadrant()
    {
        m_cos = std::fabs(m_cos);
        m_sin = std::fabs(m_sin);
        return *this;
    }
    // Turns by the other direction.
    CGeoAngle& operator+=(const CGeoAngle& o)
    {
        const double c = m_cos * o.m_cos - m_sin * o.m_sin;
        const double s = m_sin * o.m_cos + m_cos * o.m_sin;
        m_cos = c;
        m_sin = s;
        return *this;
    }
    CGeoAngle& operator-=(const CGeoAngle& o)
    {
        return *this += CGeoAngle(o.m_cos, -o.m_sin);
    }
    // The difference of two directions in degrees, in (-180, 180].
    friend double operator-(const CGeoAngle& a, const CGeoAngle& b)
    {
        CGeoAngle d = a;
        d -= b;
        return d.GetValueD();
    }

private:
    double m_cos = 1;
    double m_sin = 0;
};

class CGeoSegment
{
public:
    CGeoPoint a;
    CGeoPoint b;

    CGeoSegment() = default;
    CGeoSegment(const CGeoPoint& pa, const CGeoPoint& pb) : a(pa), b(pb) {}

    double Length() const { return (b - a).Length(); }
    CGeoPoint Center() const { return (a + b) * 0.5; }
    CGeoAngle Angle() const { return CGeoAngle(a, b); }
    // The point at the offset from the segment's middle along its perpendicular (positive: to the
    // left of the direction a to b in a y-down plane turned clockwise, that is (dy, -dx) scaled).
    CGeoPoint CenterPerpendicular(double offset) const
    {
        const CGeoPoint d = b - a;
        const double length = d.Length();
        if (length <= 0)
            return Center();
        return Center() + CGeoPoint(d.y, -d.x) * (offset / length);
    }
    // The parameter of the point's projection on the line, 0 at a and 1 at b (0 for a point
    // segment).
    double Sigma(const CGeoPoint& p) const
    {
        const CGeoPoint d = b - a;
        const double length2 = d.Dot(d);
        return length2 > 0 ? (p - a).Dot(d) / length2 : 0.0;
    }
};

class CGeoRect
{
public:
    double left = 0, top = 0, right = 0, bottom = 0;
    CGeoRect() = default;
    CGeoRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    CGeoRect(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    CGeoRect Normalized() const
    {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    bool Contains(const CGeoPoint& p) const
    {
        const CGeoRect n = Normalized();
        return p.x >= n.left && p.x <= n.right && p.y >= n.top && p.y <= n.bottom;
    }
};

// The straight line through two points.
class CGeoRightLine
{
public:
    CGeoRightLine(const CGeoPoint& a, const CGeoPoint& b) : m_a(a), m_b(b) {}
    CGeoRightLine(const CGeoSegment& s) : m_a(s.a), m_b(s.b) {}
    // The side of the point: negative, zero (on the line) or positive.
    int Side(const CGeoPoint& p) const
    {
        const double c = (m_b - m_a).Cross(p - m_a);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }

private:
    CGeoPoint m_a;
    CGeoPoint m_b;
};

inline double Distance(const CGeoPoint& p, const CGeoPoint& q)
{
    return (p - q).Length();
}

// The point of the segment nearest to p.
inline CGeoPoint TheNearestPoint(const CGeoSegment& s, const CGeoPoint& p)
{
    const double t = std::clamp(s.Sigma(p), 0.0, 1.0);
    return s.a + (s.b - s.a) * t;
}

inline double Distance(const CGeoPoint& p, const CGeoSegment& s)
{
    return Distance(p, TheNearestPoint(s, p));
}

// Whether two segments share a point (touching counts).
inline bool Intersect(const CGeoSegment& s, const CGeoSegment& t)
{
    const auto orient = [](const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c) {
        const double v = (b - a).Cross(c - a);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    const auto onSegment = [](const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& p) {
        return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
               p.y <= std::max(a.y, b.y);
    };
    const int o1 = orient(s.a, s.b, t.a), o2 = orient(s.a, s.b, t.b);
    const int o3 = orient(t.a, t.b, s.a), o4 = orient(t.a, t.b, s.b);
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && onSegment(s.a, s.b, t.a)) || (o2 == 0 && onSegment(s.a, s.b, t.b)) ||
           (o3 == 0 && onSegment(t.a, t.b, s.a)) || (o4 == 0 && onSegment(t.a, t.b, s.b));
}

// Whether the segment crosses or lies in the rectangle (its edges count).
inline bool Intersect(const CGeoSegment& s, const CGeoRect& rect)
{
    const CGeoRect r = rect.Normalized();
    if (r.Contains(s.a) || r.Contains(s.b))
        return true;
    const CGeoPoint tl(r.left, r.top), tr(r.right, r.top), br(r.right, r.bottom), bl(r.left, r.bottom);
    return Intersect(s, CGeoSegment(tl, tr)) || Intersect(s, CGeoSegment(tr, br)) ||
           Intersect(s, CGeoSegment(br, bl)) || Intersect(s, CGeoSegment(bl, tl));
}

// A rectangle of the size centred horizontally (CenterRectH) or vertically (CenterRectV) on the
// coordinate, the other direction starting at the given one.
inline CRect CenterRectH(int cx, int top, const CSize& size)
{
    return CRect(cx - size.cx / 2, top, cx - size.cx / 2 + size.cx, top + size.cy);
}
inline CRect CenterRectV(int left, int cy, const CSize& size)
{
    return CRect(left, cy - size.cy / 2, left + size.cx, cy - size.cy / 2 + size.cy);
}
} // namespace quarnet
