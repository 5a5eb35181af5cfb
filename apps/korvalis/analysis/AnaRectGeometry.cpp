/*
 * Does the arithmetic behind rectangle, ellipse and polygon shapes in free functions that keep no
 * state, so a result depends on the arguments alone. A handle number becomes a cell of a 3 x 3
 * grid; the cell is carried through the view's rotation and flips, or picks the edges a drag
 * moves, and is then turned back into a number. The rectangle hit tests take view coordinates
 * while DragRectHandle works in image pixels, so callers convert first. ParseShapeRecord and
 * WriteShapeRecord share one byte layout and have to change together.
 */
#include "korvalis/analysis/AnaRectGeometry.h"

#include "basalt/CheckedReader.h"
#include "basalt/ImageTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
// No image is that large. Well inside the bound of stored positions (2^24), so that an area read
// from a record and then dragged or flipped can still be stored and read back.
constexpr int64_t kMaxShapeCoordinate = int64_t(1) << 20;

// Coordinates are added in 64 bits and brought back to int here, so a sum beyond the int range
// sticks at the nearest limit instead of wrapping to the other sign.
int Saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The transform of the owner set to a 3 x 3 image: cells map to cells.
bool GridTransform(const ImageTransform* transform, ImageTransform& grid)
{
    // False covers no transform, one switched off and the identity; MapRectHandle then returns the
    // handle number unchanged.
    if (!transform || !transform->m_transform || transform->IsIdentityMatrix())
        return false;
    // Works on a copy, so the owner's image size and offset stay as they are. The offset is
    // cleared before the rotated 3 x 3 grid is measured, because the measured top-left corner
    // becomes the new offset that MapRectHandle applies through kMapOffset.
    grid = *transform;
    grid.SetImageSize(3, 3);
    grid.m_offset = CPoint(0, 0);
    grid.m_offset = grid.ImageToView(CRect(0, 0, 3, 3), ImageTransform::kMapRotate).TopLeft();
    return true;
}
} // namespace

int RectHandleFromCell(int column, int row)
{
    // The remainder of a negative number is negative in C++, hence the second + 9 and % 9. Cell
    // (0, 0) gives -4 and so handle 5, cell (1, 0) gives -1 and so 8, the centre (1, 1) gives 0
    // and cell (2, 2) gives 4.
    return ((3 * column + row - 4) % 9 + 9) % 9;
}

void RectHandleCell(int handle, int& column, int& row)
{
    // Inverts RectHandleFromCell by trying the nine cells, so the numbering formula stands in one
    // place. The centre is set first and remains when no cell has the number.
    column = 1;
    row = 1;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (RectHandleFromCell(c, r) == handle)
            {
                column = c;
                row = r;
            }
}

namespace
{
// The handle's cell on the 3 x 3 grid of handles carried through the transform's rotation and
// flips, one way or the other; the handle itself when the transform moves it off the grid.
int MapRectHandle(const ImageTransform* transform, int handle, bool toView)
{
    ImageTransform grid;
    // The centre (0) and numbers outside 1..8 have no place that a rotation could move, so they
    // come back as they are.
    if (handle < 1 || handle > 8 || !GridTransform(transform, grid))
        return handle;
    int column = 1, row = 1;
    RectHandleCell(handle, column, row);
    const int mode = ImageTransform::kMapRotate | ImageTransform::kMapOffset;
    // The cell goes through the transform as a rectangle one unit wide and high, and the top-left
    // corner of the mapped rectangle is read as the new column and row.
    const CRect rect(column, row, column + 1, row + 1);
    const CPoint cell = (toView ? grid.ImageToView(rect, mode) : grid.ViewToImage(rect, mode)).TopLeft();
    if (cell.x < 0 || cell.x > 2 || cell.y < 0 || cell.y > 2)
        return handle;
    return RectHandleFromCell(cell.x, cell.y);
}
} // namespace

int RectHandleToView(const ImageTransform* transform, int imageHandle)
{
    return MapRectHandle(transform, imageHandle, true);
}

