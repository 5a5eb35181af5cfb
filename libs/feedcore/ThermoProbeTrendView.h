#pragma once
// The window that shows a period of a trend as a line diagram: one line per measurement over time,
// extra graphs the program adds (marks), a cursor the user places with the mouse or the program
// moves, and a helper that lets the user drag a fixed period along the trend.

#include "afx/Wnd.h"
#include "basalt/GraphDiagram.h"
#include "feedcore/ThermoProbeTrend.h"

#include <vector>

namespace quarnet
{
class ThermoProbeNameConverter;
class ThermoProbeTrendWindow;

// Extra graphs of a trend window are graphs of its diagram; x values are OLE dates (UTC).
using IThermoProbeTrendGraphDiagramData = IGraphDiagramData;

class ThermoProbeTrendDiagramEventSink
{
public:
    virtual ~ThermoProbeTrendDiagramEventSink() = default;
    // The cursor appeared or went.
    virtual void OnCursorShown(bool /*shown*/) {}
    // The user moved the cursor.
    virtual void OnCursorChanged() {}
};

// The diagram of a trend window: times on the x axis, shown as times of day (with the date when
// the period spans days).
class ThermoProbeTrendDiagram : public GraphDiagram
{
public:
    ThermoProbeTrendDiagram();
    // The time of the first flying cursor when it is shown.
    bool GetCursorPosition(double* time) const;
    GraphDiagramFlyingCursor* GetFlyingCursor() const;
};

// Mouse messages of a trend window go first to its handlers; a handler that answers true takes the
// message.
class ThermoProbeTrendMouseHandler
{
public:
    virtual ~ThermoProbeTrendMouseHandler() = default;
    virtual bool OnMouseMessage(UINT message, UINT flags, CPoint point) = 0;
};

class ThermoProbeTrendWindow : public CWnd, public ThermoProbeTrendDiagramEventSink
{
public:
    // At most nodeCount nodes are drawn per line (the records of a wider period are thinned to the
    // lowest and highest value of each stretch).
    ThermoProbeTrendWindow(int nodeCount, bool ownCursor);
    ~ThermoProbeTrendWindow() override;

    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Shows the period with one line per entry of the format that the trend holds; extra graphs
    // are taken out. The converter names the lines.
    void SetTrend(ThermoProbeTrendPeriod& period, const std::vector<KaloMeasurementValue>& format,
                  const ThermoProbeNameConverter& converter);
    const std::vector<KaloMeasurementValue>& GetFormat() const { return m_format; }
    const std::vector<CString>& GetLineNames() const { return m_lineNames; }
    void AddGraph(IThermoProbeTrendGraphDiagramData* graph);
    ThermoProbeTrendPeriod* Trend() const { return m_period; }
    ThermoProbeTrendDiagram& GetDiagram() { return m_diagram; }

    // Shows the cursor at the time; with notify, the observers hear of it as of a user's move.
    void ShowCursor(double time, bool notify);
    void HideCursor();
    void SetEventSink(ThermoProbeTrendDiagramEventSink* sink) { m_sink = sink; }

    void AddMouseHandler(ThermoProbeTrendMouseHandler* handler);
    void RemoveMouseHandler(ThermoProbeTrendMouseHandler* handler);

    // The shortest period offered for display after a trend kept over the full period.
    static e_ThermoProbeTrendPeriod ShortestDisplayTrendPeriod(e_ThermoProbeTrendPeriod full);

    // Takes the period's times into the diagram; true when they changed.
    bool SyncRange();
    // Draws the window's picture (also used for saved pictures of it).
    void PaintTo(CDC& dc, const CRect& rect);

    DECLARE_MESSAGE_MAP()

protected:
    // Timers of the window; derived windows add their own.
    virtual void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    bool RouteMouse(UINT message, UINT flags, CPoint point);
    // The diagram's sink: the trend window itself unless told otherwise.
    ThermoProbeTrendDiagramEventSink* Sink() { return m_sink ? m_sink : this; }

private:
    int m_nodeCount;
    ThermoProbeTrendDiagram m_diagram;
    CRefcountPtr<ThermoProbeTrendPeriod> m_period;
    std::vector<KaloMeasurementValue> m_format;
    std::vector<CString> m_lineNames;
    std::vector<ThermoProbeTrendMouseHandler*> m_mouseHandlers;
    ThermoProbeTrendDiagramEventSink* m_sink = nullptr;
    bool m_tracking = false;
};

// Dragging a fixed period along the trend with the left mouse button: the period keeps its length
// and moves with the mouse, never wholly off the trend's records (nor longer than the full period).
class ThermoProbeTrendDiagramDrag : public ThermoProbeTrendMouseHandler
{
public:
    ThermoProbeTrendDiagramDrag(ThermoProbeTrendWindow* window, e_ThermoProbeTrendPeriod fullPeriod);
    void SetFullTrendPeriod(e_ThermoProbeTrendPeriod fullPeriod) { m_full = fullPeriod; }
    e_ThermoProbeTrendPeriod GetFullTrendPeriod() const { return m_full; }
    bool OnMouseMessage(UINT message, UINT flags, CPoint point) override;
    bool IsDragging() const { return m_dragging; }

private:
    ThermoProbeTrendWindow* m_window;
    e_ThermoProbeTrendPeriod m_full;
    bool m_dragging = false;
    bool m_moved = false;
    int m_lastX = 0;
};
} // namespace quarnet
