/*
 * Draws a chart of data sources with axes, grid, cursors and an optional table of values beside
 * it. CDiagramStyler divides the client area between CDiagramTable and CDiagram. The diagram joins
 * the sources' ranges, lays out the plot rectangle, sets its two axes from both and lets each
 * source's plotter draw its points through those axes. Ranges are taken lazily: a data change
 * marks them invalid and the next layout asks the sources again. Layout must run before pixels and
 * values are converted, since it sets the axes and hands the plot rectangle and the x axis to the
 * cursors.
 */
#include "basalt/Diagram.h"

#include "afx/Cursor.h"
#include "afx/Wnd.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
bool IsDark(COLORREF color)
{
    // Weighted brightness times 1000, compared with 128 on a scale to 255. Pure red gives 76245
    // and counts as dark, pure green 149685 and counts as light.
    return GetRValue(color) * 299 + GetGValue(color) * 587 + GetBValue(color) * 114 < 128000;
}

// Selects the diagram font for the lifetime of the object.
class FontScope
{
public:
    explicit FontScope(CDC* dc) : m_dc(dc)
    {
        // Without a font nothing is selected, m_old stays null and the destructor has nothing to
        // put back.
        if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0))
            m_old = dc->SelectObject(font);
    }
    ~FontScope()
    {
        if (m_old)
            m_dc->SelectObject(m_old);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    CDC* m_dc;
    CFont* m_old = nullptr;
};

