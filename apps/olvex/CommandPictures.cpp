/*
 * Draws the command pictures as vector shapes and packs them into one ARGB strip. A table pairs
 * ids with drawing functions; it is turned into a map on first use, and both public functions look
 * ids up there. For each id with an entry, the strip function makes a bitmap of one cell, runs the
 * drawing on it through a scaled sketch, and copies the pixels to the cell's place. A drawing
 * paints in the order of its calls, later shapes over earlier ones, so reordering them changes the
 * picture. GDI+ must be started before a strip is asked for.
 */
#include "olvex/CommandPictures.h"

#include "gdi/GdiPlus.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

namespace quarnet
{
namespace
{
using Gdiplus::ARGB;
using Gdiplus::PointF;

// Colours are 0xAARRGGBB, and these are all opaque. None may be 0, since Box takes 0 to mean that
// a part is not painted.
constexpr ARGB kInk = 0xFF30343C, kBlue = 0xFF2D6CC0, kLightBlue = 0xFF8DB6E8, kGreen = 0xFF2E8B3E, kRed = 0xFFC83232,
               kAmber = 0xFFE8A317, kFolder = 0xFFF0C24A, kFolderEdge = 0xFFB0872A, kPaper = 0xFFFFFFFF,
               kPaperEdge = 0xFF6E7480, kGrey = 0xFF9AA0AA, kViolet = 0xFF4A1E7C, kHot = 0xFFE8562A,
               kWhiteHot = 0xFFFFE06A, kNote = 0xFFF6DE76;

// One picture being drawn, in units of a 16-unit square.
class PictureSketch
{
public:
    // The graphics is borrowed and must outlive the sketch. Its scale turns units into pixels for
    // pen widths too: at 32 pixels a 1.3 line is 2.6 pixels wide.
    explicit PictureSketch(Gdiplus::Graphics& graphics) : m_g(graphics) {}

