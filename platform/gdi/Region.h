#pragma once
// Regions: sets of pixels kept as bands. This is the one place where shapes become pixels; the
// region functions of gdi/Gdi.h, clipping, region histograms, emissivity maps and area objects
// all go through it, so they agree pixel for pixel.
//
// Representation. A region is a list of bands ordered top to bottom. A band covers the rows
// top <= y < bottom and holds spans left <= x < right ordered left to right, neither touching nor
// overlapping. Bands do not overlap, and two vertically adjacent bands never hold the same spans
// (they are merged), so each set of pixels has exactly one representation and two regions are
// equal when their bands are. GetRegionData lists one rectangle per span, band after band, right
// and bottom edges exclusive.
//
// Rasterisation rule (pixel (x, y) is the unit square with its centre at (x + 1/2, y + 1/2)):
// - Rectangle (l, t, r, b), normalised: the pixels l <= x < r, t <= y < b. Empty when r == l or
//   b == t.
// - Ellipse in the bounding rectangle (l, t, r, b), normalised, w = r - l, h = b - t: the pixels
//   whose centre lies inside or on the ellipse inscribed in the rectangle, i.e.
//       (2x + 1 - l - r)^2 * h^2 + (2y + 1 - t - b)^2 * w^2 <= w^2 * h^2,
//   evaluated exactly in integers. Empty when w or h is 0. A 1×1 rectangle gives its one pixel,
//   and the result is symmetric about both axes of the rectangle.
// - Polygon (vertices joined in order, the last back to the first): the pixels whose centre is
//   inside under the fill mode; ALTERNATE: an odd number of edge crossings to the left of the
//   centre on its row; WINDING: a non-zero sum of the edge directions there. Horizontal edges
//   do not count. A centre lying exactly on an edge counts as inside when the edge is crossed
//   entering the polygon from the left and outside when it is crossed leaving it, so polygons
//   sharing an edge share no pixel and an axis-aligned rectangular polygon gives the same
//   pixels as the rectangle. Crossings are computed exactly in integers. Fewer than 3 vertices
//   give an empty region.
// - Line (LineDDA): from (x1, y1) up to but not including (x2, y2); with n = max(|x2 - x1|,
//   |y2 - y1|), the points i = 0 .. n-1 are (x1 + MulDiv(i, x2 - x1, n), y1 + MulDiv(i, y2 - y1, n)),
//   MulDiv rounding halves away from zero. A segment of zero length gives no point. Lines drawn
//   with one-pixel pens cover the same pixels.
//
// Coordinates are limited to +-2^27 (larger ones are clamped), as with the system we stand in
// for; a polygon or ellipse taller than 2^22 rows is refused (the result is empty and the
// creating function reports failure), so a hostile shape from a file cannot exhaust memory.

#include "win/Types.h"

#include <cstdint>
#include <vector>

namespace quarnet::gdi
{

class Region
{
public:
    struct Band
    {
        int top = 0;
        int bottom = 0;
        std::vector<int> spans; // left0, right0, left1, right1, ... ascending
    };

    enum class Op
    {
        And = 1,
        Or = 2,
        Xor = 3,
        Diff = 4
    };

    static constexpr int kMaxCoordinate = 1 << 27;
    static constexpr int kMaxShapeRows = 1 << 22;
    // A polygon's edges meet the rows walked this often at most (an edge once per row it spans):
    // thousands of vertices over thousands of rows stay below it, while a few hundred edges each
    // spanning millions of rows would take minutes.
    static constexpr int64_t kMaxPolygonCrossings = int64_t{1} << 25;

    Region() = default;

    static Region FromRect(int left, int top, int right, int bottom);
    static Region FromRect(const RECT& rect) { return FromRect(rect.left, rect.top, rect.right, rect.bottom); }
    // ok (optional) is set false when the shape is refused for its size (rows, or a polygon's
    // crossings).
    static Region FromEllipse(int left, int top, int right, int bottom, bool* ok = nullptr);
    static Region FromPolygon(const POINT* points, int count, int fillMode, bool* ok = nullptr);
    // The same shapes cut to clip (normalised first): exactly the pixels of
    // Combine(shape, FromRect(clip), Op::And), but only the rows and columns of clip are walked,
    // so the work follows the pixels kept. The row limit applies to the rows walked.
    static Region FromEllipseClipped(int left, int top, int right, int bottom, const RECT& clip, bool* ok = nullptr);
    static Region FromPolygonClipped(const POINT* points, int count, int fillMode, const RECT& clip,
                                     bool* ok = nullptr);
    // The union of any rectangles (normalised first; empty ones ignored).
    static Region FromRects(const RECT* rects, size_t count);

    static Region Combine(const Region& a, const Region& b, Op op);

    bool IsEmpty() const { return m_bands.empty(); }
    // NULLREGION, SIMPLEREGION (one rectangle) or COMPLEXREGION.
    int Complexity() const;
    RECT Bounds() const; // (0, 0, 0, 0) when empty
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& rect) const;
    void Offset(int dx, int dy);
    // One rectangle per span, bands top to bottom, spans left to right.
    std::vector<RECT> Rects() const;
    // The rectangles of Rects() written to out, which holds RectCount() of them (any alignment).
    void CopyRects(void* out) const;
    size_t RectCount() const;
    uint64_t PixelCount() const;
    const std::vector<Band>& Bands() const { return m_bands; }

    bool operator==(const Region& other) const;
    bool operator!=(const Region& other) const { return !(*this == other); }

private:
    // The shapes within clip (the whole plane when null).
    static Region EllipseIn(int left, int top, int right, int bottom, const RECT* clip, bool* ok);
    static Region PolygonIn(const POINT* points, int count, int fillMode, const RECT* clip, bool* ok);
    // Appends a band below the last one, merging it when it continues the last band's spans.
    void AppendBand(int top, int bottom, const std::vector<int>& spans);
    void AppendBand(int top, int bottom, std::vector<int>&& spans);

    std::vector<Band> m_bands;
};

} // namespace quarnet::gdi
