/*
 * Records drawing calls as Primitive entries and turns them into text lines. Each override calls
 * Add, which appends an entry and copies the drawing state into it, then fills in the geometry and
 * whatever the call itself supplies, such as its own brush or colour. Entries stay in drawing
 * order until Clear is called. Lines renders them through Primitive::ToString, which prints just
 * the fields that matter for the kind, so a value can be recorded without showing in the text.
 */
#include "gdi/RecordingBackend.h"

#include <cmath>
#include <cstdio>

namespace quarnet::gdi
{
namespace
{

std::string Colour(COLORREF c)
{
    char buffer[16];
    // A COLORREF keeps red in its lowest byte, so 0x000000FF is printed as "#ff0000", in the usual
    // web order.
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}

std::string Point(POINT p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string Rect(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string Hex(DWORD v)
{
    char buffer[16];
    // Padded to eight digits, so SRCCOPY reads "00CC0020".
    std::snprintf(buffer, sizeof(buffer), "%08X", static_cast<unsigned>(v));
    return buffer;
}

std::string BrushText(const DeviceBrush& b)
{
    switch (b.style)
    {
    case BS_SOLID:
        return "solid/" + Colour(b.color);
    case BS_NULL:
        return "null";
    case BS_HATCHED:
        return "hatch" + std::to_string(b.hatch) + "/" + Colour(b.color);
    default:
        // Only the size of a pattern is shown, for example "pattern8x8"; two patterns of equal
        // size but different pixels give the same text.
        return b.pattern ? "pattern" + std::to_string(b.pattern->width) + "x" + std::to_string(b.pattern->height)
                         : "pattern";
    }
}

std::string PenText(const DevicePen& p)
{
    // Indexed by the pen style number, so the order must follow the PS_ constants from 0 to 8. Any
    // other number prints as "?".
    static const char* const styles[] = {"solid", "dash",        "dot",       "dashdot",  "dashdotdot",
                                         "null",  "insideframe", "userstyle", "alternate"};
    const char* style = p.style >= 0 && p.style <= 8 ? styles[p.style] : "?";
    std::string s = std::string(style) + "/" + std::to_string(p.width) + "/" + Colour(p.color);
    // The brush is added only when it says more than the pen colour does, as in
    // "dash/3/#000000/hatch2/#ff0000".
    if (p.geometric && p.brush.style != BS_SOLID)
        s += "/" + BrushText(p.brush);
    return s;
}

std::string Number(double v)
{
    // Whole values print without decimals: 12.0 gives "12" and 12.5 gives "12.500". The size test
    // keeps huge values and infinity away from the cast to long long, where they would not fit.
    if (v == std::floor(v) && std::abs(v) < 1e9)
        return std::to_string(static_cast<long long>(v));
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3f", v);
    return buffer;
}

} // namespace

std::string Primitive::ToString() const
{
    std::string s;
    const auto points_ = [this]()
    {
        std::string r;
        for (const POINT& p : points)
            r += " " + Point(p);
        return r;
    };
    // The ordinary R2_COPYPEN is left out to keep lines short; R2_XORPEN adds " rop2=7".
    const auto rop2Text = [this]() { return rop2 == R2_COPYPEN ? std::string() : " rop2=" + std::to_string(rop2); };
    switch (kind)
    {
    case Kind::Polyline:
        s = "polyline" + points_() + " pen=" + PenText(pen) + rop2Text();
        break;
    case Kind::Polygon:
        s = "polygon" + points_() + " pen=" + PenText(pen) + " brush=" + BrushText(brush) +
            (polyFillMode == WINDING ? " winding" : " alternate") + rop2Text();
        break;
    case Kind::Rectangle:
        s = "rectangle " + Rect(rect) + " pen=" + PenText(pen) + " brush=" + BrushText(brush) + rop2Text();
        break;
    case Kind::Ellipse:
        s = "ellipse " + Rect(rect) + " pen=" + PenText(pen) + " brush=" + BrushText(brush) + rop2Text();
        break;
    case Kind::Arc:
        // Arc stores exactly these two points. at() throws for an entry built by hand with fewer,
        // instead of reading past the end.
        s = "arc " + Rect(rect) + " from " + Point(points.at(0)) + " to " + Point(points.at(1)) +
            " pen=" + PenText(pen) + rop2Text();
        break;
    case Kind::FillRect:
        s = "fillrect " + Rect(rect) + " brush=" + BrushText(brush) + " rop=" + Hex(rop);
        break;
    case Kind::FillRegion:
        s = "fillregion";
        for (const RECT& r : rects)
            s += " " + Rect(r);
        s += " brush=" + BrushText(brush) + " rop=" + Hex(rop);
        break;
    case Kind::Pixel:
        s = "pixel " + Point(points.at(0)) + " " + Colour(color);
        break;
    case Kind::Text:
        // Of the font only face, height and weight are shown, so a difference in italics, say,
        // does not appear in the line. The background colour matters only in OPAQUE mode and is
        // printed only then.
        s = "text " + Point(points.at(0)) + " \"" + text + "\" font=" + font.lfFaceName + "/" +
            std::to_string(font.lfHeight) + "/" + std::to_string(font.lfWeight) + " color=" + Colour(color) +
            " align=" + std::to_string(align) + (bkMode == OPAQUE ? " bk=" + Colour(bkColor) : std::string());
        break;
    case Kind::Blit:
        // The destination comes from the unrounded blit corners, not from rect, so fractions of a
        // pixel stay visible.
        s = "blit (" + Number(blit.x0) + "," + Number(blit.y0) + "," + Number(blit.x1) + "," + Number(blit.y1) +
            ") src=" + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) + "@" +
            std::to_string(sourceBitCount) + " (" + std::to_string(blit.srcX) + "," + std::to_string(blit.srcY) + "," +
            std::to_string(blit.srcWidth) + "," + std::to_string(blit.srcHeight) + ") rop=" + Hex(blit.rop) +
            (blit.sampling == Sampling::Smooth            ? " smooth"
             : blit.sampling == Sampling::NearestNoOffset ? " nearest0"
                                                          : " nearest") +
            (blit.alphaBlend ? " alpha" : "");
        break;
    }
    // Only the bounding box of the clip is known here; differently shaped regions with the same
    // box read alike.
    if (clipped)
        s += " clip=" + Rect(clipBox);
    return s;
}

RecordingBackend::RecordingBackend(int width, int height, int dpi, int technology)
{
    m_caps.width = width;
    m_caps.height = height;
    m_caps.dpiX = dpi;
    m_caps.dpiY = dpi;
    m_caps.bitsPerPixel = 32;
    m_caps.technology = technology;
}

std::vector<std::string> RecordingBackend::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_primitives.size());
    for (const Primitive& p : m_primitives)
        lines.push_back(p.ToString());
    return lines;
}

