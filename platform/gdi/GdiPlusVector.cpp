// GDI+ vector drawing: matrices, paths, pens with caps and joins, brushes, fonts and string
// formats, and the Graphics operations over them.
//
// Each drawing operation is turned into device-space shapes (world transform, page unit and
// scale, then the device context's own mapping), rasterised with QPainter into an ARGB layer
// covering the shape's device bounds cut to the visible part of the device, and handed to the
// device context as one alpha-blended picture. Every backend (pixels, recording, metafile,
// printer) receives it the same way.
#include "gdi/detail/DcHelpers.h"
#include "gdi/detail/FontEngine.h"
#include "gdi/detail/GdiPlusImpl.h"
#include "gdi/detail/Objects.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace detail = quarnet::gdi::detail;

namespace Gdiplus
{
namespace
{

// ---- matrices ----

using Affine = std::array<double, 6>; // m11, m12, m21, m22, dx, dy; points are row vectors
// The neutral transform for both multiplication orders. GdipIsMatrixIdentity compares against it
// element by element, without a tolerance.
constexpr Affine kIdentity{1, 0, 0, 1, 0, 0};

// a applied first, then b.
Affine Then(const Affine& a, const Affine& b)
{
    // The matrix product a × b for row vectors. The translation of a passes through the linear
    // part of b before b's own is added, so the order matters: doubling and then moving by 10
    // gives dx = 10, while moving by 10 and then doubling gives dx = 20.
    return Affine{a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
                  a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// Appending makes other act after m on the points, prepending makes it act before m. A value other
// than MatrixOrderAppend falls to prepending, so the callers check the order first.
void Combine(Affine& m, const Affine& other, MatrixOrder order)
{
    m = order == MatrixOrderAppend ? Then(m, other) : Then(other, m);
}

// Multiplies the row vector (x, y, 1) by the matrix. The result stays in double; narrowing to REAL
// or to whole pixels is left to the callers, so chained steps don't round in between.
QPointF Apply(const Affine& m, double x, double y)
{
    return QPointF(x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]);
}

// The signed area scale: negative when the transform mirrors, zero when it flattens the plane onto
// a line or a point.
double Determinant(const Affine& m)
{
    return m[0] * m[3] - m[1] * m[2];
}

// How much a length grows under the transform (the square root of the area scale).
double LengthScale(const Affine& m)
{
    // For equal scaling on both axes, with or without turning or mirroring, this is the exact
    // factor. For unequal scaling it is a mean: factors 2 and 8 give a determinant of 16 and a
    // length scale of 4.
    return std::sqrt(std::abs(Determinant(m)));
}

// Replaces m by its inverse, or returns false and leaves m as it was. Several callers run it on a
// copy just to learn whether a transform can be undone.
bool Invert(Affine& m)
{
    const double det = Determinant(m);
    // Near-zero determinants count as singular, since dividing by them would blow the elements up.
    // The limit also refuses very small regular scales: 1e-7 on both axes gives a determinant of
    // 1e-14 and fails.
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return false;
    // Built in a separate array, because each element is computed from the old ones. For {2, 0, 0,
    // 4, 10, 20} the determinant is 8 and the result is {0.5, 0, 0, 0.25, -5, -5}, which takes the
    // moved origin (10, 20) back to (0, 0).
    const Affine r{m[3] / det,
                   -m[1] / det,
                   -m[2] / det,
                   m[0] / det,
                   (m[2] * m[5] - m[3] * m[4]) / det,
                   (m[1] * m[4] - m[0] * m[5]) / det};
    m = r;
    return true;
}

// A positive angle turns the x axis towards the y axis, which is clockwise where y grows
// downwards: 90 degrees gives {0, 1, -1, 0} and takes (1, 0) to (0, 1).
Affine Rotation(double degrees)
{
    const double r = degrees * M_PI / 180.0;
    double c = std::cos(r), s = std::sin(r);
    // Quarter turns exactly, so rotated drawings land on whole pixels.
    if (std::abs(c) < 1e-12)
        c = 0;
    if (std::abs(s) < 1e-12)
        s = 0;
    return Affine{c, s, -s, c, 0, 0};
}

Affine WorldOf(const GpGraphics& g)
{
    return Affine{g.m[0], g.m[1], g.m[2], g.m[3], g.m[4], g.m[5]};
}

// Narrows the elements to REAL, so what WorldOf reads back can differ in the last digits from the
// transform that was computed.
void SetWorld(GpGraphics& g, const Affine& m)
{
    for (int i = 0; i < 6; ++i)
        g.m[i] = static_cast<REAL>(m[i]);
}

bool Finite(const Affine& m)
{
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

// Device pixels per page unit, times the page scale. At 96 dpi a point is 96 / 72 = 1.333 pixels,
// and with a page scale of 2 it is 2.667. Units without a case of their own count as one pixel.
double PageFactorOf(const GpGraphics& g)
{
    // Without a device context 96 dpi is assumed. The horizontal resolution serves both axes, so
    // page units scale equally across and down.
    const int dpi = g.hdc ? GetDeviceCaps(g.hdc, LOGPIXELSX) : 96;
    double f = 1;
    switch (g.pageUnit)
    {
    case UnitPoint:
        f = dpi / 72.0;
        break;
    case UnitInch:
        f = dpi;
        break;
    case UnitDocument:
        f = dpi / 300.0;
        break;
    case UnitMillimeter:
        f = dpi / 25.4;
        break;
    default:
        break;
    }
    return f * g.pageScale;
}

// Holds no translation, just the factor on both axes, so it can be inverted whenever the factor
// isn't too close to zero.
Affine PageToDevice(const GpGraphics& g)
{
    const double f = PageFactorOf(g);
    return Affine{f, 0, 0, f, 0, 0};
}

// From the device space of the graphics (page units scaled) to the device context's pixels.
Affine DcMapping(HDC hdc)
{
    const DcScaleOffset m = DcMappingOf(hdc);
    return Affine{m.sx, 0, 0, m.sy, m.tx, m.ty};
}

// The full chain used for drawing. The order is fixed: world units become page units, page units
// become device units, and the device context's mapping is applied last, because it is defined on
// the result of the other two.
Affine WorldToPixels(const GpGraphics& g)
{
    return Then(Then(WorldOf(g), PageToDevice(g)), DcMapping(g.hdc));
}

// Takes the REAL arguments of the entry points widened to double. One NaN or infinity among them
// is enough for false, which the entry points turn into InvalidParameter before any shape is
// built.
bool FiniteAll(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// ---- paths ----

struct Figure
{
    // Indices into the point and type arrays of the path they were taken from, so a Figure is
    // valid only while that path isn't changed.
    size_t first = 0;
    size_t last = 0; // inclusive
    bool closed = false;
};

// Splits the flat point list at its start markers. Types start, line, line with the close flag,
// start, line give two figures: points 0 to 2 closed and points 3 to 4 open. An empty path gives
// no figures.
std::vector<Figure> FiguresOf(const GpPath& path)
{
    std::vector<Figure> figures;
    for (size_t i = 0; i < path.points.size(); ++i)
    {
        // The low seven bits hold the kind of point and the top bit the close flag, hence the
        // mask. The very first point opens a figure whatever its type says, so back() below has an
        // element to refer to.
        if ((path.types[i] & 0x7F) == PathPointTypeStart || figures.empty())
            figures.push_back(Figure{i, i, false});
        figures.back().last = i;
        if (path.types[i] & PathPointTypeCloseSubpath)
            figures.back().closed = true;
    }
    return figures;
}

// Adds points to the current figure, or starts one; a figure continued by a new piece is joined
// to it by a line (a first point equal to the figure's last one is left out).
void AddPoints(GpPath& path, const PointF* points, INT count, BYTE type)
{
    // Reads points[0] at once, so count must be at least 1. Points and types grow in step; the
    // rest of the code indexes both with the same number.
    INT from = 0;
    if (path.newFigure || path.points.empty())
    {
        path.points.push_back(points[0]);
        path.types.push_back(PathPointTypeStart);
        from = 1;
        path.newFigure = false;
    }
    else if (path.points.back().X == points[0].X && path.points.back().Y == points[0].Y)
        from = 1;
    // Index 0 is reached here only when an open figure continues from a different place. Its point
    // is then stored as a line even for a Bezier piece, so that the control points after it still
    // come in threes: a curve from (5, 0) added after (0, 0) stores line, Bezier, Bezier, Bezier.
    for (INT i = from; i < count; ++i)
    {
        path.points.push_back(points[i]);
        path.types.push_back(i == 0 && type == PathPointTypeBezier ? BYTE{PathPointTypeLine} : type);
    }
}

// The close flag sits on the last point of a figure. Setting newFigure as well makes the next
// points start afresh instead of running on from the closed figure.
void CloseCurrentFigure(GpPath& path)
{
    if (!path.points.empty())
        path.types.back() |= PathPointTypeCloseSubpath;
    path.newFigure = true;
}

// Starting a new figure first keeps the shape from being joined by a line to whatever the path was
// in the middle of. The points must not be empty.
void AddClosedFigure(GpPath& path, const std::vector<PointF>& points, BYTE type)
{
    path.newFigure = true;
    AddPoints(path, points.data(), static_cast<INT>(points.size()), type);
    CloseCurrentFigure(path);
}

bool PointsFinite(const PointF* points, INT count)
{
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
            return false;
    return true;
}

// Allocates and reads count points without a check, so callers must refuse a null pointer and a
// negative count beforehand.
std::vector<PointF> ToPointF(const Point* points, INT count)
{
    std::vector<PointF> out(static_cast<size_t>(count));
    for (INT i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = PointF{static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y)};
    return out;
}

// A cardinal spline as Bezier segments: control points p[i] ± tension/3 · (p[i+1] − p[i−1]).
std::vector<PointF> CurveBeziers(const PointF* p, INT count, REAL tension)
{
    // Gives 3 × (count − 1) + 1 points: the start, then two control points and an end for each
    // segment. For (0, 0), (30, 0), (60, 0) with tension 0.5, k is 1/6 and the first segment gets
    // its control points at x = 0 + 30/6 = 5 and x = 30 − 60/6 = 20. Tension 0 puts them on the
    // end points, which gives straight segments.
    std::vector<PointF> out;
    out.reserve(static_cast<size_t>(count) * 3);
    out.push_back(p[0]);
    const double k = tension / 3.0;
    for (INT i = 0; i + 1 < count; ++i)
    {
        // At both ends of the curve the missing neighbour is replaced by the end point itself, so
        // no index leaves the array and the end tangents come from the first and last segments
        // alone.
        const PointF& prev = p[i > 0 ? i - 1 : 0];
        const PointF& a = p[i];
        const PointF& b = p[i + 1];
        const PointF& next = p[i + 2 < count ? i + 2 : count - 1];
        out.push_back(PointF{static_cast<REAL>(a.X + k * (b.X - prev.X)), static_cast<REAL>(a.Y + k * (b.Y - prev.Y))});
        out.push_back(PointF{static_cast<REAL>(b.X - k * (next.X - a.X)), static_cast<REAL>(b.Y - k * (next.Y - a.Y))});
        out.push_back(b);
    }
    return out;
}

std::vector<PointF> EllipseBeziers(double x, double y, double w, double h)
{
    // The usual control point distance for approximating a quarter circle by one Bezier curve, as
    // a fraction of the radius.
    constexpr double kappa = 0.5522847498;
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    const double ox = rx * kappa, oy = ry * kappa;
    const auto P = [](double px, double py) { return PointF{static_cast<REAL>(px), static_cast<REAL>(py)}; };
    // Thirteen points: the start at the right-hand side, then three for each quarter, going
    // through the bottom, left and top where y grows downwards. The start comes again at the end.
    // For a box of 200 by 100 at the origin the first quarter runs from (200, 50) by way of (200,
    // 77.6) and (155.2, 100) to (100, 100).
    return {P(cx + rx, cy),      P(cx + rx, cy + oy), P(cx + ox, cy + ry), P(cx, cy + ry),      P(cx - ox, cy + ry),
            P(cx - rx, cy + oy), P(cx - rx, cy),      P(cx - rx, cy - oy), P(cx - ox, cy - ry), P(cx, cy - ry),
            P(cx + ox, cy - ry), P(cx + rx, cy - oy), P(cx + rx, cy)};
}

// ---- device shapes ----

// One figure of a path in device space: its points with their kinds.
struct DeviceFigure
{
    std::vector<QPointF> points;
    std::vector<BYTE> types; // PathPointTypeLine or PathPointTypeBezier (the first is the start)
    bool closed = false;
};

// Control points are transformed like ordinary ones, which is exact because an affine transform of
// a Bezier curve is the curve of the transformed points. The close flag is stripped from the types
// and kept as d.closed.
std::vector<DeviceFigure> DeviceFigures(const GpPath& path, const Affine& m)
{
    std::vector<DeviceFigure> out;
    for (const Figure& f : FiguresOf(path))
    {
        DeviceFigure d;
        d.closed = f.closed;
        for (size_t i = f.first; i <= f.last; ++i)
        {
            d.points.push_back(Apply(m, path.points[i].X, path.points[i].Y));
            d.types.push_back(path.types[i] & 0x7F);
        }
        out.push_back(std::move(d));
    }
    return out;
}

QPainterPath ToQPath(const std::vector<DeviceFigure>& figures)
{
    QPainterPath q;
    for (const DeviceFigure& f : figures)
    {
        if (f.points.empty())
            continue;
        q.moveTo(f.points[0]);
        for (size_t i = 1; i < f.points.size(); ++i)
        {
            // A curve takes three points at once: two controls and the end. When fewer than three
            // are left, the points are joined by straight lines instead of reading past the end.
            if (f.types[i] == PathPointTypeBezier && i + 2 < f.points.size())
            {
                q.cubicTo(f.points[i], f.points[i + 1], f.points[i + 2]);
                i += 2;
            }
            else
                q.lineTo(f.points[i]);
        }
        // Closing adds the line back to the start and makes a stroker put a join there rather than
        // two ends.
        if (f.closed)
            q.closeSubpath();
    }
    return q;
}

// The fill rule belongs to the path as a whole, so it is set after all figures are in: winding
// counts directions where figures overlap, alternate leaves every second overlap empty.
QPainterPath FillShape(const GpPath& path, const Affine& m)
{
    QPainterPath q = ToQPath(DeviceFigures(path, m));
    q.setFillRule(path.fillMode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return q;
}

// Joins other than bevel and round are drawn mitred; for wide strokes their reach is bounded by
// the miter limit set in Stroke.
Qt::PenJoinStyle QtJoin(LineJoin join)
{
    switch (join)
    {
    case LineJoinBevel:
        return Qt::BevelJoin;
    case LineJoinRound:
        return Qt::RoundJoin;
    default:
        return Qt::MiterJoin;
    }
}

// What a stroke covers: filled pieces (painted as one coverage) and, for thin aliased pens, a
// one-pixel line.
struct StrokeShapes
{
    // The line body and its caps, which may overlap. Paint collects them in one coverage mask
    // before the colour is applied, so a translucent pen doesn't get darker where a cap lies over
    // the line.
    std::vector<QPainterPath> pieces;
    QPainterPath hairline; // drawn with a cosmetic pen when not empty
    Qt::PenJoinStyle join = Qt::MiterJoin;
};

// A zero vector stays zero instead of becoming NaN; callers test for that to recognise an end
// without a direction.
QPointF Unit(QPointF v)
{
    const double len = std::hypot(v.x(), v.y());
    return len > 0 ? v / len : QPointF(0, 0);
}

// The direction in which a figure leaves its end: from the last point that differs.
QPointF EndDirection(const std::vector<QPointF>& pts, bool atStart)
{
    // The result points outwards, away from the line. For (0, 0), (0, 0), (10, 0) the start
    // direction skips the repeated point and gives (-1, 0). On a curve the nearest differing point
    // is normally a control point, so the direction follows the tangent. A zero vector comes back
    // when all points coincide.
    const size_t n = pts.size();
    const QPointF end = atStart ? pts[0] : pts[n - 1];
    for (size_t k = 1; k < n; ++k)
    {
        const QPointF q = atStart ? pts[k] : pts[n - 1 - k];
        if (q != end)
            return Unit(end - q);
    }
    return QPointF(0, 0);
}

// Maps a cap's own coordinates (x across, y along the line outwards) to the device.
QPointF CapPoint(QPointF tip, QPointF dir, double scale, double cx, double cy)
{
    // dir must have length 1. With dir = (1, 0) and scale 4, the cap point (0, 1) lands 4 units
    // beyond the tip in the line's direction, and (1, 0) lands 4 units to the side, at y − 4.
    const QPointF across(dir.y(), -dir.x());
    return tip + (across * cx + dir * cy) * scale;
}

// Places a cap's own path at the end of a line. The caller passes the pen width times the cap's
// width scale, so one unit in the cap path is that many world units and the cap grows with the
// pen.
QPainterPath CapPath(const GpPath& capPath, QPointF tip, QPointF dir, double scale)
{
    std::vector<DeviceFigure> figures;
    for (const Figure& f : FiguresOf(capPath))
    {
        DeviceFigure d;
        d.closed = true;
        for (size_t i = f.first; i <= f.last; ++i)
        {
            d.points.push_back(CapPoint(tip, dir, scale, capPath.points[i].X, capPath.points[i].Y));
            d.types.push_back(capPath.types[i] & 0x7F);
        }
        figures.push_back(std::move(d));
    }
    QPainterPath q = ToQPath(figures);
    q.setFillRule(capPath.fillMode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return q;
}

// Adds the shape beyond the end of a line; dir must be a unit vector pointing outwards. Square,
// round and triangle each reach half the width past the end, so a pen 10 wide is lengthened by 5.
// The round cap is a whole circle whose inner half lies over the line. A flat cap adds nothing.
void AddStandardCap(std::vector<QPainterPath>& pieces, LineCap cap, QPointF end, QPointF dir, double width)
{
    const double h = width / 2;
    const QPointF across(dir.y(), -dir.x());
    QPainterPath q;
    switch (cap)
    {
    case LineCapSquare:
        q.addPolygon(
            QPolygonF({end + across * h, end + across * h + dir * h, end - across * h + dir * h, end - across * h}));
        q.closeSubpath();
        break;
    case LineCapRound:
        q.addEllipse(end, h, h);
        break;
    case LineCapTriangle:
        q.addPolygon(QPolygonF({end + across * h, end + dir * h, end - across * h}));
        q.closeSubpath();
        break;
    default:
        return;
    }
    pieces.push_back(q);
}

// The stroke is built in world units, where the pen's width and its caps are given, and then
// carried to the device by the transform, so the pen turns and stretches with it. A pen thinner
// than a device pixel is widened to one.
StrokeShapes Stroke(const GpPath& path, const GpPen& pen, const Affine& m, bool hairlineAllowed)
{
    StrokeShapes out;
    out.join = QtJoin(pen.join);
    const double scale = LengthScale(m);
    // Written as a negation so that a NaN counts as thin. A pen exactly one pixel wide is thin
    // too.
    const bool thin = !(pen.width * scale > 1.0);
    // The width that gives one device pixel is 1 / scale in world units: a pen 2 wide at scale
    // 0.25 would cover half a pixel, so it is drawn max(2, 4) = 4 wide. A scale of 0 keeps the
    // pen's own width, which avoids the division by zero.
    const double width = thin && scale > 0 ? std::max<double>(pen.width, 1.0 / scale) : pen.width;
    // The identity keeps the figures in world units; m is applied to the finished outlines further
    // down.
    std::vector<DeviceFigure> figures = DeviceFigures(path, kIdentity);
    std::vector<QPainterPath> caps;
    for (DeviceFigure& f : figures)
    {
        // Caps belong to open ends. A closed figure has none, and a single point gives no
        // direction to turn a cap in.
        if (f.closed || f.points.size() < 2)
            continue;
        for (int end = 0; end < 2; ++end)
        {
            const bool atStart = end == 0;
            const QPointF dir = EndDirection(f.points, atStart);
            if (dir.isNull())
                continue;
            // A reference on purpose: moving the tip below shortens the figure itself, so the line
            // must be built from the figures after this loop, not before it.
            QPointF& tip = atStart ? f.points.front() : f.points.back();
            const std::vector<GpCustomLineCap>& custom = atStart ? pen.customStart : pen.customEnd;
            const LineCap standard = atStart ? pen.startCap : pen.endCap;
            if (!custom.empty())
            {
                const GpCustomLineCap& c = custom.front();
                // One unit of the cap's path in world units. A pen 3 wide with a width scale of 2
                // makes it 6.
                const double capScale = width * c.widthScale;
                // The cap's own shapes are placed at the original tip, before the inset moves it;
                // otherwise an arrow head would slide back along with the line.
                if (c.hasFill)
                    caps.push_back(CapPath(c.fill, tip, dir, capScale));
                if (c.hasStroke)
                {
                    QPainterPathStroker s;
                    s.setWidth(width);
                    s.setCapStyle(Qt::FlatCap);
                    s.setJoinStyle(out.join);
                    caps.push_back(s.createStroke(CapPath(c.stroke, tip, dir, capScale)));
                }
                // The line stops short of the tip by the base inset, where the base cap goes.
                const QPointF before = atStart ? f.points[1] : f.points[f.points.size() - 2];
                // How far the last segment reaches along the direction. The inset is held within
                // it so that the line can't turn back on itself: a base inset of 1.5 at cap scale
                // 4 asks for 6, but with a last segment of 5 the tip moves by 5. The second end
                // measures against the start point as already moved.
                const double room = QPointF::dotProduct(tip - before, dir);
                const double inset = std::clamp(c.baseInset * capScale, 0.0, std::max(0.0, room));
                tip -= dir * inset;
                AddStandardCap(caps, c.baseCap, tip, dir, width);
            }
            else
                AddStandardCap(caps, standard, tip, dir, width);
        }
    }
    // QTransform takes its elements in the same order as Affine, again for row vectors, so they
    // are passed straight on.
    const QTransform toDevice(m[0], m[1], m[2], m[3], m[4], m[5]);
    const QPainterPath line = ToQPath(figures);
    // Callers that need an outline, for bounds or hit tests, pass false for hairlineAllowed and
    // get even a thin pen as a filled shape one device unit wide.
    if (hairlineAllowed && thin)
    {
        out.hairline = toDevice.map(line);
        // A one-pixel line includes both of its end points.
        for (const DeviceFigure& f : figures)
            if (!f.closed && !f.points.empty())
                for (const QPointF& end : {f.points.front(), f.points.back()})
                {
                    // A square of side 1 around the rounded end point holds the centre of one
                    // pixel when centres are at whole coordinates: an end at (7.3, 2.6) gives x
                    // from 6.5 to 7.5 and y from 2.5 to 3.5, so pixel (7, 3).
                    const QPointF d = toDevice.map(end);
                    QPainterPath dot;
                    dot.addRect(QRectF(std::round(d.x()) - 0.5, std::round(d.y()) - 0.5, 1, 1));
                    out.pieces.push_back(dot);
                }
    }
    else
    {
        QPainterPathStroker s;
        s.setWidth(width);
        // Flat, because the caps come as pieces of their own; a cap from the stroker would be
        // added to them.
        s.setCapStyle(Qt::FlatCap);
        s.setJoinStyle(out.join);
        s.setMiterLimit(5); // ten half widths
        out.pieces.push_back(toDevice.map(s.createStroke(line)));
    }
    // The caps were built in world units too, and take the same step to the device as the line.
    for (const QPainterPath& c : caps)
        out.pieces.push_back(toDevice.map(c));
    return out;
}

// ---- rasterising ----

constexpr int64_t kMaxLayerPixels = int64_t{1} << 26;

// One comparison is enough, since GdipSetSmoothingMode stores high quality as anti-aliasing as
// well.
bool Smooth(const GpGraphics& g)
{
    return g.smoothing == SmoothingModeAntiAlias;
}

// Integer coordinates are pixel centres unless the pixel offset is "half"; the rasteriser's
// pixel squares start at whole coordinates.
double PixelOffset(const GpGraphics& g)
{
    // The result is added to shape coordinates to get rasteriser coordinates. Without "half", y =
    // 3 becomes 3.5, the middle of row 3; with it, y = 3 stays on the border between rows 2 and 3.
    const bool half = g.pixelOffset == PixelOffsetModeHalf || g.pixelOffset == PixelOffsetModeHighQuality;
    return half ? 0.0 : 0.5;
}

// The visible part of the device context in its pixels.
QRect VisibleBounds(HDC hdc)
{
    // An unknown context or one without a backend gives an empty rectangle, which the drawing code
    // takes as nothing to do.
    auto dc = detail::LookupDC(hdc);
    if (!dc || !dc->backend)
        return QRect();
    // The bounds exclude their right and bottom edges, whereas a QRect made from two points
    // includes them, hence the −1: bounds from 0 to 100 become pixels 0 to 99.
    const RECT b = dc->Visible().Bounds();
    return QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
}

// The colour of a shaded brush at a point of the device space (where the shapes are built).
using Shader = std::function<ARGB(double x, double y)>;

// Hands a layer of coverage in one colour (or shaded: the shader asked at each pixel's centre,
// off being the pixel offset of the shapes) to the device context.
Status BlendLayer(GpGraphics& g, const QImage& coverage, QPoint topLeft, ARGB color, const Shader* shader = nullptr,
                  double off = 0.5)
{
    const int w = coverage.width(), h = coverage.height();
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    // Stays false when no pixel ends up with any alpha. The device context is then not called at
    // all, so a recording backend gets no empty picture.
    bool any = false;
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* in = coverage.constScanLine(y);
        uint8_t* out = bgra.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x)
        {
            if (in[x] == 0)
                continue;
            // Turns the layer pixel back into the space of the shapes by taking the half-pixel
            // centre and removing the offset: device column 12 is asked for at x = 12 with offset
            // 0.5, and at x = 12.5 with offset 0.
            if (shader)
                color = (*shader)(topLeft.x() + x + 0.5 - off, topLeft.y() + y + 0.5 - off);
            const uint32_t alpha = color >> 24;
            // Coverage times colour alpha, rounded and brought back to 0..255. 255 with 255 stays
            // 255, and 128 with 128 gives (16384 + 127) / 255 = 64.
            const uint32_t a = (in[x] * alpha + 127) / 255;
            if (a == 0)
                continue;
            any = true;
            // Bytes in the order blue, green, red, alpha. The colour is stored as it is, not
            // multiplied by the alpha. Skipped pixels keep the zeros the buffer was created with.
            out[4 * x + 0] = static_cast<uint8_t>(color);
            out[4 * x + 1] = static_cast<uint8_t>(color >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(color >> 16);
            out[4 * x + 3] = static_cast<uint8_t>(a);
        }
    }
    if (!any)
        return Ok;
    quarnet::gdi::PixelBuffer layer;
    // The layer borrows the memory of bgra, which is gone when this function returns.
    layer.bits = bgra.data();
    layer.width = w;
    layer.height = h;
    layer.stride = w * 4;
    layer.bitCount = 32;
    layer.alpha = true;
    quarnet::gdi::BlitSpec spec;
    // The destination has the size of the layer, so its pixels are passed on one to one, without
    // scaling. The right and bottom coordinates are exclusive.
    spec.x0 = topLeft.x();
    spec.y0 = topLeft.y();
    spec.x1 = topLeft.x() + w;
    spec.y1 = topLeft.y() + h;
    spec.srcWidth = w;
    spec.srcHeight = h;
    spec.alphaBlend = true;
    spec.rop = SRCCOPY;
    return detail::BlitToDC(g.hdc, spec, layer) ? Ok : InvalidParameter;
}

// Sets the pixels whose centres lie inside the shape (under its fill rule): pixel (i, j) of the
// layer has its centre at (i + cx, j + cy) in the shape's units. Edges follow the usual rule:
// a centre on a left or top edge is inside, on a right or bottom edge outside.
void FillCentres(QImage& coverage, const QPainterPath& shape, double cx, double cy)
{
    struct Edge
    {
        // Stored from top to bottom, so y0 < y1 holds; dir remembers the original direction, +1
        // for down and −1 for up, which the winding rule needs.
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double top = 1e300, bottom = -1e300;
    // toSubpathPolygons flattens the curves into short lines. The index wraps from the last point
    // to the first, so an open subpath is filled as if it were closed.
    for (const QPolygonF& poly : shape.toSubpathPolygons())
        for (qsizetype k = 0; k < poly.size(); ++k)
        {
            const QPointF a = poly[k];
            const QPointF b = poly[(k + 1) % poly.size()];
            // A horizontal edge has no single crossing with a row, and keeping it would divide by
            // zero below. Its neighbours already bound the area.
            if (a.y() == b.y())
                continue;
            const bool down = b.y() > a.y();
            edges.push_back(down ? Edge{a.x(), a.y(), b.x(), b.y(), 1} : Edge{b.x(), b.y(), a.x(), a.y(), -1});
            top = std::min(top, std::min(a.y(), b.y()));
            bottom = std::max(bottom, std::max(a.y(), b.y()));
        }
    if (edges.empty())
        return;
    const bool winding = shape.fillRule() == Qt::WindingFill;
    // The rows whose centre lies at or below the top and above the bottom of the shape. With top
    // 2, bottom 5 and cy 0.5 these are ceil(1.5) = 2 to ceil(4.5) − 1 = 4. The values are cast to
    // int, which relies on Paint having cut far-reaching shapes beforehand.
    const int firstRow = std::max(0, static_cast<int>(std::ceil(top - cy)));
    const int lastRow = std::min(coverage.height() - 1, static_cast<int>(std::ceil(bottom - cy)) - 1);
    std::vector<std::pair<double, int>> crossings;
    for (int j = firstRow; j <= lastRow; ++j)
    {
        const double y = j + cy;
        crossings.clear();
        // The upper end of an edge counts and the lower end doesn't, so a corner shared by two
        // edges going the same way is crossed once, not twice.
        for (const Edge& e : edges)
            if (e.y0 <= y && y < e.y1)
                crossings.emplace_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
        // Sorted from left to right, so that each neighbouring pair bounds a span of the row.
        std::sort(crossings.begin(), crossings.end());
        uchar* row = coverage.scanLine(j);
        int count = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k)
        {
            // The running sum of directions for the winding rule. The alternate rule goes by
            // position instead: the span after the first crossing is inside, the one after the
            // second outside, and so on.
            count += crossings[k].second;
            const bool inside = winding ? count != 0 : (k % 2) == 0;
            if (!inside)
                continue;
            // Spans include their left end and exclude their right end. Crossings at 1.5 and 4.5
            // with cx 0.5 give 1 and 4, so pixels 1, 2 and 3 are set: the centre at 1.5 is in, the
            // one at 4.5 is out. Shapes that share an edge therefore don't both claim its pixels.
            const double from = std::ceil(crossings[k].first - cx);
            const double to = std::ceil(crossings[k + 1].first - cx);
            // Clamped while still double, because converting a value outside the range of int
            // would be undefined.
            const int i0 = static_cast<int>(std::clamp(from, 0.0, static_cast<double>(coverage.width())));
            const int i1 = static_cast<int>(std::clamp(to, 0.0, static_cast<double>(coverage.width())));
            if (i1 > i0)
                std::memset(row + i0, 255, static_cast<size_t>(i1 - i0));
        }
    }
}

// Paints device shapes in one colour: the pieces filled, the hairline stroked one pixel wide.
Status Paint(GpGraphics& g, std::vector<QPainterPath> pieces, const QPainterPath& hairline, Qt::PenJoinStyle join,
             ARGB color, const Shader* shader = nullptr)
{
    // A target that is locked refuses drawing before anything is computed.
    if (g.target && g.target->locked)
        return WrongState;
    // A fully transparent plain colour can be dropped at once. With a shader the colours are known
    // only per pixel, and BlendLayer drops the transparent ones there.
    if (!shader && (color >> 24) == 0)
        return Ok;
    const QRect visible = VisibleBounds(g.hdc);
    if (visible.isEmpty())
        return Ok;
    const double off = PixelOffset(g);
    QRectF shape;
    for (const QPainterPath& p : pieces)
        shape = shape.united(p.boundingRect());
    if (!hairline.isEmpty())
    {
        const QRectF b = hairline.boundingRect();
        // The bounds of a horizontal or vertical line have no area and would count as empty, so
        // they are widened by one on each side.
        shape = shape.united(b.isEmpty() ? b.adjusted(-1, -1, 1, 1) : b);
    }
    // Catches coordinates that overflowed in the transform, before they are converted to int
    // below.
    if (!std::isfinite(shape.left()) || !std::isfinite(shape.right()) || !std::isfinite(shape.top()) ||
        !std::isfinite(shape.bottom()))
        return InvalidParameter;
    // Moves the bounds to pixel coordinates and leaves two pixels around them for soft edges,
    // rounding and the width of the hairline.
    const QRectF reach = shape.translated(off, off).adjusted(-2, -2, 2, 2);
    const QRectF cut = reach.intersected(QRectF(visible));
    if (cut.isEmpty())
        return Ok;
    // Widens the cut to whole pixels; the −1 is for QRect's inclusive corners. From 3.2 to 7.5
    // this takes pixels 3 to 7.
    const QRect area(
        QPoint(static_cast<int>(std::floor(cut.left())), static_cast<int>(std::floor(cut.top()))),
        QPoint(static_cast<int>(std::ceil(cut.right())) - 1, static_cast<int>(std::ceil(cut.bottom())) - 1));
    const QRect layerRect = area.intersected(visible);
    if (layerRect.isEmpty())
        return Ok;
    // 67,108,864 pixels, for example 8192 by 8192. The product is formed in 64 bits so that it
    // can't wrap. BlendLayer needs four more bytes for each of these pixels on top of the coverage
    // byte.
    if (static_cast<int64_t>(layerRect.width()) * layerRect.height() > kMaxLayerPixels)
        return OutOfMemory;
    // Far-reaching shapes are cut near the layer first: the rasteriser keeps its precision.
    QPainterPath stroked = hairline;
    if (shape.width() > (1 << 20) || shape.height() > (1 << 20) || std::abs(shape.left()) > (1 << 20) ||
        std::abs(shape.top()) > (1 << 20))
    {
        // The layer in the coordinates of the shapes, hence the offset taken off again. The margin
        // of 4 keeps the new edges made by the cut outside the layer, where they can't show.
        QPainterPath window;
        window.addRect(QRectF(layerRect).translated(-off, -off).adjusted(-4, -4, 4, 4));
        // Cutting paths works on filled areas, and a bare line has none. The hairline is therefore
        // turned into an outline one pixel wide and handled as a piece from here on.
        if (!stroked.isEmpty())
        {
            QPainterPathStroker s;
            s.setWidth(1);
            pieces.push_back(s.createStroke(stroked));
            stroked = QPainterPath();
        }
        for (QPainterPath& p : pieces)
            p = p.intersected(window);
    }
    // One byte per pixel. The layer covers just the visible part of the shape, not the whole
    // device.
    QImage coverage(layerRect.width(), layerRect.height(), QImage::Format_Alpha8);
    if (coverage.isNull())
        return OutOfMemory;
    coverage.fill(0);
    const bool smooth = Smooth(g);
    // Both branches place the shapes alike: shape coordinate x lies at x + off − layerRect.left()
    // in the layer. FillCentres gets it the other way round, as the shape coordinate of the first
    // pixel's centre: with off 0.5 that is layerRect.left() itself.
    if (smooth)
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(off - layerRect.left(), off - layerRect.top());
        p.setPen(Qt::NoPen);
        // Opaque, so overlapping pieces build up coverage without exceeding it. The alpha of the
        // real colour is applied once, in BlendLayer.
        p.setBrush(QColor(0, 0, 0, 255));
        for (const QPainterPath& piece : pieces)
            p.drawPath(piece);
    }
    else
        for (const QPainterPath& piece : pieces)
            FillCentres(coverage, piece, layerRect.left() + 0.5 - off, layerRect.top() + 0.5 - off);
    if (!stroked.isEmpty())
    {
        // One-pixel lines are stepped from pixel to pixel, which the aliased rasteriser does
        // with its pixel centres at whole coordinates.
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.translate(off - 0.5 - layerRect.left(), off - 0.5 - layerRect.top());
        // A pen width of 0 is cosmetic in Qt: one device pixel whatever the painter's transform.
        p.setPen(QPen(QColor(0, 0, 0, 255), 0, Qt::SolidLine, Qt::FlatCap, join));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroked);
    }
    return BlendLayer(g, coverage, layerRect.topLeft(), color, shader, off);
}

// The common end of all pen drawing: the path goes to pixels in Stroke, and Paint rasterises the
// result. An empty path is a success that draws nothing.
Status DrawPathWithPen(GpGraphics* g, const GpPen* pen, const GpPath& path)
{
    if (!g || !pen)
        return InvalidParameter;
    if (path.points.empty())
        return Ok;
    const Affine m = WorldToPixels(*g);
    if (!Finite(m))
        return InvalidParameter;
    // Hairlines are allowed only without anti-aliasing. A smooth thin pen is stroked as an outline
    // one pixel wide, so its position between pixels still shows.
    StrokeShapes s = Stroke(path, *pen, m, !Smooth(*g));
    return Paint(*g, std::move(s.pieces), s.hairline, s.join, pen->color);
}

// Blends one 8-bit channel, picked by its bit position: share 0 gives from, share 1 gives to.
// Halfway between 0 and 255 is 127.5, which rounds to 128.
uint8_t Mix(ARGB from, ARGB to, int shift, double share)
{
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    return static_cast<uint8_t>(std::lround(std::clamp(a + (b - a) * share, 0.0, 255.0)));
}

// Alpha is blended as a channel like the others, and the colours aren't weighted by it.
ARGB MixColours(ARGB from, ARGB to, double share)
{
    return (ARGB{Mix(from, to, 24, share)} << 24) | (ARGB{Mix(from, to, 16, share)} << 16) |
           (ARGB{Mix(from, to, 8, share)} << 8) | Mix(from, to, 0, share);
}

// The share of the centre colour at a position (0 outline, 1 centre).
double BlendShare(const PathGradientShade& shade, double position)
{
    // Without a blend curve the position itself is the share, which gives a linear run from the
    // outline to the centre.
    if (shade.factors.size() < 2)
        return position;
    for (size_t i = 1; i < shade.positions.size(); ++i)
        if (position <= shade.positions[i])
        {
            // Linear between the two neighbouring entries: factors 0, 1, 1 at positions 0, 0.5, 1
            // give a share of 0.5 at position 0.25 and the full centre colour from 0.5 on. The
            // test p1 > p0 avoids dividing by zero where two positions coincide.
            const double p0 = shade.positions[i - 1], p1 = shade.positions[i];
            const double f0 = shade.factors[i - 1], f1 = shade.factors[i];
            return p1 > p0 ? f0 + (f1 - f0) * (position - p0) / (p1 - p0) : f1;
        }
    return shade.factors.back();
}

// The shade of a path gradient in device space: the outline and centre go through the same
// transform as the shapes, which keeps the fractions along every ray from the centre.
Shader GradientShader(const PathGradientShade& shade, const Affine& m)
{
    // The returned function keeps a reference to shade, so it must not outlive the brush; the
    // transformed outline and centre are its own copies. FillWithBrush uses it within a single
    // call.
    std::vector<QPointF> outline;
    for (const PointF& p : shade.outline)
        outline.push_back(Apply(m, p.X, p.Y));
    const QPointF c = Apply(m, shade.centre.X, shade.centre.Y);
    return [&shade, outline = std::move(outline), c](double x, double y) -> ARGB
    {
        const double dx = x - c.x(), dy = y - c.y();
        const size_t n = outline.size();
        // At the centre itself there is no ray to follow, and the centre colour is the answer.
        if (n < 2 || (dx == 0 && dy == 0))
            return shade.centreColor;
        // The outline edge that the ray from the centre through the point crosses: the point
        // lies at 1/t of the way from the centre to the crossing.
        double bestT = -1;
        // Used as it is with a single surrounding colour; surround must therefore hold at least
        // one.
        ARGB edgeColour = shade.surround.front();
        for (size_t i = 0; i < n; ++i)
        {
            const QPointF a = outline[i], b = outline[(i + 1) % n];
            const double ex = b.x() - a.x(), ey = b.y() - a.y();
            const double wx = a.x() - c.x(), wy = a.y() - c.y();
            // Solves centre + t · (dx, dy) = a + u · (ex, ey) by cross products. From centre (0,
            // 0) through (5, 0) to the edge (10, −10)–(10, 10): den = 100, t = 200 / 100 = 2 and u
            // = 50 / 100 = 0.5, so the point is halfway to the outline and the ray meets the edge
            // in its middle. A den near zero means the ray runs parallel to the edge.
            const double den = dx * ey - dy * ex;
            if (std::abs(den) < 1e-12)
                continue;
            const double t = (wx * ey - wy * ex) / den;
            const double u = (wx * dy - wy * dx) / den;
            // Drops edges behind the centre, crossings beyond the ends of the edge and crossings
            // farther out than the best so far. The small tolerance on u keeps a ray through a
            // corner from slipping between the two edges that meet there.
            if (t <= 0 || u < -1e-9 || u > 1 + 1e-9 || (bestT > 0 && t >= bestT))
                continue;
            bestT = t;
            if (shade.surround.size() > 1)
                edgeColour = MixColours(shade.surround[i % shade.surround.size()],
                                        shade.surround[(i + 1) % n % shade.surround.size()], std::clamp(u, 0.0, 1.0));
        }
        if (bestT <= 0)
            return edgeColour;
        // 1 at the centre and 0 on the outline: with t = 2 it is 1 − 1/2 = 0.5. A point outside
        // the outline has t below 1, which would be negative and is held at 0.
        const double position = std::clamp(1.0 - 1.0 / bestT, 0.0, 1.0);
        return MixColours(edgeColour, shade.centreColor, BlendShare(shade, position));
    };
}

// The common end of all filling. The presence of a shade, not the type of the brush, decides
// between a plain colour and a shader.
Status FillWithBrush(GpGraphics* g, const GpBrush* brush, const GpPath& path)
{
    if (!g || !brush)
        return InvalidParameter;
    if (path.points.empty())
        return Ok;
    const Affine m = WorldToPixels(*g);
    if (!Finite(m))
        return InvalidParameter;
    if (!brush->shade)
        return Paint(*g, {FillShape(path, m)}, QPainterPath(), Qt::MiterJoin, brush->color);
    // Must use the same m as the shape, so that the colours stay in place within it under any
    // world transform. It lives until Paint has returned, which is as long as the pointer to it is
    // used.
    const Shader shader = GradientShader(*brush->shade, m);
    return Paint(*g, {FillShape(path, m)}, QPainterPath(), Qt::MiterJoin, brush->color, &shader);
}

// One open figure, so the pen's caps apply to its ends. Callers have checked that points is valid
// and count positive.
GpPath LinesPath(const PointF* points, INT count)
{
    GpPath p;
    AddPoints(p, points, count, PathPointTypeLine);
    return p;
}

// A closed figure, so a pen gets four joined corners and no caps. A negative width or height gives
// the same area with the corners taken in another order.
GpPath RectanglePath(double x, double y, double w, double h)
{
    GpPath p;
    const auto P = [](double px, double py) { return PointF{static_cast<REAL>(px), static_cast<REAL>(py)}; };
    AddClosedFigure(p, {P(x, y), P(x + w, y), P(x + w, y + h), P(x, y + h)}, PathPointTypeLine);
    return p;
}

GpPath EllipsePath(double x, double y, double w, double h)
{
    GpPath p;
    AddClosedFigure(p, EllipseBeziers(x, y, w, h), PathPointTypeBezier);
    return p;
}

// ---- text ----

std::string Utf8Of(const WCHAR* text, INT length)
{
    std::string out;
    for (INT i = 0; i < length; ++i)
    {
        uint32_t c = text[i];
        // A high surrogate followed by a low one makes one character: D83D DE00 is 0x10000 +
        // 0xF400 + 0x200 = 1F600. The ++i consumes the second half. A surrogate without its
        // partner becomes the replacement character U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        // From one to four bytes by size, each byte after the first carrying six bits: U+00E9
        // becomes C3 A9.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct TextLine
{
    std::string text;
    double width = 0;
};

struct TextBlock
{
    // Widths and heights are in the font's own pixels, before any transform. The block is as wide
    // as its widest line.
    std::vector<TextLine> lines;
    double lineHeight = 0;
    double ascent = 0;
    double width = 0;
    double Height() const { return lineHeight * static_cast<double>(lines.size()); }
};

// Empty text isn't measured and has width 0. On failure line is left untouched.
bool MeasuredLine(const GpFont& font, std::string text, TextLine& line)
{
    SIZE size{0, 0};
    if (!text.empty() && !detail::MeasureText(font.lf, text, size))
        return false;
    line.text = std::move(text);
    line.width = size.cx;
    return true;
}

// Breaks one paragraph into lines no wider than width: between words, and a word that is wider
// alone between its characters (at least one on each line).
bool WrapParagraph(const GpFont& font, const std::string& paragraph, double width, std::vector<TextLine>& out)
{
    // Text that fits is kept exactly as given, inner and trailing spaces included; only wrapped
    // text is rebuilt from its words.
    TextLine whole;
    if (!MeasuredLine(font, paragraph, whole))
        return false;
    if (whole.width <= width)
    {
        out.push_back(std::move(whole));
        return true;
    }
    std::vector<std::string> words;
    for (size_t at = 0; at <= paragraph.size();)
    {
        const size_t space = paragraph.find(' ', at);
        const size_t end = space == std::string::npos ? paragraph.size() : space;
        // Leading, trailing and repeated spaces give no words, and wrapped lines are joined again
        // with single spaces. at = end + 1 passes the size after the last word, which ends the
        // loop.
        if (end > at)
            words.push_back(paragraph.substr(at, end - at));
        at = end + 1;
    }
    TextLine current;
    for (const std::string& word : words)
    {
        TextLine candidate;
        // Each candidate line is measured as a whole, rather than by adding up the widths of its
        // words.
        if (!MeasuredLine(font, current.text.empty() ? word : current.text + ' ' + word, candidate))
            return false;
        if (candidate.width <= width)
        {
            current = std::move(candidate);
            continue;
        }
        // The word doesn't fit behind the current text, so that line is finished and the word is
        // tried again on a line of its own.
        if (!current.text.empty())
            out.push_back(std::move(current));
        current = TextLine();
        if (!MeasuredLine(font, word, candidate))
            return false;
        if (candidate.width <= width)
        {
            current = std::move(candidate);
            continue;
        }
        // Character by character (UTF-8 sequences kept whole).
        std::string piece;
        for (size_t i = 0; i < word.size();)
        {
            size_t n = 1;
            // UTF-8 continuation bytes have the form 10xxxxxx, so n takes in the whole character.
            while (i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80)
                ++n;
            TextLine longer;
            if (!MeasuredLine(font, piece + word.substr(i, n), longer))
                return false;
            // Finishes the line without advancing i, so the same character is tried again on the
            // next one. A piece that is still empty accepts its character even when that is too
            // wide; otherwise the loop would never get on.
            if (longer.width > width && !piece.empty())
            {
                TextLine done;
                if (!MeasuredLine(font, piece, done))
                    return false;
                out.push_back(std::move(done));
                piece.clear();
                continue;
            }
            piece += word.substr(i, n);
            i += n;
        }
        // The rest of a broken word stays open as the current line, so the next word can still
        // follow it.
        if (!MeasuredLine(font, piece, current))
            return false;
    }
    // A paragraph of nothing but spaces has no words, yet keeps one empty line, so its height
    // isn't lost.
    if (!current.text.empty() || out.empty())
        out.push_back(std::move(current));
    return true;
}

// The lines of a text measured in the font's own pixels (world units), wrapped to wrapWidth
// when it is positive.
bool Measure(const GpFont& font, const WCHAR* text, INT length, TextBlock& block, double wrapWidth = 0)
{
    // Lines are appended to block, which must therefore come in empty.
    TEXTMETRICA tm{};
    if (!detail::MeasureFont(font.lf, tm))
        return false;
    block.lineHeight = tm.tmHeight;
    block.ascent = tm.tmAscent;
    const std::string all = Utf8Of(text, length);
    size_t start = 0;
    while (true)
    {
        // Splits at line feeds and drops a carriage return before them: "a\r\n\r\nb" gives the
        // three lines "a", "" and "b".
        const size_t end = all.find('\n', start);
        std::string paragraph = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        std::vector<TextLine> lines;
        if (wrapWidth > 0)
        {
            if (!WrapParagraph(font, paragraph, wrapWidth, lines))
                return false;
        }
        else
        {
            lines.emplace_back();
            if (!MeasuredLine(font, std::move(paragraph), lines.back()))
                return false;
        }
        // The widest line sets the width of the block, against which shorter lines are aligned
        // later.
        for (TextLine& line : lines)
        {
            block.width = std::max(block.width, line.width);
            block.lines.push_back(std::move(line));
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The loop adds one empty line even for empty text. It is removed here, so that no text
    // measures zero lines and zero height.
    if (all.empty())
        block.lines.clear();
    return true;
}

// room may be negative when the text is larger than its layout: centred with room −20 the offset
// is −10, and the text hangs over equally on both sides.
double AlignOffset(StringAlignment a, double room)
{
    return a == StringAlignmentCenter ? room / 2 : a == StringAlignmentFar ? room : 0;
}

// Where the block's top left goes: in the layout rectangle, or about its corner when it has no size.
QPointF BlockOrigin(const TextBlock& block, const RectF& layout, const GpStringFormat* format)
{
    const StringAlignment h = format ? format->align : StringAlignmentNear;
    const StringAlignment v = format ? format->lineAlign : StringAlignmentNear;
    // With a layout width of 0 the room is minus the block's width, so a centred block 40 wide
    // starts 20 to the left of layout.X: it is centred about the point.
    return QPointF(layout.X + AlignOffset(h, layout.Width - block.width),
                   layout.Y + AlignOffset(v, layout.Height - block.Height()));
}

// A length of −1 stands for text ending in a zero and is replaced by the counted length, so
// callers can go on with a real number. Other negative lengths are refused. The count stops at
// 16,777,216 characters.
Status TextArgs(const WCHAR* text, INT& length, const GpFont* font)
{
    if (!text || !font || length < -1)
        return InvalidParameter;
    if (length == -1)
    {
        length = 0;
        while (text[length] != 0 && length < (1 << 24))
            ++length;
    }
    return Ok;
}

bool LayoutFinite(const RectF& r)
{
    return FiniteAll({r.X, r.Y, r.Width, r.Height});
}

// 0 tells Measure not to wrap. It comes from the no-wrap flag as well as from a layout without a
// positive width.
double WrapWidthOf(const RectF& layout, const GpStringFormat* format)
{
    return (format && (format->flags & StringFormatFlagsNoWrap)) ? 0 : std::max<double>(0, layout.Width);
}

} // namespace

DcScaleOffset DcMappingOf(HDC hdc)
{
    auto dc = detail::LookupDC(hdc);
    if (!dc)
        return {};
    const detail::Mapping m = detail::MappingOf(*dc);
    const double sx = static_cast<double>(m.ve.cx) / m.we.cx;
    const double sy = static_cast<double>(m.ve.cy) / m.we.cy;
    return DcScaleOffset{sx, m.vo.x - m.wo.x * sx, sy, m.vo.y - m.wo.y * sy};
}

// ---- matrices ----

GpStatus GdipCreateMatrix(GpMatrix** matrix)
{
    // The pattern of the create and clone calls here: the object is allocated without throwing, a
    // failed allocation shows as a null result with OutOfMemory, and the caller owns what it gets
    // until the matching delete call.
    if (!matrix)
        return InvalidParameter;
    *matrix = new (std::nothrow) GpMatrix();
    return *matrix ? Ok : OutOfMemory;
}

// The result is set to null before the values are checked, so a refused call can't leave an old
// pointer behind.
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix)
{
    if (!matrix)
        return InvalidParameter;
    *matrix = nullptr;
    if (!FiniteAll({m11, m12, m21, m22, dx, dy}))
        return InvalidParameter;
    *matrix = new (std::nothrow) GpMatrix{{m11, m12, m21, m22, dx, dy}};
    return *matrix ? Ok : OutOfMemory;
}

GpStatus GdipCloneMatrix(const GpMatrix* matrix, GpMatrix** clone)
{
    if (!matrix || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpMatrix(*matrix);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeleteMatrix(GpMatrix* matrix)
{
    if (!matrix)
        return InvalidParameter;
    delete matrix;
    return Ok;
}

// Checks all six values before storing, so the matrix keeps its old content when one of them is
// refused.
GpStatus GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    if (!matrix || !FiniteAll({m11, m12, m21, m22, dx, dy}))
        return InvalidParameter;
    *matrix = GpMatrix{{m11, m12, m21, m22, dx, dy}};
    return Ok;
}

GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* elements)
{
    if (!matrix || !elements)
        return InvalidParameter;
    for (int i = 0; i < 6; ++i)
        elements[i] = static_cast<REAL>(matrix->m[i]);
    return Ok;
}

namespace
{
Affine AffineOf(const GpMatrix& m)
{
    return Affine{m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]};
}
void Store(GpMatrix& m, const Affine& a)
{
    std::copy(a.begin(), a.end(), m.m);
}
// The common part of multiplying, moving, scaling and turning. It works on a copy and stores it
// only when the result is finite, so after an error the matrix is unchanged. ValueOverflow means
// the inputs were fine but their product wasn't.
GpStatus Combined(GpMatrix* matrix, const Affine& other, GpMatrixOrder order)
{
    if (!matrix || (order != MatrixOrderPrepend && order != MatrixOrderAppend) || !Finite(other))
        return InvalidParameter;
    Affine a = AffineOf(*matrix);
    Combine(a, other, order);
    if (!Finite(a))
        return ValueOverflow;
    Store(*matrix, a);
    return Ok;
}
} // namespace

GpStatus GdipMultiplyMatrix(GpMatrix* matrix, const GpMatrix* other, GpMatrixOrder order)
{
    if (!other)
        return InvalidParameter;
    // The other matrix is copied before the first one is changed, so a matrix may be multiplied by
    // itself.
    return Combined(matrix, AffineOf(*other), order);
}

// On a matrix that doubles, a move by 10 gives dx = 20 when prepended, since it is doubled as
// well, and dx = 10 when appended.
GpStatus GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, GpMatrixOrder order)
{
    return Combined(matrix, Affine{1, 0, 0, 1, dx, dy}, order);
}

GpStatus GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, GpMatrixOrder order)
{
    return Combined(matrix, Affine{sx, 0, 0, sy, 0, 0}, order);
}

GpStatus GdipRotateMatrix(GpMatrix* matrix, REAL degrees, GpMatrixOrder order)
{
    if (!std::isfinite(degrees))
        return InvalidParameter;
    return Combined(matrix, Rotation(degrees), order);
}

// Inverts a copy, so a matrix that can't be inverted is reported and left as it was.
GpStatus GdipInvertMatrix(GpMatrix* matrix)
{
    if (!matrix)
        return InvalidParameter;
    Affine a = AffineOf(*matrix);
    if (!Invert(a))
        return InvalidParameter;
    Store(*matrix, a);
    return Ok;
}

// Answers with the same threshold as GdipInvertMatrix, so TRUE here means that call will succeed.
GpStatus GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result)
{
    if (!matrix || !result)
        return InvalidParameter;
    Affine a = AffineOf(*matrix);
    *result = Invert(a) ? TRUE : FALSE;
    return Ok;
}

GpStatus GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result)
{
    // The comparison is exact. An identity turned by 360 degrees still passes, because Rotation
    // sets the tiny rest of the sine to zero; transforms that gathered rounding errors don't.
    if (!matrix || !result)
        return InvalidParameter;
    *result = AffineOf(*matrix) == kIdentity ? TRUE : FALSE;
    return Ok;
}

// Overwrites the points in place, with the translation applied as well as the linear part.
GpStatus GdipTransformMatrixPoints(const GpMatrix* matrix, GpPointF* points, INT count)
{
    if (!matrix || !points || count <= 0)
        return InvalidParameter;
    const Affine a = AffineOf(*matrix);
    for (INT i = 0; i < count; ++i)
    {
        const QPointF p = Apply(a, points[i].X, points[i].Y);
        points[i] = PointF{static_cast<REAL>(p.x()), static_cast<REAL>(p.y())};
    }
    return Ok;
}

GpStatus GdipTransformMatrixPointsI(const GpMatrix* matrix, GpPoint* points, INT count)
{
    if (!matrix || !points || count <= 0)
        return InvalidParameter;
    const Affine a = AffineOf(*matrix);
    for (INT i = 0; i < count; ++i)
    {
        const QPointF p = Apply(a, points[i].X, points[i].Y);
        // Rounds to the nearest integer, halves away from zero (2.5 to 3, −2.5 to −3), and holds
        // results at the limits of the integer range instead of letting them wrap.
        points[i] = Point{static_cast<INT>(std::clamp(std::lround(p.x()), long{INT32_MIN}, long{INT32_MAX})),
                          static_cast<INT>(std::clamp(std::lround(p.y()), long{INT32_MIN}, long{INT32_MAX}))};
    }
    return Ok;
}

// ---- paths ----

GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path)
{
    if (!path)
        return InvalidParameter;
    *path = nullptr;
    if (fillMode != FillModeAlternate && fillMode != FillModeWinding)
        return InvalidParameter;
    *path = new (std::nothrow) GpPath();
    if (!*path)
        return OutOfMemory;
    (*path)->fillMode = fillMode;
    return Ok;
}

