/*
 * Draws a period of a trend as thinned lines and turns mouse input into a cursor position or a
 * shifted period. SetTrend makes one graph per requested measurement that the trend holds, and
 * each graph builds its nodes anew from the period whenever an iterator is requested. Painting
 * first copies the period's times into the diagram, so axis and lines follow the same range. Mouse
 * messages pass through the registered handlers; a click that none of them takes places the
 * cursor, while the drag helper takes the release that ends a real drag.
 */
#include "feedcore/ThermoProbeTrendView.h"

#include "afx/PaintDC.h"
#include "basalt/OleDate.h"
#include "feedcore/ThermoProbe.h"
#include "gdi/DC.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;

constexpr std::array<COLORREF, 8> kLineColors = {RGB(0, 70, 200),   RGB(210, 40, 30), RGB(20, 150, 60),
                                                 RGB(150, 60, 180), RGB(230, 130, 0), RGB(0, 150, 170),
                                                 RGB(120, 90, 40),  RGB(90, 90, 90)};

// The nodes of one measurement of a trend inside the shown period: all records when they are few,
// otherwise the lowest and the highest value of each of nodeCount / 2 stretches, in time order.
class TrendLineIterator : public IGraphDiagramDataIterator
{
public:
    // Copies the nodes up front, so the iterator needs neither records nor period afterwards. The
    // scans rely on record times in ascending order.
    TrendLineIterator(const ThermoProbeTrendDataBuffer& records, size_t column, double start, double end, int nodeCount)
    {
        size_t first = 0, last = records.RecordCount();
        // The record just outside each end is kept, so the line runs to the plot's edges.
        while (first < last && records.GetTime(first) < start)
            ++first;
        if (first > 0)
            --first;
        // With records at 1, 2, 3, 4, 5 and a period from 2.5 to 3.5, first ends on index 1 and
        // past on index 4, which keeps 2, 3 and 4.
        size_t past = first;
        while (past < last && records.GetTime(past) <= end)
            ++past;
        if (past < last)
            ++past;
        const size_t count = past - first;
        const size_t buckets = static_cast<size_t>(std::max(1, nodeCount / 2));
        if (count <= static_cast<size_t>(std::max(2, nodeCount)))
        {
            for (size_t r = first; r < past; ++r)
                m_nodes.push_back({records.GetTime(r), records.GetValue(r, column)});
            return;
        }
        for (size_t b = 0; b < buckets; ++b)
        {
            // Multiplying before dividing spreads the remainder: 10 records in 4 stretches split
            // at 0, 2, 5, 7 and 10. Thinning starts only above two records per stretch, so no
            // stretch is empty and the record at from exists.
            const size_t from = first + count * b / buckets, to = first + count * (b + 1) / buckets;
            // The index to lies outside the stretch and therefore means "none found yet".
            size_t low = to, high = to;
            for (size_t r = from; r < to; ++r)
            {
                const double v = records.GetValue(r, column);
                if (!std::isfinite(v))
                    continue;
                if (low == to || v < records.GetValue(low, column))
                    low = r;
                if (high == to || v > records.GetValue(high, column))
                    high = r;
            }
            if (low == to)
            {
                // A stretch without values breaks the line.
                m_nodes.push_back({records.GetTime(from), std::numeric_limits<double>::quiet_NaN()});
                continue;
            }
            // The earlier extreme goes first, whichever it is, so x never runs backwards. If one
            // record is both lowest and highest, it gives a single node.
            const size_t a = std::min(low, high), z = std::max(low, high);
            m_nodes.push_back({records.GetTime(a), records.GetValue(a, column)});
            if (z != a)
                m_nodes.push_back({records.GetTime(z), records.GetValue(z, column)});
        }
    }

    int64_t GetNodeCount() const override { return static_cast<int64_t>(m_nodes.size()); }
    void SelectNode(int64_t node) override { m_node = node; }
    double GetX() const override { return m_nodes[m_node].first; }
    double GetY() const override { return m_nodes[m_node].second; }

private:
    std::vector<std::pair<double, double>> m_nodes;
    // No node is selected at first; SelectNode has to come before GetX or GetY, which use this as
    // an index without a check.
    int64_t m_node = -1;
};

