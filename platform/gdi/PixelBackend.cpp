// The pixel backend: draws into pixels in any DIB layout. Fills, one-pixel lines, regions,
// block transfers and the shapes' interiors are computed exactly here (see gdi/Region.h); Qt
// rasterises only wide strokes, arcs and glyphs, as coverage masks that are then applied here.
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include "gdi/detail/FontEngine.h"
#include "gdi/detail/Objects.h"
#include "gdi/detail/Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnet::gdi::detail
{
namespace
{

const double kPi = 3.14159265358979323846;

// Widths 0 and 1 both count as thin and avoid Qt where an exact routine exists.
bool IsThin(const DevicePen& pen)
{
    return pen.width <= 1;
}

// Rectangles that do not meet give an inverted result, not a zero one: spans 0 to 10 and 20 to 30
// give left 20 and right 10. Test it with IsEmpty before using its size.
RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Anything but square and flat is round, which is also GDI's default cap.
Qt::PenCapStyle CapOf(const DevicePen& pen)
{
    switch (pen.endCap)
    {
    case PS_ENDCAP_SQUARE:
        return Qt::SquareCap;
    case PS_ENDCAP_FLAT:
        return Qt::FlatCap;
    default:
        return Qt::RoundCap;
    }
}

Qt::PenJoinStyle JoinOf(const DevicePen& pen)
{
    switch (pen.join)
    {
    case PS_JOIN_BEVEL:
        return Qt::BevelJoin;
    case PS_JOIN_MITER:
        return Qt::MiterJoin;
    default:
        return Qt::RoundJoin;
    }
}

// PS_INSIDEFRAME falls to solid here; its inward shift is made in Rectangle. PS_NULL does not get
// this far, because the shape methods return before stroking.
Qt::PenStyle StyleOf(const DevicePen& pen)
{
    switch (pen.style)
    {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// The pixels of a region that touch its outside (left, right, above or below).
Region Boundary(const Region& region)
{
    // A pixel stays in inner only if its left, right, upper and lower neighbours all belong to the
    // region; diagonal ones do not count. Each shifted copy is made from the original, not from
    // the shrinking result. A 5 by 5 square keeps an inner 3 by 3, which leaves a rim of 16
    // pixels.
    Region inner = region;
    const int offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : offsets)
    {
        Region moved = region;
        moved.Offset(o[0], o[1]);
        inner = Region::Combine(inner, moved, Region::Op::And);
    }
    return Region::Combine(region, inner, Region::Op::Diff);
}

// A copy of part of a picture as 32-bit pixels for Qt (straight alpha kept when present).
QImage ToQImage(const PixelBuffer& source, int x, int y, int w, int h)
{
    // The caller must keep the part within the source, as BlitSmooth does. A null image tells it
    // that the memory could not be had.
    QImage image(w, h, source.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const PixelCodec codec(source);
    for (int r = 0; r < h; ++r)
    {
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(r));
        const uint8_t* row = source.Row(y + r);
        for (int c = 0; c < w; ++c)
        {
            const uint32_t v = codec.Read(row, x + c);
            // Format_RGB32 expects its top byte to be 0xFF, so it is forced when the source has no
            // alpha.
            out[c] = source.alpha ? v : (v | 0xFF000000u);
        }
    }
    return image;
}

// Shapes reach the pixels as a region or, for wide strokes, arcs and text, as a mask. Clip, pen,
// brush and mix mode come with each call in DrawState, whose clip must not be null. The
// PixelBuffer only points at the pixels, so their owner must keep them alive as long as the
// backend.
class PixelBackend final : public Backend
{
public:
    PixelBackend(const PixelBuffer& pixels, int dpi, int technology)
        : m_pixels(pixels), m_dpi(dpi), m_technology(technology)
    {
    }

    DeviceCaps Caps() const override
    {
        DeviceCaps c;
        c.width = m_pixels.width;
        c.height = m_pixels.height;
        c.dpiX = m_dpi;
        c.dpiY = m_dpi;
        c.bitsPerPixel = m_pixels.bitCount;
        c.technology = m_technology;
        return c;
    }

    const PixelBuffer* Pixels() const override { return &m_pixels; }

    // A single point draws nothing. Thin pens take the exact line routine, and wider ones become a
    // path for Stroke.
    void Polyline(const std::vector<POINT>& points, const DrawState& state) override
    {
        if (state.pen.style == PS_NULL || points.size() < 2)
            return;
        if (IsThin(state.pen))
        {
            DrawThinPolyline(m_pixels, points, *state.clip, state);
            return;
        }
        QPainterPath path(Centre(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(Centre(points[i]));
        Stroke(path, state);
    }

    // The interior goes first so that the outline lies on top of it. Two points are enough, as
    // they still give an outline.
    void Polygon(const std::vector<POINT>& points, const DrawState& state) override
    {
        if (points.size() < 2)
            return;
        if (state.brush.style != BS_NULL)
        {
            // An empty window skips only the fill here; the outline is clipped on its own.
            const RECT window = ShapeWindow(state);
            if (!IsEmpty(window))
            {
                const Region area = Region::FromPolygonClipped(points.data(), static_cast<int>(points.size()),
                                                               state.polyFillMode, window);
                FillArea(m_pixels, area, *state.clip, BrushSampler(state.brush, state), Rop2ToRop3(state.rop2));
            }
        }
        if (state.pen.style == PS_NULL)
            return;
        std::vector<POINT> closed = points;
        closed.push_back(points.front());
        if (IsThin(state.pen))
        {
            // The closing segment's end is the first vertex, drawn already.
            DrawThinPolyline(m_pixels, closed, *state.clip, state);
            return;
        }
        QPainterPath path(Centre(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(Centre(points[i]));
        // Closing the subpath gives the first vertex a join like the others, where a mere line
        // back to it would leave two caps.
        path.closeSubpath();
        Stroke(path, state);
    }

    void Rectangle(const RECT& r, const DrawState& state) override
    {
        const bool nullPen = state.pen.style == PS_NULL;
        // Without a pen the figure is one pixel smaller in both directions.
        const RECT interior = nullPen ? RECT{r.left, r.top, r.right - 1, r.bottom - 1} : r;
        if (state.brush.style != BS_NULL && !IsEmpty(interior))
            FillArea(m_pixels, Region::FromRect(interior), *state.clip, BrushSampler(state.brush, state),
                     Rop2ToRop3(state.rop2));
        if (nullPen || IsEmpty(r))
            return;
        if (IsThin(state.pen))
        {
            // Right and bottom are exclusive, so the frame runs along the last pixels inside: {0,
            // 0, 10, 5} has its far corner at (9, 4).
            const std::vector<POINT> frame{{r.left, r.top},
                                           {r.right - 1, r.top},
                                           {r.right - 1, r.bottom - 1},
                                           {r.left, r.bottom - 1},
                                           {r.left, r.top}};
            // A frame one pixel wide or high would run back over its own pixels, and a mix mode
            // such as R2_XORPEN would undo them. Filling touches each pixel once.
            if (r.right - r.left == 1 || r.bottom - r.top == 1)
                FillArea(m_pixels, Region::FromRect(r), *state.clip, PenSampler(state), Rop2ToRop3(state.rop2));
            else
                DrawThinPolyline(m_pixels, frame, *state.clip, state);
            return;
        }
        // The path runs through the centres of the border pixels, hence the half-pixel shift and
        // the sizes less one.
        QRectF box(r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
        if (state.pen.style == PS_INSIDEFRAME)
        {
            // Moves the path inwards so that the stroke's outer edge meets the rectangle: with
            // width 5, half is 2, the left path goes from 0.5 to 2.5 and the stroke covers 0 to 5.
            const double half = (state.pen.width - 1) / 2.0;
            box.adjust(half, half, -half, -half);
        }
        QPainterPath path;
        path.addRect(box);
        Stroke(path, state, Qt::MiterJoin);
    }

    // One region serves both interior and thin outline, and it is built only within ShapeWindow.
    // As in Rectangle, a null pen makes the figure one pixel smaller.
    void Ellipse(const RECT& r, const DrawState& state) override
    {
        const bool nullPen = state.pen.style == PS_NULL;
        const RECT box = nullPen ? RECT{r.left, r.top, r.right - 1, r.bottom - 1} : r;
        const RECT window = ShapeWindow(state);
        if (IsEmpty(box) || IsEmpty(window))
            return;
        const Region area = Region::FromEllipseClipped(box.left, box.top, box.right, box.bottom, window);
        if (state.brush.style != BS_NULL)
            FillArea(m_pixels, area, *state.clip, BrushSampler(state.brush, state), Rop2ToRop3(state.rop2));
        if (nullPen)
            return;
        // Only solid thin outlines can use the rim, which has no order along the curve to dash;
        // dashed ones go to Stroke.
        if (IsThin(state.pen) && (state.pen.style == PS_SOLID || state.pen.style == PS_INSIDEFRAME))
        {
            // The outline is the rim of the same region, so outline and interior meet exactly.
            FillArea(m_pixels, Boundary(area), *state.clip, PenSampler(state), Rop2ToRop3(state.rop2));
            return;
        }
        QPainterPath path;
        path.addEllipse(QRectF(box.left + 0.5, box.top + 0.5, box.right - box.left - 1, box.bottom - box.top - 1));
        Stroke(path, state);
    }

    void Arc(const RECT& box, POINT start, POINT end, const DrawState& state) override
    {
        if (state.pen.style == PS_NULL || IsEmpty(box))
            return;
        const QRectF ellipse(box.left + 0.5, box.top + 0.5, box.right - box.left - 1, box.bottom - box.top - 1);
        const QPointF c = ellipse.center();
        // Angles of the radials through the two points, counter-clockwise as seen on the device.
        const double a0 = std::atan2(-(start.y + 0.5 - c.y()), start.x + 0.5 - c.x()) * 180.0 / kPi;
        // The y difference is negated because device y grows downwards while the angles run
        // counter-clockwise.
        const double a1 = std::atan2(-(end.y + 0.5 - c.y()), end.x + 0.5 - c.x()) * 180.0 / kPi;
        // Brought into the range above 0 and up to 360, so the arc always runs counter-clockwise.
        // From 0 to 90 degrees the sweep is 90; from 90 to 0 it is -90 + 360 = 270. Equal angles
        // give the whole ellipse.
        double sweep = a1 - a0;
        while (sweep <= 0)
            sweep += 360.0;
        QPainterPath path;
        path.arcMoveTo(ellipse, a0);
        path.arcTo(ellipse, a0, sweep);
        Stroke(path, state);
    }

    // The ternary operation sits in bits 16 to 23 of the code: PATCOPY, 0x00F00021, gives 0xF0.
    // The brush is the argument, not the one in state.
    void FillRect(const RECT& rect, const DeviceBrush& brush, DWORD rop, const DrawState& state) override
    {
        FillRectArea(m_pixels, rect, *state.clip, BrushSampler(brush, state), static_cast<uint8_t>(rop >> 16));
    }

    void FillRegion(const Region& region, const DeviceBrush& brush, DWORD rop, const DrawState& state) override
    {
        FillArea(m_pixels, region, *state.clip, BrushSampler(brush, state), static_cast<uint8_t>(rop >> 16));
    }

    // Writes the colour directly, without the mix mode. Points off the surface or outside the clip
    // are ignored, and the bounds test must precede Row.
    void SetPixel(int x, int y, COLORREF color, const DrawState& state) override
    {
        if (!m_pixels.IsValid() || x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height ||
            !state.clip->Contains(x, y))
            return;
        PixelCodec(m_pixels).Write(m_pixels.Row(y), x, ToRgb(color));
    }

    // No clip applies here, only the surface. The mask drops the top byte, which can hold alpha,
    // before the conversion.
    COLORREF GetPixel(int x, int y) const override
    {
        if (!m_pixels.IsValid() || x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height)
            return CLR_INVALID;
        return ToColorRef(PixelCodec(m_pixels).Read(m_pixels.Row(y), x) & 0xFFFFFF);
    }

    // Places the text from its measured size, paints the background if opaque, then renders the
    // glyphs into a mask and blends it. If measuring fails, nothing is drawn.
    void Text(const TextRun& run, const DrawState& state) override
    {
        TEXTMETRICA tm{};
        SIZE size{0, 0};
        if (!MeasureFont(run.font, tm) || !MeasureText(run.font, run.text, size))
            return;
        int left = run.x;
        // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it is compared in full and first;
        // otherwise centred text would be taken for right-aligned.
        if ((run.align & TA_CENTER) == TA_CENTER)
            left = run.x - size.cx / 2;
        else if (run.align & TA_RIGHT)
            left = run.x - size.cx;
        // The reference point is the top by default: y 100 with ascent 12 puts the baseline at
        // 112. With TA_BOTTOM and descent 3 it is 97. TA_BASELINE includes the bit of TA_BOTTOM,
        // so it too is tested first.
        int baseline = run.y + tm.tmAscent;
        if ((run.align & TA_BASELINE) == TA_BASELINE)
            baseline = run.y;
        else if (run.align & TA_BOTTOM)
            baseline = run.y - tm.tmDescent;

        Region clip = *state.clip;
        if (run.hasClipRect)
            clip = Region::Combine(clip, Region::FromRect(run.clipRect), Region::Op::And);
        // The box is upright and would not fit turned text, so it is painted only at escapement 0.
        // 0xF0 copies the brush whatever the mix mode.
        if (state.bkMode == OPAQUE && run.font.lfEscapement == 0)
        {
            const DeviceBrush bk{BS_SOLID, state.bkColor, 0, nullptr};
            FillRectArea(m_pixels, RECT{left, baseline - tm.tmAscent, left + size.cx, baseline + tm.tmDescent}, clip,
                         BrushSampler(bk, state), 0xF0);
        }
        RECT limit = clip.Bounds();
        // Limits the rendering to pixels that can show. It is only a bounding box, so BlendMask
        // still gets the exact clip.
        limit = Intersect(limit, RECT{0, 0, m_pixels.width, m_pixels.height});
        if (IsEmpty(limit))
            return;
        CoverageMask mask;
        if (!RenderText(run.font, run.text, left, baseline, run.x, run.y, limit, mask))
            return;
        BlendMask(m_pixels, mask, clip, ToRgb(state.textColor & 0xFFFFFF));
    }

    void Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& state) override
    {
        BlitColours colours;
        colours.textRgb = ToRgb(state.textColor & 0xFFFFFF);
        colours.bkRgb = ToRgb(state.bkColor & 0xFFFFFF);
        colours.sourceBkRgb = ToRgb(spec.sourceBkColor & 0xFFFFFF);
        const BrushSampler brush(state.brush, state);
        // BlitSmooth returns false only before it has drawn anything, so falling through to the
        // plain transfer never draws twice.
        if (source && spec.sampling == Sampling::Smooth && BlitSmooth(spec, *source, state, brush, colours))
            return;
        BlitPixels(m_pixels, *state.clip, spec, source, &brush, colours);
    }

private:
    // An integer coordinate names a pixel, while Qt's names its corner: pixel 3 spans 3 to 4, with
    // its centre at 3.5.
    static QPointF Centre(POINT p) { return QPointF(p.x + 0.5, p.y + 0.5); }

    // Where a shape's region is built: the pixels it can change (the surface within the clip's
    // bounds) and one pixel around them, so that the rim of the part built is the rim of the whole
    // shape wherever it can show. The work then follows the surface, not the shape: a figure
    // millions of pixels across costs what one across the surface costs. Empty when nothing shows.
    RECT ShapeWindow(const DrawState& state) const
    {
        const RECT visible = Intersect(state.clip->Bounds(), RECT{0, 0, m_pixels.width, m_pixels.height});
        if (IsEmpty(visible))
            return RECT{0, 0, 0, 0};
        // For a 100 by 100 surface this is {-1, -1, 101, 101}: where the window cuts a shape, the
        // false rim falls on column or row -1 or 100, off the surface.
        return RECT{visible.left - 1, visible.top - 1, visible.right + 1, visible.bottom + 1};
    }

    // Hatched and patterned brushes count only for geometric pens; any other pen paints its plain
    // colour. That brush is kept in m_penBrush so that it exists after the return. The next call
    // overwrites it, so finish with one sampler before asking for another.
    BrushSampler PenSampler(const DrawState& state)
    {
        const bool brushPen =
            state.pen.geometric && (state.pen.brush.style == BS_HATCHED || state.pen.brush.style == BS_PATTERN);
        if (brushPen)
            return BrushSampler(state.pen.brush, state);
        m_penBrush = DeviceBrush{BS_SOLID, state.pen.color, 0, nullptr};
        return BrushSampler(m_penBrush, state);
    }

    // Rasterises the stroke of a path with the pen (aliased, as GDI draws) and applies it
    // through the mix mode.
    void Stroke(const QPainterPath& path, const DrawState& state, Qt::PenJoinStyle join = Qt::RoundJoin)
    {
        if (!m_pixels.IsValid())
            return;
        const DevicePen& pen = state.pen;
        const int width = std::max(1, pen.width);
        QRectF area = path.boundingRect().adjusted(-width - 2, -width - 2, width + 2, width + 2);
        RECT limit = Intersect(state.clip->Bounds(), RECT{0, 0, m_pixels.width, m_pixels.height});
        // The clamp to 1e9 keeps the casts within a 32-bit LONG, whose limit is about 2.1e9, even
        // for enormous paths.
        RECT bounds = Intersect(limit, RECT{static_cast<LONG>(std::floor(std::max(area.left(), -1e9))),
                                            static_cast<LONG>(std::floor(std::max(area.top(), -1e9))),
                                            static_cast<LONG>(std::ceil(std::min(area.right(), 1e9))),
                                            static_cast<LONG>(std::ceil(std::min(area.bottom(), 1e9)))});
        if (IsEmpty(bounds))
            return;
        const int w = bounds.right - bounds.left;
        const int h = bounds.bottom - bounds.top;
        QImage image(w, h, QImage::Format_Alpha8);
        if (image.isNull())
            return;
        // A new QImage has undefined contents, and whatever is left in it would count as coverage.
        image.fill(0);
        {
            // The inner scope ends the painter before the image's rows are read.
            QPainter p(&image);
            // Without antialiasing each pixel is either fully covered or not at all.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(-bounds.left, -bounds.top);
            QPen qpen(QColor(0, 0, 0, 255));
            qpen.setWidth(width);
            if (width <= 1)
                qpen.setCosmetic(true);
            // One-pixel pens that are not geometric get flat ends, whatever cap the pen names.
            qpen.setCapStyle(pen.geometric || width > 1 ? CapOf(pen) : Qt::FlatCap);
            // The caller's join replaces only a round one. This is how Rectangle gets sharp
            // corners by default, while an explicit bevel or miter pen keeps its own join.
            qpen.setJoinStyle(pen.join == PS_JOIN_ROUND && join != Qt::RoundJoin ? join : JoinOf(pen));
            qpen.setStyle(StyleOf(pen));
            p.setPen(qpen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        CoverageMask mask;
        mask.bounds = bounds;
        mask.stride = w;
        mask.coverage.resize(static_cast<size_t>(w) * h);
        // Copied row by row because QImage pads its lines to 4 bytes: with w = 5 a line takes 8
        // bytes, but a mask row takes 5.
        for (int y = 0; y < h; ++y)
            std::memcpy(mask.coverage.data() + static_cast<size_t>(y) * w, image.constScanLine(y),
                        static_cast<size_t>(w));
        ApplyMask(m_pixels, mask, *state.clip, PenSampler(state), Rop2ToRop3(state.rop2));
    }

    // Smooth stretching: the source part is scaled to the destination size by Qt first.
    bool BlitSmooth(const BlitSpec& spec, const PixelBuffer& source, const DrawState& state, const BrushSampler& brush,
                    const BlitColours& colours)
    {
        const double x0 = std::min(spec.x0, spec.x1);
        const double y0 = std::min(spec.y0, spec.y1);
        const auto w = static_cast<int64_t>(std::llround(std::abs(spec.x1 - spec.x0)));
        const auto h = static_cast<int64_t>(std::llround(std::abs(spec.y1 - spec.y0)));
        // Leaves empty, unscaled and very large results to the plain transfer. The limit is 2^26
        // pixels, which 8192 by 8192 just meets.
        if (w <= 0 || h <= 0 || (w == spec.srcWidth && h == spec.srcHeight) || w * h > (int64_t{1} << 26))
            return false;
        // Written as a subtraction so that a large srcX plus srcWidth cannot overflow.
        if (!source.IsValid() || spec.srcX < 0 || spec.srcY < 0 || spec.srcWidth > source.width - spec.srcX ||
            spec.srcHeight > source.height - spec.srcY || spec.srcWidth <= 0 || spec.srcHeight <= 0)
            return false;
        QImage part = ToQImage(source, spec.srcX, spec.srcY, spec.srcWidth, spec.srcHeight);
        if (part.isNull())
            return false;
        QImage scaled =
            part.scaled(static_cast<int>(w), static_cast<int>(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Swapped corners mean a mirrored picture: x0 = 110 and x1 = 10 give w = 100, flipped left
        // to right and drawn from 10 to 110.
        scaled = scaled.mirrored(spec.x1 < spec.x0, spec.y1 < spec.y0);
        // Smooth scaling may return another format, such as one with multiplied alpha, while the
        // buffer below is described as plain 32-bit pixels.
        if (scaled.format() != QImage::Format_ARGB32 && scaled.format() != QImage::Format_RGB32)
            scaled = scaled.convertToFormat(source.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        PixelBuffer buffer;
        // Borrows the memory of scaled, which must stay alive and unchanged until BlitPixels
        // returns.
        buffer.bits = scaled.bits();
        buffer.width = scaled.width();
        buffer.height = scaled.height();
        buffer.stride = static_cast<int>(scaled.bytesPerLine());
        buffer.bitCount = 32;
        buffer.alpha = source.alpha;
        // The copy keeps the other settings of the request and replaces only the geometry and the
        // sampling.
        BlitSpec direct = spec;
        // Whole coordinates make the transfer one to one: x0 = 10.4 with w = 100 becomes 10 to
        // 110, so the nearest sample is the scaled pixel itself.
        direct.x0 = std::round(x0);
        direct.y0 = std::round(y0);
        direct.x1 = direct.x0 + static_cast<double>(w);
        direct.y1 = direct.y0 + static_cast<double>(h);
        direct.srcX = 0;
        direct.srcY = 0;
        direct.srcWidth = buffer.width;
        direct.srcHeight = buffer.height;
        direct.sampling = Sampling::NearestCentre;
        BlitPixels(m_pixels, *state.clip, direct, &buffer, &brush, colours);
        return true;
    }

    PixelBuffer m_pixels;
    int m_dpi;
    int m_technology;
    DeviceBrush m_penBrush;
};

} // namespace
} // namespace quarnet::gdi::detail

namespace quarnet::gdi
{

// A dpi of zero or less becomes 96, the usual screen value. The pixels are not copied and must
// outlive the backend.
std::unique_ptr<Backend> CreatePixelBackend(const PixelBuffer& pixels, int dpi, int technology)
{
    return std::make_unique<detail::PixelBackend>(pixels, dpi > 0 ? dpi : 96, technology);
}

} // namespace quarnet::gdi
