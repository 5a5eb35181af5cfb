// The line diagram: graphs drawn as lines broken at undefined values, the value axis following the
// shown values of graphs that have values, plotters, the flying cursor and paint requests.
#include "basalt/GraphDiagram.h"

#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
using gdi::Primitive;
// Stands for an undefined value in the graph data and for a position the cursor must ignore.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Walks its own copy of the nodes, so an iterator does not depend on the graph after it is made.
// SelectNode has to come before GetX or GetY.
class VectorIterator : public IGraphDiagramDataIterator
{
public:
    explicit VectorIterator(std::vector<std::pair<double, double>> nodes) : m_nodes(std::move(nodes)) {}
    int64_t GetNodeCount() const override { return static_cast<int64_t>(m_nodes.size()); }
    void SelectNode(int64_t node) override { m_node = node; }
    double GetX() const override { return m_nodes[m_node].first; }
    double GetY() const override { return m_nodes[m_node].second; }

private:
    std::vector<std::pair<double, double>> m_nodes;
    // No node is selected yet; reading with this index would be out of range.
    int64_t m_node = -1;
};

// A graph whose answers the tests set directly through its public fields. It is reference counted,
// so the tests create it with new and hold it in a CRefcountPtr.
class VectorGraph : public IGraphDiagramData, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    VectorGraph(std::vector<std::pair<double, double>> nodes, bool values, COLORREF color)
        : m_nodes(std::move(nodes)), m_values(values), m_color(color)
    {
    }
    void SetDiagram(GraphDiagram* diagram) override { m_diagram = diagram; }
    bool HasValues() const override { return m_values; }
    bool IsHidden() const override { return m_hidden; }
    COLORREF GetColor() const override { return m_color; }
    CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() override { return new VectorIterator(m_nodes); }
    IGraphDiagramPlotter* GetPlotter() override { return m_plotter; }
    CString GetName() const override { return "graph"; }
    void Update() override { ++m_updates; }

    // Set by AddGraph and reset to null by RemoveGraph, both through SetDiagram.
    GraphDiagram* m_diagram = nullptr;
    std::vector<std::pair<double, double>> m_nodes;
    bool m_values;
    bool m_hidden = false;
    COLORREF m_color;
    // Not owned: the plotter must outlive every paint of this graph. Null leaves the drawing to
    // the diagram.
    IGraphDiagramPlotter* m_plotter = nullptr;
    int m_updates = 0;
};

// Draws nothing and records what it was called with, so anything found in the graph's colour would
// have come from the diagram itself.
class CountingPlotter : public IGraphDiagramPlotter
{
public:
    void Plot(bool hidden, CDC&, IGraphDiagramDataIterator& nodes, const CRect& plot, const IAxis&,
              const IAxis&) override
    {
        calls.push_back({hidden, nodes.GetNodeCount()});
        lastPlot = plot;
    }
    std::vector<std::pair<bool, int64_t>> calls;
    CRect lastPlot;
};

// Picks out one graph's or cursor's lines by pen colour, which works only while nothing else in
// the diagram uses that colour.
std::vector<Primitive> PolylinesOf(const test::RecordingDC& dc, COLORREF color)
{
    std::vector<Primitive> lines;
    for (const Primitive& p : dc.Primitives())
        if (p.kind == Primitive::Kind::Polyline && p.pen.color == color)
            lines.push_back(p);
    return lines;
}

// The undefined value at x 2 splits the graph into nodes 0 and 1, and nodes 3, 4 and 100. The node
// at 100 lies outside the shown range, yet it stays in the second line so that the line runs on to
// the edge, where clipping cuts it.
TEST(GraphDiagram, DrawsLinesBrokenAtUndefinedValuesOverTheShownValues)
{
    GraphDiagram diagram;
    CRefcountPtr<VectorGraph> line =
        new VectorGraph({{0, 10}, {1, 20}, {2, kNaN}, {3, 15}, {4, 30}, {100, 1000}}, true, RGB(200, 0, 0));
    // A graph without values (marks) does not stretch the value axis.
    CRefcountPtr<VectorGraph> marks = new VectorGraph({{2, -5000}}, false, RGB(0, 200, 0));
    diagram.AddGraph(line);
    diagram.AddGraph(marks);
    EXPECT_EQ(&diagram, line->m_diagram);
    // The limits are given in reverse; the axis is expected to run from 0 to 4 all the same.
    diagram.SetXRange(4, 0);

    test::RecordingDC dc(400, 300);
    diagram.Paint(dc.Dc(), CRect(0, 0, 400, 300));
    const CRect plot = diagram.GetPlotRect();
    ASSERT_FALSE(plot.IsRectEmpty());
    EXPECT_EQ(0, diagram.GetXAxis().GetStart());
    EXPECT_EQ(4, diagram.GetXAxis().GetEnd());
    // The values shown (10..30, the node at x 100 is outside) fill the height, with a margin.
    EXPECT_LT(diagram.GetValueAxis().GetStart(), 10);
    // The shown values span 20, so bounds of 8 and 32 keep each margin below a tenth of the span.
    EXPECT_GT(diagram.GetValueAxis().GetStart(), 8);
    EXPECT_GT(diagram.GetValueAxis().GetEnd(), 30);
    EXPECT_LT(diagram.GetValueAxis().GetEnd(), 32);

    const std::vector<Primitive> lines = PolylinesOf(dc, RGB(200, 0, 0));
    ASSERT_EQ(2u, lines.size());
    ASSERT_EQ(2u, lines[0].points.size());
    EXPECT_EQ(plot.left, lines[0].points[0].x);
    EXPECT_EQ(diagram.GetValueAxis().ValueToPixel(10), lines[0].points[0].y);
    EXPECT_TRUE(lines[0].clipped);
    EXPECT_EQ(3u, lines[1].points.size());
    EXPECT_EQ(plot.right - 1, lines[1].points[1].x);
    // Pixels count downwards, so the largest value belongs to the top of the plot.
    EXPECT_EQ(plot.top, diagram.GetValueAxis().ValueToPixel(diagram.GetValueAxis().GetEnd()));

    // Hidden graphs draw nothing; a fixed value range holds whatever the values.
    line->m_hidden = true;
    diagram.SetValueRange(100, -100);
    // A fresh recorder is needed, since the first one still holds the lines drawn while the graph
    // was visible.
    test::RecordingDC again(400, 300);
    diagram.Paint(again.Dc(), CRect(0, 0, 400, 300));
    EXPECT_TRUE(PolylinesOf(again, RGB(200, 0, 0)).empty());
    EXPECT_EQ(-100, diagram.GetValueAxis().GetStart());
    EXPECT_EQ(100, diagram.GetValueAxis().GetEnd());

    // The test's own pointer keeps the graph alive after removal, so its back pointer can still be
    // checked.
    diagram.RemoveGraph(line);
    EXPECT_EQ(nullptr, line->m_diagram);
    EXPECT_EQ(1u, diagram.GetGraphCount());
}

