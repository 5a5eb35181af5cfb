/*
 * Paints graphs of x-y nodes over a labelled grid, with cursors on top. Changes to graphs, ranges,
 * colours or cursors draw nothing themselves; they go through RegisterPaintChange, which counts
 * them and calls the paint handler. Paint then settles the value range, sizes the margins from the
 * label texts and sets both axes before it draws. DrawLine and the cursors convert values through
 * those axes, so they depend on Paint having set them first.
 */
#include "basalt/GraphDiagram.h"

#include "gdi/DC.h"
#include "gdi/GdiObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnet
{
namespace
{
constexpr int kMargin = 6;
// Lines longer than this many nodes are drawn in pieces.
constexpr size_t kPolylineChunk = 4096;

CString NumberText(double value)
{
    char text[32];
    // Six significant digits, so 1234567 becomes 1.23457e+06. to_chars writes no terminating null,
    // hence the string built from the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return CString(std::string(text, result.ptr).c_str());
}

// A step of 1, 2 or 5 times a power of ten that divides the span into about the given number of parts.
double NiceStep(double span, int parts)
{
    // Written as a negation so that a NaN span is refused too; a step of 0 tells Paint to leave
    // out the value grid.
    if (!(span > 0) || !std::isfinite(span) || parts < 1)
        return 0;
    // A span of 22 in 5 parts gives raw 4.4 and power 1, and the first factor that reaches it is
    // 5.
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power)
            return factor * power;
    return 10 * power;
}
} // namespace

void GraphDiagramFlyingCursor::Show(double x)
{
    // Showing the cursor again at the same x causes no repaint.
    if (!std::isfinite(x) || (m_shown && m_x == x))
        return;
    m_shown = true;
    m_x = x;
    if (m_diagram)
        m_diagram->RegisterPaintChange(0);
}

void GraphDiagramFlyingCursor::Hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    if (m_diagram)
        m_diagram->RegisterPaintChange(0);
}

bool GraphDiagramFlyingCursor::GetPosition(double& x) const
{
    // While the cursor is hidden, x keeps the caller's value.
    if (m_shown)
        x = m_x;
    return m_shown;
}

void GraphDiagramFlyingCursor::Draw(CDC& dc, const CRect& plot, const IAxis& x)
{
    if (!m_shown)
        return;
    const int px = x.ValueToPixel(m_x);
    if (px < plot.left || px >= plot.right)
        return;
    CPen pen(PS_SOLID, 1, m_color);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(px, plot.top);
    dc.LineTo(px, plot.bottom);
    // The old pen goes back before the local one is destroyed, because GDI does not delete a pen
    // that is still selected.
    dc.SelectObject(old);
    const CString text = m_diagram ? m_diagram->FormatX(m_x) : NumberText(m_x);
    const CSize size = dc.GetTextExtent(text);
    // The label sits above the plot, kept inside its width.
    const int left = std::clamp<int>(px - size.cx / 2, plot.left, std::max<int>(plot.left, plot.right - size.cx));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_color);
    dc.TextOut(left, plot.top - size.cy - 1, text);
}

GraphDiagram::GraphDiagram() = default;

GraphDiagram::~GraphDiagram()
{
    // If graphs remain, this still calls the paint handler, so whatever the handler uses must be
    // alive until the diagram is gone.
    ClearGraphs();
}

void GraphDiagram::AddGraph(IGraphDiagramData* graph)
{
    if (!graph)
        return;
    // Duplicates are not filtered: a graph added twice is listed twice, and RemoveGraph takes out
    // one entry per call.
    m_graphs.emplace_back(graph);
    graph->SetDiagram(this);
    RegisterPaintChange(0);
}

void GraphDiagram::RemoveGraph(IGraphDiagramData* graph)
{
    const auto found = std::find_if(m_graphs.begin(), m_graphs.end(),
                                    [&](const CRefcountPtr<IGraphDiagramData>& g) { return g == graph; });
    if (found == m_graphs.end())
        return;
    // This reference keeps the graph alive between leaving the list and being told that it has no
    // diagram.
    CRefcountPtr<IGraphDiagramData> keep = *found;
    m_graphs.erase(found);
    keep->SetDiagram(nullptr);
    RegisterPaintChange(0);
}

void GraphDiagram::ClearGraphs()
{
    std::vector<CRefcountPtr<IGraphDiagramData>> graphs;
    // The list is emptied before the graphs are detached, so a call back into the diagram finds no
    // half-cleared list.
    graphs.swap(m_graphs);
    for (const auto& graph : graphs)
        graph->SetDiagram(nullptr);
    if (!graphs.empty())
        RegisterPaintChange(0);
}

void GraphDiagram::AddCursor(GraphDiagramCursor* cursor)
{
    if (!cursor)
        return;
    m_cursors.emplace_back(cursor);
    cursor->SetDiagram(this);
    RegisterPaintChange(0);
}