class TrendLine : public IGraphDiagramData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    TrendLine(ThermoProbeTrendPeriod* period, size_t column, const CString& name, COLORREF color, int nodeCount)
        : m_period(period), m_column(column), m_name(name), m_color(color), m_nodeCount(nodeCount)
    {
    }
    void SetDiagram(GraphDiagram*) override {}
    bool HasValues() const override { return true; }
    bool IsHidden() const override { return false; }
    COLORREF GetColor() const override { return m_color; }
    CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() override
    {
        // Looked up at each call, so a line follows the period's present trend, start and end.
        // Without a trend, or with a column beyond its values, the answer is an empty pointer.
        const ThermoProbeTrend* trend = m_period->GetTrend();
        if (!trend || m_column >= trend->GetRecords().ValueCount())
            return CRefcountPtr<IGraphDiagramDataIterator>();
        return new TrendLineIterator(trend->GetRecords(), m_column, m_period->GetStart(), m_period->GetEnd(),
                                     m_nodeCount);
    }
    IGraphDiagramPlotter* GetPlotter() override { return nullptr; }
    CString GetName() const override { return m_name; }
    void Update() override {}

private:
    CRefcountPtr<ThermoProbeTrendPeriod> m_period;
    size_t m_column;
    CString m_name;
    COLORREF m_color;
    int m_nodeCount;
};
} // namespace

ThermoProbeTrendDiagram::ThermoProbeTrendDiagram()
{
    SetXFormatter(
        [this](double time)
        {
            // The x values are in days, so 1.0 is one day; a longer span adds the date.
            const double span = GetXEnd() - GetXStart();
            if (span > 1.0)
                return FormatOleDateTime(&time, " ");
            CString text = FormatOleTime(&time);
            // Periods of a minute or less show tenths of seconds.
            if (span * kSecondsPerDay <= 60)
            {
                int year, month, day, hour, minute, second, millisecond;
                SplitOleDate(&time, &year, &month, &day, &hour, &minute, &second, &millisecond);
                CString tenth;
                // Integer division cuts off instead of rounding: 990 ms gives ".9" and can't carry
                // into the seconds already formatted.
                tenth.Format(".%d", millisecond / 100);
                text += tenth;
            }
            return text;
        });
}

GraphDiagramFlyingCursor* ThermoProbeTrendDiagram::GetFlyingCursor() const
{
    for (size_t i = 0; i < GetCursorCount(); ++i)
        if (auto* cursor = dynamic_cast<GraphDiagramFlyingCursor*>(GetCursor(i)))
            return cursor;
    return nullptr;
}

bool ThermoProbeTrendDiagram::GetCursorPosition(double* time) const
{
    GraphDiagramFlyingCursor* cursor = GetFlyingCursor();
    double x = 0;
    if (!cursor || !cursor->GetPosition(x))
        return false;
    if (time)
        *time = x;
    return true;
}

BEGIN_MESSAGE_MAP(ThermoProbeTrendWindow, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
ON_WM_TIMER()
END_MESSAGE_MAP()

ThermoProbeTrendWindow::ThermoProbeTrendWindow(int nodeCount, bool ownCursor) : m_nodeCount(std::max(nodeCount, 2))
{
    if (ownCursor)
        m_diagram.AddCursor(new GraphDiagramFlyingCursor());
    m_diagram.SetPaintChangeHandler(
        [this](int)
        {
            // The diagram can report changes before the window is created, when there is nothing
            // to invalidate.
            if (m_hWnd)
                Invalidate(FALSE);
        });
}

ThermoProbeTrendWindow::~ThermoProbeTrendWindow()
{
    // The handler captures this, and the diagram member outlives the destructor body; without the
    // reset, a late change would call into a window being torn down.
    m_diagram.SetPaintChangeHandler(nullptr);
}

BOOL ThermoProbeTrendWindow::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::CreateEx(exStyle, nullptr, "", style, rect, parent, id);
}

