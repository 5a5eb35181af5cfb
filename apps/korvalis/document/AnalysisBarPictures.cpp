/*
 * Draws toolbar pictures in code, each 16 by 16 pixels, and registers them side by side in one
 * strip as a bitmap resource. One table pairs every id with a drawing function, and both the strip
 * and the id list are made by walking that table, so position i in the list is slot i in the
 * strip. Each drawing works through a canvas that looks at its own slot of the strip's pixel
 * buffer and drops whatever falls outside. Later strokes replace earlier ones without blending, so
 * the order of the calls inside a drawing matters.
 */
#include "korvalis/document/AnalysisBarPictures.h"

#include "afx/Resource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
constexpr int kSize = 16;
// Colours are 0xAARRGGBB with full alpha: kBlue is alpha FF, red 20, green 50, blue C0. The
// drawings also pass a plain 0 as a colour, which puts back the transparent ground and so works as
// an eraser.
constexpr uint32_t kInk = 0xFF202020u, kBlue = 0xFF2050C0u, kRed = 0xFFC02020u, kGreen = 0xFF208040u,
                   kNote = 0xFFF0D060u, kWood = 0xFFD8B070u, kWhite = 0xFFFFFFFFu;

// One picture being drawn, on a transparent ground.
class Canvas
{
public:
    // Points at the top left pixel of one picture inside a wider buffer. The stride is the width
    // of that whole buffer in pixels, not bytes; the canvas does not own the buffer, which must
    // outlive it.
    explicit Canvas(uint32_t* pixels, int stride) : m_pixels(pixels), m_stride(stride) {}

    // Every shape ends up here, and the range test is what lets shapes overrun the square. Without
    // it x = 16 would land in the first column of the next picture in the strip.
    void Dot(int x, int y, uint32_t c)
    {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize)
            m_pixels[static_cast<size_t>(y) * m_stride + x] = c;
    }
    // Bresenham's line in whole numbers, both ends included; equal ends give a single dot.
    void Line(int x0, int y0, int x1, int y1, uint32_t c)
    {
        // dy is kept negative so that one error term serves both axes. From (1,12) to (5,4) dx is
        // 4, dy is -8 and err starts at -4: the first step goes diagonally to (2,11), the next
        // straight up to (2,10), and so on, two rows for each column.
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;)
        {
            Dot(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                break;
            // Taken once before either step, so that both tests judge the same error and a
            // diagonal move can change x and y in one round.
            const int e2 = 2 * err;
            if (e2 >= dy)
                err += dy, x0 += sx;
            if (e2 <= dx)
                err += dx, y0 += sy;
        }
    }
    void Frame(int l, int t, int r, int b, uint32_t c)
    {
        Line(l, t, r, t, c);
        Line(r, t, r, b, c);
        Line(r, b, l, b, c);
        Line(l, b, l, t, c);
    }
    // Both corners are included, so Fill(0, 9, 15, 15, 0) clears rows 9 to 15 completely. A right
    // edge left of the left edge draws nothing.
    void Fill(int l, int t, int r, int b, uint32_t c)
    {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                Dot(x, y, c);
    }
    // The ring of an ellipse centred at (cx, cy) with the radii, about one pixel wide.
    void Ellipse(double cx, double cy, double rx, double ry, uint32_t c)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // The distance is 1 on the ring itself; scaled by the smaller radius it roughly
                // becomes pixels, and 0.55 to each side makes the width. With centre 7.5 and
                // radius 4, pixel (12,7) is about 0.53 off and drawn, (13,7) about 1.5 off and
                // not. The radii are divisors and must not be zero.
                const double u = (x - cx) / rx, v = (y - cy) / ry;
                const double d = std::sqrt(u * u + v * v);
                if (std::fabs(d - 1.0) * std::min(rx, ry) <= 0.55)
                    Dot(x, y, c);
            }
    }
    void Disc(double cx, double cy, double r, uint32_t c)
    {
        // Pixels are measured by their index here, not by their centre. A radius of 2.2 gives the
        // limit 4.84: offset (2,0) with 4 is in, (2,1) with 5 is out, which leaves a 3 by 3 block
        // with one more dot on each side.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    Dot(x, y, c);
    }
    // A filled polygon: the pixels whose centres lie inside it.
    void Polygon(std::initializer_list<std::pair<double, double>> points, uint32_t c)
    {
        const std::vector<std::pair<double, double>> p(points);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const double px = x + 0.5, py = y + 0.5;
                bool inside = false;
                // Even-odd rule: every edge crossed to the right of the pixel centre flips the
                // state. j starts at the last point, so the outline closes by itself. A horizontal
                // edge fails the first test, which also keeps the division from having a zero
                // divisor.
                for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
                    if ((p[i].second > py) != (p[j].second > py) &&
                        px < (p[j].first - p[i].first) * (py - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                        inside = !inside;
                if (inside)
                    Dot(x, y, c);
            }
    }
    void Arrow(int x0, int y0, int x1, int y1, uint32_t c)
    {
        Line(x0, y0, x1, y1, c);
        // The two barbs run back from the tip, 4 pixels long and 0.75 radians to either side of
        // the shaft. For (2,13) to (13,2) they end at (9,2) and (13,6).
        const double a = std::atan2(y1 - y0, x1 - x0);
        for (double side : {2.5, -2.5})
            Line(x1, y1, x1 - static_cast<int>(std::lround(4 * std::cos(a + side / 2.0 * 0.6))),
                 y1 - static_cast<int>(std::lround(4 * std::sin(a + side / 2.0 * 0.6))), c);
    }

private:
    uint32_t* m_pixels;
    int m_stride;
};