GpStatus GdipClonePath(const GpPath* path, GpPath** clone)
{
    if (!path || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpPath(*path);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeletePath(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    delete path;
    return Ok;
}

GpStatus GdipResetPath(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    // The fill mode survives a reset; points, types and the pending figure state go back to those
    // of a new path.
    const FillMode mode = path->fillMode;
    *path = GpPath();
    path->fillMode = mode;
    return Ok;
}

GpStatus GdipGetPathFillMode(const GpPath* path, GpFillMode* fillMode)
{
    if (!path || !fillMode)
        return InvalidParameter;
    *fillMode = path->fillMode;
    return Ok;
}

GpStatus GdipSetPathFillMode(GpPath* path, GpFillMode fillMode)
{
    if (!path || (fillMode != FillModeAlternate && fillMode != FillModeWinding))
        return InvalidParameter;
    path->fillMode = fillMode;
    return Ok;
}

GpStatus GdipGetPointCount(const GpPath* path, INT* count)
{
    if (!path || !count)
        return InvalidParameter;
    *count = static_cast<INT>(path->points.size());
    return Ok;
}

GpStatus GdipGetPathPoints(const GpPath* path, GpPointF* points, INT count)
{
    if (!path || !points || count <= 0)
        return InvalidParameter;
    // The array may be longer than needed but not shorter. GdipGetPointCount tells the size to
    // provide; nothing is written when it is too small.
    if (static_cast<size_t>(count) < path->points.size())
        return InsufficientBuffer;
    std::copy(path->points.begin(), path->points.end(), points);
    return Ok;
}

GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2)
{
    const PointF pts[2] = {PointF{x1, y1}, PointF{x2, y2}};
    return GdipAddPathLine2(path, pts, 2);
}

GpStatus GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2)
{
    return GdipAddPathLine(path, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                           static_cast<REAL>(y2));
}