int RectHandleFromView(const ImageTransform* transform, int viewHandle)
{
    return MapRectHandle(transform, viewHandle, false);
}

CPoint RectHandlePosition(const CRect& viewRect, int viewHandle)
{
    // Handles sit on pixels the rectangle covers, so the exclusive edges are reduced by 1. For
    // (10, 20, 31, 41) the right column is 30, the bottom row 40 and the middle (20, 30): handle 4
    // is at (30, 40) and handle 1 at (20, 40).
    const int cx = Saturate((static_cast<int64_t>(viewRect.left) + viewRect.right) / 2);
    const int cy = Saturate((static_cast<int64_t>(viewRect.top) + viewRect.bottom) / 2);
    const int right = Saturate(static_cast<int64_t>(viewRect.right) - 1);
    const int bottom = Saturate(static_cast<int64_t>(viewRect.bottom) - 1);
    switch (viewHandle)
    {
    case 1:
        return CPoint(cx, bottom);
    case 2:
        return CPoint(right, viewRect.top);
    case 3:
        return CPoint(right, cy);
    case 4:
        return CPoint(right, bottom);
    case 5:
        return CPoint(viewRect.left, viewRect.top);
    case 6:
        return CPoint(viewRect.left, cy);
    case 7:
        return CPoint(viewRect.left, bottom);
    case 8:
        return CPoint(cx, viewRect.top);
    default:
        return CPoint(cx, cy);
    }
}

int RectHandleCursorId(int viewHandle)
{
    // Opposite handles lie on the same axis or diagonal and share a cursor. The number must
    // already be a view handle, since a rotated view turns the direction in which an image handle
    // moves.
    switch (viewHandle)
    {
    case 1:
    case 8:
        return 32645; // north-south
    case 2:
    case 7:
        return 32643; // north-east / south-west
    case 3:
    case 6:
        return 32644; // west-east
    case 4:
    case 5:
        return 32642; // north-west / south-east
    default:
        return 32512;
    }
}

int DragRectHandle(CRect& rect, int handle, int dx, int dy)
{
    // The cell tells which edges move: column 0 the left, column 2 the right, row 0 the top, row 2
    // the bottom. Index 1 leaves that axis alone, so handles 1 and 8 ignore dx, and 3 and 6 ignore
    // dy.
    int column = 1, row = 1;
    RectHandleCell(handle, column, row);
    CRect r = rect;
    r.NormalizeRect();
    // Pixel bounds, both inclusive.
    int64_t left = r.left, top = r.top, right = static_cast<int64_t>(r.right) - 1, bottom = static_cast<int64_t>(r.bottom) - 1;
    // An empty rectangle counts as one pixel wide or high, so there is a fixed pixel to drag
    // against.
    if (right < left)
        right = left;
    if (bottom < top)
        bottom = top;
    if (column == 0)
        left += dx;
    else if (column == 2)
        right += dx;
    if (row == 0)
        top += dy;
    else if (row == 2)
        bottom += dy;
    // Crossing example: (10, 10, 20, 20) with handle 3 and dx = -15 has the inclusive columns 10
    // and 19; the right one moves to 4, the two are swapped to 4 and 10, and the column index goes
    // from 2 to 0. The result is (4, 10, 11, 20) with handle 6, and pixel column 10 is still
    // covered.
    if (left > right)
    {
        std::swap(left, right);
        column = 2 - column;
    }
    if (top > bottom)
    {
        std::swap(top, bottom);
        row = 2 - row;
    }
    rect = CRect(Saturate(left), Saturate(top), Saturate(right + 1), Saturate(bottom + 1));
    return handle >= 1 && handle <= 8 ? RectHandleFromCell(column, row) : handle;
}

