#pragma once
// Diagrams drawn into pictures: the data a diagram shows (a curve or bars over a value axis), the
// colours and sizes it is drawn with, the small table of its figures, and the styler that paints
// chart and table into a rectangle of any device context.

#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CDC;

namespace quarnet
{
// What a diagram shows. Values are in display units; the axis runs from GetAxisStart to GetAxisEnd
// over the values in order.
class IDiagramData
{
public:
    enum Kind : int
    {
        e_Curve = 0, // one value per position along the axis, joined by a line
        e_Bars = 1   // one bar per class, the axis giving the classes' range
    };
    virtual ~IDiagramData() = default;
    virtual int GetKind() const = 0;
    virtual CString GetTitle() const = 0;
    virtual bool HasData() const = 0;
    virtual const std::vector<double>& GetValues() const = 0;
    virtual double GetAxisStart() const = 0;
    virtual double GetAxisEnd() const = 0;
    // The figures of the value table: names and texts, row by row.
    virtual std::vector<std::pair<CString, CString>> GetTableRows() const = 0;
};

// Colours and sizes of a diagram. Style 1 paints on the given background colour, style 0 on white;
// size 1 is for pictures (thin lines, the picture font), 0 for the screen.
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
    COLORREF GetCurveColor() const { return RGB(200, 0, 0); }
    COLORREF GetBarColor() const { return RGB(40, 90, 200); }

private:
    int m_style = 0;
    COLORREF m_background = RGB(255, 255, 255);
    int m_size = 0;
};

// The table of a diagram's figures, drawn below its chart.
class CDiagramTable
{
public:
    explicit CDiagramTable(CDiagramColorer* colorer) : m_colorer(colorer) {}
    // The height the rows need in dc.
    int GetHeight(CDC* dc, const IDiagramData& data) const;
    void Draw(CDC* dc, const CRect& rect, const IDiagramData& data) const;

private:
    CDiagramColorer* m_colorer;
};

// Paints a diagram's chart and, when shown, its table into the client rectangle.
class CDiagramStyler
{
public:
    // Neither is owned; the table may be null.
    CDiagramStyler(const IDiagramData* data, CDiagramTable* table, CDiagramColorer* colorer)
        : m_data(data), m_table(table), m_colorer(colorer)
    {
    }
    void SetShowTable(bool show) { m_showTable = show; }
    bool GetShowTable() const { return m_showTable; }
    void SetClientRect(const CRect& rect) { m_client = rect; }
    const CRect& GetClientRect() const { return m_client; }
    // Paints into dc within rect; a diagram without data shows its title and empty axes.
    void OnPaint(CDC* dc, const CRect& rect) const;

private:
    const IDiagramData* m_data;
    CDiagramTable* m_table;
    CDiagramColorer* m_colorer;
    CRect m_client;
    bool m_showTable = false;
};
} // namespace quarnet