GpStatus GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count)
{
    // A single point is accepted. It starts a figure or extends the current one by a line.
    if (!path || !points || count <= 0 || !PointsFinite(points, count))
        return InvalidParameter;
    AddPoints(*path, points, count, PathPointTypeLine);
    return Ok;
}

GpStatus GdipAddPathLine2I(GpPath* path, const GpPoint* points, INT count)
{
    // The pointer and count must be checked here already, because the conversion reads the points
    // before the floating-point version gets to check them.
    if (!path || !points || count <= 0)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipAddPathLine2(path, f.data(), count);
}

GpStatus GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4)
{
    const PointF pts[4] = {PointF{x1, y1}, PointF{x2, y2}, PointF{x3, y3}, PointF{x4, y4}};
    if (!path || !PointsFinite(pts, 4))
        return InvalidParameter;
    // If the figure in progress ends somewhere other than the first point, a line joins the two.
    AddPoints(*path, pts, 4, PathPointTypeBezier);
    return Ok;
}

GpStatus GdipAddPathCurve2(GpPath* path, const GpPointF* points, INT count, REAL tension)
{
    if (!path || !points || count < 2 || !PointsFinite(points, count) || !std::isfinite(tension))
        return InvalidParameter;
    // The curve is stored as Bezier pieces, so the path keeps no trace of the tension and is
    // transformed and flattened like any other.
    const std::vector<PointF> beziers = CurveBeziers(points, count, tension);
    AddPoints(*path, beziers.data(), static_cast<INT>(beziers.size()), PathPointTypeBezier);
    return Ok;
}