void Cursor(Canvas& c)
{
    // The dark shape goes first and the smaller white one on top of it, so that a dark outline
    // remains.
    c.Polygon({{3, 1}, {3, 14}, {6.5, 10.5}, {9, 15}, {11, 14}, {8.5, 9.5}, {13, 9.5}}, kInk);
    c.Polygon({{4, 3.5}, {4, 11.5}, {6.8, 8.8}, {9.5, 13.5}, {10, 13.2}, {7.5, 8.5}, {10.5, 8.5}}, kWhite);
}

void Spot(Canvas& c)
{
    // The cross hairs come after the ring and run over it; they stop at 5 and start again at 10,
    // which leaves the centre open.
    c.Ellipse(7.5, 7.5, 4, 4, kRed);
    c.Line(7, 0, 7, 5, kInk);
    c.Line(7, 10, 7, 15, kInk);
    c.Line(0, 7, 5, 7, kInk);
    c.Line(10, 7, 15, 7, kInk);
}

void EndDots(Canvas& c, int x0, int y0, int x1, int y1, uint32_t colour)
{
    // The line first, then a 3 by 3 block over each end. An end on the border of the picture would
    // lose part of its block to the clipping.
    c.Line(x0, y0, x1, y1, colour);
    c.Fill(x0 - 1, y0 - 1, x0 + 1, y0 + 1, kInk);
    c.Fill(x1 - 1, y1 - 1, x1 + 1, y1 + 1, kInk);
}

void Ruler(Canvas& c, bool vertical)
{
    if (vertical)
    {
        c.Fill(5, 0, 10, 15, kWood);
        c.Frame(5, 0, 10, 15, kInk);
        // Marks at 2, 5, 8, 11 and 14; the odd ones reach to 7 and the even ones to 8, so long and
        // short marks alternate.
        for (int y = 2; y < 15; y += 3)
            c.Line(5, y, y % 2 ? 7 : 8, y, kInk);
    }
    else
    {
        c.Fill(0, 5, 15, 10, kWood);
        c.Frame(0, 5, 15, 10, kInk);
        for (int x = 2; x < 15; x += 3)
            c.Line(x, 5, x, x % 2 ? 7 : 8, kInk);
    }
}

// One table entry; its drawing function expects a slot that is still transparent.
struct Picture
{
    UINT id;
    std::function<void(Canvas&)> draw;
};

