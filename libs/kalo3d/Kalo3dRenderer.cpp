/*
 * Turns a grid of values into a picture on the CPU: the size and field are checked, every finite
 * grid point is projected to pixel coordinates plus a depth, and dots or cells are painted into
 * the caller's buffer. There is no depth buffer, so hiding rests on order alone: background, then
 * floor outline, then points or cells from far to near, later pixels overwriting earlier ones.
 * Height and colour both come from the same clamped position in the value range, so they agree.
 * Nothing is kept between calls.
 */
#include "kalo3d/Kalo3dRenderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quarnet
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// The height of the top of the range, relative to the longer side of the floor.
constexpr double kRelief = 0.35;
// 2^26 is 67,108,864 pixels, so 8192 x 8192 is just accepted.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// A COLORREF keeps red in its lowest byte, the picture in its third: RGB(255, 0, 0) is 0x000000FF
// and becomes 0x00FF0000.
uint32_t Pixel(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

// A mesh point in picture coordinates, y growing downwards. A larger depth is farther away; valid
// stays false for points without a finite value, and their other fields must not be used.
struct Projected
{
    float x = 0, y = 0, depth = 0;
    bool valid = false;
};

// Borrows the pixel vector, which must hold width x height entries and must not be resized while
// the canvas is in use.
class Canvas
{
public:
    Canvas(std::vector<uint32_t>& pixels, int width, int height) : m_pixels(pixels), m_w(width), m_h(height) {}

    void Set(int x, int y, uint32_t color)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_pixels[size_t(y) * size_t(m_w) + size_t(x)] = color;
    }

    void Triangle(const Projected& a, const Projected& b, const Projected& c, uint32_t color)
    {
        // The box is clipped to the canvas because the inner loop writes rows directly, without
        // the bounds check in Set. A triangle wholly outside ends up with min above max and is
        // dropped.
        const float minX = std::max(0.0f, std::floor(std::min({a.x, b.x, c.x})));
        const float maxX = std::min(float(m_w - 1), std::ceil(std::max({a.x, b.x, c.x})));
        const float minY = std::max(0.0f, std::floor(std::min({a.y, b.y, c.y})));
        const float maxY = std::min(float(m_h - 1), std::ceil(std::max({a.y, b.y, c.y})));
        if (minX > maxX || minY > maxY)
            return;
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-6f)
            return;
        // Turning or steep relief can reverse a triangle's winding; multiplying by the sign makes
        // inside positive either way.
        const float sign = area > 0 ? 1.0f : -1.0f;
        // Pixel centres inside or on an edge (a small tolerance closes the seams between triangles).
        constexpr float tolerance = -0.5f;
        for (int y = int(minY); y <= int(maxY); ++y)
        {
            const float py = float(y) + 0.5f;
            uint32_t* row = &m_pixels[size_t(y) * size_t(m_w)];
            for (int x = int(minX); x <= int(maxX); ++x)
            {
                const float px = float(x) + 0.5f;
                // Each w is the distance from the edge times the edge's length, so the tolerance
                // of -0.5 admits centres up to 0.05 pixel outside a 10-pixel edge.
                const float w0 = sign * ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x));
                const float w1 = sign * ((c.x - b.x) * (py - b.y) - (c.y - b.y) * (px - b.x));
                const float w2 = sign * ((a.x - c.x) * (py - c.y) - (a.y - c.y) * (px - c.x));
                if (w0 >= tolerance && w1 >= tolerance && w2 >= tolerance)
                    row[x] = color;
            }
        }
    }

    void Line(const Projected& a, const Projected& b, uint32_t color)
    {
        int x0 = int(std::lround(a.x)), y0 = int(std::lround(a.y));
        const int x1 = int(std::lround(b.x)), y1 = int(std::lround(b.y));
        // Lines far outside the canvas are not walked pixel by pixel.
        if (std::max(std::abs(x0), std::abs(y0)) > 4 * (m_w + m_h) || std::max(std::abs(x1), std::abs(y1)) > 4 * (m_w + m_h))
            return;
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        // Integer Bresenham with dy held negative. From (0,0) to (3,1) err starts at 3 - 1 = 2 and
        // the pixels are (0,0), (1,0), (2,1), (3,1).
        int err = dx + dy;
        for (;;)
        {
            Set(x0, y0, color);
            if (x0 == x1 && y0 == y1)
                break;
            // Both tests below must use this one value, taken before err changes, so that a step
            // can be diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy)
            {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx)
            {
                err += dx;
                y0 += sy;
            }
        }
    }

private:
    std::vector<uint32_t>& m_pixels;
    int m_w, m_h;
};
} // namespace