CRect WidenForHitTest(const CRect& viewRect)
{
    CRect r = viewRect;
    r.NormalizeRect();
    // The two dimensions are widened independently: a shape from x = 10 to 12 is tested from 8 to
    // 14, while its height stays unchanged if it is above 4.
    if (static_cast<int64_t>(r.right) - r.left <= 4)
    {
        r.left = Saturate(static_cast<int64_t>(r.left) - 2);
        r.right = Saturate(static_cast<int64_t>(r.right) + 2);
    }
    if (static_cast<int64_t>(r.bottom) - r.top <= 4)
    {
        r.top = Saturate(static_cast<int64_t>(r.top) - 2);
        r.bottom = Saturate(static_cast<int64_t>(r.bottom) + 2);
    }
    return r;
}

bool HitTestRectShape(const CRect& viewRect, const CPoint& point, int& distance)
{
    // Expects a normalised rectangle; with swapped edges no point passes. The distance is left
    // untouched on a miss.
    if (point.x < viewRect.left || point.x >= viewRect.right || point.y < viewRect.top || point.y >= viewRect.bottom)
        return false;
    const int64_t d = std::min({static_cast<int64_t>(point.x) - viewRect.left, static_cast<int64_t>(viewRect.right) - point.x,
                                static_cast<int64_t>(point.y) - viewRect.top, static_cast<int64_t>(viewRect.bottom) - point.y});
    distance = Saturate(d);
    return true;
}

bool HitTestEllipseShape(const CRect& viewRect, const CPoint& point, int& distance)
{
    const double cx = (static_cast<double>(viewRect.left) + viewRect.right) / 2.0;
    const double cy = (static_cast<double>(viewRect.top) + viewRect.bottom) / 2.0;
    const double a = (static_cast<double>(viewRect.right) - viewRect.left) / 2.0;
    const double b = (static_cast<double>(viewRect.bottom) - viewRect.top) / 2.0;
    // The offsets are taken from the truncated centre, which lies on a pixel, so r is exactly 0
    // when the point is that pixel. This case must leave before the slope is formed below.
    const double dx = point.x - std::trunc(cx);
    const double dy = point.y - std::trunc(cy);
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r == 0)
        return true;
    if (a == 0 || b == 0)
        return false;
    // A point straight above or below the centre has no finite slope, so its distance from the
    // centre is compared with the vertical half-axis directly.
    if (dx == 0)
    {
        if (b > r)
        {
            distance = static_cast<int>(std::ceil(b - r));
            return true;
        }
        return false;
    }
    // Finds the outline in the point's direction and compares distances from the centre. With a =
    // 10, b = 5 and the point at (4, 3), h is 0.75 and u about 5.55; the truncated outline point
    // (5, 4) gives B of about 6.40. As r is 5, the point hits with distance ceil(1.40) = 2.
    const double h = std::fabs(dy / dx);
    const double u = a * b / std::sqrt(h * h * a * a + b * b);
    const double A = std::trunc(std::fabs(u) * h);
    const double iu = std::trunc(u);
    const double B = std::sqrt(iu * iu + A * A);
    if (r <= B)
    {
        distance = static_cast<int>(std::ceil(B - r));
        return true;
    }
    return false;
}