// A plotter is called for hidden graphs too and gets the hidden flag, so the decision what to draw
// is its own.
TEST(GraphDiagram, GraphsWithAPlotterDrawThemselvesAlsoWhenHidden)
{
    GraphDiagram diagram;
    CountingPlotter plotter;
    CRefcountPtr<VectorGraph> marks = new VectorGraph({{1, 1}, {2, 1}}, false, RGB(0, 200, 0));
    marks->m_plotter = &plotter;
    diagram.AddGraph(marks);
    test::RecordingDC dc(300, 200);
    diagram.Paint(dc.Dc(), CRect(0, 0, 300, 200));
    marks->m_hidden = true;
    diagram.Paint(dc.Dc(), CRect(0, 0, 300, 200));
    ASSERT_EQ(2u, plotter.calls.size());
    EXPECT_EQ(std::make_pair(false, int64_t{2}), plotter.calls[0]);
    EXPECT_TRUE(plotter.calls[1].first);
    EXPECT_EQ(diagram.GetPlotRect(), plotter.lastPlot);
    EXPECT_TRUE(PolylinesOf(dc, RGB(0, 200, 0)).empty());

    // A rectangle too small for a plot draws no graph and does not fail.
    diagram.Paint(dc.Dc(), CRect(0, 0, 10, 10));
    // The graph is still hidden here, but that alone would not stop the call, as the second paint
    // showed. The count stays at 2 because the rectangle has no room for a plot.
    EXPECT_EQ(2u, plotter.calls.size());
}

// Show stores a position and asks for a paint only when it changes something; Paint then draws a
// vertical line and a label at that position.
TEST(GraphDiagram, FlyingCursorDrawsItsPositionAndAsksForPaint)
{
    GraphDiagram diagram;
    std::vector<int> hints;
    diagram.SetPaintChangeHandler([&](int hint) { hints.push_back(hint); });
    auto* cursor = new GraphDiagramFlyingCursor(RGB(0, 0, 255));
    diagram.AddCursor(cursor);
    diagram.SetXRange(0, 10);
    diagram.SetXFormatter(
        [](double x)
        {
            CString text;
            text.Format("t=%g", x);
            return text;
        });
    double at = -1;
    // Before the first Show there is no position to report.
    EXPECT_FALSE(cursor->GetPosition(at));

    // The setup above may already have asked for paints, so only the increase is checked.
    const size_t before = hints.size();
    cursor->Show(5);
    EXPECT_EQ(before + 1, hints.size());
    cursor->Show(5); // unchanged: no new paint
    EXPECT_EQ(before + 1, hints.size());
    // An undefined position is ignored, and the cursor stays at 5.
    cursor->Show(kNaN);
    ASSERT_TRUE(cursor->GetPosition(at));
    EXPECT_EQ(5, at);

    test::RecordingDC dc(400, 300);
    diagram.Paint(dc.Dc(), CRect(0, 0, 400, 300));
    // Asked for after Paint, because the pixel depends on the rectangle the diagram was painted
    // into.
    const int px = diagram.GetXAxis().ValueToPixel(5);
    const std::vector<Primitive> lines = PolylinesOf(dc, RGB(0, 0, 255));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(px, lines[0].points[0].x);
    EXPECT_EQ(px, lines[0].points[1].x);
    bool labelled = false;
    // The label is the X formatter's text for 5, drawn in the cursor's colour, which sets it apart
    // from axis labels.
    for (const Primitive& p : dc.Primitives())
        labelled |= p.kind == Primitive::Kind::Text && p.text == "t=5" && p.color == RGB(0, 0, 255);
    EXPECT_TRUE(labelled);

    // Outside the shown range, or hidden, the cursor draws nothing.
    diagram.SetXRange(6, 10);
    test::RecordingDC outside(400, 300);
    diagram.Paint(outside.Dc(), CRect(0, 0, 400, 300));
    EXPECT_TRUE(PolylinesOf(outside, RGB(0, 0, 255)).empty());
    cursor->Hide();
    EXPECT_FALSE(cursor->GetPosition(at));
}
} // namespace
} // namespace quarnet
