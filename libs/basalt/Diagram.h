#pragma once
// The diagram engine: curves of one or more data sources over an x axis and a value axis, a grid,
// vertical cursors and a details table, drawn through a device context (screen, picture, printer,
// metafile). The program supplies the data sources, the value colours and the cursors; the engine
// lays the diagram out, scales its axes and paints it.

#include "gdi/Gdi.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

class CDC;
class CWnd;

namespace quarnet
{
// One axis of a diagram: the linear map between its values and pixels. The ends may come in
// either order (an axis that grows downwards has its maximum at the top pixel).
class IAxis
{
public:
    virtual ~IAxis() = default;
    virtual int ValueToPixel(double value) const = 0;
    virtual double PixelToValue(int pixel) const = 0;
    // The values at the two ends of the axis, in the order of the pixels.
    virtual double GetStart() const = 0;
    virtual double GetEnd() const = 0;
};

class CDiagramAxis : public IAxis
{
public:
    void Set(double start, double end, int pixelStart, int pixelEnd);
    int ValueToPixel(double value) const override;
    double PixelToValue(int pixel) const override;
    double GetStart() const override { return m_start; }
    double GetEnd() const override { return m_end; }
    int GetPixelStart() const { return m_p0; }
    int GetPixelEnd() const { return m_p1; }
    // Limits a value to the axis's range.
    double Clamp(double value) const;

private:
    double m_start = 0, m_end = 1;
    int m_p0 = 0, m_p1 = 1;
};

// Colours and sizes shared by a diagram, its table and its cursors. Style 1 paints on the given
// background colour, style 0 on white; size 1 is for pictures (the picture font), 0 the screen.
class CDiagramColorer
{
public:
    void SetStyle(int style, COLORREF background)
    {
        m_style = style;
        m_background = background & 0xFFFFFF;
    }
    int GetStyle() const { return m_style; }
    void SetSize(int size) { m_size = size; }
    int GetSize() const { return m_size; }
    COLORREF GetBackground() const { return m_style == 1 ? m_background : RGB(255, 255, 255); }
    // Text and axes: black on light backgrounds, white on dark ones.
    COLORREF GetForeground() const;
    COLORREF GetGridColor() const;
    // The colour of a cursor that has none of its own.
    COLORREF GetCursorColor() const { return RGB(0, 150, 0); }

private:
    int m_style = 0;
    COLORREF m_background = RGB(255, 255, 255);
    int m_size = 0;
};

// The colour of a value, for curves drawn in value colours.
class IValueToColor
{
public:
    virtual ~IValueToColor() = default;
    virtual void RefreshRange() = 0;
    virtual COLORREF ColorOf(double value) = 0;
};

// One point a source delivers: x and a lower and an upper value (equal for a plain curve).
struct DiagramPoint
{
    double x = 0, low = 0, high = 0;
};

// Draws the points of one source. Kind 0 is a curve, kind 1 a reference line (dashed).
class CPlotter
{
public:
    explicit CPlotter(int kind, COLORREF color, int width) : m_kind(kind), m_color(color), m_width(width) {}
    virtual ~CPlotter() = default;
    void SetColor(COLORREF color) { m_color = color; }
    COLORREF GetColor() const { return m_color; }
    void SetWidth(int width) { m_width = width; }
    int GetWidth() const { return m_width; }
    // A pen style (PS_SOLID, PS_DASH, PS_DOT ...).
    void SetDashStyle(int style) { m_dash = style; }
    int GetDashStyle() const { return m_dash; }
    void SetDrawSmooth(bool on) { m_smooth = on; }
    bool GetDrawSmooth() const { return m_smooth; }
    // Colours the curve by value: orientation 1 by the value of each point, 0 by its x. None turns
    // it off. Not owned.
    void SetGradientColor(IValueToColor* colors, int orientation)
    {
        m_gradient = colors;
        m_orientation = orientation;
    }
    IValueToColor* GetGradientColor() const { return m_gradient; }
    int GetKind() const { return m_kind; }
    virtual void Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points) = 0;

protected:
    COLORREF ColorAt(const DiagramPoint& p) const;
    int m_kind;
    COLORREF m_color;
    int m_width;
    int m_dash = 0;
    bool m_smooth = false;
    IValueToColor* m_gradient = nullptr;
    int m_orientation = 1;
};

class CPlotterLine : public CPlotter
{
public:
    CPlotterLine(int kind, COLORREF color, int width) : CPlotter(kind, color, width) {}
    void Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points) override;
};