bool PointInPolygon(const std::vector<POINT>& polygon, const CPoint& point)
{
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    bool inside = false;
    // Vertices have whole coordinates, so a test line at half a pixel cannot pass through one. The
    // comparison of yi and yj with py therefore has no ties, and it also skips horizontal edges,
    // for which the division would be by zero.
    const double px = point.x + 0.5, py = point.y + 0.5; // the pixel's centre, as a fill covers it
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

int FindRotationAnchor(const std::vector<POINT>& vertices)
{
    const size_t n = vertices.size();
    if (n < 3)
        return -1;
    const auto apart = [](const POINT& p, const POINT& q)
    {
        // For whole coordinates a square above 15 means a distance of at least 4. Handles on
        // crowded vertices are avoided this way, since the anchor's two edges need a usable
        // direction.
        const int64_t dx = static_cast<int64_t>(p.x) - q.x, dy = static_cast<int64_t>(p.y) - q.y;
        return dx * dx + dy * dy > 15;
    };
    for (size_t i = 0; i < n; ++i)
    {
        const POINT& previous = vertices[i == 0 ? n - 1 : i - 1];
        const POINT& next = vertices[(i + 1) % n];
        if (apart(vertices[i], previous) && apart(vertices[i], next) && apart(previous, next))
            return static_cast<int>(i);
    }
    return -1;
}

CPoint RotationHandlePoint(const POINT& anchor, const POINT& predecessor, const POINT& successor,
                           const POINT& centroid)
{
    const double ax = anchor.x, ay = anchor.y;
    double px = predecessor.x - ax, py = predecessor.y - ay;
    double sx = successor.x - ax, sy = successor.y - ay;
    const double lp = std::hypot(px, py), ls = std::hypot(sx, sy);
    double dirX = 0, dirY = 0;
    // A cross product of 0 means that the edges are parallel or one has no length; the sum of
    // their unit vectors could then vanish. If both lengths are 0 the direction stays (0, 0) and
    // the result is the anchor itself.
    if (lp > 0 && ls > 0 && px * sy - py * sx != 0)
    {
        // The two edges meet only at the anchor: the bisector of the angle between them.
        dirX = px / lp + sx / ls;
        dirY = py / lp + sy / ls;
    }
    else if (ls > 0 || lp > 0)
    {
        // One straight line: its perpendicular through the anchor.
        const double l = ls > 0 ? ls : lp;
        const double ux = (ls > 0 ? sx : px) / l, uy = (ls > 0 ? sy : py) / l;
        dirX = -uy;
        dirY = ux;
    }
    const double length = std::hypot(dirX, dirY);
    if (length > 0)
    {
        dirX /= length;
        dirY /= length;
    }
    // Both sides of the anchor are tried. With the anchor at (0, 0), neighbours (10, 0) and (0,
    // 10) and centroid (3, 3), the candidates are (11, 11) and (-11, -11); the squared distances
    // are 128 and 392, so the second is taken. A tie goes to plus.
    const CPoint plus(Saturate(std::llround(ax + 15 * dirX)), Saturate(std::llround(ay + 15 * dirY)));
    const CPoint minus(Saturate(std::llround(ax - 15 * dirX)), Saturate(std::llround(ay - 15 * dirY)));
    const auto d2 = [&](const CPoint& p)
    {
        const int64_t dx = static_cast<int64_t>(p.x) - centroid.x, dy = static_cast<int64_t>(p.y) - centroid.y;
        return dx * dx + dy * dy;
    };
    return d2(minus) > d2(plus) ? minus : plus;
}

CPoint PointsCentroid(const std::vector<POINT>& points)
{
    if (points.empty())
        return CPoint(0, 0);
    int64_t sx = 0, sy = 0;
    for (const POINT& p : points)
    {
        sx += p.x;
        sy += p.y;
    }
    // The count is made signed before dividing, as an unsigned divisor would turn a negative sum
    // into a huge positive one. The division truncates toward zero.
    const int64_t n = static_cast<int64_t>(points.size());
    return CPoint(Saturate(sx / n), Saturate(sy / n));
}

std::vector<POINT> RotatePoints(const std::vector<POINT>& points, double centreX, double centreY, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const POINT& p : points)
    {
        // With y pointing down, a positive angle turns clockwise on the screen: (1, 0) turned by
        // 90 degrees becomes (0, 1). Results are rounded to whole pixels, so repeated turns should
        // start from the original points to keep rounding errors from adding up.
        const double x = p.x - centreX, y = p.y - centreY;
        out.push_back(POINT{Saturate(std::llround(centreX + x * c - y * s)), Saturate(std::llround(centreY + x * s + y * c))});
    }
    return out;
}