void ThermoProbeTrendWindow::SetTrend(ThermoProbeTrendPeriod& period, const std::vector<KaloMeasurementValue>& format,
                                      const ThermoProbeNameConverter& converter)
{
    m_period = &period;
    m_format = format;
    m_lineNames.clear();
    m_diagram.ClearGraphs();
    const ThermoProbeTrend* trend = period.GetTrend();
    const std::vector<KaloMeasurementValue> none;
    const std::vector<KaloMeasurementValue>& columns = trend ? trend->GetFormat() : none;
    for (const KaloMeasurementValue& entry : format)
    {
        // Only measurement and source identify a column; the value held in the entry plays no
        // part.
        const auto found = std::find_if(columns.begin(), columns.end(),
                                        [&](const KaloMeasurementValue& c)
                                        { return c.measurement == entry.measurement && c.source == entry.source; });
        // Entries the trend doesn't hold are skipped, so there can be fewer lines than format
        // entries.
        if (found == columns.end())
            continue;
        CString source, measurement;
        converter.ToDisplayName(source, entry.source);
        converter.MeasurementDisplayName(measurement, entry.measurement);
        const CString name = measurement.IsEmpty() ? source : source + " (" + measurement + ")";
        m_lineNames.push_back(name);
        // Colours count the lines really shown, not the format entries, and repeat from the ninth
        // line on.
        const COLORREF color = kLineColors[(m_lineNames.size() - 1) % kLineColors.size()];
        // The index passed is the column in the trend's own format, which may differ from the
        // entry's place in the requested one.
        m_diagram.AddGraph(
            new TrendLine(&period, static_cast<size_t>(found - columns.begin()), name, color, m_nodeCount));
    }
    SyncRange();
    m_diagram.RegisterPaintChange(0);
}

void ThermoProbeTrendWindow::AddGraph(IThermoProbeTrendGraphDiagramData* graph)
{
    m_diagram.AddGraph(graph);
}

bool ThermoProbeTrendWindow::SyncRange()
{
    if (!m_period)
        return false;
    const double before = m_diagram.GetXStart(), beforeEnd = m_diagram.GetXEnd();
    m_diagram.SetXRange(m_period->GetStart(), m_period->GetEnd());
    // Compares what the diagram holds before and after, not what the period asked for.
    return before != m_diagram.GetXStart() || beforeEnd != m_diagram.GetXEnd();
}

void ThermoProbeTrendWindow::ShowCursor(double time, bool notify)
{
    GraphDiagramFlyingCursor* cursor = m_diagram.GetFlyingCursor();
    if (!cursor || !std::isfinite(time))
        return;
    const bool wasShown = cursor->IsShown();
    cursor->Show(time);
    // Reported only when a hidden cursor appears, and before the change notice, so a sink hears of
    // the cursor before it hears of a move.
    if (!wasShown)
        Sink()->OnCursorShown(true);
    if (notify)
        Sink()->OnCursorChanged();
}

void ThermoProbeTrendWindow::HideCursor()
{
    GraphDiagramFlyingCursor* cursor = m_diagram.GetFlyingCursor();
    if (!cursor || !cursor->IsShown())
        return;
    cursor->Hide();
    Sink()->OnCursorShown(false);
}

void ThermoProbeTrendWindow::AddMouseHandler(ThermoProbeTrendMouseHandler* handler)
{
    // Null and repeated handlers are ignored, so each one is called at most once per message. The
    // list holds plain pointers: a handler must be removed before it is destroyed.
    if (handler && std::find(m_mouseHandlers.begin(), m_mouseHandlers.end(), handler) == m_mouseHandlers.end())
        m_mouseHandlers.push_back(handler);
}

void ThermoProbeTrendWindow::RemoveMouseHandler(ThermoProbeTrendMouseHandler* handler)
{
    m_mouseHandlers.erase(std::remove(m_mouseHandlers.begin(), m_mouseHandlers.end(), handler), m_mouseHandlers.end());
}

e_ThermoProbeTrendPeriod ThermoProbeTrendWindow::ShortestDisplayTrendPeriod(e_ThermoProbeTrendPeriod /*full*/)
{
    // Every shorter period can be shown: the records are thinned for drawing, never dropped.
    return e_ThermoProbeTrendPeriod10Seconds;
}

void ThermoProbeTrendWindow::PaintTo(CDC& dc, const CRect& rect)
{
    // Syncing at every paint lets a period whose times have moved show up without another
    // SetTrend.
    SyncRange();
    m_diagram.Paint(dc, rect);
}

void ThermoProbeTrendWindow::OnPaint()
{
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    PaintTo(dc, rect);
}

BOOL ThermoProbeTrendWindow::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased, because OnPaint draws over the whole client area; erasing
    // first would only flicker.
    return TRUE;
}

void ThermoProbeTrendWindow::OnSize(UINT, int, int)
{
    Invalidate(FALSE);
}

void ThermoProbeTrendWindow::OnTimer(UINT_PTR) {}