// A band between the lower and the upper values: the band's colour, then its lower and upper edges.
class CPlotterRange : public CPlotter
{
public:
    CPlotterRange(COLORREF band, COLORREF lowEdge, COLORREF highEdge, int width)
        : CPlotter(0, band, width), m_low(lowEdge), m_high(highEdge)
    {
    }
    void Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points) override;

private:
    COLORREF m_low, m_high;
};

// The area under the curve, filled down to the value axis's lower end.
class CPlotterTrapezium : public CPlotter
{
public:
    explicit CPlotterTrapezium(int kind) : CPlotter(kind, RGB(90, 90, 200), 1) {}
    void Plot(CDC* dc, const IAxis& x, const IAxis& y, const std::vector<DiagramPoint>& points) override;
};

// Handle of a point iteration: 0 is none.
using DiagramPointHandle = std::intptr_t;

// A source of points, axes and table rows.
class IDiagramDataSource
{
public:
    virtual ~IDiagramDataSource() = default;
    // Axis 0 is the x axis, any other the value axis; each out may be null.
    virtual void GetAxisInfo(int axis, int* flags, CString* unit, CString* caption) = 0;
    virtual bool EngineFlagA() { return true; }
    virtual bool EngineFlagB() { return true; }
    virtual CString EngineText() { return CString(); }
    virtual bool GetAxisRange(double& min, double& max, int axis) = 0;
    // 1: the axis spans exactly the range given; 0: it may round outwards.
    virtual void GetAxisFlag(int& flag, int /*axis*/) { flag = 1; }
    virtual CPlotter* GetPlotter() = 0;
    virtual DiagramPointHandle BeginPoints() = 0;
    virtual void FetchPoint(DiagramPointHandle& handle, double& x, double& low, double& high)
    {
        NextPoint(handle, x, low, high);
    }
    // The next point; after the last one the handle becomes none.
    virtual void NextPoint(DiagramPointHandle& handle, double& x, double& low, double& high) = 0;
    virtual CRect EngineRect() { return CRect(); }
    // One row of the details table: group 0 the figures (with a colour mark), other groups the
    // description. False when there is no such row.
    virtual bool GetInfoLine(int index, CString& caption, CString& value, COLORREF& color, int group) = 0;
    virtual bool EngineFlagC() { return false; }
};

// A cursor of a diagram; reference counted.
class IDiagramCursor
{
public:
    virtual ~IDiagramCursor() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual int GetRefCount() const = 0;
    // The plot area and the x axis, before the cursor is hit-tested or painted.
    virtual void SetInfo(const CRect& rect, const IAxis* axis) = 0;
    // Whether pixel x hits the cursor; icon gets the mouse cursor to show (may be null).
    virtual bool HitTest(int x, HCURSOR* icon) = 0;
    virtual bool IsMovable() = 0;
    virtual void BeginMove(const CPoint& point) = 0;
    virtual void Move(const CPoint& point) = 0;
    virtual void EngineCursorHook() {}
    virtual CRect GetPaintRect() = 0;
    virtual void PrePaint(CDC* dc) = 0;
    virtual void PostPaint(CDC* dc) = 0;
    // One row of the cursor in the details table; false when there is no such row.
    virtual bool GetInfoString(int index, CString& caption, CString& value, COLORREF& color) = 0;
};

// A vertical line cursor at a position on the x axis.
class CDiagramCursor : public IDiagramCursor
{
public:
    explicit CDiagramCursor(CDiagramColorer* colorer) : m_colorer(colorer) {}
    void AddRef() override { ++m_refs; }
    void Release() override;
    int GetRefCount() const override { return m_refs; }
    void SetInfo(const CRect& rect, const IAxis* axis) override
    {
        m_rect = rect;
        m_axis = axis;
    }
    bool HitTest(int x, HCURSOR* icon) override;
    bool IsMovable() override { return true; }
    void BeginMove(const CPoint&) override {}
    void Move(const CPoint& point) override;
    CRect GetPaintRect() override;
    void PrePaint(CDC*) override {}
    void PostPaint(CDC* dc) override;
    bool GetInfoString(int, CString&, CString&, COLORREF&) override { return false; }

    virtual void SetPosition(double position) { m_position = position; }
    virtual double GetPosition() { return m_position; }
    virtual COLORREF GetColor() { return m_colorer ? m_colorer->GetCursorColor() : RGB(0, 150, 0); }
    virtual void GetLabel(CString& text) { text.Empty(); }
    // The pixel of a position on the axis, and the position of a pixel.
    virtual int Position2I(double position, const IAxis* axis);
    virtual double I2Position(int pixel, const IAxis* axis);

