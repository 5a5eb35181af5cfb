/*
 * Geometry, drawing, hit testing and measuring of the shapes laid over a thermogram, and the
 * collection that holds them. Points are stored in image pixels and reach the window through
 * IOvShapeViewInfo, which turns, scales and shifts them. Each kind of shape tells through
 * VisitPixels which pixels it covers, and GetPixels, GetValues and GetProfile all build on that
 * walk, so a change there changes the measured values. The collection gives out ids and names,
 * keeps selection and focus as ids instead of pointers, and signals its sinks after its own state
 * has been updated.
 */
#include "ovlogic/OvShape.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "kalo/core/Thermo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quarnet
{
namespace
{
// How near (window pixels) the mouse must come to a shape's outline to hit it.
constexpr int kHitTolerance = 4;
// COLORREF is 0x00BBGGRR, so the selected colour below is yellow.
constexpr COLORREF kShapeColor = 0x00FFFFFF;
constexpr COLORREF kSelectedColor = 0x0000FFFF;
constexpr COLORREF kShadowColor = 0x00000000;

// Projects the point onto the segment and clamps the foot to its ends. For the segment (0,0) to
// (10,0), the point (5,3) gives t = 0.5 and distance 3; the point (13,4) gives t = 1.3, clamped to
// 1, and distance 5 to the end.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // Two equal ends have no direction; t = 0 then measures the distance to that point and avoids
    // a division by zero.
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = ax + t * dx - px, cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// The window points of image points (pixel centres).
std::vector<POINT> ToClient(const std::vector<CPoint>& points, const IOvShapeViewInfo& info)
{
    std::vector<POINT> out;
    out.reserve(points.size());
    for (const CPoint& p : points)
    {
        // An image pixel spans x to x + 1, so its centre is half a pixel on: at zoom 4, pixel 10
        // gives 42, the middle of its block from 40 to 43.
        const CPoint c = info.ImageToClient(p.x + 0.5, p.y + 0.5);
        out.push_back({c.x, c.y});
    }
    return out;
}

// The window corners of an area's bounds (pixel centres), top-left and bottom-right however the
// view turns the image.
void AreaClientCorners(const CRect& b, const IOvShapeViewInfo& info, CPoint& tl, CPoint& br)
{
    // Opposite corners stay opposite under quarter turns but may swap sides, so the smaller and
    // larger coordinates are sorted out afterwards.
    const CPoint a = info.ImageToClient(b.left + 0.5, b.top + 0.5);
    const CPoint c = info.ImageToClient(b.right + 0.5, b.bottom + 0.5);
    tl = CPoint(std::min(a.x, c.x), std::min(a.y, c.y));
    br = CPoint(std::max(a.x, c.x), std::max(a.y, c.y));
}

bool NearPolyline(CPoint client, const std::vector<POINT>& points, bool closed)
{
    if (points.empty())
        return false;
    // A single point has no edge to measure against; a square around it counts instead.
    if (points.size() == 1)
        return std::abs(client.x - points[0].x) <= kHitTolerance && std::abs(client.y - points[0].y) <= kHitTolerance;
    const size_t n = points.size();
    // A closed outline has one more edge, from the last point to the first, which the modulo
    // reaches: four points make three edges when open, four when closed.
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
    {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % n];
        if (DistanceToSegment(client.x, client.y, a.x, a.y, b.x, b.y) <= kHitTolerance)
            return true;
    }
    return false;
}

// The pixels of a segment, both ends included (Bresenham).
template <class F> void VisitSegment(CPoint a, CPoint b, F&& f)
{
    // 64-bit values keep the differences and the doubled error from overflowing for far-apart int
    // coordinates.
    long long x = a.x, y = a.y;
    const long long dx = std::llabs(static_cast<long long>(b.x) - a.x), sx = a.x < b.x ? 1 : -1;
    const long long dy = -std::llabs(static_cast<long long>(b.y) - a.y), sy = a.y < b.y ? 1 : -1;
    // dy is kept negative, so one error term serves both axes, and a pass may step in x and y at
    // once. From (0,0) to (2,1) the pixels are (0,0), (1,1) and (2,1).
    long long err = dx + dy;
    for (;;)
    {
        f(static_cast<int>(x), static_cast<int>(y));
        // Tested after the visit, so a segment whose ends coincide still yields its one pixel.
        if (x == b.x && y == b.y)
            break;
        const long long e2 = 2 * err;
        if (e2 >= dy)
        {
            err += dy;
            x += sx;
        }
        if (e2 <= dx)
        {
            err += dx;
            y += sy;
        }
    }
}

// Clips the segment to the pixel centres of a width x height image (Liang-Barsky); false when
// nothing of it lies over the image.
bool ClipSegment(CPoint& a, CPoint& b, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // The part kept is a + t * (b - a) for t in [t0, t1], which each image edge can only narrow.
    // For a line from (-10,5) to (10,5) over an image 8 wide and 6 high, the left edge raises t0
    // to 0.5 and the right edge lowers t1 to 0.85, which leaves (0,5) to (7,5).
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q)
    {
        // The segment runs parallel to this edge: it lies either wholly on the inner side or
        // wholly outside.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        // A negative p means the segment enters across this edge, which can only raise t0;
        // otherwise it leaves and can only lower t1. Once the two would cross, nothing is left
        // over the image.
        if (p < 0)
        {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        }
        else
        {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    // The limits are width - 1 and height - 1 since the points are pixel indexes. On failure a and
    // b keep their values.
    if (!edge(-dx, x0) || !edge(dx, width - 1 - x0) || !edge(-dy, y0) || !edge(dy, height - 1 - y0))
        return false;
    const CPoint clippedA(static_cast<int>(std::lround(x0 + t0 * dx)), static_cast<int>(std::lround(y0 + t0 * dy)));
    const CPoint clippedB(static_cast<int>(std::lround(x0 + t1 * dx)), static_cast<int>(std::lround(y0 + t1 * dy)));
    a = clippedA;
    b = clippedB;
    return true;
}

// Draws in the shape's colour over a dark shadow, so shapes stay visible on every palette.
void DrawTwice(CDC* dc, BOOL selected, const std::function<void()>& draw)
{
    // The callback runs twice, first with the wide dark pen and then with the thin coloured one,
    // so it must draw the same both times. The null brush keeps rectangles, ellipses and polygons
    // unfilled. The old pen has to be selected again before the two local pens are destroyed.
    CPen shadow(PS_SOLID, 3, kShadowColor);
    CPen pen(PS_SOLID, 1, selected ? kSelectedColor : kShapeColor);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CPen* oldPen = dc->SelectObject(&shadow);
    draw();
    dc->SelectObject(&pen);
    draw();
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void DrawHandles(CDC* dc, const std::vector<POINT>& points)
{
    // Squares of 5 pixels with the point in the middle, two pixels to each side.
    for (const POINT& p : points)
        dc->FillSolidRect(p.x - 2, p.y - 2, 5, 5, kSelectedColor);
}

void DrawName(CDC* dc, const CString& name, POINT at, BOOL selected)
{
    if (name.IsEmpty())
        return;
    dc->SetBkMode(TRANSPARENT);
    // The dark copy, one pixel down and right, goes first so that the coloured text covers it.
    dc->SetTextColor(kShadowColor);
    dc->TextOut(at.x + 1, at.y + 1, name);
    dc->SetTextColor(selected ? kSelectedColor : kShapeColor);
    dc->TextOut(at.x, at.y, name);
}

CString WithName(const char* key, const char* text, const CString& name)
{
    // With the English text, "Spot" and the name "Sp1" make "Spot Sp1"; a nameless shape shows
    // just its kind.
    CString caption = TranslateText(key, text);
    if (!name.IsEmpty())
        caption += " " + name;
    return caption;
}
} // namespace

// Turns a point clockwise by quarter turns; imageSize is the size before turning. In a 320 x 240
// image one turn takes (0,0) to (240,0), the new top right corner. These are continuous
// coordinates, so the far edge is h, not h - 1.
void TurnImagePoint(double& x, double& y, CSize imageSize, int turns)
{
    const double w = imageSize.cx, h = imageSize.cy, ox = x, oy = y;
    // The mask takes the turns modulo 4, negative ones included: -1 becomes 3.
    switch (turns & 3)
    {
    case 1:
        x = h - oy;
        y = ox;
        break;
    case 2:
        x = w - ox;
        y = h - oy;
        break;
    case 3:
        x = oy;
        y = w - ox;
        break;
    default:
        break;
    }
}

// The inverse of TurnImagePoint for whole pixels, hence the - 1. In a 320 x 240 image turned once,
// pixel (0,0) appears at (239,0), and from there this gives y = 240 - 1 - 239 = 0 and x = 0 again.
// The two functions have to be changed together.
CPoint UnturnImagePixel(CPoint turned, CSize imageSize, int turns)
{
    const LONG w = imageSize.cx, h = imageSize.cy;
    switch (turns & 3)
    {
    case 1:
        return CPoint(turned.y, h - 1 - turned.x);
    case 2:
        return CPoint(w - 1 - turned.x, h - 1 - turned.y);
    case 3:
        return CPoint(w - 1 - turned.y, turned.x);
    default:
        return turned;
    }
}

CSize TurnedImageSize(CSize imageSize, int turns)
{
    // An odd number of quarter turns swaps the sides.
    return (turns & 1) ? CSize(imageSize.cy, imageSize.cx) : imageSize;
}

CPoint IOvShapeViewInfo::ImageToClient(double x, double y) const
{
    const CPoint origin = GetOrigin();
    const double zoom = GetZoom();
    // Turning comes before zoom and origin, because it works in unturned image coordinates;
    // ClientToImage undoes the steps in the opposite order.
    TurnImagePoint(x, y, GetImageSize(), GetRotation());
    return CPoint(origin.x + static_cast<int>(std::lround(x * zoom)),
                  origin.y + static_cast<int>(std::lround(y * zoom)));
}

CPoint IOvShapeViewInfo::ClientToImage(CPoint point) const
{
    const CPoint origin = GetOrigin();
    // A zoom of zero or less counts as 1, which keeps the divisions below defined.
    const double zoom = GetZoom() > 0 ? GetZoom() : 1.0;
    // floor instead of a plain cast, which would round towards zero: one window pixel left of the
    // origin at zoom 4 has to give -1, not image column 0. The result is not limited to the image,
    // so a caller has to check it.
    const CPoint turned(static_cast<int>(std::floor((point.x - origin.x) / zoom)),
                        static_cast<int>(std::floor((point.y - origin.y) / zoom)));
    return UnturnImagePixel(turned, GetImageSize(), GetRotation());
}

// --- the base ---

CString COvShape::GetCaption() const
{
    return m_name;
}

// Right and bottom are the largest point coordinates themselves, not one past them as usual for a
// CRect: points at 2 and 5 give left 2 and right 5, which are four columns. Without points the
// result is an empty rectangle at the origin, so the area code tests m_points first.
CRect COvShape::GetBounds() const
{
    if (m_points.empty())
        return CRect();
    CRect r(m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y);
    for (const CPoint& p : m_points)
    {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

CPoint COvShape::GetCenter() const
{
    const CRect r = GetBounds();
    // An odd distance rounds towards left and top: 3 and 6 give 4.
    return CPoint(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
}

void COvShape::Offset(int dx, int dy)
{
    for (CPoint& p : m_points)
    {
        p.x += dx;
        p.y += dy;
    }
}

void COvShape::GetPixels(std::vector<CPoint>& pixels, int width, int height) const
{
    pixels.clear();
    VisitPixels(width, height, [&pixels](int x, int y) { pixels.emplace_back(x, y); });
}

// Gathers the extremes, their places and the mean in one walk over the shape's pixels. Without a
// usable thermogram, or with no pixel over the image, valid is not set, and a caller has to test
// it before using the numbers.
OvShapeValues COvShape::GetValues(const CThermo* thermo) const
{
    OvShapeValues values;
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return values;
    double sum = 0;
    VisitPixels(thermo->m_width, thermo->m_height,
                [&](int x, int y)
                {
                    const double t = thermo->GetPixelValueT_Work(x, y);
                    // The count test lets the first pixel set both extremes whatever the fields
                    // start with. The strict comparison keeps the first visited pixel among equal
                    // ones.
                    if (values.count == 0 || t < values.min)
                    {
                        values.min = t;
                        values.minAt = CPoint(x, y);
                    }
                    if (values.count == 0 || t > values.max)
                    {
                        values.max = t;
                        values.maxAt = CPoint(x, y);
                    }
                    sum += t;
                    ++values.count;
                });
    // Also guards the division: a shape lying wholly off the image has a count of zero.
    if (values.count > 0)
    {
        values.valid = true;
        values.mean = sum / values.count;
    }
    return values;
}

// The base versions of the three command methods serve kinds without a menu: nothing is inserted,
// nothing runs, and an entry that asks is greyed.
int COvShape::InsertCommands(CMenu*, UINT, UINT) const
{
    return 0;
}

BOOL COvShape::ExecuteCommand(int, const IOvShapeViewInfo&, IOvClient2View*)
{
    return FALSE;
}

void COvShape::UpdateCommand(int, CCmdUI* cmdUI) const
{
    if (cmdUI)
        cmdUI->Enable(FALSE);
}

// --- spot ---

CString COvShapeSpot::GetCaption() const
{
    return WithName("OVL0101", "Spot", m_name);
}

// A spot off the image visits nothing, which makes GetTemperature return false.
void COvShapeSpot::VisitPixels(int width, int height, const PixelVisitor& visit) const
{
    if (m_points.empty())
        return;
    const CPoint p = m_points[0];
    if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
        visit(p.x, p.y);
}

bool COvShapeSpot::GetTemperature(const CThermo* thermo, double& value) const
{
    const OvShapeValues values = GetValues(thermo);
    if (!values.valid)
        return false;
    // At most one pixel is visited, so minimum, maximum and mean agree. On failure the caller's
    // value is left untouched.
    value = values.max;
    return true;
}

BOOL COvShapeSpot::HitTest(CPoint client, const IOvShapeViewInfo& info) const
{
    if (m_points.empty())
        return FALSE;
    const std::vector<POINT> points = ToClient(m_points, info);
    // The cross is drawn 6 pixels each way; a click on it counts.
    return std::abs(client.x - points[0].x) <= 6 && std::abs(client.y - points[0].y) <= 6;
}

void COvShapeSpot::Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const
{
    if (!dc || m_points.empty())
        return;
    const POINT c = ToClient(m_points, info)[0];
    DrawTwice(dc, selected,
              [&]
              {
                  // LineTo leaves out its end point: with the thin pen the arms cover offsets -6
                  // to -2 and 2 to 6, and the three pixels in the middle stay free to show the
                  // measured place.
                  dc->MoveTo(c.x - 6, c.y);
                  dc->LineTo(c.x - 1, c.y);
                  dc->MoveTo(c.x + 2, c.y);
                  dc->LineTo(c.x + 7, c.y);
                  dc->MoveTo(c.x, c.y - 6);
                  dc->LineTo(c.x, c.y - 1);
                  dc->MoveTo(c.x, c.y + 2);
                  dc->LineTo(c.x, c.y + 7);
              });
    DrawName(dc, m_name, {c.x + 6, c.y + 4}, selected);
}

// --- line ---

CString COvShapeLine::GetCaption() const
{
    return WithName("OVL0102", "Line", m_name);
}

void COvShapeLine::VisitPixels(int width, int height, const PixelVisitor& visit) const
{
    if (m_points.empty())
        return;
    // A polyline's corners belong to two segments; each pixel is visited once.
    CPoint last(std::numeric_limits<int>::min(), 0);
    // Compares with the pixel just before, which is enough for a shared corner. Where a line
    // crosses itself later, the pixel is visited again and appears twice in the profile.
    auto once = [&](int x, int y)
    {
        if (x == last.x && y == last.y)
            return;
        last = CPoint(x, y);
        if (x >= 0 && y >= 0 && x < width && y < height)
            visit(x, y);
    };
    // A single point forms no segment, so the loop below would visit nothing.
    if (m_points.size() == 1)
        once(m_points[0].x, m_points[0].y);
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
    {
        // Only the part of the segment over the image is walked, so that a hostile point far away
        // costs nothing.
        CPoint a = m_points[i], b = m_points[i + 1];
        // A segment that misses the image is skipped; the others continue in point order, which
        // GetProfile relies on.
        if (ClipSegment(a, b, width, height))
            VisitSegment(a, b, once);
    }
}

// Takes one sample per visited pixel, not per unit of length: over a large enough image, (0,0) to
// (10,0) and (0,0) to (10,10) both give 11 values.
std::vector<double> COvShapeLine::GetProfile(const CThermo* thermo) const
{
    std::vector<double> profile;
    if (!thermo)
        return profile;
    VisitPixels(thermo->m_width, thermo->m_height,
                [&](int x, int y) { profile.push_back(thermo->GetPixelValueT_Work(x, y)); });
    return profile;
}

BOOL COvShapeLine::HitTest(CPoint client, const IOvShapeViewInfo& info) const
{
    return NearPolyline(client, ToClient(m_points, info), false);
}

void COvShapeLine::Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const
{
    if (!dc || m_points.empty())
        return;
    const std::vector<POINT> points = ToClient(m_points, info);
    DrawTwice(dc, selected, [&] { dc->Polyline(points.data(), static_cast<int>(points.size())); });
    // Handles follow the line so that they lie on top of it.
    if (selected)
        DrawHandles(dc, points);
    DrawName(dc, m_name, {points.back().x + 4, points.back().y + 2}, selected);
}

// Returns how many entries were inserted. Entry i has the id firstId + i, and that i is the index
// that ExecuteCommand and UpdateCommand take, so the three methods must agree on the order.
int COvShapeLine::InsertCommands(CMenu* menu, UINT position, UINT firstId) const
{
    if (!menu)
        return 0;
    menu->InsertMenu(position, MF_BYPOSITION | MF_STRING | (m_excluded ? 0 : MF_CHECKED), firstId,
                     TranslateText("OVL0110", "Show in Diagram"));
    return 1;
}

BOOL COvShapeLine::ExecuteCommand(int index, const IOvShapeViewInfo&, IOvClient2View*)
{
    if (index != 0)
        return FALSE;
    // Only the flag changes here and no event is sent; TRUE tells the caller that the shape
    // changed. A diagram drops the line once it hears of the change through OnObjectChanged.
    m_excluded = !m_excluded;
    return TRUE;
}

void COvShapeLine::UpdateCommand(int index, CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    cmdUI->Enable(index == 0);
    // The tick means "shown", the opposite of the stored flag.
    if (index == 0)
        cmdUI->SetCheck(m_excluded ? 0 : 1);
}

// --- area ---

CString COvShapeArea::GetCaption() const
{
    return WithName("OVL0103", "Area", m_name);
}

// Every kind of area works within its bounds cut to the image, so corners far outside cost no
// extra time. The cut affects the loops alone: the shape itself is computed from the full bounds
// and is not distorted at the image's edge.
void COvShapeArea::VisitPixels(int width, int height, const PixelVisitor& visit) const
{
    if (m_points.empty() || width <= 0 || height <= 0)
        return;
    CRect b = GetBounds();
    const int left = std::max(0, static_cast<int>(b.left)), top = std::max(0, static_cast<int>(b.top));
    const int right = std::min(width - 1, static_cast<int>(b.right)),
              bottom = std::min(height - 1, static_cast<int>(b.bottom));
    if (left > right || top > bottom)
        return;
    // An area of one point, whatever its kind, is handled here and covers that one pixel.
    if (m_areaKind == areaRectangle || m_points.size() < 2)
    {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                visit(x, y);
        return;
    }
    if (m_areaKind == areaEllipse)
    {
        // The ellipse inscribed in the bounds (pixel centres inside it).
        const double cx = (b.left + b.right + 1) / 2.0, cy = (b.top + b.bottom + 1) / 2.0;
        // The + 1 accounts for the inclusive bounds: columns 2 to 5 give the centre 4.0 and the
        // radius 2.0. It also keeps both radii at 0.5 or more, so the divisions below are defined.
        const double rx = (b.right - b.left + 1) / 2.0, ry = (b.bottom - b.top + 1) / 2.0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
            {
                const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
                if (nx * nx + ny * ny <= 1.0)
                    visit(x, y);
            }
        return;
    }
    // Row by row: the crossings of the row's pixel centres with the edges bound the spans
    // inside (even-odd rule), so a polygon of many corners over a large image stays cheap.
    const size_t n = m_points.size();
    std::vector<double> crossings;
    for (int y = top; y <= bottom; ++y)
    {
        const double cy = y + 0.5;
        crossings.clear();
        // j trails i by one and starts at the last point, so the closing edge is included.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
        {
            const double yi = m_points[i].y + 0.5, yj = m_points[j].y + 0.5;
            // An edge counts if its ends lie on different sides of the row, where a corner exactly
            // on the row goes with the lower values. Each row thus gets an even number of
            // crossings, and a horizontal edge is never taken, so yj - yi is not zero in the
            // division.
            if ((yi > cy) != (yj > cy))
            {
                const double xi = m_points[i].x + 0.5, xj = m_points[j].x + 0.5;
                crossings.push_back((xj - xi) * (cy - yi) / (yj - yi) + xi);
            }
        }
        // Edges come in corner order, while the pairs below need the crossings from left to right.
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2)
        {
            // Pixels whose centre x + 0.5 lies in [from, to).
            const int from = std::max(left, static_cast<int>(std::ceil(crossings[k] - 0.5)));
            // The end of a span is left out: crossings at 2.5 and 6.5 give the pixels 2 to 5,
            // whose centres run from 2.5 to 5.5.
            const int to = std::min(right, static_cast<int>(std::ceil(crossings[k + 1] - 0.5)) - 1);
            for (int x = from; x <= to; ++x)
                visit(x, y);
        }
    }
}

// Only the outline can be hit, not the inside, so a shape lying within a large area can still be
// reached by a click.
BOOL COvShapeArea::HitTest(CPoint client, const IOvShapeViewInfo& info) const
{
    if (m_points.size() < 2)
        return NearPolyline(client, ToClient(m_points, info), false);
    if (m_areaKind == areaPolygon)
        return NearPolyline(client, ToClient(m_points, info), true);
    CPoint tl, br;
    AreaClientCorners(GetBounds(), info, tl, br);
    if (m_areaKind == areaEllipse)
    {
        const double cx = (tl.x + br.x) / 2.0, cy = (tl.y + br.y) / 2.0;
        // At least one pixel, so that a very flat ellipse does not divide by zero.
        const double rx = std::max(1.0, (br.x - tl.x) / 2.0), ry = std::max(1.0, (br.y - tl.y) / 2.0);
        // d is 1 on the outline and grows outwards; its distance from 1 times the smaller radius
        // stands for the pixels between. With radii 50 and 30, a point 55 out on the long axis has
        // d = 1.1, counts as 3 pixels away and is a hit.
        const double d = std::sqrt(std::pow((client.x - cx) / rx, 2) + std::pow((client.y - cy) / ry, 2));
        return std::fabs(d - 1.0) * std::min(rx, ry) <= kHitTolerance;
    }
    // Turned back into an outline in window coordinates; the rectangle stays upright under quarter
    // turns, so two corners describe it.
    const std::vector<POINT> corners{{tl.x, tl.y}, {br.x, tl.y}, {br.x, br.y}, {tl.x, br.y}};
    return NearPolyline(client, corners, true);
}

void COvShapeArea::Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const
{
    if (!dc || m_points.empty())
        return;
    const std::vector<POINT> points = ToClient(m_points, info);
    CPoint tl, br;
    AreaClientCorners(GetBounds(), info, tl, br);
    DrawTwice(dc, selected,
              [&]
              {
                  // Polygon closes its outline itself. Ellipse and Rectangle leave out their right
                  // and bottom limits, hence br + 1.
                  if (m_areaKind == areaPolygon)
                      dc->Polygon(points.data(), static_cast<int>(points.size()));
                  else if (m_areaKind == areaEllipse)
                      dc->Ellipse(tl.x, tl.y, br.x + 1, br.y + 1);
                  else
                      dc->Rectangle(tl.x, tl.y, br.x + 1, br.y + 1);
              });
    if (selected)
        DrawHandles(dc, points);
    DrawName(dc, m_name, {tl.x + 3, tl.y + 2}, selected);
}

int COvShapeArea::InsertCommands(CMenu* menu, UINT position, UINT firstId) const
{
    if (!menu)
        return 0;
    menu->InsertMenu(position, MF_BYPOSITION | MF_STRING | (m_excluded ? 0 : MF_CHECKED), firstId,
                     TranslateText("OVL0110", "Show in Diagram"));
    // The second entry must keep index 1, which ExecuteCommand and UpdateCommand tie to the
    // extremes.
    menu->InsertMenu(position + 1, MF_BYPOSITION | MF_STRING | (m_showExtremes ? MF_CHECKED : 0), firstId + 1,
                     TranslateText("OVL0111", "Mark Hottest and Coldest Pixel"));
    return 2;
}

BOOL COvShapeArea::ExecuteCommand(int index, const IOvShapeViewInfo&, IOvClient2View*)
{
    if (index == 0)
        m_excluded = !m_excluded;
    else if (index == 1)
        m_showExtremes = !m_showExtremes;
    else
        return FALSE;
    // Reached only after one of the two flags was switched; an unknown index has already returned
    // FALSE.
    return TRUE;
}

void COvShapeArea::UpdateCommand(int index, CCmdUI* cmdUI) const
{
    if (!cmdUI)
        return;
    cmdUI->Enable(index == 0 || index == 1);
    if (index == 0)
        cmdUI->SetCheck(m_excluded ? 0 : 1);
    else if (index == 1)
        cmdUI->SetCheck(m_showExtremes ? 1 : 0);
}

// --- note and arrow ---

CString COvShapeNote::GetCaption() const
{
    return m_withText ? WithName("OVL0104", "Note", m_name) : WithName("OVL0105", "Arrow", m_name);
}

void COvShapeNote::VisitPixels(int width, int height, const PixelVisitor& visit) const
{
    // A note marks a place; it measures nothing but its anchor.
    if (m_points.empty())
        return;
    // The second point of an arrow, its tail, has no part in the measured values.
    const CPoint p = m_points[0];
    if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)
        visit(p.x, p.y);
}

BOOL COvShapeNote::HitTest(CPoint client, const IOvShapeViewInfo& info) const
{
    const std::vector<POINT> points = ToClient(m_points, info);
    if (points.empty())
        return FALSE;
    if (!m_withText)
        return NearPolyline(client, points, false);
    // The text box starts at the anchor.
    const int chars = std::max(4, m_text.GetLength());
    // The size is an estimate, as no device context is at hand to measure the text: 7 pixels a
    // character and 16 in height, with the tolerance around it. Five characters count as 35
    // pixels; shorter and empty texts count as four characters, so they can still be clicked.
    const CRect box(points[0].x - kHitTolerance, points[0].y - kHitTolerance, points[0].x + 7 * chars + kHitTolerance,
                    points[0].y + 16 + kHitTolerance);
    return box.PtInRect(client);
}

void COvShapeNote::Draw(CDC* dc, const IOvShapeViewInfo& info, BOOL selected) const
{
    const std::vector<POINT> points = ToClient(m_points, info);
    if (!dc || points.empty())
        return;
    if (m_withText)
    {
        // A note without text shows its name instead.
        DrawName(dc, m_text.IsEmpty() ? m_name : m_text, points[0], selected);
        return;
    }
    const POINT head = points[0];
    // An arrow with a single point gets a tail 20 window pixels to the right and below, at any
    // zoom.
    const POINT tail = points.size() > 1 ? points[1] : POINT{head.x + 20, head.y + 20};
    // The direction runs from the head back to the tail, so the two barbs, 10 pixels long and 0.4
    // radians (about 23 degrees) off the shaft, point backwards.
    const double angle = std::atan2(double(tail.y - head.y), double(tail.x - head.x));
    const POINT w1{head.x + static_cast<int>(std::lround(10 * std::cos(angle + 0.4))),
                   head.y + static_cast<int>(std::lround(10 * std::sin(angle + 0.4)))};
    const POINT w2{head.x + static_cast<int>(std::lround(10 * std::cos(angle - 0.4))),
                   head.y + static_cast<int>(std::lround(10 * std::sin(angle - 0.4)))};
    DrawTwice(dc, selected,
              [&]
              {
                  dc->MoveTo(tail.x, tail.y);
                  dc->LineTo(head.x, head.y);
                  dc->LineTo(w1.x, w1.y);
                  dc->MoveTo(head.x, head.y);
                  dc->LineTo(w2.x, w2.y);
              });
    if (selected)
        DrawHandles(dc, points);
}

// --- the collection ---

COvShapeCollection::COvShapeCollection() = default;
COvShapeCollection::~COvShapeCollection() = default;

// An invalid id finds nothing, so the empty focus and selection ids can be looked up without a
// test.
COvShapePtr COvShapeCollection::Find(COvShapeId id) const
{
    if (!id.IsValid())
        return nullptr;
    for (const COvShapePtr& shape : m_shapes)
        if (shape->GetId() == id)
            return shape;
    return nullptr;
}

int COvShapeCollection::IndexOf(COvShapeId id) const
{
    for (size_t i = 0; i < m_shapes.size(); ++i)
        if (m_shapes[i]->GetId() == id)
            return static_cast<int>(i);
    return -1;
}

int COvShapeCollection::CountOfKind(int kind) const
{
    if (kind == COvShape::kindAny)
        return GetCount();
    return static_cast<int>(
        std::count_if(m_shapes.begin(), m_shapes.end(), [kind](const COvShapePtr& s) { return s->GetKind() == kind; }));
}

CString COvShapeCollection::NumberedName(int kind, int number)
{
    const char* prefix = kind == COvShape::kindSpot   ? "Sp"
                         : kind == COvShape::kindLine ? "Li"
                         : kind == COvShape::kindArea ? "Ar"
                                                      : "No";
    CString name;
    name.Format("%s%d", prefix, number);
    return name;
}

// A reserved name is borne by no shape here but counts as taken, so MakeName steps over it.
void COvShapeCollection::ReserveName(const CString& name)
{
    if (!name.IsEmpty() && std::find(m_reservedNames.begin(), m_reservedNames.end(), name) == m_reservedNames.end())
        m_reservedNames.push_back(name);
}

BOOL COvShapeCollection::IsNameTaken(const CString& name) const
{
    return std::any_of(m_shapes.begin(), m_shapes.end(), [&](const COvShapePtr& s) { return s->GetName() == name; }) ||
           std::find(m_reservedNames.begin(), m_reservedNames.end(), name) != m_reservedNames.end();
}

// A name can occur twice in the result, when a shape bears a reserved name or two shapes were
// added with equal names.
std::vector<CString> COvShapeCollection::GetNames() const
{
    std::vector<CString> names = m_reservedNames;
    for (const COvShapePtr& shape : m_shapes)
        if (!shape->GetName().IsEmpty())
            names.push_back(shape->GetName());
    return names;
}

// Takes the lowest free number, so gaps are filled again: with Li1 and Li3 taken the next line
// becomes Li2.
CString COvShapeCollection::MakeName(int kind) const
{
    for (int n = 1;; ++n)
        if (CString name = NumberedName(kind, n); !IsNameTaken(name))
            return name;
}

COvShapePtr COvShapeCollection::Add(COvShapePtr shape)
{
    if (!shape)
        return nullptr;
    // A missing or already used id is replaced by a fresh one. A free id is kept and the counter
    // moves past it: with the counter at 4, a shape with id 9 stays 9 and the next new one gets
    // 10.
    if (!shape->GetId().IsValid() || Find(shape->GetId()))
        shape->SetId(COvShapeId(m_nextId++));
    else
        m_nextId = std::max(m_nextId, shape->GetId().Value() + 1);
    // Only an empty name is filled in; a name the shape brings along is not compared with the
    // others.
    if (shape->GetName().IsEmpty())
        shape->SetName(MakeName(shape->GetKind()));
    m_shapes.push_back(shape);
    Signal({OvShapeCollectEvent::kindAdded, 0, {shape}});
    return shape;
}

// Follows the id and name rules of Add, but places the shape. The position matters since HitTest
// searches from the back, so a later shape wins a click.
void COvShapeCollection::Insert(COvShapePtr shape, int position)
{
    if (!shape)
        return;
    if (!shape->GetId().IsValid() || Find(shape->GetId()))
        shape->SetId(COvShapeId(m_nextId++));
    else
        m_nextId = std::max(m_nextId, shape->GetId().Value() + 1);
    if (shape->GetName().IsEmpty())
        shape->SetName(MakeName(shape->GetKind()));
    // A position beyond the end means the end: 7 in a list of three becomes 3.
    position = std::clamp(position, 0, GetCount());
    m_shapes.insert(m_shapes.begin() + position, shape);
    Signal({OvShapeCollectEvent::kindAdded, 0, {shape}});
}

int COvShapeCollection::Remove(COvShapeId id)
{
    const int index = IndexOf(id);
    if (index < 0)
        return -1;
    // Keeps the shape alive through the event, after the list has let go of it.
    const COvShapePtr shape = m_shapes[static_cast<size_t>(index)];
    m_shapes.erase(m_shapes.begin() + index);
    m_selected.erase(std::remove(m_selected.begin(), m_selected.end(), id), m_selected.end());
    const bool wasFocused = m_focused == id;
    // Selection and focus are cleared before the first signal, so no sink finds the removed id in
    // them. The removal is signalled before the lost focus; a changed selection gets no event of
    // its own.
    if (wasFocused)
        m_focused = COvShapeId();
    Signal({OvShapeCollectEvent::kindRemoved, 0, {shape}});
    if (wasFocused)
        Signal({OvShapeCollectEvent::kindFocus, 0, {}});
    // The former position, which Insert accepts to put the shape back in its place.
    return index;
}

BOOL COvShapeCollection::Replace(const COvShapePtr& shape)
{
    if (!shape)
        return FALSE;
    const int index = IndexOf(shape->GetId());
    if (index < 0)
        return FALSE;
    // Selection and focus refer to the id, so they carry over to the new object.
    m_shapes[static_cast<size_t>(index)] = shape;
    Signal({OvShapeCollectEvent::kindChanged, COvShape::changeGeometry | COvShape::changeValues, {shape}});
    return TRUE;
}

void COvShapeCollection::RemoveAll()
{
    if (m_shapes.empty())
        return;
    std::vector<COvShapePtr> gone;
    // The swap empties the collection before the sinks are called, while the event still carries
    // the shapes. The id counter and the reserved names stay, so the ids handed out before are not
    // given to new shapes.
    gone.swap(m_shapes);
    m_selected.clear();
    const bool hadFocus = m_focused.IsValid();
    m_focused = COvShapeId();
    Signal({OvShapeCollectEvent::kindRemoved, 0, gone});
    if (hadFocus)
        Signal({OvShapeCollectEvent::kindFocus, 0, {}});
}

// For a change made on the shape itself, which the collection cannot notice; whoever alters a
// shape directly has to call this for the sinks to hear of it.
void COvShapeCollection::NotifyChanged(const COvShapePtr& shape, int detail)
{
    if (shape)
        Signal({OvShapeCollectEvent::kindChanged, detail, {shape}});
}

COvShapePtr COvShapeCollection::HitTest(CPoint client, const IOvShapeViewInfo& info) const
{
    // The last drawn lies on top.
    for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it)
        if ((*it)->HitTest(client, info))
            return *it;
    return nullptr;
}

void COvShapeCollection::Select(COvShapeId id, BOOL add)
{
    // An unknown id leaves the present selection alone, even when add is not set.
    if (!Find(id))
        return;
    if (!add)
        m_selected.clear();
    if (std::find(m_selected.begin(), m_selected.end(), id) == m_selected.end())
        m_selected.push_back(id);
    // The event carries the whole selection, not just the shape added, and is sent even if nothing
    // changed.
    Signal({OvShapeCollectEvent::kindSelection, 0, GetSelected()});
}

void COvShapeCollection::SelectKind(int kind)
{
    m_selected.clear();
    for (const COvShapePtr& shape : m_shapes)
        if (kind == COvShape::kindAny || shape->GetKind() == kind)
            m_selected.push_back(shape->GetId());
    Signal({OvShapeCollectEvent::kindSelection, 0, GetSelected()});
}

void COvShapeCollection::ClearSelection()
{
    if (m_selected.empty())
        return;
    m_selected.clear();
    Signal({OvShapeCollectEvent::kindSelection, 0, {}});
}

BOOL COvShapeCollection::IsSelected(COvShapeId id) const
{
    return std::find(m_selected.begin(), m_selected.end(), id) != m_selected.end();
}

// The order is that in which the shapes were selected, not their drawing order.
std::vector<COvShapePtr> COvShapeCollection::GetSelected() const
{
    std::vector<COvShapePtr> out;
    for (const COvShapeId& id : m_selected)
        if (COvShapePtr shape = Find(id))
            out.push_back(shape);
    return out;
}

// The first selected shape stands for the selection where a single one is wanted.
COvShapePtr COvShapeCollection::GetSelectedShape() const
{
    for (const COvShapeId& id : m_selected)
        if (COvShapePtr shape = Find(id))
            return shape;
    return nullptr;
}

void COvShapeCollection::SetFocused(COvShapeId id)
{
    // An unknown id is treated as "no focus" instead of being stored.
    if (id.IsValid() && !Find(id))
        id = COvShapeId();
    // No event without a change, so a sink that sets the same focus again in its handler does not
    // start a loop.
    if (id == m_focused)
        return;
    m_focused = id;
    COvShapePtr focused = Find(id);
    Signal(
        {OvShapeCollectEvent::kindFocus, 0, focused ? std::vector<COvShapePtr>{focused} : std::vector<COvShapePtr>{}});
}

// Sinks are not owned: each must be removed before it is destroyed. Adding one twice has no
// effect.
void COvShapeCollection::AddSink(IOvShapeCollectEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void COvShapeCollection::RemoveSink(IOvShapeCollectEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

// The loop runs over a copy because a handler may add or remove sinks. Each one is looked up again
// just before its call, so a sink removed meanwhile is not touched; one added meanwhile hears the
// next event first.
void COvShapeCollection::Signal(const OvShapeCollectEvent& event)
{
    // A sink may leave while it hears the event; the ones left still hear it.
    for (IOvShapeCollectEventSink* sink : std::vector<IOvShapeCollectEventSink*>(m_sinks))
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnShapeCollectEvent(this, event);
}
} // namespace quarnet