GpStatus GdipAddPathCurve2I(GpPath* path, const GpPoint* points, INT count, REAL tension)
{
    if (!path || !points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipAddPathCurve2(path, f.data(), count, tension);
}

GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    if (!path || !FiniteAll({x, y, width, height}))
        return InvalidParameter;
    // Builds the corners in a path of its own and copies its points, so the corner order is the
    // same as for GdipDrawRectangle and GdipFillRectangle.
    const GpPath r = RectanglePath(x, y, width, height);
    path->newFigure = true;
    AddClosedFigure(*path, r.points, PathPointTypeLine);
    return Ok;
}

GpStatus GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT width, INT height)
{
    return GdipAddPathRectangle(path, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                                static_cast<REAL>(height));
}

GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    if (!path || !FiniteAll({x, y, width, height}))
        return InvalidParameter;
    AddClosedFigure(*path, EllipseBeziers(x, y, width, height), PathPointTypeBezier);
    return Ok;
}

GpStatus GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT width, INT height)
{
    return GdipAddPathEllipse(path, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                              static_cast<REAL>(height));
}

GpStatus GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count)
{
    // The closing edge comes from the close flag, so the caller needn't repeat the first point.
    // Two points are enough.
    if (!path || !points || count < 2 || !PointsFinite(points, count))
        return InvalidParameter;
    AddClosedFigure(*path, std::vector<PointF>(points, points + count), PathPointTypeLine);
    return Ok;
}

