#pragma once
// Draws a profile's values as a curve beside the line they were read along ("on-image profile"):
// a segment of the line (view coordinates) carries a band on its left side whose height is the
// value scale; value i of the current index range stands at its place along the segment, as far
// from the segment as its value lies above the scale's lower end.

#include "win/Geometry.h"
#include "win/Types.h"

#include <vector>

class CDC;

namespace quarnet
{
class COnImageProfileDrawer
{
public:
    // The band's height at zoom ratio 1, in view pixels.
    static constexpr int kBandHeight = 40;

    void SetValues(const std::vector<double>& values) { m_values = values; }
    const std::vector<double>& GetValues() const { return m_values; }
    // The display zoom divided by the image's standard zoom; the band grows with it (within
    // limits, so that it stays readable).
    void SetZoom(double ratio);
    void SetColors(COLORREF curve, COLORREF shadow)
    {
        m_curve = curve;
        m_shadow = shadow;
    }
    // The values at the segment (low) and at the band's far edge (high).
    void SetValuesScale(double low, double high)
    {
        m_low = low;
        m_high = high;
    }
    void SetProfileSegment(const POINT& start, const POINT& end)
    {
        m_start = start;
        m_end = end;
    }
    // Values first ... last (indexes into the values, clamped to them) spread from the segment's
    // start to its end. Values that are no numbers or unset break the curve.
    void DrawProfileSegment(CDC* dc, int first, int last) const;
    // The band's edge across the segment at its start (atStart) or its end.
    void DrawSegmentBound(CDC* dc, bool atStart) const;
    // Grows the rectangle by what drawing the current segment paints.
    void EstimatePaintRect(CRect& rect) const;

    // The band height in view pixels at the current zoom.
    int GetBandHeight() const;
    // Where value v at fraction t (0 at the start, 1 at the end) of the segment is drawn.
    POINT CurvePoint(double t, double value) const;

private:
    // The unit normal on the segment's left side (view coordinates, y down); (0, -1) for a point.
    void Normal(double& nx, double& ny) const;

    std::vector<double> m_values;
    double m_zoom = 1.0;
    COLORREF m_curve = RGB(255, 255, 255);
    COLORREF m_shadow = RGB(0, 0, 0);
    double m_low = 0;
    double m_high = 1;
    POINT m_start{0, 0};
    POINT m_end{0, 0};
};
} // namespace quarnet
