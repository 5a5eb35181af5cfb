/*
 * Turns profile values into view points beside a line segment and paints them as polylines. The
 * segment's normal gives the direction and the zoomed band height the reach; the curve, the band
 * edges and the paint rectangle all build on these two, so a change to either moves them together.
 * Both drawing methods paint a shadow first and the curve colour over it, then select the earlier
 * pen again.
 */
#include "kalo/core/OnImageProfileDrawer.h"

#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quarnet
{
namespace
{
// Values without a number: not finite, or the marker of pixels without a value (the smallest
// positive subnormal double).
bool IsDrawable(double v)
{
    // The marker's bit pattern is exactly 1. Comparing bits also works in floating-point modes
    // that treat subnormals as zero, where the marker would equal 0.
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return std::isfinite(v) && bits != 1;
}

int ClampToInt(double v)
{
    // The limit of 2^28 leaves room for the small offsets added later for shadow and pen width
    // without overflowing an int.
    return static_cast<int>(std::clamp(std::lround(v), -(1L << 28), 1L << 28));
}
} // namespace

void COnImageProfileDrawer::SetZoom(double ratio)
{
    m_zoom = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// Zoom 0.1 gives 20 pixels, zoom 2 gives 80 and zoom 10 gives 160.
int COnImageProfileDrawer::GetBandHeight() const
{
    // Between half and four times the height at zoom 1: readable when small, not flooding the view.
    return ClampToInt(kBandHeight * std::clamp(m_zoom, 0.5, 4.0));
}

void COnImageProfileDrawer::Normal(double& nx, double& ny) const
{
    // Converting before subtracting keeps far apart coordinates from overflowing. A segment from
    // (0,0) to (100,0) gives the normal (0,-1), which points up on the screen.
    const double dx = double(m_end.x) - m_start.x, dy = double(m_end.y) - m_start.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0)
    {
        nx = 0;
        ny = -1;
        return;
    }
    // Left of the walking direction on a screen whose y grows downwards.
    nx = dy / length;
    ny = -dx / length;
}

// With the segment (0,0)-(100,0), zoom 1 and a scale of 0 to 10, value 5 at t 0.5 rises 20 pixels
// and lands on (50,-20). Values outside the scale stick to the nearer band edge; a scale of zero
// width puts the curve on the segment itself.
POINT COnImageProfileDrawer::CurvePoint(double t, double value) const
{
    double nx = 0, ny = 0;
    Normal(nx, ny);
    const double span = m_high - m_low;
    double f = span != 0 && std::isfinite(span) ? (value - m_low) / span : 0.0;
    f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    const double h = f * GetBandHeight();
    const double x = m_start.x + t * (double(m_end.x) - m_start.x) + nx * h;
    const double y = m_start.y + t * (double(m_end.y) - m_start.y) + ny * h;
    return POINT{ClampToInt(x), ClampToInt(y)};
}

void COnImageProfileDrawer::DrawProfileSegment(CDC* dc, int first, int last) const
{
    if (!dc || m_values.empty())
        return;
    const int count = static_cast<int>(std::min<size_t>(m_values.size(), 1u << 30));
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    if (last < first)
        return;
    // Runs of drawable values become polylines; the shadow first, one pixel down and right.
    std::vector<std::vector<POINT>> runs(1);
    const int steps = last - first;
    for (int i = first; i <= last; ++i)
    {
        const double v = m_values[static_cast<size_t>(i)];
        if (!IsDrawable(v))
        {
            // A new run is opened only after one that has points, so several gaps in a row cause a
            // single break. A gap at the end leaves one empty run, which the drawing loops skip.
            if (!runs.back().empty())
                runs.emplace_back();
            continue;
        }
        // The fraction counts within first to last, not within all values: for 10 to 20, index 15
        // stands at 0.5. A single value stands at the start.
        const double t = steps > 0 ? double(i - first) / steps : 0.0;
        runs.back().push_back(CurvePoint(t, v));
    }
    CPen shadow, curve;
    shadow.CreatePen(PS_SOLID, 1, m_shadow);
    curve.CreatePen(PS_SOLID, 1, m_curve);
    CPen* previous = dc->SelectObject(&shadow);
    for (const auto& run : runs)
    {
        if (run.empty())
            continue;
        std::vector<POINT> moved(run);
        for (POINT& p : moved)
        {
            ++p.x;
            ++p.y;
        }
        // A polyline needs two points, so a lone value is drawn as a stroke one pixel long.
        if (moved.size() == 1)
            moved.push_back(POINT{moved[0].x + 1, moved[0].y});
        dc->Polyline(moved.data(), static_cast<int>(moved.size()));
    }
    dc->SelectObject(&curve);
    for (const auto& run : runs)
    {
        if (run.empty())
            continue;
        std::vector<POINT> points(run);
        if (points.size() == 1)
            points.push_back(POINT{points[0].x + 1, points[0].y});
        dc->Polyline(points.data(), static_cast<int>(points.size()));
    }
    // The pens are destroyed on return and must not be selected in the device context at that
    // time.
    dc->SelectObject(previous);
}

void COnImageProfileDrawer::DrawSegmentBound(CDC* dc, bool atStart) const
{
    if (!dc)
        return;
    double nx = 0, ny = 0;
    Normal(nx, ny);
    const POINT base = atStart ? m_start : m_end;
    const double h = GetBandHeight();
    const POINT far{ClampToInt(base.x + nx * h), ClampToInt(base.y + ny * h)};
    CPen shadow, curve;
    shadow.CreatePen(PS_SOLID, 1, m_shadow);
    curve.CreatePen(PS_SOLID, 1, m_curve);
    CPen* previous = dc->SelectObject(&shadow);
    dc->MoveTo(base.x + 1, base.y + 1);
    dc->LineTo(far.x + 1, far.y + 1);
    dc->SelectObject(&curve);
    dc->MoveTo(base);
    dc->LineTo(far);
    dc->SelectObject(previous);
}

// Curve points keep within the band for fractions from 0 to 1, so the box around its four corners
// covers the curve whatever the values are.
void COnImageProfileDrawer::EstimatePaintRect(CRect& rect) const
{
    double nx = 0, ny = 0;
    Normal(nx, ny);
    const double h = GetBandHeight();
    const POINT corners[4] = {m_start, m_end, {ClampToInt(m_start.x + nx * h), ClampToInt(m_start.y + ny * h)},
                              {ClampToInt(m_end.x + nx * h), ClampToInt(m_end.y + ny * h)}};
    // Starts from a real corner; starting from zeros would always draw the view's origin into the
    // box.
    CRect band(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const POINT& p : corners)
    {
        band.left = std::min(band.left, p.x);
        band.top = std::min(band.top, p.y);
        band.right = std::max(band.right, p.x);
        band.bottom = std::max(band.bottom, p.y);
    }
    // The pens and the shadow reach two pixels beyond the geometry.
    band.InflateRect(2, 2);
    // An empty rectangle counts as nothing gathered yet, so a caller can start with one and
    // collect several drawings.
    if (rect.IsRectEmpty())
        rect = band;
    else
        rect.UnionRect(rect, band);
}
} // namespace quarnet