    // The round caps reach half the width past both end points, so thick lines come out visibly
    // longer than their coordinates say.
    void Line(float x0, float y0, float x1, float y1, ARGB colour, float width = 1.3f)
    {
        Gdiplus::Pen pen(Gdiplus::Color(colour), width);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        m_g.DrawLine(&pen, x0, y0, x1, y1);
    }
    // An open path: the last point is not joined to the first. The round joins keep sharp corners
    // from growing spikes.
    void Lines(std::initializer_list<PointF> points, ARGB colour, float width = 1.3f)
    {
        const std::vector<PointF> p(points);
        Gdiplus::Pen pen(Gdiplus::Color(colour), width);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        m_g.DrawLines(&pen, p.data(), static_cast<INT>(p.size()));
    }
    // GDI+ closes the polygon itself, so callers don't repeat the first point.
    void Fill(std::initializer_list<PointF> points, ARGB colour)
    {
        const std::vector<PointF> p(points);
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        m_g.FillPolygon(&brush, p.data(), static_cast<INT>(p.size()));
    }
    void Shape(std::initializer_list<PointF> points, ARGB fill, ARGB edge, float width = 1.0f)
    {
        // The fill goes first because the edge is centred on the outline: half of its width lies
        // inside and would be covered by a later fill.
        Fill(points, fill);
        const std::vector<PointF> p(points);
        Gdiplus::Pen pen(Gdiplus::Color(edge), width);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        m_g.DrawPolygon(&pen, p.data(), static_cast<INT>(p.size()));
    }
    // A fill of 0 leaves the inside clear and an edge of 0 leaves out the outline. The edge is
    // centred on the rectangle: a box from 2 to 14 with an edge of 1 covers 1.5 to 14.5.
    void Box(float x, float y, float w, float h, ARGB fill, ARGB edge = 0, float width = 1.0f)
    {
        if (fill)
        {
            Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
            m_g.FillRectangle(&brush, x, y, w, h);
        }
        if (edge)
        {
            Gdiplus::Pen pen(Gdiplus::Color(edge), width);
            m_g.DrawRectangle(&pen, x, y, w, h);
        }
    }
    void Disc(float cx, float cy, float r, ARGB colour)
    {
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        // GDI+ wants the bounding box: centre 8 and radius 7 become a square from 1 to 15.
        m_g.FillEllipse(&brush, cx - r, cy - r, 2 * r, 2 * r);
    }
    // The radii run to the middle of the stroke, so a radius of 6.5 with width 1.2 reaches 7.1
    // from the centre.
    void Ring(float cx, float cy, float rx, float ry, ARGB colour, float width = 1.3f)
    {
        Gdiplus::Pen pen(Gdiplus::Color(colour), width);
        m_g.DrawEllipse(&pen, cx - rx, cy - ry, 2 * rx, 2 * ry);
    }
    // An arc from angle a0 to a1 (degrees, clockwise from three o'clock, as the screen goes).
    void Arc(float cx, float cy, float r, float a0, float a1, ARGB colour, float width = 1.5f)
    {
        std::vector<PointF> p;
        // 24 steps give 25 points, joined by straight lines. An end angle below the start runs
        // anticlockwise, and one above 360 simply goes on round: 200 to 430 is a sweep of 230
        // degrees.
        const int steps = 24;
        for (int i = 0; i <= steps; ++i)
        {
            const double a = (a0 + (a1 - a0) * i / steps) * 3.14159265358979 / 180.0;
            p.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
        }
        Gdiplus::Pen pen(Gdiplus::Color(colour), width);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        m_g.DrawLines(&pen, p.data(), static_cast<INT>(p.size()));
    }
    // A filled arrowhead with its tip at (x, y), pointing along the angle (degrees).
    void Head(float x, float y, float angle, ARGB colour, float size = 4.0f)
    {
        // Both rear corners lie at the given size from the tip, 0.5 radians (about 29 degrees) to
        // either side of the shaft. With the tip at (14, 8), angle 0 and size 4 they are near
        // (10.5, 6.1) and (10.5, 9.9).
        const double a = angle * 3.14159265358979 / 180.0, spread = 0.5;
        const auto at = [&](double turn)
        {
            return PointF(static_cast<float>(x - size * std::cos(a + turn)),
                          static_cast<float>(y - size * std::sin(a + turn)));
        };
        const std::vector<PointF> p{PointF(x, y), at(spread), at(-spread)};
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        m_g.FillPolygon(&brush, p.data(), 3);
    }
    void Arrow(float x0, float y0, float x1, float y1, ARGB colour, float width = 1.6f)
    {
        const float angle = static_cast<float>(std::atan2(y1 - y0, x1 - x0) * 180.0 / 3.14159265358979);
        // The shaft stops 2 units before the tip, so that its round cap doesn't show beyond the
        // point of the head. From (2, 8) to (14, 8) the share is 2/12 and the shaft ends at x =
        // 12. The lower limit of 1 keeps an arrow of no length from dividing by zero.
        const float back = 2.0f / std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
        Line(x0, y0, x1 - (x1 - x0) * back, y1 - (y1 - y0) * back, colour, width);
        Head(x1, y1, angle, colour, 4.5f);
    }

private:
    Gdiplus::Graphics& m_g;
};

// Shared parts of several pictures.
void PicPage(PictureSketch& s, float x = 3, float y = 1, float w = 10, float h = 14)
{
    // The upper right corner is cut by 3 units, so a page must be wider and taller than that. By
    // default the cut runs from (10, 1) to (13, 4).
    s.Shape({{x, y}, {x + w - 3, y}, {x + w, y + 3}, {x + w, y + h}, {x, y + h}}, kPaper, kPaperEdge);
    // The two inner sides of the turned corner, which make the cut look like a fold.
    s.Lines({{x + w - 3, y}, {x + w - 3, y + 3}, {x + w, y + 3}}, kPaperEdge, 0.8f);
}
// Here y is the height of the first line, not of a box around them: y = 6 with four lines gives 6,
// 8.5, 11 and 13.5.
void PicTextLines(PictureSketch& s, float x, float y, float w, int count, float step = 2.5f)
{
    for (int i = 0; i < count; ++i)
        s.Line(x, y + i * step, x + w, y + i * step, kGrey, 0.9f);
}
void PicFolder(PictureSketch& s, float y = 3)
{
    // The folder is 11 units high with its tab, so y = 4 puts its foot at 15; a larger y would
    // soon leave the square.
    s.Shape({{1, y}, {6, y}, {7.5f, y + 2}, {15, y + 2}, {15, y + 11}, {1, y + 11}}, kFolder, kFolderEdge);
    s.Line(1.5f, y + 4, 14.5f, y + 4, kFolderEdge, 0.8f);
}
// A small thermogram: a violet ground with a hot spot.
void PicThermogram(PictureSketch& s, float x, float y, float w, float h)
{
    s.Box(x, y, w, h, kViolet, kInk, 0.8f);
    // Taken from the shorter side, so the spot stays round and inside a wide picture: 6 by 6 gives
    // a radius of 1.8.
    const float r = std::min(w, h) * 0.3f;
    // Marks laid on the spot must repeat this position. In the picture of the analyser view the
    // box (1, 2, 14, 12) puts it at 1 + 8.4 = 9.4 and 2 + 5.4 = 7.4, the centre given to the spot
    // mark there.
    s.Disc(x + w * 0.6f, y + h * 0.45f, r, kHot);
    s.Disc(x + w * 0.6f, y + h * 0.45f, r * 0.45f, kWhiteHot);
}
// The radius is measured along each axis, so the cross fills a square of twice that side, plus the
// caps.
void PicCross(PictureSketch& s, float cx, float cy, float r, ARGB colour = kRed, float width = 1.8f)
{
    s.Line(cx - r, cy - r, cx + r, cy + r, colour, width);
    s.Line(cx + r, cy - r, cx - r, cy + r, colour, width);
}
void PicFloppy(PictureSketch& s, float x, float y, float size)
{
    // The proportions are laid out for a side of 14 and scaled to the size asked for: 11 gives a
    // factor of about 0.79.
    const float k = size / 14.0f;
    s.Shape({{x, y}, {x + 11 * k, y}, {x + 14 * k, y + 3 * k}, {x + 14 * k, y + 14 * k}, {x, y + 14 * k}}, kBlue, kInk,
            0.8f);
    s.Box(x + 3 * k, y + 0.5f, 7 * k, 4 * k, kPaper);
    s.Box(x + 2.5f * k, y + 8 * k, 9 * k, 5 * k, kLightBlue);
}
void PicClipboard(PictureSketch& s)
{
    s.Box(2.5f, 2.5f, 11, 12.5f, 0xFFC89A5A, 0xFF7A5A2A);
    // Painted after the board, so that the clip lies over its top edge.
    s.Box(5.5f, 1, 5, 3, kGrey, kInk, 0.8f);
}
void PicMagnifier(PictureSketch& s, float cx, float cy, float r)
{
    s.Disc(cx, cy, r, 0xFFEAF2FF);
    s.Ring(cx, cy, r, r, kInk, 1.4f);
    // The handle starts on the rim, as 0.7 of the radius along both axes is 0.99 of it on the
    // diagonal. It ends at 1.8 radii: centre 6.5 with radius 4.5 reaches 14.6, which is what
    // limits the size of a glass in the square.
    s.Line(cx + r * 0.7f, cy + r * 0.7f, cx + r * 1.8f, cy + r * 1.8f, kInk, 2.2f);
}
// One link of a chain from one end to the other.
void PicLink(PictureSketch& s, float x0, float y0, float x1, float y1)
{
    // A wide dark stroke under a narrower light one leaves a rim of (4.4 - 2.0) / 2 = 1.2 units
    // all round.
    s.Line(x0, y0, x1, y1, kInk, 4.4f);
    s.Line(x0, y0, x1, y1, kLightBlue, 2.0f);
}
void PicChain(PictureSketch& s, bool broken)
{
    if (!broken)
    {
        // The whole chain's links overlap around (8, 8). Those of the broken one below stop at
        // (6.5, 9.5) and (9.5, 6.5), leaving a gap with a red dash on either side.
        PicLink(s, 3, 13, 8.5f, 7.5f);
        PicLink(s, 7.5f, 8.5f, 13, 3);
        return;
    }
    PicLink(s, 2.5f, 13.5f, 6.5f, 9.5f);
    PicLink(s, 9.5f, 6.5f, 13.5f, 2.5f);
    s.Line(6.5f, 5.5f, 7.5f, 3, kRed, 1.1f);
    s.Line(10.5f, 10.5f, 13, 9.5f, kRed, 1.1f);
}
void PicSpeaker(PictureSketch& s)
{
    s.Fill({{1, 6}, {4, 6}, {8, 2.5f}, {8, 13.5f}, {4, 10}, {1, 10}}, kInk);
    // Both sound waves share the centre (8, 8) on the speaker's mouth and reach x = 11 and x =
    // 13.5.
    s.Arc(8, 8, 3, -45, 45, kBlue, 1.3f);
    s.Arc(8, 8, 5.5f, -50, 50, kBlue, 1.3f);
}
// A turning arrow around the centre, clockwise or not.
void PicTurn(PictureSketch& s, bool clockwise, ARGB colour = kGreen)
{
    if (clockwise)
    {
        // The arc ends at 430 degrees, which is 70, so the head's tip is put there at about (9.9,
        // 13.2). It points along 70 + 90 = 160, the direction of travel; change the end angle and
        // both must follow.
        s.Arc(8, 8, 5.5f, 200, 430, colour, 1.8f);
        s.Head(8 + 5.5f * std::cos(430 * 3.14159265f / 180), 8 + 5.5f * std::sin(430 * 3.14159265f / 180), 160, colour,
               4.5f);
    }
    else
    {
        // The mirror image of the other turn: the arc ends at -250, which is 110 degrees, and the
        // head points along 110 - 90 = 20.
        s.Arc(8, 8, 5.5f, -20, -250, colour, 1.8f);
        s.Head(8 + 5.5f * std::cos(-250 * 3.14159265f / 180), 8 + 5.5f * std::sin(-250 * 3.14159265f / 180), 20, colour,
               4.5f);
    }
}
void PicGear(PictureSketch& s)
{
    // Eight teeth, 45 degrees apart, from radius 4.2 to 6.6. The disc of radius 4.8 painted next
    // hides their inner ends.
    for (int i = 0; i < 8; ++i)
    {
        const float a = i * 3.14159265f / 4;
        s.Line(8 + 4.2f * std::cos(a), 8 + 4.2f * std::sin(a), 8 + 6.6f * std::cos(a), 8 + 6.6f * std::sin(a), kGrey,
               2.4f);
    }
    s.Disc(8, 8, 4.8f, kGrey);
    // The hole is painted in the paper colour, not cut out, so it stays white on a bar of another
    // colour.
    s.Disc(8, 8, 2.0f, kPaper);
}
// The four ticks run from 3 units outside the ring to 1.5 inside it. With radius 4 at the centre
// the upper one goes from y = 1 to 5.5, and the mark takes up 1 to 15. A radius above 1.5 keeps
// the middle open.
void PicSpotMark(PictureSketch& s, float cx = 8, float cy = 8, float r = 4)
{
    s.Ring(cx, cy, r, r, kRed, 1.3f);
    s.Line(cx, cy - r - 3, cx, cy - r + 1.5f, kInk, 1.0f);
    s.Line(cx, cy + r - 1.5f, cx, cy + r + 3, kInk, 1.0f);
    s.Line(cx - r - 3, cy, cx - r + 1.5f, cy, kInk, 1.0f);
    s.Line(cx + r - 1.5f, cy, cx + r + 3, cy, kInk, 1.0f);
}
void PicEndPoints(PictureSketch& s, float x0, float y0, float x1, float y1)
{
    s.Line(x0, y0, x1, y1, kBlue, 1.4f);
    // The end handles are centred on the points and painted after the line, to cover its round
    // caps.
    s.Box(x0 - 1.2f, y0 - 1.2f, 2.4f, 2.4f, kInk);
    s.Box(x1 - 1.2f, y1 - 1.2f, 2.4f, 2.4f, kInk);
}
void PicNote(PictureSketch& s, float x = 2, float y = 2, float w = 12, float h = 11)
{
    // The lower right corner is cut by 3 units. The default note spans 2 to 14 across and 2 to 13
    // down, with text lines at y = 5 and y = 8.
    s.Shape({{x, y}, {x + w, y}, {x + w, y + h - 3}, {x + w - 3, y + h}, {x, y + h}}, kNote, 0xFF9A8420);
    PicTextLines(s, x + 2, y + 3, w - 4, 2, 3);
}
void PicCursor(PictureSketch& s)
{
    s.Shape({{4, 1.5f}, {4, 13.5f}, {7, 10.5f}, {9.2f, 15}, {11, 14.2f}, {8.8f, 9.8f}, {12.5f, 9.8f}}, kPaper, kInk);
}
// Functions that take nothing but the sketch, like this one, can stand in the table directly,
// without a lambda around them.
void PicRectangle(PictureSketch& s)
{
    s.Box(2.5f, 3.5f, 11, 9, 0, kBlue, 1.4f);
}
// A badge for the lower right corner, from 10.3 to 14.7. Call it last, or the main drawing covers
// it.
void PicSmallCross(PictureSketch& s)
{
    PicCross(s, 12.5f, 12.5f, 2.2f, kRed, 1.6f);
}

struct CommandPicture
{
    UINT id;
    // A plain function pointer, so a lambda in the table must not capture anything.
    void (*draw)(PictureSketch&);
};

// clang-format off
const CommandPicture kPictures[] = {
    // Navigation.
    {32808, [](PictureSketch& s) { s.Arrow(14, 8, 2, 8, kBlue, 2.2f); }},
    {32818, [](PictureSketch& s) { s.Arrow(2, 8, 14, 8, kBlue, 2.2f); }},
    {53365, [](PictureSketch& s) { PicFolder(s, 4); s.Arrow(8, 13, 8, 1, kGreen, 2.0f); }},
    {kOrganizerViewPicture, [](PictureSketch& s) {
        // The remainder gives the column and the whole division the row: i = 3 lands at (8.5,
        // 8.5), the lower right.
        for (int i = 0; i < 4; ++i)
            PicThermogram(s, 1.5f + (i % 2) * 7, 1.5f + (i / 2) * 7, 6, 6);
    }},
    {kAnalyzerViewPicture, [](PictureSketch& s) { PicThermogram(s, 1, 2, 14, 12); PicSpotMark(s, 9.4f, 7.4f, 2.6f); }},
    // Undo and redo.
    {57643, [](PictureSketch& s) { s.Arc(9, 9, 4.5f, 0, -200, kBlue, 1.8f); s.Head(3.5f, 12.5f, 90, kBlue, 4.5f); }},
    {57644, [](PictureSketch& s) { s.Arc(7, 9, 4.5f, 180, 380, kBlue, 1.8f); s.Head(12.5f, 12.5f, 90, kBlue, 4.5f); }},
    // Files.
    {53358, [](PictureSketch& s) { PicFolder(s, 4); s.Disc(12, 4.5f, 3.2f, kAmber); s.Line(12, 2.5f, 12, 6.5f, kPaper, 1); s.Line(10, 4.5f, 14, 4.5f, kPaper, 1); }},
    {57609, [](PictureSketch& s) {
        // The order makes the overlap: the grey body hides the foot of the upper sheet, and the
        // lower sheet lies over the body from y = 10.
        s.Box(4, 1.5f, 8, 5, kPaper, kPaperEdge);
        s.Box(1.5f, 6, 13, 6, kGrey, kInk);
        s.Box(4, 10, 8, 4.5f, kPaper, kPaperEdge);
        s.Disc(12.5f, 8, 0.8f, kGreen);
    }},
    {32969, [](PictureSketch& s) { PicFloppy(s, 4, 1, 11); PicFloppy(s, 1, 4, 11); }},
    {57603, [](PictureSketch& s) { PicFloppy(s, 1.5f, 1.5f, 13); }},
    {57634, [](PictureSketch& s) { PicPage(s, 1.5f, 1, 8, 10); PicPage(s, 6.5f, 5, 8, 10); }},
    {57635, [](PictureSketch& s) {
        // The two lines cross at (8, 6.6), so each ends near the ring on the far side.
        s.Line(5, 1.5f, 10, 10, kInk, 1.3f);
        s.Line(11, 1.5f, 6, 10, kInk, 1.3f);
        s.Ring(4.5f, 12, 2.3f, 2.3f, kRed, 1.4f);
        s.Ring(11.5f, 12, 2.3f, 2.3f, kRed, 1.4f);
    }},
    {57637, [](PictureSketch& s) { PicClipboard(s); PicPage(s, 6, 6, 8, 9); }},
    {53355, [](PictureSketch& s) { PicCross(s, 8, 8, 5, kRed, 2.4f); }},
    {53357, [](PictureSketch& s) { PicPage(s); PicTextLines(s, 5, 6, 6, 4); s.Line(5, 3.5f, 8, 3.5f, kBlue, 1.2f); }},
    // Views and panes.
    {32831, [](PictureSketch& s) {
        s.Box(1.5f, 2.5f, 13, 11, 0xFFBFDDF5, kInk);
        s.Disc(11, 5.5f, 1.6f, kAmber);
        // The second hill is painted later and stands in front where the two meet.
        s.Fill({{2, 13}, {6.5f, 7}, {10, 13}}, kGreen);
        s.Fill({{7, 13}, {10.5f, 9}, {14, 13}}, 0xFF5FA86A);
    }},
    {32783, [](PictureSketch& s) {
        s.Box(1.5f, 1.5f, 5, 4, kFolder, kFolderEdge);
        // The branches meet the middle of the boxes on the right: 12 for the one from 10 to 14,
        // and 8 for the one from 6 to 10.
        s.Lines({{4, 5.5f}, {4, 12}, {8, 12}}, kGrey, 1.0f);
        s.Line(4, 8, 8, 8, kGrey, 1.0f);
        s.Box(8, 6, 6, 4, kFolder, kFolderEdge);
        s.Box(8, 10, 6, 4, kFolder, kFolderEdge);
    }},
    {53367, [](PictureSketch& s) {
        for (int i = 0; i < 4; ++i)
            s.Box(2 + (i % 2) * 6.5f, 2 + (i / 2) * 6.5f, 5, 5, kLightBlue, kBlue);
    }},
    {32920, [](PictureSketch& s) { s.Lines({{2.5f, 8.5f}, {6.5f, 12.5f}, {13.5f, 3.5f}}, kGreen, 2.6f); }},
    {32921, [](PictureSketch& s) { s.Disc(8, 8, 6.5f, kRed); PicCross(s, 8, 8, 3, kPaper, 1.8f); }},
    {32901, [](PictureSketch& s) { PicPage(s, 4, 1, 11, 14); PicThermogram(s, 6, 4, 7, 5); PicTextLines(s, 6, 11, 7, 2, 2); s.Box(1, 9, 5, 5, kFolder, kFolderEdge); }},
    {32919, [](PictureSketch& s) { PicPage(s, 1.5f, 1, 9, 13); PicThermogram(s, 3, 3.5f, 6, 5); s.Arrow(7, 11, 15, 11, kGreen, 1.8f); }},
    {53368, [](PictureSketch& s) { s.Shape({{4, 2}, {14, 8}, {4, 14}}, kGreen, 0xFF1E6A2E); }},
    {53366, [](PictureSketch& s) {
        // Two arcs of 130 degrees with gaps of 50 between them. Each head sits at the end of its
        // arc and points 90 degrees further on: 330 gives 60, and 150 gives 240.
        s.Arc(8, 8, 5.5f, 200, 330, kGreen, 1.8f);
        s.Head(12.9f, 5.3f, 60, kGreen, 4.2f);
        s.Arc(8, 8, 5.5f, 20, 150, kGreen, 1.8f);
        s.Head(3.1f, 10.7f, 240, kGreen, 4.2f);
    }},
    {32897, [](PictureSketch& s) { s.Box(1.5f, 2, 13, 5.5f, kLightBlue, kBlue); s.Box(1.5f, 8.5f, 13, 5.5f, kLightBlue, kBlue); }},
    {32896, [](PictureSketch& s) { s.Box(1.5f, 2, 5.5f, 12, kLightBlue, kBlue); s.Box(9, 2, 5.5f, 12, kLightBlue, kBlue); }},
    {57642, [](PictureSketch& s) {
        for (int i = 0; i < 4; ++i)
            s.Box(2.5f + (i % 2) * 6, 2.5f + (i / 2) * 6, 5, 5, kBlue, kInk, 0.8f);
    }},
    {53364, [](PictureSketch& s) {
        // Cells 0 and 3 are the upper left and the lower right, so only that diagonal is filled.
        for (int i = 0; i < 4; ++i)
            s.Box(2.5f + (i % 2) * 6, 2.5f + (i / 2) * 6, 5, 5, (i == 0 || i == 3) ? kBlue : kPaper, kInk, 0.8f);
    }},
    {53362, [](PictureSketch& s) { PicClipboard(s); PicLink(s, 5.5f, 12.5f, 9, 9); PicLink(s, 8.5f, 9.5f, 12, 6); }},
    {53363, [](PictureSketch& s) { PicChain(s, true); }},
    // Help.
    {57667, [](PictureSketch& s) {
        s.Disc(8, 8, 7, kBlue);
        // The arc runs over the top and ends at 40 degrees, to the lower right, where the short
        // stroke below carries the hook on towards the dot.
        s.Arc(8, 6, 2.4f, 190, 400, kPaper, 1.6f);
        s.Line(8.6f, 8.4f, 8, 10, kPaper, 1.6f);
        s.Disc(8, 12.3f, 1.0f, kPaper);
    }},
    {57664, [](PictureSketch& s) { s.Disc(8, 8, 7, kBlue); s.Disc(8, 4.5f, 1.1f, kPaper); s.Line(8, 7, 8, 12, kPaper, 2.0f); }},
    {33048, [](PictureSketch& s) {
        s.Disc(8, 8, 6.5f, 0xFFCFE6FA);
        s.Ring(8, 8, 6.5f, 6.5f, kBlue, 1.2f);
        s.Ring(8, 8, 3, 6.5f, kBlue, 1.0f);
        s.Line(1.5f, 8, 14.5f, 8, kBlue, 1.0f);
        // The ends lie on the circle: 3.5 above the centre, a radius of 6.5 leaves about 5.5 to
        // either side, which is 2.5 to 13.5.
        s.Line(2.5f, 4.5f, 13.5f, 4.5f, kBlue, 0.8f);
        s.Line(2.5f, 11.5f, 13.5f, 11.5f, kBlue, 0.8f);
    }},
    // Reports, notations and settings.
    {32918, [](PictureSketch& s) { PicPage(s); s.Box(5, 3, 6, 2.5f, kLightBlue, kBlue, 0.8f); s.Box(5, 7, 6, 4, kViolet); PicTextLines(s, 5, 12.5f, 6, 1); }},
    {33034, [](PictureSketch& s) { PicNote(s, 4, 1, 11, 10); PicNote(s, 1, 5, 11, 10); }},
    {32970, PicGear},
    {32945, [](PictureSketch& s) {
        const ARGB band[] = {kWhiteHot, 0xFFF2A23A, kHot, 0xFFB02A6A, kViolet, 0xFF10102A};
        // The count must match the colours listed above. Bands start 2.2 apart but are 2.3 high,
        // so that no seam shows between them.
        for (int i = 0; i < 6; ++i)
            s.Box(4, 1.5f + i * 2.2f, 4.5f, 2.3f, band[i]);
        // Painted after the bands, to frame them all: six steps of 2.2 make the height of 13.2.
        s.Box(4, 1.5f, 4.5f, 13.2f, 0, kInk, 0.8f);
        for (int i = 0; i < 4; ++i)
            s.Line(9.5f, 2 + i * 4.1f, 12, 2 + i * 4.1f, kInk, 0.9f);
    }},
    {33088, [](PictureSketch& s) { PicThermogram(s, 1, 1, 12, 10); PicMagnifier(s, 10, 10, 3); }},
    {33095, [](PictureSketch& s) { PicThermogram(s, 1, 3, 8, 8); PicThermogram(s, 7, 5, 8, 8); }},
    {33118, PicSpeaker},
    {53370, [](PictureSketch& s) { PicThermogram(s, 0.5f, 4, 6, 8); PicThermogram(s, 5, 4, 6, 8); PicThermogram(s, 9.5f, 4, 6, 8); }},
    {53373, [](PictureSketch& s) { PicThermogram(s, 1, 1, 11, 9); PicMagnifier(s, 10, 10, 3.5f); s.Line(8.5f, 10, 11.5f, 10, kInk, 1); s.Line(10, 8.5f, 10, 11.5f, kInk, 1); }},
    {53371, [](PictureSketch& s) { PicThermogram(s, 5, 5, 6, 6); PicTurn(s, false); }},
    {53372, [](PictureSketch& s) { PicThermogram(s, 5, 5, 6, 6); PicTurn(s, true); }},

    // The analyser's commands.
    {32790, [](PictureSketch& s) { s.Shape({{8, 2.5f}, {14, 10}, {2, 10}}, kBlue, kInk, 0.8f); s.Box(2, 12, 12, 2, kBlue); }},
    {32789, [](PictureSketch& s) { s.Shape({{8, 13.5f}, {14, 6}, {2, 6}}, kBlue, kInk, 0.8f); s.Box(2, 2, 12, 2, kBlue); }},
    {32828, [](PictureSketch& s) {
        for (int i = 0; i < 4; ++i)
            PicThermogram(s, 1.5f + (i % 2) * 7, 1.5f + (i / 2) * 7, 6, 6);
        // Centred on the lower right cell, which runs from 8.5 to 14.5.
        PicSpotMark(s, 11.5f, 11.5f, 1.8f);
    }},
    {33023, [](PictureSketch& s) {
        for (int i = 0; i < 3; ++i)
        {
            // Each knob is 3 high and starts 1.5 above its line, so it sits centred on it; the
            // knobs step to the right by 3.5.
            s.Line(2, 3.5f + i * 4.5f, 14, 3.5f + i * 4.5f, kGrey, 1.2f);
            s.Box(3.5f + i * 3.5f, 2 + i * 4.5f, 2.5f, 3, kBlue, kInk, 0.7f);
        }
    }},
    {32784, [](PictureSketch& s) { PicMagnifier(s, 6.5f, 6.5f, 4.5f); s.Line(4.5f, 6.5f, 8.5f, 6.5f, kInk, 1.3f); s.Line(6.5f, 4.5f, 6.5f, 8.5f, kInk, 1.3f); }},
    {32785, [](PictureSketch& s) { PicMagnifier(s, 6.5f, 6.5f, 4.5f); s.Line(4.5f, 6.5f, 8.5f, 6.5f, kInk, 1.3f); }},
    {33123, [](PictureSketch& s) { s.Box(1, 2, 14, 12, 0xFF8E9AAA, kInk); PicThermogram(s, 6.5f, 6, 7, 6); }},
    {33084, [](PictureSketch& s) { s.Disc(6, 8, 4.8f, 0xA08E9AAA); s.Disc(10, 8, 4.8f, 0xA0E8562A); }},
    {33085, [](PictureSketch& s) { PicThermogram(s, 1, 1, 14, 14); s.Lines({{3, 12}, {6, 7}, {8, 10}, {11, 4}, {13, 8}}, kPaper, 1.1f); }},
    {33047, [](PictureSketch& s) { PicPage(s, 1.5f, 1, 10, 13); PicTextLines(s, 3.5f, 5, 5, 3); PicMagnifier(s, 10, 10, 3); }},
    {33026, [](PictureSketch& s) { PicPage(s, 2, 1, 12, 14); PicThermogram(s, 4, 4, 8, 6); PicTextLines(s, 4, 12, 8, 1); }},
    {33013, [](PictureSketch& s) { PicNote(s, 1, 2, 11, 11); s.Line(14.5f, 3.5f, 8, 10, kAmber, 2.2f); s.Line(8, 10, 7, 11.5f, kInk, 1.2f); }},

    // The analyser's tools.
    {32832, [](PictureSketch& s) { s.Disc(5, 6, 3, kRed); s.Disc(11, 10, 3, kBlue); }},
    {32833, PicCursor},
    {32834, [](PictureSketch& s) { PicChain(s, false); }},
    {32890, [](PictureSketch& s) { PicSpotMark(s); }},
    {32862, [](PictureSketch& s) { PicSpotMark(s); }},
    {32850, [](PictureSketch& s) { PicEndPoints(s, 2.5f, 13.5f, 13.5f, 2.5f); }},
    {32860, [](PictureSketch& s) { PicEndPoints(s, 2.5f, 13.5f, 13.5f, 2.5f); }},
    {32851, [](PictureSketch& s) { PicEndPoints(s, 2, 8, 14, 8); }},
    {32852, [](PictureSketch& s) { PicEndPoints(s, 8, 2, 8, 14); }},
    {32853, [](PictureSketch& s) {
        s.Lines({{2, 12}, {5.5f, 4}, {10, 11}, {14, 3}}, kBlue, 1.4f);
        // These must be the same points as in the line above, or the handles come off its corners.
        for (const auto& [x, y] : {std::pair{2.0f, 12.0f}, std::pair{5.5f, 4.0f}, std::pair{10.0f, 11.0f}, std::pair{14.0f, 3.0f}})
            s.Box(x - 1.1f, y - 1.1f, 2.2f, 2.2f, kInk);
    }},
    {33055, [](PictureSketch& s) { s.Arrow(2.5f, 13.5f, 13.5f, 2.5f, kGreen, 1.8f); }},
    {33053, [](PictureSketch& s) { PicNote(s); }},
    {33054, [](PictureSketch& s) { PicNote(s); }},
    {32883, [](PictureSketch& s) { PicCross(s, 8, 8, 5, kRed, 2.4f); }},
    {32884, [](PictureSketch& s) { PicSpotMark(s, 7, 7, 3.2f); PicSmallCross(s); }},
    {32885, [](PictureSketch& s) { PicEndPoints(s, 2, 11, 11, 2); PicSmallCross(s); }},
    {33060, [](PictureSketch& s) { PicNote(s, 1, 1, 11, 10); PicSmallCross(s); }},
    {32861, PicRectangle},
    {33078, PicRectangle},
    {33079, [](PictureSketch& s) { s.Ring(8, 8, 6, 4.5f, kBlue, 1.4f); }},
    {33080, [](PictureSketch& s) { s.Shape({{2, 12}, {4, 3}, {12, 2}, {14, 9}, {8, 14}}, 0xFFCFE0F5, kBlue, 1.4f); }},
    {33082, [](PictureSketch& s) { s.Box(1.5f, 2.5f, 9, 7.5f, 0, kBlue, 1.4f); PicSmallCross(s); }},
};
// clang-format on

const std::map<UINT, void (*)(PictureSketch&)>& CommandPictureTable()
{
    // Built at the first call and never changed afterwards. Were an id listed twice, emplace would
    // keep the first entry.
    static const std::map<UINT, void (*)(PictureSketch&)> table = []
    {
        std::map<UINT, void (*)(PictureSketch&)> out;
        for (const CommandPicture& p : kPictures)
            out.emplace(p.id, p.draw);
        return out;
    }();
    return table;
}
} // namespace

// Only looks the id up; nothing is drawn, so GDI+ isn't needed for it.
bool HasCommandPicture(UINT id)
{
    return CommandPictureTable().count(id) != 0;
}

afx::ImageResource CommandPictureStrip(int size, const std::vector<UINT>& pictures)
{
    afx::ImageResource strip;
    strip.width = size * static_cast<int>(pictures.size());
    strip.height = size;
    // Zero is fully transparent, so any cell skipped below stays clear yet keeps its place, and
    // the others don't shift. An empty list gives a strip of width 0.
    strip.argb.assign(static_cast<size_t>(strip.width) * static_cast<size_t>(size), 0);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const auto it = CommandPictureTable().find(pictures[i]);
        if (it == CommandPictureTable().end())
            continue;
        Gdiplus::Bitmap cell(size, size, PixelFormat32bppARGB);
        {
            // The inner block ends the graphics before the pixels are locked, so that all drawing
            // has reached the bitmap by then.
            Gdiplus::Graphics graphics(&cell);
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            // Maps the 16-unit square to the cell: at 24 pixels the factor is 1.5, and the centre
            // (8, 8) falls on pixel (12, 12).
            graphics.ScaleTransform(size / 16.0f, size / 16.0f);
            PictureSketch sketch(graphics);
            it->second(sketch);
        }
        Gdiplus::BitmapData data{};
        const Gdiplus::Rect all(0, 0, size, size);
        // A cell that can't be read is left clear, just like an id without a picture.
        if (cell.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
            continue;
        // Cells lie side by side, so a strip row holds one row of every cell and the copy must go
        // row by row. With size 16 and three pictures, row 2 of cell 1 starts at 2 * 48 + 16 =
        // 112. The stride counts bytes, hence the byte pointer for the source.
        for (int y = 0; y < size; ++y)
            std::memcpy(strip.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(strip.width) +
                            i * static_cast<size_t>(size),
                        static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                        static_cast<size_t>(size) * sizeof(uint32_t));
        cell.UnlockBits(&data);
    }
    return strip;
}
} // namespace quarnet