    const IAxis* GetAxis() const { return m_axis; }
    const CRect& GetRect() const { return m_rect; }

protected:
    ~CDiagramCursor() override = default;
    CDiagramColorer* m_colorer;
    double m_position = 0;
    CRect m_rect;
    const IAxis* m_axis = nullptr;

private:
    int m_refs = 1;
};

// The sources of a diagram, in the order of adding; one of them is the main source. Owns nothing.
class CDiagramDataSourceList
{
public:
    virtual ~CDiagramDataSourceList() = default;
    virtual void AddDataSource(IDiagramDataSource* source, bool main);
    void RemoveDataSource(IDiagramDataSource* source);
    void RemoveAll();
    const std::vector<IDiagramDataSource*>& GetSourcesList() const { return m_sources; }
    // The source added as main, else the first; none for an empty list.
    IDiagramDataSource* GetMainSource() const;

private:
    std::vector<IDiagramDataSource*> m_sources;
    IDiagramDataSource* m_main = nullptr;
};

class CDiagram
{
public:
    explicit CDiagram(CDiagramColorer* colorer);
    virtual ~CDiagram();
    CDiagram(const CDiagram&) = delete;
    CDiagram& operator=(const CDiagram&) = delete;

    virtual void SetDataSourceList(CDiagramDataSourceList* list) { m_list = list; }
    // The cursor list holds one reference of each cursor.
    virtual void AddCursor(IDiagramCursor* cursor);
    virtual void RemoveCursor(IDiagramCursor* cursor);
    virtual void ClearCursors();
    // 0 no grid, 1 horizontal lines, 2 both directions, 3 both dotted, 4 vertical lines.
    virtual void SetGridStyle(int style) { m_gridStyle = style; }
    virtual void OnDataSourceChange(int kind, bool flag);

    int GetGridStyle() const { return m_gridStyle; }
    CDiagramDataSourceList* GetDataSourceList() const { return m_list; }
    const std::vector<IDiagramCursor*>& GetCursors() const { return m_cursors; }
    // The cursor under a point of the plot area (and its mouse icon), or none.
    IDiagramCursor* GetCursorAtPoint(const CPoint& point, HCURSOR* icon);
    // Takes the axis ranges from the sources now.
    void UpdateLazyDataNow();
    const CDiagramAxis& GetXAxis() const { return m_x; }
    const CDiagramAxis& GetYAxis() const { return m_y; }
    const CRect& GetPlotRect() const { return m_plot; }
    CDiagramColorer* GetColorer() const { return m_colorer; }

    // Lays the diagram out into rect (axes, plot area) and, with a device context, paints it.
    void Layout(CDC* dc, const CRect& rect);
    void Paint(CDC* dc, const CRect& rect);

private:
    void TakeRanges();
    CDiagramColorer* m_colorer;
    CDiagramDataSourceList* m_list = nullptr;
    std::vector<IDiagramCursor*> m_cursors;
    int m_gridStyle = 2;
    bool m_rangesValid = false;
    double m_xMin = 0, m_xMax = 1, m_yMin = 0, m_yMax = 1;
    CDiagramAxis m_x, m_y;
    CRect m_plot;
    int m_line = 14, m_labelWidth = 40;
};

// The details table beside the diagram: the main source's figures, the cursors' rows and the
// description rows.
class CDiagramTable
{
public:
    explicit CDiagramTable(CDiagramColorer* colorer) : m_colorer(colorer) {}
    int GetWidth(CDC* dc) const;
    void Draw(CDC* dc, const CRect& rect, CDiagram* diagram) const;

private:
    CDiagramColorer* m_colorer;
};

// Lays out and paints a diagram with its table into a client rectangle.
class CDiagramStyler
{
public:
    CDiagramStyler(CDiagram* diagram, CDiagramTable* table) : m_diagram(diagram), m_table(table) {}
    virtual ~CDiagramStyler() = default;
    void SetClientRect(const CRect& rect, int flags);
    const CRect& GetClientRect() const { return m_client; }
    void OnPaint(CDC* dc, const CRect& rect);
    void OnDataSourceChange(int kind, bool flag);
    // Called before and after a cursor changes; the window repaints afterwards.
    void OnCursorChange(CDC* dc, IDiagramCursor* cursor);
    void OnAllCursorsChange(CDC* dc);
    // Repaints the window (at once when flag is set).
    void UpdateWindow(CWnd* window, bool flag);
    bool GetShowTable() const { return m_showTable; }
    void SetShowTable(bool show, CDC* dc);
    // Lays the diagram out into the client rectangle again after painting elsewhere.
    void Recover();

private:
    CDiagram* m_diagram;
    CDiagramTable* m_table;
    CRect m_client;
    bool m_showTable = false;
};
} // namespace quarnet