// Copies the whole state whatever the kind, so later changes to the context cannot alter an entry.
// The reference points into m_primitives and holds only until the next entry is added or the list
// is cleared, so callers fill it at once.
Primitive& RecordingBackend::Add(Primitive::Kind kind, const DrawState& state)
{
    Primitive& p = m_primitives.emplace_back();
    p.kind = kind;
    p.pen = state.pen;
    p.brush = state.brush;
    p.rop2 = state.rop2;
    p.polyFillMode = state.polyFillMode;
    p.color = state.textColor;
    p.bkColor = state.bkColor;
    p.bkMode = state.bkMode;
    p.clipped = state.clipped;
    // Without a clip region the box keeps its zeros.
    if (state.clip)
        p.clipBox = state.clip->Bounds();
    return p;
}

void RecordingBackend::Polyline(const std::vector<POINT>& points, const DrawState& state)
{
    Add(Primitive::Kind::Polyline, state).points = points;
}

void RecordingBackend::Polygon(const std::vector<POINT>& points, const DrawState& state)
{
    Add(Primitive::Kind::Polygon, state).points = points;
}

void RecordingBackend::Rectangle(const RECT& rect, const DrawState& state)
{
    Add(Primitive::Kind::Rectangle, state).rect = rect;
}

void RecordingBackend::Ellipse(const RECT& rect, const DrawState& state)
{
    Add(Primitive::Kind::Ellipse, state).rect = rect;
}

void RecordingBackend::Arc(const RECT& box, POINT start, POINT end, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::Arc, state);
    p.rect = box;
    p.points = {start, end};
}

void RecordingBackend::FillRect(const RECT& rect, const DeviceBrush& brush, DWORD rop, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::FillRect, state);
    p.rect = rect;
    // Replaces the brush Add took from the state, since the fill uses the one it was given.
    p.brush = brush;
    p.rop = rop;
}

void RecordingBackend::FillRegion(const Region& region, const DeviceBrush& brush, DWORD rop, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::FillRegion, state);
    // Keeps the region's rectangles, which ToString lists one by one; the bounds in rect are
    // stored but not printed.
    p.rects = region.Rects();
    p.rect = region.Bounds();
    p.brush = brush;
    p.rop = rop;
}

void RecordingBackend::SetPixel(int x, int y, COLORREF color, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::Pixel, state);
    p.points = {POINT{x, y}};
    // Replaces the text colour that Add put in the same field.
    p.color = color;
}

void RecordingBackend::Text(const TextRun& run, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::Text, state);
    p.points = {POINT{run.x, run.y}};
    p.text = run.text;
    p.font = run.font;
    p.align = run.align;
}

void RecordingBackend::Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& state)
{
    Primitive& p = Add(Primitive::Kind::Blit, state);
    p.blit = spec;
    p.rop = spec.rop;
    // lround rounds halves away from zero: 10.5 becomes 11 and -10.5 becomes -11. The exact
    // corners stay in blit.
    p.rect = RECT{static_cast<LONG>(std::lround(spec.x0)), static_cast<LONG>(std::lround(spec.y0)),
                  static_cast<LONG>(std::lround(spec.x1)), static_cast<LONG>(std::lround(spec.y1))};
    // Without a source the sizes stay zero and the line reads "src=0x0@0".
    if (source)
    {
        p.sourceWidth = source->width;
        p.sourceHeight = source->height;
        p.sourceBitCount = source->bitCount;
    }
}

HDC CreateRecordingDC(int width, int height, int dpi)
{
    return CreateBackendDC(std::make_unique<RecordingBackend>(width, height, dpi));
}

RecordingBackend* RecordingOf(HDC hdc)
{
    // Null when the context has another kind of backend. The pointer is borrowed: the context owns
    // the recording, so it must not be used after DeleteDC.
    return dynamic_cast<RecordingBackend*>(GetBackend(hdc));
}

} // namespace quarnet::gdi