GpStatus GdipAddPathPolygonI(GpPath* path, const GpPoint* points, INT count)
{
    if (!path || !points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipAddPathPolygon(path, f.data(), count);
}

GpStatus GdipAddPathPath(GpPath* path, const GpPath* other, BOOL connect)
{
    if (!path || !other)
        return InvalidParameter;
    const GpPath copy = *other; // the path may be added to itself
    const std::vector<Figure> figures = FiguresOf(copy);
    for (size_t k = 0; k < figures.size(); ++k)
    {
        const Figure& f = figures[k];
        // Connecting affects the first figure of the added path alone, and only if it is open. The
        // other figures start anew.
        if (!(connect && k == 0 && !f.closed))
            path->newFigure = true;
        // The first point goes through AddPoints to get its joining rule: if the path ends at (10,
        // 0) and the added figure starts there, the point isn't repeated. The remaining points are
        // copied with their own kinds, so Bezier triples stay whole, and the close flag is put
        // back at the end.
        AddPoints(*path, &copy.points[f.first], 1, PathPointTypeLine);
        for (size_t i = f.first + 1; i <= f.last; ++i)
        {
            path->points.push_back(copy.points[i]);
            path->types.push_back(copy.types[i] & 0x7F);
        }
        if (f.closed)
            CloseCurrentFigure(*path);
    }
    return Ok;
}

GpStatus GdipStartPathFigure(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    path->newFigure = true;
    return Ok;
}

GpStatus GdipClosePathFigure(GpPath* path)
{
    if (!path)
        return InvalidParameter;
    // Once a new figure has been requested there is nothing in progress. Closing then would
    // wrongly close the previous figure, which was left open on purpose by GdipStartPathFigure.
    if (!path->points.empty() && !path->newFigure)
        CloseCurrentFigure(*path);
    path->newFigure = true;
    return Ok;
}

GpStatus GdipTransformPath(GpPath* path, const GpMatrix* matrix)
{
    if (!path)
        return InvalidParameter;
    // No matrix means no change, which counts as success.
    if (!matrix)
        return Ok;
    const Affine a = AffineOf(*matrix);
    for (PointF& p : path->points)
    {
        const QPointF q = Apply(a, p.X, p.Y);
        p = PointF{static_cast<REAL>(q.x()), static_cast<REAL>(q.y())};
    }
    return Ok;
}

GpStatus GdipGetPathWorldBounds(const GpPath* path, GpRectF* bounds, const GpMatrix* matrix, const GpPen* pen)
{
    if (!path || !bounds)
        return InvalidParameter;
    *bounds = RectF();
    // An empty path has an empty rectangle at the origin, already stored above.
    if (path->points.empty())
        return Ok;
    const Affine m = matrix ? AffineOf(*matrix) : kIdentity;
    QRectF r;
    if (pen)
    {
        // Without a hairline everything the pen covers is in the pieces, caps included. A thin pen
        // counts as one unit wide after the transform.
        const StrokeShapes s = Stroke(*path, *pen, m, false);
        for (const QPainterPath& p : s.pieces)
            r = r.united(p.boundingRect());
    }
    else
        r = FillShape(*path, m).boundingRect();
    *bounds = RectF(static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
                    static_cast<REAL>(r.height()));
    return Ok;
}

GpStatus GdipGetPathWorldBoundsI(const GpPath* path, GpRect* bounds, const GpMatrix* matrix, const GpPen* pen)
{
    if (!bounds)
        return InvalidParameter;
    RectF r;
    const Status s = GdipGetPathWorldBounds(path, &r, matrix, pen);
    if (s != Ok)
        return s;
    const auto clampInt = [](double v) { return static_cast<INT>(std::clamp(v, -2147483648.0, 2147483647.0)); };
    // Rounds outwards so that the integer rectangle holds the exact one: x = 1.2 with width 3.1
    // gives left 1 and right ceil(4.3) = 5, so a width of 4.
    const INT left = clampInt(std::floor(r.X)), top = clampInt(std::floor(r.Y));
    *bounds = Rect(left, top, clampInt(std::ceil(r.X + r.Width) - left), clampInt(std::ceil(r.Y + r.Height) - top));
    return Ok;
}

GpStatus GdipIsOutlineVisiblePathPoint(const GpPath* path, REAL x, REAL y, const GpPen* pen, const GpGraphics* graphics,
                                       BOOL* result)
{
    if (!path || !pen || !result || !FiniteAll({x, y}))
        return InvalidParameter;
    *result = FALSE;
    // Path and point go through the same world transform. The transform still matters, because the
    // least pen width of one unit is measured after it.
    const Affine m = graphics ? WorldOf(*graphics) : kIdentity;
    const QPointF point = Apply(m, x, y);
    const StrokeShapes s = Stroke(*path, *pen, m, false);
    // The point may lie in the line or in a cap; the first piece that holds it settles the answer.
    for (const QPainterPath& piece : s.pieces)
        if (piece.contains(point))
        {
            *result = TRUE;
            break;
        }
    return Ok;
}

GpStatus GdipIsOutlineVisiblePathPointI(const GpPath* path, INT x, INT y, const GpPen* pen, const GpGraphics* graphics,
                                        BOOL* result)
{
    return GdipIsOutlineVisiblePathPoint(path, static_cast<REAL>(x), static_cast<REAL>(y), pen, graphics, result);
}

GpStatus GdipIsVisiblePathPoint(const GpPath* path, REAL x, REAL y, const GpGraphics* graphics, BOOL* result)
{
    if (!path || !result || !FiniteAll({x, y}))
        return InvalidParameter;
    // Uses the path's own fill mode, so a point in an overlap of figures can be inside under
    // winding and outside under alternate. Open figures count as closed.
    const Affine m = graphics ? WorldOf(*graphics) : kIdentity;
    *result = FillShape(*path, m).contains(Apply(m, x, y)) ? TRUE : FALSE;
    return Ok;
}

GpStatus GdipIsVisiblePathPointI(const GpPath* path, INT x, INT y, const GpGraphics* graphics, BOOL* result)
{
    return GdipIsVisiblePathPoint(path, static_cast<REAL>(x), static_cast<REAL>(y), graphics, result);
}

// ---- caps, pens, brushes ----

GpStatus GdipCreateCustomLineCap(const GpPath* fillPath, const GpPath* strokePath, GpLineCap baseCap, REAL baseInset,
                                 GpCustomLineCap** cap)
{
    if (!cap)
        return InvalidParameter;
    *cap = nullptr;
    // A cap needs at least one of the two paths. The base cap must be one of the standard caps,
    // since AddStandardCap draws it.
    if ((!fillPath && !strokePath) || !std::isfinite(baseInset) || baseCap < LineCapFlat || baseCap > LineCapTriangle)
        return InvalidParameter;
    auto c = std::make_unique<GpCustomLineCap>();
    if (fillPath)
    {
        c->fill = *fillPath;
        // A path without points is treated as not given, so Stroke skips that part of the cap.
        // Both paths are copied, and the caller keeps its own.
        c->hasFill = !fillPath->points.empty();
    }
    if (strokePath)
    {
        c->stroke = *strokePath;
        c->hasStroke = !strokePath->points.empty();
    }
    c->baseCap = baseCap;
    c->baseInset = baseInset;
    *cap = c.release();
    return Ok;
}

GpStatus GdipCloneCustomLineCap(const GpCustomLineCap* cap, GpCustomLineCap** clone)
{
    if (!cap || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpCustomLineCap(*cap);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeleteCustomLineCap(GpCustomLineCap* cap)
{
    if (!cap)
        return InvalidParameter;
    delete cap;
    return Ok;
}

// The inset is in cap units: Stroke multiplies it by the pen width and the width scale, and limits
// it to the length of the last segment.
GpStatus GdipSetCustomLineCapBaseInset(GpCustomLineCap* cap, REAL inset)
{
    if (!cap || !std::isfinite(inset))
        return InvalidParameter;
    cap->baseInset = inset;
    return Ok;
}

GpStatus GdipGetCustomLineCapBaseInset(const GpCustomLineCap* cap, REAL* inset)
{
    if (!cap || !inset)
        return InvalidParameter;
    *inset = cap->baseInset;
    return Ok;
}

GpStatus GdipSetCustomLineCapBaseCap(GpCustomLineCap* cap, GpLineCap baseCap)
{
    if (!cap || baseCap < LineCapFlat || baseCap > LineCapTriangle)
        return InvalidParameter;
    cap->baseCap = baseCap;
    return Ok;
}

GpStatus GdipGetCustomLineCapBaseCap(const GpCustomLineCap* cap, GpLineCap* baseCap)
{
    if (!cap || !baseCap)
        return InvalidParameter;
    *baseCap = cap->baseCap;
    return Ok;
}

GpStatus GdipSetCustomLineCapWidthScale(GpCustomLineCap* cap, REAL scale)
{
    if (!cap || !std::isfinite(scale))
        return InvalidParameter;
    cap->widthScale = scale;
    return Ok;
}

GpStatus GdipGetCustomLineCapWidthScale(const GpCustomLineCap* cap, REAL* scale)
{
    if (!cap || !scale)
        return InvalidParameter;
    *scale = cap->widthScale;
    return Ok;
}

GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen)
{
    if (!pen)
        return InvalidParameter;
    *pen = nullptr;
    // A width of 0 is allowed and is drawn one device pixel wide, as Stroke widens thin pens.
    if (!std::isfinite(width) || width < 0 || (unit != UnitWorld && unit != UnitPixel))
        return InvalidParameter;
    *pen = new (std::nothrow) GpPen();
    if (!*pen)
        return OutOfMemory;
    (*pen)->color = color;
    (*pen)->width = width;
    return Ok;
}

GpStatus GdipClonePen(const GpPen* pen, GpPen** clone)
{
    if (!pen || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpPen(*pen);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeletePen(GpPen* pen)
{
    if (!pen)
        return InvalidParameter;
    delete pen;
    return Ok;
}

GpStatus GdipSetPenWidth(GpPen* pen, REAL width)
{
    if (!pen || !std::isfinite(width) || width < 0)
        return InvalidParameter;
    pen->width = width;
    return Ok;
}

GpStatus GdipGetPenWidth(const GpPen* pen, REAL* width)
{
    if (!pen || !width)
        return InvalidParameter;
    *width = pen->width;
    return Ok;
}

GpStatus GdipSetPenColor(GpPen* pen, ARGB color)
{
    if (!pen)
        return InvalidParameter;
    pen->color = color;
    return Ok;
}

GpStatus GdipGetPenColor(const GpPen* pen, ARGB* color)
{
    if (!pen || !color)
        return InvalidParameter;
    *color = pen->color;
    return Ok;
}

GpStatus GdipSetPenLineJoin(GpPen* pen, LineJoin join)
{
    if (!pen || join < LineJoinMiter || join > LineJoinRound)
        return InvalidParameter;
    pen->join = join;
    return Ok;
}

GpStatus GdipGetPenLineJoin(const GpPen* pen, LineJoin* join)
{
    if (!pen || !join)
        return InvalidParameter;
    *join = pen->join;
    return Ok;
}

namespace
{
// Limits the pen's caps to the range that AddStandardCap knows. A custom cap has to be set by its
// own call, since it needs a shape.
bool StandardCap(GpLineCap cap)
{
    return cap >= LineCapFlat && cap <= LineCapTriangle;
}
} // namespace

GpStatus GdipSetPenStartCap(GpPen* pen, GpLineCap cap)
{
    if (!pen || !StandardCap(cap))
        return InvalidParameter;
    pen->startCap = cap;
    // Drops a custom cap set earlier; Stroke prefers a custom cap, so the new standard one would
    // otherwise have no effect.
    pen->customStart.clear();
    return Ok;
}

GpStatus GdipSetPenEndCap(GpPen* pen, GpLineCap cap)
{
    if (!pen || !StandardCap(cap))
        return InvalidParameter;
    pen->endCap = cap;
    pen->customEnd.clear();
    return Ok;
}

GpStatus GdipGetPenStartCap(const GpPen* pen, GpLineCap* cap)
{
    // The custom cap takes precedence here as it does in drawing, so the stored standard cap is
    // reported only when there is no custom one.
    if (!pen || !cap)
        return InvalidParameter;
    *cap = pen->customStart.empty() ? pen->startCap : LineCapCustom;
    return Ok;
}

GpStatus GdipGetPenEndCap(const GpPen* pen, GpLineCap* cap)
{
    if (!pen || !cap)
        return InvalidParameter;
    *cap = pen->customEnd.empty() ? pen->endCap : LineCapCustom;
    return Ok;
}

// The list holds no cap or one. The cap is copied, so the caller may change or delete its own
// afterwards. Null removes the custom cap and leaves a flat end.
GpStatus GdipSetPenCustomStartCap(GpPen* pen, const GpCustomLineCap* cap)
{
    if (!pen)
        return InvalidParameter;
    pen->customStart.clear();
    if (cap)
        pen->customStart.push_back(*cap);
    else
        pen->startCap = LineCapFlat;
    return Ok;
}

GpStatus GdipSetPenCustomEndCap(GpPen* pen, const GpCustomLineCap* cap)
{
    if (!pen)
        return InvalidParameter;
    pen->customEnd.clear();
    if (cap)
        pen->customEnd.push_back(*cap);
    else
        pen->endCap = LineCapFlat;
    return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!brush)
        return InvalidParameter;
    *brush = new (std::nothrow) GpSolidFill();
    if (!*brush)
        return OutOfMemory;
    (*brush)->color = color;
    return Ok;
}

GpStatus GdipCloneBrush(const GpBrush* brush, GpBrush** clone)
{
    if (!brush || !clone)
        return InvalidParameter;
    GpBrush* c = nullptr;
    // The concrete type follows the shade, because GdipDeleteBrush later uses the shade to decide
    // which type it deletes.
    if (brush->shade)
        c = new (std::nothrow) GpPathGradient();
    else
        c = new (std::nothrow) GpSolidFill();
    if (!c)
        return OutOfMemory;
    c->color = brush->color;
    // Copies the shade itself, not the pointer to it: sharing would let a colour set on the clone
    // change the original brush.
    if (brush->shade)
        c->shade = std::make_shared<PathGradientShade>(*brush->shade);
    *clone = c;
    return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush)
{
    if (!brush)
        return InvalidParameter;
    // Deletes through the type the brush was created with. This rests on the rule that path
    // gradients carry a shade and solid brushes don't.
    if (brush->shade)
        delete static_cast<GpPathGradient*>(brush);
    else
        delete static_cast<GpSolidFill*>(brush);
    return Ok;
}

GpStatus GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush)
{
    if (!brush)
        return InvalidParameter;
    *brush = nullptr;
    if (!path)
        return InvalidParameter;
    auto shade = std::make_shared<PathGradientShade>();
    // Curves are flattened to lines here, once, in the path's own units. The first figure alone
    // makes the outline of the gradient.
    const QList<QPolygonF> polygons = FillShape(*path, kIdentity).toSubpathPolygons();
    if (!polygons.isEmpty())
        for (const QPointF& p : polygons.front())
            shade->outline.emplace_back(static_cast<REAL>(p.x()), static_cast<REAL>(p.y()));
    // A closed polygon repeats its first point at the end.
    if (shade->outline.size() > 1 && shade->outline.front().X == shade->outline.back().X &&
        shade->outline.front().Y == shade->outline.back().Y)
        shade->outline.pop_back();
    if (shade->outline.size() < 2)
        return OutOfMemory; // what the system's GDI+ answers for a path without an area
    // The centre is the average of the outline points, not the centre of the area: a rectangle of
    // 100 by 50 at the origin gives (50, 25), but points crowded on one side pull it there.
    double cx = 0, cy = 0;
    for (const PointF& p : shade->outline)
    {
        cx += p.X;
        cy += p.Y;
    }
    const double n = static_cast<double>(shade->outline.size());
    shade->centre = PointF(static_cast<REAL>(cx / n), static_cast<REAL>(cy / n));
    auto* b = new (std::nothrow) GpPathGradient();
    if (!b)
        return OutOfMemory;
    // The plain colour serves where the shade isn't consulted, as in GdipDrawString; fills take
    // their colours from the shade.
    b->color = 0xFFFFFFFF;
    b->shade = std::move(shade);
    *brush = b;
    return Ok;
}

GpStatus GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color)
{
    if (!brush || !brush->shade)
        return InvalidParameter;
    brush->shade->centreColor = color;
    return Ok;
}

GpStatus GdipGetPathGradientCenterColor(const GpPathGradient* brush, ARGB* color)
{
    if (!brush || !brush->shade || !color)
        return InvalidParameter;
    *color = brush->shade->centreColor;
    return Ok;
}

GpStatus GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count)
{
    // At least one colour and no more than the outline has points. Since the outline was
    // flattened, a curved path offers more points than it was given.
    if (!brush || !brush->shade || !colors || !count || *count < 1 ||
        static_cast<size_t>(*count) > brush->shade->outline.size())
        return InvalidParameter;
    brush->shade->surround.assign(colors, colors + *count);
    return Ok;
}