int LineHeight(CDC* dc)
{
    // Measures the font selected at the moment, so callers set up a FontScope first. The result is
    // at least 3, which lets Paint divide by it.
    return std::max(1, static_cast<int>(dc->GetTextExtent(CString("Xg")).cy)) + 2;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` steps over span.
double NiceStep(double span, int count)
{
    // Also catches NaN, for which the comparison is false; the logarithm below needs a positive,
    // finite number.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    // Span 90 with count 4: raw is 22.5, power 10 and f 2.25, so the step is 20. The count is a
    // wish; the real number of steps can be somewhat higher or lower.
    const double raw = span / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

CString TickText(double value, double step)
{
    // Step 0.05 gives 1.3, rounded up to 2 decimals. The small 1e-9 keeps a step of 0.1 at one
    // decimal when its logarithm comes out a trace above 1.
    const int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    CString text;
    // Adding up steps can leave a tiny remainder where zero is meant; it is printed as 0 so that
    // no "-0.0" appears.
    text.Format("%.*f", decimals, std::abs(value) < step * 1e-6 ? 0.0 : value);
    return text;
}

// The points of a source, taken through its handle protocol; at most a bounded number.
std::vector<DiagramPoint> TakePoints(IDiagramDataSource* source)
{
    std::vector<DiagramPoint> points;
    DiagramPointHandle handle = source->BeginPoints();
    constexpr size_t kLimit = 1u << 22;
    while (handle && points.size() < kLimit)
    {
        DiagramPoint p;
        // NextPoint moves the handle on, and the point is stored before the handle is tested
        // again, so the point that comes with the final null handle counts too.
        source->NextPoint(handle, p.x, p.low, p.high);
        // Points with NaN or infinity are dropped here, so the plotters get finite coordinates.
        if (std::isfinite(p.x) && std::isfinite(p.low) && std::isfinite(p.high))
            points.push_back(p);
    }
    return points;
}

// Points between the given ones along a Catmull-Rom spline, so that a curve looks smooth.
std::vector<POINT> Smooth(const std::vector<POINT>& in)
{
    // Two points have no curve to smooth, and beyond 4000 the extra points are not worth their
    // cost.
    if (in.size() < 3 || in.size() > 4000)
        return in;
    std::vector<POINT> out;
    constexpr int kSteps = 4;
    out.reserve(in.size() * kSteps);
    for (size_t i = 0; i + 1 < in.size(); ++i)
    {
        // The first and last segments lack an outer neighbour and use their own end point twice.
        const POINT& p0 = in[i == 0 ? 0 : i - 1];
        const POINT& p1 = in[i];
        const POINT& p2 = in[i + 1];
        const POINT& p3 = in[std::min(i + 2, in.size() - 1)];
        for (int s = 0; s < kSteps; ++s)
        {
            // At t = 0 the formula yields b, so the curve passes through the given points. With 0,
            // 0, 10, 10 and t = 0.5 it yields 5.
            const double t = double(s) / kSteps, t2 = t * t, t3 = t2 * t;
            auto f = [&](double a, double b, double c, double d)
            { return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3); };
            out.push_back(POINT{static_cast<LONG>(std::lround(f(p0.x, p1.x, p2.x, p3.x))),
                                static_cast<LONG>(std::lround(f(p0.y, p1.y, p2.y, p3.y)))});
        }
    }
    // The loop stops short of the last point, so it is added here: 3 points become 2 * 4 + 1 = 9.
    out.push_back(in.back());
    return out;
}
} // namespace

// pixelStart may be larger than pixelEnd; the vertical axis is set that way, from bottom to top,
// so that larger values lie higher.
void CDiagramAxis::Set(double start, double end, int pixelStart, int pixelEnd)
{
    m_start = start;
    m_end = end;
    m_p0 = pixelStart;
    m_p1 = pixelEnd;
}

int CDiagramAxis::ValueToPixel(double value) const
{
    const double span = m_end - m_start;
    if (span == 0 || !std::isfinite(value))
        return m_p0;
    // Values 0 to 10 over pixels 200 to 100: 2.5 gives 200 + 0.25 * -100 = 175. Values outside the
    // axis give pixels outside it; the clamp below merely keeps the number within the range of an
    // int.
    const double p = m_p0 + (value - m_start) / span * (m_p1 - m_p0);
    return static_cast<int>(std::lround(std::clamp(p, -1e6, 1e6)));
}

double CDiagramAxis::PixelToValue(int pixel) const
{
    // An axis without pixel length would divide by zero. Otherwise this reverses ValueToPixel:
    // pixel 175 in its example gives 2.5 again.
    if (m_p1 == m_p0)
        return m_start;
    return m_start + double(pixel - m_p0) / double(m_p1 - m_p0) * (m_end - m_start);
}

double CDiagramAxis::Clamp(double value) const
{
    // std::clamp needs its lower bound first, and the axis may run from high to low.
    return std::clamp(value, std::min(m_start, m_end), std::max(m_start, m_end));
}

COLORREF CDiagramColorer::GetForeground() const
{
    return IsDark(GetBackground()) ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

COLORREF CDiagramColorer::GetGridColor() const
{
    return IsDark(GetBackground()) ? RGB(110, 110, 110) : RGB(210, 210, 210);
}

COLORREF CPlotter::ColorAt(const DiagramPoint& p) const
{
    if (!m_gradient)
        return m_color;
    // Orientation 0 colours along the x axis, any other by the point's low value.
    return m_gradient->ColorOf(m_orientation == 0 ? p.x : p.low);
}

void CPlotterLine::Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points)
{
    if (!dc || points.empty())
        return;
    std::vector<POINT> pixels;
    pixels.reserve(points.size());
    for (const DiagramPoint& p : points)
        pixels.push_back(POINT{x.ValueToPixel(p.x), y.ValueToPixel(p.low)});
    // A polyline needs two points, so a single one becomes a line one pixel long. From here pixels
    // can have one entry more than points.
    if (pixels.size() == 1)
        pixels.push_back(POINT{pixels[0].x + 1, pixels[0].y});
    // Kind 1 turns a solid line into a dashed one. GDI draws the simple dashed and dotted styles
    // at width 1 only, so those pens get that width.
    const int style = m_kind == 1 && m_dash == PS_SOLID ? PS_DASH : m_dash;
    const int width = style == PS_SOLID ? std::max(1, m_width) : 1;
    if (m_gradient)
    {
        // Called before the first ColorAt, so that the colours of this pass follow the gradient's
        // refreshed range.
        m_gradient->RefreshRange();
        for (size_t i = 0; i + 1 < pixels.size(); ++i)
        {
            // Each segment takes the colour of its midpoint. The index is limited because the
            // segment added for a single point has no second entry in points.
            DiagramPoint mid{(points[i].x + points[std::min(i + 1, points.size() - 1)].x) / 2,
                             (points[i].low + points[std::min(i + 1, points.size() - 1)].low) / 2, 0};
            mid.high = mid.low;
            CPen pen(PS_SOLID, width, ColorAt(mid));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(pixels[i]);
            dc->LineTo(pixels[i + 1]);
            // The old pen has to be back in the context before this segment's pen is destroyed at
            // the end of the loop body.
            dc->SelectObject(old);
        }
        return;
    }
    CPen pen(style, width, m_color);
    CPen* old = dc->SelectObject(&pen);
    const std::vector<POINT> drawn = m_smooth ? Smooth(pixels) : pixels;
    dc->Polyline(drawn.data(), static_cast<int>(drawn.size()));
    dc->SelectObject(old);
}

void CPlotterRange::Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points)
{
    if (!dc || points.empty())
        return;
    std::vector<POINT> low, high;
    for (const DiagramPoint& p : points)
    {
        low.push_back(POINT{x.ValueToPixel(p.x), y.ValueToPixel(p.low)});
        high.push_back(POINT{x.ValueToPixel(p.x), y.ValueToPixel(p.high)});
    }
    if (points.size() == 1)
    {
        low.push_back(POINT{low[0].x + 1, low[0].y});
        high.push_back(POINT{high[0].x + 1, high[0].y});
    }
    std::vector<POINT> band = low;
    // The upper edge is appended backwards, so the outline runs out along the low values and back
    // along the high ones without crossing itself.
    band.insert(band.end(), high.rbegin(), high.rend());
    CBrush brush(m_color);
    // The null pen leaves the band without a border; the two edges get pens of their own
    // afterwards.
    CPen none(PS_NULL, 0, m_color);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&none);
    dc->Polygon(band.data(), static_cast<int>(band.size()));
    CPen lowPen(PS_SOLID, std::max(1, m_width), m_low);
    // The pen returned here is the null pen and can be ignored: oldPen already holds the one to
    // restore at the end.
    dc->SelectObject(&lowPen);
    dc->Polyline(low.data(), static_cast<int>(low.size()));
    CPen highPen(PS_SOLID, std::max(1, m_width), m_high);
    dc->SelectObject(&highPen);
    dc->Polyline(high.data(), static_cast<int>(high.size()));
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CPlotterTrapezium::Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points)
{
    if (!dc || points.empty())
        return;
    if (m_gradient)
        m_gradient->RefreshRange();
    // The areas stand on the lower end of the axis, whichever way it runs, and not on the value
    // zero.
    const double base = std::min(y.GetStart(), y.GetEnd());
    const int baseY = y.ValueToPixel(base);
    CPen none(PS_NULL, 0, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&none);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Each point gets the trapezium from halfway to its left neighbour to halfway to its right.
        const double left = i > 0 ? (points[i - 1].x + points[i].x) / 2 : points[i].x;
        // With points (0, 4), (10, 8) and (30, 6) the middle shape reaches from x 5 at height 6 to
        // x 20 at height 7. The first and last points have a neighbour on one side and get just
        // that half.
        const double right = i + 1 < points.size() ? (points[i].x + points[i + 1].x) / 2 : points[i].x;
        const double yl = i > 0 ? (points[i - 1].low + points[i].low) / 2 : points[i].low;
        const double yr = i + 1 < points.size() ? (points[i].low + points[i + 1].low) / 2 : points[i].low;
        POINT shape[5] = {{x.ValueToPixel(left), baseY},
                          {x.ValueToPixel(left), y.ValueToPixel(yl)},
                          {x.ValueToPixel(points[i].x), y.ValueToPixel(points[i].low)},
                          {x.ValueToPixel(right), y.ValueToPixel(yr)},
                          {x.ValueToPixel(right), baseY}};
        CBrush brush(ColorAt(points[i]));
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Polygon(shape, 5);
        dc->SelectObject(oldBrush);
    }
    dc->SelectObject(oldPen);
}

void CDiagramCursor::Release()
{
    // The object deletes itself with its last reference, so no member may be touched after this.
    if (--m_refs == 0)
        delete this;
}

int CDiagramCursor::Position2I(double position, const IAxis* axis)
{
    return axis ? axis->ValueToPixel(position) : 0;
}

double CDiagramCursor::I2Position(int pixel, const IAxis* axis)
{
    return axis ? axis->PixelToValue(pixel) : 0;
}

bool CDiagramCursor::HitTest(int x, HCURSOR* icon)
{
    if (!m_axis)
        return false;
    // Three pixels, scaled to the screen's resolution but never below two, so that the one-pixel
    // line can be grabbed.
    const int tolerance = std::max(2, CScreenDPIInfo::Instance().ToScreenDPI(3));
    if (std::abs(Position2I(GetPosition(), m_axis) - x) > tolerance)
        return false;
    // Written on a hit only. A system cursor is shared and must not be destroyed by the caller.
    if (icon)
        *icon = ::LoadCursor(nullptr, IDC_SIZEWE);
    return true;
}

void CDiagramCursor::Move(const CPoint& point)
{
    // The vertical position is ignored, and the value is not limited to the axis here.
    if (m_axis)
        SetPosition(I2Position(point.x, m_axis));
}

CRect CDiagramCursor::GetPaintRect()
{
    if (!m_axis)
        return CRect();
    const int x = Position2I(GetPosition(), m_axis);
    // Three pixels wide, the line and one on each side, since the right edge of a rectangle is
    // exclusive.
    return CRect(x - 1, m_rect.top, x + 2, m_rect.bottom);
}

void CDiagramCursor::PostPaint(CDC* dc)
{
    if (!m_axis || !dc)
        return;
    const int x = Position2I(GetPosition(), m_axis);
    // CDiagram::Paint calls this after lifting its clipping, so a line outside the plot must be
    // left out here.
    if (x < m_rect.left - 1 || x > m_rect.right + 1)
        return;
    CPen pen(PS_SOLID, 1, GetColor());
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x, m_rect.top);
    dc->LineTo(x, m_rect.bottom);
    dc->SelectObject(old);
    CString label;
    GetLabel(label);
    if (!label.IsEmpty())
    {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetColor());
        dc->TextOut(x + 3, m_rect.top + 1, label);
    }
}

void CDiagramDataSourceList::AddDataSource(IDiagramDataSource* source, bool main)
{
    // A source already listed is left alone, its main flag included. The list stores plain
    // pointers and deletes no source.
    if (!source || std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
        return;
    m_sources.push_back(source);
    if (main)
        m_main = source;
}

void CDiagramDataSourceList::RemoveDataSource(IDiagramDataSource* source)
{
    std::erase(m_sources, source);
    if (m_main == source)
        m_main = nullptr;
}

void CDiagramDataSourceList::RemoveAll()
{
    m_sources.clear();
    m_main = nullptr;
}

IDiagramDataSource* CDiagramDataSourceList::GetMainSource() const
{
    // Without a chosen main source the one added first takes its place.
    if (m_main)
        return m_main;
    return m_sources.empty() ? nullptr : m_sources.front();
}

CDiagram::CDiagram(CDiagramColorer* colorer) : m_colorer(colorer) {}

CDiagram::~CDiagram()
{
    for (IDiagramCursor* cursor : m_cursors)
        cursor->Release();
}

void CDiagram::AddCursor(IDiagramCursor* cursor)
{
    if (!cursor)
        return;
    // The diagram holds a reference of its own, given back by RemoveCursor, ClearCursors or the
    // destructor.
    cursor->AddRef();
    m_cursors.push_back(cursor);
    cursor->SetInfo(m_plot, &m_x);
}

void CDiagram::RemoveCursor(IDiagramCursor* cursor)
{
    auto it = std::find(m_cursors.begin(), m_cursors.end(), cursor);
    if (it == m_cursors.end())
        return;
    // Taken out of the list before Release, which may destroy the cursor.
    m_cursors.erase(it);
    cursor->Release();
}

void CDiagram::ClearCursors()
{
    std::vector<IDiagramCursor*> cursors;
    // The swap empties the member first, so code run by a Release finds no cursor in the list that
    // may already be gone.
    cursors.swap(m_cursors);
    for (IDiagramCursor* cursor : cursors)
        cursor->Release();
}

void CDiagram::OnDataSourceChange(int kind, bool /*flag*/)
{
    // Kinds 1 and 3 make the ranges stale; they are taken again by the next Layout and not here,
    // so several changes in a row cost one pass.
    if (kind == 1 || kind == 3)
        m_rangesValid = false;
}

IDiagramCursor* CDiagram::GetCursorAtPoint(const CPoint& point, HCURSOR* icon)
{
    if (!m_plot.PtInRect(point))
        return nullptr;
    // The last drawn cursor lies on top.
    for (auto it = m_cursors.rbegin(); it != m_cursors.rend(); ++it)
    {
        (*it)->SetInfo(m_plot, &m_x);
        if ((*it)->HitTest(point.x, icon))
            return *it;
    }
    return nullptr;
}

void CDiagram::UpdateLazyDataNow()
{
    TakeRanges();
}

void CDiagram::TakeRanges()
{
    // Set before the sources are asked, so a change reported during the loop marks the ranges
    // stale again.
    m_rangesValid = true;
    bool anyX = false, anyY = false;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    if (m_list)
        for (IDiagramDataSource* source : m_list->GetSourcesList())
        {
            double a = 0, b = 0;
            // A source without a usable range is passed over. If none has one, the axis keeps its
            // default of 0 to 1.
            if (source->GetAxisRange(a, b, 0) && std::isfinite(a) && std::isfinite(b) && a <= b)
            {
                x0 = anyX ? std::min(x0, a) : a;
                x1 = anyX ? std::max(x1, b) : b;
                anyX = true;
            }
            if (source->GetAxisRange(a, b, 1) && std::isfinite(a) && std::isfinite(b) && a <= b)
            {
                y0 = anyY ? std::min(y0, a) : a;
                y1 = anyY ? std::max(y1, b) : b;
                anyY = true;
            }
        }
    // An empty span would put every point at one pixel; give it some room.
    if (!(x1 > x0))
    {
        // A single value of 5 becomes 4.5 to 5.5; the end is computed from the start already
        // moved.
        x0 -= 0.5;
        x1 = x0 + 1;
    }
    if (!(y1 > y0))
    {
        y0 -= 0.5;
        y1 = y0 + 1;
    }
    m_xMin = x0;
    m_xMax = x1;
    m_yMin = y0;
    m_yMax = y1;
}

void CDiagram::Layout(CDC* dc, const CRect& rect)
{
    if (!m_rangesValid)
        TakeRanges();
    // Without a device context the sizes of the last painted layout are kept.
    int& line = m_line;
    int& labelWidth = m_labelWidth;
    if (dc)
    {
        FontScope font(dc);
        line = LineHeight(dc);
        // Measured with the finest step the ticks may take, so that no label is cut.
        const double step = NiceStep(m_yMax - m_yMin, 40);
        labelWidth =
            std::max(dc->GetTextExtent(TickText(m_yMax, step)).cx, dc->GetTextExtent(TickText(m_yMin, step)).cx) + 8;
    }
    m_plot = CRect(rect.left + labelWidth, rect.top + line + 2, rect.right - 10, rect.bottom - 2 * line - 2);
    // An area too small for its margins gives an empty plot, not one turned inside out.
    if (m_plot.right < m_plot.left)
        m_plot.right = m_plot.left;
    if (m_plot.bottom < m_plot.top)
        m_plot.bottom = m_plot.top;
    m_x.Set(m_xMin, m_xMax, m_plot.left, m_plot.right);
    m_y.Set(m_yMin, m_yMax, m_plot.bottom, m_plot.top);
    for (IDiagramCursor* cursor : m_cursors)
        cursor->SetInfo(m_plot, &m_x);
}

void CDiagram::Paint(CDC* dc, const CRect& rect)
{
    // Comes first because everything below relies on m_plot and both axes matching this rectangle.
    Layout(dc, rect);
    if (!dc || m_plot.Width() < 4 || m_plot.Height() < 4)
        return;
    CDiagramColorer fallback;
    const CDiagramColorer& colors = m_colorer ? *m_colorer : fallback;
    FontScope font(dc);
    const int line = LineHeight(dc);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colors.GetForeground());

    // Axis captions: the value axis's above it, the x axis's below the tick labels.
    IDiagramDataSource* main = m_list ? m_list->GetMainSource() : nullptr;
    if (main)
    {
        CString unit, caption;
        main->GetAxisInfo(1, nullptr, &unit, &caption);
        CString text = caption;
        if (!unit.IsEmpty())
            text += (text.IsEmpty() ? "" : " ") + CString("[") + unit + "]";
        CRect top(rect.left + 2, rect.top, rect.right, rect.top + line);
        dc->DrawText(text, -1, &top, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        // Emptied so that the value axis's texts cannot reappear if the source leaves one of them
        // unset.
        unit.Empty();
        caption.Empty();
        main->GetAxisInfo(0, nullptr, &unit, &caption);
        text = caption;
        if (!unit.IsEmpty())
            text += (text.IsEmpty() ? "" : " ") + CString("[") + unit + "]";
        CRect bottom(m_plot.left, m_plot.bottom + line, m_plot.right, m_plot.bottom + 2 * line);
        dc->DrawText(text, -1, &bottom, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }

    // Grid and ticks.
    const int style = m_gridStyle;
    CPen grid(style == 3 ? PS_DOT : PS_SOLID, 1, colors.GetGridColor());
    CPen axis(PS_SOLID, 1, colors.GetForeground());
    CPen* oldPen = dc->SelectObject(&grid);
    const double yStep = NiceStep(m_yMax - m_yMin, std::max(2, m_plot.Height() / (2 * line)));
    // Starts at the first multiple of the step inside the range: 3 to 47 with step 10 gives 10,
    // 20, 30, 40. The small allowance keeps a last tick that rounding has pushed just past the
    // maximum.
    for (double v = std::ceil(m_yMin / yStep) * yStep; v <= m_yMax + yStep * 1e-9; v += yStep)
    {
        const int y = m_y.ValueToPixel(v);
        // Style 1 draws horizontal lines, 4 vertical ones, 2 and 3 both, the last dotted. The
        // labels do not depend on the style.
        if (style == 1 || style == 2 || style == 3)
        {
            dc->MoveTo(m_plot.left, y);
            dc->LineTo(m_plot.right, y);
        }
        CRect label(rect.left, y - line / 2, m_plot.left - 4, y + line / 2);
        dc->DrawText(TickText(v, yStep), -1, &label, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
    }
    // The sample text stands for a wide label, so that neighbouring labels have room.
    const int xLabels = std::max(2, m_plot.Width() / std::max(1, dc->GetTextExtent(CString("-0000.00")).cx));
    const double xStep = NiceStep(m_xMax - m_xMin, xLabels);
    for (double v = std::ceil(m_xMin / xStep) * xStep; v <= m_xMax + xStep * 1e-9; v += xStep)
    {
        const int x = m_x.ValueToPixel(v);
        if (style == 2 || style == 3 || style == 4)
        {
            dc->MoveTo(x, m_plot.top);
            dc->LineTo(x, m_plot.bottom);
        }
        const CString text = TickText(v, xStep);
        const int w = dc->GetTextExtent(text).cx;
        dc->TextOut(x - w / 2, m_plot.bottom + 2, text);
    }
    dc->SelectObject(&axis);
    dc->MoveTo(m_plot.left, m_plot.top);
    dc->LineTo(m_plot.left, m_plot.bottom);
    dc->LineTo(m_plot.right, m_plot.bottom);

    // Cursors behind the curves first (bands), the curves clipped to the plot area, then the lines.
    const int saved = dc->SaveDC();
    // Right and bottom of a clip rectangle are exclusive, so the + 1 keeps a curve visible on the
    // plot's edge.
    dc->IntersectClipRect(m_plot.left, m_plot.top - 1, m_plot.right + 1, m_plot.bottom + 1);
    for (IDiagramCursor* cursor : m_cursors)
        cursor->PrePaint(dc);
    if (m_list)
        for (IDiagramDataSource* source : m_list->GetSourcesList())
            if (CPlotter* plotter = source->GetPlotter())
                plotter->Plot(dc, m_x, m_y, TakePoints(source));
    dc->RestoreDC(saved);
    for (IDiagramCursor* cursor : m_cursors)
        cursor->PostPaint(dc);
    // The grid and axis pens are destroyed on return, so neither may still be selected.
    dc->SelectObject(oldPen);
}

int CDiagramTable::GetWidth(CDC* dc) const
{
    // A fixed width for layouts without a device context to measure with.
    if (!dc)
        return 160;
    FontScope font(dc);
    // The C stands in a literal of its own because a hex escape would take it as a further digit.
    return std::max(120, static_cast<int>(dc->GetTextExtent(CString("Threshold: -000.00 \xC2\xB0"
                                                                    "C"))
                                              .cx) +
                             24);
}

void CDiagramTable::Draw(CDC* dc, const CRect& rect, CDiagram* diagram) const
{
    if (!dc || !diagram || rect.IsRectEmpty())
        return;
    CDiagramColorer fallback;
    const CDiagramColorer& colors = m_colorer ? *m_colorer : fallback;
    FontScope font(dc);
    const int line = LineHeight(dc);
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    dc->SetBkMode(TRANSPARENT);
    CPen frame(PS_SOLID, 1, colors.GetGridColor());
    CPen* oldPen = dc->SelectObject(&frame);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.left, rect.bottom);
    dc->SelectObject(oldPen);
    int y = rect.top + 2;
    // Draws one line and moves y down, so the calls below simply follow each other. A mark is a
    // small colour square that shifts the caption by 10.
    auto row = [&](const CString& caption, const CString& value, const COLORREF* mark)
    {
        int x = rect.left + 4;
        if (mark)
        {
            dc->FillSolidRect(x, y + line / 2 - 3, 6, 6, *mark);
            x += 10;
        }
        dc->SetTextColor(colors.GetForeground());
        CRect left(x, y, rect.right - 2, y + line);
        dc->DrawText(caption, -1, &left, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        CRect right(rect.left + 4, y, rect.right - 4, y + line);
        if (!value.IsEmpty())
        {
            const int cw = dc->GetTextExtent(caption).cx;
            // A value that does not fit beside its caption moves to the next line. In a table from
            // 0 to 150, a marked caption 90 wide and a value of 60 need 14 + 90 + 6 + 60 = 170,
            // more than 146.
            if (x + cw + 6 + dc->GetTextExtent(value).cx > rect.right - 4 && !caption.IsEmpty())
            {
                y += line;
                right = CRect(rect.left + 4, y, rect.right - 4, y + line);
            }
            dc->DrawText(value, -1, &right, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        y += line;
    };
    CDiagramDataSourceList* list = diagram->GetDataSourceList();
    IDiagramDataSource* main = list ? list->GetMainSource() : nullptr;
    if (main)
        for (int i = 0; i < 16; ++i)
        {
            CString caption, value;
            COLORREF color = 0;
            if (!main->GetInfoLine(i, caption, value, color, 0))
                break;
            row(caption, value, &color);
        }
    for (IDiagramCursor* cursor : diagram->GetCursors())
    {
        y += line / 3;
        for (int i = 0; i < 16; ++i)
        {
            CString caption, value;
            COLORREF color = colors.GetForeground();
            if (!cursor->GetInfoString(i, caption, value, color))
                break;
            row(caption, value, &color);
        }
    }
    // The main source's second group of lines (last argument 1) follows the cursors and has no
    // colour squares.
    if (main)
    {
        y += line / 3;
        for (int i = 0; i < 16; ++i)
        {
            CString caption, value;
            COLORREF color = 0;
            if (!main->GetInfoLine(i, caption, value, color, 1))
                break;
            row(caption, value, nullptr);
        }
    }
    dc->RestoreDC(saved);
}

void CDiagramStyler::SetClientRect(const CRect& rect, int /*flags*/)
{
    m_client = rect;
    // Laid out at once, so that cursor hit tests fit the new size before the next paint.
    if (m_diagram)
        Recover();
}

void CDiagramStyler::OnPaint(CDC* dc, const CRect& rect)
{
    if (!dc || !m_diagram || rect.IsRectEmpty())
        return;
    CDiagramColorer* colorer = m_diagram->GetColorer();
    const COLORREF background = colorer ? colorer->GetBackground() : RGB(255, 255, 255);
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&rect);
    dc->FillSolidRect(&rect, background);
    CRect chart = rect;
    if (m_showTable && m_table)
    {
        // The table gets at most half the width, so the chart keeps its share in a narrow window.
        const int width = std::min(m_table->GetWidth(dc), rect.Width() / 2);
        m_table->Draw(dc, CRect(rect.right - width, rect.top, rect.right, rect.bottom), m_diagram);
        chart.right -= width;
    }
    chart.DeflateRect(2, 2);
    m_diagram->Paint(dc, chart);
    dc->RestoreDC(saved);
}

void CDiagramStyler::OnDataSourceChange(int kind, bool flag)
{
    if (m_diagram)
        m_diagram->OnDataSourceChange(kind, flag);
}

void CDiagramStyler::OnCursorChange(CDC* /*dc*/, IDiagramCursor* /*cursor*/)
{
    // Painting is done whole by OnPaint into a memory context; nothing is drawn in between.
}

void CDiagramStyler::OnAllCursorsChange(CDC* /*dc*/) {}

void CDiagramStyler::UpdateWindow(CWnd* window, bool flag)
{
    if (!window || !window->GetSafeHwnd())
        return;
    // No background erase is needed, since OnPaint fills the rectangle itself; erasing would only
    // flicker.
    window->Invalidate(FALSE);
    // With the flag set the window is painted before the call returns, otherwise with its next
    // paint message.
    if (flag)
        window->UpdateWindow();
}

void CDiagramStyler::SetShowTable(bool show, CDC* /*dc*/)
{
    m_showTable = show;
    // Changes the layout only; the caller asks for the repaint.
    Recover();
}

void CDiagramStyler::Recover()
{
    if (!m_diagram || m_client.IsRectEmpty())
        return;
    CRect chart = m_client;
    // The same division as in OnPaint, but with the table's fixed width: a client 300 wide gives
    // the table min(160, 150) = 150.
    if (m_showTable && m_table)
        chart.right -= std::min(m_table->GetWidth(nullptr), m_client.Width() / 2);
    chart.DeflateRect(2, 2);
    m_diagram->Layout(nullptr, chart);
}
} // namespace quarnet