// Built at the first call and kept for the rest of the program. Moving an entry moves its id and
// its picture together.
const std::vector<Picture>& Pictures()
{
    static const std::vector<Picture> pictures = {
        // Undo and redo: a hooked arrow back and forth.
        {32788,
         [](Canvas& c)
         {
             // The full ring is drawn, then the lower half and the upper left quarter are erased,
             // leaving the upper right arc. The arrow starts at the top of that arc, (8,5), and
             // crosses the erased quarter, so it must follow the erasing.
             c.Ellipse(8, 9, 5, 4, kBlue);
             c.Fill(0, 9, 15, 15, 0);
             c.Fill(0, 0, 7, 8, 0);
             c.Arrow(8, 5, 2, 5, kBlue);
             c.Line(13, 9, 13, 12, kBlue);
         }},
        {33026,
         [](Canvas& c)
         {
             c.Ellipse(7, 9, 5, 4, kBlue);
             c.Fill(0, 9, 15, 15, 0);
             c.Fill(8, 0, 15, 8, 0);
             c.Arrow(7, 5, 13, 5, kBlue);
             c.Line(2, 9, 2, 12, kBlue);
         }},
        // The Select group and its tools.
        {33509, Cursor},
        {42, Cursor},
        {33515,
         [](Canvas& c)
         {
             c.Line(3, 12, 12, 3, kInk);
             c.Disc(3, 12, 2.2, kBlue);
             c.Disc(12, 3, 2.2, kRed);
         }},
        {33516,
         [](Canvas& c)
         {
             c.Ellipse(6, 6, 4.5, 4.5, kInk);
             c.Line(9, 9, 14, 14, kInk);
             c.Line(10, 9, 15, 14, kInk);
             c.Line(4, 6, 8, 6, kBlue);
             c.Line(6, 4, 6, 8, kBlue);
         }},
        {33517,
         [](Canvas& c)
         {
             for (int i = 1; i < 15; i += 2)
             {
                 c.Dot(i, 2, kInk);
                 c.Dot(i, 13, kInk);
                 c.Dot(1, i + 1, kInk);
                 c.Dot(14, i + 1, kInk);
             }
         }},
        // Spots.
        {33510, Spot},
        {33518, Spot},
        // Lines.
        {33511, [](Canvas& c) { EndDots(c, 2, 13, 13, 2, kBlue); }},
        {30, [](Canvas& c) { EndDots(c, 2, 13, 13, 2, kBlue); }},
        {31, [](Canvas& c) { EndDots(c, 2, 8, 13, 8, kBlue); }},
        {32, [](Canvas& c) { EndDots(c, 8, 2, 8, 13, kBlue); }},
        {33,
         [](Canvas& c)
         {
             c.Line(1, 12, 5, 4, kBlue);
             c.Line(5, 4, 10, 11, kBlue);
             c.Line(10, 11, 14, 3, kBlue);
             for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{1, 12}, {5, 4}, {10, 11}, {14, 3}})
                 c.Fill(x - 1, y - 1, x + 1, y + 1, kInk);
         }},
        {34,
         [](Canvas& c)
         {
             EndDots(c, 1, 7, 14, 7, kBlue);
             EndDots(c, 7, 1, 7, 14, kBlue);
         }},
        // Areas.
        {33512, [](Canvas& c) { c.Frame(2, 3, 13, 12, kBlue); }},
        {38, [](Canvas& c) { c.Frame(2, 3, 13, 12, kBlue); }},
        {39, [](Canvas& c) { c.Ellipse(7.5, 7.5, 6.5, 4.5, kBlue); }},
        {40, [](Canvas& c) { c.Ellipse(7.5, 7.5, 6, 6, kBlue); }},
        {41,
         [](Canvas& c)
         {
             c.Line(2, 12, 4, 3, kBlue);
             c.Line(4, 3, 12, 2, kBlue);
             c.Line(12, 2, 14, 9, kBlue);
             c.Line(14, 9, 8, 13, kBlue);
             c.Line(8, 13, 2, 12, kBlue);
         }},
        // Rulers and measures.
        {33513, [](Canvas& c) { Ruler(c, false); }},
        {43,
         [](Canvas& c)
         {
             // The slanted edge runs along x + y = 12, so each mark starts on it at (i, 12 - i)
             // and goes one pixel diagonally inwards.
             c.Polygon({{1, 11}, {11, 1}, {15, 5}, {5, 15}}, kWood);
             c.Line(1, 11, 11, 1, kInk);
             c.Line(5, 15, 15, 5, kInk);
             for (int i = 3; i < 11; i += 2)
                 c.Line(i, 12 - i, i + 1, 13 - i, kInk);
         }},
        {44, [](Canvas& c) { Ruler(c, false); }},
        {45, [](Canvas& c) { Ruler(c, true); }},
        {46,
         [](Canvas& c)
         {
             c.Line(2, 8, 13, 8, kInk);
             c.Line(1, 4, 1, 12, kInk);
             c.Line(14, 4, 14, 12, kInk);
             // Both arrows start near the middle and point outwards, so that their heads meet the
             // end bars.
             c.Arrow(8, 8, 2, 8, kInk);
             c.Arrow(7, 8, 13, 8, kInk);
         }},
        {47,
         [](Canvas& c)
         {
             c.Line(2, 13, 14, 13, kInk);
             c.Line(2, 13, 11, 2, kInk);
             // Of the circle around the corner of the angle, the part below the base and rows 0 to
             // 5 are erased; this also cuts the slanted arm off above row 6. The base is drawn
             // again to cover the arc where the two meet.
             c.Ellipse(2, 13, 7, 7, kRed);
             c.Fill(0, 14, 15, 15, 0);
             c.Fill(0, 0, 15, 5, 0);
             c.Line(2, 13, 14, 13, kInk);
         }},
        // Drawings.
        {33514,
         [](Canvas& c)
         {
             c.Fill(2, 1, 13, 14, kNote);
             c.Frame(2, 1, 13, 14, kInk);
             for (int y = 4; y <= 11; y += 3)
                 c.Line(4, y, 11, y, kInk);
         }},
        {228,
         [](Canvas& c)
         {
             c.Fill(2, 1, 13, 14, kNote);
             c.Frame(2, 1, 13, 14, kInk);
             for (int y = 4; y <= 11; y += 3)
                 c.Line(4, y, 11, y, kInk);
         }},
        {222, [](Canvas& c) { c.Arrow(2, 13, 13, 2, kGreen); }},
        {225, [](Canvas& c) { c.Frame(2, 3, 13, 12, kGreen); }},
        {226, [](Canvas& c) { c.Ellipse(7.5, 7.5, 6.5, 4.5, kGreen); }},
        // Delete the selection: a red cross.
        {371,
         [](Canvas& c)
         {
             // Three copies of each diagonal, shifted by one pixel, make the thick strokes.
             for (int d : {-1, 0, 1})
             {
                 c.Line(3 + d, 3, 12 + d, 12, kRed);
                 c.Line(12 + d, 3, 3 + d, 12, kRed);
             }
         }},
        // Play sound: a loudspeaker with its waves.
        {33095,
         [](Canvas& c)
         {
             c.Polygon({{1, 5.5}, {4.5, 5.5}, {8.5, 1.5}, {8.5, 14.5}, {4.5, 10.5}, {1, 10.5}}, kInk);
             // Clearing columns 0 to 9 turns the rings into waves on the right, but takes the
             // loudspeaker along, so it is drawn again afterwards.
             c.Ellipse(8, 8, 3.5, 3.5, kBlue);
             c.Ellipse(8, 8, 6.5, 6.5, kBlue);
             c.Fill(0, 0, 9, 15, 0);
             c.Polygon({{1, 5.5}, {4.5, 5.5}, {8.5, 1.5}, {8.5, 14.5}, {4.5, 10.5}, {1, 10.5}}, kInk);
         }},
    };
    return pictures;
}