GpStatus GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* factors, const REAL* positions, INT count)
{
    if (!brush || !brush->shade || !factors || !positions || count < 2 || count > (1 << 16))
        return InvalidParameter;
    // The curve must run from exactly 0 to exactly 1 without going back, so that BlendShare finds
    // a segment for any position. All entries are checked before the old curve is replaced.
    if (positions[0] != 0 || positions[count - 1] != 1)
        return InvalidParameter;
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(factors[i]) || factors[i] < 0 || factors[i] > 1 || !std::isfinite(positions[i]) ||
            (i > 0 && positions[i] < positions[i - 1]))
            return InvalidParameter;
    brush->shade->factors.assign(factors, factors + count);
    brush->shade->positions.assign(positions, positions + count);
    return Ok;
}

GpStatus GdipGetSolidFillColor(const GpSolidFill* brush, ARGB* color)
{
    if (!brush || !color)
        return InvalidParameter;
    *color = brush->color;
    return Ok;
}

GpStatus GdipSetSolidFillColor(GpSolidFill* brush, ARGB color)
{
    if (!brush)
        return InvalidParameter;
    brush->color = color;
    return Ok;
}

// ---- fonts and formats ----

GpStatus GdipCreateFontFromLogfontA(HDC hdc, const LOGFONTA* logFont, GpFont** font)
{
    if (!font)
        return InvalidParameter;
    *font = nullptr;
    auto dc = detail::LookupDC(hdc);
    if (!dc || !logFont)
        return InvalidParameter;
    if (!detail::TextReady())
        return GenericError;
    auto f = std::make_unique<GpFont>();
    f->lf = *logFont;
    // Makes sure the copied face name ends in a zero even if the caller filled the whole array.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    // Heights in the context's logical units become device pixels, the font's own unit.
    const detail::Mapping m = detail::MappingOf(*dc);
    // Clamped before taking the absolute value, because the smallest LONG has no positive
    // counterpart.
    const int height = std::abs(std::clamp<LONG>(f->lf.lfHeight, -100000, 100000));
    // The sign is kept through the scaling, since in a LOGFONT a negative height means the em
    // height and a positive one the height of the line cell.
    f->lf.lfHeight = (f->lf.lfHeight < 0 ? -1 : 1) * m.ScaleY(height);
    f->lf.lfWidth = m.ScaleX(std::abs(std::clamp<LONG>(f->lf.lfWidth, -100000, 100000)));
    // The font is stored upright; GdipDrawString sets the angle from the world transform at the
    // time of drawing.
    f->lf.lfEscapement = 0;
    f->lf.lfOrientation = 0;
    TEXTMETRICA tm{};
    if (!detail::MeasureFont(f->lf, tm))
        return FontFamilyNotFound;
    // A height of 0 asks for a default size. It is replaced by the measured one, because
    // GdipDrawString multiplies the height by the scale and draws nothing for 0.
    if (f->lf.lfHeight == 0)
        f->lf.lfHeight = tm.tmHeight;
    *font = f.release();
    return Ok;
}

GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, void*, GpFontFamily** family)
{
    if (!family)
        return InvalidParameter;
    *family = nullptr;
    if (!name)
        return InvalidParameter;
    INT length = 0;
    // Stops after LF_FACESIZE characters. If the name goes on beyond that it can't match a face,
    // and the test below reports it as not found.
    while (name[length] != 0 && length < LF_FACESIZE)
        ++length;
    const std::string face = Utf8Of(name, length);
    if (face.empty() || name[length] != 0)
        return FontFamilyNotFound;
    if (!detail::TextReady())
        return GenericError;
    if (!detail::FamilyInstalled(face.c_str()))
        return FontFamilyNotFound;
    *family = new (std::nothrow) GpFontFamily{face};
    return *family ? Ok : OutOfMemory;
}

GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family)
{
    if (!family)
        return InvalidParameter;
    // An empty face with the Swiss family bits is the layer's sans-serif stand-in.
    *family = new (std::nothrow) GpFontFamily{std::string()};
    return *family ? Ok : OutOfMemory;
}

GpStatus GdipCloneFontFamily(const GpFontFamily* family, GpFontFamily** clone)
{
    if (!family || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpFontFamily(*family);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeleteFontFamily(GpFontFamily* family)
{
    if (!family)
        return InvalidParameter;
    delete family;
    return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, GpUnit unit, GpFont** font)
{
    if (!font)
        return InvalidParameter;
    *font = nullptr;
    if (!family)
        return FontFamilyNotFound;
    if (!std::isfinite(emSize) || emSize <= 0 || emSize > 100000)
        return InvalidParameter;
    // Converts to pixels at 96 dpi, whatever device the font is used on later: 12 points become 16
    // pixels, half an inch becomes 48.
    double pixels = emSize;
    switch (unit)
    {
    case UnitPoint:
        pixels = emSize * 96.0 / 72.0;
        break;
    case UnitInch:
        pixels = emSize * 96.0;
        break;
    case UnitDocument:
        pixels = emSize * 96.0 / 300.0;
        break;
    case UnitMillimeter:
        pixels = emSize * 96.0 / 25.4;
        break;
    case UnitWorld:
    case UnitPixel:
        break;
    default:
        return InvalidParameter;
    }
    if (!detail::TextReady())
        return GenericError;
    auto f = std::make_unique<GpFont>();
    // Negative, so the number is the em height rather than the line height. Rounded to whole
    // pixels and at least 1, because 0 would ask for a default size: 10 points are 13.33 pixels
    // and become 13.
    f->lf.lfHeight = -std::max<LONG>(1, static_cast<LONG>(std::lround(std::min(pixels, 100000.0))));
    f->lf.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    f->lf.lfItalic = (style & FontStyleItalic) ? 1 : 0;
    f->lf.lfUnderline = (style & FontStyleUnderline) ? 1 : 0;
    f->lf.lfStrikeOut = (style & FontStyleStrikeout) ? 1 : 0;
    f->lf.lfCharSet = DEFAULT_CHARSET;
    f->lf.lfPitchAndFamily = FF_SWISS;
    // Leaves the last byte of the array for the terminating zero.
    std::strncpy(f->lf.lfFaceName, family->face.c_str(), LF_FACESIZE - 1);
    TEXTMETRICA tm{};
    // Measuring the font is the test that it can be used, so a font handed out has been measured
    // once with success.
    if (!detail::MeasureFont(f->lf, tm))
        return FontFamilyNotFound;
    *font = f.release();
    return Ok;
}

GpStatus GdipCreateFontFromDC(HDC hdc, GpFont** font)
{
    if (!font)
        return InvalidParameter;
    *font = nullptr;
    LOGFONTA lf{};
    // Reads the description of the font selected in the context and goes on as for a LOGFONT, so
    // its height is converted from logical units in the same way.
    const HGDIOBJ selected = GetCurrentObject(hdc, OBJ_FONT);
    if (!selected || GetObject(selected, sizeof(lf), &lf) == 0)
        return InvalidParameter;
    return GdipCreateFontFromLogfontA(hdc, &lf, font);
}

GpStatus GdipCloneFont(const GpFont* font, GpFont** clone)
{
    if (!font || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpFont(*font);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeleteFont(GpFont* font)
{
    if (!font)
        return InvalidParameter;
    delete font;
    return Ok;
}

GpStatus GdipGetFontSize(const GpFont* font, REAL* size)
{
    if (!font || !size)
        return InvalidParameter;
    *size = static_cast<REAL>(std::abs(font->lf.lfHeight));
    return Ok;
}

GpStatus GdipCreateStringFormat(INT formatFlags, WORD, GpStringFormat** format)
{
    if (!format)
        return InvalidParameter;
    *format = new (std::nothrow) GpStringFormat();
    if (!*format)
        return OutOfMemory;
    (*format)->flags = formatFlags;
    return Ok;
}

GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone)
{
    if (!format || !clone)
        return InvalidParameter;
    *clone = new (std::nothrow) GpStringFormat(*format);
    return *clone ? Ok : OutOfMemory;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format)
{
    if (!format)
        return InvalidParameter;
    delete format;
    return Ok;
}

namespace
{
bool KnownAlignment(StringAlignment a)
{
    return a == StringAlignmentNear || a == StringAlignmentCenter || a == StringAlignmentFar;
}
} // namespace

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || !KnownAlignment(align))
        return InvalidParameter;
    format->align = align;
    return Ok;
}

GpStatus GdipGetStringFormatAlign(const GpStringFormat* format, StringAlignment* align)
{
    if (!format || !align)
        return InvalidParameter;
    *align = format->align;
    return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align)
{
    if (!format || !KnownAlignment(align))
        return InvalidParameter;
    format->lineAlign = align;
    return Ok;
}

GpStatus GdipGetStringFormatLineAlign(const GpStringFormat* format, StringAlignment* align)
{
    if (!format || !align)
        return InvalidParameter;
    *align = format->lineAlign;
    return Ok;
}

// ---- graphics ----

GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode)
{
    if (!g || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
        return InvalidParameter;
    // Default and high speed draw without anti-aliasing, high quality with it.
    g->smoothing =
        mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias ? SmoothingModeAntiAlias : SmoothingModeNone;
    return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* g, SmoothingMode* mode)
{
    // Gives back the stored mode, not the requested one: after setting high quality this reads
    // anti-aliasing.
    if (!g || !mode)
        return InvalidParameter;
    *mode = g->smoothing;
    return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics* g, const GpMatrix* matrix)
{
    if (!g || !matrix)
        return InvalidParameter;
    // Inverted only as a test, on a copy; the matrix is stored as given. Mapping device points
    // back to world units in GdipTransformPoints needs the inverse to exist.
    Affine a = AffineOf(*matrix);
    if (!Invert(a))
        return InvalidParameter; // a world transform must be invertible
    SetWorld(*g, AffineOf(*matrix));
    return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* g, GpMatrix* matrix)
{
    if (!g || !matrix)
        return InvalidParameter;
    Store(*matrix, WorldOf(*g));
    return Ok;
}

GpStatus GdipMultiplyWorldTransform(GpGraphics* g, const GpMatrix* matrix, GpMatrixOrder order)
{
    if (!g || !matrix || (order != MatrixOrderPrepend && order != MatrixOrderAppend))
        return InvalidParameter;
    Affine a = WorldOf(*g);
    Combine(a, AffineOf(*matrix), order);
    // Invert overwrites its argument, so the check runs on a second copy and the combined
    // transform stays intact.
    Affine check = a;
    if (!Finite(a) || !Invert(check))
        return InvalidParameter;
    SetWorld(*g, a);
    return Ok;
}

GpStatus GdipRotateWorldTransform(GpGraphics* g, REAL degrees, GpMatrixOrder order)
{
    if (!g || !std::isfinite(degrees) || (order != MatrixOrderPrepend && order != MatrixOrderAppend))
        return InvalidParameter;
    Affine a = WorldOf(*g);
    // A rotation has a determinant of 1, so the result is as invertible as before and isn't tested
    // again.
    Combine(a, Rotation(degrees), order);
    SetWorld(*g, a);
    return Ok;
}

namespace
{
// From one space of the graphics to another: world → page → device and back.
bool SpaceTransform(const GpGraphics& g, CoordinateSpace dest, CoordinateSpace src, Affine& out)
{
    // Each space is described by its way to device units, which here are those before the device
    // context's own mapping. Two such ways are enough to connect any pair of spaces.
    const auto toDevice = [&g](CoordinateSpace s)
    {
        switch (s)
        {
        case CoordinateSpaceWorld:
            return Then(WorldOf(g), PageToDevice(g));
        case CoordinateSpacePage:
            return PageToDevice(g);
        default:
            return kIdentity;
        }
    };
    // Checked before the spaces are used, because the switch above takes any value it doesn't know
    // for device space.
    if (src < CoordinateSpaceWorld || src > CoordinateSpaceDevice || dest < CoordinateSpaceWorld ||
        dest > CoordinateSpaceDevice)
        return false;
    Affine back = toDevice(dest);
    if (!Invert(back))
        return false;
    // From the source to the device and from there back to the destination. With inches as page
    // unit at 96 dpi, the device point 192 becomes 2 on the page. It fails when the way back
    // doesn't exist, for example with a page scale of 0.
    out = Then(toDevice(src), back);
    return true;
}
} // namespace

GpStatus GdipTransformPoints(GpGraphics* g, CoordinateSpace dest, CoordinateSpace src, GpPointF* points, INT count)
{
    Affine m;
    // SpaceTransform fills m only when it returns true, so it comes last in this test and m isn't
    // read after a failure.
    if (!g || !points || count <= 0 || !SpaceTransform(*g, dest, src, m))
        return InvalidParameter;
    GpMatrix matrix;
    Store(matrix, m);
    return GdipTransformMatrixPoints(&matrix, points, count);
}

GpStatus GdipTransformPointsI(GpGraphics* g, CoordinateSpace dest, CoordinateSpace src, GpPoint* points, INT count)
{
    Affine m;
    if (!g || !points || count <= 0 || !SpaceTransform(*g, dest, src, m))
        return InvalidParameter;
    GpMatrix matrix;
    Store(matrix, m);
    return GdipTransformMatrixPointsI(&matrix, points, count);
}

GpStatus GdipDrawLine(GpGraphics* g, const GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    const PointF pts[2] = {PointF{x1, y1}, PointF{x2, y2}};
    return GdipDrawLines(g, pen, pts, 2);
}

GpStatus GdipDrawLineI(GpGraphics* g, const GpPen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return GdipDrawLine(g, pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                        static_cast<REAL>(y2));
}

GpStatus GdipDrawLines(GpGraphics* g, const GpPen* pen, const GpPointF* points, INT count)
{
    // A line needs two points. The graphics and the pen are checked further on, in
    // DrawPathWithPen.
    if (!points || count < 2 || !PointsFinite(points, count))
        return InvalidParameter;
    return DrawPathWithPen(g, pen, LinesPath(points, count));
}

GpStatus GdipDrawLinesI(GpGraphics* g, const GpPen* pen, const GpPoint* points, INT count)
{
    // Checked before ToPointF reads the points and sizes its array by count.
    if (!points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipDrawLines(g, pen, f.data(), count);
}

GpStatus GdipDrawCurve2(GpGraphics* g, const GpPen* pen, const GpPointF* points, INT count, REAL tension)
{
    GpPath path;
    // Going through a temporary path gives the curve the same checks and the same shape as one
    // added to a path by the caller.
    const Status s = GdipAddPathCurve2(&path, points, count, tension);
    if (s != Ok)
        return s;
    return DrawPathWithPen(g, pen, path);
}

GpStatus GdipDrawCurve2I(GpGraphics* g, const GpPen* pen, const GpPoint* points, INT count, REAL tension)
{
    if (!points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipDrawCurve2(g, pen, f.data(), count, tension);
}

GpStatus GdipDrawPath(GpGraphics* g, const GpPen* pen, const GpPath* path)
{
    if (!path)
        return InvalidParameter;
    return DrawPathWithPen(g, pen, *path);
}

GpStatus GdipFillPath(GpGraphics* g, const GpBrush* brush, const GpPath* path)
{
    if (!path)
        return InvalidParameter;
    return FillWithBrush(g, brush, *path);
}

GpStatus GdipDrawRectangle(GpGraphics* g, const GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!FiniteAll({x, y, width, height}))
        return InvalidParameter;
    // The outline is centred on the rectangle's edges, so its right side is drawn at x + width:
    // with default settings, a one-pixel pen, x = 10 and width 3 the sides are in columns 10 and
    // 13.
    return DrawPathWithPen(g, pen, RectanglePath(x, y, width, height));
}

GpStatus GdipDrawRectangleI(GpGraphics* g, const GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawRectangle(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                             static_cast<REAL>(height));
}

GpStatus GdipFillRectangle(GpGraphics* g, const GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!FiniteAll({x, y, width, height}))
        return InvalidParameter;
    // Without transforms, offset or smoothing, x = 10 and width 3 fill columns 10, 11 and 12,
    // because a pixel centre on the right edge counts as outside.
    return FillWithBrush(g, brush, RectanglePath(x, y, width, height));
}

GpStatus GdipFillRectangleI(GpGraphics* g, const GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillRectangle(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                             static_cast<REAL>(height));
}

GpStatus GdipDrawEllipse(GpGraphics* g, const GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!FiniteAll({x, y, width, height}))
        return InvalidParameter;
    return DrawPathWithPen(g, pen, EllipsePath(x, y, width, height));
}