bool ParseShapeRecord(const void* data, size_t size, ShapeRecord& out)
{
    // The fixed part has to be present before a field is read. On failure out keeps its former
    // content, because the shape is built in a local and moved out at the end.
    if (!data || size < 24)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto i32 = [bytes](size_t offset) { return static_cast<int32_t>(LoadU32(bytes + offset, false)); };
    const auto inRange = [](int64_t v) { return v >= -kMaxShapeCoordinate && v <= kMaxShapeCoordinate; };
    ShapeRecord shape;
    shape.type = i32(0);
    if (shape.type < 8 || shape.type > 11)
        return false;
    if (shape.type != 11)
    {
        CRect rect(i32(4), i32(8), i32(12), i32(16));
        if (!inRange(rect.left) || !inRange(rect.top) || !inRange(rect.right) || !inRange(rect.bottom))
            return false;
        // Corners stored in swapped order are accepted, since the rectangle is normalised before
        // the test for emptiness.
        rect.NormalizeRect();
        if (rect.IsRectEmpty())
            return false;
        shape.rect = rect;
        out = std::move(shape);
        return true;
    }
    const int64_t count = i32(20);
    // The count is checked before memory is reserved, so a damaged count cannot ask for more than
    // the record holds. Three vertices need 52 bytes although the last one ends at byte 48; the 4
    // bytes after it are not read.
    if (count < 3 || static_cast<uint64_t>(28 + 8 * count) > size)
        return false;
    shape.vertices.reserve(static_cast<size_t>(count));
    int64_t l = 0, t = 0, r = 0, b = 0;
    for (int64_t i = 0; i < count; ++i)
    {
        const int64_t x = i32(static_cast<size_t>(24 + 8 * i)), y = i32(static_cast<size_t>(28 + 8 * i));
        if (!inRange(x) || !inRange(y))
            return false;
        l = i == 0 ? x : std::min(l, x);
        t = i == 0 ? y : std::min(t, y);
        r = i == 0 ? x : std::max(r, x);
        b = i == 0 ? y : std::max(b, y);
        shape.vertices.push_back(POINT{static_cast<int>(x), static_cast<int>(y)});
    }
    // A polygon's stored rectangle is ignored and rebuilt from the vertices, with 1 added for the
    // exclusive right and bottom edges.
    shape.rect = CRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r + 1), static_cast<int>(b + 1));
    out = std::move(shape);
    return true;
}

std::vector<uint8_t> WriteShapeRecord(const ShapeRecord& shape)
{
    const bool polygon = shape.type == 11;
    // Zero-filled, so fields not written below are 0: the count of a shape that is no polygon and
    // the last 4 bytes of a polygon. Four vertices make 60 bytes.
    std::vector<uint8_t> bytes(polygon ? 28 + 8 * shape.vertices.size() : 24, 0);
    const auto put = [&bytes](size_t offset, int64_t v) { StoreU32(bytes.data() + offset, static_cast<uint32_t>(v), false); };
    put(0, shape.type);
    CRect rect = shape.rect;
    // A polygon without vertices keeps its given rectangle and is written with count 0, which
    // ParseShapeRecord refuses.
    if (polygon && !shape.vertices.empty())
    {
        int64_t l = shape.vertices[0].x, t = shape.vertices[0].y, r = l, b = t;
        for (const POINT& p : shape.vertices)
        {
            l = std::min<int64_t>(l, p.x);
            t = std::min<int64_t>(t, p.y);
            r = std::max<int64_t>(r, p.x);
            b = std::max<int64_t>(b, p.y);
        }
        rect = CRect(Saturate(l), Saturate(t), Saturate(r + 1), Saturate(b + 1));
    }
    put(4, rect.left);
    put(8, rect.top);
    put(12, rect.right);
    put(16, rect.bottom);
    if (polygon)
    {
        put(20, static_cast<int64_t>(shape.vertices.size()));
        for (size_t i = 0; i < shape.vertices.size(); ++i)
        {
            put(24 + 8 * i, shape.vertices[i].x);
            put(28 + 8 * i, shape.vertices[i].y);
        }
    }
    return bytes;
}
} // namespace quarnet