void GraphDiagram::SetXRange(double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    if (start > end)
        std::swap(start, end);
    // Equal ends would leave the axis without a span; 5 to 5 becomes 4 to 6.
    if (start == end)
    {
        start -= 1;
        end += 1;
    }
    // Compared after ordering and widening, so the same range given with its ends swapped does not
    // notify the graphs again.
    if (start == m_xStart && end == m_xEnd)
        return;
    m_xStart = start;
    m_xEnd = end;
    for (const auto& graph : m_graphs)
        graph->OnRangeChanged();
    RegisterPaintChange(0);
}

void GraphDiagram::SetXFormatter(std::function<CString(double)> formatter)
{
    m_formatter = std::move(formatter);
    RegisterPaintChange(0);
}

CString GraphDiagram::FormatX(double x) const
{
    return m_formatter ? m_formatter(x) : NumberText(x);
}

void GraphDiagram::SetValueRange(double minimum, double maximum)
{
    // A refused range leaves the current mode and limits as they are.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum)
        return;
    m_autoValues = false;
    m_yMin = std::min(minimum, maximum);
    m_yMax = std::max(minimum, maximum);
    RegisterPaintChange(0);
}

void GraphDiagram::SetAutoValueRange()
{
    m_autoValues = true;
    RegisterPaintChange(0);
}

void GraphDiagram::SetColors(COLORREF background, COLORREF foreground)
{
    m_background = background;
    m_foreground = foreground;
    RegisterPaintChange(0);
}

void GraphDiagram::SetPaintChangeHandler(std::function<void(int)> handler)
{
    m_paintHandler = std::move(handler);
}

void GraphDiagram::RegisterPaintChange(int hint)
{
    ++m_paintChanges;
    if (m_paintHandler)
        m_paintHandler(hint);
}

void GraphDiagram::ComputeValueRange(double& minimum, double& maximum)
{
    if (!m_autoValues)
    {
        minimum = m_yMin;
        maximum = m_yMax;
        return;
    }
    bool any = false;
    for (const auto& graph : m_graphs)
    {
        if (!graph->HasValues() || graph->IsHidden())
            continue;
        CRefcountPtr<IGraphDiagramDataIterator> nodes = graph->CreateIterator();
        if (!nodes)
            continue;
        const int64_t count = nodes->GetNodeCount();
        for (int64_t n = 0; n < count; ++n)
        {
            nodes->SelectNode(n);
            const double x = nodes->GetX(), y = nodes->GetY();
            // Nodes outside the visible x range do not count, so the automatic value range follows
            // SetXRange.
            if (!std::isfinite(y) || x < m_xStart || x > m_xEnd)
                continue;
            minimum = any ? std::min(minimum, y) : y;
            maximum = any ? std::max(maximum, y) : y;
            any = true;
        }
    }
    if (!any)
    {
        minimum = 0;
        maximum = 1;
        return;
    }
    // Values from 10 to 30 get a margin of 1 and give 9 to 31. A flat line has no span to take a
    // share of: at 100 it gets 5, and at 0 the minimum of 0.5, so the range does not collapse.
    const double margin = maximum > minimum ? (maximum - minimum) * 0.05 : std::max(std::fabs(minimum) * 0.05, 0.5);
    minimum -= margin;
    maximum += margin;
}