afx::ImageResource Strip()
{
    const std::vector<Picture>& pictures = Pictures();
    afx::ImageResource strip;
    strip.width = kSize * static_cast<int>(pictures.size());
    strip.height = kSize;
    // All zero is the transparent ground that the drawings start from and erase back to.
    strip.argb.assign(static_cast<size_t>(strip.width) * kSize, 0);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        // Slot i begins i * 16 pixels into the first row and steps down by the full strip width.
        // Pixel (5,3) of the third picture is thus at 3 * width + 37.
        Canvas canvas(strip.argb.data() + i * kSize, strip.width);
        pictures[i].draw(canvas);
    }
    return strip;
}
} // namespace

const std::vector<UINT>& AnalysisBarPictureIds()
{
    // Made once from the same table as the strip; the reference handed out stays valid between
    // calls.
    static const std::vector<UINT> ids = []
    {
        std::vector<UINT> out;
        for (const Picture& p : Pictures())
            out.push_back(p.id);
        return out;
    }();
    return ids;
}

void RegisterAnalysisBarPictures(UINT bitmapId)
{
    static std::once_flag once;
    // The first id wins: a later call, even with another id, does nothing. If the registration
    // throws, the next call tries again.
    std::call_once(once, [bitmapId] { afx::RegisterBitmap(nullptr, bitmapId, Strip()); });
}
} // namespace quarnet