bool ThermoProbeTrendWindow::RouteMouse(UINT message, UINT flags, CPoint point)
{
    // Iterates over a copy, so a handler may add or remove handlers during its call without
    // upsetting the loop.
    const std::vector<ThermoProbeTrendMouseHandler*> handlers = m_mouseHandlers;
    for (ThermoProbeTrendMouseHandler* handler : handlers)
        if (handler->OnMouseMessage(message, flags, point))
            return true;
    return false;
}

void ThermoProbeTrendWindow::OnLButtonDown(UINT flags, CPoint point)
{
    m_tracking = m_diagram.GetPlotRect().PtInRect(point) != FALSE;
    // With the capture, the release arrives even when the mouse has left the window.
    if (m_tracking)
        SetCapture();
    RouteMouse(WM_LBUTTONDOWN, flags, point);
}

void ThermoProbeTrendWindow::OnMouseMove(UINT flags, CPoint point)
{
    RouteMouse(WM_MOUSEMOVE, flags, point);
}

void ThermoProbeTrendWindow::OnLButtonUp(UINT flags, CPoint point)
{
    const bool tracking = m_tracking;
    m_tracking = false;
    if (tracking)
        ::ReleaseCapture();
    // RouteMouse stands first so that handlers see every release, even one whose press was outside
    // the plot; the drag helper needs it to end its drag.
    if (RouteMouse(WM_LBUTTONUP, flags, point) || !tracking || !m_period)
        return;
    // A click in the plot places the cursor there.
    const CRect& plot = m_diagram.GetPlotRect();
    // The release may lie outside the plot. The right edge is exclusive: in a plot from 40 to 640,
    // x = 700 becomes 639.
    const int x = std::clamp<int>(point.x, plot.left, plot.right - 1);
    ShowCursor(m_diagram.GetXAxis().PixelToValue(x), true);
}

ThermoProbeTrendDiagramDrag::ThermoProbeTrendDiagramDrag(ThermoProbeTrendWindow* window,
                                                         e_ThermoProbeTrendPeriod fullPeriod)
    : m_window(window), m_full(fullPeriod)
{
}

bool ThermoProbeTrendDiagramDrag::OnMouseMessage(UINT message, UINT flags, CPoint point)
{
    ThermoProbeTrendPeriod* period = m_window ? m_window->Trend() : nullptr;
    switch (message)
    {
    case WM_LBUTTONDOWN:
        // A sliding period can't be dragged. The press is noted but not taken, so later handlers
        // still get it.
        m_dragging = period && !period->IsSliding() && m_window->GetDiagram().GetPlotRect().PtInRect(point);
        m_lastX = point.x;
        m_moved = false;
        return false;
    case WM_MOUSEMOVE:
    {
        if (!m_dragging || !(flags & MK_LBUTTON) || !period || point.x == m_lastX)
            return false;
        const IAxis& axis = m_window->GetDiagram().GetXAxis();
        // Old minus new, so the picture follows the mouse: at 0.1 s per pixel, moving right from
        // 100 to 120 shifts the period two seconds back.
        const double shift = axis.PixelToValue(m_lastX) - axis.PixelToValue(point.x);
        m_lastX = point.x;
        m_moved = true;
        const double start = period->GetStart(), end = period->GetEnd();
        double length = end - start;
        // Converted to days to match start and end. A full period outside the table gives 0 and
        // sets no limit on the length.
        const double full = GetTrendPeriodTimeSpan(m_full) / 86400.0;
        if (full > 0)
            length = std::min(length, full);
        // The period keeps some of the records in view.
        const ThermoProbeTrend* trend = period->GetTrend();
        double newStart = start + shift;
        // At least a tenth of the length stays over the records' span: with length 10 and records
        // from 100 to 200, the start stays within 91 to 199. The max keeps the upper bound from
        // falling below the lower one, which std::clamp requires.
        if (trend && trend->RecordCount() > 0)
            newStart = std::clamp(newStart, trend->FirstRecord() - length * 0.9,
                                  std::max(trend->FirstRecord() - length * 0.9, trend->LastRecord() - length * 0.1));
        period->SetFixedTrendPeriod(newStart, newStart + length, false);
        // The next move converts pixels through this axis, so it must already have the new range.
        m_window->SyncRange();
        return true;
    }
    case WM_LBUTTONUP:
    {
        // A press without movement isn't taken, which leaves the click to the window for placing
        // its cursor.
        const bool moved = m_dragging && m_moved;
        m_dragging = false;
        return moved;
    }
    default:
        return false;
    }
}
} // namespace quarnet