bool Kalo3dRender(const Kalo3dHeightField& field, e_Kalo3dDisplayMode mode, const Kalo3dSceneOrientation& orientation,
                  int width, int height, COLORREF background, std::vector<uint32_t>& pixels)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
    {
        pixels.clear();
        return false;
    }
    // Filled before the field is checked, so a field that cannot be drawn still leaves a
    // background picture of the requested size.
    pixels.assign(size_t(width) * size_t(height), Pixel(background));
    const int fw = field.width, fh = field.height;
    if (fw < 2 || fh < 2 || field.values.size() != size_t(fw) * size_t(fh))
        return false;

    // Works on a normalized copy, so out-of-range angles or zoom from the caller do no harm and
    // stay unchanged there.
    Kalo3dSceneOrientation view = orientation;
    view.Normalize();
    const double turn = view.turn * kPi / 180.0;
    const double tilt = view.tilt * kPi / 180.0;
    const double ct = std::cos(turn), st = std::sin(turn);
    const double cp = std::cos(tilt), sp = std::sin(tilt);
    const double longer = std::max(fw, fh) - 1.0;
    // The longer side gets length 1 and the other keeps the proportion: 40 x 30 points give sx 1
    // and sy 29/39, about 0.74.
    const double sx = (fw - 1) / longer, sy = (fh - 1) / longer;
    const double scale = view.zoom * 0.65 * std::min(width, height);
    const double lo = field.rangeMin;
    // An empty or reversed range falls back to a span of 1, which keeps the division in position
    // away from zero.
    const double span = field.rangeMax > field.rangeMin ? field.rangeMax - field.rangeMin : 1.0;
    // The middle of the relief sits in the middle of the picture.
    const double centreX = width / 2.0, centreY = height / 2.0 + kRelief * cp / 2.0 * scale;

    const auto project = [&](double gx, double gy, double z)
    {
        // Floor coordinates with the image's top row far away before turning.
        const double X = (gx / (fw - 1) - 0.5) * sx;
        // The divisors fw - 1 and fh - 1 are at least 1 thanks to the check for two points a side.
        const double Y = (0.5 - gy / (fh - 1)) * sy;
        const double xr = X * ct - Y * st;
        const double yr = X * st + Y * ct;
        Projected p;
        p.x = float(centreX + xr * scale);
        // Looking straight down, sp is 1 and cp practically 0: height no longer shifts the point,
        // but still lowers its depth, so higher points count as nearer.
        p.y = float(centreY - (yr * sp + z * cp) * scale);
        p.depth = float(yr * cp - z * sp);
        p.valid = true;
        return p;
    };
    const auto position = [&](double v) { return std::clamp((v - lo) / span, 0.0, 1.0); };
    const size_t paletteSize = field.palette.size();
    const auto color = [&](double v)
    {
        if (!paletteSize)
            return Pixel(RGB(128, 128, 128));
        // Rounds to the nearest entry: with two colours, positions below 0.5 take the first and
        // 0.5 upwards the second. The value must not be NaN, which holds because callers pass
        // values of valid points.
        const size_t i = std::min(paletteSize - 1, size_t(position(v) * double(paletteSize - 1) + 0.5));
        return Pixel(field.palette[i]);
    };

    std::vector<Projected> points(field.values.size());
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
        {
            const float v = field.values[size_t(y) * size_t(fw) + size_t(x)];
            if (std::isfinite(v))
                points[size_t(y) * size_t(fw) + size_t(x)] = project(x, y, position(v) * kRelief);
        }
    Canvas canvas(pixels, width, height);

    // The floor's outline, behind everything.
    const Projected corners[4] = {project(0, 0, 0), project(fw - 1, 0, 0), project(fw - 1, fh - 1, 0),
                                  project(0, fh - 1, 0)};
    const uint32_t floorColor = Pixel(RGB(150, 150, 150));
    for (int i = 0; i < 4; ++i)
        canvas.Line(corners[i], corners[(i + 1) % 4], floorColor);

    if (mode == e_Kalo3dDots)
    {
        std::vector<uint32_t> order;
        order.reserve(points.size());
        for (uint32_t i = 0; i < points.size(); ++i)
            if (points[i].valid)
                order.push_back(i);
        // Far points first, so that nearer dots overwrite them.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return points[a].depth > points[b].depth; });
        for (uint32_t i : order)
        {
            const uint32_t c = color(field.values[i]);
            const int x = int(points[i].x), y = int(points[i].y);
            canvas.Set(x, y, c);
            canvas.Set(x + 1, y, c);
            canvas.Set(x, y + 1, c);
            canvas.Set(x + 1, y + 1, c);
        }
        return true;
    }

    // Cells whose four corners have values, far to near.
    struct Cell
    {
        // The index of the cell's top-left point; the other corners are found at +1, +fw and +fw +
        // 1.
        uint32_t index;
        float depth;
    };
    std::vector<Cell> cells;
    cells.reserve(size_t(fw - 1) * size_t(fh - 1));
    for (int y = 0; y + 1 < fh; ++y)
        for (int x = 0; x + 1 < fw; ++x)
        {
            const size_t i = size_t(y) * size_t(fw) + size_t(x);
            const Projected& a = points[i];
            const Projected& b = points[i + 1];
            const Projected& c = points[i + size_t(fw)];
            const Projected& d = points[i + size_t(fw) + 1];
            if (a.valid && b.valid && c.valid && d.valid)
                cells.push_back(Cell{uint32_t(i), (a.depth + b.depth + c.depth + d.depth) / 4});
        }
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.depth > b.depth; });
    for (const Cell& cell : cells)
    {
        const size_t i = cell.index;
        const Projected& a = points[i];
        const Projected& b = points[i + 1];
        const Projected& c = points[i + size_t(fw)];
        const Projected& d = points[i + size_t(fw) + 1];
        // One flat colour per cell: corners 0, 0, 1, 1 average 0.5.
        const double mean =
            (double(field.values[i]) + field.values[i + 1] + field.values[i + size_t(fw)] + field.values[i + size_t(fw) + 1]) /
            4.0;
        const uint32_t c0 = color(mean);
        // The corners are walked a, b, d, c to go round the cell. Cells are not filled here, so
        // farther lines stay visible between nearer ones.
        if (mode == e_Kalo3dLattice)
        {
            canvas.Line(a, b, c0);
            canvas.Line(b, d, c0);
            canvas.Line(d, c, c0);
            canvas.Line(c, a, c0);
        }
        else
        {
            // Both halves share the diagonal a-d and the colour, so the split does not show.
            canvas.Triangle(a, b, d, c0);
            canvas.Triangle(a, d, c, c0);
        }
    }
    return true;
}
} // namespace quarnet