GpStatus GdipDrawEllipseI(GpGraphics* g, const GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawEllipse(g, pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}

GpStatus GdipFillEllipse(GpGraphics* g, const GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!FiniteAll({x, y, width, height}))
        return InvalidParameter;
    return FillWithBrush(g, brush, EllipsePath(x, y, width, height));
}

GpStatus GdipFillEllipseI(GpGraphics* g, const GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillEllipse(g, brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                           static_cast<REAL>(height));
}

GpStatus GdipDrawPolygon(GpGraphics* g, const GpPen* pen, const GpPointF* points, INT count)
{
    GpPath path;
    // GdipAddPathPolygon checks the points and closes the figure, so the last point is joined to
    // the first without the caller repeating it.
    const Status s = GdipAddPathPolygon(&path, points, count);
    return s != Ok ? s : DrawPathWithPen(g, pen, path);
}

GpStatus GdipDrawPolygonI(GpGraphics* g, const GpPen* pen, const GpPoint* points, INT count)
{
    if (!points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipDrawPolygon(g, pen, f.data(), count);
}

GpStatus GdipFillPolygon(GpGraphics* g, const GpBrush* brush, const GpPointF* points, INT count, GpFillMode fillMode)
{
    GpPath path;
    // Sets the fill mode through the checking call, so an unknown mode is refused before the
    // points are looked at.
    if (GdipSetPathFillMode(&path, fillMode) != Ok)
        return InvalidParameter;
    const Status s = GdipAddPathPolygon(&path, points, count);
    return s != Ok ? s : FillWithBrush(g, brush, path);
}

GpStatus GdipFillPolygonI(GpGraphics* g, const GpBrush* brush, const GpPoint* points, INT count, GpFillMode fillMode)
{
    if (!points || count < 2)
        return InvalidParameter;
    const std::vector<PointF> f = ToPointF(points, count);
    return GdipFillPolygon(g, brush, f.data(), count, fillMode);
}

GpStatus GdipMeasureString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const GpRectF* layout,
                           const GpStringFormat* format, GpRectF* box, INT* codepointsFitted, INT* linesFilled)
{
    if (!g || !layout || !box || !LayoutFinite(*layout))
        return InvalidParameter;
    const Status s = TextArgs(text, length, font);
    if (s != Ok)
        return s;
    TextBlock block;
    // Measured in the font's own pixels, taken as world units; the transform and page unit of the
    // graphics play no part.
    if (!Measure(*font, text, length, block, WrapWidthOf(*layout, format)))
        return GenericError;
    // The box lies where GdipDrawString would put the text with the same layout and format, since
    // both use BlockOrigin.
    const QPointF origin = BlockOrigin(block, *layout, format);
    *box = RectF(static_cast<REAL>(origin.x()), static_cast<REAL>(origin.y()), static_cast<REAL>(block.width),
                 static_cast<REAL>(block.Height()));
    // The whole text is reported as fitting, because lines below the layout's height aren't cut
    // off. length has been counted by now if −1 was passed.
    if (codepointsFitted)
        *codepointsFitted = length;
    if (linesFilled)
        *linesFilled = static_cast<INT>(block.lines.size());
    return Ok;
}

GpStatus GdipDrawString(GpGraphics* g, const WCHAR* text, INT length, const GpFont* font, const GpRectF* layout,
                        const GpStringFormat* format, const GpBrush* brush)
{
    if (!g || !layout || !brush || !LayoutFinite(*layout))
        return InvalidParameter;
    const Status s = TextArgs(text, length, font);
    if (s != Ok)
        return s;
    // Tested here because text goes to BlendLayer directly and doesn't pass the same test in
    // Paint.
    if (g->target && g->target->locked)
        return WrongState;
    TextBlock block;
    // The lines are broken at the font's original size, before the transform, so zooming doesn't
    // move the line breaks and the result agrees with GdipMeasureString.
    if (!Measure(*font, text, length, block, WrapWidthOf(*layout, format)))
        return GenericError;
    const Affine m = WorldToPixels(*g);
    if (!Finite(m))
        return InvalidParameter;
    QRect visible = VisibleBounds(g->hdc);
    // A layout rectangle with a size cuts what lies outside it.
    if (layout->Width > 0 && layout->Height > 0 && !(format && (format->flags & StringFormatFlagsNoClip)))
    {
        // Under a rotation the corners no longer form an upright rectangle, so the cut is made at
        // the upright box around all four.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const QPointF& corner : {Apply(m, layout->X, layout->Y), Apply(m, layout->X + layout->Width, layout->Y),
                                      Apply(m, layout->X, layout->Y + layout->Height),
                                      Apply(m, layout->X + layout->Width, layout->Y + layout->Height)})
        {
            x0 = std::min(x0, corner.x());
            y0 = std::min(y0, corner.y());
            x1 = std::max(x1, corner.x());
            y1 = std::max(y1, corner.y());
        }
        const QRectF box(QPointF(x0, y0), QPointF(x1, y1));
        const QRectF clamped = box.intersected(QRectF(visible).adjusted(0, 0, 1, 1));
        if (clamped.isEmpty())
            return Ok;
        // Pixels the rectangle touches at all are kept.
        visible =
            QRect(QPoint(static_cast<int>(std::floor(clamped.left())), static_cast<int>(std::floor(clamped.top()))),
                  QPoint(static_cast<int>(std::ceil(clamped.right())) - 1,
                         static_cast<int>(std::ceil(clamped.bottom())) - 1));
    }
    if (visible.isEmpty() || (brush->color >> 24) == 0)
        return Ok;
    // The font at the device's size, turned as the world's x axis is.
    const double scale = LengthScale(m);
    LOGFONTA lf = font->lf;
    // Clamped while still double, before the conversion to LONG. The sign of the height survives,
    // and with it its meaning; a width of 0 stays 0.
    lf.lfHeight = static_cast<LONG>(std::lround(std::clamp(lf.lfHeight * scale, -100000.0, 100000.0)));
    lf.lfWidth = static_cast<LONG>(std::lround(std::clamp(lf.lfWidth * scale, 0.0, 100000.0)));
    // Text scaled to less than half a pixel rounds to 0, which would select a default size, so
    // nothing is drawn: −16 at scale 0.02 is −0.32.
    if (lf.lfHeight == 0)
        return Ok;
    const double angle = std::atan2(m[1], m[0]) * 180.0 / M_PI;
    // LOGFONT counts the angle in tenths of a degree and anticlockwise, while the world turns
    // clockwise where y grows downwards, hence the minus: a quarter turn gives −900.
    lf.lfEscapement = static_cast<LONG>(std::lround(-angle * 10));
    lf.lfOrientation = lf.lfEscapement;
    const QPointF origin = BlockOrigin(block, *layout, format);
    const StringAlignment h = format ? format->align : StringAlignmentNear;
    // RenderText gets the limit with exclusive right and bottom edges, so one is added to QRect's
    // inclusive ones.
    const RECT limit{visible.left(), visible.top(), visible.right() + 1, visible.bottom() + 1};
    Status result = Ok;
    for (size_t i = 0; i < block.lines.size(); ++i)
    {
        const TextLine& line = block.lines[i];
        if (line.text.empty())
            continue;
        // The block is already placed in the layout; this places the line within the block.
        // Centred in a layout of 200, a block of 100 starts at 50, and a line of 60 in it at 50 +
        // 20 = 70, which is again the middle.
        const double x = origin.x() + AlignOffset(h, block.width - line.width);
        // Computed in world units from the measured line height, so the lines keep their spacing
        // in proportion when the device font is rounded to whole pixels. Empty lines draw nothing
        // but still count in i.
        const double baseline = origin.y() + block.lineHeight * static_cast<double>(i) + block.ascent;
        const QPointF at = Apply(m, x, baseline);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e9 || std::abs(at.y()) > 1e9)
            continue;
        const int px = static_cast<int>(std::lround(at.x()));
        const int py = static_cast<int>(std::lround(at.y()));
        detail::CoverageMask mask;
        // A line for which no mask comes back is skipped and isn't treated as an error.
        if (!detail::RenderText(lf, line.text, px, py, px, py, limit, mask))
            continue;
        const int w = mask.bounds.right - mask.bounds.left;
        const int hgt = mask.bounds.bottom - mask.bounds.top;
        QImage coverage(w, hgt, QImage::Format_Alpha8);
        if (coverage.isNull())
            return OutOfMemory;
        // Copied row by row, because the rows of the mask and of the image can have different
        // lengths in memory.
        for (int y = 0; y < hgt; ++y)
            std::memcpy(coverage.scanLine(y), mask.coverage.data() + static_cast<size_t>(y) * mask.stride,
                        static_cast<size_t>(w));
        // The text is painted in the brush's plain colour, since no shader is passed. A line that
        // fails doesn't stop the ones after it; the last error is what the caller gets.
        const Status drawn = BlendLayer(*g, coverage, QPoint(mask.bounds.left, mask.bounds.top), brush->color);
        if (drawn != Ok)
            result = drawn;
    }
    return result;
}

} // namespace Gdiplus