void GraphDiagram::DrawLine(CDC& dc, IGraphDiagramData& graph, IGraphDiagramDataIterator& nodes)
{
    CPen pen(PS_SOLID, 1, graph.GetColor());
    CPen* old = dc.SelectObject(&pen);
    std::vector<POINT> run;
    const auto flush = [&]
    {
        // A lone node has no line to draw and would vanish, so it is set as a pixel.
        if (run.size() == 1)
            dc.SetPixel(run[0], graph.GetColor());
        else if (run.size() > 1)
            dc.Polyline(run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    const int64_t count = nodes.GetNodeCount();
    for (int64_t n = 0; n < count; ++n)
    {
        nodes.SelectNode(n);
        const double x = nodes.GetX(), y = nodes.GetY();
        // A non-finite node ends the current run, which leaves a gap in the line instead of
        // bridging it.
        if (!std::isfinite(x) || !std::isfinite(y))
        {
            flush();
            continue;
        }
        POINT p{m_xAxis.ValueToPixel(x), m_yAxis.ValueToPixel(y)};
        // Nodes on the same pixel add nothing to the line.
        if (!run.empty() && run.back().x == p.x && run.back().y == p.y)
            continue;
        run.push_back(p);
        if (run.size() >= kPolylineChunk)
        {
            // The next piece starts with the last point of this one; otherwise the line would have
            // a gap at the join.
            const POINT last = run.back();
            flush();
            run.push_back(last);
        }
    }
    flush();
    dc.SelectObject(old);
}

void GraphDiagram::Paint(CDC& dc, const CRect& rect)
{
    dc.FillSolidRect(&rect, m_background);

    double minimum = 0, maximum = 1;
    ComputeValueRange(minimum, maximum);
    // For a range of 9 to 31 the step is 5, and the grid loops start at the first multiple inside
    // it: 10, 15, 20, 25, 30.
    const double yStep = NiceStep(maximum - minimum, 5);

    // Room for the widest value label on the left, a line of text below and above.
    const int textHeight = std::max<int>(dc.GetTextExtent("0").cy, 1);
    int labelWidth = 0;
    if (yStep > 0)
        for (double v = std::ceil(minimum / yStep) * yStep; v <= maximum; v += yStep)
            labelWidth =
                std::max<int>(labelWidth, dc.GetTextExtent(NumberText(std::fabs(v) < yStep * 1e-9 ? 0 : v)).cx);
    m_plot = CRect(rect.left + labelWidth + 2 * kMargin, rect.top + textHeight + kMargin, rect.right - kMargin,
                   rect.bottom - textHeight - kMargin);
    // Without room for a plot, just the background is painted and the axes keep their earlier
    // setting.
    if (m_plot.right <= m_plot.left || m_plot.bottom <= m_plot.top)
        return;
    m_xAxis.Set(m_xStart, m_xEnd, m_plot.left, m_plot.right - 1);
    // The pixel ends are reversed because device y grows downwards: the minimum belongs on the
    // bottom row.
    m_yAxis.Set(minimum, maximum, m_plot.bottom - 1, m_plot.top);

    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_foreground);
    // Value grid and labels.
    CPen grid(PS_DOT, 1, RGB(192, 192, 192));
    CPen* old = dc.SelectObject(&grid);
    if (yStep > 0)
        for (double v = std::ceil(minimum / yStep) * yStep; v <= maximum; v += yStep)
        {
            // Adding up steps can miss zero by a rounding error, which would be printed as a tiny
            // number; anything below a billionth of a step counts as 0.
            const double shown = std::fabs(v) < yStep * 1e-9 ? 0 : v;
            const int py = m_yAxis.ValueToPixel(shown);
            dc.MoveTo(m_plot.left, py);
            dc.LineTo(m_plot.right, py);
            const CString text = NumberText(shown);
            const CSize size = dc.GetTextExtent(text);
            dc.TextOut(m_plot.left - kMargin - size.cx, py - size.cy / 2, text);
        }
    // x labels at even distances, as many as fit.
    const int labelSpan = std::max<int>(dc.GetTextExtent(FormatX(m_xEnd)).cx + 4 * kMargin, 40);
    // A plot 500 wide with a 36 pixel label has a span of 60, hence 8 parts and 9 labels.
    const int parts = std::max(1, static_cast<int>(m_plot.Width() / labelSpan));
    for (int i = 0; i <= parts; ++i)
    {
        // Multiplying before dividing, in 64 bits, puts the last line exactly on the plot's last
        // column without drift or overflow.
        const int px = m_plot.left + static_cast<int>(int64_t(m_plot.Width() - 1) * i / parts);
        dc.MoveTo(px, m_plot.top);
        dc.LineTo(px, m_plot.bottom);
        // The label is taken back from the pixel, so it names the value where the line really
        // stands, not the even fraction of the range.
        const CString text = FormatX(m_xAxis.PixelToValue(px));
        const CSize size = dc.GetTextExtent(text);
        // The first and last labels may reach past the plot but not out of rect; one wider than
        // rect starts at its left edge.
        const int left = std::clamp<int>(px - size.cx / 2, rect.left, std::max<int>(rect.left, rect.right - size.cx));
        dc.TextOut(left, m_plot.bottom + kMargin / 2, text);
    }
    CPen frame(PS_SOLID, 1, m_foreground);
    dc.SelectObject(&frame);
    const POINT border[] = {{m_plot.left, m_plot.top},
                            {m_plot.right - 1, m_plot.top},
                            {m_plot.right - 1, m_plot.bottom - 1},
                            {m_plot.left, m_plot.bottom - 1},
                            {m_plot.left, m_plot.top}};
    dc.Polyline(border, 5);
    dc.SelectObject(old);

    // The clip applies to the graphs alone; it is lifted before the cursors, whose labels sit
    // above the plot.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(&m_plot);
    for (const auto& graph : m_graphs)
    {
        CRefcountPtr<IGraphDiagramDataIterator> nodes = graph->CreateIterator();
        if (!nodes)
            continue;
        // A graph's own plotter is called even when the graph is hidden and receives that state;
        // the built-in line is simply skipped.
        if (IGraphDiagramPlotter* plotter = graph->GetPlotter())
            plotter->Plot(graph->IsHidden(), dc, *nodes, m_plot, m_xAxis, m_yAxis);
        else if (!graph->IsHidden())
            DrawLine(dc, *graph, *nodes);
    }
    dc.RestoreDC(saved);
    for (const auto& cursor : m_cursors)
        cursor->Draw(dc, m_plot, m_xAxis);
}
} // namespace quarnet
