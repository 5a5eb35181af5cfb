#pragma once
// A line diagram of values over a continuous x axis (time, as OLE dates, in most uses): any number
// of graphs, each a sequence of nodes read through an iterator, drawn as lines or by a plotter of
// the graph's own; a value axis that follows the shown values or is fixed; and cursors drawn over
// the plot. The diagram draws into any device context and tells its owner, through one handler,
// when it needs painting again.

#include "basalt/Diagram.h"
#include "basalt/RefCount.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDC;

namespace quarnet
{
class GraphDiagram;

// The nodes of a graph, one selected at a time. A node whose y value is not finite breaks the line.
class IGraphDiagramDataIterator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual int64_t GetNodeCount() const = 0;
    virtual void SelectNode(int64_t node) = 0;
    virtual double GetX() const = 0;
    virtual double GetY() const = 0;
};

class IGraphDiagramPlotter
{
public:
    virtual ~IGraphDiagramPlotter() = default;
    // Draws the nodes into the plot rectangle (the device context is not clipped to it); nothing
    // when hidden.
    virtual void Plot(bool hidden, CDC& dc, IGraphDiagramDataIterator& nodes, const CRect& plot, const IAxis& x,
                      const IAxis& y) = 0;
};

// One graph of a diagram.
class IGraphDiagramData : public virtual IRefCounterBase
{
public:
    // The diagram that shows the graph (null when it is taken out).
    virtual void SetDiagram(GraphDiagram* diagram) = 0;
    // Whether the graph's y values take part in the value axis's range (marks across the whole
    // height do not).
    virtual bool HasValues() const = 0;
    virtual bool IsHidden() const = 0;
    virtual COLORREF GetColor() const { return RGB(0, 0, 160); }
    // A new iterator over the nodes; null when there are none to show.
    virtual CRefcountPtr<IGraphDiagramDataIterator> CreateIterator() = 0;
    // The plotter that draws the graph; null: a line in the graph's colour.
    virtual IGraphDiagramPlotter* GetPlotter() = 0;
    virtual CString GetName() const = 0;
    // The x range shown changed.
    virtual void OnRangeChanged() {}
    // The owner's refresh (a timer, idle time): the graph takes in what changed and asks for paint
    // when it needs it.
    virtual void Update() = 0;
};

// Something drawn over the plot after the graphs.
class GraphDiagramCursor
{
public:
    virtual ~GraphDiagramCursor() = default;
    virtual void SetDiagram(GraphDiagram* diagram) { m_diagram = diagram; }
    virtual void Draw(CDC& dc, const CRect& plot, const IAxis& x) = 0;

protected:
    GraphDiagram* m_diagram = nullptr;
};

// A vertical line at an x position, with the position's text at its top; hidden at first.
class GraphDiagramFlyingCursor : public GraphDiagramCursor
{
public:
    explicit GraphDiagramFlyingCursor(COLORREF color = RGB(0, 150, 0)) : m_color(color) {}
    void Show(double x);
    void Hide();
    bool IsShown() const { return m_shown; }
    // The position when shown.
    bool GetPosition(double& x) const;
    void Draw(CDC& dc, const CRect& plot, const IAxis& x) override;

private:
    COLORREF m_color;
    bool m_shown = false;
    double m_x = 0;
};

class GraphDiagram
{
public:
    GraphDiagram();
    ~GraphDiagram();
    GraphDiagram(const GraphDiagram&) = delete;
    GraphDiagram& operator=(const GraphDiagram&) = delete;

    void AddGraph(IGraphDiagramData* graph);
    void RemoveGraph(IGraphDiagramData* graph);
    void ClearGraphs();
    size_t GetGraphCount() const { return m_graphs.size(); }
    IGraphDiagramData* GetGraph(size_t index) const { return m_graphs[index]; }

    // The diagram owns the cursor from then on.
    void AddCursor(GraphDiagramCursor* cursor);
    size_t GetCursorCount() const { return m_cursors.size(); }
    GraphDiagramCursor* GetCursor(size_t index) const { return m_cursors[index].get(); }

    // The x range shown (in either order; an empty range is widened by one unit each way).
    void SetXRange(double start, double end);
    double GetXStart() const { return m_xStart; }
    double GetXEnd() const { return m_xEnd; }
    // The text of an x value at the axis and at cursors; numbers by default.
    void SetXFormatter(std::function<CString(double)> formatter);
    CString FormatX(double x) const;
    // A fixed value range, or (automatic) the range of the shown values with a small margin.
    void SetValueRange(double minimum, double maximum);
    void SetAutoValueRange();
    void SetColors(COLORREF background, COLORREF foreground);

    // Something changed that needs the diagram painted again; the handler (the window that shows
    // the diagram) is told with the given hint.
    void SetPaintChangeHandler(std::function<void(int)> handler);
    void RegisterPaintChange(int hint);
    uint64_t GetPaintChangeCount() const { return m_paintChanges; }

    // Lays the diagram out in the rectangle and draws it.
    void Paint(CDC& dc, const CRect& rect);
    // From the last paint: the plot rectangle and the axes.
    const CRect& GetPlotRect() const { return m_plot; }
    const CDiagramAxis& GetXAxis() const { return m_xAxis; }
    const CDiagramAxis& GetValueAxis() const { return m_yAxis; }

private:
    void ComputeValueRange(double& minimum, double& maximum);
    void DrawLine(CDC& dc, IGraphDiagramData& graph, IGraphDiagramDataIterator& nodes);

    std::vector<CRefcountPtr<IGraphDiagramData>> m_graphs;
    std::vector<std::unique_ptr<GraphDiagramCursor>> m_cursors;
    double m_xStart = 0, m_xEnd = 1;
    bool m_autoValues = true;
    double m_yMin = 0, m_yMax = 1;
    COLORREF m_background = RGB(255, 255, 255), m_foreground = RGB(0, 0, 0);
    std::function<CString(double)> m_formatter;
    std::function<void(int)> m_paintHandler;
    uint64_t m_paintChanges = 0;
    CRect m_plot;
    CDiagramAxis m_xAxis, m_yAxis;
};
} // namespace quarnet
